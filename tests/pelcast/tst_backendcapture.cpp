/*
 * Sends a UDP datagram through the capture relay to a simulated PLC and waits for the echo, then
 * tries the ways in which the relay must refuse to start. main() enters the new namespaces first,
 * and initTestCase() builds the one window that all tests share. init() gives each test a new
 * peer, which reports a MAC and an IP address and hands captured frames to plcAnswers(). Tests run
 * in the order they are declared, and readdressRefused() needs the TAP interface to exist already.
 * cleanup() closes the channel before the peer goes away.
 */
#include "backendrig.h"
#include "capabilities.h"

#include "apps/pelcast/backendtunnel.h"
#include "platform/tapadapter.h"
#include "plcchannel/pcapoperator.h"
#include "tests/support/passthroughpeer.h"

#include "apps/pelcast/backendform.h"
#include "tests/support/requiredtools.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QUdpSocket>

#include <sched.h>
#include <sys/mount.h>

// The capture channel in a network namespace of the test's own (made in
// main()): the panel reports its addresses, the TAP interface takes them, and
// a datagram from the PC's stack reaches the PLC address behind the peer and
// comes back.
namespace {
const TestSupport::Fixture fixture;
// Empty means the namespace is ready. It starts with a text so that initTestCase() can't mistake a
// namespace that was never made for a usable one.
QString namespaceProblem = QStringLiteral("not tried");

// PcMac and PcIp must equal the report set in init(): plcAnswers() ignores frames from another MAC
// and addresses its replies to these two.
const QByteArray PcMac = QByteArray::fromHex("02aabbccdd01");
const QByteArray PlcMac = QByteArray::fromHex("020000000007");
const QByteArray PcIp = QByteArray::fromHex("0a090014");  // 10.9.0.20
const QByteArray PlcIp = QByteArray::fromHex("0a090007"); // 10.9.0.7

// The result of runIp() is dropped, so callers judge only by the text that comes back.
QString ip(const QStringList &args)
{
    QString out;
    TapAdapter::runIp(args, &out);
    return out;
}

void makeNamespace()
{
    // unshare() moves only the calling thread, and threads started later inherit its namespaces.
    // The mount namespace is needed as well, for the sysfs mount below.
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        namespaceProblem = QStringLiteral("no network namespace (needs CAP_NET_ADMIN): %1").arg(qt_error_string(errno));
        return;
    }
    // Making the mounts private first keeps the new sysfs from spreading to the host. The fresh
    // mount is needed because sysfs lists the interfaces of the network namespace it was mounted
    // in; the old /sys would still show the host's.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0) {
        namespaceProblem = QStringLiteral("cannot mount sysfs in the namespace: %1").arg(qt_error_string(errno));
        return;
    }
    namespaceProblem.clear();
}

// Internet checksum: the one's complement of the sum of 16-bit words. For the 37-byte "pong:ping"
// reply the header words add up to 0x9964, so the result is 0x669b.
quint16 ipChecksum(const QByteArray &header)
{
    quint32 sum = 0;
    for (int i = 0; i + 1 < header.size(); i += 2)
        sum += quint32(quint8(header[i]) << 8 | quint8(header[i + 1]));
    // Adds the carries back into the low 16 bits: 0x1fffe becomes 0xfffe + 1 = 0xffff. It loops
    // because that addition can carry again.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return quint16(~sum);
}

// Network byte order, high byte first: 9999 is 0x270f and becomes 27 0f.
QByteArray be16(int v)
{
    return QByteArray(1, char(v >> 8)) + QByteArray(1, char(v & 0xff));
}

