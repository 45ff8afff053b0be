/*
 * Drives VariableMonitor from both ends: some tests push bytes straight into receiveData and
 * compare the variables at once, others run a PanelVariablePeer on a loopback address and let the
 * monitor connect, poll and write over a real socket. Variables owns the variables that a monitor
 * reaches through a map of raw pointers, a RecordingSink collects the status and password
 * messages, and a CloudServer answers the requests made when no panel is reached. Sink, cloud host
 * and tunnel directory are set through static calls in initTestCase, so they hold for the whole
 * process, and init clears what was recorded. The tunnel tests also share slots and ports, which
 * is why they stop and restart the tunnel before relying on slot numbers.
 */
#include "cloud/clientrequest.h"
#include "core/ostrelconfiguremanager.h"
#include "devices/memoryblockvariable.h"
#include "tunnel/pgtunnelmanage.h"
#include "devices/variablemonitor.h"
#include "tunnel/vnctunnelconnect.h"
#include "platform/tunnelkit.h"
#include "tests/support/cloudserver.h"
#include "tests/support/panelvariablepeer.h"
#include "widgets/kit/messagebox.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <memory>

// The live value monitor against a real panel variable service: directly on
// a LAN address (127.0.0.10:7600) and through a tunnel slot (the forwarder on
// 127.0.0.1:7600+n to 127.0.0.9:7600). Uses the fixed tunnel ports.
namespace {

// Serves as the address the fake panel listens on and as the serial number given to the monitor.
// The sink is expected to be told this text, whatever serial number the panel puts in its
// messages.
const char *const kLanPanel = "127.0.0.10";
// Has to be a key in the [peers] section written by writeTunnelConfig, which maps it to the
// address where tunnelSlot starts its panel.
const char *const kTunnelSn = "SNLIVE";

// Records what reached the device's screens and answers as configured.
struct RecordingSink : PanelUserSink
{
    // Returned from both callbacks. A test sets NoView or NoUserManager before feeding data to
    // reach the monitor's reaction to that answer; init puts it back to Applied.
    Outcome outcome = Applied;
    QList<QStringList> passwords;
    QStringList statuses;
    // Gets one entry per callback of either kind, so its length is that of passwords plus that of
    // statuses.
    QStringList sns;

    Outcome passwordsReceived(const QString &sn, const QStringList &list) override
    {
        sns << sn;
        passwords << list;
        return outcome;
    }
    Outcome statusReceived(const QString &sn, const QString &status) override
    {
        sns << sn;
        statuses << status;
        return outcome;
    }
};

// The device's variables, owned by the fixture.
struct Variables
{
    // Keeps alive the objects that map points to. A Variables must outlive the monitor using its
    // map, so the tests declare it first and let it be destroyed last.
    QList<std::shared_ptr<MemoryBlockVariable>> owned;
    QMap<int, MemoryBlockVariable *> map;

    // Each id may be added once per fixture: a second add with the same id would replace the map
    // entry, and the pointer returned earlier would no longer be the one the monitor updates.
    MemoryBlockVariable *add(int id, int type, int length = 1)
    {
        auto v = std::make_shared<MemoryBlockVariable>(0, type, length);
        v->setId(id);
        v->setName(QStringLiteral("var%1").arg(id));
        owned << v;
        map.insert(id, v.get());
        return v.get();
    }
};

// Builds one compact values message. QJsonObject writes its keys in sorted order, so rec(1, 0,
// "5") gives {"data":[{"dataType":0,"value":"5","varId":1}],"sn":...}, with data ahead of sn.
QByteArray values(const QString &sn, const QList<QJsonObject> &records)
{
    QJsonArray data;
    for (const QJsonObject &r : records)
        data.append(r);
    return QJsonDocument(QJsonObject{{"sn", sn}, {"data", data}}).toJson(QJsonDocument::Compact);
}

// The value is a JSON string for every type, numbers included. Rows that need a real JSON number
// or additional members build their object by hand.
QJsonObject rec(int id, int type, const QString &value)
{
    return QJsonObject{{"varId", id}, {"dataType", type}, {"value", value}};
}

} // namespace

// Listens on fixed ports, so two copies of this test running on one machine at the same time would
// collide.
class TestVariableMonitor : public QObject
{
    Q_OBJECT
    QTemporaryDir m_config;
    QTemporaryDir m_tunnelDir;
    CloudServer m_server;
    RecordingSink m_sink;

