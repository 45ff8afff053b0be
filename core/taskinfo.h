/*
 * Declares a data record whose four values are Qt properties, each with a plain getter and setter,
 * so the meta-object system can read and write them by name.
 */
#pragma once

#include "ostrel_core_export.h"

#include "core/dataobject.h"

#include <QMetaType>
#include <QString>

// Record of one file task between the cloud and a panel.
class OSTREL_CORE_EXPORT TaskInfo : public DataObject
{
    Q_OBJECT
    Q_PROPERTY(QString deviceName READ deviceName WRITE setDeviceName)
    Q_PROPERTY(int taskId READ taskId WRITE setTaskId)
    Q_PROPERTY(QString url READ url WRITE setUrl)
    Q_PROPERTY(int status READ status WRITE setStatus)
public:
    explicit TaskInfo(int taskId = 0);
    // QObject cannot be copied, so both copy operations are written out by hand.
    TaskInfo(const TaskInfo &other);
    TaskInfo &operator=(const TaskInfo &other);

    QString tableName() const override;

    QString deviceName() const { return m_deviceName; }
    void setDeviceName(const QString &value) { m_deviceName = value; }
    int taskId() const { return m_taskId; }
    void setTaskId(int value) { m_taskId = value; }
    QString url() const { return m_url; }
    void setUrl(const QString &value) { m_url = value; }
    int status() const { return m_status; }
    void setStatus(int value) { m_status = value; }
private:
    QString m_deviceName;
    int m_taskId;
    QString m_url;
    int m_status = 0;
};

// Lets a TaskInfo be held in a QVariant; this needs a public default and copy constructor.
Q_DECLARE_METATYPE(TaskInfo)

