/*
 * Checks how JsonParser turns server replies into records and lists, and records back into JSON.
 * Device replies come in two layouts, chosen by the API mode in the OstrelConfigureManager
 * singleton: mode 2 reads "list" with "sn" keys, mode 3 reads "data" with "device_sn" keys.
 * toObjectList() and toList() instead get the array key from the caller and the element type as a
 * template argument. The mode is shared by all tests, so one that changes it relies on cleanup()
 * to restore 2. Malformed input gives empty results, often with a warning that has to be announced
 * before the call.
 */
#include "core/alarminfo.h"
#include "core/cloundfileinfo.h"
#include "core/groupinfo.h"
#include "core/jsonparser.h"
#include "core/ostrelconfiguremanager.h"
#include "core/taskinfo.h"
#include "core/userinfo.h"
#include "core/variableinfo.h"

#include <QJsonDocument>
#include <QStandardPaths>
#include <QTest>

namespace {
// Parses a literal and aborts on a syntax error, so that a typo in test data cannot pass as an
// empty reply. The top level has to be an object; an array would come back as an empty one.
QJsonObject parse(const char *json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test json: %s", qPrintable(error.errorString()));
    return document.object();
}
} // namespace

class TestJsonParser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void mode2Devices();
    void mode2DuplicateSerialNumbers();
    void mode3Devices();
    void malformedDeviceLists_data();
    void malformedDeviceLists();
    void wrongMemberTypes();
    void devicesWithoutSerialNumber();
    void toObjectList();
    void toObjectListMalformed_data();
    void toObjectListMalformed();
    void toList();
    void toListMalformed_data();
    void toListMalformed();
    void qrCode();
    void toJson();
};

void TestJsonParser::initTestCase()
{
    // Test mode points QStandardPaths at separate locations, away from the user's real data. It is
    // set, with the application names, before the first use of the singleton below.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("OstrelTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_jsonparser"));
    // The mode 2 tests do not set the mode themselves, so they depend on this starting value.
    QCOMPARE(OstrelConfigureManager::instance()->apiMode(), 2);
}

// Qt Test calls this after each test function and each data row, also after a failure, so mode 3
// or 5 cannot leak into the next one.
void TestJsonParser::cleanup()
{
    OstrelConfigureManager::instance()->setApiMode(2);
}

void TestJsonParser::mode2Devices()
{
    // "address" and "device_sn" are mode 3 keys. They are present to show that mode 2 skips them:
    // the address stays empty and the serial number comes from "sn".
    const QJsonObject data = parse(R"({"list": [
        {"sn": "A1", "name": "Press", "status": 3, "groupId": 17, "firmwareVersion": "1.2",
         "bindStatus": 1, "activeTime": 1700000000, "sort": 5, "netStatus": 4,
         "address": "ignored", "device_sn": "ignored"},
        {"sn": "B2", "sort": 0}
    ]})");
    const QHash<QString, DeviceInfo> devices = JsonParser::toDeviceHash(data);
    QCOMPARE(devices.size(), 2);
    const DeviceInfo a = devices.value(QStringLiteral("A1"));
    QCOMPARE(a.deviceSn(), QStringLiteral("A1"));
    QCOMPARE(a.deviceName(), QStringLiteral("Press"));
    QCOMPARE(a.deviceStatus(), 3);
    // Status 3 counts as online, so the status is more than a 0 or 1 flag.
    QVERIFY(a.isOnline());
    QCOMPARE(a.groupId(), 17L);
    QCOMPARE(a.firmwareVersion(), QStringLiteral("1.2"));
    QCOMPARE(a.bindStatus(), 1);
    QCOMPARE(a.activeTime(), 1700000000u);
    // isTop() follows from "sort": 5 puts A1 on top, while 0 leaves B2 off.
    QVERIFY(a.isTop());
    QCOMPARE(a.netStatus(), 4);
    QVERIFY(a.address().isEmpty());
    QVERIFY(a.groupName().isEmpty());
    const DeviceInfo b = devices.value(QStringLiteral("B2"));
    QVERIFY(!b.isTop());
    // Missing keys give empty values, not the record defaults.
    QCOMPARE(b.deviceStatus(), 0);
    QCOMPARE(JsonParser::toDeviceList(data).size(), 2);
}

