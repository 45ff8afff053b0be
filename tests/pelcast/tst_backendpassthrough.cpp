/*
 * Drives a pass-through channel end to end, with the test standing in for both ends: a peer object
 * plays the panel, and a file descriptor on the virtual port plays the programming tool. Each case
 * starts a fresh peer in init(), builds a channel with make(), names a serial port or a capture
 * interface, then calls connectDevice(). From there, signals, the channel's state and the peer's
 * records show what crossed. Everything is asynchronous, so checks poll with a time limit, and a
 * check that something did not happen first lets time pass.
 */
#include "backendrig.h"

#include "apps/pelcast/backendtunnel.h"
#include "plcchannel/virtualportsmanager.h"
#include "tests/support/passthroughpeer.h"
#include "tests/support/waits.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// The backend's pass-through against the pass-through peer behind a real
// tunnel mapping of 127.0.0.1:7540; the panel answers on 127.0.0.43.
namespace {
using TestSupport::StateWaitMs;
const TestSupport::Fixture fixture;

// The tool's side is COM30 whatever panel port setComName() chose. The caller owns the descriptor
// and closes it; -1 means the port could not be opened.
int openTool()
{
    return ::open(QFile::encodeName(VirtualPortsManager::portPath("COM30")).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
}

// Returns once at least want bytes are in or waitMs has run out. A time-out shows as a short
// result, and a read may bring more than want, so the caller's comparison catches both loss and
// excess.
QByteArray readTool(int fd, int want, int waitMs = 3000)
{
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (got.size() < want && t.elapsed() < waitMs) {
        // The peer and the channel are objects of this thread, so without this call their events
        // would not be handled and no bytes would reach the port.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, 10) <= 0)
            continue;
        char buf[65536];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // End of file or an error on the non-blocking descriptor adds nothing; the loop tries
        // again until the deadline.
        if (n > 0)
            got.append(buf, int(n));
    }
    return got;
}
} // namespace

using Channel = Pelcast::PLCDownloadPassThrough;
using State = Channel::State;

class TestBackendPassThrough : public QObject
{
    Q_OBJECT
    PassThroughPeer *slot = nullptr;
    Channel *channel = nullptr;

    // Does not connect: the caller still sets a COM or capture name. The default PT3 is the one
    // entry in the written tunnel list, and it leads to the address the peer listens on.
    void make(const QString &sn = QStringLiteral("PT3"))
    {
        channel = new Channel(this);
        channel->setWaits(BackendRig::shortChannelWaits());
        channel->setSn(sn);
    }

private slots:
    void initTestCase()
    {
        TestSupport::Fixture::useSettings("tst_backendpassthrough");
        TunnelKit::setConfigDirectory(fixture.programFolder());
        QVERIFY(BackendRig::writeTunnelConfig(fixture.programFolder(), "PT3=127.0.0.43\n"));
        QCOMPARE(Pelcast::VNCTunnelConnect::getInstance()->StatusGet(), 0);
    }
    // Runs before every data row, so the peer's records and connection count start empty each
    // time.
    void init()
    {
        slot = new PassThroughPeer(PassThroughPeer::TunnelSlot, this);
        QVERIFY(slot->listen(QHostAddress("127.0.0.43"), 7540));
    }
    void cleanup()
    {
        if (channel) {
            // Set before the deletion so that the channel takes the loss as wanted; dropped()
            // shows that this flag stops a reconnection.
            channel->setUserClose(true);
            delete channel;
            // A later case may fail before make(), and cleanup() would then delete a stale
            // pointer.
            channel = nullptr;
        }
        delete slot;
        slot = nullptr;
        VirtualPortsManager::deleteAll();
    }

