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
