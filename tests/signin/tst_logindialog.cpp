// The sign-in dialog: form, saved sign-in data, remembered passwords in the
// keyring (and the road without a keyring, in a child process), automatic
// sign-in, busy state and language.

#include "core/applicationconfigmanager.h"
#include "core/programfolder.h"
#include "signin/usermanager.h"
#include "mainwindow/uimanager.h"
#include "signin/logindialog.h"
#include "signin/loginoperator.h"
#include "platform/passwordstore.h"

#include "tests/signin/signintesthelpers.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QCompleter>
#include <QImage>
#include <QFile>
#include <QSettings>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include "tests/support/guitest.h"
#include "tests/support/requiredtools.h"
#include "widgets/kit/lineedit.h"

namespace {

// Counts the dialog's delegated actions.
class CountingOperator : public LoginOperator
{
public:
    // The counter belongs to the test and just its address is kept, so the int must be alive
    // whenever login() can run.
    CountingOperator(LoginDialog *dialog, int *logins)
        : LoginOperator(dialog)
        , m_logins(logins)
    {
    }
    // Reports success without signing in anywhere, so the tests need no server.
    bool login() override
    {
        ++*m_logins;
        return true;
    }

private:
    int *m_logins;
};

// Asks for the instance at each call instead of keeping it in a static, so this helper does not
// touch the settings manager before initTestCase() has moved the settings paths.
ApplicationConfigManager *config()
{
    return ApplicationConfigManager::instance();
}

// The group is state of the shared manager, so it is cleared again before returning. A group left
// set would shift the keys of the next access, also those made by the dialog under test.
QVariant stored(const QString &group, const QString &key)
{
    config()->setGroup(group);
    const QVariant value = config()->getData(key);
    config()->clearGroup();
    return value;
}

// Plants settings without going through a dialog, for states a test needs to find already there,
// such as a password in the older form. It sets and clears the group as stored() does.
void store(const QString &group, const QString &key, const QVariant &value)
{
    config()->setGroup(group);
    config()->setData(key, value);
    config()->clearGroup();
}

// Looks a widget up by object name and type. A renamed widget or another class ends the whole run
// through qFatal with the name in the message, instead of a null pointer crash later.
template<typename T>
T *child(QWidget *dialog, const char *name)
{
    T *widget = dialog->findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no child %s", name);
    return widget;
}

// Sets the whole form in one call and saves nothing; the tests call accept() for that. Type 0 is
// the remote choice and 1 the local network one.
void fill(LoginDialog *dialog, const QString &user, const QString &password, bool remember, bool autoLogin, int type)
{
    LoginInfo info;
    info.setUserName(user);
    info.setPassWord(password);
    info.setRememberPassword(remember);
    info.setAutoLogin(autoLogin);
    info.setLoginType(type);
    dialog->setLoginInfo(info);
}

} // namespace

// One binary serves two runs. In the normal run noKeyringChild() skips itself; in the child
// process, marked by an environment variable, the other tests do. Settings are emptied before each
// test, but keyring entries are not, so tests that remember a password use user names of their
// own.
class tst_LoginDialog : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls the private slots in the order they are declared here. It treats initTestCase,
    // init and the names ending in _data specially and does not run them as tests.
    void initTestCase();
    void init();
    void firstStartIsEmpty();
    void savedDataComeBack_data();
    void savedDataComeBack();
    void userListKeepsOneEntryPerExactName();
    void completionLoadsThatUser();
    void clickBesideTheCompletionTypesThere();
    void legacyBase64IsRewrittenProtected();
    void autoLoginOnlyWhenAllowed();
    void acceptedDialogSurvivesTheKeyring();
    void rememberOffRemovesTheKeyringEntry();
    void busyDisablesTheForm();
    void typeChoiceBelowTheHead_data();
    void typeChoiceBelowTheHead();
    void language_data();
    void language();
    void delegationReplacement();
    void noKeyringRoad();
    void noKeyringChild();

