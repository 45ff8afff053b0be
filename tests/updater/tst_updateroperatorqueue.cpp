// The updater's operator set and priority queue: a set that reports its
// first start and its last end once each, and a queue that runs operators
// by priority, never ahead of the running one, lets a queued operator take
// over a newcomer, and ends as one operator run.

#include "apps/updater/businessoperatorqueue.h"
#include "apps/updater/businessoperatorset.h"
#include "tests/updater/operatorscript.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

// Fills sets and queues with scripted operators and checks which of them run, in what order, and
// what becomes of them afterwards. A set lets its operators run side by side, while a queue runs
// them one after another and is itself an operator with the same end signals, so a SignalRecorder
// attaches to it as to its members. Hold keeps a member running until the test ends it by hand,
// which gives a fixed moment to add, remove or stop something. Members with a parent outlive their
// run and can be examined later; those without one delete themselves.
Q_DECLARE_METATYPE(QList<int>)

using namespace Updater;
using namespace UpdaterTest;

namespace {

// Takes over newcomers of its own kind.
class MergingOperator : public ScriptedOperator
{
public:
    using ScriptedOperator::ScriptedOperator;
    int merged = 0;
    // The queue asks the operator already waiting and passes the newcomer. True means the newcomer
    // needs no place of its own. The cast gives null for another kind, which is then refused and
    // not counted.
    bool mergeOperator(BusinessOperator *newcomer) override
    {
        if (!dynamic_cast<MergingOperator *>(newcomer))
            return false;
        ++merged;
        return true;
    }
};

} // namespace

// Tests named set... deal with the set, the others with the queue.
class tst_UpdaterOperatorQueue : public QObject
{
    Q_OBJECT

private slots:
    void setStartsAndFinishesOnce();
    void setStopsAll();
    void setRefusals();
    void priorityOrder_data();
    void priorityOrder();
    void newcomerNeverAheadOfTheRunningOne();
    void queueRefusals();
    void queuedOperatorTakesOverANewcomer();
    void removeWaitingOperator();
    void stopEndsTheQueueAsCancelled();
};

void tst_UpdaterOperatorQueue::setStartsAndFinishesOnce()
{
    BusinessOperatorSet set;
    QSignalSpy started(&set, &BusinessOperatorSet::started);
    QSignalSpy allFinished(&set, &BusinessOperatorSet::allFinished);
    QVERIFY(!set.hasOper());
    // Neither operator has a parent, so they delete themselves after their end; the QPointers show
    // when.
    QPointer<ScriptedOperator> first = new ScriptedOperator({Succeed});
    QPointer<ScriptedOperator> second = new ScriptedOperator({Hold});
    // The spy is in place before the operator is added, because adding with true also starts it.
    QSignalSpy firstEnded(first.data(), &BusinessOperator::finished);
    set.addOper(first, true);
    set.addOper(second, true);
    // Two operators were started but the signal came once: it marks the change from nothing
    // running to something running.
    QCOMPARE(started.count(), 1);
    QVERIFY(firstEnded.wait());
    // The first has ended while the second still holds, so the set is not done yet.
    QCOMPARE(allFinished.count(), 0);
    QVERIFY(set.hasOper());
    // The second run has to be entered before it can be ended by hand below.
    QTRY_COMPARE(second->runs, 1);
    // A failure counts as an end just like a success. The end signals come inside this call, so
    // allFinished is compared without a wait.
    second->failedAct();
    QCOMPARE(allFinished.count(), 1);
    QVERIFY(!set.hasOper());
    // Both deleted themselves, none by the set.
    QTRY_VERIFY(first.isNull() && second.isNull());
    QCOMPARE(started.count(), 1);
}

