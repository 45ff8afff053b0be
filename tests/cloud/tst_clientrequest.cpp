/*
 * Sends real requests to a local test server and checks both sides: what arrived there, and which
 * signals, error type, text and data the request reported. Most tests set a canned reply for a
 * path, send, and pass the request to run(), which spins the event loop and returns an Outcome
 * with the events in order. Host, token, API mode, offline mode and the error and logout receivers
 * are shared by the whole process, so init() sets the first four anew and tests that install
 * receivers remove them again. The groups cover encoding, judging of replies, completion exactly
 * once, cancelling and time-outs, downloads, uploads, offline mode, TLS and logging.
 */
#include "cloud/clientrequest.h"
#include "core/ostrelconfiguremanager.h"
#include "tests/support/cloudserver.h"
#include "tests/support/guitest.h"
#include "tests/support/requiredtools.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

// Settings, runtime, working and program folders of this test's own.
static const TestSupport::Fixture fixture;
// Stays null until initTestCase() creates it; init() and the tests use it only after that.
static std::unique_ptr<TestSupport::LogCapture> g_log;

// Lets a CloudReply be a column type, so that whole canned replies can stand in the data tables
// and be read with QFETCH.
Q_DECLARE_METATYPE(CloudReply)

using namespace TestSupport;

namespace {

// Everything a request reports, in order.
struct Outcome
{
    // One entry for each signal, such as "error:nope", "failed", "finished". Comparing the whole
    // list checks order, absence and repetition at the same time.
    QStringList events;
    // Starts at -1, which no expected type in the tables equals, so a request that did not finish
    // cannot pass for one that ended with type 0.
    int type = -1;
    QString text;
    QJsonObject data;
    bool finished = false;
};

// Records the signals of r until it finishes (or ms pass).
Outcome run(ClientRequest *r, int ms = 5000)
{
    // The caller has normally sent the request already. Its reports come only once the event loop
    // runs, so connecting here still catches the first of them.
    auto *o = new Outcome;
    QObject::connect(r, &ClientRequest::error, [o](const QString &t) { o->events << "error:" + t; });
    QObject::connect(r, &ClientRequest::requestSuccess, [o](const QJsonObject &) { o->events << "success"; });
    QObject::connect(r, &ClientRequest::requestFailed, [o](const QJsonObject &) { o->events << "failed"; });
    QObject::connect(r, &ClientRequest::canceled, [o]() { o->events << "canceled"; });
    QObject::connect(r, &ClientRequest::logouted, [o]() { o->events << "logouted"; });
    QObject::connect(r, &ClientRequest::timeout, [o]() { o->events << "timeout"; });
    // Type and text are read inside the handler, while the request still exists: by default it
    // deletes itself after finishing, so the caller could not ask for them later.
    QObject::connect(r, &ClientRequest::requestFinished, [o, r](const QJsonObject &data) {
        o->events << "finished";
        o->type = r->errorType();
        o->text = r->errorString();
        o->data = data;
        o->finished = true;
    });
    QTest::qWaitFor([o]() { return o->finished; }, ms);
    QTest::qWait(20); // let a time-out handler finish its emissions
    Outcome result = *o;
    delete o;
    return result;
}

// An empty result can mean an empty file or one that cannot be opened. A test that has to tell the
// two apart must also check that the file exists, as download() does by listing the folder.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Hidden files are listed too, so that a temporary file left next to the target shows up. Sorting
// by name makes the list comparable.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Made of characters that have a meaning of their own in a form body or URL, such as & = + % and
// #. A place that forgets to encode the token therefore delivers a different value.
const char kToken[] = "tok&en=+%#1";

} // namespace

class TestClientRequest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void urlBuilding_data();
    void urlBuilding();
    void formFields_data();
    void formFields();
    void rawBodies();
    void jsonBodyMode3();
    void getQueryAndHeaders();
    void unsupportedValueType();

    void envelope_data();
    void envelope();
    void signInRecordMode3();
    void forcedLogout();
    void errorReceiverAndDelegate();
    void completesOnce_data();
    void completesOnce();

    void timeoutAndNoReply();
    void droppedConnection();
    void cancel();
    void cancelAll();
    void secondSendWhileRunning();
    void callbacksSetOnce();

    void safeFileName_data();
    void safeFileName();
    void download_data();
    void download();
    void failedDownloadKeepsOldFile_data();
    void failedDownloadKeepsOldFile();
    void downloadCannotOpenFile();
    void downloadWriteFails();

    void multipart();
    void multipartRefused();

    void lanMode();
    void connectionsReused();
    void tlsCertificateVerified();
    void secretsNotLogged();
    void redactedBody_data();
    void redactedBody();

private:
    // One folder serves all tests of the run, so each test uses file or folder names of its own.
    QTemporaryDir m_dir;
    CloudServer m_server;
};

void TestClientRequest::initTestCase()
{
    TestSupport::Fixture::useSettings("tst_clientrequest");
    OstrelConfigureManager::instance();
    QVERIFY(m_server.listen());
    g_log = std::make_unique<TestSupport::LogCapture>();
}

// Runs before each test function and again before each row of a data table. A mode or host set by
// one row therefore does not leak into the next, and requestCount() counts from zero.
void TestClientRequest::init()
{
    OstrelConfigureManager::instance()->setApiMode(2);
    OstrelConfigureManager::instance()->setOfflineMode(false);
    ClientRequest::setHostName(m_server.baseUrl());
    ClientRequest::setToken(QString::fromLatin1(kToken));
    m_server.clearRequests();
    g_log->clear();
}

void TestClientRequest::cleanup()
{
    // Nothing may outlive a test.
    QTest::qWaitFor([]() { return ClientRequest::requests().isEmpty(); }, 2000);
    // Whatever has not finished within the two seconds above, such as a request held by the
    // server, is deleted here, so that its late signals cannot reach the locals of a test that has
    // returned.
    for (const auto &r : ClientRequest::requests())
        delete r.data();
    m_server.closeAll();
    QTest::qWait(10);
}

// ---------------------------------------------------------------------------

void TestClientRequest::urlBuilding_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("url");
    QTest::newRow("no slash") << "https://cloud.test/velmora" << "inter/a" << "https://cloud.test/velmora/inter/a";
    QTest::newRow("slash") << "https://cloud.test/velmora/" << "inter/a" << "https://cloud.test/velmora/inter/a";
    QTest::newRow("empty path") << "https://cloud.test/velmora" << "" << "https://cloud.test/velmora";
    QTest::newRow("whole url") << "https://cloud.test/velmora/" << "https://other.test/x" << "https://other.test/x";
    QTest::newRow("leading slash") << "https://cloud.test/v/" << "/inter/a" << "https://cloud.test/v//inter/a";
}

void TestClientRequest::urlBuilding()
{
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QString, url);
    ClientRequest::setHostName(base);
    QCOMPARE(ClientRequest::getUrl(path).toString(), url);
}

