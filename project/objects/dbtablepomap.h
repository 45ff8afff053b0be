#pragma once

#include "ostrel_projectdb_export.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>

class DataBaseTable;
class PersistentObject;

// Pairs every table of the project schema with the name of its persistent
// objects and turns the rows of one table into objects, or back.
class OSTREL_PROJECTDB_EXPORT DBTablePOMap
{
public:
    // Thread-safe on first use.
    static DBTablePOMap *instance();

    virtual ~DBTablePOMap();

    void registerPair(const QString &poName, const QString &tableName);
    QString getPOName(const QString &tableName) const;
    QString getTableName(const QString &poName) const;

    // One new object per row, in row order, owned by the caller; empty for a
    // table whose objects are not known. ok (when given) is false when the
    // rows could not be read; betweenRows (when given) runs after each row.
    virtual QList<PersistentObject *> loadPOs(DataBaseTable *table, bool *ok = nullptr,
                                              const std::function<void()> &betweenRows = {});
    // The same rows handed one by one to take, which owns each object (null
    // when the factory made none); false when the rows could not be read.
    // Columns are mapped to their writers once per table.
    bool readPOs(DataBaseTable *table, const std::function<void(PersistentObject *object)> &take);
    // Replaces the table's rows by the objects in one transaction, with
    // bound values and only the table's columns; false, and rolled back,
    // on any error.
    virtual bool savePOs(const QList<PersistentObject *> &objects, DataBaseTable *table);
    virtual void release();

private:
    DBTablePOMap();

    QMap<QString, QString> m_tableByPO;
    QMap<QString, QString> m_poByTable;
};
