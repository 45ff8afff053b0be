/*
 * Tests how a set of project variables is built and reloaded, and which way a write leaves the
 * program: over the panel's socket or as an inter/varSet request to the cloud. The device list is
 * loaded once from the local server and supplies the firmware and bind status on which that choice
 * depends. Tests that need a panel open a peer on the device's address, start the monitor and wait
 * for the connection before they write. A socket write shows in the variable only when the panel
 * reports it back, while a cloud write ends with the success callback. LAN mode is global state
 * and is reset after each test.
 */
#include "cloud/clientrequest.h"
#include "core/deviceinfo.h"
#include "core/ostrelconfiguremanager.h"
#include "devices/devicemanager.h"
#include "devices/memoryblockvariable.h"
#include "devices/variablemanager.h"
#include "devices/variablemonitor.h"
#include "project/view/variantvo.h"
#include "tests/support/cloudserver.h"
#include "tests/support/panelvariablepeer.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The variable manager's variables and its two write roads, against a real
// panel variable service on its own LAN address (127.0.0.2x:7600) and the local
// cloud server. The device records come from the device service polling that
// server.
namespace {

// Device records of the cloud's list, by LAN address so the panel socket is
// reachable directly.
const char *const kNoRecord = "127.0.0.20";
// These addresses also serve as serial numbers: device() puts them in the sn field and roads()
// listens on the same text. The two firmware texts in the list lie on either side of the first
// version that takes socket writes.
const char *const kOldFirmware = "127.0.0.23";
const char *const kNewFirmware = "127.0.0.24";
const char *const kBound4 = "127.0.0.25";

struct Rows
{
    // Keeps the rows alive for the raw pointers in list, so a Rows object has to outlive the calls
    // that are handed its list.
    QList<std::shared_ptr<VariantVO>> owned;
    QList<VariantVO *> list;

    Rows &add(int id, const QString &show, int type, int length, const QString &value = QString())
    {
        auto row = std::make_shared<VariantVO>();
        row->setId(id);
        row->setShow(show);
        row->setDataType(type);
        row->setDataLength(length);
        row->setValue(value);
        owned << row;
        list << row.get();
        return *this;
    }
};

// The returned functions point back to this object, so it must live until the last pending request
// has called one of them.
struct Callbacks
{
    int successes = 0;
    int failures = 0;
    FunSuccessAct success() { return [this](const QJsonObject &) { ++successes; }; }
    FunFailedAct failure() { return [this](const QJsonObject &) { ++failures; }; }
};

QJsonObject device(const QString &sn, const QString &firmware, int bindStatus)
{
    return QJsonObject{{"sn", sn}, {"name", sn}, {"firmwareVersion", firmware}, {"bindStatus", bindStatus}, {"status", 1}};
}

} // namespace

class TestVariableManager : public QObject
{
    Q_OBJECT
    QTemporaryDir m_config;
    CloudServer m_server;

    // Counts variable writes alone. The device service keeps polling the same server, so the total
    // number of requests can grow on its own.
    int varSets() const
    {
        int n = 0;
        for (const CloudRequest &r : m_server.requests())
            if (r.path == QLatin1String("inter/varSet"))
                ++n;
        return n;
    }

    // Returns the newest write, or a default request when there was none.
    CloudRequest lastVarSet() const
    {
        CloudRequest found;
        for (const CloudRequest &r : m_server.requests())
            if (r.path == QLatin1String("inter/varSet"))
                found = r;
        return found;
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        QCoreApplication::setOrganizationName("OstrelTest");
        QCoreApplication::setApplicationName("tst_variablemanager");
        OstrelConfigureManager::instance()->setOfflineMode(false);
        QVERIFY(m_server.listen());
        ClientRequest::setHostName(m_server.baseUrl());
        // The replies are in place before the device service starts, so its first poll already
        // finds the three records.
        m_server.setReply("inter/listDevice", CloudReply::ok2(QJsonObject{
            {"total", 3},
            {"list", QJsonArray{device(kOldFirmware, "V:7.0.3.58 ", 0), device(kNewFirmware, "V:7.0.3.59 ", 0),
                                device(kBound4, "V:7.0.3.59 ", 4)}}}));
        m_server.setReply("inter/varSet", CloudReply::ok2());
        DeviceManager::instance()->startMonitor(15000);
        // The records arrive asynchronously, and the rows of roads() would choose the wrong way
        // without them.
        QTRY_COMPARE(DeviceManager::instance()->devices().size(), 3);
    }

