/*
 * Checks the record classes: their defaults and table names, copying and comparing, streaming, and
 * the path and name conversions of CloundFileInfo. The records are QObjects with Qt properties,
 * and much of the testing works through the meta-object, so a property added to DeviceInfo is
 * covered by the copy test without naming it. A copy takes the property values and objectName but
 * not the parent. The tests are independent of each other and build their own records.
 */
#include "core/alarminfo.h"
#include "core/cloundfileinfo.h"
#include "core/deviceinfo.h"
#include "core/groupinfo.h"
#include "core/taskinfo.h"
#include "core/userinfo.h"
#include "core/variableinfo.h"

#include <QDataStream>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

// Adds one property that DeviceInfo does not know, to see what a copy into the base class does
// with it.
class ExtendedDevice : public DeviceInfo
{
    Q_OBJECT
    Q_PROPERTY(int extra MEMBER extra)
public:
    int extra = 0;
};

class TestRecords : public QObject
{
    Q_OBJECT
private slots:
    void defaultsAndTableNames();
    void deviceOnline_data();
    void deviceOnline();
    void userAccount();
    void recordCopies();
    void deviceCopyCarriesEveryProperty();
    void recordStreamsBetweenClasses();
    void cloudPath_data();
    void cloudPath();
    void setCloudPath_data();
    void setCloudPath();
    void encodedName();
    void decodeBadName();
    void fromLocalFile();
    void fromLocalFileRejectsFolder();
};

// A fresh record has -1 as its id or status where none is set yet, and each class name doubles as
// the table name.
void TestRecords::defaultsAndTableNames()
{
    DeviceInfo device;
    QCOMPARE(device.deviceStatus(), -1);
    QCOMPARE(device.tableName(), QStringLiteral("DeviceInfo"));
    // Property order and count are pinned: index 0 is objectName, inherited from QObject, and the
    // 26 include it. Adding, removing or reordering properties of DeviceInfo has to be matched
    // here.
    QCOMPARE(device.metaObject()->property(0).name(), "objectName");
    QCOMPARE(device.metaObject()->property(1).name(), "warningNum");
    QCOMPARE(device.metaObject()->propertyCount(), 26);
    GroupInfo group;
    QCOMPARE(group.id(), -1);
    QCOMPARE(group.tableName(), QStringLiteral("GroupInfo"));
    AlarmInfo alarm;
    QCOMPARE(alarm.deviceName(), QStringLiteral("Defualt Device"));
    QCOMPARE(alarm.msg(), QStringLiteral("温度过高"));
    QCOMPARE(alarm.tableName(), QStringLiteral("AlarmInfo"));
    VariableInfo variable;
    QCOMPARE(variable.varId(), -1);
    QCOMPARE(variable.tableName(), QStringLiteral("VariableInfo"));
    UserInfo user;
    QVERIFY(!user.isValid());
    QVERIFY(user.parent() == nullptr);
    QCOMPARE(user.tableName(), QStringLiteral("UserInfo"));
    TaskInfo task(12);
    QCOMPARE(task.taskId(), 12);
    QCOMPARE(task.status(), 0);
    QCOMPARE(task.tableName(), QStringLiteral("TaskInfo"));
    CloundFileInfo file;
    QCOMPARE(file.tableName(), QStringLiteral("CloundFileInfo"));
    QVERIFY(file.isLocal());
}

// Online is not a range: 1 and 3 count, the 2 between them does not, and neither does the default
// -1.
void TestRecords::deviceOnline_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("online");
    QTest::newRow("1") << 1 << true;
    QTest::newRow("3") << 3 << true;
    QTest::newRow("2") << 2 << false;
    QTest::newRow("0") << 0 << false;
    QTest::newRow("-1") << -1 << false;
}

void TestRecords::deviceOnline()
{
    QFETCH(int, status);
    QFETCH(bool, online);
    DeviceInfo device;
    device.setDeviceStatus(status);
    QCOMPARE(device.isOnline(), online);
}

void TestRecords::userAccount()
{
    UserInfo user;
    user.setEmail(QStringLiteral("a@b.c"));
    QCOMPARE(user.account(), QStringLiteral("a@b.c"));
    // The cellphone number wins over the mail address as soon as it is set; the mail address is
    // used while there is no number.
    user.setCellphone(QStringLiteral("13800138000"));
    QCOMPARE(user.account(), QStringLiteral("13800138000"));
    user.setId(5);
    QVERIFY(user.isValid());
}

