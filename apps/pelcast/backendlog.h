#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace Pelcast {

// The backend's Qt message handler: one line per message,
//   "(yy/MM/dd hh:mm:ss) Level: text\r\n"
// appended to "log_forPcap.txt" in the program folder in the local 8-bit
// encoding. A log above 1,000,000 bytes is first copied (never overwriting) to
// "log_forPcap.txt.backup". One non-recursive mutex serialises whole calls; a
// message logged from inside the handler, or while no application object
// exists, goes to the standard error output.
void writeLogMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);

// The line the handler writes for a message at that time, without CR LF.
QString logLine(QtMsgType type, const QString &message, const QDateTime &when);

// "snlist.dat": one entry per line, unchanged (LF or CRLF ends a line; an
// empty line is an empty entry; a final line end adds none). Local 8-bit
// text unless a UTF-8, UTF-16 or UTF-32 byte-order mark says otherwise. Only
// the first MaxSnListBytes are read (a warning says so).
constexpr qint64 MaxSnListBytes = 4 * 1024 * 1024;
QStringList readSnList(const QString &path);

} // namespace Pelcast
