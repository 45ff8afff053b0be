// The updater's own operator: its state numbers, the order of the end
// signals, the refusals of start() and stop(), a stop that ends the run as
// cancelled on the operator's thread even when it comes from another one,
// and the silent retries and repetitions before the one report at the end.

#include "apps/updater/businessoperator.h"
#include "tests/updater/operatorscript.h"

#include <atomic>

#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QTest>

// Drives operators through fixed outcomes and compares the signals, states and run counts they
// leave. Work has one outcome for good, while ScriptedOperator takes a list of them. A test sets
// retries or repetition before start() and then lets the event loop turn, because an outcome
// arrives after start() has returned. SignalRecorder serves where the whole sequence of signals
// matters, QSignalSpy where a single signal is counted or awaited.
Q_DECLARE_METATYPE(QList<int>)

using namespace Updater;
using namespace UpdaterTest;

namespace {

// Succeeds, fails or waits, as told.
class Work : public BusinessOperator
{
public:
    // Wait reports nothing, so the run stays open until the test stops it or calls an outcome by
    // hand.
    enum Outcome { Succeed, Fail, Wait };
    explicit Work(Outcome outcome, QObject *parent = nullptr) : BusinessOperator(parent), m_outcome(outcome) {}
    int runs = 0;

protected:
    // The base class calls this for a run. Returning does not end the run; successAct() or
    // failedAct() does, and with Wait neither is called.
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

// Qt Test runs the private slots as tests; a slot ending in _data fills the rows for the test of
// the same name. Operators are built inside the tests, so no test depends on what another left
// behind.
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
    void defaults();
    void retries_data();
    void retries();
    void retriesAreSpacedAndSilent();
    void exhaustedRetriesWaitForASuccess();
    void repeatRunsUntilStopped();
    void stopWhileWaitingForARetry();
    void startWhileWaitingRunsAtOnce();
};

void tst_UpdaterOperator::stateNumbers()
{
    // The numbers are written out so that a reordered enum fails here even though named uses still
    // compile. A new state put before Stopping, for example, would move it from 3 to 4.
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
    // In both rows the outcome signal comes first, then progress and message, then the three
    // finish signals, and afterRunning last. The progress value 1.0 prints as "1" through
    // QString::arg().
    QTest::newRow("success") << int(Work::Succeed)
                             << QStringList({"preRun", "success", "progress 1", "message 任务成功", "preFinished",
                                             "finished", "afterFinished", "afterRunning"})
                             << int(BusinessOperator::Finished);
    // A failed run ends in Finished too, so the state alone does not tell failure from success.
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
    // Declared before the operator, so the operator is destroyed first and leaves the parent's
    // child list. In the other order the parent would delete an object on the stack.
    QObject parent;
    Work work(Work::Outcome(outcome), &parent);
    QStringList seen;
    const auto add = [&seen](const QString &e) { seen.append(e); };
    // A lambda connected without a context object runs inside the emitting call, so the list holds
    // the order of emission.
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
    // Even the Succeed row is still Running here: start() does not carry the run to its end. The
    // waiting comparison below turns the event loop that does.
    QCOMPARE(work.state(), int(BusinessOperator::Running));
    // The whole list is compared, so a stray canceled or a doubled signal before afterRunning
    // keeps it from matching.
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
    // The expected warning is registered before the call that prints it. Qt Test also fails the
    // test if the message does not come.
    QTest::ignoreMessage(QtWarningMsg,
                         "BusinessOperator::start: The operator is running or wait for stop, please stop it first");
    QVERIFY(!work.start());
    QTRY_COMPARE(work.runs, 1);
    // Connected before stop(), which returns in Stopping; the move to Cancelled and its signal
    // come later, through the event loop.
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
    // Built without a parent, because QObject::moveToThread() refuses an object that has one.
    auto *work = new Work(Work::Wait);
    // With no parent the operator would delete itself after its run. Switched off, it lives until
    // the thread finishes and the connection below deletes it.
    work->setAutoDelete(false);
    work->moveToThread(&thread);
    connect(&thread, &QThread::finished, work, &QObject::deleteLater);
    thread.start();
    // The run may end on its thread before a wait here begins: a flag, not a spy's wait.
    std::atomic<bool> ended{false};
    // Written on the operator's thread and read on this one, hence atomic.
    std::atomic<QThread *> endedOn{nullptr};
    // A direct connection runs the lambda in the emitting thread, so currentThread() names the
    // thread that ended the run. A queued one would name the receiver's thread wherever the signal
    // came from.
    connect(work, &BusinessOperator::canceled, work, [&endedOn]() { endedOn = QThread::currentThread(); },
            Qt::DirectConnection);
    connect(work, &BusinessOperator::afterFinished, work, [&ended]() { ended = true; }, Qt::DirectConnection);
    // Queued by name, so that start() itself runs on the operator's thread.
    QMetaObject::invokeMethod(work, "start", Qt::QueuedConnection);
    QTRY_COMPARE(work->runs, 1);
    QVERIFY(work->stop()); // from this thread
    QTRY_VERIFY_WITH_TIMEOUT(ended, 10000);
    // canceled is emitted before afterFinished, so this pointer is set by the time the flag is
    // seen.
    QCOMPARE(endedOn.load(), &thread);
    // A QThread must not be destroyed while it runs: quit() ends its event loop and wait() blocks
    // until it is done.
    thread.quit();
    thread.wait();
}

void tst_UpdaterOperator::selfDeletionWithoutParent()
{
    // QPointer turns null when the object dies, which makes the self-deletion visible without
    // touching freed memory.
    QPointer<Work> work = new Work(Work::Succeed);
    QVERIFY(work->autoDelete());
    QVERIFY(work->start());
    QTRY_VERIFY(work.isNull());
}

void tst_UpdaterOperator::defaults()
{
    QObject parent;
    ScriptedOperator op({Succeed}, &parent);
    // The parent makes the difference: selfDeletionWithoutParent() finds the opposite default for
    // an operator without one.
    QVERIFY(!op.autoDelete());
    QVERIFY(op.isIdle());
    QVERIFY(!op.isRunning());
    QCOMPARE(op.maxRetries(), 0);
    QCOMPARE(op.retryInterval(), 10);
    QVERIFY(!op.isRepeat());
    QCOMPARE(op.repeatInterval(), 2000);
    QVERIFY(op.showErrorMessage());
    ScriptedOperator other({Succeed}, &parent);
    // The base class neither equals nor takes over another operator, so a kind that wants to be
    // merged in a queue has to override mergeOperator().
    QVERIFY(!op.isEqual(&other));
    QVERIFY(!op.mergeOperator(&other));
    QCOMPARE(other.state(), int(BusinessOperator::Idle));
}

void tst_UpdaterOperator::retries_data()
{
    QTest::addColumn<int>("maxRetries");
    QTest::addColumn<QList<int>>("script");
    QTest::addColumn<int>("runs");
    QTest::addColumn<bool>("succeeded");
    QTest::newRow("no retry: the first failure ends") << 0 << QList<int>{Fail, Succeed} << 1 << false;
    // Two retries allow 1 + 2 = 3 runs. The fourth entry is a success, so one run too many would
    // show as a success instead of a failure.
    QTest::newRow("two retries, three failures") << 2 << QList<int>{Fail, Fail, Fail, Succeed} << 3 << false;
    QTest::newRow("two retries, success on the second run") << 2 << QList<int>{Fail, Succeed} << 2 << true;
    QTest::newRow("success needs no retry") << 3 << QList<int>{Succeed, Fail} << 1 << true;
}

void tst_UpdaterOperator::retries()
{
    QFETCH(int, maxRetries);
    QFETCH(QList<int>, script);
    QFETCH(int, runs);
    QFETCH(bool, succeeded);
    QObject parent;
    ScriptedOperator op(script, &parent);
    op.setMaxRetries(maxRetries);
    op.setRetryInterval(5);
    SignalRecorder rec;
    rec.attach(&op);
    QVERIFY(op.start());
    QTRY_COMPARE_WITH_TIMEOUT(rec.count("afterFinished"), 1, 5000);
    // One full sequence is expected whether there was one run or three: failures followed by a
    // retry leave no signals in the record.
    QCOMPARE(rec.names, succeeded ? successSequence() : failedSequence());
    QCOMPARE(op.runs, runs);
    QCOMPARE(op.state(), int(BusinessOperator::Finished));
    QCOMPARE(op.isSuccess(), succeeded);
}

void tst_UpdaterOperator::retriesAreSpacedAndSilent()
{
    QObject parent;
    ScriptedOperator op({Fail}, &parent);
    op.setMaxRetries(2);
    op.setRetryInterval(100);
    SignalRecorder rec;
    rec.attach(&op);
    QVERIFY(op.start());
    QTRY_COMPARE(op.runs, 1);
    QCOMPARE(op.state(), int(BusinessOperator::Waiting));
    QVERIFY(rec.names.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(rec.count("afterFinished"), 1, 5000);
    // One run and two retries give three runs and so two gaps. A timer 5 % early fires after 95
    // ms, and cutting the times to whole milliseconds can take off one more, which gives the limit
    // of 94.
    QCOMPARE(op.runs, 3);
    QCOMPARE(rec.names, failedSequence());
    // A coarse timer may fire up to 5 % early, and each time is cut to the
    // millisecond.
    for (int i = 1; i < op.runTimes.size(); ++i)
        QVERIFY2(op.runTimes.at(i) - op.runTimes.at(i - 1) >= 94,
                 qPrintable(QStringLiteral("gap %1 ms").arg(op.runTimes.at(i) - op.runTimes.at(i - 1))));
}

void tst_UpdaterOperator::exhaustedRetriesWaitForASuccess()
{
    QObject parent;
    // The first start uses two failures (runs = 2), the second one failure (3), the third the
    // success (4) and the fourth the last two failures (6).
    ScriptedOperator op({Fail, Fail, Fail, Succeed, Fail, Fail}, &parent);
    op.setMaxRetries(1);
    op.setRetryInterval(5);
    // The spy counts on over all four starts, so each wait below expects the next total.
    QSignalSpy ended(&op, &BusinessOperator::afterFinished);
    QVERIFY(op.start());
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 5000);
    QCOMPARE(op.runs, 2);
    // The retry is used up until a run succeeds: this failure is final at once.
    QVERIFY(op.start());
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 5000);
    QCOMPARE(op.runs, 3);
    QVERIFY(op.start());
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 3, 5000);
    QCOMPARE(op.runs, 4);
    QVERIFY(op.isSuccess());
    // The success gave the retry back.
    QVERIFY(op.start());
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 4, 5000);
    QCOMPARE(op.runs, 6);
    QVERIFY(!op.isSuccess());
}

