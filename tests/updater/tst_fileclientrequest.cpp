// The updater's download request against the local update server: the
// address, the temporary and the named target, and every way a reply can
// fail, each leaving nothing partial and an older file untouched.

#include "apps/updater/fileclientrequest.h"
#include "tests/support/cloudserver.h"
#include "tests/support/floodpeer.h"
#include "tests/support/guitest.h"
#include "tests/support/requiredtools.h"
#include "tests/updater/updatertesthelpers.h"
#include "tests/widgets/kit/plaindrawing.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

#include <csignal>
#include <sys/resource.h>

// Settings, runtime, working and program folders of this test's own.
static const TestSupport::Fixture fixture;
// Built in initTestCase() rather than here, so nothing is captured while the program's statics are
// set up. Declared after the fixture, it is destroyed before it.
static std::unique_ptr<TestSupport::LogCapture> g_log;

// QTest::addColumn and QFETCH keep a row's values as QVariants, so a type used as a column must be
// known to the meta-type system.
Q_DECLARE_METATYPE(CloudReply)
Q_DECLARE_METATYPE(FloodReply)

using namespace Updater;
using namespace UpdaterTest;

// Qt Test runs the private slots in the order declared: initTestCase() once, then init() before
// each test function and each row of its table. A slot ending in _data fills the table for the
// slot of the same name without the suffix. Both servers live in the test's own thread, so a
// request gets its answer only while the test spins the event loop, as run() does. The host name
// is static in ClientRequest and therefore shared by the tests.
class tst_FileClientRequest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void address_data();
    void address();
    void temporaryTarget();
    void emptyReplyLeavesTheTargetAlone();
    void namedTargetTakesTheBytesOnlyOnCommit();
    void failuresLeaveNothing_data();
    void failuresLeaveNothing();
    void writeErrorFails();
    void missingFolderFails();
    void dripFeedNeverTimesOut();
    void keepsNoCopyOfTheBody();
    void selfSignedServerFails();
    void sameFileNameChangesNothing();
    void temporaryFileSavedElsewhere();
    void hostileRepliesAreCutOff_data();
    void hostileRepliesAreCutOff();
    void boundedBlocksForASlowDisk();
    void framings_data();
    void framings();
    void malformedReplies_data();
    void malformedReplies();
    void serverTextsAreCut_data();
    void serverTextsAreCut();
    void serverControlCharactersAreReplaced_data();
    void serverControlCharactersAreReplaced();
    void endMarkRequired_data();
    void endMarkRequired();
    void trustedServerSucceeds();
    void smallChunksAreWrittenTogether();

private:
    // Sends one request and waits for its end; true on requestSuccess().
    bool run(FileClientRequest &request, int timeout = 3000);
    // A name may hold subfolders; they are not created here, so tests that need one call mkpath
    // first.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Shared by the whole run and removed with the test object. Files of one test stay there for
    // later ones, which is why tests that check a folder's contents use a subfolder of their own.
    QTemporaryDir m_dir;
    // Answers by path: a reply stays set under its name until another is set under the same one.
    CloudServer m_server;
    // Holds one reply at a time, whatever path is asked for. It can send heads byte for byte as
    // given, which the tests of framing and malformed replies need.
    FloodPeer m_flood;
};

// A failed check here makes Qt Test skip the test functions, so none of them runs without a folder
// or a listening server.
void tst_FileClientRequest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.listen());
    QVERIFY(m_flood.listen());
    g_log = std::make_unique<TestSupport::LogCapture>();
}

// Runs before each table row as well. Several tests point the static host name at the flood peer
// or at a TLS server that is gone when they return, so it is put back here. The cleared log lets a
// test count only the lines it caused.
void tst_FileClientRequest::init()
{
    ClientRequest::setHostName(m_server.baseUrl());
    g_log->clear();
}

// False covers three cases: post() refused to start, no end within 20 s, or an end without
// requestSuccess(). A caller that expects a failure therefore also checks errorType(), or a hang
// would look like the failure it wants.
bool tst_FileClientRequest::run(FileClientRequest &request, int timeout)
{
    // The callers read the error, the file name and the hash after the end, and most requests live
    // on the stack, so the request must not dispose of itself when it finishes.
    request.setKeepAfterFinish(true);
    // Both spies are connected before post(), so no signal sent from then on is missed.
    QSignalSpy finished(&request, &ClientRequest::requestFinished);
    QSignalSpy success(&request, &ClientRequest::requestSuccess);
    if (!request.post(QByteArray(), timeout))
        return false;
    // Runs the event loop that moves the request and the local server along. The 20 s are a
    // backstop above the request's own time-out.
    if (!finished.wait(20000))
        return false;
    // Exactly one: a success signalled twice fails the test just as a missing one does.
    return success.count() == 1;
}

// Host and path are joined by exactly one slash, whether or not the host brings it, and an empty
// path leaves the host as it is.
void tst_FileClientRequest::address_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("url");
    QTest::newRow("slash added") << "http://h:1/up" << "v.xml" << "http://h:1/up/v.xml";
    QTest::newRow("host ends in slash") << "http://h:1/up/" << "v.xml" << "http://h:1/up/v.xml";
    QTest::newRow("empty path adds nothing") << "http://h:1/up" << "" << "http://h:1/up";
}

// Only the address is built; nothing is sent, so the made-up host is never looked up.
void tst_FileClientRequest::address()
{
    QFETCH(QString, host);
    QFETCH(QString, path);
    QFETCH(QString, url);
    ClientRequest::setHostName(host);
    FileClientRequest request(QString(), nullptr);
    request.setPath(path);
    QCOMPARE(request.getUrl().toString(), url);
}

// An empty file name asks for a temporary file. Its name can be read after the request has ended,
// and the hash is compared with one computed from the bytes the server was given.
void tst_FileClientRequest::temporaryTarget()
{
    const QByteArray body = versionXml("2.0");
    m_server.setReply("version.xml", CloudReply::raw("text/xml", body));
    FileClientRequest request(QString(), nullptr);
    request.setPath(QStringLiteral("version.xml"));
    QVERIFY(run(request));
    QCOMPARE(request.errorType(), 0);
    QVERIFY(!request.fileName().isEmpty());
    QCOMPARE(readFile(request.fileName()), body);
    QCOMPARE(request.sha256().toHex(), sha256Hex(body));
    QCOMPARE(m_server.lastRequest().method, QByteArray("POST"));
    // The form content type is sent even though the posted body is empty.
    QCOMPARE(m_server.lastRequest().header("content-type"), QByteArray("application/x-www-form-urlencoded"));
}

