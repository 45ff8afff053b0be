/*
 * Declares static builders for listing and editing device groups; results arrive through the
 * callbacks passed in.
 */
#pragma once

#include "ostrel_cloud_export.h"

#include "cloud/clientrequest.h"

#include <QString>

// Request builders of the device-group endpoints.
class OSTREL_CLOUD_EXPORT GroupAPI
{
public:
    // No instance is needed, as every member is static.
    GroupAPI() = delete;

    static ClientRequest *listGroup(const FunSuccessAct &success, const FunFailedAct &failure);
    static ClientRequest *addGroup(const QString &name, const FunSuccessAct &success,
                                   const FunFailedAct &failure);
    // Both values are always sent.
    static ClientRequest *updateGroup(int groupId, const QString &name, const FunSuccessAct &success,
                                      const FunFailedAct &failure);
    // Sends only the id, with no confirmation step.
    static ClientRequest *deleteGroup(int groupId, const FunSuccessAct &success,
                                      const FunFailedAct &failure);
};
