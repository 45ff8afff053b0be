/*
 * Qt Test suite that drives PropertyManager through two small DataObject classes, Sample and
 * Other, and checks how values are converted, copied, compared, logged, read from SQL and
 * streamed. Data-driven tests take their rows from the slot of the same name ending in _data, then
 * make a fresh object per row and read the result back through QObject::property or the members.
 * SQL tests open a throwaway SQLite file under a connection name of their own. Stream tests build
 * byte strings with the helpers recordStream, streamOf and dataOf and feed them to the DataObject
 * read operator. Log checks go through LogCapture, which shares two global pointers with the
 * message handler.
 */
#include "core/color.h"
#include "core/dataobject.h"
#include "core/objectcovertor.h"
#include "core/propertymanager.h"

#include <QCborArray>
#include <QCborValue>
#include <QDataStream>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

// Has a property of each kind that the conversion rows need: integers of several widths, char,
// bool, enum, flags, text and Color. The names matter as much as the types: fillColor, color and
// lineColor take the same kind of input with different results, and password, accessToken and
// pinPwd must not show their values in the log.
class Sample : public DataObject
{
    Q_OBJECT
    Q_PROPERTY(int number MEMBER number)
    Q_PROPERTY(uint unsignedNumber MEMBER unsignedNumber)
    Q_PROPERTY(qint64 big MEMBER big)
    Q_PROPERTY(double real MEMBER real)
    Q_PROPERTY(short small MEMBER small)
    Q_PROPERTY(bool flag MEMBER flag)
    Q_PROPERTY(char letter MEMBER letter)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(Color fillColor MEMBER fillColor)
    Q_PROPERTY(Color color MEMBER color)
    Q_PROPERTY(QString lineColor MEMBER lineColor)
    Q_PROPERTY(Mode mode MEMBER mode)
    Q_PROPERTY(Options options READ getOptions WRITE setOptions)
    Q_PROPERTY(int readOnly READ readOnly)
    Q_PROPERTY(QString password MEMBER password)
    Q_PROPERTY(QString accessToken MEMBER accessToken)
    Q_PROPERTY(int pinPwd MEMBER pinPwd)
public:
    // Idle is 0, Running 1 and Stopped 2, so the text "2" in the data rows must give Stopped.
    // Reordering these values breaks the tests that write the mode as a number.
    enum Mode { Idle, Running, Stopped };
    // Registers the key names with the meta-object; without it the text "Running" could not be
    // turned into a value, or the value back into text.
    Q_ENUM(Mode)
    enum Option { OptionA = 1, OptionB = 2, OptionC = 4 };
    Q_DECLARE_FLAGS(Options, Option)
    Q_FLAG(Options)

    explicit Sample(QObject *parent = nullptr) : DataObject(parent) {}
    // QObject cannot be copied, so the copy starts as a parentless object with the default member
    // values and then takes over the properties of the other one. The result of copyProperties is
    // dropped because readOnly makes it false for a Sample even when the rest was copied.
    Sample(const Sample &other) : DataObject(nullptr) { PropertyManager::copyProperties(this, &other); }
    // Needed because QObject's own assignment is deleted. The work is left to DataObject;
    // copyAndCompare checks that the values arrive and that the parent is not changed.
    Sample &operator=(const Sample &other)
    {
        DataObject::operator=(other);
        return *this;
    }
    QString tableName() const override { return QStringLiteral("sample"); }
    // A constant without a WRITE function. It is the one property that makes copying from Sample
    // to Sample report false, and the one field missing from a Writable record.
    int readOnly() const { return 99; }
    // The flags go through a getter and a setter, unlike the MEMBER properties, so both ways of
    // declaring a property are exercised.
    Options getOptions() const { return options; }
    void setOptions(Options value) { options = value; }

    // The defaults 7, 1.5, true and 'z' differ from zero on purpose of the checks: an empty text
    // must turn them into 0, 0.0, false and '\0', which would prove nothing if they started there.
    // Rows that expect a refused write also rely on 7 still being there.
    int number = 7;
    uint unsignedNumber = 0;
    qint64 big = 0;
    double real = 1.5;
    short small = 0;
    bool flag = true;
    char letter = 'z';
    QString text;
    Color fillColor;
    Color color;
    QString lineColor;
    Mode mode = Idle;
    Options options;
    QString password;
    QString accessToken;
    // A secret held as a number, so redaction has to go by the property and not just by string
    // type. It also gives failedWriteRedactsSecrets a write that cannot be converted.
    int pinPwd = 0;
};