void TestJsonParser::mode2DuplicateSerialNumbers()
{
    // Only the first entry has a netStatus, so a 0 at the end shows that the two entries were not
    // merged.
    const QJsonObject data = parse(R"({"list": [
        {"sn": "A1", "name": "first", "netStatus": 9},
        {"sn": "A1", "name": "second"}
    ]})");
    // The pattern fixes only the start of the message, leaving the rest free to vary.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^JsonParser::toDeviceHash: duplicate serial numbers"));
    const QHash<QString, DeviceInfo> devices = JsonParser::toDeviceHash(data);
    QCOMPARE(devices.size(), 1);
    QCOMPARE(devices.value(QStringLiteral("A1")).deviceName(), QStringLiteral("second"));
    // The later device replaces the earlier one whole.
    QCOMPARE(devices.value(QStringLiteral("A1")).netStatus(), 0);
}

void TestJsonParser::mode3Devices()
{
    // The mode has to be set before the call, because toDeviceHash() picks the layout by it.
    OstrelConfigureManager::instance()->setApiMode(3);
    // S1 has well-formed members plus two mode 2 keys to be ignored, S2 has a group id of the
    // wrong type, and S3 has an unusable group id and a numeric version.
    const QJsonObject data = parse(R"({"total": 42, "data": [
        {"device_sn": "S1", "device_name": "Mixer", "is_online": true, "device_group_id": "17",
         "device_group_name": "Hall", "device_ver": "V1#2.0.3", "card_signal": 21,
         "address": "Road 1", "latitude": 31.5, "longitude": 121.25, "sn": "ignored", "sort": 5},
        {"device_sn": "S2", "is_online": false, "device_group_id": 17, "device_ver": "3.1",
         "latitude": 0, "card_signal": 0},
        {"device_sn": "S3", "device_group_id": "x9", "device_ver": 5}
    ]})");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unexpected type"));
    const QHash<QString, DeviceInfo> devices = JsonParser::toDeviceHash(data);
    QCOMPARE(devices.size(), 3);
    const DeviceInfo s1 = devices.value(QStringLiteral("S1"));
    QCOMPARE(s1.deviceName(), QStringLiteral("Mixer"));
    // The boolean "is_online" becomes status 1 or 0.
    QCOMPARE(s1.deviceStatus(), 1);
    // Mode 3 sends the group id as text: "17" is converted to 17, while "x9" in S3 is no number
    // and gives 0.
    QCOMPARE(s1.groupId(), 17L);
    QCOMPARE(s1.groupName(), QStringLiteral("Hall"));
    // Only the part after "#" is kept: "V1#2.0.3" gives "2.0.3". S2 has no "#", so "3.1" stays
    // whole.
    QCOMPARE(s1.firmwareVersion(), QStringLiteral("2.0.3"));
    // No key in the reply supplies this; mode 3 devices are marked as bound regardless.
    QCOMPARE(s1.bindStatus(), 1);
    QCOMPARE(s1.netStatus(), 21);
    QCOMPARE(s1.address(), QStringLiteral("Road 1"));
    QCOMPARE(s1.latitude(), 31.5);
    QCOMPARE(s1.longitude(), 121.25);
    // The total comes from the top level of the reply and is copied into the devices. It is
    // independent of the three devices in this list.
    QCOMPARE(s1.total(), 42u);
    // "sort" has no effect in mode 3, although 5 would mean top in mode 2.
    QVERIFY(!s1.isTop());
    const DeviceInfo s2 = devices.value(QStringLiteral("S2"));
    QCOMPARE(s2.deviceStatus(), 0);
    QCOMPARE(s2.groupId(), 0L); // a number, not the text form
    QCOMPARE(s2.firmwareVersion(), QStringLiteral("3.1"));
    QCOMPARE(s2.total(), 42u);
    const DeviceInfo s3 = devices.value(QStringLiteral("S3"));
    QCOMPARE(s3.groupId(), 0L);
    QVERIFY(s3.firmwareVersion().isEmpty());
}