// QVariantMap sorts by key, which fixes the order of the fields: n, name, password. The token goes
// in front of them when the request adds it. A token key among the parameters takes its sorted
// place at the end instead, and no second token field is sent.
void TestClientRequest::formFields_data()
{
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<QVariantMap>("parameters");
    QTest::addColumn<QStringList>("order");

    const QVariantMap tricky{{"password", "p&a=s%s+w#rd"}, {"name", QString::fromUtf8("线 1 + 2")}, {"n", 2}};
    QTest::newRow("with token") << true << tricky << QStringList{"token", "n", "name", "password"};
    QTest::newRow("without token") << false << tricky << QStringList{"n", "name", "password"};
    QVariantMap own = tricky;
    own.insert("token", "mine");
    QTest::newRow("own token key") << true << own << QStringList{"n", "name", "password", "token"};
}

void TestClientRequest::formFields()
{
    QFETCH(bool, withToken);
    QFETCH(QVariantMap, parameters);
    QFETCH(QStringList, order);
    m_server.setReply("inter/a", CloudReply::ok2());
    const Outcome o = run(ClientRequest::post("inter/a", parameters, {}, {}, withToken));
    QCOMPARE(o.type, int(ClientRequest::NoError));
    // The server hands back decoded fields, so equal values prove that encoding and decoding fit
    // together for &, =, %, +, # and non-ASCII text.
    const CloudRequest r = m_server.lastRequest();
    QCOMPARE(r.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(r.fieldOrder, order);
    // In the row with its own token key this loop also checks that "mine" arrived, not the token
    // set in init().
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it)
        QCOMPARE(r.fields.value(it.key()), it.value().toString());
    if (withToken && !parameters.contains("token"))
        QCOMPARE(r.fields.value("token"), QString::fromLatin1(kToken));
    // The length counts encoded bytes, so it is compared with the body as received and not with
    // the parameters.
    QCOMPARE(r.header("content-length").toInt(), r.body.size());
}

void TestClientRequest::rawBodies()
{
    m_server.setReply("inter/a", CloudReply::ok2());
    // An empty body with the token is the token field alone.
    run(ClientRequest::post("inter/a", QByteArray(), {}, {}, true));
    QCOMPARE(m_server.lastRequest().body, "token=" + QUrl::toPercentEncoding(kToken));
    // A "+" of a raw form body is sent as "%2B".
    run(ClientRequest::post("inter/a", QByteArray("a+b"), {}, {}, false));
    QCOMPARE(m_server.lastRequest().body, QByteArray("a%2Bb"));
    // The three bytes of "a+b" become the five of "a%2Bb", so the length has to be taken after the
    // replacement. With 3 the server would read a truncated body.
    QCOMPARE(m_server.lastRequest().header("content-length"), QByteArray("5"));
    run(ClientRequest::post("inter/a", "x=1", {}, {}, false));
    QCOMPARE(m_server.lastRequest().body, QByteArray("x=1"));
}

// Mode 3 sends the parameters as a JSON object and moves the token out of the body into the
// x-sdf-auth header. The value "x+y &z" must arrive unchanged, since form encoding has no place in
// JSON.
void TestClientRequest::jsonBodyMode3()
{
    OstrelConfigureManager::instance()->setApiMode(3);
    m_server.setReply("inter/a", CloudReply::ok3());
    const QVariantMap p{{"b", 2}, {"a", "x+y &z"}};
    const Outcome o = run(ClientRequest::post("inter/a", p, {}, {}, true));
    QCOMPARE(o.type, int(ClientRequest::NoError));
    CloudRequest r = m_server.lastRequest();
    QCOMPARE(r.header("content-type"), QByteArray("application/json"));
    QVERIFY2(r.jsonValid, r.body.constData());
    QCOMPARE(r.json, QJsonObject({{"a", "x+y &z"}, {"b", 2}}));
    QCOMPARE(r.header("x-sdf-auth"), QByteArray(kToken));

    run(ClientRequest::post("inter/a", p, {}, {}, false));
    r = m_server.lastRequest();
    QVERIFY(r.jsonValid);
    // Without the token the header must be missing altogether, not merely empty.
    QVERIFY(!r.headers.contains("x-sdf-auth"));
}

void TestClientRequest::getQueryAndHeaders()
{
    m_server.setReply("devices", CloudReply::ok3());
    OstrelConfigureManager::instance()->setApiMode(3);
    run(ClientRequest::get("devices", {}, {}, {}, true));
    CloudRequest r = m_server.lastRequest();
    QCOMPARE(r.method, QByteArray("GET"));
    // With no parameters, nothing at all is appended to the URL, and the token does not appear in
    // the query either.
    QVERIFY(r.rawQuery.isEmpty());
    QCOMPARE(r.header("x-sdf-auth"), QByteArray(kToken));

    run(ClientRequest::get("devices", {{"a", 1}, {"q", "1&b=2#x+y"}}, {}, {}, false));
    r = m_server.lastRequest();
    QCOMPARE(r.query.value("a"), QString("1"));
    QCOMPARE(r.query.value("q"), QString("1&b=2#x+y"));
    // Exactly two parameters show that "1&b=2#x+y" stayed one value. Unencoded, its & would begin
    // a third parameter b and its # would cut off the rest as a fragment.
    QCOMPARE(r.query.size(), 2);
    QVERIFY(!r.headers.contains("x-sdf-auth"));

    // Raw GET headers are simplified.
    auto *req = new ClientRequest;
    req->setPath("devices");
    // The overload of prePost with a map takes request headers, whereas the one with a QByteArray
    // takes a body to post.
    QVERIFY(req->prePost(QMap<QString, QVariant>{{"X-Test", "  a   b  "}}, 5000));
    run(req);
    QCOMPARE(m_server.lastRequest().header("x-test"), QByteArray("a b"));
}

// A list cannot be turned into a form value. The field is still sent with an empty value, "l=",
// and a warning is logged; the request itself is not refused.
void TestClientRequest::unsupportedValueType()
{
    m_server.setReply("inter/a", CloudReply::ok2());
    run(ClientRequest::post("inter/a", QVariantMap{{"l", QStringList{"a", "b"}}}, {}, {}, false));
    QCOMPARE(m_server.lastRequest().body, QByteArray("l="));
    QVERIFY(g_log->lines().join('\n').contains("ClientRequest::variantToByteArray: The value type is invalid"));
}

// ---------------------------------------------------------------------------

