/*
 * Finds, ends, locates and starts programs by means of /proc and QProcess. find() goes through the
 * process folders, compares the names from processProgram() and then checks the user with
 * runsAs(). kill() builds on find(): it signals what the first scan gave and scans again until the
 * name is gone. startDetached() starts only what locate() has resolved to an executable file.
 */
#include "platform/processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <signal.h>
#include <unistd.h>

namespace Processes {

QString programName(const QString &pathOrName)
{
    QString name = QFileInfo(pathOrName).fileName();
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

static QString processProgram(const QString &procDir)
{
    // The executable's file name; for scripts and programs whose file is gone,
    // the first word of the command line.
    const QString exe = QFile::symLinkTarget(procDir + QStringLiteral("/exe"));
    QFile cmd(procDir + QStringLiteral("/cmdline"));
    QString argv0;
    if (cmd.open(QIODevice::ReadOnly)) {
        const QByteArray all = cmd.read(4096);
        argv0 = QString::fromLocal8Bit(all.left(all.indexOf('\0')));
    }
    // Gives both names, one per line, so find() matches either: busybox started as "ls" gives
    // "busybox" and "ls". An executable deleted while running has " (deleted)" after its path and
    // matches by its first word only.
    return exe.isEmpty() ? programName(argv0) : programName(exe) + QLatin1Char('\n') + programName(argv0);
}

// Whether the process runs for `user`: its real and its effective user id
// (from "Uid:" in /proc/<pid>/status). The owner of /proc/<pid> is not
// enough: a set-user-id program another user started is owned by root.
static bool runsAs(const QString &procDir, uid_t user)
{
    QFile status(procDir + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (;;) {
        const QByteArray line = status.readLine(256);
        // A blank line would still hold its newline, so empty means the end of the file or a read
        // error.
        if (line.isEmpty())
            return false;
        if (!line.startsWith("Uid:"))
            continue;
        // "Uid: 1000 0 0 0" gives a real id of 1000 and an effective id of 0, so it does not match
        // user 1000.
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        if (ids.size() < 2)
            return false;
        bool realOk = false, effectiveOk = false;
        const qulonglong real = ids.at(0).toULongLong(&realOk);
        const qulonglong effective = ids.at(1).toULongLong(&effectiveOk);
        return realOk && effectiveOk && real == user && effective == user;
    }
}

QList<qint64> find(const QString &name)
{
    QList<qint64> result;
    const QString wanted = programName(name);
    if (wanted.isEmpty())
        return result;
    const uid_t me = getuid();
    const qint64 self = QCoreApplication::applicationPid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        // /proc also has folders such as "sys"; only a name that is a number stands for a process.
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid == self)
            continue;
        // The name first: it rules out nearly every process without reading its status.
        const QString dir = QStringLiteral("/proc/") + entry;
        const QStringList names = processProgram(dir).split(QLatin1Char('\n'));
        if (names.contains(wanted) && runsAs(dir, me))
            result.append(pid);
    }
    return result;
}

bool kill(const QString &name, int waitMs)
{
    const QList<qint64> pids = find(name);
    if (pids.isEmpty())
        return true;
    for (qint64 pid : pids)
        ::kill(pid_t(pid), SIGKILL);
    QElapsedTimer timer;
    timer.start();
    // A zombie has neither an exe target nor a command line, so it counts as gone. A process
    // started under this name after the signals is not signalled, but still keeps the loop
    // waiting.
    while (!find(name).isEmpty()) {
        if (timer.elapsed() >= waitMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

QString locate(const QString &program)
{
    if (program.isEmpty())
        return {};
    QFileInfo info(program);
    if (info.isAbsolute())
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    const QString local = QDir(QCoreApplication::applicationDirPath()).filePath(program);
    QFileInfo localInfo(local);
    if (localInfo.isFile() && localInfo.isExecutable())
        return localInfo.absoluteFilePath();
    // A path with a slash is looked for under the application's folder only; the PATH search is
    // for bare names.
    if (program.contains(QLatin1Char('/')))
        return {};
    return QStandardPaths::findExecutable(program);
}

bool startDetached(const QString &program, const QStringList &arguments,
                   const QString &workingDirectory, qint64 *pid)
{
    const QString path = locate(program);
    if (path.isEmpty())
        return false;
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    return process.startDetached(pid);
}

} // namespace Processes