// The PLC's side: answers the PC's ARP for 10.9.0.7 and echoes UDP to port 9999.
QList<QByteArray> plcAnswers(const QByteArray &frame)
{
    // 42 bytes is an Ethernet header with an ARP body (14 + 28), and also one with the shortest
    // IPv4 and UDP headers (14 + 20 + 8), so the fixed offsets below stay inside the frame.
    if (frame.size() < 42 || frame.mid(6, 6) != PcMac)
        return {};
    const int type = quint8(frame[12]) << 8 | quint8(frame[13]);
    // Byte 21 is the low byte of the ARP operation, where 1 is a request; bytes 38 to 41 are the
    // address being asked for.
    if (type == 0x0806 && frame.mid(38, 4) == PlcIp && frame[21] == 1) {
        QByteArray r = PcMac + PlcMac + be16(0x0806) + be16(1) + be16(0x0800);
        r += char(6);
        r += char(4);
        // Operation 2 is a reply: the PLC is now the sender and the PC the target.
        r += be16(2) + PlcMac + PlcIp + PcMac + PcIp;
        return { r };
    }
    // Byte 23 is the IP protocol, 17 for UDP, and the destination address starts at byte 30.
    if (type == 0x0800 && frame[23] == 17 && frame.mid(30, 4) == PlcIp) {
        // The low half of the first IP byte counts 32-bit words: 0x45 gives 5 * 4 = 20, so UDP
        // starts at byte 34.
        const int ihl = (frame[14] & 0x0f) * 4;
        const QByteArray udp = frame.mid(14 + ihl);
        const int sport = quint8(udp[0]) << 8 | quint8(udp[1]);
        const QByteArray payload = "pong:" + udp.mid(8);
        QByteArray h = QByteArray::fromHex("4500") + be16(20 + 8 + payload.size()) + be16(1) + be16(0);
        h += char(64);
        h += char(17);
        // The checksum field must be zero while the sum is taken; bytes 10 and 11 are filled in
        // afterwards.
        h += be16(0) + PlcIp + PcIp;
        const quint16 c = ipChecksum(h);
        h[10] = char(c >> 8);
        h[11] = char(c & 0xff);
        // The ports are swapped so that the reply reaches the asking socket. A zero UDP checksum
        // means "not computed" in IPv4.
        const QByteArray u = be16(9999) + be16(sport) + be16(8 + payload.size()) + be16(0) + payload;
        return { PcMac + PlcMac + be16(0x0800) + h + u };
    }
    return {};
}
} // namespace

using Pelcast::PLCDownloadAssistant;
using State = Pelcast::PLCDownloadPassThrough::State;

class TestBackendCapture : public QObject
{
    Q_OBJECT
    PLCDownloadAssistant *window = nullptr;
    PassThroughPeer *slot = nullptr;

    Pelcast::Ui::PLCDownloadAssistant *ui() { return window->form(); }

private slots:
    void initTestCase()
    {
        if (!namespaceProblem.isEmpty())
            OSTREL_MISSING_PRIVILEGE(qPrintable(namespaceProblem));
        TestSupport::Fixture::useSettings("tst_backendcapture");
        // Loopback is down in a new network namespace, and the peer listens on a loopback address.
        ip({ "link", "set", "dev", "lo", "up" });
        PCapOperator::setVariant(PCapOperator::Backend);
        TunnelKit::setConfigDirectory(fixture.programFolder());
        QVERIFY(BackendRig::writeTunnelConfig(fixture.programFolder(), "PCAP1=127.0.0.44\n"));
        window = new PLCDownloadAssistant;
        window->setWaits(BackendRig::shortWindowWaits());
        window->setChannelWaits(BackendRig::shortChannelWaits());
        window->show();
        window->setSnText("PCAP1");
        ui()->comboBox_pcap->setCurrentIndex(0);
        QCOMPARE(ui()->comboBox_pcap->currentText(), QString("eth0"));
    }
    // The address is the one that the tunnel configuration gives for PCAP1, so the window's
    // channel ends at this peer.
    void init()
    {
        slot = new PassThroughPeer(PassThroughPeer::TunnelSlot, this);
        QVERIFY(slot->listen(QHostAddress("127.0.0.44"), 7540));
        slot->setCaptureReplies({ "PCPMACIP#02:aa:bb:cc:dd:01#10.9.0.20" });
        slot->setFrameResponder(plcAnswers);
    }
    void cleanup()
    {
        // Restored first, because readdressRefused() may have stopped at a failed check while the
        // capability was off. The relay must then have stopped before its peer is deleted.
        Caps::setNetAdmin(true);
        ui()->pushButtonDisConnectChannel->click();
        QTRY_VERIFY(!PCapOperator::instance()->isRunning());
        delete slot;
        slot = nullptr;
    }

