#pragma once

#include "ostrel_core_export.h"

#include <QByteArray>
#include <QString>

// Panel packages (a QX project configuration, a compiled simulator project)
// unpack to at most this many bytes.
constexpr qint64 MaxPanelUnpackBytes = qint64(512) << 20;

// Inflates data in qCompress's form (a 4-byte big-endian size, then a zlib
// stream) without trusting the size: a size over maxBytes is refused before
// anything is allocated, and the stream must inflate to exactly that size.
// Bytes after the end of the stream are ignored, as qUncompress does.
// On refusal gives an empty array and, when error is given, says why;
// on success clears *error.
OSTREL_CORE_EXPORT QByteArray boundedUncompress(const QByteArray &data, qint64 maxBytes,
                                                QString *error = nullptr);
