#pragma once

#include "ostrel_projectdb_export.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

class DataBaseTablePrivate;

// Access to one table of an SQLite database: its columns and single primary
// key, row selection and driver-generated statements with bound values.
// Used on the thread that opened its connection.
class OSTREL_PROJECTDB_EXPORT DataBaseTable
{
public:
    // An invalid handle binds the accessor to the default connection.
    explicit DataBaseTable(const QSqlDatabase &database = QSqlDatabase());
    virtual ~DataBaseTable();

    DataBaseTable(const DataBaseTable &) = delete;
    DataBaseTable &operator=(const DataBaseTable &) = delete;

    // Runs the table's CREATE TABLE statement; the base cannot create a table.
    virtual bool createTable();
    // Deletes every row; the base has no table to clear.
    virtual bool clearTable();
    // Reserved; nothing overrides or calls it.
    virtual int reserved(const QVariant &argument);

    // Binds to the table and reads its columns and key; creates a missing
    // table when asked to and able to.
    bool setTable(const QString &tableName, bool createIfMissing);
    bool isValid() const;

    QString tableName() const;
    QSqlDatabase database() const;
    QSqlRecord record() const;
    QSqlRecord getRecord() const;
    QSqlField primaryField() const;
    QSqlError lastError() const;

    QList<QSqlRecord> selectAll(bool keep);
    QList<QSqlRecord> select(const QSqlRecord &where);
    QList<QSqlRecord> select(const QSqlField &where);
    // Every row of the table, one at a time, without keeping them; visit
    // returns false to stop. False when the rows could not be read.
    bool selectRows(const std::function<bool(const QSqlQuery &row)> &visit);
    // Whether the last select read its whole result.
    bool lastSelectSucceeded() const;

    // Kept rows.
    QSqlRecord record(int row) const;
    QSqlField field(int row, int column) const;
    QSqlField field(int row, const QString &column) const;
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString &column) const;

    // The table's record with the values set in column order.
    QSqlRecord record(const QVector<QVariant> &values) const;
    // The row of that key; empty unless exactly one row matches.
    QSqlRecord record(const QVariant &primaryKey);
    QSqlRecord record(int primaryKey);

    bool insertRecord(const QSqlRecord &values);
    bool insertRow(const QVector<QVariant> &values);
    bool updateRecord(const QSqlRecord &values, const QSqlRecord &where);
    bool updateRecord(const QSqlRecord &values);
    bool update(const QSqlField &value, const QSqlField &where);
    bool update(const QString &column, const QVariant &value, const QVariant &primaryKey);
    bool deleteAll();
    bool deleteData(const QSqlRecord &where);
    bool deleteData(const QSqlField &where);
    bool deleteData(const QVariant &primaryKey);

    // Debug dump of every row; secret columns are redacted.
    bool print();
    static bool printRecord(const QSqlRecord &record);

    // Statement runners: a driver-generated statement of one kind, or a text.
    bool exec(const QSqlRecord &values, int statementType, const QSqlRecord &where);
    bool exec(const QString &statement, bool prepared, const QSqlRecord &values, const QSqlRecord &where);

private:
    std::unique_ptr<DataBaseTablePrivate> d;
};
