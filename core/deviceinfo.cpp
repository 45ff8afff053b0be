#include "core/deviceinfo.h"

DeviceInfo::DeviceInfo(QObject *parent)
    : DataObject(parent)
{
}

DeviceInfo::DeviceInfo(const DeviceInfo &other)
    : DataObject(nullptr)
{
    PropertyManager::copyProperties(this, &other);
}

DeviceInfo &DeviceInfo::operator=(const DeviceInfo &other)
{
    DataObject::operator=(other);
    return *this;
}

QString DeviceInfo::tableName() const
{
    return QStringLiteral("DeviceInfo");
}

bool DeviceInfo::isOnline() const
{
    return (m_deviceStatus & ~2) == 1;
}
