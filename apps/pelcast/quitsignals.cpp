/*
 * Turns termination signals into a normal quit: the handler writes one byte to a pipe, and a
 * notifier in the event loop reads it and calls quit().
 */
#include "apps/pelcast/quitsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace Pelcast {

namespace {
int wakeFd[2] = { -1, -1 };

// Only an async-signal-safe write: the event loop does the rest.
void onSignal(int number)
{
    const int saved = errno;
    const char byte = char(number);
    (void)!::write(wakeFd[1], &byte, 1);
    errno = saved;
}
} // namespace

void quitOnTerminationSignals()
{
    // A valid read end means the setup was already done. Both ends are non-blocking, so the
    // handler cannot hang on a full pipe and the drain loop stops once it is empty.
    if (wakeFd[0] >= 0 || ::pipe2(wakeFd, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(wakeFd[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char drain[16];
        while (::read(wakeFd[0], drain, sizeof drain) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(number, &action, nullptr);
}

} // namespace Pelcast
