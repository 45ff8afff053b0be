/*
 * Copies group records by property through PropertyManager and names their table.
 */
#include "core/groupinfo.h"

GroupInfo::GroupInfo(QObject *parent)
    : DataObject(parent)
{
}

GroupInfo::GroupInfo(const GroupInfo &other)
    : DataObject(nullptr)
{
    // Runs in this body because the members exist only after the base constructor.
    PropertyManager::copyProperties(this, &other);
}

GroupInfo &GroupInfo::operator=(const GroupInfo &other)
{
    DataObject::operator=(other);
    return *this;
}

QString GroupInfo::tableName() const
{
    return QStringLiteral("GroupInfo");
}
