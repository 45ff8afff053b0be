/*
 * Keeps persistent values in one QSettings, under keys put together from the user name, the group
 * and the caller's key. setData, getData and removeKey get the full key from getKey and give up
 * with a warning when it is empty. The user name and the group are state: once set, they shape the
 * keys of later calls until they are changed.
 */
#include "core/applicationconfigmanager.h"

#include <QCoreApplication>
#include <QDebug>

ApplicationConfigManager::ApplicationConfigManager() = default;

ApplicationConfigManager::~ApplicationConfigManager() = default;

ApplicationConfigManager *&ApplicationConfigManager::slot()
{
    static ApplicationConfigManager *manager = nullptr;
    return manager;
}

void ApplicationConfigManager::install(ApplicationConfigManager *manager)
{
    // Read before the assignment below fills the slot, so that replacing a manager does not add a
    // second post routine. The routine looks the slot up when it runs and thus syncs the manager
    // in place at that time.
    const bool first = slot() == nullptr;
    // A replaced manager is kept alive: callers may still hold it.
    slot() = manager;
    if (first) {
        // The manager lives until the process ends; write pending changes when
        // the application object goes.
        qAddPostRoutine([] {
            if (ApplicationConfigManager *m = slot())
                m->m_settings.sync();
        });
    }
}

ApplicationConfigManager *ApplicationConfigManager::instance()
{
    // A manager installed before, such as a subclass's, is kept; the plain one is made only for an
    // empty slot.
    if (!slot())
        install(new ApplicationConfigManager);
    return slot();
}

QString ApplicationConfigManager::userName() const
{
    return m_userName;
}

void ApplicationConfigManager::setUserName(const QString &userName)
{
    m_userName = userName;
}

void ApplicationConfigManager::setGroup(const QString &group)
{
    // Replaces the former group, it does not nest: "A" and then "B" gives the prefix "B/", not
    // "A/B/".
    m_group = group;
}

void ApplicationConfigManager::clearGroup()
{
    m_group.clear();
}

bool ApplicationConfigManager::isOfflineMode() const
{
    return m_offline;
}

void ApplicationConfigManager::setOfflineMode(bool offline)
{
    m_offline = offline;
}

QString ApplicationConfigManager::getKey(const QString &key, bool isPrivate) const
{
    // With user "ann", group "View" and key "width", a private key becomes "User/ann/View/width"
    // and a shared one "View/width".
    QString full;
    if (isPrivate)
        full += QLatin1String("User/") + m_userName + QLatin1Char('/');
    if (!m_group.isEmpty())
        full += m_group + QLatin1Char('/');
    if (key.isEmpty()) {
        qWarning() << "ApplicationConfigManager::getKey: The key is empty";
        return QString();
    }
    return full + key;
}

static const char *boolText(bool b)
{
    return b ? "true" : "false";
}

bool ApplicationConfigManager::setData(const QString &key, const QVariant &value, bool isPrivate)
{
    const QString full = getKey(key, isPrivate);
    if (full.isEmpty()) {
        qWarning() << "ApplicationConfigManager::setData: Failed to getkey."
                   << "\r\n--key:" << key << "\r\n--value:" << value
                   << "\r\n--isPrivate:" << boolText(isPrivate);
        return false;
    }
    // True means that the key was usable; QSettings may write the value to the store later.
    m_settings.setValue(full, value);
    return true;
}

QVariant ApplicationConfigManager::getData(const QString &key, bool isPrivate, const QVariant &defaultValue)
{
    const QString full = getKey(key, isPrivate);
    if (full.isEmpty()) {
        qWarning() << "ApplicationConfigManager::getData: Failed to getkey."
                   << "\r\n--key:" << key << "\r\n--defaultValue:" << defaultValue
                   << "\r\n--isPrivate:" << boolText(isPrivate);
        // An empty key gives an invalid QVariant; defaultValue stands in only for a key that is
        // not stored.
        return QVariant();
    }
    return m_settings.value(full, defaultValue);
}

bool ApplicationConfigManager::removeKey(const QString &key, bool isPrivate)
{
    const QString full = getKey(key, isPrivate);
    // This check must stay ahead of the removal: QSettings::remove with an empty key deletes all
    // keys of its current group.
    if (full.isEmpty()) {
        qWarning() << "ApplicationConfigManager::removeKey: Failed to getkey."
                   << "\r\n--key:" << key << "\r\n--isPrivate:" << boolText(isPrivate);
        return false;
    }
    m_settings.remove(full);
    return true;
}