void TestRecords::recordCopies()
{
    QObject parent;
    DeviceInfo device(&parent);
    device.setObjectName(QStringLiteral("row"));
    device.setDeviceSn(QStringLiteral("SN1"));
    device.setGroupId(12);
    device.setLatitude(3.25);
    device.setTotal(9);

    const DeviceInfo copy(device);
    // The copy must not join the parent of the original, which would otherwise own and delete it,
    // even when it lives on the stack or in a list.
    QVERIFY(copy.parent() == nullptr);
    QVERIFY(copy == device);
    QCOMPARE(copy.objectName(), QStringLiteral("row"));
    // setProperty() with an undeclared name adds a dynamic property. An empty list shows that
    // copying between equal classes touched declared properties only.
    QVERIFY(copy.dynamicPropertyNames().isEmpty());

    // QObject itself cannot be copied; keeping records by value in a QList and a QVariant works
    // only because the record class supplies its own copying.
    QList<DeviceInfo> list{device, copy};
    QCOMPARE(list.at(1).deviceSn(), QStringLiteral("SN1"));

    DeviceInfo other;
    other = device;
    QVERIFY(other == device);
    other.setDeviceName(QStringLiteral("changed"));
    QVERIFY(other != device);

    const QVariant asVariant = QVariant::fromValue(device);
    QCOMPARE(asVariant.value<DeviceInfo>().deviceSn(), QStringLiteral("SN1"));

    CloundFileInfo file;
    file.setFileId(QStringLiteral("7"));
    file.setType(QStringLiteral("Recipe"));
    file.setPath(QStringLiteral("a/b"));
    file.setFileName(QStringLiteral("r.csv"));
    file.setFileSize(1234);
    const CloundFileInfo fileCopy(file);
    QVERIFY(fileCopy == file);
}

// Gives every property of a record a value other than its default.
static void fillEveryProperty(QObject *object)
{
    const QMetaObject *meta = object->metaObject();
    // Starts at 0, not at propertyOffset(), so that objectName and other inherited properties are
    // filled too.
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        QVariant value;
        switch (property.userType()) {
        // The index goes into the value, so two swapped properties would be noticed: at index 3 a
        // string becomes "v3", a double 3.5 and an integer 103. Bool properties all become true
        // and cannot show a swap.
        case QMetaType::QString: value = QStringLiteral("v%1").arg(i); break;
        case QMetaType::Bool: value = true; break;
        case QMetaType::Double: value = i + 0.5; break;
        // The number is converted to the property's own type before writing, so one branch serves
        // the remaining integer types.
        default: value = QVariant(i + 100).value<qlonglong>(); value.convert(property.userType()); break;
        }
        // A property that cannot be written fails here by name. The return leaves only this
        // helper, so the caller goes on.
        QVERIFY2(property.write(object, value), property.name());
    }
}

void TestRecords::deviceCopyCarriesEveryProperty()
{
    DeviceInfo device;
    fillEveryProperty(&device);
    const DeviceInfo copy(device);
    // Comparing the hashes of all properties finds one that the copy leaves out, because the fill
    // gave it a value other than its default.
    QCOMPARE(PropertyManager::toVariantHash(&copy), PropertyManager::toVariantHash(&device));
    DeviceInfo assigned;
    assigned = device;
    QCOMPARE(PropertyManager::toVariantHash(&assigned), PropertyManager::toVariantHash(&device));
    // Assigning a default record resets everything, objectName included.
    assigned = DeviceInfo();
    QVERIFY(assigned == DeviceInfo());
    QVERIFY(assigned.objectName().isEmpty());

    // A subclass with more properties is copied by property.
    ExtendedDevice extended;
    extended.setDeviceSn(QStringLiteral("X"));
    extended.extra = 5;
    const DeviceInfo fromExtended(extended);
    QCOMPARE(fromExtended.deviceSn(), QStringLiteral("X"));
    // DeviceInfo declares no "extra", so the value can only be held as a dynamic property of the
    // copy.
    QCOMPARE(fromExtended.property("extra"), QVariant(5));
}

void TestRecords::recordStreamsBetweenClasses()
{
    GroupInfo group;
    group.setName(QStringLiteral("Hall"));
    DeviceInfo device;
    device.setDeviceSn(QStringLiteral("SN1"));
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // The group is written first on purpose, so the first read into a DeviceInfo meets the
        // wrong class.
        out << group << device;
    }
    QDataStream in(bytes);
    DeviceInfo target;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("can't convert a object class GroupInfo to DeviceInfo"));
    in >> target;
    // A class mismatch is reported through the stream status and leaves the target at its
    // defaults. The foreign record has still been consumed, because the next read finds the
    // device.
    QCOMPARE(in.status(), QDataStream::ReadCorruptData);
    QVERIFY(target == DeviceInfo());
    // QDataStream keeps its first error until it is reset, so without this the second read could
    // not end with Ok.
    in.resetStatus();
    in >> target;
    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(target == device);
}

// The file id decides: with an id the type is put in front of the path, without one the path is
// returned as it is. An empty path must not leave a trailing slash, so the result is "Recipe" and
// not "Recipe/".
void TestRecords::cloudPath_data()
{
    QTest::addColumn<QString>("fileId");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("cloud, no path") << "42" << "" << "Recipe";
    QTest::newRow("cloud, path") << "42" << "a/b" << "Recipe/a/b";
    QTest::newRow("local") << "" << "/home/u" << "/home/u";
}

void TestRecords::cloudPath()
{
    QFETCH(QString, fileId);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    CloundFileInfo file;
    file.setFileId(fileId);
    file.setType(QStringLiteral("Recipe"));
    file.setPath(path);
    QCOMPARE(file.cloudPath(), expected);
}

