#include "platform/endsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace EndSignals {

namespace {
constexpr int Numbers[] = {SIGTERM, SIGINT, SIGHUP};

int wakeFd[2] = {-1, -1};
struct sigaction before[sizeof Numbers / sizeof *Numbers];
bool restored = false;
ExitCode chosen = ExitCode::Success;
// The signal that ended the loop, 0 until one came.
int ending = 0;
QSocketNotifier *notifier = nullptr;

// Only an async-signal-safe write: the event loop does the rest.
void onSignal(int number)
{
    const int saved = errno;
    const char byte = char(number);
    (void)!::write(wakeFd[1], &byte, 1);
    errno = saved;
}

void restoreActions()
{
    if (restored)
        return;
    restored = true;
    for (size_t i = 0; i < sizeof Numbers / sizeof *Numbers; ++i)
        ::sigaction(Numbers[i], &before[i], nullptr);
    notifier->setEnabled(false);
}

// Takes what the handler wrote: the first signal ends the loop; the ones
// after it came before the loop had quit, so they are the same quit.
// Returns whether the loop is to quit.
bool takeWritten()
{
    bool first = false;
    char received[16];
    for (ssize_t n; (n = ::read(wakeFd[0], received, sizeof received)) > 0;) {
        if (ending == 0) {
            ending = received[0];
            first = true;
        }
    }
    return first;
}
} // namespace

void quitOnEndSignals(ExitCode code, const std::function<void()> &quit)
{
    if (wakeFd[0] >= 0 || ::pipe2(wakeFd, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    chosen = code;
    auto *app = QCoreApplication::instance();
    notifier = new QSocketNotifier(wakeFd[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [quit] {
        if (!takeWritten())
            return;
        if (quit)
            quit();
        else
            QCoreApplication::exit(exitCode(0));
    });
    // Emitted once the loop has quit, before the teardown after it; what is
    // still unread came before.
    QObject::connect(app, &QCoreApplication::aboutToQuit, notifier, [] {
        restoreActions();
        takeWritten();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < sizeof Numbers / sizeof *Numbers; ++i)
        ::sigaction(Numbers[i], &action, &before[i]);
}

int exitCode(int loopResult)
{
    return chosen == ExitCode::Signal && ending > 0 ? 128 + ending : loopResult;
}

} // namespace EndSignals
