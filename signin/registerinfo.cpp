/*
 * Implements copying, type registration and the choice of account for the registration record.
 */
#include "signin/registerinfo.h"

#include "core/propertymanager.h"

namespace {
const int registerInfoTypeId = qRegisterMetaType<RegisterInfo>("RegisterInfo");
}

RegisterInfo::RegisterInfo()
    : DataObject(nullptr)
{
}

RegisterInfo::RegisterInfo(const RegisterInfo &other)
    : DataObject(nullptr)
{
    // A QObject cannot be copied, so a new parentless object takes over the property values.
    PropertyManager::copyProperties(this, &other);
}

RegisterInfo &RegisterInfo::operator=(const RegisterInfo &other)
{
    DataObject::operator=(other);
    return *this;
}

RegisterInfo::~RegisterInfo() = default;

QString RegisterInfo::tableName() const
{
    return QStringLiteral("RegisterInfo");
}

QString RegisterInfo::account() const
{
    return m_phoneNumber.isEmpty() ? m_email : m_phoneNumber;
}
