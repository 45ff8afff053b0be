#pragma once

#include "ostrel_cloud_export.h"

#include "cloud/clientrequest.h"

#include <QList>
#include <QString>

// Request builder of the current variable values.
class OSTREL_CLOUD_EXPORT AddressAPI
{
public:
    AddressAPI() = delete;

    // Null, with a warning, when idList is empty.
    static ClientRequest *listAddress(const QString &sn, const QList<int> &idList,
                                      const FunSuccessAct &success, const FunFailedAct &failure);
};