    void datagramTravels()
    {
        ui()->pushButtonCreateChannel->click();
        QTRY_COMPARE_WITH_TIMEOUT(slot->recordsOf("COM"), QList<QByteArray>() << "PCAP#eth0", 5000);
        QTRY_COMPARE_WITH_TIMEOUT(ui()->labelTip->text(), QString("  请移步到PLC上位操作对应的PLC"), 8000);
        QTRY_VERIFY_WITH_TIMEOUT(PCapOperator::instance()->getBRun(), 15000);
        QCOMPARE(window->channel()->state(), State::HmiReady);
        const QString dev = PCapOperator::instance()->deviceName();
        const QString shown = ip({ "addr", "show", "dev", dev });
        QVERIFY2(shown.contains("inet 10.9.0.20/24") && shown.contains("02:aa:bb:cc:dd:01"), qPrintable(shown));
        QVERIFY(PCapOperator::instance()->getRoutesAdded());

        QUdpSocket pc;
        QVERIFY(pc.bind(QHostAddress("10.9.0.20"), 0));
        QByteArray answer;
        // UDP doesn't resend, so the ping is repeated up to 20 times with 300 ms for each answer,
        // about 6 seconds in all.
        for (int attempt = 0; attempt < 20 && answer.isEmpty(); ++attempt) {
            pc.writeDatagram("ping", QHostAddress("10.9.0.7"), 9999);
            QElapsedTimer t;
            t.start();
            // qWait() keeps the event loop running; a blocking wait would stop the objects of this
            // thread that carry the datagram.
            while (t.elapsed() < 300 && !pc.hasPendingDatagrams())
                QTest::qWait(10);
            while (pc.hasPendingDatagrams()) {
                QByteArray d(int(pc.pendingDatagramSize()), '\0');
                pc.readDatagram(d.data(), d.size());
                answer = d;
            }
        }
        QCOMPARE(answer, QByteArray("pong:ping"));
        // Shows that frames went by way of the peer and were not answered locally.
        QVERIFY(!slot->recordsOf("PCP").isEmpty());

        // A second report while the relay runs changes nothing.
        TestSupport::LogCapture log;
        slot->send("PCPMACIP#02:aa:bb:cc:dd:09#10.9.5.20");
        QTRY_VERIFY(log.contains("PCapOperator is runnig"));

        ui()->pushButtonDisConnectChannel->click();
        QTRY_VERIFY(!PCapOperator::instance()->getBRun());
        QVERIFY(!PCapOperator::instance()->getRoutesAdded());
        QVERIFY(!ip({ "route", "show" }).contains("10.9.0.234"));
    }

    // Without CAP_NET_ADMIN re-addressing fails: a tip says why, no "3", no capture.
    void readdressRefused()
    {
        // The interface must be there beforehand, so that what fails is giving it an address and
        // not creating it.
        QVERIFY(TapAdapter::interfaceExists(PCapOperator::instance()->deviceName()));
        QVERIFY(Caps::setNetAdmin(false));
        ui()->pushButtonCreateChannel->click();
        QTRY_VERIFY_WITH_TIMEOUT(ui()->labelTip->text().contains("CAP_NET_ADMIN"), 8000);
        QVERIFY(Caps::setNetAdmin(true));
        QVERIFY(!PCapOperator::instance()->getBRun());
        // The button offers to create a channel again, so the user can retry after the refusal.
        QCOMPARE(ui()->pushButtonCreateChannel->text(), QString("创建下载通道"));
    }

    // Each row cuts short one of the two fields, and the tip must quote that field as it was
    // received.
    void shortAddresses_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<QString>("tip");
        QTest::newRow("short MAC") << QByteArray("PCPMACIP#02:aa:b#10.9.0.20") << "HMI macAddr == 02:aa:b, please try again";
        QTest::newRow("short IP") << QByteArray("PCPMACIP#02:aa:bb:cc:dd:01#10.9.0") << "HMI ipAddr == 10.9.0, please try again";
    }
    void shortAddresses()
    {
        QFETCH(QByteArray, report);
        QFETCH(QString, tip);
        // Replaces the good report from init(), and has to do so before the click that makes the
        // channel ask for it.
        slot->setCaptureReplies({ report });
        ui()->pushButtonCreateChannel->click();
        QTRY_COMPARE_WITH_TIMEOUT(ui()->labelTip->text(), tip, 5000);
        QVERIFY(!PCapOperator::instance()->getBRun());
    }
};

// Written out in place of QTEST_MAIN, because the namespace has to be entered before QApplication
// can start threads or open connections.
int main(int argc, char **argv)
{
    makeNamespace();
    QApplication app(argc, argv);
    TestBackendCapture test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_backendcapture.moc"
