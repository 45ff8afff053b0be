#pragma once

#include "ostrel_projectdb_export.h"

#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class DataBaseTable;

// The table classes of the project schema by table name. Filled by its
// constructor on the first instance() call; the map never changes after.
class OSTREL_PROJECTDB_EXPORT DatabaseTableFactory
{
public:
    using Creator = DataBaseTable *(*)(const QSqlDatabase &database);

    // Thread-safe on first use.
    static DatabaseTableFactory *instance();

    virtual ~DatabaseTableFactory();
    virtual void release();
    // False, and no change, for a registered name.
    virtual bool registerTable(const QString &name, Creator creator);
    // Ascending by character code.
    virtual QStringList tableNames() const;
    // A new accessor bound to the given handle (the default connection for
    // an invalid one); null for a name that is not registered.
    virtual DataBaseTable *create(const QString &name, const QSqlDatabase &database) const;

private:
    DatabaseTableFactory();

    QMap<QString, Creator> m_creators;
};