// A reply without a body counts as a success but opens no file: the temporary request has no file
// name, and commit() on the named one returns false instead of replacing the older package with an
// empty file.
void tst_FileClientRequest::emptyReplyLeavesTheTargetAlone()
{
    m_server.setReply("empty", CloudReply::raw("text/xml", QByteArray()));
    FileClientRequest temporary(QString(), nullptr);
    temporary.setPath(QStringLiteral("empty"));
    QVERIFY(run(temporary));
    QVERIFY(temporary.fileName().isEmpty());

    QVERIFY(writeFile(path("old"), "older package"));
    FileClientRequest named(path("old"), nullptr);
    named.setPath(QStringLiteral("empty"));
    QVERIFY(run(named));
    QCOMPARE(named.bytesReceived(), qint64(0));
    QVERIFY(!named.commit());
    QCOMPARE(readFile(path("old")), QByteArray("older package"));
}

// A finished download is not yet an installed one: until commit() the old package stays readable
// under its name, and a request dropped before that changes nothing.
void tst_FileClientRequest::namedTargetTakesTheBytesOnlyOnCommit()
{
    const QByteArray body(300000, 'p');
    m_server.setReply("package", CloudReply::file(QByteArray(), body));
    QDir().mkpath(path("commit"));
    QVERIFY(writeFile(path("commit/Package_App"), "older package"));
    FileClientRequest request(path("commit/Package_App"), nullptr);
    request.setPath(QStringLiteral("package"));
    QVERIFY(run(request));
    // Received beside the target, never under its name.
    QCOMPARE(readFile(path("commit/Package_App")), QByteArray("older package"));
    // Hidden files are listed too, so a partial file named after the target, with or without a
    // leading dot, would show up here. The filter looks at such names alone; after the commit the
    // whole folder is compared.
    QCOMPARE(QDir(path("commit")).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("Package_App")),
             QStringList({"Package_App"}));
    QCOMPARE(request.sha256().toHex(), sha256Hex(body));
    QVERIFY(request.commit());
    QCOMPARE(readFile(path("commit/Package_App")), body);
    QCOMPARE(QDir(path("commit")).entryList(QDir::Files | QDir::Hidden), QStringList({"Package_App"}));
    // After commit() the request reports the target's own name, not that of the file it received
    // into.
    QCOMPARE(request.fileName(), path("commit/Package_App"));

    // discard() drops a received package.
    FileClientRequest again(path("commit/Package_App"), nullptr);
    // The new reply differs in content and size, so the comparison with body after discard() would
    // notice if any of it had reached the target.
    m_server.setReply("package", CloudReply::file(QByteArray(), "newer"));
    again.setPath(QStringLiteral("package"));
    QVERIFY(run(again));
    again.discard();
    QCOMPARE(readFile(path("commit/Package_App")), body);
    QCOMPARE(QDir(path("commit")).entryList(QDir::Files | QDir::Hidden), QStringList({"Package_App"}));
}

// A maximum of 0 sets no limit: the stalled row announces 200000 bytes and still ends on its
// time-out. Kind 1 goes with the time-out text and kind 3 with a reply that is refused or breaks
// off. An empty text leaves the wording unchecked.
void tst_FileClientRequest::failuresLeaveNothing_data()
{
    QTest::addColumn<CloudReply>("reply");
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    const QByteArray body(200000, 'x');
    CloudReply missing = CloudReply::raw("text/html", "<html>not here</html>");
    missing.status = 404;
    CloudReply drop = CloudReply::file(QByteArray(), body);
    drop.dropHalfway = true;
    CloudReply stall = CloudReply::file(QByteArray(), body);
    stall.stallHalfway = true;
    CloudReply hold;
    hold.hold = true;
    QTest::newRow("404") << missing << qint64(0) << 3000 << 3 << QString();
    QTest::newRow("stops mid-package") << drop << qint64(0) << 3000 << 3 << QString();
    // The time-out has to run out in full in this row and the next, so 300 ms here is also what
    // the row costs.
    QTest::newRow("stalls mid-package") << stall << qint64(0) << 300 << 1 << QStringLiteral("请求超时！");
    QTest::newRow("silence") << hold << qint64(0) << 300 << 1 << QStringLiteral("请求超时！");
    // 200000 bytes against a limit of 1000: the error text names the limit, not the size that
    // came.
    QTest::newRow("more than the announced size") << CloudReply::file(QByteArray(), body) << qint64(1000) << 3000 << 3
                                                  << QStringLiteral("回复超出预定大小：1000字节");
}

// The folder is compared before and after as a whole, so a leftover partial file, a changed
// package and a removed one all fail the test.
void tst_FileClientRequest::failuresLeaveNothing()
{
    QFETCH(CloudReply, reply);
    QFETCH(qint64, maximum);
    QFETCH(int, timeout);
    QFETCH(int, kind);
    QFETCH(QString, text);
    m_server.setReply("bad", reply);
    // The row's name makes the folder, so rows do not see each other's files.
    const QString folder = path(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(folder + "/Package_App", "older package"));
    const auto before = snapshot(folder);

    FileClientRequest request(folder + "/Package_App", nullptr);
    request.setPath(QStringLiteral("bad"));
    request.setMaximumSize(maximum);
    QSignalSpy failed(&request, &ClientRequest::requestFailed);
    QVERIFY(!run(request, timeout));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(request.errorType(), kind);
    if (!text.isEmpty())
        QCOMPARE(request.errorString(), text);
    // A failed request refuses to commit, so a caller that forgets to look at the result still
    // cannot replace the older package.
    QVERIFY(!request.commit());
    QCOMPARE(snapshot(folder), before);
    // In the stalled and silent rows the client gives up while the server is still holding its
    // reply, so the server's connections are closed before the next row.
    m_server.closeAll();
}

