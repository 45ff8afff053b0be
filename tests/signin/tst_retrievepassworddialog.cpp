// The password reset dialog, driven like a user would, against the local
// cloud server.

#include "cloud/clientrequest.h"
#include "signin/usermanager.h"
#include "mainwindow/uimanager.h"
#include "core/ostrelconfiguremanager.h"
#include "tests/support/cloudserver.h"
#include "tests/support/guitest.h"
#include "widgets/kit/buttonrequestverificationcode.h"
#include "widgets/kit/lineedit.h"
#include "widgets/kit/messagebox.h"
#include "signin/retrievepassworddialog.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QSharedPointer>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>

// Settings, runtime, working and program folders of this test's own.
static const TestSupport::Fixture fixture;
// Lives from the end of initTestCase to cleanupTestCase. init empties it before each test or data
// row, so passwordChange reads only the lines of its own exchange.
static std::unique_ptr<TestSupport::LogCapture> g_log;

using namespace TestSupport;

// One CloudServer serves the whole run, while init builds a fresh dialog for each test and each
// data row, so no text, page or count-down carries over.
class TestRetrievePasswordDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void setUp();
    void checks_data();
    void checks();
    void passwordChange_data();
    void passwordChange();
    void countDownClosesAccepted();
    void returnToLoginDuringCountDown();
    void closeButtonRejects();
    void verificationCode_data();
    void verificationCode();

private:
    // Finds the widget by object name and type, LineEdit unless told otherwise. The result is null
    // when the dialog is gone or has no such child, and callers such as fill dereference it at
    // once, so the names used here must match those set in the dialog.
    template<typename T = LineEdit>
    T *field(const char *name) const
    {
        return m_dialog ? m_dialog->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    void fill(const QString &account, const QString &code, const QString &password, const QString &confirm);
    // Fills a valid form, sends it and waits until the cloud's success has
    // switched to the success page.
    void changeSuccessfully();

    CloudServer m_server;
    // Cloud error texts in order of arrival, appended by the delegate that initTestCase installs
    // and emptied by init.
    QStringList m_errors;
    // Turns null if the dialog is deleted elsewhere, so the delete in cleanup cannot hit the same
    // object twice.
    QPointer<RetrievePasswordDialog> m_dialog;
};

void TestRetrievePasswordDialog::initTestCase()
{
    // As the program installs it.
    UserManager::instance()->setWindows(UIManager::instance());
    TestSupport::Fixture::useSettings("tst_retrievepassworddialog");
    OstrelConfigureManager::instance()->setApiMode(2);
    OstrelConfigureManager::instance()->setOfflineMode(false);
    QVERIFY(m_server.listen());
    // Reached only after listen has succeeded: a failed QVERIFY returns from initTestCase, and
    // QtTest then runs none of the tests.
    ClientRequest::setHostName(m_server.baseUrl());
    ClientRequest::setErrorDelegate([this](const QString &text) { m_errors.append(text); });
    g_log = std::make_unique<TestSupport::LogCapture>();
}

void TestRetrievePasswordDialog::cleanupTestCase()
{
    // Ends the capture while the application object still exists, rather than during static
    // destruction after main has returned.
    g_log.reset();
}

void TestRetrievePasswordDialog::init()
{
    // The tests compare requestCount with 0 or 1, so the count has to start afresh for each of
    // them.
    m_server.clearRequests();
    m_server.setDefaultHandler([](const CloudRequest &) { return CloudReply::ok2(); });
    // The refused row of passwordChange leaves a failing reply on this path, so the accepting one
    // is put back every time.
    m_server.setReply("inter/userSetpwd", CloudReply::ok2());
    m_errors.clear();
    g_log->clear();
    m_dialog = new RetrievePasswordDialog;
    m_dialog->show();
}

void TestRetrievePasswordDialog::cleanup()
{
    delete m_dialog.data();
    // Lets events still queued after the deletion run now instead of in the middle of the next
    // test.
    QCoreApplication::processEvents();
}

