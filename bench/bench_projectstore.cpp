// The project store against bare QSqlQuery reads of the same file.
#include "project/database/databasetables.h"
#include "project/objects/pomanager.h"
#include "project/operators/tableoperators.h"
#include "tests/support/projectdbbuilder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimer>
#include <QVector>

#include <benchmark/benchmark.h>

#include "bench/interleave.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Made at the first call and kept for the whole run. As a static object it is destroyed at process
// exit, and the project files go with it.
QTemporaryDir &dir()
{
    static QTemporaryDir d;
    return d;
}

// 200 screens of 150 controls, 3 languages, 5,000 variables, 1,000 items.
const QString &largeProject()
{
    // The initializer runs at the first call only, so the file is built once and later calls just
    // hand back its path. A failed build ends the process, since nothing below could be measured
    // without the file.
    static const QString path = [] {
        const QString p = dir().filePath(QStringLiteral("remote.dat"));
        if (!projectdb::write(p, 42, projectdb::Size{200, 150, 3, 5000, 8, 1000}))
            qFatal("the builder failed");
        return p;
    }();
    return path;
}

// The loads are timed at three sizes, 10x apart in rows: 2, 20 and 200
// screens (the last is largeProject()).
const QString &projectOfScreens(int screens)
{
    static QMap<int, QString> paths;
    // The largest size shares largeProject()'s file rather than building a second one of the same
    // shape.
    if (screens == 200)
        return largeProject();
    auto it = paths.find(screens);
    if (it == paths.end()) {
        const QString p = dir().filePath(QStringLiteral("remote-%1.dat").arg(screens));
        // Variables and items grow with the screens: 2 screens give a scale of 1, so 50 variables
        // and 10 items; 20 screens give 10, so 500 and 100. At 200 the same formula would reach
        // largeProject()'s 5,000 and 1,000. The halving is an integer division, so an odd number
        // of screens rounds down.
        const int scale = screens / 2;
        if (!projectdb::write(p, 42, projectdb::Size{screens, 150, 3, 50 * scale, 8, 10 * scale}))
            qFatal("the builder failed");
        it = paths.insert(screens, p);
    }
    // The reference stays good after the call because the map is static and no entry is ever taken
    // out of it.
    return it.value();
}

// Bytes the allocator has handed out and not had back.
double heapInUse()
{
    // glibc counts the blocks it maps straight from the system (hblkhd) apart from those inside
    // its arenas (uordblks), so a load with large buffers shows in full only in the sum of both.
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

// Raised before every use, so each iteration asks POManager for a key no earlier iteration had.
// BM_UpdatePOMap and BM_GuiStallDuringReload share the counter under different prefixes.
int g_key = 0;

void BM_UpdatePOMap(benchmark::State &state)
{
    const QString path = projectOfScreens(int(state.range(0)));
    // The memory the loaded store holds (in use, whatever the order the
    // benchmarks ran in).
    double growth = 0;
    // Both figures are overwritten in each iteration, so the counters at the end describe the last
    // load and not a sum.
    qint64 rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        POManager *store = POManager::instance(QStringLiteral("bench-%1").arg(++g_key), false);
        // Read after the store is made and before it loads, so the difference taken below covers
        // what updatePOMap() leaves allocated and not the empty store.
        const double before = heapInUse();
        state.ResumeTiming();
        if (!store->updatePOMap(path))
            state.SkipWithError("reload failed");
        state.PauseTiming();
        growth = heapInUse() - before;
        rows = 0;
        for (const QString &table : projectdb::tableNames())
            rows += store->getPOMapRef(table).size();
        store->destroy();
        // Objects handed to deleteLater() are freed when their DeferredDelete event is delivered,
        // and no event loop runs here. Delivering those events now keeps an old store from
        // lingering into the next heap reading.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The timer has to be running again when the body ends, as the next pass begins by pausing
        // it.
        state.ResumeTiming();
    }
    state.counters["heap_MiB"] = growth / (1024.0 * 1024.0);
    state.counters["rows"] = double(rows);
}

// What the store does with none of its own work: every table of the schema
// read on a connection of its own with one forward-only query each, all in
// one read transaction (one lock of the file, as the store takes), every
// value of every row kept in a vector, the rows kept by their key in one
// ordered map per table, the tables in an ordered map by name.
using BareRows = QMap<int, QVector<QVariant>>;
using BareTables = QMap<QString, BareRows>;

