// The updater's package download: 200 MB from the loopback update server
// (in its own thread) through FileClientRequest into a file beside the
// target, hashed while written, checked and committed; against curl -o of
// the same URL followed by sha256sum of the file. Peak memory growth of the
// updater's road is a counter.
#include "bench/procstatus.h"
#include "apps/updater/fileclientrequest.h"
#include "tests/support/cloudserver.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

const qint64 kPackageBytes = 200LL * 1024 * 1024;

QTemporaryDir *g_dir = nullptr;
QByteArray g_digest; // hex SHA-256 of the package

struct ServerThread
{
    QThread thread;
    QObject context;
    CloudServer *server = nullptr;
    QString base;

    explicit ServerThread(const QString &package)
    {
        context.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
            &context, [this, package]() {
                server = new CloudServer;
                server->listen();
                server->setReply("package/App", CloudReply::fileFromDisk(QByteArray(), package));
                base = server->baseUrl();
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServerThread()
    {
        QMetaObject::invokeMethod(&context, [this]() { delete server; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

ServerThread *g_server = nullptr;

QString makePackage(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray block(4 * 1024 * 1024, 'u');
    for (qint64 written = 0; written < kPackageBytes; written += block.size()) {
        for (int i = 0; i < block.size(); i += 4096)
            block[i] = char((written / 4096 + i / 4096) & 0xff);
        f.write(block);
        hash.addData(block);
    }
    g_digest = hash.result().toHex();
    return path;
}

void BM_Package200MB_Updater(benchmark::State &state)
{
    const QString target = g_dir->filePath("app/Package_App");
    double growthMb = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        ProcStatus::resetPeak();
        const qint64 before = ProcStatus::kb("VmRSS:");
        Updater::FileClientRequest request(target, nullptr);
        request.setKeepAfterFinish(true);
        request.setPath(QStringLiteral("package/App"));
        request.setMaximumSize(kPackageBytes);
        QEventLoop loop;
        QObject::connect(&request, &Updater::ClientRequest::requestFinished, &loop, &QEventLoop::quit);
        request.post(QByteArray(), 30000);
        loop.exec();
        const bool verified = request.errorType() == 0 && request.bytesReceived() == kPackageBytes
            && request.sha256().toHex() == g_digest && request.commit();
        growthMb = qMax(growthMb, (ProcStatus::kb("VmHWM:") - before) / 1024.0);
        if (!verified || QFileInfo(target).size() != kPackageBytes) {
            state.SkipWithError("download or verification failed");
            break;
        }
        bytes += kPackageBytes;
        QFile::remove(target);
    }
    state.SetBytesProcessed(bytes);
    state.counters["peak_growth_MB"] = growthMb;
}

void BM_Package200MB_CurlThenSha256sum(benchmark::State &state)
{
    const QString target = g_dir->filePath("curl.bin");
    qint64 bytes = 0;
    for (auto _ : state) {
        QProcess curl;
        curl.start("curl", {"-s", "-o", target, "-X", "POST", g_server->base + "package/App"});
        QProcess sum;
        bool ok = curl.waitForFinished(600000) && curl.exitCode() == 0;
        if (ok) {
            sum.start("sha256sum", {target});
            ok = sum.waitForFinished(600000) && sum.exitCode() == 0 && sum.readAll().startsWith(g_digest);
        }
        if (!ok) {
            state.SkipWithError("curl or sha256sum failed");
            break;
        }
        bytes += kPackageBytes;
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

BENCHMARK(BM_Package200MB_Updater)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Package200MB_CurlThenSha256sum)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quietHandler);
    QTemporaryDir dir;
    g_dir = &dir;
    QDir(dir.path()).mkpath("app");
    ServerThread server(makePackage(dir.filePath("package.bin")));
    g_server = &server;
    Updater::ClientRequest::setHostName(server.base);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_server = nullptr;
    return 0;
}
