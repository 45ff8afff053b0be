// The endpoint builders against the loopback server's cloud account: each
// row is a session of requests, every reply checked where the callers read
// it, so what one request changes shows in the next one's answer.

#include "cloud/alarmapi.h"
#include "cloud/clientrequest.h"
#include "cloud/deviceapi.h"
#include "cloud/fileapi.h"
#include "cloud/groupapi.h"
#include "cloud/userapi.h"
#include "cloud/variableapi.h"
#include "core/ostrelconfiguremanager.h"
#include "tests/support/cloudaccount.h"
#include "tests/support/cloudserver.h"
#include "tests/support/fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// Plays short sessions of cloud requests against a local server whose account remembers what
// earlier requests changed. session_data() describes a session as a list of steps; session()
// starts a new server with the same starting account for each row, so rows stay independent while
// the steps inside a row build on one another. A step must be answered before the next is sent,
// and one place of its reply data may be compared. After the last step the recorded variable
// writes are compared, and some rows also download a path of the server.
static const TestSupport::Fixture fixture;

namespace {

using Builder = std::function<ClientRequest *(const FunSuccessAct &, const FunFailedAct &)>;

// One request of a session: whether it succeeds and, when `at` is set, the
// value at that slash-separated place of the reply data ("list/0/name");
// "{base}" in an expected text stands for the server's address.
struct Step
{
    // Runs when session() reaches the step, with the success and the failure callback; a null
    // request fails the test.
    Builder builder;
    // The default lets a step be written as a builder alone, meaning that it must succeed and its
    // data is not looked at.
    bool succeeds = true;
    QString at;
    // QJsonValue::Undefined asserts that the place does not exist, which is how rows prove that a
    // list has ended or an entry is gone.
    QJsonValue expected;
};

const char kUser[] = "13800000001";
const char kPassword[] = "pw-1";
// Written to the local file in initTestCase() and expected back from the server, so the CR LF
// inside also shows whether line ends survive the round trip.
const QByteArray kPayload = "recipe,1,2\r\nbytes of the file";
// Camera lists travel as one JSON text inside a string member, so this is compared character by
// character and not as a parsed array.
const QString kCameras = QStringLiteral("[{\"data\":\"rtmp://127.0.0.1/live/1\",\"name\":\"入口\",\"velmora\":false}]");

// Walks down one part at a time: "list/0/name" takes member "list", then element 0 of that array,
// then member "name". A missing member or an index past the end gives Undefined, and the walk goes
// on from there without failing, so the result is Undefined as well.
QJsonValue valueAt(const QJsonObject &data, const QString &at)
{
    QJsonValue value = data;
    for (const QString &part : at.split(QLatin1Char('/'))) {
        bool index = false;
        const int i = part.toInt(&index);
        // A number is an index only inside an array; in an object the same text is looked up as a
        // member name.
        if (index && value.isArray())
            value = value.toArray().at(i);
        else
            value = value.toObject().value(part);
    }
    return value;
}

// The serial number is itself the member name in the reply data. A count of 0 means a known device
// without open alarms, while Undefined means that the device is no longer reported.
Step summary(const char *sn, const QJsonValue &count)
{
    return {[](auto s, auto f) { return AlarmAPI::alarmSummary(s, f); }, true, QLatin1String(sn), count};
}

// Asks for page 0 with up to 20 entries, more than a row creates, so an Undefined entry means the
// list is shorter and not that it continues on another page.
Step listed(const QString &at, const QJsonValue &value)
{
    return {[](auto s, auto f) { return DeviceAPI::listDevice(0, 20, s, f); }, true, at, value};
}

// A refused login leaves the place empty, so the expected user is then ignored. The builder copies
// both texts because it runs in session(), long after this function has returned.
Step login(const QString &user, const QString &password, bool succeeds)
{
    return {[=](auto s, auto f) { return UserAPI::userLogin(user, password, 2, s, f); }, succeeds,
            succeeds ? QStringLiteral("cellphone") : QString(), user};
}

} // namespace

// Lets a list of steps be a test data column and be read back with QFETCH.
Q_DECLARE_METATYPE(QList<Step>)

class TestCloudAccount : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void session_data();
    void session();

private:
    // Has to outlive all rows, since the upload steps name a file in it; the folder is deleted
    // together with the test object.
    QTemporaryDir m_dir;
};

