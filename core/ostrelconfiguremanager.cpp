/*
 * Adds the API mode, per-user project paths and a per-user list style to the base settings
 * manager. instance() works on the slot of the base class, so both classes share one object. Paths
 * are built anew on each call from the stored root and the current user name, so they follow a
 * change of user.
 */
#include "core/ostrelconfiguremanager.h"

#include "core/safename.h"

#include <QCoreApplication>
#include <QDebug>

OstrelConfigureManager::OstrelConfigureManager()
{
    m_apiMode = 2;
    viewMode = 2;
    setData(QStringLiteral("projectPath"), QCoreApplication::applicationDirPath() + QLatin1String("/projects"), false);
    setData(QStringLiteral("varMonitorRefreshTime"), 1000, false);
}

OstrelConfigureManager *OstrelConfigureManager::instance()
{
    // The cast gives null both for an empty slot and for a plain base manager; previous tells the
    // two apart.
    auto *current = dynamic_cast<OstrelConfigureManager *>(slot());
    if (!current) {
        ApplicationConfigManager *previous = slot();
        current = new OstrelConfigureManager;
        if (previous) {
            // The replacement keeps the signed-in user and the offline switch.
            qWarning() << "OstrelConfigureManager::instance: the base manager was made first; replacing it";
            current->setUserName(previous->userName());
            current->setOfflineMode(previous->isOfflineMode());
        }
        // Installed last, once the user name and offline switch have been read from the old
        // manager.
        install(current);
    }
    return current;
}

int OstrelConfigureManager::apiMode() const
{
    return m_apiMode;
}

void OstrelConfigureManager::setApiMode(int mode)
{
    m_apiMode = mode;
}

bool OstrelConfigureManager::isApiMode2() const
{
    return m_apiMode == 2;
}

QString OstrelConfigureManager::configurationProjectPath(const QString &sn)
{
    const QString root = getData(QStringLiteral("projectPath"), false, QVariant()).toString();
    const QString path = root + QLatin1Char('/') + safePathComponent(m_userName) + QLatin1Char('/') + safePathComponent(sn);
    qDebug() << "OstrelConfigureManager::configurationProjectPath: " << path;
    return path;
}

QString OstrelConfigureManager::configurationDatabasePath(const QString &sn)
{
    return configurationProjectPath(sn) + QLatin1String("/remote.dat");
}

int OstrelConfigureManager::shownViewMode(int defaultMode)
{
    // Without a user the caller's default comes back unchanged, even if it is neither 1 nor 2.
    if (m_userName.isEmpty())
        return defaultMode;
    setGroup(QLatin1String("ViewMode/") + m_userName);
    const int mode = getData(QStringLiteral("shownViewMode"), false, defaultMode).toInt();
    // Cleared before returning so that the user's group does not stay set for later calls.
    clearGroup();
    // Any stored value but 2 reads as 1, including text that toInt() turns into 0.
    return mode == 2 ? 2 : 1;
}

void OstrelConfigureManager::setShownViewMode(int mode)
{
    if (m_userName.isEmpty())
        return;
    if (mode != 2)
        mode = 1;
    setGroup(QLatin1String("ViewMode/") + m_userName);
    setData(QStringLiteral("shownViewMode"), mode, false);
    clearGroup();
}
