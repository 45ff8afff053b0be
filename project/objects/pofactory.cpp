/*
 * Maps table names to functions that create the matching objects. The constructor registers the
 * whole table list, and lookups then read the map without a lock; the mutex guards just the making
 * and release of the shared instance.
 */
#include "project/objects/pofactory.h"

#include "project/objects/persistentobjects.h"

#include <QAtomicPointer>
#include <QMutex>

namespace {
QMutex g_factoryMutex;
QAtomicPointer<POFactory> g_factory;
} // namespace

POFactory::POFactory()
{
// An entry Foo registers FooPO::create under the key "Foo".
#define OSTREL_PROJECT_TABLE(name) m_creators.insert(QStringLiteral(#name), &name##PO::create);
#include "project/database/tablelist.inc"
#undef OSTREL_PROJECT_TABLE
}

POFactory::~POFactory() = default;

POFactory *POFactory::instance()
{
    if (POFactory *made = g_factory.loadAcquire())
        return made;
    QMutexLocker locker(&g_factoryMutex);
    // A second thread that waited for the mutex finds the instance made and must not replace it.
    if (!g_factory.loadRelaxed())
        g_factory.storeRelease(new POFactory);
    return g_factory.loadRelaxed();
}

void POFactory::release()
{
    QMutexLocker locker(&g_factoryMutex);
    if (g_factory.loadRelaxed() == this)
        g_factory.storeRelease(nullptr);
    delete this;
}

bool POFactory::registerPO(const QString &name, Creator creator)
{
    // The first registration wins, so a built-in creator can't be overridden.
    if (m_creators.contains(name))
        return false;
    m_creators.insert(name, creator);
    return true;
}

QStringList POFactory::tableNames() const
{
    return m_creators.keys();
}

POFactory::Creator POFactory::creator(const QString &name) const
{
    return m_creators.value(name, nullptr);
}

PersistentObject *POFactory::create(const QString &name) const
{
    const Creator creator = m_creators.value(name, nullptr);
    return creator ? creator() : nullptr;
}
