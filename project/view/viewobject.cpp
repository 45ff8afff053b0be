/*
 * Gives view objects their defaults: a general table name and a copyRow() that copies nothing.
 */
#include "project/view/viewobject.h"

ViewObject::ViewObject(QObject *parent)
    : DataObject(parent)
{
}

ViewObject::~ViewObject() = default;

QString ViewObject::tableName() const
{
    return QStringLiteral("ViewObject");
}

bool ViewObject::copyRow(const PersistentObject *)
{
    return false;
}
