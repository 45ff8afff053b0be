// Request builders of the cloud endpoints, sent to a real local cloud server.
//
// Every family has one table: the builder call, the API mode, and what the
// server must receive (method, path, fields or JSON members or query, token
// placement, file parts) plus the time-out timer armed on the request.

#include "cloud/addressapi.h"
#include "cloud/alarmapi.h"
#include "cloud/clientrequest.h"
#include "cloud/configurationapi.h"
#include "cloud/deviceapi.h"
#include "cloud/fileapi.h"
#include "cloud/groupapi.h"
#include "cloud/userapi.h"
#include "cloud/variableapi.h"
#include "core/alarminfo.h"
#include "core/ostrelconfiguremanager.h"
#include "core/variableinfo.h"
#include "tests/support/cloudserver.h"
#include "tests/support/guitest.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <functional>

// Settings, runtime, working and program folders of this test's own.
static const TestSupport::Fixture fixture;
// Held here so that init() can empty it for each row and cleanupTestCase() can end the capture
// before static objects are destroyed.
static std::unique_ptr<TestSupport::LogCapture> g_log;

using Builder = std::function<ClientRequest *(const FunSuccessAct &, const FunFailedAct &)>;
// Needed for a builder to be stored in a test data column.
Q_DECLARE_METATYPE(Builder)

using namespace TestSupport;

namespace {

// Contains '+' and '/' on purpose of the comparison: a '+' sent unescaped in a form body would be
// read back as a space.
const char kToken[] = "T0k+en/1";
// The CR LF inside checks that a multipart body is split at its boundaries and not at line ends.
const QByteArray kPayload = "PAYLOAD\r\nof the upload";

QString b64(const char *text)
{
    return QString::fromLatin1(QByteArray(text).toBase64());
}

// Lower-case hex digest of the UTF-8 bytes, the form in which the mode 3 login is expected to
// carry the password.
QString sha256Text(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

// Checks what each endpoint builder puts on the wire. Qt Test pairs every family slot with its
// _data() function and calls init() before each row; the slots then hand over to check(), which
// sets the row's API mode, runs the builder and compares the returned request, the reply seen by
// the callback, the request the server received and the log. failedReply() covers the refusal path
// with one builder per family. One server serves all rows, so init() must put back whatever a row
// changed.
class TestEndpoints : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void alarm_data();
    void alarm() { check(); }
    void file_data();
    void file() { check(); }
    void group_data();
    void group() { check(); }
    void device_data();
    void device() { check(); }
    void user_data();
    void user() { check(); }
    void variable_data();
    void variable() { check(); }

    void failedReply_data();
    void failedReply();

private:
    void columns();
    // A row; method "" means the builder must return no request.
    void row(const QString &name, int mode, const Builder &builder, const QByteArray &method,
             const QString &path, const QVariantMap &fields = {}, bool token = true,
             int timeout = 30000, const QVariantMap &files = {}, const QStringList &secrets = {});
    // The same POST row in API mode 2 and in API mode 3.
    void both(const QString &name, const Builder &builder, const QString &path,
              const QVariantMap &fields = {}, bool token = true);
    void check();

    QString local(const QString &name) const { return m_files.filePath(name); }

    QTemporaryDir m_files;
    // Shared by all rows, which is why its request list and its handler are reset in init().
    CloudServer m_server;
};

// Starts the server and writes the upload files once; the per-row state is left to init().
void TestEndpoints::initTestCase()
{
    TestSupport::Fixture::useSettings("tst_endpoints");
    OstrelConfigureManager::instance();
    QVERIFY(m_server.listen());
    for (const char *name : {"project.bin", "recipe.csv"}) {
        QFile f(m_files.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kPayload);
    }
    // Started last, so the setup above is not captured.
    g_log = std::make_unique<TestSupport::LogCapture>();
}

void TestEndpoints::cleanupTestCase()
{
    g_log.reset();
}

// Undoes the previous row: check() and failedReply() change the API mode, failedReply() also
// replaces the handler, and the request count has to start at 0.
void TestEndpoints::init()
{
    OstrelConfigureManager::instance()->setApiMode(2);
    OstrelConfigureManager::instance()->setOfflineMode(false);
    ClientRequest::setHostName(m_server.baseUrl());
    ClientRequest::setToken(QString::fromLatin1(kToken));
    m_server.clearRequests();
    m_server.setDefaultHandler([](const CloudRequest &r) {
        if (r.path == "login") // the sign-in reply of the JSON API is reshaped by the request
            return CloudReply::ok3({{"uid", "abcd123456xyz"}, {"user_name", "138"}, {"access_token", "T"}});
        // A recognisable value, so check() can tell that the reply's data reached the callback
        // unwrapped and complete.
        const QJsonObject data{{"echo", 7}};
        // The mode is read when the request arrives, after check() has set it, so the envelope
        // fits the row and not the mode 2 set above.
        return OstrelConfigureManager::instance()->apiMode() == 3 ? CloudReply::ok3(data)
                                                                   : CloudReply::ok2(data);
    });
    // The search for secrets in check() then sees the lines of the current row alone.
    g_log->clear();
}

// Has to be called before the first row of a table. The order here is the order in which row()
// streams its values and must change together with it.
void TestEndpoints::columns()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<Builder>("builder");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariantMap>("fields");
    QTest::addColumn<bool>("token");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<QVariantMap>("files");
    QTest::addColumn<QStringList>("secrets");
}

