/*
 * Joins two pseudo-terminals so that bytes written to one port come out of the other, and gives
 * each a named link in portFolder(). createPair() opens both sides, makes the links, starts a
 * thread in Pair::run() and enters the pair in registry() under both names. run() reads one master
 * into the other side's pending buffer, and flush() writes that buffer to the other master.
 * registryLock guards the map, while the buffers are used by the thread alone. When the last
 * reference goes, ~Pair() takes everything down.
 */
#include "platform/ptypair.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int BlockSize = 4096;
// After EIO (no slave open) a master is left out of the poll for this long.
constexpr int HangupPauseMs = 50;

// Raw mode turns off echo, line editing and newline translation. With echo on, bytes written to a
// master would come back from it and return to their sender.
void makeRaw(int fd)
{
    termios t {};
    if (::tcgetattr(fd, &t) != 0)
        return;
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(fd, TCSANOW, &t);
}

struct Side
{
    QString name;
    QString link;
    QByteArray target;     // the pts path the link points at
    int master = -1;
    int slave = -1;        // held so the master sees no hang-up between opens
    QByteArray pending;    // read from the other side, not yet taken by this one
    std::chrono::steady_clock::time_point quietUntil {};
};

// Owns the descriptors, links and thread of one pair. A half-made pair can be destroyed too: -1
// and an empty link mark what was never made.
class Pair
{
public:
    Side side[2];
    int wake[2] = { -1, -1 };
    std::atomic<bool> stop { false };
    // Atomic because bridgeWakeups() reads it from another thread.
    std::atomic<qint64> wakeups { 0 };
    std::thread thread;

    ~Pair()
    {
        // The flag is set before the byte is written, so the woken thread finds it set. Without
        // the byte, a poll without a time limit would sleep on and join() would never return.
        stop = true;
        if (wake[1] >= 0) {
            const char c = 0;
            (void)!::write(wake[1], &c, 1);
        }
        // The thread has to end before the descriptors are closed, or it could use a number that
        // has since been given to another file. It is not joinable when createPair() failed before
        // starting it.
        if (thread.joinable())
            thread.join();
        for (Side &s : side) {
            if (!s.link.isEmpty()) {
                // Only our own link goes; another process may have replaced it.
                const QByteArray path = QFile::encodeName(s.link);
                char buf[256] = {};
                const ssize_t n = ::readlink(path.constData(), buf, sizeof buf - 1);
                if (n > 0 && QByteArray(buf, int(n)) == s.target)
                    ::unlink(path.constData());
            }
            if (s.slave >= 0)
                ::close(s.slave);
            if (s.master >= 0)
                ::close(s.master);
        }
        for (int fd : wake)
            if (fd >= 0)
                ::close(fd);
    }

    bool open(QString *error)
    {
        if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
            *error = QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        for (Side &s : side) {
            // O_NOCTTY keeps the terminal from becoming the program's controlling terminal.
            // O_NONBLOCK lets read() and write() return with EAGAIN instead of stalling the one
            // thread that serves both directions.
            s.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            char name[128] = {};
            if (s.master < 0 || ::grantpt(s.master) != 0 || ::unlockpt(s.master) != 0
                || ::ptsname_r(s.master, name, sizeof name) != 0) {
                *error = QStringLiteral("pty: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
                // What is open by now stays in the members, and ~Pair() closes it.
                return false;
            }
            s.target = name;
            s.slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (s.slave < 0) {
                *error = QStringLiteral("pts: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
                return false;
            }
            makeRaw(s.slave);
        }
        return true;
    }

    // Each round picks the events to wait for, sleeps in poll() and then moves bytes. With no
    // pause running the timeout is -1, so an idle pair sleeps until bytes or the wake pipe rouse
    // it.
    void run()
    {
        char block[BlockSize];
        while (!stop) {
            pollfd fds[3];
            const auto now = std::chrono::steady_clock::now();
            int timeout = -1;
            for (int i = 0; i < 2; ++i) {
                Side &s = side[i];
                Side &other = side[1 - i];
                fds[i].fd = s.master;
                fds[i].events = 0;
                fds[i].revents = 0;
                if (s.quietUntil > now) {
                    // The cast cuts off the fraction, so one is added: 12.4 ms left becomes 13 and
                    // never 0.
                    const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             s.quietUntil - now).count()) + 1;
                    timeout = timeout < 0 ? left : std::min(timeout, left);
                    continue;
                }
                // Read a side only while the other has taken what came before.
                if (other.pending.isEmpty())
                    fds[i].events |= POLLIN;
                if (!s.pending.isEmpty())
                    fds[i].events |= POLLOUT;
                // poll() skips a negative descriptor; one with no events asked for could still
                // wake it with a hang-up or an error.
                if (fds[i].events == 0)
                    fds[i].fd = -1;
            }
            fds[2].fd = wake[0];
            fds[2].events = POLLIN;
            fds[2].revents = 0;
            const int n = ::poll(fds, 3, timeout);
            ++wakeups;
            // After EINTR the round goes on with every revents at 0, so it moves nothing and polls
            // again.
            if (n < 0 && errno != EINTR)
                break;
            if (stop)
                break;
            for (int i = 0; i < 2; ++i) {
                Side &s = side[i];
                Side &other = side[1 - i];
                const short ev = fds[i].revents;
                if (ev == 0)
                    continue;
                // A hang-up or error is read as well, because only the failed read() gives the
                // errno to act on.
                if (ev & (POLLIN | POLLHUP | POLLERR)) {
                    const ssize_t got = ::read(s.master, block, sizeof block);
                    if (got > 0) {
                        other.pending.append(block, int(got));
                        flush(other);
                    } else if (got < 0 && errno != EAGAIN && errno != EINTR) {
                        // EIO: no process holds the slave; look again shortly.
                        s.quietUntil = std::chrono::steady_clock::now()
                            + std::chrono::milliseconds(HangupPauseMs);
                    }
                }
                if (ev & POLLOUT)
                    flush(s);
            }
        }
    }

