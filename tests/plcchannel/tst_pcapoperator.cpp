/*
 * Feeds frames and addresses to PCapOperator and checks what it relays, which interface and routes
 * it sets up, and how its capture thread starts, stops and recovers. In the round trip a datagram
 * from the PC's stack leaves through the tap interface, is emitted by sendRcv, crosses a TCP
 * socket to a peer that answers with plcAnswers(), and returns through the frame assembler and
 * sendPacket(). main() enters the namespace before Qt starts, and namespaceProblem tells the later
 * cases whether they can run. The cases share operator state and depend on their order: the relay
 * rules need the initial zero MAC, and the reopen case needs the interface the round trip made.
 */
#include "tests/support/guitest.h"
#include "tests/support/passthroughpeer.h"
#include "platform/tapadapter.h"
#include "plcchannel/passthroughcodec.h"
#include "plcchannel/pcapoperator.h"
#include "tests/support/requiredtools.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QTest>

#include <memory>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

// The capture relay. Everything that touches interfaces runs in a network
// namespace of the test's own, made in main(); without CAP_NET_ADMIN those
// cases are skipped.
namespace {
const TestSupport::Fixture fixture;
// Empty means the namespace is ready. It starts with a text so that the cases are skipped unless
// makeNamespace() got to its end.
QString namespaceProblem = QStringLiteral("not tried");

// The PC address pair has to match the strings that roundTripInNamespace() gives to regedit(),
// since plcAnswers() ignores frames from another MAC.
const QByteArray PcMac = QByteArray::fromHex("02aabbccdd01");
const QByteArray PlcMac = QByteArray::fromHex("020000000007");
const QByteArray PcIp = QByteArray::fromHex("0a090014");   // 10.9.0.20
const QByteArray PlcIp = QByteArray::fromHex("0a090007");  // 10.9.0.7

// unshare() moves the calling thread, and threads and child processes created later inherit the
// new namespaces. So this has to run before Qt starts threads. A failure is only recorded, which
// lets the cases that touch no interface run.
void makeNamespace()
{
    // The mount namespace is needed beside the network one: the mounts below are made private
    // first, so that the new /sys does not spread to the rest of the system.
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        namespaceProblem = QStringLiteral("no network namespace (needs CAP_NET_ADMIN): %1").arg(qt_error_string(errno));
        return;
    }
    // A private /sys of this namespace, so /sys/class/net lists its interfaces.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0) {
        namespaceProblem = QStringLiteral("cannot mount sysfs in the namespace: %1").arg(qt_error_string(errno));
        return;
    }
    namespaceProblem.clear();
}

// Internet checksum over big-endian 16-bit words. The words 0xffff and 0x0002 add up to 0x10001,
// fold to 0x0002 and give 0xfffd. A last odd byte would be left out; IP headers have an even
// length.
quint16 ipChecksum(const QByteArray &header)
{
    quint32 sum = 0;
    for (int i = 0; i + 1 < header.size(); i += 2)
        sum += quint32(quint8(header[i]) << 8 | quint8(header[i + 1]));
    // One fold can carry again: 0x1ffff becomes 0x10000 and then 0x0001, hence the loop.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return quint16(~sum);
}

// High byte first: 0x0806 gives the bytes 08 06. Bits above the lower 16 are dropped.
QByteArray be16(int v)
{
    return QByteArray(1, char(v >> 8)) + QByteArray(1, char(v & 0xff));
}

// The PLC's side: answers the PC's ARP for 10.9.0.7 and UDP to port 9999.
QList<QByteArray> plcAnswers(const QByteArray &frame)
{
    // 42 bytes is the Ethernet header of 14 plus 28 of ARP, or plus 20 of IP and 8 of UDP, so the
    // fixed offsets used below stay inside the frame.
    if (frame.size() < 42 || frame.mid(6, 6) != PcMac)
        return {};
    const int type = quint8(frame[12]) << 8 | quint8(frame[13]);
    // In an ARP frame the target address starts at byte 38, and byte 21 is the low byte of the
    // operation, where 1 is a request.
    if (type == 0x0806 && frame.mid(38, 4) == PlcIp && frame[21] == 1) {
        QByteArray r = PcMac + PlcMac + be16(0x0806) + be16(1) + be16(0x0800);
        r += char(6);
        r += char(4);
        r += be16(2) + PlcMac + PlcIp + PcMac + PcIp;
        return { r };
    }
    // Byte 23 is the IP protocol, 17 for UDP, and the destination address starts at byte 30.
    if (type == 0x0800 && frame[23] == 17 && frame.mid(30, 4) == PlcIp) {
        // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20, so UDP starts at byte 34.
        const int ihl = (frame[14] & 0x0f) * 4;
        const QByteArray udp = frame.mid(14 + ihl);
        const int sport = quint8(udp[0]) << 8 | quint8(udp[1]);
        const QByteArray payload = "pong:" + udp.mid(8);
        // The total length covers both headers and the payload. For "pong:ping" that is 20 + 8 + 9
        // = 37.
        QByteArray ip = QByteArray::fromHex("4500") + be16(20 + 8 + payload.size()) + be16(1) + be16(0);
        ip += char(64);
        ip += char(17);
        // The checksum is computed with its own field at zero and then written into bytes 10 and
        // 11.
        ip += be16(0) + PlcIp + PcIp;
        const quint16 c = ipChecksum(ip);
        ip[10] = char(c >> 8);
        ip[11] = char(c & 0xff);
        // The answer goes back to the port the request came from. A UDP checksum of zero means
        // "not computed" in IPv4, so the PC's stack accepts it.
        const QByteArray u = be16(9999) + be16(sport) + be16(8 + payload.size()) + be16(0) + payload;
        return { PcMac + PlcMac + be16(0x0800) + ip + u };
    }
    return {};
}

