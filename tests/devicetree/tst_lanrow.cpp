// The LAN row against a panel's transfer port (port 12345 on a loopback
// address of this test's own): its form and actions, the connection test,
// the project fetch through its hook (the thread goes on finished(), not on
// its last signal), the LAN tool started as a recording stand-in, and the
// direct remote view.

#include "tests/support/fixture.h"
#include "tests/support/guitest.h"
#include "tests/support/lanpanelpeer.h"

#include "core/applicationconfigmanager.h"
#include "devicetree/devicerowhooks.h"
#include "devicetree/deviceitemfactory.h"
#include "devicetree/devicetreeitem.h"
#include "devicetree/landevicetreeitem.h"
#include "devicetree/rowforms.h"
#include "devicetree/treewidget.h"
#include "tunnel/vnctunnelconnect.h"

#include <atomic>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>

// Drives a LAN row through its form's actions and watches what comes out at the other end:
// connections and bytes at a listening peer, calls logged by the hooks, or the arguments a started
// program wrote to a file. The peer and the hooks are set up once for the whole run, while the
// tree, the hook log and version.ini are renewed before each test. The fetch runs in a thread that
// the test holds open, so the time between its last signal and its end can be examined.
static const TestSupport::Fixture fixture;

// What the hooks were called with, in order. Tests compare the whole list, so an extra call fails
// them as well as a missing one.
static QStringList g_hooks;

namespace {

// The peer listens on kPanel only; kNobody is the address where a connection is expected to fail.
const char *const kPanel = "127.0.0.71";
const char *const kNobody = "127.0.0.72";

// The project fetch as the transfer layer runs it: connects to the panel,
// sends its request, reports, then holds until released.
class FetchThread : public QThread
{
    Q_OBJECT
public:
    FetchThread(const QString &address, quint16 port, QObject *parent)
        : QThread(parent)
        , m_address(address)
        , m_port(port)
    {
    }
    // Keeps run() alive after its last signal until a test releases it. The wait there is limited
    // to five seconds, so a test that never releases does not hang.
    QSemaphore release;
    // Set before sendFinish: the thread may finish before a spy is made.
    std::atomic<bool> finished{false};

signals:
    void sendSuccess();
    void sendFinish();

protected:
    void run() override
    {
        // Created inside run() because a socket must be used in the thread it lives in. There is
        // no event loop here, hence the blocking waits; without waitForBytesWritten the request
        // could still be in the buffer when the socket is destroyed.
        QTcpSocket socket;
        socket.connectToHost(m_address, m_port);
        if (socket.waitForConnected(3000)) {
            socket.write("GET PROJECT");
            socket.waitForBytesWritten(3000);
            emit sendSuccess();
        }
        // Reached with or without a connection: a failed one skips sendSuccess but still sends
        // sendFinish. That difference is what projectFetchWithoutPanel relies on.
        finished = true;
        emit sendFinish();
        release.tryAcquire(1, 5000);
    }

private:
    QString m_address;
    quint16 m_port;
};

// Turns null when the thread object is deleted, which is how the tests see the deletion.
QPointer<FetchThread> g_fetch;

DeviceInfo panel(const QString &address, const QString &name)
{
    DeviceInfo d;
    d.setIpAddress(address);
    d.setDeviceName(name);
    return d;
}

} // namespace

class TestLanRow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void form();
    void connectionTest_data();
    void connectionTest();
    void projectFetch();
    void projectFetchWithoutPanel();
    void lanTool_data();
    void lanTool();
    void directRemoteView();
    void missingViewerIsNamed();

private:
    LANDeviceTreeItem *place(const QString &address, const QString &name = "Panel");

    // Shared by all tests, so its connection count keeps growing; tests compare it with a value
    // taken beforehand.
    LanPanelPeer m_peer;
    std::unique_ptr<TreeWidget> m_tree;
    QTemporaryDir m_dir;
};

void TestLanRow::initTestCase()
{
    // A failure here makes QtTest skip all the test functions.
    QVERIFY2(m_peer.listen(QHostAddress(kPanel)), "127.0.0.71:12345 is taken");
    QCOMPARE(m_peer.port(), quint16(12345));
    DeviceRowHooks::setCloudConfigurationOpener([](const QStringList &keys) { g_hooks << "opener:" + keys.join(','); });
    // Logs only whether a folder was given, not its path. The port arrives as text and is turned
    // into a number for the thread.
    DeviceRowHooks::setLanProjectFetchFactory(
        [](const QString &address, const QString &port, const QString &folder, QObject *parent) -> QThread * {
            g_hooks << QStringLiteral("fetch:%1:%2:%3").arg(address, port, folder.isEmpty() ? "no folder" : "folder");
            auto *thread = new FetchThread(address, quint16(port.toUInt()), parent);
            g_fetch = thread;
            return thread;
        });
}

