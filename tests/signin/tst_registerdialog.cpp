// The registration dialog and its terms window, driven like a user would,
// against the local cloud server.

#include "cloud/clientrequest.h"
#include "signin/usermanager.h"
#include "core/ostrelconfiguremanager.h"
#include "tests/support/cloudserver.h"
#include "tests/support/guitest.h"
#include "signin/agreementwidget.h"
#include "widgets/kit/buttonrequestverificationcode.h"
#include "widgets/kit/lineedit.h"
#include "widgets/kit/messagebox.h"
#include "signin/logindialog.h"
#include "signin/registerdialog.h"
#include "mainwindow/uimanager.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSharedPointer>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextCodec>
#include <QTimer>
#include <QTest>

// Settings, runtime, working and program folders of this test's own.
static const TestSupport::Fixture fixture;
// Held by pointer so that the capture starts in initTestCase() and ends in cleanupTestCase(), and
// not during static initialisation and destruction.
static std::unique_ptr<TestSupport::LogCapture> g_log;

using namespace TestSupport;

namespace {

// Eleven characters, within the allowed 6 to 20, using each permitted symbol. The & would split an
// unescaped form field, and the odd mix makes a chance match in the log search of registration()
// unlikely.
const char kPassword[] = "Pa&ss_1!@#$";

} // namespace

// Each case gets a new dialog from init(), fills it with fill() and then clicks, types or invokes
// a slot. What follows is seen in three places: the requests m_server records, the cloud error
// texts collected in m_errors, and the message boxes a ModalAnswerer accepts. By default the
// server refuses every request, so a form that passes the checks still leaves the dialog open for
// inspection.
class TestRegisterDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void checks_data();
    void checks();
    void registration_data();
    void registration();
    void registeredUserReturnsToLogin();
    void verificationCode_data();
    void verificationCode();
    void switchMode();
    void registerButtonFollowsTerms_data();
    void registerButtonFollowsTerms();
    void termsFile_data();
    void termsFile();
    void termsButtonOpensTermsWindow();

private:
    // Finds a child by object name and type, at any depth. Gives null when the dialog is gone or
    // no child has both that name and that type.
    template<typename T = LineEdit>
    T *field(const char *name) const
    {
        return m_dialog ? m_dialog->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    void fill(int mode, const QString &nick, const QString &account, const QString &code,
              const QString &password, const QString &confirm, bool agree);

    CloudServer m_server;
    // Filled by the error delegate set in initTestCase() and emptied before each case, so a
    // comparison with a one-element list also proves that the error came once.
    QStringList m_errors;
    // Turns null by itself when the dialog is deleted; registeredUserReturnsToLogin() waits for
    // that.
    QPointer<RegisterDialog> m_dialog;
};

void TestRegisterDialog::initTestCase()
{
    // As the program installs it.
    UserManager::instance()->setWindows(UIManager::instance());
    TestSupport::Fixture::useSettings("tst_registerdialog");
    OstrelConfigureManager::instance()->setApiMode(2);
    OstrelConfigureManager::instance()->setOfflineMode(false);
    QVERIFY(m_server.listen());
    ClientRequest::setHostName(m_server.baseUrl());
    // Cloud errors are collected here and not shown, so a refused request opens no box and the
    // boxes seen in the tests come from the dialog itself.
    ClientRequest::setErrorDelegate([this](const QString &text) { m_errors.append(text); });
    g_log = std::make_unique<TestSupport::LogCapture>();
}

void TestRegisterDialog::cleanupTestCase()
{
    g_log.reset();
}

void TestRegisterDialog::init()
{
    m_server.clearRequests();
    // The fixed refusal text gives the tests something to wait for: once it is in m_errors, the
    // request has gone out and its reply has been handled.
    m_server.setDefaultHandler([](const CloudRequest &) { return CloudReply::fail2(QStringLiteral("验证码错误")); });
    m_errors.clear();
    g_log->clear();
    QVERIFY(UIManager::instance()->showRegisterDialog());
    // The cast gives null for any other kind of widget, which the next check catches.
    m_dialog = qobject_cast<RegisterDialog *>(UIManager::instance()->registerDialog());
    QVERIFY(m_dialog);
    QVERIFY(m_dialog->isVisible());
}

