#include "mainwindow/uimanager.h"

#include "cloud/businessoperator.h"
#include "core/applicationconfigmanager.h"
#include "core/jsonparser.h"
#include "core/safename.h"
#include "tunnel/pgtunnelmanage.h"
#include "platform/accountlock.h"
#include "platform/processes.h"
#include "widgets/kit/messagebox.h"
#include "signin/logindialog.h"
#include "signin/loginoperator.h"

#include "signin/agreementwidget.h"
#include "signin/registerdialog.h"
#if __has_include("transfer/requestconfigurationoper.h") && __has_include("screen/cloudconfigurationmanager.h")
#include "screen/cloudconfigurationmanager.h"
#include "transfer/requestconfigurationoper.h"
#define OSTREL_HAVE_CLOUD_CONFIGURATION 1
#endif

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>

#include <memory>

class UIManagerPrivate
{
public:
    explicit UIManagerPrivate(UIManager *q)
        : q_ptr(q)
    {
    }
    virtual ~UIManagerPrivate()
    {
        for (QObject *window : {static_cast<QObject *>(registerDialog.data()), static_cast<QObject *>(loginDialog.data()),
                                static_cast<QObject *>(mainWindow.data()), static_cast<QObject *>(agreementWidget.data())}) {
            if (window)
                window->deleteLater();
        }
    }

    UIManager *q_ptr;
    QPointer<QWidget> registerDialog;
    QPointer<LoginDialog> loginDialog;
    QPointer<MainWindow> mainWindow;
    QPointer<QWidget> agreementWidget;
    // Held while the main window of its account is open.
    std::unique_ptr<AccountLock> accountLock;
};

UIManager::UIManager()
    : UIManager(nullptr)
{
}

UIManager::UIManager(UIManagerPrivate *d)
    : QObject(nullptr)
    , d_ptr(d ? d : new UIManagerPrivate(this))
{
    d_ptr->q_ptr = this;
}

UIManager::~UIManager()
{
    delete d_ptr;
}

UIManager *UIManager::instance()
{
    static UIManager *manager = new UIManager;
    return manager;
}

LoginDialog *UIManager::loginDialog() const
{
    return d_ptr->loginDialog.data();
}

QWidget *UIManager::registerDialog() const
{
    return d_ptr->registerDialog.data();
}

MainWindow *UIManager::mainWindow() const
{
    return d_ptr->mainWindow.data();
}

QString UIManager::mainWindowTitle(const UserInfo &user)
{
    return QCoreApplication::applicationName() + user.account();
}

bool UIManager::showLoginDialog(bool autoLogin)
{
    if (!d_ptr->loginDialog) {
        auto *dialog = new LoginDialog;
        d_ptr->loginDialog = dialog;
        dialog->setLoginDelegation(new LoginOperatorImp(dialog));
    }
    d_ptr->loginDialog->setAutoLoginEnabled(autoLogin);
    d_ptr->loginDialog->show(true, false, Widget::Plain);
    return true;
}

bool UIManager::showLoginDialog(const LoginInfo &info, bool autoLogin)
{
    showLoginDialog(autoLogin);
    if (!d_ptr->loginDialog) {
        qWarning() << "UIManager::showLoginDialog: Failed show logindialog";
        return false;
    }
    d_ptr->loginDialog->setLoginInfo(info);
    return true;
}

bool UIManager::showRegisterDialog()
{
    if (!d_ptr->registerDialog) {
        auto *dialog = new RegisterDialog;
        dialog->setModal(true);
        d_ptr->registerDialog = dialog;
    }
    return static_cast<RegisterDialog *>(d_ptr->registerDialog.data())->show(true, false, Widget::Plain);
}

bool UIManager::showAgreementWidget(QWidget *parent, bool modal)
{
    if (!d_ptr->agreementWidget)
        d_ptr->agreementWidget = new AgreementWidget(parent);
    auto *widget = static_cast<AgreementWidget *>(d_ptr->agreementWidget.data());
    if (modal)
        widget->exec(true, false);
    else
        widget->show(true, false, Widget::Plain);
    return true;
}

