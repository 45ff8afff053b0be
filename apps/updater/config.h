/*
 * Keeps the updater's settings as Qt properties. MEMBER ties each property straight to its private
 * field, so code that works by property name can fill them without setters, while C++ callers read
 * them through the getters. No property has a NOTIFY signal, so a later change is not announced.
 * Renaming a property breaks whatever sets it by name.
 */
#pragma once

#include <QObject>
#include <QString>

namespace Updater {

// The updater's configuration, one element of "updaterConfig.xml".
class Config : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString appName MEMBER m_appName)
    Q_PROPERTY(QString localRoot MEMBER m_localRoot)
    Q_PROPERTY(QString localVersionPath MEMBER m_localVersionPath)
    Q_PROPERTY(QString appExcutePath MEMBER m_appExcutePath)
    Q_PROPERTY(QString localUpdater MEMBER m_localUpdater)
    Q_PROPERTY(QString remoteHost MEMBER m_remoteHost)
    Q_PROPERTY(QString remoteVersionPath MEMBER m_remoteVersionPath)
    Q_PROPERTY(QString remoteUpdater MEMBER m_remoteUpdater)
    Q_PROPERTY(Mode mode MEMBER m_mode)

public:
    // Fixed underlying type: a file may hold any number, which the run refuses as an unknown mode.
    enum Mode : int { Update = 0, Repair = 1 };
    // Makes Mode known to the meta-object system, so the mode property accepts a key such as
    // "Repair" as well as its number, 1.
    Q_ENUM(Mode)

    explicit Config(QObject *parent = nullptr);
    ~Config() override;

    QString appName() const { return m_appName; }
    QString localRoot() const { return m_localRoot; }
    QString localVersionPath() const { return m_localVersionPath; }
    QString appExcutePath() const { return m_appExcutePath; }
    QString localUpdater() const { return m_localUpdater; }
    // The one setting that C++ code can replace without going through the property system.
    void setLocalUpdater(const QString &name) { m_localUpdater = name; }
    QString remoteHost() const { return m_remoteHost; }
    QString remoteVersionPath() const { return m_remoteVersionPath; }
    QString remoteUpdater() const { return m_remoteUpdater; }
    Mode mode() const { return m_mode; }

private:
    QString m_appName;
    QString m_localRoot;
    QString m_localVersionPath;
    QString m_appExcutePath;
    QString m_localUpdater;
    QString m_remoteHost;
    QString m_remoteVersionPath;
    QString m_remoteUpdater;
    Mode m_mode = Update; // a file without mode means Update
};

} // namespace Updater