// Makes OptionA | OptionC give Sample::Options rather than a plain int, which could not be
// assigned to the options member. It has to stand outside the class.
Q_DECLARE_OPERATORS_FOR_FLAGS(Sample::Options)

// Shares some property names with Sample.
class Other : public DataObject
{
    Q_OBJECT
    Q_PROPERTY(int number MEMBER number)
    Q_PROPERTY(QString extra MEMBER extra)
public:
    // All properties of this class can be written, so copying one Other to another returns true,
    // where a Sample copy returns false because of readOnly.
    explicit Other(QObject *parent = nullptr) : DataObject(parent) {}
    int number = 0;
    QString extra;
};

namespace {
// Shared by captureHandler and LogCapture, since a Qt message handler is a plain function and
// cannot carry an object. Null means that nothing is being collected.
QStringList *capturedMessages = nullptr;
QtMessageHandler previousHandler = nullptr;

// Stores the bare message text and then passes the message on, so the handler that was active
// before, such as the one of Qt Test, still sees it.
void captureHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (capturedMessages)
        capturedMessages->append(message);
    if (previousHandler)
        previousHandler(type, context, message);
}

// Collects every log line written while it lives.
struct LogCapture
{
    // The list is set before the handler is installed, so the first message already has a place to
    // go. Only one capture may live at a time: a second one would store captureHandler as its own
    // previous handler, and the forwarding call would then never end.
    LogCapture()
    {
        capturedMessages = &lines;
        previousHandler = qInstallMessageHandler(captureHandler);
    }
    // Puts the old handler back first and then clears the pointer, so no later message is appended
    // to a list that is being destroyed.
    ~LogCapture()
    {
        qInstallMessageHandler(previousHandler);
        capturedMessages = nullptr;
    }
    QString all() const { return lines.join(QLatin1Char('\n')); }
    QStringList lines;
};
} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a slot ending in
// _data before its partner to fill the table. The tests do not depend on each other, as each makes
// its own objects.
class TestPropertyManager : public QObject
{
    Q_OBJECT
private slots:
    void setProperty_data();
    void setProperty();
    void unknownName();
    void readOnlyProperty();
    void setPropertiesReportsEveryFailure();
    void propertyValue_data();
    void propertyValue();
    void copyAndCompare();
    void printRedactsSecrets();
    void failedWriteRedactsSecrets();
    void sqlRecordRoundTrip();
    void recordsOfChangingLayouts();
    void queryRowsByPosition_data();
    void queryRowsByPosition();
    void streamRoundTrip();
    void streamOfAnotherClassFails();
    void streamMalformed_data();
    void streamMalformed();
    void streamEveryBitFlipped();
    void objectCovertor();
};

void TestPropertyManager::setProperty_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVariant>("expected");

    // The 0x prefix selects base 16: 0x1A is 1 * 16 + 10 = 26. The next row shows that the prefix
    // is case-sensitive, so 0X1A is refused and the number stays 7.
    QTest::newRow("hex") << "number" << QVariant("0x1A") << true << QVariant(26);
    QTest::newRow("upper-case hex is no hex") << "number" << QVariant("0X1A") << false << QVariant(7);
    QTest::newRow("decimal text") << "number" << QVariant("42") << true << QVariant(42);
    QTest::newRow("empty int") << "number" << QVariant("") << true << QVariant(0);
    QTest::newRow("empty double") << "real" << QVariant("") << true << QVariant(0.0);
    QTest::newRow("hex uint") << "unsignedNumber" << QVariant("0xff") << true << QVariant(255u);
    // The value is 2^39 - 1, too large for 32 bits, so a conversion that goes through int would
    // fail here or lose the upper bits.
    QTest::newRow("hex int64") << "big" << QVariant("0x7fffffffff") << true << QVariant(qint64(0x7fffffffff));
    QTest::newRow("hex short") << "small" << QVariant("0x10") << true << QVariant::fromValue(short(16));
    QTest::newRow("empty bool") << "flag" << QVariant("") << true << QVariant(false);
    // Text for a bool is accepted with surrounding blanks and in any mix of case, as this row and
    // the next one show.
    QTest::newRow("yes bool") << "flag" << QVariant("  Yes ") << true << QVariant(true);
    QTest::newRow("no bool") << "flag" << QVariant("NO") << true << QVariant(false);
    QTest::newRow("bool from int") << "flag" << QVariant(0) << true << QVariant(false);
    QTest::newRow("one char") << "letter" << QVariant("A") << true << QVariant::fromValue('A');
    // This character has no Latin-1 form, so it becomes '\0' and the write still counts as a
    // success.
    QTest::newRow("wide char") << "letter" << QVariant(QString(QChar(0x4e2d))) << true << QVariant::fromValue('\0');
    QTest::newRow("empty char") << "letter" << QVariant("") << true << QVariant::fromValue('\0');
    // Four characters starting with 0x are read as a code, 0x41 = 65 = 'A', while the single
    // character "A" above is taken as it is.
    QTest::newRow("hex char") << "letter" << QVariant("0x41") << true << QVariant::fromValue('A');
    QTest::newRow("enum key") << "mode" << QVariant("Running") << true << QVariant::fromValue(Sample::Running);
    QTest::newRow("enum number text") << "mode" << QVariant("2") << true << QVariant::fromValue(Sample::Stopped);
    // Key names are joined with a vertical bar; OptionA is 1 and OptionC is 4, so the stored value
    // is 5.
    QTest::newRow("flag keys")
        << "options" << QVariant("OptionA|OptionC") << true
        << QVariant::fromValue(Sample::Options(Sample::OptionA | Sample::OptionC));
    QTest::newRow("Color from text") << "fillColor" << QVariant("#ff0000") << true
                                     << QVariant::fromValue(Color(QStringLiteral("#ff0000")));
    // The same int 5 has three outcomes by property: fillColor turns it into the Color made from
    // the text "5", color has the same type but refuses it, and a QString property such as
    // lineColor just takes the digits as text.
    QTest::newRow("Color from int") << "fillColor" << QVariant(5) << true
                                    << QVariant::fromValue(Color(QStringLiteral("5")));
    QTest::newRow("lower-case color is no Color name")
        << "color" << QVariant(5) << false << QVariant::fromValue(Color());
    QTest::newRow("text property ending in Color") << "lineColor" << QVariant(12) << true << QVariant("12");
}