bool UIManager::showMainWindow(const UserInfo &user, MainWindow::Type type)
{
    if (d_ptr->loginDialog)
        d_ptr->loginDialog->accept();
    if (d_ptr->mainWindow) {
        d_ptr->mainWindow->setExitOnClose(false);
        d_ptr->mainWindow->close();
        d_ptr->mainWindow = nullptr;
    }
    d_ptr->accountLock.reset();

    MainWindow *window = MainWindow::create(type);
    d_ptr->mainWindow = window;
    if (!window) {
        d_ptr->mainWindow = nullptr;
        return false;
    }

    const QString title = mainWindowTitle(user);
    auto lock = std::make_unique<AccountLock>(safePathComponent(user.account()));
    const bool locked = lock->tryLock();
    qDebug().noquote() << "showMainWindow" << (locked ? 0 : 1);

    if (locked) {
        d_ptr->accountLock = std::move(lock);
        // The lock goes with the window.
        connect(window, &QObject::destroyed, this, [this, window] {
            if (d_ptr->mainWindow == window || !d_ptr->mainWindow)
                d_ptr->accountLock.reset();
        });
        window->setWindowTitle(title);
        window->setExitOnClose(true);
        window->show(true, true, Widget::Plain);
        window->setUserInfo(user);
        qDebug().noquote() << "UIManager::showMainWindow: Main window shown:" << title;
        return true;
    }

    MessageBox::warning(tr("您的账户已在本机登录，请勿重复登录！"), nullptr, QString());
    window->deleteLater();
    d_ptr->mainWindow = nullptr;
    if (d_ptr->loginDialog) {
        d_ptr->loginDialog->deleteLater();
        d_ptr->loginDialog = nullptr;
    }
    showLoginDialog(false);
    return false;
}

void UIManager::showCloudConfiguration(const QStringList &serials)
{
    for (const QString &sn : serials) {
        if (!sn.contains(QLatin1String("QX")))
            PGTunnelManage::instance()->setTunnel(sn);
    }
    if (serials.isEmpty()) {
        qWarning() << "UIManager::showCloudConfiguration: snList is empty";
        return;
    }
#ifdef OSTREL_HAVE_CLOUD_CONFIGURATION
    const QString first = serials.first();
    auto *op = new RequestConfigurationOper(first, 3, nullptr);
    connect(op, &BusinessOperator::success, this, [this, serials] {
        QStringList rest = serials;
        CloudConfigurationManager::instance()->addDevice(rest.first(), QString());
        rest.removeFirst();
        if (!rest.isEmpty())
            showCloudConfiguration(rest);
    });
    op->progressDialog(tr("打开云组态") + QStringLiteral("(") + first + QStringLiteral(")"));
    op->start();
#else
    qWarning() << "UIManager::showCloudConfiguration: The project download is not part of this build";
#endif
}

QString UIManager::mapArgument(const QList<DeviceInfo> &devices)
{
    QJsonArray list;
    for (const DeviceInfo &device : devices)
        list.append(JsonParser::toJsonObject(&device));
    QJsonObject data;
    data.insert(QStringLiteral("list"), list);
    QJsonObject root;
    root.insert(QStringLiteral("data"), data);
    return QString::fromUtf8(QJsonDocument(root).toJson());
}

QString UIManager::opcArgument(const QList<DeviceInfo> &devices)
{
    QStringList online;
    for (const DeviceInfo &device : devices) {
        if (device.isOnline())
            online.append(device.deviceSn());
    }
    return online.join(QLatin1Char(','));
}

QString UIManager::mapProgram()
{
    return ApplicationConfigManager::instance()
        ->getData(QStringLiteral("mapProgram"), false, QStringLiteral("map/map.exe"))
        .toString();
}

QString UIManager::opcProgram()
{
    return ApplicationConfigManager::instance()
        ->getData(QStringLiteral("opcProgram"), false, QStringLiteral("opc.exe"))
        .toString();
}

bool UIManager::startProgram(const QString &program, const QString &argument, const QString &missingText)
{
    const QString path = Processes::locate(program);
    if (path.isEmpty()) {
        MessageBox::error(missingText, nullptr, QString());
        return false;
    }
    QProcess process;
    process.setProgram(path);
    process.setArguments({argument});
    if (!process.startDetached()) {
        MessageBox::error(process.errorString(), nullptr, QString());
        return false;
    }
    return true;
}

bool UIManager::showMap(const QList<DeviceInfo> &devices)
{
    if (devices.isEmpty()) {
        MessageBox::error(tr("未指定设备"), nullptr, QString());
        return false;
    }
    return startProgram(mapProgram(), mapArgument(devices),
                        tr("地图插件缺失，若需使用，请重新安装程序，并在组件中选取地图插件"));
}

bool UIManager::showOPC(const QList<DeviceInfo> &devices)
{
    if (devices.isEmpty()) {
        MessageBox::error(tr("未指定设备"), nullptr, QString());
        return false;
    }
    return startProgram(opcProgram(), opcArgument(devices),
                        tr("opc插件缺失，若需使用，请重新安装程序，并在组件中选取地图插件"));
}

void UIManager::showError(const QString &text)
{
    MessageBox::error(text, nullptr, QString());
}