private:
    // Looks just at whether the variable exists, not at its value. noKeyringRoad() sets it for the
    // process it starts.
    bool isChild() const { return qEnvironmentVariableIsSet("OSTREL_NO_KEYRING_CHILD"); }
    QTemporaryDir m_dir;
    int m_round = 0;
};

void tst_LoginDialog::initTestCase()
{
    // As the program installs it.
    UserManager::instance()->setWindows(UIManager::instance());
    QVERIFY(m_dir.isValid());
    // Must come before the first config() call, which init() makes right after this function.
    // Otherwise the tests would read and clear settings outside the fixture's folder.
    signintest::isolate(m_dir);
    PasswordStore::setTimeout(5000);
}

// QtTest calls this before each data row as well, so one row does not find the user another row
// saved.
void tst_LoginDialog::init()
{
    // A fresh settings group per test.
    config()->removeKey(QStringLiteral("LoginInfo"));
}

void tst_LoginDialog::firstStartIsEmpty()
{
    if (isChild())
        QSKIP("parent only");
    LoginDialog dialog;
    QVERIFY(child<LineEdit>(&dialog, "lineEditUserName")->text().isEmpty());
    QVERIFY(child<LineEdit>(&dialog, "lineEditPassword")->text().isEmpty());
    QVERIFY(child<QRadioButton>(&dialog, "radioButtonRemote")->isChecked());
    QVERIFY(!child<QCheckBox>(&dialog, "checkBoxRememberPassword")->isChecked());
    QVERIFY(!child<QCheckBox>(&dialog, "checkBoxAutoLogin")->isChecked());
    // Automatic sign-in needs a remembered password, so its box is disabled as long as remembering
    // is off.
    QVERIFY(!child<QCheckBox>(&dialog, "checkBoxAutoLogin")->isEnabled());
    // Without saved users there is no list to complete from, and the field gets no completer at
    // all.
    QVERIFY(!child<LineEdit>(&dialog, "lineEditUserName")->completer());
    // The empty form must read back as a default LoginInfo, so the default type and the button
    // checked at start have to agree.
    QCOMPARE(dialog.loginInfo(), LoginInfo());
}

void tst_LoginDialog::savedDataComeBack_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("autoLogin");
    QTest::addColumn<int>("type");

    QTest::newRow("remembered cloud user") << "13800000001" << "s3cr3t-Pass" << true << true << 0;
    QTest::newRow("remembered LAN user") << "opsdesk@lan" << "7461" << true << false << 1;
    QTest::newRow("not remembered") << "someone@example.com" << "forget-me" << false << false << 0;
    // Holds characters outside ASCII together with +, / and =, which Base64 uses itself, to check
    // that the password comes back unchanged.
    QTest::newRow("unicode password") << "u3" << QStringLiteral("密码ü+/=") << true << false << 0;
}