// The limit belongs to the whole process, so nothing else may write a large file until it is
// lifted. The server's reply is held in memory and is not affected.
void tst_FileClientRequest::writeErrorFails()
{
    // Files may not grow past 64 KiB while this runs: the writes fail.
    struct rlimit old;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, write() returns an error instead, and that error is what the request has to handle.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard one stays, because an unprivileged process could
    // not raise it again afterwards.
    small.rlim_cur = 64 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);

    // 1 MiB is sixteen times the limit, so the first blocks can be written and the failure comes
    // in the middle of the transfer.
    m_server.setReply("big", CloudReply::file(QByteArray(), QByteArray(1024 * 1024, 'b')));
    QVERIFY(QDir().mkpath(path("full")));
    FileClientRequest request(path("full/Package_App"), nullptr);
    request.setPath(QStringLiteral("big"));
    const bool ok = run(request);
    // Restored before the result is looked at, since a failing QVERIFY returns from the function
    // at once.
    setrlimit(RLIMIT_FSIZE, &old);
    QVERIFY(!ok);
    QCOMPARE(request.errorType(), 6);
    QVERIFY(request.errorString().startsWith(QStringLiteral("io设备写入失败")));
    // What was written before the error is gone too: the folder, which started empty, is empty
    // again.
    QCOMPARE(QDir(path("full")).entryList(QDir::Files | QDir::Hidden), QStringList());
    m_server.closeAll();
}

// The request does not create the target's folder. It fails with the same kind as a write error
// but with its own text, and not even the first missing level, "no", appears on disk.
void tst_FileClientRequest::missingFolderFails()
{
    m_server.setReply("package", CloudReply::file(QByteArray(), "bytes"));
    FileClientRequest request(path("no/such/folder/Package_App"), nullptr);
    request.setPath(QStringLiteral("package"));
    QVERIFY(!run(request));
    QCOMPARE(request.errorType(), 6);
    QCOMPARE(request.errorString(), QStringLiteral("io设备被占用，无法写入"));
    QVERIFY(!QFileInfo::exists(path("no")));
}

void tst_FileClientRequest::dripFeedNeverTimesOut()
{
    // A block every 2 s: the 3000 ms time-out bounds silence, not the transfer.
    CloudReply drip = CloudReply::file(QByteArray(), QByteArray(3000, 'd'));
    drip.dripMs = 2000;
    // 3000 bytes in blocks of 1000 make three blocks with two gaps of 2 s between them. The
    // transfer takes at least 4 s, longer than the time-out, while no single gap reaches 3 s.
    drip.dripBytes = 1000;
    m_server.setReply("drip", drip);
    FileClientRequest request(QString(), nullptr);
    request.setPath(QStringLiteral("drip"));
    QVERIFY(run(request, 3000));
    QCOMPARE(request.bytesReceived(), qint64(3000));
}

// The body goes to the file, and the request keeps just its first kPrefixSize bytes for the log.
// The same request object is then posted a second time and must report the new reply.
void tst_FileClientRequest::keepsNoCopyOfTheBody()
{
    m_server.setReply("mb", CloudReply::file(QByteArray(), QByteArray(1024 * 1024, 'm')));
    FileClientRequest request(QString(), nullptr);
    request.setPath(QStringLiteral("mb"));
    QVERIFY(run(request));
    QCOMPARE(request.bytesReceived(), qint64(1024 * 1024));
    QCOMPARE(request.receivedPrefix(), QByteArray(ClientRequest::kPrefixSize, 'm'));

    // The failure dump holds the prefix only.
    CloudReply missing = CloudReply::raw("text/plain", QByteArray(100000, 'e'));
    missing.status = 404;
    m_server.setReply("mb", missing);
    // Cleared so that the count below covers the second run alone.
    g_log->clear();
    QVERIFY(!run(request));
    const QStringList log = g_log->lines().filter(QStringLiteral("<reviceData>:"));
    QCOMPARE(log.size(), 1);
    // A body of 100000 characters must leave one log line of under 1000, so the dump cannot be
    // holding the body.
    QVERIFY(log.first().size() < 1000);
}

// Nothing tells the platform to accept this certificate, so the handshake has to fail. The reply
// is set up all the same: if the request went through, it would succeed and run() would return
// true.
void tst_FileClientRequest::selfSignedServerFails()
{
    QTemporaryDir certDir;
    QSslCertificate certificate;
    QSslKey key;
    if (!CloudServer::makeCertificate(certDir.path(), &certificate, &key))
        OSTREL_MISSING_TOOL("openssl could not make a test certificate");
    CloudServer tls;
    QVERIFY(tls.listenTls(certificate, key));
    tls.setReply("version.xml", CloudReply::raw("text/xml", versionXml("2.0")));
    ClientRequest::setHostName(tls.baseUrl());
    FileClientRequest request(QString(), nullptr);
    request.setPath(QStringLiteral("version.xml"));
    QVERIFY(!run(request));
    QCOMPARE(request.errorType(), 3);
    // The connection failed before any body came, so no temporary file was made.
    QVERIFY(request.fileName().isEmpty());
}

// The device is compared by address: setting the name it already has must keep the very same
// object and log nothing, whereas another name replaces it.
void tst_FileClientRequest::sameFileNameChangesNothing()
{
    FileClientRequest request(path("same"), nullptr);
    QIODevice *device = request.ioDevice();
    g_log->clear();
    request.setFileName(path("same"));
    QCOMPARE(request.ioDevice(), device);
    QVERIFY(g_log->lines().isEmpty());

    // Expects the warning as well as hiding it: Qt Test fails the function if a message announced
    // this way never comes.
    QTest::ignoreMessage(QtWarningMsg, "ClientRequest::setIoDevice: The iodevice has been settle");
    request.setFileName(path("other"));
    QVERIFY(request.ioDevice() != device);
    QCOMPARE(request.fileName(), path("other"));
}

// The inner block ends the request's life before the file is read, since a temporary file would
// otherwise go with it. fileSaveAs() has to make the two missing folder levels itself and take the
// file out of the request's hands.
void tst_FileClientRequest::temporaryFileSavedElsewhere()
{
    m_server.setReply("version.xml", CloudReply::raw("text/xml", versionXml("5.0")));
    QString kept;
    {
        FileClientRequest request(QString(), nullptr);
        request.setPath(QStringLiteral("version.xml"));
        QVERIFY(run(request));
        kept = path("saved/deeper/version.xml");
        QVERIFY(!FileClientRequest::ensureDir(path("saved/deeper"), false));
        QVERIFY(request.fileSaveAs(kept));
        QVERIFY(FileClientRequest::ensureDir(path("saved/deeper"), false));
    }
    // No longer removed with the request.
    QCOMPARE(readFile(kept), versionXml("5.0"));
}

