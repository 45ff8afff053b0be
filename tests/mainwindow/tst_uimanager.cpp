// The window switchboard: main window title and the per-account lock, the
// arguments and starts of the map and OPC programs, the empty device list,
// the screens opener and the error box.

#include "core/applicationconfigmanager.h"
#include "core/deviceinfo.h"
#include "mainwindow/mainwindow.h"
#include "platform/accountlock.h"
#include "signin/logindialog.h"
#include "mainwindow/uimanager.h"
#include "signin/usermanager.h"

#include "tests/signin/signintesthelpers.h"
#include "tests/support/fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// Sets only the two values these tests depend on; the rest keeps its defaults. In the OPC cases,
// statuses 1 and 3 count as online, while 0, 2 and -1 do not.
DeviceInfo device(const QString &sn, int status)
{
    DeviceInfo info;
    info.setDeviceSn(sn);
    info.setDeviceStatus(status);
    return info;
}

} // namespace

// Calls UIManager directly, without a server or a real sign-in, and checks what it opens, refuses
// or hands on. UIManager is one shared instance, so cleanup() removes the main window and the
// login dialog after each test, and tests that change a setting or install an opener put it back
// themselves. Message boxes are answered by a ModalAnswerer created before the call that may raise
// one; its recorded texts show which boxes appeared and how many.
class tst_UIManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void titleIsNameAndAccount_data();
    void titleIsNameAndAccount();
    void newSignInReplacesTheWindow();
    void heldAccountIsRefused();
    void opcArgument_data();
    void opcArgument();
    void mapArgument();
    void emptyDeviceList();
    void missingProgram();
    void programGetsItsArgument();
    void cloudConfigurationGoesToTheOpener();
    void errorBoxOpensAfterTheCallerReturns();

private:
    QString writeRecorder(const QString &name);
    // Holds the isolated settings and the recorder scripts with their output. It is removed
    // together with the test object, after the last test.
    QTemporaryDir m_dir;
};

void tst_UIManager::initTestCase()
{
    // As the program installs it.
    UserManager::instance()->setWindows(UIManager::instance());
    // Checked before isolate() is given the folder; a failure here stops the whole run.
    QVERIFY(m_dir.isValid());
    signintest::isolate(m_dir);
}

