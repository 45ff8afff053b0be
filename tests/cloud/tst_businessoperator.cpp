/*
 * Drives BusinessOperator through its states, from Idle through Running and the Waiting pauses to
 * Finished, or through Stopping back to Idle when a run was stopped. The real work is replaced by
 * a script: a run reports its outcome from a zero timer, or, for Hold, when the test calls
 * successAct() or failedAct() itself. A SignalRecorder keeps the emitted signals in order, and
 * comparing its whole list also catches extra or misplaced signals. Operators on the stack switch
 * autoDelete off before they start, since a deferred delete must not reach an object the stack
 * owns.
 */
#include "cloud/businessoperator.h"
#include "tests/cloud/operatortesthelpers.h"
#include "widgets/kit/progressdialog.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The scripts travel through the data tables as QList<int> columns, and QTest accepts a column
// type only if the meta-type system knows it.
Q_DECLARE_METATYPE(QList<int>)

// Long enough that a test can act inside the pause.
static const int kLongPause = 60000;

// Each test builds its own operators and recorders, so the tests share no state and their order
// does not matter. A slot ending in _data fills the table for the slot of the same name, which
// then runs once per row.
class TestBusinessOperator : public QObject
{
    Q_OBJECT

private slots:
    // Pins the values a fresh operator has before any setter is called. Other tests rely on some
    // of them, such as the 10 ms retry interval and the default failure and success texts.
    void defaults()
    {
        ScriptedOperator op({Succeed});
        QCOMPARE(op.state(), int(BusinessOperator::Idle));
        QVERIFY(op.isIdle());
        QVERIFY(!op.isRunning());
        QVERIFY(!op.isSuccess());
        QVERIFY(op.autoDelete());
        QVERIFY(op.showErrorMessage());
        QVERIFY(!op.isRepeat());
        QCOMPARE(op.repeatInterval(), 2000);
        QCOMPARE(op.maxRetries(), 0);
        QCOMPARE(op.retryInterval(), 10);
        QCOMPARE(op.failedMessage(), QStringLiteral("任务失败"));
        QCOMPARE(op.successMessage(), QStringLiteral("任务成功"));
        op.setAutoDelete(false);

        // The default of autoDelete depends on the parent given to the constructor: on without
        // one, off with one, because a parent already owns the deletion.
        QObject parent;
        ScriptedOperator *child = new ScriptedOperator({Succeed}, &parent);
        QVERIFY(!child->autoDelete());
    }

    // Retries are silent; the run reports its outcome once, at its end.
    void retries_data()
    {
        QTest::addColumn<int>("maxRetries");
        QTest::addColumn<QList<int>>("script");
        QTest::addColumn<int>("runs");
        QTest::addColumn<bool>("succeeded");

        QTest::newRow("no retry, failure ends") << 0 << QList<int>{Fail} << 1 << false;
        QTest::newRow("no retry, success") << 0 << QList<int>{Succeed} << 1 << true;
        // maxRetries counts the runs after the first, so 2 allows three runs. The fourth script
        // entry would succeed; the expected count of 3 proves that it is not reached.
        QTest::newRow("two retries, three failures") << 2 << QList<int>{Fail, Fail, Fail, Succeed} << 3 << false;
        QTest::newRow("two retries, success on the second run") << 2 << QList<int>{Fail, Succeed} << 2 << true;
        QTest::newRow("one retry, success on the second run") << 1 << QList<int>{Fail, Succeed} << 2 << true;
    }
    void retries()
    {
        QFETCH(int, maxRetries);
        QFETCH(QList<int>, script);
        QFETCH(int, runs);
        QFETCH(bool, succeeded);

        ScriptedOperator op(script);
        op.setAutoDelete(false);
        op.setMaxRetries(maxRetries);
        op.setRetryInterval(5);
        SignalRecorder rec;
        rec.attach(&op);

        QVERIFY(op.start());
        QTRY_COMPARE(rec.count(QStringLiteral("finished")), 1);
        // The expected list holds exactly four signals, so a failed() or message() leaking out of
        // a retried run would make the lists differ.
        QCOMPARE(rec.names, succeeded ? successSequence() : failedSequence());
        QCOMPARE(op.runs, runs);
        // Finished is the end state of a failed run as well as of a successful one; only
        // isSuccess() tells them apart.
        QCOMPARE(op.state(), int(BusinessOperator::Finished));
        QCOMPARE(op.isSuccess(), succeeded);
    }

