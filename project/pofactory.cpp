/*
 * Holds table names with the functions that make an empty row object for each; POManager loads
 * only tables listed here. The mutex guards the shared pointer, not the map, so tables are to be
 * registered before a load runs.
 */
#include "project/pofactory.h"

#include "project/projectpo.h"
#include "project/remoteoptionpo.h"
#include "project/variantpo.h"

#include <QMutex>

namespace {
QMutex g_factoryMutex;
POFactory *g_factory = nullptr;
} // namespace

POFactory::POFactory()
{
    m_creators.insert(QStringLiteral("Project"), &ProjectPO::create);
    m_creators.insert(QStringLiteral("Variant"), &VariantPO::create);
    m_creators.insert(QStringLiteral("RemoteOption"), &RemoteOptionPO::create);
}

POFactory::~POFactory() = default;

POFactory *POFactory::instance()
{
    QMutexLocker locker(&g_factoryMutex);
    if (!g_factory)
        g_factory = new POFactory;
    return g_factory;
}

void POFactory::release()
{
    QMutexLocker locker(&g_factoryMutex);
    // The next instance() call builds a new factory with just the three entries of the
    // constructor.
    if (g_factory == this)
        g_factory = nullptr;
    delete this;
}

bool POFactory::registerPO(const QString &name, Creator creator)
{
    if (m_creators.contains(name))
        return false;
    m_creators.insert(name, creator);
    return true;
}

QStringList POFactory::tableNames() const
{
    return m_creators.keys();
}

PersistentObject *POFactory::create(const QString &name) const
{
    // An unknown name gives null.
    const Creator creator = m_creators.value(name, nullptr);
    return creator ? creator() : nullptr;
}
