// The LAN project fetch against a fetch peer on a loopback address of this
// test's own, port 12345: the request, the reply manners, the stored file,
// the error box; then the whole LAN road to a loaded device object.

#include "project/deviceobjectmanager.h"
#include "tests/support/fixture.h"
#include "tests/support/guitest.h"
#include "tests/support/lanfetchpeer.h"
#include "tests/transfer/transfertest.h"
#include "transfer/netuploadconfig.h"
#include "transfer/requestconfigurationoper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Runs NetUploadConfig against a LanFetchPeer in the same process and checks the request sent, the
// result code, the signals and the files left in the target folder. Most tests set the peer's
// reply and manner, call fetch(), which runs one thread to its end, and then look at the folder.
// The peer is shared by all tests and opened once in initTestCase(), so a test sets its reply
// before starting a fetch and compares request or byte counters with their earlier values. The
// last test follows the callbacks from the fetch to a loaded device.
static const TestSupport::Fixture fixture;

using namespace TransferTest;

namespace {

// The whole 127.x.x.x range is loopback, so a separate address keeps the fixed port 12345 free of
// listeners on 127.0.0.1.
const char *const kPeerAddress = "127.0.0.61";

// The signals are counted, not flagged, so one sent twice is noticed. A code of 0 means success
// but is also the initial value, so it says something just when finish is 1.
struct Fetch
{
    int success = 0;
    int finish = 0;
    int code = 0;
    qint64 elapsed = 0;
};

// Starts one fetch, runs the event loop until sendFinish or for 20 seconds, and returns what was
// seen. Negative values for maxBytes and deadlineFloorMs leave the thread's own limits in place.
// After a timeout finish stays 0, and the caller's comparison fails.
Fetch fetch(const QString &ip, const QString &port, const QString &folder, int readMs = 300, qint64 maxBytes = -1,
            int deadlineFloorMs = -1, qint64 bytesPerSecond = 1)
{
    auto *thread = new NetUploadConfig(ip, port, folder, nullptr);
    thread->setTimeouts(1000, readMs);
    // The error box is on unless switched off, and a failing row would otherwise raise a modal box
    // that nobody answers here.
    thread->setShowErrorBox(false);
    if (maxBytes > 0)
        thread->setMaxBytes(maxBytes);
    if (deadlineFloorMs >= 0)
        thread->setDeadline(deadlineFloorMs, bytesPerSecond);
    Fetch result;
    // The lambdas are bound to this local object, so they run in the calling thread and are
    // disconnected on return. It is declared after result and therefore destroyed before it, so no
    // late signal can write into a dead variable.
    QObject context;
    QObject::connect(thread, &NetUploadConfig::sendSuccess, &context, [&] { ++result.success; });
    QObject::connect(thread, &NetUploadConfig::sendFinish, &context, [&, thread] {
        ++result.finish;
        // The code is read here, while the thread object is sure to exist; the deleteLater
        // connected next ends its life.
        result.code = thread->resultCode();
    });
    QObject::connect(thread, &NetUploadConfig::sendFinish, thread, &QObject::deleteLater);
    QElapsedTimer clock;
    clock.start();
    thread->start();
    QTest::qWaitFor([&] { return result.finish > 0; }, 20000);
    result.elapsed = clock.elapsed();
    // A little more event loop lets a second sendFinish be counted and the deferred deletion of
    // the thread take place.
    QTest::qWait(20);
    return result;
}

} // namespace

class TestNetUploadConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void requestHeader();
    void manners_data();
    void manners();
    void replacesAnEarlierArchive();
    void deadline_data();
    void deadline();
    void unreachable_data();
    void unreachable();
    void errorBoxOnTheGuiThread_data();
    void errorBoxOnTheGuiThread();
    void lanRoadLoadsTheDevice();

private:
    QTemporaryDir m_root;
    QTemporaryDir m_scratch;
    LanFetchPeer m_peer;
    // Built once in initTestCase() and then just read: it is the reply of the good rows and the
    // yardstick for the stored file.
    QByteArray m_archive;
};