// The defaults describe the common case: token sent, a 30000 ms timer, no files and no secrets to
// look for.
void TestEndpoints::row(const QString &name, int mode, const Builder &builder, const QByteArray &method,
                        const QString &path, const QVariantMap &fields, bool token, int timeout,
                        const QVariantMap &files, const QStringList &secrets)
{
    QTest::newRow(qPrintable(name)) << mode << builder << method << path << fields << token << timeout
                                    << files << secrets;
}

// Names the rows "alarmSummary/m2" and "alarmSummary/m3". The same fields serve both modes:
// check() compares them as text for the form and as typed members for the JSON body, so 42 must be
// "42" in one and the number 42 in the other.
void TestEndpoints::both(const QString &name, const Builder &builder, const QString &path,
                         const QVariantMap &fields, bool token)
{
    row(name + "/m2", 2, builder, "POST", path, fields, token);
    row(name + "/m3", 3, builder, "POST", path, fields, token);
}

// Runs one row from call to log. A failing macro returns from this function alone, which is enough
// because the calling slots do nothing after it.
void TestEndpoints::check()
{
    QFETCH(int, mode);
    QFETCH(Builder, builder);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QVariantMap, fields);
    QFETCH(bool, token);
    QFETCH(int, timeout);
    QFETCH(QVariantMap, files);
    QFETCH(QStringList, secrets);

    // Must precede the builder call, as the mode decides the endpoint and the body format.
    OstrelConfigureManager::instance()->setApiMode(mode);
    int successes = 0;
    int failures = 0;
    QJsonObject received;
    ClientRequest *request = builder([&](const QJsonObject &d) { ++successes; received = d; },
                                     [&](const QJsonObject &) { ++failures; });

    // An empty method stands for a call that has to be turned down on the spot: a null pointer and
    // nothing sent.
    if (method.isEmpty()) {
        QVERIFY(!request);
        QCOMPARE(m_server.requestCount(), 0);
        return;
    }
    QVERIFY(request);

    // The time-out timer is a child of the request; none runs for uploads.
    QList<int> armed;
    // Looked at before the event loop runs, while the request is still waiting for its reply.
    for (QTimer *t : request->findChildren<QTimer *>())
        if (t->isActive())
            armed << t->interval();
    // Comparing the whole list also catches a second timer. A timeout of 30000 expects exactly
    // {30000}, and -1 expects an empty list.
    QCOMPARE(armed, timeout < 0 ? QList<int>() : QList<int>{timeout});

    QVERIFY(QTest::qWaitFor([&]() { return successes + failures > 0; }, 5000));
    QCOMPARE(successes, 1);
    QCOMPARE(failures, 0);
    // The server answers the login with `access_token`; callers must find the same value under
    // `token`, whatever the original member was called.
    if (path == "login")
        QCOMPARE(received.value("token").toString(), QStringLiteral("T"));
    else
        QCOMPARE(received, (QJsonObject{{"echo", 7}}));

    // One call makes one request, so a repeated or additional one fails here.
    QCOMPARE(m_server.requestCount(), 1);
    CloudRequest r = m_server.lastRequest();
    QCOMPARE(r.method, method);
    QCOMPARE(r.path, path);

    const bool multipart = r.header("content-type").startsWith("multipart/form-data");
    // Queries and forms carry plain text, so typed values are converted first: 42 becomes "42" and
    // false becomes "false".
    QMap<QString, QString> expectedText;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        expectedText.insert(it.key(), it.value().toString());

    if (method == "GET") {
        QVERIFY(r.body.isEmpty());
        // The query is compared as a whole, so a token placed there instead of in the header would
        // fail the row.
        QCOMPARE(r.query, expectedText);
        QCOMPARE(r.header("x-sdf-auth"), token ? QByteArray(kToken) : QByteArray());
    } else if (multipart) {
        // Uploads are tested ahead of the mode because they look alike in modes 2 and 3: the token
        // is a form field in both, not a header.
        QMap<QString, QString> got = r.fields;
        // take() removes the token, so the comparison that follows is between the endpoint's own
        // fields.
        QCOMPARE(got.take("token"), token ? QString::fromLatin1(kToken) : QString());
        QCOMPARE(got, expectedText);
        QVariantMap announced;
        for (const CloudPart &part : r.parts) {
            // Parts without a file name are ordinary fields and were compared above.
            if (part.fileName.isEmpty())
                continue;
            announced.insert(part.name, part.fileName);
            QCOMPARE(part.contentType, QByteArray("application/octet-stream"));
            QCOMPARE(part.data, kPayload);
        }
        // Comparing the maps finds a missing file, a surplus one and a wrong announced name.
        QCOMPARE(announced, files);
    } else if (mode == 3) {
        // JSON body with typed members; the token travels in the header.
        QCOMPARE(r.json, QJsonObject::fromVariantMap(fields));
        QCOMPARE(r.header("x-sdf-auth"), token ? QByteArray(kToken) : QByteArray());
    } else {
        QCOMPARE(r.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QMap<QString, QString> got = r.fields;
        // take() cannot tell a missing token from an empty one, so presence is checked separately.
        QCOMPARE(got.contains("token"), token);
        QCOMPARE(got.take("token"), token ? QString::fromLatin1(kToken) : QString());
        QCOMPARE(got, expectedText);
        // The token has to be the first field of the form, an order that the parsed map no longer
        // shows.
        if (token)
            QVERIFY(r.body.startsWith("token="));
    }
    // Expected files are compared only in the multipart branch; without this check a row could
    // name files and pass although none were sent.
    QVERIFY(files.isEmpty() || multipart);

    // Runs after the reply, so the lines logged for sending and for receiving are both searched.
    for (const QString &secret : secrets)
        for (const QString &line : g_log->lines())
            QVERIFY2(!line.contains(secret), qPrintable("secret logged: " + line));
}

