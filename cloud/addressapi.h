#pragma once

#include "cloud/clientrequest.h"

#include <QList>
#include <QString>

// Request builder of the current variable values.
class AddressAPI
{
public:
    AddressAPI() = delete;

    // Null, with a warning, when idList is empty.
    static ClientRequest *listAddress(const QString &sn, const QList<int> &idList,
                                      const FunSuccessAct &success, const FunFailedAct &failure);
};