// Also closes the window's hold on its account, so that a later test does not find the account
// taken.
void tst_UIManager::cleanup()
{
    if (MainWindow *window = UIManager::instance()->mainWindow()) {
        // Must come before close(): showMainWindow() leaves this flag on, as
        // titleIsNameAndAccount() checks.
        window->setExitOnClose(false);
        window->close();
    }
    if (LoginDialog *dialog = UIManager::instance()->loginDialog())
        dialog->close();
    // Deletes what close() has only scheduled for deletion, so that no old window is left for the
    // next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_UIManager::titleIsNameAndAccount_data()
{
    QTest::addColumn<QString>("cellphone");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("title");
    // Both are filled in, and the cellphone number wins: "Ostrel" + "13800000000". An empty number
    // falls back to the email address.
    QTest::newRow("cellphone first") << "13800000000" << "a@b.com" << "Ostrel13800000000";
    QTest::newRow("email when no cellphone") << "" << "a@b.com" << "Ostrela@b.com";
}

void tst_UIManager::titleIsNameAndAccount()
{
    QFETCH(QString, cellphone);
    QFETCH(QString, email);
    QFETCH(QString, title);
    UserInfo user;
    user.setId(5);
    user.setCellphone(cellphone);
    user.setEmail(email);
    QVERIFY(UIManager::instance()->showMainWindow(user, MainWindow::Internet));
    MainWindow *window = UIManager::instance()->mainWindow();
    QCOMPARE(window->windowTitle(), title);
    QCOMPARE(window->userInfo().account(), user.account());
    QVERIFY(window->isExitOnClose());
    // The lock goes by the account text and is held while the window is open.
    QVERIFY(AccountLock::isHeld(user.account()));
}

void tst_UIManager::newSignInReplacesTheWindow()
{
    UserInfo user;
    user.setId(1);
    user.setCellphone(QStringLiteral("same"));
    QVERIFY(UIManager::instance()->showMainWindow(user, MainWindow::LAN));
    // QPointer turns null when the window is destroyed, which is how the wait below notices that
    // it is gone.
    QPointer<MainWindow> first = UIManager::instance()->mainWindow();
    // The same account signing in again in this instance replaces its window.
    QVERIFY(UIManager::instance()->showMainWindow(user, MainWindow::Internet));
    // The old window may be deleted later from the event loop, so this has to wait.
    QTRY_VERIFY(!first);
    QCOMPARE(UIManager::instance()->mainWindow()->type(), MainWindow::Internet);
    // Checked after the old window is gone: its end must not release the lock that the new window
    // now relies on.
    QVERIFY(AccountLock::isHeld(QStringLiteral("same")));
    // 7 is no known window type; the call has to return false.
    QVERIFY(!UIManager::instance()->showMainWindow(user, MainWindow::Type(7)));
}

void tst_UIManager::heldAccountIsRefused()
{
    // Stands in for a second running program that has the account open. The lock refuses a second
    // holder even within one process.
    AccountLock other(QStringLiteral("held"));
    QVERIFY(other.tryLock());
    UserInfo user;
    user.setId(1);
    user.setCellphone(QStringLiteral("held"));
    UIManager::instance()->showLoginDialog(false);
    QPointer<LoginDialog> dialog = UIManager::instance()->loginDialog();
    signintest::ModalAnswerer answerer;
    // The answerer above must already exist, because the box is shown before this call returns.
    QVERIFY(!UIManager::instance()->showMainWindow(user, MainWindow::LAN));
    QCOMPARE(answerer.texts, QStringList{QStringLiteral("您的账户已在本机登录，请勿重复登录！")});
    QVERIFY(!UIManager::instance()->mainWindow());
    // The refusal replaces the login dialog: the old one goes away and UIManager has a new one, so
    // the user can try another account.
    QTRY_VERIFY(!dialog);
    QVERIFY(UIManager::instance()->loginDialog());
    other.unlock();
    // Free again once the other holder lets go, so the refused sign-in has left no lock of its own
    // behind.
    QVERIFY(!AccountLock::isHeld(QStringLiteral("held")));
}

void tst_UIManager::opcArgument_data()
{
    QTest::addColumn<QList<DeviceInfo>>("devices");
    QTest::addColumn<QString>("argument");
    // B has status 0 and is dropped, and the remaining serials are joined with a comma and no
    // space, giving "A,C".
    QTest::newRow("first and third online")
        << QList<DeviceInfo>{device("A", 1), device("B", 0), device("C", 3)} << "A,C";
    QTest::newRow("first online only") << QList<DeviceInfo>{device("A", 1), device("B", 2)} << "A";
    // With nobody online the argument is an empty string.
    QTest::newRow("none online") << QList<DeviceInfo>{device("A", -1)} << "";
}

void tst_UIManager::opcArgument()
{
    QFETCH(QList<DeviceInfo>, devices);
    QFETCH(QString, argument);
    QCOMPARE(UIManager::opcArgument(devices), argument);
}

// Unlike the OPC argument, the map gets offline devices too: S2 with status 0 is still in the
// list. The layout is one "data" object holding a "list" array.
void tst_UIManager::mapArgument()
{
    const QString text = UIManager::mapArgument({device("S1", 1), device("S2", 0)});
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    QVERIFY(doc.isObject());
    QCOMPARE(doc.object().keys(), QStringList{QStringLiteral("data")});
    const QJsonArray list = doc.object().value("data").toObject().value("list").toArray();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).toObject().value("deviceSn").toString(), QStringLiteral("S1"));
    QCOMPARE(list.at(1).toObject().value("deviceStatus").toInt(), 0);
    // These keys are present although device() never set them.
    QVERIFY(list.at(0).toObject().contains("objectName"));
    QVERIFY(list.at(0).toObject().contains("warningNum"));
    // Indented layout.
    QVERIFY(text.contains(QLatin1Char('\n')));
}

// An empty list is refused before any program is started. Each of the two calls shows its own box
// with the same text.
void tst_UIManager::emptyDeviceList()
{
    signintest::ModalAnswerer answerer;
    QVERIFY(!UIManager::instance()->showMap({}));
    QVERIFY(!UIManager::instance()->showOPC({}));
    QCOMPARE(answerer.texts, QStringList({QStringLiteral("未指定设备"), QStringLiteral("未指定设备")}));
}

