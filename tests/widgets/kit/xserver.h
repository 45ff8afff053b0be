#pragma once

// A plain X server of a test's own: an Xvfb on a display number it picks
// itself (-displayfd), without a window manager or compositing manager,
// ended with the test. Start it in main(), before the QApplication.

#include <QByteArray>
#include <QtGlobal>
#include <QString>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

class XServer
{
public:
    ~XServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    bool start(QByteArray *display, QString *error)
    {
        int fds[2];
        if (::pipe(fds) != 0) {
            *error = QStringLiteral("no pipe");
            return false;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            const QByteArray fd = QByteArray::number(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                     static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (m_pid < 0) {
            ::close(fds[0]);
            *error = QStringLiteral("fork failed");
            return false;
        }
        // The server writes its display number once it accepts clients.
        QByteArray number;
        pollfd p{fds[0], POLLIN, 0};
        while (!number.endsWith('\n') && ::poll(&p, 1, 30000) > 0) {
            char c;
            if (::read(fds[0], &c, 1) != 1)
                break;
            number += c;
        }
        ::close(fds[0]);
        if (!number.endsWith('\n')) {
            *error = QStringLiteral("Xvfb did not start (scripts/deps.sh installs the package xvfb)");
            return false;
        }
        *display = ':' + number.trimmed();
        return true;
    }

    // Starts the server and points the coming QApplication at it.
    bool startForQt(QString *error)
    {
        QByteArray display;
        if (!start(&display, error))
            return false;
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }

private:
    pid_t m_pid = -1;
};

} // namespace TestSupport
