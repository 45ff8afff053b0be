/*
 * Opens one SQLite file through QSqlDatabase, puts a guard or a read snapshot on it where asked,
 * and fills a map of table accessors. createConnection() drops what was held, opens the file,
 * guards an untrusted one and hands over to updateDataBase(). That probes the file, gives an empty
 * writable one its schema through the virtual initDataBase() and calls the virtual loadTables().
 * DataBasePrivate holds the state, and its release() takes it down in a fixed order: accessors,
 * snapshot, guard, handle, registration.
 */
#include "project/database/database.h"

#include "project/database/databasetable.h"
#include "project/database/databasetablefactory.h"
#include "project/database/tableschematexts.h"

#include "core/untrusteddatabase.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

class DataBasePrivate
{
public:
    QSqlDatabase handle;
    QString fileName;
    QHash<QString, QSharedPointer<DataBaseTable>> tables;
    QString connectionName;
    // True only after createConnection() registered the name itself; a connection taken over by
    // setDatabase() is closed on release but stays registered.
    bool ownsConnection = false;
    bool readOnly = false;
    bool untrusted = false;
    std::unique_ptr<UntrustedDatabase> guard;
    // A read-only database reads one snapshot: a read transaction runs from
    // the open to the close, so the file's lock is taken once, not per statement.
    bool snapshot = false;
    QString errorString;
    std::function<void()> tableLoaded;

    // Leaves fileName and errorString as they are, because remove() needs the name afterwards and
    // guardConnection() has just stored the cause.
    void release()
    {
        // The accessors hold queries on the connection, so they go before the transaction ends and
        // the handle closes.
        tables.clear();
        endSnapshot();
        // The guard lets go of the connection before it closes.
        guard.reset();
        if (handle.isValid())
            handle.close();
        const QString name = connectionName;
        // removeDatabase() expects that no copy of the connection is left, so the member is
        // emptied first.
        handle = QSqlDatabase();
        if (ownsConnection && !name.isEmpty() && name != QLatin1String(QSqlDatabase::defaultConnection))
            QSqlDatabase::removeDatabase(name);
        ownsConnection = false;
    }
    void endSnapshot()
    {
        if (snapshot && handle.isOpen())
            handle.commit();
        snapshot = false;
    }
};

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("DataBase", text);
}
} // namespace

DataBase::DataBase(const QString &fileName)
    : d(new DataBasePrivate)
{
    d->fileName = fileName;
}

DataBase::~DataBase()
{
    d->release();
}

void DataBase::setReadOnly(bool readOnly)
{
    d->readOnly = readOnly;
}

bool DataBase::isReadOnly() const
{
    return d->readOnly;
}

void DataBase::setUntrusted(bool untrusted)
{
    d->untrusted = untrusted;
    // Turning untrusted off again does not lift read-only; that takes setReadOnly(false).
    if (untrusted)
        d->readOnly = true;
}

const UntrustedDatabase *DataBase::guard() const
{
    return d->guard && d->guard->isOpen() ? d->guard.get() : nullptr;
}

void DataBase::setTableLoadedHook(const std::function<void()> &hook)
{
    d->tableLoaded = hook;
}

void DataBase::tableLoaded()
{
    if (d->tableLoaded)
        d->tableLoaded();
}

QString DataBase::errorString() const
{
    return d->errorString;
}

void DataBase::setErrorString(const QString &text)
{
    d->errorString = text;
}

QSqlDatabase DataBase::handle() const
{
    return d->handle;
}

QHash<QString, QSharedPointer<DataBaseTable>> &DataBase::tableMap()
{
    return d->tables;
}

bool DataBase::createConnection(const QString &connectionName, const QString &driverName)
{
    d->release();
    d->errorString.clear();
    d->connectionName = connectionName.isEmpty() ? QLatin1String(QSqlDatabase::defaultConnection) : connectionName;
    d->handle = QSqlDatabase::addDatabase(driverName, d->connectionName);
    d->ownsConnection = true;
    if (d->untrusted) {
        d->handle.setDatabaseName(UntrustedDatabase::uri(d->fileName));
        d->handle.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    } else {
        d->handle.setDatabaseName(d->fileName);
        if (d->readOnly)
            d->handle.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    }
    // SQLite opens a file without reading its content, so success here does not yet prove a
    // database; the probe in updateDataBase() does.
    if (d->handle.open()) {
        if (d->untrusted && !guardConnection())
            return false;
        // A false from here leaves the connection open, so isOpen() alone does not tell that the
        // load succeeded.
        return updateDataBase();
    }
    if (QSqlDatabase::drivers().contains(driverName)) {
        d->errorString = d->handle.lastError().text();
        qWarning().noquote() << tr("打开数据库失败：") + tr("无法建立数据库连接！") << d->fileName << d->errorString;
    } else {
        d->errorString = QStringLiteral("no driver %1").arg(driverName);
        qWarning().noquote() << tr("打开数据库失败：") + tr("驱动%1不存在！").arg(driverName);
    }
    return false;
}

