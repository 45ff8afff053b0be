/*
 * Drives a small request operator against a test server and checks how each run ends: by success,
 * failure, spent retries, an unreadable reply or a stop. The operator subclass sends one POST per
 * build and notes what it did in a record kept outside it, which can still be read after the
 * operator has deleted itself. A test sets the server's reply, starts the operator, lets the event
 * loop turn until a count or state is reached, and then compares the signals seen with an expected
 * sequence. The server and the list of shown error texts are shared by the tests, so both are
 * cleared before each one.
 */
#include "cloud/clientrequest.h"
#include "cloud/clientrequestoperator.h"
#include "core/ostrelconfiguremanager.h"
#include "tests/cloud/operatortesthelpers.h"
#include "tests/support/cloudserver.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The data tables hold replies as column values, which pass through Qt's meta-type system, so the
// type is declared to it.
Q_DECLARE_METATYPE(CloudReply)

namespace {

// What an operator did; kept outside it, since it may delete itself.
struct Stats
{
    // Counts attempts to build, including those that gave no request.
    int built = 0;
    // One entry per reply that reached successAct(), also when the operator then treats it as
    // unreadable.
    QList<QJsonObject> received;
    // A guarded pointer, so a test can see by isNull() that the request has been deleted.
    QPointer<ClientRequest> lastRequest;
};

// One POST of "path" per run. Records the data of each successful reply;
// with readable off it cannot read a reply and leaves the run to the base.
class PathOperator : public ClientRequestOperator
{
public:
    PathOperator(const QString &path, Stats *stats, QObject *parent = nullptr)
        : ClientRequestOperator(parent)
        , path(path)
        , stats(stats)
    {
    }

    QString path;
    // Not owned and used without a null check, so the record must outlive every build and reply of
    // the operator.
    Stats *stats;
    bool buildable = true;
    bool readable = true;

    ClientRequest *createRequest() override
    {
        // Raised before the buildable check, so a failed build counts too: an unbuildable run with
        // two retries ends at 3.
        ++stats->built;
        if (!buildable)
            return nullptr;
        // The build number travels as field "n", so the server sees 1 for the first request of a
        // run.
        stats->lastRequest = ClientRequest::post(path, ClientRequest::Parameters{{"n", stats->built}}, {}, {});
        return stats->lastRequest;
    }

    void successAct(const QJsonObject &data) override
    {
        // Recorded before the readable check, which lets a test count the replies that were
        // delivered but not accepted.
        stats->received << data;
        if (!readable)
            return; // the data does not fit: no outcome slot is called
        ClientRequestOperator::successAct(data);
    }
};

// Gives a reply marked as held, so the request is still under way when the test calls stop(); an
// ordinary reply could end the run first.
CloudReply held()
{
    CloudReply r;
    r.hold = true;
    return r;
}

} // namespace

