/*
 * Copies device records by one of two routes and tells whether a device is online. When the
 * objects involved are exact DeviceInfo instances, copyFrom assigns member by member; a derived
 * class on either side of an assignment, or as the source of a construction, goes by property
 * through PropertyManager.
 */
#include "core/deviceinfo.h"

DeviceInfo::DeviceInfo(QObject *parent)
    : DataObject(parent)
{
}

DeviceInfo::DeviceInfo(const DeviceInfo &other)
    : DataObject(nullptr)
{
    if (other.metaObject() == &staticMetaObject)
        copyFrom(other);
    else
        PropertyManager::copyProperties(this, &other);
}

DeviceInfo &DeviceInfo::operator=(const DeviceInfo &other)
{
    if (this == &other)
        return *this;
    if (metaObject() == &staticMetaObject && other.metaObject() == &staticMetaObject)
        copyFrom(other);
    else
        DataObject::operator=(other);
    return *this;
}

// Device lists are copied in bulk on every poll, so the exact class skips
// the walk over the meta-object.
void DeviceInfo::copyFrom(const DeviceInfo &other)
{
    if (objectName() != other.objectName())
        setObjectName(other.objectName());
    // Each declared property needs its line here, or copies between exact DeviceInfo objects lose
    // it.
    m_warningNum = other.m_warningNum;
    m_productionDate = other.m_productionDate;
    m_ipAddress = other.m_ipAddress;
    m_loginTime = other.m_loginTime;
    m_activeTime = other.m_activeTime;
    m_address = other.m_address;
    m_bindStatus = other.m_bindStatus;
    m_configVersion = other.m_configVersion;
    m_deviceName = other.m_deviceName;
    m_deviceSn = other.m_deviceSn;
    m_deviceStatus = other.m_deviceStatus;
    m_firmwareVersion = other.m_firmwareVersion;
    m_groupId = other.m_groupId;
    m_groupName = other.m_groupName;
    m_isTop = other.m_isTop;
    m_latitude = other.m_latitude;
    m_longitude = other.m_longitude;
    m_netStatus = other.m_netStatus;
    m_offlineTime = other.m_offlineTime;
    m_onlineTime = other.m_onlineTime;
    m_shareCount = other.m_shareCount;
    m_camera = other.m_camera;
    m_iccid = other.m_iccid;
    m_endTime = other.m_endTime;
    m_total = other.m_total;
}

QString DeviceInfo::tableName() const
{
    return QStringLiteral("DeviceInfo");
}

bool DeviceInfo::isOnline() const
{
    // Clearing the 2 bit maps 3 to 1 and leaves 1 alone; 0 and 2 give 0, and the default -1 gives
    // -3, so those are offline.
    return (m_deviceStatus & ~2) == 1;
}
