#include "cloud/clientrequest.h"
#include "core/loghandler.h"
#include "core/ostrelconfiguremanager.h"
#include "core/programfolder.h"
#include "devices/devicemanager.h"
#include "devicetree/devicerowhooks.h"
#include "devicetree/deviceinfowidget.h"
#include "devicetree/deviceitemfactory.h"
#include "platform/endsignals.h"
#include "platform/processes.h"
#include "plcchannel/plcassistantbackend.h"
#include "project/deviceobjectmanager.h"
#include "project/objects/pomanager.h"
#include "project/operators/projectoperator.h"
#include "project/view/projectvo.h"
#include "screen/layout/cloudconfigurationmanager.h"
#include "screen/operators/projectscreens.h"
#include "screen/viewpanelusersink.h"
#include "devices/variablemonitor.h"
#include "widgets/kit/messagebox.h"
#include "widgets/kit/stylesheet.h"
#include "mainwindow/qrcodewidget.h"
#include "mainwindow/uimanager.h"
#include "mainwindow/videooperatordialog.h"
#include "mainwindow/videotreeitem.h"
#include "signin/usermanager.h"
#include "history/historicalwidget.h"
#include "history/variabletreelistwidget.h"
#include "transfer/netuploadconfig.h"
#include "transfer/requestconfigurationoper.h"
#include "transfer/updownloaddialog.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QIcon>
#include <QSettings>
#include <QTimer>

#include <exception>
#include <memory>

namespace {

// Default cloud base addresses of the two API variants (settings
// "defaultHost2" and "defaultHost3"); TLS by default.
const char *const kDefaultHost2 = "https://cloud.velmora.example/velmora/";
const char *const kDefaultHost3 = "https://cloud.velmora.example:7307/v1.0/si/screen/";

QString setting(const QString &key, const QString &defaultValue)
{
    return OstrelConfigureManager::instance()->getData(key, false, defaultValue).toString();
}

QString tunnelProgram()
{
    return setting(QStringLiteral("tunnelProgram"), QStringLiteral("C:/Windows/pgTunnelStatic.exe"));
}

// With OSTREL_GUI_TICKS naming a file (set by the benchmarks only), a 10 ms
// timer of the GUI thread writes each late tick to it: the tick's monotonic
// time and its gap to the tick before, both in milliseconds.
void watchGuiTicks(QObject *owner)
{
    const QString path = qEnvironmentVariable("OSTREL_GUI_TICKS");
    if (path.isEmpty())
        return;
    auto *file = new QFile(path, owner);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        qWarning().noquote() << "main: cannot write the tick file" << path;
        return;
    }
    auto *timer = new QTimer(file);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, file, [file, last = qint64(0)]() mutable {
        const qint64 now = QDeadlineTimer::current().deadline();
        if (last > 0 && now - last > 20)
            file->write(QByteArray::number(now) + ' ' + QByteArray::number(now - last) + '\n');
        last = now;
    });
    timer->start();
}

} // namespace

// The composition root: connects and installs the hooks of the layers below,
// in this order, once the application object exists.
void connectLayers()
{
    // The two process-wide callbacks of the cloud requests.
    ClientRequest::setLogoutSlot(UserManager::instance(), SLOT(logout()));
    ClientRequest::setErrorSlot(UIManager::instance(), SLOT(showError(QString)));
    // Sign-in opens its windows through the switchboard.
    UserManager::instance()->setWindows(UIManager::instance());
    // Located devices go to the map program.
    QObject::connect(DeviceManager::instance(), &DeviceManager::mapRequested, UIManager::instance(),
                     &UIManager::showMap);
    // Share and hand-over codes open the QR code window.
    QObject::connect(DeviceManager::instance(), &DeviceManager::qrCodeWindowRequested, UIManager::instance(),
                     &QRCodeWidget::open);
    // A device's camera list opens the camera window; the factory makes camera rows.
    QObject::connect(DeviceManager::instance(), &DeviceManager::cameraWindowRequested,
                     [](const QString &sn, const QString &cameraText) { VideoOperatorDialog::open(sn, cameraText); });
    DeviceItemFactory::setVideoRowMaker([]() -> TreeItem * { return new VideoTreeItem; });
    // The project store empties at sign-out; the panel-user answers reach the device objects.
    QObject::connect(UserManager::instance(), &UserManager::logouted, &POManager::destroyAll);
    DeviceObjectManager::installPanelUserSink();
    // ... and the views take their status and outstanding password answers.
    static ViewPanelUserSink panelUsers(VariableMonitor::panelUserSink());
    VariableMonitor::setPanelUserSink(&panelUsers);
    // A device whose project passed its check hands PLC download to the backend program.
    QObject::connect(DeviceObjectManager::instance(), &DeviceObjectManager::plcDownloadRequested,
                     [](const QString &sn) { startPlcAssistantBackend(sn); });
    // A device object's screen viewer is paired with it and built by the screens layer.
    static ProjectScreens screens;
    ProjectVO::setViewBinder(&screens);
    ProjectOperator::setSettingsStep(&screens);
    // The device rows open the screens through the switchboard; details arrive at the details view.
    DeviceRowHooks::setCloudConfigurationOpener(
        [](const QStringList &keys) { UIManager::instance()->showCloudConfiguration(keys); });
    QObject::connect(DeviceManager::instance(), &DeviceManager::detailsReceived,
                     [](const DeviceInfo &device) { DeviceInfoWidget::showDetails(device); });
    // ... and an up/download request opens the device's up/download dialog.
    QObject::connect(DeviceObjectManager::instance(), &DeviceObjectManager::upDownloadRequested,
                     [](const QString &sn) { UpDownloadDialog::open(sn); });
    // The switchboard's cloud-configuration request downloads and loads each
    // project in turn, then opens its screens in the layout window.
    UIManager::instance()->setCloudConfigurationOpener([](const QStringList &serials) {
        openCloudConfigurations(serials, [](const QString &sn) {
            CloudConfigurationManager::instance()->addDevice(sn, QString());
        });
    });
    // The device rows reach file transfer and historical data through their hooks.
    DeviceRowHooks::setProjectCheckFactory([](const QString &sn, int purpose, QObject *parent) -> BusinessOperator * {
        return new RequestConfigurationOper(sn, purpose, parent);
    });
    DeviceRowHooks::setUpDownloadDialogFactory(
        [](const QString &sn, QWidget *parent) -> Widget * { return new UpDownloadDialog(sn, parent); });
    DeviceRowHooks::setLanProjectFetchFactory(
        [](const QString &address, const QString &port, const QString &folder, QObject *parent) -> QThread * {
            return new NetUploadConfig(address, port, folder, parent);
        });
    DeviceRowHooks::setHistoricalWidgetFactory([](const QString &sn, QWidget *parent) -> Widget * {
        auto *page = new HistoricalWidget(parent);
        page->setSn(sn);
        return page;
    });
    // The history variable list loads its project through the project download.
    VariableTreeListWidget::setProjectLoader([](const QString &sn, int flags) -> BusinessOperator * {
        return new RequestConfigurationOper(sn, flags, nullptr);
    });
}

