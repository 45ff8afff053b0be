// Kestrum, the HMI manager; main.cpp is its composition root.
#include "kestrum.h"
#include "kestrumglobals.h"
#include "mainwindow.h"
#include "transferwiring.h"

#include "platform/endsignals.h"
#include "platform/usblink.h"

#include <QApplication>
#include <QDebug>
#include <QSettings>
#include <QTranslator>

namespace {

void connectLayers()
{
    installTransferHooks();

    // The USB link's transport; without the setting the environment names it.
    const QSettings settings;
    if (settings.contains(QStringLiteral("usbLink")))
        UsbLink::setTransport(settings.value(QStringLiteral("usbLink")).toString());
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);
    qDebug() << "argv: " << arguments;
    versionText = QStringLiteral("Kestrum-V2.0.2(build211214)") + QStringLiteral("tmpfile_1215");

    QApplication app(argc, argv);
    // A log-out or shutdown ends it as its Exit button does, through the teardown below.
    EndSignals::quitOnEndSignals();
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrum"));
    connectLayers();

    appTranslator = new QTranslator;
    Kestrum::setAddressConfigFile(QStringLiteral("address.cfg"));
    QString model;
    QString linkText;
    KestrumLanguage::chooseAtStart(arguments, &model, &linkText);
    app.installTranslator(appTranslator);

    auto *window = new MainWindow(model, linkText, nullptr);
    window->show();
    app.setStyleSheet(app.styleSheet() + QStringLiteral("QWidget{font-size:13px;}"));
    const int code = app.exec();
    delete window;
    delete appTranslator;
    appTranslator = nullptr;
    return code;
}