bool DataBase::guardConnection()
{
    // The driver hands out its native handle in a variant. The type name is compared first because
    // the cast is unchecked, and constData() points at the stored pointer, hence the extra
    // dereference.
    const QVariant driverHandle = d->handle.driver() ? d->handle.driver()->handle() : QVariant();
    sqlite3 *connection = nullptr;
    if (driverHandle.isValid() && qstrcmp(driverHandle.typeName(), "sqlite3*") == 0)
        connection = *static_cast<sqlite3 *const *>(driverHandle.constData());
    d->guard.reset(new UntrustedDatabase);
    if (!connection || !d->guard->guard(connection, d->fileName)) {
        d->errorString = connection ? d->guard->errorText() : QStringLiteral("the driver gives no SQLite connection");
        qWarning() << "DataBase::createConnection: The file is refused" << d->fileName << d->errorString;
        d->release();
        return false;
    }
    return true;
}

bool DataBase::updateDataBase()
{
    if (!d->handle.isValid() || !d->handle.isOpen())
        return false;
    // Begun before the probe, so that the probe already reads inside the snapshot. If
    // transaction() fails, the flag stays false and each statement locks for itself; a second call
    // on the same connection keeps the running snapshot.
    if (d->readOnly && !d->snapshot)
        d->snapshot = d->handle.transaction();
    // The schema table answers only when the file is an SQLite database.
    QSqlQuery probe(d->handle);
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        d->errorString = probe.lastError().text();
        qWarning() << "DataBase::updateDataBase: The file is no readable database" << d->fileName << d->errorString;
        return false;
    }
    probe.finish();
    if (d->handle.tables(QSql::Tables).isEmpty()) {
        if (d->readOnly) {
            d->errorString = QStringLiteral("the file has no tables");
            qWarning() << "DataBase::updateDataBase: The file has no tables" << d->fileName;
            return false;
        }
        QElapsedTimer timer;
        timer.start();
        // One transaction holds the whole schema: if initDataBase() fails at the tenth table, the
        // rollback also takes back the nine before it.
        d->handle.transaction();
        if (!initDataBase()) {
            d->handle.rollback();
            d->errorString = d->handle.lastError().text();
            qWarning().noquote() << "DataBase::updateDataBase:"
                                 << tr("打开数据库失败：") + tr("数据库初始化失败！") + d->handle.lastError().text();
            return false;
        }
        d->handle.commit();
        qDebug() << "DataBase::createConnection-initDataBase:" << timer.elapsed() << "ms";
    }
    // Inside the snapshot the schema stays as it is: one read of it serves every table.
    std::unique_ptr<TableSchemaTexts> texts;
    // Must live until loadTables() returns, since setTable() finds the texts through a pointer
    // that this object sets for the thread.
    if (d->snapshot)
        texts.reset(new TableSchemaTexts(d->handle));
    return loadTables();
}

// Makes a plain DataBaseTable per name. The result of setTable() is not asked for, so a table
// without a single-column key is in the map too, with its columns but no key lookup.
bool DataBase::loadTables()
{
    if (!d->handle.isValid() || !d->handle.isOpen())
        return false;
    d->tables.clear();
    for (const QString &name : d->handle.tables(QSql::Tables)) {
        QSharedPointer<DataBaseTable> table(new DataBaseTable(d->handle));
        table->setTable(name, true);
        d->tables.insert(name, table);
    }
    return true;
}

QList<QSharedPointer<DataBaseTable>> DataBase::tables() const
{
    return d->tables.values();
}

// With connect false only the name is stored; a connection already open goes on with its old file.
bool DataBase::setDataBaseName(const QString &fileName, bool connect)
{
    d->fileName = fileName;
    if (!connect)
        return true;
    return createConnection(QString(), QStringLiteral("QSQLITE"));
}

// An open connection is used as it stands. A closed one is registered anew under its own name,
// with the same driver and file, and only when connect is true.
bool DataBase::setDatabase(const QSqlDatabase &database, bool connect)
{
    d->release();
    d->handle = database;
    d->connectionName = database.connectionName();
    d->fileName = database.databaseName();
    if (database.isOpen())
        return updateDataBase();
    if (!connect)
        return true;
    return createConnection(database.connectionName(), database.driverName());
}

