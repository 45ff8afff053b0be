// The sign-in operator: account classification, the LAN sign-in against the
// configured account, the cloud sign-in against a local cloud server and the
// refusal of a second sign-in of one account.

#include "cloud/clientrequest.h"
#include "core/programfolder.h"
#include "core/applicationconfigmanager.h"
#include "mainwindow/mainwindow.h"
#include "platform/accountlock.h"
#include "core/safename.h"
#include "signin/logindialog.h"
#include "signin/loginoperator.h"
#include "mainwindow/uimanager.h"
#include "signin/usermanager.h"

#include "tests/signin/signintesthelpers.h"
#include "tests/support/cloudserver.h"

#include <QPushButton>
#include <QSettings>
#include <QTest>

// Runs sign-ins through the real login dialog and the UIManager, UserManager and
// ApplicationConfigManager singletons, so whatever one case leaves in them reaches the next.
// init() and cleanup() run around each data row and put that shared state back. LAN cases must
// finish without a request to m_server; cloud cases set a reply there first, then wait for it in
// the event loop.
class tst_LoginOperator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void classification_data();
    void classification();
    void lanAccount_data();
    void lanAccount();
    void lanSignIn_data();
    void lanSignIn();
    void cloudSignIn();
    void cloudSignInRejected();
    void cloudSignInUnreadableReply();
    void secondSignInOfOneAccountIsRefused();

private:
    LoginDialog *freshDialog(const QString &user, const QString &password, int type);
    void signOut();

    // Handed to signintest::isolate(). It is a member because QTemporaryDir deletes its folder on
    // destruction, and the folder has to last for the whole run.
    QTemporaryDir m_dir;
    CloudServer m_server;
};

// A failed check here makes Qt Test skip all the cases. The host name is read from the server only
// after listen() has succeeded.
void tst_LoginOperator::initTestCase()
{
    // As the program installs it.
    UserManager::instance()->setWindows(UIManager::instance());
    QVERIFY(m_dir.isValid());
    signintest::isolate(m_dir);
    QVERIFY(m_server.listen());
    ClientRequest::setHostName(m_server.baseUrl());
    ClientRequest::setErrorSlot(UIManager::instance(), SLOT(showError(QString)));
}

void tst_LoginOperator::init()
{
    // lanSignIn() expects a request count of 0, so requests of earlier cases must not be counted.
    m_server.clearRequests();
    // The matching row of lanSignIn() leaves offline mode on, while its next row expects it to be
    // off after a refused sign-in.
    ApplicationConfigManager::instance()->setOfflineMode(false);
}

void tst_LoginOperator::cleanup()
{
    // Runs after a failed case too, so windows and a user left by an early return are also
    // cleared.
    signOut();
    // The last row of lanAccount() writes an account "other" with password "pw2"; left in place,
    // the file would replace the default account that lanSignIn() signs in with.
    QFile::remove(ProgramFolder::filePath(QStringLiteral("version.ini")));
}

void tst_LoginOperator::signOut()
{
    if (UserManager::instance()->currentUser().isValid())
        UserManager::instance()->logout(false);
    if (MainWindow *window = UIManager::instance()->mainWindow()) {
        // A signed-in main window has this flag set, as lanSignIn() checks, so it is cleared
        // before close().
        window->setExitOnClose(false);
        window->close();
    }
    // Fetched only now, so that a dialog put up by the steps above is closed as well.
    if (LoginDialog *dialog = UIManager::instance()->loginDialog())
        dialog->close();
    // processEvents() alone does not reliably carry out deleteLater(), which depends on the event
    // loop level. Sending the deferred deletes with a null receiver flushes them for every object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Shows the dialog through UIManager and fills it without starting the sign-in. Type 1 is the LAN
// sign-in and 0 the cloud one. A successful sign-in deletes the dialog, so callers that look at it
// afterwards keep a QPointer.
LoginDialog *tst_LoginOperator::freshDialog(const QString &user, const QString &password, int type)
{
    UIManager::instance()->showLoginDialog(false);
    LoginDialog *dialog = UIManager::instance()->loginDialog();
    LoginInfo info;
    info.setUserName(user);
    info.setPassWord(password);
    info.setLoginType(type);
    dialog->setLoginInfo(info);
    return dialog;
}

void tst_LoginOperator::classification_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("email");
    QTest::newRow("address") << "user@example.com" << true;
    // The @ is at index 1 and the dot at index 4, so two characters stand between them;
    // "user@.com" has none there and is refused.
    QTest::newRow("dot two after @") << "a@bc.d" << true;
    QTest::newRow("digits") << "13800000000" << false;
    QTest::newRow("@ without dot") << "user@example" << false;
    QTest::newRow("dot right after @") << "user@.com" << false;
    QTest::newRow("two @") << "a@b@c.com" << false;
    QTest::newRow("dot only before @") << "first.last@host" << false;
}

