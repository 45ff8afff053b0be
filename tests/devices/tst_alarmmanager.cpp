// The alarm poller and alarm service against a real local cloud server:
// alarms appearing, changing and disappearing across turns, bad replies and
// records, reads of the table from receivers, repeat, stop and restart,
// alarm report and handling requests, LAN mode and destruction.

#include "cloud/clientrequest.h"
#include "core/alarminfo.h"
#include "core/ostrelconfiguremanager.h"
#include "devices/alarmmanager.h"
#include "devices/alarmmonitor.h"
#include "devices/devicemanager.h"
#include "tests/support/cloudserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

// Drives AlarmManager and its AlarmMonitor through whole polling turns against a local server that
// plays the cloud. A test chooses the next alarm reply with setAlarms() or m_alarmReply, lets a
// turn run through runTurn() or startMonitor(), and compares the signals kept by Recorder with the
// manager's alarm table. Server, log buffer and DeviceManager are shared between tests, so init()
// resets the device, the alarm reply, the request list and the log. The device has to be known
// before a turn starts, or no alarm request is sent. Later tests cover report and confirm
// requests, LAN mode and objects destroyed while work is pending.
Q_DECLARE_METATYPE(CloudReply)

namespace {

const QString kSn = QStringLiteral("SN1");

// Collects the messages of all types since the last clear. Tests clear it right before the step
// whose warning they look for.
QStringList g_log;
QtMessageHandler g_previous = nullptr;

// Debug messages are recorded but not passed on, which keeps the test output short; other types
// also reach the handler that was installed before.
void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_log.append(message);
    if (g_previous && type != QtDebugMsg)
        g_previous(type, context, message);
}

bool logContains(const QString &text)
{
    // qAsConst keeps the loop from detaching the shared list. The text must lie within one
    // message, not across two.
    for (const QString &line : qAsConst(g_log)) {
        if (line.contains(text))
            return true;
    }
    return false;
}

QJsonArray parseArray(const QByteArray &json)
{
    // Text that is no JSON array gives an empty array, so a typing error in a data row would act
    // like a cloud without alarms.
    return QJsonDocument::fromJson(json).array();
}

// The time is derived from the id, so alarm 2 gets 1700000000002. Two calls with the same id,
// message and status therefore give equal records, on which the tests for unchanged alarms depend.
QJsonObject alarm(int id, const QString &msg, int status = 0)
{
    return QJsonObject{{"id", id}, {"msg", msg}, {"status", status}, {"alarmTime", 1700000000000.0 + id},
                       {"name", QStringLiteral("var%1").arg(id)}, {"value", "12"}, {"varId", "3"}};
}

// The manager's signals in emission order, as "added:10", "removed:1", ...
struct Recorder
{
    QStringList events;
    // Holds one record for each added, removed or modified event. An updated event adds none, so
    // an index into events fits this list only up to the first updated.
    QList<AlarmInfo> records;

    // The manager serves as context object, so the connections end with it. The lambdas keep a
    // pointer to this recorder, which therefore has to stay alive and in place while the manager
    // can emit.
    void attach(AlarmManager *manager)
    {
        QObject::connect(manager, &AlarmManager::added, manager, [this](const AlarmInfo &a) { note("added", a); });
        QObject::connect(manager, &AlarmManager::removed, manager,
                         [this](const AlarmInfo &a) { note("removed", a); });
        QObject::connect(manager, &AlarmManager::modified, manager,
                         [this](const AlarmInfo &a) { note("modified", a); });
        QObject::connect(manager, &AlarmManager::updated, manager, [this] { events << QStringLiteral("updated"); });
    }
    void note(const char *what, const AlarmInfo &a)
    {
        events << QStringLiteral("%1:%2").arg(QLatin1String(what)).arg(a.id());
        records << a;
    }
    // Both lists are emptied together, otherwise their indexes would no longer match.
    void clear()
    {
        events.clear();
        records.clear();
    }
};

} // namespace

class tst_AlarmManager : public QObject
{
    Q_OBJECT

private:
    CloudServer m_server;
    // Name and presence are read by the server each time the device list is asked for. A change
    // reaches the managers only after refreshDevices() has fetched the list again.
    QString m_deviceName = QStringLiteral("Boiler");
    bool m_withDevice = true;
    // Read when a request arrives, not when a poller starts, so a test can change the cloud's
    // answer while the poller keeps repeating.
    CloudReply m_alarmReply;
    // Runs inside the server's handler, after the request has come in and before its reply goes
    // out. A test uses it to change the world between the two.
    std::function<void()> m_onListAlarm;