void TestEndpoints::alarm_data()
{
    columns();
    both("alarmSummary", [](auto s, auto f) { return AlarmAPI::alarmSummary(s, f); }, "inter/alarmSummary");
    both("alarmHandle", [](auto s, auto f) { return AlarmAPI::alarmHandle("QX01", 42, s, f); },
         "inter/alarmHandle", {{"sn", "QX01"}, {"id", 42}});
    both("listAlarm", [](auto s, auto f) { return AlarmAPI::listAlarm("QX01", s, f); }, "inter/listAlarm",
         {{"sn", "QX01"}});

    // The report: Base64 of the indented JSON of one object, never with the token.
    const Builder emptyReport = [](auto s, auto f) {
        AlarmInfo alarm;
        alarm.setDeviceSerialNumber("QX02");
        alarm.setAlarmTime(1700000000);
        alarm.setMsg(QString());
        alarm.setName(QString());
        alarm.setValue(QString());
        alarm.setVarId(QString());
        return AlarmAPI::alarmReport(alarm, s, f);
    };
    // The serial number travels as a field of its own and is not in the encoded object. The member
    // order is alphabetical, as QJsonObject keeps its keys sorted, and the final line break
    // belongs to the encoded text.
    both("alarmReport empty texts", emptyReport, "inter/alarmReport",
         {{"sn", "QX02"},
          {"data", b64("{\n    \"alarmTime\": 1700000000,\n    \"msg\": \"\",\n    \"name\": \"\",\n"
                       "    \"value\": \"\",\n    \"varId\": \"\"\n}\n")}},
         false);
    // Non-ASCII text and '>' must reach the report as plain UTF-8, without escape sequences.
    const Builder report = [](auto s, auto f) {
        AlarmInfo alarm;
        alarm.setDeviceSerialNumber("QX03");
        alarm.setAlarmTime(1712345678);
        alarm.setMsg(QStringLiteral("温度过高>>"));
        alarm.setName("T1");
        alarm.setValue("98.5");
        alarm.setVarId("17");
        return AlarmAPI::alarmReport(alarm, s, f);
    };
    both("alarmReport", report, "inter/alarmReport",
         {{"sn", "QX03"},
          {"data", QString::fromLatin1(QStringLiteral("{\n    \"alarmTime\": 1712345678,\n    \"msg\": "
                                                      "\"温度过高>>\",\n    \"name\": \"T1\",\n"
                                                      "    \"value\": \"98.5\",\n    \"varId\": \"17\"\n}\n")
                                           .toUtf8()
                                           .toBase64())}},
         false);
}

