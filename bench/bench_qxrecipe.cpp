// Converting a received QX recipe database to CSV at 200, 2,000 and 20,000
// group rows. Nine rows in ten name one of a tenth as many groups (each
// group listed nine times under its name, 10 recipes of 10 elements); one
// row in ten names the same large group, whose recipes grow with the rows.
// Each repetition converts a fresh link to one file made once; CPU time of
// the whole process.
#include "bench/benchfiles.h"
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

// Points at the directory object in main() and is null before and after the run. database() and
// BM_QXRecipe use it unchecked, so it must be set before the benchmarks start.
QTemporaryDir *g_dir = nullptr;

void exec(sqlite3 *db, const QString &sql)
{
    sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
}

// Writes the table of one group's values, one row per recipe with its ten element values joined by
// commas. The table's name carries the group id, and as a name cannot be bound, it is put into the
// SQL text.
void valuesTable(sqlite3 *db, int id, int recipes)
{
    const QString table = QStringLiteral("recipegroup%1").arg(id);
    exec(db, QStringLiteral("create table %1(id integer, nRecipeId integer, vals text)").arg(table));
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, QStringLiteral("insert into %1 values(?, ?, ?)").arg(table).toUtf8().constData(), -1, &st,
                       nullptr);
    for (int r = 0; r < recipes; ++r) {
        QByteArray values;
        for (int e = 0; e < 10; ++e)
            values += QByteArray::number((r * 7 + e * 13) % 1000) + (e < 9 ? "," : "");
        // For the second recipe (r = 1) this gives 7,20,33 and so on up to 124; the last value
        // gets no comma.
        sqlite3_bind_int(st, 1, r + 1);
        // Recipe numbers run against the row order: with 10 recipes, row 1 holds recipe 10 and row
        // 10 holds recipe 1.
        sqlite3_bind_int(st, 2, recipes - r);
        // SQLITE_TRANSIENT makes SQLite take its own copy, needed because the array is gone at the
        // end of this pass while the binding lasts beyond the reset.
        sqlite3_bind_text(st, 3, values.constData(), values.size(), SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

// One recipe database of that many group rows, made once.
QString database(int rows)
{
    const QString path = g_dir->filePath(QStringLiteral("recipe-%1.db").arg(rows));
    // The name depends on the row count alone, so all repetitions of one size convert the same
    // file.
    if (QFileInfo::exists(path))
        return path;
    // 200 rows give 20 groups and 20 shared recipes, 20,000 give 2,000 of each. The lower bound of
    // 1 keeps the modulo below from dividing by zero when there are fewer than 10 rows.
    const int groups = qMax(1, rows / 10);
    const int shared = rows / 10;
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    // Journal and syncing are off since the file is disposable, and a single transaction spans all
    // the inserts up to the commit at the end.
    exec(db, QStringLiteral("pragma journal_mode = off; pragma synchronous = off; begin"));
    exec(db, QStringLiteral("create table recipeCollectGroup(id integer, nGroupId text, sName text, nCount integer)"));
    exec(db, QStringLiteral("create table recipeNameML(id integer, nGroupId text, nRecipeId integer, nLanguageId integer,"
                            " sName text)"));
    exec(db, QStringLiteral("create table recipeElemML(id integer, nGroupId text, nElemId integer, nLanguageId integer,"
                            " nType integer, nHide text, sName text)"));
    sqlite3_stmt *group = nullptr;
    sqlite3_prepare_v2(db, "insert into recipeCollectGroup values(?, ?, ?, 0)", -1, &group, nullptr);
    for (int i = 0; i < rows; ++i) {
        const bool big = i % 10 == 9;
        // Id 0 is kept for the large group, so the others start at 1. With 20 groups, row 0 names
        // group 1, row 25 names group 6 and row 9 names group 0.
        const int id = big ? 0 : 1 + i % groups;
        const QByteArray gid = QByteArray::number(id);
        const QByteArray name = big ? QByteArray("Shared") : "G" + gid;
        sqlite3_bind_int(group, 1, i + 1);
        sqlite3_bind_text(group, 2, gid.constData(), gid.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(group, 3, name.constData(), name.size(), SQLITE_TRANSIENT);
        sqlite3_step(group);
        sqlite3_reset(group);
    }
    sqlite3_finalize(group);
    sqlite3_stmt *name = nullptr;
    sqlite3_prepare_v2(db, "insert into recipeNameML values(?, ?, ?, 0, ?)", -1, &name, nullptr);
    sqlite3_stmt *elem = nullptr;
    sqlite3_prepare_v2(db, "insert into recipeElemML values(?, ?, ?, 0, 0, '0', ?)", -1, &elem, nullptr);
    // These two run on across all groups, so row ids stay unique within each table.
    int nameRow = 0;
    int elemRow = 0;
    // The upper end is included: ids 1 to groups are the ordinary ones and 0 is the large one,
    // whose recipe count follows the number of rows.
    for (int id = 0; id <= groups; ++id) {
        const QByteArray gid = QByteArray::number(id);
        const int recipes = id == 0 ? qMax(1, shared) : 10;
        for (int r = 0; r < recipes; ++r) {
            const QByteArray text = "Recipe" + QByteArray::number(r + 1);
            sqlite3_bind_int(name, 1, ++nameRow);
            sqlite3_bind_text(name, 2, gid.constData(), gid.size(), SQLITE_TRANSIENT);
            sqlite3_bind_int(name, 3, r + 1);
            sqlite3_bind_text(name, 4, text.constData(), text.size(), SQLITE_TRANSIENT);
            sqlite3_step(name);
            sqlite3_reset(name);
        }
        for (int e = 0; e < 10; ++e) {
            const QByteArray text = "Element" + QByteArray::number(e + 1);
            sqlite3_bind_int(elem, 1, ++elemRow);
            sqlite3_bind_text(elem, 2, gid.constData(), gid.size(), SQLITE_TRANSIENT);
            sqlite3_bind_int(elem, 3, e + 1);
            sqlite3_bind_text(elem, 4, text.constData(), text.size(), SQLITE_TRANSIENT);
            sqlite3_step(elem);
            sqlite3_reset(elem);
        }
        // Creating a table changes the schema while name and elem are still prepared. Statements
        // from sqlite3_prepare_v2() compile themselves again at the next step, so they can go on
        // being used.
        valuesTable(db, id, recipes);
    }
    // sqlite3_close() refuses to close a connection that still has open statements, so both are
    // finalized first.
    sqlite3_finalize(name);
    sqlite3_finalize(elem);
    exec(db, QStringLiteral("commit"));
    sqlite3_close(db);
    return path;
}

void BM_QXRecipe(benchmark::State &state)
{
    const QString source = database(int(state.range(0)));
    qint64 files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Output of an earlier repetition is cleared so that the files counted below come from
        // this conversion.
        BenchFiles::clearCsv(g_dir->path());
        const QString path = BenchFiles::linkTo(g_dir->path(), source, QStringLiteral("recipe.csv.tmp"));
        state.ResumeTiming();
        DataBase2CSV converter;
        converter.setOpeningWait(0);
        converter.setFileString(path);
        // A value that stays if no signal arrives, so silence is treated as a failure just like a
        // code other than 0.
        int code = -100;
        // A lambda connected without a context object is called directly by the emitting thread,
        // so a signal sent during the conversion has set code before it is checked.
        QObject::connect(&converter, &DataBase2CSV::signalComplete, [&code](int c) { code = c; });
        converter.saveQXRecipetocsv();
        state.PauseTiming();
        if (path.isEmpty() || code != 0)
            state.SkipWithError("conversion failed");
        // The pattern does not match the input link, which ends in .csv.tmp.
        files = QDir(g_dir->path()).entryList({QStringLiteral("*.csv")}, QDir::Files).size();
        state.ResumeTiming();
    }
    state.counters["csv_files"] = double(files);
    state.counters["db_KiB"] = double(QFileInfo(source).size()) / 1024.0;
}

} // namespace

// One conversion per repetition, as each needs a new link and a cleared directory. Process CPU
// time also counts work done on other threads, which the default, the main thread's time, would
// miss.
BENCHMARK(BM_QXRecipe)
    ->Arg(200)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->MeasureProcessCPUTime()
    ->ReportAggregatesOnly(false);

int main(int argc, char **argv)
{
    // The conversion's log lines would be most of the work timed.
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false");
    // Qt reads the logging rules from the environment while the application object is built, so
    // they have to be set before it.
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("bench_qxrecipe-XXXXXX")));
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Cleared while dir still exists; the directory and the databases in it are removed when
    // main() returns.
    g_dir = nullptr;
    return 0;
}