// The limit is 1 MiB in all rows, hence 1048576 in the text. A deadline of 0 sets none.
// mostReceived bounds what the request may have counted by the time it gives up.
void tst_FileClientRequest::hostileRepliesAreCutOff_data()
{
    QTest::addColumn<CloudReply>("reply");
    QTest::addColumn<int>("deadline");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("mostReceived");
    CloudReply huge;
    huge.contentType = "text/xml";
    // The cast comes before the shift: 1 << 40 on a 32-bit int would be undefined.
    huge.fillBytes = qint64(1) << 40;
    CloudReply endless;
    endless.contentType = "text/xml";
    endless.endless = true;
    CloudReply trickle = CloudReply::raw("text/xml", QByteArray(100000, ' '));
    // 10 bytes every 100 ms would take 1000 s for the 100000 bytes. By the 1000 ms deadline about
    // 100 have come, far below the size limit, so that limit cannot be what ends the row.
    trickle.dripMs = 100;
    trickle.dripBytes = 10;
    const QString tooLarge = QStringLiteral("回复超出预定大小：1048576字节");
    // Refused on its Content-Length, before a byte is taken.
    QTest::newRow("announces 1 TiB") << huge << 0 << 3 << tooLarge << qint64(0);
    // The reply states no size that could be refused beforehand, so bytes are counted as they
    // come. The bound is twice the limit, which leaves room for a read that crosses it.
    QTest::newRow("never stops sending") << endless << 0 << 3 << tooLarge << qint64(2 * 1024 * 1024);
    // Never silent for the time-out, so only the deadline ends it.
    QTest::newRow("trickles past the deadline") << trickle << 1000 << 1 << QStringLiteral("请求超时！") << qint64(1000);
}

void tst_FileClientRequest::hostileRepliesAreCutOff()
{
    QFETCH(CloudReply, reply);
    QFETCH(int, deadline);
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(qint64, mostReceived);
    m_server.setReply("version.xml", reply);
    // The server's counter runs on from row to row, so only the difference belongs to this
    // request.
    const qint64 filledBefore = m_server.filledBytes();
    FileClientRequest request(QString(), nullptr);
    request.setPath(QStringLiteral("version.xml"));
    request.setMaximumSize(1024 * 1024);
    request.setDeadline(deadline);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!run(request, 3000));
    QCOMPARE(request.errorType(), kind);
    QCOMPARE(request.errorString(), text);
    QVERIFY2(request.bytesReceived() <= mostReceived, qPrintable(QString::number(request.bytesReceived())));
    // The silence time-out is 3000 ms, so an end before that shows that the deadline did it.
    if (deadline > 0)
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    m_server.closeAll();
    // The server could not push much past the bound either.
    QVERIFY(m_server.filledBytes() - filledBefore < 64 * 1024 * 1024);
}

namespace {

// A file on a disk that stalls once, after the first 4 MiB, and notes the
// largest block it was given.
class StallingFile : public QFile
{
public:
    using QFile::QFile;
    // Written by the worker thread and read by the test's thread, hence atomic.
    std::atomic<qint64> largestBlock{0};
    std::atomic<bool> stalled{false};

protected:
    // Sees each block in the size the request passed to write(), since QIODevice hands a binary
    // write straight on to writeData().
    qint64 writeData(const char *data, qint64 size) override
    {
        // The total is tested before this block is added, so the pause falls on the first write
        // after 4 MiB have gone through. The flag is set before sleeping and keeps it to one
        // pause.
        if (!stalled && m_written >= 4 * 1024 * 1024) {
            stalled = true;
            QThread::msleep(500);
        }
        m_written += size;
        // The separate load and store lose nothing, because a single thread writes this value.
        largestBlock = qMax(largestBlock.load(), size);
        return QFile::writeData(data, size);
    }

private:
    // Needs no atomic: it is touched in writeData() alone, by the thread that writes the file.
    qint64 m_written = 0;
};

} // namespace

// The request and its file live in a worker thread so that the write can block there while the
// server, in the test's thread, goes on sending.
void tst_FileClientRequest::boundedBlocksForASlowDisk()
{
    // The server sends 32 MiB as fast as loopback goes while the request's
    // thread is stuck in a write: the file still gets the reply in blocks no
    // larger than the read buffer.
    const qint64 total = 32 * 1024 * 1024;
    CloudReply fast;
    fast.contentType = "application/octet-stream";
    // The server generates these bytes itself, so the test does not hold a 32 MiB body.
    fast.fillBytes = total;
    m_server.setReply("package", fast);

    QThread worker;
    worker.start();
    // A failing check returns early, and destroying a QThread that still runs aborts the program.
    // The guard is declared after the thread, so it stops it before the thread object goes.
    const auto stopWorker = qScopeGuard([&worker]() {
        worker.quit();
        worker.wait(10000);
    });
    // No parent, because moveToThread() refuses an object that has one. It is on the heap because
    // it is deleted in the worker's thread.
    auto *request = new ClientRequest(nullptr);
    // As a child of the request, the file moves to the worker with it and is deleted with it.
    auto *file = new StallingFile(path("stalled.bin"), request);
    request->setIoDevice(file);
    request->setPath(QStringLiteral("package"));
    request->setKeepAfterFinish(true);
    std::atomic<int> outcome{-1};
    // The direct connection runs the lambda in the worker as the signal is sent. The atomic then
    // carries the error type across; -1 means not finished, as real values are 0 or more.
    connect(request, &ClientRequest::requestFinished, request, [&, request]() { outcome = request->errorType(); },
            Qt::DirectConnection);
    request->moveToThread(&worker);
    // Queued to the worker because the request now lives there; its sockets and timers must be
    // started in the thread that will serve them.
    QMetaObject::invokeMethod(request, [request]() { request->post(QByteArray(), 10000); });
    // Polls while running the test thread's event loop, which the server needs in order to send
    // anything.
    QTRY_VERIFY_WITH_TIMEOUT(outcome.load() >= 0, 60000);
    QCOMPARE(outcome.load(), 0);
    QCOMPARE(QFileInfo(path("stalled.bin")).size(), total);
    // The file still exists here, because the request keeps itself after finishing and is deleted
    // only further down.
    QVERIFY2(file->largestBlock <= ClientRequest::kReadBufferSize, qPrintable(QString::number(file->largestBlock)));
    QVERIFY(file->stalled);
    QMetaObject::invokeMethod(request, &QObject::deleteLater);
    QFile::remove(path("stalled.bin"));
}

