/*
 * Construction, copying and table name of the alarm record; the copy constructor copies through
 * the property system, not member by member.
 */
#include "core/alarminfo.h"

AlarmInfo::AlarmInfo(QObject *parent)
    : DataObject(parent)
{
    m_msg = tr("温度过高");
}

AlarmInfo::AlarmInfo(const AlarmInfo &other)
    : DataObject(nullptr)
{
    // The copy has no parent, so whoever creates it owns it.
    PropertyManager::copyProperties(this, &other);
}

AlarmInfo &AlarmInfo::operator=(const AlarmInfo &other)
{
    DataObject::operator=(other);
    return *this;
}

QString AlarmInfo::tableName() const
{
    return QStringLiteral("AlarmInfo");
}
