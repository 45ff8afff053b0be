// The memory the updater's requests hold while a server sends at full speed
// and the request's thread is now and then too busy to read: a reply that
// never ends, a large package, hostile heads, and a TLS stream from the
// openssl command's server. The peak resident size of this process may grow
// by a few blocks, never with what the server sends.

#include "apps/updater/fileclientrequest.h"
#include "tests/support/cloudserver.h"
#include "tests/support/fixture.h"
#include "tests/support/floodpeer.h"
#include "tests/support/requiredtools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTcpServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>

#include <malloc.h>

Q_DECLARE_METATYPE(FloodReply::Framing)
Q_DECLARE_METATYPE(FloodReply::Hostile)

using namespace Updater;

// Settings, runtime, working and program folders of this test's own.
static const TestSupport::Fixture fixture;

// AddressSanitizer holds freed blocks in a quarantine of its own, and the
// peak resident size counts it.
#if defined(__SANITIZE_ADDRESS__)
#define UPDATER_MEMORY_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UPDATER_MEMORY_UNDER_ASAN 1
#endif
#endif

namespace {

// Growth of the peak resident size allowed over one request.
constexpr qint64 kMostGrowthKb = 8 * 1024;
constexpr qint64 kMiB = 1024 * 1024;

// A field of /proc/self/status in kB; -1 when missing.
qint64 statusKb(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Sets the peak resident size back to the current one.
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1 && refs.flush();
}

// Takes every byte and keeps none.
class Sink : public QIODevice
{
protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override { return size; }
};

// Keeps the request's thread busy for stallMs each time another `every`
// bytes have come, as a loaded machine or a slow disk would.
void stallWhileReceiving(ClientRequest *request, qint64 every, int stallMs)
{
    auto next = std::make_shared<qint64>(0);
    QObject::connect(request, &ClientRequest::downloadProgress, request, [next, every, stallMs](qulonglong received) {
        if (qint64(received) < *next)
            return;
        *next = qint64(received) + every;
        QThread::msleep(stallMs);
    });
}

} // namespace

class tst_UpdaterMemory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void endlessReplies_data();
    void endlessReplies();
    void packageStreamsToTheFile_data();
    void packageStreamsToTheFile();
    void hostileHeads_data();
    void hostileHeads();
    void tlsStreamHoldsLittle();

private:
    // Posts and waits for the end; the growth of the peak resident size in
    // kB. The request's thread is busy for 500 ms once the request reached
    // the server (the flood peer unless told), so the reply's first bytes
    // come while nothing reads them.
    qint64 runMeasured(ClientRequest &request, int timeout = 10000,
                       const std::function<bool()> &arrived = std::function<bool()>());

    QTemporaryDir m_dir;
    FloodPeer m_peer;
};

void tst_UpdaterMemory::initTestCase()
{
#ifdef UPDATER_MEMORY_UNDER_ASAN
    QSKIP("a sanitizer build: AddressSanitizer's quarantine of freed memory alone grows the peak resident size "
          "past these bounds, so it measures nothing of the requests");
#endif
    QVERIFY(m_dir.isValid());
    QVERIFY(m_peer.listen());
    // A debug line per block would be most of what this test writes.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QVERIFY2(resetPeak(), "the peak resident size cannot be reset (/proc/self/clear_refs)");
    QVERIFY(statusKb("VmHWM") > 0);
}

qint64 tst_UpdaterMemory::runMeasured(ClientRequest &request, int timeout, const std::function<bool()> &arrived)
{
    request.setKeepAfterFinish(true);
    QSignalSpy finished(&request, &ClientRequest::requestFinished);
    // Freed pages of an earlier case go back first, or a new peak could hide in them.
    malloc_trim(0);
    if (!resetPeak())
        return -1;
    const qint64 before = statusKb("VmRSS");
    const int requestsBefore = m_peer.requestCount();
    QTimer busy;
    busy.setInterval(1);
    connect(&busy, &QTimer::timeout, &busy, [&]() {
        if (arrived ? !arrived() : m_peer.requestCount() == requestsBefore)
            return;
        busy.stop();
        QThread::msleep(500);
    });
    busy.start();
    if (!request.post(QByteArray(), timeout) || !finished.wait(60000))
        return -1;
    const qint64 growth = statusKb("VmHWM") - before;
    qInfo("peak resident size grew by %lld kB over %lld bytes", growth, request.bytesReceived());
    return growth;
}

