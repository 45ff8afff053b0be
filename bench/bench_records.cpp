/*
 * Measures how much mapping costs on top of reading, for database rows turned into objects and for
 * JSON turned into device records. Each mapped path has a bare counterpart over the same input, so
 * the difference between the two is the price of the mapping. The rows come from an in-memory
 * SQLite table and from a generated project file, the devices from a generated JSON text; each is
 * made once and kept for the whole run. main() sets up the application and its configuration
 * first, then builds these inputs, and only then starts the benchmarks. Most row loops also check
 * what they read, so that a broken mapping is not reported as a fast one.
 */
#include "core/dataobject.h"
#include "core/deviceinfo.h"
#include "core/jsonparser.h"
#include "core/ostrelconfiguremanager.h"
#include "project/database/databasetables.h"
#include "project/objects/dbtablepomap.h"
#include "project/objects/persistentobject.h"
#include "tests/support/projectdbbuilder.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariant>

#include <benchmark/benchmark.h>

// A persistent-object-like record with one property per column.
class RowRecord : public DataObject
{
    Q_OBJECT
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(double scale MEMBER scale)
    Q_PROPERTY(int address MEMBER address)
    Q_PROPERTY(bool enabled MEMBER enabled)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(qint64 stamp MEMBER stamp)
    Q_PROPERTY(int dataType MEMBER dataType)
public:
    int id = 0;
    QString name;
    double scale = 0;
    // The table stores this column as hexadecimal text such as 0xff, so filling it needs a
    // conversion from string to int.
    int address = 0;
    // Stored as the text true or false, so this one needs converting too.
    bool enabled = false;
    QString description;
    qint64 stamp = 0;
    int dataType = 0;
};

namespace {

// Ids run from 0 to 99999. The checks on the last row's address rely on this number and must
// change along with it.
const int rowCount = 100000;
const int deviceCount = 10000;
const QString connectionName = QStringLiteral("bench_records");
// The bare query reads these eight columns by position, so its loop bound has to follow any change
// to this list.
const QString selectAll = QStringLiteral(
    "SELECT id, name, scale, address, enabled, description, stamp, dataType FROM rows");

// Fills the table at the first call and afterwards returns the registered connection. An in-memory
// database lives only as long as its connection, so the connection is never closed or removed
// here.
QSqlDatabase rowsDatabase()
{
    static bool made = false;
    if (!made) {
        made = true;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open())
            qFatal("cannot open the database: %s", qPrintable(db.lastError().text()));
        QSqlQuery query(db);
        query.exec(QStringLiteral("CREATE TABLE rows (id INTEGER, name TEXT, scale REAL, address TEXT, "
                                  "enabled TEXT, description TEXT, stamp INTEGER, dataType INTEGER)"));
        // One transaction for all 100,000 inserts, in place of a commit for each row.
        db.transaction();
        query.prepare(QStringLiteral("INSERT INTO rows VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < rowCount; ++i) {
            // Values are bound in the order of the calls, which must match the order of the
            // columns; after each exec() the next row starts again at the first placeholder.
            query.addBindValue(i);
            query.addBindValue(QStringLiteral("variable_%1").arg(i));
            query.addBindValue(i * 0.5);
            // Base 16 without padding: row 255 gets 0xff and the last row 0x1869f.
            query.addBindValue(QStringLiteral("0x%1").arg(i, 0, 16));
            query.addBindValue(i % 2 ? QStringLiteral("true") : QStringLiteral("false"));
            query.addBindValue(QStringLiteral("description of row %1").arg(i));
            query.addBindValue(qint64(1700000000) + i);
            query.addBindValue(i % 7);
            query.exec();
        }
        db.commit();
    }
    return QSqlDatabase::database(connectionName);
}

// The baseline for the two setProperties benchmarks: the same query with every value fetched and
// none stored.
void BM_BareQuery(benchmark::State &state)
{
    QSqlDatabase db = rowsDatabase();
    for (auto _ : state) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.exec(selectAll);
        int rows = 0;
        while (query.next()) {
            for (int column = 0; column < 8; ++column)
                benchmark::DoNotOptimize(query.value(column));
            ++rows;
        }
        if (rows != rowCount)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}

void BM_SetPropertiesFromRecord(benchmark::State &state)
{
    QSqlDatabase db = rowsDatabase();
    // A single object is overwritten by every row, so no allocation of records enters the time.
    RowRecord record;
    for (auto _ : state) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.exec(selectAll);
        int rows = 0;
        while (query.next()) {
            // query.record() builds a new QSqlRecord with names and values for each row, and its
            // columns are matched by name; BM_RecordOnly shows what the building alone costs.
            if (!PropertyManager::setProperties(&record, query.record()))
                state.SkipWithError("setProperties failed");
            ++rows;
        }
        // 0x1869f is 99999, the address of the last row. It shows that the hexadecimal text was
        // converted and that the final row reached the object.
        if (rows != rowCount || record.address != 0x1869f)
            state.SkipWithError("wrong rows");
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}

// The same rows written by position, the columns matched once per query.
void BM_SetPropertiesFromQuery(benchmark::State &state)
{
    QSqlDatabase db = rowsDatabase();
    RowRecord record;
    for (auto _ : state) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.exec(selectAll);
        // Made after exec(), when the column names of the result are known, and inside the loop,
        // so its cost is part of each iteration. It holds for this query's column order and must
        // not be used with another SELECT.
        const PropertyManager::QueryColumns columns(&RowRecord::staticMetaObject, query.record());
        int rows = 0;
        while (query.next()) {
            if (!PropertyManager::setProperties(&record, query, columns))
                state.SkipWithError("setProperties failed");
            ++rows;
        }
        if (rows != rowCount || record.address != 0x1869f)
            state.SkipWithError("wrong rows");
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}

// Building the QSqlRecord of every row, as the callers do.
void BM_RecordOnly(benchmark::State &state)
{
    QSqlDatabase db = rowsDatabase();
    for (auto _ : state) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.exec(selectAll);
        while (query.next()) {
            QSqlRecord r = query.record();
            benchmark::DoNotOptimize(r);
        }
    }
}
BENCHMARK(BM_RecordOnly)->Unit(benchmark::kMillisecond);