// Qt Test runs init() and cleanup() around every data row, so each row starts from the same modes
// and empty records, while the server and the error delegate stay in place from initTestCase() on.
class TestClientRequestOperator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The directory and the application names are set before the manager is fetched, so that a
        // settings path built from them on Linux lies in the temporary directory and not among the
        // user's own files.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        QCoreApplication::setOrganizationName("OstrelTest");
        QCoreApplication::setApplicationName("tst_clientrequestoperator");
        OstrelConfigureManager::instance();
        QVERIFY(m_server.listen());
        // The delegate holds this object and stays set for all tests; each text it is given lands
        // in the shared list.
        ClientRequest::setErrorDelegate([this](const QString &text) { m_shown << text; });
    }

    void init()
    {
        OstrelConfigureManager::instance()->setApiMode(2);
        OstrelConfigureManager::instance()->setOfflineMode(false);
        ClientRequest::setHostName(m_server.baseUrl());
        // The tests compare absolute request counts, so the count has to start from zero for every
        // row.
        m_server.clearRequests();
        m_shown.clear();
    }

    void cleanup()
    {
        // Gives requests up to two seconds to leave the list before their connections are closed;
        // on a timeout the clean-up simply goes on.
        QTest::qWaitFor([] { return ClientRequest::requests().isEmpty(); }, 2000);
        m_server.closeAll();
        // Also reached when a failed check leaves a test early, so LAN mode does not carry over.
        OstrelConfigureManager::instance()->setOfflineMode(false);
    }

    // One run is one request; its outcome is the run's; the operator then goes away.
    void outcome_data()
    {
        QTest::addColumn<CloudReply>("reply");
        QTest::addColumn<QStringList>("expected");
        // How often successAct() is reached: once for an accepted reply, not at all for a failed
        // one.
        QTest::addColumn<int>("received");
        QTest::newRow("success") << CloudReply::ok2(QJsonObject{{"a", 1}}) << successSequence() << 1;
        QTest::newRow("server failure") << CloudReply::fail2("拒绝") << failedSequence() << 0;
        QTest::newRow("not json") << CloudReply::raw("application/json", "{x") << failedSequence() << 0;
        // The body is that of a success and only the status is 500, so the failure must come from
        // the HTTP status.
        QTest::newRow("http error") << [] { CloudReply r = CloudReply::ok2(); r.status = 500; return r; }()
                                    << failedSequence() << 0;
    }
    void outcome()
    {
        QFETCH(CloudReply, reply);
        QFETCH(QStringList, expected);
        QFETCH(int, received);
        m_server.setReply("inter/op", reply);

        Stats st;
        // Made on the heap because the operator deletes itself after the run; the guarded pointer
        // then turns null.
        QPointer<PathOperator> op = new PathOperator("inter/op", &st);
        op->setShowErrorMessage(false);
        SignalRecorder rec;
        rec.outcomeOnly = true;
        rec.attach(op);
        QVERIFY(op->start());
        QVERIFY(op->isRunning());
        QTRY_COMPARE(rec.count("finished"), 1);
        QCOMPARE(rec.names, expected);
        QCOMPARE(st.received.size(), received);
        if (received)
            QCOMPARE(st.received.first(), (QJsonObject{{"a", 1}}));
        QCOMPARE(m_server.requestCount(), 1);
        QCOMPARE(m_server.lastRequest().fields.value("n"), QStringLiteral("1"));
        // Holds for the failing rows too, since showing errors was switched off before the start.
        QVERIFY(m_shown.isEmpty());
        QTRY_VERIFY(op.isNull());
    }

    // Retries build a new request each time; the outcome comes once.
    void retries_data()
    {
        QTest::addColumn<int>("maxRetries");
        QTest::addColumn<int>("failures");
        // The expected count is the smaller of failures + 1 and maxRetries + 1: 5 failures with 2
        // retries give 3 requests, 1 failure with 2 retries gives 2.
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("succeeded");
        QTest::newRow("no retry") << 0 << 5 << 1 << false;
        QTest::newRow("two retries spent") << 2 << 5 << 3 << false;
        QTest::newRow("success on the second") << 2 << 1 << 2 << true;
    }
    void retries()
    {
        QFETCH(int, maxRetries);
        QFETCH(int, failures);
        QFETCH(int, requests);
        QFETCH(bool, succeeded);
        int served = 0;
        // With one failure, the first request makes served 1, which is within the limit and fails;
        // the second makes it 2 and succeeds.
        m_server.setHandler("inter/op", [&served, failures](const CloudRequest &) {
            return ++served <= failures ? CloudReply::fail2("忙") : CloudReply::ok2();
        });

        Stats st;
        PathOperator op("inter/op", &st);
        // This operator lives on the stack, so it must not delete itself.
        op.setAutoDelete(false);
        op.setShowErrorMessage(false);
        op.setMaxRetries(maxRetries);
        op.setRetryInterval(5);
        SignalRecorder rec;
        rec.outcomeOnly = true;
        rec.attach(&op);
        QVERIFY(op.start());
        QTRY_COMPARE(rec.count("finished"), 1);
        QCOMPARE(rec.names, succeeded ? successSequence() : failedSequence());
        QCOMPARE(m_server.requestCount(), requests);
        QCOMPARE(st.built, requests);
    }

    // A request that cannot be built ends the run before start() returns false.
    void unbuildable_data()
    {
        QTest::addColumn<int>("maxRetries");
        // The first attempt plus the retries, so two retries mean three builds.
        QTest::addColumn<int>("builds");
        QTest::newRow("no retry") << 0 << 1;
        QTest::newRow("two retries") << 2 << 3;
    }
    void unbuildable()
    {
        QFETCH(int, maxRetries);
        QFETCH(int, builds);
        Stats st;
        QPointer<PathOperator> op = new PathOperator("inter/op", &st);
        op->buildable = false;
        op->setMaxRetries(maxRetries);
        op->setRetryInterval(5);
        SignalRecorder rec;
        rec.outcomeOnly = true;
        rec.attach(op);
        QVERIFY(!op->start());
        // With retries left, start() has returned false while the outcome may still be to come, so
        // only the row without retries is checked at once.
        if (maxRetries == 0)
            QCOMPARE(rec.names, failedSequence()); // already ended inside start()
        QTRY_COMPARE(rec.count("finished"), 1);
        QCOMPARE(rec.names, failedSequence());
        QCOMPARE(st.built, builds);
        QTRY_VERIFY(op.isNull());
        QCOMPARE(m_server.requestCount(), 0);
    }

    // A reply the subclass cannot read still ends the run, through the failure path.
    void unreadableReplyEndsTheRun_data()
    {
        QTest::addColumn<int>("maxRetries");
        QTest::addColumn<int>("requests");
        QTest::newRow("no retry") << 0 << 1;
        QTest::newRow("one retry") << 1 << 2;
    }
    void unreadableReplyEndsTheRun()
    {
        QFETCH(int, maxRetries);
        QFETCH(int, requests);
        // The server reports success here; the run fails only because successAct() returns without
        // calling the base.
        m_server.setReply("inter/op", CloudReply::ok2(QJsonObject{{"unexpected", true}}));
        Stats st;
        QPointer<PathOperator> op = new PathOperator("inter/op", &st);
        op->readable = false;
        op->setMaxRetries(maxRetries);
        op->setRetryInterval(5);
        SignalRecorder rec;
        rec.outcomeOnly = true;
        rec.attach(op);
        QVERIFY(op->start());
        QTRY_COMPARE(rec.count("finished"), 1);
        QCOMPARE(rec.names, failedSequence());
        QCOMPARE(m_server.requestCount(), requests);
        QCOMPARE(st.received.size(), requests);
        QTRY_VERIFY(op.isNull());
    }

    // stop() during a request cancels it; the run ends as cancelled.
    void stopDuringRequest()
    {
        m_server.setReply("inter/hold", held());
        Stats st;
        QPointer<PathOperator> op = new PathOperator("inter/hold", &st);
        SignalRecorder rec;
        rec.outcomeOnly = true;
        rec.attach(op);
        QVERIFY(op->start());
        // Waits until the server has the request, so that stop() meets one that was really sent.
        QTRY_COMPARE(m_server.requestCount(), 1);
        QPointer<ClientRequest> request = st.lastRequest;
        QVERIFY(request);
        QVERIFY(op->stop());
        // Checked without a turn of the event loop: the whole outcome is given inside stop().
        QCOMPARE(rec.names, failedSequence(QStringLiteral("取消操作")));
        QCOMPARE(op->state(), int(BusinessOperator::Idle));
        QCOMPARE(request->errorType(), ClientRequest::CanceledError);
        // Showing errors was left on, so the cancellation text reaches the delegate.
        QCOMPARE(m_shown, QStringList{QStringLiteral("取消请求！")});
        QTRY_VERIFY(op.isNull());
        QTRY_VERIFY(request.isNull());
    }

    // stop() in a pause returns false; the run ends as cancelled on the next turn.
    void stopInPause_data()
    {
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<int>("maxRetries");
        QTest::addColumn<CloudReply>("reply");
        // The rows reach the pause in different ways: after a success with repeat on, after a
        // failure with retries left, and after a failure with both set.
        QTest::newRow("repeat pause") << true << 0 << CloudReply::ok2();
        QTest::newRow("retry pause") << false << 2 << CloudReply::fail2("忙");
        QTest::newRow("retry pause of a poller") << true << 2 << CloudReply::fail2("忙");
    }
    void stopInPause()
    {
        QFETCH(bool, repeat);
        QFETCH(int, maxRetries);
        QFETCH(CloudReply, reply);
        m_server.setReply("inter/op", reply);
        Stats st;
        QPointer<PathOperator> op = new PathOperator("inter/op", &st);
        op->setShowErrorMessage(false);
        op->setRepeat(repeat);
        // A minute is far longer than the waits below, so the pause cannot run out before stop();
        // the single request counted at the end confirms it.
        op->setRepeatInterval(60000);
        op->setMaxRetries(maxRetries);
        op->setRetryInterval(60000);
        SignalRecorder rec;
        rec.outcomeOnly = true;
        rec.attach(op);
        QVERIFY(op->start());
        QTRY_COMPARE(op->state(), int(BusinessOperator::Waiting));
        QVERIFY(!op->stop());
        QCOMPARE(op->state(), int(BusinessOperator::Stopping));
        // Nothing is reported inside stop() here, unlike a stop during a request; the outcome
        // needs the event loop.
        QVERIFY(rec.names.isEmpty());
        QTRY_COMPARE(rec.count("finished"), 1);
        QCOMPARE(rec.names, failedSequence(QStringLiteral("取消操作")));
        QTRY_VERIFY(op.isNull());
        QCOMPARE(m_server.requestCount(), 1);
    }

    // A poller sends one request per turn and reports only when stopped.
    void poller()
    {
        m_server.setReply("inter/op", CloudReply::ok2(QJsonObject{{"turn", 1}}));
        Stats st;
        QPointer<PathOperator> op = new PathOperator("inter/op", &st);
        op->setRepeat(true);
        op->setRepeatInterval(5);
        SignalRecorder rec;
        rec.outcomeOnly = true;
        rec.attach(op);
        QVERIFY(op->start());
        QTRY_VERIFY(st.received.size() >= 3);
        QVERIFY(rec.names.isEmpty());
        // At least as many, not equal, because the next request may already be built while its
        // reply is awaited.
        QVERIFY(st.built >= st.received.size()); // one request per turn
        // The result is not checked, as the stop may fall in a request, where it returns true, or
        // in a pause, where it returns false.
        op->stop();
        QTRY_COMPARE(rec.count("finished"), 1);
        QCOMPARE(rec.names, failedSequence(QStringLiteral("取消操作")));
        QTRY_VERIFY(op.isNull());
    }

    // The show-error flag goes with every request, also the one under way.
    void showErrorMessage_data()
    {
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("during");
        // Follows the "during" column: the flag's value when the failure arrives decides, not the
        // one at the start.
        QTest::addColumn<int>("shown");
        QTest::newRow("on") << true << true << 1;
        QTest::newRow("off before start") << false << false << 0;
        QTest::newRow("switched off during the request") << true << false << 0;
        QTest::newRow("switched on during the request") << false << true << 1;
    }
    void showErrorMessage()
    {
        QFETCH(bool, before);
        QFETCH(bool, during);
        QFETCH(int, shown);
        CloudReply reply = CloudReply::fail2("设备不在线");
        // The delay keeps the request under way while the flag is changed after start().
        reply.delayMs = 100;
        m_server.setReply("inter/op", reply);
        Stats st;
        QPointer<PathOperator> op = new PathOperator("inter/op", &st);
        op->setShowErrorMessage(before);
        QSignalSpy finished(op.data(), &BusinessOperator::finished);
        QVERIFY(op->start());
        QCOMPARE(st.lastRequest->showErrorMessage(), before);
        op->setShowErrorMessage(during);
        QCOMPARE(st.lastRequest->showErrorMessage(), during);
        QVERIFY(finished.wait());
        QCOMPARE(m_shown.size(), shown);
        if (shown)
            QCOMPARE(m_shown.first(), QStringLiteral("设备不在线"));
    }

    // In LAN mode a reading failure follows the success: the run has ended
    // and the late failure is ignored.
    void lanModeLateFailureIgnored_data()
    {
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<int>("maxRetries");
        QTest::newRow("single shot") << false << 0;
        QTest::newRow("single shot with retries") << false << 2;
        QTest::newRow("poller") << true << 2;
    }
    void lanModeLateFailureIgnored()
    {
        QFETCH(bool, repeat);
        QFETCH(int, maxRetries);
        OstrelConfigureManager::instance()->setOfflineMode(true);
        m_server.setReply("inter/html", CloudReply::raw("text/html", "<p>x</p>"));
        Stats st;
        QPointer<PathOperator> op = new PathOperator("inter/html", &st);
        op->setMaxRetries(maxRetries);
        // With no pause before a retry, a late failure taken for a real one would soon send a
        // second request and break the count of one below.
        op->setRetryInterval(0);
        op->setRepeat(repeat);
        op->setRepeatInterval(60000);
        SignalRecorder rec;
        rec.outcomeOnly = true;
        rec.attach(op);
        QVERIFY(op->start());
        QTRY_COMPARE(st.received.size(), 1);
        // A single shot is over when the operator has gone; a poller lives on, so the end of its
        // request is awaited instead.
        QTRY_VERIFY(op.isNull() || st.lastRequest.isNull());
        if (repeat) {
            QCOMPARE(op->state(), int(BusinessOperator::Waiting));
            QVERIFY(rec.names.isEmpty());
            op->stop();
            QTRY_COMPARE(rec.count("finished"), 1);
            QCOMPARE(rec.names, failedSequence(QStringLiteral("取消操作")));
        } else {
            QCOMPARE(rec.names, successSequence());
        }
        QTRY_VERIFY(op.isNull());
        QCOMPARE(m_server.requestCount(), 1);
        QVERIFY(m_shown.isEmpty());
    }

    void progress_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<qulonglong>("done");
        QTest::addColumn<qulonglong>("total");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("warning");
        const QString down0 = QStringLiteral("ClientRequestOperator::onDownLoadProgress:Total bytes is zero");
        // Zero of zero counts as complete and gives 1, whereas bytes without a total give a
        // warning and no signal.
        QTest::newRow("download nothing") << false << 0ull << 0ull << QStringList{"progress(1)"} << QString();
        QTest::newRow("download quarter") << false << 50ull << 200ull << QStringList{"progress(0.25)"} << QString();
        QTest::newRow("download no total") << false << 5ull << 0ull << QStringList{} << down0;
        // 6000000000 does not fit in 32 bits, so the ratio of 0.5 comes out only if the counts
        // stay wide.
        QTest::newRow("download large") << false << 3000000000ull << 6000000000ull << QStringList{"progress(0.5)"}
                                        << QString();
        QTest::newRow("upload nothing") << true << 0ull << 0ull << QStringList{"progress(1)"} << QString();
        QTest::newRow("upload done") << true << 7ull << 7ull << QStringList{"progress(1)"} << QString();
        QTest::newRow("upload no total") << true << 3ull << 0ull << QStringList{}
                                         << QStringLiteral("ClientRequestOperator::onUploadProgress:Total bytes is zero 3/0");
    }
    void progress()
    {
        QFETCH(bool, upload);
        QFETCH(qulonglong, done);
        QFETCH(qulonglong, total);
        QFETCH(QStringList, expected);
        QFETCH(QString, warning);
        Stats st;
        PathOperator op("inter/op", &st);
        op.setAutoDelete(false);
        SignalRecorder rec;
        // The recorder is not limited to outcomes here, because the progress signals are what is
        // compared.
        rec.attach(&op);
        // Must come before the call; Qt Test fails the test if the announced warning does not
        // appear.
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());
        if (upload)
            op.onUploadProgress(done, total);
        else
            op.onDownLoadProgress(done, total);
        QCOMPARE(rec.names, expected);
    }

    // The request's byte progress reaches the operator's progress signal.
    void downloadProgressRelayed()
    {
        m_server.setReply("inter/op", CloudReply::ok2(QJsonObject{{"blob", QString(20000, QLatin1Char('x'))}}));
        Stats st;
        PathOperator op("inter/op", &st);
        op.setAutoDelete(false);
        QSignalSpy progress(&op, &BusinessOperator::progress);
        QSignalSpy finished(&op, &BusinessOperator::finished);
        QVERIFY(op.start());
        QVERIFY(finished.wait());
        QVERIFY(progress.count() >= 2); // byte progress, then the outcome's progress(1.0)
        QCOMPARE(progress.last().first().toDouble(), 1.0);
    }

private:
    // Removed together with the test object, so the path put in the environment stays valid for
    // all tests.
    QTemporaryDir m_config;
    CloudServer m_server;
    QStringList m_shown;
};

// The macro creates the application object before the test object, so the server member is built
// with an application in place.
QTEST_MAIN(TestClientRequestOperator)
#include "tst_clientrequestoperator.moc"
