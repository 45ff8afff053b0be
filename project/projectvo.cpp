/*
 * Ties one device's variable manager to a view. setVariables() makes the manager on its first
 * call; until then the lookup and monitor methods answer with null, an empty map or false. The
 * serial number is kept here and passed on to the manager, and the view is watched for its
 * destruction.
 */
#include "project/projectvo.h"

#include "core/applicationconfigmanager.h"
#include "devices/variablemanager.h"

#if __has_include("screen/view.h")
#include "screen/view.h"
#endif

#include <QDebug>

ProjectVO::ProjectVO(const QString &sn)
    : ViewObject(nullptr)
{
    setDeviceSn(sn);
}

ProjectVO::~ProjectVO()
{
    // Taking the parent away keeps QObject's destructor from deleting the manager at once as a
    // child; deleteLater() then leaves the deletion to the event loop, after stop().
    if (m_variableManager) {
        m_variableManager->stop();
        m_variableManager->setParent(nullptr);
        m_variableManager->deleteLater();
        m_variableManager = nullptr;
    }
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
    // A manager made later gets m_sn from setVariables().
    if (m_variableManager)
        m_variableManager->setSn(sn);
}

View *ProjectVO::getView() const
{
    return m_viewGuard ? m_view : nullptr;
}

#if __has_include("screen/view.h")
void ProjectVO::setView(View *view)
{
    // Compares with getView() and not with m_view, so a new view at a destroyed one's address is
    // not taken for the old one.
    if (getView() == view)
        return;
    if (QObject *old = m_viewGuard.data())
        disconnect(old, &QObject::destroyed, this, &ProjectVO::viewDestroyed);
    m_view = view;
    m_viewGuard = view;
    // Both members are set by now, so a call back into setView() with the same view returns at
    // once.
    if (view) {
        view->setProjectVO(this);
        connect(view, &QObject::destroyed, this, &ProjectVO::viewDestroyed);
    }
}
#endif

VariableManager *ProjectVO::getVariableManager() const
{
    return m_variableManager;
}

void ProjectVO::setVariables(const QList<VariantVO *> &variantVos)
{
    // Later calls reload the same manager, so pointers from getVariableManager() stay valid.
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