// The least any mapping through the QSqlRecord interface costs: the record
// of every row, then one field copy, its name and its value for every field.
void BM_RecordAndItsFields(benchmark::State &state)
{
    QSqlDatabase db = rowsDatabase();
    for (auto _ : state) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.exec(selectAll);
        while (query.next()) {
            const QSqlRecord r = query.record();
            for (int i = 0; i < r.count(); ++i) {
                const QSqlField f = r.field(i);
                QString n = f.name();
                QVariant v = f.value();
                benchmark::DoNotOptimize(n);
                benchmark::DoNotOptimize(v);
            }
        }
    }
}
BENCHMARK(BM_RecordAndItsFields)->Unit(benchmark::kMillisecond);

// The project store's road: its columns mapped to their writers once per
// query, then every row written through them, against a bare read of the
// same 100,000 rows of a builder-made Variant table (19 columns).
const QString &variantProject()
{
    // Static, so the file lasts until the process ends, as the connection in variantDatabase() is
    // left open.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("remote.dat"));
        // The fourth number is the count of variables, which become the rows of the Variant table;
        // everything else is kept at 1 so that building stays short.
        if (!projectdb::write(p, 3, projectdb::Size{1, 1, 1, rowCount, 1, 1}))
            qFatal("the builder failed");
        return p;
    }();
    return path;
}

QSqlDatabase variantDatabase()
{
    const QString name = QStringLiteral("bench_records_variant");
    // The registered name serves as the flag for the first call: once added, the connection is
    // found again and not opened anew.
    if (!QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(variantProject());
        if (!db.open())
            qFatal("cannot open the project: %s", qPrintable(db.lastError().text()));
    }
    return QSqlDatabase::database(name);
}

void BM_BareVariantRead(benchmark::State &state)
{
    QSqlDatabase db = variantDatabase();
    for (auto _ : state) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.exec(QStringLiteral("SELECT * FROM Variant"));
        // Taken from the result, so the loop covers every column the builder wrote without a fixed
        // number.
        const int columns = query.record().count();
        int rows = 0;
        while (query.next()) {
            for (int column = 0; column < columns; ++column)
                benchmark::DoNotOptimize(query.value(column));
            ++rows;
        }
        if (rows != rowCount)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}

