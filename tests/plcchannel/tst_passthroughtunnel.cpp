#include "channelrig.h"
#include "cloud/clientrequest.h"
#include "core/ostrelconfiguremanager.h"
#include "devices/devicemanager.h"
#include "tests/support/cloudserver.h"
#include "tunnel/vnctunnelconnect.h"
#include "platform/tunnelkit.h"
#include "tests/support/guitest.h"
#include "tests/support/modbusrtuslave.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSignalSpy>

#include <memory>

// Pass-through mode over a real tunnel mapping: the PLC tool stand-in (a
// libmodbus RTU master) on COM30 reaches the RTU slave behind the panel's
// pass-through service. Binds 127.0.0.1:7540; the panel answers on 127.0.0.33.
namespace {
const TestSupport::Fixture fixture;
}

class TestPassThroughTunnel : public QObject
{
    Q_OBJECT
    QTemporaryDir folder;
    QTemporaryDir runtime;
    // Holds the tunnel configuration for the whole run, so it has to live as long as the test
    // object.
    QTemporaryDir tunnelDir;
    PassThroughPeer *relay = nullptr;
    PassThroughPeer *slot = nullptr;
    PLCDownloadPassThrough *channel = nullptr;
    // Shared with the slot's responder through this, so a case can read the slave's registers
    // after the tool has finished.
    ModbusRtuSlave plc { 1 };