void TestClientRequest::envelope_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<CloudReply>("reply");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QStringList>("events");

    const QJsonObject payload{{"x", 1}};
    const QStringList ok{"success", "finished"};
    // The order of a reported failure: first the error text, then failed, then finished.
    auto fail = [](const QString &t) { return QStringList{"error:" + t, "failed", "finished"}; };
    const QString notObject = QString::fromUtf8("网络应答数据流格式有误-接收的数据格式不是JsonObject");
    const QString noStatus = QString::fromUtf8("网络应答数据流格式有误:json结构中不包含键\"status\"");
    const QString noMsg = QString::fromUtf8("网络应答数据流格式有误:json结构中不包含键\"msg\"");

    QTest::newRow("2 status 1") << 2 << CloudReply::ok2(payload) << 0 << "" << payload << ok;
    QTest::newRow("2 status success") << 2 << CloudReply::json({{"status", "success"}}) << 0 << "" << QJsonObject() << ok;
    // A data member that is not an object does not spoil the success; the caller gets an empty
    // object in its place.
    QTest::newRow("2 data not object") << 2 << CloudReply::json({{"status", 1}, {"data", QJsonArray{1}}}) << 0 << ""
                                       << QJsonObject() << ok;
    QTest::newRow("2 status 0") << 2 << CloudReply::fail2("bad name") << 4 << "bad name" << QJsonObject()
                                << fail("bad name");
    // The number 1 and the text "success" count as success, but the text "1" does not. The error
    // text then comes from desc.
    QTest::newRow("2 status text 1") << 2 << CloudReply::json({{"status", "1"}, {"desc", "d"}}) << 4 << "d"
                                     << QJsonObject() << fail("d");
    QTest::newRow("2 status object") << 2 << CloudReply::json({{"status", QJsonObject()}, {"desc", "d"}}) << 4 << "d"
                                     << QJsonObject() << fail("d");
    QTest::newRow("2 no status") << 2 << CloudReply::json({{"desc", "d"}}) << 2 << noStatus << QJsonObject()
                                 << fail(noStatus);
    // A null status is treated like a missing key and gives the format error, not the refusal that
    // a status of 0 gives.
    QTest::newRow("2 null status") << 2 << CloudReply::raw("application/json", "{\"status\":null}") << 2 << noStatus
                                   << QJsonObject() << fail(noStatus);
    QTest::newRow("3 success") << 3 << CloudReply::ok3(payload) << 0 << "" << payload << ok;
    QTest::newRow("3 failure") << 3 << CloudReply::fail3("no device") << 4 << "no device" << QJsonObject()
                               << fail("no device");
    // Mode 3 requires msg: a status of 1, enough in mode 2, ends here in a format error.
    QTest::newRow("3 no msg") << 3 << CloudReply::json({{"status", 1}}) << 2 << noMsg << QJsonObject() << fail(noMsg);
    // Any other mode has no envelope: every JSON object is a success.
    QTest::newRow("other mode") << 1 << CloudReply::fail2("not judged") << 0 << "" << QJsonObject() << ok;
    QTest::newRow("not json") << 2 << CloudReply::raw("application/json", "<html>") << 2 << notObject << QJsonObject()
                              << fail(notObject);
    QTest::newRow("array") << 2 << CloudReply::raw("application/json", "[1,2]") << 2 << notObject << QJsonObject()
                           << fail(notObject);
    // An empty object is valid JSON but is reported just like a body that is no object at all.
    QTest::newRow("empty object") << 2 << CloudReply::raw("application/json", "{}") << 2 << notObject << QJsonObject()
                                  << fail(notObject);
    QTest::newRow("empty body") << 2 << CloudReply::raw("application/json", "") << 2 << notObject << QJsonObject()
                                << fail(notObject);
    const QString html = QString::fromUtf8("未知的文本类型") + "text/html";
    QTest::newRow("html") << 2 << CloudReply::raw("text/html", "<p>hi</p>") << 2 << html << QJsonObject()
                          << fail(html);
    // The body alone would be a success in mode 2, so only the HTTP status can cause this failure.
    // The "*" stands for a text that comes from the network layer and is not compared word for
    // word.
    CloudReply http500 = CloudReply::ok2(payload);
    http500.status = 500;
    QTest::newRow("http 500") << 2 << http500 << 3 << "*" << QJsonObject() << QStringList{"error:*", "failed", "finished"};
    // The transport's verdict comes before the content type's.
    for (int status : {500, 502}) {
        CloudReply page = CloudReply::raw("text/html", "<html><body>Bad Gateway</body></html>");
        page.status = status;
        QTest::addRow("http %d html", status) << 2 << page << 3 << "*" << QJsonObject()
                                              << QStringList{"error:*", "failed", "finished"};
    }
}

void TestClientRequest::envelope()
{
    QFETCH(int, mode);
    QFETCH(CloudReply, reply);
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QJsonObject, data);
    QFETCH(QStringList, events);
    OstrelConfigureManager::instance()->setApiMode(mode);
    m_server.setReply("inter/a", reply);

    QJsonObject fromCallback;
    int successCalls = 0, failureCalls = 0;
    // The callbacks write to locals by reference. That works because run() does not return before
    // the request has finished or the wait is over.
    ClientRequest *r = ClientRequest::post(
        "inter/a", QVariantMap{{"k", "v"}},
        [&](const QJsonObject &o) { ++successCalls; fromCallback = o; },
        [&](const QJsonObject &) { ++failureCalls; });
    // Becomes null when the request is destroyed, which is how the end of the test sees the
    // self-deletion without touching a dangling pointer.
    QPointer<ClientRequest> guard(r);
    Outcome o = run(r);
    QVERIFY(o.finished);
    QCOMPARE(o.type, type);
    if (text == "*") {
        QVERIFY(!o.text.isEmpty());
        // The error event comes first in a failure, so entry 0 is replaced by the placeholder and
        // the remaining order is still compared exactly.
        o.events[0] = "error:*";
    } else {
        QCOMPARE(o.text, text);
    }
    QCOMPARE(o.events, events);
    QCOMPARE(o.data, data);
    QCOMPARE(successCalls, type == 0 ? 1 : 0);
    QCOMPARE(failureCalls, type == 0 ? 0 : 1);
    // The success callback must receive the same object as the requestFinished signal.
    if (type == 0)
        QCOMPARE(fromCallback, data);
    QTRY_VERIFY(!guard); // deleted itself
}

// In mode 3 a login result is rebuilt into a record with other keys: user_name fills both
// cellphone and nickname, access_token becomes token, and the unknown key "other" is dropped. The
// id is a number taken out of uid, so "abcd123456xyz" gives 123456.
void TestClientRequest::signInRecordMode3()
{
    OstrelConfigureManager::instance()->setApiMode(3);
    const QJsonObject result{{"uid", "abcd123456xyz"}, {"user_name", "a@b.cn"}, {"access_token", "T"},
                             {"email", "a@b.cn"}, {"other", 5}};
    m_server.setReply("login", CloudReply::ok3(result));
    Outcome o = run(ClientRequest::post("login", QVariantMap{{"user", "u"}}, {}, {}, false));
    QCOMPARE(o.data, QJsonObject({{"id", 123456}, {"cellphone", "a@b.cn"}, {"nickname", "a@b.cn"},
                                  {"token", "T"}, {"email", "a@b.cn"}}));
    QJsonObject phone = result;
    phone["user_name"] = "13800000000";
    // Too short to contain an id, so the result is 0 and not an error.
    phone["uid"] = "ab";
    m_server.setReply("login", CloudReply::ok3(phone));
    o = run(ClientRequest::post("login", QVariantMap{{"user", "u"}}, {}, {}, false));
    // The reply still carries an email member here. The record's email is empty all the same,
    // because user_name is no longer a mail address.
    QCOMPARE(o.data.value("email").toString(), QString());
    QCOMPARE(o.data.value("id").toInt(), 0);
}

// A receiver that is called through slot names. Cancelling every request from inside logout()
// re-enters the request that is just reporting the logout, which therefore has to be finished by
// then or cope with it.
class LogoutReceiver : public QObject
{
    Q_OBJECT
public:
    // Borrowed from the test and optional; when null, only calls is counted.
    QStringList *events = nullptr;
    int calls = 0;
public slots:
    void logout()
    {
        ++calls;
        if (events)
            *events << "receiver";
        ClientRequest::cancelAll(); // as the user service does
    }
    void showError(const QString &text)
    {
        if (events)
            *events << "shown:" + text;
    }
};