void TestRegisterDialog::cleanup()
{
    // Null after a successful registration, and deleting null does nothing. Otherwise the dialog
    // goes at once, so the texts typed in one case cannot reach the next.
    delete m_dialog.data();
    delete UIManager::instance()->loginDialog();
    QCoreApplication::processEvents();
}

// Brings the dialog into the given mode and fills the whole form. A failed check in here only
// leaves this helper; the calling test goes on.
void TestRegisterDialog::fill(int mode, const QString &nick, const QString &account, const QString &code,
                              const QString &password, const QString &confirm, bool agree)
{
    // The mode comes first because switching it empties all fields and unchecks the terms box, as
    // switchMode() shows. Filling before the switch would lose the input.
    if (mode != m_dialog->registerMode())
        QTest::mouseClick(field<QPushButton>("pushButtonSwitchMode"), Qt::LeftButton);
    QCOMPARE(int(m_dialog->registerMode()), mode);
    field("lineEditNickName")->setText(nick);
    field("lineEditPhoneOrEmail")->setText(account);
    field("lineEditVerificationCode")->setText(code);
    field("lineEditPassword")->setText(password);
    field("lineEditPasswordConfirm")->setText(confirm);
    // This also enables or disables the register button, so callers that pass false cannot
    // register with a click.
    field<QCheckBox>("checkBoxReadAgreement")->setChecked(agree);
}

// Each form fault is reported in order, with its own text, box title and focus.
void TestRegisterDialog::checks_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<bool>("agree");
    QTest::addColumn<QString>("message"); // empty: the request goes out
    QTest::addColumn<QString>("title");
    // Object name of the field that has the focus after the box; empty when the focus must stay
    // where it was.
    QTest::addColumn<QString>("focus");
    // A fault in the password empties the password field but keeps the confirmation; other faults
    // keep both.
    QTest::addColumn<QString>("passwordAfter");
    QTest::addColumn<QString>("confirmAfter");

    const int phone = AbstractRegisterDialog::PhoneNumberMode;
    const int email = AbstractRegisterDialog::EmailMode;
    const QString ok = QStringLiteral("abc123");
    const QString range = QStringLiteral("密码应为6-20位数字、字母、下划线及!@#$&的组合。");
    // Everything is missing here, yet only the nickname is reported: the checks stop at the first
    // fault.
    QTest::newRow("all empty: nickname first")
        << phone << "" << "" << "" << "" << "" << true << "请输入昵称" << "提醒" << "lineEditNickName" << "" << "";
    QTest::newRow("no phone number") << phone << "nick" << "" << "1234" << ok << ok << true << "请输入手机号"
                                     << "错误" << "lineEditPhoneOrEmail" << ok << ok;
    QTest::newRow("no e-mail") << email << "nick" << "" << "1234" << ok << ok << true << "请输入邮箱"
                               << "错误" << "lineEditPhoneOrEmail" << ok << ok;
    QTest::newRow("no code") << phone << "nick" << "13800000000" << "" << ok << ok << true << "请输入验证码"
                             << "提醒" << "lineEditVerificationCode" << ok << ok;
    // The confirmation is filled and differs from the empty password, but the missing password is
    // reported before the mismatch.
    QTest::newRow("no password") << phone << "nick" << "13800000000" << "1234" << "" << ok << true
                                 << "请输入密码" << "提醒" << "lineEditPassword" << "" << ok;
    // One character below the minimum of 6. Both fields agree, so only the length can be the
    // fault.
    QTest::newRow("5 characters") << phone << "nick" << "13800000000" << "1234" << "abc12" << "abc12" << true
                                  << range << "提醒" << "lineEditPassword" << "" << "abc12";
    // One character above the maximum of 20; the row with 20 characters below passes.
    QTest::newRow("21 characters") << email << "nick" << "a@b.c" << "1234" << QString(21, 'a') << QString(21, 'a')
                                   << true << range << "提醒" << "lineEditPassword" << "" << QString(21, 'a');
    QTest::newRow("space") << phone << "nick" << "13800000000" << "1234" << "abc 123" << "abc 123" << true
                           << range << "提醒" << "lineEditPassword" << "" << "abc 123";
    QTest::newRow("percent") << phone << "nick" << "13800000000" << "1234" << "abc%123" << "abc%123" << true
                             << range << "提醒" << "lineEditPassword" << "" << "abc%123";
    // The + is outside the permitted symbols !@#$& even though the length of 7 is fine.
    QTest::newRow("plus") << phone << "nick" << "13800000000" << "1234" << "abc+123" << "abc+123" << true
                          << range << "提醒" << "lineEditPassword" << "" << "abc+123";
    // Both values are valid on their own and differ only in the last digit, so nothing but the
    // comparison can fail.
    QTest::newRow("mismatch") << phone << "nick" << "13800000000" << "1234" << ok << "abc124" << true
                              << "两次密码输入不一致，请重新输入。" << "提醒" << "lineEditPassword" << ""
                              << "abc124";
    // The form is otherwise complete, so the terms are what is left to complain about. Neither
    // password is emptied and the focus does not move.
    QTest::newRow("terms not accepted") << phone << "nick" << "13800000000" << "1234" << ok << ok << false
                                        << "请仔细阅读注册条款并接受条款内容后进行注册。" << "提醒" << "" << ok << ok;
    // Chinese characters count as letters, and six of them just reach the minimum length.
    QTest::newRow("chinese password passes") << phone << "nick" << "13800000000" << "1234" << "密码六个汉字"
                                             << "密码六个汉字" << true << "" << "" << "" << "密码六个汉字"
                                             << "密码六个汉字";
    // Exactly the maximum length, made of underscores only: no mix of character kinds is demanded.
    QTest::newRow("20 characters pass") << email << "nick" << "a@b.c" << "1234" << QString(20, '_')
                                        << QString(20, '_') << true << "" << "" << "" << QString(20, '_')
                                        << QString(20, '_');
}