    // Brings a channel up in two stages: first the relay side reports HmiReady, then the slot sees
    // one client, which shows that the tunnel mapping carries a connection. Peer options such as
    // merge and split are set before this call.
    void openChannel(const QString &sn)
    {
        channel = new PLCDownloadPassThrough(sn, QStringLiteral("tok"), this);
        channel->setWaits(ChannelRig::shortWaits());
        connect(channel, &PLCDownloadPassThrough::closeChannal, channel, &PLCDownloadPassThrough::disconnectDevice);
        // The PLC type is the third '#' field of the link information: "a#b#c" gives "c", and a
        // text with fewer fields gives an empty type.
        connect(channel, &PLCDownloadPassThrough::comInfo, channel,
                [this](const QString &info) { channel->setPlcType(info.split('#').value(2)); });
        channel->setBTunnelCheck(true);
        channel->setChannelKind(0);
        channel->setLowerPortNumber(1);
        QVERIFY(channel->connectDevice());
        QTRY_COMPARE_WITH_TIMEOUT(channel->state(), PLCDownloadPassThrough::HmiReady, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(slot->clientCount(), 1, 15000);
    }

    // Returns the tool's exit code, -1 if it did not start, or -2 if it was still running after 15
    // seconds. In the last case the QProcess destructor kills it. Output and errors are merged so
    // that a failed check can print both.
    int runTool(int count, QByteArray *output)
    {
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(PLCTOOL_STANDIN, { VirtualSerial::portPath("COM30"), "1", QString::number(count) });
        if (!tool.waitForStarted(3000))
            return -1;
        QSignalSpy finished(&tool, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
        // The wait runs the event loop. The channel and both peers live in this process and need
        // that loop to serve the tool; a blocking waitForFinished() would starve them.
        finished.wait(15000);
        *output = tool.readAll();
        return tool.state() == QProcess::NotRunning ? tool.exitCode() : -2;
    }

private slots:
    void initTestCase()
    {
        TestSupport::Fixture::useSettings("tst_passthroughtunnel");
        QVERIFY(ChannelRig::prepareFolder(folder, runtime));
        TunnelKit::setConfigDirectory(tunnelDir.path());
        QFile cfg(tunnelDir.filePath("demoTunnel.cfg"));
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        // Both serial numbers map to the same address, so one slot can play either panel. The
        // .invalid name is reserved and does not resolve. The text reaches the disk when cfg is
        // destroyed at the end of this function, before the first case runs.
        cfg.write("[client]\nserver=tunnel.invalid:7781\nsysinfo=(Type){0}(DevID){}(MaxPeer){32}\n[peers]\n"
                  "VL003=127.0.0.33\nHMIQX3=127.0.0.33\n");
    }
    void init()
    {
        ChannelRig::script(folder.path(), "reset");
        VNCTunnelConnect::getInstance()->StopTunnel();
        relay = new PassThroughPeer(PassThroughPeer::RelayServer, this);
        QVERIFY(relay->listen(QHostAddress::LocalHost));
        // The relay is already listening here, so the channel is pointed at a bound peer.
        ChannelRig::pointAtRelay(*relay);
        slot = new PassThroughPeer(PassThroughPeer::TunnelSlot, this);
        // Address and port are fixed, because the tunnel configuration maps the serial numbers to
        // this address.
        QVERIFY(slot->listen(QHostAddress("127.0.0.33"), 7540));
        // A new slave per row keeps register values and bad frame counts of an earlier row out of
        // the checks. The responder reads the member through this, so it sees the replacement.
        plc = ModbusRtuSlave(1);
        slot->setPlcResponder([this](const QByteArray &bytes) { return plc.feed(bytes); });
    }
    // Also runs after a failed case. The channel goes first, while the peers it is connected to
    // still exist, and the pointers are cleared so that a case that creates no channel deletes a
    // null pointer.
    void cleanup()
    {
        delete channel;
        channel = nullptr;
        delete relay;
        delete slot;
        relay = slot = nullptr;
        VNCTunnelConnect::getInstance()->StopTunnel();
        VirtualSerial::deleteAll();
    }

    void modbusToolReachesPlc_data()
    {
        QTest::addColumn<QString>("sn");
        QTest::addColumn<bool>("merge");
        QTest::addColumn<int>("split");
        QTest::newRow("tagged") << "VL003" << false << 0;
        QTest::newRow("tagged, answers merged") << "VL003" << true << 0;
        QTest::newRow("tagged, answers cut in 3") << "VL003" << false << 3;
        QTest::newRow("untagged QX") << "HMIQX3" << false << 0;
    }
    void modbusToolReachesPlc()
    {
        QFETCH(QString, sn);
        QFETCH(bool, merge);
        QFETCH(int, split);
        if (sn.contains("QX")) {
            // A "QX" panel's pass-through service listens on 12345.
            delete slot;
            // The slot from init() listens on 7540, so it is replaced by one on the other port.
            // The responder belonged to the old object and has to be set again.
            slot = new PassThroughPeer(PassThroughPeer::TunnelSlot, this);
            QVERIFY(slot->listen(QHostAddress("127.0.0.33"), 12345));
            slot->setPlcResponder([this](const QByteArray &bytes) { return plc.feed(bytes); });
        }
        slot->setUntaggedAnswers(sn.contains("QX"));
        slot->setMerge(merge);
        slot->setSplit(split);
        openChannel(sn);
        if (!sn.contains("QX"))
            QCOMPARE(ChannelRig::lastType(folder.path()), QByteArray("1_station-1"));
        QByteArray out;
        const int rc = runTool(10, &out);
        QVERIFY2(rc == 0, out.constData());
        QCOMPARE(out.trimmed(), QByteArray("ok 10"));
        // The register is read from the slave itself, so the result does not rest on the tool's
        // own "ok" line alone.
        QCOMPARE(plc.reg(9), quint16(100 + 63));
        QCOMPARE(plc.badFrames(), 0);
        // With the tunnel in use no PLC data may take the relay. The slot's records then tell the
        // framing: "PLC" for tagged traffic, "raw" for untagged.
        QVERIFY(relay->recordsOf("PLC").isEmpty());
        if (sn.contains("QX"))
            QVERIFY(slot->recordsOf("PLC").isEmpty());
        else
            QVERIFY(slot->recordsOf("raw").isEmpty());
    }

    // The device service tells the panel's firmware: one ending above 16
    // takes the tool's bytes as "PLC#VL01" frames (length in four hex digits),
    // one at 16 or below as plain "PLC#" chunks. Either way the tool on COM30
    // gets every register answer of the RTU slave behind the tunnel slot.
    void firmwareChoosesFraming_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<bool>("vl01");
        QTest::addColumn<bool>("merge");
        QTest::newRow("V1.0.17: PLC#VL01") << "V1.0.17" << true << false;
        QTest::newRow("V1.0.20: PLC#VL01, answers merged") << "V1.0.20" << true << true;
        QTest::newRow("V1.0.16: PLC#") << "V1.0.16" << false << false;
    }
    // A local cloud server supplies the firmware version, DeviceManager fetches it, and the
    // channel is created once the version has arrived. The steps of openChannel() are repeated
    // here because the version check and the clearing of the device list come between creating and
    // connecting.
    void firmwareChoosesFraming()
    {
        QFETCH(QString, firmware);
        QFETCH(bool, vl01);
        QFETCH(bool, merge);
        CloudServer cloud;
        QVERIFY(cloud.listen());
        OstrelConfigureManager::instance()->setApiMode(2);
        ClientRequest::setHostName(cloud.baseUrl());
        ClientRequest::setToken("tok");
        cloud.setDefaultHandler([](const CloudRequest &) { return CloudReply::ok2(); });
        cloud.setHandler("inter/listDevice", [firmware](const CloudRequest &r) {
            QJsonArray list;
            // Page 0, or a request without a page, gets the one device. Later pages are empty, so
            // a client that reads page by page comes to an end.
            if (r.fields.value("page").toInt() == 0)
                list.append(QJsonObject{{"sn", "VL003"}, {"name", "Line 3"}, {"status", 1}, {"bindStatus", 1},
                                        {"firmwareVersion", firmware}});
            return CloudReply::ok2(QJsonObject{{"list", list}});
        });
        DeviceManager::instance()->startMonitor(15000);
        QTRY_COMPARE_WITH_TIMEOUT(DeviceManager::instance()->devices().value("VL003").firmwareVersion(), firmware,
                                  5000);
        slot->setMerge(merge);

        channel = new PLCDownloadPassThrough(QStringLiteral("VL003"), QStringLiteral("tok"), this);
        channel->setSn(QStringLiteral("VL003"));
        QCOMPARE(channel->isHighVersion(), vl01);
        // The list is emptied before the channel connects, yet the framing checked below still
        // follows the version, so the channel must not depend on the list from here on.
        DeviceManager::instance()->stop();
        DeviceManager::instance()->clearDevices();
        channel->setWaits(ChannelRig::shortWaits());
        connect(channel, &PLCDownloadPassThrough::comInfo, channel,
                [this](const QString &info) { channel->setPlcType(info.split('#').value(2)); });
        channel->setBTunnelCheck(true);
        channel->setChannelKind(0);
        channel->setLowerPortNumber(1);
        QVERIFY(channel->connectDevice());
        QTRY_COMPARE_WITH_TIMEOUT(channel->state(), PLCDownloadPassThrough::HmiReady, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(slot->clientCount(), 1, 15000);

        QByteArray out;
        const int rc = runTool(10, &out);
        QVERIFY2(rc == 0, out.constData());
        QCOMPARE(out.trimmed(), QByteArray("ok 10"));
        QCOMPARE(plc.reg(9), quint16(100 + 63));
        QCOMPARE(plc.badFrames(), 0);
        QVERIFY(slot->recordsOf("bad").isEmpty());
        // Exactly one kind of record may appear. For V1.0.17 vl01 is true, so "VL01" records exist
        // and "PLC" records do not; for V1.0.16 it is the other way round.
        QCOMPARE(slot->recordsOf("VL01").isEmpty(), !vl01);
        QCOMPARE(slot->recordsOf("PLC").isEmpty(), vl01);
        QVERIFY(relay->recordsOf("PLC").isEmpty());
    }

    // Capture kind: frames both ways over the tunnel, the panel's addresses
    // over the relay, "COM#NULL" accepted as link information.
    void captureKind()
    {
        relay->setLinkInfo(QByteArray());
        relay->setCaptureReplies({ "COM#NULL", "PCPMACIP#02:aa:bb:cc:dd:01#10.9.0.20" });
        channel = new PLCDownloadPassThrough("VL003", "tok", this);
        channel->setWaits(ChannelRig::shortWaits());
        channel->setChannelKind(3);
        channel->setLowerPortNumber(4);
        channel->setLowerPort("PCAP#eth0");
        QSignalSpy macIp(channel, &PLCDownloadPassThrough::sendPcpMacIpAddr);
        QList<QByteArray> frames;
        // The signal hands over a bare pointer and a length, so the bytes are copied for the
        // comparison later.
        connect(channel, &PLCDownloadPassThrough::sendDatatoPcap, this,
                [&frames](unsigned char *data, int length) { frames.append(QByteArray(reinterpret_cast<char *>(data), length)); });
        QVERIFY(channel->connectDevice());
        QTRY_COMPARE_WITH_TIMEOUT(channel->state(), PLCDownloadPassThrough::HmiReady, 5000);
        QCOMPARE(relay->recordsOf("COM"), QList<QByteArray>() << "PCAP#eth0");
        QTRY_COMPARE(macIp.count(), 1);
        QCOMPARE(macIp.at(0).at(0).toString(), QString("02:aa:bb:cc:dd:01"));
        QCOMPARE(macIp.at(0).at(1).toString(), QString("10.9.0.20"));
        QTRY_COMPARE_WITH_TIMEOUT(slot->clientCount(), 1, 15000);
        // Two frames go out in one send and are cut up on the way, so one read need not hold a
        // whole frame. The receiver has to join the pieces and still deliver two payloads without
        // their "PCP#" and "END#" marks.
        slot->setSplit(5);
        slot->send("PCP#frame-aEND#PCP#frame-bEND#");
        QTRY_COMPARE(frames, (QList<QByteArray>() << "frame-a" << "frame-b"));
        channel->pcapSockeTunnelWrite("PCP#outEND#");
        QTRY_COMPARE(slot->recordsOf("PCP"), QList<QByteArray>() << "out");
    }

    // Network PLC: the mapping from 127.0.0.2:<port> reaches the PLC's own port.
    void networkPlcMapping()
    {
        QTcpServer plcPort;
        QVERIFY(plcPort.listen(QHostAddress("127.0.0.33"), 9600));
        channel = new PLCDownloadPassThrough("VL003", "tok", this);
        channel->setWaits(ChannelRig::shortWaits());
        channel->setChannelKind(2);
        channel->ensureSocket("127.0.0.1:9600", 9600, QString(), 0);
        QCOMPARE(channel->plcAddress(), QString("127.0.0.1:9600"));
        QTcpSocket tool;
        tool.connectToHost(QHostAddress("127.0.0.2"), 9600);
        QVERIFY(tool.waitForConnected(3000));
        QTRY_VERIFY_WITH_TIMEOUT(plcPort.hasPendingConnections(), 15000);
        channel->disconnectDevice();
        QTcpSocket again;
        again.connectToHost(QHostAddress("127.0.0.2"), 9600);
        // After disconnectDevice() the near end must no longer accept connections.
        QVERIFY(!again.waitForConnected(500));
    }

    // A failing tunnel connection is reopened after a pause, not at once.
    void tunnelReopenWaits()
    {
        openChannel("VL003");
        auto w = channel->waits();
        // Far longer than the 15 seconds and 300 ms this case can wait, so a second "TunnelSocket"
        // line can come only from a reopen that skipped the pause.
        w.tunnelReopen = 60000;
        channel->setWaits(w);
        // Capturing starts after the channel is up, so lines from connecting are not counted.
        auto capture = std::make_unique<TestSupport::LogCapture>();
        slot->close();
        QTRY_VERIFY_WITH_TIMEOUT(capture->lines().filter("TunnelSocket").size() >= 1, 15000);
        QTest::qWait(300);
        QCOMPARE(capture->lines().filter("TunnelSocket").size(), 1);
        capture.reset();
    }
};

QTEST_MAIN(TestPassThroughTunnel)
#include "tst_passthroughtunnel.moc"