void TestPropertyManager::setProperty()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(bool, ok);
    QFETCH(QVariant, expected);

    Sample sample;
    // Qt Test fails the test if an announced message does not arrive, so this line also demands
    // that a refused conversion writes a warning.
    if (!ok)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^PropertyManager::setProperty: Failed to set property"));
    QCOMPARE(PropertyManager::setProperty(&sample, name, value), ok);
    const QVariant stored = sample.property(name.toLatin1().constData());
    // The type is compared on its own because two QVariants holding different number types can be
    // equal: an int 26 and a qint64 26 would pass the value check alone.
    QCOMPARE(stored.userType(), expected.userType());
    QCOMPARE(stored, expected);
}

void TestPropertyManager::unknownName()
{
    Sample sample;
    QVERIFY(!PropertyManager::setProperty(&sample, QStringLiteral("missing"), 1));
    QVERIFY(!sample.property("missing").isValid());
    // With the last argument true the value is stored as a dynamic property, yet the call still
    // returns false. QObject::setProperty has the same convention, so false does not mean here
    // that nothing was written.
    QVERIFY(!PropertyManager::setProperty(&sample, QStringLiteral("missing"), 1, true));
    QCOMPARE(sample.property("missing"), QVariant(1));
}

void TestPropertyManager::readOnlyProperty()
{
    Sample sample;
    LogCapture log;
    QVERIFY(!PropertyManager::setProperty(&sample, QStringLiteral("readOnly"), 5));
    // A property that cannot be written is refused silently, unlike a failed conversion, which
    // logs a warning.
    QVERIFY(log.lines.isEmpty());
}

void TestPropertyManager::setPropertiesReportsEveryFailure()
{
    Sample sample;
    QVariantMap map;
    map.insert(QStringLiteral("number"), QStringLiteral("0x10"));
    // In the key order of the map "nothere" comes before "number" and "text", so a batch that
    // stopped at its first failure would leave both at their defaults.
    map.insert(QStringLiteral("nothere"), 3);
    map.insert(QStringLiteral("text"), QStringLiteral("hello"));
    QVERIFY(!PropertyManager::setProperties(&sample, map));
    // The failure does not stop the batch.
    QCOMPARE(sample.number, 16);
    QCOMPARE(sample.text, QStringLiteral("hello"));
    // An empty map, hash or record has nothing that can fail and therefore counts as a success.
    QVERIFY(PropertyManager::setProperties(&sample, QVariantMap()));
    QVERIFY(PropertyManager::setProperties(&sample, QVariantHash()));
    QVERIFY(PropertyManager::setProperties(&sample, QSqlRecord()));
}

