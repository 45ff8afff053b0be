// File transfer speed, each against its reference in the same run:
//  - the VL history conversion of 1,000,000 rows x 10 columns over 12
//    tables (one of them 2,000 columns wide) against the sqlite3 shell's
//    -csv export of the same tables (ratio, peak memory growth);
//  - unpacking a 200 MB, 2,000-entry project archive with the checks,
//    against `unzip -q`;
//  - a LAN fetch of a 200 MB reply against a plain socket read() into a
//    file with the same buffer size (ratio of throughput, peak memory growth).
#include "bench/procstatus.h"
#include "history/database2csv.h"
#include "history/vlhistorywriter.h"
#include "tests/support/lanfetchpeer.h"
#include "tests/transfer/ziptools.h"
#include "transfer/fileuncompressthread.h"
#include "transfer/netuploadconfig.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

QTemporaryDir *g_dir = nullptr;

// --- VL history ----------------------------------------------------------

const int kRows = 1000000;
const int kWideColumns = 2000;
const int kWideRows = 500;

QString historyDb()
{
    const QString path = g_dir->filePath("history.db");
    if (QFileInfo::exists(path))
        return path;
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    const int perTable = kRows / 11;
    for (int t = 0; t < 11; ++t) {
        const QByteArray create = QStringLiteral("create table hisdata%1(logtime text, v1 real, v2 integer, v3 text, v4 real, "
                                                 "v5 integer, v6 text, v7 real, v8 integer, v9 text)")
                                      .arg(t)
                                      .toLatin1();
        sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr);
        const QByteArray insert = QStringLiteral("insert into hisdata%1 values(?,?,?,?,?,?,?,?,?,?)").arg(t).toLatin1();
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, insert.constData(), -1, &st, nullptr);
        const int rows = t == 10 ? kRows - 10 * perTable : perTable;
        for (int r = 0; r < rows; ++r) {
            const QByteArray time = QStringLiteral("2024-01-%1 %2:%3:%4")
                                        .arg(1 + r / 86400 % 28, 2, 10, QChar('0'))
                                        .arg(r / 3600 % 24, 2, 10, QChar('0'))
                                        .arg(r / 60 % 60, 2, 10, QChar('0'))
                                        .arg(r % 60, 2, 10, QChar('0'))
                                        .toLatin1();
            sqlite3_bind_text(st, 1, time.constData(), time.size(), SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 2, r * 0.25);
            sqlite3_bind_int64(st, 3, r);
            sqlite3_bind_text(st, 4, "state ok", -1, SQLITE_STATIC);
            sqlite3_bind_double(st, 5, 12.5);
            sqlite3_bind_int64(st, 6, r % 1000);
            sqlite3_bind_text(st, 7, "line A", -1, SQLITE_STATIC);
            sqlite3_bind_double(st, 8, -3.75);
            sqlite3_bind_int64(st, 9, 7);
            sqlite3_bind_text(st, 10, "x", -1, SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    }
    QStringList columns{"logtime text"};
    QStringList marks{"?"};
    for (int c = 1; c < kWideColumns; ++c) {
        columns << QStringLiteral("c%1 integer").arg(c);
        marks << "?";
    }
    sqlite3_exec(db, QStringLiteral("create table hisdata11(%1)").arg(columns.join(',')).toLatin1().constData(), nullptr,
                 nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, QStringLiteral("insert into hisdata11 values(%1)").arg(marks.join(',')).toLatin1().constData(), -1,
                       &st, nullptr);
    for (int r = 0; r < kWideRows; ++r) {
        sqlite3_bind_text(st, 1, "2024-01-01 00:00:00", -1, SQLITE_STATIC);
        for (int c = 1; c < kWideColumns; ++c)
            sqlite3_bind_int64(st, c + 1, r + c);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

double g_shellMs = 0;

void BM_VLHistory_Sqlite3Shell(benchmark::State &state)
{
    const QString db = historyDb();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (int t = 0; t < 12; ++t) {
            QProcess shell;
            shell.setStandardOutputFile(g_dir->filePath(QStringLiteral("shell%1.csv").arg(t)));
            shell.start("sqlite3", {"-csv", "-header", db, QStringLiteral("select * from hisdata%1").arg(t)});
            shell.waitForFinished(-1);
        }
        g_shellMs = clock.elapsed();
    }
    state.counters["ms"] = g_shellMs;
}

void BM_VLHistory_DataBase2CSV(benchmark::State &state)
{
    const QString db = historyDb();
    double ms = 0;
    double growth = 0;
    for (auto _ : state) {
        const QString tmp = g_dir->filePath("conv.tmp");
        QFile::remove(tmp);
        QFile::copy(db, tmp);
        const qint64 before = ProcStatus::kb("VmRSS:");
        ProcStatus::resetPeak();
        QElapsedTimer clock;
        clock.start();
        DataBase2CSV converter;
        converter.setOpeningWait(0);
        converter.setFileString(tmp);
        converter.saveVLHisdatatocsv();
        ms = clock.elapsed();
        growth = (ProcStatus::kb("VmHWM:") - before) / 1024.0;
    }
    state.counters["ms"] = ms;
    state.counters["peak_growth_MB"] = growth;
    if (g_shellMs > 0)
        state.counters["ratio_to_shell"] = ms / g_shellMs;
}

// --- Unpacking -----------------------------------------------------------

const int kEntries = 2000;
const int kEntryBytes = 100 * 1024;

QString projectArchive()
{
    const QString path = g_dir->filePath("project.qxz");
    if (QFileInfo::exists(path))
        return path;
    QList<ZipTools::Entry> entries;
    QRandomGenerator random(7);
    QByteArray block(kEntryBytes, '\0');
    for (int i = 0; i < kEntries; ++i) {
        // Half noise, half text: compresses about as a project's pictures and database do.
        for (int b = 0; b < kEntryBytes / 2; b += 4)
            *reinterpret_cast<quint32 *>(block.data() + b) = random.generate();
        for (int b = kEntryBytes / 2; b < kEntryBytes; ++b)
            block[b] = char('a' + (b % 23));
        entries << ZipTools::Entry{QStringLiteral("pic/%1/p%2.png").arg(i % 20).arg(i), block};
    }
    ZipTools::write(path, entries);
    return path;
}

double g_unzipMs = 0;

void BM_Unpack_Unzip(benchmark::State &state)
{
    const QString archive = projectArchive();
    for (auto _ : state) {
        const QString out = g_dir->filePath("unzip");
        QDir(out).removeRecursively();
        QElapsedTimer clock;
        clock.start();
        QProcess::execute("unzip", {"-q", "-o", archive, "-d", out});
        g_unzipMs = clock.elapsed();
    }
    state.counters["ms"] = g_unzipMs;
}

void BM_Unpack_FileUnCompress(benchmark::State &state)
{
    const QString archive = projectArchive();
    double ms = 0;
    for (auto _ : state) {
        const QString out = g_dir->filePath("unpack");
        QDir(out).removeRecursively();
        QElapsedTimer clock;
        clock.start();
        QString error;
        if (!FileUnCompressThread::extract(archive, out, &error))
            state.SkipWithError(qPrintable(error));
        ms = clock.elapsed();
    }
    state.counters["ms"] = ms;
    if (g_unzipMs > 0)
        state.counters["ratio_to_unzip"] = ms / g_unzipMs;
}

// --- LAN fetch -----------------------------------------------------------

const qint64 kReplyBytes = 200LL * 1024 * 1024;

QString replyFile()
{
    const QString path = g_dir->filePath("reply.qxz");
    if (QFileInfo::exists(path))
        return path;
    // A large stored entry makes a valid archive of the size wanted.
    QuaZip zip(path);
    zip.open(QuaZip::mdCreate);
    QuaZipFile out(&zip);
    out.open(QIODevice::WriteOnly, QuaZipNewInfo("remote.dat"), nullptr, 0, 0, 0);
    QByteArray block(1 << 20, 'd');
    for (qint64 n = 0; n < kReplyBytes - 4096; n += block.size())
        out.write(block.constData(), qMin<qint64>(block.size(), kReplyBytes - 4096 - n));
    out.close();
    zip.close();
    return path;
}

LanFetchPeer *g_peer = nullptr;
double g_bareMs = 0;

// The floor of a LAN fetch: a blocking socket that sends the same 128-byte
// request, then read() into a buffer of the program's size (1 MiB) and
// write() to a file until the peer closes, on a thread of its own.
bool bareFetch(const QHostAddress &host, quint16 port, const QString &path)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(host.toIPv4Address());
    bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    const char request[128] = {};
    ok = ok && ::send(fd, request, sizeof request, 0) == ssize_t(sizeof request);
    const int out = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ok = ok && out >= 0;
    std::vector<char> buffer(1 << 20);
    while (ok) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
            ok = w > 0;
            done += w;
        }
    }
    if (out >= 0)
        ::close(out);
    ::close(fd);
    return ok;
}