void TestClientRequest::forcedLogout()
{
    LogoutReceiver receiver;
    ClientRequest::setLogoutSlot(&receiver, SLOT(logout()));
    QStringList delegateEvents;
    ClientRequest::setLogoutDelegate([&]() { delegateEvents << "delegate"; });
    m_server.setReply("inter/a", CloudReply::logout());
    // The lambda is called on the spot to build a held reply in one expression. The server keeps
    // such a reply back, so the request stays open.
    m_server.setReply("inter/slow", [] { CloudReply r = CloudReply::ok2(); r.hold = true; return r; }());

    ClientRequest *other = ClientRequest::post("inter/slow", QByteArray(), {}, {}, true);
    QPointer<ClientRequest> otherGuard(other);
    Outcome otherOutcome;
    connect(other, &ClientRequest::requestFinished, this, [&]() { otherOutcome.type = other->errorType(); });
    // The slow request must have reached the server before the logout comes in. Otherwise the test
    // would not show what happens to a request that is under way.
    QTRY_COMPARE(m_server.requestCount(), 1);

    const Outcome o = run(ClientRequest::post("inter/a", QByteArray(), {}, {}, true));
    QCOMPARE(o.type, int(ClientRequest::LogoutError));
    QCOMPARE(o.text, QString::fromUtf8("您的账号在其他设备登录，您已被迫下线"));
    // A forced logout reports no error event, although the error text is set. The logouted signal
    // comes last, after finished.
    QCOMPARE(o.events, (QStringList{"failed", "finished", "logouted"}));
    QCOMPARE(receiver.calls, 1);
    QCOMPARE(delegateEvents, QStringList{"delegate"});
    // Nothing in the test cancels this request directly; it is the cancelAll() in the receiver's
    // logout() that ends it.
    QCOMPARE(otherOutcome.type, int(ClientRequest::CanceledError));
    // The receiver and the captured list are locals, so the shared hooks must be emptied before
    // they go out of scope.
    ClientRequest::setLogoutSlot(nullptr, nullptr);
    ClientRequest::setLogoutDelegate(nullptr);
}

void TestClientRequest::errorReceiverAndDelegate()
{
    QStringList events;
    LogoutReceiver receiver;
    receiver.events = &events;
    // The slot is given here by its bare signature, while other tests pass it through the SLOT
    // macro. Both forms must be accepted.
    ClientRequest::setErrorSlot(&receiver, "showError(QString)");
    ClientRequest::setErrorDelegate([&](const QString &t) { events << "delegate:" + t; });
    m_server.setReply("inter/a", CloudReply::fail2("nope"));
    ClientRequest *r = ClientRequest::post("inter/a", QByteArray(), {}, [&](const QJsonObject &) { events << "failed"; });
    run(r);
    // The receiver shows the text first, then the delegate, and the request's own failure callback
    // comes last.
    QCOMPARE(events, (QStringList{"shown:nope", "delegate:nope", "failed"}));

    // With the display switched off nothing is shown.
    events.clear();
    r = ClientRequest::post("inter/a", QByteArray(), {}, [&](const QJsonObject &) { events << "failed"; });
    // Set after sending, yet still in time, because the reply is handled only when run() turns the
    // event loop. It also suppresses the error signal, as the shorter event list below shows.
    r->setShowErrorMessage(false);
    const Outcome o = run(r);
    QCOMPARE(events, QStringList{"failed"});
    QCOMPARE(o.events, (QStringList{"failed", "finished"}));
    ClientRequest::setErrorSlot(nullptr, nullptr);
    ClientRequest::setErrorDelegate(nullptr);
}

// An error display that runs a nested event loop, as a modal box does; while
// it is open, something else may act (a logout cancels every request).
class ModalErrorBox : public QObject
{
    Q_OBJECT
public:
    std::function<void()> whileOpen;
    QStringList shown;
public slots:
    void showError(const QString &text)
    {
        shown << text;
        QEventLoop loop;
        // A timer of 0 ms fires only once loop.exec() is running, so whileOpen acts while the
        // request is still waiting for showError() to return. Without the quit the nested loop
        // would not end.
        QTimer::singleShot(0, &loop, [this, &loop]() {
            if (whileOpen)
                whileOpen();
            loop.quit();
        });
        loop.exec();
    }
};

// Every row expects exactly what the same reply would give without interference. A cancel while
// the error box is open, for example, must leave type 4 and add no canceled event, since the
// outcome was already decided.
void TestClientRequest::completesOnce_data()
{
    QTest::addColumn<CloudReply>("reply");
    QTest::addColumn<QString>("action");    // what re-enters the request
    QTest::addColumn<QString>("where");     // from where
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("cancelAll while error box open") << CloudReply::fail2("nope") << "cancelAll" << "box" << 4
                                                    << QStringList{"error:nope", "failed", "finished"};
    QTest::newRow("cancel while error box open") << CloudReply::fail2("nope") << "cancel" << "box" << 4
                                                 << QStringList{"error:nope", "failed", "finished"};
    QTest::newRow("second finish while error box open") << CloudReply::fail2("nope") << "finish" << "box" << 4
                                                        << QStringList{"error:nope", "failed", "finished"};
    QTest::newRow("cancel from success") << CloudReply::ok2() << "cancel" << "success" << 0
                                         << QStringList{"success", "finished"};
    QTest::newRow("cancelAll from success") << CloudReply::ok2() << "cancelAll" << "success" << 0
                                            << QStringList{"success", "finished"};
    QTest::newRow("cancel from failure") << CloudReply::fail2("nope") << "cancel" << "failure" << 4
                                         << QStringList{"error:nope", "failed", "finished"};
    QTest::newRow("finish from finished") << CloudReply::ok2() << "finish" << "finished" << 0
                                          << QStringList{"success", "finished"};
}

void TestClientRequest::completesOnce()
{
    QFETCH(CloudReply, reply);
    QFETCH(QString, action);
    QFETCH(QString, where);
    QFETCH(int, type);
    QFETCH(QStringList, events);
    m_server.setReply("inter/a", reply);

    ModalErrorBox box;
    ClientRequest::setErrorSlot(&box, SLOT(showError(QString)));
    int successCalls = 0, failureCalls = 0, finishCalls = 0;
    // A QPointer, because the action may come when the request no longer exists; cancel and finish
    // are then skipped. cancelAll is a static call and needs no request.
    QPointer<ClientRequest> r;
    auto act = [&]() {
        if (action == "cancelAll")
            ClientRequest::cancelAll();
        else if (r && action == "cancel")
            r->cancel();
        else if (r && action == "finish")
            r->finishRequest();
    };
    // Only the box rows act from the nested loop. For the others whileOpen stays empty, and the
    // callbacks below compare where for themselves.
    if (where == "box")
        box.whileOpen = act;
    // The success and failure callbacks use r, which is assigned only when post() returns. They
    // run later from the event loop, so r is set by then.
    r = ClientRequest::post(
        "inter/a", QByteArray(),
        [&](const QJsonObject &) { ++successCalls; if (where == "success") act(); },
        [&](const QJsonObject &) { ++failureCalls; if (where == "failure") act(); }, false, 5000);
    r->setFinishAct([&](const QJsonObject &) { ++finishCalls; if (where == "finished") act(); });
    const Outcome o = run(r);
    // Done before the comparisons, because a failing QCOMPARE returns at once and would leave the
    // shared slot pointing at a destroyed box.
    ClientRequest::setErrorSlot(nullptr, nullptr);

    QCOMPARE(o.events, events);
    QCOMPARE(o.type, type);
    QCOMPARE(successCalls, type == 0 ? 1 : 0);
    QCOMPARE(failureCalls, type == 0 ? 0 : 1);
    QCOMPARE(finishCalls, 1);
    // The box must have opened once for a failure and not at all for a success, even when the
    // action tried to finish the request again.
    QCOMPARE(box.shown, type == 0 ? QStringList() : QStringList{"nope"});
    QTRY_VERIFY(!r);
}