void TestEndpoints::file_data()
{
    columns();
    both("downloadFile", [](auto s, auto f) { return FileAPI::downloadFile("QX01", "recipe", s, f); },
         "inter/downloadFile", {{"sn", "QX01"}, {"type", "recipe"}});
    // An empty list still sends its member with an empty text, unlike the file type below, which
    // is left out when empty.
    both("taskStatus none", [](auto s, auto f) { return FileAPI::taskStatus({}, s, f); }, "inter/taskStatus",
         {{"taskIdList", ""}});
    both("taskStatus one", [](auto s, auto f) { return FileAPI::taskStatus({12}, s, f); }, "inter/taskStatus",
         {{"taskIdList", "12"}});
    // The ids keep the caller's order; they are not sorted.
    both("taskStatus two", [](auto s, auto f) { return FileAPI::taskStatus({12, 7}, s, f); },
         "inter/taskStatus", {{"taskIdList", "12,7"}});
    both("listFile all", [](auto s, auto f) { return FileAPI::listFile(QString(), s, f); }, "inter/listFile");
    both("listFile type", [](auto s, auto f) { return FileAPI::listFile("recipe", s, f); }, "inter/listFile",
         {{"type", "recipe"}});
    // The prefix is cut off, so "clound:9f3" becomes fileId "9f3". Nothing is uploaded, and the
    // request is an ordinary POST with the usual timer.
    both("sendFile cloud file",
         [](auto s, auto f) { return FileAPI::sendFile({"A1", "B2"}, "recipe", "clound:9f3", s, f); },
         "inter/sendFile", {{"snList", "A1,B2"}, {"type", "recipe"}, {"fileId", "9f3"}});

    const QString project = local("project.bin");
    // Written out by mode because both() has no parameters for the timer and the files.
    for (int mode : {2, 3}) {
        const QString m = QStringLiteral("/m%1").arg(mode);
        // An upload of a local file runs without a timer, hence -1.
        row("sendFile local" + m, mode,
            [project](auto s, auto f) { return FileAPI::sendFile({"A1"}, "recipe", project, s, f); }, "POST",
            "inter/sendFile", {{"snList", "A1"}, {"type", "recipe"}}, true, -1, {{"file", "project.bin"}});
        // With an empty announced name the file goes out under its own name, without the folder.
        row("shareFile own name" + m, mode,
            [project](auto s, auto f) { return FileAPI::shareFile(31, "recipe", project, QString(), s, f); },
            "POST", "inter/shareFile", {{"uid", 31}, {"type", "recipe"}}, true, -1, {{"file", "project.bin"}});
        // The announced name replaces the local one in the upload, while the bytes stay those of
        // the local file.
        row("shareFile announced name" + m, mode,
            [project](auto s, auto f) { return FileAPI::shareFile(31, "recipe", project, "5Lit.bin", s, f); },
            "POST", "inter/shareFile", {{"uid", 31}, {"type", "recipe"}}, true, -1, {{"file", "5Lit.bin"}});
        // The caller's 5000 ms must arrive at the timer, so this upload does have one.
        row("configUpload" + m, mode,
            [project](auto s, auto f) { return ConfigurationAPI::configUpload("QX01", project, s, f, 5000); },
            "POST", "inter/configUpload", {{"sn", "QX01"}}, true, 5000, {{"configFile", "project.bin"}});
    }
    // Another case of the prefix is a local path; this one does not exist.
    row("sendFile Clound: is local", 2,
        [](auto s, auto f) { return FileAPI::sendFile({"A1"}, "recipe", "Clound:9f3", s, f); }, "", "");
    // A file that cannot be found is reported by the null return alone; no request leaves the
    // program.
    row("shareFile missing file", 2,
        [this](auto s, auto f) { return FileAPI::shareFile(1, "recipe", local("gone.bin"), "", s, f); }, "", "");

    // The mode changes more than the body format here: mode 2 posts `sn`, mode 3 uses GET on
    // another path with `device_sn`, and mode 4 makes no request.
    row("configRequest/m2", 2, [](auto s, auto f) { return ConfigurationAPI::configRequest("QX01", s, f); },
        "POST", "inter/configRequest", {{"sn", "QX01"}});
    row("configRequest/m3", 3, [](auto s, auto f) { return ConfigurationAPI::configRequest("QX01", s, f); },
        "GET", "stateless/devices/getxdata", {{"device_sn", "QX01"}});
    row("configRequest/m4", 4, [](auto s, auto f) { return ConfigurationAPI::configRequest("QX01", s, f); },
        "", "");
}