void tst_LoginDialog::savedDataComeBack()
{
    if (isChild())
        QSKIP("parent only");
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, remember);
    QFETCH(bool, autoLogin);
    QFETCH(int, type);
    // Rows that do not remember the password need no keyring and run on any machine.
    if (remember && !signintest::keyringAvailable())
        OSTREL_MISSING_TOOL("no keyring on this session bus (run under dbus-run-session with gnome-keyring)");

    {
        // The inner scope destroys this dialog before the checks, so the second one below can have
        // its values just from the settings and the keyring.
        LoginDialog dialog;
        fill(&dialog, user, password, remember, autoLogin, type);
        dialog.accept();
    }

    // The settings hold a marker, never the password or its Base64 form.
    const QString value = stored(QStringLiteral("LoginInfo/") + user, QStringLiteral("passWord")).toString();
    // Reads the raw files after a sync, so the two checks below see what is really on disk and not
    // what the manager would answer.
    const QByteArray text = signintest::settingsText(m_dir);
    QVERIFY(!text.contains(password.toUtf8()));
    QVERIFY(!text.contains(password.toUtf8().toBase64()));
    if (remember) {
        // The settings value just says that the password is kept elsewhere. The password itself is
        // read from the keyring under the key that passwordKey() makes from the user name.
        QVERIFY(PasswordStore::isProtectedValue(value));
        QString inKeyring;
        QVERIFY(PasswordStore::read(LoginDialog::passwordKey(user), &inKeyring));
        QCOMPARE(inKeyring, password);
    } else {
        // Without remembering, the password value is empty, yet the user name and sign-in type are
        // still saved, as the new dialog below shows.
        QVERIFY(value.isEmpty());
    }

    LoginDialog again;
    const LoginInfo info = again.loginInfo();
    QCOMPARE(info.userName(), user);
    QCOMPARE(info.passWord(), remember ? password : QString());
    QCOMPARE(info.isRememberPassword(), remember);
    QCOMPARE(info.isAutoLogin(), autoLogin);
    QCOMPARE(info.loginType(), type);
    // The box follows the remember flag and not its own value: in the local network row it is
    // enabled but unticked.
    QCOMPARE(child<QCheckBox>(&again, "checkBoxAutoLogin")->isEnabled(), remember);
    QCOMPARE(child<QRadioButton>(&again, "radioButtonLocalNet")->isChecked(), type == 1);
}

void tst_LoginDialog::userListKeepsOneEntryPerExactName()
{
    if (isChild())
        QSKIP("parent only");
    // The second alice adds no entry. Alice differs in case and counts as another user, so three
    // accepts leave two names.
    for (const QString &name : {QStringLiteral("alice"), QStringLiteral("alice"), QStringLiteral("Alice")}) {
        LoginDialog dialog;
        fill(&dialog, name, QString(), false, false, 0);
        dialog.accept();
    }
    QCOMPARE(stored(QStringLiteral("LoginInfo"), QStringLiteral("userList")).toStringList(),
             QStringList({QStringLiteral("alice"), QStringLiteral("Alice")}));
    // The last accepted user is kept apart from the list and is the one the next dialog opens
    // with.
    QCOMPARE(stored(QStringLiteral("LoginInfo"), QStringLiteral("userName")).toString(), QStringLiteral("Alice"));
}

void tst_LoginDialog::completionLoadsThatUser()
{
    if (isChild())
        QSKIP("parent only");
    if (!signintest::keyringAvailable())
        OSTREL_MISSING_TOOL("no keyring on this session bus");
    {
        LoginDialog dialog;
        // bob and carol differ in password, both flags and type. As carol is saved last, the next
        // dialog opens with her data, and choosing bob has to change each field.
        fill(&dialog, QStringLiteral("bob"), QStringLiteral("bobs-pw"), true, true, 1);
        dialog.accept();
    }
    {
        LoginDialog dialog;
        fill(&dialog, QStringLiteral("carol"), QStringLiteral("x"), false, false, 0);
        dialog.accept();
    }
    LoginDialog dialog;
    QCOMPARE(dialog.loginInfo().userName(), QStringLiteral("carol"));
    QCompleter *completer = child<LineEdit>(&dialog, "lineEditUserName")->completer();
    QVERIFY(completer);
    QCOMPARE(dialog.userList(), QStringList({QStringLiteral("bob"), QStringLiteral("carol")}));
    // Stands for picking bob from the list: the completer sends this signal with the chosen text.
    // Emitting it directly needs neither a visible window nor a real popup.
    emit completer->activated(QStringLiteral("bob"));
    const LoginInfo info = dialog.loginInfo();
    QCOMPARE(info.userName(), QStringLiteral("bob"));
    QCOMPARE(info.passWord(), QStringLiteral("bobs-pw"));
    QVERIFY(info.isRememberPassword());
    QVERIFY(info.isAutoLogin());
    QCOMPARE(info.loginType(), 1);

    // A name outside the list leaves the form as it is.
    QTest::ignoreMessage(QtWarningMsg, "LoginDialog::readUserConfigure: The user is not in the user list");
    dialog.readUserConfigure(QStringLiteral("mallory"));
    QCOMPARE(dialog.loginInfo().userName(), QStringLiteral("bob"));
}

