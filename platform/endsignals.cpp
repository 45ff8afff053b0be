#include "platform/endsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace EndSignals {

namespace {
int wakeFd[2] = {-1, -1};

// Only an async-signal-safe write: the event loop does the rest.
void onSignal(int number)
{
    const int saved = errno;
    const char byte = char(number);
    (void)!::write(wakeFd[1], &byte, 1);
    errno = saved;
}
} // namespace

void quitOnEndSignals(ExitCode code)
{
    if (wakeFd[0] >= 0 || ::pipe2(wakeFd, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(wakeFd[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [code] {
        char received[16];
        int signal = 0;
        for (ssize_t n; (n = ::read(wakeFd[0], received, sizeof received)) > 0;)
            signal = received[0];
        if (signal > 0)
            QCoreApplication::exit(code == ExitCode::Signal ? 128 + signal : 0);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
}

} // namespace EndSignals