namespace {

// The chunk size matters for chunked framing alone. By default a body of 300000 bytes takes seven
// chunks of 40009 and a last one of 19937. A count of -1 stands for a body without end.
FloodReply flood(FloodReply::Framing framing, qint64 bytes, int chunkSize = 40009)
{
    FloodReply reply;
    reply.framing = framing;
    reply.bytes = bytes;
    reply.chunkSize = chunkSize;
    return reply;
}

// Sends the head exactly as given, followed by that many bytes of the peer's pattern. Callers that
// need a body of known content put it into the head and leave bytes at 0.
FloodReply raw(const QByteArray &head, qint64 bytes = 0)
{
    FloodReply reply = flood(FloodReply::Close, bytes);
    reply.rawHead = head;
    return reply;
}

} // namespace

void tst_FileClientRequest::framings_data()
{
    QTest::addColumn<FloodReply>("reply");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("expected"); // empty: the peer's pattern
    QTest::newRow("announced length") << flood(FloodReply::Length, 300000) << qint64(300000) << QByteArray();
    QTest::newRow("chunks") << flood(FloodReply::Chunked, 300000) << qint64(300000) << QByteArray();
    QTest::newRow("one-byte chunks") << flood(FloodReply::Chunked, 3000, 1) << qint64(3000) << QByteArray();
    QTest::newRow("to the close") << flood(FloodReply::Close, 300000) << qint64(300000) << QByteArray();
    FloodReply interim = flood(FloodReply::Length, 300000);
    // Two interim replies come before the real one and must be skipped, not taken for the answer.
    interim.interim = 2;
    QTest::newRow("after interim replies") << interim << qint64(300000) << QByteArray();
    QTest::newRow("empty chunked body") << flood(FloodReply::Chunked, 0) << qint64(0) << QByteArray();
    // A 204 never has a body, so its Content-Length of 5 is ignored; waiting for five bytes would
    // end in an error.
    QTest::newRow("no content, whatever its length says")
        << raw("HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n") << qint64(0) << QByteArray();
    // 5 and 3 bytes give the 8 expected. The extension after the first size and the trailer after
    // the last chunk are parsed but must not reach the file.
    QTest::newRow("chunk extensions and trailers")
        << raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
               "5;name=x\r\nabcde\r\n3\r\nfgh\r\n0\r\nX-Trailer: t\r\n\r\n")
        << qint64(8) << QByteArray("abcdefgh");
    // Neither a length nor chunks: the body is whatever comes before the connection closes, here
    // 70000 bytes.
    QTest::newRow("HTTP/1.0 to the close")
        << raw("HTTP/1.0 200 OK\r\n\r\n", 70000) << qint64(70000) << QByteArray();
    // Blanks after the size are allowed because a ";" follows; "3 " with nothing behind it is
    // refused among the malformed replies. The capital C shows that the coding's name is matched
    // without regard to case.
    QTest::newRow("blanks before a chunk extension")
        << raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n3 \t;x=1\r\nabc\r\n0\r\n\r\n") << qint64(3)
        << QByteArray("abc");
}

// Checks both directions: the raw request the peer received, and the file that comes out of each
// framing.
void tst_FileClientRequest::framings()
{
    QFETCH(FloodReply, reply);
    QFETCH(qint64, size);
    QFETCH(QByteArray, expected);
    m_flood.setReply(reply);
    ClientRequest::setHostName(m_flood.baseUrl());
    const QString target = path(QStringLiteral("framed"));
    // The rows share one target. Without removing it, the check that an empty reply creates no
    // file would find the one from an earlier row.
    QFile::remove(target);
    FileClientRequest request(target, nullptr);
    request.setPath(QStringLiteral("package/App"));
    QSignalSpy progress(&request, &ClientRequest::downloadProgress);
    QVERIFY(run(request));
    QCOMPARE(request.errorType(), 0);
    QCOMPARE(request.bytesReceived(), size);
    const QByteArray head = m_flood.lastRequestHead();
    QVERIFY2(head.startsWith("POST /package/App HTTP/1.1\r\n"), head.constData());
    QVERIFY2(head.contains("\r\nHost: 127.0.0.1:" + QByteArray::number(m_flood.port()) + "\r\n"), head.constData());
    // The empty post still states its length, so the server knows that no body follows.
    QVERIFY2(head.contains("\r\nContent-Length: 0\r\n"), head.constData());
    // Returns before the progress signals are read, since calling last() on an empty list is not
    // allowed.
    if (size == 0) {
        // Nothing came, so nothing was opened.
        QVERIFY(!request.commit());
        QVERIFY(!QFile::exists(target));
        return;
    }
    // The last progress signal carries the full size, so a display fed from it ends at the total.
    QCOMPARE(progress.last().at(0).toULongLong(), qulonglong(size));
    QVERIFY(request.commit());
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    if (expected.isEmpty())
        QVERIFY(FloodPeer::matches(&file, size));
    else
        QCOMPARE(file.readAll(), expected);
}

