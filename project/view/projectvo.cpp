/*
 * Holds what belongs to one device: its serial number, screen viewer, live variables and user
 * manager. The variable manager is created by the first setVariables() call and reused afterwards,
 * so the methods that read it also have to work while it is null. setView() keeps a view only if a
 * binder was installed before with setViewBinder(); one file-level pointer serves the objects of
 * all devices.
 */
#include "project/view/projectvo.h"

#include "core/applicationconfigmanager.h"
#include "devices/memoryblockvariable.h"
#include "devices/variablemanager.h"
#include "project/view/hmiuserpasswordvo.h"

#include <QDebug>

namespace {
ProjectViewBinder *g_viewBinder = nullptr;
} // namespace

ProjectViewBinder::~ProjectViewBinder() = default;

void ProjectVO::setViewBinder(ProjectViewBinder *binder)
{
    // Only stored, not owned. Passing null uninstalls the binder, and setView() then keeps no
    // view.
    g_viewBinder = binder;
}

ProjectVO::ProjectVO(const QString &sn)
    : ViewObject(nullptr)
{
    setDeviceSn(sn);
}

ProjectVO::~ProjectVO()
{
    if (m_variableManager) {
        m_variableManager->stop();
        // Without its parent the manager outlives this object until the event loop deletes it; as
        // a child it would be deleted at once by the QObject destructor.
        m_variableManager->setParent(nullptr);
        m_variableManager->deleteLater();
        m_variableManager = nullptr;
    }
    delete m_userManager.data();
}

QString ProjectVO::tableName() const
{
    return QStringLiteral("Project");
}

QString ProjectVO::getDeviceSn() const
{
    return m_sn;
}

void ProjectVO::setDeviceSn(const QString &sn)
{
    m_sn = sn;
    if (m_variableManager)
        m_variableManager->setSn(sn);
}

View *ProjectVO::getView() const
{
    // View is only forward-declared here, so a separate QObject guard tells whether the raw
    // pointer may still be handed out.
    return m_viewGuard ? m_view : nullptr;
}

void ProjectVO::setView(View *view)
{
    // Compared through getView(), so a new view that happens to lie at the address of a destroyed
    // one is not taken for the old one.
    if (getView() == view)
        return;
    // Otherwise the later destruction of the replaced view would still emit viewDestroyed().
    if (QObject *old = m_viewGuard.data())
        disconnect(old, &QObject::destroyed, this, &ProjectVO::viewDestroyed);
    m_view = nullptr;
    m_viewGuard = nullptr;
    if (!view)
        return;
    if (!g_viewBinder) {
        static bool warned = false;
        if (!warned)
            qWarning() << "ProjectVO::setView: No view binder is installed; the view is not kept";
        warned = true;
        return;
    }
    QObject *object = g_viewBinder->bind(view, this);
    if (!object)
        return;
    m_view = view;
    m_viewGuard = object;
    connect(object, &QObject::destroyed, this, &ProjectVO::viewDestroyed);
}

VariableManager *ProjectVO::getVariableManager() const
{
    return m_variableManager;
}

void ProjectVO::setVariables(const QList<VariantVO *> &variantVos)
{
    if (m_variableManager)
        m_variableManager->loadVariables(variantVos);
    else
        m_variableManager = new VariableManager(m_sn, variantVos, this);
}

QMap<int, MemoryBlockVariable *> ProjectVO::variables() const
{
    return m_variableManager ? m_variableManager->variables() : QMap<int, MemoryBlockVariable *>();
}

MemoryBlockVariable *ProjectVO::getVar(int id) const
{
    if (!m_variableManager) {
        qWarning() << "ProjectVO::getVar: device manager is null" << m_sn << "var id is:" << id;
        return nullptr;
    }
    return m_variableManager->getVariable(id);
}

HmiUserPasswordVO *ProjectVO::getUserManager() const
{
    return m_userManager;
}

void ProjectVO::setUserManager(HmiUserPasswordVO *manager)
{
    if (m_userManager == manager)
        return;
    // Deferred, so a slot of the old manager that is still running can finish.
    if (m_userManager)
        m_userManager->deleteLater();
    m_userManager = manager;
}

void ProjectVO::setHisDataItems(const QHash<int, QPointer<MemoryBlockVariable>> &items)
{
    m_hisDataItems = items;
}

QHash<int, MemoryBlockVariable *> ProjectVO::getHisDataItems() const
{
    QHash<int, MemoryBlockVariable *> items;
    for (auto it = m_hisDataItems.cbegin(); it != m_hisDataItems.cend(); ++it)
        items.insert(it.key(), it.value().data());
    return items;
}

QDateTime ProjectVO::getModifyTime() const
{
    return m_modifyTime;
}

void ProjectVO::setModifyTime(const QDateTime &time)
{
    m_modifyTime = time;
}

bool ProjectVO::startMonitor()
{
    const int msecs = ApplicationConfigManager::instance()
                          ->getData(QStringLiteral("varMonitorRefreshTime"), false, 1000)
                          .toInt();
    if (!m_variableManager)
        return false;
    m_variableManager->startMonitor(msecs);
    return true;
}

bool ProjectVO::stopMonitor()
{
    if (!m_variableManager)
        return false;
    m_variableManager->stop();
    return true;
}