// Sends one filled form and follows either of two paths: with an empty message the request must
// reach the server, otherwise a box must appear and nothing may be sent.
void TestRegisterDialog::checks()
{
    QFETCH(int, mode);
    QFETCH(QString, nick);
    QFETCH(QString, account);
    QFETCH(QString, code);
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(bool, agree);
    QFETCH(QString, message);
    QFETCH(QString, title);
    QFETCH(QString, focus);
    QFETCH(QString, passwordAfter);
    QFETCH(QString, confirmAfter);

    fill(mode, nick, account, code, password, confirm, agree);
    // No row expects the focus to end on the confirmation field, so starting there makes each
    // move, and each missing move, visible.
    QWidget *focusBefore = field("lineEditPasswordConfirm");
    focusBefore->setFocus();
    ModalAnswerer answers;
    // Armed before the click, because a modal box runs its own event loop inside the click, which
    // would not return until the box is answered.
    BoxPtr box = answers.acceptBox();
    if (agree)
        QTest::mouseClick(field<QPushButton>("pushButtonRegister"), Qt::LeftButton);
    else // the button is disabled then; the action still checks the box
        QVERIFY(QMetaObject::invokeMethod(m_dialog, "registerUser"));

    if (message.isEmpty()) {
        QTRY_COMPARE(m_server.requestCount(), 1);
        QCOMPARE(m_server.lastRequest().path, QStringLiteral("inter/userRegist"));
        QCOMPARE(m_server.lastRequest().fields.value("password"), password);
        // Waiting for the refusal makes sure the reply has been handled before cleanup() deletes
        // the dialog.
        QTRY_COMPARE(m_errors, QStringList{QStringLiteral("验证码错误")});
        // Stops waiting for a box; none may have come up until now.
        answers.cancel();
        QVERIFY(!box->seen);
    } else {
        QVERIFY(box->seen);
        QCOMPARE(box->text, message);
        QCOMPARE(box->title, title);
        if (focus.isEmpty())
            QCOMPARE(m_dialog->focusWidget(), focusBefore);
        else
            QCOMPARE(m_dialog->focusWidget(), field(qPrintable(focus)));
        // Gives the event loop a turn, so that a request started by mistake has a chance to arrive
        // before the count.
        QTest::qWait(0);
        QCOMPARE(m_server.requestCount(), 0);
    }
    // Only the fields named above change.
    QVERIFY(m_dialog);
    QCOMPARE(field("lineEditNickName")->text(), nick);
    QCOMPARE(field("lineEditPhoneOrEmail")->text(), account);
    QCOMPARE(field("lineEditVerificationCode")->text(), code);
    QCOMPARE(field("lineEditPassword")->text(), passwordAfter);
    QCOMPARE(field("lineEditPasswordConfirm")->text(), confirmAfter);
}

