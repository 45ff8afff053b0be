/*
 * Implements the user record by handing copies to the property layer, each new copy starting
 * without a parent, and derives the account text and signed-in state.
 */
#include "core/userinfo.h"

UserInfo::UserInfo()
    : DataObject(nullptr)
{
}

UserInfo::UserInfo(const UserInfo &other)
    : DataObject(nullptr)
{
    PropertyManager::copyProperties(this, &other);
}

UserInfo &UserInfo::operator=(const UserInfo &other)
{
    DataObject::operator=(other);
    return *this;
}

QString UserInfo::tableName() const
{
    return QStringLiteral("UserInfo");
}

QString UserInfo::account() const
{
    return m_cellphone.isEmpty() ? m_email : m_cellphone;
}

bool UserInfo::isValid() const
{
    return m_id != 0;
}
