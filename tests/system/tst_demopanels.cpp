// The demo's panels: their values change every tick on their own, and a
// value a PC writes stays, so a live screen shows the write; their screens'
// number and text inputs take a number of a range and a text of several
// characters.

#include "tests/support/fixture.h"
#include "tests/support/panelvariablepeer.h"
#include "tests/support/projectdbbuilder.h"
#include "tests/system/world.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

static const TestSupport::Fixture fixture;

namespace {

// A loopback address no other test takes: the LAN panel listens on its
// ports 12345 and 7600.
const QString PanelAddress = QStringLiteral("127.0.0.81");

// The PC's side of the variable service: what it last heard of each variable.
class Screen : public QObject
{
public:
    explicit Screen(QObject *parent = nullptr) : QObject(parent)
    {
        connect(&socket, &QTcpSocket::readyRead, this, [this] { read(); });
    }
    void send(const QJsonObject &message)
    {
        socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact));
        socket.flush();
    }
    QTcpSocket socket;
    QMap<int, QString> values;
    int messages = 0;

private:
    void read()
    {
        buffer += socket.readAll();
        // The panel's messages are compact objects back to back.
        for (;;) {
            int depth = 0;
            int end = -1;
            bool inString = false;
            for (int i = 0; i < buffer.size() && end < 0; ++i) {
                const char c = buffer.at(i);
                if (inString) {
                    if (c == '\\')
                        ++i;
                    else if (c == '"')
                        inString = false;
                } else if (c == '"') {
                    inString = true;
                } else if (c == '{') {
                    ++depth;
                } else if (c == '}' && --depth == 0) {
                    end = i + 1;
                }
            }
            if (end < 0)
                return;
            const QJsonObject message = QJsonDocument::fromJson(buffer.left(end)).object();
            buffer.remove(0, end);
            ++messages;
            for (const QJsonValue &record : message.value(QStringLiteral("data")).toArray()) {
                const QJsonObject r = record.toObject();
                values.insert(r.value(QStringLiteral("varId")).toInt(), r.value(QStringLiteral("value")).toString());
            }
        }
    }
    QByteArray buffer;
};

} // namespace

class TestDemoPanels : public QObject
{
    Q_OBJECT
private slots:
    // What the screens' inputs are made of: every number input writes and
    // shows one 16-bit number, checked against 0 to 9999, in plain digits;
    // every text input writes and shows one text of 16 characters.
    void inputsTakeNumbersAndTexts()
    {
        QTemporaryDir scratch;
        World world(scratch.path());
        QVERIFY(!world.projectArchive(1).isEmpty());
        const QString db = scratch.filePath(QStringLiteral("project-1/remote.dat"));
        const QList<QVariantList> numbers = projectdb::select(
            db, QStringLiteral("SELECT n.WriteAddrID, n.MonitorAddrID, v.DataType, v.DataLength, r.IsVariableBound, "
                               "r.LowerBound, r.UperBound, n.DecimalDigits, n.DataDisplayTypeIndex, n.DataTypeIndex, "
                               "n.ScaleTransformID, n.IsPassWord, n.IsWriteAddrOffSet "
                               "FROM ControlNumberInput n JOIN Variant v ON v.Id = n.WriteAddrID "
                               "JOIN RangeValue r ON r.ID = n.CheckRangeValueID"));
        QCOMPARE(numbers.size(), 3); // one a screen
        for (const QVariantList &row : numbers) {
            QCOMPARE(row.value(0).toInt(), World::NumberInputVariable);
            QCOMPARE(row.value(1).toInt(), World::NumberInputVariable);
            QCOMPARE(row.value(2).toInt(), 0); // 16-bit unsigned: 9999 fits
            QCOMPARE(row.value(3).toInt(), 1);
            QCOMPARE(row.value(4).toInt(), 0);
            QCOMPARE(row.value(5).toString(), QStringLiteral("0"));
            QCOMPARE(row.value(6).toString(), QString::number(World::NumberInputMax));
            for (int column = 7; column < row.size(); ++column)
                QCOMPARE(row.value(column).toInt(), 0);
        }
        const QList<QVariantList> texts = projectdb::select(
            db, QStringLiteral("SELECT a.WriteAddrID, a.MonitorAddrID, v.DataType, v.DataLength, a.IsPassword, "
                               "a.IsLittleEndianInput, a.IsLittleEndianDisplay, a.IsWriteAddrOffSet "
                               "FROM ControlASCIIInput a JOIN Variant v ON v.Id = a.WriteAddrID"));
        QCOMPARE(texts.size(), 3);
        for (const QVariantList &row : texts) {
            QCOMPARE(row.value(0).toInt(), World::TextInputVariable);
            QCOMPARE(row.value(1).toInt(), World::TextInputVariable);
            QCOMPARE(row.value(2).toInt(), 7); // characters, two a word
            QCOMPARE(row.value(3).toInt() * 2, World::TextInputLength);
            for (int column = 4; column < row.size(); ++column)
                QCOMPARE(row.value(column).toInt(), 0);
        }
        // A press opens the entry at once.
        const QList<QVariantList> presses = projectdb::select(
            db, QStringLiteral("SELECT ReqPassword, PressTime, UseHotkey, Inform, InformReg FROM Advance WHERE Id IN "
                               "(SELECT AdvancedID FROM ControlNumberInput UNION SELECT AdvancedID FROM ControlASCIIInput)"));
        QVERIFY(!presses.isEmpty());
        for (const QVariantList &row : presses)
            QCOMPARE(row, QVariantList({0, 0, 0, 0, 0}));
    }

