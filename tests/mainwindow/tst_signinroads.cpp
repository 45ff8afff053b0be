// From the sign-in dialog to the main windows: a LAN sign-in opens the LAN
// window over the program folder's GB2312 "LocalNet.ini" and a LAN add writes
// the file; a cloud sign-in to the local cloud server opens the cloud window
// with the account's devices, its group view, the alarm page following the
// tree and a batch share that opens the QR code window; a registration from
// the dialog of another, remembered account comes back to a dialog that signs
// the new account in.

#include "cloud/clientrequest.h"
#include "core/applicationconfigmanager.h"
#include "core/ostrelconfiguremanager.h"
#include "core/programfolder.h"
#include "devices/devicemanager.h"
#include "devicetree/adddevicedialog.h"
#include "devicetree/alarmtreewidget.h"
#include "devicetree/devicetreeitem.h"
#include "devicetree/devicetreewidget.h"
#include "devicetree/treegroupitem.h"
#include "mainwindow/internetmainwindow.h"
#include "mainwindow/lanmainwindow.h"
#include "mainwindow/qrcodewidget.h"
#include "mainwindow/uimanager.h"
#include "platform/qrcode.h"
#include "signin/logindialog.h"
#include "signin/loginoperator.h"
#include "signin/usermanager.h"

#include "tests/signin/signintesthelpers.h"
#include "tests/support/cloudaccount.h"
#include "tests/support/cloudserver.h"
#include "tests/support/waits.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>
#include <QTextCodec>
#include <QToolButton>
#include <QAction>
#include <QLineEdit>
#include <QStackedWidget>

using TestSupport::StateWaitMs;

// Drives whole user journeys through the real dialogs and main windows, against files in the
// program folder and a cloud server run inside the test. The tests share one process, so the
// singletons (UIManager, UserManager, DeviceManager) and m_server carry state from one to the
// next. initTestCase() wires them together once, and cleanup() takes the windows and the sign-in
// down after each test and each data row. A test scripts its replies first, then signs in through
// loginDialog(), then checks what the opened window shows.
class tst_SignInRoads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void lanSignInListsTheFileAndAddWritesIt();
    void cloudSignInListsTheAccountsDevices_data();
    void cloudSignInListsTheAccountsDevices();
    void registeringFromARememberedAccountSignsTheNewOneIn();

private:
    LoginDialog *loginDialog(const QString &user, const QString &password, int type);
    QStringList sortedNames(TreeWidget *tree) const;

    // Belongs to the test object, so it outlives the single tests. Handlers registered on it must
    // not refer to a test's local variables.
    CloudServer m_server;
};

void tst_SignInRoads::initTestCase()
{
    signintest::isolate();
    OstrelConfigureManager::instance()->setApiMode(2);
    // The server has to listen before baseUrl() is handed to the client below. If this check
    // fails, Qt Test runs none of the test functions.
    QVERIFY(m_server.listen());
    ClientRequest::setHostName(m_server.baseUrl());
    // As the program connects them.
    UserManager::instance()->setWindows(UIManager::instance());
    // The batch share test needs this connection to get its QR code window. UIManager is only the
    // context object here: the connection ends when it is destroyed.
    connect(DeviceManager::instance(), &DeviceManager::qrCodeWindowRequested, UIManager::instance(),
            &QRCodeWidget::open);
    TestSupport::Fixture::instance()->writeProgramIni("version.ini", {{"version", "velmora"}});
}

// Runs after failed tests too, so each step first checks that there is something to close.
void tst_SignInRoads::cleanup()
{
    // topLevelWidgets() returns its own list, so closing windows inside the loop does not disturb
    // the iteration.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QRCodeWidget *>(w) || qobject_cast<AddDeviceDialog *>(w))
            w->close();
    }
    // Skipped when a test stopped before anyone was signed in.
    if (UserManager::instance()->currentUser().isValid())
        UserManager::instance()->logout(false);
    if (MainWindow *window = UIManager::instance()->mainWindow()) {
        // A main window opens with this flag set. It must be cleared before close(), or closing
        // the window could end the test run.
        window->setExitOnClose(false);
        window->close();
    }
    if (LoginDialog *dialog = UIManager::instance()->loginDialog())
        dialog->close();
    // Widgets released with deleteLater() may stay alive here, because processEvents() alone does
    // not promise to deliver DeferredDelete events. A null receiver means all objects, so the next
    // test does not start beside the old windows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Opens the dialog through UIManager, so that it is the same one UIManager hands out later, and
// fills it without signing in. The tests pass type 1 for LAN and 0 for the cloud. The caller does
// not own the result; cleanup() closes it.
LoginDialog *tst_SignInRoads::loginDialog(const QString &user, const QString &password, int type)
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

