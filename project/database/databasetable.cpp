/*
 * Reads and writes the rows of one table with statements that the SQL driver builds from field
 * records. setTable() must bind the table first: it finds the table, takes columns and key from a
 * process-wide cache or the driver, and stores them for the later calls. Most work then meets in
 * the two exec() functions, which build the text, prepare it when it changed and bind the values;
 * selectRows() runs a query of its own. TableSchemaTexts lets many setTable() calls on one thread
 * share a single read of the schema.
 */
#include "project/database/databasetable.h"

#include "project/database/tableschematexts.h"

#include "core/propertymanager.h"

#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlIndex>
#include <QSqlQuery>

class DataBaseTablePrivate
{
public:
    QString tableName;
    QSqlError lastError;
    QSqlDatabase database;
    // Name and type of the key column without a value; of type Invalid when the table has no
    // single-column key.
    QSqlField primaryField;
    QSqlRecord record;
    std::unique_ptr<QSqlQuery> query;
    const QSqlDriver *queryDriver = nullptr;
    // The text the query is prepared with; empty when exec() must prepare again.
    QString lastStatement;
    QList<QSqlRecord> rows;
    bool lastSelectOk = false;

    void fail(const QString &text)
    {
        // The accessor's own errors carry their text as the driver text.
        lastError = QSqlError(text, QString(), QSqlError::StatementError);
    }
    QSqlRecord keyRecord(const QVariant &key) const
    {
        QSqlRecord where;
        QSqlField field = primaryField;
        field.setValue(key);
        where.append(field);
        return where;
    }
    // A key value of the key field's own type; an invalid variant otherwise.
    bool keyMatches(const QVariant &key) const
    {
        // The types must be equal, not just convertible: for a LongLong key the int 5 fails and
        // qlonglong(5) passes.
        return !key.isNull() && primaryField.type() != QVariant::Invalid
            && int(key.type()) == int(primaryField.type());
    }
};

DataBaseTable::DataBaseTable(const QSqlDatabase &database)
    : d(new DataBaseTablePrivate)
{
    if (database.isValid()) {
        d->database = database;
    } else {
        d->database = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), true);
    }
    d->query.reset(new QSqlQuery(d->database));
    d->queryDriver = d->database.driver();
}

DataBaseTable::~DataBaseTable() = default;

// Makes nothing, so where this implementation is called, setTable() fails for a missing table even
// with createIfMissing.
bool DataBaseTable::createTable()
{
    return false;
}

bool DataBaseTable::clearTable()
{
    return false;
}

int DataBaseTable::reserved(const QVariant &)
{
    return 0;
}

namespace {

// The columns and key of a table as the driver reads them (two PRAGMA runs),
// kept by table name and CREATE statement text: SQLite derives both from
// that text alone and rewrites it on every change of the table, so a table
// whose text is unchanged has the same columns, in any file.
struct TableSchema
{
    QSqlRecord record;
    QSqlIndex primary;
};

// Shared by the threads of the process, hence the mutex. Schemas go in and out as copies, so no
// caller holds a reference into the hash after the lock is released.
class SchemaCache
{
public:
    static SchemaCache &instance()
    {
        static SchemaCache cache;
        return cache;
    }
    bool find(const QString &key, TableSchema *schema)
    {
        QMutexLocker locker(&m_mutex);
        const auto it = m_entries.constFind(key);
        if (it == m_entries.constEnd())
            return false;
        *schema = it.value();
        return true;
    }
    // At 4096 entries the next insert empties the hash and leaves one; a dropped schema costs only
    // another read from the driver.
    void insert(const QString &key, const TableSchema &schema)
    {
        QMutexLocker locker(&m_mutex);
        // A process meets a handful of schemas; a bound keeps odd ones from piling up.
        if (m_entries.size() >= 4096)
            m_entries.clear();
        m_entries.insert(key, schema);
    }

private:
    QMutex m_mutex;
    QHash<QString, TableSchema> m_entries;
};

enum class Presence { Missing, Present, Unknown };

thread_local TableSchemaTexts *t_texts = nullptr;

// Lists the temporary schema first, as the query in tablePresence() does, so both build the same
// key for a name found in both schemas.
const QString &tableTextsStatement()
{
    static const QString text = QStringLiteral(
        "SELECT name, sql FROM sqlite_temp_master WHERE type = 'table' "
        "UNION ALL SELECT name, sql FROM sqlite_master WHERE type = 'table'");
    return text;
}

// Whether the connection has an ordinary table of exactly that name (in the
// temporary or the main schema, as the driver's table list has it), with the
// statement texts it is known by as key. Unknown for another driver or when
// the schema table can't be read; the caller then asks the driver.
Presence tablePresence(const QSqlDatabase &db, const QString &name, QString *key)
{
    const QSqlDriver *driver = db.driver();
    if (!driver || driver->dbmsType() != QSqlDriver::SQLite || !db.isOpen())
        return Presence::Unknown;
    const int known = TableSchemaTexts::find(db, name, key);
    if (known >= 0)
        return known ? Presence::Present : Presence::Missing;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT sql FROM sqlite_temp_master WHERE type = 'table' AND name = ? "
                                      "UNION ALL SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?")))
        return Presence::Unknown;
    query.addBindValue(name);
    query.addBindValue(name);
    if (!query.exec())
        return Presence::Unknown;
    // The key is the name followed by each CREATE text behind a null character: table t with text
    // S gives t, 0, S. A temporary table of the same name adds its text and so changes the key.
    QString text = name;
    bool any = false;
    while (query.next()) {
        any = true;
        text += QChar(0);
        text += query.value(0).toString();
    }
    // next() also returns false on an error, and a half-read result must not pass as Missing.
    if (query.lastError().isValid())
        return Presence::Unknown;
    *key = text;
    // Without a row the key is the bare name, which is why setTable() clears it before it reads a
    // table just made.
    return any ? Presence::Present : Presence::Missing;
}

} // namespace

