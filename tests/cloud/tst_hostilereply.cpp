// Cloud replies from a hostile peer: huge and endless bodies. Own program, so
// the peak memory it measures is its own.
#include "cloud/clientrequest.h"
#include "core/ostrelconfiguremanager.h"
#include "tests/support/cloudserver.h"
#include "tests/support/guitest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QSignalSpy>

#include <atomic>

Q_DECLARE_METATYPE(CloudReply)

using namespace TestSupport;

namespace {

const qint64 MiB = 1024 * 1024;

#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_HEAP_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREL_HEAP_HOOKS 1
#endif
#endif

#ifdef OSTREL_HEAP_HOOKS
} // namespace
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void *, size_t),
                                              void (*freeHook)(const volatile void *));
size_t __sanitizer_get_allocated_size(const volatile void *p);
}
namespace {

// Under AddressSanitizer the resident size also counts the quarantine of
// freed blocks and the shadow memory; there the bound is held by the peak
// of the live heap, kept by the allocator's hooks.
std::atomic<qint64> g_live{0};
std::atomic<qint64> g_peak{0};

void onMalloc(const volatile void *, size_t size)
{
    const qint64 now = g_live.fetch_add(qint64(size)) + qint64(size);
    qint64 peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

void onFree(const volatile void *p)
{
    if (p)
        g_live.fetch_sub(qint64(__sanitizer_get_allocated_size(p)));
}

const bool g_hooked = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;

bool memoryMeasured()
{
    return g_hooked;
}

// The live heap's peak since the last reset; relative, as the hooks start
// after the first allocations.
qint64 peakMemory()
{
    return g_peak.load();
}

void resetPeak()
{
    g_peak.store(g_live.load());
}
#else
// Peak resident memory of this process so far, in bytes.
qint64 peakMemory()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

bool memoryMeasured()
{
    return peakMemory() > 0;
}

// Resets the high-water mark to now.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}
#endif

struct Outcome
{
    bool finished = false;
    int type = -1;
    QString text;
};

Outcome run(ClientRequest *r, int ms)
{
    auto o = std::make_shared<Outcome>();
    QObject::connect(r, &ClientRequest::requestFinished, [o, r](const QJsonObject &) {
        o->finished = true;
        o->type = r->errorType();
        o->text = r->errorString();
    });
    QTest::qWaitFor([o]() { return o->finished; }, ms);
    return *o;
}

} // namespace

// Settings, runtime, working and program folders of this test's own.
static const TestSupport::Fixture fixture;

class TestHostileReply : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void jsonBound_data();
    void jsonBound();
    void timeoutDuringEndlessReply();
    void downloadsKeepStreaming();

private:
    std::unique_ptr<TestSupport::LogCapture> m_log;
    QTemporaryDir m_dir;
    CloudServer m_server;
    qint64 m_basePeak = 0;
};

void TestHostileReply::initTestCase()
{
    TestSupport::Fixture::useSettings("tst_hostilereply");
    OstrelConfigureManager::instance();
    QVERIFY(m_server.listen());
    m_log = std::make_unique<TestSupport::LogCapture>();
    resetPeak();
    m_basePeak = peakMemory();
    QVERIFY(memoryMeasured());
}

void TestHostileReply::init()
{
    // Each case measures its own peak.
    resetPeak();
    m_basePeak = peakMemory();
    OstrelConfigureManager::instance()->setApiMode(2);
    OstrelConfigureManager::instance()->setOfflineMode(false);
    ClientRequest::setHostName(m_server.baseUrl());
    ClientRequest::setToken(QStringLiteral("t"));
}

void TestHostileReply::cleanup()
{
    QTest::qWaitFor([]() { return ClientRequest::requests().isEmpty(); }, 2000);
    m_server.closeAll();
    QTest::qWait(10);
    // Whatever the peer sent, memory stayed bounded.
    const qint64 growth = peakMemory() - m_basePeak;
    QVERIFY2(growth < 160 * MiB, qPrintable(QStringLiteral("peak grew by %1 MiB").arg(growth / MiB)));
}

void TestHostileReply::jsonBound_data()
{
    QTest::addColumn<CloudReply>("reply");
    QTest::addColumn<bool>("upload");  // multipart upload, which has no time-out
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("tooLarge");

    CloudReply announced = CloudReply::hugeJson(200 * MiB);
    CloudReply unannounced = announced;
    unannounced.hideLength = true;
    CloudReply endless = CloudReply::hugeJson(-1);
    QTest::newRow("200 MB, announced") << announced << false << int(ClientRequest::FormatError) << true;
    QTest::newRow("200 MB, no length") << unannounced << false << int(ClientRequest::FormatError) << true;
    QTest::newRow("endless") << endless << false << int(ClientRequest::FormatError) << true;
    QTest::newRow("upload, endless") << endless << true << int(ClientRequest::FormatError) << true;
    QTest::newRow("upload, 200 MB") << announced << true << int(ClientRequest::FormatError) << true;
    // A large but bounded reply is read as usual.
    CloudReply large = CloudReply::ok2(QJsonObject{{"pad", QString(int(8 * MiB), QLatin1Char('p'))}});
    QTest::newRow("8 MB") << large << false << int(ClientRequest::NoError) << false;
    QTest::newRow("upload, 8 MB") << large << true << int(ClientRequest::NoError) << false;
}

void TestHostileReply::jsonBound()
{
    QFETCH(CloudReply, reply);
    QFETCH(bool, upload);
    QFETCH(int, type);
    QFETCH(bool, tooLarge);
    m_server.setReply("inter/a", reply);

    ClientRequest *r = nullptr;
    if (upload) {
        const QString file = m_dir.filePath("up.cfg");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("cfg");
        f.close();
        r = ClientRequest::start("inter/a", {{"sn", "QX1"}}, {{"file", file}}, {}, {}, true, -1);
    } else {
        r = ClientRequest::post("inter/a", QByteArray(), {}, {}, true, 60000);
    }
    QVERIFY(r);
    const Outcome o = run(r, 60000);
    QVERIFY(o.finished);
    QCOMPARE(o.type, type);
    if (tooLarge)
        QCOMPARE(o.text, QString::fromUtf8("网络应答数据过大：超过64 MiB"));
}

void TestHostileReply::timeoutDuringEndlessReply()
{
    // A body that trickles forever: the time-out still ends it.
    CloudReply trickle = CloudReply::hugeJson(-1);
    trickle.chunkDelayMs = 10;
    m_server.setReply("inter/a", trickle);
    const Outcome o = run(ClientRequest::post("inter/a", QByteArray(), {}, {}, true, 300), 30000);
    QVERIFY(o.finished);
    QCOMPARE(o.type, int(ClientRequest::TimeoutError));
}

void TestHostileReply::downloadsKeepStreaming()
{
    CloudReply big = CloudReply::file("attachment; filename=big.bin", QByteArray());
    big.fillBytes = 100 * MiB;
    big.fillByte = 'b';
    m_server.setReply("inter/f", big);
    const QString dir = m_dir.filePath("dl");
    auto *r = new ClientRequest;
    r->setPath("inter/f");
    r->setDownloadDir(dir);
    QVERIFY(r->prePost(QByteArray("a=1"), 60000));
    const Outcome o = run(r, 60000);
    QVERIFY(o.finished);
    QCOMPARE(o.type, int(ClientRequest::NoError));
    QCOMPARE(QFileInfo(dir + "/big.bin").size(), 100 * MiB);
    QFile::remove(dir + "/big.bin");
}

QTEST_GUILESS_MAIN(TestHostileReply)
#include "tst_hostilereply.moc"