// A text is matched at its end because an HTTP error puts the full address, with a port that
// changes from run to run, in front of it.
void tst_FileClientRequest::malformedReplies_data()
{
    QTest::addColumn<FloodReply>("reply");
    QTest::addColumn<QString>("text"); // how the error text ends
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    QTest::newRow("not HTTP") << raw("SSH-2.0-OpenSSH_9.2\r\n\r\n", 100) << QStringLiteral("回复格式错误：不是HTTP回复");
    QTest::newRow("two lengths") << raw("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: 20\r\n\r\n", 20)
                                 << QStringLiteral("回复格式错误：Content-Length无效");
    QTest::newRow("negative length") << raw("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", 20)
                                     << QStringLiteral("回复格式错误：Content-Length无效");
    QTest::newRow("chunk size not hex") << raw(chunked + "zz\r\nabc") << QStringLiteral("回复格式错误：分块长度无效");
    // Sixteen hex digits, 1 and fifteen zeros, make 2^60. The size line alone is enough for the
    // refusal, as no data follows it.
    QTest::newRow("chunk size past 64 bits") << raw(chunked + "1000000000000000\r\n")
                                             << QStringLiteral("回复格式错误：分块长度无效");
    // After the five announced bytes a CR LF must follow; "XY" stands there instead, so the size
    // is reported as wrong.
    QTest::newRow("chunk longer than its size") << raw(chunked + "5\r\nabcdeXY\r\n0\r\n\r\n")
                                                << QStringLiteral("回复格式错误：分块长度无效");
    // 10 is hexadecimal, so 16 bytes are due and the connection closes after 5.
    QTest::newRow("cut inside a chunk") << raw(chunked + "10\r\nabcde") << QStringLiteral("回复不完整：连接已断开");
    QTest::newRow("cut inside the head") << raw("HTTP/1.1 200 OK\r\nContent-") << QStringLiteral("回复不完整：连接已断开");
    // The peer announces 1000 bytes but sends 500, and both numbers must show in the text.
    FloodReply shorter = flood(FloodReply::Length, 500);
    shorter.announced = 1000;
    QTest::newRow("shorter than announced") << shorter << QStringLiteral("回复不完整：收到500字节，应为1000字节");
    FloodReply missing = flood(FloodReply::Length, 100);
    missing.status = 404;
    QTest::newRow("HTTP error") << missing << QStringLiteral("/package/App - server replied: Flood");
    // This error page never ends, so the request has to give up on the status by itself and not
    // wait for the body.
    FloodReply endlessError = flood(FloodReply::Close, -1);
    endlessError.status = 500;
    QTest::newRow("endless error page") << endlessError << QStringLiteral("/package/App - server replied: Flood");

    // A final status outside 2xx fails with the status and the Location; the page is never written.
    const QByteArray page = "Content-Length: 19\r\n\r\n<html>moved</html>\n";
    // page continues the head with its length, ends it with the blank line and adds the 19 bytes
    // of body, so these replies are complete and fail for their status alone.
    QTest::newRow("301") << raw("HTTP/1.1 301 Moved Permanently\r\nLocation: http://other.example/v.xml\r\n" + page)
                         << QStringLiteral("服务器回复301 Moved Permanently，Location：http://other.example/v.xml");
    QTest::newRow("302") << raw("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\n" + page)
                         << QStringLiteral("服务器回复302 Found，Location：/elsewhere");
    QTest::newRow("307 to the close") << raw("HTTP/1.1 307 Temporary Redirect\r\nLocation: /t\r\n\r\n", 5000)
                                      << QStringLiteral("服务器回复307 Temporary Redirect，Location：/t");
    // Without a Location the text says so with 无 instead of leaving the place empty.
    QTest::newRow("304") << raw("HTTP/1.1 304 Not Modified\r\n\r\n") << QStringLiteral("服务器回复304 Not Modified，Location：无");

    // Status line and length: exactly three digits, a length of digits only.
    const QString notHttp = QStringLiteral("回复格式错误：不是HTTP回复");
    QTest::newRow("four-digit status") << raw("HTTP/1.1 2000 OK\r\nContent-Length: 4\r\n\r\n", 4) << notHttp;
    QTest::newRow("status past 599") << raw("HTTP/1.1 600 OK\r\nContent-Length: 4\r\n\r\n", 4) << notHttp;
    const QString badLength = QStringLiteral("回复格式错误：Content-Length无效");
    QTest::newRow("signed length") << raw("HTTP/1.1 200 OK\r\nContent-Length: +4\r\n\r\n", 4) << badLength;
    // The line ends at CR LF, which leaves "4" and a CR as the value. It is not trimmed, so it is
    // no longer digits only.
    QTest::newRow("length with a CR") << raw("HTTP/1.1 200 OK\r\nContent-Length: 4\r\r\n\r\n", 4) << badLength;

    // Transfer codings: chunked alone, in one field, never beside a length.
    const QByteArray chunks = "3\r\nabc\r\n0\r\n\r\n";
    const QString badCoding = QStringLiteral("回复格式错误：Transfer-Encoding无效");
    const QString both = QStringLiteral("回复格式错误：同时有Transfer-Encoding和Content-Length");
    QTest::newRow("gzip, chunked") << raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + chunks)
                                   << badCoding;
    // Fields are judged in the order they come. Here the coding is refused before the length is
    // seen; in the next row the length is already known, so the clash between the two is reported
    // instead.
    QTest::newRow("gzip with a length")
        << raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd") << badCoding;
    QTest::newRow("length, then gzip")
        << raw("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nTransfer-Encoding: gzip\r\n\r\nabcd") << both;
    // chunks is exactly 13 bytes long, so the length would even fit. The pair is refused all the
    // same, because the two fields give different ends to the body.
    QTest::newRow("chunked, then a length")
        << raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 13\r\n\r\n" + chunks) << both;
    QTest::newRow("two coding fields")
        << raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks)
        << badCoding;
    QTest::newRow("trailing comma") << raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked,\r\n\r\n" + chunks)
                                    << badCoding;

    // Folded lines, in the head and among the trailers.
    const QString folded = QStringLiteral("回复格式错误：头字段折行");
    // Read as a field of its own, the folded line would give a valid length for "abc". The whole
    // reply is refused instead.
    QTest::newRow("folded length") << raw("HTTP/1.1 200 OK\r\nX-Note: a\r\n Content-Length: 3\r\n\r\nabc") << folded;
    QTest::newRow("folded with a tab") << raw("HTTP/1.1 200 OK\r\nX-Note: a\r\n\tb\r\n\r\n", 100) << folded;
    // The body is already complete by then; a bad trailer still fails the request.
    QTest::newRow("folded trailer")
        << raw(chunked + "3\r\nabc\r\n0\r\nX-Trailer: t\r\n more\r\n\r\n") << folded;

    // A chunk size: hex digits, then nothing or an extension.
    const QString badChunk = QStringLiteral("回复格式错误：分块长度无效");
    QTest::newRow("blank after a chunk size") << raw(chunked + "3 \r\nabc\r\n0\r\n\r\n") << badChunk;
    QTest::newRow("blank before a chunk size") << raw(chunked + " 3\r\nabc\r\n0\r\n\r\n") << badChunk;
    // The stray CR is on the closing size line, so all the data has come and the reply is refused
    // only at its very end.
    QTest::newRow("CR after the last chunk size") << raw(chunked + "3\r\nabc\r\n0\r\r\n\r\n") << badChunk;
    QTest::newRow("letters after a chunk size") << raw(chunked + "3xyz\r\nabc\r\n0\r\n\r\n") << badChunk;

    // Field lines: a token, a colon, the value; nothing trimmed or skipped.
    const QString badField = QStringLiteral("回复格式错误：头字段无效");
    QTest::newRow("blank before the colon") << raw("HTTP/1.1 200 OK\r\nContent-Length : 2\r\n\r\nab") << badField;
    // The CR sticks to the front of the field's name, so the name is not a token.
    QTest::newRow("CR before a field") << raw("HTTP/1.1 200 OK\r\n\rContent-Length: 2\r\n\r\nab") << badField;
    QTest::newRow("field without a colon") << raw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Note\r\n\r\nab")
                                           << badField;
    QTest::newRow("trailer without a colon") << raw(chunked + "3\r\nabc\r\n0\r\nX-Trailer\r\n\r\n") << badField;
    // A NUL is no token character: neither field may be passed over as unknown.
    const QByteArray nul(1, '\0');
    // nul is a QByteArray of length 1 because a NUL inside a string literal would end the text
    // when it is appended.
    QTest::newRow("NUL in a coding's name")
        << raw("HTTP/1.1 200 OK\r\nTransfer-Encoding" + nul + ": chunked\r\n\r\n" + chunks) << badField;
    QTest::newRow("NUL in a length's name") << raw("HTTP/1.1 200 OK\r\nContent-Length" + nul + ": 2\r\n\r\nab")
                                            << badField;

    // HTTP/1.x only, and only the statuses a plain POST can get.
    QTest::newRow("HTTP/2.1") << raw("HTTP/2.1 200 OK\r\nContent-Length: 2\r\n\r\nab") << notHttp;
    // 101 is a 1xx status but not skipped like the interim replies in framings_data(): the valid
    // 200 behind it must not be taken.
    QTest::newRow("101 before a 200")
        << raw("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n"
               "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nab")
        << QStringLiteral("服务器意外回复101 Switching Protocols");
    // The request asks for no range, so a part of the file, here 2 bytes of 100, must not pass for
    // the whole.
    QTest::newRow("206")
        << raw("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-1/100\r\nContent-Length: 2\r\n\r\nab")
        << QStringLiteral("服务器意外回复206 Partial Content");
    // HTTP/1.0 has no transfer codings.
    QTest::newRow("HTTP/1.0 with chunks")
        << raw("HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks)
        << QStringLiteral("回复格式错误：HTTP/1.0回复带有Transfer-Encoding");
}