// An empty warning marks a case that expects none: a missing list, one that is no array, or a mode
// without a layout. A wrong element does warn, and it discards the whole list, including the valid
// devices before it.
void TestJsonParser::malformedDeviceLists_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("warning");
    QTest::newRow("no list") << 2 << QByteArray(R"({"data": []})") << QString();
    QTest::newRow("list not array") << 2 << QByteArray(R"({"list": {"sn": "A"}})") << QString();
    QTest::newRow("mode-3 keys in mode 2") << 2 << QByteArray(R"({"data": [{"device_sn": "A"}]})") << QString();
    QTest::newRow("unknown mode") << 5 << QByteArray(R"({"list": [{"sn": "A"}]})") << QString();
    QTest::newRow("third element a number")
        << 2 << QByteArray(R"({"list": [{"sn": "A"}, {"sn": "B"}, 3]})")
        << " JsonParser::toDeviceHash: The received data list is not a list of JsonObject";
    QTest::newRow("mode 3 element a text")
        << 3 << QByteArray(R"({"data": [{"device_sn": "A"}, "B"]})")
        << " JsonParser::toDeviceHash: The received data list is not a list of JsonObject";
}

void TestJsonParser::malformedDeviceLists()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, json);
    QFETCH(QString, warning);
    // Set per row, since cleanup() puts the mode back to 2 between rows.
    OstrelConfigureManager::instance()->setApiMode(mode);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());
    QVERIFY(JsonParser::toDeviceHash(QJsonDocument::fromJson(json).object()).isEmpty());
}

void TestJsonParser::wrongMemberTypes()
{
    const QJsonObject data = parse(R"({"list": [
        {"sn": "A1", "name": 12, "status": "3", "groupId": [1], "sort": "5", "netStatus": null}
    ]})");
    // Four are counted: the number as name, the texts for status and sort, and the array as
    // groupId. The null netStatus is not, so null is treated like a missing key.
    QTest::ignoreMessage(QtWarningMsg, "JsonParser::toDeviceHash: members of an unexpected type read as empty: 4");
    const QHash<QString, DeviceInfo> devices = JsonParser::toDeviceHash(data);
    QCOMPARE(devices.size(), 1);
    const DeviceInfo a = devices.value(QStringLiteral("A1"));
    QVERIFY(a.deviceName().isEmpty());
    // Device members are not converted: the text "3" gives 0, not 3. toObjectList() below is more
    // lenient.
    QCOMPARE(a.deviceStatus(), 0);
    QCOMPARE(a.groupId(), 0L);
    QVERIFY(!a.isTop());
}

void TestJsonParser::devicesWithoutSerialNumber()
{
    const QJsonObject data = parse(R"({"list": [{"name": "no sn"}, {"sn": 5}, {"sn": "", "name": "empty"}, {"sn": "OK"}]})");
    // A missing, a numeric and an empty serial number all count, since the hash needs a usable
    // key. The other devices are kept.
    QTest::ignoreMessage(QtWarningMsg, "JsonParser::toDeviceHash: devices without a serial number skipped: 3");
    const QHash<QString, DeviceInfo> devices = JsonParser::toDeviceHash(data);
    QCOMPARE(devices.keys(), QStringList{QStringLiteral("OK")});
}

