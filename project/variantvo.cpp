/*
 * Gives VariantVO copying by value through PropertyManager::copyProperties(), since a QObject
 * cannot be copied by itself.
 */
#include "project/variantvo.h"

VariantVO::VariantVO(QObject *parent)
    : DataObject(parent)
{
}

VariantVO::VariantVO(const VariantVO &other)
    : DataObject(nullptr)
{
    // The copy starts without a parent, whatever the source has.
    PropertyManager::copyProperties(this, &other);
}

VariantVO &VariantVO::operator=(const VariantVO &other)
{
    PropertyManager::copyProperties(this, &other);
    return *this;
}

VariantVO::~VariantVO() = default;
