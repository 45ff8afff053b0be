#include "core/loghandler.h"

#include "core/safename.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace {

const char *const kFilePattern = "log/log_%1.txt";
const qint64 kMaxFileSize = 1000000;

// Held for the whole of each message. A QBasicMutex needs no construction or
// destruction, so messages written while the process ends still find it.
QBasicMutex handlerMutex;

// Set while this thread is inside the handler: a message written by code the
// handler calls must not take handlerMutex again.
thread_local bool insideHandler = false;

struct AccountSnapshot
{
    QMutex mutex;
    QString account;
};
Q_GLOBAL_STATIC(AccountSnapshot, accountSnapshot)

QString levelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return QStringLiteral("Debug:");
    case QtWarningMsg: return QStringLiteral("Warning:");
    case QtCriticalMsg: return QStringLiteral("Critical:");
    case QtFatalMsg: return QStringLiteral("Fatal:");
    case QtInfoMsg: break;
    }
    return QString();
}

QString folderOf(const QString &pattern)
{
    return pattern.left(pattern.lastIndexOf(QLatin1Char('/')));
}

// Moves the log file to its backup name, replacing an older backup. On failure
// the log file stays where it is and the next line tries again.
bool rotate(const QString &path)
{
    const QString backup = path + QStringLiteral(".backup");
    if (QFile::exists(backup) && !QFile::remove(backup))
        return false;
    return QFile::rename(path, backup);
}

} // namespace

void setLogAccount(const QString &account)
{
    const QString safe = safePathComponent(account);
    if (accountSnapshot.isDestroyed())
        return;
    AccountSnapshot *s = accountSnapshot();
    QMutexLocker locker(&s->mutex);
    s->account = safe;
}

QString logAccount()
{
    if (accountSnapshot.isDestroyed())
        return QString();
    AccountSnapshot *s = accountSnapshot();
    QMutexLocker locker(&s->mutex);
    return s->account;
}

QString logFilePath()
{
    return QString::fromLatin1(kFilePattern).arg(logAccount());
}

void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Q_UNUSED(context);
    if (insideHandler) {
        fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return;
    }
    QMutexLocker locker(&handlerMutex);
    struct Guard {
        Guard() { insideHandler = true; }
        ~Guard() { insideHandler = false; }
    } guard;

    const QString stamp = QStringLiteral("(%1)").arg(
        QDateTime::currentDateTime().toString(QStringLiteral("yy/MM/dd hh:mm:ss")));
    QString line = QStringLiteral("%1 %2 %3").arg(stamp, levelWord(type), message);
    line += QStringLiteral("\r\n");

    const QString pattern = QString::fromLatin1(kFilePattern);
    const QString path = pattern.arg(logAccount());
    QFile file(path);
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Append;
    // The folder is made when the file cannot be opened for want of it.
    if (!file.open(mode)) {
        QDir().mkpath(folderOf(pattern));
        if (!file.open(mode))
            return;
    }
    if (file.size() > kMaxFileSize) {
        file.close();
        rotate(path);
        if (!file.open(mode))
            return;
    }
    file.write(line.toLocal8Bit());
    file.close();
}