    void serialOpening_data()
    {
        QTest::addColumn<QByteArray>("linkInfo");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("message");
        QTest::newRow("link information") << QByteArray("COM#Maker#FX3U-32MT#7#1#0#0") << int(State::HmiReady)
                                          << "COM#Maker#FX3U-32MT#7#1#0#0";
        // The sample is exactly 12 bytes, 4 for "COM#" and 8 digits, so it pins the limit; the
        // full answer above has 27.
        QTest::newRow("12 bytes or fewer") << QByteArray("COM#12345678") << int(State::ConnectingDevice)
                                           << "正在创建通道，请稍等...";
        QTest::newRow("no COM on the panel") << QByteArray("COM#NULL") << int(State::ConnectingDevice)
                                             << "Device COM is null!";
    }
    void serialOpening()
    {
        QFETCH(QByteArray, linkInfo);
        QFETCH(int, state);
        QFETCH(QString, message);
        slot->setLinkInfo(linkInfo);
        make();
        QSignalSpy messages(channel, &Channel::message);
        channel->setComName("COM2");
        QVERIFY(channel->connectDevice());
        // Two requests are expected: the port's name, then a capture request with nothing after
        // its "#", as no capture name was set.
        QTRY_COMPARE_WITH_TIMEOUT(slot->recordsOf("COM"), (QList<QByteArray>() << "COM2" << "PCAP#"), StateWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty() && messages.last().at(0).toString() == message, StateWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(int(channel->state()), state, StateWaitMs);
        // The answer stopped the connection wait: no time-out follows.
        QTest::qWait(3300);
        // "2" is the message that connectTimeout() provokes.
        for (const QList<QVariant> &m : messages)
            QVERIFY(m.at(0).toString() != QLatin1String("2"));
        if (state == int(State::HmiReady)) {
            TestSupport::LogCapture log;
            QVERIFY(!channel->connectDevice());
            QVERIFY(log.contains("The object has already connected"));
        }
    }

    // Every "PLC#" of a chunk reaches the tool, in order; untagged bytes pass.
    void tunnelToTool_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("tool");
        QTest::addColumn<int>("split");
        QTest::newRow("one tag") << QByteArray("PLC#abc") << QByteArray("abc") << 0;
        QTest::newRow("merged tags") << QByteArray("PLC#abPLC#cdPLC#ef") << QByteArray("abcdef") << 0;
        // Split at 3, the first cut falls after "PLC", inside the four-byte tag.
        QTest::newRow("tag cut across reads") << QByteArray("PLC#12345678PLC#abcdefgh") << QByteArray("12345678abcdefgh") << 3;
        QTest::newRow("untagged") << QByteArray("\x01\x03\x00\x01") << QByteArray("\x01\x03\x00\x01") << 0;
        // More than three times readTool()'s 65536-byte buffer, so it takes at least four reads.
        QTest::newRow("untagged flood") << QByteArray(200000, '\x55') << QByteArray(200000, '\x55') << 0;
    }
    void tunnelToTool()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, tool);
        QFETCH(int, split);
        make();
        channel->setComName("COM1");
        QVERIFY(channel->connectDevice());
        QTRY_COMPARE_WITH_TIMEOUT(channel->state(), State::HmiReady, StateWaitMs);
        const int fd = openTool();
        QVERIFY(fd >= 0);
        // Set after the opening answer has arrived, so the cuts affect just the data under test.
        slot->setSplit(split);
        slot->send(sent);
        QCOMPARE(readTool(fd, tool.size(), 10000), tool);
        // And back, framed: "PLC#VL01" with the chunk's length.
        QVERIFY(::write(fd, "\x01\x03\x00\x00\x00\x01", 6) == 6);
        // value(0) gives an empty array until the record arrives, so polling never indexes an
        // empty list. The explicit 6 keeps the zero bytes, where a plain literal would end.
        QTRY_COMPARE_WITH_TIMEOUT(slot->recordsOf("VL01").value(0), QByteArray("\x01\x03\x00\x00\x00\x01", 6),
                                  StateWaitMs);
        ::close(fd);
    }

    // Capture mode: frames across reads, "COM#" ignored, the panel's addresses.
    void captureMode()
    {
        // The second reply has an incomplete address and no IP part, so the channel must not
        // report it.
        slot->setCaptureReplies({ "COM#Maker#x#1#1#0#0", "PCPMACIP#02:aa" });
        make();
        QList<QByteArray> frames;
        // The QByteArray constructor copies the bytes, so the frames do not depend on the
        // channel's buffer.
        connect(channel, &Channel::sendDatatoPcap, this,
                [&frames](unsigned char *data, int length) { frames.append(QByteArray(reinterpret_cast<char *>(data), length)); });
        QSignalSpy macIp(channel, &Channel::sendPcpMacIpAddr);
        QSignalSpy messages(channel, &Channel::message);
        channel->setPcapName("eth0");
        QVERIFY(channel->connectDevice());
        QTRY_COMPARE_WITH_TIMEOUT(slot->recordsOf("COM"), QList<QByteArray>() << "PCAP#eth0", StateWaitMs);
        // A polling check for zero would pass at once, before the replies had time to arrive.
        QTest::qWait(200);
        QCOMPARE(macIp.count(), 0); // a partial report changes nothing
        QCOMPARE(channel->state(), State::ConnectingDevice);
        // Each record is 15 bytes; split at 5, the first cut leaves "PCP#f", so a frame must be
        // put together from several pieces.
        slot->setSplit(5);
        slot->send("PCP#frame-aEND#PCP#frame-bEND#");
        QTRY_COMPARE_WITH_TIMEOUT(frames, (QList<QByteArray>() << "frame-a" << "frame-b"), StateWaitMs);
        slot->setSplit(0);
        slot->send("PCPMACIP#02:aa:bb:cc:dd:01#10.9.0.20");
        QTRY_COMPARE_WITH_TIMEOUT(macIp.count(), 1, StateWaitMs);
        QCOMPARE(macIp.at(0).at(0).toString(), QString("02:aa:bb:cc:dd:01"));
        QCOMPARE(macIp.at(0).at(1).toString(), QString("10.9.0.20"));
        QCOMPARE(channel->state(), State::HmiReady);
        // The text is passed with its tags on; the peer's record holds what stood between them.
        channel->pcapSockeTunnelWrite("PCP#outEND#");
        QTRY_COMPARE_WITH_TIMEOUT(slot->recordsOf("PCP"), QList<QByteArray>() << "out", StateWaitMs);
        QVERIFY(!QFileInfo::exists(VirtualPortsManager::portPath("COM30")));
    }

    // A name without "COM" opens no port and asks for none.
    void notAComName()
    {
        make();
        // Lower case on purpose: the match on "COM" is case-sensitive.
        channel->setComName("com1");
        QVERIFY(channel->connectDevice());
        QTRY_COMPARE_WITH_TIMEOUT(slot->recordsOf("COM"), QList<QByteArray>() << "PCAP#", StateWaitMs);
        QVERIFY(!QFileInfo::exists(VirtualPortsManager::portPath("COM30")));
    }

    void connectTimeout()
    {
        slot->setLinkInfo(QByteArray());
        make();
        auto w = channel->waits();
        // Changes one wait in a copy and leaves the others short; it must be set before
        // connectDevice().
        w.connect = 300;
        channel->setWaits(w);
        QSignalSpy messages(channel, &Channel::message);
        channel->setComName("COM1");
        QVERIFY(channel->connectDevice());
        QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty() && messages.last().at(0).toString() == QLatin1String("2"),
                                 StateWaitMs);
    }

    void mappingRefused()
    {
        // NOPANEL is not in the tunnel list. The refusal happens inside connectDevice(), so the
        // checks need no waiting.
        make(QStringLiteral("NOPANEL"));
        QSignalSpy messages(channel, &Channel::message);
        QSignalSpy closed(channel, &Channel::closeChannal);
        channel->setPcapName("eth0");
        channel->connectDevice();
        QCOMPARE(messages.value(0).value(0).toString(), QString("0"));
        QCOMPARE(closed.count(), 1);
        QCOMPARE(slot->connectionCount(), 0);
    }

    void dropped_data()
    {
        QTest::addColumn<bool>("userClose");
        QTest::newRow("reconnects") << false;
        QTest::newRow("closed by the user") << true;
    }
    void dropped()
    {
        QFETCH(bool, userClose);
        make();
        QSignalSpy messages(channel, &Channel::message);
        QSignalSpy closed(channel, &Channel::closeChannal);
        channel->setComName("COM1");
        QVERIFY(channel->connectDevice());
        QTRY_COMPARE_WITH_TIMEOUT(channel->state(), State::HmiReady, StateWaitMs);
        // Set after the channel is ready and before the drop, so both rows differ just in how the
        // loss is treated.
        channel->setUserClose(userClose);
        // A slow start may have taken more than one connection to get here.
        const int connections = slot->connectionCount();
        slot->dropClients();
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, StateWaitMs);
        // Searches the whole list, as a reconnecting channel may add messages after this one.
        QTRY_VERIFY_WITH_TIMEOUT(messages.contains(QVariantList() << QString("Tunnel socket is disconnected!")),
                                 StateWaitMs);
        if (userClose) {
            // Nothing comes back in the time a reconnection would take.
            QTest::qWait(channel->waits().reconnect + 500);
            QCOMPARE(slot->connectionCount(), connections);
            QVERIFY(!messages.contains(QVariantList() << QString("  ")));
        } else {
            // After its pause the channel connects again.
            QTRY_COMPARE_WITH_TIMEOUT(slot->connectionCount(), connections + 1, StateWaitMs);
            // The message of two spaces accompanies a reconnection; the other row checks that it
            // is absent.
            QVERIFY(messages.contains(QVariantList() << QString("  ")));
        }
    }
};

// The class with Q_OBJECT lives in a .cpp file, so its generated moc code has to be included after
// it, or linking fails.
QTEST_MAIN(TestBackendPassThrough)
#include "tst_backendpassthrough.moc"
