/*
 * Keeps each value as a Qt property, a getter and setter pair, and a private member. The base
 * class compares and streams the record through the properties, while copies between exact
 * DeviceInfo objects go through copyFrom. A new value therefore needs a Q_PROPERTY, its accessors,
 * a member with a default, and a line in copyFrom. The setters store what they are given, with no
 * range check and no change signal, and can be called in any order.
 */
#pragma once

#include "ostrel_core_export.h"

#include "core/dataobject.h"

#include <QMetaType>
#include <QString>

// Record of one panel as the cloud lists it.
class OSTREL_CORE_EXPORT DeviceInfo : public DataObject
{
    Q_OBJECT
    Q_PROPERTY(int warningNum READ warningNum WRITE setWarningNum)
    Q_PROPERTY(QString productionDate READ productionDate WRITE setProductionDate)
    Q_PROPERTY(QString ipAddress READ ipAddress WRITE setIpAddress)
    Q_PROPERTY(uint loginTime READ loginTime WRITE setLoginTime)
    Q_PROPERTY(uint activeTime READ activeTime WRITE setActiveTime)
    Q_PROPERTY(QString address READ address WRITE setAddress)
    Q_PROPERTY(int bindStatus READ bindStatus WRITE setBindStatus)
    Q_PROPERTY(int configVersion READ configVersion WRITE setConfigVersion)
    Q_PROPERTY(QString deviceName READ deviceName WRITE setDeviceName)
    Q_PROPERTY(QString deviceSn READ deviceSn WRITE setDeviceSn)
    Q_PROPERTY(int deviceStatus READ deviceStatus WRITE setDeviceStatus)
    Q_PROPERTY(QString firmwareVersion READ firmwareVersion WRITE setFirmwareVersion)
    Q_PROPERTY(long groupId READ groupId WRITE setGroupId)
    Q_PROPERTY(QString groupName READ groupName WRITE setGroupName)
    Q_PROPERTY(bool isTop READ isTop WRITE setIsTop)
    Q_PROPERTY(double latitude READ latitude WRITE setLatitude)
    Q_PROPERTY(double longitude READ longitude WRITE setLongitude)
    Q_PROPERTY(int netStatus READ netStatus WRITE setNetStatus)
    Q_PROPERTY(uint offlineTime READ offlineTime WRITE setOfflineTime)
    Q_PROPERTY(uint onlineTime READ onlineTime WRITE setOnlineTime)
    Q_PROPERTY(int shareCount READ shareCount WRITE setShareCount)
    Q_PROPERTY(QString camera READ camera WRITE setCamera)
    Q_PROPERTY(QString iccid READ iccid WRITE setIccid)
    Q_PROPERTY(uint endTime READ endTime WRITE setEndTime)
    Q_PROPERTY(uint total READ total WRITE setTotal)
public:
    // A new record holds the defaults written at the members below.
    explicit DeviceInfo(QObject *parent = nullptr);
    // The copy has no parent even when other has one, so whoever creates it must see to its
    // lifetime.
    DeviceInfo(const DeviceInfo &other);
    // Replaces the values but leaves this object under its own parent; assigning a record to
    // itself returns at once.
    DeviceInfo &operator=(const DeviceInfo &other);

    // A fixed text, not read from the meta-object, so a subclass without its own override also
    // reports DeviceInfo.
    QString tableName() const override;