    // After the retries are spent, later failed runs are not retried until a success.
    void retryCountKeptUntilSuccess()
    {
        // The run counter of the script goes on across start() calls, so the entries are used up
        // in order: runs 1 and 2 by the first start, 3 by the second, 4 by the third, 5 and 6 by
        // the fourth.
        ScriptedOperator op({Fail, Fail, Fail, Succeed, Fail, Succeed});
        op.setAutoDelete(false);
        op.setMaxRetries(1);
        op.setRetryInterval(5);
        SignalRecorder rec;
        rec.attach(&op);

        QVERIFY(op.start()); // runs 1 and 2 fail
        QTRY_COMPARE(rec.count(QStringLiteral("finished")), 1);
        QCOMPARE(op.runs, 2);

        QVERIFY(op.start()); // run 3 fails, no retry left
        QTRY_COMPARE(rec.count(QStringLiteral("finished")), 2);
        QCOMPARE(op.runs, 3);

        QVERIFY(op.start()); // run 4 succeeds and resets the count
        QTRY_COMPARE(rec.count(QStringLiteral("finished")), 3);
        QVERIFY(op.start()); // run 5 fails and is retried by run 6
        QTRY_COMPARE(rec.count(QStringLiteral("finished")), 4);
        QCOMPARE(op.runs, 6);
        QVERIFY(op.isSuccess());
    }

    // A poller emits nothing while it repeats.
    void repeatIsSilent_data()
    {
        QTest::addColumn<QList<int>>("script");
        QTest::addColumn<int>("maxRetries");
        QTest::newRow("succeeding") << QList<int>{Succeed} << 0;
        QTest::newRow("failing") << QList<int>{Fail} << 0;
        // A script of one entry repeats it for every run, so this poller never sees a success and
        // must stay silent even once its two retries are spent.
        QTest::newRow("failing with retries") << QList<int>{Fail} << 2;
        QTest::newRow("alternating with retries") << QList<int>{Fail, Succeed, Fail, Fail, Fail, Succeed} << 1;
    }
    void repeatIsSilent()
    {
        QFETCH(QList<int>, script);
        QFETCH(int, maxRetries);
        ScriptedOperator op(script);
        op.setAutoDelete(false);
        op.setRepeat(true);
        op.setRepeatInterval(5);
        op.setRetryInterval(5);
        op.setMaxRetries(maxRetries);
        SignalRecorder rec;
        rec.attach(&op);

        QVERIFY(op.start());
        // Six runs reach the last entry of the longest script, so the alternating row passes
        // through a retry that succeeds and one that fails before the silence is checked.
        QTRY_VERIFY(op.runs >= 6);
        QVERIFY(rec.names.isEmpty());
        // The check may fall inside a run or in the pause between two, so both states are right;
        // Finished would mean that the poller had ended by itself.
        QVERIFY(op.state() == BusinessOperator::Running || op.state() == BusinessOperator::Waiting);
    }

