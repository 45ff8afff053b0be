// The end of a program quit while a cloud row's remote view waits for the
// tunnel client: the row's thread and the tunnel client's loop end while the
// application object is whole.

#include "tests/devicetree/rowtest.h"
#include "tests/support/exitcheck.h"
#include "tests/support/fixture.h"

#include "devicetree/remoteview.h"
#include "platform/tunnelkit.h"
#include "tunnel/vnctunnelconnect.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

static const TestSupport::Fixture fixture;

class TestRowThreadsExit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void quitDuringTheRemoteViewWait_data();
    void quitDuringTheRemoteViewWait();

private:
    QTemporaryDir m_dir;
};

void TestRowThreadsExit::initTestCase()
{
    QFile config(m_dir.filePath("demoTunnel.cfg"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[client]\nserver=tunnel.invalid:7781\nsysinfo=(Type){0}(DevID){}(MaxPeer){32}\n[peers]\n"
                 "VL7=127.0.0.9\n");
    config.close();
    TunnelKit::setConfigDirectory(m_dir.path());
    RemoteView::setStartWait(600000);
}

// Each row's view starts the tunnel client itself.
void TestRowThreadsExit::init()
{
    VNCTunnelConnect::getInstance()->StopTunnel();
}

void TestRowThreadsExit::quitDuringTheRemoteViewWait_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("full row") << "internet2";
    QTest::newRow("compact row") << "internet_lite";
}

// The row's VNC action starts the tunnel client and waits for it; the test,
// and with it the program, ends inside that wait. The tree outlives the
// application object, as the program's windows do.
void TestRowThreadsExit::quitDuringTheRemoteViewWait()
{
    QFETCH(QString, kind);
    auto *tree = new TreeWidget;
    TreeItem *row = RowTest::addOnlineRow(*tree, kind, "VL7");
    QVERIFY(row);
    QAction *vnc = RowTest::actionOf(row, "VNC");
    QVERIFY(vnc);
    vnc->trigger();
    QTRY_COMPARE(VNCTunnelConnect::getInstance()->StatusGet(), 0);
}

OSTREL_EXIT_CHECK_MAIN(QApplication, TestRowThreadsExit)

#include "tst_rowthreadsexit.moc"