// The list of remembered names lies over the password field: a click on the
// field closes it and what is typed next goes into the field, not the name.
void tst_LoginDialog::clickBesideTheCompletionTypesThere()
{
    if (isChild())
        QSKIP("parent only");
    // Just the list is planted, not the last user, so the name field starts empty and the text
    // compared at the end is exactly what was typed.
    store(QStringLiteral("LoginInfo"), QStringLiteral("userList"),
          QStringList({QStringLiteral("13800000001"), QStringLiteral("13900000002")}));
    LoginDialog dialog;
    dialog.show(false, false, Widget::Plain);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *name = child<LineEdit>(&dialog, "lineEditUserName");
    auto *password = child<LineEdit>(&dialog, "lineEditPassword");
    name->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), name);
    // 139 begins one of the two saved names, so the completer has a match to show and opens its
    // list.
    QTest::keyClicks(name, QStringLiteral("139"));
    QWidget *popup = name->completer()->popup();
    QTRY_VERIFY(popup->isVisible());

    // A point of the password field the list does not cover.
    const QRect covered(popup->mapToGlobal(QPoint()), popup->size());
    // Starts at the middle of the field. If the list covers that point in screen coordinates, the
    // click moves 3 pixels below the list's last row, and the check that follows makes sure it is
    // still inside the field.
    QPoint at = password->rect().center();
    if (covered.contains(password->mapToGlobal(at)))
        at.setY(password->mapFromGlobal(covered.bottomLeft()).y() + 3);
    QVERIFY(password->rect().contains(at));
    // Through the window, as the display sends it: the open list sees the press first.
    QWindow *window = dialog.windowHandle();
    // The position is mapped to the dialog because a click on a QWindow takes window coordinates.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, password->mapTo(&dialog, at));
    QTRY_VERIFY(!popup->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), password);
    // The keys go to whichever widget has the focus, not to the password field by name. Had the
    // focus stayed with the name, they would land there and the comparisons below would fail.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pw1"));
    QCOMPARE(password->text(), QStringLiteral("pw1"));
    QCOMPARE(name->text(), QStringLiteral("139"));
}

void tst_LoginDialog::legacyBase64IsRewrittenProtected()
{
    if (isChild())
        QSKIP("parent only");
    if (!signintest::keyringAvailable())
        OSTREL_MISSING_TOOL("no keyring on this session bus");
    const QString user = QStringLiteral("legacy@example.com");
    store(QStringLiteral("LoginInfo"), QStringLiteral("userList"), QStringList{user});
    // The dialog loads the last user when it is built, so the name is planted here as well as in
    // the list.
    store(QStringLiteral("LoginInfo"), QStringLiteral("userName"), user);
    // The older form: Base64 of the UTF-8 bytes with a trailing zero byte.
    store(QStringLiteral("LoginInfo/") + user, QStringLiteral("passWord"),
          QString::fromLatin1(QByteArray("old-pass\0junk", 13).toBase64()));
    store(QStringLiteral("LoginInfo/") + user, QStringLiteral("isRememberPassword"), true);

    {
        LoginDialog dialog;
        // The planted value decodes to 13 bytes: the 8 of the password, a zero byte and 4 more.
        // The password has to end at the zero byte.
        QCOMPARE(dialog.loginInfo().passWord(), QStringLiteral("old-pass"));
    }
    // Nothing called accept(), so building the dialog is enough to move the old value into the
    // keyring and put the marker in its place.
    QVERIFY(PasswordStore::isProtectedValue(
        stored(QStringLiteral("LoginInfo/") + user, QStringLiteral("passWord")).toString()));
    // Base64 turns 3 bytes into 4 characters, so the first 8 stand for "old-pa" whatever follows.
    // The full encoding of the 8 bytes ends in padding and would not be found inside that of the
    // 13 planted bytes.
    QVERIFY(!signintest::settingsText(m_dir).contains(QByteArray("old-pass").toBase64().left(8)));
    LoginDialog again;
    QCOMPARE(again.loginInfo().passWord(), QStringLiteral("old-pass"));
}