// Reads the texts of all tables at once and offers them to setTable() on this thread while the
// object lives. They are not read again, so the schema must not change meanwhile.
TableSchemaTexts::TableSchemaTexts(const QSqlDatabase &database)
    : m_connection(database.connectionName())
    , m_previous(t_texts)
{
    t_texts = this;
    const QSqlDriver *driver = database.driver();
    if (!driver || driver->dbmsType() != QSqlDriver::SQLite || !database.isOpen())
        return;
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!query.exec(tableTextsStatement()))
        return;
    while (query.next()) {
        QString &key = m_keys[query.value(0).toString()];
        if (key.isEmpty())
            key = query.value(0).toString();
        key += QChar(0);
        key += query.value(1).toString();
    }
    // A list cut short by an error would make existing tables look missing, so find() then answers
    // -1 and each table is looked up by itself.
    m_read = !query.lastError().isValid();
}

// Nested objects must end in reverse order and on their own thread, or t_texts is left pointing at
// one that is gone.
TableSchemaTexts::~TableSchemaTexts()
{
    t_texts = m_previous;
}

// Answers 1 with the key set, 0 for no such table, and -1 when no complete list for this
// connection is at hand.
int TableSchemaTexts::find(const QSqlDatabase &database, const QString &table, QString *key)
{
    const TableSchemaTexts *texts = t_texts;
    if (!texts || !texts->m_read || texts->m_connection != database.connectionName())
        return -1;
    const auto it = texts->m_keys.constFind(table);
    if (it == texts->m_keys.constEnd())
        return 0;
    *key = it.value();
    return 1;
}

// Works in three steps: presence, schema, key. The columns are stored before the key is judged, so
// after a false for the key alone select() and insertRecord() still have what they need.
bool DataBaseTable::setTable(const QString &tableName, bool createIfMissing)
{
    // Stored before the checks, so isValid() tells only that a name was given.
    d->tableName = tableName;
    QString key;
    Presence presence = tablePresence(d->database, tableName, &key);
    if (presence == Presence::Unknown) {
        key.clear();
        presence = d->database.tables(QSql::Tables).contains(tableName) ? Presence::Present : Presence::Missing;
    }
    if (presence == Presence::Missing) {
        if (!createIfMissing) {
            d->fail(QStringLiteral("Table \"%1\" is not exist: ").arg(tableName));
            qWarning() << "DataBaseTable::setTable:" << d->lastError;
            return false;
        }
        if (!createTable()) {
            d->fail(QStringLiteral("Table \"%1\" is not exist and unable to create it.").arg(tableName));
            qWarning() << "DataBaseTable::setTable:" << d->lastError;
            return false;
        }
        // The table just made is read from the driver.
        key.clear();
    }
    TableSchema schema;
    if (key.isEmpty() || !SchemaCache::instance().find(key, &schema)) {
        schema.record = d->database.record(tableName);
        // The cached record carries columns only; exec() relies on this to bind nothing for the
        // column list of a select.
        for (int i = 0; i < schema.record.count(); ++i)
            schema.record.setValue(i, QVariant());
        schema.primary = d->database.primaryIndex(tableName);
        if (!key.isEmpty() && !schema.record.isEmpty())
            SchemaCache::instance().insert(key, schema);
    }
    d->record = schema.record;
    if (schema.record.isEmpty()) {
        d->fail(QStringLiteral("Unable to find table \"%1\".").arg(tableName));
        qWarning() << "DataBaseTable::setTable:" << d->lastError;
        return false;
    }
    const QSqlIndex &index = schema.primary;
    // A key over two columns gives 2, a table without a key 0. Both leave primaryField invalid,
    // and keyMatches() then rejects each key value.
    if (index.count() != 1) {
        d->primaryField = QSqlField();
        d->fail(QStringLiteral("Table \"%1\" has no or too many primary keys(%2).").arg(tableName).arg(index.count()));
        qWarning() << "DataBaseTable::setTable:" << d->lastError.text();
        return false;
    }
    // Name and type stay while the value goes, so the field is null until a caller sets a key.
    // update() relies on this to refuse a key of the wrong type.
    QSqlField primary = index.field(0);
    primary.clear();
    primary.setValue(QVariant());
    d->primaryField = primary;
    return true;
}

