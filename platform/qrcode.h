#pragma once

#include "ostrel_platform_export.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

// Stand-in for the QR code library: libqrencode makes the codes, zbar reads them.
namespace QRCode {

// An image of the text's QR code filling `size` (the modules scaled to whole
// pixels and centred, a white quiet zone around them), drawn in `color` on
// white. A null image for an empty size, or a text too long for a code.
OSTREL_PLATFORM_EXPORT QImage makeQRcode(const QString &text, const QSize &size,
                                         const QColor &color = Qt::black);

// The text of the first QR code found in the picture; empty when the picture
// is null or holds no readable code. Pictures wider or higher than
// `maxSide` pixels are scaled down to it first (0 keeps the size).
OSTREL_PLATFORM_EXPORT QString decodeImage(const QImage &image, int maxSide = 4096);

} // namespace QRCode