void tst_LoginDialog::autoLoginOnlyWhenAllowed()
{
    if (isChild())
        QSKIP("parent only");
    if (!signintest::keyringAvailable())
        OSTREL_MISSING_TOOL("no keyring on this session bus");
    {
        LoginDialog dialog;
        fill(&dialog, QStringLiteral("auto"), QStringLiteral("pw"), true, true, 0);
        dialog.accept();
    }
    // Both rounds use the same saved user, so the switch is the one thing that differs between
    // them.
    for (bool allowed : {true, false}) {
        int logins = 0;
        // Dialogs shown with true as the first argument of show() are made with new in these
        // tests; those on the stack pass false. The next test waits for such a dialog to be
        // deleted after accept().
        auto *dialog = new LoginDialog;
        dialog->setLoginDelegation(new CountingOperator(dialog, &logins));
        // The delegation and the switch must be set before show(), which starts the automatic
        // sign-in. The count is compared right after it, with no event loop in between, so the
        // call has to happen inside show().
        dialog->setAutoLoginEnabled(allowed);
        dialog->show(true, false, Widget::Plain);
        QCOMPARE(logins, allowed ? 1 : 0);
        dialog->close();
    }
}

void tst_LoginDialog::acceptedDialogSurvivesTheKeyring()
{
    if (isChild())
        QSKIP("parent only");
    if (!signintest::keyringAvailable())
        OSTREL_MISSING_TOOL("no keyring on this session bus");
    // Accepted outside an event loop, as at program start: the deletion that
    // the accept schedules must wait for the keyring call that saves.
    auto *dialog = new LoginDialog;
    // Becomes null when the dialog is deleted, so the test can wait for that without touching a
    // dead object.
    QPointer<LoginDialog> guarded(dialog);
    dialog->show(true, false, Widget::Plain);
    fill(dialog, QStringLiteral("early"), QStringLiteral("pw-early"), true, false, 1);
    dialog->accept();
    // The marker must be there as soon as accept() returns, so the save has finished by then.
    // Waiting on the line below runs the event loop and lets the deletion happen.
    QVERIFY(PasswordStore::isProtectedValue(stored(QStringLiteral("LoginInfo/early"), QStringLiteral("passWord")).toString()));
    QTRY_VERIFY(!guarded);
}

void tst_LoginDialog::rememberOffRemovesTheKeyringEntry()
{
    if (isChild())
        QSKIP("parent only");
    if (!signintest::keyringAvailable())
        OSTREL_MISSING_TOOL("no keyring on this session bus");
    const QString user = QStringLiteral("forgetful");
    const QString key = LoginDialog::passwordKey(user);
    {
        LoginDialog dialog;
        fill(&dialog, user, QStringLiteral("pw-forget"), true, false, 0);
        dialog.accept();
    }
    QString password;
    // Makes sure that the entry exists first; otherwise its absence further down would prove
    // nothing.
    QVERIFY(PasswordStore::read(key, &password));
    QCOMPARE(password, QStringLiteral("pw-forget"));
    {
        // The next start shows the remembered user; the box is unticked.
        LoginDialog dialog;
        dialog.show(false, false, Widget::Plain);
        auto *remember = child<QCheckBox>(&dialog, "checkBoxRememberPassword");
        QVERIFY(remember->isChecked());
        // Clicks 4 pixels from the left edge, at the indicator. A check box can be wider than its
        // text, and a click on the empty part would not toggle it.
        QTest::mouseClick(remember, Qt::LeftButton, {}, QPoint(4, remember->height() / 2));
        QVERIFY(!remember->isChecked());
        // The form still holds the password it loaded. The unticked box alone has to make accept()
        // remove the keyring entry and empty the settings value.
        dialog.accept();
    }
    // Cleared because the variable still holds the password read before. The checks below expect a
    // failed read that leaves it empty.
    password.clear();
    QVERIFY(!PasswordStore::read(key, &password));
    QVERIFY(password.isEmpty());
    QVERIFY(stored(QStringLiteral("LoginInfo/") + user, QStringLiteral("passWord")).toString().isEmpty());
    LoginDialog again;
    QVERIFY(!again.loginInfo().isRememberPassword());
    QVERIFY(again.loginInfo().passWord().isEmpty());
}