void tst_UpdaterOperator::repeatRunsUntilStopped()
{
    QObject parent;
    ScriptedOperator op({Succeed, Fail, Succeed}, &parent);
    op.setRepeat(true);
    op.setRepeatInterval(100);
    SignalRecorder rec;
    rec.attach(&op);
    QVERIFY(op.start());
    QTRY_COMPARE_WITH_TIMEOUT(op.runs, 4, 5000);
    QTRY_COMPARE(op.state(), int(BusinessOperator::Waiting));
    // Four runs with a failure among them have reported nothing so far; the report comes with
    // stop().
    QVERIFY2(rec.names.isEmpty(), qPrintable(rec.names.join(", ")));
    for (int i = 1; i < op.runTimes.size(); ++i)
        QVERIFY(op.runTimes.at(i) - op.runTimes.at(i - 1) >= 94);

    QVERIFY(op.stop());
    QTRY_COMPARE(rec.count("afterFinished"), 1);
    QCOMPARE(rec.names, canceledSequence());
    QCOMPARE(op.state(), int(BusinessOperator::Cancelled));
    // Cancelled counts as idle as well, though its state number differs from Idle.
    QVERIFY(op.isIdle());
    // The repeat timer is stopped: no further run comes.
    const int runs = op.runs;
    // 300 ms is three repeat intervals, long enough for a timer still active to start another run.
    QSignalSpy preRun(&op, &BusinessOperator::preRun);
    QVERIFY(!preRun.wait(300));
    QCOMPARE(op.runs, runs);
}

