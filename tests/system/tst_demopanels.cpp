// The demo's panels: their values change every tick on their own, and a
// value a PC writes stays, so a live screen shows the write.

#include "tests/support/fixture.h"
#include "tests/support/panelvariablepeer.h"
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
    void writtenValueStays_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("other");
        // Variable 6 is the bit of the screens' first bit button, 1 the first number display's.
        QTest::newRow("bit") << 6 << 1;
        QTest::newRow("number") << 1 << 6;
    }
    void writtenValueStays()
    {
        QFETCH(int, id);
        QFETCH(int, other);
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
        const QString written = id == 6 ? QString::number(1 - panel->value(id).toInt()) : QStringLiteral("424242");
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
        const QString again = id == 6 ? QString::number(1 - written.toInt()) : QStringLiteral("77");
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
