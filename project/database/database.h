#pragma once

#include "ostrel_projectdb_export.h"

#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QSqlDatabase>
#include <QSqlField>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class DataBaseTable;
class DataBasePrivate;
class UntrustedDatabase;

// One SQLite database file: opens it, gives a file without tables its schema
// (unless opened read-only) and keeps one accessor per table, by name.
// Used by one thread from construction to destruction.
class OSTREL_PROJECTDB_EXPORT DataBase
{
public:
    explicit DataBase(const QString &fileName);
    virtual ~DataBase();

    DataBase(const DataBase &) = delete;
    DataBase &operator=(const DataBase &) = delete;

    virtual bool loadTables();
    virtual bool initDataBase() = 0;
    // Registers the connection (the default one for an empty name), opens
    // the file and runs updateDataBase().
    virtual bool createConnection(const QString &connectionName, const QString &driverName);

    // Read-only: the file is opened without write access and a file without
    // tables is refused instead of given the schema; every read until the
    // close sees one snapshot of the file. Set before connecting.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const;
    // A file from outside (read-only as well): opened through
    // UntrustedDatabase::uri() and guarded (UntrustedDatabase::guard()) while
    // the connection is open; DataBaseQX then refuses the file when a table
    // it knows is not an ordinary table that stores its cells. Set before
    // connecting.
    void setUntrusted(bool untrusted);
    // The guard of an untrusted connection while it is open, else null.
    const UntrustedDatabase *guard() const;
    // Runs after each table accessor that loadTables() makes (the reload lets
    // pending events run there).
    void setTableLoadedHook(const std::function<void()> &hook);
    // The cause of the last failure of createConnection(), for the log.
    QString errorString() const;

    bool updateDataBase();
    QList<QSharedPointer<DataBaseTable>> tables() const;

    bool setDataBaseName(const QString &fileName, bool connect);
    bool setDatabase(const QSqlDatabase &database, bool connect);
    void close();
    bool isOpen() const;
    QStringList tableNames() const;
    QSharedPointer<DataBaseTable> table(const QString &tableName) const;
    QStringList fieldNames(const QString &tableName) const;
    QSqlRecord record(const QString &tableName) const;
    QList<QSqlField> fields(const QString &tableName) const;
    QSqlRecord record(const QString &tableName, const QVariant &primaryKey) const;
    QSqlRecord record(const QString &tableName, int primaryKey) const;
    QList<QSqlField> fields(const QString &tableName, const QVariant &primaryKey) const;
    // Debug listing of every table; secret columns are redacted.
    void dump() const;
    // Closes, unregisters the connection and deletes the file.
    bool remove();

protected:
    QSqlDatabase handle() const;
    QHash<QString, QSharedPointer<DataBaseTable>> &tableMap();
    void setErrorString(const QString &text);
    void tableLoaded();

private:
    // Puts the guard on the connection just opened; false (closed, with the
    // cause) when the file fails its check.
    bool guardConnection();

    std::unique_ptr<DataBasePrivate> d;
};

// The project database "remote.dat": the 72 tables of the project schema.
class OSTREL_PROJECTDB_EXPORT DataBaseQX : public DataBase
{
public:
    explicit DataBaseQX(const QString &fileName);
    ~DataBaseQX() override;

    bool loadTables() override;
    bool initDataBase() override;
};
