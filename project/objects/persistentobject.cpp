/*
 * Supplies the defaults of a row object, which make loaders fall back to Qt properties, and the
 * tests for numeric variants.
 */
#include "project/objects/persistentobject.h"

PersistentObject::PersistentObject(QObject *parent)
    : DataObject(parent)
{
}

PersistentObject::~PersistentObject() = default;

QString PersistentObject::tableName() const
{
    return QStringLiteral("PersistentObject");
}

PersistentObject::ColumnWriter PersistentObject::columnWriter(const QString &) const
{
    return nullptr;
}

bool PersistentObject::rowId(int *) const
{
    // The id is left untouched, so the caller must find the key itself.
    return false;
}

bool PersistentObject::isIntegerValue(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    // Bool counts as an integer here, so isNumberValue() accepts it too.
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool PersistentObject::isNumberValue(const QVariant &value)
{
    return isIntegerValue(value) || value.userType() == QMetaType::Double;
}
