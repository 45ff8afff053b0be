/*
 * Prints its own properties, copies the source's over them and prints again, even when the copy
 * fails.
 */
#include "core/objectcovertor.h"

#include "core/propertymanager.h"

ObjectCovertor::ObjectCovertor(QObject *parent)
    : QObject(parent)
{
}

bool ObjectCovertor::convert(QObject *source)
{
    PropertyManager::printProperties(this);
    const bool ok = PropertyManager::copyProperties(this, source);
    PropertyManager::printProperties(this);
    return ok;
}
