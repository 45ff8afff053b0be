#pragma once

#include "project/businessobject.h"

// Operator of the table "Variant": one VariantVO per panel variable.
class VariantOperator : public BusinessObject
{
public:
    VariantOperator();
    ~VariantOperator() override;

    // A new VariantVO filled from the row.
    QObject *createVo(int poId) override;
    bool updateVo(QObject *vo, int poId) override;
};
