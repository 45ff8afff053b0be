// The remote view of the cloud rows over the real tunnel forwarder: the
// mappings of ports 7530 and 7430, the viewer started on "127.0.0.1:7530"
// once the user confirms (or a box naming the missing viewer), a second view
// ending only the viewer the tunnel client started (its mappings stay), and
// the failures' boxes. Binds the fixed tunnel ports on 127.0.0.1.

#include "tests/support/fixture.h"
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
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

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
    DeviceInfo d;
    d.setDeviceSn("QX8");
    d.setDeviceStatus(1);
    d.setBindStatus(1);
    QPointer<TreeItem> row = tree.addItem(DeviceItemFactory::createDeviceItem("internet_lite", d));
    QVERIFY(row);
    QAction *vnc = nullptr;
    for (QAction *a : row->actions())
        if (a->text() == "VNC")
            vnc = a;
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

QTEST_MAIN(TestRemoteView)
#include "tst_remoteview.moc"