void TestEndpoints::group_data()
{
    columns();
    both("listGroup", [](auto s, auto f) { return GroupAPI::listGroup(s, f); }, "inter/listGroup");
    // An empty name is still sent, so it is left to the server to judge it.
    both("addGroup empty name", [](auto s, auto f) { return GroupAPI::addGroup(QString(), s, f); },
         "inter/addGroup", {{"name", ""}});
    // The space and the '&' have to be escaped in the form body; a bare '&' would end the field
    // after "A".
    both("addGroup", [](auto s, auto f) { return GroupAPI::addGroup(QStringLiteral("车间 A&B"), s, f); },
         "inter/addGroup", {{"name", QStringLiteral("车间 A&B")}});
    both("updateGroup", [](auto s, auto f) { return GroupAPI::updateGroup(5, "Hall", s, f); },
         "inter/updateGroup", {{"groupId", 5}, {"name", "Hall"}});
    // A negative id is passed on unchanged and not treated as "no group".
    both("deleteGroup", [](auto s, auto f) { return GroupAPI::deleteGroup(-3, s, f); }, "inter/deleteGroup",
         {{"groupId", -3}});
}

void TestEndpoints::device_data()
{
    columns();
    // Mode 3 has its own path, method and parameter names, but the page number goes through
    // unshifted: 0 stays 0 here and 2 stays 2 below.
    row("listDevice/m2", 2, [](auto s, auto f) { return DeviceAPI::listDevice(0, 20, s, f); }, "POST",
        "inter/listDevice", {{"page", 0}, {"pageSize", 20}});
    row("listDevice/m3", 3, [](auto s, auto f) { return DeviceAPI::listDevice(2, 20, s, f); }, "GET",
        "devices", {{"page_no", 2}, {"page_size", 20}});
    row("listDevice/m4", 4, [](auto s, auto f) { return DeviceAPI::listDevice(0, 20, s, f); }, "", "");

    // A single device is asked for through the list endpoint with a serial number, and by POST in
    // mode 3 too, where the paged list uses GET.
    both("getDevice", [](auto s, auto f) { return DeviceAPI::getDevice("QX01", s, f); }, "inter/listDevice",
         {{"sn", "QX01"}});
    both("getDeviceInfo", [](auto s, auto f) { return DeviceAPI::getDeviceInfo("QX01", s, f); },
         "inter/getDeviceInfo", {{"sn", "QX01"}});
    both("getLocation", [](auto s, auto f) { return DeviceAPI::getLocation("QX01", s, f); },
         "inter/getLocation", {{"sn", "QX01"}});
    both("listLocation", [](auto s, auto f) { return DeviceAPI::listLocation(s, f); }, "inter/listLocation");
    both("getCamera", [](auto s, auto f) { return DeviceAPI::getCamera("QX01", s, f); }, "inter/getCamera",
         {{"sn", "QX01"}});
    both("shareList", [](auto s, auto f) { return DeviceAPI::shareList("QX01", s, f); }, "inter/shareList",
         {{"sn", "QX01"}});
    // An empty name is left out altogether, so the server can tell "no name given" from a name.
    both("deviceBind no name", [](auto s, auto f) { return DeviceAPI::deviceBind("QX01", "K9", "", s, f); },
         "inter/deviceBind", {{"sn", "QX01"}, {"key", "K9"}});
    both("deviceBind", [](auto s, auto f) { return DeviceAPI::deviceBind("QX01", "K9", "Press", s, f); },
         "inter/deviceBind", {{"sn", "QX01"}, {"key", "K9"}, {"name", "Press"}});
    // -1 stands for "no user" and drops the member.
    both("deviceUnbind own", [](auto s, auto f) { return DeviceAPI::deviceUnbind("QX01", -1, s, f); },
         "inter/deviceUnbind", {{"sn", "QX01"}});
    // 0 is a valid user id and has to be sent, so the test for "none" may not be a test for zero.
    both("deviceUnbind user 0", [](auto s, auto f) { return DeviceAPI::deviceUnbind("QX01", 0, s, f); },
         "inter/deviceUnbind", {{"sn", "QX01"}, {"user", 0}});
    // The id does not fit in 32 bits, whose largest unsigned value is 4294967295, so a narrowing
    // on the way would change it.
    both("deviceUnbind 64-bit user",
         [](auto s, auto f) { return DeviceAPI::deviceUnbind("QX01", Q_INT64_C(12345678901), s, f); },
         "inter/deviceUnbind", {{"sn", "QX01"}, {"user", Q_INT64_C(12345678901)}});
    both("deviceRelace", [](auto s, auto f) { return DeviceAPI::deviceRelace("OLD", "NEW", "K1", s, f); },
         "inter/deviceRelace", {{"oldSn", "OLD"}, {"newSn", "NEW"}, {"key", "K1"}});
    // The empty name and group -1 are both "unchanged" and are omitted, which leaves the serial
    // number as the only field.
    both("updateDevice nothing", [](auto s, auto f) { return DeviceAPI::updateDevice("QX01", "", -1, s, f); },
         "inter/updateDevice", {{"sn", "QX01"}});
    // Group 0 counts as a change and is sent, in contrast to -1.
    both("updateDevice group 0", [](auto s, auto f) { return DeviceAPI::updateDevice("QX01", "", 0, s, f); },
         "inter/updateDevice", {{"sn", "QX01"}, {"groupId", 0}});
    both("updateDevice rename", [](auto s, auto f) { return DeviceAPI::updateDevice("QX01", "N", -1, s, f); },
         "inter/updateDevice", {{"sn", "QX01"}, {"name", "N"}});
    // Switching off must send false explicitly; leaving it out would look like "unchanged". Mode 2
    // carries it as the text "false", mode 3 as a JSON boolean.
    both("updateDeviceTop off", [](auto s, auto f) { return DeviceAPI::updateDeviceTop("QX01", false, s, f); },
         "inter/updateDevice", {{"sn", "QX01"}, {"isTop", false}});
    // The camera list stays one string in mode 3 as well, not a nested array, and its '+' has to
    // survive the form encoding.
    both("updateDeviceCamera",
         [](auto s, auto f) { return DeviceAPI::updateDeviceCamera("QX01", R"([{"name":"c+1"}])", s, f); },
         "inter/updateDevice", {{"sn", "QX01"}, {"camera", R"([{"name":"c+1"}])"}});
    both("groupDevice none", [](auto s, auto f) { return DeviceAPI::groupDevice({}, 4, s, f); },
         "inter/groupDevice", {{"snList", ""}, {"groupId", 4}});
    both("groupDevice one", [](auto s, auto f) { return DeviceAPI::groupDevice({"A1"}, 4, s, f); },
         "inter/groupDevice", {{"snList", "A1"}, {"groupId", 4}});
    // Given as B2, A1 to show that the order is kept.
    both("groupDevice two", [](auto s, auto f) { return DeviceAPI::groupDevice({"B2", "A1"}, 4, s, f); },
         "inter/groupDevice", {{"snList", "B2,A1"}, {"groupId", 4}});
    // The position in this list is the kind passed to getQr(). The last entry is a kind without an
    // action: the request is still made, with an empty text.
    const QStringList actions{"share", "transfer", "admin", "observer", ""};
    for (int kind = 0; kind < actions.size(); ++kind)
        both(QStringLiteral("getQr kind %1").arg(kind),
             [kind](auto s, auto f) { return DeviceAPI::getQr({"A1", "B2"}, kind, s, f); }, "inter/getQr",
             {{"snList", "A1,B2"}, {"action", actions.at(kind)}});
    // '=' and '&' inside the scanned text must be escaped, or the form would split into other
    // fields.
    both("scanQr", [](auto s, auto f) { return DeviceAPI::scanQr("qr=1&x", s, f); }, "inter/scanQr",
         {{"qr", "qr=1&x"}});
    both("deviceShare", [](auto s, auto f) { return DeviceAPI::deviceShare({"A1"}, "u7", s, f); },
         "inter/deviceShare", {{"snList", "A1"}, {"user", "u7"}});
}