// The split is at the first slash: "Recipe/a/b" gives the type "Recipe" and the path "a/b".
void TestRecords::setCloudPath_data()
{
    QTest::addColumn<QString>("cloudPath");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("path");
    QTest::newRow("nested") << "Recipe/a/b" << "Recipe" << "a/b";
    QTest::newRow("kind only") << "Recipe" << "Recipe" << "";
}

void TestRecords::setCloudPath()
{
    QFETCH(QString, cloudPath);
    QFETCH(QString, type);
    QFETCH(QString, path);
    CloundFileInfo file;
    // With a value set beforehand, the row without a slash shows that the path is cleared and not
    // left at "old".
    file.setPath(QStringLiteral("old"));
    file.setCloudPath(cloudPath);
    QCOMPARE(file.type(), type);
    QCOMPARE(file.path(), path);
}

void TestRecords::encodedName()
{
    CloundFileInfo file;
    file.setType(QStringLiteral("Recipe"));
    file.setPath(QStringLiteral("a/b"));
    file.setFileName(QStringLiteral("配方.csv"));
    // Larger than an unsigned 32-bit number can hold (4294967295), so a size cut to 32 bits on its
    // way through JSON would show.
    file.setFileSize(Q_INT64_C(5000000000));
    // Base64 turns three bytes into four characters, and the last one comes from the low six bits
    // of the third byte. Those bits are 63 for "?" and 62 for ">", which the standard alphabet
    // writes as "/" and "+". Three such bytes in a row put one of them in third place at any
    // alignment.
    file.setFileDescription(QStringLiteral("first ?>>"));

    const QString plain = file.encodeName(false);
    // The plain form has to match what QJsonDocument writes by default: indented, with sorted
    // keys.
    QCOMPARE(plain, QString::fromUtf8(QJsonDocument::fromJson(plain.toUtf8()).toJson()));
    QVERIFY(plain.startsWith(QLatin1String("{\n    \"fileDescription\"")));
    const QString encoded = file.property("name").toString();
    // The "name" property is the plain JSON as UTF-8 in the URL variant of Base64, which has "-"
    // and "_" instead of "+" and "/" and so can stand in a path or URL.
    QCOMPARE(encoded, QString::fromLatin1(plain.toUtf8().toBase64(QByteArray::Base64UrlEncoding)));
    QVERIFY(!encoded.contains(QLatin1Char('+')) && !encoded.contains(QLatin1Char('/')));

    CloundFileInfo other;
    // setProperty() returns true only for a declared property, so this also proves that "name" is
    // one. Writing it decodes the text into the single fields.
    QVERIFY(other.setProperty("name", encoded));
    QCOMPARE(other.type(), file.type());
    QCOMPARE(other.path(), file.path());
    QCOMPARE(other.fileName(), file.fileName());
    QCOMPARE(other.fileSize(), file.fileSize());
    QCOMPARE(other.fileDescription(), file.fileDescription());

    CloundFileInfo fromPlain;
    fromPlain.decodeName(plain, false);
    QCOMPARE(fromPlain.fileName(), file.fileName());
}

void TestRecords::decodeBadName()
{
    CloundFileInfo file;
    file.setFileName(QStringLiteral("keep"));
    // Three kinds of unusable input: text that does not decode to JSON, valid JSON that is an
    // array and not an object, and an empty string. None of them may change the record.
    file.decodeName(QStringLiteral("not base64 json!"), true);
    file.decodeName(QStringLiteral("[1, 2]"), false);
    file.decodeName(QString(), true);
    QCOMPARE(file.fileName(), QStringLiteral("keep"));
}

void TestRecords::fromLocalFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Recipe.csv"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("a,b\n1,2\n");
    // Closing flushes the buffered bytes; before that the size on disk could still be 0.
    f.close();

    CloundFileInfo file;
    file.setType(QStringLiteral("Recipe"));
    file.setFileDescription(QStringLiteral("d"));
    file.fromLocalFile(path);
    // Two lines of four bytes each, line break included, make 8.
    QCOMPARE(file.fileSize(), qint64(8));
    QCOMPARE(file.fileName(), QStringLiteral("Recipe.csv"));
    // path() is the containing folder, while localSourceFile() keeps the full path of the file.
    QCOMPARE(file.path(), dir.path());
    QCOMPARE(file.localSourceFile(), path);
    QVERIFY(file.createTime() > 0);
    // Type and description do not come from the disk, so the values set before the call must
    // survive it.
    QCOMPARE(file.type(), QStringLiteral("Recipe"));
    QCOMPARE(file.fileDescription(), QStringLiteral("d"));
    QVERIFY(file.isLocal());
}

void TestRecords::fromLocalFileRejectsFolder()
{
    QTemporaryDir dir;
    CloundFileInfo file;
    file.setFileName(QStringLiteral("x"));
    // The copy allows every compared field to be checked at once: a rejected path must leave the
    // whole record as it was.
    const CloundFileInfo before(file);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("CloundFileInfo::fromLocalFile: ") + dir.path()
                                                  + QStringLiteral(" is not a file")));
    file.fromLocalFile(dir.path());
    QVERIFY(file == before);
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