    int warningNum() const { return m_warningNum; }
    void setWarningNum(int value) { m_warningNum = value; }
    // Returned by value, which is cheap because QString shares its data until one side is
    // modified.
    QString productionDate() const { return m_productionDate; }
    void setProductionDate(const QString &value) { m_productionDate = value; }
    QString ipAddress() const { return m_ipAddress; }
    void setIpAddress(const QString &value) { m_ipAddress = value; }
    // Unsigned, like the other time fields: a negative number passed in wraps, so -1 is stored as
    // 4294967295.
    uint loginTime() const { return m_loginTime; }
    void setLoginTime(uint value) { m_loginTime = value; }
    uint activeTime() const { return m_activeTime; }
    void setActiveTime(uint value) { m_activeTime = value; }
    QString address() const { return m_address; }
    void setAddress(const QString &value) { m_address = value; }
    int bindStatus() const { return m_bindStatus; }
    void setBindStatus(int value) { m_bindStatus = value; }
    int configVersion() const { return m_configVersion; }
    void setConfigVersion(int value) { m_configVersion = value; }
    QString deviceName() const { return m_deviceName; }
    void setDeviceName(const QString &value) { m_deviceName = value; }
    QString deviceSn() const { return m_deviceSn; }
    void setDeviceSn(const QString &value) { m_deviceSn = value; }
    // The raw code; isOnline() reduces it to a yes or no.
    int deviceStatus() const { return m_deviceStatus; }
    void setDeviceStatus(int value) { m_deviceStatus = value; }
    QString firmwareVersion() const { return m_firmwareVersion; }
    void setFirmwareVersion(const QString &value) { m_firmwareVersion = value; }
    // The width of long depends on the platform: 32 bits on 64-bit Windows, 64 bits on 64-bit
    // Linux. Property, accessors and member have to stay on one type.
    long groupId() const { return m_groupId; }
    void setGroupId(long value) { m_groupId = value; }
    QString groupName() const { return m_groupName; }
    void setGroupName(const QString &value) { m_groupName = value; }
    bool isTop() const { return m_isTop; }
    void setIsTop(bool value) { m_isTop = value; }
    double latitude() const { return m_latitude; }
    void setLatitude(double value) { m_latitude = value; }
    double longitude() const { return m_longitude; }
    void setLongitude(double value) { m_longitude = value; }
    int netStatus() const { return m_netStatus; }
    void setNetStatus(int value) { m_netStatus = value; }
    uint offlineTime() const { return m_offlineTime; }
    void setOfflineTime(uint value) { m_offlineTime = value; }
    uint onlineTime() const { return m_onlineTime; }
    void setOnlineTime(uint value) { m_onlineTime = value; }
    int shareCount() const { return m_shareCount; }
    void setShareCount(int value) { m_shareCount = value; }
    QString camera() const { return m_camera; }
    void setCamera(const QString &value) { m_camera = value; }
    QString iccid() const { return m_iccid; }
    void setIccid(const QString &value) { m_iccid = value; }
    uint endTime() const { return m_endTime; }
    void setEndTime(uint value) { m_endTime = value; }
    uint total() const { return m_total; }
    void setTotal(uint value) { m_total = value; }

    // Online for status 1 and 3 (the value-2 bit is ignored).
    bool isOnline() const;
private:
    // Member-wise copy of an exact DeviceInfo; the same result as a copy by property.
    void copyFrom(const DeviceInfo &other);

    // The constructors name only the base class, so the defaults here are what give the
    // plain-typed members a defined value.
    int m_warningNum = 0;
    QString m_productionDate;
    QString m_ipAddress;
    uint m_loginTime = 0;
    uint m_activeTime = 0;
    QString m_address;
    int m_bindStatus = 0;
    int m_configVersion = 0;
    QString m_deviceName;
    QString m_deviceSn;
    // Starts at -1, not 0, so a record whose status was never set differs from one with status 0;
    // both count as offline.
    int m_deviceStatus = -1;
    QString m_firmwareVersion;
    long m_groupId = 0;
    QString m_groupName;
    bool m_isTop = false;
    // 0.0 for both coordinates is also a real position, so it does not prove that none was set.
    double m_latitude = 0.0;
    double m_longitude = 0.0;
    int m_netStatus = 0;
    uint m_offlineTime = 0;
    uint m_onlineTime = 0;
    int m_shareCount = 0;
    QString m_camera;
    QString m_iccid;
    uint m_endTime = 0;
    uint m_total = 0;
};

// Lets a record be stored by value in a QVariant, which relies on the public default constructor,
// copy constructor and destructor.
Q_DECLARE_METATYPE(DeviceInfo)

