// The remote view of the cloud rows over the real tunnel forwarder: the
// mappings of ports 7530 and 7430, the viewer started on "127.0.0.1:7530"
// once the user confirms (or a box naming the missing viewer), a second view
// ending only the viewer the tunnel client started (its mappings stay),
// the failures' boxes, and the wait for the tunnel client, which leaves the event
// loop free. Binds the fixed tunnel ports on 127.0.0.1.

#include "tests/support/fixture.h"
#include "tests/devicetree/rowtest.h"
#include "tests/support/guitest.h"

#include "core/applicationconfigmanager.h"
#include "devicetree/deviceitemfactory.h"
#include "devicetree/devicetreeitem.h"
#include "devicetree/internetdevicetreeitem2.h"
#include "devicetree/remoteview.h"
#include "devicetree/rowforms.h"
#include "devicetree/treewidget.h"
#include "platform/tunnelkit.h"
#include "tunnel/vnctunnelconnect.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

static const TestSupport::Fixture fixture;

class TestRemoteView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void viewAfterConfirm_data();
    void viewAfterConfirm();
    void secondViewKeepsItsMappings();
    void failures_data();
    void failures();
    void missingViewerIsNamed_data();
    void missingViewerIsNamed();
    void fullRowRunsItOffItsThread();
    void compactRowPostsItsBoxes();
    void waitLeavesTheLoopFree_data();
    void waitLeavesTheLoopFree();
    void rowsLeaveTheLoopFree_data();
    void rowsLeaveTheLoopFree();

private:
    bool listening(const char *address);
    QStringList viewerStarts() const;
    void writeConfig(bool withPanel);

    QTemporaryDir m_dir;
    QString m_viewer;
};

bool TestRemoteView::listening(const char *address)
{
    char rec[TunnelKit::RecordSize];
    return TunnelKit::LocalMappingQuery(address, rec) == 0;
}