void TestRetrievePasswordDialog::fill(const QString &account, const QString &code, const QString &password,
                                      const QString &confirm)
{
    field("lineEditPhoneOrEmail")->setText(account);
    field("lineEditVerificationCode")->setText(code);
    field("lineEditPassword")->setText(password);
    field("lineEditPasswordConfirm")->setText(confirm);
}

void TestRetrievePasswordDialog::changeSuccessfully()
{
    // "abc123" has six characters, the shortest length that the 6-20 rule tested in checks_data
    // lets through.
    fill("13812345678", "1234", "abc123", "abc123");
    QTest::mouseClick(field<QPushButton>("pushButtonConfirmModify"), Qt::LeftButton);
    // When a QTRY macro fails it returns from this helper only, not from the test that called it.
    // Callers therefore check currentTestFailed right afterwards.
    QTRY_COMPARE(field<QStackedWidget>("stackedWidget")->currentIndex(), 2);
    // A disabled widget receives no clicks, so returnToLoginDuringCountDown could not press its
    // button before the dialog is enabled again.
    QTRY_VERIFY(m_dialog->isEnabled());
}

// An ordinary test in spite of its name: QtTest calls init, not this slot, before the others. It
// checks the first page and that setUserName and userName both work on the account field.
void TestRetrievePasswordDialog::setUp()
{
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("找回密码"));
    QCOMPARE(field<QStackedWidget>("stackedWidget")->currentIndex(), 0);
    QCOMPARE(field("lineEditPassword")->echoMode(), QLineEdit::Password);
    QCOMPARE(field("lineEditPasswordConfirm")->echoMode(), QLineEdit::Password);
    m_dialog->setUserName("a@b.c");
    QCOMPARE(field("lineEditPhoneOrEmail")->text(), QStringLiteral("a@b.c"));
    QCOMPARE(m_dialog->userName(), QStringLiteral("a@b.c"));
}

// Each form fault is reported in order, with its own text and focus.
void TestRetrievePasswordDialog::checks_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    // What the two password fields hold once the box is closed. A password outside the range
    // empties only the first field, a mismatch only the confirmation.
    QTest::addColumn<QString>("passwordAfter");
    QTest::addColumn<QString>("confirmAfter");

    const QString ok = QStringLiteral("abc123");
    const QString range = QStringLiteral("密码应为6-20位数字、字母、下划线及!@#$&的组合。");
    // Every field is at fault here, yet only the account is reported. In each later row the fields
    // checked earlier are valid, so the rows together fix the order of the checks.
    QTest::newRow("all empty: account first")
        << "" << "" << "" << "" << "请输入手机号/邮箱" << "lineEditPhoneOrEmail" << "" << "";
    QTest::newRow("no code") << "a@b.c" << "" << ok << ok << "请输入验证码" << "lineEditVerificationCode" << ok << ok;
    QTest::newRow("no password") << "a@b.c" << "1234" << "" << ok << "请输入新密码" << "lineEditPassword" << ""
                                 << ok;
    // Five characters is one below the lower limit of 6, and the 21 of the next row is one above
    // the upper limit of 20.
    QTest::newRow("5 characters") << "a@b.c" << "1234" << "abc12" << "abc12" << range << "lineEditPassword" << ""
                                  << "abc12";
    QTest::newRow("21 characters") << "a@b.c" << "1234" << QString(21, 'x') << QString(21, 'x') << range
                                   << "lineEditPassword" << "" << QString(21, 'x');
    // Seven characters are within the length limits, so only the space can cause the refusal.
    QTest::newRow("space") << "a@b.c" << "1234" << "abc 123" << "abc 123" << range << "lineEditPassword" << ""
                           << "abc 123";
    // Both texts are valid by themselves and differ only in the last character, which leaves the
    // comparison as the sole fault.
    QTest::newRow("mismatch") << "a@b.c" << "1234" << ok << "abc124" << "两次密码输入不一致，请重新输入"
                              << "lineEditPasswordConfirm" << ok << "";
}