// Prepares the state that the rows share. The host name is missing here because session() sets it
// for the server of its own row.
void TestCloudAccount::initTestCase()
{
    TestSupport::Fixture::useSettings("tst_cloudaccount");
    OstrelConfigureManager::instance()->setApiMode(2);
    OstrelConfigureManager::instance()->setOfflineMode(false);
    ClientRequest::setToken(QStringLiteral("token"));
    // The file is closed, and so flushed, when this object goes out of scope, before a row reads
    // it.
    QFile file(m_dir.filePath(QStringLiteral("recipe.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kPayload);
}

// Every row fills the four columns in the order they are added. An empty `written` is still
// compared and asserts that the session wrote no variable; an empty `fetch` skips the download and
// leaves `fetched` unused.
void TestCloudAccount::session_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QStringList>("written");
    // After the steps, this path of the server gives these bytes.
    QTest::addColumn<QString>("fetch");
    QTest::addColumn<QByteArray>("fetched");

    // Taken from the server's own constant, so the registration and reset rows follow it if it
    // changes.
    const QString code = QLatin1String(CloudAccount::VerificationCode);
    // Differs from the seeded account's user, so it stands for somebody not yet registered.
    const QString fresh = QStringLiteral("13900000002");

    // Both seeded alarms of SN1 are unconfirmed, hence 2. SN2 has none and must still be reported
    // with 0.
    QTest::newRow("alarm counts of every device") << QList<Step>{summary("SN1", 2), summary("SN2", 0)} << QStringList() << QString() << QByteArray();
    // Confirming alarm 1 leaves 2 - 1 = 1 open, yet the list keeps both entries and only the flag
    // of the first one changes.
    QTest::newRow("a confirmed alarm lowers the count")
        << QList<Step>{{[](auto s, auto f) { return AlarmAPI::alarmHandle("SN1", 1, s, f); }},
                       summary("SN1", 1),
                       {[](auto s, auto f) { return AlarmAPI::listAlarm("SN1", s, f); }, true, "list/0/isConfirmed", true},
                       {[](auto s, auto f) { return AlarmAPI::listAlarm("SN1", s, f); }, true, "list/1/isConfirmed", false}}
        << QStringList() << QString() << QByteArray();
    // The count of 2 afterwards shows that the refused request left the alarms alone.
    QTest::newRow("confirming an unknown alarm")
        << QList<Step>{{[](auto s, auto f) { return AlarmAPI::alarmHandle("SN1", 99, s, f); }, false}, summary("SN1", 2)}
        << QStringList() << QString() << QByteArray();
    // The device stores group id 1; the reply has to carry that group's name. An unknown serial
    // number is a failure, not an empty answer.
    QTest::newRow("device details")
        << QList<Step>{{[](auto s, auto f) { return DeviceAPI::getDeviceInfo("SN1", s, f); }, true, "info/alarmCount", 2},
                       {[](auto s, auto f) { return DeviceAPI::getDeviceInfo("SN1", s, f); }, true, "info/groupName", "车间"},
                       {[](auto s, auto f) { return DeviceAPI::getDeviceInfo("SNX", s, f); }, false}}
        << QStringList() << QString() << QByteArray();
    // Several serial numbers are joined with commas inside one code, and an unknown one makes the
    // request fail.
    QTest::newRow("share and hand-over codes")
        << QList<Step>{{[](auto s, auto f) { return DeviceAPI::getQr({"SN1"}, DeviceAPI::ShareQr, s, f); }, true, "qr",
                        "ostrel-share:SN1:1"},
                       {[](auto s, auto f) { return DeviceAPI::getQr({"SN1", "SN2"}, DeviceAPI::TransferQr, s, f); }, true,
                        "qr", "ostrel-transfer:SN1,SN2:2"},
                       {[](auto s, auto f) { return DeviceAPI::getQr({"SNX"}, DeviceAPI::ShareQr, s, f); }, false}}
        << QStringList() << QString() << QByteArray();
    // Two seeded devices plus the scanned one make three, so SN5 is at index 2. Scanning again
    // succeeds but adds no duplicate, which leaves index 3 Undefined.
    QTest::newRow("scanning a shared device's code adds it")
        << QList<Step>{{[](auto s, auto f) { return DeviceAPI::scanQr("offered", s, f); }}, listed("list/2/sn", "SN5"),
                       {[](auto s, auto f) { return DeviceAPI::scanQr("offered", s, f); }}, listed("list/3", QJsonValue::Undefined),
                       {[](auto s, auto f) { return DeviceAPI::scanQr("unknown", s, f); }, false}}
        << QStringList() << QString() << QByteArray();
    // The code is written out because a step cannot read an earlier step's reply; it is the text
    // the first step's request yields.
    QTest::newRow("scanning an own code changes nothing")
        << QList<Step>{{[](auto s, auto f) { return DeviceAPI::getQr({"SN1"}, DeviceAPI::ShareQr, s, f); }},
                       {[](auto s, auto f) { return DeviceAPI::scanQr("ostrel-share:SN1:1", s, f); }},
                       listed("list/2", QJsonValue::Undefined)}
        << QStringList() << QString() << QByteArray();
    // A group id of -1 means "leave the group", so the device must still be in group 1 after the
    // rename.
    QTest::newRow("a rename shows in the list")
        << QList<Step>{{[](auto s, auto f) { return DeviceAPI::updateDevice("SN1", "新名", -1, s, f); }},
                       listed("list/0/name", "新名"), listed("list/0/groupId", 1)}
        << QStringList() << QString() << QByteArray();
    // An empty name means "leave the name", the counterpart of -1 for the group. The second
    // request then moves two devices at once.
    QTest::newRow("regrouping")
        << QList<Step>{{[](auto s, auto f) { return DeviceAPI::updateDevice("SN1", "", 2, s, f); }},
                       listed("list/0/groupId", 2), listed("list/0/name", "一号泵站"),
                       {[](auto s, auto f) { return DeviceAPI::groupDevice({"SN1", "SN2"}, 1, s, f); }},
                       listed("list/0/groupId", 1), listed("list/1/groupId", 1)}
        << QStringList() << QString() << QByteArray();
    // Pinning sets `sort` of SN2 to 1 but the reply keeps its order, so SN2 is still found at
    // index 1.
    QTest::newRow("pinning")
        << QList<Step>{{[](auto s, auto f) { return DeviceAPI::updateDeviceTop("SN2", true, s, f); }},
                       listed("list/1/sort", 1), listed("list/0/sort", 0)}
        << QStringList() << QString() << QByteArray();
    // A serial number already in the account and an empty key are both refused; the list ending
    // after index 2 shows that neither attempt added anything.
    QTest::newRow("adding a device")
        << QList<Step>{{[](auto s, auto f) { return DeviceAPI::deviceBind("SN9", "K9", "新设备", s, f); }},
                       listed("list/2/sn", "SN9"), listed("list/2/name", "新设备"),
                       {[](auto s, auto f) { return DeviceAPI::deviceBind("SN9", "K9", "", s, f); }, false},
                       {[](auto s, auto f) { return DeviceAPI::deviceBind("SN8", "", "", s, f); }, false},
                       listed("list/3", QJsonValue::Undefined)}
        << QStringList() << QString() << QByteArray();
    // SN7 takes over index 0 and the name but not the alarms: its count is 0 although SN1 had 2.
    // Replacing with SN2 is refused, as that device is already in the account.
    QTest::newRow("replacing a device keeps its place and name")
        << QList<Step>{{[](auto s, auto f) { return DeviceAPI::deviceRelace("SN1", "SN7", "K7", s, f); }},
                       listed("list/0/sn", "SN7"), listed("list/0/name", "一号泵站"), summary("SN7", 0),
                       summary("SN1", QJsonValue::Undefined),
                       {[](auto s, auto f) { return DeviceAPI::deviceRelace("SN7", "SN2", "K2", s, f); }, false}}
        << QStringList() << QString() << QByteArray();
    // With -1 as the user the device itself is removed. SN2 moves up to index 0, and a second
    // removal fails because SN1 is gone.
    QTest::newRow("deleting a device")
        << QList<Step>{{[](auto s, auto f) { return DeviceAPI::deviceUnbind("SN1", -1, s, f); }},
                       listed("list/0/sn", "SN2"), listed("list/1", QJsonValue::Undefined),
                       summary("SN1", QJsonValue::Undefined),
                       {[](auto s, auto f) { return DeviceAPI::deviceUnbind("SN1", -1, s, f); }, false}}
        << QStringList() << QString() << QByteArray();
    // Share id 21 is seeded in session(). Passing it to the same call that deletes a device ends
    // that one share and leaves SN1 listed.
    QTest::newRow("ending a share keeps the device")
        << QList<Step>{{[](auto s, auto f) { return DeviceAPI::shareList("SN1", s, f); }, true, "list/0/id", 21},
                       {[](auto s, auto f) { return DeviceAPI::deviceUnbind("SN1", 21, s, f); }},
                       {[](auto s, auto f) { return DeviceAPI::shareList("SN1", s, f); }, true, "list/0", QJsonValue::Undefined},
                       listed("list/0/sn", "SN1")}
        << QStringList() << QString() << QByteArray();
    // A device without cameras answers with the text "[]", not with an empty array or a missing
    // member.
    QTest::newRow("cameras")
        << QList<Step>{{[](auto s, auto f) { return DeviceAPI::getCamera("SN1", s, f); }, true, "camera", "[]"},
                       {[](auto s, auto f) { return DeviceAPI::updateDeviceCamera("SN1", kCameras, s, f); }},
                       {[](auto s, auto f) { return DeviceAPI::getCamera("SN1", s, f); }, true, "camera", kCameras}}
        << QStringList() << QString() << QByteArray();
    // Ids 1 and 2 are seeded, so the new group gets 3, and using its name twice is refused.
    // Deleting group 1 moves its device to group 0, and the deleted id can no longer be renamed.
    QTest::newRow("groups")
        << QList<Step>{{[](auto s, auto f) { return GroupAPI::updateGroup(2, "冷库", s, f); }},
                       {[](auto s, auto f) { return GroupAPI::listGroup(s, f); }, true, "list/1/name", "冷库"},
                       {[](auto s, auto f) { return GroupAPI::addGroup("新组", s, f); }},
                       {[](auto s, auto f) { return GroupAPI::listGroup(s, f); }, true, "list/2/id", 3},
                       {[](auto s, auto f) { return GroupAPI::addGroup("新组", s, f); }, false},
                       {[](auto s, auto f) { return GroupAPI::deleteGroup(1, s, f); }},
                       listed("list/0/groupId", 0),
                       {[](auto s, auto f) { return GroupAPI::updateGroup(1, "车间", s, f); }, false}}
        << QStringList() << QString() << QByteArray();
    // Order matters: the code has to be requested before the registration, and the login at the
    // end proves that the account exists.
    QTest::newRow("registration")
        << QList<Step>{{[=](auto s, auto f) { return UserAPI::userCode(fresh, 0, s, f); }},
                       {[=](auto s, auto f) { return UserAPI::userRegist(fresh, "pw-2", code, "新用户", s, f); }},
                       login(fresh, "pw-2", true)}
        << QStringList() << QString() << QByteArray();
    // The failed login shows that the refused registration left no usable account behind.
    QTest::newRow("registration with a wrong code")
        << QList<Step>{{[=](auto s, auto f) { return UserAPI::userCode(fresh, 0, s, f); }},
                       {[=](auto s, auto f) { return UserAPI::userRegist(fresh, "pw-2", "000000", "新用户", s, f); }, false},
                       login(fresh, "pw-2", false)}
        << QStringList() << QString() << QByteArray();
    // The right code is refused too when none was requested for this number.
    QTest::newRow("registration without a code sent")
        << QList<Step>{{[=](auto s, auto f) { return UserAPI::userRegist(fresh, "pw-2", code, "新用户", s, f); }, false}}
        << QStringList() << QString() << QByteArray();
    // Kind 0 asks for a registration code, so a user who already exists is turned down at this
    // first request.
    QTest::newRow("registration of a taken account")
        << QList<Step>{{[](auto s, auto f) { return UserAPI::userCode(kUser, 0, s, f); }, false}} << QStringList() << QString() << QByteArray();
    // Kind 1 asks for a reset code. Both logins are needed: one shows that the old password
    // stopped working, the other that the new one works.
    QTest::newRow("password reset")
        << QList<Step>{{[](auto s, auto f) { return UserAPI::userCode(kUser, 1, s, f); }},
                       {[=](auto s, auto f) { return UserAPI::userSetpwd(kUser, "pw-new", code, s, f); }},
                       login(kUser, kPassword, false), login(kUser, "pw-new", true)}
        << QStringList() << QString() << QByteArray();
    QTest::newRow("reset of an unknown account")
        << QList<Step>{{[=](auto s, auto f) { return UserAPI::userCode(fresh, 1, s, f); }, false}} << QStringList() << QString() << QByteArray();
    // The refused write to SNX must not be recorded. The expected texts are serial number,
    // variable id, data type and value, in the order of the requests.
    QTest::newRow("variable writes")
        << QList<Step>{{[](auto s, auto f) { return VariableAPI::setVariable("SN1", 5, 3, "42", s, f); }},
                       {[](auto s, auto f) { return VariableAPI::setVariable("SN2", 6, 0, "1", s, f); }},
                       {[](auto s, auto f) { return VariableAPI::setVariable("SNX", 6, 0, "1", s, f); }, false}}
        << QStringList{"SN1 5 3 42", "SN2 6 0 1"} << QString() << QByteArray();

    // The builders capture this path by value, as they run after this function has returned.
    const QString local = m_dir.filePath(QStringLiteral("recipe.csv"));
    // Asking is part of the scenario: successive queries of one task give 50 and then 100, so
    // adding, dropping or swapping a status step changes what the later ones must expect.
    const auto status = [](int id, const char *at, const QJsonValue &value) {
        return Step{[id](auto s, auto f) { return FileAPI::taskStatus({id}, s, f); }, true, QLatin1String(at), value};
    };
    // The upload is task 1 and the download task 2. The download's address is empty at the first
    // query and filled at the second; fetching it must return the bytes that were uploaded.
    QTest::newRow("a file sent to a panel comes back from it")
        << QList<Step>{{[=](auto s, auto f) { return FileAPI::sendFile({"SN1"}, "Recipe", local, s, f); }, true, "taskId/0", 1},
                       status(1, "list/0/status", 50), status(1, "list/0/status", 100),
                       status(1, "list/0/deviceName", "一号泵站"),
                       {[](auto s, auto f) { return FileAPI::downloadFile("SN1", "Recipe", s, f); }, true, "taskId", 2},
                       status(2, "list/0/url", ""), status(2, "list/0/url", "{base}taskfiles/2/Recipe")}
        << QStringList() << QStringLiteral("taskfiles/2/Recipe") << kPayload;
    // Each serial number gets a task of its own. SN2 is seeded with status 0, so task 2 reports -1
    // while task 1 carries on at 50.
    QTest::newRow("an offline panel fails the task")
        << QList<Step>{{[=](auto s, auto f) { return FileAPI::sendFile({"SN1", "SN2"}, "Recipe", local, s, f); }, true,
                        "taskId/1", 2},
                       status(2, "list/0/status", -1), status(1, "list/0/status", 50)}
        << QStringList() << QString() << QByteArray();
    // The request itself succeeds and hands out a task id; the failure shows only when the task is
    // queried.
    QTest::newRow("fetching a kind the panel lacks fails")
        << QList<Step>{{[](auto s, auto f) { return FileAPI::downloadFile("SN1", "Alarm", s, f); }, true, "taskId", 1},
                       status(1, "list/0/status", -1)}
        << QStringList() << QString() << QByteArray();
    // The shared file is listed under the announced name and filtered by type. "clound:F1" then
    // sends it without an upload. The unknown F9 is refused and uses up no task id, so the
    // download that follows is task 2, after task 1 of the successful send.
    QTest::newRow("a cloud file is sent by its id")
        << QList<Step>{{[=](auto s, auto f) { return FileAPI::shareFile(7, "Recipe", local, "encoded", s, f); }},
                       {[](auto s, auto f) { return FileAPI::listFile("", s, f); }, true, "list/0/type", "Recipe"},
                       {[](auto s, auto f) { return FileAPI::listFile("Recipe", s, f); }, true, "list/0/fileList/0/name", "encoded"},
                       {[](auto s, auto f) { return FileAPI::listFile("Log", s, f); }, true, "list/0", QJsonValue::Undefined},
                       {[](auto s, auto f) { return FileAPI::sendFile({"SN1"}, "Recipe", "clound:F1", s, f); }, true, "taskId/0", 1},
                       {[](auto s, auto f) { return FileAPI::sendFile({"SN1"}, "Recipe", "clound:F9", s, f); }, false},
                       {[](auto s, auto f) { return FileAPI::downloadFile("SN1", "Recipe", s, f); }, true, "taskId", 2},
                       status(2, "list/0/status", 50), status(2, "list/0/status", 100)}
        << QStringList() << QStringLiteral("taskfiles/2/Recipe") << kPayload;
}

// Seeds the account, plays the steps in order and then checks what is left behind. The ids, names
// and list positions used in the rows refer to the data set up here.
void TestCloudAccount::session()
{
    QFETCH(QList<Step>, steps);
    QFETCH(QStringList, written);
    QFETCH(QString, fetch);
    QFETCH(QByteArray, fetched);

    CloudServer server;
    QVERIFY(server.listen());
    // The host name is shared by all requests, so it must be set again for each row's server
    // before the first builder runs.
    ClientRequest::setHostName(server.baseUrl());
    CloudAccount *account = CloudAccount::of(&server);
    // Asking twice must give the same account, otherwise the seeding below could go to one the
    // server does not use.
    QCOMPARE(CloudAccount::of(&server), account);
    account->setUser(QLatin1String(kUser), QLatin1String(kPassword), QStringLiteral("王工"));
    account->setGroups({{1, QStringLiteral("车间")}, {2, QStringLiteral("仓库")}});
    CloudAccount::Device first;
    first.sn = QStringLiteral("SN1");
    first.name = QStringLiteral("一号泵站");
    first.groupId = 1;
    CloudAccount::Device second;
    second.sn = QStringLiteral("SN2");
    second.name = QStringLiteral("冷库");
    // Makes SN2 the offline panel that the file rows rely on.
    second.status = 0;
    second.groupId = 2;
    account->setDevices({first, second});
    account->setAlarms(QStringLiteral("SN1"), {{1, QStringLiteral("温度过高"), 3, QStringLiteral("86"), 1000, false},
                                               {2, QStringLiteral("压力过低"), 4, QStringLiteral("12"), 2000, false}});
    account->setShares(QStringLiteral("SN1"), {{21, QStringLiteral("李工")}});
    // Not part of the account yet; it joins when a step scans the code "offered".
    CloudAccount::Device offered;
    offered.sn = QStringLiteral("SN5");
    offered.name = QStringLiteral("来宾泵站");
    account->offer(QStringLiteral("offered"), offered);

    for (int i = 0; i < steps.size(); ++i) {
        const Step &step = steps.at(i);
        // The callbacks hold references to these locals, so each step is waited for before the
        // loop moves on.
        int successes = 0;
        int failures = 0;
        QJsonObject data;
        QVERIFY(step.builder([&](const QJsonObject &d) { ++successes; data = d; },
                             [&](const QJsonObject &) { ++failures; }));
        // Either callback ends the wait; running into the 5 seconds fails the step and prints its
        // index.
        QVERIFY2(QTest::qWaitFor([&] { return successes + failures > 0; }, 5000), qPrintable(QString::number(i)));
        // For a step that must fail, 0 successes after the wait means that the failure callback
        // ran.
        QVERIFY2(successes == (step.succeeds ? 1 : 0), qPrintable(QStringLiteral("step %1: %2").arg(i).arg(
                                                           QString::fromUtf8(server.lastRequest().path.toUtf8()))));
        QJsonValue expected = step.expected;
        // Only strings are rewritten, because toString() would turn a number, a boolean or
        // Undefined into an empty text.
        if (expected.isString())
            expected = expected.toString().replace(QLatin1String("{base}"), server.baseUrl());
        if (!step.at.isEmpty())
            QVERIFY2(valueAt(data, step.at) == expected,
                     qPrintable(QStringLiteral("step %1, %2: %3").arg(i).arg(step.at,
                                QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)))));
    }
    // Flattened to text so that the whole record is compared at once, order included, and a
    // mismatch is readable.
    QStringList got;
    for (const CloudAccount::Written &w : account->written())
        got << QStringLiteral("%1 %2 %3 %4").arg(w.sn).arg(w.varId).arg(w.dataType).arg(w.value);
    QCOMPARE(got, written);
    // Done while the row's server is still in scope, since it is what answers this request.
    if (!fetch.isEmpty()) {
        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(server.baseUrl() + fetch)));
        // Created before the event loop runs again, so the finished signal cannot be missed.
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(5000));
        QCOMPARE(reply->readAll(), fetched);
        delete reply;
    }
}

QTEST_GUILESS_MAIN(TestCloudAccount)
#include "tst_cloudaccount.moc"