// One contract for the table: kind 3, the expected text, no commit and an untouched folder.
void tst_FileClientRequest::malformedReplies()
{
    QFETCH(FloodReply, reply);
    QFETCH(QString, text);
    m_flood.setReply(reply);
    ClientRequest::setHostName(m_flood.baseUrl());
    // Some row names contain a slash, as "HTTP/2.1" does, and give a folder within a folder;
    // mkpath makes both levels.
    const QString folder = path(QStringLiteral("malformed/") + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(folder + "/Package_App", "older package"));
    const auto before = snapshot(folder);
    FileClientRequest request(folder + "/Package_App", nullptr);
    request.setPath(QStringLiteral("package/App"));
    QVERIFY(!run(request));
    QCOMPARE(request.errorType(), 3);
    QVERIFY2(request.errorString().endsWith(text), qPrintable(request.errorString()));
    QVERIFY(!request.commit());
    QCOMPARE(snapshot(folder), before);
}

// A reason phrase or a Location reaches the error text, which a dialog
// shows: a few hundred characters of it at most, the cut marked.
void tst_FileClientRequest::serverTextsAreCut_data()
{
    QTest::addColumn<FloodReply>("reply");
    QTest::addColumn<QString>("start"); // the error text before the server's long text
    const QByteArray longText(60000, 'x');
    // Unlike the page in malformedReplies_data(), this starts with a CR LF, which ends the line
    // that the long text is on.
    const QByteArray page = "\r\nContent-Length: 0\r\n\r\n";
    QTest::newRow("reason of an error") << raw("HTTP/1.1 404 " + longText + page)
                                        << QStringLiteral("/package/App - server replied: ");
    QTest::newRow("reason of a redirect") << raw("HTTP/1.1 302 " + longText + "\r\nLocation: /t" + page)
                                          << QStringLiteral("服务器回复302 ");
    QTest::newRow("Location") << raw("HTTP/1.1 302 Found\r\nLocation: " + longText + page)
                              << QStringLiteral("服务器回复302 Found，Location：");
    QTest::newRow("reason of a 206") << raw("HTTP/1.1 206 " + longText + page) << QStringLiteral("服务器意外回复206 ");
}

void tst_FileClientRequest::serverTextsAreCut()
{
    QFETCH(FloodReply, reply);
    QFETCH(QString, start);
    m_flood.setReply(reply);
    ClientRequest::setHostName(m_flood.baseUrl());
    FileClientRequest request(QString(), nullptr);
    request.setPath(QStringLiteral("package/App"));
    QVERIFY(!run(request));
    QCOMPARE(request.errorType(), 3);
    const QString text = request.errorString();
    // Exactly kServerTextMostSize characters survive, followed by U+2026, the ellipsis that marks
    // the cut.
    const QString cut = QString(ClientRequest::kServerTextMostSize, QLatin1Char('x')) + QChar(0x2026);
    QVERIFY2(text.contains(start + cut), qPrintable(text.left(400)));
    // One character more in a row must not occur anywhere in the text, so an uncut second copy
    // would be found too.
    QVERIFY2(!text.contains(QString(ClientRequest::kServerTextMostSize + 1, QLatin1Char('x'))), qPrintable(text.left(400)));
    // Bounds the text as a whole: twice the limit plus 120 characters for the address and the
    // fixed words. Failure messages print 400 characters at most.
    QVERIFY2(text.size() < 2 * ClientRequest::kServerTextMostSize + 120, qPrintable(text.left(400)));
}

// A terminal's sequences, a bell or a C1 control in a server's reply never
// reach the error text or the log; what they stood for shows as U+FFFD.
void tst_FileClientRequest::serverControlCharactersAreReplaced_data()
{
    QTest::addColumn<FloodReply>("reply");
    QTest::addColumn<QString>("logged"); // the log line that quotes the reply, if any
    // Holds a colour sequence, a sequence that sets a terminal's title and ends in a bell, and the
    // C1 byte 0x9b. The literal is split after \x9b because a hex escape takes every hex digit
    // that follows, and "2" would become part of it.
    const QByteArray controls = "\x1b[31mred\x1b]0;title\a\x9b" "2J";
    const QByteArray page = "\r\nContent-Length: 0\r\n\r\n";
    // An empty second column asks for no quoting log line; the log is still searched for control
    // characters.
    QTest::newRow("reason of an error") << raw("HTTP/1.1 404 " + controls + page) << QString();
    QTest::newRow("reason of a 206") << raw("HTTP/1.1 206 " + controls + page)
                                     << QStringLiteral("a status never asked for:");
    QTest::newRow("not HTTP") << raw("HTTQ/1.1 200 " + controls + page) << QStringLiteral("not an HTTP status line:");
    // The controls form a line without a colon, right after the status line, so it is refused as a
    // header field.
    QTest::newRow("not a header field") << raw("HTTP/1.1 200 OK\r\n" + controls + page)
                                        << QStringLiteral("not a header field:");
    QTest::newRow("coding not taken") << raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: " + controls + page)
                                      << QStringLiteral("a transfer coding not taken:");
}