    // Writes until the buffer is empty or the tty is full. If 1000 of 4096 bytes are taken and the
    // next write gives EAGAIN, 3096 stay in pending, and run() waits for POLLOUT to go on.
    void flush(Side &s)
    {
        while (!s.pending.isEmpty()) {
            const ssize_t put = ::write(s.master, s.pending.constData(), size_t(s.pending.size()));
            if (put > 0) {
                s.pending.remove(0, int(put));
                continue;
            }
            if (put < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            // The tty cannot take bytes at all: drop them rather than spin.
            s.pending.clear();
            return;
        }
    }
};

std::mutex registryLock;
// A pair is entered twice, once per port name, so both entries must go before it is destroyed.
QMap<QString, std::shared_ptr<Pair>> &registry()
{
    static QMap<QString, std::shared_ptr<Pair>> pairs;
    return pairs;
}

bool makeLink(const QString &link, const QByteArray &target, QString *error)
{
    const QByteArray path = QFile::encodeName(link);
    struct stat st {};
    // lstat() sees the link itself, so a leftover link whose terminal is gone is found and
    // replaced; stat() would fail on it and symlink() would then meet an existing name.
    if (::lstat(path.constData(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            *error = QStringLiteral("%1 exists and is not a port link").arg(link);
            return false;
        }
        ::unlink(path.constData());
    }
    if (::symlink(target.constData(), path.constData()) != 0) {
        *error = QStringLiteral("link %1: %2").arg(link, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

} // namespace

namespace VirtualSerial {

QString portFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QDir::tempPath() + QStringLiteral("/runtime-%1").arg(::getuid());
    const QString folder = base + QStringLiteral("/ostrel-ports");
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        qWarning() << "VirtualSerial: cannot make" << folder << std::strerror(errno);
    struct stat st {};
    // A folder with mode 0755 has 055 in the group and other bits and is set to 0700.
    if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
        && (st.st_mode & 077) != 0)
        ::chmod(path.constData(), 0700);
    return folder;
}

bool isValidPortName(const QString &name)
{
    // The limit counts UTF-8 bytes and not characters: 100 characters of three bytes each make 300
    // and are refused.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.toUtf8().size() > 200)
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

QString portPath(const QString &name)
{
    if (!isValidPortName(name))
        return QString();
    return portFolder() + QLatin1Char('/') + name;
}

bool createPair(const QString &first, const QString &second, QString *error)
{
    QString scratch;
    // The code below can write its reason without testing for null; after a success the text is
    // empty.
    QString &why = error ? *error : scratch;
    why.clear();
    if (!isValidPortName(first) || !isValidPortName(second)) {
        why = QStringLiteral("bad port name");
        return false;
    }
    if (first == second) {
        why = QStringLiteral("the two ports need different names");
        return false;
    }
    // Held until the pair is entered, so no other call can take one of the names between the check
    // and the insert.
    std::lock_guard<std::mutex> guard(registryLock);
    if (registry().contains(first) || registry().contains(second)) {
        why = QStringLiteral("port already belongs to a pair");
        return false;
    }
    auto pair = std::make_shared<Pair>();
    pair->side[0].name = first;
    pair->side[1].name = second;
    // On this and the later failures the local pointer is the last reference, and ~Pair() undoes
    // what was made.
    if (!pair->open(&why))
        return false;
    for (Side &s : pair->side) {
        const QString link = portPath(s.name);
        if (!makeLink(link, s.target, &why))
            return false;
        // Set only once the link exists, so ~Pair() does not look for one that was never made.
        s.link = link;
    }
    // The thread gets a plain pointer: with a shared one it would keep its own pair alive, and
    // ~Pair() could not run to stop it.
    Pair *raw = pair.get();
    pair->thread = std::thread([raw] { raw->run(); });
    registry().insert(first, pair);
    registry().insert(second, pair);
    return true;
}

bool deletePair(const QString &name)
{
    std::shared_ptr<Pair> pair;
    {
        std::lock_guard<std::mutex> guard(registryLock);
        pair = registry().value(name);
        if (!pair)
            return false;
        // Either port's name finds the pair, so both entries are removed by the names kept in its
        // sides.
        registry().remove(pair->side[0].name);
        registry().remove(pair->side[1].name);
    }
    // Destroyed after the lock is released, so other calls do not wait while the thread is joined.
    pair.reset();
    return true;
}

bool deleteAll()
{
    QMap<QString, std::shared_ptr<Pair>> all;
    {
        std::lock_guard<std::mutex> guard(registryLock);
        // The swap empties the registry under the lock; the pairs are taken down after it.
        all.swap(registry());
    }
    all.clear();
    return true;
}

qint64 bridgeWakeups(const QString &name)
{
    std::lock_guard<std::mutex> guard(registryLock);
    const auto pair = registry().value(name);
    return pair ? pair->wakeups.load() : -1;
}

} // namespace VirtualSerial