bool DataBaseTable::isValid() const
{
    return !d->tableName.isEmpty();
}

QString DataBaseTable::tableName() const
{
    return d->tableName;
}

QSqlDatabase DataBaseTable::database() const
{
    return d->database;
}

QSqlRecord DataBaseTable::record() const
{
    return d->record;
}

QSqlRecord DataBaseTable::getRecord() const
{
    return d->record;
}

QSqlField DataBaseTable::primaryField() const
{
    return d->primaryField;
}

// Not reset by a success, so it is meaningful only after a call that failed.
QSqlError DataBaseTable::lastError() const
{
    return d->lastError;
}

// An empty where selects every row. An empty result means no match or a failure;
// lastSelectSucceeded() tells them apart.
QList<QSqlRecord> DataBaseTable::select(const QSqlRecord &where)
{
    QList<QSqlRecord> rows;
    d->lastSelectOk = false;
    if (!exec(d->record, QSqlDriver::SelectStatement, where)) {
        qWarning() << "DataBaseTable::select" << d->lastError;
        return rows;
    }
    QSqlQuery &query = *d->query;
    while (query.next())
        rows.append(query.record());
    if (query.lastError().isValid()) {
        // A read that stops half-way (a damaged file) is a failed select.
        d->lastError = query.lastError();
        qWarning() << "DataBaseTable::select" << d->lastError;
        rows.clear();
    } else {
        d->lastSelectOk = true;
    }
    query.finish();
    return rows;
}

// Hands over the rows one at a time instead of collecting them. The query is local, so visit may
// use this accessor's shared query without upsetting the running read.
bool DataBaseTable::selectRows(const std::function<bool(const QSqlQuery &row)> &visit)
{
    d->lastSelectOk = false;
    const QSqlDriver *driver = d->database.driver();
    if (!driver || d->record.isEmpty()) {
        d->fail(QStringLiteral("DataBaseTable::selectRows: The table is not bound"));
        return false;
    }
    QSqlQuery query(d->database);
    query.setForwardOnly(true);
    // Every column of the table, in table order: the record's own columns.
    const QString statement = QStringLiteral("SELECT * FROM ") + driver->escapeIdentifier(d->tableName, QSqlDriver::TableName);
    if (!query.exec(statement)) {
        d->lastError = query.lastError();
        qWarning() << "DataBaseTable::select" << d->lastError;
        return false;
    }
    while (query.next()) {
        // Stopping early is no error, but the table was not read to its end: after false on the
        // second of three rows this returns true while lastSelectSucceeded() returns false.
        if (!visit(query))
            return true;
    }
    if (query.lastError().isValid()) {
        d->lastError = query.lastError();
        qWarning() << "DataBaseTable::select" << d->lastError;
        return false;
    }
    d->lastSelectOk = true;
    return true;
}

bool DataBaseTable::lastSelectSucceeded() const
{
    return d->lastSelectOk;
}

QList<QSqlRecord> DataBaseTable::select(const QSqlField &where)
{
    // A null field would become an IS NULL condition; it is refused instead, no query runs, and
    // lastSelectSucceeded() keeps its earlier answer.
    if (where.isNull())
        return QList<QSqlRecord>();
    QSqlRecord record;
    record.append(where);
    return select(record);
}