// A checked form reaches the cloud with every field whole; a refusal leaves
// the dialog open and unchanged, and no password lands in the log.
void TestRegisterDialog::registration_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("code");

    // The nickname holds characters with a meaning in form encoding. Sent unescaped, "李+明=1&2"
    // would be cut at the & and its + read as a space. The code "0427" keeps its leading zero only
    // as text.
    QTest::newRow("phone") << int(AbstractRegisterDialog::PhoneNumberMode) << "13812345678" << "李+明=1&2"
                           << "0427";
    QTest::newRow("e-mail") << int(AbstractRegisterDialog::EmailMode) << "a+b=c&d@example.com" << "nick name"
                            << "A=1&B+2";
}

void TestRegisterDialog::registration()
{
    QFETCH(int, mode);
    QFETCH(QString, account);
    QFETCH(QString, nick);
    QFETCH(QString, code);
    const QString password = QString::fromLatin1(kPassword);

    fill(mode, nick, account, code, password, password, true);
    // The password is valid and the terms are accepted, so the click goes straight to the request
    // without a box.
    QTest::mouseClick(field<QPushButton>("pushButtonRegister"), Qt::LeftButton);
    QTRY_COMPARE(m_server.requestCount(), 1);
    const CloudRequest request = m_server.lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QStringLiteral("inter/userRegist"));
    QCOMPARE(request.fields.value("username"), account);
    QCOMPARE(request.fields.value("password"), password);
    QCOMPARE(request.fields.value("code"), code);
    QCOMPARE(request.fields.value("nickname"), nick);
    QCOMPARE(request.fields.value("from"), QStringLiteral("pc"));

    QTRY_COMPARE(m_errors, QStringList{QStringLiteral("验证码错误")});
    // Leaves time for a late close, so that the visibility check below means the dialog stays open
    // after the refusal.
    QTest::qWait(50);
    QVERIFY(m_dialog && m_dialog->isVisible());
    QCOMPARE(field("lineEditPhoneOrEmail")->text(), account);
    QCOMPARE(field("lineEditPassword")->text(), password);
    // Searched after the reply, so lines logged while sending and while receiving are both
    // covered.
    for (const QString &line : g_log->lines())
        QVERIFY2(!line.contains(password), qPrintable(line));
}

void TestRegisterDialog::registeredUserReturnsToLogin()
{
    // Takes the place of the default refusal for this path, so the registration succeeds.
    m_server.setReply("inter/userRegist", CloudReply::ok2());
    fill(AbstractRegisterDialog::EmailMode, "nick", "new@example.com", "1234", "abc123", "abc123", true);
    ModalAnswerer answers;
    BoxPtr box = answers.acceptBox();
    QTest::mouseClick(field<QPushButton>("pushButtonRegister"), Qt::LeftButton);
    // Unlike the form checks, this box depends on the reply, so it has to be waited for after the
    // click.
    QTRY_VERIFY(box->seen);
    QCOMPARE(box->text, QStringLiteral("注册成功"));
    // The registration dialog is deleted and not just hidden; only then does the QPointer turn
    // null.
    QTRY_VERIFY(!m_dialog);
    LoginDialog *login = UIManager::instance()->loginDialog();
    QVERIFY(login);
    QVERIFY(login->isVisible());
    // The new account is carried over, so the user need not type it again.
    QCOMPARE(login->loginInfo().userName(), QStringLiteral("new@example.com"));
}

// The code button asks the cloud for a registration code, or, without an
// account, names the missing account and ends its count-down at once.
void TestRegisterDialog::verificationCode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("message");

    const int phone = AbstractRegisterDialog::PhoneNumberMode;
    const int email = AbstractRegisterDialog::EmailMode;
    QTest::newRow("phone") << phone << "13812345678" << "";
    QTest::newRow("e-mail") << email << "a+b@example.com" << "";
    QTest::newRow("no phone number") << phone << "" << "请输入手机号";
    QTest::newRow("no e-mail") << email << "" << "请输入邮箱";
}

