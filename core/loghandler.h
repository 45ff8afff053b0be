#pragma once

#include "ostrel_core_export.h"

#include <QString>
#include <QtGlobal>

// The main program's Qt message handler: every message becomes one line
//   "(yy/MM/dd hh:mm:ss) Level: text\r\n"
// appended to "log/log_<account>.txt" under the working directory. The file is
// opened, written and closed for every line. A file above 1,000,000 bytes is
// moved to the same name with ".backup" appended before the next line.
//
// Safe to call from any thread: one (non-recursive) mutex is held for the whole
// of each message. A message written on the same thread while the handler runs
// (by code it calls) goes to the standard error output instead of the file.
OSTREL_CORE_EXPORT void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// The account text that names the log file (empty before a sign-in, giving
// "log/log_.txt"). This library does not know the user service, so the user
// service calls setLogAccount(UserInfo::account()) on every sign-in and
// setLogAccount(QString()) on logout. The text is made safe as one file name
// component, so the file never leaves the "log" folder. Any thread may call it;
// the handler reads a locked snapshot.
OSTREL_CORE_EXPORT void setLogAccount(const QString &account);
// The (already made safe) account text the handler uses now.
OSTREL_CORE_EXPORT QString logAccount();

// The log file the handler writes to now, relative to the working directory.
OSTREL_CORE_EXPORT QString logFilePath();