void tst_LoginDialog::busyDisablesTheForm()
{
    if (isChild())
        QSKIP("parent only");
    LoginDialog dialog;
    // Shown first because isVisible() is false for each child of a hidden window, which would make
    // the checks of the progress bar meaningless.
    dialog.show(false, false, Widget::Plain);
    auto *info = child<QWidget>(&dialog, "widgetLoginInfo");
    auto *bar = child<QProgressBar>(&dialog, "progressBar");
    auto *button = child<QPushButton>(&dialog, "pushButtonLogin");
    QVERIFY(info->isEnabled() && button->isEnabled() && !bar->isVisible());
    dialog.setBusy();
    QVERIFY(!info->isEnabled() && !button->isEnabled() && bar->isVisible());
    dialog.setBusy(false);
    QVERIFY(info->isEnabled() && button->isEnabled() && !bar->isVisible());
    dialog.close();
}

void tst_LoginDialog::typeChoiceBelowTheHead_data()
{
    // Both sign-in types are checked under both values of the edition, as the value decides which
    // background picture the head is measured from.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("edition");
    QTest::newRow("远程") << "radioButtonRemote" << "velmora";
    QTest::newRow("局域网") << "radioButtonLocalNet" << "velmora";
    QTest::newRow("远程, other edition") << "radioButtonRemote" << "";
    QTest::newRow("局域网, other edition") << "radioButtonLocalNet" << "";
}

void tst_LoginDialog::typeChoiceBelowTheHead()
{
    // In the program's sheets the sign-in type buttons stand wholly on the
    // white below the background's blue head, the avatar wholly on the blue,
    // and the login button within the frame.
    if (isChild())
        QSKIP("parent only");
    QFETCH(QString, name);
    QFETCH(QString, edition);
    const QString ini = ProgramFolder::filePath(QStringLiteral("version.ini"));
    {
        // The inner scope ends the QSettings object, which writes the file out before the look and
        // the dialog are made.
        QSettings version(ini, QSettings::IniFormat);
        version.setValue(QStringLiteral("version"), edition);
    }
    // Deletes the file on each way out, also when a failed check returns early, so later tests do
    // not find an edition set. It is declared before the look and the dialog and is therefore
    // destroyed after them.
    struct NoEdition
    {
        QString path;
        ~NoEdition() { QFile::remove(path); }
    } noEdition{ini};
    const TestSupport::ProgramLook look{QString()};
    QVERIFY(look.ok());
    LoginDialog dialog;
    dialog.show(false, false, Widget::Plain);
    // Waits until the window is on the screen, so that the positions below are those of the
    // finished layout.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *frame = child<QWidget>(&dialog, "widgetLoginMainFrame");
    // The head's edge: the picture's first row that is not blue, drawn
    // stretched over the frame.
    const QImage background(edition == QLatin1String("velmora") ? QStringLiteral(":/image/login_background.png")
                                                                 : QStringLiteral(":/Tesmira/8.png"));
    QVERIFY(!background.isNull());
    // Walks down the middle column while the colour equals that of the top pixel. The height check
    // ends the loop for a picture of one colour.
    int edge = 0;
    while (edge < background.height() && background.pixelColor(background.width() / 2, edge) == background.pixelColor(background.width() / 2, 0))
        ++edge;
    // Scales the edge from picture rows to frame rows. With an edge at row 160 of a picture 400
    // high and a frame 300 high, it is 160 * 300 / 400 = 120. Multiplying first keeps the integer
    // division from giving 0.
    const int headEdge = edge * frame->height() / background.height();
    auto *button = child<QRadioButton>(&dialog, name.toLatin1().constData());
    // Measured from the top of the frame, as the picture is stretched over the frame and not over
    // the dialog.
    const int top = button->mapTo(frame, QPoint(0, 0)).y();
    QVERIFY2(top >= headEdge + 2, qPrintable(QStringLiteral("%1 from %2, the head to %3").arg(name).arg(top).arg(headEdge)));
    auto *avatar = child<QPushButton>(&dialog, "pushButtonHead");
    // The avatar is checked just when it is visible; its lower edge may touch the head's edge but
    // not pass it.
    if (avatar->isVisible())
        QVERIFY(avatar->mapTo(frame, QPoint(0, avatar->height())).y() <= headEdge);
    auto *login = child<QPushButton>(&dialog, "pushButtonLogin");
    QVERIFY(login->mapTo(frame, QPoint(0, login->height())).y() <= frame->height());
    dialog.close();
}