void BM_VariantRowsMappedOnce(benchmark::State &state)
{
    QSqlDatabase db = variantDatabase();
    DataBaseTableVariant table(db);
    QList<PersistentObject *> objects;
    // Room for all rows is set aside before the timing, so growth of the list is not measured.
    objects.reserve(rowCount);
    for (auto _ : state) {
        // Every row becomes a new object passed to the callback. The list collects the pointers
        // and this benchmark deletes them, so the time includes creating the objects, which the
        // bare read does not do.
        const bool read = DBTablePOMap::instance()->readPOs(&table, [&](PersistentObject *object) {
            objects.append(object);
        });
        if (!read || objects.size() != rowCount)
            state.SkipWithError("wrong rows");
        state.PauseTiming();
        qDeleteAll(objects);
        // Emptied after the deletion, or the next pass would add to dangling pointers and fail the
        // size check.
        objects.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rowCount);
}

// A device list of 10,000 entries as compact JSON text, made at the first call and shared by the
// three JSON benchmarks.
QByteArray deviceReply()
{
    static const QByteArray text = [] {
        QJsonArray list;
        for (int i = 0; i < deviceCount; ++i) {
            QJsonObject device;
            // Padded to eight digits, so device 42 is SN00000042. Serial numbers and names differ
            // for every device while the state fields repeat, and BM_ToDeviceHash expects one
            // entry per device.
            device.insert(QStringLiteral("sn"), QStringLiteral("SN%1").arg(i, 8, 10, QLatin1Char('0')));
            device.insert(QStringLiteral("name"), QStringLiteral("Panel %1").arg(i));
            device.insert(QStringLiteral("status"), i % 4);
            device.insert(QStringLiteral("groupId"), i % 50);
            device.insert(QStringLiteral("firmwareVersion"), QStringLiteral("2.0.%1").arg(i % 9));
            device.insert(QStringLiteral("bindStatus"), 1);
            device.insert(QStringLiteral("activeTime"), 1700000000 + i);
            device.insert(QStringLiteral("sort"), i % 3);
            device.insert(QStringLiteral("netStatus"), i % 31);
            list.append(device);
        }
        QJsonObject data;
        data.insert(QStringLiteral("list"), list);
        data.insert(QStringLiteral("total"), deviceCount);
        return QJsonDocument(data).toJson(QJsonDocument::Compact);
    }();
    return text;
}

void BM_BareFromJson(benchmark::State &state)
{
    const QByteArray text = deviceReply();
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(text);
        benchmark::DoNotOptimize(document);
    }
    state.SetItemsProcessed(state.iterations() * deviceCount);
}

void BM_ToDeviceHash(benchmark::State &state)
{
    // Parsed once before the loop, so only the step from JSON objects to the hash is timed.
    const QJsonObject data = QJsonDocument::fromJson(deviceReply()).object();
    for (auto _ : state) {
        const QHash<QString, DeviceInfo> devices = JsonParser::toDeviceHash(data);
        if (devices.size() != deviceCount)
            state.SkipWithError("wrong device count");
        benchmark::DoNotOptimize(devices);
    }
    state.SetItemsProcessed(state.iterations() * deviceCount);
}

// Both steps together, from text to hash, to set beside BM_BareFromJson and BM_ToDeviceHash, which
// time them singly.
void BM_FromJsonAndToDeviceHash(benchmark::State &state)
{
    const QByteArray text = deviceReply();
    for (auto _ : state) {
        const QHash<QString, DeviceInfo> devices =
            JsonParser::toDeviceHash(QJsonDocument::fromJson(text).object());
        benchmark::DoNotOptimize(devices);
    }
    state.SetItemsProcessed(state.iterations() * deviceCount);
}

} // namespace

BENCHMARK(BM_BareQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetPropertiesFromRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetPropertiesFromQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareVariantRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VariantRowsMappedOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFromJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToDeviceHash)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromJsonAndToDeviceHash)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Points Qt's standard paths at test locations, away from the user's own settings. This and
    // the two names come before the configuration manager is first asked for, so that they are in
    // force when it is created.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("OstrelBench"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_records"));
    OstrelConfigureManager::instance()->setApiMode(2);
    // The inputs are made ahead of the run, so a database or project that cannot be made ends the
    // program before anything is timed.
    rowsDatabase();
    variantDatabase();
    deviceReply();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

#include "bench_records.moc"
