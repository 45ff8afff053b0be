/*
 * Checks how a set of operators keeps track of its members: adding can start an operator,
 * finishing makes the set forget a request operator, and the last one to go triggers allFinished.
 * Outcomes are scripted, with Hold leaving an operator open until the test calls successAct or
 * failedAct on it. Stopping is checked both through stopAllOper and through the destructor of the
 * set.
 */
#include "cloud/businessoperatorset.h"
#include "tests/cloud/operatortesthelpers.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

class TestBusinessOperatorSet : public QObject
{
    Q_OBJECT

private slots:
    // started() once with the first operator, allFinished() once after the last.
    void startedAndAllFinished()
    {
        BusinessOperatorSet set;
        QSignalSpy started(&set, &BusinessOperatorSet::started);
        QSignalSpy allFinished(&set, &BusinessOperatorSet::allFinished);
        QVERIFY(!set.hasOper());

        auto *first = new ScriptedRequestOperator({Succeed});
        auto *second = new ScriptedRequestOperator({Hold});
        QSignalSpy firstFinished(first, &BusinessOperator::finished);
        set.addOper(first, true);
        set.addOper(second, true);
        // The second addition must not repeat started(), since the set was no longer empty.
        QCOMPARE(started.count(), 1);
        QVERIFY(set.hasOper());

        QVERIFY(firstFinished.wait());
        QCOMPARE(allFinished.count(), 0);
        QVERIFY(set.hasOper());

        second->successAct();
        // Ending the held operator by hand reports at once, so allFinished is compared without
        // running the event loop.
        QCOMPARE(allFinished.count(), 1);
        QVERIFY(!set.hasOper());
    }

    void addWithoutStart()
    {
        BusinessOperatorSet set;
        ScriptedRequestOperator op({Succeed});
        op.setAutoDelete(false);
        set.addOper(&op, false);
        QCOMPARE(op.state(), int(BusinessOperator::Idle));
        QCOMPARE(op.runs, 0);
        QTest::ignoreMessage(QtWarningMsg, "BusinessOperatorSet::addOper:Disable to add a empty oper");
        set.addOper(nullptr, true);
        // The idle operator counts as a member although it never ran, and the refused null changes
        // nothing.
        QVERIFY(set.hasOper());
    }

    // Only request operators are forgotten when they finish.
    void plainOperatorStays()
    {
        BusinessOperatorSet set;
        QSignalSpy allFinished(&set, &BusinessOperatorSet::allFinished);
        ScriptedOperator op({Succeed});
        op.setAutoDelete(false);
        set.addOper(&op, true);
        QTest::ignoreMessage(QtWarningMsg,
                             "ClientRequestOperatorManager::removeOper: The sender is not a ClientRequestOperator");
        QTRY_COMPARE(op.state(), int(BusinessOperator::Finished));
        QVERIFY(set.hasOper());
        QCOMPARE(allFinished.count(), 0);
    }

    // stopAllOper stops every live operator; the set forgets them as they end.
    void stopAll()
    {
        BusinessOperatorSet set;
        QSignalSpy allFinished(&set, &BusinessOperatorSet::allFinished);
        QPointer<ScriptedRequestOperator> running = new ScriptedRequestOperator({Hold});
        QPointer<ScriptedRequestOperator> poller = new ScriptedRequestOperator({Succeed});
        poller->setRepeat(true);
        // At 60000 ms the next repeat lies far beyond the test, so the poller stays in Waiting
        // until it is stopped.
        poller->setRepeatInterval(60000);
        SignalRecorder runningRec, pollerRec;
        runningRec.attach(running);
        pollerRec.attach(poller);
        set.addOper(running, true);
        set.addOper(poller, true);
        QTRY_COMPARE(poller->state(), int(BusinessOperator::Waiting));

        set.stopAllOper();
        // Each stop hook is called once, but the running operator ends only when failedAct reports
        // back, while the waiting poller needs no such report.
        QCOMPARE(running->stopHooks, 1);
        QCOMPARE(poller->stopHooks, 1);
        running->failedAct(); // the running work reports its cancellation
        QTRY_COMPARE(allFinished.count(), 1);
        QCOMPARE(runningRec.names, failedSequence(QStringLiteral("取消操作")));
        QCOMPARE(pollerRec.names, failedSequence(QStringLiteral("取消操作")));
        QTRY_VERIFY(running.isNull() && poller.isNull());
    }

    void stopAllOnDeletedOperators()
    {
        BusinessOperatorSet set;
        auto *a = new ScriptedRequestOperator({Hold});
        auto *b = new ScriptedOperator({Hold});
        set.addOper(a, true);
        set.addOper(b, true);
        delete a;
        delete b;
        set.stopAllOper(); // nothing alive: nothing happens
        // hasOper() still answers true: a deletion is not a finish report, so the set keeps its
        // entries.
        QVERIFY(set.hasOper());
    }

    // The set stops its operators when it goes away, and deletes none.
    void destructorStops()
    {
        ScriptedRequestOperator op({Hold});
        op.setAutoDelete(false);
        {
            // The inner scope destroys the set while the operator still runs; the operator
            // outlives it and can be examined.
            BusinessOperatorSet set;
            set.addOper(&op, true);
        }
        QCOMPARE(op.state(), int(BusinessOperator::Stopping));
        QCOMPARE(op.stopHooks, 1);
        // A stopped operator stays in Stopping until its work reports back, and only then returns
        // to Idle.
        op.failedAct();
        QCOMPARE(op.state(), int(BusinessOperator::Idle));
    }
};

QTEST_MAIN(TestBusinessOperatorSet)
#include "tst_businessoperatorset.moc"