void TestPropertyManager::propertyValue_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("enum as text") << "mode" << int(QMetaType::QString) << QVariant("Running");
    QTest::newRow("flags as text") << "options" << int(QMetaType::QString) << QVariant("OptionA|OptionC");
    QTest::newRow("bool as text") << "flag" << int(QMetaType::QString) << QVariant("true");
    QTest::newRow("int as text") << "number" << int(QMetaType::QString) << QVariant("7");
    QTest::newRow("int as double") << "number" << int(QMetaType::Double) << QVariant(7.0);
    // A name that does not exist gives an invalid QVariant, not an empty string, so callers can
    // tell it from an empty value.
    QTest::newRow("unknown") << "nothere" << int(QMetaType::QString) << QVariant();
}

void TestPropertyManager::propertyValue()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(QVariant, expected);
    Sample sample;
    // The enum and flag rows expect these values; the bool and int rows use the defaults true and
    // 7 of a new Sample.
    sample.mode = Sample::Running;
    sample.options = Sample::OptionA | Sample::OptionC;
    QCOMPARE(PropertyManager::propertyValue(&sample, name, type), expected);
}

void TestPropertyManager::copyAndCompare()
{
    Sample a;
    a.setObjectName(QStringLiteral("first"));
    a.number = 3;
    a.fillColor = Color(QStringLiteral("blue"));
    a.mode = Sample::Stopped;

    Sample b;
    QVERIFY(a != b);
    // readOnly cannot be written, which counts as a failure; the rest is copied.
    QVERIFY(!PropertyManager::copyProperties(&b, &a));
    QCOMPARE(b.objectName(), QStringLiteral("first"));
    QCOMPARE(b.number, 3);
    QCOMPARE(b.fillColor, Color(QStringLiteral("blue")));
    QVERIFY(a == b);

    // Differing only in objectName is a difference.
    b.setObjectName(QStringLiteral("second"));
    QVERIFY(a != b);

    // Copy construction and assignment go by property; the parent stays.
    QObject parent;
    // The child is declared after its parent and so is destroyed first and leaves the parent's
    // child list. In the opposite order the parent would delete an object that lives on the stack.
    Sample c(&parent);
    c = a;
    QCOMPARE(c.parent(), &parent);
    QVERIFY(c == a);
    const Sample d(a);
    QVERIFY(d.parent() == nullptr);
    QVERIFY(d == a);

    // Without a read-only property in the class, the same copy that failed for Sample returns
    // true.
    Other x, y;
    x.setObjectName(QStringLiteral("x"));
    x.extra = QStringLiteral("e");
    QVERIFY(PropertyManager::copyProperties(&y, &x));
    QCOMPARE(y.objectName(), QStringLiteral("x"));
    QCOMPARE(y.extra, QStringLiteral("e"));

    // Another class: same-named properties copied, the rest become dynamic.
    Other other;
    // Of the properties of a Sample, Other declares number and the inherited objectName. Values
    // such as fillColor end up as dynamic properties, and that makes the result false although
    // nothing is lost.
    QVERIFY(!PropertyManager::copyProperties(&other, &a));
    QCOMPARE(other.number, 3);
    QCOMPARE(other.objectName(), QStringLiteral("first"));
    QVERIFY(other.dynamicPropertyNames().contains("fillColor"));
}

void TestPropertyManager::printRedactsSecrets()
{
    Sample sample;
    sample.setObjectName(QStringLiteral("dumped"));
    sample.password = QStringLiteral("hunter2");
    sample.accessToken = QStringLiteral("tok-123");
    sample.pinPwd = 4711;
    sample.text = QStringLiteral("visible");
    LogCapture log;
    QVERIFY(PropertyManager::printProperties(&sample));
    const QString all = log.all();
    QVERIFY(!all.contains(QLatin1String("hunter2")));
    QVERIFY(!all.contains(QLatin1String("tok-123")));
    QVERIFY(!all.contains(QLatin1String("4711")));
    QVERIFY(all.contains(QLatin1String("visible")));
    // Taking the first line is valid because the check for "visible" above has already shown that
    // the log is not empty.
    QVERIFY(log.lines.first().startsWith(QLatin1String("dumped - all property:")));
    QCOMPARE(log.lines.last(), QStringLiteral("_____________________"));
    // One line for each property of the meta-object, inherited ones included, plus the heading and
    // the closing rule. A redacted property therefore still gets its line, just without the value.
    QCOMPARE(log.lines.size(), sample.metaObject()->propertyCount() + 2);
}