// Rows that are not DeviceTreeItem are left out, so the result stays the same when group rows are
// present. Sorting makes the comparison independent of the row order and goes by character code:
// "泵房" (U+6CF5) comes before "车间一号" (U+8F66).
QStringList tst_SignInRoads::sortedNames(TreeWidget *tree) const
{
    QStringList names;
    for (TreeItem *row : tree->getItems()) {
        if (auto *device = qobject_cast<DeviceTreeItem *>(row))
            names << device->getDeviceInfo()->deviceName();
    }
    names.sort();
    return names;
}

void tst_SignInRoads::lanSignInListsTheFileAndAddWritesIt()
{
    const QString path = ProgramFolder::filePath(QStringLiteral("LocalNet.ini"));
    {
        // The inner block destroys the QFile, which flushes and closes it before the sign-in reads
        // the path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Each line maps an address to a device name. The names go out as GB2312 bytes, not as
        // UTF-8.
        file.write(QTextCodec::codecForName("GB2312")->fromUnicode(
            QStringLiteral("[General]\n192.168.1.9=泵房\n192.168.1.10=车间一号\n")));
    }
    QString user;
    QString password;
    LoginOperatorImp::lanAccount(&user, &password);
    // click() runs its handlers before it returns, and the window is checked right after without
    // waiting: the LAN sign-in has to finish within the click.
    loginDialog(user, password, 1)->findChild<QPushButton *>(QStringLiteral("pushButtonLogin"))->click();

    auto *window = qobject_cast<LANMainWindow *>(UIManager::instance()->mainWindow());
    QVERIFY(window);
    QVERIFY(window->isVisible());
    TreeWidget *tree = window->form().treeWidgetDeviceList;
    QCOMPARE(sortedNames(tree), (QStringList{QStringLiteral("泵房"), QStringLiteral("车间一号")}));
    // Rows are found by address here, while the cloud test finds them by serial number.
    QVERIFY(tree->findItem(QStringLiteral("192.168.1.10")));

    QTest::mouseClick(window->form().pushButtonAddDevice, Qt::LeftButton);
    auto *add = window->findChild<AddDeviceDialog *>();
    QVERIFY(add && add->isVisible());
    // The small "a" is deliberate: the name is expected back as "配电 A" in the file. The address
    // goes in through the PIN setter.
    add->setSerialNumber(QStringLiteral("配电 a"));
    add->setPIN(QStringLiteral("192.168.1.20"));
    // Emits the dialog's signal directly instead of pressing its button, so only what is connected
    // to the signal is tested.
    emit add->confirmed();
    QVERIFY(tree->findItem(QStringLiteral("192.168.1.20")));

    QSettings ini(path, QSettings::IniFormat);
    // The codec must be set before the first read, otherwise the GB2312 names are not decoded
    // correctly. Keys under [General] are read without a group prefix.
    ini.setIniCodec("GB2312");
    QCOMPARE(ini.value(QStringLiteral("192.168.1.20")).toString(), QStringLiteral("配电 A"));
    QCOMPARE(ini.value(QStringLiteral("192.168.1.9")).toString(), QStringLiteral("泵房"));
    // Two lines from the start plus the added one: the add keeps the old entries and leaves no
    // extra top-level key.
    QCOMPARE(ini.childKeys().size(), 3);
}

void tst_SignInRoads::cloudSignInListsTheAccountsDevices_data()
{
    // The group list may come after the first page of devices (a slow
    // moment): their rows are placed in their groups at a later poll. First,
    // while no group is known yet from an earlier sign-in.
    QTest::addColumn<int>("groupDelayMs");
    QTest::newRow("groups after the devices") << 2000;
    // A delay of 0 answers at once. This row runs second, in a process that has already signed in
    // to the same account.
    QTest::newRow("groups as they come") << 0;
}

