/*
 * Holds one alarm as a copyable record whose fields are all Qt properties. Each property pairs a
 * plain getter and setter with one private member, and the setters store the value without a check
 * or a change signal. Because the copy constructor copies by property, a new field needs its
 * Q_PROPERTY line as well as its member, or copies lose it.
 */
#pragma once

#include "ostrel_core_export.h"

#include "core/dataobject.h"

#include <QMetaType>
#include <QString>

// Record of one alarm.
class OSTREL_CORE_EXPORT AlarmInfo : public DataObject
{
    Q_OBJECT
    Q_PROPERTY(bool isConfirmed READ isConfirmed WRITE setIsConfirmed)
    Q_PROPERTY(int warningLevel READ warningLevel WRITE setWarningLevel)
    Q_PROPERTY(QString deviceName READ deviceName WRITE setDeviceName)
    Q_PROPERTY(QString deviceSerialNumber READ deviceSerialNumber WRITE setDeviceSerialNumber)
    Q_PROPERTY(qint64 alarmTime READ alarmTime WRITE setAlarmTime)
    Q_PROPERTY(int handlerUid READ handlerUid WRITE setHandlerUid)
    Q_PROPERTY(int id READ id WRITE setId)
    Q_PROPERTY(QString msg READ msg WRITE setMsg)
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(int status READ status WRITE setStatus)
    Q_PROPERTY(QString value READ value WRITE setValue)
    Q_PROPERTY(QString varId READ varId WRITE setVarId)
public:
    explicit AlarmInfo(QObject *parent = nullptr);
    // QObject forbids copying, so both copy operations are written by hand; without this
    // constructor the record could not be a metatype.
    AlarmInfo(const AlarmInfo &other);
    AlarmInfo &operator=(const AlarmInfo &other);

    QString tableName() const override;

    bool isConfirmed() const { return m_isConfirmed; }
    void setIsConfirmed(bool value) { m_isConfirmed = value; }
    int warningLevel() const { return m_warningLevel; }
    void setWarningLevel(int value) { m_warningLevel = value; }
    QString deviceName() const { return m_deviceName; }
    void setDeviceName(const QString &value) { m_deviceName = value; }
    QString deviceSerialNumber() const { return m_deviceSerialNumber; }
    void setDeviceSerialNumber(const QString &value) { m_deviceSerialNumber = value; }
    qint64 alarmTime() const { return m_alarmTime; }
    void setAlarmTime(qint64 value) { m_alarmTime = value; }
    int handlerUid() const { return m_handlerUid; }
    void setHandlerUid(int value) { m_handlerUid = value; }
    int id() const { return m_id; }
    void setId(int value) { m_id = value; }
    QString msg() const { return m_msg; }
    void setMsg(const QString &value) { m_msg = value; }
    QString name() const { return m_name; }
    void setName(const QString &value) { m_name = value; }
    int status() const { return m_status; }
    void setStatus(int value) { m_status = value; }
    QString value() const { return m_value; }
    void setValue(const QString &value) { m_value = value; }
    // Text here, while VariableAPI::setVariable() takes the id as an int, so it has to be
    // converted on the way there.
    QString varId() const { return m_varId; }
    void setVarId(const QString &value) { m_varId = value; }
private:
    bool m_isConfirmed = false;
    int m_warningLevel = 0;
    QString m_deviceName = QStringLiteral("Defualt Device");
    QString m_deviceSerialNumber;
    qint64 m_alarmTime = 0;
    int m_handlerUid = 0;
    int m_id = 0;
    // No initializer here: the constructor body sets the default with tr(), in the language active
    // at that moment.
    QString m_msg;
    QString m_name;
    int m_status = 0;
    QString m_value;
    QString m_varId;
};

// Lets a QVariant hold the record by value, which needs the public default and copy constructors.
Q_DECLARE_METATYPE(AlarmInfo)