    void writtenValueStays_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("other");
        QTest::addColumn<QString>("written"); // empty: the bit turned over
        QTest::addColumn<QString>("again");
        // Variable 6 is the bit of the screens' first bit button, 1 the first number display's.
        QTest::newRow("bit") << 6 << 1 << QString() << QString();
        QTest::newRow("number") << 1 << 6 << QStringLiteral("424242") << QStringLiteral("77");
        QTest::newRow("number input") << int(World::NumberInputVariable) << 1 << QStringLiteral("9999")
                                      << QStringLiteral("1234");
        QTest::newRow("text input") << int(World::TextInputVariable) << 1 << QStringLiteral("Ostrel demo 2026")
                                    << QStringLiteral("abc");
    }
    void writtenValueStays()
    {
        QFETCH(int, id);
        QFETCH(int, other);
        QFETCH(QString, written);
        QFETCH(QString, again);
        QTemporaryDir scratch;
        World world(scratch.path());
        QVERIFY(world.addLanPanel(PanelAddress, QStringLiteral("泵房")));
        PanelVariablePeer *panel = world.lanPanel(PanelAddress).values;
        // As the demo's peers set up their panels.
        panel->setKeepWrites(true);
        world.setValues(PanelAddress, 0, 0);

        Screen screen;
        screen.socket.connectToHost(QHostAddress(PanelAddress), 7600);
        QVERIFY(screen.socket.waitForConnected(5000));
        screen.send({{"sn", PanelAddress}, {"action", "SetPage"}, {"page", 0}});
        QTRY_VERIFY(screen.values.contains(id) && screen.values.contains(other));

        // A value none of the ticks gives it.
        if (written.isEmpty())
            written = QString::number(1 - panel->value(id).toInt());
        screen.send({{"id", id}, {"value", written}, {"action", "setvalue"}});
        QTRY_COMPARE(panel->value(id), written);
        QTRY_COMPARE(screen.values.value(id), written);

        // The change ticks of the demo, each pushed to the screen.
        QStringList otherValues;
        for (int step = 1; step <= 4; ++step) {
            const int before = screen.messages;
            world.setValues(PanelAddress, world.shownPage(PanelAddress), step);
            world.push(PanelAddress);
            QTRY_VERIFY(screen.messages > before);
            QCOMPARE(screen.values.value(id), written);
            otherValues << screen.values.value(other);
        }
        QCOMPARE(panel->value(id), written);
        // The variable nobody wrote went on changing.
        QVERIFY2(otherValues.at(0) != otherValues.at(1), qPrintable(otherValues.join(' ')));

        // A second write replaces the first, and stays as well.
        if (again.isEmpty())
            again = QString::number(1 - written.toInt());
        screen.send({{"id", id}, {"value", again}, {"action", "setvalue"}});
        QTRY_COMPARE(screen.values.value(id), again);
        const int before = screen.messages;
        world.setValues(PanelAddress, 0, 6);
        world.push(PanelAddress);
        QTRY_VERIFY(screen.messages > before);
        QCOMPARE(screen.values.value(id), again);
    }
};

QTEST_GUILESS_MAIN(TestDemoPanels)
#include "tst_demopanels.moc"
