#pragma once

#include "ostrel_signin_export.h"

class LoginDialog;
class LoginInfo;
class QWidget;
class UserInfo;

// What sign-in asks of the window switchboard above it (UIManager). The
// program installs it with UserManager::setWindows(); until then every call
// does nothing and the first one logs a warning.
class OSTREL_SIGNIN_EXPORT SignInWindows
{
public:
    // The kinds of main window; the values of MainWindow::Type.
    enum MainWindowType { InternetWindow = 0, LANWindow = 1 };

    virtual ~SignInWindows();

    virtual bool showMainWindow(const UserInfo &user, MainWindowType type) = 0;
    virtual bool showLoginDialog(bool autoLogin) = 0;
    virtual bool showLoginDialog(const LoginInfo &info, bool autoLogin) = 0;
    virtual bool showRegisterDialog() = 0;
    virtual bool showAgreementWidget(QWidget *parent, bool modal) = 0;
    virtual LoginDialog *loginDialog() const = 0;
    virtual QWidget *registerDialog() const = 0;
    // Before a logout closes the windows: closing the main window no longer
    // ends the program.
    virtual void releaseMainWindow() = 0;
};