void TestRetrievePasswordDialog::checks()
{
    QFETCH(QString, account);
    QFETCH(QString, code);
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(QString, passwordAfter);
    QFETCH(QString, confirmAfter);

    fill(account, code, password, confirm);
    ModalAnswerer answers;
    // Has to be armed before the click: the modal box runs its own event loop inside mouseClick,
    // which returns only after the box has been answered.
    BoxPtr box = answers.acceptBox();
    QTest::mouseClick(field<QPushButton>("pushButtonConfirmModify"), Qt::LeftButton);
    QVERIFY(box->seen);
    QCOMPARE(box->text, message);
    QCOMPARE(box->title, QStringLiteral("提醒"));
    // Asks the dialog for its own focus child, which is kept even when the window system has not
    // made the window active.
    QCOMPARE(m_dialog->focusWidget(), field(qPrintable(focus)));
    QCOMPARE(field("lineEditPhoneOrEmail")->text(), account);
    QCOMPARE(field("lineEditVerificationCode")->text(), code);
    QCOMPARE(field("lineEditPassword")->text(), passwordAfter);
    QCOMPARE(field("lineEditPasswordConfirm")->text(), confirmAfter);
    QVERIFY(m_dialog->isEnabled());
    // Gives queued events one turn, so that a request posted by the click would have a chance to
    // show up in the count.
    QTest::qWait(0);
    QCOMPARE(m_server.requestCount(), 0);
}

// A checked form goes out as "inter/userSetpwd" with every field whole; the
// dialog is disabled until the operator finishes, then shows the success page
// or, after a refusal, page 0 with its fields.
void TestRetrievePasswordDialog::passwordChange_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");

    // The leading zero of "0427" would be lost if the code were handled as a number, and the & in
    // the password would end the field if it were not escaped.
    QTest::newRow("accepted phone") << "13812345678" << "0427" << "N3w&pass_!" << true;
    // In form encoding + stands for a space, & separates fields and = splits name from value, so
    // these texts arrive whole only if each field is escaped.
    QTest::newRow("accepted e-mail") << "a+b=c&d@example.com" << "A=1&B+2" << "$ecret&1@#" << true;
    QTest::newRow("refused") << "a@b.c" << "9999" << "N3w&pass_!" << false;
}

void TestRetrievePasswordDialog::passwordChange()
{
    QFETCH(QString, account);
    QFETCH(QString, code);
    QFETCH(QString, password);
    QFETCH(bool, accepted);

    m_server.setReply("inter/userSetpwd",
                      accepted ? CloudReply::ok2() : CloudReply::fail2(QStringLiteral("验证码错误")));
    fill(account, code, password, password);
    QTest::mouseClick(field<QPushButton>("pushButtonConfirmModify"), Qt::LeftButton);
    // Checked without waiting: the dialog must be disabled within the click itself, before the
    // event loop can deliver a reply.
    QVERIFY(!m_dialog->isEnabled());
    QTRY_COMPARE(m_server.requestCount(), 1);
    const CloudRequest request = m_server.lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QStringLiteral("inter/userSetpwd"));
    QCOMPARE(request.fields.value("username"), account);
    QCOMPARE(request.fields.value("password"), password);
    QCOMPARE(request.fields.value("code"), code);
    QVERIFY(request.fields.contains("from"));

    // Page, errors and fields are compared only after the dialog is enabled again, since they are
    // settled by then.
    QTRY_VERIFY(m_dialog->isEnabled());
    auto *pages = field<QStackedWidget>("stackedWidget");
    if (accepted) {
        QCOMPARE(pages->currentIndex(), 2);
        QVERIFY(m_errors.isEmpty());
    } else {
        QCOMPARE(pages->currentIndex(), 0);
        QCOMPARE(m_errors, QStringList{QStringLiteral("验证码错误")});
        QCOMPARE(field("lineEditPhoneOrEmail")->text(), account);
        // The password stays after a refusal, so a user with a wrong code need not type it again.
        QCOMPARE(field("lineEditPassword")->text(), password);
        QVERIFY(m_dialog->isVisible());
    }
    // Whatever the outcome, the password must not appear in any captured log line; a failure
    // prints the line concerned.
    for (const QString &line : g_log->lines())
        QVERIFY2(!line.contains(password), qPrintable(line));
}