void BM_LanFetch_BareSocket(benchmark::State &state)
{
    g_peer->setReplyFile(replyFile(), LanFetchPeer::SendThenClose);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const QHostAddress host = g_peer->address();
        const quint16 port = g_peer->port();
        bool ok = false;
        QThread *reader = QThread::create([host, port, &ok] { ok = bareFetch(host, port, g_dir->filePath("bare.qxz")); });
        QEventLoop loop;
        QObject::connect(reader, &QThread::finished, &loop, &QEventLoop::quit);
        reader->start();
        loop.exec();
        delete reader;
        g_bareMs = clock.elapsed();
        if (!ok || QFileInfo(g_dir->filePath("bare.qxz")).size() != QFileInfo(replyFile()).size())
            state.SkipWithError("the bare read failed");
    }
    state.counters["ms"] = g_bareMs;
}

void BM_LanFetch_NetUploadConfig(benchmark::State &state)
{
    g_peer->setReplyFile(replyFile(), LanFetchPeer::SendThenClose);
    double ms = 0;
    double growth = 0;
    int code = -99;
    for (auto _ : state) {
        const qint64 before = ProcStatus::kb("VmRSS:");
        ProcStatus::resetPeak();
        QElapsedTimer clock;
        clock.start();
        NetUploadConfig fetch(g_peer->address().toString(), QString::number(g_peer->port()), g_dir->filePath("lan"));
        fetch.setShowErrorBox(false);
        QEventLoop loop;
        QObject::connect(&fetch, &NetUploadConfig::sendFinish, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        fetch.start();
        loop.exec();
        fetch.wait();
        ms = clock.elapsed();
        code = fetch.resultCode();
        growth = (ProcStatus::kb("VmHWM:") - before) / 1024.0;
    }
    if (code != 0)
        state.SkipWithError("the fetch failed");
    state.counters["ms"] = ms;
    state.counters["peak_growth_MB"] = growth;
    if (ms > 0 && g_bareMs > 0)
        state.counters["throughput_ratio_to_bare"] = g_bareMs / ms;
}

void quietHandler(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

// Each comparison five times (one pass each), for the median and its spread;
// the in-process ones also report the CPU time of all their threads.
BENCHMARK(BM_VLHistory_Sqlite3Shell)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VLHistory_DataBase2CSV)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Unpack_Unzip)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Unpack_FileUnCompress)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LanFetch_BareSocket)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_LanFetch_NetUploadConfig)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QCoreApplication::setOrganizationName("OstrelBench");
    QCoreApplication::setApplicationName("bench_transfer");
    qInstallMessageHandler(quietHandler);
    QTemporaryDir dir;
    g_dir = &dir;
    LanFetchPeer peer;
    // A port of the system's choice: the run needs no shared port.
    if (!peer.listen(QHostAddress("127.0.0.66"), 0))
        return 1;
    g_peer = &peer;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_peer = nullptr;
    return 0;
}