void TestNetUploadConfig::initTestCase()
{
    // The fixed port may be taken; failing here stops the whole run at once instead of failing
    // each test with a connection error.
    QVERIFY(m_peer.listen(QHostAddress(QString::fromLatin1(kPeerAddress)), 12345));
    signIn(m_root.path());
    m_archive = projectArchive(m_scratch.path());
    QVERIFY(!m_archive.isEmpty());
}

void TestNetUploadConfig::requestHeader()
{
    const QByteArray header = NetUploadConfig::projectRequestHeader();
    QCOMPARE(header.size(), 128);
    QCOMPARE(header.left(32), QByteArray("velmorav6.0velqxz123456789abcdef"));
    QCOMPARE(header.mid(32), QByteArray(96, '\0'));
    QByteArray sized(128, '\0');
    // The size is a little-endian number starting at byte 32, right behind the 32 bytes of text:
    // 0x10 + 0x27 * 256 = 16 + 9984 = 10000.
    sized[32] = 0x10;
    sized[33] = 0x27;
    QCOMPARE(NetUploadConfig::headerDataSize(sized), 10000);
}

void TestNetUploadConfig::manners_data()
{
    QTest::addColumn<int>("manner");
    QTest::addColumn<QString>("reply"); // "archive", "prefixed", "garbage", "empty"
    // Expected codes: 0 when the archive is stored, 5 when a reply began but is broken or cut, 6
    // when no byte came, 8 when it passes the size limit.
    QTest::addColumn<int>("code");
    QTest::newRow("send then close") << int(LanFetchPeer::SendThenClose) << "archive" << 0;
    QTest::newRow("send then stay open") << int(LanFetchPeer::SendThenStayOpen) << "archive" << 0;
    QTest::newRow("bytes in front of the archive") << int(LanFetchPeer::SendThenClose) << "prefixed" << 0;
    QTest::newRow("silent") << int(LanFetchPeer::Silent) << "archive" << 6;
    QTest::newRow("pause mid-stream") << int(LanFetchPeer::PauseMidStream) << "archive" << 5;
    QTest::newRow("close mid-archive") << int(LanFetchPeer::CloseMidArchive) << "archive" << 5;
    QTest::newRow("not an archive") << int(LanFetchPeer::SendThenClose) << "garbage" << 5;
    QTest::newRow("closed without a byte") << int(LanFetchPeer::SendThenClose) << "empty" << 6;
    QTest::newRow("too large") << int(LanFetchPeer::SendThenClose) << "large" << 8;
}

void TestNetUploadConfig::manners()
{
    QFETCH(int, manner);
    QFETCH(QString, reply);
    QFETCH(int, code);
    // The replies "archive" and "large" both send the archive unchanged; "large" differs by the
    // limit passed to fetch() below, half the archive's size.
    QByteArray bytes = m_archive;
    if (reply == "prefixed")
        bytes = QByteArray(128, 'h') + m_archive;
    else if (reply == "garbage")
        bytes = QByteArray(20000, 'g');
    else if (reply == "empty")
        bytes.clear();
    m_peer.setReply(bytes, LanFetchPeer::Manner(manner));
    // The pause of 800 ms is longer than the read limit of 300 ms, so a pause in the middle counts
    // as the end of the reply.
    m_peer.setPauseMs(800);
    // The row's name is part of the path, so no row finds a file stored by another, and the folder
    // does not exist before the fetch.
    const QString folder = m_root.filePath(QStringLiteral("lan/%1/deep").arg(QTest::currentDataTag()));
    // The peer keeps the requests of all tests, so one request means one more than before.
    const int before = m_peer.requests().size();
    const Fetch result = fetch(QString::fromLatin1(kPeerAddress), "12345", folder, 300,
                               reply == "large" ? qint64(m_archive.size() / 2) : -1);
    QCOMPARE(result.finish, 1);
    QCOMPARE(result.code, code);
    QCOMPARE(result.success, code == 0 ? 1 : 0);
    // One request of exactly 128 bytes.
    QCOMPARE(m_peer.requests().size(), before + 1);
    QCOMPARE(m_peer.requests().last(), NetUploadConfig::projectRequestHeader());
    // The folder is made, with its parents, whatever came back.
    QVERIFY(QFileInfo(folder).isDir());
    if (code == 0)
        QCOMPARE(readAll(folder + "/tmp.qxz"), bytes);
    else
        QVERIFY(!QFileInfo::exists(folder + "/tmp.qxz"));
    // No temporary file is left behind.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), code == 0 ? QStringList{"tmp.qxz"} : QStringList());
    // The peer does not close the connection, so the fetch has to sit out its 300 ms read limit
    // before it can take the reply as complete.
    if (manner == LanFetchPeer::SendThenStayOpen)
        QVERIFY(result.elapsed >= 300);
}