    // Stopping ends every run: in a pause the run ends on the next turn
    // through the cancellation path; while running, when the work reports.
    void stopEndsTheRun_data()
    {
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<int>("maxRetries");
        QTest::addColumn<QList<int>>("script");
        QTest::addColumn<bool>("inPause");
        QTest::addColumn<int>("heldOutcome");
        QTest::addColumn<QStringList>("expected");

        // A cancelled run reports like a failed one, with the same four signals in the same order;
        // only the message text differs.
        const QStringList cancelled = failedSequence(QStringLiteral("取消操作"));
        QTest::newRow("repeat pause after success") << true << 0 << QList<int>{Succeed} << true << 0 << cancelled;
        QTest::newRow("repeat pause after failure") << true << 0 << QList<int>{Fail} << true << 0 << cancelled;
        QTest::newRow("retry pause") << false << 3 << QList<int>{Fail} << true << 0 << cancelled;
        QTest::newRow("retry pause of a poller") << true << 3 << QList<int>{Fail} << true << 0 << cancelled;
        // The work wins over the stop: a success that arrives while stopping is still reported as
        // a success. The stop shows in that the poller does not repeat and ends in Idle.
        QTest::newRow("running, work then succeeds")
            << true << 0 << QList<int>{Hold} << false << int(Succeed) << successSequence();
        QTest::newRow("running, work then fails")
            << false << 0 << QList<int>{Hold} << false << int(Fail) << cancelled;
    }
    void stopEndsTheRun()
    {
        QFETCH(bool, repeat);
        QFETCH(int, maxRetries);
        QFETCH(QList<int>, script);
        QFETCH(bool, inPause);
        QFETCH(int, heldOutcome);
        QFETCH(QStringList, expected);

        ScriptedOperator op(script);
        op.setAutoDelete(false);
        op.setRepeat(repeat);
        // The pause of 60 s is far longer than the 5 s that the QTRY macros wait by default. A
        // stop that let the pause run out instead of ending it would therefore time out below.
        op.setRepeatInterval(kLongPause);
        op.setMaxRetries(maxRetries);
        op.setRetryInterval(kLongPause);
        SignalRecorder rec;
        rec.attach(&op);

        QVERIFY(op.start());
        if (inPause) {
            QTRY_COMPARE(op.state(), int(BusinessOperator::Waiting));
            QVERIFY(op.stop());
            QCOMPARE(op.state(), int(BusinessOperator::Stopping));
            QVERIFY(rec.names.isEmpty()); // not inside stop()
        } else {
            QCOMPARE(op.state(), int(BusinessOperator::Running));
            QVERIFY(op.stop());
            QCOMPARE(op.state(), int(BusinessOperator::Stopping));
            // Lets the event loop turn. A stop in a pause ends the run on the next turn, but here
            // the state must stay Stopping until the work itself reports.
            QTest::qWait(20);
            QCOMPARE(op.state(), int(BusinessOperator::Stopping)); // the work is still under way
            if (heldOutcome == Succeed)
                op.successAct();
            else
                op.failedAct();
        }
        QTRY_COMPARE(rec.count(QStringLiteral("finished")), 1);
        QCOMPARE(rec.names, expected);
        // A stopped run ends in Idle, not Finished, whether it was cancelled or its work still
        // succeeded.
        QCOMPARE(op.state(), int(BusinessOperator::Idle));
        QCOMPARE(op.stopHooks, 1);
        QCOMPARE(op.runs, 1);

        // Nothing is left armed, and the operator can run again.
        QTest::qWait(20);
        QCOMPARE(rec.count(QStringLiteral("finished")), 1);
        // One run is already counted, so the next one looks past the end of this one-entry script
        // and falls back to its last entry, Fail. With repeat off and no retries, that single
        // failure must bring the second finished().
        op.script = {Fail};
        op.setRepeat(false);
        op.setMaxRetries(0);
        QVERIFY(op.start());
        QTRY_COMPARE(rec.count(QStringLiteral("finished")), 2);
    }

