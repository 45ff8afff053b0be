#pragma once

#include "ostrel_screen_export.h"

#include <QPixmap>
#include <QString>

// The pictures the screens draw, decoded once per file (a cache by path that
// looks at the file again at most every two seconds). Only regular files are
// read, never a FIFO or a device; a picture over 16,384 pixels a side is
// refused before decoding. A file that cannot be read or is refused is logged
// once per path; a missing file gives a null pixmap without a message.
namespace ScreenPictures {

constexpr int MaxSide = 16384;

OSTREL_SCREEN_EXPORT QPixmap pixmap(const QString &path);
// Whether the path names a regular file (through symbolic links).
OSTREL_SCREEN_EXPORT bool isRegularFile(const QString &path);
// Whether a picture file may be decoded: a regular file whose header gives a
// size within MaxSide (logged once per path when not).
OSTREL_SCREEN_EXPORT bool isAcceptable(const QString &path);
OSTREL_SCREEN_EXPORT void clear();

} // namespace ScreenPictures
