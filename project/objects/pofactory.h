#pragma once

#include "ostrel_projectdb_export.h"

#include <QMap>
#include <QString>
#include <QStringList>

class PersistentObject;

// Makes persistent objects by table name. Filled by its constructor on the
// first instance() call; the map never changes afterwards.
class OSTREL_PROJECTDB_EXPORT POFactory
{
public:
    using Creator = PersistentObject *(*)();

    // Thread-safe on first use.
    static POFactory *instance();

    virtual ~POFactory();
    virtual void release();
    // False, and no change, for a name that is registered already.
    virtual bool registerPO(const QString &name, Creator creator);
    // Ascending.
    virtual QStringList tableNames() const;
    // Null for a name that is not registered (exact, case-sensitive).
    virtual PersistentObject *create(const QString &name) const;
    // The creator of a name, null when it is not registered; for loops that
    // make many objects of one table.
    Creator creator(const QString &name) const;

private:
    POFactory();

    QMap<QString, Creator> m_creators;
};