void tst_UpdaterMemory::endlessReplies_data()
{
    QTest::addColumn<FloodReply::Framing>("framing");
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<int>("stallMs");
    QTest::addColumn<int>("deadline");
    // The version file's bounds, busy at the first block.
    QTest::newRow("version file without a length") << FloodReply::Close << qint64(kMiB) << 500 << 15000;
    QTest::newRow("version file in chunks") << FloodReply::Chunked << qint64(kMiB) << 500 << 15000;
    // Half a GiB through the request, busy every 16 MiB; a slow machine may
    // take its time over it.
    QTest::newRow("500 MB without a length") << FloodReply::Close << qint64(500 * kMiB) << 100 << 0;
    QTest::newRow("500 MB in chunks") << FloodReply::Chunked << qint64(500 * kMiB) << 100 << 0;
}

void tst_UpdaterMemory::endlessReplies()
{
    QFETCH(FloodReply::Framing, framing);
    QFETCH(qint64, maximum);
    QFETCH(int, stallMs);
    QFETCH(int, deadline);
    FloodReply reply;
    reply.framing = framing;
    reply.bytes = -1;
    m_peer.setReply(reply);
    ClientRequest::setHostName(m_peer.baseUrl());

    Sink sink;
    ClientRequest request;
    request.setIoDevice(&sink);
    request.setPath(QStringLiteral("version/App.xml"));
    request.setMaximumSize(maximum);
    request.setDeadline(deadline);
    stallWhileReceiving(&request, 16 * kMiB, stallMs);
    const qint64 sentBefore = m_peer.sentBytes();
    const qint64 growth = runMeasured(request);
    QVERIFY(growth >= 0);
    QCOMPARE(request.errorType(), int(ClientRequest::NetworkError));
    QCOMPARE(request.errorString(), QStringLiteral("回复超出预定大小：%1字节").arg(maximum));
    QVERIFY(request.bytesReceived() <= maximum + ClientRequest::kReadBufferSize);
    QVERIFY2(growth < kMostGrowthKb, qPrintable(QStringLiteral("peak grew by %1 kB").arg(growth)));
    // What the server got out stayed near what the request took.
    QVERIFY(m_peer.sentBytes() - sentBefore < maximum + 64 * kMiB);
}

void tst_UpdaterMemory::packageStreamsToTheFile_data()
{
    QTest::addColumn<FloodReply::Framing>("framing");
    QTest::newRow("announced length") << FloodReply::Length;
    QTest::newRow("chunks") << FloodReply::Chunked;
    QTest::newRow("until the connection closes") << FloodReply::Close;
}

void tst_UpdaterMemory::packageStreamsToTheFile()
{
    QFETCH(FloodReply::Framing, framing);
    const qint64 size = 50 * kMiB;
    FloodReply reply;
    reply.framing = framing;
    reply.bytes = size;
    m_peer.setReply(reply);
    ClientRequest::setHostName(m_peer.baseUrl());

    const QString target = m_dir.filePath(QStringLiteral("Package_App"));
    QFile::remove(target);
    FileClientRequest request(target);
    request.setPath(QStringLiteral("package/App"));
    request.setMaximumSize(size);
    stallWhileReceiving(&request, 8 * kMiB, 150);
    QSignalSpy progress(&request, &ClientRequest::downloadProgress);
    const qint64 growth = runMeasured(request, 30000);
    QVERIFY(growth >= 0);
    QCOMPARE(request.errorType(), 0);
    QVERIFY2(growth < kMostGrowthKb, qPrintable(QStringLiteral("peak grew by %1 kB").arg(growth)));
    QCOMPARE(request.bytesReceived(), size);
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(0).toULongLong(), qulonglong(size));
    QVERIFY(request.commit());
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.size(), size);
    QVERIFY(FloodPeer::matches(&file, size));
    file.close();
    QFile::remove(target);
}

