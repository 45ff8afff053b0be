// The file task poller against a real local cloud server: progress over
// turns, addresses, the end when every task is done, and bad replies.

#include "cloud/clientrequest.h"
#include "core/ostrelconfiguremanager.h"
#include "devices/filetaskmonitor.h"
#include "tests/support/cloudserver.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The status runs from 0 to 100, and a task without an address is built by leaving out the url.
QJsonObject task(int id, int status, const QString &url = QString())
{
    return QJsonObject{{"taskId", id}, {"status", status}, {"url", url}};
}

} // namespace

using Replies = QList<QJsonArray>;
// Lets a row carry the task lists of several turns as one value.
Q_DECLARE_METATYPE(Replies)

class TestFileTaskMonitor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void turns_data();
    void turns();

private:
    QTemporaryDir m_config;
    CloudServer m_server;
};

void TestFileTaskMonitor::initTestCase()
{
    // Has to come before the configure manager is first used, so that settings are looked up in
    // the temporary directory.
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    QCoreApplication::setOrganizationName("OstrelTest");
    QCoreApplication::setApplicationName("tst_filetaskmonitor");
    OstrelConfigureManager::instance()->setApiMode(2);
    QVERIFY(m_server.listen());
    ClientRequest::setHostName(m_server.baseUrl());
}

void TestFileTaskMonitor::turns_data()
{
    QTest::addColumn<Replies>("replies");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<QList<double>>("progress");
    QTest::addColumn<int>("urls");
    QTest::addColumn<int>("allHandled");

    // Progress is the mean of both tasks: 50 and 0 give 0.25, 100 and 100 give 1.0. Only task 1
    // gets an address, so one URL is expected.
    QTest::newRow("two turns to done")
        << Replies{{task(1, 50), task(2, 0)}, {task(1, 50), task(2, 0)}, {task(1, 100, "http://127.0.0.1/a"), task(2, 100)}}
        << true << QList<double>{0.25, 1.0} << 1 << 1;
    // 101 lies above the valid range and makes the whole run fail, even though task 1 is fine.
    QTest::newRow("invalid status ends it") << Replies{{task(1, 10), task(2, 101)}} << false << QList<double>()
                                            << 0 << 0;
    // Two different tasks are asked for, but the reply describes one.
    QTest::newRow("other task count ends it") << Replies{{task(1, 10)}} << false << QList<double>() << 0 << 0;
}

void TestFileTaskMonitor::turns()
{
    QFETCH(Replies, replies);
    QFETCH(bool, succeeded);
    QFETCH(QList<double>, progress);
    QFETCH(int, urls);
    QFETCH(int, allHandled);

    int turn = 0;
    m_server.setHandler("inter/taskStatus", [&](const CloudRequest &) {
        // Once the row's replies are used up, the last one is repeated for any further turn.
        return CloudReply::ok2(QJsonObject{{"list", replies.value(turn++, replies.last())}});
    });
    // Id 2 is given twice on purpose. The request must name it once, which the check for two ids
    // at the end confirms.
    FileTaskMonitor monitor({1, 2, 2}, nullptr);
    monitor.setAutoDelete(false);
    monitor.setRepeatInterval(5);
    QSignalSpy done(&monitor, &BusinessOperator::finished);
    QSignalSpy ok(&monitor, &BusinessOperator::success);
    QSignalSpy url(&monitor, &FileTaskMonitor::recievedUrl);
    QSignalSpy all(&monitor, &FileTaskMonitor::allHandled);
    QList<double> seen;
    connect(&monitor, &BusinessOperator::progress, this, [&](double f) {
        if (done.isEmpty())
            seen << f;
    });
    monitor.start();
    QTRY_COMPARE(done.size(), 1);
    QCOMPARE(ok.size(), succeeded ? 1 : 0);
    // The task progress among the byte progress of the requests, in order.
    int at = 0;
    // Walks the expected values in order and passes over byte progress in between. The index moves
    // only on a match, so it reaches the end only if all values came in sequence.
    for (double f : qAsConst(seen))
        if (at < progress.size() && qFuzzyCompare(f, progress.at(at)))
            ++at;
    QCOMPARE(at, progress.size());
    QCOMPARE(url.size(), urls);
    if (urls)
        QCOMPARE(url.at(0).at(0).toUrl(), QUrl("http://127.0.0.1/a"));
    QCOMPARE(all.size(), allHandled);
    QCOMPARE(m_server.lastRequest().fields.value("taskIdList").split(',').size(), 2);
    // The monitor must end its own repeating after failure as well as success.
    QVERIFY(!monitor.isRepeat());
}

QTEST_GUILESS_MAIN(TestFileTaskMonitor)
#include "tst_filetaskmonitor.moc"