void TestRetrievePasswordDialog::countDownClosesAccepted()
{
    auto *label = field<QLabel>("labelAutoReturnLoginMessage");
    QSignalSpy finished(m_dialog.data(), &QDialog::finished);
    changeSuccessfully();
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(label->text(), QStringLiteral("10s后返回登录界面"));
    // Each value from 9 down to 1 must be seen in turn, with up to five seconds allowed per step,
    // and finished must not be emitted while any of them is shown. Reaching 0 then closes the
    // dialog as accepted.
    for (int i = 9; i >= 1; --i) {
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("%1s后返回登录界面").arg(i), 5000);
        QCOMPARE(finished.count(), 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
    QCOMPARE(label->text(), QStringLiteral("0s后返回登录界面"));
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    QVERIFY(!m_dialog->isVisible());
}

void TestRetrievePasswordDialog::returnToLoginDuringCountDown()
{
    QSignalSpy finished(m_dialog.data(), &QDialog::finished);
    changeSuccessfully();
    QVERIFY(!QTest::currentTestFailed());
    QTest::mouseClick(field<QPushButton>("pushButtonReturnToLogin"), Qt::LeftButton);
    // Compared without waiting, because the click must close the dialog directly rather than leave
    // it to the count-down.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    QVERIFY(!m_dialog->isVisible());
}

void TestRetrievePasswordDialog::closeButtonRejects()
{
    QSignalSpy finished(m_dialog.data(), &QDialog::finished);
    auto *close = m_dialog->findChild<QPushButton *>("pushButtonClose");
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
}

// The code button asks for a password-reset code, or, without an account,
// reports it and ends its count-down at once.
void TestRetrievePasswordDialog::verificationCode_data()
{
    QTest::addColumn<QString>("account");
    QTest::newRow("account") << "a+b=c@example.com";
    QTest::newRow("empty") << "";
}

void TestRetrievePasswordDialog::verificationCode()
{
    QFETCH(QString, account);
    // Only the account is filled in, so asking for a code must not depend on the password fields.
    fill(account, QString(), QString(), QString());
    auto *button = field<ButtonRequestVerificationCode>("pushButtonSendVerification");
    ModalAnswerer answers;
    BoxPtr box = answers.acceptBox();
    QTest::mouseClick(button, Qt::LeftButton);
    if (!account.isEmpty()) {
        QTRY_COMPARE(m_server.requestCount(), 1);
        QCOMPARE(m_server.lastRequest().path, QStringLiteral("inter/userCode"));
        QCOMPARE(m_server.lastRequest().fields.value("username"), account);
        QCOMPARE(m_server.lastRequest().fields.value("type"), QStringLiteral("setpwd"));
        // After a request has gone out the button stays disabled for its count-down; with an empty
        // account it must be usable again at once.
        QVERIFY(!button->isEnabled());
        // The box was armed for both rows. This row expects none, so the waiting answer is
        // withdrawn before checking that it was not used.
        answers.cancel();
        QVERIFY(!box->seen);
    } else {
        QVERIFY(box->seen);
        QCOMPARE(box->text, QStringLiteral("手机号或邮箱格式有误"));
        QCOMPARE(box->title, QStringLiteral("错误"));
        QVERIFY(button->isEnabled());
        QCOMPARE(m_dialog->focusWidget(), field("lineEditPhoneOrEmail"));
        QTest::qWait(0);
        QCOMPARE(m_server.requestCount(), 0);
    }
}

// Creates the QApplication that widgets need and runs the slots. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestRetrievePasswordDialog)
#include "tst_retrievepassworddialog.moc"