void TestJsonParser::toObjectList()
{
    const QJsonObject reply = parse(R"({
        "tasks": [{"deviceName": "P1", "taskId": 9, "url": "http://h/f", "status": 100, "other": 1},
                  {"taskId": "0x10"}],
        "alarms": [{"id": 3, "isConfirmed": 1, "alarmTime": 1700000000123, "msg": "hot"}],
        "groups": [{"name": "Hall", "id": 4, "isTop": true}, {"name": null, "id": null}],
        "vars": [{"varId": 11, "value": "1.5", "sample": "yes"}],
        "users": [{"id": 8, "cellphone": "", "email": "a@b.c"}]
    })");
    const QList<TaskInfo> tasks = JsonParser::toObjectList<TaskInfo>(reply, QStringLiteral("tasks"));
    QCOMPARE(tasks.size(), 2);
    QCOMPARE(tasks.at(0).deviceName(), QStringLiteral("P1"));
    QCOMPARE(tasks.at(0).taskId(), 9);
    QCOMPARE(tasks.at(0).url(), QStringLiteral("http://h/f"));
    QCOMPARE(tasks.at(0).status(), 100);
    // "other" matches no property of TaskInfo. QObject::setProperty() would create a dynamic
    // property for such a name, so the parser has to drop unknown keys.
    QVERIFY(tasks.at(0).dynamicPropertyNames().isEmpty());
    // Text is converted to the type of the property, including a hexadecimal prefix: "0x10" is 16.
    QCOMPARE(tasks.at(1).taskId(), 16);
    QCOMPARE(tasks.at(1).status(), 0);

    const QList<AlarmInfo> alarms = JsonParser::toObjectList<AlarmInfo>(reply, QStringLiteral("alarms"));
    QCOMPARE(alarms.size(), 1);
    // The number 1 converts to true for a boolean property.
    QVERIFY(alarms.first().isConfirmed());
    // A time in milliseconds exceeds 32 bits (4294967295), so it has to survive as a 64-bit value.
    QCOMPARE(alarms.first().alarmTime(), Q_INT64_C(1700000000123));
    QCOMPARE(alarms.first().msg(), QStringLiteral("hot"));
    // A key missing from the reply leaves the default of the record in place. The spelling is part
    // of the compared text.
    QCOMPARE(alarms.first().deviceName(), QStringLiteral("Defualt Device"));

    // A null id cannot be written: logged and skipped, the record is kept.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^PropertyManager::setProperty: Failed to set property GroupInfo id"));
    const QList<GroupInfo> groups = JsonParser::toObjectList<GroupInfo>(reply, QStringLiteral("groups"));
    QCOMPARE(groups.size(), 2);
    QCOMPARE(groups.first().name(), QStringLiteral("Hall"));
    // For a text property null does not stop the write, and the name ends up empty.
    QVERIFY(groups.at(1).name().isEmpty());
    QCOMPARE(groups.first().id(), 4);
    QVERIFY(groups.first().isTop());

    const QList<VariableInfo> vars = JsonParser::toObjectList<VariableInfo>(reply, QStringLiteral("vars"));
    QCOMPARE(vars.size(), 1);
    QCOMPARE(vars.first().varId(), 11);
    QCOMPARE(vars.first().value(), QStringLiteral("1.5"));
    // QVariant turns text into true unless it is empty, "0" or "false", so "yes" counts as true.
    QVERIFY(vars.first().sample());

    const QList<UserInfo> users = JsonParser::toObjectList<UserInfo>(reply, QStringLiteral("users"));
    QCOMPARE(users.size(), 1);
    // With an empty cellphone the account falls back to the email address.
    QCOMPARE(users.first().account(), QStringLiteral("a@b.c"));
    QVERIFY(users.first().isValid());
}

// The three shape errors have their own messages but the same result, an empty list. In the last
// row the valid {"id": 1} is lost too, because one wrong element rejects the whole array.
void TestJsonParser::toObjectListMalformed_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("warning");
    QTest::newRow("no key") << QByteArray(R"({"other": []})")
                            << "JsonParser::toObjectList: The jsonObj's format is invalid";
    QTest::newRow("object instead of array") << QByteArray(R"({"list": {"id": 1}})")
                                             << "JsonParser::toObjectList: The jsonObj does not contains a array";
    QTest::newRow("element not object") << QByteArray(R"({"list": [{"id": 1}, 2]})")
                                        << "JsonParser::toObjectList: The jsonArray is not a array of jsonobject";
}