void tst_LoginDialog::language_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("loginText");
    QTest::addColumn<QString>("qtCancel"); // Qt's own texts: "" for Chinese ones
    QTest::newRow("english") << "english" << "Login" << "Login" << "Cancel";
    // The setting is compared with its case: "English" is not "english" and gives the Chinese
    // texts.
    QTest::newRow("capital E stays Chinese") << "English" << QStringLiteral("登录界面") << QStringLiteral("登录") << "";
    QTest::newRow("chinese") << "chinese" << QStringLiteral("登录界面") << QStringLiteral("登录") << "";
}

void tst_LoginDialog::language()
{
    if (isChild())
        QSKIP("parent only");
    QFETCH(QString, setting);
    QFETCH(QString, title);
    QFETCH(QString, loginText);
    QFETCH(QString, qtCancel);
    if (!TestSupport::QtTexts::chineseInstalled())
        OSTREL_MISSING_TOOL("Qt's translations (qttranslations5-l10n) are not installed");
    // Set before the dialog is built, as the texts are checked straight after its construction.
    config()->setData(QStringLiteral("appLanguage"), setting);
    {
        const TestSupport::QtTexts qt;
        LoginDialog dialog;
        // Qt's own texts, of the file dialogs and standard buttons, in the same language.
        if (qtCancel.isEmpty()) {
            // An empty expected text stands for any Chinese one, so the test does not depend on
            // the exact wording in Qt's own translation.
            QTRY_VERIFY2(TestSupport::hasChinese(qt.cancel()), qPrintable(qt.cancel()));
            QTRY_VERIFY2(TestSupport::hasChinese(qt.save()), qPrintable(qt.save()));
        } else {
            QTRY_COMPARE(qt.cancel(), qtCancel);
        }
        QCOMPARE(dialog.windowTitle(), title);
        QCOMPARE(child<QPushButton>(&dialog, "pushButtonLogin")->text(), loginText);
        QCOMPARE(child<QRadioButton>(&dialog, "radioButtonLocalNet")->text(),
                 setting == QLatin1String("english") ? QStringLiteral("LAN") : QStringLiteral("局域网"));
    }
    // init() clears just the sign-in group, so this key is removed here, or the following tests
    // would run in this language.
    config()->removeKey(QStringLiteral("appLanguage"));
    // The translator goes with the dialog.
    QCOMPARE(QCoreApplication::translate("LoginDialog", "登录"), QStringLiteral("登录"));
}

