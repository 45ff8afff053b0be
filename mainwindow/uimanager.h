#pragma once

#include "core/deviceinfo.h"
#include "core/userinfo.h"
#include "mainwindow/mainwindow.h"
#include "signin/logininfo.h"
#include "signin/signinwindows.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class LoginDialog;
class UIManagerPrivate;

// The one place that opens the program's top-level windows (sign-in dialog,
// main window, registration, a device's screens, the map and OPC programs,
// the error box). One account is signed in at most once on a PC: its main
// window holds a per-account lock while it is open.
//
// It is the window switchboard of the sign-in (SignInWindows), installed by
// the program with UserManager::setWindows().
class UIManager : public QObject, public SignInWindows
{
    Q_OBJECT

public:
    static UIManager *instance();
    ~UIManager() override;

    LoginDialog *loginDialog() const override;
    QWidget *registerDialog() const override;
    MainWindow *mainWindow() const;

    // Opens the screens of the listed devices one after the other (project
    // download, then the layout window); installed by the screens layer.
    using CloudConfigurationOpener = std::function<void(const QStringList &serials)>;
    void setCloudConfigurationOpener(CloudConfigurationOpener opener);

    // SignInWindows
    bool showMainWindow(const UserInfo &user, MainWindowType type) override;
    void releaseMainWindow() override;

    // The title of a user's main window: the application name followed
    // directly by the account text.
    static QString mainWindowTitle(const UserInfo &user);
    // The single argument of the map program: {"data":{"list":[device, ...]}}.
    static QString mapArgument(const QList<DeviceInfo> &devices);
    // The single argument of the OPC program: online serial numbers joined by ",".
    static QString opcArgument(const QList<DeviceInfo> &devices);
    // Program paths (settings "mapProgram", "opcProgram"), relative to the program folder.
    static QString mapProgram();
    static QString opcProgram();

public slots:
    bool showMainWindow(const UserInfo &user, MainWindow::Type type);
    bool showMainWindow(const UserInfo &user) { return showMainWindow(user, MainWindow::Internet); }
    bool showMainWindow() { return showMainWindow(UserInfo(), MainWindow::Internet); }
    bool showLoginDialog(bool autoLogin) override;
    bool showLoginDialog() { return showLoginDialog(true); }
    bool showLoginDialog(const LoginInfo &info, bool autoLogin) override;
    bool showLoginDialog(const LoginInfo &info) { return showLoginDialog(info, false); }
    bool showRegisterDialog() override;
    bool showAgreementWidget(QWidget *parent, bool modal) override;
    bool showAgreementWidget(QWidget *parent) { return showAgreementWidget(parent, true); }
    bool showAgreementWidget() { return showAgreementWidget(nullptr, true); }
    void showCloudConfiguration(const QStringList &serials);
    bool showMap(const QList<DeviceInfo> &devices);
    bool showOPC(const QList<DeviceInfo> &devices);
    // The error box of a failed request. It opens once the caller has
    // returned, one box at a time; texts that come while one is up are dropped.
    void showError(const QString &text);

private:
    UIManager();
    bool startProgram(const QString &program, const QString &argument, const QString &missingText);
    void showNextError();

    std::unique_ptr<UIManagerPrivate> d;
};
