/*
 * Opens the program's top-level windows and keeps guarded pointers to them, so that a window is
 * reused while it lives and made anew once it is gone. A successful sign-in leads to
 * showMainWindow(), which retires the sign-in dialog and the previous main window, takes the
 * account lock and shows the new window, or goes back to the sign-in when the lock is taken. The
 * map and OPC programs are started as separate processes with one argument. Error texts pass
 * through a single pending slot and are shown from the event loop.
 */
#include "mainwindow/uimanager.h"

#include "core/applicationconfigmanager.h"
#include "core/jsonparser.h"
#include "core/safename.h"
#include "platform/accountlock.h"
#include "signin/usermanager.h"
#include "tunnel/pgtunnelmanage.h"
#include "platform/processes.h"
#include "widgets/kit/messagebox.h"
#include "signin/logindialog.h"
#include "signin/loginoperator.h"

#include "signin/agreementwidget.h"
#include "signin/registerdialog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>

#include <memory>

// Holds the state behind UIManager. The QPointer members turn null by themselves when a window is
// deleted, so a null test is enough to tell whether one has to be created.
class UIManagerPrivate
{
public:
    ~UIManagerPrivate()
    {
        for (QObject *window : {static_cast<QObject *>(registerDialog.data()), static_cast<QObject *>(loginDialog.data()),
                                static_cast<QObject *>(mainWindow.data()), static_cast<QObject *>(agreementWidget.data())}) {
            if (window)
                window->deleteLater();
        }
    }

    QPointer<QWidget> registerDialog;
    QPointer<LoginDialog> loginDialog;
    // Held as a QObject: while the window is being destroyed it is no longer a
    // MainWindow, and a typed guard would cast it.
    QPointer<QObject> mainWindow;
    QPointer<QWidget> agreementWidget;
    // Held while the main window of its account is open.
    std::unique_ptr<AccountLock> accountLock;
    UIManager::CloudConfigurationOpener cloudConfigurationOpener;
    bool warnedNoOpener = false;
    // The error text waiting for its box, and whether a box is up.
    QString pendingError;
    bool errorShown = false;
};

UIManager::UIManager()
    : QObject(nullptr)
    , d(std::make_unique<UIManagerPrivate>())
{
}

UIManager::~UIManager() = default;

UIManager *UIManager::instance()
{
    // Only the pointer is static, so the manager is not destroyed when the static objects are torn
    // down at program exit.
    static UIManager *manager = new UIManager;
    return manager;
}

LoginDialog *UIManager::loginDialog() const
{
    return d->loginDialog.data();
}

QWidget *UIManager::registerDialog() const
{
    return d->registerDialog.data();
}

MainWindow *UIManager::mainWindow() const
{
    // Gives null also while the window is being destroyed, when the object is no longer a
    // MainWindow.
    return qobject_cast<MainWindow *>(d->mainWindow.data());
}

QString UIManager::mainWindowTitle(const UserInfo &user)
{
    // No separator is put in: application name Demo and account bob give Demobob.
    return QCoreApplication::applicationName() + user.account();
}

bool UIManager::showLoginDialog(bool autoLogin)
{
    // A dialog that is still open is shown again with the new automatic sign-in setting; a new one
    // gets its own login operator.
    if (!d->loginDialog) {
        auto *dialog = new LoginDialog;
        d->loginDialog = dialog;
        dialog->setLoginDelegation(new LoginOperatorImp(dialog));
    }
    d->loginDialog->setAutoLoginEnabled(autoLogin);
    d->loginDialog->show(true, false, Widget::Plain);
    return true;
}

bool UIManager::showLoginDialog(const LoginInfo &info, bool autoLogin)
{
    showLoginDialog(autoLogin);
    if (!d->loginDialog) {
        qWarning() << "UIManager::showLoginDialog: Failed show logindialog";
        return false;
    }
    d->loginDialog->setLoginInfo(info);
    return true;
}

bool UIManager::showRegisterDialog()
{
    if (!d->registerDialog) {
        auto *dialog = new RegisterDialog;
        dialog->setModal(true);
        d->registerDialog = dialog;
    }
    // The cast holds because only this method fills registerDialog, and with a RegisterDialog.
    return static_cast<RegisterDialog *>(d->registerDialog.data())->show(true, false, Widget::Plain);
}

bool UIManager::showAgreementWidget(QWidget *parent, bool modal)
{
    // The parent counts only when the widget is created; an existing one keeps the parent it has.
    if (!d->agreementWidget)
        d->agreementWidget = new AgreementWidget(parent);
    auto *widget = static_cast<AgreementWidget *>(d->agreementWidget.data());
    if (modal)
        widget->exec(true, false);
    else
        widget->show(true, false, Widget::Plain);
    return true;
}

