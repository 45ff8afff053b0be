/*
 * Holds one row of the project table as plain values that can also be read and written by property
 * name through Qt's meta-object system. The setters store what they get without checks or change
 * signals, so a caller that has to react to a change must do so itself. Numbers start at 0 and
 * texts start empty.
 */
#pragma once

#include "project/persistentobject.h"

#include <QString>

// The project row.
class ProjectPO : public PersistentObject
{
    Q_OBJECT
    Q_PROPERTY(int Id READ getId WRITE setId)
    Q_PROPERTY(int Language READ getLanguage WRITE setLanguage)
    Q_PROPERTY(int RemoteOption READ getRemoteOption WRITE setRemoteOption)
    Q_PROPERTY(QString Version READ getVersion WRITE setVersion)
    Q_PROPERTY(QString SoftVersion READ getSoftVersion WRITE setSoftVersion)
    Q_PROPERTY(QString DbVersion READ getDbVersion WRITE setDbVersion)
public:
    explicit ProjectPO(QObject *parent = nullptr);
    ~ProjectPO() override;

    // Hands the new row out as its base class with no parent, so the receiver must take over its
    // deletion.
    static PersistentObject *create();
    QString tableName() const override;

    int getId() const { return m_Id; }
    void setId(int value) { m_Id = value; }
    int getLanguage() const { return m_Language; }
    void setLanguage(int value) { m_Language = value; }
    int getRemoteOption() const { return m_RemoteOption; }
    void setRemoteOption(int value) { m_RemoteOption = value; }
    QString getVersion() const { return m_Version; }
    void setVersion(const QString &value) { m_Version = value; }
    QString getSoftVersion() const { return m_SoftVersion; }
    void setSoftVersion(const QString &value) { m_SoftVersion = value; }
    QString getDbVersion() const { return m_DbVersion; }
    void setDbVersion(const QString &value) { m_DbVersion = value; }

private:
    int m_Id = 0;
    int m_Language = 0;
    int m_RemoteOption = 0;
    QString m_Version;
    QString m_SoftVersion;
    QString m_DbVersion;
};