void TestEndpoints::user_data()
{
    columns();
    // '+' and '&' make the value sensitive to missing form escaping.
    const QString password = QStringLiteral("S3cr+t&pw");
    // This overload sends the nickname even when it is empty; the one without that argument leaves
    // the member out.
    both("userRegist", [=](auto s, auto f) { return UserAPI::userRegist("138", password, "1234", "", s, f); },
         "inter/userRegist",
         {{"username", "138"}, {"password", password}, {"code", "1234"}, {"nickname", ""}, {"from", "pc"}}, false);
    both("userRegist no nickname",
         [=](auto s, auto f) { return UserAPI::userRegist("a@b.cn", password, "99", s, f); }, "inter/userRegist",
         {{"username", "a@b.cn"}, {"password", password}, {"code", "99"}, {"from", "pc"}}, false);
    both("userSetpwd", [=](auto s, auto f) { return UserAPI::userSetpwd("138", password, "55", s, f); },
         "inter/userSetpwd", {{"username", "138"}, {"password", password}, {"code", "55"}, {"from", "pc"}},
         false);
    // As with the QR kinds, the index is the kind, and 2 lies outside the known ones and sends an
    // empty type.
    const QStringList kinds{"regist", "setpwd", ""};
    for (int kind = 0; kind < kinds.size(); ++kind)
        both(QStringLiteral("userCode kind %1").arg(kind),
             [kind](auto s, auto f) { return UserAPI::userCode("138", kind, s, f); }, "inter/userCode",
             {{"username", "138"}, {"type", kinds.at(kind)}}, false);

    // The time-out and the empty file map repeat the defaults just to reach the last argument, the
    // texts that must not be logged.
    row("userLogin/m2", 2, [=](auto s, auto f) { return UserAPI::userLogin("138", password, 2, s, f); }, "POST",
        "inter/userLogin", {{"username", "138"}, {"password", password}, {"from", "pc"}}, false, 30000, {},
        {password});
    // Common to the mode 3 logins; each row copies the map and adds its account and password.
    const QVariantMap ids{{"client_id", "kq27mzd8rvx3bn0tfy5w"},
                          {"project_code", "p4082716350148kc2tua"},
                          {"saas_id", "7302146095813276048"},
                          {"type", 4}};
    QVariantMap login = ids;
    login.insert("account", "138");
    login.insert("password", sha256Text(password));
    // In mode 3 the digest is what signs the user in, so it is searched for in the log as well as
    // the clear text.
    row("userLogin/m3", 3, [=](auto s, auto f) { return UserAPI::userLogin("138", password, 3, s, f); }, "POST",
        "login", login, false, 30000, {}, {password, sha256Text(password)});
    QVariantMap emptyLogin = ids;
    emptyLogin.insert("account", "138");
    emptyLogin.insert("password", QStringLiteral("e3b021cf675f0899c37facfd21ee4521f41936ef885fcc8988be15649731e707"));
    row("userLogin/m3 empty password", 3,
        [](auto s, auto f) { return UserAPI::userLogin("138", QString(), 3, s, f); }, "POST", "login", emptyLogin,
        false);
    // The identifiers are settings whose defaults are the values above.
    QVariantMap configured = login;
    configured.insert("client_id", "clientFromSettings");
    row("userLogin/m3 configured client id", 3,
        [=](auto s, auto f) {
            // The setting exists only during the userLogin() call, so the row passes only if the
            // value is read while the request is being built. Removing it before returning
            // restores the default for the rows after this one.
            auto *settings = OstrelConfigureManager::instance();
            settings->setData("cloud/client_id", "clientFromSettings");
            ClientRequest *r = UserAPI::userLogin("138", password, 3, s, f);
            settings->removeKey("cloud/client_id");
            return r;
        },
        "POST", "login", configured, false);
}

