#pragma once

#include "ostrel_platform_export.h"

#include <QList>
#include <QString>
#include <QStringList>

// Stand-in for the command-line process tools ("taskkill", "tasklist", "where")
// and detached starts: works on the processes of the current user only and
// never goes through a shell.
namespace Processes {

// Program name as the tools compare it: the file name without a trailing ".exe".
OSTREL_PLATFORM_EXPORT QString programName(const QString &pathOrName);

// Ids of the current user's processes whose program file name is exactly `name`
// (with or without ".exe"). The calling process is never listed.
OSTREL_PLATFORM_EXPORT QList<qint64> find(const QString &name);

// Ends the current user's processes of that program; waits up to `waitMs` for
// them to go. Returns true when none of them is left.
OSTREL_PLATFORM_EXPORT bool kill(const QString &name, int waitMs = 1000);

// Starts a program detached with an argument list. A relative program path is
// taken from the application's folder, never from the working directory.
OSTREL_PLATFORM_EXPORT bool startDetached(const QString &program, const QStringList &arguments = {},
                   const QString &workingDirectory = {}, qint64 *pid = nullptr);

// Absolute path of a program: a relative path under the application's folder
// when it exists there, else the PATH lookup ("where"); empty when not found.
OSTREL_PLATFORM_EXPORT QString locate(const QString &program);

} // namespace Processes