void BM_BareReadAllTablesForwardOnly(benchmark::State &state)
{
    const QString path = projectOfScreens(int(state.range(0)));
    const QStringList tables = projectdb::tableNames();
    qint64 rows = 0;
    for (auto _ : state) {
        BareTables kept;
        {
            // The connection is opened and closed inside the timed part. The block ends the life
            // of db and of the queries before removeDatabase(), which must not be called while a
            // connection is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare"));
            db.setDatabaseName(path);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            db.open();
            // SQLite begins a deferred transaction here: the shared lock is taken by the first
            // SELECT and then held to the commit, not taken and dropped once per table.
            db.transaction();
            for (const QString &table : tables) {
                QSqlQuery query(db);
                // Has to be set before exec(). It spares Qt from caching the rows already passed,
                // which it otherwise does to allow stepping back.
                query.setForwardOnly(true);
                query.exec(QStringLiteral("SELECT * FROM ") + table);
                const int columns = query.record().count();
                const int key = query.record().indexOf(projectdb::keyColumn(table));
                BareRows map;
                while (query.next()) {
                    QVector<QVariant> values;
                    values.reserve(columns);
                    for (int i = 0; i < columns; ++i)
                        values.append(query.value(i));
                    const int id = values.value(key).toInt();
                    // The hint makes rows in rising key order cheap: keys 1, 2, 3 each go straight
                    // to the end. A key that is not above the last one, such as 2 after 3, gets
                    // the other hint, and a hint that does not fit costs a normal search but never
                    // misplaces the row. A repeated key replaces the earlier row. The empty test
                    // comes first because lastKey() needs an entry.
                    map.insert(map.isEmpty() || id > map.lastKey() ? map.cend() : map.cbegin(), id, values);
                }
                kept.insert(table, map);
            }
            db.commit();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bare"));
        state.PauseTiming();
        rows = 0;
        for (const BareRows &map : qAsConst(kept))
            rows += map.size();
        // Emptied while the timer is stopped; otherwise the map's destructor would add the freeing
        // of every row to the time. BM_UpdatePOMap likewise leaves out the destruction of its
        // store.
        kept.clear();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
}

// Both loads take turns at each size; seven repetitions give the median and
// its spread.
BENCHMARK(BM_UpdatePOMap)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(BM_BareReadAllTablesForwardOnly)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->Repetitions(7);

POManager *loadedStore()
{
    // Loaded at the first call and never destroyed, so later callers pay nothing for the load.
    static POManager *store = [] {
        POManager *s = POManager::instance(QStringLiteral("bench-loaded"), true);
        s->updatePOMap(largeProject());
        return s;
    }();
    // Set at every call and not just with the load, so this store is the current one again
    // whatever key was chosen in between.
    POManager::setCurrentKey(QStringLiteral("bench-loaded"));
    return store;
}

void BM_TextLangCreateVos(benchmark::State &state)
{
    // Called for its effect before the loop: it loads the store outside the timed part and makes
    // it current for the operator, which is given no store of its own.
    loadedStore();
    TextLangOperator op;
    qint64 rows = 0;
    for (auto _ : state) {
        const QList<QObject *> vos = op.createVos();
        rows = vos.size();
        state.PauseTiming();
        // The caller owns the objects it gets, so they are deleted here, with the timer stopped to
        // leave only their creation in the result.
        qDeleteAll(vos);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_TextLangCreateVos)->Unit(benchmark::kMillisecond)->Iterations(3);

// The common body of the two bare reads of TextLang, which differ only in whether Qt may drop the
// rows it has passed. Opening and closing the connection is part of the time.
void textLangBareRead(benchmark::State &state, bool forwardOnly)
{
    const QString path = largeProject();
    for (auto _ : state) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("textlang"));
            db.setDatabaseName(path);
            db.open();
            QSqlQuery query(db);
            query.setForwardOnly(forwardOnly);
            query.exec(QStringLiteral("SELECT * FROM TextLang"));
            qint64 values = 0;
            while (query.next()) {
                for (int i = 0; i < 6; ++i)
                    values += query.value(i).isValid();
            }
            benchmark::DoNotOptimize(values);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("textlang"));
    }
}
void BM_TextLangBareRead(benchmark::State &state)
{
    textLangBareRead(state, false);
}
BENCHMARK(BM_TextLangBareRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TextLangBareReadForwardOnly(benchmark::State &state)
{
    textLangBareRead(state, true);
}
BENCHMARK(BM_TextLangBareReadForwardOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// Gives each write benchmark a new small file built with the same arguments, so neither starts
// from rows the other has changed. The old file is removed first, and it does no harm if there is
// none.
QString writableCopy()
{
    const QString path = dir().filePath(QStringLiteral("writes.dat"));
    QFile::remove(path);
    projectdb::write(path, 5, projectdb::Size{1, 10, 1, 100, 2, 2});
    return path;
}

void BM_UpdateRecord1000(benchmark::State &state)
{
    const QString path = writableCopy();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writes"));
    db.setDatabaseName(path);
    db.open();
    {
        // The table object and the record must be gone before the connection is closed and
        // removed, hence the block.
        DataBaseTableVariant table(db);
        QSqlRecord row = table.record(5);
        for (auto _ : state) {
            for (int i = 0; i < 1000; ++i) {
                // One iteration is 1,000 updates of the same row, D0 to D999, so each writes a
                // text different from the one before.
                row.setValue(QStringLiteral("Show"), QStringLiteral("D%1").arg(i));
                if (!table.updateRecord(row))
                    state.SkipWithError("update failed");
            }
        }
    }
    db.close();
    // db still refers to the connection; assigning an empty QSqlDatabase drops that reference so
    // that removeDatabase() finds it unused.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("writes"));
}
BENCHMARK(BM_UpdateRecord1000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BarePreparedUpdate1000(benchmark::State &state)
{
    const QString path = writableCopy();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("barewrites"));
    db.setDatabaseName(path);
    db.open();
    {
        QSqlQuery read(db);
        read.exec(QStringLiteral("SELECT * FROM Variant WHERE Id = 5"));
        read.next();
        const QSqlRecord row = read.record();
        QStringList sets;
        for (int i = 0; i < row.count(); ++i)
            sets.append(QStringLiteral("\"%1\"=?").arg(row.fieldName(i)));
        QSqlQuery query(db);
        query.prepare(QStringLiteral("UPDATE \"Variant\" SET %1 WHERE \"Variant\".\"Id\" = ?").arg(sets.join(QLatin1Char(','))));
        // No transaction is opened around the loop, so SQLite commits each update by itself.
        for (auto _ : state) {
            for (int i = 0; i < 1000; ++i) {
                for (int c = 0; c < row.count(); ++c)
                    query.bindValue(c, c == 5 ? QVariant(QStringLiteral("D%1").arg(i)) : row.value(c));
                query.bindValue(row.count(), 5);
                if (!query.exec())
                    state.SkipWithError("update failed");
            }
        }
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("barewrites"));
}
BENCHMARK(BM_BarePreparedUpdate1000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The longest gap between 1 ms timer ticks while a GUI-thread reload runs.
void BM_GuiStallDuringReload(benchmark::State &state)
{
    const QString path = largeProject();
    qint64 longest = 0;
    for (auto _ : state) {
        POManager *store = POManager::instance(QStringLiteral("stall-%1").arg(++g_key), false);
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 gap = 0;
        QTimer ticker;
        ticker.setInterval(1);
        // Each tick compares its time with the last one and keeps the widest distance. While the
        // thread is blocked no tick can arrive, so the first one afterwards carries the whole
        // stall.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            gap = qMax(gap, now - last);
            last = now;
        });
        ticker.start();
        // Queued so that the load starts from the event loop with the ticker already running.
        // Resetting last just before it makes the gap start with the load: begun at 3 ms and next
        // ticked at 403 ms, it counts as 400.
        QTimer::singleShot(0, [&] { last = clock.elapsed(); store->updatePOMap(path); });
        // Turns the event loop until 50 ms have passed and the store has data, so the project must
        // hold something to load.
        while (clock.elapsed() < 50 || !store->getDataSource().size())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ticker.stop();
        longest = qMax(longest, gap);
        store->destroy();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["longest_stall_ms"] = double(longest);
}
// The reported time includes the 50 ms floor of the wait; the counter longest_stall_ms is the
// result to read.
BENCHMARK(BM_GuiStallDuringReload)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    initializeInterleaved(argc, argv);
    // All three project files are built up front, so their cost falls outside every benchmark.
    largeProject();
    projectOfScreens(2);
    projectOfScreens(20);
    // One untimed load of the largest file first: the heap it grows serves
    // every later load, so no timed repetition is the one that grows it.
    {
        POManager *store = POManager::instance(QStringLiteral("bench-warm"), false);
        store->updatePOMap(largeProject());
        store->destroy();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