// ---------------------------------------------------------------------------

void TestClientRequest::timeoutAndNoReply()
{
    CloudReply held;
    held.hold = true;
    m_server.setReply("inter/hold", held);
    ClientRequest *r = ClientRequest::post("inter/hold", QByteArray(), {}, {}, true, 100);
    // Keeps the request alive after it has finished, so that cancel() can be tried on it. In
    // exchange the test has to delete it.
    r->setKeepAfterFinish(true);
    const Outcome o = run(r);
    QCOMPARE(o.type, int(ClientRequest::TimeoutError));
    QCOMPARE(o.text, QString::fromUtf8("请求超时！"));
    // The timeout signal follows finished, whereas canceled in the test of cancel() comes before
    // it.
    QCOMPARE(o.events, (QStringList{"error:" + o.text, "failed", "finished", "timeout"}));
    // Nothing held any more: a cancel is refused with a warning.
    r->cancel();
    QVERIFY(g_log->lines().join('\n').contains("ClientRequest::cancel: The reply is empty"));
    delete r;

    // A negative time-out arms no timer.
    r = ClientRequest::post("inter/hold", QByteArray(), {}, {}, true, -1);
    QVERIFY(g_log->lines().join('\n').contains("ClientRequest::startTimer: The timer will not start as time out is -1"));
    // Three times the 100 ms used above; a timer that had been armed by mistake with such a value
    // would have ended the request by now.
    QTest::qWait(300);
    QVERIFY(ClientRequest::requests().contains(r));
    // The cancel is queued first and runs only inside the event loop of run(), after run() has
    // connected its recorders. A direct call would finish the request unobserved.
    const Outcome c = [&] { QTimer::singleShot(0, r, &ClientRequest::cancel); return run(r); }();
    QCOMPARE(c.type, int(ClientRequest::CanceledError));

    // finishRequest without a reply.
    auto *none = new ClientRequest;
    // Queued for the same reason, so that the recorders are in place when the request finishes.
    QTimer::singleShot(0, none, &ClientRequest::finishRequest);
    const Outcome n = run(none);
    QCOMPARE(n.type, int(ClientRequest::NoReplyError));
}

void TestClientRequest::droppedConnection()
{
    // The body is over 5000 bytes long, so breaking off halfway leaves the client with an
    // incomplete reply.
    CloudReply half = CloudReply::ok2(QJsonObject{{"long", QString(5000, 'x')}});
    half.dropHalfway = true;
    m_server.setReply("inter/a", half);
    const Outcome o = run(ClientRequest::post("inter/a", QByteArray(), {}, {}));
    QCOMPARE(o.type, int(ClientRequest::NetworkError));
    QVERIFY(!o.text.isEmpty());
    // The error text is the network layer's own, so the first event is skipped and only the order
    // after it is compared.
    QCOMPARE(o.events.mid(1), (QStringList{"failed", "finished"}));
}

void TestClientRequest::cancel()
{
    CloudReply held;
    held.hold = true;
    m_server.setReply("inter/hold", held);
    ClientRequest *r = ClientRequest::post("inter/hold", QByteArray(), {}, {});
    int aborts = 0;
    // Cancelling again from the canceled signal, and twice in a row below, tests re-entrance. Only
    // one canceled signal may result, or this handler would call itself without end.
    connect(r, &ClientRequest::canceled, this, [&]() { ++aborts; r->cancel(); });
    QTimer::singleShot(50, r, [r]() { r->cancel(); r->cancel(); });
    const Outcome o = run(r);
    QCOMPARE(o.type, int(ClientRequest::CanceledError));
    QCOMPARE(o.text, QString::fromUtf8("取消请求！"));
    QCOMPARE(o.events, (QStringList{"error:" + o.text, "failed", "canceled", "finished"}));
    QCOMPARE(aborts, 1);
}

void TestClientRequest::cancelAll()
{
    ClientRequest::cancelAll(); // nothing live: nothing happens
    CloudReply held;
    held.hold = true;
    m_server.setReply("inter/hold", held);
    QList<int> types;
    for (int i = 0; i < 3; ++i) {
        ClientRequest *r = ClientRequest::post("inter/hold", QByteArray(), {}, {});
        connect(r, &ClientRequest::requestFinished, this, [&types, r]() { types << r->errorType(); });
    }
    // All three must be open at the server before they are cancelled together.
    QTRY_COMPARE(m_server.requestCount(), 3);
    ClientRequest::cancelAll();
    // 7 is the value of CanceledError. The list is complete as soon as cancelAll() returns, so
    // each request finishes within that call and not later from the event loop.
    QCOMPARE(types, (QList<int>{7, 7, 7}));
}

void TestClientRequest::secondSendWhileRunning()
{
    CloudReply slow = CloudReply::ok2(QJsonObject{{"n", 1}});
    // The delay of 200 ms keeps the first request running while the second send is tried.
    slow.delayMs = 200;
    m_server.setReply("inter/a", slow);
    auto *r = new ClientRequest;
    r->setPath("inter/a");
    QVERIFY(r->prePost(QByteArray("a=1"), 5000));
    QVERIFY(!r->prePost(QByteArray("a=2"), 5000));
    QVERIFY(g_log->lines().join('\n').contains("ClientRequest::prePost: The reply is runing"));
    const Outcome o = run(r);
    QCOMPARE(o.type, 0);
    QCOMPARE(o.data, QJsonObject({{"n", 1}}));
    // The refused second send must neither reach the server nor disturb the first, whose data has
    // just been checked.
    QCOMPARE(m_server.requestCount(), 1);
}

// The first success callback stays in force and a later one is refused with a log line. The finish
// callback had not been set before, so it is accepted even after sending.
void TestClientRequest::callbacksSetOnce()
{
    m_server.setReply("inter/a", CloudReply::ok2());
    QStringList calls;
    ClientRequest *r = ClientRequest::post("inter/a", QByteArray(), [&](const QJsonObject &) { calls << "first"; }, {});
    r->setSuccessAct([&](const QJsonObject &) { calls << "second"; });
    r->setFinishAct([&](const QJsonObject &) { calls << "finish"; });
    QVERIFY(g_log->lines().join('\n').contains("ClientRequest::setSuccessAct: The successAct has already be seted"));
    run(r);
    QCOMPARE(calls, (QStringList{"first", "finish"}));
}

// ---------------------------------------------------------------------------

