#include "core/loghandler.h"

#include "core/safename.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The log file kept open between lines. A line goes to the file its path names
// now: a look at the path (one stat) before each line tells whether the open
// file is still the one there. A new account, another working directory, or a
// file moved, removed or replaced by anybody else closes it, and the line opens
// whatever the path names then, as when every line opened the file anew.
// Touched only under handlerMutex; never destroyed, so that messages written
// while the process ends still find it.
struct OpenLog
{
    QString path;
    QByteArray nativePath;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;

    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    // Opens the path for appending and notes which file it is; the file's size
    // goes to *size.
    bool open(qint64 *size)
    {
        fd = ::open(nativePath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            return false;
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            close();
            return false;
        }
        device = st.st_dev;
        inode = st.st_ino;
        *size = st.st_size;
        return true;
    }
    // Keeps the open file when the path still names it, with its size in *size.
    bool stillThere(qint64 *size) const
    {
        struct stat st;
        if (fd < 0 || ::stat(nativePath.constData(), &st) != 0)
            return false;
        *size = st.st_size;
        return st.st_dev == device && st.st_ino == inode;
    }
};

OpenLog &openLog()
{
    static OpenLog *const log = new OpenLog;
    return *log;
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *from = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, from, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        from += n;
        left -= n;
    }
    return true;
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
    OpenLog &log = openLog();
    if (path != log.path) {
        log.close();
        log.path = path;
        log.nativePath = QFile::encodeName(path);
    }
    qint64 size = 0;
    if (!log.stillThere(&size)) {
        log.close();
        // The folder is made when the file cannot be opened for want of it.
        if (!log.open(&size)) {
            QDir().mkpath(folderOf(pattern));
            if (!log.open(&size))
                return;
        }
    }
    if (size > kMaxFileSize) {
        log.close();
        rotate(path);
        if (!log.open(&size))
            return;
    }
    if (!writeAll(log.fd, line.toLocal8Bit()))
        log.close();
}