void tst_UpdaterMemory::hostileHeads_data()
{
    QTest::addColumn<FloodReply::Hostile>("hostile");
    QTest::addColumn<FloodReply::Framing>("framing");
    QTest::newRow("a header line without end") << FloodReply::EndlessHeaders << FloodReply::Length;
    QTest::newRow("header lines without end") << FloodReply::ManyHeaders << FloodReply::Length;
    QTest::newRow("a chunk-size line without end") << FloodReply::EndlessChunkLine << FloodReply::Chunked;
}

void tst_UpdaterMemory::hostileHeads()
{
    QFETCH(FloodReply::Hostile, hostile);
    QFETCH(FloodReply::Framing, framing);
    FloodReply reply;
    reply.framing = framing;
    reply.hostile = hostile;
    m_peer.setReply(reply);
    ClientRequest::setHostName(m_peer.baseUrl());

    Sink sink;
    ClientRequest request;
    request.setIoDevice(&sink);
    request.setPath(QStringLiteral("version/App.xml"));
    request.setMaximumSize(kMiB);
    request.setDeadline(15000);
    stallWhileReceiving(&request, 16 * kMiB, 300);
    const qint64 sentBefore = m_peer.sentBytes();
    QElapsedTimer clock;
    clock.start();
    const qint64 growth = runMeasured(request);
    QVERIFY(growth >= 0);
    QCOMPARE(request.errorType(), int(ClientRequest::NetworkError));
    // Refused on the bound, long before the deadline.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(growth < kMostGrowthKb, qPrintable(QStringLiteral("peak grew by %1 kB").arg(growth)));
    QVERIFY(m_peer.sentBytes() - sentBefore < 64 * kMiB);
}

void tst_UpdaterMemory::tlsStreamHoldsLittle()
{
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        OSTREL_MISSING_TOOL("openssl is not installed");
    QTemporaryDir certDir;
    QSslCertificate certificate;
    QSslKey key;
    if (!CloudServer::makeCertificate(certDir.path(), &certificate, &key))
        OSTREL_MISSING_TOOL("openssl could not make a test certificate");
    const TrustedCertificate trusted(certificate);

    // openssl's server sends its input, a head and 600 MB of zeros, as fast
    // as the client takes it, and buffers none of it.
    QTcpServer free;
    QVERIFY(free.listen(QHostAddress::LocalHost));
    const quint16 port = free.serverPort();
    free.close();
    QProcess server;
    const QString script = QStringLiteral(
        "{ printf 'HTTP/1.1 200 OK\\r\\nConnection: close\\r\\n\\r\\n'; head -c 600000000 /dev/zero; }"
        " | exec openssl s_server -accept 127.0.0.1:%1 -cert \"$0/server.crt\" -key \"$0/server.key\" -naccept 1");
    server.start(QStringLiteral("sh"), {QStringLiteral("-c"), script.arg(port), certDir.path()});
    const auto stop = qScopeGuard([&server]() {
        server.kill();
        server.waitForFinished(10000);
    });
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += server.readAllStandardOutput()).contains("ACCEPT"), 20000);

    ClientRequest::setHostName(QStringLiteral("https://127.0.0.1:%1/").arg(port));
    Sink sink;
    ClientRequest request;
    request.setIoDevice(&sink);
    request.setPath(QStringLiteral("version/App.xml"));
    request.setMaximumSize(200 * kMiB);
    stallWhileReceiving(&request, 16 * kMiB, 100);
    const qint64 growth = runMeasured(request, 10000, [&]() {
        // The server shows what it received.
        said += server.readAllStandardOutput();
        return said.contains("POST /version/App.xml");
    });
    QVERIFY(growth >= 0);
    QCOMPARE(request.errorString(), QStringLiteral("回复超出预定大小：%1字节").arg(200 * kMiB));
    QVERIFY2(growth < kMostGrowthKb, qPrintable(QStringLiteral("peak grew by %1 kB").arg(growth)));
}

QTEST_GUILESS_MAIN(tst_UpdaterMemory)
#include "tst_updatermemory.moc"
