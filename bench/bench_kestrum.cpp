// The HMI manager's transfers and history export against bare copies.
// Download: 100 MB to the discarding panel peer (on a thread of its own),
// beside a bare loopback write in the same 1024-byte chunks to a raw reader
// and to the same peer. Upload: 100 MB from the panel peer (a process of its
// own), beside a bare loopback read in the same chunks, that read written to
// a file committed whole, and the same copy from the same peer; Arg 0 writes
// to the temporary folder's disk, Arg 1 to memory; the upload also reports
// its peak memory growth. Export: 1,000,000 history rows in 4 tables beside
// `sqlite3 -csv`.
#include "bench/procstatus.h"
#include "downloadthread.h"
#include "historyexport.h"
#include "transferpages.h"
#include "uploadthread.h"

#include "tests/support/panelpeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QThread>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qint64 Size = 100ll * 1024 * 1024;
const char PeerAddress[] = "127.0.0.26";

struct Pages : DownloadAnswers, UploadAnswers
{
};

QCoreApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_kestrum";
    static char *argv[] = {name, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}

// The panel peer on a thread of its own, as the bare copies' peer is.
class PeerThread : public QThread
{
public:
    explicit PeerThread(std::function<void(PanelPeer &)> setup) : m_setup(std::move(setup)) {}
    ~PeerThread() override
    {
        quit();
        wait();
    }
    bool startListening()
    {
        start();
        m_ready.acquire();
        return m_listening;
    }
    qint64 discarded() const { return m_discarded.load(); }

protected:
    void run() override
    {
        PanelPeer panel;
        m_setup(panel);
        m_listening = panel.listen(QHostAddress(QLatin1String(PeerAddress)));
        m_ready.release();
        exec();
        m_discarded = panel.discarded();
    }

private:
    std::function<void(PanelPeer &)> m_setup;
    QSemaphore m_ready;
    bool m_listening = false;
    std::atomic<qint64> m_discarded{0};
};

void runThread(VLThread *t)
{
    QObject::connect(t, &VLThread::sendRestart, t, [] {
        currentDownloadDlg->restartConfirmed = true;
        currentUploadDlg->restartConfirmed = true;
    }, Qt::DirectConnection);
    // Sleeps in the event loop until the thread ends, not spinning beside it.
    QEventLoop loop;
    QObject::connect(t, &QThread::finished, &loop, &QEventLoop::quit);
    t->start();
    loop.exec();
    t->wait();
}

// A loopback TCP copy of `bytes` in 1024-byte chunks through a QTcpSocket,
// written (or read) the way the link does it.
void bareCopy(bool socketWrites, const QString &toFile = QString())
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&sa), &len);
    ::listen(listener, 1);
    std::thread peer([listener, socketWrites] {
        const int fd = ::accept(listener, nullptr, nullptr);
        static char buf[1 << 16];
        qint64 done = 0;
        while (done < Size) {
            const ssize_t n = socketWrites ? ::read(fd, buf, sizeof buf)
                                           : ::send(fd, buf, size_t(qMin<qint64>(sizeof buf, Size - done)), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            done += n;
        }
        ::close(fd);
    });
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, ntohs(sa.sin_port));
    s.waitForConnected(3000);
    const QByteArray chunk(1024, 'x');
    QSaveFile out(toFile);
    if (!toFile.isEmpty())
        out.open(QIODevice::WriteOnly);
    qint64 done = 0;
    while (done < Size) {
        if (socketWrites) {
            s.write(chunk);
            s.waitForBytesWritten(3500);
            done += chunk.size();
        } else {
            if (s.bytesAvailable() == 0 && !s.waitForReadyRead(3000))
                break;
            const QByteArray got = s.read(1024);
            if (!toFile.isEmpty())
                out.write(got);
            done += got.size();
        }
    }
    if (!toFile.isEmpty())
        out.commit();
    s.abort();
    peer.join();
    ::close(listener);
}

void BM_BareLoopbackWrite(benchmark::State &state)
{
    for (auto _ : state)
        bareCopy(true);
    state.SetBytesProcessed(state.iterations() * Size);
}

void BM_ProjectDownload(benchmark::State &state)
{
    app();
    Pages pages;
    currentDownloadDlg = &pages;
    currentUploadDlg = &pages;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("AB");
        const QByteArray block(1 << 20, 'p');
        for (qint64 i = 0; i < Size; i += block.size())
            f.write(block);
    }
    VLThread::waits().pausePercent = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PeerThread panel([](PanelPeer &p) { p.script().discardData = true; });
        if (!panel.startListening()) {
            state.SkipWithError("no peer");
            break;
        }
        state.ResumeTiming();
        DownloadThread t;
        t.m_linkType = 1;
        t.m_ip = QLatin1String(PeerAddress);
        t.m_port = QStringLiteral("12345");
        t.m_items = {{1, path}, {0, QString()}, {0, QString()}};
        int result = -99;
        QObject::connect(&t, &VLThread::sendError, [&result](int r) { result = r; });
        runThread(&t);
        state.PauseTiming();
        panel.quit();
        panel.wait();
        if (result != 0 || panel.discarded() < Size) {
            state.SkipWithError("download failed");
            break;
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * Size);
}

