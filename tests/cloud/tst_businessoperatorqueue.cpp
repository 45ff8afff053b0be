/*
 * Drives an operator queue with scripted operators whose outcomes are fixed in advance, and checks
 * how its mode decides when to go on. Operators are added before start(), run one after another,
 * and the run ends with a single allDone or failed signal. Mode 0 goes on only after a success,
 * mode 1 only after a failure, and mode 2 after either. The remaining tests cover refused calls
 * and an operator that is deleted while queued.
 */
#include "cloud/businessoperatorqueue.h"
#include "tests/cloud/operatortesthelpers.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

Q_DECLARE_METATYPE(QList<int>)

class TestBusinessOperatorQueue : public QObject
{
    Q_OBJECT

private slots:
    // In runs, 0 marks an operator the queue must not reach. In mode 1 the outcomes Fail, Succeed,
    // Fail give runs 1, 1, 0 and one failed signal, because the success of the second operator
    // ends the run there.
    void continuation_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("outcomes");
        QTest::addColumn<QList<int>>("runs");
        QTest::addColumn<int>("allDone");
        QTest::addColumn<int>("failed");

        QTest::newRow("mode 0, all succeed") << 0 << QList<int>{Succeed, Succeed, Succeed} << QList<int>{1, 1, 1} << 1 << 0;
        QTest::newRow("mode 0, second fails") << 0 << QList<int>{Succeed, Fail, Succeed} << QList<int>{1, 1, 0} << 0 << 1;
        QTest::newRow("mode 1, all fail") << 1 << QList<int>{Fail, Fail, Fail} << QList<int>{1, 1, 1} << 1 << 0;
        QTest::newRow("mode 1, second succeeds") << 1 << QList<int>{Fail, Succeed, Fail} << QList<int>{1, 1, 0} << 0 << 1;
        QTest::newRow("mode 2, mixed") << 2 << QList<int>{Fail, Succeed, Fail} << QList<int>{1, 1, 1} << 1 << 0;
    }
    void continuation()
    {
        QFETCH(int, mode);
        QFETCH(QList<int>, outcomes);
        QFETCH(QList<int>, runs);
        QFETCH(int, allDone);
        QFETCH(int, failed);

        BusinessOperatorQueue queue(mode);
        QCOMPARE(queue.mode(), mode);
        QSignalSpy doneSpy(&queue, &BusinessOperatorQueue::allDone);
        QSignalSpy failedSpy(&queue, &BusinessOperatorQueue::failed);

        std::vector<std::unique_ptr<ScriptedOperator>> ops;
        QStringList order;
        for (int i = 0; i < outcomes.size(); ++i) {
            ops.emplace_back(new ScriptedOperator({outcomes.at(i)}));
            // The unique_ptr owns the operator, so it must not delete itself on finishing; its
            // runs counter is also read after the queue has ended.
            ops.back()->setAutoDelete(false);
            connect(ops.back().get(), &BusinessOperator::finished, this, [&order, i] { order << QString::number(i); });
            QVERIFY(queue.addOperator(ops.back().get()));
        }
        QVERIFY(queue.start());
        // Adding both counts waits for whichever end signal comes. The further 20 ms give a wrong
        // second signal time to show before the exact counts are compared.
        QTRY_COMPARE(doneSpy.count() + failedSpy.count(), 1);
        QTest::qWait(20);
        QCOMPARE(doneSpy.count(), allDone);
        QCOMPARE(failedSpy.count(), failed);
        for (int i = 0; i < outcomes.size(); ++i)
            QCOMPARE(ops.at(i)->runs, runs.at(i));
        // Only operators that ran can report finished, so runs 1, 1, 0 give the expected order 0,
        // 1.
        QStringList expectedOrder;
        for (int i = 0; i < runs.size(); ++i)
            if (runs.at(i))
                expectedOrder << QString::number(i);
        QCOMPARE(order, expectedOrder);
    }

    void refusals()
    {
        BusinessOperatorQueue queue(0);
        QTest::ignoreMessage(QtWarningMsg, "BusinessOperatorQueue::start: Failed to start as the queue is empty");
        QVERIFY(!queue.start());
        QTest::ignoreMessage(QtWarningMsg, "BusinessOperatorQueue::addOperator: Unable to add a empty oper");
        QVERIFY(!queue.addOperator(nullptr));

        // Hold keeps the operator running, which is one ground for refusal; the repeating poller
        // below is the other.
        ScriptedOperator running({Hold});
        running.setAutoDelete(false);
        running.start();
        QTest::ignoreMessage(QtWarningMsg,
                             "BusinessOperatorQueue::addOperator: Only a stoped sigle shot operator can enqueue");
        QVERIFY(!queue.addOperator(&running));

        ScriptedOperator poller({Succeed});
        poller.setAutoDelete(false);
        poller.setRepeat(true);
        QTest::ignoreMessage(QtWarningMsg,
                             "BusinessOperatorQueue::addOperator: Only a stoped sigle shot operator can enqueue");
        QVERIFY(!queue.addOperator(&poller));

        // The first operator does not end by itself, so the queue is still busy when start() is
        // called again.
        ScriptedOperator held({Hold});
        held.setAutoDelete(false);
        ScriptedOperator next({Succeed});
        next.setAutoDelete(false);
        QVERIFY(queue.addOperator(&held));
        QVERIFY(queue.addOperator(&next));
        QVERIFY(queue.start());
        QTest::ignoreMessage(QtWarningMsg, "BusinessOperatorQueue::start: The queue has already started");
        QVERIFY(!queue.start());
    }

    // A dead operator at the head stops the queue with failed().
    void deadHead()
    {
        BusinessOperatorQueue queue(2);
        QSignalSpy failedSpy(&queue, &BusinessOperatorQueue::failed);
        // Allocated on the heap because the test deletes it while the queue still holds it.
        auto *dead = new ScriptedOperator({Succeed});
        ScriptedOperator alive({Succeed});
        alive.setAutoDelete(false);
        QVERIFY(queue.addOperator(dead));
        QVERIFY(queue.addOperator(&alive));
        delete dead;
        QTest::ignoreMessage(QtWarningMsg, "BusinessOperatorQueue::start: An empty business oper in the queue head");
        QVERIFY(!queue.start());
        QCOMPARE(failedSpy.count(), 1);
        QCOMPARE(alive.runs, 0);
    }
};

QTEST_MAIN(TestBusinessOperatorQueue)
#include "tst_businessoperatorqueue.moc"
