/*
 * Implements the variable record: a copy starts without a parent and takes its values through
 * PropertyManager, while assignment goes through DataObject.
 */
#include "core/variableinfo.h"

VariableInfo::VariableInfo(QObject *parent)
    : DataObject(parent)
{
}

VariableInfo::VariableInfo(const VariableInfo &other)
    : DataObject(nullptr)
{
    PropertyManager::copyProperties(this, &other);
}

VariableInfo &VariableInfo::operator=(const VariableInfo &other)
{
    DataObject::operator=(other);
    return *this;
}

QString VariableInfo::tableName() const
{
    return QStringLiteral("VariableInfo");
}