// The bare write of BM_BareLoopbackWrite to the download's own discarding
// peer: the head, its answer, the packet in 1024-byte chunks, the verify.
void BM_BareWriteToPanelPeer(benchmark::State &state)
{
    app();
    for (auto _ : state) {
        state.PauseTiming();
        PeerThread panel([](PanelPeer &p) { p.script().discardData = true; });
        if (!panel.startListening()) {
            state.SkipWithError("no peer");
            break;
        }
        state.ResumeTiming();
        QTcpSocket s;
        s.connectToHost(QHostAddress(QLatin1String(PeerAddress)), 12345);
        s.waitForConnected(3000);
        QByteArray head(128, '\0');
        memcpy(head.data(), "velmorav3.4filehead123456789abcd", 32);
        const quint32 n = quint32(Size);
        memcpy(head.data() + 32, &n, 4);
        s.write(head);
        s.waitForBytesWritten(3000);
        qint64 got = 0;
        while (got < 128 && s.waitForReadyRead(3000))
            got += s.read(128 - got).size();
        const QByteArray chunk(1024, 'x');
        qint64 done = 0;
        while (done < Size + 128) {
            s.write(chunk);
            s.waitForBytesWritten(3500);
            done += chunk.size();
        }
        got = 0;
        while (got < 128 && s.waitForReadyRead(3000))
            got += s.read(128 - got).size();
        s.abort();
    }
    state.SetBytesProcessed(state.iterations() * Size);
}

void BM_BareLoopbackRead(benchmark::State &state)
{
    for (auto _ : state)
        bareCopy(false);
    state.SetBytesProcessed(state.iterations() * Size);
}

QString uploadFolder(bool memory)
{
    return memory ? QStringLiteral("/dev/shm/bench_kestrum-XXXXXX") : QDir::tempPath() + QStringLiteral("/bench_kestrum-XXXXXX");
}

// The same read, each chunk written to a file committed as a whole: the
// least an upload does. Arg 0: the temporary folder's disk; 1: memory.
void BM_BareLoopbackReadToFile(benchmark::State &state)
{
    QTemporaryDir dir(uploadFolder(state.range(0)));
    for (auto _ : state)
        bareCopy(false, dir.filePath(QStringLiteral("bare.bin")));
    state.SetBytesProcessed(state.iterations() * Size);
}

// The uploading panel runs in a process of its own, so its send buffer is not
// counted in the upload's memory.
void BM_Upload(benchmark::State &state)
{
    app();
    Pages pages;
    currentDownloadDlg = &pages;
    currentUploadDlg = &pages;
    QTemporaryDir dir(uploadFolder(state.range(0)));
    VLThread::waits().pausePercent = 0;
    qint64 growthKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QProcess peer;
        peer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--upload-peer")});
        peer.waitForReadyRead(20000);
        peer.readAllStandardOutput();
        const qint64 before = ProcStatus::kb("VmRSS:");
        ProcStatus::resetPeak();
        state.ResumeTiming();
        UploadThread t;
        t.m_linkType = 1;
        t.m_ip = QLatin1String(PeerAddress);
        t.m_port = QStringLiteral("12345");
        t.m_uploadType = 1;
        t.setFilePath(dir.filePath(QStringLiteral("up.vlr")));
        int result = -99;
        QObject::connect(&t, &VLThread::sendError, [&result](int r) { result = r; });
        runThread(&t);
        state.PauseTiming();
        growthKb = qMax(growthKb, ProcStatus::kb("VmHWM:") - before);
        peer.kill();
        peer.waitForFinished();
        if (result != 0 || QFileInfo(dir.filePath(QStringLiteral("up.vlr"))).size() != Size) {
            state.SkipWithError("upload failed");
            break;
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * Size);
    state.counters["peak_growth_MiB"] = double(growthKb) / 1024.0;
}