int main(int argc, char *argv[])
{
    qInstallMessageHandler(logMessageHandler);
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    // No window of this program draws through OpenGL: plain raster windows
    // spare loading the GL driver before the sign-in dialog can show.
    QApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    auto app = std::make_unique<QApplication>(argc, argv);
    qDebug() << "==================Application Start==================";
    // A log-out or shutdown ends it as its own exit does (Widget::exit): the
    // windows close, so the account lock goes with the main window.
    EndSignals::quitOnEndSignals(EndSignals::ExitCode::Success, [] {
        QApplication::closeAllWindows();
        QCoreApplication::exit(0);
    });

    std::unique_ptr<QSettings> version = ProgramFolder::ini(QStringLiteral("version.ini"));
    const QString edition = version->value(QStringLiteral("version")).toString();
    if (edition.toLower() == QLatin1String("velmora")) {
        app->setWindowIcon(QIcon(QStringLiteral(":/image/appIco.png")));
        applyStyleSheet(app.get(), QStringLiteral(":/style/appstyle.qss"));
    } else {
        app->setWindowIcon(QIcon(QStringLiteral(":/Tesmira/appIco.png")));
        applyStyleSheet(app.get(), QStringLiteral(":/style/appstyleTesmira.qss"));
    }
    // The widget kit's own rules (title strip, title buttons) go after the edition's.
    applyStyleSheet(app.get(), QStringLiteral(":/style/widgetkit.qss"), true);
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral("V2.0.16_20260403"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("www.velmora.example"));

    connectLayers();

    OstrelConfigureManager *config = OstrelConfigureManager::instance();
    const QString host2 = setting(QStringLiteral("defaultHost2"), QString::fromLatin1(kDefaultHost2));
    const QString host3 = setting(QStringLiteral("defaultHost3"), QString::fromLatin1(kDefaultHost3));
    ClientRequest::setHostName(config->getData(QStringLiteral("hostName"), false, host2).toString());
    if (config->apiMode() == 3)
        ClientRequest::setHostName(config->getData(QStringLiteral("hostName"), false, host3).toString());
    else
        ClientRequest::setHostName(config->getData(QStringLiteral("hostName"), false, host2).toString());
    qDebug().noquote() << "main: Cloud address" << ClientRequest::hostName();

    Processes::kill(Processes::programName(tunnelProgram()), 5000);
    QObject::connect(app.get(), &QCoreApplication::aboutToQuit, UserManager::instance(), &UserManager::killSubProcess);

    UIManager::instance()->showLoginDialog(true);
    watchGuiTicks(app.get());

    int code = 0;
    try {
        code = app->exec();
    } catch (const std::exception &e) {
        MessageBox::error(QCoreApplication::translate("main", "程序异常退出，异常原因：\r\n") + QString::fromLocal8Bit(e.what()),
                          nullptr, QString());
        UserManager::instance()->killSubProcess();
        qWarning().noquote() << "main: Process exist unexpected" << QString::fromLocal8Bit(e.what());
        code = 0;
    }

    const QString tunnel = Processes::locate(tunnelProgram());
    if (!tunnel.isEmpty())
        Processes::startDetached(tunnel);
    qDebug() << "==================Application Exit==================";
    version.reset();
    app.reset();
    return code;
}