// Exactly one of e-mail and cellphone is filled, and account() returns that one. The id stays 0
// for a user built from a name alone; a LAN sign-in gives 1 and a cloud sign-in the id of the
// reply.
void tst_LoginOperator::classification()
{
    QFETCH(QString, name);
    QFETCH(bool, email);
    QCOMPARE(LoginOperatorImp::isEmailAddress(name), email);
    const UserInfo user = LoginOperatorImp::userFor(name);
    QCOMPARE(user.email(), email ? name : QString());
    QCOMPARE(user.cellphone(), email ? QString() : name);
    QCOMPARE(user.account(), name);
    QCOMPARE(user.id(), 0);
}

void tst_LoginOperator::lanAccount_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("no version.ini") << QString() << "opsdesk@lan" << "7461";
    // The file counts only when both values are there and not empty. Otherwise the whole default
    // pair is used, so "other" is never combined with the default password.
    QTest::newRow("only the user name") << "[lan]\nusername=other\n" << "opsdesk@lan" << "7461";
    QTest::newRow("empty password") << "[lan]\nusername=other\npassword=\n" << "opsdesk@lan" << "7461";
    QTest::newRow("both keys") << "[lan]\nusername=other\npassword=pw2\n" << "other" << "pw2";
}

void tst_LoginOperator::lanAccount()
{
    QFETCH(QString, ini);
    QFETCH(QString, user);
    QFETCH(QString, password);
    const QString path = ProgramFolder::filePath(QStringLiteral("version.ini"));
    QFile::remove(path);
    if (!ini.isEmpty()) {
        // The inner scope closes the file and so flushes it before lanAccount() reads it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini.toUtf8());
    }
    QString u, p;
    LoginOperatorImp::lanAccount(&u, &p);
    QCOMPARE(u, user);
    QCOMPARE(p, password);

    // The default account is a setting.
    if (ini.isEmpty()) {
        ApplicationConfigManager::instance()->setData(QStringLiteral("lan/password"), QStringLiteral("changed"));
        // The second call sees the new value, so the setting is read on each call and not kept
        // from the first.
        LoginOperatorImp::lanAccount(&u, &p);
        QCOMPARE(p, QStringLiteral("changed"));
        // The following rows expect the default password again.
        ApplicationConfigManager::instance()->removeKey(QStringLiteral("lan/password"));
    }
}

void tst_LoginOperator::lanSignIn_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("match");
    // The comparison is exact: one digit off, another letter case or a trailing space is enough
    // for a refusal.
    QTest::newRow("right account") << "opsdesk@lan" << "7461" << true;
    QTest::newRow("wrong password") << "opsdesk@lan" << "7462" << false;
    QTest::newRow("user name in other case") << "OPSDESK@lan" << "7461" << false;
    QTest::newRow("trailing space") << "opsdesk@lan " << "7461" << false;
}

void tst_LoginOperator::lanSignIn()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, match);
    LoginDialog *dialog = freshDialog(user, password, 1);
    QPointer<LoginDialog> guarded(dialog);
    dialog->findChild<QPushButton *>(QStringLiteral("pushButtonLogin"))->click();

    // Checked right after the click without running the event loop, as a LAN sign-in finishes
    // inside the click.
    MainWindow *window = UIManager::instance()->mainWindow();
    QCOMPARE(window != nullptr, match);
    QCOMPARE(ApplicationConfigManager::instance()->isOfflineMode(), match);
    QCOMPARE(UserManager::instance()->currentUser().isValid(), match);
    QCOMPARE(m_server.requestCount(), 0);
    if (match) {
        QCOMPARE(window->type(), MainWindow::LAN);
        QCOMPARE(window->windowTitle(), QStringLiteral("Ostrel") + user);
        QVERIFY(window->isVisible());
        QVERIFY(window->isExitOnClose());
        QCOMPARE(UserManager::instance()->currentUser().id(), 1);
        QCOMPARE(ApplicationConfigManager::instance()->userName(), user);
        // The lock is keyed by the account name turned into a path component, the same key
        // secondSignInOfOneAccountIsRefused() takes.
        QVERIFY(AccountLock::isHeld(safePathComponent(user)));
        QTRY_VERIFY(!guarded); // accepted and deleted
    } else {
        // No message; the dialog stays open and usable.
        QVERIFY(guarded && guarded->isVisible());
        QVERIFY(guarded->findChild<QPushButton *>(QStringLiteral("pushButtonLogin"))->isEnabled());
        QVERIFY(!QApplication::activeModalWidget());
    }
}

