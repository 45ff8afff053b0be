// The end of a program whose variable-mapping monitor still runs: the
// monitor's thread ends while the application object is whole.

#include "tests/support/exitcheck.h"
#include "tests/support/fixture.h"

#include "tunnel/pgtunnelmanage.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

static const TestSupport::Fixture fixture;

class TestMonitorThreadExit : public QObject
{
    Q_OBJECT

private slots:
    void quitWhileTheMonitorRuns();
};

// Without a tunnel client the first creation reports no mapping; the monitor
// then waits for the next request, as it does in the program.
void TestMonitorThreadExit::quitWhileTheMonitorRuns()
{
    auto *monitor = new monitorTunnelThread("VL7");
    connect(monitor, &QThread::finished, monitor, &QObject::deleteLater);
    QSignalSpy reported(monitor, &monitorTunnelThread::monitorVarsTunnelIsOK);
    monitor->start();
    QVERIFY(reported.wait(10000));
    QCOMPARE(reported.first().first().toInt(), -1);
    QVERIFY(monitor->isRunning());
}

OSTREL_EXIT_CHECK_MAIN(QCoreApplication, TestMonitorThreadExit)

#include "tst_monitorthreadexit.moc"