    void setAlarms(const QJsonArray &list) { m_alarmReply = CloudReply::ok2(QJsonObject{{"list", list}}); }
    // Counts since the last clearRequests(), each comparison adding 0 or 1. Every poll that
    // reached the server counts, whether its reply was good or bad.
    int listAlarmRequests() const
    {
        int n = 0;
        for (const CloudRequest &r : m_server.requests())
            n += r.path == QLatin1String("inter/listAlarm");
        return n;
    }
    QList<CloudRequest> requestsTo(const QString &path) const
    {
        QList<CloudRequest> list;
        for (const CloudRequest &r : m_server.requests()) {
            if (r.path == path)
                list << r;
        }
        return list;
    }
    // Fills DeviceManager's table from the cloud's device list.
    bool refreshDevices()
    {
        // The spy exists before the update is asked for, so the signal cannot slip by before the
        // wait begins.
        QSignalSpy spy(DeviceManager::instance(), &DeviceManager::updated);
        DeviceManager::instance()->update();
        if (!spy.wait(5000))
            return false;
        const auto devices = DeviceManager::instance()->devices();
        // The signal alone is not enough: the device must carry the current name, or be absent
        // when the test wants none, before managers may look it up.
        return m_withDevice ? devices.value(kSn).deviceName() == m_deviceName : !devices.contains(kSn);
    }
    // One turn without repeat; true when the monitor finished it.
    bool runTurn(AlarmManager &manager)
    {
        manager.update();
        // Fetched after update(), because a manager that has not polled yet has no monitor until
        // then.
        AlarmMonitor *monitor = manager.monitor();
        // A turn can end within update() itself, for example when the device is unknown. Its
        // finished signal is then already gone, and waiting for it would run into the timeout.
        if (monitor->state() == BusinessOperator::Finished || monitor->isIdle())
            return true;
        QSignalSpy finished(monitor, &BusinessOperator::finished);
        // True means that the turn ended, not that it succeeded; failedTurn() runs its bad replies
        // through here as well.
        return finished.wait(5000);
    }
    QStringList keys(const AlarmManager &manager) const { return manager.alarmTable().keys(); }

private slots:
    void initTestCase()
    {
        // Registration lets queued connections and signal spies carry values of these types.
        qRegisterMetaType<AlarmInfo>();
        qRegisterMetaType<DeviceInfo>();
        g_previous = qInstallMessageHandler(captureLog);
        QVERIFY(m_server.listen());
        ClientRequest::setHostName(m_server.baseUrl());
        // The token is known here so that later tests can look for it among the fields of a
        // request.
        ClientRequest::setToken(QStringLiteral("tok-1"));
        m_server.setHandler("inter/listDevice", [this](const CloudRequest &) {
            QJsonArray list;
            if (m_withDevice)
                list.append(QJsonObject{{"sn", kSn}, {"name", m_deviceName}, {"status", 1}});
            return CloudReply::ok2(QJsonObject{{"list", list}});
        });
        m_server.setReply("inter/alarmSummary", CloudReply::ok2(QJsonObject()));
        // The hook runs first and the reply is read after it, so a hook may also replace the reply
        // to the very request that triggered it.
        m_server.setHandler("inter/listAlarm", [this](const CloudRequest &) {
            if (m_onListAlarm)
                m_onListAlarm();
            return m_alarmReply;
        });
    }

    void init()
    {
        // Goes first because requests are aborted in offline mode, and refreshDevices() below
        // needs the server.
        OstrelConfigureManager::instance()->setOfflineMode(false);
        m_deviceName = QStringLiteral("Boiler");
        m_withDevice = true;
        m_onListAlarm = nullptr;
        setAlarms(QJsonArray());
        QVERIFY(refreshDevices());
        // Comes after the device refresh so that requests made by the preparation do not show up
        // in the test's own.
        m_server.clearRequests();
        g_log.clear();
    }

    // Runs even when a check in lanMode() has failed and returned early, so offline mode does not
    // carry over into the next test.
    void cleanup() { OstrelConfigureManager::instance()->setOfflineMode(false); }

    void turns_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        // Lists the events of the second turn without the closing updated, which turns() appends
        // for every row.
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("keys");

