#pragma once

#include "project/businessobject.h"

// Operator of the table "RemoteOption"; createVo(1) gives the device's
// remote-access options.
class RemoteOptionOperator : public BusinessObject
{
public:
    RemoteOptionOperator();
    ~RemoteOptionOperator() override;

    bool updateVo(QObject *vo, int poId) override;
};