void TestRegisterDialog::verificationCode()
{
    QFETCH(int, mode);
    QFETCH(QString, account);
    QFETCH(QString, message);

    // Only the account is filled and the terms are not accepted: asking for a code needs neither
    // the other fields nor the consent.
    fill(mode, QString(), account, QString(), QString(), QString(), false);
    auto *button = field<ButtonRequestVerificationCode>("pushButtonSendVerification");
    QVERIFY(button->isEnabled());
    ModalAnswerer answers;
    BoxPtr box = answers.acceptBox();
    QTest::mouseClick(button, Qt::LeftButton);
    if (message.isEmpty()) {
        QTRY_COMPARE(m_server.requestCount(), 1);
        QCOMPARE(m_server.lastRequest().path, QStringLiteral("inter/userCode"));
        QCOMPARE(m_server.lastRequest().fields.value("username"), account);
        QCOMPARE(m_server.lastRequest().fields.value("type"), QStringLiteral("regist"));
        QVERIFY(!button->isEnabled()); // the count-down runs
        answers.cancel();
        QVERIFY(!box->seen);
    } else {
        QVERIFY(box->seen);
        QCOMPARE(box->text, message);
        QCOMPARE(box->title, QStringLiteral("错误"));
        // Without an account no code was requested, so the button must be usable again at once and
        // not after the count-down.
        QVERIFY(button->isEnabled());
        QCOMPARE(m_dialog->focusWidget(), field("lineEditPhoneOrEmail"));
        QTest::qWait(0);
        QCOMPARE(m_server.requestCount(), 0);
    }
}

void TestRegisterDialog::switchMode()
{
    auto *switchButton = field<QPushButton>("pushButtonSwitchMode");
    LineEdit *account = field("lineEditPhoneOrEmail");
    QCOMPARE(switchButton->text(), QStringLiteral("邮箱注册"));
    QCOMPARE(account->placeholderText(), QStringLiteral("请输入手机号"));

    // Entry i of the three lists is the state after click i + 1. The button names the mode it
    // leads to, not the current one: after the first click the dialog is in e-mail mode and the
    // button offers the phone registration.
    const QStringList expectedButton{QStringLiteral("手机注册"), QStringLiteral("邮箱注册")};
    const QStringList expectedPlaceholder{QStringLiteral("请输入邮箱"), QStringLiteral("请输入手机号")};
    const QList<int> expectedMode{AbstractRegisterDialog::EmailMode, AbstractRegisterDialog::PhoneNumberMode};
    for (int i = 0; i < 2; ++i) {
        // Passing the current mode keeps fill() from switching, so the click below is the only
        // switch, and it meets a fully filled form.
        fill(m_dialog->registerMode(), "nick", "13812345678", "1234", "abc123", "abc123", true);
        QTest::mouseClick(switchButton, Qt::LeftButton);
        QCOMPARE(int(m_dialog->registerMode()), expectedMode.at(i));
        QCOMPARE(switchButton->text(), expectedButton.at(i));
        QCOMPARE(account->placeholderText(), expectedPlaceholder.at(i));
        for (const char *name : {"lineEditNickName", "lineEditPhoneOrEmail", "lineEditVerificationCode",
                                 "lineEditPassword", "lineEditPasswordConfirm"})
            QVERIFY2(field(name)->text().isEmpty(), name);
        QVERIFY(!field<QCheckBox>("checkBoxReadAgreement")->isChecked());
        // Follows from the unchecked terms box: after a switch the terms must be accepted anew.
        QVERIFY(!field<QPushButton>("pushButtonRegister")->isEnabled());
    }
    // Addresses are free text; phone numbers digits only.
    QTest::mouseClick(switchButton, Qt::LeftButton);
    account->clear();
    // Typed key by key, because setText() bypasses a line edit's validator and would not show
    // which characters the field takes.
    QTest::keyClicks(account, "a@b.c");
    QCOMPARE(account->text(), QStringLiteral("a@b.c"));
}

// Register (button and Enter) works only while the terms box is checked.
void TestRegisterDialog::registerButtonFollowsTerms_data()
{
    QTest::addColumn<bool>("agree");
    QTest::newRow("unchecked") << false;
    QTest::newRow("checked") << true;
}