void TestClientRequest::download_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("target");  // relative to the test folder
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("file");    // expected file, relative; empty: none

    // The length is given because the bytes contain a zero. Two letters, two control bytes, a
    // space, seven letters and two final bytes make 14; without the length the array would end
    // before the zero, after 12.
    const QByteArray body("PK\x03\x04 archive\x00\xff", 14);
    QTest::newRow("plain name") << 2 << "inter/f" << QByteArray("attachment; filename=p.zip") << body << "d1" << 0
                                << "d1/p.zip";
    QTest::newRow("quoted name") << 2 << "inter/f" << QByteArray("attachment; filename=\"q 1.zip\"") << body << "d2"
                                 << 0 << "d2/q 1.zip";
    // The target's own file name wins over the x.zip announced in the header.
    QTest::newRow("whole target") << 2 << "inter/f" << QByteArray("attachment; filename=x.zip") << body
                                  << "d3/own.qxz" << 0 << "d3/own.qxz";
    // Even with a whole file path as target, a header without a file name is an error, so the name
    // in the target does not stand in for it.
    QTest::newRow("no filename") << 2 << "inter/f" << QByteArray("attachment") << body << "d4/own.qxz" << 2 << "";
    QTest::newRow("no header") << 2 << "inter/f" << QByteArray() << body << "d5" << 2 << "";
    // This row and the next ones announce names that would lead out of the folder or contain a
    // separator. They are refused as a whole, not shortened to their last part.
    QTest::newRow("parent dir") << 2 << "inter/f" << QByteArray("attachment; filename=../evil.zip") << body << "d6"
                                << 2 << "";
    QTest::newRow("dot dot") << 2 << "inter/f" << QByteArray("attachment; filename=..") << body << "d7" << 2 << "";
    QTest::newRow("backslash") << 2 << "inter/f" << QByteArray("attachment; filename=a\\b.zip") << body << "d8" << 2
                               << "";
    QTest::newRow("absolute") << 2 << "inter/f" << QByteArray("attachment; filename=/tmp/x.zip") << body << "d9" << 2
                              << "";
    QTest::newRow("empty name") << 2 << "inter/f" << QByteArray("attachment; filename=\"\"") << body << "d10" << 2
                                << "";
    // Mode 3 needs no header: the last part of the path without its query, "getxdata", gets the
    // suffix ".qxz".
    QTest::newRow("mode 3 name") << 3 << "stateless/devices/getxdata?sn=QX1&x=2" << QByteArray() << body << "d11"
                                 << 0 << "d11/getxdata.qxz";
    // An empty body is still a successful download and leaves an empty file.
    QTest::newRow("empty body") << 2 << "inter/f" << QByteArray("attachment; filename=e.zip") << QByteArray() << "d12"
                                << 0 << "";
    // A leading ":" is a resource path to QDir: the name must still land here.
    QTest::newRow("colon name") << 2 << "inter/f" << QByteArray("attachment; filename=:x.bin") << body << "d13" << 0
                                << "d13/:x.bin";
    // The colon would be accepted, as in the row above, but the slash after it is not.
    QTest::newRow("colon quoted") << 2 << "inter/f" << QByteArray("attachment; filename=\":/y.bin\"") << body
                                  << "d14" << 2 << "";
}

// A quoted name ends at the closing quote and may contain spaces, while an unquoted one ends at
// the semicolon. An empty result means refusal. A lone surrogate is replaced by "_", so two dots
// followed by one become ".._".
void TestClientRequest::safeFileName_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "a.zip" << "a.zip";
    QTest::newRow("quoted") << "\"b c.zip\"; size=3" << "b c.zip";
    QTest::newRow("parameters") << "c.zip; size=3" << "c.zip";
    QTest::newRow("colon") << ":x.bin" << ":x.bin";
    QTest::newRow("dot dot") << ".." << "";
    QTest::newRow("separator") << "a/b" << "";
    // Encoded for the file system, a lone surrogate vanishes and ".." is left.
    QTest::newRow("dot dot lone surrogate") << (QStringLiteral("..") + QChar(0xD800)) << ".._";
    QTest::newRow("quoted lone surrogate") << (QStringLiteral("\"..") + QChar(0xDFFF) + QStringLiteral("\""))
                                           << ".._";
    QTest::newRow("dot lone surrogate") << (QChar(0xDC00) + QStringLiteral(".")) << "_.";
}

void TestClientRequest::safeFileName()
{
    QFETCH(QString, header);
    QFETCH(QString, name);
    const QString safe = ClientRequest::safeFileName(header);
    QCOMPARE(safe, name);
    // The round trip shows the name as the file system would see it. Encoding can drop characters,
    // so comparing the string alone would not reveal a name that turns into "." or "..".
    const QString onDisk = QFile::decodeName(QFile::encodeName(safe));
    QVERIFY(onDisk != QLatin1String("..") && onDisk != QLatin1String("."));
}

void TestClientRequest::download()
{
    QFETCH(int, mode);
    QFETCH(QString, path);
    QFETCH(QByteArray, disposition);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, target);
    QFETCH(int, type);
    QFETCH(QString, file);
    OstrelConfigureManager::instance()->setApiMode(mode);
    // The server looks up replies by path alone, so the query is cut off:
    // "stateless/devices/getxdata?sn=QX1&x=2" is registered as "stateless/devices/getxdata".
    m_server.setReply(path.section('?', 0, 0), CloudReply::file(disposition, bytes));
    // Each row gets a folder named after its tag, so the listing further down sees only files
    // written by this row.
    const QString root = m_dir.filePath(QTest::currentDataTag());
    auto *r = new ClientRequest;
    r->setPath(path);
    r->setDownloadDir(root + "/" + target);
    // The mode 3 row fetches with GET and no extra headers; the other rows post a small body.
    QVERIFY(mode == 3 ? r->prePost(QMap<QString, QVariant>(), 5000) : r->prePost(QByteArray("a=1"), 5000));
    const Outcome o = run(r);
    QCOMPARE(o.type, type);
    if (type == 2)
        QVERIFY(o.text.startsWith(QString::fromUtf8("无法能提取文件名")));
    if (!file.isEmpty())
        QCOMPARE(readAll(root + "/" + file), bytes);
    // Nothing else is written anywhere below the test folder.
    QStringList written;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        written << QDir(root).relativeFilePath(it.next());
    // Comparing the full list catches a stray temporary file as well as a missing target. It also
    // proves that the empty download really created its file, which readAll() cannot show.
    QCOMPARE(written, file.isEmpty() ? QStringList() : QStringList{file});
    // Both places lie outside the folder walked above, so they are checked separately.
    QVERIFY(!QFile::exists(m_dir.filePath("evil.zip")));
    QVERIFY(!QFile::exists(QDir::current().absoluteFilePath(QStringLiteral(":x.bin"))));
}

void TestClientRequest::failedDownloadKeepsOldFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("dropped") << "dropped";
    QTest::newRow("timeout") << "timeout";
    QTest::newRow("cancel") << "cancel";
}