    // Also runs after a failed check, so a test that left LAN mode on does not change the next
    // one.
    void cleanup()
    {
        OstrelConfigureManager::instance()->setOfflineMode(false);
        OstrelConfigureManager::instance()->setApiMode(2);
    }

    void elementCount_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("dataLength");
        QTest::addColumn<int>("count");
        QTest::newRow("bool 16 bits") << 8 << 16 << 16;
        QTest::newRow("uint16 1 word") << 0 << 1 << 1;
        // The data length counts 16-bit words for every valid type here but bool, where it counts
        // bits. Four words are 8 bytes, which hold two 4-byte values.
        QTest::newRow("int32 4 words") << 3 << 4 << 2;
        // One word is 2 bytes, less than a 4-byte value needs. The division gives 0, and the count
        // is raised to 1.
        QTest::newRow("int32 1 word") << 3 << 1 << 1;
        QTest::newRow("chars 5 words") << 7 << 5 << 10;
        QTest::newRow("float 2 words") << 6 << 2 << 1;
        // Types without an element size also give 1, so the size of 0 is never divided by.
        QTest::newRow("invalid type") << -1 << 4 << 1;
        QTest::newRow("unknown type") << 10 << 4 << 1;
    }
    void elementCount()
    {
        QFETCH(int, type);
        QFETCH(int, dataLength);
        QFETCH(int, count);
        QCOMPARE(VariableManager::elementCount(type, dataLength), count);
        Rows rows;
        rows.add(1, "v", type, dataLength);
        // The variable built from the row must get the same count as the static function returns.
        VariableManager manager(kNoRecord, rows.list);
        QCOMPARE(manager.getVariable(1)->length(), count);
    }

    void socketCapable_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<int>("apiMode");
        QTest::addColumn<bool>("capable");
        QTest::newRow("7.0.3.59") << "V:7.0.3.59 " << 2 << true;
        QTest::newRow("7.0.3.58") << "V:7.0.3.58 " << 2 << false;
        QTest::newRow("7.0.3.60") << "V:7.0.3.60 " << 2 << true;
        QTest::newRow("7.1.0.00") << "V:7.1.0.00 " << 2 << true;
        QTest::newRow("7.0.3.100 cut") << "V:7.0.3.100" << 2 << false;
        // A text too short to hold a full version counts as capable.
        QTest::newRow("short text") << "7.0.1" << 2 << true;
        QTest::newRow("mode 3 from the start") << "7.0.3.59xyz" << 3 << true;
        QTest::newRow("mode 3 old") << "7.0.3.58xyz" << 3 << false;
        // Skipping two characters leaves "0.3.59xy", which is below the limit. Mode 3 reads the
        // same text from the start and accepts it two rows earlier.
        QTest::newRow("mode 2 reads from the third") << "7.0.3.59xyz" << 2 << false;
    }
    void socketCapable()
    {
        QFETCH(QString, firmware);
        QFETCH(int, apiMode);
        QFETCH(bool, capable);
        DeviceInfo info;
        info.setFirmwareVersion(firmware);
        QCOMPARE(VariableManager::isSocketCapable(&info, apiMode), capable);
        // A device without a record counts as capable, which is why the rows with kNoRecord in
        // roads() can take the socket.
        QVERIFY(VariableManager::isSocketCapable(nullptr, apiMode));
    }

    // A reload keeps the objects of ids still present, updates them in place
    // and drops (and disconnects) the others.
    void reload()
    {
        Rows first;
        first.add(1, "a", 0, 1, "12").add(2, "b", 0, 1).add(3, "c", 7, 2, "x");
        VariableManager manager(kNoRecord, first.list);
        MemoryBlockVariable *a = manager.getVariable(1);
        // The test takes over the variable that the reload will drop, since the manager does not
        // delete it. It must stay alive, because a signal is emitted from it further down.
        std::unique_ptr<MemoryBlockVariable> dropped(manager.getVariable(3));
        QCOMPARE(a->projectValue(), 12);
        // The project value "x" is not a number and reads as 0. The length of 2 words gives 4
        // characters.
        QCOMPARE(manager.getVariable(3)->projectValue(), 0);
        QCOMPARE(manager.getVariable(3)->length(), 4);

        Rows second;
        second.add(1, "a2", 3, 4, "7").add(2, "b", 0, 1);
        manager.loadVariables(second.list);
        // The same object must come back, because others may hold the pointer across a reload. Its
        // name, type, length and project value are replaced in place: 4 words of type 3 make 2
        // elements.
        QCOMPARE(manager.getVariable(1), a);
        QCOMPARE(a->name(), QString("a2"));
        QCOMPARE(a->dataType(), 3);
        QCOMPARE(a->length(), 2);
        QCOMPARE(a->projectValue(), 7);
        QCOMPARE(manager.variables().keys(), QList<int>({1, 2}));
        QVERIFY(!manager.getVariable(3));
        // The dropped variable's requests reach nobody.
        const int before = m_server.requestCount();
        // A connection left behind would turn this into a write for an id the manager no longer
        // has.
        emit dropped->requestSetValue("1");
        QTest::qWait(50);
        QCOMPARE(m_server.requestCount(), before);
    }

    // Which road a write takes.
    void roads_data()
    {
        QTest::addColumn<bool>("lan");
        QTest::addColumn<QString>("sn");
        QTest::addColumn<bool>("panelUp");
        QTest::addColumn<bool>("panelSpoke");
        QTest::addColumn<QString>("road");
        QTest::newRow("lan: socket") << true << kNoRecord << true << true << "socket";
        QTest::newRow("lan: socket whatever the firmware") << true << kOldFirmware << true << true << "socket";
        // In LAN mode an open socket is enough. Outside it, the panel must also have sent
        // something first, as the cloud row with the same settings shows.
        QTest::newRow("lan: before the panel spoke") << true << kNoRecord << true << false << "socket";
        // LAN mode has no second way, so a lost socket ends in the failure callback. With LAN mode
        // off, the same loss falls back to the cloud.
        QTest::newRow("lan: panel down fails") << true << kNoRecord << false << false << "fail";
        QTest::newRow("before the panel spoke: cloud") << false << kNoRecord << true << false << "cloud";
        QTest::newRow("new firmware: socket") << false << kNewFirmware << true << true << "socket";
        QTest::newRow("old firmware: cloud") << false << kOldFirmware << true << true << "cloud";
        QTest::newRow("socket down: cloud") << false << kNoRecord << false << true << "cloud";
        // Everything else here favours the socket, yet bind status 4 stops the write on both ways,
        // and no callback tells the caller.
        QTest::newRow("bind status 4: nothing") << false << kBound4 << true << true << "none";
    }
    void roads()
    {
        QFETCH(bool, lan);
        QFETCH(QString, sn);
        QFETCH(bool, panelUp);
        QFETCH(bool, panelSpoke);
        QFETCH(QString, road);
        QTRY_COMPARE(DeviceManager::instance()->devices().size(), 3);

        PanelVariablePeer panel;
        QVERIFY(panel.listen(QHostAddress(sn), 7600));
        panel.setVariable(1, 0, "0", 5); // on a page the PC never shows: the panel stays silent
        Rows rows;
        rows.add(1, "v", 0, 1);
        VariableManager manager(sn, rows.list);
        manager.startMonitor(20);
        QVERIFY(manager.monitor());
        QTRY_VERIFY(manager.monitor()->isSocketConnected());
        // A blank text is enough to count as a message from the panel, and it carries no value
        // that could change the variable.
        if (panelSpoke)
            manager.monitor()->receiveData(" ");
        // The panel goes away only after the connection was made, so these rows test a lost socket
        // and not one that never opened.
        if (!panelUp) {
            panel.close();
            QTRY_VERIFY(!manager.monitor()->isSocketConnected());
        }
        OstrelConfigureManager::instance()->setOfflineMode(lan);
        // Drops what the connection phase produced, so the checks below see the traffic of this
        // one write.
        m_server.clearRequests();
        panel.clearReceived();

        Callbacks calls;
        if (road == "fail")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("VariableManager::setVarValue: The panel socket is not connected"));
        manager.setVarValue(1, "42", calls.success(), calls.failure());
        // On this way neither callback runs, which the checks at the end confirm. The value coming
        // back from the panel is the only sign of success.
        if (road == "socket") {
            QTRY_COMPARE(panel.receivedActions("setvalue").size(), 1);
            QCOMPARE(panel.receivedActions("setvalue").first(),
                     QJsonObject({{"action", "setvalue"}, {"id", 1}, {"value", "42"}}));
            QTRY_COMPARE(manager.getVariable(1)->values(), QStringList("42")); // the panel reports it back
            QCOMPARE(varSets(), 0);
        } else if (road == "cloud") {
            QTRY_COMPARE(calls.successes, 1);
            QCOMPARE(varSets(), 1);
            const CloudRequest r = lastVarSet();
            QCOMPARE(r.path, QString("inter/varSet"));
            QCOMPARE(r.fields.value("sn"), sn);
            QCOMPARE(r.fields.value("varId"), QString("1"));
            QCOMPARE(r.fields.value("dataType"), QString("0"));
            QCOMPARE(r.fields.value("value"), QString("42"));
            QVERIFY(panel.receivedActions("setvalue").isEmpty());
        } else if (road == "fail") {
            // No waiting is needed because the failure callback runs inside setVarValue() itself.
            QCOMPARE(calls.failures, 1);
            QCOMPARE(calls.successes, 0);
        }
        // There is no event to wait for when nothing should be sent, so a fixed pause gives a
        // stray write time to arrive.
        if (road == "none" || road == "fail") {
            QTest::qWait(100);
            QCOMPARE(varSets(), 0);
            QVERIFY(panel.receivedActions("setvalue").isEmpty());
        }
        if (road != "cloud")
            QCOMPARE(calls.successes, 0);
        if (road != "fail")
            QCOMPARE(calls.failures, 0);
        manager.stop();
    }

    // An unknown id and a write before the monitor exists.
    void writeWithoutVariableOrMonitor()
    {
        Rows rows;
        rows.add(1, "v", 0, 1);
        VariableManager manager(kNoRecord, rows.list);
        Callbacks calls;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("VariableManager::setVariable: The var id .*9.* is not exist"));
        // An unknown id is only logged. Neither callback runs, so a caller cannot learn of it from
        // them.
        manager.setVarValue(9, "1", calls.success(), calls.failure());
        QCOMPARE(calls.failures + calls.successes, 0);

        OstrelConfigureManager::instance()->setOfflineMode(true);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("The panel socket is not connected"));
        // Before startMonitor() there is no socket at all, and LAN mode treats that like a lost
        // one: a warning and the failure callback, both during the call.
        manager.setVarValue(1, "1", calls.success(), calls.failure());
        QCOMPARE(calls.failures, 1);
        OstrelConfigureManager::instance()->setOfflineMode(false);
        m_server.clearRequests();
        // With LAN mode off, the missing monitor is no obstacle and the write goes through the
        // cloud.
        manager.setVarValue(1, "2", calls.success(), calls.failure());
        QTRY_COMPARE(calls.successes, 1);
        QCOMPARE(lastVarSet().fields.value("value"), QString("2"));
    }

    // An item's add request: float with 6 decimals, other types rounded.
    void addValue_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("current");
        QTest::addColumn<double>("delta");
        QTest::addColumn<QString>("written");
        // The sum 2.4 is rounded to 2 for an integer type. The float row below keeps it as
        // 2.400000.
        QTest::newRow("uint16") << 0 << "2" << 0.4 << "2";
        QTest::newRow("float") << 6 << "2" << 0.4 << "2.400000";
        QTest::newRow("round half up") << 3 << "2" << 0.5 << "3";
        // Rounding -0.4 gives a negative zero, which must be written as plain "0".
        QTest::newRow("no minus zero") << 2 << "0" << -0.4 << "0";
        // A current value that is not a number counts as 0, so the sum is 3.
        QTest::newRow("word is 0") << 0 << "abc" << 3.0 << "3";
    }
    void addValue()
    {
        QFETCH(int, type);
        QFETCH(QString, current);
        QFETCH(double, delta);
        QFETCH(QString, written);
        PanelVariablePeer panel;
        QVERIFY(panel.listen(QHostAddress(kNoRecord), 7600));
        // Without the echo, the variable has to keep its old value after the write. That shows the
        // manager does not store the sum itself.
        panel.setEchoWrites(false);
        Rows rows;
        rows.add(1, "v", type, 2);
        VariableManager manager(kNoRecord, rows.list);
        MemoryBlockVariable *v = manager.getVariable(1);
        v->setValue(current);
        // LAN mode lets the write use the socket as soon as it is connected, without a first
        // message from the panel.
        OstrelConfigureManager::instance()->setOfflineMode(true);
        manager.startMonitor(20);
        QTRY_VERIFY(manager.monitor()->isSocketConnected());
        emit v->requestAddValue(delta);
        QTRY_COMPARE(panel.receivedActions("setvalue").size(), 1);
        QCOMPARE(panel.receivedActions("setvalue").first().value("value").toString(), written);
        QCOMPARE(v->values(), QStringList(current)); // held only once the panel reports it
        // A set request is passed on as the text it carries, with no sum or rounding.
        emit v->requestSetValue("77");
        QTRY_COMPARE(panel.receivedActions("setvalue").size(), 2);
        QCOMPARE(panel.receivedActions("setvalue").last().value("value").toString(), QString("77"));
        manager.stop();
    }

    // The page goes to the panel; the monitor's changes are re-emitted.
    void pageAndChanges()
    {
        PanelVariablePeer panel;
        QVERIFY(panel.listen(QHostAddress(kNoRecord), 7600));
        // The last argument is the page. Variable 1 is on page 0, which is reported without a
        // setPage() call, and variable 2 is held back until page 3 is chosen.
        panel.setVariable(1, 0, "5", 0);
        panel.setVariable(2, 0, "6", 3);
        Rows rows;
        rows.add(1, "a", 0, 1).add(2, "b", 0, 1);
        VariableManager manager(kNoRecord, rows.list);
        QSignalSpy changed(&manager, &VariableManager::variableChanged);
        manager.startMonitor(20);
        QTRY_COMPARE(manager.getVariable(1)->values(), QStringList("5"));
        manager.setPage(3);
        QTRY_COMPARE(manager.getVariable(2)->values(), QStringList("6"));
        // One change for each variable: going to page 3 must not report the first one again.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(panel.receivedActions("SetPage").last().value("page").toInt(), 3);
        manager.stop();
        // The monitor object outlives stop() but becomes idle only a little later, so the state is
        // waited for.
        QTRY_COMPARE(manager.monitor()->state(), int(BusinessOperator::Idle));
    }
};

QTEST_MAIN(TestVariableManager)
#include "tst_variablemanager.moc"