void TestPropertyManager::failedWriteRedactsSecrets()
{
    Sample sample;
    LogCapture log;
    // This text is no number, so the write to an int property fails and is logged; the warning may
    // report the failure but not the text that was passed.
    QVERIFY(!PropertyManager::setProperty(&sample, QStringLiteral("pinPwd"), QStringLiteral("s3cr3t-pin")));
    // Must come before first(), which needs a list that is not empty.
    QCOMPARE(log.lines.size(), 1);
    QVERIFY(log.lines.first().startsWith(QLatin1String("PropertyManager::setProperty: Failed to set property")));
    QVERIFY(!log.all().contains(QLatin1String("s3cr3t-pin")));
}

void TestPropertyManager::sqlRecordRoundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        // The handle and the query live in this inner block so that they are gone before
        // removeDatabase is called; otherwise Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("props"));
        db.setDatabaseName(dir.filePath(QStringLiteral("rows.db")));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral(
            "CREATE TABLE t (number TEXT, flag TEXT, mode TEXT, fillColor TEXT, real REAL, unknownColumn INT)")));
        // The columns are TEXT, so the values go through the same conversions as in
        // setProperty_data: '0x1A' gives 26, 'yes' gives true and 'Stopped' gives the enum value.
        QVERIFY(query.exec(QStringLiteral("INSERT INTO t VALUES ('0x1A', 'yes', 'Stopped', '#00ff00', 2.5, 1)")));
        QVERIFY(query.exec(QStringLiteral("SELECT number, flag, mode, fillColor, real FROM t")));
        QVERIFY(query.next());
        Sample sample;
        QVERIFY(PropertyManager::setProperties(&sample, query.record()));
        QCOMPARE(sample.number, 26);
        QCOMPARE(sample.flag, true);
        QCOMPARE(sample.mode, Sample::Stopped);
        QCOMPARE(sample.fillColor, Color(QStringLiteral("#00ff00")));
        QCOMPARE(sample.real, 2.5);

        QVERIFY(query.exec(QStringLiteral("SELECT unknownColumn FROM t")));
        QVERIFY(query.next());
        // A column that matches no property makes the result false, as an unknown key in a map
        // does.
        QVERIFY(!PropertyManager::setProperties(&sample, query.record()));

        const QSqlRecord all = PropertyManager::toSqlRecord(&sample, PropertyManager::AllProperties);
        QCOMPARE(all.count(), sample.metaObject()->propertyCount());
        // Fields follow the order of the meta-object, which begins with the property inherited
        // from QObject.
        QCOMPARE(all.fieldName(0), QStringLiteral("objectName"));
        QCOMPARE(all.value(QStringLiteral("number")), QVariant(26));
        QVERIFY(all.contains(QStringLiteral("readOnly")));
        const QSqlRecord writable = PropertyManager::toSqlRecord(&sample, PropertyManager::Writable);
        QVERIFY(!writable.contains(QStringLiteral("readOnly")));
        QCOMPARE(writable.count(), all.count() - 1);

        Sample back;
        // Uses the Writable record because the full one contains readOnly, which cannot be written
        // back.
        QVERIFY(PropertyManager::setProperties(&back, writable));
        QVERIFY(back == sample);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("props"));
}