QStringList TestRemoteView::viewerStarts() const
{
    QFile f(m_dir.filePath("viewer.record"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

void TestRemoteView::writeConfig(bool withPanel)
{
    QFile f(m_dir.filePath("demoTunnel.cfg"));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[client]\nserver=tunnel.invalid:7781\nsysinfo=(Type){0}(DevID){}(MaxPeer){32}\n[peers]\n");
    if (withPanel)
        f.write("VL7=127.0.0.9\nQX8=127.0.0.9\n");
}

void TestRemoteView::initTestCase()
{
    TunnelKit::setConfigDirectory(m_dir.path());
    // The viewer: records its argument and working folder, stays up as long as asked.
    m_viewer = m_dir.filePath("viewer.sh");
    QFile f(m_viewer);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\necho \"$* in $(pwd)\" >> \"" + m_dir.filePath("viewer.record").toUtf8() +
            "\"\nexec sleep \"${VIEWER_SLEEP:-30}\"\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ApplicationConfigManager::instance()->setData("vncViewerProgram", m_viewer);
    RemoteView::setStartWait(100);
}

void TestRemoteView::init()
{
    writeConfig(true);
    QFile::remove(m_dir.filePath("viewer.record"));
    VNCTunnelConnect::getInstance()->StopTunnel();
}

void TestRemoteView::cleanup()
{
    VNCTunnelConnect::getInstance()->endViewer();
    VNCTunnelConnect::getInstance()->StopTunnel();
}

void TestRemoteView::viewAfterConfirm_data()
{
    QTest::addColumn<bool>("tunnelUp");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("tunnel started first") << false << true;
    QTest::newRow("tunnel already up") << true << true;
    QTest::newRow("not confirmed: no viewer") << false << false;
}

void TestRemoteView::viewAfterConfirm()
{
    QFETCH(bool, tunnelUp);
    QFETCH(bool, confirm);
    VNCTunnelConnect *tunnel = VNCTunnelConnect::getInstance();
    if (tunnelUp)
        QCOMPARE(tunnel->StarTunnel(), 0);
    TestSupport::ModalAnswerer answers;
    TestSupport::BoxPtr box = confirm ? answers.acceptBox() : answers.rejectBox();
    int done = 0;
    RemoteView::run("VL7", RemoteView::FullRow, [&done] { ++done; });
    QVERIFY(answers.wait());
    QCOMPARE(done, 1);
    QCOMPARE(box->text, QString("通道创建成功，请确认打开VNC进程窗口"));
    QCOMPARE(tunnel->StatusGet(), 0);
    QCOMPARE(tunnel->getSn(), QString("VL7"));
    QVERIFY(listening("127.0.0.1:7530"));
    QVERIFY(listening("127.0.0.1:7430"));
    if (confirm) {
        QTRY_COMPARE(viewerStarts().size(), 1);
        QVERIFY(viewerStarts().first().startsWith("127.0.0.1:7530 in "));
        QVERIFY(tunnel->viewer());
    } else {
        QTest::qWait(200);
        QCOMPARE(viewerStarts(), QStringList());
        QVERIFY(!tunnel->viewer());
    }
}

void TestRemoteView::secondViewKeepsItsMappings()
{
    VNCTunnelConnect *tunnel = VNCTunnelConnect::getInstance();
    {
        TestSupport::ModalAnswerer answers;
        answers.acceptBox();
        RemoteView::run("VL7", RemoteView::FullRow, [] {});
        QVERIFY(answers.wait());
    }
    QTRY_VERIFY(tunnel->viewer() && tunnel->viewer()->state() == QProcess::Running);
    QPointer<QProcess> first = tunnel->viewer();
    // Another program of the same name, not started by the tunnel client.
    QProcess foreign;
    foreign.start(m_viewer, {"foreign"});
    QVERIFY(foreign.waitForStarted());

    {
        TestSupport::ModalAnswerer answers;
        answers.acceptBox();
        RemoteView::run("QX8", RemoteView::FullRow, [] {});
        QVERIFY(answers.wait());
    }
    // The first viewer ended without taking the new mappings with it.
    QTRY_VERIFY(!first || first->state() == QProcess::NotRunning);
    QTest::qWait(200);
    QVERIFY(listening("127.0.0.1:7530"));
    QVERIFY(listening("127.0.0.1:7430"));
    QCOMPARE(tunnel->getSn(), QString("QX8"));
    QTRY_VERIFY(tunnel->viewer() && tunnel->viewer()->state() == QProcess::Running);
    QCOMPARE(foreign.state(), QProcess::Running);
    foreign.kill();
    foreign.waitForFinished();
}

void TestRemoteView::failures_data()
{
    QTest::addColumn<bool>("config");
    QTest::addColumn<QString>("sn");
    QTest::addColumn<QString>("text");
    QTest::newRow("no tunnel configuration") << false << "VL7" << "VNC通道创建初始化失败";
    QTest::newRow("unknown panel") << true << "ZZ1" << "VNC通道创建失败";
}

void TestRemoteView::failures()
{
    QFETCH(bool, config);
    QFETCH(QString, sn);
    QFETCH(QString, text);
    if (!config)
        QFile::remove(m_dir.filePath("demoTunnel.cfg"));
    TestSupport::ModalAnswerer answers;
    TestSupport::BoxPtr box = answers.acceptBox();
    int done = 0;
    RemoteView::run(sn, RemoteView::FullRow, [&done] { ++done; });
    QVERIFY(answers.wait());
    QCOMPARE(done, 1);
    QVERIFY2(box->text.startsWith(text), qPrintable(box->text));
    QTest::qWait(100);
    QCOMPARE(viewerStarts(), QStringList());
}

void TestRemoteView::missingViewerIsNamed_data()
{
    QTest::addColumn<int>("style");
    QTest::newRow("full row") << int(RemoteView::FullRow);
    QTest::newRow("compact row") << int(RemoteView::CompactRow);
}

// The default viewer, with no "vnc/vnc.exe" in the program folder and no
// vncviewer on the path: the confirmation is followed by a box that names
// both, and the mappings go.
void TestRemoteView::missingViewerIsNamed()
{
    QFETCH(int, style);
    QTemporaryDir emptyBin;
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(emptyBin.path()));
    ApplicationConfigManager::instance()->removeKey("vncViewerProgram");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("startVNC no VNC viewer"));
    TestSupport::ModalAnswerer answers;
    TestSupport::BoxPtr confirm = answers.acceptBox();
    TestSupport::BoxPtr missing = answers.acceptBox();
    RemoteView::run("VL7", RemoteView::Style(style), [] {});
    const bool answered = answers.wait();
    qputenv("PATH", savedPath);
    ApplicationConfigManager::instance()->setData("vncViewerProgram", m_viewer);
    QVERIFY(answered);
    QCOMPARE(confirm->text, QString("通道创建成功，请确认打开VNC进程窗口"));
    QCOMPARE(missing->text, QString("未找到VNC查看程序：vnc/vnc.exe, vncviewer"));
    QVERIFY(!listening("127.0.0.1:7530"));
    QVERIFY(!listening("127.0.0.1:7430"));
    QVERIFY(!VNCTunnelConnect::getInstance()->viewer());
    QCOMPARE(viewerStarts(), QStringList());
}

void TestRemoteView::fullRowRunsItOffItsThread()
{
    TreeWidget tree;
    auto *row = qobject_cast<InternetDeviceTreeItem2 *>(tree.addItem(DeviceItemFactory::createDeviceItem(
        "internet2", [] {
            DeviceInfo d;
            d.setDeviceSn("VL7");
            d.setDeviceStatus(1);
            d.setBindStatus(1);
            return d;
        }())));
    QVERIFY(row);
    QSignalSpy complete(row, &InternetDeviceTreeItem2::completeShowVNC);
    TestSupport::ModalAnswerer answers;
    answers.acceptBox();
    row->form()->actionShowVNC->trigger();
    QVERIFY(answers.wait());
    QTRY_COMPARE(complete.count(), 1);
    QTRY_COMPARE(viewerStarts().size(), 1);
    QVERIFY(listening("127.0.0.1:7530"));
}

void TestRemoteView::compactRowPostsItsBoxes()
{
    TreeWidget tree;
    QPointer<TreeItem> row = RowTest::addOnlineRow(tree, "internet_lite", "QX8");
    QVERIFY(row);
    QAction *vnc = RowTest::actionOf(row, "VNC");
    QVERIFY(vnc);
    TestSupport::ModalAnswerer answers;
    TestSupport::BoxPtr box = answers.acceptBox();
    vnc->trigger();
    // The row may go meanwhile: the steps hold the serial number only.
    tree.removeItem(row, true);
    QVERIFY(answers.wait());
    QCOMPARE(box->text, QString("通道创建成功，请确认打开VNC进程窗口"));
    QTRY_COMPARE(viewerStarts().size(), 1);
    QCOMPARE(VNCTunnelConnect::getInstance()->getSn(), QString("QX8"));
}

// A 50 ms timer of the test: when each tick came, and how many came while
// the caller was still inside the remote view's call.
class Ticker : public QObject
{
public:
    Ticker()
    {
        m_clock.start();
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_ticks << m_clock.elapsed();
            if (inside)
                ++nested;
        });
        m_timer.start();
    }
    // The longest time without a tick since the first tick after `from` ms.
    qint64 longestGap(qint64 from) const
    {
        qint64 last = from, gap = 0;
        for (qint64 t : m_ticks)
            if (t >= from) {
                gap = qMax(gap, t - last);
                last = t;
            }
        return qMax(gap, m_clock.elapsed() - last);
    }
    int ticksSince(qint64 from) const
    {
        return int(std::count_if(m_ticks.begin(), m_ticks.end(), [from](qint64 t) { return t >= from; }));
    }
    qint64 now() const { return m_clock.elapsed(); }

    bool inside = false;
    int nested = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    QList<qint64> m_ticks;
};