// A download that breaks off must leave the previous file under the same name untouched and
// nothing else beside it. The new bytes may therefore not go straight into the target.
void TestClientRequest::failedDownloadKeepsOldFile()
{
    QFETCH(QString, how);
    const QString dir = m_dir.filePath("keep-" + how);
    QVERIFY(QDir().mkpath(dir));
    const QString target = dir + "/p.zip";
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    // A large body that the server cuts off or trickles.
    const QString source = m_dir.filePath("source-" + how + ".bin");
    {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 8 MiB, large enough for the client to receive part of the body before the transfer is
        // broken off.
        f.write(QByteArray(8 * 1024 * 1024, 'n'));
    }
    CloudReply reply = CloudReply::fileFromDisk("attachment; filename=p.zip", source);
    if (how == "dropped")
        reply.dropHalfway = true;
    if (how == "timeout")
        reply.stallHalfway = true; // half the body, then silence
    m_server.setReply("inter/f", reply);
    auto *r = new ClientRequest;
    r->setPath("inter/f");
    r->setDownloadDir(dir);
    // The first progress report triggers the cancel, which places it in the middle of the
    // transfer.
    if (how == "cancel")
        connect(r, &ClientRequest::downloadProgress, r, &ClientRequest::cancel);
    // The stalled reply runs into the 300 ms limit. The other two rows get 10 seconds, so that
    // their own cause ends the request before the timer does.
    QVERIFY(r->prePost(QByteArray("a=1"), how == "timeout" ? 300 : 10000));
    const Outcome o = run(r, 10000);
    QCOMPARE(o.type, int(how == "dropped" ? ClientRequest::NetworkError
                         : how == "timeout" ? ClientRequest::TimeoutError : ClientRequest::CanceledError));
    QCOMPARE(readAll(target), QByteArray("old content"));
    // The listing includes hidden files, so a leftover partial file would fail the test.
    QCOMPARE(entries(dir), QStringList{"p.zip"});
}