// Rows of several queries, one after another, with the columns in other
// places and under other names each time.
void TestPropertyManager::recordsOfChangingLayouts()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("layouts"));
        db.setDatabaseName(dir.filePath(QStringLiteral("rows.db")));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE t (number INT, text TEXT, big INT, extra TEXT)")));
        QVERIFY(query.exec(QStringLiteral("INSERT INTO t VALUES (5, 'five', 50, 'x')")));
        QVERIFY(query.exec(QStringLiteral("INSERT INTO t VALUES (6, 'six', 60, 'y')")));
        // The third query swaps two names, so for the first row number must be 50 and big 5. The
        // fourth has no big column and the last two show extra under a matching name and under its
        // own, where only the latter makes the result false.
        const QStringList selects = {
            QStringLiteral("SELECT number, text, big FROM t"),
            QStringLiteral("SELECT text, number, big FROM t"),
            QStringLiteral("SELECT big AS number, number AS big, text FROM t"),
            QStringLiteral("SELECT extra AS text, number FROM t"),
            QStringLiteral("SELECT extra, number FROM t"),
        };
        // The second round returns to layouts already seen after others came between, so a column
        // match kept from an earlier record would put values in the wrong property.
        for (int round = 0; round < 2; ++round) {
            for (int q = 0; q < selects.size(); ++q) {
                QVERIFY(query.exec(selects.at(q)));
                for (int row = 0; row < 2; ++row) {
                    QVERIFY(query.next());
                    const QSqlRecord record = query.record();
                    Sample sample;
                    const bool ok = PropertyManager::setProperties(&sample, record);
                    QCOMPARE(ok, !record.contains(QStringLiteral("extra")));
                    for (const char *name : {"number", "text", "big"}) {
                        const QString column = QString::fromLatin1(name);
                        if (!record.contains(column))
                            continue;
                        QVariant expected = record.value(column);
                        // SQLite can deliver an integer in a wider type than the property has, so
                        // the expected value is brought to the property's type before the
                        // comparison.
                        QVERIFY(expected.convert(sample.property(name).userType()));
                        QCOMPARE(sample.property(name), expected);
                    }
                }
            }
        }
        // Field names made afresh for every record.
        for (int i = 0; i < 3; ++i) {
            QSqlRecord record;
            // Joining two parts creates a new string for each record, so the names are equal in
            // content but do not share the memory of a literal. Matching must go by the text.
            record.append(QSqlField(QStringLiteral("te") + QStringLiteral("xt")));
            record.append(QSqlField(QStringLiteral("num") + QStringLiteral("ber")));
            record.setValue(0, QString::number(i));
            record.setValue(1, i);
            Sample sample;
            QVERIFY(PropertyManager::setProperties(&sample, record));
            QCOMPARE(sample.text, QString::number(i));
            QCOMPARE(sample.number, i);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("layouts"));
}

// Rows written by position through the columns matched once give what
// their records give, for this class and, by name, for another.
void TestPropertyManager::queryRowsByPosition_data()
{
    QTest::addColumn<QString>("select");
    QTest::addColumn<bool>("ok");
    QTest::newRow("as declared") << "SELECT number, text, big FROM t" << true;
    QTest::newRow("other order") << "SELECT big, text, number FROM t" << true;
    QTest::newRow("names swapped") << "SELECT big AS number, number AS big, flag AS text FROM t" << true;
    QTest::newRow("texts to convert") << "SELECT hex AS number, flag, mode, color AS fillColor FROM t" << true;
    QTest::newRow("a column of no property") << "SELECT text, extra, number FROM t" << false;
    QTest::newRow("no columns of interest") << "SELECT extra FROM t" << false;
}

void TestPropertyManager::queryRowsByPosition()
{
    QFETCH(QString, select);
    QFETCH(bool, ok);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("positions"));
        db.setDatabaseName(dir.filePath(QStringLiteral("rows.db")));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral(
            "CREATE TABLE t (number INT, text TEXT, big INT, extra TEXT, hex TEXT, flag TEXT, mode TEXT, color TEXT)")));
        QVERIFY(query.exec(QStringLiteral(
            "INSERT INTO t VALUES (5, 'five', 50, 'x', '0x1A', ' yes', 'Running', '#ff0000'),"
            " (6, NULL, 60, 'y', '', 'no', '2', '7'), (NULL, '', NULL, NULL, NULL, NULL, NULL, NULL)")));
        QVERIFY(query.exec(select));
        // The match is made once, after exec and before the first row is fetched, and is then used
        // for all three rows.
        const PropertyManager::QueryColumns columns(&Sample::staticMetaObject, query.record());
        int rows = 0;
        while (query.next()) {
            ++rows;
            const QSqlRecord record = query.record();
            Sample expected;
            QCOMPARE(PropertyManager::setProperties(&expected, record), ok);
            Sample got;
            // The record path serves as the reference: both ways must agree on the result and on
            // the object, also for the NULLs in rows two and three and for the empty hex text.
            QCOMPARE(PropertyManager::setProperties(&got, query, columns), ok);
            QVERIFY2(got == expected, qPrintable(QStringLiteral("row %1").arg(rows)));

            // The columns were matched against Sample, so their positions in its property list do
            // not fit Other. For Other the column extra is a real property, while text is not.
            Other otherExpected;
            Other otherGot;
            QCOMPARE(PropertyManager::setProperties(&otherGot, query, columns),
                     PropertyManager::setProperties(&otherExpected, record));
            QCOMPARE(otherGot.number, otherExpected.number);
            QCOMPARE(otherGot.extra, otherExpected.extra);

            // Columns of no property become dynamic ones when asked.
            Sample dynamicExpected;
            Sample dynamicGot;
            QCOMPARE(PropertyManager::setProperties(&dynamicGot, query, columns, true),
                     PropertyManager::setProperties(&dynamicExpected, record, true));
            QCOMPARE(dynamicGot.dynamicPropertyNames(), dynamicExpected.dynamicPropertyNames());
            QCOMPARE(dynamicGot.property("extra"), dynamicExpected.property("extra"));
        }
        QCOMPARE(rows, 3);
        // Past the last row there is nothing to write.
        Sample sample;
        // The loop has left the query behind its last row; the call must report false there rather
        // than succeed with nothing written.
        QVERIFY(!PropertyManager::setProperties(&sample, query, columns));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("positions"));
}