void TestNetUploadConfig::replacesAnEarlierArchive()
{
    const QString folder = m_root.filePath("lan/replace");
    m_peer.setReply(m_archive, LanFetchPeer::SendThenClose);
    QCOMPARE(fetch(kPeerAddress, "12345", folder).code, 0);
    // Another valid archive with other content, so the stored bytes show which of the two replies
    // is in the folder.
    const QByteArray second = ZipTools::bytes({{"remote.dat", "second"}}, m_scratch.filePath("s.zip"));
    m_peer.setReply(second, LanFetchPeer::SendThenClose);
    QCOMPARE(fetch(kPeerAddress, "12345", folder).code, 0);
    QCOMPARE(readAll(folder + "/tmp.qxz"), second);
    // A cut reply later leaves the stored archive as it was.
    m_peer.setReply(m_archive, LanFetchPeer::CloseMidArchive);
    QCOMPARE(fetch(kPeerAddress, "12345", folder).code, 5);
    QCOMPARE(readAll(folder + "/tmp.qxz"), second);
}

void TestNetUploadConfig::deadline_data()
{
    QTest::addColumn<int>("manner");
    QTest::addColumn<int>("code");
    // One byte every 100 ms, each wait under the 300 ms read limit: only the
    // deadline (1.5 s and 1 s per 1000 bytes) ends it.
    QTest::newRow("trickling panel") << int(LanFetchPeer::Trickle) << 9;
    QTest::newRow("archive in time") << int(LanFetchPeer::SendThenClose) << 0;
}

void TestNetUploadConfig::deadline()
{
    QFETCH(int, manner);
    QFETCH(int, code);
    m_peer.setReply(m_archive, LanFetchPeer::Manner(manner));
    m_peer.setTrickleMs(100);
    // The peer's counter runs on from test to test. The rise checked at the end proves that bytes
    // were arriving when the deadline struck.
    const qint64 trickledBefore = m_peer.trickledBytes();
    const QString folder = m_root.filePath(QStringLiteral("lan/deadline/%1").arg(QTest::currentDataTag()));
    TestSupport::LogCapture log;
    const Fetch result = fetch(QString::fromLatin1(kPeerAddress), "12345", folder, 300, -1, 1500, 1000);
    QCOMPARE(result.finish, 1);
    QCOMPARE(result.code, code);
    QCOMPARE(result.success, code == 0 ? 1 : 0);
    if (code == 0) {
        QCOMPARE(readAll(folder + "/tmp.qxz"), m_archive);
        return;
    }
    QVERIFY(m_peer.trickledBytes() > trickledBefore);
    QVERIFY(log.contains("NetUploadConfig::uploadProject: The reply did not arrive in time"));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestNetUploadConfig::unreachable_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("port");
    QTest::newRow("nobody listens") << "127.0.0.62" << "12345";
    // The peer does listen on this address, so the port text alone causes the failure.
    QTest::newRow("port with letters") << kPeerAddress << "12a45";
    QTest::newRow("no address") << "not an address" << "12345";
}

void TestNetUploadConfig::unreachable()
{
    QFETCH(QString, ip);
    QFETCH(QString, port);
    TestSupport::LogCapture log;
    const Fetch result = fetch(ip, port, m_root.filePath("lan/unreachable"));
    QCOMPARE(result.finish, 1);
    QCOMPARE(result.success, 0);
    // A fetch that never got a connection reports -1, apart from the positive codes of a reply
    // that went wrong.
    QCOMPARE(result.code, -1);
    QVERIFY(log.contains("NetUploadConfig::connectDevice() failed"));
}