void tst_UpdaterOperatorQueue::setStopsAll()
{
    QObject parent;
    // The parent keeps both operators alive after their end and after the set is gone.
    auto *running = new ScriptedOperator({Hold}, &parent);
    auto *poller = new ScriptedOperator({Succeed}, &parent);
    poller->setRepeat(true);
    // With a minute between repetitions the poller rests in Waiting, so stopAllOper() meets one
    // operator in a run and one between runs.
    poller->setRepeatInterval(60000);
    SignalRecorder runningRec, pollerRec;
    runningRec.attach(running);
    pollerRec.attach(poller);
    {
        BusinessOperatorSet set;
        QSignalSpy allFinished(&set, &BusinessOperatorSet::allFinished);
        set.addOper(running, true);
        set.addOper(poller, true);
        // Both conditions are awaited, since stopping earlier would not test the two different
        // situations.
        QTRY_COMPARE(poller->state(), int(BusinessOperator::Waiting));
        QTRY_COMPARE(running->runs, 1);
        set.stopAllOper();
        // Two operators were cancelled, yet the set reports its end once, after the second.
        QTRY_COMPARE(allFinished.count(), 1);
        QCOMPARE(runningRec.names, canceledSequence());
        QCOMPARE(pollerRec.names, canceledSequence());
    }
    // A set that goes away stops what it still holds.
    ScriptedOperator held({Hold}, &parent);
    {
        BusinessOperatorSet set;
        set.addOper(&held, true);
        QTRY_COMPARE(held.runs, 1);
    }
    // The set's destructor has called stop(), which returns before the run is over. The operator
    // is therefore still Stopping here and reaches Cancelled when the event loop turns.
    QCOMPARE(held.state(), int(BusinessOperator::Stopping));
    QTRY_COMPARE(held.state(), int(BusinessOperator::Cancelled));
}

void tst_UpdaterOperatorQueue::setRefusals()
{
    BusinessOperatorSet set;
    QTest::ignoreMessage(QtWarningMsg, "BusinessOperatorSet::addOper:Disable to add a empty oper");
    // Null is refused with the warning even when a start is asked for, and nothing is stored.
    set.addOper(nullptr, true);
    QVERIFY(!set.hasOper());
    QObject parent;
    ScriptedOperator op({Succeed}, &parent);
    // With false the operator is held but not started.
    set.addOper(&op, false);
    QCOMPARE(op.state(), int(BusinessOperator::Idle));
    // ignoreMessage() compares the whole text, so the class name at its start has to stay as the
    // set prints it.
    QTest::ignoreMessage(QtWarningMsg,
                         "ClientRequestOperatorManager::removeOper: The sender is not a BusinessOperator");
    // removeOper() is a slot that finds the operator to remove through sender(). Without a sender
    // it warns and leaves the set as it was.
    set.removeOper(); // called directly: no sender
    QVERIFY(set.hasOper());
    // Deleted operators are not stopped.
    auto *gone = new ScriptedOperator({Hold});
    set.addOper(gone, false);
    // The set has to forget an operator when that is destroyed; otherwise the next call would go
    // through a dangling pointer.
    delete gone;
    set.stopAllOper();
    // Stopping the set leaves an operator that was not started in Idle, not in Cancelled.
    QCOMPARE(op.state(), int(BusinessOperator::Idle));
}

void tst_UpdaterOperatorQueue::priorityOrder_data()
{
    // priorities and outcomes run in parallel, one entry per operator in order of adding; order
    // lists the same operators by index as they should run.
    QTest::addColumn<QList<int>>("priorities");
    QTest::addColumn<QList<int>>("outcomes");
    QTest::addColumn<QList<int>>("order");
    QTest::newRow("equal priorities keep the order of adding")
        << QList<int>{0, 0, 0} << QList<int>{Succeed, Succeed, Succeed} << QList<int>{0, 1, 2};
    // Operator 4 has priority 9 and runs first, then 1 and 3 with priority 5 in the order they
    // were added, then 0 and 2 with priority 0.
    QTest::newRow("higher first, equal ones in order")
        << QList<int>{0, 5, 0, 5, 9} << QList<int>{Succeed, Succeed, Succeed, Succeed, Succeed}
        << QList<int>{4, 1, 3, 0, 2};
    QTest::newRow("failures do not stop the queue")
        << QList<int>{1, 2, 3} << QList<int>{Fail, Succeed, Fail} << QList<int>{2, 1, 0};
    // The operator with -1 is added first but runs second.
    QTest::newRow("negative priorities last") << QList<int>{-1, 0} << QList<int>{Succeed, Succeed} << QList<int>{1, 0};
}