// Replaces the sign-in dialog or the previous main window by a new main window for this user.
// Returns false when the type is unknown or when the account's lock is held elsewhere; in the
// second case the sign-in dialog is shown again.
bool UIManager::showMainWindow(const UserInfo &user, MainWindow::Type type)
{
    if (LoginDialog *dialog = d->loginDialog.data()) {
        // The accepted dialog goes: a sign-out, even one before its deletion
        // ran, shows a new one.
        d->loginDialog = nullptr;
        dialog->accept();
        dialog->deleteLater();
    }
    if (auto *previous = qobject_cast<MainWindow *>(d->mainWindow.data())) {
        // Must come before close(), which would otherwise end the program while it is only
        // changing windows.
        previous->setExitOnClose(false);
        previous->close();
    }
    d->mainWindow = nullptr;
    // Released before the new lock is tried, so that signing in again with the same account does
    // not fail on the lock of its own previous window.
    d->accountLock.reset();

    MainWindow *window = MainWindow::create(type);
    d->mainWindow = window;
    if (!window) {
        d->mainWindow = nullptr;
        return false;
    }

    const QString title = mainWindowTitle(user);
    // The account text goes through safePathComponent() first, so the lock gets the converted name
    // while the title keeps the account as it is.
    auto lock = std::make_unique<AccountLock>(safePathComponent(user.account()));
    const bool locked = lock->tryLock();
    qDebug().noquote() << "showMainWindow" << (locked ? 0 : 1);

    if (locked) {
        d->accountLock = std::move(lock);
        // The lock goes with the window. The window is compared as a QObject:
        // in destroyed() it is no longer a MainWindow.
        QObject *windowObject = window;
        connect(window, &QObject::destroyed, this, [this, windowObject] {
            QObject *current = d->mainWindow.data();
            // A late end of an old window must not free the lock of its successor: if window A is
            // destroyed after B was stored, current is B and the lock stays. Null counts as a
            // match because QPointer is already cleared when destroyed() is emitted.
            if (current == windowObject || !current)
                d->accountLock.reset();
        });
        window->setWindowTitle(title);
        window->setExitOnClose(true);
        window->show(true, true, Widget::Plain);
        window->setUserInfo(user);
        qDebug().noquote() << "UIManager::showMainWindow: Main window shown:" << title;
        return true;
    }

    MessageBox::warning(tr("您的账户已在本机登录，请勿重复登录！"), nullptr, QString());
    // This window was never shown, so no close will delete it.
    window->deleteLater();
    d->mainWindow = nullptr;
    // The pointer was cleared at the top, so a dialog found here was opened since then; it gives
    // way to a new one.
    if (d->loginDialog) {
        d->loginDialog->deleteLater();
        d->loginDialog = nullptr;
    }
    // Automatic sign-in is off, as it could bring the same account straight back to the lock that
    // was just refused.
    showLoginDialog(false);
    return false;
}

// Takes a tunnel for each serial number without QX in it, then hands the whole list to the opener.
// For A1 and QX2 only A1 gets a tunnel, but the opener receives both. The tunnels are taken even
// when no opener is installed.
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
    if (!d->cloudConfigurationOpener) {
        // Logged once per manager, however often devices are opened without an opener.
        if (!d->warnedNoOpener) {
            d->warnedNoOpener = true;
            qWarning() << "UIManager::showCloudConfiguration: No screens layer is installed; only tunnel slots are taken";
        }
        return;
    }
    d->cloudConfigurationOpener(serials);
}

void UIManager::setCloudConfigurationOpener(CloudConfigurationOpener opener)
{
    d->cloudConfigurationOpener = std::move(opener);
}

bool UIManager::showMainWindow(const UserInfo &user, MainWindowType type)
{
    // The cast below passes the number straight through, so the two enums must agree; a change to
    // one alone stops the build here.
    static_assert(int(MainWindow::Internet) == int(SignInWindows::InternetWindow)
                      && int(MainWindow::LAN) == int(SignInWindows::LANWindow),
                  "The window kinds of the sign-in and the main windows differ");
    return showMainWindow(user, MainWindow::Type(int(type)));
}

void UIManager::releaseMainWindow()
{
    // The window stays open; its later close just no longer ends the program. Without a main
    // window nothing happens.
    if (MainWindow *window = mainWindow())
        window->setExitOnClose(false);
}


QString UIManager::mapArgument(const QList<DeviceInfo> &devices)
{
    QJsonArray list;
    // Offline devices are included here, unlike in opcArgument().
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
        // With A and C online and B offline the result is A,C; with none online it is empty.
        if (device.isOnline())
            online.append(device.deviceSn());
    }
    return online.join(QLatin1Char(','));
}

QString UIManager::mapProgram()
{
    return UserManager::mapProgram();
}

QString UIManager::opcProgram()
{
    return ApplicationConfigManager::instance()
        ->getData(QStringLiteral("opcProgram"), false, QStringLiteral("opc.exe"))
        .toString();
}

// Finds the program, then starts it with exactly one argument. True means that the process was
// started, not that it accepted the argument; both kinds of failure show a box, missingText when
// the program is not found and the system's error text when it does not start.
bool UIManager::startProgram(const QString &program, const QString &argument, const QString &missingText)
{
    const QString path = Processes::locate(program);
    if (path.isEmpty()) {
        MessageBox::error(missingText, nullptr, QString());
        return false;
    }
    QProcess process;
    process.setProgram(path);
    // Passed as a list of one, so spaces and quotes in the JSON text do not split it into several
    // arguments.
    process.setArguments({argument});
    // Detached, so the program keeps running after this local QProcess is gone and after this
    // program ends.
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
    // A text is refused both while a box is up and while one is only queued. If a request reports
    // A and then B, only A is shown; a text that comes after A was closed opens a new box.
    if (d->errorShown || !d->pendingError.isNull()) {
        qDebug().noquote() << "UIManager::showError: An error box is already up; dropped:" << text;
        return;
    }
    // Null in pendingError means that nothing waits, so a null text is replaced by one that is not
    // null.
    d->pendingError = text.isNull() ? QString(QLatin1String("")) : text;
    // Queued, so the box opens from the event loop and does not hold up the caller in the middle
    // of its work.
    QMetaObject::invokeMethod(this, &UIManager::showNextError, Qt::QueuedConnection);
}

void UIManager::showNextError()
{
    const QString text = d->pendingError;
    d->pendingError = QString();
    // Set before the box opens: pendingError is already cleared, so from here on this flag alone
    // makes showError() drop further texts.
    d->errorShown = true;
    MessageBox::error(text, nullptr, QString());
    d->errorShown = false;
}