void TestRegisterDialog::registerButtonFollowsTerms()
{
    QFETCH(bool, agree);
    // Keyboard focus takes effect only in the active window, and the key press below relies on it.
    QApplication::setActiveWindow(m_dialog);
    auto *button = field<QPushButton>("pushButtonRegister");
    QVERIFY(!button->isEnabled());
    field<QCheckBox>("checkBoxReadAgreement")->setChecked(agree);
    QCOMPARE(button->isEnabled(), agree);

    LineEdit *nick = field("lineEditNickName");
    nick->setFocus();
    ModalAnswerer answers;
    BoxPtr box = answers.acceptBox();
    // The form is empty, so if Return triggers the registration, the missing nickname is reported.
    // The box thus tells whether the action ran, without any request.
    QTest::keyClick(nick, Qt::Key_Return);
    // Gives a box time to appear, so that the unchecked row really shows that none comes.
    QTest::qWait(50);
    answers.cancel();
    QCOMPARE(box->seen, agree);
    if (agree)
        QCOMPARE(box->text, QStringLiteral("请输入昵称"));
}

// The terms window shows the GB2312 terms file when there is one and leaves
// the process-wide codec alone.
void TestRegisterDialog::termsFile_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected"); // empty: the built-in text

    QTextCodec *gb = QTextCodec::codecForName("GB2312");
    QVERIFY(gb);
    const QString terms = QStringLiteral("用户注册条款：请遵守法律法规。");
    QTest::newRow("gb2312 text") << true << gb->fromUnicode(terms) << terms;
    // The text ends at the first zero byte, so "tail" must not show up. The length 5 is passed
    // because QByteArray would otherwise stop at the leading zero and append nothing.
    QTest::newRow("cut at zero byte") << true << gb->fromUnicode(terms) + QByteArray("\0tail", 5) << terms;
    // The file is taken as HTML when it looks like it: the plain text holds the word without its
    // tags.
    QTest::newRow("rich text") << true << gb->fromUnicode(QStringLiteral("<html><body><b>条款</b></body></html>"))
                               << "条款";
    QTest::newRow("missing file") << false << QByteArray() << "";
}

void TestRegisterDialog::termsFile()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (present) {
        QVERIFY(QDir(dir.path()).mkdir("agreement"));
        // Closed at the end of this block, so the bytes are on disk before the window reads them.
        QFile file(dir.filePath("agreement/agreement.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const QString previous = QDir::currentPath();
    // The window looks for agreement/agreement.txt relative to the working folder while it is
    // constructed, so the folder is changed just around the constructor. It is restored before the
    // checks, which may return early and would leave later cases in a deleted folder.
    QVERIFY(QDir::setCurrent(dir.path()));
    // Noted before the window decodes the file; the comparison at the end fails if decoding GB2312
    // replaced the codec of the whole process.
    const QByteArray localeCodec = QTextCodec::codecForLocale()->name();
    AgreementWidget widget;
    QVERIFY(QDir::setCurrent(previous));

    QCOMPARE(widget.windowTitle(), QStringLiteral("注册条款"));
    auto *browser = widget.findChild<QTextBrowser *>("textBrowserAgreement");
    QVERIFY(browser);
    // The built-in text is recognised by its heading only, so its wording may change without
    // breaking this case.
    if (expected.isEmpty())
        QVERIFY(browser->toPlainText().contains(QStringLiteral("注册条款")));
    else
        QCOMPARE(browser->toPlainText(), expected);
    QCOMPARE(QTextCodec::codecForLocale()->name(), localeCodec);
}

void TestRegisterDialog::termsButtonOpensTermsWindow()
{
    QString shownTitle;
    QPointer<QWidget> parent;
    // Set up before the click, because the terms window is modal and mouseClick() returns only
    // after it is closed. The timer fires in the window's own event loop, notes what the checks
    // need and closes it.
    QTimer::singleShot(50, [&] {
        if (auto *w = qobject_cast<AgreementWidget *>(QApplication::activeModalWidget())) {
            shownTitle = w->windowTitle();
            parent = w->parentWidget();
            w->close();
        }
    });
    QTest::mouseClick(field<QPushButton>("pushButtonRegisterAgreement"), Qt::LeftButton);
    // Stays empty if no terms window was active when the timer fired, so this also proves that the
    // window opened.
    QCOMPARE(shownTitle, QStringLiteral("注册条款"));
    QCOMPARE(parent.data(), static_cast<QWidget *>(m_dialog.data()));
    // Closing must also delete the window, or each click would leave another child in the dialog.
    // The deletion may wait for the event loop, hence the retry.
    QTRY_VERIFY(m_dialog->findChildren<AgreementWidget *>().isEmpty());
    QVERIFY(m_dialog->isVisible());
}

QTEST_MAIN(TestRegisterDialog)
#include "tst_registerdialog.moc"