QList<QSqlRecord> DataBaseTable::selectAll(bool keep)
{
    const QList<QSqlRecord> rows = select(QSqlRecord());
    if (keep)
        d->rows = rows;
    return rows;
}

// Takes a row number, from 0, in the rows kept by selectAll(true). The overload without const
// takes a key instead, so on a non-const accessor the same call is a key lookup.
QSqlRecord DataBaseTable::record(int row) const
{
    if (row < 0 || row >= d->rows.size())
        return QSqlRecord();
    return d->rows.at(row);
}

QSqlField DataBaseTable::field(int row, int column) const
{
    const QSqlRecord r = record(row);
    if (column < 0 || column >= r.count())
        return QSqlField();
    return r.field(column);
}

QSqlField DataBaseTable::field(int row, const QString &column) const
{
    return record(row).field(column);
}

QVariant DataBaseTable::value(int row, int column) const
{
    return field(row, column).value();
}

QVariant DataBaseTable::value(int row, const QString &column) const
{
    return field(row, column).value();
}

// Fills by position: with three columns and two values the third stays invalid, and values beyond
// the last column are dropped.
QSqlRecord DataBaseTable::record(const QVector<QVariant> &values) const
{
    QSqlRecord r = d->record;
    for (int i = 0; i < r.count() && i < values.size(); ++i)
        r.setValue(i, values.at(i));
    return r;
}

QSqlRecord DataBaseTable::record(const QVariant &primaryKey)
{
    if (!d->keyMatches(primaryKey))
        return QSqlRecord();
    const QList<QSqlRecord> rows = select(d->keyRecord(primaryKey));
    return rows.size() == 1 ? rows.first() : QSqlRecord();
}

QSqlRecord DataBaseTable::record(int primaryKey)
{
    // keyMatches() wants the exact type, so the int is widened for a LongLong key. For a text key
    // it stays an int and the result is empty.
    if (d->primaryField.type() == QVariant::LongLong)
        return record(QVariant(qlonglong(primaryKey)));
    return record(QVariant(primaryKey));
}

bool DataBaseTable::insertRecord(const QSqlRecord &values)
{
    return exec(values, QSqlDriver::InsertStatement, QSqlRecord());
}

bool DataBaseTable::insertRow(const QVector<QVariant> &values)
{
    if (values.size() != d->record.count()) {
        d->fail(QStringLiteral("DataBaseTable::insertRow: the size of the input data must be same as the table's field count"));
        return false;
    }
    return insertRecord(record(values));
}

// An empty where gives no WHERE clause, so the update reaches every row.
bool DataBaseTable::updateRecord(const QSqlRecord &values, const QSqlRecord &where)
{
    return exec(values, QSqlDriver::UpdateStatement, where);
}

bool DataBaseTable::updateRecord(const QSqlRecord &values)
{
    if (d->primaryField.name().isEmpty())
        return false;
    // A record without the key column gives an invalid field, which is null too, so neither case
    // goes on to an update.
    const QSqlField key = values.field(d->primaryField.name());
    if (key.isNull())
        return false;
    QSqlRecord where;
    where.append(key);
    return updateRecord(values, where);
}

// Null on either side is refused, so a column cannot be set to NULL this way; updateRecord() with
// a typed null can do it.
bool DataBaseTable::update(const QSqlField &value, const QSqlField &where)
{
    if (value.isNull() || where.isNull())
        return false;
    QSqlRecord values;
    values.append(value);
    QSqlRecord condition;
    condition.append(where);
    return updateRecord(values, condition);
}

bool DataBaseTable::update(const QString &column, const QVariant &value, const QVariant &primaryKey)
{
    QSqlField field = d->record.field(column);
    field.setValue(value);
    QSqlField key = d->primaryField;
    // A key of the wrong type leaves the field null, and update() below then returns false.
    if (d->keyMatches(primaryKey))
        key.setValue(primaryKey);
    return update(field, key);
}

bool DataBaseTable::deleteAll()
{
    return exec(QSqlRecord(), QSqlDriver::DeleteStatement, QSqlRecord());
}

bool DataBaseTable::deleteData(const QSqlRecord &where)
{
    // A DELETE without a condition would remove every row; deleteAll() is the call for that.
    if (where.isEmpty()) {
        d->fail(QStringLiteral("DataBaseTable::deleteData: whereRecord can't be empty"));
        return false;
    }
    return exec(QSqlRecord(), QSqlDriver::DeleteStatement, where);
}

