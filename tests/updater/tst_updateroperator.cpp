// The updater's own operator: its state numbers, the order of the end
// signals, the refusals of start() and stop(), and a stop that ends the run
// as cancelled on the operator's thread even when it comes from another one.

#include "apps/updater/businessoperator.h"

#include <QSignalSpy>
#include <QThread>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>

using namespace Updater;

namespace {

// Succeeds, fails or waits, as told.
class Work : public BusinessOperator
{
public:
    enum Outcome { Succeed, Fail, Wait };
    explicit Work(Outcome outcome, QObject *parent = nullptr) : BusinessOperator(parent), m_outcome(outcome) {}
    int runs = 0;

protected:
    void running() override
    {
        ++runs;
        if (m_outcome == Succeed)
            successAct();
        else if (m_outcome == Fail)
            failedAct();
    }

private:
    Outcome m_outcome;
};

} // namespace

class tst_UpdaterOperator : public QObject
{
    Q_OBJECT

private slots:
    void stateNumbers();
    void endSignalsInOrder_data();
    void endSignalsInOrder();
    void refusals();
    void stopFromAnotherThread();
    void selfDeletionWithoutParent();
};

void tst_UpdaterOperator::stateNumbers()
{
    QCOMPARE(int(BusinessOperator::Idle), 0);
    QCOMPARE(int(BusinessOperator::Cancelled), 1);
    QCOMPARE(int(BusinessOperator::Running), 2);
    QCOMPARE(int(BusinessOperator::Stopping), 3);
    QCOMPARE(int(BusinessOperator::Finished), 4);
    QCOMPARE(int(BusinessOperator::Waiting), 5);
}

void tst_UpdaterOperator::endSignalsInOrder_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("state");
    QTest::newRow("success") << int(Work::Succeed)
                             << QStringList({"preRun", "success", "progress 1", "message 任务成功", "preFinished",
                                             "finished", "afterFinished", "afterRunning"})
                             << int(BusinessOperator::Finished);
    QTest::newRow("failure") << int(Work::Fail)
                             << QStringList({"preRun", "failed", "progress 0", "message 任务失败", "preFinished",
                                             "finished", "afterFinished", "afterRunning"})
                             << int(BusinessOperator::Finished);
}

void tst_UpdaterOperator::endSignalsInOrder()
{
    QFETCH(int, outcome);
    QFETCH(QStringList, expected);
    QFETCH(int, state);
    QObject parent;
    Work work(Work::Outcome(outcome), &parent);
    QStringList seen;
    const auto add = [&seen](const QString &e) { seen.append(e); };
    connect(&work, &BusinessOperator::preRun, [&]() { add("preRun"); });
    connect(&work, &BusinessOperator::afterRunning, [&]() { add("afterRunning"); });
    connect(&work, &BusinessOperator::success, [&]() { add("success"); });
    connect(&work, &BusinessOperator::failed, [&]() { add("failed"); });
    connect(&work, &BusinessOperator::canceled, [&]() { add("canceled"); });
    connect(&work, &BusinessOperator::progress, [&](double p) { add(QStringLiteral("progress %1").arg(p)); });
    connect(&work, &BusinessOperator::message, [&](const QString &t) { add(QStringLiteral("message ") + t); });
    connect(&work, &BusinessOperator::preFinished, [&]() { add("preFinished"); });
    connect(&work, &BusinessOperator::finished, [&]() { add("finished"); });
    connect(&work, &BusinessOperator::afterFinished, [&]() { add("afterFinished"); });
    QVERIFY(work.start());
    QCOMPARE(work.state(), int(BusinessOperator::Running));
    QTRY_COMPARE(seen, expected);
    QCOMPARE(work.state(), state);
    QCOMPARE(work.runs, 1);
}

void tst_UpdaterOperator::refusals()
{
    QObject parent;
    Work work(Work::Wait, &parent);
    QVERIFY(!work.stop()); // idle: nothing to stop
    QVERIFY(work.start());
    QTest::ignoreMessage(QtWarningMsg,
                         "BusinessOperator::start: The operator is running or wait for stop, please stop it first");
    QVERIFY(!work.start());
    QTRY_COMPARE(work.runs, 1);
    QSignalSpy canceled(&work, &BusinessOperator::canceled);
    QVERIFY(work.stop());
    QCOMPARE(work.state(), int(BusinessOperator::Stopping));
    QVERIFY(canceled.wait(2000));
    QCOMPARE(work.state(), int(BusinessOperator::Cancelled));
    QCOMPARE(work.failedMessage(), QStringLiteral("取消操作"));
    QVERIFY(!work.stop());
    // An outcome after the end of the run is dropped.
    QSignalSpy ended(&work, &BusinessOperator::afterFinished);
    work.successAct();
    QCOMPARE(ended.count(), 0);
}

void tst_UpdaterOperator::stopFromAnotherThread()
{
    QThread thread;
    auto *work = new Work(Work::Wait);
    work->setAutoDelete(false);
    work->moveToThread(&thread);
    connect(&thread, &QThread::finished, work, &QObject::deleteLater);
    thread.start();
    QSignalSpy ended(work, &BusinessOperator::afterFinished);
    QThread *endedOn = nullptr;
    connect(work, &BusinessOperator::canceled, work, [&endedOn]() { endedOn = QThread::currentThread(); },
            Qt::DirectConnection);
    QMetaObject::invokeMethod(work, "start", Qt::QueuedConnection);
    QTRY_COMPARE(work->runs, 1);
    QVERIFY(work->stop()); // from this thread
    QVERIFY(ended.wait(2000));
    QCOMPARE(endedOn, &thread);
    thread.quit();
    thread.wait();
}

void tst_UpdaterOperator::selfDeletionWithoutParent()
{
    QPointer<Work> work = new Work(Work::Succeed);
    QVERIFY(work->autoDelete());
    QVERIFY(work->start());
    QTRY_VERIFY(work.isNull());
}

QTEST_GUILESS_MAIN(tst_UpdaterOperator)
#include "tst_updateroperator.moc"
