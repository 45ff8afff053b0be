/*
 * Supplies the table name "Variant" and a create() that returns a row without a parent.
 */
#include "project/variantpo.h"

VariantPO::VariantPO(QObject *parent)
    : PersistentObject(parent)
{
}

VariantPO::~VariantPO() = default;

PersistentObject *VariantPO::create()
{
    return new VariantPO;
}

QString VariantPO::tableName() const
{
    return QStringLiteral("Variant");
}
