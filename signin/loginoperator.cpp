/*
 * Carries out the sign-in dialog's actions. The base class does nothing and reports true, while
 * LoginOperatorImp reads the dialog and picks a route by login type: a comparison with a locally
 * configured account for LAN, or a request through UserManager for the cloud. The main window can
 * close the dialog that owns the operator, so later steps go through a local QPointer.
 */
#include "signin/loginoperator.h"

#include "signin/loginoper.h"
#include "core/programfolder.h"
#include "core/applicationconfigmanager.h"
#include "core/safename.h"
#include "core/userinfo.h"
#include "platform/accountlock.h"
#include "signin/logindialog.h"
#include "signin/logininfo.h"
#include "signin/signinwindows.h"
#include "signin/usermanager.h"

#include "signin/retrievepassworddialog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QSettings>

LoginOperator::LoginOperator(LoginDialog *dialog)
    : m_dialog(dialog)
{
}

LoginOperator::~LoginOperator() = default;

bool LoginOperator::login()
{
    return true;
}

bool LoginOperator::registerUser()
{
    return true;
}

bool LoginOperator::retrievePassword()
{
    return true;
}

// ---------------------------------------------------------------------------

LoginOperatorImp::LoginOperatorImp(LoginDialog *dialog)
    : LoginOperator(dialog)
{
}

LoginOperatorImp::~LoginOperatorImp() = default;

bool LoginOperatorImp::isEmailAddress(const QString &userName)
{
    const int at = userName.indexOf(QLatin1Char('@'));
    if (at < 0 || userName.indexOf(QLatin1Char('@'), at + 1) >= 0)
        return false;
    const int dot = userName.indexOf(QLatin1Char('.'), at + 1);
    return dot > at + 1;
}

// Whatever does not pass as an e-mail address is taken for a phone number, an empty name included.
UserInfo LoginOperatorImp::userFor(const QString &userName)
{
    UserInfo user;
    if (isEmailAddress(userName))
        user.setEmail(userName);
    else
        user.setCellphone(userName);
    return user;
}

void LoginOperatorImp::lanAccount(QString *userName, QString *password)
{
    QSettings version(ProgramFolder::filePath(QStringLiteral("version.ini")), QSettings::IniFormat);
    const QString iniUser = version.value(QStringLiteral("/lan/username")).toString();
    const QString iniPassword = version.value(QStringLiteral("/lan/password")).toString();
    // The file's pair counts only when both parts are there, so its name is not combined with a
    // password from the configuration.
    if (!iniUser.isEmpty() && !iniPassword.isEmpty()) {
        *userName = iniUser;
        *password = iniPassword;
        return;
    }
    ApplicationConfigManager *config = ApplicationConfigManager::instance();
    *userName = config->getData(QStringLiteral("lan/username"), false, QStringLiteral("opsdesk@lan")).toString();
    *password = config->getData(QStringLiteral("lan/password"), false, QStringLiteral("7461")).toString();
}

// Code that takes the lock must pass the account through safePathComponent() too, or this lookup
// misses it.
bool LoginOperatorImp::isAccountSignedIn(const QString &account)
{
    return AccountLock::isHeld(safePathComponent(account));
}

// The result does not tell whether the sign-in succeeded: false is returned only for an account
// that is already signed in, and true also after a LAN mismatch.
bool LoginOperatorImp::login()
{
    if (!m_dialog)
        return true;
    const LoginInfo info = m_dialog->loginInfo();
    m_dialog->setBusy(true);
    UserInfo user = userFor(info.userName());

    if (info.loginType() == 1) {
        QString lanUser;
        QString lanPassword;
        lanAccount(&lanUser, &lanPassword);
        // If the dialog is deleted while the main window opens, the operator it owns goes with it
        // and m_dialog can no longer be read. The local pointer can.
        QPointer<LoginDialog> dialog(m_dialog);
        if (info.userName() == lanUser && info.passWord() == lanPassword) {
            ApplicationConfigManager *config = ApplicationConfigManager::instance();
            config->setUserName(info.userName());
            config->setOfflineMode(true);
            user.setId(1);
            UserManager::instance()->setCurrentUser(user);
            UserManager::instance()->windows()->showMainWindow(user, SignInWindows::LANWindow);
        } else {
            qWarning() << "LoginOperatorImp::login: The LAN user name or password does not match";
        }
        if (dialog)
            dialog->setBusy(false);
        return true;
    }

    if (isAccountSignedIn(info.userName())) {
        UserManager::instance()->windows()->showMainWindow(user, SignInWindows::InternetWindow);
        return false;
    }

    ApplicationConfigManager::instance()->setOfflineMode(false);
    LoginOper *op = UserManager::instance()->login(info.userName(), info.passWord());
    QPointer<LoginDialog> dialog(m_dialog);
    if (!op) {
        if (dialog)
            dialog->setBusy(false);
        return true;
    }
    // The lambda captures the QPointer and not this, as dialog and operator may be gone when the
    // request ends. The direct connection runs it during the emission, before a later deletion of
    // op could drop it.
    QObject::connect(op, &BusinessOperator::finished, op, [dialog] {
        if (dialog)
            dialog->setBusy(false);
    }, Qt::DirectConnection);
    return true;
}

bool LoginOperatorImp::registerUser()
{
    return UserManager::instance()->windows()->showRegisterDialog();
}

bool LoginOperatorImp::retrievePassword()
{
    if (!m_dialog)
        return false;
    LoginInfo info = m_dialog->loginInfo();
    auto *reset = new RetrievePasswordDialog(m_dialog);
    reset->setUserName(info.userName());
    // The user name is read after exec() returns, so the dialog is released by hand on both ways
    // out.
    const int result = reset->exec(false, false);
    if (result == 1) {
        info.setUserName(reset->userName());
        // The password typed before is cleared in the form; the login type and both check boxes
        // keep their values.
        info.setPassWord(QString());
        m_dialog->setLoginInfo(info);
        reset->deleteLater();
        return true;
    }
    reset->deleteLater();
    return false;
}