void tst_UpdaterOperatorQueue::priorityOrder()
{
    QFETCH(QList<int>, priorities);
    QFETCH(QList<int>, outcomes);
    QFETCH(QList<int>, order);
    QObject parent;
    BusinessOperatorQueue queue(&parent);
    std::vector<ScriptedOperator *> ops;
    QStringList events;
    // Turns a pointer into the index used by the rows. The vector is captured by reference because
    // it is filled further down; an unknown operator would appear as -1 in the events.
    const auto indexOf = [&ops](BusinessOperator *op) {
        for (size_t i = 0; i < ops.size(); ++i)
            if (ops[i] == op)
                return int(i);
        return -1;
    };
    connect(&queue, &BusinessOperatorQueue::preStartProgress, this,
            [&](BusinessOperator *op) { events << QStringLiteral("pre %1").arg(indexOf(op)); });
    connect(&queue, &BusinessOperatorQueue::startProgress, this,
            [&](BusinessOperator *op) { events << QStringLiteral("start %1").arg(indexOf(op)); });
    connect(&queue, &BusinessOperatorQueue::finishProgress, this,
            [&](BusinessOperator *op) { events << QStringLiteral("end %1").arg(indexOf(op)); });
    connect(&queue, &BusinessOperatorQueue::allDone, this, [&]() { events << "allDone"; });
    SignalRecorder rec;
    rec.attach(&queue);
    for (int i = 0; i < priorities.size(); ++i) {
        ops.push_back(new ScriptedOperator({outcomes.at(i)}, &parent));
        // All operators are added before the start, so the priorities alone decide who is first.
        QVERIFY(queue.addOperator(ops.back(), priorities.at(i)));
    }
    QCOMPARE(queue.operators().size(), priorities.size());
    QVERIFY(queue.start());
    QTRY_COMPARE_WITH_TIMEOUT(rec.count("afterFinished"), 1, 5000);
    // For the order {1, 0} this builds pre 1, start 1, end 1, pre 0, start 0, end 0, allDone. An
    // operator that started before the previous one had ended would break the sequence.
    QStringList expected;
    for (int i : order)
        expected << QStringLiteral("pre %1").arg(i) << QStringLiteral("start %1").arg(i)
                 << QStringLiteral("end %1").arg(i);
    expected << "allDone";
    QCOMPARE(events, expected);
    // The queue reports success in every row, also in the one where two of its operators fail.
    QCOMPARE(rec.names, successSequence());
    for (ScriptedOperator *op : ops)
        QCOMPARE(op->runs, 1);
    // An operator leaves the list once it has had its turn, and after the last one there is no
    // current operator.
    QVERIFY(queue.operators().isEmpty());
    QCOMPARE(queue.current(), nullptr);
}