void tst_LoginOperator::cloudSignIn()
{
    m_server.setReply(QStringLiteral("inter/userLogin"),
                      CloudReply::ok2(QJsonObject{{"id", 7}, {"nickname", "Nick"}, {"cellphone", "13800000007"},
                                                  {"email", "n@example.com"}, {"token", "tok-7"}}));
    // Switched on first, so that the check below proves login() itself switches it off.
    ApplicationConfigManager::instance()->setOfflineMode(true);
    // In form encoding a bare + reads as a space, so this password arrives whole only if it was
    // escaped.
    LoginDialog *dialog = freshDialog(QStringLiteral("13800000007"), QStringLiteral("pa+ss"), 0);
    QPointer<LoginDialog> guarded(dialog);
    dialog->login();
    // login() returns before the reply is in; until then the button is disabled, which prevents a
    // second request.
    QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("pushButtonLogin"))->isEnabled());
    QVERIFY(!ApplicationConfigManager::instance()->isOfflineMode());

    QTRY_VERIFY(UIManager::instance()->mainWindow());
    MainWindow *window = UIManager::instance()->mainWindow();
    QCOMPARE(window->type(), MainWindow::Internet);
    QCOMPARE(window->windowTitle(), QStringLiteral("Ostrel13800000007"));
    QCOMPARE(window->userInfo().id(), 7);
    QCOMPARE(ClientRequest::token(), QStringLiteral("tok-7"));
    QCOMPARE(UserManager::instance()->currentUser().nickname(), QStringLiteral("Nick"));
    QCOMPARE(ApplicationConfigManager::instance()->userName(), QStringLiteral("13800000007"));
    // The main window starts its own polls; the sign-in is the first request.
    const QList<CloudRequest> requests = m_server.requests();
    // first() must not be called on an empty list.
    QVERIFY(!requests.isEmpty());
    const CloudRequest request = requests.first();
    QCOMPARE(request.path, QStringLiteral("inter/userLogin"));
    QCOMPARE(request.fields.value("username"), QStringLiteral("13800000007"));
    QCOMPARE(request.fields.value("password"), QStringLiteral("pa+ss"));
    QCOMPARE(request.fields.value("from"), QStringLiteral("pc"));
    // The token comes with the reply to this very request.
    QVERIFY(!request.fields.contains("token"));
    QTRY_VERIFY(!guarded);
}

void tst_LoginOperator::cloudSignInRejected()
{
    m_server.setReply(QStringLiteral("inter/userLogin"), CloudReply::fail2(QStringLiteral("密码错误")));
    // Must exist before login(): it records the text of the error box and answers it, as nobody
    // else would close a modal box here.
    signintest::ModalAnswerer answerer;
    LoginDialog *dialog = freshDialog(QStringLiteral("13800000008"), QStringLiteral("bad"), 0);
    dialog->login();
    QTRY_VERIFY(dialog->findChild<QPushButton *>(QStringLiteral("pushButtonLogin"))->isEnabled());
    QVERIFY(!UIManager::instance()->mainWindow());
    QVERIFY(!UserManager::instance()->currentUser().isValid());
    QCOMPARE(answerer.texts, QStringList{QStringLiteral("密码错误")});
}

void tst_LoginOperator::cloudSignInUnreadableReply()
{
    // A key that is no property of the user record: the sign-in fails and
    // the dialog becomes usable again.
    m_server.setReply(QStringLiteral("inter/userLogin"),
                      CloudReply::ok2(QJsonObject{{"id", 9}, {"token", "t"}, {"unexpected", 1}}));
    LoginDialog *dialog = freshDialog(QStringLiteral("13800000009"), QStringLiteral("pw"), 0);
    dialog->login();
    QTRY_VERIFY(dialog->findChild<QPushButton *>(QStringLiteral("pushButtonLogin"))->isEnabled());
    QVERIFY(!UIManager::instance()->mainWindow());
    // The reply carried the token "t", but a refused record leaves nothing behind, not even its
    // readable parts.
    QVERIFY(ClientRequest::token().isEmpty());
    QVERIFY(!UserManager::instance()->currentUser().isValid());
}

void tst_LoginOperator::secondSignInOfOneAccountIsRefused()
{
    // Another instance of the program holds this account's main window.
    AccountLock other(safePathComponent(QStringLiteral("13800000010")));
    // Taken before the sign-in and held until the end of the function, since the destructor of a
    // local runs only on return.
    QVERIFY(other.tryLock());
    signintest::ModalAnswerer answerer;
    LoginDialog *dialog = freshDialog(QStringLiteral("13800000010"), QStringLiteral("pw"), 0);
    QPointer<LoginDialog> guarded(dialog);
    // Marked: a new dialog may come at the address of the deleted one.
    dialog->setProperty("replacedDialog", true);
    // Called directly and not through the dialog, so that the returned refusal can be checked.
    LoginOperatorImp op(dialog);
    QVERIFY(!op.login());
    // No sign-in request went out (polls of an earlier window may still land).
    for (const CloudRequest &request : m_server.requests())
        QVERIFY2(request.path != QLatin1String("inter/userLogin"), qPrintable(request.path));
    QVERIFY(!UIManager::instance()->mainWindow());
    QCOMPARE(answerer.texts, QStringList{QStringLiteral("您的账户已在本机登录，请勿重复登录！")});
    // A fresh sign-in dialog replaces the old one.
    QVERIFY(UIManager::instance()->loginDialog());
    // An unset property reads as false, so true could only come from the old dialog.
    QVERIFY(!UIManager::instance()->loginDialog()->property("replacedDialog").toBool());
    QTRY_VERIFY(!guarded);
    // An automatic sign-in could run into the same lock again.
    QVERIFY(!UIManager::instance()->loginDialog()->isAutoLoginEnabled());
}

// The macro creates a QApplication, needed for widgets. The .moc include below is required because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_LoginOperator)
#include "tst_loginoperator.moc"