void TestLanRow::init()
{
    g_hooks.clear();
    // Written before each test, since connectionTest leaves a version.ini with other values.
    fixture.writeProgramIni("version.ini", {{"version", "velmora"}});
    m_tree.reset(new TreeWidget);
}

void TestLanRow::cleanup()
{
    // A test that failed early may leave its thread waiting on the semaphore, so it is released
    // before the wait. The event loop then runs briefly for what the thread queued, and deferred
    // deletions are sent explicitly, so nothing reaches into the next test.
    m_tree.reset();
    if (g_fetch) {
        g_fetch->release.release();
        g_fetch->wait(5000);
    }
    QTest::qWait(20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Gives null when the factory or the tree returns something other than a LAN row.
LANDeviceTreeItem *TestLanRow::place(const QString &address, const QString &name)
{
    return qobject_cast<LANDeviceTreeItem *>(
        m_tree->addItem(DeviceItemFactory::createDeviceItem("lan", panel(address, name))));
}

void TestLanRow::form()
{
    LANDeviceTreeItem *row = place(kPanel, "Line 3");
    QVERIFY(row && row->form());
    QCOMPARE(row->key(), QString(kPanel));
    QCOMPARE(row->form()->labelDeviceName->text(), QString("Line 3"));
    QCOMPARE(row->form()->labelIPAddress->text(), QString(kPanel));
    QStringList names;
    for (QAction *a : row->actions())
        names << a->objectName();
    QCOMPARE(names, (QStringList{"actionShowDeviceInfo", "actionShowVNC", "actionConfig", "actionUpDownload"}));
    // A record of the same address renames the row; another address is ignored.
    row->updateItemInfo(panel(kPanel, "Line 4"));
    QCOMPARE(row->form()->labelDeviceName->text(), QString("Line 4"));
    row->updateItemInfo(panel("127.0.0.99", "Other"));
    QCOMPARE(row->form()->labelDeviceName->text(), QString("Line 4"));
}

void TestLanRow::connectionTest_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("custom");
    QTest::addColumn<bool>("reached");
    QTest::addColumn<bool>("box");
    QTest::newRow("panel answers") << kPanel << "" << true << false;
    // The success box is expected only with the custom value and a panel that answers; the other
    // two rows must pass without one.
    QTest::newRow("panel answers, custom edition") << kPanel << "pilvo" << true << true;
    QTest::newRow("nobody there") << kNobody << "pilvo" << false << false;
}

void TestLanRow::connectionTest()
{
    QFETCH(QString, address);
    QFETCH(QString, custom);
    QFETCH(bool, reached);
    QFETCH(bool, box);
    QVariantMap version{{"version", "velmora"}};
    if (!custom.isEmpty())
        version.insert("lan/costom", custom);
    fixture.writeProgramIni("version.ini", version);
    LANDeviceTreeItem *row = place(address);
    // Starts as the opposite of the expected result, so the later comparison proves that the
    // action changed it.
    row->form()->toolButtonShow->setEnabled(!reached);
    const int before = m_peer.connectionCount();
    TestSupport::ModalAnswerer answers;
    TestSupport::BoxPtr shown;
    // Armed before the trigger, because a modal box would keep trigger() from returning until it
    // is answered.
    if (box)
        shown = answers.acceptBox();
    row->form()->actionShowDeviceInfo->trigger();
    QVERIFY(answers.wait());
    if (box)
        QCOMPARE(shown->text, QString("测试连接成功"));
    QCOMPARE(row->form()->toolButtonShow->isEnabled(), reached);
    QTRY_COMPARE(m_peer.connectionCount(), before + (reached ? 1 : 0));
    // The test only connects: nothing is sent, and the connection is closed.
    if (reached) {
        QCOMPARE(m_peer.received().last(), QByteArray());
        QTRY_COMPARE(m_peer.openCount(), 0);
    }
}

void TestLanRow::projectFetch()
{
    LANDeviceTreeItem *row = place(kPanel);
    const int before = m_peer.connectionCount();
    row->form()->actionConfig->trigger();
    QVERIFY(g_fetch);
    QPointer<FetchThread> thread = g_fetch;
    // The limit leaves room for the thread's own waits of up to three seconds each.
    QTRY_VERIFY_WITH_TIMEOUT(thread->finished, 15000);
    // The panel got the request, the screens open for its address.
    QTRY_COMPARE(m_peer.connectionCount(), before + 1);
    QTRY_COMPARE(m_peer.received().last(), QByteArray("GET PROJECT"));
    QTRY_COMPARE(g_hooks, (QStringList{QStringLiteral("fetch:%1:12345:folder").arg(kPanel), QStringLiteral("opener:%1").arg(kPanel)}));
    // Still running after its last signal: not deleted yet.
    QTest::qWait(100);
    QVERIFY(thread);
    QVERIFY(thread->isRunning());
    thread->release.release();
    QTRY_VERIFY(!thread);
}

void TestLanRow::projectFetchWithoutPanel()
{
    LANDeviceTreeItem *row = place(kNobody);
    row->form()->actionConfig->trigger();
    QPointer<FetchThread> thread = g_fetch;
    QVERIFY(thread);
    QTRY_VERIFY_WITH_TIMEOUT(thread->finished, 15000);
    thread->release.release();
    // The log is compared after the thread is gone, so a late call of the opener would show in it.
    QTRY_VERIFY(!thread);
    // No project: the screens do not open.
    QCOMPARE(g_hooks, QStringList{QStringLiteral("fetch:%1:12345:folder").arg(kNobody)});
}

void TestLanRow::lanTool_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("first");
    QTest::newRow("chinese") << "chinese" << "0";
    QTest::newRow("english") << "english" << "1";
}