void tst_UIManager::missingProgram()
{
    // Points the setting at a file that does not exist; removing the key at the end returns to the
    // default.
    ApplicationConfigManager::instance()->setData(QStringLiteral("mapProgram"), QStringLiteral("map/none-such.exe"));
    signintest::ModalAnswerer answerer;
    QVERIFY(!UIManager::instance()->showMap({device("A", 1)}));
    QCOMPARE(answerer.texts.size(), 1);
    // Only the beginning of the message is fixed here.
    QVERIFY(answerer.texts.first().startsWith(QStringLiteral("地图插件缺失")));
    ApplicationConfigManager::instance()->removeKey(QStringLiteral("mapProgram"));
}

// Writes a shell script that stands in for the external program and records its arguments in
// "<name>.args". Returns the script's path, or an empty string if it cannot be written.
QString tst_UIManager::writeRecorder(const QString &name)
{
    const QString out = m_dir.filePath(name + QStringLiteral(".args"));
    const QString path = m_dir.filePath(name);
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return QString();
    // Each argument is followed by a line "--", so one argument with spaces can be told from
    // several. The output is written to a ".tmp" file and then renamed, so ".args" appears only
    // when it is complete.
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done > \"" + out.toUtf8() + ".tmp\"\nmv \""
                 + out.toUtf8() + ".tmp\" \"" + out.toUtf8() + "\"\n");
    // Closed before use, since a system may refuse to run a file that is still open for writing.
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return path;
}

void tst_UIManager::programGetsItsArgument()
{
    // Arguments go as a list, never through a shell.
    const QString opc = writeRecorder(QStringLiteral("opc-recorder"));
    ApplicationConfigManager::instance()->setData(QStringLiteral("opcProgram"), opc);
    QVERIFY(UIManager::instance()->showOPC({device("A;rm -rf x", 1), device("B", 0), device("C$(id)", 3)}));
    QFile out(opc + QStringLiteral(".args"));
    // The program runs on its own, so its output appears some time after showOPC() returns.
    QTRY_VERIFY(out.exists());
    QVERIFY(out.open(QIODevice::ReadOnly));
    // A single "--" proves a single argument. B is offline and missing, and ";" and "$(id)" arrive
    // as plain text.
    QCOMPARE(out.readAll(), QByteArray("A;rm -rf x,C$(id)\n--\n"));
    ApplicationConfigManager::instance()->removeKey(QStringLiteral("opcProgram"));
}

void tst_UIManager::cloudConfigurationGoesToTheOpener()
{
    // "QX" serials take no tunnel slot.
    const QStringList serials{QStringLiteral("QX01"), QStringLiteral("QX02")};
    {
        // Not installed yet: one warning, however often it is asked.
        TestSupport::LogCapture log;
        UIManager::instance()->showCloudConfiguration(serials);
        UIManager::instance()->showCloudConfiguration(serials);
        int warnings = 0;
        for (const QString &line : log.lines())
            warnings += line.contains(QLatin1String("No screens layer is installed")) ? 1 : 0;
        QCOMPARE(warnings, 1);
    }
    QList<QStringList> opened;
    // The opener refers to the local list, so it is taken out again before the function ends.
    UIManager::instance()->setCloudConfigurationOpener([&opened](const QStringList &list) { opened.append(list); });
    UIManager::instance()->showCloudConfiguration(serials);
    UIManager::instance()->showCloudConfiguration({});
    UIManager::instance()->setCloudConfigurationOpener(nullptr);
    // One entry only: the call with an empty list does not reach the opener.
    QCOMPARE(opened, QList<QStringList>{serials});
}

void tst_UIManager::errorBoxOpensAfterTheCallerReturns()
{
    signintest::ModalAnswerer answerer;
    UIManager::instance()->showError(QStringLiteral("first"));
    // The caller (a finishing request) is never held by the box.
    QVERIFY(!QApplication::activeModalWidget());
    // One box at a time: what comes while one is up is dropped.
    UIManager::instance()->showError(QStringLiteral("second"));
    QTRY_COMPARE(answerer.texts, QStringList{QStringLiteral("first")});
    // Gives a wrongly queued second box time to appear before the texts are compared again.
    QTest::qWait(50);
    QCOMPARE(answerer.texts, QStringList{QStringLiteral("first")});
    // Once it is closed, the next error shows again.
    UIManager::instance()->showError(QStringLiteral("third"));
    QTRY_COMPARE(answerer.texts, QStringList({QStringLiteral("first"), QStringLiteral("third")}));
}

QTEST_MAIN(tst_UIManager)
#include "tst_uimanager.moc"
