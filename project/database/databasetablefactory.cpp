/*
 * Makes table accessors by table name. The constructor expands the table list into a map from name
 * to creator function, instance() builds the one shared object on first use, and create() calls
 * the function found under a name. registerTable() adds to the same map without taking the mutex,
 * which guards only the shared pointer.
 */
#include "project/database/databasetablefactory.h"

#include "project/database/databasetables.h"

#include <QAtomicPointer>
#include <QMutex>

namespace {
QMutex g_mutex;
QAtomicPointer<DatabaseTableFactory> g_factory;
} // namespace

DatabaseTableFactory::DatabaseTableFactory()
{
#define OSTREL_PROJECT_TABLE(name) m_creators.insert(QStringLiteral(#name), &DataBaseTable##name::create);
#include "project/database/tablelist.inc"
#undef OSTREL_PROJECT_TABLE
}

DatabaseTableFactory::~DatabaseTableFactory() = default;

DatabaseTableFactory *DatabaseTableFactory::instance()
{
    if (DatabaseTableFactory *made = g_factory.loadAcquire())
        return made;
    QMutexLocker locker(&g_mutex);
    if (!g_factory.loadRelaxed())
        g_factory.storeRelease(new DatabaseTableFactory);
    return g_factory.loadRelaxed();
}

void DatabaseTableFactory::release()
{
    // The mutex lives outside the object, so the locker can still unlock it after delete this.
    QMutexLocker locker(&g_mutex);
    if (g_factory.loadRelaxed() == this)
        g_factory.storeRelease(nullptr);
    delete this;
}

bool DatabaseTableFactory::registerTable(const QString &name, Creator creator)
{
    if (m_creators.contains(name))
        return false;
    m_creators.insert(name, creator);
    return true;
}

QStringList DatabaseTableFactory::tableNames() const
{
    return m_creators.keys();
}

DataBaseTable *DatabaseTableFactory::create(const QString &name, const QSqlDatabase &database) const
{
    const Creator creator = m_creators.value(name, nullptr);
    return creator ? creator(database) : nullptr;
}