void TestPropertyManager::streamRoundTrip()
{
    Sample sample;
    sample.setObjectName(QStringLiteral("row"));
    sample.number = 12;
    sample.text = QStringLiteral("中文");
    sample.mode = Sample::Running;
    sample.fillColor = Color(QStringLiteral("red"));
    sample.color = Color(QStringLiteral("blue"));
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // Two records back to back show that reading the first takes exactly its own bytes, as the
        // second would otherwise start at the wrong place.
        out << sample << sample;
    }
    QDataStream in(bytes);
    Sample first, second;
    in >> first >> second;
    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(first == sample);
    QVERIFY(second == sample);
}

void TestPropertyManager::streamOfAnotherClassFails()
{
    Other other;
    other.number = 5;
    Sample sample;
    sample.setObjectName(QStringLiteral("kept"));
    sample.color = Color(QStringLiteral("blue"));
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << other << sample;
    }
    QDataStream in(bytes);
    Sample target;
    // Differs from the default 7 and from the 5 in the foreign record, so either kind of unwanted
    // change would show.
    target.number = 1;
    QTest::ignoreMessage(QtWarningMsg,
                         "&operator >>(QDataStream &stream, DataObject &obj): can't convert a object class Other to Sample");
    in >> target;
    QCOMPARE(in.status(), QDataStream::ReadCorruptData);
    QCOMPARE(target.number, 1);
    // The foreign record was consumed: the next one is intact.
    in.resetStatus();
    Sample next;
    in >> next;
    QCOMPARE(in.status(), QDataStream::Ok);
    QCOMPARE(next.objectName(), QStringLiteral("kept"));
}

namespace {

// A record stream with the given class name and data bytes.
QByteArray recordStream(const QString &name, const QByteArray &data)
{
    // A record is the class name as a QString followed by the data as a QByteArray, each with its
    // own length in front. Tests can therefore pair a correct frame with broken content.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << name << data;
    return bytes;
}

QByteArray streamOf(const DataObject &record)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << record;
    return bytes;
}

QByteArray cborOf(QCborValue value)
{
    return value.toCbor();
}

// The data part of a record stream.
QByteArray dataOf(const QByteArray &stream)
{
    QDataStream in(stream);
    QString name;
    QByteArray data;
    in >> name >> data;
    return data;
}

} // namespace