void tst_UpdaterOperatorQueue::newcomerNeverAheadOfTheRunningOne()
{
    QObject parent;
    BusinessOperatorQueue queue(&parent);
    auto *head = new ScriptedOperator({Hold}, &parent);
    auto *low = new ScriptedOperator({Succeed}, &parent);
    QVERIFY(queue.addOperator(head, 0));
    QVERIFY(queue.addOperator(low, 0));
    QVERIFY(queue.start());
    // From here on the head counts as running; before that a newcomer with a higher priority could
    // still be placed ahead of it.
    QTRY_COMPARE(head->runs, 1);
    QCOMPARE(queue.current(), head);
    auto *urgent = new ScriptedOperator({Succeed}, &parent);
    QVERIFY(queue.addOperator(urgent, 100));
    // The running head is not in this list but in current(). The newcomer goes to the front of
    // those still waiting.
    QCOMPARE(queue.operators(), QList<BusinessOperator *>({urgent, low}));
    QCOMPARE(urgent->runs, 0);
    QList<BusinessOperator *> started;
    // Connected after the head has started, so the list holds the later starts alone.
    connect(&queue, &BusinessOperatorQueue::startProgress, this, [&started](BusinessOperator *op) { started << op; });
    QSignalSpy done(&queue, &BusinessOperatorQueue::allDone);
    head->successAct();
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(started, QList<BusinessOperator *>({urgent, low}));
}

void tst_UpdaterOperatorQueue::queueRefusals()
{
    QObject parent;
    BusinessOperatorQueue queue(&parent);
    QTest::ignoreMessage(QtWarningMsg, "BusinessOperatorQueue::addOperator: Unable to add a empty oper");
    QVERIFY(!queue.addOperator(nullptr));

    auto *queued = new ScriptedOperator({Succeed}, &parent);
    QVERIFY(queue.addOperator(queued, 3));
    QTest::ignoreMessage(QtWarningMsg, "BusinessOperatorQueue::addOperator: The operator has already in the queue");
    // A second adding is refused even with another priority.
    QVERIFY(!queue.addOperator(queued, 1));

    auto *running = new ScriptedOperator({Hold}, &parent);
    QVERIFY(running->start());
    // The text is matched letter by letter, so a change of wording in the queue has to be made
    // here and below as well.
    QTest::ignoreMessage(QtWarningMsg,
                         "BusinessOperatorQueue::addOperator: Only a stoped sigle shot operator can enqueue");
    QVERIFY(!queue.addOperator(running));

    auto *poller = new ScriptedOperator({Succeed}, &parent);
    // A repeating operator runs until it is stopped, so in a queue it would hold up those behind
    // it. It is refused although it has not been started.
    poller->setRepeat(true);
    QTest::ignoreMessage(QtWarningMsg,
                         "BusinessOperatorQueue::addOperator: Only a stoped sigle shot operator can enqueue");
    QVERIFY(!queue.addOperator(poller));

    // A cancelled operator counts as idle and may be queued again.
    QTRY_COMPARE(running->runs, 1);
    QVERIFY(running->stop());
    QTRY_COMPARE(running->state(), int(BusinessOperator::Cancelled));
    QVERIFY(queue.addOperator(running));
    // The queue has not been started, so both are listed: priority 3 before the default.
    QCOMPARE(queue.operators(), QList<BusinessOperator *>({queued, running}));
}

void tst_UpdaterOperatorQueue::queuedOperatorTakesOverANewcomer()
{
    QObject parent;
    BusinessOperatorQueue queue(&parent);
    auto *plain = new ScriptedOperator({Succeed}, &parent);
    auto *merging = new MergingOperator({Succeed}, &parent);
    QVERIFY(queue.addOperator(merging, 5));
    QVERIFY(queue.addOperator(plain, 1));

    // Its place is just after the merging one, which takes it over.
    QPointer<MergingOperator> taken = new MergingOperator({Succeed});
    // Behind merging, which has the same priority 5, and before plain with 1: the one just ahead
    // is merging, and it accepts. The call returns true although the newcomer is not queued, so a
    // caller must not use the pointer after that without checking it.
    QVERIFY(queue.addOperator(taken, 5));
    QCOMPARE(merging->merged, 1);
    QTRY_VERIFY(taken.isNull());
    QCOMPARE(queue.operators(), QList<BusinessOperator *>({merging, plain}));

    // Its place is after the plain one, which does not: it is queued.
    auto *kept = new MergingOperator({Succeed}, &parent);
    // With priority 0 the one just ahead is plain, which refuses. merging stands further up and is
    // not asked, although it would accept.
    QVERIFY(queue.addOperator(kept, 0));
    QCOMPARE(merging->merged, 1);
    QCOMPARE(queue.operators(), QList<BusinessOperator *>({merging, plain, kept}));

    // First place: nothing queued before it.
    auto *first = new MergingOperator({Succeed}, &parent);
    // With 9 it goes before merging. An operator behind the new place is not asked either, so the
    // count stays at 1.
    QVERIFY(queue.addOperator(first, 9));
    QCOMPARE(queue.operators().first(), first);
    QCOMPARE(merging->merged, 1);
}

