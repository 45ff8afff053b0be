#pragma once

#include "core/deviceinfo.h"
#include "core/userinfo.h"
#include "mainwindow/mainwindow.h"
#include "signin/logininfo.h"

#include <QList>
#include <QObject>
#include <QStringList>

class LoginDialog;
class UIManagerPrivate;

// The one place that opens the program's top-level windows (sign-in dialog,
// main window, registration, a device's screens, the map and OPC programs,
// the error box). One account is signed in at most once on a PC: its main
// window holds a per-account lock while it is open.
class UIManager : public QObject
{
    Q_OBJECT

public:
    static UIManager *instance();
    ~UIManager() override;

    LoginDialog *loginDialog() const;
    QWidget *registerDialog() const;
    MainWindow *mainWindow() const;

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
    bool showLoginDialog(bool autoLogin);
    bool showLoginDialog() { return showLoginDialog(true); }
    bool showLoginDialog(const LoginInfo &info, bool autoLogin);
    bool showLoginDialog(const LoginInfo &info) { return showLoginDialog(info, false); }
    bool showRegisterDialog();
    bool showAgreementWidget(QWidget *parent, bool modal);
    bool showAgreementWidget(QWidget *parent) { return showAgreementWidget(parent, true); }
    bool showAgreementWidget() { return showAgreementWidget(nullptr, true); }
    void showCloudConfiguration(const QStringList &serials);
    bool showMap(const QList<DeviceInfo> &devices);
    bool showOPC(const QList<DeviceInfo> &devices);
    void showError(const QString &text);

protected:
    explicit UIManager(UIManagerPrivate *d);

private:
    UIManager();
    bool startProgram(const QString &program, const QString &argument, const QString &missingText);

    UIManagerPrivate *d_ptr;
};
