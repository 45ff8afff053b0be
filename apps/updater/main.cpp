#include "apps/updater/controller.h"
#include "widgets/kit/stylesheet.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_endPipe[2] = {-1, -1};

void onEndSignal(int signal)
{
    const char byte = char(signal);
    const ssize_t written = ::write(g_endPipe[1], &byte, 1);
    (void)written;
}

// A request to end (SIGTERM, SIGINT, SIGHUP) quits the event loop as a run's
// end does, so the teardown below still removes what a download received;
// the exit code is then 128 plus the signal's number, as for a killed program.
void quitOnEndSignals(QCoreApplication *app)
{
    if (::pipe2(g_endPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_endPipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [app]() {
        char byte = 0;
        if (::read(g_endPipe[0], &byte, 1) == 1)
            app->exit(128 + byte);
    });
    struct sigaction action = {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    quitOnEndSignals(&app);
    Q_INIT_RESOURCE(updater);
    applyStyleSheet(&app, QStringLiteral("://style/appstyle.qss"));
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationName(QStringLiteral("Updater"));
    QApplication::setApplicationDisplayName(QStringLiteral("软件更新工具"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0.201203 Beta"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("www.velmora.example"));

    // Destroyed before the application: its worker thread ends and the
    // requests remove their temporary files.
    Updater::Controller controller(nullptr);
    QObject::connect(&controller, &Updater::Controller::finished, &app, &QCoreApplication::quit);
    emit controller.start();
    return app.exec();
}