void TestJsonParser::toObjectListMalformed()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, warning);
    QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());
    QVERIFY(JsonParser::toObjectList<GroupInfo>(QJsonDocument::fromJson(json).object(), QStringLiteral("list")).isEmpty());
}

void TestJsonParser::toList()
{
    const QJsonObject reply = parse(R"({"taskIdList": [3, 5, 8]})");
    QCOMPARE(JsonParser::toList<int>(reply, QStringLiteral("taskIdList")), (QList<int>{3, 5, 8}));
    // An empty array gives the same result as malformed input, so callers cannot tell them apart
    // by the list alone.
    QCOMPARE(JsonParser::toList<int>(parse(R"({"l": []})"), QStringLiteral("l")), QList<int>());
}

void TestJsonParser::toListMalformed_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("warning");
    // The quotes around ids are part of the message, as qDebug-style output puts a QString in
    // quotes.
    QTest::newRow("no key") << QByteArray(R"({"other": [1]})")
                            << "JsonParser::toList: The jsonObj not contains the key: \"ids\"";
    QTest::newRow("not array") << QByteArray(R"({"ids": 5})")
                               << "JsonParser::toList: The jsonObj does not contains a array";
    // The 1 would convert, but a single failure empties the whole list, so no partial list of ids
    // is returned.
    QTest::newRow("text not a number")
        << QByteArray(R"({"ids": [1, "abc"]})")
        << "JsonParser::toList: Var can't convert to target type QVariant(QString, \"abc\")";
}

void TestJsonParser::toListMalformed()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, warning);
    QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());
    QVERIFY(JsonParser::toList<int>(QJsonDocument::fromJson(json).object(), QStringLiteral("ids")).isEmpty());
}

void TestJsonParser::qrCode()
{
    QCOMPARE(JsonParser::toQRCode(parse(R"({"qr": "abc"})")), QStringLiteral("abc"));
    // Announced only now because the call above is not expected to warn. A number under "qr" is
    // refused, not turned into text.
    QTest::ignoreMessage(QtWarningMsg, " JsonParser::toQRCode: The received data does not contains a qrcode");
    QVERIFY(JsonParser::toQRCode(parse(R"({"qr": 5})")).isEmpty());
}

void TestJsonParser::toJson()
{
    GroupInfo group;
    group.setObjectName(QStringLiteral("g"));
    group.setName(QStringLiteral("Hall"));
    group.setId(3);
    const QJsonObject json = JsonParser::toJsonObject(&group);
    QCOMPARE(json.value(QLatin1String("objectName")).toString(), QStringLiteral("g"));
    QCOMPARE(json.value(QLatin1String("name")).toString(), QStringLiteral("Hall"));
    QCOMPARE(json.value(QLatin1String("id")).toInt(), 3);
    // Three properties were set but four are written, so the one left at its default is included.
    QCOMPARE(json.size(), 4);
    // Parsed again rather than compared as text, so spacing and layout of the string do not
    // matter.
    const QJsonDocument back = QJsonDocument::fromJson(JsonParser::toJsonString(&group).toUtf8());
    QCOMPARE(back.object(), json);

    GroupInfo copy;
    // toObject() fills an object owned by the caller and returns whether that worked. Starting
    // from a fresh GroupInfo shows that the JSON alone carries what equality compares.
    QVERIFY(JsonParser::toObject(json, &copy));
    QVERIFY(copy == group);
}

// Supplies main() with a core application, enough for code that shows no windows. The moc include
// that follows is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestJsonParser)
#include "tst_jsonparser.moc"