void tst_UpdaterOperator::stopWhileWaitingForARetry()
{
    QObject parent;
    ScriptedOperator op({Fail}, &parent);
    op.setMaxRetries(5);
    // A minute is far beyond the waits of this test, so the timer cannot bring the second run and
    // the operator stays in Waiting.
    op.setRetryInterval(60000);
    SignalRecorder rec;
    rec.attach(&op);
    QVERIFY(op.start());
    QTRY_COMPARE(op.state(), int(BusinessOperator::Waiting));
    QVERIFY(op.stop());
    // Checked without a wait: the hook runs inside stop() even when no run is active.
    QCOMPARE(op.stopHooks, 1);
    QTRY_COMPARE(rec.count("afterFinished"), 1);
    QCOMPARE(rec.names, canceledSequence());
    QCOMPARE(op.runs, 1);
    // Reusable: a later start runs again, with the text of the cancellation kept.
    op.setMaxRetries(0);
    QVERIFY(op.start());
    QTRY_COMPARE(rec.count("afterFinished"), 2);
    QCOMPARE(op.runs, 2);
    // The recorder still holds the first, cancelled sequence, so the comparison starts behind it.
    QCOMPARE(rec.names.mid(canceledSequence().size()), failedSequence(QStringLiteral("取消操作")));
}

void tst_UpdaterOperator::startWhileWaitingRunsAtOnce()
{
    QObject parent;
    // The failure leads to Waiting, and Hold then keeps the second run open so that Running can be
    // seen.
    ScriptedOperator op({Fail, Hold}, &parent);
    op.setMaxRetries(1);
    op.setRetryInterval(60000);
    QVERIFY(op.start());
    QTRY_COMPARE(op.state(), int(BusinessOperator::Waiting));
    // Accepted here, while refusals() shows it refused in Running. With the retry a minute away,
    // the second run can come from this call alone.
    QVERIFY(op.start());
    QTRY_COMPARE(op.runs, 2);
    QCOMPARE(op.state(), int(BusinessOperator::Running));
}

// Starts a QCoreApplication, which provides the event loop without needing a display.
QTEST_GUILESS_MAIN(tst_UpdaterOperator)
#include "tst_updateroperator.moc"