// The upload's copy without the program: from the same peer process, the
// request, the size reply and the data read in the same 1024-byte chunks into
// a file committed whole in the same folder. Arg as for BM_Upload.
void BM_BarePeerReadToFile(benchmark::State &state)
{
    app();
    QTemporaryDir dir(uploadFolder(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        QProcess peer;
        peer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--upload-peer")});
        peer.waitForReadyRead(20000);
        peer.readAllStandardOutput();
        state.ResumeTiming();
        QTcpSocket s;
        s.connectToHost(QHostAddress(QLatin1String(PeerAddress)), 12345);
        s.waitForConnected(3000);
        auto command = [&s](const char *marker) {
            QByteArray cmd(128, '\0');
            memcpy(cmd.data(), marker, 32);
            s.write(cmd);
            s.waitForBytesWritten(3000);
        };
        auto readExactly = [&s](qint64 n) {
            qint64 got = 0;
            while (got < n && (s.bytesAvailable() > 0 || s.waitForReadyRead(3000)))
                got += s.read(n - got).size();
        };
        command("velmorav3.4fileup123456789abcdef");
        readExactly(128);
        command("velmorav3.4prjok123456789abcdefg");
        readExactly(128);
        QSaveFile out(dir.filePath(QStringLiteral("bare.vlr")));
        out.open(QIODevice::WriteOnly);
        qint64 done = 0;
        while (done < Size) {
            if (s.bytesAvailable() == 0 && !s.waitForReadyRead(3000))
                break;
            const QByteArray got = s.read(1024);
            out.write(got);
            done += got.size();
        }
        out.commit();
        state.PauseTiming();
        peer.kill();
        peer.waitForFinished();
        if (done < Size) {
            state.SkipWithError("short read");
            break;
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * Size);
}

int uploadPeer()
{
    // The application first: the peer's sockets need its event dispatcher.
    app();
    PanelPeer panel;
    if (!panel.listen(QHostAddress(QLatin1String(PeerAddress))))
        return 1;
    panel.script().uploadData = QByteArray(int(Size), 'u');
    fprintf(stdout, "ready\n");
    fflush(stdout);
    return app().exec();
}

// 4 tables of 250,000 rows, as a panel's history database holds them.
struct HistoryFixture
{
    QTemporaryDir dir;
    QString db;
    HistoryFixture()
    {
        db = dir.filePath(QStringLiteral("Hisdata"));
        sqlite3 *h = nullptr;
        sqlite3_open(db.toUtf8().constData(), &h);
        sqlite3_exec(h, "PRAGMA journal_mode=OFF; BEGIN;", nullptr, nullptr, nullptr);
        for (int t = 0; t < 4; ++t) {
            const QByteArray table = "group" + QByteArray::number(t);
            sqlite3_exec(h, ("CREATE TABLE " + table + "(time TEXT, v1 INTEGER, v2 REAL, v3 TEXT);").constData(),
                         nullptr, nullptr, nullptr);
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(h, ("INSERT INTO " + table + " VALUES(?,?,?,?)").constData(), -1, &st, nullptr);
            for (int i = 0; i < 250000; ++i) {
                const QByteArray time = "2026-01-01 10:" + QByteArray::number(i % 60) + ":00";
                sqlite3_bind_text(st, 1, time.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(st, 2, i);
                sqlite3_bind_double(st, 3, i * 0.5);
                sqlite3_bind_text(st, 4, "ok", -1, SQLITE_STATIC);
                sqlite3_step(st);
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
        }
        sqlite3_exec(h, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
};

HistoryFixture &history()
{
    static HistoryFixture f;
    return f;
}

void BM_Sqlite3Csv(benchmark::State &state)
{
    HistoryFixture &f = history();
    for (auto _ : state) {
        for (int t = 0; t < 4; ++t) {
            QProcess p;
            p.setStandardOutputFile(f.dir.filePath(QStringLiteral("sqlite_%1.csv").arg(t)));
            p.start(QStringLiteral("sqlite3"), {QStringLiteral("-csv"), f.db, QStringLiteral("SELECT * FROM group%1;").arg(t)});
            p.waitForFinished(-1);
        }
    }
}

void BM_HistoryExport(benchmark::State &state)
{
    HistoryFixture &f = history();
    const qint64 before = ProcStatus::kb("VmRSS:");
    ProcStatus::resetPeak();
    for (auto _ : state) {
        if (HistoryExport::convertHisdataToCsv(f.db) != 0)
            state.SkipWithError("export failed");
    }
    state.counters["peak_growth_MiB"] = double(ProcStatus::kb("VmHWM:") - before) / 1024.0;
}

// Five runs of one pass each, their aggregates reported.
void fiveRuns(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
}

} // namespace

BENCHMARK(BM_BareLoopbackWrite)->Apply(fiveRuns);
BENCHMARK(BM_BareWriteToPanelPeer)->Apply(fiveRuns);
BENCHMARK(BM_ProjectDownload)->Apply(fiveRuns);
BENCHMARK(BM_BareLoopbackRead)->Apply(fiveRuns);
BENCHMARK(BM_BareLoopbackReadToFile)->Arg(0)->Arg(1)->Apply(fiveRuns);
BENCHMARK(BM_BarePeerReadToFile)->Arg(0)->Arg(1)->Apply(fiveRuns);
BENCHMARK(BM_Upload)->Arg(0)->Arg(1)->Apply(fiveRuns);
BENCHMARK(BM_Sqlite3Csv)->Apply(fiveRuns);
BENCHMARK(BM_HistoryExport)->Apply(fiveRuns);

int main(int argc, char **argv)
{
    if (argc > 1 && std::string(argv[1]) == "--upload-peer")
        return uploadPeer();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