    // Both serial numbers lead to the same peer address, so the tests tell their mappings apart by
    // slot and recorded serial number. The server name ends in the reserved domain "invalid",
    // which keeps the tests from depending on an outside tunnel server.
    void writeTunnelConfig()
    {
        QFile f(m_tunnelDir.filePath("demoTunnel.cfg"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[client]\nserver=tunnel.invalid:7781\nsysinfo=(Type){0}(DevID){}(MaxPeer){32}\n[peers]\n");
        f.write(QByteArray(kTunnelSn) + "=127.0.0.9\nSNOTHER=127.0.0.9\n");
    }

    // True only if the query returns 0 and the record starts with exactly this serial number; the
    // zeroed buffer ends the text. A mapping held by another serial number therefore counts as not
    // listening.
    static bool listening(const QString &address, const QByteArray &sn)
    {
        char rec[TunnelKit::RecordSize] = {};
        return TunnelKit::LocalMappingQuery(address.toLatin1().constData(), rec) == 0 && QByteArray(rec) == sn;
    }

private slots:
    void initTestCase()
    {
        // Comes before the first use of the configuration manager in this function, so settings
        // looked up through this variable land in the temporary directory and not in the user's
        // own profile.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        QCoreApplication::setOrganizationName("OstrelTest");
        QCoreApplication::setApplicationName("tst_variablemonitor");
        OstrelConfigureManager::instance()->setOfflineMode(false);
        QVERIFY(m_server.listen());
        ClientRequest::setHostName(m_server.baseUrl());
        TunnelKit::setConfigDirectory(m_tunnelDir.path());
        writeTunnelConfig();
        VariableMonitor::setPanelUserSink(&m_sink);
    }

    // Qt Test calls this before every data row as well as every plain test, so checks such as "one
    // password list received" can count from zero.
    void init()
    {
        // Assigns new contents to the same object. The monitor class holds the address of m_sink
        // since initTestCase, so the object itself must stay where it is.
        m_sink = RecordingSink();
        m_server.clearRequests();
    }

    void cleanupTestCase()
    {
        // The registered pointer refers to a member of this fixture and would dangle once the
        // fixture is destroyed.
        VariableMonitor::setPanelUserSink(nullptr);
        // tunnelSlot and slotsOnSocketError start the tunnel and leave it running; it ends here.
        VNCTunnelConnect::getInstance()->StopTunnel();
    }

    // Values, status and passwords arrive whole, split into small writes or
    // merged into one; a value text holding the words "status" and "userpwd",
    // braces and Chinese is a value like any other.
    void lanPanelMessages_data()
    {
        // A chunk of 0 leaves the writes uncut; another number is the size in bytes of each piece
        // the panel writes.
        QTest::addColumn<int>("chunk");
        QTest::addColumn<bool>("merge");
        QTest::newRow("whole") << 0 << false;
        QTest::newRow("merged") << 0 << true;
        QTest::newRow("1 byte") << 1 << false;
        QTest::newRow("7 bytes merged") << 7 << true;
        QTest::newRow("1460 bytes merged") << 1460 << true;
    }
    void lanPanelMessages()
    {
        QFETCH(int, chunk);
        QFETCH(bool, merge);
        PanelVariablePeer panel;
        QVERIFY(panel.listen(QHostAddress(kLanPanel), 7600));
        panel.setSn("PANEL-OWN-SN"); // a LAN panel may answer with its own serial number
        panel.setChunkSize(chunk);
        panel.setMergeMessages(merge);
        panel.setChunkDelay(0);
        const QString text = QString::fromUtf8("status: 温度 {ok}, \"userpwd\"");
        // Type 0 is split at its commas, so "1,,3" becomes "1", "" and "3" in the variable of
        // length 3. Type 7 keeps its text as a single value, with the comma in it.
        panel.setVariable(1, 0, "1,,3");
        panel.setVariable(2, 7, text);
        panel.setVariable(3, 6, "2.5", 1); // another page

        Variables vars;
        MemoryBlockVariable *word = vars.add(1, 0, 3);
        MemoryBlockVariable *chars = vars.add(2, 7, 10);
        MemoryBlockVariable *real = vars.add(3, 6);
        VariableMonitor monitor(kLanPanel);
        QSignalSpy changed(&monitor, &VariableMonitor::variableChanged);
        monitor.setVariables(vars.map);
        monitor.setRepeat(true);
        monitor.setRepeatInterval(50);
        // Asks for the socket before start(), because a turn without a socket and without earlier
        // panel data would go to the cloud, and isCloudFallback() is expected to be false below.
        QVERIFY(monitor.ensureLocalNetSocket());
        monitor.start();

        QTRY_COMPARE(word->values(), QStringList({"1", "", "3"}));
        QTRY_COMPARE(chars->values(), QStringList(text));
        // Can be checked without waiting: the values of page 0 have arrived by now, and this
        // variable lies on page 1, which has not been requested yet.
        QCOMPARE(real->values(), QStringList());
        QVERIFY(!monitor.isCloudFallback());
        const QList<QJsonObject> pages = panel.receivedActions("SetPage");
        QVERIFY(!pages.isEmpty());
        // The request names the monitor's own serial number, here the LAN address, and not the one
        // the panel answers with.
        QCOMPARE(pages.first(), QJsonObject({{"action", "SetPage"}, {"app", "PC_"}, {"page", 0}, {"sn", kLanPanel}}));
        // One signal each for word and chars. Turns repeat every 50 ms, but a record that brings
        // an unchanged value emits nothing, as the "unchanged" row of applying() shows.
        QCOMPARE(changed.count(), 2);

        // A page change goes out at the next turn.
        monitor.setPage(1);
        QTRY_COMPARE(real->values(), QStringList("2.5"));
        QCOMPARE(panel.receivedActions("SetPage").last().value("page").toInt(), 1);

        // Values, a status answer and more values back to back.
        panel.setUserPwdStatus("1");
        // The serial number "x" matches neither side. A monitor on a LAN address takes the values
        // all the same, while one on a tunnel slot refuses them, see tunnelSlot.
        panel.sendRaw(values("x", {rec(1, 0, "4,5,6")}));
        QVERIFY(monitor.tunnelWrite("{\"action\":\"getupwd\"}") == 0);
        QTRY_COMPARE(m_sink.statuses, QStringList("1"));
        panel.sendRaw(values("x", {rec(1, 0, "7,8,9"), rec(2, 7, "")}));
        QTRY_COMPARE(word->values(), QStringList({"7", "8", "9"}));
        // An empty text leaves a list holding one empty string, which is different from the empty
        // list of a variable that has received nothing.
        QTRY_COMPARE(chars->values(), QStringList(QString()));
        // Only the status answer has reached the sink so far; the password step below adds a
        // second entry.
        QCOMPARE(m_sink.sns, QStringList(kLanPanel));

        // The passwords of users 1 to 8; missing ones are empty.
        panel.setUserPwdStatus(QString());
        panel.setUserPasswords({"a", "b", "", "d"});
        QVERIFY(monitor.tunnelWrite("{\"action\":\"getupwd\"}") == 0);
        QTRY_COMPARE(m_sink.passwords.size(), 1);
        QCOMPARE(m_sink.passwords.first(), QStringList({"a", "b", "", "d", "", "", "", ""}));
        monitor.stop();
    }

    // Complete objects are split off however the bytes are cut; a nested
    // object and a "}" inside a string do not end a message early.
    void splitting_data()
    {
        QTest::addColumn<int>("chunk");
        // A chunk of 1 makes one receiveData call per byte, and 100000 exceeds the whole stream,
        // so that row passes everything in one call.
        for (int chunk : {1, 2, 3, 5, 16, 1460, 100000})
            QTest::newRow(qPrintable(QString::number(chunk))) << chunk;
    }
    // No socket or event loop takes part: receiveData splits and applies before it returns, so
    // plain QCOMPARE is enough.
    void splitting()
    {
        QFETCH(int, chunk);
        Variables vars;
        MemoryBlockVariable *a = vars.add(1, 0, 2);
        MemoryBlockVariable *b = vars.add(2, 9, 4);
        VariableMonitor monitor(kLanPanel);
        monitor.setVariables(vars.map);
        QSignalSpy changed(&monitor, &VariableMonitor::variableChanged);

        QJsonObject nested = rec(2, 9, "x}y{");
        nested.insert("extra", QJsonObject{{"inner", QJsonArray{1, 2}}});
        QByteArray stream = values(kLanPanel, {rec(1, 0, "1,2")});
        // Appended as a char on purpose, since a "\0" string literal would be read as an empty C
        // string and add nothing.
        stream += '\0'; // zero bytes between messages are skipped
        stream += "  " + values(kLanPanel, {nested}) + "\r\n";
        stream += values(kLanPanel, {rec(1, 0, "3,4")});
        for (int i = 0; i < stream.size(); i += chunk)
            monitor.receiveData(stream.mid(i, chunk));
        QCOMPARE(a->values(), QStringList({"3", "4"}));
        QCOMPARE(b->values(), QStringList("x}y{"));
        // The first variable changes twice, to 1,2 and then to 3,4, and the second one once.
        QCOMPARE(changed.count(), 3);

        // A trailing incomplete object waits for its rest.
        const QByteArray last = values(kLanPanel, {rec(1, 0, "5,6")});
        // Holds back just the final closing brace, so the values text is complete but the object
        // is not, and nothing may be applied yet.
        monitor.receiveData(last.left(last.size() - 1));
        QCOMPARE(a->values(), QStringList({"3", "4"}));
        monitor.receiveData(last.right(1));
        QCOMPARE(a->values(), QStringList({"5", "6"}));
    }

    // How one record changes its variable.
    void applying_data()
    {
        // The type of the local variable. The record carries its own dataType, and the "other
        // type" row lets the two differ, 0 against 3.
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("signalled");
        QTest::addColumn<QString>("log");
        QTest::newRow("empty middle") << 0 << QStringList() << rec(1, 0, "1,,3") << QStringList({"1", "", "3"}) << true << QString();
        QTest::newRow("characters keep commas") << 7 << QStringList() << rec(1, 7, "a,b") << QStringList("a,b") << true << QString();
        QTest::newRow("empty clears characters") << 9 << QStringList("abc") << rec(1, 9, "") << QStringList(QString()) << true << QString();
        // For a number, a wholly empty value is refused and the old one stays, although an empty
        // part between commas is accepted in the "empty middle" row.
        QTest::newRow("empty number refused") << 0 << QStringList("5") << rec(1, 0, "") << QStringList("5") << false
                                              << "VariableMonitor::readSocketTunnel: The variable has not been prepared";
        QTest::newRow("unchanged") << 0 << QStringList("5") << rec(1, 0, "5") << QStringList("5") << false << QString();
        QTest::newRow("other type") << 0 << QStringList("5") << rec(1, 3, "6") << QStringList("5") << false
                                    << "VariableMonitor::readSocketTunnel:  The recieved type is diffrent from the local var type";
        QTest::newRow("unknown id") << 0 << QStringList("5") << rec(99, 0, "6") << QStringList("5") << false
                                    << "VariableMonitor::readSocketTunnel: The recived var is not in map 99";
        QTest::newRow("escaped quote") << 7 << QStringList() << rec(1, 7, "say \"hi\"\\") << QStringList("say \"hi\"\\") << true << QString();
        QTest::newRow("extra member") << 0 << QStringList() << QJsonObject{{"varId", 1}, {"dataType", 0}, {"value", "3"}, {"time", 5}}
                                      << QStringList("3") << true << QString();
        // A JSON number is accepted in place of a string and stored as its text: 1.5 becomes
        // "1.5".
        QTest::newRow("number value") << 6 << QStringList() << QJsonObject{{"varId", 1}, {"dataType", 6}, {"value", 1.5}}
                                      << QStringList("1.5") << true << QString();
    }
    void applying()
    {
        QFETCH(int, type);
        QFETCH(QStringList, before);
        QFETCH(QJsonObject, record);
        QFETCH(QStringList, after);
        QFETCH(bool, signalled);
        QFETCH(QString, log);
        Variables vars;
        MemoryBlockVariable *v = vars.add(1, type);
        // Done before the spies are created, so that a signal caused by this preparation cannot be
        // counted as an effect of the message.
        v->setValues(before);
        VariableMonitor monitor(kLanPanel);
        monitor.setVariables(vars.map);
        QSignalSpy changed(&monitor, &VariableMonitor::variableChanged);
        QSignalSpy valueChanged(v, qOverload<const QStringList &>(&MemoryBlockVariable::valueChanged));
        // Qt Test fails a test whose ignored message never appears, so this also asserts the log
        // text. The pattern is escaped to match literally, and the "prepared" text is expected as
        // a warning, the other two as critical.
        if (!log.isEmpty())
            QTest::ignoreMessage(log.contains("prepared") ? QtWarningMsg : QtCriticalMsg,
                                 QRegularExpression(QRegularExpression::escape(log)));
        monitor.receiveData(values(kLanPanel, {record}));
        QCOMPARE(v->values(), after);
        QCOMPARE(changed.count(), signalled ? 1 : 0);
        // The monitor's signal and the variable's own signal have to agree: both once on a change,
        // neither when the record is refused or brings the same value.
        QCOMPARE(valueChanged.count(), signalled ? 1 : 0);
        if (signalled) {
            const VariableInfo info = changed.first().first().value<VariableInfo>();
            QCOMPARE(info.varId(), 1);
            QCOMPARE(info.dataType(), type);
        }
    }

    // Messages in forms the direct reader leaves to the JSON parser give the
    // same result as the plain form.
    void messageForms_data()
    {
        QTest::addColumn<QByteArray>("message");
        // Also selects the outcome: "old" is the variable's starting value, so such a row expects
        // the message to be rejected with a warning, and any other text expects one change.
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("sample");
        QTest::newRow("plain") << QByteArray("{\"data\":[{\"dataType\":7,\"value\":\"x\",\"varId\":1}],\"sn\":\"s\"}") << "x" << false;
        QTest::newRow("spaced") << QByteArray(" { \"sn\" : \"s\" ,\n \"data\" : [ { \"varId\" : 1 , \"dataType\" : 7 , \"value\" : \"x y\" } ] } ")
                                << "x y" << false;
        QTest::newRow("unicode escapes") << QByteArray("{\"data\":[{\"dataType\":7,\"value\":\"\\u6e29\\u5ea6\\n\",\"varId\":1}],\"sn\":\"s\"}")
                                         << QString::fromUtf8("温度\n") << false;
        QTest::newRow("utf-8") << QByteArray("{\"data\":[{\"dataType\":7,\"value\":\"温度\",\"varId\":1}],\"sn\":\"s\"}")
                               << QString::fromUtf8("温度") << false;
        QTest::newRow("sample") << QByteArray("{\"data\":[{\"dataType\":7,\"sample\":true,\"sampleTime\":5,\"value\":\"v\",\"varId\":1}],\"sn\":\"s\"}")
                                << "v" << true;
        // An id written as 1.0 is the same JSON number as 1 and still finds variable 1.
        QTest::newRow("fraction id") << QByteArray("{\"data\":[{\"dataType\":7,\"value\":\"f\",\"varId\":1.0}],\"sn\":\"s\"}") << "f" << false;
        // JSON allows no leading zero, so 01 makes the whole message unparsable, not just this
        // record.
        QTest::newRow("leading zero is no JSON") << QByteArray("{\"data\":[{\"dataType\":7,\"value\":\"z\",\"varId\":01}],\"sn\":\"s\"}") << "old" << false;
        QTest::newRow("no array") << QByteArray("{\"data\":{},\"sn\":\"s\"}") << "old" << false;
        // The first record is valid by itself, yet the 3 beside it discards the whole message; "q"
        // must not be applied.
        QTest::newRow("one element no object") << QByteArray("{\"data\":[{\"dataType\":7,\"value\":\"q\",\"varId\":1},3],\"sn\":\"s\"}") << "old" << false;
    }
    void messageForms()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, value);
        QFETCH(bool, sample);
        Variables vars;
        MemoryBlockVariable *v = vars.add(1, 7);
        v->setValues(QStringList("old"));
        VariableMonitor monitor(kLanPanel);
        monitor.setVariables(vars.map);
        QSignalSpy changed(&monitor, &VariableMonitor::variableChanged);
        if (value == "old")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not a JSON object|format is invalid|does not contains a array|not a array of jsonobject"));
        monitor.receiveData(message);
        QCOMPARE(v->values(), QStringList(value));
        if (value != "old") {
            QCOMPARE(changed.count(), 1);
            const VariableInfo info = changed.first().first().value<VariableInfo>();
            QCOMPARE(info.sample(), sample);
            // Without a sample the time is 0; the "sample" row sends sampleTime 5.
            QCOMPARE(info.sampleTime(), sample ? 5 : 0);
        }
    }

