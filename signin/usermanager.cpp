#include "signin/usermanager.h"

#include "cloud/clientrequest.h"
#include "signin/loginoper.h"
#include "signin/registeroper.h"
#include "signin/sendverificationcodeoper.h"
#include "signin/setpasswordoper.h"
#include "core/applicationconfigmanager.h"
#include "core/loghandler.h"
#include "core/signedinaccount.h"
#include "platform/processes.h"
#include "signin/signinwindows.h"
#include "widgets/kit/messagebox.h"

#include <QApplication>
#include <QDebug>
#include <QPointer>

namespace {

// Stands in for the window switchboard until the program installs it.
class NoWindows : public SignInWindows
{
public:
    bool showMainWindow(const UserInfo &, MainWindowType) override { return missing(); }
    bool showLoginDialog(bool) override { return missing(); }
    bool showLoginDialog(const LoginInfo &, bool) override { return missing(); }
    bool showRegisterDialog() override { return missing(); }
    bool showAgreementWidget(QWidget *, bool) override { return missing(); }
    LoginDialog *loginDialog() const override { return nullptr; }
    QWidget *registerDialog() const override { return nullptr; }
    void releaseMainWindow() override {}

private:
    bool missing()
    {
        if (!m_warned) {
            m_warned = true;
            qWarning() << "UserManager: No window switchboard is installed; sign-in opens no window";
        }
        return false;
    }
    bool m_warned = false;
};

} // namespace

class UserManagerPrivate
{
public:
    NoWindows noWindows;
    // Set from outside and not deleted here; null selects noWindows.
    SignInWindows *windows = nullptr;
};

UserManager::UserManager()
    : d(std::make_unique<UserManagerPrivate>())
{
}

UserManager::~UserManager() = default;

UserManager *UserManager::instance()
{
    // Created on first use and never deleted, so it stays usable while static objects are being
    // destroyed at exit.
    static UserManager *manager = new UserManager;
    return manager;
}

UserInfo UserManager::currentUser() const
{
    return SignedInAccount::current();
}

void UserManager::setCurrentUser(const UserInfo &user)
{
    // Only these five fields are kept; whatever else the given record holds does not reach the
    // signed-in account.
    UserInfo kept;
    kept.setId(user.id());
    kept.setNickname(user.nickname());
    kept.setCellphone(user.cellphone());
    kept.setEmail(user.email());
    kept.setToken(user.token());
    SignedInAccount::set(kept);
    setLogAccount(user.account());
}

void UserManager::setWindows(SignInWindows *windows)
{
    d->windows = windows;
}

SignInWindows *UserManager::windows() const
{
    return d->windows ? d->windows : &d->noWindows;
}

QString UserManager::mapProgram()
{
    return ApplicationConfigManager::instance()
        ->getData(QStringLiteral("mapProgram"), false, QStringLiteral("map/map.exe"))
        .toString();
}

namespace {

// Returns the operator once it is running. If the start fails it logs the warning, schedules the
// operator for deletion and returns null, so a caller that connects to the result must check it
// first.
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
    // sender() is set only while a signal is calling this slot, so a ClientRequest here means the
    // cloud forced the logout; a direct call or a button takes the immediate path below.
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
        // Says only that the logout is queued. doLogout() checks the user again when it runs,
        // since an earlier logout may have cleared the account by then.
        return true;
    }
    return doLogout(showLogin, false);
}

bool UserManager::doLogout(bool showLogin, bool forced)
{
    // Copied before the account is cleared, because logouted() hands it to the listeners at the
    // end.
    const UserInfo previous = currentUser();
    if (!previous.isValid()) {
        qWarning().noquote() << "UserManager::logout: Current user is invalid" << previous.account();
        return false;
    }
    SignedInAccount::clear();
    setLogAccount(QString());
    // The token is shared by the requests, so it is emptied to keep later ones from carrying the
    // old session.
    ClientRequest::setToken(QString());

    SignInWindows *ui = windows();
    // Has to come before the windows close, or closing the main window would end the program.
    ui->releaseMainWindow();
    QApplication::closeAllWindows();
    // Requests of the old session end here, before the message or the sign-in dialog appears.
    ClientRequest::cancelAll();

    const QString program = Processes::programName(mapProgram());
    if (forced) {
        // Has no parent, since the windows were closed above.
        MessageBox::information(
            QCoreApplication::translate("UserManager",
                                        "您的账号在其他设备进行了登录，您已被迫下线，请尝试重新登录", "main"),
            nullptr, QString());
    }
    // The result is only logged; a process that could not be ended does not stop the logout.
    const bool killed = Processes::kill(program, 1000);
    qDebug().noquote() << QStringLiteral("Force to kill process %1: ").arg(program + QStringLiteral(".exe"))
                       << (killed ? "true" : "false");

    if (showLogin)
        ui->showLoginDialog(false);

    // Emitted last, when the account is already cleared, so listeners must take the user from the
    // argument and not from currentUser().
    emit logouted(previous);
    return true;
}

// Ends the map program just as doLogout() does, but leaves the account and the windows alone.
bool UserManager::killSubProcess()
{
    const QString program = Processes::programName(mapProgram());
    const bool killed = Processes::kill(program, 1000);
    qDebug().noquote() << QStringLiteral("Force to kill process %1: ").arg(program + QStringLiteral(".exe"))
                       << (killed ? "true" : "false");
    return killed;
}