    // The cancel text is the cancelled run's; later runs report the configured text.
    void cancelTextOnlyForCancelledRun_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::newRow("default text") << QString();
        QTest::newRow("own text") << QStringLiteral("读取失败");
    }
    void cancelTextOnlyForCancelledRun()
    {
        QFETCH(QString, configured);
        ScriptedOperator op({Hold});
        op.setAutoDelete(false);
        if (!configured.isEmpty())
            op.setFailedMessage(configured);
        const QString expectedText = configured.isEmpty() ? QStringLiteral("任务失败") : configured;

        QString failedTextInReport;
        // Reads the text from inside the failed() signal. Slots must see the cancel text there,
        // while the configured text is back by the time failedAct() returns.
        connect(&op, &BusinessOperator::failed, &op, [&] { failedTextInReport = op.failedMessage(); });
        SignalRecorder rec;
        rec.attach(&op);

        QVERIFY(op.start());
        QVERIFY(op.stop());
        // The outcome slot reports before it returns, so the recorded list can be compared at
        // once, without turning the event loop.
        op.failedAct();
        QCOMPARE(rec.names, failedSequence(QStringLiteral("取消操作")));
        QCOMPARE(failedTextInReport, QStringLiteral("取消操作"));
        QCOMPARE(op.failedMessage(), expectedText);

        rec.names.clear();
        op.script = {Fail};
        QVERIFY(op.start());
        QTRY_COMPARE(rec.count(QStringLiteral("finished")), 1);
        QCOMPARE(rec.names, failedSequence(expectedText));
    }

    // An outcome slot called when no run is under way changes nothing.
    void lateOutcomeIgnored_data()
    {
        QTest::addColumn<bool>("lateSuccess");
        QTest::newRow("late failure") << false;
        QTest::newRow("late success") << true;
    }
    void lateOutcomeIgnored()
    {
        QFETCH(bool, lateSuccess);
        // Calls the outcome slot directly, as work would that reports too late. The operator must
        // judge by its state, since the call itself looks like a regular one.
        auto late = [lateSuccess](BusinessOperator &op) {
            if (lateSuccess)
                op.successAct();
            else
                op.failedAct();
        };

        // Never started.
        ScriptedOperator idle({Succeed});
        idle.setAutoDelete(false);
        SignalRecorder idleRec;
        idleRec.attach(&idle);
        late(idle);
        QVERIFY(idleRec.names.isEmpty());
        QCOMPARE(idle.state(), int(BusinessOperator::Idle));
        QVERIFY(!idle.isSuccess());

        // Finished, with retries configured.
        ScriptedOperator done({lateSuccess ? Fail : Succeed});
        done.setAutoDelete(false);
        // The script gives the opposite of the late outcome, so a late call that was accepted
        // would change isSuccess(). The retries are there because an accepted late failure could
        // also start another run.
        done.setMaxRetries(2);
        SignalRecorder doneRec;
        doneRec.attach(&done);
        QVERIFY(done.start());
        QTRY_COMPARE(doneRec.count(QStringLiteral("finished")), 1);
        const QStringList first = doneRec.names;
        const bool firstSuccess = done.isSuccess();
        late(done);
        // Longer than the default retry interval of 10 ms, so a retry wrongly armed by the late
        // call would show up in the run count.
        QTest::qWait(20);
        QCOMPARE(doneRec.names, first);
        QCOMPARE(done.state(), int(BusinessOperator::Finished));
        QCOMPARE(done.isSuccess(), firstSuccess);
        // For a late success the script fails, which takes the first run and two retries, 3 in
        // all; for a late failure the first run succeeds, so 1.
        QCOMPARE(done.runs, lateSuccess ? 3 : 1);

        // Cancelled (Idle again).
        ScriptedOperator cancelled({Hold});
        cancelled.setAutoDelete(false);
        SignalRecorder cancelledRec;
        cancelledRec.attach(&cancelled);
        QVERIFY(cancelled.start());
        cancelled.stop();
        cancelled.failedAct();
        QCOMPARE(cancelledRec.count(QStringLiteral("finished")), 1);
        late(cancelled);
        QCOMPARE(cancelledRec.count(QStringLiteral("finished")), 1);
        QCOMPARE(cancelled.state(), int(BusinessOperator::Idle));

        // In a repeat pause: the pause goes on, the next run still comes.
        ScriptedOperator poller({Succeed});
        poller.setAutoDelete(false);
        poller.setRepeat(true);
        // Long enough for the late call to fall inside the pause, yet short enough that the next
        // run comes well within the time QTRY_VERIFY waits.
        poller.setRepeatInterval(50);
        SignalRecorder pollerRec;
        pollerRec.attach(&poller);
        QVERIFY(poller.start());
        QTRY_COMPARE(poller.state(), int(BusinessOperator::Waiting));
        const int runs = poller.runs;
        late(poller);
        QCOMPARE(poller.state(), int(BusinessOperator::Waiting));
        QVERIFY(pollerRec.names.isEmpty());
        QTRY_VERIFY(poller.runs > runs);
        QVERIFY(pollerRec.names.isEmpty());
    }

    // Without a parent the operator deletes itself after its first finished().
    void autoDelete_data()
    {
        QTest::addColumn<bool>("withParent");
        QTest::addColumn<bool>("reparent");
        QTest::addColumn<bool>("autoDeleteOff");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("no parent") << false << false << false << true;
        // The choice is made in the constructor: a parent given afterwards does not switch
        // autoDelete off.
        QTest::newRow("no parent, parent given later") << false << true << false << true;
        QTest::newRow("no parent, switched off") << false << false << true << false;
        QTest::newRow("parent") << true << false << false << false;
    }
    void autoDelete()
    {
        QFETCH(bool, withParent);
        QFETCH(bool, reparent);
        QFETCH(bool, autoDeleteOff);
        QFETCH(bool, deleted);

        QObject *parent = new QObject(this);
        QPointer<ScriptedOperator> op = new ScriptedOperator({Fail, Succeed}, withParent ? parent : nullptr);
        if (reparent)
            op->setParent(parent);
        if (autoDeleteOff)
            op->setAutoDelete(false);
        // The first run fails and the retry succeeds, so the operator has to live through a retry
        // pause before its single finished().
        op->setMaxRetries(1);
        op->setRetryInterval(5);
        QSignalSpy finished(op.data(), &BusinessOperator::finished);

        QVERIFY(op->start());
        QVERIFY(finished.wait());
        QCOMPARE(finished.count(), 1);
        QVERIFY(op); // deletion is deferred
        if (deleted) {
            QTRY_VERIFY(op.isNull());
        } else {
            QTest::qWait(20);
            QVERIFY(!op.isNull());
            QCOMPARE(op->state(), int(BusinessOperator::Finished));
        }
        // In the row with a parent this also deletes the operator, which is still alive there.
        delete parent;
    }

    // A self-deleting poller lives through its repetitions and dies after the stop.
    void autoDeletePollerLivesUntilStopped()
    {
        QPointer<ScriptedOperator> op = new ScriptedOperator({Succeed});
        op->setRepeat(true);
        op->setRepeatInterval(5);
        QSignalSpy finished(op.data(), &BusinessOperator::finished);
        QVERIFY(op->start());
        // The QPointer is tested first, so an operator deleted too early fails the check instead
        // of being dereferenced.
        QTRY_VERIFY(op && op->runs >= 3);
        QVERIFY(op->stop());
        QTRY_VERIFY(op.isNull());
        QCOMPARE(finished.count(), 1);
    }

    // Takes one operator through the states in which start() or stop() must refuse. A refusal
    // returns false and logs a line; ignoreMessage() also fails the test if that line does not
    // come.
    void refusals()
    {
        ScriptedOperator op({Hold});
        op.setAutoDelete(false);
        SignalRecorder rec;
        rec.attach(&op);

        QTest::ignoreMessage(QtDebugMsg, "BusinessOperator::stop: The task has already stoped BusinessOperator");
        QVERIFY(!op.stop());

        QVERIFY(op.start());
        QTest::ignoreMessage(QtWarningMsg,
                             "BusinessOperator::start: The operator is running or wait for stop, please stop it first");
        QVERIFY(!op.start());
        QCOMPARE(op.runs, 1);

        QVERIFY(op.stop());
        QTest::ignoreMessage(QtDebugMsg, "BusinessOperator::stop: The task is stopping BusinessOperator");
        QVERIFY(!op.stop());
        QTest::ignoreMessage(QtWarningMsg,
                             "BusinessOperator::start: The operator is running or wait for stop, please stop it first");
        QVERIFY(!op.start());
        op.successAct();
        QCOMPARE(op.state(), int(BusinessOperator::Idle));

        op.script = {Succeed};
        QVERIFY(op.start());
        QTRY_COMPARE(op.state(), int(BusinessOperator::Finished));
        QTest::ignoreMessage(QtWarningMsg, "BusinessOperator::stop: The task has already finished BusinessOperator");
        QVERIFY(!op.stop());
        // Four stops were asked for and one was accepted, so the stop hook ran once; a refused
        // stop must not reach it.
        QCOMPARE(op.stopHooks, 1);
        // Two runs succeeded, the stopped one and the one after it. The refused calls in between
        // added no signals.
        QCOMPARE(rec.names, successSequence() + successSequence());
    }

    // The bound dialog shows at start, follows progress and message, closes
    // and goes away at finished(); its cancel button stops the operator.
    void progressDialogBinding()
    {
        ScriptedOperator op({Hold});
        op.setAutoDelete(false);
        QPointer<ProgressDialog> dialog = op.progressDialog(QStringLiteral("打开云组态(SN1)"));
        QVERIFY(dialog);
        QVERIFY(!dialog->isVisible());
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->topLevelStrategy(), Widget::AlawysTop);
        // While a dialog is bound, asking again returns the same one and only changes its title.
        QCOMPARE(op.progressDialog(QStringLiteral("second title")), dialog.data());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("second title"));

        QVERIFY(op.start());
        QVERIFY(dialog->isVisible());
        // Emitted by hand, because a held run reports no progress. The fraction maps to percent:
        // 0.5 gives 50, and the progress(1) of a success gives 100.
        emit op.progress(0.5);
        QProgressBar *bar = dialog->findChild<QProgressBar *>();
        QVERIFY(bar);
        QCOMPARE(bar->value(), 50);

        op.successAct();
        QCOMPARE(op.state(), int(BusinessOperator::Finished));
        QVERIFY(dialog); // closed; deleted on the next turn
        QVERIFY(!dialog->isVisible());
        // The closed dialog exists until the event loop turns, so its last text and bar value can
        // still be read here.
        QLabel *status = dialog->findChild<QLabel *>(QStringLiteral("labelStatus"));
        QVERIFY(status);
        QCOMPARE(status->text(), QStringLiteral("任务成功"));
        QCOMPARE(bar->value(), 100);
        QTRY_VERIFY(dialog.isNull());

        // A later call makes a new dialog; its cancel stops the run.
        QPointer<ProgressDialog> second = op.progressDialog(QStringLiteral("again"));
        QVERIFY(second);
        QVERIFY(second != dialog);
        SignalRecorder rec;
        rec.attach(&op);
        QVERIFY(op.start());
        QPushButton *cancel = second->findChild<QPushButton *>(QStringLiteral("pushButtonCancel"));
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(op.state(), int(BusinessOperator::Stopping));
        // The cancel button only asks for the stop; the held work must still report before the run
        // ends and the dialog goes.
        op.failedAct();
        QCOMPARE(rec.names, failedSequence(QStringLiteral("取消操作")));
        QTRY_VERIFY(second.isNull());
    }

    // A dialog bound to an operator that goes away without finishing is removed too.
    void progressDialogGoesWithOperator()
    {
        // The held run never reports, so no finished() can close the dialog; only the destruction
        // of the operator can remove it.
        auto *op = new ScriptedOperator({Hold});
        QPointer<ProgressDialog> dialog = op->progressDialog(QStringLiteral("t"));
        QVERIFY(op->start());
        delete op;
        QTRY_VERIFY(dialog.isNull());
    }
};

// The dialog tests show widgets and click a button, so they need the full application object that
// QTEST_MAIN creates, not the GUI-less variant.
QTEST_MAIN(TestBusinessOperator)
#include "tst_businessoperator.moc"