void TestEndpoints::variable_data()
{
    columns();
    // Covers three cases at once: a filled variable, a null pointer that has to be skipped, and
    // one whose type and sampling flag are left at their defaults. The variables are locals of the
    // builder, so their data must be taken before updateVariable() returns.
    const Builder upload = [](auto s, auto f) {
        VariableInfo a;
        a.setVarId(3);
        a.setDataType(1);
        a.setSample(true);
        a.setValue("12");
        a.setSampleTime(1700000000);
        VariableInfo b;
        b.setVarId(9);
        b.setValue(QStringLiteral("开"));
        return VariableAPI::updateVariable("QX01", {&a, nullptr, &b}, s, f);
    };
    // Two objects come from three pointers. The sample time set on the first is not part of the
    // upload, and the second shows the defaults 0 and false.
    both("updateVariable", upload, "inter/varUpload",
         {{"sn", "QX01"},
          {"data", QString::fromLatin1(QStringLiteral("[\n    {\n        \"dataType\": 1,\n        \"sample\": true,\n"
                                                      "        \"value\": \"12\",\n        \"varId\": 3\n    },\n"
                                                      "    {\n        \"dataType\": 0,\n        \"sample\": false,\n"
                                                      "        \"value\": \"开\",\n        \"varId\": 9\n    }\n]\n")
                                           .toUtf8()
                                           .toBase64())}},
         false);
    // No variables still make a request, whose data is the encoded empty array.
    both("updateVariable empty", [](auto s, auto f) { return VariableAPI::updateVariable("QX01", {}, s, f); },
         "inter/varUpload", {{"sn", "QX01"}, {"data", b64("[\n]\n")}}, false);
    // The value is a text and is not evaluated or converted, even though it looks like a sum.
    both("setVariable", [](auto s, auto f) { return VariableAPI::setVariable("QX01", 17, 5, "1+1", s, f); },
         "inter/varSet", {{"sn", "QX01"}, {"varId", 17}, {"dataType", 5}, {"value", "1+1"}});
    both("listAddress", [](auto s, auto f) { return AddressAPI::listAddress("QX01", {7, 3, 12}, s, f); },
         "inter/varValue", {{"sn", "QX01"}, {"varIdList", "7,3,12"}});
    both("listAddress one", [](auto s, auto f) { return AddressAPI::listAddress("QX01", {7}, s, f); },
         "inter/varValue", {{"sn", "QX01"}, {"varIdList", "7"}});
    // Without ids there is nothing to ask for, so no request is made; the history query at the end
    // of this table does send an empty list.
    row("listAddress none", 2, [](auto s, auto f) { return AddressAPI::listAddress("QX01", {}, s, f); }, "", "");
    // 2024-01-02 03:04:05 UTC is 1704164645 seconds, and one hour later is 1704168245. The
    // literals in the row below thus fix the unit as seconds, not milliseconds.
    const qint64 begin = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC).toSecsSinceEpoch();
    both("listVarValue",
         [=](auto s, auto f) { return VariableAPI::listVarValue("QX01", {"40", "12"}, begin, begin + 3600, 0, 50, s, f); },
         "inter/listVarValue",
         {{"sn", "QX01"}, {"varIdList", "40,12"}, {"beginTime", 1704164645}, {"endTime", 1704168245},
          {"page", 0}, {"pageSize", 50}});
    both("listVarValue no ids",
         [](auto s, auto f) { return VariableAPI::listVarValue("QX01", {}, 0, 10, 3, 50, s, f); },
         "inter/listVarValue",
         {{"sn", "QX01"}, {"varIdList", ""}, {"beginTime", 0}, {"endTime", 10}, {"page", 3}, {"pageSize", 50}});
}