// The replies are all registered before login(), because the sign-in starts the requests. The
// later stages build on the earlier ones: the grouping needs the listed devices, and the share
// needs the tree and its group view.
void tst_SignInRoads::cloudSignInListsTheAccountsDevices()
{
    QFETCH(int, groupDelayMs);
    ApplicationConfigManager::instance()->setOfflineMode(false);
    m_server.setReply(QStringLiteral("inter/userLogin"),
                      CloudReply::ok2(QJsonObject{{"id", 9}, {"nickname", "李工"}, {"cellphone", "13800000009"},
                                                  {"email", ""}, {"token", "tok-9"}}));
    QJsonArray devices;
    const QList<QPair<QString, int>> panels{{"SN11", 1}, {"SN12", 1}, {"SN13", 2}};
    for (const auto &p : panels)
        devices.append(QJsonObject{{"sn", p.first}, {"name", "Panel " + p.first}, {"status", 1},
                                   {"groupId", p.second}, {"bindStatus", 1}});
    // Page 0 carries all three devices and later pages are empty, which marks the end of the list.
    // The array is captured by value because the handler stays in m_server after this function
    // returns.
    m_server.setHandler(QStringLiteral("inter/listDevice"), [devices](const CloudRequest &r) {
        return CloudReply::ok2(QJsonObject{{"list", r.fields.value("page").toInt() == 0 ? devices : QJsonArray()}});
    });
    CloudReply groups = CloudReply::ok2(QJsonObject{
        {"list", QJsonArray{QJsonObject{{"id", 1}, {"name", "车间"}}, QJsonObject{{"id", 2}, {"name", "仓库"}}}}});
    groups.delayMs = groupDelayMs;
    m_server.setReply(QStringLiteral("inter/listGroup"), groups);
    // Echoes the requested serials, so the decoded picture later shows which devices the client
    // asked to share.
    m_server.setHandler(QStringLiteral("inter/getQr"), [](const CloudRequest &r) {
        return CloudReply::ok2(QJsonObject{{"qr", "SHARE-" + r.fields.value("snList")}});
    });

    loginDialog(QStringLiteral("13800000009"), QStringLiteral("pw"), 0)->login();
    // The reply comes over the network, so the window appears some time after login() returns.
    // StateWaitMs is only the upper limit; the wait ends as soon as the condition holds.
    QTRY_VERIFY_WITH_TIMEOUT(UIManager::instance()->mainWindow(), StateWaitMs);
    auto *window = qobject_cast<InternetMainWindow *>(UIManager::instance()->mainWindow());
    QVERIFY(window);
    const InternetMainWindow::Form &ui = window->form();
    QCOMPARE(ui.lineEditNickName->text(), QStringLiteral("李工"));
    DeviceTreeWidget *tree = ui.treeWidgetDeviceList;
    QTRY_COMPARE_WITH_TIMEOUT(sortedNames(tree), (QStringList{"Panel SN11", "Panel SN12", "Panel SN13"}), StateWaitMs);

    // Group view: the rows under their groups' rows.
    QTest::mouseClick(ui.buttonGroup, Qt::LeftButton);
    QVERIFY(tree->isGroupable());
    QTRY_VERIFY_WITH_TIMEOUT(tree->group(QStringLiteral("车间")) && tree->group(QStringLiteral("仓库")), StateWaitMs);
    // The QTRY macros evaluate their expression again on each attempt, so the row is looked up
    // afresh every time and not kept from before a rebuild of the tree.
    const auto groupOf = [tree](const char *sn) { return tree->groupNameOf(tree->findItem(QString::fromLatin1(sn))); };
    // A group's row can exist before its devices are moved into it, hence a separate wait. SN13
    // has groupId 2, which is "仓库"; SN11 has groupId 1, which is "车间".
    QTRY_COMPARE_WITH_TIMEOUT(groupOf("SN13"), QStringLiteral("仓库"), StateWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(groupOf("SN11"), QStringLiteral("车间"), StateWaitMs);

    // The alarm page follows every device of the tree.
    QStringList sns = ui.treeWidgetViewList->deviceSns();
    sns.sort();
    QCOMPARE(sns, (QStringList{"SN11", "SN12", "SN13"}));
    QTest::mouseClick(ui.buttonView, Qt::LeftButton);
    QCOMPARE(ui.stackedWidget->currentWidget(), ui.pageView);
    QVERIFY(ui.treeWidgetViewList->isMonitoring());

    // Batch share of two checked devices opens the QR code window with the cloud's code.
    QTest::mouseClick(ui.buttonBatchOperator, Qt::LeftButton);
    QVERIFY(tree->isCheckMode());
    // The two devices are in different groups, and SN12 stays unchecked, so it must not turn up in
    // the code.
    tree->findItem(QStringLiteral("SN11"))->setChecked(true);
    tree->findItem(QStringLiteral("SN13"))->setChecked(true);
    ui.actionShareChecked->trigger();
    QRCodeWidget *qr = nullptr;
    // The window is found by its title, which carries the number of checked devices, here 2.
    const auto shareWindow = [] { return qobject_cast<QRCodeWidget *>(Widget::findWidget("分享设备(2个)", "QRCodeWidget")); };
    // The assignment inside the condition keeps the pointer of the attempt that succeeded.
    QTRY_VERIFY_WITH_TIMEOUT((qr = shareWindow()), StateWaitMs);
    // Reads the code back from the picture on the label, so the drawing is tested along with the
    // text.
    const QString text = QRCode::decodeImage(qr->labelQRCodeImage()->pixmap(Qt::ReturnByValue).toImage());
    // The order of the serials is not part of the contract; both are accepted.
    QVERIFY(text == "SHARE-SN11,SN13" || text == "SHARE-SN13,SN11");
}

// Follows one user through three dialogs: the filled sign-in dialog, the registration form it
// opens, and the sign-in dialog that comes back. The old account has both check boxes set, so that
// anything carried over would show.
void tst_SignInRoads::registeringFromARememberedAccountSignsTheNewOneIn()
{
    ApplicationConfigManager::instance()->setOfflineMode(false);
    CloudAccount *account = CloudAccount::of(&m_server);
    account->answerAll();
    account->setUser(QStringLiteral("13800000001"), QStringLiteral("old-secret"), QStringLiteral("王工"));
    QStringList errors;
    ClientRequest::setErrorDelegate([&errors](const QString &text) { errors << text; });
    // The delegate holds a reference to the local list. The guard removes it on each way out,
    // including the early return of a failed check, and runs before the list is destroyed.
    auto restore = qScopeGuard([] { ClientRequest::setErrorDelegate(nullptr); });

    // The dialog as it comes up for a remembered account.
    LoginDialog *login = loginDialog(QStringLiteral("13800000001"), QStringLiteral("old-secret"), 0);
    // Starts from the dialog's own values, so that setting the two choices does not wipe the
    // account and password.
    LoginInfo remembered = login->loginInfo();
    remembered.setRememberPassword(true);
    remembered.setAutoLogin(true);
    login->setLoginInfo(remembered);

    QTest::mouseClick(login->findChild<QPushButton *>(QStringLiteral("pushButtonRegister")), Qt::LeftButton);
    QWidget *form = UIManager::instance()->registerDialog();
    QVERIFY(form && form->isVisible());
    auto edit = [form](const char *name) { return form->findChild<QLineEdit *>(QString::fromLatin1(name)); };
    edit("lineEditNickName")->setText(QStringLiteral("新用户"));
    edit("lineEditPhoneOrEmail")->setText(QStringLiteral("13900000002"));
    QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("pushButtonSendVerification")), Qt::LeftButton);
    // The code is typed only after the server has received exactly one request for it.
    QTRY_COMPARE_WITH_TIMEOUT(account->codeRequests().size(), 1, StateWaitMs);
    edit("lineEditVerificationCode")->setText(QString::fromLatin1(CloudAccount::VerificationCode));
    edit("lineEditPassword")->setText(QStringLiteral("new_pass1"));
    edit("lineEditPasswordConfirm")->setText(QStringLiteral("new_pass1"));
    form->findChild<QCheckBox *>(QStringLiteral("checkBoxReadAgreement"))->setChecked(true);
    // The answerer has to be in place before the click, since a modal box would otherwise wait for
    // a user.
    TestSupport::ModalAnswerer answers;
    TestSupport::BoxPtr box = answers.acceptBox();
    QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("pushButtonRegister")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(box->seen, StateWaitMs);
    QCOMPARE(box->text, QStringLiteral("注册成功"));
    QTRY_VERIFY_WITH_TIMEOUT(!UIManager::instance()->registerDialog(), StateWaitMs);
    QVERIFY(errors.isEmpty());

    // The new account, with nothing of the old one's password or choices.
    login = UIManager::instance()->loginDialog();
    // The dialog is fetched again because the earlier pointer may belong to one that is already
    // closed.
    QVERIFY(login && login->isVisible());
    auto *name = login->findChild<QLineEdit *>(QStringLiteral("lineEditUserName"));
    auto *password = login->findChild<QLineEdit *>(QStringLiteral("lineEditPassword"));
    QCOMPARE(name->text(), QStringLiteral("13900000002"));
    QCOMPARE(password->text(), QString());
    QVERIFY(!login->findChild<QCheckBox *>(QStringLiteral("checkBoxRememberPassword"))->isChecked());
    QVERIFY(!login->findChild<QCheckBox *>(QStringLiteral("checkBoxAutoLogin"))->isChecked());

    // Its own password signs it in.
    password->setText(QStringLiteral("new_pass1"));
    QTest::mouseClick(login->findChild<QPushButton *>(QStringLiteral("pushButtonLogin")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(UIManager::instance()->mainWindow(), StateWaitMs);
    QVERIFY(errors.isEmpty());
    // account() yields the cellphone number when there is one, so the registered number is
    // expected.
    QCOMPARE(UserManager::instance()->currentUser().account(), QStringLiteral("13900000002"));
}

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT class
// is declared in this source file.
QTEST_MAIN(tst_SignInRoads)
#include "tst_signinroads.moc"
