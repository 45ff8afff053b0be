// The sign-in reaches the window switchboard only through SignInWindows:
// nothing installed gives one warning, an installed one gets each call.

#include "core/applicationconfigmanager.h"
#include "core/signedinaccount.h"
#include "signin/logindialog.h"
#include "signin/logininfo.h"
#include "signin/loginoperator.h"
#include "signin/signinwindows.h"
#include "signin/usermanager.h"
#include "core/userinfo.h"

#include "tests/signin/signintesthelpers.h"
#include "tests/support/fixture.h"

#include <QTest>

namespace {

// Records what the sign-in asks for.
class RecordingWindows : public SignInWindows
{
public:
    bool showMainWindow(const UserInfo &user, MainWindowType type) override
    {
        // The enum is stored as its number, so expected strings must convert the window type with
        // int() as well.
        calls << QStringLiteral("showMainWindow(%1,%2)").arg(user.account()).arg(int(type));
        return true;
    }
    bool showLoginDialog(bool autoLogin) override
    {
        // A bool passed to arg is written as 0 or 1, so a call without automatic sign-in reads
        // "showLoginDialog(0)".
        calls << QStringLiteral("showLoginDialog(%1)").arg(autoLogin);
        return true;
    }
    bool showLoginDialog(const LoginInfo &info, bool autoLogin) override
    {
        calls << QStringLiteral("showLoginDialog(%1,%2)").arg(info.userName()).arg(autoLogin);
        return true;
    }
    bool showRegisterDialog() override
    {
        calls << QStringLiteral("showRegisterDialog");
        return true;
    }
    bool showAgreementWidget(QWidget *, bool modal) override
    {
        calls << QStringLiteral("showAgreementWidget(%1)").arg(modal);
        return true;
    }
    // Code under test gets no dialog from here, so these tests cannot rely on one being reachable
    // through the switchboard.
    LoginDialog *loginDialog() const override { return nullptr; }
    QWidget *registerDialog() const override { return nullptr; }
    void releaseMainWindow() override { calls << QStringLiteral("releaseMainWindow"); }

    // Keeps the order of the calls, which logoutReleasesAndShowsTheSignIn relies on.
    QStringList calls;
};

// Takes name and password from LoginOperatorImp itself, so the tests need not repeat the LAN
// account's values.
LoginInfo lanInfo()
{
    QString user;
    QString password;
    LoginOperatorImp::lanAccount(&user, &password);
    LoginInfo info;
    info.setUserName(user);
    info.setPassWord(password);
    info.setLoginType(1);
    return info;
}

} // namespace

class TestSignInWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { signintest::isolate(); }

    void cleanup()
    {
        // The RecordingWindows are locals of the tests and already destroyed when cleanup runs, so
        // the manager must not keep pointing at one.
        UserManager::instance()->setWindows(nullptr);
        SignedInAccount::clear();
        ApplicationConfigManager::instance()->setOfflineMode(false);
    }

    void notInstalledWarnsOnce()
    {
        TestSupport::LogCapture log;
        // Non-null even with nothing installed, so callers may use it unchecked; the calls then
        // return false or null.
        SignInWindows *windows = UserManager::instance()->windows();
        QVERIFY(windows);
        QVERIFY(!windows->showRegisterDialog());
        QVERIFY(!windows->showLoginDialog(false));
        QVERIFY(!windows->loginDialog());
        int warnings = 0;
        for (const QString &line : log.lines())
            warnings += line.contains(QLatin1String("No window switchboard is installed")) ? 1 : 0;
        QCOMPARE(warnings, 1);
    }

    void lanSignInOpensTheLanWindow()
    {
        RecordingWindows windows;
        UserManager::instance()->setWindows(&windows);
        LoginDialog dialog;
        dialog.setLoginInfo(lanInfo());
        LoginOperatorImp op(&dialog);
        QVERIFY(op.login());
        const QString account = UserManager::instance()->currentUser().account();
        QVERIFY(!account.isEmpty());
        // Compares the whole list, so a second window or an additional dialog call would fail the
        // test as well.
        QCOMPARE(windows.calls,
                 QStringList{QStringLiteral("showMainWindow(%1,%2)").arg(account).arg(int(SignInWindows::LANWindow))});
        // The snapshot other threads read is the signed-in user.
        QCOMPARE(SignedInAccount::current().account(), account);
    }

    void registerOpensTheRegistration()
    {
        RecordingWindows windows;
        UserManager::instance()->setWindows(&windows);
        LoginDialog dialog;
        LoginOperatorImp op(&dialog);
        QVERIFY(op.registerUser());
        QCOMPARE(windows.calls, QStringList{QStringLiteral("showRegisterDialog")});
    }

    void logoutReleasesAndShowsTheSignIn()
    {
        RecordingWindows windows;
        UserManager::instance()->setWindows(&windows);
        UserInfo user;
        // logout refuses to run without a valid current user, so one is set up first.
        user.setId(7);
        user.setEmail(QStringLiteral("a@b.c"));
        UserManager::instance()->setCurrentUser(user);
        QVERIFY(UserManager::instance()->logout(true));
        // The main window must be released before the sign-in appears. The 0 means no automatic
        // sign-in, which would otherwise bring the user straight back.
        QCOMPARE(windows.calls, QStringList({QStringLiteral("releaseMainWindow"), QStringLiteral("showLoginDialog(0)")}));
        // Logging out has to clear the snapshot too, not just the manager's current user.
        QVERIFY(!SignedInAccount::current().isValid());
    }
};

QTEST_MAIN(TestSignInWindows)
#include "tst_signinwindows.moc"