void tst_FileClientRequest::serverControlCharactersAreReplaced()
{
    QFETCH(FloodReply, reply);
    QFETCH(QString, logged);
    m_flood.setReply(reply);
    ClientRequest::setHostName(m_flood.baseUrl());
    FileClientRequest request(QString(), nullptr);
    request.setPath(QStringLiteral("package/App"));
    QVERIFY(!run(request));
    const QString text = request.errorString();
    // The message is percent-encoded so that a failure does not print the very characters it
    // reports.
    QVERIFY2(!PlainDrawing::hasControls(text), text.toUtf8().toPercentEncoding(" :/[]").constData());
    // Starts out true when the row names no log line, so the check after the loop then passes.
    bool quoted = logged.isEmpty();
    for (const QString &line : g_log->lines()) {
        QVERIFY2(!PlainDrawing::hasControls(line), line.toUtf8().toPercentEncoding(" :/[]").constData());
        // "[31mred" is what remains readable of the first sequence once its escape character is
        // replaced. Finding it shows that the line quotes the reply and does not merely leave it
        // out.
        quoted = quoted || (line.contains(logged) && line.contains(QStringLiteral("[31mred")));
    }
    QVERIFY2(quoted, qPrintable(g_log->lines().join(QLatin1Char('\n'))));
}

// The two replies that are refused here are accepted in framings_data(), where
// setEndMarkRequired() is not called.
void tst_FileClientRequest::endMarkRequired_data()
{
    QTest::addColumn<FloodReply>("reply");
    QTest::addColumn<bool>("taken");
    QTest::newRow("announced length") << flood(FloodReply::Length, 300000) << true;
    QTest::newRow("chunks") << flood(FloodReply::Chunked, 300000) << true;
    QTest::newRow("to the close") << flood(FloodReply::Close, 300000) << false;
    QTest::newRow("HTTP/1.0 to the close") << raw("HTTP/1.0 200 OK\r\n\r\n", 70000) << false;
}

void tst_FileClientRequest::endMarkRequired()
{
    // A reply read to the close cannot be told from one cut short.
    QFETCH(FloodReply, reply);
    QFETCH(bool, taken);
    m_flood.setReply(reply);
    ClientRequest::setHostName(m_flood.baseUrl());
    const QString folder = path(QStringLiteral("endmark/") + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeFile(folder + "/Package_App", "older package"));
    const auto before = snapshot(folder);
    FileClientRequest request(folder + "/Package_App", nullptr);
    request.setPath(QStringLiteral("package/App"));
    // Has to be set before the request is sent, since the decision falls as soon as the reply's
    // head is read.
    request.setEndMarkRequired(true);
    QCOMPARE(run(request), taken);
    if (taken) {
        QVERIFY(request.commit());
        return;
    }
    QCOMPARE(request.errorType(), 3);
    QCOMPARE(request.errorString(),
             QStringLiteral("回复没有标明结尾（没有Content-Length，也不分块），中断的连接与完整的回复无从区分"));
    // Zero bytes although 300000 or 70000 were on their way: the refusal comes from the head,
    // before any of the body is taken.
    QCOMPARE(request.bytesReceived(), qint64(0));
    QVERIFY(!request.commit());
    QCOMPARE(snapshot(folder), before);
}

void tst_FileClientRequest::trustedServerSucceeds()
{
    // The same checks as ever, against a certificate the platform is told to trust.
    QTemporaryDir certDir;
    QSslCertificate certificate;
    QSslKey key;
    if (!CloudServer::makeCertificate(certDir.path(), &certificate, &key))
        OSTREL_MISSING_TOOL("openssl could not make a test certificate");
    // A named object, so that it lasts until the function returns. An unnamed temporary would be
    // destroyed at the end of this line, before the request is made.
    const TrustedCertificate trusted(certificate);

    CloudServer tls;
    QVERIFY(tls.listenTls(certificate, key));
    // 3 MiB and 5 bytes, so the last block is an odd one; size and hash must match to the byte.
    const QByteArray body(3 * 1024 * 1024 + 5, 't');
    tls.setReply("package/App", CloudReply::file(QByteArray(), body));
    ClientRequest::setHostName(tls.baseUrl());
    FileClientRequest request(QString(), nullptr);
    request.setPath(QStringLiteral("package/App"));
    QVERIFY2(run(request), qPrintable(request.errorString()));
    QCOMPARE(request.bytesReceived(), qint64(body.size()));
    QCOMPARE(request.sha256().toHex(), sha256Hex(body));
    QCOMPARE(tls.lastRequest().method, QByteArray("POST"));
}

void tst_FileClientRequest::smallChunksAreWrittenTogether()
{
    // 20,000 one-byte chunks in one send: a write and a progress signal per
    // read, not per chunk, so a server cannot queue a signal per six bytes.
    QByteArray reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    QByteArray expected;
    for (int i = 0; i < 20000; ++i) {
        // Cycles through a to z, so a lost, doubled or swapped chunk changes the result, which a
        // run of equal bytes would hide.
        const char byte = char('a' + i % 26);
        // A size line of 3 bytes, 1 byte of data and a CR LF: six bytes on the wire for one in the
        // file, 120000 in all.
        reply += "1\r\n" + QByteArray(1, byte) + "\r\n";
        expected += byte;
    }
    reply += "0\r\n\r\n";
    m_flood.setReply(raw(reply));
    ClientRequest::setHostName(m_flood.baseUrl());
    FileClientRequest request(QString(), nullptr);
    request.setPath(QStringLiteral("package/App"));
    QSignalSpy progress(&request, &ClientRequest::downloadProgress);
    QVERIFY(run(request));
    QCOMPARE(readFile(request.fileName()), expected);
    // 120,000 bytes come in a few reads, however the kernel cuts them.
    QVERIFY2(progress.count() <= 200, qPrintable(QString::number(progress.count())));
}

// Starts the tests with a QCoreApplication: the sockets need an event loop, but no display is
// needed.
QTEST_GUILESS_MAIN(tst_FileClientRequest)
#include "tst_fileclientrequest.moc"