void TestNetUploadConfig::errorBoxOnTheGuiThread_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("manner");
    QTest::addColumn<QString>("text");
    QTest::newRow("silent panel") << QByteArray() << int(LanFetchPeer::Silent) << "UpLoad CloudConfigFile failed 6";
    // A broken reply gets the code of a reply that broke off.
    QTest::newRow("20 kB of garbage") << QByteArray(20000, 'g') << int(LanFetchPeer::SendThenClose)
                                      << "UpLoad CloudConfigFile failed 5";
}

void TestNetUploadConfig::errorBoxOnTheGuiThread()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, manner);
    QFETCH(QString, text);
    m_peer.setReply(reply, LanFetchPeer::Manner(manner));
    // The thread is set up by hand because fetch() switches the error box off.
    auto *thread = new NetUploadConfig(kPeerAddress, "12345", m_root.filePath("lan/box"), nullptr);
    thread->setTimeouts(1000, 200);
    QSignalSpy finish(thread, &NetUploadConfig::sendFinish);
    QObject::connect(thread, &NetUploadConfig::sendFinish, thread, &QObject::deleteLater);
    TestSupport::ModalAnswerer answers;
    // The answer is prepared before the thread starts, so the box finds it when it appears. The
    // returned object keeps the text and title for the checks after the box has closed.
    TestSupport::BoxPtr box = answers.acceptBox();
    thread->start();
    QVERIFY(answers.wait());
    QCOMPARE(box->text, text);
    QCOMPARE(box->title, QStringLiteral("错误"));
    // The box may be answered before sendFinish has been delivered, so the count is waited for.
    QTRY_COMPARE(finish.count(), 1);
}

void TestNetUploadConfig::lanRoadLoadsTheDevice()
{
    // The LAN row's road: fetch, then the project download in LAN mode.
    ApplicationConfigManager::instance()->setOfflineMode(true);
    fixture.writeProgramIni("version.ini", {{"startaddress", kPeerAddress}});
    m_peer.setReply(m_archive, LanFetchPeer::SendThenClose);
    QStringList fetched;
    QStringList loaded;
    TestSupport::ModalAnswerer answers(20000);
    answerPassword(answers, "secret");
    // The first callback runs when the fetch is done and starts the project download with the
    // address it was given; the inner one records the loaded device. Both write to local lists,
    // which stay alive because the test waits below.
    NetUploadConfig *thread = NetUploadConfig::startFetch(kPeerAddress, [&](const QString &ip) {
        fetched << ip;
        openCloudConfigurations({ip}, [&](const QString &sn) { loaded << sn; });
    });
    // The pointer turns null when the object is deleted, which lets the test see below that a
    // thread made by startFetch() cleans itself up.
    QPointer<NetUploadConfig> guard(thread);
    // startFetch() was given no port, so this is the one it chose itself. It is read before the
    // event loop runs again, while the thread object still exists.
    QCOMPARE(thread->port(), QStringLiteral("12345"));
    QTRY_COMPARE_WITH_TIMEOUT(loaded, QStringList{kPeerAddress}, 20000);
    QVERIFY(answers.wait());
    QCOMPARE(fetched, QStringList{kPeerAddress});
    QVERIFY(DeviceObjectManager::instance()->getDeviceObject(kPeerAddress));
    const QString folder = OstrelConfigureManager::instance()->configurationProjectPath(kPeerAddress);
    QVERIFY(QFileInfo(folder + "/remote.dat").isFile());
    QTRY_VERIFY(guard.isNull());
    // The offline mode and version.ini outlive this test, so both are put back at its end.
    ApplicationConfigManager::instance()->setOfflineMode(false);
    fixture.writeProgramIni("version.ini", {});
}

// The error box and the password dialog are widgets, so this test needs a full QApplication.
QTEST_MAIN(TestNetUploadConfig)
#include "tst_netuploadconfig.moc"