void tst_LoginDialog::delegationReplacement()
{
    if (isChild())
        QSKIP("parent only");
    LoginDialog dialog;
    int logins = 0;
    auto *op = new CountingOperator(&dialog, &logins);
    QVERIFY(dialog.setLoginDelegation(op));
    QTest::ignoreMessage(QtWarningMsg, "LoginDialog::setLoginDelegation: the target delegation is same as original");
    // Giving the same operator again succeeds with a warning and must not delete it: the click
    // below still reaches it and counts one sign-in.
    QVERIFY(dialog.setLoginDelegation(op));
    child<QPushButton>(&dialog, "pushButtonLogin")->click();
    QCOMPARE(logins, 1);
    // Null is accepted and takes the delegation away. A sign-in after that just warns and returns.
    QVERIFY(dialog.setLoginDelegation(nullptr));
    QTest::ignoreMessage(QtWarningMsg, "LoginDialog::login: No delegation had been assigned to LoginDialog");
    dialog.login();
}

// Runs noKeyringChild in a child process whose session bus points nowhere.
void tst_LoginDialog::noKeyringRoad()
{
    if (isChild())
        QSKIP("parent only");
    // This variable hides the child() helper inside this function.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both values go into a copy of the environment, so the running test process keeps its own
    // session bus.
    env.insert(QStringLiteral("OSTREL_NO_KEYRING_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/ostrel-bus"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The argument names one test function, so QtTest runs that one along with initTestCase() and
    // init().
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("noKeyringChild")});
    QVERIFY(child.waitForFinished(90000));
    const QByteArray output = child.readAll();
    // The child's output is the failure message, as its own log would otherwise be lost.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    // A skipped test also ends with exit code 0, so the output must show that the test really ran
    // and passed. The spaces are those of QtTest's plain text log.
    QVERIFY2(output.contains("PASS   : tst_LoginDialog::noKeyringChild()"), output.constData());
}

void tst_LoginDialog::noKeyringChild()
{
    if (!isChild())
        QSKIP("runs in the child process of noKeyringRoad");
    // Proves that the changed bus address works; with a keyring in reach the checks below would
    // test the wrong road.
    QVERIFY(!signintest::keyringAvailable());

    // Remembering a password without a keyring: the user is told, nothing is kept.
    signintest::ModalAnswerer answerer;
    {
        LoginDialog dialog;
        // Asks for both remembering and automatic sign-in, so the false values read back below
        // come from the failed save and not from the form.
        fill(&dialog, QStringLiteral("nokeyring"), QStringLiteral("plain-secret"), true, true, 0);
        dialog.accept();
    }
    // The box is modal and would block accept(), so the answerer is created before the dialog and
    // confirms it. Exactly one box may appear.
    QCOMPARE(answerer.texts.size(), 1);
    QVERIFY(answerer.texts.first().contains(QStringLiteral("密钥环")));
    const QString group = QStringLiteral("LoginInfo/nokeyring");
    QVERIFY(stored(group, QStringLiteral("passWord")).toString().isEmpty());
    QCOMPARE(stored(group, QStringLiteral("isRememberPassword")).toBool(), false);
    QCOMPARE(stored(group, QStringLiteral("isAutoLogin")).toBool(), false);
    QVERIFY(!signintest::settingsText(m_dir).contains("plain-secret"));
    QVERIFY(!signintest::settingsText(m_dir).contains(QByteArray("plain-secret").toBase64()));

    // A legacy Base64 value still signs in once, and is then dropped.
    store(group, QStringLiteral("passWord"), QString::fromLatin1(QByteArray("legacy-pw").toBase64()));
    store(group, QStringLiteral("isRememberPassword"), true);
    {
        LoginDialog dialog;
        // Unlike the value in legacyBase64IsRewrittenProtected(), this one has no zero byte, so
        // the password runs to the end of the data. The user is in the list from the accept above.
        QCOMPARE(dialog.loginInfo().passWord(), QStringLiteral("legacy-pw"));
    }
    // With no keyring to move it to, the old value is emptied as soon as it has been read, so a
    // later start finds no password.
    QVERIFY(stored(group, QStringLiteral("passWord")).toString().isEmpty());
}

// The generated main function also takes test names as arguments, which noKeyringRoad() relies on.
QTEST_MAIN(tst_LoginDialog)
#include "tst_logindialog.moc"
