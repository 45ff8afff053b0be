// The project store against bare QSqlQuery reads of the same file.
#include "project/database/databasetables.h"
#include "project/objects/pomanager.h"
#include "project/operators/tableoperators.h"
#include "tests/support/projectdbbuilder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

QTemporaryDir &dir()
{
    static QTemporaryDir d;
    return d;
}

// 200 screens of 150 controls, 3 languages, 5,000 variables, 1,000 items.
const QString &largeProject()
{
    static const QString path = [] {
        const QString p = dir().filePath(QStringLiteral("remote.dat"));
        if (!projectdb::write(p, 42, projectdb::Size{200, 150, 3, 5000, 8, 1000}))
            qFatal("the builder failed");
        return p;
    }();
    return path;
}

long residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

int g_key = 0;

void BM_UpdatePOMap(benchmark::State &state)
{
    const QString path = largeProject();
    // The growth of the process's first load (later loads reuse freed memory).
    static long growth = -1;
    for (auto _ : state) {
        state.PauseTiming();
        POManager *store = POManager::instance(QStringLiteral("bench-%1").arg(++g_key), false);
        const long before = residentKiB();
        state.ResumeTiming();
        if (!store->updatePOMap(path))
            state.SkipWithError("reload failed");
        state.PauseTiming();
        if (growth < 0)
            growth = residentKiB() - before;
        store->destroy();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["rss_growth_MiB"] = double(growth) / 1024.0;
}
BENCHMARK(BM_UpdatePOMap)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every value of every table of the schema, read with one bare query each.
void bareReadAllTables(benchmark::State &state, bool forwardOnly)
{
    const QString path = largeProject();
    const QStringList tables = projectdb::tableNames();
    for (auto _ : state) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare"));
            db.setDatabaseName(path);
            db.open();
            qint64 values = 0;
            for (const QString &table : tables) {
                QSqlQuery query(db);
                query.setForwardOnly(forwardOnly);
                query.exec(QStringLiteral("SELECT * FROM ") + table);
                const int columns = query.record().count();
                while (query.next()) {
                    for (int i = 0; i < columns; ++i)
                        values += query.value(i).isValid();
                }
            }
            benchmark::DoNotOptimize(values);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bare"));
    }
}
void BM_BareReadAllTables(benchmark::State &state)
{
    bareReadAllTables(state, false);
}
BENCHMARK(BM_BareReadAllTables)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BareReadAllTablesForwardOnly(benchmark::State &state)
{
    bareReadAllTables(state, true);
}
BENCHMARK(BM_BareReadAllTablesForwardOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

POManager *loadedStore()
{
    static POManager *store = [] {
        POManager *s = POManager::instance(QStringLiteral("bench-loaded"), true);
        s->updatePOMap(largeProject());
        return s;
    }();
    POManager::setCurrentKey(QStringLiteral("bench-loaded"));
    return store;
}

void BM_TextLangCreateVos(benchmark::State &state)
{
    loadedStore();
    TextLangOperator op;
    qint64 rows = 0;
    for (auto _ : state) {
        const QList<QObject *> vos = op.createVos();
        rows = vos.size();
        state.PauseTiming();
        qDeleteAll(vos);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_TextLangCreateVos)->Unit(benchmark::kMillisecond)->Iterations(3);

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
        DataBaseTableVariant table(db);
        QSqlRecord row = table.record(5);
        for (auto _ : state) {
            for (int i = 0; i < 1000; ++i) {
                row.setValue(QStringLiteral("Show"), QStringLiteral("D%1").arg(i));
                if (!table.updateRecord(row))
                    state.SkipWithError("update failed");
            }
        }
    }
    db.close();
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
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            gap = qMax(gap, now - last);
            last = now;
        });
        ticker.start();
        QTimer::singleShot(0, [&] { last = clock.elapsed(); store->updatePOMap(path); });
        while (clock.elapsed() < 50 || !store->getDataSource().size())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ticker.stop();
        longest = qMax(longest, gap);
        store->destroy();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["longest_stall_ms"] = double(longest);
}
BENCHMARK(BM_GuiStallDuringReload)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    largeProject();
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
