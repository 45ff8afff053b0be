// Cloud request throughput against the loopback cloud server (run in its own
// thread, as a real server would be):
//  - a 10,000-device list fetched page by page through ClientRequest, against
//    a bare QNetworkAccessManager request and QJsonDocument parse;
//  - a 500 MB download through ClientRequest (peak memory growth, MB/s),
//    against curl fetching the same URL to a file.
#include "bench/procstatus.h"
#include "cloud/clientrequest.h"
#include "core/ostrelconfiguremanager.h"
#include "tests/support/cloudserver.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>

#include <memory>

namespace {

const int kDevices = 10000;
const qint64 kDownloadBytes = 500LL * 1024 * 1024;

// Points at a local of main(), which outlives the benchmark runs. The big file and the downloaded
// copies go there and vanish with it.
QTemporaryDir *g_dir = nullptr;

// The server lives in its own thread.
struct ServerThread
{
    QThread thread;
    // Lives in the server thread, so functors invoked on it run there. That makes it the only door
    // through which other threads reach the server.
    QObject context;
    CloudServer *server = nullptr;
    // Written in the server thread before the constructor returns and only read afterwards, so it
    // needs no lock. Callers append paths such as "inter/download" directly to it.
    QString base;

    ServerThread()
    {
        context.moveToThread(&thread);
        thread.start();
        // The blocking call returns once the lambda has run, so server and base are set when the
        // constructor ends. Called from the server thread itself, it would deadlock.
        QMetaObject::invokeMethod(
            &context, [this]() {
                server = new CloudServer;
                server->listen();
                base = server->baseUrl();
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        // The server is deleted in the thread that created it, while that thread's event loop
        // still runs.
        QMetaObject::invokeMethod(
            &context, [this]() { delete server; },
            Qt::BlockingQueuedConnection);
        // An object can only be pushed out of its thread from within that thread, so context sends
        // itself back. It can then be destroyed here with the other members after the thread has
        // ended.
        QMetaObject::invokeMethod(
            &context, [this]() { context.moveToThread(QCoreApplication::instance()->thread()); },
            Qt::BlockingQueuedConnection);
        // wait() is needed because destroying a QThread that is still running aborts the program.
        thread.quit();
        thread.wait();
    }
    // Runs f(server) in the server thread and waits for it, so replies never change while a
    // request is being served, and they are in place before the caller sends its first one.
    template<typename F>
    void configure(F f)
    {
        QMetaObject::invokeMethod(&context, [this, f]() { f(server); },
                                  Qt::BlockingQueuedConnection);
    }
};

ServerThread *g_server = nullptr;

// Pages count from 0. Page 499 of size 20 holds devices 9980 to 9999, and qMin cuts a last page
// that would run past kDevices. Device 42 gets the number QX000000000000042.
QByteArray devicePage(int page, int pageSize)
{
    QJsonArray list;
    for (int i = page * pageSize; i < qMin(kDevices, (page + 1) * pageSize); ++i) {
        list.append(QJsonObject{{"sn", QString("QX%1").arg(i, 15, 10, QChar('0'))},
                                {"name", QString("Line %1").arg(i)},
                                {"groupName", QString("Group %1").arg(i % 50)},
                                {"model", "PX-7000"},
                                {"status", i % 3},
                                {"online", i % 2 == 0},
                                {"alarmCount", i % 7},
                                {"address", "Room 12, Building 3, 88 Harbour Road"},
                                {"lastOnlineTime", 1700000000 + i},
                                {"remark", "installed by service team"}});
    }
    const QJsonObject data{{"total", kDevices}, {"page", page}, {"list", list}};
    return QJsonDocument(QJsonObject{{"status", 1}, {"desc", "ok"}, {"data", data}}).toJson(QJsonDocument::Compact);
}

void setUpPages()
{
    // The library may call a benchmark function several times while it settles on an iteration
    // count; the pages are built on the first call only.
    static bool done = false;
    if (done)
        return;
    done = true;
    // The handler holds a share of the map, which keeps it alive after this function returns.
    auto pages = std::make_shared<QMap<QString, QByteArray>>();
    // Bodies are built ahead so that serving one costs a lookup, not JSON building. These sizes
    // must cover the Arg() values registered below: a missing key such as "50/0" would give an
    // empty body.
    for (int size : {20, 100})
        for (int p = 0; p * size < kDevices; ++p)
            pages->insert(QString("%1/%2").arg(size).arg(p), devicePage(p, size));
    g_server->configure([pages](CloudServer *s) {
        s->setHandler("inter/getDeviceList", [pages](const CloudRequest &r) {
            const QString key = r.fields.value("pageSize") + '/' + r.fields.value("page");
            return CloudReply::raw("application/json", pages->value(key));
        });
    });
}

void BM_DevicePages_ClientRequest(benchmark::State &state)
{
    setUpPages();
    const int size = int(state.range(0));
    // Rounds up, so a partly filled last page would count: (10000 + 20 - 1) / 20 = 500 pages, and
    // 100 pages for size 100.
    const int pages = (kDevices + size - 1) / size;
    qint64 devices = 0;
    for (auto _ : state) {
        for (int p = 0; p < pages; ++p) {
            // One loop per request: the next page is asked for only after the previous one has
            // finished, so the figure is latency per page without overlap.
            QEventLoop loop;
            ClientRequest *r = ClientRequest::post(
                "inter/getDeviceList", QVariantMap{{"page", p}, {"pageSize", size}},
                [&devices](const QJsonObject &data) { devices += data.value("list").toArray().size(); }, {});
            QObject::connect(r, &ClientRequest::requestFinished, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
    // A failed or short page leaves the count too low, and the run is then reported as an error
    // instead of as a fast result.
    if (devices != qint64(state.iterations()) * kDevices)
        state.SkipWithError("device count mismatch");
    // An inverted rate is elapsed seconds divided by pages: 500 pages in 0.1 s give 0.0002, which
    // the console prints with a micro suffix.
    state.counters["us_per_page"] =
        benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DevicePages_BareQNAM(benchmark::State &state)
{
    setUpPages();
    const int size = int(state.range(0));
    const int pages = (kDevices + size - 1) / size;
    // Shared by all iterations, so its setup is not timed and it can reuse connections between
    // pages.
    QNetworkAccessManager manager;
    const QUrl url(g_server->base + "inter/getDeviceList");
    qint64 devices = 0;
    for (auto _ : state) {
        for (int p = 0; p < pages; ++p) {
            QNetworkRequest request(url);
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
            QUrlQuery q;
            q.addQueryItem("token", ClientRequest::token());
            q.addQueryItem("page", QString::number(p));
            q.addQueryItem("pageSize", QString::number(size));
            QNetworkReply *reply = manager.post(request, q.toString(QUrl::FullyEncoded).toUtf8());
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            const QJsonObject root = QJsonDocument::fromJson(reply->readAll()).object();
            if (root.value("status").toInt() == 1)
                devices += root.value("data").toObject().value("list").toArray().size();
            // Posted outside any event loop, the deletion is carried out by the next loop.exec();
            // the last reply goes with its parent, the manager, at the latest.
            reply->deleteLater();
        }
    }
    if (devices != qint64(state.iterations()) * kDevices)
        state.SkipWithError("device count mismatch");
    state.counters["us_per_page"] =
        benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// --- Download ---------------------------------------------------------------

QString bigFile()
{
    static QString path;
    if (!path.isEmpty())
        return path;
    path = g_dir->filePath("big.bin");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray block(4 * 1024 * 1024, 'x');
    // Gives each 4096-byte stretch its own first byte, wrapping after 256 of them, so the block is
    // not one repeated value.
    for (int i = 0; i < block.size(); i += 4096)
        block[i] = char(i / 4096);
    // 125 blocks of 4 MiB make exactly 500 MiB. A block size that does not divide kDownloadBytes
    // would overshoot, and the size checks in the download benchmarks would fail.
    for (qint64 written = 0; written < kDownloadBytes; written += block.size())
        f.write(block);
    f.close();
    g_server->configure([p = path](CloudServer *s) {
        s->setReply("inter/download", CloudReply::fileFromDisk("attachment; filename=big.bin", p));
    });
    return path;
}

void BM_Download500MB_ClientRequest(benchmark::State &state)
{
    bigFile();
    const QString target = g_dir->filePath("client");
    double growthMb = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        // VmHWM is the highest resident size so far; without the reset, an earlier peak would be
        // charged to this download. Both figures cover the whole process, the server thread
        // included.
        ProcStatus::resetPeak();
        const qint64 before = ProcStatus::kb("VmRSS:");
        QEventLoop loop;
        auto *r = new ClientRequest;
        r->setPath("inter/download");
        r->setDownloadDir(target);
        int type = -1;
        // The result is read while the signal is being delivered, so r is not touched after the
        // loop ends. type stays -1 until then, and only 0 passes the check below.
        QObject::connect(r, &ClientRequest::requestFinished, &loop, [&]() {
            type = r->errorType();
            loop.quit();
        });
        r->prePost(QByteArray("a=1"), -1);
        loop.exec();
        const qint64 peak = ProcStatus::kb("VmHWM:");
        growthMb = qMax(growthMb, (peak - before) / 1024.0);
        if (type != 0 || QFileInfo(target + "/big.bin").size() != kDownloadBytes) {
            state.SkipWithError("download failed");
            break;
        }
        bytes += kDownloadBytes;
        // Without this, a leftover file of the right size could let the next iteration pass its
        // check.
        QFile::remove(target + "/big.bin");
    }
    state.SetBytesProcessed(bytes);
    state.counters["peak_growth_MB"] = growthMb;
}

// The same download through a bare QNetworkAccessManager into a QFile.
void BM_Download500MB_BareQNAM(benchmark::State &state)
{
    bigFile();
    const QString target = g_dir->filePath("bare.bin");
    QNetworkAccessManager manager;
    qint64 bytes = 0;
    for (auto _ : state) {
        QFile file(target);
        file.open(QIODevice::WriteOnly);
        QNetworkRequest request(QUrl(g_server->base + "inter/download"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply *reply = manager.post(request, QByteArray("a=1"));
        // Caps what the reply holds in memory at 1 MiB; unread data beyond that slows the transfer
        // instead of piling up.
        reply->setReadBufferSize(1024 * 1024);
        QObject::connect(reply, &QNetworkReply::readyRead, [&]() { file.write(reply->readAll()); });
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // Picks up bytes still buffered when finished arrived.
        file.write(reply->readAll());
        file.close();
        // Deleted at once, since the readyRead lambda refers to file and reply, both of which end
        // with this iteration.
        delete reply;
        if (QFileInfo(target).size() != kDownloadBytes) {
            state.SkipWithError("download failed");
            break;
        }
        bytes += kDownloadBytes;
        QFile::remove(target);
    }
    state.SetBytesProcessed(bytes);
}

void BM_Download500MB_Curl(benchmark::State &state)
{
    bigFile();
    const QString target = g_dir->filePath("curl.bin");
    qint64 bytes = 0;
    for (auto _ : state) {
        QProcess curl;
        curl.start("curl", {"-s", "-o", target, "-d", "a=1", g_server->base + "inter/download"});
        // This blocks without running an event loop, which works because the server answers from
        // its own thread. The limit is ten minutes, and the time includes starting the process.
        if (!curl.waitForFinished(600000) || curl.exitCode() != 0 || QFileInfo(target).size() != kDownloadBytes) {
            state.SkipWithError("curl failed");
            break;
        }
        bytes += kDownloadBytes;
        QFile::remove(target);
    }
    state.SetBytesProcessed(bytes);
}

void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

// Wall-clock time is used because the main thread mostly sleeps in an event loop while the server
// works, so its CPU time would miss much of the cost.
BENCHMARK(BM_DevicePages_ClientRequest)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DevicePages_BareQNAM)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
// A fixed count keeps the library from repeating the 500 MB transfer to find one itself.
BENCHMARK(BM_Download500MB_ClientRequest)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Download500MB_BareQNAM)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Download500MB_Curl)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir config;
    // Set before the configuration manager is first created, so settings kept under the XDG
    // configuration directory land in a temporary one, not in the user's.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QCoreApplication::setOrganizationName("OstrelBench");
    QCoreApplication::setApplicationName("bench_cloud");
    qInstallMessageHandler(quietHandler);
    OstrelConfigureManager::instance();
    QTemporaryDir dir;
    g_dir = &dir;
    // Declared after app and dir, so it is destroyed before them: its destructor still needs the
    // application's thread, and the served file lies in dir.
    ServerThread server;
    g_server = &server;
    ClientRequest::setHostName(server.base);
    ClientRequest::setToken("bench-token");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_server = nullptr;
    return 0;
}
