// Pelcast, the PLC download backend; this file is its composition root.
#include "apps/pelcast/backendlog.h"
#include "apps/pelcast/backendwindow.h"
#include "platform/endsignals.h"
#include "plcchannel/pcapoperator.h"

#include <QApplication>
#include <QDebug>
#include <QLocale>

namespace {
void connectLayers()
{
    // The capture relay runs as the backend's variant.
    PCapOperator::setVariant(PCapOperator::Backend);
}
} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(Pelcast::writeLogMessage);
    // Qt reads the scaling attribute while it constructs the application object, so it has to be
    // set before that.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    // The variant is chosen before the window exists, because the window's slots use the shared
    // PCapOperator instance.
    connectLayers();
    EndSignals::quitOnEndSignals();
    auto *window = new Pelcast::PLCDownloadAssistant;
    const QStringList arguments = QCoreApplication::arguments();
    const QStringList list = Pelcast::readSnList(QCoreApplication::applicationDirPath() + QStringLiteral("/snlist.dat"));
    if (!list.isEmpty()) {
        window->setSnList(list);
        window->initSnSelector();
    }
    qDebug() << "argList === " << arguments;
    // The expected order is program, serial number, language: "pelcast 12345 en" has 3 entries and
    // selects English, and a last entry not starting with "en" selects Chinese. With a serial
    // number alone there are 2 entries, so the system locale decides.
    if (arguments.size() >= 3) {
        if (arguments.last().startsWith(QLatin1String("en"), Qt::CaseInsensitive)) {
            qDebug() << "w.change  English";
            window->changeLanguage(false);
        } else {
            qDebug() << "w.change  chinese";
            window->changeLanguage(true);
        }
    } else {
        const QLocale locale = QLocale::system();
        const bool chinese = locale.language() == QLocale::Chinese
            || locale.name().startsWith(QLatin1String("zh"), Qt::CaseInsensitive);
        qDebug() << "System locale:" << locale.name();
        qDebug() << "useChineseUI:" << (chinese ? "true" : "false");
        window->changeLanguage(chinese);
    }
    if (arguments.size() >= 2)
        window->setSnText(arguments.at(1));
    window->show();
    const int result = app.exec();
    // The window is deleted while app still exists, since widgets must not outlive the
    // QApplication; its destructor also takes the channel down.
    delete window;
    return result;
}