        // Keys are the ids as text, so 10 comes before 9 although the reply lists 9 first. The
        // signals follow the same order.
        QTest::newRow("added in key order") << QByteArray("[]") << QByteArray(R"([{"id":9},{"id":10}])")
                                            << QStringList{"added:10", "added:9"} << QStringList{"10", "9"};
        QTest::newRow("unchanged emits nothing")
            << QByteArray(R"([{"id":1,"msg":"a"}])") << QByteArray(R"([{"id":1,"msg":"a"}])") << QStringList{}
            << QStringList{"1"};
        QTest::newRow("status changes") << QByteArray(R"([{"id":1,"status":0}])")
                                        << QByteArray(R"([{"id":1,"status":1}])") << QStringList{"modified:1"}
                                        << QStringList{"1"};
        QTest::newRow("confirmed") << QByteArray(R"([{"id":1,"isConfirmed":false}])")
                                   << QByteArray(R"([{"id":1,"isConfirmed":true}])") << QStringList{"modified:1"}
                                   << QStringList{"1"};
        QTest::newRow("disappears") << QByteArray(R"([{"id":1},{"id":2}])") << QByteArray(R"([{"id":2}])")
                                    << QStringList{"removed:1"} << QStringList{"2"};
        // Removals come first, then the new list in key order: 1 is gone, 2 has another message, 3
        // is unchanged and stays silent, 4 is new.
        QTest::newRow("removed, then added and modified in key order")
            << QByteArray(R"([{"id":1},{"id":2,"msg":"a"},{"id":3}])")
            << QByteArray(R"([{"id":4},{"id":3},{"id":2,"msg":"b"}])")
            << QStringList{"removed:1", "modified:2", "added:4"} << QStringList{"2", "3", "4"};
        // An empty array is a good reply that says there are no alarms. failedTurn_data() holds
        // the replies that look similar but must remove nothing.
        QTest::newRow("empty list removes all") << QByteArray(R"([{"id":1},{"id":2}])") << QByteArray("[]")
                                                << QStringList{"removed:1", "removed:2"} << QStringList{};
        // Both records fold into one before the comparison, so there is one added and no modified
        // after it.
        QTest::newRow("same id twice, the later wins")
            << QByteArray("[]") << QByteArray(R"([{"id":5,"msg":"early"},{"id":5,"msg":"late"}])")
            << QStringList{"added:5"} << QStringList{"5"};
        // A record without an id is kept under 0. An id that is present but of the wrong type is
        // skipped instead, as partialRecords_data() shows.
        QTest::newRow("missing id is 0") << QByteArray("[]") << QByteArray(R"([{"msg":"x"}])")
                                         << QStringList{"added:0"} << QStringList{"0"};
        // As text the minus sign sorts before the digits, so -1 precedes 0.
        QTest::newRow("negative id first") << QByteArray("[]") << QByteArray(R"([{"id":0},{"id":-1}])")
                                           << QStringList{"added:-1", "added:0"} << QStringList{"-1", "0"};
    }

    void turns()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QStringList, events);
        QFETCH(QStringList, keys);

        AlarmManager manager(kSn);
        Recorder recorder;
        recorder.attach(&manager);
        setAlarms(parseArray(first));
        QVERIFY(runTurn(manager));
        // A snapshot from before the second turn. Removed alarms are no longer in the table
        // afterwards, so their records can only be checked against this copy.
        const QMap<QString, AlarmInfo> before = manager.alarmTable();
        recorder.clear();

        setAlarms(parseArray(second));
        QVERIFY(runTurn(manager));
        // The updated signal closes a turn without repeat even when nothing changed; for the
        // unchanged row it is the only event.
        QCOMPARE(recorder.events, events + QStringList{"updated"});
        QCOMPARE(this->keys(manager), keys);

        const QMap<QString, AlarmInfo> after = manager.alarmTable();
        // Runs over the expected events without the final updated, which has no record, so the
        // index stays within the recorded list.
        for (int i = 0; i < events.size(); ++i) {
            const AlarmInfo &sent = recorder.records.at(i);
            const QString key = QString::number(sent.id());
            if (events.at(i).startsWith("removed"))
                QVERIFY(sent == before.value(key)); // the old record
            else
                QVERIFY(sent == after.value(key)); // the new record
        }
        if (QTest::currentDataTag() == QByteArray("same id twice, the later wins"))
            QCOMPARE(after.value("5").msg(), QStringLiteral("late"));
        // The list must follow the order of the table's keys.
        QCOMPARE(manager.alarms(), after.values());
    }

    // A reply without a usable list is a failed turn: table and signals stay.
    void failedTurn_data()
    {
        // Storing a CloudReply in a data row needs the metatype declared at the top. The second
        // column tells where the reply was turned down: in ClientRequest, or later, when the list
        // was read.
        QTest::addColumn<CloudReply>("reply");
        QTest::addColumn<QString>("warning");

        QTest::newRow("no list") << CloudReply::ok2(QJsonObject{{"count", 2}}) << "holds no alarm list";
        QTest::newRow("empty data") << CloudReply::ok2(QJsonObject()) << "holds no alarm list";
        QTest::newRow("list is text") << CloudReply::ok2(QJsonObject{{"list", "1,2"}}) << "is not an array";
        QTest::newRow("list is null") << CloudReply::ok2(QJsonObject{{"list", QJsonValue()}}) << "is not an array";
        QTest::newRow("list is object") << CloudReply::ok2(QJsonObject{{"list", QJsonObject{{"id", 1}}}})
                                        << "is not an array";
        // A list with elements of which none can be read counts as a failure. Taken as an empty
        // list it would remove every alarm.
        QTest::newRow("no element readable") << CloudReply::ok2(QJsonObject{{"list", QJsonArray{1, "x", true}}})
                                             << "No record of the alarm list";
        // The text breaks off inside the array, like a reply that was cut short.
        QTest::newRow("not JSON") << CloudReply::raw("application/json", "{\"status\":1,\"data\":{\"list\":[")
                                  << "ClientRequest::finishRequest";
        QTest::newRow("cloud refuses") << CloudReply::fail2("busy") << "ClientRequest::finishRequest";
        // The body still reports success, so only the HTTP status can make this request fail.
        CloudReply serverError = CloudReply::ok2(QJsonObject());
        serverError.status = 500;
        QTest::newRow("HTTP 500") << serverError << "ClientRequest::finishRequest";
    }

    void failedTurn()
    {
        QFETCH(CloudReply, reply);
        QFETCH(QString, warning);

        AlarmManager manager(kSn);
        setAlarms(QJsonArray{alarm(1, "a"), alarm(2, "b")});
        QVERIFY(runTurn(manager));
        const QMap<QString, AlarmInfo> before = manager.alarmTable();
        QCOMPARE(before.size(), 2);

        Recorder recorder;
        recorder.attach(&manager);
        // Created after the first, good turn, so the count of 1 belongs to the bad reply alone.
        QSignalSpy failed(manager.monitor(), &BusinessOperator::failed);
        m_alarmReply = reply;
        g_log.clear();
        QVERIFY(runTurn(manager));
        QCOMPARE(failed.count(), 1);
        // Not even updated is sent after a failure, so receivers can take that signal for a turn
        // that was read successfully.
        QCOMPARE(recorder.events, QStringList{});
        QCOMPARE(manager.alarmTable().keys(), before.keys());
        QVERIFY(manager.alarmTable().value("1") == before.value("1"));
        QVERIFY2(logContains(warning), qPrintable(g_log.join('\n')));

        // The next good reply is compared with the table as it was.
        setAlarms(QJsonArray{alarm(2, "b")});
        QVERIFY(runTurn(manager));
        // Only alarm 1 is missing from the new list. Had the failed turn emptied the table, 2
        // would appear as added here.
        QCOMPARE(recorder.events, (QStringList{"removed:1", "updated"}));
    }

    // Bad records are skipped or read with defaults; the rest still counts.
    void partialRecords_data()
    {
        QTest::addColumn<QJsonArray>("list");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("warning");

        // The turn starts from alarms 1 and 2. The text and the number are skipped, which makes
        // the 2 in the warning; of the readable records 1 is unchanged and 3 is new, and 2 is
        // missing and so removed.
        QTest::newRow("elements that are no object")
            << QJsonArray{alarm(1, "a"), "junk", 7, alarm(3, "c")} << QStringList{"removed:2", "added:3"}
            << QStringList{"1", "3"} << "no object or have no integer id skipped: 2";
        // Text that is no number, a fraction, a boolean and an array make four skipped records.
        // The two good ones equal the table, so no alarm signal follows.
        QTest::newRow("id of wrong type")
            << QJsonArray{QJsonObject{{"id", "abc"}}, QJsonObject{{"id", 1.5}}, QJsonObject{{"id", true}},
                          QJsonObject{{"id", QJsonArray{1}}}, alarm(1, "a"), alarm(2, "b")}
            << QStringList{} << QStringList{"1", "2"} << "no object or have no integer id skipped: 4";
        // 1e12 is a whole number but beyond the 2147483647 that a 32-bit int can hold. It has to
        // be skipped, not cut down to some other id.
        QTest::newRow("id out of range") << QJsonArray{QJsonObject{{"id", 1e12}}, alarm(1, "a"), alarm(2, "b")}
                                         << QStringList{} << QStringList{"1", "2"}
                                         << "no object or have no integer id skipped: 1";
        // The text 2 is read as the number 2, so the record equals the stored one and nothing is
        // reported as changed.
        QTest::newRow("id as decimal text") << QJsonArray{alarm(1, "a"), [] {
                                                   QJsonObject o = alarm(2, "b");
                                                   o.insert("id", "2");
                                                   return o;
                                               }()}
                                            << QStringList{} << QStringList{"1", "2"} << QString();
        // The record survives with defaults for its two bad members, hence the 2 in the warning.
        // Its status was 0 already, so the lost message is what makes it modified.
        QTest::newRow("member of wrong type reads its default")
            << QJsonArray{alarm(1, "a"), [] {
                   QJsonObject o = alarm(2, "b");
                   o.insert("msg", QJsonObject{{"x", 1}});
                   o.insert("status", "high");
                   return o;
               }()}
            << QStringList{"modified:2"} << QStringList{"1", "2"} << "unexpected type read as defaults: 2";
        // Two ids occur twice. The second copy of 1 equals the first and stays silent, while 2
        // ends as b2 and is reported once.
        QTest::newRow("duplicates") << QJsonArray{alarm(1, "a"), alarm(2, "b"), alarm(2, "b2"), alarm(1, "a")}
                                    << QStringList{"modified:2"} << QStringList{"1", "2"}
                                    << "duplicate alarm ids, the later record kept: 2";
    }

    void partialRecords()
    {
        QFETCH(QJsonArray, list);
        QFETCH(QStringList, events);
        QFETCH(QStringList, keys);
        QFETCH(QString, warning);

        AlarmManager manager(kSn);
        setAlarms(QJsonArray{alarm(1, "a"), alarm(2, "b")});
        QVERIFY(runTurn(manager));
        // Attached after the first turn, so the events of filling the table are not recorded.
        Recorder recorder;
        recorder.attach(&manager);
        g_log.clear();
        setAlarms(list);
        QVERIFY(runTurn(manager));
        QCOMPARE(recorder.events, events + QStringList{"updated"});
        QCOMPARE(this->keys(manager), keys);
        // An empty warning means that the row names no message to look for.
        if (!warning.isEmpty())
            QVERIFY2(logContains(warning), qPrintable(g_log.join('\n')));
        if (QTest::currentDataTag() == QByteArray("member of wrong type reads its default")) {
            const AlarmInfo two = manager.alarmTable().value("2");
            // The bad members hold the values of a fresh AlarmInfo, while the name next to them is
            // still read from the reply.
            QCOMPARE(two.msg(), AlarmInfo().msg());
            QCOMPARE(two.status(), 0);
            QCOMPARE(two.name(), QStringLiteral("var2"));
        }
        if (QTest::currentDataTag() == QByteArray("duplicates"))
            QCOMPARE(manager.alarmTable().value("2").msg(), QStringLiteral("b2"));
    }

    void deviceFields()
    {
        AlarmManager manager(kSn);
        Recorder recorder;
        recorder.attach(&manager);
        QJsonObject foreign = alarm(1, "a");
        // The reply claims another device. The manager's own serial number and the name known to
        // DeviceManager must replace both members.
        foreign.insert("deviceSerialNumber", "OTHER");
        foreign.insert("deviceName", "Other panel");
        setAlarms(QJsonArray{foreign, alarm(2, "b")});
        QVERIFY(runTurn(manager));
        for (const AlarmInfo &a : manager.alarms()) {
            QCOMPARE(a.deviceSerialNumber(), kSn);
            QCOMPARE(a.deviceName(), QStringLiteral("Boiler"));
        }

        // Renaming the device changes every alarm of it.
        m_deviceName = QStringLiteral("Boiler 2");
        // The alarm reply stays the same, so the modified signals can only stem from the new name,
        // which a turn takes from DeviceManager's table.
        QVERIFY(refreshDevices());
        recorder.clear();
        QVERIFY(runTurn(manager));
        QCOMPARE(recorder.events, (QStringList{"modified:1", "modified:2", "updated"}));
        QCOMPARE(recorder.records.at(0).deviceName(), QStringLiteral("Boiler 2"));
    }

    // The device is looked up when the request is built. Without it the turn fails before anything
    // is sent, so the server must see no alarm request.
    void deviceMissingAtStart()
    {
        DeviceManager::instance()->clearDevices();
        AlarmManager manager(kSn);
        Recorder recorder;
        recorder.attach(&manager);
        QVERIFY(runTurn(manager));
        QCOMPARE(listAlarmRequests(), 0);
        QVERIFY(logContains("AlarmMonitor::createRequest: can't find device SN1"));
        QCOMPARE(recorder.events, QStringList{});
        // The turn counts as finished but not as a success, which sets it apart from one that
        // never ran.
        QVERIFY(manager.monitor()->state() == BusinessOperator::Finished && !manager.monitor()->isSuccess());
    }

    void deviceMissingAtReply()
    {
        AlarmManager manager(kSn);
        QJsonObject given = alarm(1, "a");
        given.insert("deviceName", "From reply");
        setAlarms(QJsonArray{given, alarm(2, "b")});
        // Takes the device away after the request has been sent and before its reply is handled,
        // so the lookup at the start succeeds and the one at the reply fails.
        m_onListAlarm = [] { DeviceManager::instance()->clearDevices(); };
        QVERIFY(runTurn(manager));
        QVERIFY(logContains("AlarmManager::_update: can't find device SN1"));
        const QMap<QString, AlarmInfo> table = manager.alarmTable();
        QCOMPARE(table.keys(), (QStringList{"1", "2"}));
        // With no device to take the values from, the alarms are still stored. A name in the reply
        // is kept, and members that the reply lacks stay at their defaults.
        QCOMPARE(table.value("1").deviceName(), QStringLiteral("From reply"));
        QCOMPARE(table.value("2").deviceName(), AlarmInfo().deviceName());
        QCOMPARE(table.value("2").deviceSerialNumber(), QString());
    }

    // Receivers read the table during every signal of a turn without blocking.
    void receiversReadTable()
    {
        AlarmManager manager(kSn);
        setAlarms(QJsonArray{alarm(1, "a"), alarm(2, "b")});
        QVERIFY(runTurn(manager));

        QStringList seen;
        // Notes the signal, the id, whether the table holds that id at this moment as 1 or 0, and
        // the number of alarms. Reading the table from a receiver must not block while the turn is
        // still going on.
        auto look = [&](const char *what, const AlarmInfo &a) {
            const QMap<QString, AlarmInfo> table = manager.alarmTable();
            const QList<AlarmInfo> list = manager.alarms();
            seen << QStringLiteral("%1:%2:%3:%4")
                        .arg(QLatin1String(what))
                        .arg(a.id())
                        .arg(table.contains(QString::number(a.id())))
                        .arg(list.size());
        };
        connect(&manager, &AlarmManager::removed, this, [&](const AlarmInfo &a) { look("removed", a); });
        connect(&manager, &AlarmManager::added, this, [&](const AlarmInfo &a) { look("added", a); });
        connect(&manager, &AlarmManager::modified, this, [&](const AlarmInfo &a) { look("modified", a); });
        connect(&manager, &AlarmManager::updated, this, [&] { seen << QStringLiteral("updated:%1").arg(manager.alarms().size()); });

        setAlarms(QJsonArray{alarm(2, "b2"), alarm(3, "c")});
        QVERIFY(runTurn(manager));
        // The table changes step by step, each step before its signal. Removing 1 leaves one alarm
        // without it, changing 2 keeps one, adding 3 makes two, and updated still sees two.
        QCOMPARE(seen, (QStringList{"removed:1:0:1", "modified:2:1:1", "added:3:1:2", "updated:2"}));
    }

    // A receiver may stop the poller or destroy the manager mid-turn.
    void receiverEndsTurn_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("stops the monitor") << false;
        QTest::newRow("destroys the manager") << true;
    }

    void receiverEndsTurn()
    {
        QFETCH(bool, destroy);
        // The pointer turns null when the receiver deletes the manager, so the test does not touch
        // a dead object.
        QPointer<AlarmManager> manager(new AlarmManager(kSn));
        setAlarms(QJsonArray{alarm(1, "a"), alarm(2, "b")});
        // Ten minutes between turns, so no further turn starts by itself during the test and the
        // one below is triggered by update().
        manager->startMonitor(600000);
        QTRY_COMPARE(manager->alarmTable().size(), 2);
        QPointer<AlarmMonitor> monitor(manager->monitor());
        // The first turn must be over and the monitor waiting, so that the update below begins a
        // turn of its own.
        QTRY_COMPARE(monitor->state(), int(BusinessOperator::Waiting));

        int removedSeen = 0;
        connect(manager.data(), &AlarmManager::removed, this, [&] {
            ++removedSeen;
            // Deletes the sender from within its own signal. The turn has to notice this and touch
            // nothing of the manager afterwards.
            if (destroy)
                delete manager.data();
            else
                manager->stopMonitor();
        });
        setAlarms(QJsonArray{alarm(3, "c")});
        manager->update(); // a turn now
        if (destroy) {
            // The monitor may go later than the manager, once the event loop runs again, so the
            // check waits for it.
            QTRY_VERIFY(!monitor);
            // Two alarms vanish in this turn, but the manager is gone after the first removal, so
            // the second is not signalled.
            QCOMPARE(removedSeen, 1);
            return;
        }
        QTRY_VERIFY(monitor->isIdle());
        // Stopping does not cut the current turn short: both removals are signalled and the table
        // ends with the new alarm 3, after which the monitor is idle.
        QCOMPARE(removedSeen, 2);
        QCOMPARE(manager->alarmTable().keys(), QStringList{"3"});
        const int requests = listAlarmRequests();
        // Waits until no request is pending; the unchanged count then shows that the stopped
        // poller sent nothing more.
        QTRY_VERIFY(ClientRequest::requests().isEmpty());
        QCOMPARE(listAlarmRequests(), requests);
        delete manager.data();
    }

    void repeatAcrossTurns()
    {
        AlarmManager manager(kSn);
        Recorder recorder;
        recorder.attach(&manager);
        setAlarms(QJsonArray{alarm(1, "a")});
        manager.startMonitor(20);
        AlarmMonitor *monitor = manager.monitor();
        QVERIFY(monitor->isRepeat());
        QCOMPARE(monitor->repeatInterval(), 20);
        // The three spies cover the whole repeating phase and are checked near the end of the
        // test.
        QSignalSpy success(monitor, &BusinessOperator::success);
        QSignalSpy failed(monitor, &BusinessOperator::failed);
        QSignalSpy finished(monitor, &BusinessOperator::finished);
        QTRY_COMPARE(recorder.events, QStringList{"added:1"});

        // Alarm 1 gets another status and 2 is new. However many turns follow with this same
        // reply, each change is signalled once.
        setAlarms(QJsonArray{alarm(1, "a", 1), alarm(2, "b")});
        QTRY_COMPARE(recorder.events, (QStringList{"added:1", "modified:1", "added:2"}));
        setAlarms(QJsonArray{alarm(2, "b")});
        QTRY_COMPARE(recorder.events, (QStringList{"added:1", "modified:1", "added:2", "removed:1"}));
        const int turns = listAlarmRequests();
        // Demands at least two further requests, so the poller must have started another turn
        // after one that changed nothing.
        QTRY_VERIFY(listAlarmRequests() > turns + 1); // quiet turns go on

        // A failed turn keeps the poller going and the table as it was.
        m_alarmReply = CloudReply::fail2("busy");
        const int beforeFailures = listAlarmRequests();
        // Again at least two requests after the reply turned bad, so a failed turn must have been
        // followed by a new one.
        QTRY_VERIFY(listAlarmRequests() > beforeFailures + 1);
        QCOMPARE(manager.alarmTable().keys(), QStringList{"2"});

        // While repeating, the monitor reports no turn as success, failed or finished, and the
        // manager sends no updated, neither for good turns nor for failed ones.
        QCOMPARE(success.count(), 0);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(finished.count(), 0);
        QVERIFY(!recorder.events.contains("updated"));

        // Stopped, the table stays; the next start compares with it.
        manager.stopMonitor();
        // Waits for the stop to take effect before the reply changes; otherwise a last turn of the
        // old run could pick up alarm 3.
        QTRY_VERIFY(monitor->isIdle());
        QCOMPARE(manager.alarmTable().keys(), QStringList{"2"});
        setAlarms(QJsonArray{alarm(3, "c")});
        manager.startMonitor(50);
        // The monitor is reused with the new interval, so connections made to it stay valid across
        // a stop and a restart.
        QCOMPARE(manager.monitor(), monitor);
        QCOMPARE(monitor->repeatInterval(), 50);
        // Skips the four events of the first run. Alarm 2 was kept while stopped, so the first
        // turn after the restart reports it as removed.
        QTRY_COMPARE(recorder.events.mid(4), (QStringList{"removed:2", "added:3"}));
        manager.stopMonitor();
        QTRY_VERIFY(monitor->isIdle());
    }

    void startWhileStopPending()
    {
        AlarmManager manager(kSn);
        setAlarms(QJsonArray{alarm(1, "a")});
        manager.startMonitor(600000);
        AlarmMonitor *monitor = manager.monitor();
        // The first turn is over and the next is ten minutes away, so the one request counted at
        // the end is this first one.
        QTRY_COMPARE(monitor->state(), int(BusinessOperator::Waiting));
        g_log.clear();
        manager.stopMonitor();
        // Comes before the stop has taken effect. The start is turned down with a warning, not
        // queued, so the monitor ends idle and a caller that wants it running has to start it
        // again after that.
        manager.startMonitor(600000);
        QVERIFY(logContains("BusinessOperator::start: The operator is running or wait for stop"));
        QTRY_VERIFY(monitor->isIdle());
        QCOMPARE(listAlarmRequests(), 1);
    }

    void withoutMonitor()
    {
        AlarmManager manager(kSn);
        QCOMPARE(manager.alarms(), QList<AlarmInfo>());
        QVERIFY(manager.alarmTable().isEmpty());
        // Stopping a manager that has not polled must do nothing; in particular it must not create
        // a monitor.
        manager.stopMonitor();
        QVERIFY(!manager.monitor());
        QCOMPARE(manager.serialNumber(), kSn);
    }

    void updateWithoutRepeat()
    {
        AlarmManager manager(kSn);
        QSignalSpy updated(&manager, &AlarmManager::updated);
        // Creates the monitor and runs a single turn; the spy above exists already, so it sees the
        // end of it.
        manager.update();
        QVERIFY(!manager.monitor()->isRepeat());
        QVERIFY(updated.wait(5000));
        QCOMPARE(listAlarmRequests(), 1);
        // value(0) gives a default request when none arrived, so the checks below fail cleanly
        // instead of reading past the end.
        const CloudRequest r = requestsTo("inter/listAlarm").value(0);
        QCOMPARE(r.fields.value("sn"), kSn);
        QCOMPARE(r.fields.value("token"), QStringLiteral("tok-1"));
    }

    void reportAndConfirm_data()
    {
        QTest::addColumn<bool>("isReport");
        QTest::addColumn<bool>("cloudAccepts");
        QTest::newRow("report") << true << true;
        QTest::newRow("report refused") << true << false;
        QTest::newRow("confirm") << false << true;
        QTest::newRow("confirm refused") << false << false;
    }

    void reportAndConfirm()
    {
        QFETCH(bool, isReport);
        QFETCH(bool, cloudAccepts);
        const QString path = isReport ? QStringLiteral("inter/alarmReport") : QStringLiteral("inter/alarmHandle");
        m_server.setReply(path, cloudAccepts ? CloudReply::ok2(QJsonObject{{"done", 1}}) : CloudReply::fail2("no"));
        // This is what the turn after an accepted request will find, so key 7 in the table shows
        // that the turn took place.
        setAlarms(QJsonArray{alarm(7, "hot")});

        AlarmManager manager(kSn);
        QSignalSpy updated(&manager, &AlarmManager::updated);
        QStringList calls;
        QJsonObject successData;
        auto onSuccess = [&](const QJsonObject &data) {
            calls << QStringLiteral("success");
            successData = data;
        };
        auto onFailure = [&](const QJsonObject &) { calls << QStringLiteral("failure"); };

        AlarmInfo record;
        // Differs from the manager's SN1 on purpose: a report goes out under the serial number of
        // its record, a confirmation under that of the manager.
        record.setDeviceSerialNumber(QStringLiteral("SN9"));
        record.setAlarmTime(1712345678901LL);
        record.setMsg(QStringLiteral("温度过高 7"));
        record.setName(QStringLiteral("temp"));
        record.setValue(QStringLiteral("98.5"));
        record.setVarId(QStringLiteral("42"));
        if (isReport)
            manager.report(record, onSuccess, onFailure);
        else
            manager.confirm(7, onSuccess, onFailure);
        QTRY_VERIFY(!calls.isEmpty());

        const CloudRequest r = requestsTo(path).value(0);
        if (isReport) {
            QCOMPARE(r.fields.value("sn"), QStringLiteral("SN9"));
            // A report carries no token, whereas a confirmation does.
            QVERIFY(!r.fields.contains("token"));
            const QJsonObject sent =
                QJsonDocument::fromJson(QByteArray::fromBase64(r.fields.value("data").toLatin1())).object();
            QCOMPARE(sent.keys(), (QStringList{"alarmTime", "msg", "name", "value", "varId"}));
            // The time in milliseconds is too large for a 32-bit int but below 2^53, so it passes
            // through a JSON double without loss.
            QCOMPARE(qint64(sent.value("alarmTime").toDouble()), 1712345678901LL);
            QCOMPARE(sent.value("msg").toString(), record.msg());
            QCOMPARE(sent.value("name").toString(), QStringLiteral("temp"));
            QCOMPARE(sent.value("value").toString(), QStringLiteral("98.5"));
            QCOMPARE(sent.value("varId").toString(), QStringLiteral("42"));
        } else {
            QCOMPARE(r.fields.value("sn"), kSn);
            QCOMPARE(r.fields.value("id"), QStringLiteral("7"));
            QCOMPARE(r.fields.value("token"), QStringLiteral("tok-1"));
        }

        if (cloudAccepts) {
            QCOMPARE(calls, QStringList{"success"});
            QCOMPARE(successData.value("done").toInt(), 1);
            // Then a turn of the poller brings the cloud's view of the alarms.
            QVERIFY(manager.monitor());
            QTRY_COMPARE(updated.count(), 1);
            QCOMPARE(manager.alarmTable().keys(), QStringList{"7"});
        } else {
            QCOMPARE(calls, QStringList{"failure"});
            // After a refusal no monitor is created and the alarm list is not asked for, since
            // nothing has changed in the cloud.
            QVERIFY(!manager.monitor());
            QCOMPARE(listAlarmRequests(), 0);
        }
    }

    // Empty callbacks may be left out.
    void reportWithoutCallbacks()
    {
        m_server.setReply("inter/alarmHandle", CloudReply::ok2());
        AlarmManager manager(kSn);
        QSignalSpy updated(&manager, &AlarmManager::updated);
        // No callbacks are passed, yet the turn that follows an accepted request must still run.
        manager.confirm(3);
        QVERIFY(updated.wait(5000));
    }

    // In LAN mode every request is aborted and both callbacks run: the caller
    // hears only the failure, nothing polls, and the table stays.
    void lanMode_data()
    {
        // The numbers select the branch in lanMode().
        QTest::addColumn<int>("operation");
        QTest::newRow("report") << 0;
        QTest::newRow("confirm") << 1;
        QTest::newRow("poll") << 2;
    }

    void lanMode()
    {
        QFETCH(int, operation);
        // The server would accept both requests, so a failure can only come from offline mode.
        m_server.setReply("inter/alarmReport", CloudReply::ok2());
        m_server.setReply("inter/alarmHandle", CloudReply::ok2());
        AlarmManager manager(kSn);
        Recorder recorder;
        recorder.attach(&manager);
        if (operation == 2) {
            // A poll needs a filled table to show that nothing is lost, so this turn runs before
            // offline mode is switched on.
            setAlarms(QJsonArray{alarm(1, "a"), alarm(2, "b")});
            QVERIFY(runTurn(manager));
            recorder.clear();
        }
        OstrelConfigureManager::instance()->setOfflineMode(true);

        if (operation == 2) {
            QSignalSpy failed(manager.monitor(), &BusinessOperator::failed);
            QVERIFY(runTurn(manager));
            QCOMPARE(failed.count(), 1);
            QCOMPARE(recorder.events, QStringList{});
            QCOMPARE(manager.alarmTable().keys(), (QStringList{"1", "2"}));
            // A late failure callback of the aborted request changes nothing.
            QTRY_VERIFY(ClientRequest::requests().isEmpty());
            QCOMPARE(failed.count(), 1);
            QCOMPARE(manager.monitor()->state(), int(BusinessOperator::Finished));
            return;
        }

        QStringList calls;
        auto onSuccess = [&](const QJsonObject &) { calls << QStringLiteral("success"); };
        auto onFailure = [&](const QJsonObject &) { calls << QStringLiteral("failure"); };
        AlarmInfo record;
        record.setDeviceSerialNumber(kSn);
        if (operation == 0)
            manager.report(record, onSuccess, onFailure);
        else
            manager.confirm(1, onSuccess, onFailure);
        QTRY_VERIFY(!calls.isEmpty());
        // Waits until the aborted request is gone, so that a second callback would already be in
        // the list when it is compared.
        QTRY_VERIFY(ClientRequest::requests().isEmpty());
        QCOMPARE(calls, QStringList{"failure"});
        // The request was not accepted, so no turn follows and no monitor appears.
        QVERIFY(!manager.monitor());
        QCOMPARE(recorder.events, QStringList{});
    }

    // A request that outlives its manager finds no manager to refresh.
    void managerGoneBeforeReply()
    {
        CloudReply slow = CloudReply::ok2();
        // The delay of 100 ms leaves time to delete the manager while the request is still
        // pending.
        slow.delayMs = 100;
        m_server.setReply("inter/alarmHandle", slow);
        bool called = false;
        auto *manager = new AlarmManager(kSn);
        manager->confirm(1, [&](const QJsonObject &) { called = true; });
        delete manager;
        // The caller's callback still runs although the manager is gone. It writes to a local
        // variable, so the test has to wait for it before returning.
        QTRY_VERIFY(called);
        // The usual turn after an accepted confirmation does not take place, as there is no
        // manager left to run it.
        QCOMPARE(listAlarmRequests(), 0);
    }

    void destroyingEmitsNothing()
    {
        auto *manager = new AlarmManager(kSn);
        Recorder recorder;
        recorder.attach(manager);
        setAlarms(QJsonArray{alarm(1, "a"), alarm(2, "b")});
        manager->startMonitor(600000);
        QTRY_COMPARE(recorder.events.size(), 2);
        QPointer<AlarmMonitor> monitor(manager->monitor());
        int removedSeen = 0;
        // Connected to the monitor directly, because connections to the manager end with its
        // destruction and could not show a late signal.
        connect(monitor.data(), &AlarmMonitor::removed, this, [&] { ++removedSeen; });
        delete manager;
        QTRY_VERIFY(!monitor);
        // The two alarms in the table are dropped silently; a receiver must not take the end of
        // the manager for the end of its alarms.
        QCOMPARE(removedSeen, 0);
    }

    void registry()
    {
        AlarmManager *a = AlarmManager::instance(kSn);
        // One manager per serial number: a second call gives the same object, and without the
        // second argument it does not start polling.
        QCOMPARE(AlarmManager::instance(kSn), a);
        QVERIFY(!a->monitor());
        // With true as second argument the manager starts polling at once, repeating every 3000
        // ms.
        QPointer<AlarmManager> b(AlarmManager::instance(QStringLiteral("SN2"), true));
        QVERIFY(b->monitor() && b->monitor()->isRepeat());
        QCOMPARE(b->monitor()->repeatInterval(), 3000);
        QPointer<AlarmManager> guardA(a);
        // Destroys the managers in the registry, so pointers obtained from instance() dangle
        // afterwards. The guarded pointers turn null and prove it.
        AlarmManager::releaseInstances();
        QVERIFY(!guardA);
        QVERIFY(!b);
        // A later call creates a new manager, which the next line releases again so that it does
        // not outlive the test.
        QVERIFY(AlarmManager::instance(kSn) != nullptr);
        AlarmManager::releaseInstances();

        AlarmInfo early, late;
        early.setAlarmTime(1);
        late.setAlarmTime(2);
        // Only the times differ, and only the earlier one counts as less, so sorting with this
        // function puts the oldest alarm first.
        QVERIFY(AlarmManager::lessByAlarmTime(early, late));
        QVERIFY(!AlarmManager::lessByAlarmTime(late, early));
    }
};

// Supplies main() with an event loop but without a GUI, which network replies and timers need. The
// moc output is included below because the test class is declared in a source file.
QTEST_GUILESS_MAIN(tst_AlarmManager)
#include "tst_alarmmanager.moc"