    // Messages are told apart by their keys: a "status" object is no values
    // message even when it carries data, and broken objects are dropped
    // without taking the next one with them.
    void dispatchByKeys()
    {
        Variables vars;
        MemoryBlockVariable *v = vars.add(1, 0);
        VariableMonitor monitor(kLanPanel);
        monitor.setVariables(vars.map);
        QByteArray stream = "{\"status\":\"3\",\"data\":[{\"varId\":1,\"dataType\":0,\"value\":\"9\"}]}";
        // Belongs to "{bad:}". Its braces balance, so the splitter still finds where it ends and
        // only the parsing fails, which leaves the next object whole.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not a JSON object"));
        stream += "{bad:}";
        stream += values(kLanPanel, {rec(1, 0, "7")});
        monitor.receiveData(stream);
        QCOMPARE(v->values(), QStringList("7"));
        QCOMPARE(m_sink.statuses, QStringList("3"));
    }

    // An over-long message is dropped at 1 MiB, but the scan keeps its brace
    // and string state while dropping: nothing inside the dropped object
    // (a nested values object, braces or escaped quotes in a string) is taken
    // for a message, and the message after it is read normally.
    void overLongMessageIsDropped_data()
    {
        QTest::addColumn<QByteArray>("rest"); // after the 1 MiB of padding
        // Would set the variable to 666 and emit an additional signal if text inside the dropped
        // object were ever read as a message.
        const QByteArray fake = values(kLanPanel, {rec(1, 0, "666")});
        QTest::newRow("nested values object") << QByteArray("\",\"inner\":" + fake + "}");
        // The braces come before the quote that closes the padding string. A scan that had lost
        // its string state would count them and believe the object had ended.
        QTest::newRow("braces in the string") << QByteArray("}}]}\",\"inner\":" + fake + "}");
        // As bytes this is \"}{\\" followed by the inner array: an escaped quote, two braces still
        // inside the string, an escaped backslash, and then a quote that really ends the string.
        // Mistaking either escape would shift the string state for all that follows.
        QTest::newRow("escaped quote and brace in the string")
            << QByteArray("\\\"}{\\\\\",\"inner\":[" + fake + "]}");
        // Lets the JSON writer escape the fake message. mid(6) cuts off the six characters {"v":"
        // and leaves the escaped text with its closing quote and brace, which here end the note
        // string and the outer object.
        QTest::newRow("message text in a second string")
            << QByteArray("\",\"note\":\"}" + QJsonDocument(QJsonObject{{"v", QString::fromUtf8(fake)}}).toJson(QJsonDocument::Compact).mid(6));
    }
    void overLongMessageIsDropped()
    {
        QFETCH(QByteArray, rest);
        Variables vars;
        MemoryBlockVariable *v = vars.add(1, 0);
        VariableMonitor monitor(kLanPanel);
        monitor.setVariables(vars.map);
        QSignalSpy changed(&monitor, &VariableMonitor::variableChanged);
        // The 10000 bytes above the limit amount to more than two pieces of 4096, so the limit is
        // passed while padding is still arriving and the quotes and braces of rest come in while
        // the object is being dropped.
        const QByteArray stream = "{\"sn\":\"" + QByteArray(kLanPanel) + "\",\"pad\":\""
                                  + QByteArray(VariableMonitor::MaxReceiveBuffer + 10000, 'x') + rest
                                  + values(kLanPanel, {rec(1, 0, "8")});
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("The receive buffer holds more than 1048576 bytes"));
        for (int i = 0; i < stream.size(); i += 4096)
            monitor.receiveData(stream.mid(i, 4096));
        QCOMPARE(v->values(), QStringList("8"));
        // Only the message with 8, sent after the dropped object, may cause a signal.
        QCOMPARE(changed.count(), 1);
    }

    // Escaped quotes and backslashes never end a string early, and the
    // messages come out the same wherever the bytes are cut.
    void splitAnywhere()
    {
        Variables vars;
        for (int id = 1; id <= 5; ++id)
            vars.add(id, 7);
        QJsonObject nested = rec(5, 7, "n");
        nested.insert("extra", QJsonObject{{"inner", QJsonArray{QJsonObject{{"a", "}"}}}}});
        // Each text puts a quote, a backslash or a brace where a careless scan would go wrong. The
        // second value is a single backslash, sent as two right before the closing quote, and the
        // fourth contains something that looks like a message itself. Variable 1 appears first and
        // last, so its final value is "last".
        const QList<QByteArray> messages{
            values(kLanPanel, {rec(1, 7, "a\"}b")}),
            values(kLanPanel, {rec(2, 7, "\\")}),
            values(kLanPanel, {rec(3, 7, "\\\"}{")}),
            values(kLanPanel, {rec(4, 7, "}\"{\"data\":[]}")}),
            values(kLanPanel, {nested}),
            values(kLanPanel, {rec(1, 7, "last")}),
        };
        // The length 2 is needed: without it the separator would end at its zero byte and be
        // empty.
        const QByteArray stream = messages.join(QByteArray("\0 ", 2));
        const QMap<int, QString> expected{{1, "last"}, {2, "\\"}, {3, "\\\"}{"}, {4, "}\"{\"data\":[]}"}, {5, "n"}};
        // Runs from 0 up to and including the stream size, so the first and last rounds also hand
        // receiveData an empty piece.
        for (int cut = 0; cut <= stream.size(); ++cut) {
            // Every round starts from "old". Otherwise variables 2 to 5 would already hold their
            // expected texts, give no signal, and the count below would be short.
            for (MemoryBlockVariable *v : vars.map)
                v->setValues(QStringList("old"));
            // A new monitor per round, so no buffered bytes or scan state carry over from the cut
            // before.
            VariableMonitor monitor(kLanPanel);
            monitor.setVariables(vars.map);
            QSignalSpy changed(&monitor, &VariableMonitor::variableChanged);
            monitor.receiveData(stream.left(cut));
            monitor.receiveData(stream.mid(cut));
            for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
                QVERIFY2(vars.map.value(it.key())->values() == QStringList(it.value()),
                         qPrintable(QString("cut at %1, variable %2").arg(cut).arg(it.key())));
            // Six messages give six changes, with variable 1 counted twice.
            QCOMPARE(changed.count(), messages.size());
        }
    }

    // The box about a device without view comes once the read has returned:
    // the values after the status message in the same read are applied first.
    void noViewBoxIsQueued()
    {
        // This answer from the sink is what makes the monitor show its "disconnect!" box.
        m_sink.outcome = PanelUserSink::NoView;
        Variables vars;
        MemoryBlockVariable *v = vars.add(1, 0);
        VariableMonitor monitor(kLanPanel);
        monitor.setVariables(vars.map);
        monitor.receiveData("{\"status\":\"0\"}" + values(kLanPanel, {rec(1, 0, "5")}));
        QCOMPARE(v->values(), QStringList("5"));
        // Checked before the event loop has run again, so a box opened directly inside receiveData
        // would be seen here.
        QVERIFY(!QApplication::activeModalWidget());
        QString shown;
        QStringList valuesWhenShown;
        QTimer poll;
        // The timer goes on firing while a box is open, even if the box runs an event loop of its
        // own, so the box is read and closed from here. The captured locals are declared before
        // the timer and outlive it.
        connect(&poll, &QTimer::timeout, this, [&] {
            if (auto *box = qobject_cast<MessageBox *>(QApplication::activeModalWidget())) {
                shown = box->text();
                valuesWhenShown = v->values();
                box->close();
            }
        });
        poll.start(10);
        QTRY_COMPARE(shown, QString(kLanPanel) + " disconnect!");
        QCOMPARE(valuesWhenShown, QStringList("5"));
    }

    // The sink still receives the full list of eight when it answers NoUserManager: keys "1" and
    // "8" fill the first and last places, and the warning follows from the answer.
    void userTableWithoutUserManagerIsLogged()
    {
        m_sink.outcome = PanelUserSink::NoUserManager;
        VariableMonitor monitor(kLanPanel);
        QTest::ignoreMessage(QtWarningMsg, "View::showChangedUserDialog userManager is nullptr");
        monitor.receiveData("{\"userpwd\":{\"1\":\"p1\",\"8\":\"p8\"}}");
        QCOMPARE(m_sink.passwords, QList<QStringList>({{"p1", "", "", "", "", "", "", "p8"}}));
    }

    void ensureSocketArguments_data()
    {
        QTest::addColumn<int>("slot");
        // The number kept after the refusal. 32 and 999 stay as passed, whereas -1 is stored as
        // 999.
        QTest::addColumn<int>("tunnelEnum");
        QTest::newRow("32") << 32 << 32;
        QTest::newRow("999") << 999 << 999;
        QTest::newRow("-1") << -1 << 999;
    }
    void ensureSocketArguments()
    {
        QFETCH(int, slot);
        QFETCH(int, tunnelEnum);
        VariableMonitor monitor(kLanPanel);
        monitor.ensureLocalNetSocket();
        // A monitor on a LAN address reports 0 here although it owns no slot, and 0 is also a real
        // slot number. slotsOnSocketError depends on this overlap.
        QCOMPARE(monitor.tunnelEnum(), 0);
        QVERIFY(!monitor.ensureSocket(slot));
        QCOMPARE(monitor.tunnelEnum(), tunnelEnum);
        // A write after the refused slot reports -1; a successful one returns 0, as in
        // lanPanelMessages.
        QCOMPARE(monitor.tunnelWrite("{}"), -1);
    }

    // Without a socket and before any panel data, turns ask the cloud; once
    // the panel has sent anything, never again.
    void cloudFallback()
    {
        Variables vars;
        MemoryBlockVariable *a = vars.add(4, 0);
        vars.add(2, 0);
        const QString sn = "127.0.0.12"; // nothing listens there
        // Set before start(), so that even the first turn finds this answer. Its sn has to equal
        // the monitor's, or the values would be refused as in the second half.
        m_server.setReply("inter/varValue", CloudReply::ok2(QJsonObject{
            {"sn", sn}, {"list", QJsonArray{rec(4, 0, "11")}}}));
        VariableMonitor monitor(sn);
        monitor.setVariables(vars.map);
        monitor.setRepeat(true);
        monitor.setRepeatInterval(20);
        monitor.start();
        QTRY_COMPARE(a->values(), QStringList("11"));
        const CloudRequest request = m_server.lastRequest();
        QCOMPARE(request.path, QString("inter/varValue"));
        QCOMPARE(request.fields.value("sn"), sn);
        // The variables were added as 4 and then 2; the map iterates in key order, which gives
        // "2,4".
        QCOMPARE(request.fields.value("varIdList"), QString("2,4"));

        // A reply for another device changes nothing.
        m_server.setReply("inter/varValue", CloudReply::ok2(QJsonObject{
            {"sn", "other"}, {"list", QJsonArray{rec(4, 0, "12")}}}));
        const int before = m_server.requestCount();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("VariableMonitor::successAct: Failed to update"));
        // Waits for two further requests, so that the reply to the first of them has had time to
        // come back before the value is checked.
        QTRY_VERIFY(m_server.requestCount() > before + 1);
        QCOMPARE(a->values(), QStringList("11"));

        // A single blank holds no message, yet it counts as data from the panel and ends the cloud
        // fallback for this monitor.
        monitor.receiveData(" ");
        QVERIFY(!monitor.isCloudFallback());
        QTest::qWait(100); // a request under way may still land
        const int settled = m_server.requestCount();
        // At an interval of 20 ms this covers about ten turns, none of which may send a request.
        QTest::qWait(200);
        QCOMPARE(m_server.requestCount(), settled);
        monitor.stop();
    }

    // Through the device's tunnel slot; values for another serial number are
    // refused.
    void tunnelSlot()
    {
        // Restarts the tunnel so that the slots do not depend on what an earlier test left behind.
        VNCTunnelConnect::getInstance()->StopTunnel();
        QCOMPARE(VNCTunnelConnect::getInstance()->StarTunnel(), 0);
        PanelVariablePeer panel;
        QVERIFY(panel.listen(QHostAddress("127.0.0.9"), 7600));
        panel.setSn(kTunnelSn);
        // Lies outside the signed 16-bit range, so a value narrowed on its way would not compare
        // equal.
        panel.setVariable(5, 3, "-70000");
        panel.setChunkSize(3);
        panel.setChunkDelay(0);
        // The cloud offers no values, so the number expected below can only have come through the
        // tunnel.
        m_server.setReply("inter/varValue", CloudReply::fail2("no values here"));

        Variables vars;
        MemoryBlockVariable *v = vars.add(5, 3);
        // Held by pointer so that the monitor can be destroyed in the middle of the test, while
        // panel and variables still exist.
        auto monitorOwner = std::make_unique<VariableMonitor>(kTunnelSn);
        VariableMonitor &monitor = *monitorOwner;
        // The constructor already takes the slot; neither start() nor ensureSocket() has been
        // called at this point.
        const int slot = monitor.tunnelEnum();
        QVERIFY(slot >= 0 && slot < 32);
        QCOMPARE(PGTunnelManage::instance()->getSNPort(kTunnelSn), slot);
        monitor.setVariables(vars.map);
        monitor.setRepeat(true);
        monitor.setRepeatInterval(50);
        monitor.start();
        QTRY_COMPARE(v->values(), QStringList("-70000"));
        QTRY_VERIFY(monitor.isSocketConnected());

        // The required warning is what proves the refusal: a "1" taken by mistake would be
        // overwritten by the "2" sent after it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Failed to update:The device sn.*OTHER"));
        panel.sendRaw(values("OTHER", {rec(5, 3, "1")}));
        panel.sendRaw(values(kTunnelSn, {rec(5, 3, "2")}));
        QTRY_COMPARE(v->values(), QStringList("2"));

        // The slot ends with its monitor.
        monitor.stop();
        const QString own = PGTunnelManage::localAddress(slot);
        // stop() ends the polling but keeps the mapping; destroying the monitor is what removes
        // it.
        QVERIFY(listening(own, kTunnelSn));
        monitorOwner.reset();
        QVERIFY(!listening(own, kTunnelSn));
        panel.close();
    }

    // A failed socket removes the monitor's own slot mapping; a LAN monitor
    // has no slot and removes nobody's.
    void slotsOnSocketError()
    {
        VNCTunnelConnect::getInstance()->StopTunnel();
        QCOMPARE(VNCTunnelConnect::getInstance()->StarTunnel(), 0);
        PGTunnelManage *tunnels = PGTunnelManage::instance();
        // Takes the first slot of the restarted tunnel, so the foreign mapping sits on number 0,
        // the one a LAN monitor reports as its own.
        QCOMPARE(tunnels->setTunnel("SNOTHER"), 0);
        const int other = tunnels->getSNPort("SNOTHER");
        QCOMPARE(other, 0); // the address a LAN monitor would name for "its" slot 0
        const QString otherAddress = PGTunnelManage::localAddress(other);
        QVERIFY(listening(otherAddress, "SNOTHER"));

        {
            VariableMonitor lan("127.0.0.11"); // nothing listens there
            lan.ensureLocalNetSocket();
            QTRY_VERIFY(lan.findChild<QTcpSocket *>() && lan.findChild<QTcpSocket *>()->state()
                        == QAbstractSocket::UnconnectedState);
            // Gives handling queued by the socket error time to run while the monitor still
            // exists. The check after the block then covers both the error path and the
            // destructor.
            QTest::qWait(20);
        }
        QVERIFY(listening(otherAddress, "SNOTHER"));

        // No panel behind the slot: the forwarder closes the connection.
        {
            VariableMonitor tunnelled(kTunnelSn);
            const int slot = tunnelled.tunnelEnum();
            QVERIFY(slot >= 0 && slot < 32 && slot != other);
            const QString own = PGTunnelManage::localAddress(slot);
            QVERIFY(listening(own, kTunnelSn));
            // The monitor is still alive here, so it is the closed connection and not the
            // destructor that has to remove the mapping.
            QTRY_VERIFY(!listening(own, kTunnelSn));
        }
        QVERIFY(listening(otherAddress, "SNOTHER"));
    }
};

// Creates a full QApplication, which the message box in noViewBoxIsQueued needs; a main without
// widgets would not do.
QTEST_MAIN(TestVariableMonitor)
#include "tst_variablemonitor.moc"