void TestRemoteView::waitLeavesTheLoopFree_data()
{
    QTest::addColumn<int>("style");
    QTest::newRow("full row") << int(RemoteView::FullRow);
    QTest::newRow("compact row") << int(RemoteView::CompactRow);
}

// The wait after the tunnel start is a turn of the caller's event loop: the
// call returns at once with the client started and no mapping yet, a timer
// of the program keeps its pace, and the mappings and the box come after.
void TestRemoteView::waitLeavesTheLoopFree()
{
    QFETCH(int, style);
    const int wait = 1000;
    RemoteView::setStartWait(wait);
    VNCTunnelConnect *tunnel = VNCTunnelConnect::getInstance();
    TestSupport::ModalAnswerer answers;
    TestSupport::BoxPtr box = answers.acceptBox();
    bool done = false;
    Ticker ticker;
    const qint64 begin = ticker.now();
    ticker.inside = true;
    RemoteView::run("VL7", RemoteView::Style(style), [&done] { done = true; });
    ticker.inside = false;
    const qint64 returned = ticker.now();
    // Steps so far: the client runs for the serial number, nothing mapped yet.
    const bool started = tunnel->StatusGet() == 0 && tunnel->getSn() == "VL7";
    const bool mapped = listening("127.0.0.1:7530");
    const bool doneEarly = done;
    const bool boxEarly = !box->text.isEmpty();
    const bool answered = answers.wait();
    RemoteView::setStartWait(100);
    QVERIFY(answered);
    QTRY_VERIFY(done);
    QCOMPARE(ticker.nested, 0);
    QVERIFY2(returned - begin < wait / 2, qPrintable(QString::number(returned - begin)));
    QVERIFY(started);
    QVERIFY(!mapped);
    QVERIFY(!doneEarly);
    QVERIFY(!boxEarly);
    QCOMPARE(box->text, QString("通道创建成功，请确认打开VNC进程窗口"));
    QVERIFY(listening("127.0.0.1:7530"));
    QVERIFY(listening("127.0.0.1:7430"));
    QTRY_COMPARE(viewerStarts().size(), 1);
    QVERIFY2(ticker.ticksSince(begin) >= wait / 50 / 2, qPrintable(QString::number(ticker.ticksSince(begin))));
    QVERIFY2(ticker.longestGap(begin) < wait / 2, qPrintable(QString::number(ticker.longestGap(begin))));
}