bool DataBaseTable::deleteData(const QSqlField &where)
{
    if (where.isNull())
        return false;
    QSqlRecord record;
    record.append(where);
    return deleteData(record);
}

bool DataBaseTable::deleteData(const QVariant &primaryKey)
{
    if (!d->keyMatches(primaryKey))
        return false;
    QSqlField key = d->primaryField;
    key.setValue(primaryKey);
    return deleteData(key);
}

bool DataBaseTable::print()
{
    qDebug() << "表:" << d->tableName;
    const QString line(26, QLatin1Char('-'));
    qDebug().noquote() << line;
    // Replaces the rows kept for record(row). A failed read prints no rows, and the result is true
    // all the same.
    for (const QSqlRecord &row : selectAll(true)) {
        printRecord(row);
        qDebug() << "";
    }
    qDebug().noquote() << line;
    return true;
}

bool DataBaseTable::printRecord(const QSqlRecord &record)
{
    for (int i = 0; i < record.count(); ++i) {
        const QString name = record.fieldName(i);
        if (PropertyManager::isSecretName(name))
            qDebug().noquote() << name + QLatin1Char('\t') << "<redacted>";
        else
            qDebug().noquote() << name + QLatin1Char('\t') << record.value(i);
    }
    return true;
}

// Placeholders stand in the order values, then where, and the other exec() binds in that order: an
// update of a by id reads SET a = ? WHERE id = ? and is bound as a, then id.
bool DataBaseTable::exec(const QSqlRecord &values, int statementType, const QSqlRecord &where)
{
    const QSqlDriver *driver = d->database.driver();
    if (!driver) {
        d->fail(QStringLiteral("DataBaseTable::exec: No driver"));
        return false;
    }
    const bool prepared = driver->hasFeature(QSqlDriver::PreparedQueries);
    const QString statement = driver->sqlStatement(QSqlDriver::StatementType(statementType), d->tableName,
                                                   values, prepared);
    const QString condition = driver->sqlStatement(QSqlDriver::WhereStatement, d->tableName, where, prepared);
    if (statement.isEmpty()) {
        d->fail(QStringLiteral("DataBaseTable::exec：No Fields to update"));
        return false;
    }
    return exec(statement + QLatin1Char(' ') + condition, prepared, values, where);
}

bool DataBaseTable::exec(const QString &statement, bool prepared, const QSqlRecord &values, const QSqlRecord &where)
{
    if (statement.isEmpty())
        return false;
    // A query belongs to the driver it was made with; for another driver it is made anew, and the
    // cleared text forces a prepare.
    if (d->queryDriver != d->database.driver()) {
        d->query.reset(new QSqlQuery(d->database));
        d->queryDriver = d->database.driver();
        d->lastStatement.clear();
    }
    QSqlQuery &query = *d->query;
    bool ok = false;
    // Here the values are already in the text. Running it replaces what was prepared, so the
    // remembered text must go.
    if (!prepared) {
        ok = query.exec(statement);
        d->lastStatement.clear();
    } else {
        if (statement != d->lastStatement) {
            if (!query.prepare(statement)) {
                d->lastError = query.lastError();
                d->lastStatement.clear();
                return false;
            }
            d->lastStatement = statement;
        }
        QVariantList bound;
        bool stopped = false;
        // Binds up to the first field without a valid value; a typed null is valid and is bound as
        // NULL. In a select the values are the bare columns, so the loop ends at once and the
        // where values start at placeholder 0.
        for (int i = 0; i < values.count(); ++i) {
            if (!values.isGenerated(i) || values.field(i).type() == QVariant::Invalid
                || !values.value(i).isValid()) {
                stopped = i < values.count();
                break;
            }
            bound.append(values.value(i));
        }
        for (int i = 0; i < where.count(); ++i) {
            if (!where.isGenerated(i) || where.isNull(i))
                break;
            bound.append(where.value(i));
        }
        // A statement bound short must not run with the values of its last run.
        if (stopped && !query.prepare(statement)) {
            d->lastError = query.lastError();
            d->lastStatement.clear();
            return false;
        }
        // Positions count on across both parts: two values and one key take 0, 1 and 2.
        for (int i = 0; i < bound.size(); ++i)
            query.bindValue(i, bound.at(i));
        ok = query.exec();
    }
    if (!ok) {
        d->lastError = query.lastError();
        return false;
    }
    return true;
}