void TestClientRequest::downloadCannotOpenFile()
{
    // The download folder's parent is a regular file: no folder, no file.
    const QString blocker = m_dir.filePath("blocker");
    {
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    m_server.setReply("inter/f", CloudReply::file("attachment; filename=p.zip", "data"));
    auto *r = new ClientRequest;
    r->setPath("inter/f");
    r->setDownloadDir(blocker + "/sub");
    r->prePost(QByteArray(), 5000);
    const Outcome o = run(r);
    // The server's answer is fine, so the type names the local file problem and not a network or
    // format error.
    QCOMPARE(o.type, int(ClientRequest::FileError));
    QVERIFY(o.text.startsWith(QString::fromUtf8("文件被占用，无法写入文件")));
    // The file in the way must not have been replaced by a folder.
    QVERIFY(QFileInfo(blocker).isFile());
}

void TestClientRequest::downloadWriteFails()
{
    // A file size limit makes the disk refuse the write half way.
    const QString dir = m_dir.filePath("limited");
    QVERIFY(QDir().mkpath(dir));
    {
        QFile old(dir + "/p.zip");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    // 4 << 20 is 4194304 bytes, four times the limit of 1 << 20 or 1048576 set below, so the write
    // must fail part of the way through.
    m_server.setReply("inter/f", CloudReply::file("attachment; filename=p.zip", QByteArray(4 << 20, 'w')));
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends a process that exceeds the limit. Once it is ignored, the write
    // reports an error instead, which is the case to be tested.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Only the soft limit is lowered. The hard limit stays, so an ordinary process may raise the
    // soft one again afterwards.
    limited.rlim_cur = 1 << 20;
    setrlimit(RLIMIT_FSIZE, &limited);
    auto *r = new ClientRequest;
    r->setPath("inter/f");
    r->setDownloadDir(dir);
    r->prePost(QByteArray(), 5000);
    const Outcome o = run(r);
    // Restored before the first comparison, because a failing one returns from the function and
    // would leave the limit on for all later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    QCOMPARE(o.type, int(ClientRequest::FileError));
    QVERIFY(o.text.startsWith(QString::fromUtf8("文件被占用，无法写入文件")));
    QCOMPARE(readAll(dir + "/p.zip"), QByteArray("old content"));
    QCOMPARE(entries(dir), QStringList{"p.zip"});
}

// ---------------------------------------------------------------------------

void TestClientRequest::multipart()
{
    const QString a = m_dir.filePath("a.cfg");
    const QString b = m_dir.filePath("b.bin");
    QFile fa(a), fb(b);
    QVERIFY(fa.open(QIODevice::WriteOnly));
    fa.write("AAA");
    fa.close();
    QVERIFY(fb.open(QIODevice::WriteOnly));
    // The content contains a line break, which multipart also uses around its boundaries; it must
    // come back byte for byte.
    fb.write(QByteArray("B\r\nB", 4));
    fb.close();
    m_server.setReply("inter/up", CloudReply::ok2());

    // The quote would end the quoted file name and the line break would begin a header line of its
    // own. They have to arrive as %22 and %0D%0A inside the name.
    const QString evil = QString("x\"; name=\"token\r\nX-Injected: 1.cfg");
    // The two names replace the local file names in the order of the files.
    const Outcome o = run(ClientRequest::start("inter/up", {{"sn", "QX1"}, {"a&b", "1 2"}},
                                               {{"file", a}, {"file2", b}}, {evil, QString::fromUtf8("配置.bin")},
                                               {}, {}, true, -1));
    QCOMPARE(o.type, 0);
    const CloudRequest r = m_server.lastRequest();
    // Two fields, the token and two files. The fields come sorted by key, so "a&b" precedes "sn";
    // the token follows them and the files come last.
    QCOMPARE(r.parts.size(), 5);
    QCOMPARE(r.parts.at(0).name, QString("a&b"));
    QCOMPARE(r.parts.at(1).name, QString("sn"));
    QCOMPARE(r.parts.at(1).data, QByteArray("QX1"));
    QCOMPARE(r.parts.at(2).name, QString("token"));
    QCOMPARE(r.parts.at(2).data, QByteArray(kToken));
    QCOMPARE(r.parts.at(3).name, QString("file"));
    QCOMPARE(r.parts.at(3).fileName, QString("x%22; name=%22token%0D%0AX-Injected: 1.cfg"));
    QCOMPARE(r.parts.at(3).data, QByteArray("AAA"));
    QCOMPARE(r.parts.at(3).contentType, QByteArray("application/octet-stream"));
    QCOMPARE(r.parts.at(4).fileName, QString::fromUtf8("配置.bin"));
    QCOMPARE(r.parts.at(4).data, QByteArray("B\r\nB", 4));
    QCOMPARE(r.fields.value("token"), QString::fromLatin1(kToken)); // the only token part

    // The short form announces the local file names; an own token key wins.
    run(ClientRequest::start("inter/up", {{"token", "mine"}}, {{"file", a}}, {}, {}, true));
    const CloudRequest r2 = m_server.lastRequest();
    // The own token and one file: the request adds no second token part.
    QCOMPARE(r2.parts.size(), 2);
    QCOMPARE(r2.fields.value("token"), QString("mine"));
    QCOMPARE(r2.parts.at(1).fileName, QString("a.cfg"));
}

void TestClientRequest::multipartRefused()
{
    m_server.setReply("inter/up", CloudReply::ok2());
    // Taken before the attempts, so that a request created and then given up without being removed
    // from the list would be noticed.
    const int live = ClientRequest::requests().size();
    // Two files but only one announced name. The file a.cfg was written by multipart(), which is
    // declared earlier and so runs first, which leaves the number of names as the only thing
    // amiss.
    QVERIFY(!ClientRequest::start("inter/up", {}, {{"f", m_dir.filePath("a.cfg")}, {"g", m_dir.filePath("a.cfg")}},
                                  QStringList{"one"}, {}, {}));
    QVERIFY(!ClientRequest::start("inter/up", {}, {{"f", m_dir.filePath("missing.cfg")}}, {}, {}));
    QVERIFY(g_log->lines().join('\n').contains("ClientRequest::start: Failed to open file"));
    QCOMPARE(ClientRequest::requests().size(), live);
    // Gives a request that was sent in spite of the refusal time to reach the server before the
    // count is taken.
    QTest::qWait(50);
    QCOMPARE(m_server.requestCount(), 0);
}

// ---------------------------------------------------------------------------

void TestClientRequest::lanMode()
{
    OstrelConfigureManager::instance()->setOfflineMode(true);
    m_server.setReply("inter/a", CloudReply::fail2("should not show"));
    QStringList shown;
    ClientRequest::setErrorDelegate([&](const QString &t) { shown << t; });
    Outcome o = run(ClientRequest::post("inter/a", QByteArray(), {}, {}));
    QCOMPARE(o.events, (QStringList{"success", "finished"}));
    QCOMPARE(o.data, QJsonObject());
    QVERIFY(shown.isEmpty());

    // No time-out of its own: still aborted after 200 ms.
    CloudReply held;
    held.hold = true;
    m_server.setReply("inter/hold", held);
    ClientRequest *r = ClientRequest::post("inter/hold", QByteArray(), {}, {}, true, -1);
    // The timeout signal comes after finished, and the test deletes the request itself once run()
    // has recorded it.
    r->setKeepAfterFinish(true);
    o = run(r);
    QCOMPARE(o.events, (QStringList{"success", "finished", "timeout"}));
    delete r;

    // A reading failure follows the success signal.
    m_server.setReply("inter/html", CloudReply::raw("text/html", "<p>x</p>"));
    o = run(ClientRequest::post("inter/html", QByteArray(), {}, {}));
    // An unreadable reply yields both success and failed, in that order, but still no error event.
    // The type nevertheless tells the format error.
    QCOMPARE(o.events, (QStringList{"success", "failed", "finished"}));
    QCOMPARE(o.type, int(ClientRequest::FormatError));
    QVERIFY(shown.isEmpty());
    ClientRequest::setErrorDelegate(nullptr);
}

void TestClientRequest::connectionsReused()
{
    m_server.setReply("inter/a", CloudReply::ok2());
    run(ClientRequest::post("inter/a", QByteArray(), {}, {}));
    // The first request has opened whatever connection is needed, so the five that follow must not
    // raise this number.
    const int before = m_server.connectionCount();
    for (int i = 0; i < 5; ++i)
        QCOMPARE(run(ClientRequest::post("inter/a", QByteArray(), {}, {})).type, 0);
    QCOMPARE(m_server.connectionCount(), before);
}

void TestClientRequest::tlsCertificateVerified()
{
    QTemporaryDir certDir;
    QSslCertificate certificate;
    QSslKey key;
    // The certificate is made with an external tool, so a machine without it takes the macro's
    // branch instead of failing in the comparisons below.
    if (!CloudServer::makeCertificate(certDir.path(), &certificate, &key))
        OSTREL_MISSING_TOOL("openssl could not make a test certificate");
    CloudServer tls;
    QVERIFY(tls.listenTls(certificate, key));
    tls.setReply("inter/a", CloudReply::ok2(QJsonObject{{"secure", true}}));
    ClientRequest::setHostName(tls.baseUrl());
    QVERIFY(tls.baseUrl().startsWith("https://"));

    Outcome o = run(ClientRequest::post("inter/a", QByteArray(), {}, {}));
    QCOMPARE(o.type, int(ClientRequest::NetworkError));
    // The handshake failed, so nothing of the request, including its token, was sent over the
    // connection.
    QCOMPARE(tls.requestCount(), 0);

    // Trusting the test authority (a fresh server: the access manager keeps
    // the TLS settings of a host's connections).
    CloudServer trusted;
    QVERIFY(trusted.listenTls(certificate, key));
    trusted.setReply("inter/a", CloudReply::ok2(QJsonObject{{"secure", true}}));
    ClientRequest::setHostName(trusted.baseUrl());
    // The default configuration holds for the whole process. It is put back before the
    // comparisons, since a failing one would return and leave the test certificate accepted for
    // later tests.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    o = run(ClientRequest::post("inter/a", QByteArray(), {}, {}));
    QSslConfiguration::setDefaultConfiguration(saved);
    QCOMPARE(o.type, 0);
    QCOMPARE(o.data, QJsonObject({{"secure", true}}));
}

void TestClientRequest::secretsNotLogged()
{
    m_server.setReply("inter/a", CloudReply::fail2("wrong password"));
    const QString password = "S3cr3t-Pa55";
    // Covers the ways a password can travel: a form body here, then a JSON body and a query string
    // in mode 3. The replies are refusals, because a failure is what causes the request to be
    // logged.
    run(ClientRequest::post("inter/a", QVariantMap{{"password", password}, {"name", "n"}}, {}, {}));
    OstrelConfigureManager::instance()->setApiMode(3);
    m_server.setReply("inter/b", CloudReply::fail3("wrong password"));
    run(ClientRequest::post("inter/b", QVariantMap{{"password", password}}, {}, {}));
    run(ClientRequest::get("inter/b", QVariantMap{{"password", password}}, {}, {}));
    const QString log = g_log->lines().join('\n');
    // Makes sure that failures were logged at all; with an empty log the checks below would pass
    // without proving anything.
    QVERIFY(log.contains("Failed to post a request"));
    QVERIFY(!log.contains(password));
    QVERIFY(!log.contains(QString::fromLatin1(kToken)));
    // The token travels percent-encoded in a form body, so the encoded spelling is searched for as
    // well.
    QVERIFY(!log.contains(QString::fromLatin1(QUrl::toPercentEncoding(kToken))));
}

// The whole value of a sensitive key is replaced, also inside a nested JSON object, and other keys
// stay readable. A body that looks like JSON but cannot be parsed has no keys to go by, so only
// its size is given: the ten characters of "password" with its quotes, plus the brace, the colon,
// a quote and the x, make 14.
void TestClientRequest::redactedBody_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("redacted");
    QTest::newRow("form") << QByteArray("token=abc&name=x&password=p%26q") << QByteArray("token=***&name=x&password=***");
    QTest::newRow("json") << QByteArray("{\"a\":{\"pwd\":\"x\"},\"b\":1}") << QByteArray("{\"a\":{\"pwd\":\"***\"},\"b\":1}");
    QTest::newRow("bad json") << QByteArray("{\"password\":\"x") << QByteArray("<unparsed body, 14 bytes>");
    QTest::newRow("plain") << QByteArray("a=1") << QByteArray("a=1");
}

void TestClientRequest::redactedBody()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, redacted);
    QCOMPARE(ClientRequest::redactedBody(body), redacted);
}

// Creates a QCoreApplication, which is enough for the event loop that sockets and timers need. The
// moc file is included below because the classes with Q_OBJECT are defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestClientRequest)
#include "tst_clientrequest.moc"