// Returns what the ip command printed. Its success is not reported, so callers judge by the text
// or by the state of the interface.
QString ip(const QStringList &args)
{
    QString out;
    TapAdapter::runIp(args, &out);
    return out;
}
} // namespace

class TestPCapOperator : public QObject
{
    Q_OBJECT

    QByteArray frame(const QByteArray &dst, const QByteArray &src, int type)
    {
        // 14 bytes of header and 46 of padding make 60, the smallest Ethernet frame without its
        // check sequence.
        return dst + src + be16(type) + QByteArray(46, '\0');
    }

private slots:
    void initTestCase()
    {
        TestSupport::Fixture::useSettings("tst_pcapoperator");
    }

    // Before any address is given the panel's MAC is all zero.
    void relayRules_data()
    {
        QTest::addColumn<QByteArray>("dst");
        QTest::addColumn<QByteArray>("src");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("relayed");
        const QByteArray zero(6, '\0');
        const QByteArray other = QByteArray::fromHex("0a0b0c0d0e0f");
        const QByteArray bcast(6, '\xff');
        QTest::newRow("arp from zero") << bcast << zero << 0x0806 << true;
        QTest::newRow("ipv4 from other") << bcast << other << 0x0800 << false;
        QTest::newRow("rarp from other") << bcast << other << 0x8035 << false;
        QTest::newRow("ipv6 from other") << bcast << other << 0x86dd << true;
        QTest::newRow("lldp from other") << bcast << other << 0x88cc << true;
        // The source is the panel's own address here, but so is the destination, and such a frame
        // is not relayed.
        QTest::newRow("to the panel") << zero << zero << 0x0800 << false;
    }
    // Has to run before a case that sets a valid address, because the rows take the zero MAC as
    // the panel's.
    void relayRules()
    {
        QFETCH(QByteArray, dst);
        QFETCH(QByteArray, src);
        QFETCH(int, type);
        QFETCH(bool, relayed);
        PCapOperator *op = PCapOperator::instance();
        QSignalSpy spy(op, &PCapOperator::sendRcv);
        const QByteArray f = frame(dst, src, type);
        op->relayFrame(reinterpret_cast<const unsigned char *>(f.constData()), f.size());
        QCOMPARE(spy.count(), relayed ? 1 : 0);
        if (relayed)
            QCOMPARE(spy.at(0).at(0).toByteArray(), "PCP#" + f + "END#");
    }

