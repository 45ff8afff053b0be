#pragma once

#include "ostrel_core_export.h"

#include <QSettings>
#include <QString>
#include <QVariant>

// Process-wide store of the persistent settings (the native per-user store,
// keyed by the organisation and application names) and of the run-time
// offline switch. Keys can be private to the signed-in user ("User/<name>/")
// and placed in a group; callers set the group, use it and clear it.
class OSTREL_CORE_EXPORT ApplicationConfigManager
{
public:
    virtual ~ApplicationConfigManager();

    // The one manager of the process, created on first call. Must first be
    // called after the organisation and application names are set.
    static ApplicationConfigManager *instance();

    QString userName() const;
    void setUserName(const QString &userName);

    void setGroup(const QString &group);
    void clearGroup();

    // LAN mode; kept in memory only.
    bool isOfflineMode() const;
    void setOfflineMode(bool offline);

    bool setData(const QString &key, const QVariant &value, bool isPrivate = false);
    QVariant getData(const QString &key, bool isPrivate = false, const QVariant &defaultValue = QVariant());
    bool removeKey(const QString &key, bool isPrivate = false);

protected:
    ApplicationConfigManager();

    // The full key: "User/<name>/" for private keys, then "<group>/", then the key.
    // Empty when the key is empty.
    QString getKey(const QString &key, bool isPrivate) const;

    // The single slot both accessors share.
    static ApplicationConfigManager *&slot();
    static void install(ApplicationConfigManager *manager);

    QString m_userName;
    QSettings m_settings;
    QString m_group;
    bool m_offline = false;

private:
    Q_DISABLE_COPY(ApplicationConfigManager)
};