// The accessors and the registered name stay in place until release() runs.
void DataBase::close()
{
    d->endSnapshot();
    d->guard.reset();
    d->handle.close();
}

bool DataBase::isOpen() const
{
    return d->handle.isOpen();
}

QStringList DataBase::tableNames() const
{
    return d->handle.isValid() ? d->handle.tables(QSql::Tables) : QStringList();
}

QSharedPointer<DataBaseTable> DataBase::table(const QString &tableName) const
{
    return d->tables.value(tableName);
}

QStringList DataBase::fieldNames(const QString &tableName) const
{
    QStringList names;
    const QSqlRecord r = record(tableName);
    for (int i = 0; i < r.count(); ++i)
        names.append(r.fieldName(i));
    return names;
}

QSqlRecord DataBase::record(const QString &tableName) const
{
    const QSharedPointer<DataBaseTable> t = table(tableName);
    return t ? t->record() : QSqlRecord();
}

QList<QSqlField> DataBase::fields(const QString &tableName) const
{
    QList<QSqlField> list;
    const QSqlRecord r = record(tableName);
    for (int i = 0; i < r.count(); ++i)
        list.append(r.field(i));
    return list;
}

// Empty unless exactly one row has that key and the key's type is that of the key column.
QSqlRecord DataBase::record(const QString &tableName, const QVariant &primaryKey) const
{
    const QSharedPointer<DataBaseTable> t = table(tableName);
    return t ? t->record(primaryKey) : QSqlRecord();
}

// Kept apart from the QVariant overload so that the table can widen the int for a 64-bit key;
// inside a variant it would stay an int and not match.
QSqlRecord DataBase::record(const QString &tableName, int primaryKey) const
{
    const QSharedPointer<DataBaseTable> t = table(tableName);
    return t ? t->record(primaryKey) : QSqlRecord();
}

QList<QSqlField> DataBase::fields(const QString &tableName, const QVariant &primaryKey) const
{
    QList<QSqlField> list;
    const QSqlRecord r = record(tableName, primaryKey);
    for (int i = 0; i < r.count(); ++i)
        list.append(r.field(i));
    return list;
}

void DataBase::dump() const
{
    const QString line(21, QLatin1Char('>'));
    qDebug() << "数据库：" << d->fileName;
    qDebug().noquote() << line;
    for (const QSharedPointer<DataBaseTable> &t : d->tables) {
        if (t)
            t->print();
    }
    qDebug().noquote() << line;
}

// Closes first, because a platform may refuse to delete an open file. A file that is not there
// counts as removed.
bool DataBase::remove()
{
    d->release();
    if (!QFile::exists(d->fileName))
        return true;
    return QFile::remove(d->fileName);
}

DataBaseQX::DataBaseQX(const QString &fileName)
    : DataBase(fileName)
{
}

DataBaseQX::~DataBaseQX() = default;

bool DataBaseQX::initDataBase()
{
    DatabaseTableFactory *factory = DatabaseTableFactory::instance();
    for (const QString &name : factory->tableNames()) {
        // This accessor is dropped at once; loadTables() makes the ones that stay. An empty record
        // counts as failure and makes updateDataBase() roll back.
        std::unique_ptr<DataBaseTable> table(factory->create(name, handle()));
        if (!table || table->record().isEmpty())
            return false;
    }
    return true;
}

bool DataBaseQX::loadTables()
{
    const QSqlDatabase db = handle();
    if (!db.isValid() || !db.isOpen())
        return false;
    QHash<QString, QSharedPointer<DataBaseTable>> &map = tableMap();
    map.clear();
    DatabaseTableFactory *factory = DatabaseTableFactory::instance();
    const QStringList names = db.tables(QSql::Tables);
    // The checks run before the first accessor is made, so a refused file leaves the map empty.
    if (const UntrustedDatabase *gate = guard()) {
        // Only the known tables are read, and each must store its cells.
        const QStringList known = factory->tableNames();
        for (const QString &name : names) {
            QString why;
            if (known.contains(name) && gate->table(name, &why) != UntrustedDatabase::Table::Ordinary) {
                setErrorString(why.isEmpty() ? QStringLiteral("table %1 cannot be read").arg(name) : why);
                return false;
            }
        }
        if (gate->budgetSpent()) {
            setErrorString(QStringLiteral("reading the tables takes too long"));
            return false;
        }
    }
    for (const QString &name : names) {
        // The driver lists temporary tables along with the main ones, so a name can come twice.
        if (map.contains(name))
            continue;
        if (DataBaseTable *table = factory->create(name, db))
            map.insert(name, QSharedPointer<DataBaseTable>(table));
        tableLoaded();
    }
    return true;
}
