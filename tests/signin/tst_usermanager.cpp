// The user manager: current user, logout from the main window and the
// forced logout of a cloud reply (run after the request has finished).

#include "cloud/clientrequest.h"
#include "core/applicationconfigmanager.h"
#include "core/loghandler.h"
#include "core/safename.h"
#include "mainwindow/mainwindow.h"
#include "platform/accountlock.h"
#include "signin/logindialog.h"
#include "mainwindow/uimanager.h"
#include "signin/usermanager.h"

#include "tests/signin/signintesthelpers.h"
#include "tests/support/cloudserver.h"

#include <QSignalSpy>
#include <QTest>

// The slots run in the order declared and share the UserManager and UIManager singletons, with no
// cleanup between them. Each test therefore ends logged out, and logoutWithoutUser comes before
// the first sign-in.
class tst_UserManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void logoutWithoutUser();
    void setCurrentUserNamesTheLog();
    void logoutFromTheMainWindow();
    void forcedLogoutRunsAfterTheRequest();

private:
    UserInfo signInLan(const QString &account);
    // Handed to signintest::isolate and removed from disk when the test object is destroyed, so it
    // lasts for all the tests.
    QTemporaryDir m_dir;
    CloudServer m_server;
};

void tst_UserManager::initTestCase()
{
    // As the program installs it.
    UserManager::instance()->setWindows(UIManager::instance());
    QVERIFY(m_dir.isValid());
    signintest::isolate(m_dir);
    QVERIFY(m_server.listen());
    ClientRequest::setHostName(m_server.baseUrl());
    // SLOT turns the signature into text that is matched only at run time, so renaming logout or
    // changing its arguments would not be caught when compiling.
    ClientRequest::setLogoutSlot(UserManager::instance(), SLOT(logout()));
    ClientRequest::setErrorSlot(UIManager::instance(), SLOT(showError(QString)));
}

// Puts the program into the signed-in state without a dialog or a login request. The token goes to
// ClientRequest separately from the user, and the tests later check that logout clears it.
UserInfo tst_UserManager::signInLan(const QString &account)
{
    UserInfo user;
    user.setId(1);
    user.setCellphone(account);
    user.setToken(QStringLiteral("token-") + account);
    UserManager::instance()->setCurrentUser(user);
    ClientRequest::setToken(user.token());
    UIManager::instance()->showMainWindow(user, MainWindow::LAN);
    return user;
}

void tst_UserManager::logoutWithoutUser()
{
    // The text must match exactly, including the space at the end, and the test fails if the
    // warning does not appear.
    QTest::ignoreMessage(QtWarningMsg, "UserManager::logout: Current user is invalid ");
    QVERIFY(!UserManager::instance()->logout(true));
    QVERIFY(!UIManager::instance()->loginDialog());
}

void tst_UserManager::setCurrentUserNamesTheLog()
{
    UserInfo user;
    user.setId(3);
    // The slash could not stand in a folder or file name, so this account shows that the log name
    // goes through safePathComponent.
    user.setEmail(QStringLiteral("a/b@example.com"));
    UserManager::instance()->setCurrentUser(user);
    QCOMPARE(UserManager::instance()->currentUser().email(), user.email());
    QCOMPARE(logAccount(), safePathComponent(user.account()));
    UserManager::instance()->logout(false);
    QVERIFY(logAccount().isEmpty());
}

void tst_UserManager::logoutFromTheMainWindow()
{
    const UserInfo user = signInLan(QStringLiteral("lan-user"));
    // A QPointer, so that the deletion of the window can be observed below.
    QPointer<MainWindow> window = UIManager::instance()->mainWindow();
    QVERIFY(window && window->isVisible());
    QVERIFY(AccountLock::isHeld(QStringLiteral("lan-user")));
    QSignalSpy logouted(UserManager::instance(), &UserManager::logouted);

    window->logout();

    QCOMPARE(logouted.count(), 1);
    QCOMPARE(logouted.first().first().value<UserInfo>().cellphone(), QStringLiteral("lan-user"));
    QCOMPARE(UserManager::instance()->currentUser().id(), 0);
    QVERIFY(ClientRequest::token().isEmpty());
    QVERIFY(logAccount().isEmpty());
    // The window is deleted later, from the event loop, unlike the state compared above, which
    // must have changed when logout returns. The account lock is checked only after the window is
    // gone.
    QTRY_VERIFY(!window);
    QVERIFY(!AccountLock::isHeld(QStringLiteral("lan-user")));
    LoginDialog *dialog = UIManager::instance()->loginDialog();
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(!dialog->isAutoLoginEnabled());
    dialog->close();
}

void tst_UserManager::forcedLogoutRunsAfterTheRequest()
{
    signInLan(QStringLiteral("cloud-user"));
    m_server.setReply(QStringLiteral("inter/listGroup"), CloudReply::logout());
    // Must exist before the reply arrives, because the forced logout shows a modal message that
    // would otherwise block the test.
    signintest::ModalAnswerer answerer;

    bool requestDone = false;
    bool loggedOutAfterRequest = false;
    QSignalSpy logouted(UserManager::instance(), &UserManager::logouted);
    // Copies requestDone at the moment of logout, so the flag ends up true only if requestFinished
    // came first.
    connect(UserManager::instance(), &UserManager::logouted, this, [&] { loggedOutAfterRequest = requestDone; });
    ClientRequest *request = ClientRequest::post(QStringLiteral("inter/listGroup"), ClientRequest::Parameters(),
                                                 FunSuccessAct(), FunFailedAct());
    QVERIFY(request);
    connect(request, &ClientRequest::requestFinished, this, [&] { requestDone = true; });
    QPointer<ClientRequest> guarded(request);

    QTRY_COMPARE(logouted.count(), 1);
    QVERIFY(loggedOutAfterRequest);
    QVERIFY(ClientRequest::token().isEmpty());
    QCOMPARE(answerer.texts.size(), 1);
    QCOMPARE(answerer.texts.first(), QStringLiteral("您的账号在其他设备进行了登录，您已被迫下线，请尝试重新登录"));
    QTRY_VERIFY(!UIManager::instance()->mainWindow());
    QVERIFY(UIManager::instance()->loginDialog());
    QVERIFY(!UIManager::instance()->loginDialog()->isAutoLoginEnabled());
    // The request has to delete itself once it is finished; the test never deletes it.
    QTRY_VERIFY(!guarded);
    UIManager::instance()->loginDialog()->close();
}

QTEST_MAIN(tst_UserManager)
#include "tst_usermanager.moc"
