// Converting plain panel databases to CSV, at 1 and 10 million rows: the VL
// alarm and history conversions of the main program and the HMI manager's
// history export. Each repetition converts a fresh link to one file made
// once; CPU time of the whole process, peak memory growth beside it.
#include "bench/benchfiles.h"
#include "bench/procstatus.h"
#include "apps/kestrum/paneldb/historyexport.h"
#include "history/database2csv.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <unistd.h>

namespace {

// Measures three database-to-CSV conversions by running each on generated tables. main sets this
// folder before the benchmarks run, database() fills it with source files, and convert() hands a
// link to one of them to the conversion passed in as a callable. The two history benchmarks share
// one source per size. Making the source, linking it and reading memory figures stay outside the
// timed part.
QTemporaryDir *g_dir = nullptr;

// Turns a row number into a time, one second per row. Months have 28 days (2419200 seconds), so no
// date is invalid, and times repeat only after 336 days, or 29,030,400 rows. Row 9999999 gives
// 2024-05-04 17:46:39.
QString timeText(qint64 r)
{
    return QStringLiteral("2024-%1-%2 %3:%4:%5")
        .arg(1 + r / 2419200 % 12, 2, 10, QChar('0'))
        .arg(1 + r / 86400 % 28, 2, 10, QChar('0'))
        .arg(r / 3600 % 24, 2, 10, QChar('0'))
        .arg(r / 60 % 60, 2, 10, QChar('0'))
        .arg(r % 60, 2, 10, QChar('0'));
}

// One database file of that kind and size, made once.
QString database(const char *kind, qint64 rows)
{
    const QString path = g_dir->filePath(QStringLiteral("%1-%2.db").arg(QLatin1String(kind)).arg(rows));
    // The name holds kind and row count, so a file that exists is taken as it is, without looking
    // inside.
    if (QFileInfo::exists(path))
        return path;
    const bool alarms = qstrcmp(kind, "alarms") == 0;
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    // One transaction spans all the inserts; without it each row would be a transaction of its
    // own.
    sqlite3_exec(db, "pragma journal_mode = off; pragma synchronous = off; begin", nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 alarms ? "create table hisalarm(id integer, logtime text, msg text, kind integer, state integer)"
                        : "create table hisdata0(logtime text, v1 real, v2 integer, v3 text, v4 real, v5 integer)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, alarms ? "insert into hisalarm values(?, ?, ?, ?, ?)" : "insert into hisdata0 values(?, ?, ?, ?, ?, ?)",
                       -1, &st, nullptr);
    for (qint64 r = 0; r < rows; ++r) {
        const QByteArray time = timeText(r).toLatin1();
        if (alarms) {
            sqlite3_bind_int64(st, 1, r % 500);
            // SQLite must copy this text: the binding outlives the step, while the byte array dies
            // at the end of the pass.
            sqlite3_bind_text(st, 2, time.constData(), time.size(), SQLITE_TRANSIENT);
            // Rows divisible by three get non-ASCII text. Literals live as long as the program, so
            // no copy is needed.
            sqlite3_bind_text(st, 3, r % 3 ? "Temperature high" : "\xe6\xb8\xa9\xe5\xba\xa6\xe8\xbf\x87\xe9\xab\x98", -1,
                              SQLITE_STATIC);
            sqlite3_bind_int64(st, 4, r % 4);
            sqlite3_bind_int64(st, 5, r % 2);
        } else {
            sqlite3_bind_text(st, 1, time.constData(), time.size(), SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 2, double(r) * 0.25);
            sqlite3_bind_int64(st, 3, r);
            sqlite3_bind_text(st, 4, "state ok", -1, SQLITE_STATIC);
            sqlite3_bind_double(st, 5, 12.5);
            sqlite3_bind_int64(st, 6, r % 1000);
        }
        sqlite3_step(st);
        // Without the reset, SQLite refuses the next row's bindings.
        sqlite3_reset(st);
    }
    // An unfinalized statement would keep sqlite3_close from closing the database.
    sqlite3_finalize(st);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

template <typename Run>
void convert(benchmark::State &state, const char *kind, const char *name, Run run)
{
    const QString source = database(kind, state.range(0));
    double growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BenchFiles::clearCsv(g_dir->path());
        const QString path = BenchFiles::linkTo(g_dir->path(), source, QLatin1String(name));
        // Resident size is read before the peak is reset, so the later peak minus this is the
        // growth of the run alone: 51200 kB before and a 61440 kB peak give 10 MiB.
        const qint64 before = ProcStatus::kb("VmRSS:");
        ProcStatus::resetPeak();
        state.ResumeTiming();
        if (path.isEmpty() || !run(path))
            state.SkipWithError("conversion failed");
        state.PauseTiming();
        growth = double(ProcStatus::kb("VmHWM:") - before) / 1024.0;
        state.ResumeTiming();
    }
    state.counters["peak_growth_MiB"] = growth;
}

void BM_VLAlarms(benchmark::State &state)
{
    convert(state, "alarms", "alarm.csv.tmp", [](const QString &path) {
        DataBase2CSV converter;
        converter.setOpeningWait(0);
        converter.setFileString(path);
        // Stays -100 unless the signal arrives during the save call, as no event loop runs here; a
        // missing signal therefore counts as failure.
        int code = -100;
        QObject::connect(&converter, &DataBase2CSV::signalComplete, [&code](int c) { code = c; });
        converter.saveVLAlarmdatatocsv();
        return code == 0;
    });
}

void BM_VLHistory(benchmark::State &state)
{
    convert(state, "history", "history.csv.tmp", [](const QString &path) {
        DataBase2CSV converter;
        converter.setOpeningWait(0);
        converter.setFileString(path);
        int code = -100;
        QObject::connect(&converter, &DataBase2CSV::signalComplete, [&code](int c) { code = c; });
        converter.saveVLHisdatatocsv();
        return code == 0;
    });
}

void BM_KestrumHistory(benchmark::State &state)
{
    convert(state, "history", "kestrum.db", [](const QString &path) {
        return HistoryExport::convertHisdataToCsv(path) == 0;
    });
}

void sizes(benchmark::internal::Benchmark *b)
{
    // One iteration per repetition gives each of the five its own time and peak. Process CPU time
    // includes the work of other threads.
    b->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)
        ->MeasureProcessCPUTime()->ReportAggregatesOnly(false);
}

} // namespace

BENCHMARK(BM_VLAlarms)->Apply(sizes);
BENCHMARK(BM_VLHistory)->Apply(sizes);
BENCHMARK(BM_KestrumHistory)->Apply(sizes);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("bench_paneldb-XXXXXX")));
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The folder and its databases go when dir leaves main's scope.
    g_dir = nullptr;
    return 0;
}