    void badAddressesChangeNothing_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("address");
        // Except in the last row one of the two values is well formed, so a good MAC must not be
        // taken over when its address is refused, nor the reverse.
        QTest::newRow("three parts") << "00:1a:2b:3c:4d:5e" << "192.168.1";
        QTest::newRow("dashes") << "00-1a-2b-3c-4d-5e" << "192.168.1.7";
        QTest::newRow("long part") << "100:1a:2b:3c:4d:5e" << "192.168.1.7";
        QTest::newRow("option text") << "00:1a:2b:3c:4d:5e" << "192.168.1.7 dev lo";
        QTest::newRow("broadcast") << "00:1a:2b:3c:4d:5e" << "192.168.1.255";
        // The number of separators is right here, so counting the parts is not enough to refuse
        // it.
        QTest::newRow("empty parts") << ":::::" << "...";
    }
    void badAddressesChangeNothing()
    {
        QFETCH(QString, mac);
        QFETCH(QString, address);
        PCapOperator *op = PCapOperator::instance();
        const QString before = op->hostAddress();
        const auto macBefore = op->panelMac();
        op->regedit(mac, address);
        QCOMPARE(op->hostAddress(), before);
        QVERIFY(op->panelMac() == macBefore);
    }

    void checksum()
    {
        QCOMPARE(PCapOperator::checksum(nullptr, 0), -1);
        // A header with its checksum field zero: the routine's value, swapped back, is the field.
        QByteArray h = QByteArray::fromHex("450000280001000040110000") + PlcIp + PcIp;
        const int c = PCapOperator::checksum(reinterpret_cast<const unsigned char *>(h.constData()), h.size());
        // The header words add up to 0x9967 without a carry, so the field is 0x6698.
        QCOMPARE(quint16(c), ipChecksum(h));
    }

    // A frame from the PC's stack reaches the peer and the peer's answer comes back.
    void roundTripInNamespace()
    {
        if (!namespaceProblem.isEmpty())
            OSTREL_MISSING_PRIVILEGE(qPrintable(namespaceProblem));
        // Loopback is down in a new network namespace, and the socket to the peer runs over it.
        ip({ "link", "set", "lo", "up" });
        PCapOperator *op = PCapOperator::instance();
        op->regedit("02:aa:bb:cc:dd:01", "10.9.0.20");
        QCOMPARE(op->hostAddress(), QString("10.9.0.20"));
        QCOMPARE(op->broadcastAddress(), QString("10.9.0.255"));
        QCOMPARE(op->deviceName(), QString("ostreltap0"));
        QVERIFY(TapAdapter::tapInterfaces().contains("ostreltap0"));
        const QString addr = ip({ "-o", "addr", "show", "dev", "ostreltap0" });
        QVERIFY2(addr.contains("10.9.0.20/24"), qPrintable(addr));
        QVERIFY(ip({ "link", "show", "dev", "ostreltap0" }).contains("02:aa:bb:cc:dd:01"));
        QVERIFY(!ip({ "route", "show" }).contains("default"));

        QCOMPARE(op->initPcap(), 1);
        op->setBRun(true);
        QVERIFY(op->getBRun());

        PassThroughPeer panel(PassThroughPeer::TunnelSlot);
        panel.setFrameResponder(plcAnswers);
        QVERIFY(panel.listen(QHostAddress::LocalHost));
        QTcpSocket tunnel;
        tunnel.connectToHost(QHostAddress::LocalHost, panel.port());
        QVERIFY(tunnel.waitForConnected(3000));
        connect(op, &PCapOperator::sendRcv, &tunnel, [&tunnel](const QByteArray &m) { tunnel.write(m); });
        // Kept across reads, since a TCP read can end in the middle of a frame.
        PassThroughCodec::FrameAssembler assembler;
        connect(&tunnel, &QTcpSocket::readyRead, &tunnel, [&] {
            for (const QByteArray &f : assembler.feed(tunnel.readAll()))
                op->sendPacket(reinterpret_cast<const unsigned char *>(f.constData()), f.size());
        });

        QUdpSocket pc;
        QVERIFY(pc.bind(QHostAddress("10.9.0.20"), 0));
        // The stack has to learn the peer's MAC before it can send this, so both the ARP and the
        // UDP branch of plcAnswers() are used.
        pc.writeDatagram("ping", QHostAddress("10.9.0.7"), 9999);
        QTRY_VERIFY_WITH_TIMEOUT(pc.hasPendingDatagrams(), 5000);
        QHostAddress from;
        QByteArray got(64, '\0');
        got.resize(int(pc.readDatagram(got.data(), got.size(), &from)));
        QCOMPARE(got, QByteArray("pong:ping"));
        QCOMPARE(from, QHostAddress("10.9.0.7"));
        QVERIFY(!panel.recordsOf("PCP").isEmpty());

        // A frame too big for the interface is refused with a warning, once.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not taken"));
        const QByteArray huge(70000, 'x');
        op->sendPacket(reinterpret_cast<const unsigned char *>(huge.constData()), huge.size());

        // Restarting waits for the running capture; stopping ends the thread.
        op->setBRun(true);
        QVERIFY(op->isRunning());
        op->setBRun(false);
        // setBRun(false) need not have ended the thread when it returns, so its end is awaited.
        QTRY_VERIFY_WITH_TIMEOUT(!op->isRunning(), 10000);
        op->sendPacket(reinterpret_cast<const unsigned char *>(got.constData()), got.size());
    }

    // A capture whose interface is gone retries about once a second, with one
    // log line for the whole streak, and picks the interface up again.
    void reopenRetries()
    {
        if (!namespaceProblem.isEmpty())
            OSTREL_MISSING_PRIVILEGE(qPrintable(namespaceProblem));
        PCapOperator *op = PCapOperator::instance();
        // The name comes from the round trip case, which created the interface.
        QCOMPARE(op->deviceName(), QString("ostreltap0"));
        ip({ "link", "del", "ostreltap0" });
        QVERIFY(!TapAdapter::interfaceExists("ostreltap0"));
        auto capture = std::make_unique<TestSupport::LogCapture>();
        op->setBRun(true);
        // Long enough for more than one attempt, so a single log line shows that the repeats stay
        // quiet.
        QTest::qWait(1500);
        QCOMPARE(capture->lines().filter("adhandle == null").size(), 1);
        // Not made behind our back by the attach attempts.
        QVERIFY(!TapAdapter::interfaceExists("ostreltap0"));
        ip({ "tuntap", "add", "dev", "ostreltap0", "mode", "tap" });
        ip({ "link", "set", "dev", "ostreltap0", "up" });
        // A tap interface has no carrier until a process attaches to it, so the flag going away
        // shows that the capture has opened it again.
        QTRY_VERIFY_WITH_TIMEOUT(!ip({ "link", "show", "dev", "ostreltap0" }).contains("NO-CARRIER"), 15000);
        op->setBRun(false);
        QTRY_VERIFY_WITH_TIMEOUT(!op->isRunning(), 10000);
        const QStringList captured = capture->lines();
        capture.reset();
        QCOMPARE(captured.filter("adhandle == null").size(), 1);
    }

    void backendRoutesInNamespace()
    {
        if (!namespaceProblem.isEmpty())
            OSTREL_MISSING_PRIVILEGE(qPrintable(namespaceProblem));
        PCapOperator::setVariant(PCapOperator::Backend);
        PCapOperator *op = PCapOperator::instance();
        QSignalSpy message(op, &PCapOperator::message);
        TestSupport::LogCapture log;
        op->regedit("02:aa:bb:cc:dd:02", "10.9.1.20");
        QCOMPARE(message.count(), 1);
        QCOMPARE(message.at(0).at(0).toString(), QString("3"));
        QVERIFY(op->lastRegeditSucceeded());
        QVERIFY(op->getRoutesAdded());
        QString routes = ip({ "route", "show" });
        for (const char *dst : { "10.9.1.0/24 via 10.9.1.234", "10.9.1.234 via 10.9.1.234", "10.9.1.255 via 10.9.1.234",
                                 "255.255.255.255 via 10.9.1.234" })
            QVERIFY2(routes.contains(dst), qPrintable(routes));
        // 234.0.0.0 mask 240.0.0.0 is no network: left out, said once.
        QVERIFY2(!routes.contains("224.0.0.0/4") && !routes.contains("234.0.0.0"), qPrintable(routes));
        QVERIFY(!routes.contains("default"));
        QCOMPARE(op->addedRoutes().size(), 4);

        // A second address first takes the first one's routes away.
        op->regedit("02:aa:bb:cc:dd:02", "10.9.2.20");
        QCOMPARE(message.count(), 2);
        QCOMPARE(message.at(1).at(0).toString(), QString("3"));
        routes = ip({ "route", "show" });
        // The old routes checked above each name this gateway, so one search covers them.
        QVERIFY2(!routes.contains("10.9.1.234"), qPrintable(routes));
        QVERIFY2(routes.contains("10.9.2.0/24 via 10.9.2.234"), qPrintable(routes));
        // The log covers both regedit() calls, so the remark must not be repeated for the second
        // address.
        QCOMPARE(log.lines().filter("234.0.0.0 mask 240.0.0.0").size(), 1);

        QVERIFY(op->deleteRoutes());
        QVERIFY(!op->getRoutesAdded());
        QVERIFY(!ip({ "route", "show" }).contains("10.9.2.234"));
        QVERIFY(ip({ "link", "show", "dev", op->deviceName() }).contains("state DOWN"));
        // With no routes left to remove, a further call still succeeds.
        QVERIFY(op->deleteRoutes());

        // A bad address changes nothing and says so; no "3".
        op->regedit("02:aa:bb:cc:dd:02", "10.9.2.255");
        QCOMPARE(message.count(), 3);
        QVERIFY(message.at(2).at(0).toString() != QLatin1String("3"));
        QVERIFY(!op->lastRegeditSucceeded());
        QVERIFY(!op->getRoutesAdded());
        PCapOperator::setVariant(PCapOperator::MainProgram);
    }
};

int main(int argc, char **argv)
{
    // Comes before QApplication, which is why QTEST_MAIN is not used here.
    makeNamespace();
    QApplication app(argc, argv);
    TestPCapOperator test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pcapoperator.moc"
