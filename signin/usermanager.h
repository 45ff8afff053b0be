#pragma once

#include "ostrel_signin_export.h"

#include "core/userinfo.h"

#include <QObject>

#include <memory>

class LoginOper;
class SignInWindows;
class UserManagerPrivate;
class RegisterOper;
class SetPasswordOper;
class SendVerificationCodeOper;

// Keeper of the signed-in user: the current user record, the starters of the
// account operators, the logout and the end of the map program.
class OSTREL_SIGNIN_EXPORT UserManager : public QObject
{
    Q_OBJECT

public:
    static UserManager *instance();

    // A copy of the current user; safe from any thread (SignedInAccount).
    UserInfo currentUser() const;
    // Also names the log file after the user's account.
    void setCurrentUser(const UserInfo &user);

    // The window switchboard the sign-in opens windows through; installed by
    // the program. Never null: until installed, a stand-in that does nothing
    // and logs one warning.
    void setWindows(SignInWindows *windows);
    SignInWindows *windows() const;

    // The map program (setting "mapProgram", default "map/map.exe"), relative
    // to the program folder.
    static QString mapProgram();

    // Each starts its operator without parent (it deletes itself after
    // finished()) and returns it; null when it refused to start.
    LoginOper *login(const QString &userName, const QString &password);
    RegisterOper *regist(const QString &account, const QString &password, const QString &code,
                         const QString &nickname);
    SetPasswordOper *setPassword(const QString &account, const QString &password, const QString &code);
    SendVerificationCodeOper *verificationCodeRegist(const QString &account);
    SendVerificationCodeOper *verificationCodeSetpwd(const QString &account);

signals:
    void logined(const UserInfo &user);
    void logouted(const UserInfo &user);

public slots:
    // Signs the user out; false when nobody is signed in. Called from a cloud
    // request's logouted() signal, it runs once that request has finished.
    bool logout(bool showLogin);
    bool logout() { return logout(true); }
    bool killSubProcess();

private:
    UserManager();
    ~UserManager() override;
    bool doLogout(bool showLogin, bool forced);

    std::unique_ptr<UserManagerPrivate> d;
};
