#include "apps/updater/controller.h"
#include "core/qttranslations.h"
#include "platform/endsignals.h"
#include "widgets/kit/stylesheet.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Ended by a signal (or a burst of them), the teardown below still removes
    // what a download received; the exit code names the first signal. A signal
    // during the teardown ends it at once.
    EndSignals::quitOnEndSignals(EndSignals::ExitCode::Signal);
    Q_INIT_RESOURCE(updater);
    applyStyleSheet(&app, QStringLiteral("://style/appstyle.qss"));
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationName(QStringLiteral("Updater"));
    QApplication::setApplicationDisplayName(QStringLiteral("软件更新工具"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0.201203 Beta"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("www.velmora.example"));
    // Its texts are Chinese as written; Qt's own texts follow them.
    QtTranslations::use(true);

    // Destroyed before the application: its worker thread ends and the
    // requests remove their temporary files.
    Updater::Controller controller(nullptr);
    QObject::connect(&controller, &Updater::Controller::finished, &app, &QCoreApplication::quit);
    emit controller.start();
    return EndSignals::exitCode(app.exec());
}