void TestRemoteView::rowsLeaveTheLoopFree_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("full row") << "internet2";
    QTest::newRow("compact row") << "internet_lite";
}

// Through the rows' VNC action: the program's timer keeps its pace while the
// tunnel client comes up.
void TestRemoteView::rowsLeaveTheLoopFree()
{
    QFETCH(QString, kind);
    const int wait = 1000;
    RemoteView::setStartWait(wait);
    TreeWidget tree;
    TreeItem *row = RowTest::addOnlineRow(tree, kind, "VL7");
    QVERIFY(row);
    QAction *vnc = RowTest::actionOf(row, "VNC");
    QVERIFY(vnc);
    TestSupport::ModalAnswerer answers;
    TestSupport::BoxPtr box = answers.acceptBox();
    Ticker ticker;
    const qint64 begin = ticker.now();
    vnc->trigger();
    const bool answered = answers.wait();
    const qint64 gap = ticker.longestGap(begin);
    RemoteView::setStartWait(100);
    QVERIFY(answered);
    QCOMPARE(box->text, QString("通道创建成功，请确认打开VNC进程窗口"));
    QVERIFY2(gap < wait / 2, qPrintable(QString::number(gap)));
    QTRY_COMPARE(viewerStarts().size(), 1);
}

QTEST_MAIN(TestRemoteView)
#include "tst_remoteview.moc"
