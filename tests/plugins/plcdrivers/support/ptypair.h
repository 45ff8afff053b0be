#pragma once

// A pseudo-terminal pair for a serial peer: the far end is opened by path,
// the near end is read and written by the test's harness.

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace plcdrv {

class PtyPair
{
public:
    PtyPair()
    {
        char name[128] = {};
        if (openpty(&m_near, &m_far, name, nullptr, nullptr) != 0) {
            m_near = m_far = -1;
            return;
        }
        termios t;
        if (tcgetattr(m_far, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(m_far, TCSANOW, &t);
        }
        m_path = QString::fromLocal8Bit(name);
    }
    ~PtyPair()
    {
        if (m_near >= 0)
            ::close(m_near);
        if (m_far >= 0)
            ::close(m_far);
    }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isOpen() const { return m_near >= 0; }
    QString farPath() const { return m_path; }
    int nearFd() const { return m_near; }

    // Waits up to timeoutMs for bytes at the near end; empty on timeout.
    QByteArray read(int timeoutMs) const
    {
        pollfd p{m_near, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN))
            return {};
        char buf[1024];
        const ssize_t n = ::read(m_near, buf, sizeof buf);
        return n > 0 ? QByteArray(buf, int(n)) : QByteArray();
    }

    bool write(const QByteArray &bytes) const
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_near, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

private:
    int m_near = -1;
    int m_far = -1;
    QString m_path;
};

} // namespace plcdrv