void TestPropertyManager::streamMalformed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("warning");

    Sample source;
    source.number = 42;
    source.text = QStringLiteral("中文");
    const QByteArray valid = streamOf(source);
    const QByteArray data = dataOf(valid);
    const QString truncated = QStringLiteral("truncated record stream");
    const QString malformed = QStringLiteral("malformed record data");

    // The name takes 4 bytes of length and 6 * 2 = 12 bytes of UTF-16. Six bytes end inside its
    // characters, and 4 + 12 + 2 = 18 end halfway through the length of the data.
    QTest::newRow("cut in the class name") << valid.left(6) << truncated;
    QTest::newRow("cut in the data length") << valid.left(4 + 12 + 2) << truncated;
    QTest::newRow("cut in the data") << valid.left(valid.size() - 5) << truncated;
    {
        QByteArray bytes = recordStream(QStringLiteral("Sample"), QByteArray());
        // Removes the four-byte length of the empty data so that a false one can take its place.
        // It promises 0x7ffffff0 bytes while only four follow, which must be reported as
        // truncated.
        bytes.chop(4);
        QDataStream out(&bytes, QIODevice::Append);
        out << quint32(0x7ffffff0);
        bytes.append("abcd");
        QTest::newRow("data length beyond the end") << bytes << truncated;
    }
    QTest::newRow("empty data") << recordStream(QStringLiteral("Sample"), QByteArray()) << malformed;
    QTest::newRow("text") << recordStream(QStringLiteral("Sample"), "not a record") << malformed;
    QTest::newRow("json text") << recordStream(QStringLiteral("Sample"), "{\"number\":5}") << malformed;
    {
        // The old binary JSON form with a forged size and table offset.
        QByteArray forged("qbjs");
        forged.append("\x01\x00\x00\x00", 4);
        forged.append("\xff\xff\xff\x7f\x03\x00\x00\x00\xf0\xff\xff\x7f", 12);
        forged.append(16, '\xee');
        QTest::newRow("binary json, forged offsets") << recordStream(QStringLiteral("Sample"), forged) << malformed;
    }
    QTest::newRow("array, not a map")
        << recordStream(QStringLiteral("Sample"), cborOf(QCborArray{1, 2})) << malformed;
    // Here the frame is correct for the shortened data, so the stream itself is complete and the
    // fault is found only when the map is parsed. That is why the expected warning differs from
    // "cut in the data".
    QTest::newRow("data cut")
        << recordStream(QStringLiteral("Sample"), data.left(data.size() - 3)) << malformed;
    // A complete map is not enough: one extra byte behind it must cause the whole record to be
    // refused.
    QTest::newRow("bytes after the map")
        << recordStream(QStringLiteral("Sample"), data + QByteArray("\x01", 1)) << malformed;
    // In CBOR 0xa1 opens a map with one pair, 0x66 a text of six bytes and 0x81 an array of one
    // element, so the value of number is an array inside an array 100000 times. A reader that
    // recurses without a limit would run out of stack.
    QTest::newRow("nested 100000 deep")
        << recordStream(QStringLiteral("Sample"),
                        QByteArray("\xa1\x66number", 8) + QByteArray(100000, '\x81') + QByteArray("\x01", 1))
        << malformed;
    // The byte 0x9b announces an array whose count is in the next eight bytes, though no element
    // follows. Reserving memory by that count before reading would fail.
    QTest::newRow("array of 2^63 elements")
        << recordStream(QStringLiteral("Sample"), QByteArray("\xa1\x66number\x9b\x7f\xff\xff\xff\xff\xff\xff\xff", 17))
        << malformed;
    // The key is two bytes long, but 0x28 cannot follow 0xc3 in UTF-8.
    QTest::newRow("key of bad utf-8")
        << recordStream(QStringLiteral("Sample"), QByteArray("\xa1\x62\xc3\x28\x01", 5)) << malformed;
}

void TestPropertyManager::streamMalformed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, warning);
    Sample target;
    target.number = 1;
    QDataStream in(bytes);
    LogCapture log;
    in >> target;
    // Accepts either error status; the expected warning tells truncated input from malformed
    // input. The unchanged number shows that a refused record is not applied in part.
    QVERIFY(in.status() != QDataStream::Ok);
    QCOMPARE(target.number, 1);
    QVERIFY2(log.all().contains(warning), qPrintable(log.all()));
}

void TestPropertyManager::streamEveryBitFlipped()
{
    Other source;
    source.setObjectName(QStringLiteral("o"));
    source.number = 3;
    source.extra = QStringLiteral("ab");
    const QByteArray valid = streamOf(source);
    // Discards the warnings of the many failed reads instead of collecting or printing them. The
    // old handler is put back before the final check, because a failing QVERIFY2 returns from the
    // function at once.
    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    int failed = 0;
    for (int bit = 0; bit < valid.size() * 8; ++bit) {
        QByteArray bytes = valid;
        // Bit 10, for example, is bit 2 of byte 1. Each pass starts from the valid bytes, so
        // exactly one bit is wrong at a time.
        bytes[bit / 8] = char(bytes.at(bit / 8) ^ (1 << (bit % 8)));
        QDataStream in(bytes);
        Other target;
        in >> target;
        if (in.status() != QDataStream::Ok)
            ++failed;
    }
    qInstallMessageHandler(previous);
    // Most flips land in the framing or the names; those must be refused.
    QVERIFY2(failed > valid.size() * 4, qPrintable(QString::number(failed)));
}

void TestPropertyManager::objectCovertor()
{
    // Has no Q_OBJECT and so declares no properties beyond those of ObjectCovertor. That leaves
    // number without a match, while objectName is inherited from QObject and is set as usual.
    class Covertor : public ObjectCovertor
    {
    public:
        Covertor() : ObjectCovertor(nullptr) {}
    };
    Other source;
    source.setObjectName(QStringLiteral("src"));
    source.number = 4;
    Covertor covertor;
    QVERIFY(!covertor.convert(&source)); // "number" is not declared: dynamic, reported false
    QCOMPARE(covertor.objectName(), QStringLiteral("src"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include below is
// required because classes with Q_OBJECT are defined in a source file.
QTEST_GUILESS_MAIN(TestPropertyManager)
#include "tst_propertymanager.moc"