void tst_UpdaterOperatorQueue::removeWaitingOperator()
{
    QObject parent;
    BusinessOperatorQueue queue(&parent);
    auto *head = new ScriptedOperator({Hold}, &parent);
    auto *waiting = new ScriptedOperator({Succeed}, &parent);
    auto *stranger = new ScriptedOperator({Succeed}, &parent);
    QVERIFY(queue.addOperator(head));
    QVERIFY(queue.addOperator(waiting));
    QVERIFY(queue.start());
    QTRY_COMPARE(head->runs, 1);
    QTest::ignoreMessage(QtWarningMsg, "BusinessOperatorQueue::removeOper: The oper is running, can't remove it");
    // The running head can't be taken out; the refusal leaves it running, and the test ends it
    // further down.
    QVERIFY(!queue.removeOper(head));
    QTest::ignoreMessage(QtWarningMsg, "BusinessOperatorQueue::removeOper: The oper is not found");
    QVERIFY(!queue.removeOper(stranger));
    QVERIFY(queue.removeOper(waiting));
    QSignalSpy done(&queue, &BusinessOperatorQueue::allDone);
    head->successAct();
    QTRY_COMPARE(done.count(), 1);
    // A removed operator is neither run nor cancelled. It stays Idle and still belongs to its
    // parent.
    QCOMPARE(waiting->runs, 0);
    QCOMPARE(waiting->state(), int(BusinessOperator::Idle));
}

void tst_UpdaterOperatorQueue::stopEndsTheQueueAsCancelled()
{
    QObject parent;
    BusinessOperatorQueue queue(&parent);
    auto *head = new ScriptedOperator({Hold}, &parent);
    auto *next = new ScriptedOperator({Succeed}, &parent);
    QVERIFY(queue.addOperator(head));
    QVERIFY(queue.addOperator(next));
    SignalRecorder rec, headRec;
    rec.attach(&queue);
    headRec.attach(head);
    QSignalSpy done(&queue, &BusinessOperatorQueue::allDone);
    QVERIFY(queue.start());
    QTRY_COMPARE(head->runs, 1);
    QVERIFY(queue.stop());
    // The stop reaches the running operator before stop() returns, while both ends come later
    // through the event loop.
    QCOMPARE(head->stopHooks, 1);
    QTRY_COMPARE(rec.count("afterFinished"), 1);
    QCOMPARE(headRec.names, canceledSequence());
    // The queue ends with the same cancelled sequence as the operator it was running.
    QCOMPARE(rec.names, canceledSequence());
    QCOMPARE(next->runs, 0);
    // allDone stays out when the queue is stopped, so a listener can tell a finished queue from a
    // cancelled one.
    QCOMPARE(done.count(), 0);
    QCOMPARE(queue.state(), int(BusinessOperator::Cancelled));
    // The rest stays queued for a later start.
    QCOMPARE(queue.operators(), QList<BusinessOperator *>({next}));
    // A cancelled queue can be started again and goes on with what is left, and this time allDone
    // comes.
    QVERIFY(queue.start());
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(next->runs, 1);
}

// No window is involved, so a QCoreApplication is enough for the event loop.
QTEST_GUILESS_MAIN(tst_UpdaterOperatorQueue)
#include "tst_updateroperatorqueue.moc"
