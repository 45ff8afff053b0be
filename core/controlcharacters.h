#pragma once

#include "ostrel_core_export.h"

#include <QString>

// Texts from outside the program (a server's reason or Location, a panel's
// result) before they are shown or logged: each C0 control but tab, DEL and
// each C1 control becomes U+FFFD, so none can drive a terminal, ring it or
// start a log line of its own. Lone surrogates stay as they are.
namespace ControlCharacters {

enum class LineBreaks {
    Replace, // one line: LF and CR become U+FFFD too
    Keep     // text meant for several lines: LF and CR LF stay, a lone CR does not
};

OSTREL_CORE_EXPORT QString replaced(const QString &text, LineBreaks lineBreaks = LineBreaks::Replace);
// The Latin-1 bytes of a reply line as text, so replaced.
OSTREL_CORE_EXPORT QString replaced(const QByteArray &latin1, LineBreaks lineBreaks = LineBreaks::Replace);

// Whether the text holds a character that replaced() replaces.
OSTREL_CORE_EXPORT bool contains(const QString &text, LineBreaks lineBreaks = LineBreaks::Replace);

} // namespace ControlCharacters