// Eight builders in two modes give 16 rows, named like "alarm/m2".
void TestEndpoints::failedReply_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<Builder>("builder");
    // The login takes its mode argument from the configuration when it runs; failedReply() sets
    // the mode before calling it, so the argument agrees with the row.
    const QList<QPair<const char *, Builder>> builders{
        {"alarm", [](auto s, auto f) { return AlarmAPI::listAlarm("QX01", s, f); }},
        {"file", [](auto s, auto f) { return FileAPI::taskStatus({1}, s, f); }},
        {"configuration", [](auto s, auto f) { return ConfigurationAPI::configRequest("QX01", s, f); }},
        {"group", [](auto s, auto f) { return GroupAPI::listGroup(s, f); }},
        {"device", [](auto s, auto f) { return DeviceAPI::listDevice(0, 20, s, f); }},
        {"user", [](auto s, auto f) { return UserAPI::userLogin("138", "Pw-9xq", OstrelConfigureManager::instance()->apiMode(), s, f); }},
        {"variable", [](auto s, auto f) { return VariableAPI::setVariable("QX01", 1, 1, "0", s, f); }},
        {"address", [](auto s, auto f) { return AddressAPI::listAddress("QX01", {1}, s, f); }},
    };
    for (const auto &b : builders)
        for (int mode : {2, 3})
            QTest::newRow(qPrintable(QStringLiteral("%1/m%2").arg(b.first).arg(mode))) << mode << b.second;
}

// A reply that reports a failure runs the failure callback alone.
void TestEndpoints::failedReply()
{
    QFETCH(int, mode);
    QFETCH(Builder, builder);
    OstrelConfigureManager::instance()->setApiMode(mode);
    // Replaces the echo handler until the next init(). The mode is captured by value because the
    // handler outlives this function.
    m_server.setDefaultHandler([mode](const CloudRequest &) {
        return mode == 3 ? CloudReply::fail3("refused") : CloudReply::fail2("refused");
    });
    int successes = 0;
    int failures = 0;
    ClientRequest *request = builder([&](const QJsonObject &) { ++successes; },
                                     [&](const QJsonObject &) { ++failures; });
    QVERIFY(request);
    QVERIFY(QTest::qWaitFor([&]() { return successes + failures > 0; }, 5000));
    // Leaves time for a second callback, so that a late success or a repeated failure would be
    // counted.
    QTest::qWait(20);
    QCOMPARE(failures, 1);
    QCOMPARE(successes, 0);
    // A refusal must not lead to another attempt.
    QCOMPARE(m_server.requestCount(), 1);
    // The failure's log lines carry no password, in clear text or as its digest.
    for (const QString &line : g_log->lines())
        QVERIFY(!line.contains("Pw-9xq") && !line.contains(sha256Text("Pw-9xq")));
}

QTEST_GUILESS_MAIN(TestEndpoints)
#include "tst_endpoints.moc"

