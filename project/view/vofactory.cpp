/*
 * Makes view objects from table names through a map of creator functions. The first instance()
 * call builds the one shared factory, whose constructor fills the map; create() then looks up the
 * exact name and calls the function found. The shared pointer is read atomically, and a mutex
 * guards its making and clearing.
 */
#include "project/view/vofactory.h"

#include "project/view/appearancevos.h"
#include "project/view/conditionvos.h"
#include "project/view/hmiuserpasswordvo.h"
#include "project/view/plainviewobjects.h"
#include "project/view/projectvo.h"

#include <QAtomicPointer>
#include <QMutex>

namespace {
QMutex g_factoryMutex;
QAtomicPointer<VOFactory> g_factory;

// ProjectVO needs a serial number, so this wrapper starts it with an empty one; setDeviceSn() can
// fill it in later.
ViewObject *createProjectVO()
{
    return new ProjectVO(QString());
}
} // namespace

VOFactory::VOFactory()
{
    m_creators.insert(QStringLiteral("Project"), &createProjectVO);
    m_creators.insert(QStringLiteral("HmiUserPassword"), &HmiUserPasswordVO::create);
    m_creators.insert(QStringLiteral("HmiUserPasswordSetting"), &HmiUserPasswordSettingVO::create);
    m_creators.insert(QStringLiteral("BitCtrl"), &BitCtrlVO::create);
    m_creators.insert(QStringLiteral("ValidLevelCtrl"), &ValidLevelCtrlVO::create);
    m_creators.insert(QStringLiteral("Show"), &ShowVO::create);
    m_creators.insert(QStringLiteral("Advance"), &AdvanceVO::create);
    m_creators.insert(QStringLiteral("VisibilityWordControl"), &VisibilityWordControlVO::create);
    m_creators.insert(QStringLiteral("Picture"), &PictureVO::create);
    m_creators.insert(QStringLiteral("ControlStyle"), &ControlStyleVO::create);
    m_creators.insert(QStringLiteral("Text"), &TextVO::create);
// Expands once per entry of the included list: an entry Foo registers the name "Foo" with
// FooVO::create.
#define OSTREL_PLAIN_VO(name) m_creators.insert(QStringLiteral(#name), &name##VO::create);
#include "project/view/plainvolist.inc"
#undef OSTREL_PLAIN_VO
}

VOFactory::~VOFactory() = default;

VOFactory *VOFactory::instance()
{
    if (VOFactory *made = g_factory.loadAcquire())
        return made;
    QMutexLocker locker(&g_factoryMutex);
    // Tested again under the lock, since another thread may have made the factory after the first
    // load.
    if (!g_factory.loadRelaxed())
        g_factory.storeRelease(new VOFactory);
    return g_factory.loadRelaxed();
}

void VOFactory::release()
{
    QMutexLocker locker(&g_factoryMutex);
    // After this the next instance() call makes a new factory; pointers obtained earlier must no
    // longer be used.
    if (g_factory.loadRelaxed() == this)
        g_factory.storeRelease(nullptr);
    delete this;
}

bool VOFactory::registerVO(const QString &name, Creator creator)
{
    if (m_creators.contains(name))
        return false;
    m_creators.insert(name, creator);
    return true;
}

QStringList VOFactory::tableNames() const
{
    return m_creators.keys();
}

ViewObject *VOFactory::create(const QString &name) const
{
    const Creator creator = m_creators.value(name, nullptr);
    return creator ? creator() : nullptr;
}
