/*
 * Sends the registration and, on success, leads the user back to sign-in. successAct() prepares
 * the sign-in data, shows the message, closes the registration dialog, opens the sign-in dialog
 * and only then lets the base class finish.
 */
#include "signin/registeroper.h"

#include "cloud/userapi.h"
#include "widgets/kit/messagebox.h"
#include "signin/logindialog.h"
#include "signin/logininfo.h"
#include "signin/signinwindows.h"
#include "signin/usermanager.h"

#include <QPointer>

RegisterOper::RegisterOper(const QString &userName, const QString &password, const QString &code,
                           const QString &nickname, QObject *parent)
    : ClientRequestOperator(parent)
    , m_userName(userName)
    , m_password(password)
    , m_code(code)
    , m_nickname(nickname)
{
}

RegisterOper::~RegisterOper() = default;

ClientRequest *RegisterOper::createRequest()
{
    return UserAPI::userRegist(m_userName, m_password, m_code, m_nickname, FunSuccessAct(), FunFailedAct());
}

void RegisterOper::successAct(const QJsonObject &data)
{
    SignInWindows *ui = UserManager::instance()->windows();
    LoginInfo info;
    if (LoginDialog *dialog = ui->loginDialog())
        info = dialog->loginInfo();
    // The new account has no password here yet: what the dialog held belongs
    // to the account it showed before.
    info.setUserName(m_userName);
    // Remember and automatic sign-in go too, as both would need a password.
    info.setPassWord(QString());
    info.setRememberPassword(false);
    info.setAutoLogin(false);

    // This operator may be deleted while the message box is open or by a slot of success(), so it
    // is checked after both before members or the base class are used.
    QPointer<RegisterOper> self(this);
    MessageBox::information(tr("注册成功"), nullptr, QString());
    if (!self)
        return;
    if (QWidget *dialog = ui->registerDialog())
        dialog->close();
    ui->showLoginDialog(info, false);
    emit BusinessOperator::success();
    if (!self)
        return;
    ClientRequestOperator::successAct(data);
}
