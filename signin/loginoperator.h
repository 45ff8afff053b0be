#pragma once

#include "ostrel_signin_export.h"

#include <QString>

class LoginDialog;
class UserInfo;

// The actions of the sign-in dialog (sign in, register, reset the password);
// this base does nothing.
class OSTREL_SIGNIN_EXPORT LoginOperator
{
public:
    explicit LoginOperator(LoginDialog *dialog);
    virtual ~LoginOperator();

    virtual bool login();
    virtual bool registerUser();
    virtual bool retrievePassword();

    LoginDialog *dialog() const { return m_dialog; }

protected:
    LoginDialog *m_dialog;
};

// The sign-in of the program: LAN sign-in against the configured LAN account,
// cloud sign-in through UserManager, registration and password reset.
class OSTREL_SIGNIN_EXPORT LoginOperatorImp : public LoginOperator
{
public:
    explicit LoginOperatorImp(LoginDialog *dialog);
    ~LoginOperatorImp() override;

    bool login() override;
    bool registerUser() override;
    bool retrievePassword() override;

    // An e-mail address: one "@", and at least one character between it and
    // the first "." after it.
    static bool isEmailAddress(const QString &userName);
    // The record the sign-in builds for a user name: email or cellphone set.
    static UserInfo userFor(const QString &userName);
    // The LAN account: "/lan/username" and "/lan/password" of "version.ini"
    // when both are non-empty, else the settings "lan/username" and
    // "lan/password" (defaults "opsdesk@lan", "7461").
    static void lanAccount(QString *userName, QString *password);
    // Whether a main window of that account is open in any instance of the program.
    static bool isAccountSignedIn(const QString &account);
};

