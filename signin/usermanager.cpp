#include "signin/usermanager.h"

#include "cloud/clientrequest.h"
#include "signin/loginoper.h"
#include "signin/registeroper.h"
#include "signin/sendverificationcodeoper.h"
#include "signin/setpasswordoper.h"
#include "core/loghandler.h"
#include "mainwindow/mainwindow.h"
#include "platform/processes.h"
#include "widgets/kit/messagebox.h"
#include "mainwindow/uimanager.h"

#if __has_include("project/pomanager.h")
#include "project/pomanager.h"
#define OSTREL_HAVE_POMANAGER 1
#endif

#include <QApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QPointer>

UserManager::UserManager() = default;

UserManager::~UserManager() = default;

UserManager *UserManager::instance()
{
    static UserManager *manager = new UserManager;
    return manager;
}

UserInfo UserManager::currentUser() const
{
    QMutexLocker locker(&m_mutex);
    return m_currentUser;
}

void UserManager::setCurrentUser(const UserInfo &user)
{
    {
        QMutexLocker locker(&m_mutex);
        m_currentUser.setId(user.id());
        m_currentUser.setNickname(user.nickname());
        m_currentUser.setCellphone(user.cellphone());
        m_currentUser.setEmail(user.email());
        m_currentUser.setToken(user.token());
    }
    setLogAccount(user.account());
}

namespace {

template<typename Operator>
Operator *startOperator(Operator *op, const char *warning)
{
    if (op->start())
        return op;
    qWarning() << warning;
    op->deleteLater();
    return nullptr;
}

} // namespace

LoginOper *UserManager::login(const QString &userName, const QString &password)
{
    return startOperator(new LoginOper(userName, password), "UserManager::login: Failed to start login operator");
}

RegisterOper *UserManager::regist(const QString &account, const QString &password, const QString &code,
                                  const QString &nickname)
{
    return startOperator(new RegisterOper(account, password, code, nickname),
                         "UserManager::login: Failed to start regist operator");
}

SetPasswordOper *UserManager::setPassword(const QString &account, const QString &password, const QString &code)
{
    return startOperator(new SetPasswordOper(account, password, code),
                         "UserManager::login: Failed to start setPassword operator");
}

SendVerificationCodeOper *UserManager::verificationCodeRegist(const QString &account)
{
    return startOperator(new SendVerificationCodeOper(account, 0),
                         "UserManager::login: Failed to start verificationCodeRegist operator");
}

SendVerificationCodeOper *UserManager::verificationCodeSetpwd(const QString &account)
{
    return startOperator(new SendVerificationCodeOper(account, 1),
                         "UserManager::login: Failed to start regist operator");
}

bool UserManager::logout(bool showLogin)
{
    if (qobject_cast<ClientRequest *>(sender())) {
        // Forced by a cloud reply: sign out once the request has finished
        // emitting, never inside its own signal.
        if (!currentUser().isValid()) {
            qWarning().noquote() << "UserManager::logout: Current user is invalid" << currentUser().account();
            return false;
        }
        QPointer<UserManager> self(this);
        QMetaObject::invokeMethod(
            this, [self, showLogin] {
                if (self)
                    self->doLogout(showLogin, true);
            },
            Qt::QueuedConnection);
        return true;
    }
    return doLogout(showLogin, false);
}

bool UserManager::doLogout(bool showLogin, bool forced)
{
    const UserInfo previous = currentUser();
    if (!previous.isValid()) {
        qWarning().noquote() << "UserManager::logout: Current user is invalid" << previous.account();
        return false;
    }
    {
        QMutexLocker locker(&m_mutex);
        m_currentUser = UserInfo();
    }
    setLogAccount(QString());
    ClientRequest::setToken(QString());

    UIManager *ui = UIManager::instance();
    if (MainWindow *window = ui->mainWindow())
        window->setExitOnClose(false);
    QApplication::closeAllWindows();
    ClientRequest::cancelAll();

    const QString program = Processes::programName(UIManager::mapProgram());
    if (forced) {
        MessageBox::information(
            QCoreApplication::translate("UserManager",
                                        "您的账号在其他设备进行了登录，您已被迫下线，请尝试重新登录", "main"),
            nullptr, QString());
    }
    const bool killed = Processes::kill(program, 1000);
    qDebug().noquote() << QStringLiteral("Force to kill process %1: ").arg(program + QStringLiteral(".exe"))
                       << (killed ? "true" : "false");

    if (showLogin)
        ui->showLoginDialog(false);

#ifdef OSTREL_HAVE_POMANAGER
    for (POManager *manager : POManager::instances())
        manager->destroy();
#endif

    emit logouted(previous);
    return true;
}

bool UserManager::killSubProcess()
{
    const QString program = Processes::programName(UIManager::mapProgram());
    const bool killed = Processes::kill(program, 1000);
    qDebug().noquote() << QStringLiteral("Force to kill process %1: ").arg(program + QStringLiteral(".exe"))
                       << (killed ? "true" : "false");
    return killed;
}
