#include "platform/programinstances.h"

#include "platform/processes.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int openPidfd(qint64 pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
#else
    Q_UNUSED(pid);
    errno = ENOSYS;
    return -1;
#endif
}

bool signalPidfd(int pidfd, int signal)
{
#ifdef SYS_pidfd_send_signal
    return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
#else
    Q_UNUSED(pidfd);
    Q_UNUSED(signal);
    return false;
#endif
}

// State and start time from /proc/<pid>/stat; false when the process is gone.
bool readStat(qint64 pid, char *state, QByteArray *startTime)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.read(4096);
    // The name in parentheses may hold blanks and parentheses: the fields
    // follow the last ")". The state is field 3, the start time field 22.
    const int close = text.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = text.mid(close + 1).simplified().split(' ');
    if (fields.size() < 20 || fields.at(0).isEmpty())
        return false;
    *state = fields.at(0).at(0);
    *startTime = fields.at(19);
    return true;
}

} // namespace

ProgramInstances::ProgramInstances(const QString &name)
{
    for (qint64 pid : Processes::find(name)) {
        Held h;
        h.pid = pid;
        h.pidfd = openPidfd(pid);
        if (h.pidfd < 0 && errno == ESRCH)
            continue;
        char state = 0;
        if (h.pidfd < 0 && !readStat(pid, &state, &h.startTime))
            continue;
        // Found by name a moment ago: the id still names that program.
        if (!Processes::find(name).contains(pid)) {
            if (h.pidfd >= 0)
                ::close(h.pidfd);
            continue;
        }
        held.append(h);
    }
}

ProgramInstances::~ProgramInstances()
{
    for (const Held &h : held) {
        if (h.pidfd >= 0)
            ::close(h.pidfd);
    }
}

bool ProgramInstances::hasEnded(Held &h) const
{
    if (h.gone)
        return true;
    if (h.pidfd >= 0) {
        // Readable once the whole process has exited.
        pollfd p { h.pidfd, POLLIN, 0 };
        h.gone = ::poll(&p, 1, 0) > 0;
        return h.gone;
    }
    char state = 0;
    QByteArray start;
    // A zombie has released everything; only its exit status is left.
    h.gone = !readStat(h.pid, &state, &start) || start != h.startTime || state == 'Z' || state == 'X';
    return h.gone;
}

void ProgramInstances::send(int signal)
{
    for (Held &h : held) {
        if (hasEnded(h))
            continue;
        if (h.pidfd >= 0)
            signalPidfd(h.pidfd, signal);
        else
            ::kill(pid_t(h.pid), signal);
    }
}

void ProgramInstances::terminate()
{
    send(SIGTERM);
}

void ProgramInstances::kill()
{
    send(SIGKILL);
}

bool ProgramInstances::ended()
{
    bool all = true;
    for (Held &h : held)
        all = hasEnded(h) && all;
    return all;
}