void TestLanRow::lanTool()
{
    QFETCH(QString, language);
    QFETCH(QString, first);
    ApplicationConfigManager::instance()->setData("appLanguage", language);
    // The default program: "Lanvix.exe" of the program folder.
    const QString tool = QDir(fixture.programFolder()).filePath("Lanvix.exe");
    QCOMPARE(LANDeviceTreeItem::lanToolProgram(), tool);
    // QFile::copy does not overwrite, and the first data row leaves its copy behind.
    QFile::remove(tool);
    QVERIFY(QFile::copy(STANDIN_PROGRAM, tool));
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString record = tool + ".record";
    // A record from the previous data row would end the wait below at once and give that row's
    // arguments.
    QFile::remove(record);
    LANDeviceTreeItem *row = place(kPanel);
    row->form()->actionUpDownload->trigger();
    // The tool outlives the row.
    m_tree.reset();
    QTRY_VERIFY(QFile::exists(record));
    QFile f(record);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QStringList args;
    // Each argument is a line of its own in the record: "arg 1#" gives "1#".
    for (const QString &line : QString::fromUtf8(f.readAll()).split('\n'))
        if (line.startsWith("arg "))
            args << line.mid(4);
    QCOMPARE(args, (QStringList{first, "Velmora", "1#", QStringLiteral("%1#12345").arg(kPanel)}));
    QCOMPARE(LANDeviceTreeItem::lanToolArguments("10.0.0.5"),
             (QStringList{first, "Velmora", "1#", "10.0.0.5#12345"}));
    ApplicationConfigManager::instance()->removeKey("appLanguage");
}

void TestLanRow::directRemoteView()
{
    const QString viewer = m_dir.filePath("viewer.sh");
    const QString record = m_dir.filePath("viewer.record");
    QFile f(viewer);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\necho \"$*\" >> \"" + record.toUtf8() + "\"\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ApplicationConfigManager::instance()->setData("vncViewerProgram", viewer);
    LANDeviceTreeItem *row = place(kPanel);
    row->form()->actionShowVNC->trigger();
    QTRY_VERIFY(QFile::exists(record));
    QFile r(record);
    QVERIFY(r.open(QIODevice::ReadOnly));
    QCOMPARE(r.readAll(), QByteArray(kPanel) + ":7530\n");
    ApplicationConfigManager::instance()->removeKey("vncViewerProgram");
}

// No "vnc/vnc.exe" in the program folder and no vncviewer on the path: a box
// names both instead of nothing happening.
void TestLanRow::missingViewerIsNamed()
{
    QTemporaryDir emptyBin;
    const QByteArray savedPath = qgetenv("PATH");
    // An empty folder as the whole path, so that a vncviewer installed on the machine is not
    // found.
    qputenv("PATH", QFile::encodeName(emptyBin.path()));
    ApplicationConfigManager::instance()->removeKey("vncViewerProgram");
    // Also an expectation: QtTest fails the test if this warning does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("startVNC no VNC viewer"));
    LANDeviceTreeItem *row = place(kPanel);
    TestSupport::ModalAnswerer answers;
    TestSupport::BoxPtr missing = answers.acceptBox();
    row->form()->actionShowVNC->trigger();
    // Kept in a variable, since a failed QVERIFY returns at once and would leave PATH changed for
    // the rest of the process.
    const bool answered = answers.wait();
    qputenv("PATH", savedPath);
    QVERIFY(answered);
    QCOMPARE(missing->text, QString("未找到VNC查看程序：vnc/vnc.exe, vncviewer"));
}

QTEST_MAIN(TestLanRow)
#include "tst_lanrow.moc"
