#pragma once

#include "ostrel_signin_export.h"

#include <QMetaType>
#include <QString>

// The sign-in data of one user as the sign-in dialog, the settings and the
// sign-in operator exchange them.
class OSTREL_SIGNIN_EXPORT LoginInfo
{
public:
    LoginInfo() = default;

    QString userName() const { return m_userName; }
    void setUserName(const QString &userName) { m_userName = userName; }

    QString passWord() const { return m_passWord; }
    void setPassWord(const QString &passWord) { m_passWord = passWord; }

    bool isAutoLogin() const { return m_isAutoLogin; }
    void setAutoLogin(bool on) { m_isAutoLogin = on; }

    bool isRememberPassword() const { return m_isRememberPassword; }
    void setRememberPassword(bool on) { m_isRememberPassword = on; }

    // 0 cloud sign-in, 1 LAN sign-in.
    int loginType() const { return m_loginType; }
    void setLoginType(int type) { m_loginType = type; }

    bool operator==(const LoginInfo &other) const;
    bool operator!=(const LoginInfo &other) const { return !(*this == other); }

private:
    QString m_userName;
    QString m_passWord;
    bool m_isAutoLogin = false;
    bool m_isRememberPassword = false;
    int m_loginType = 0;
};

Q_DECLARE_METATYPE(LoginInfo)
