/*
 * Builds the requests that list, add, rename and delete device groups. Each call posts to its own
 * endpoint with the same timeout and returns the request, whose outcome goes to the callbacks.
 * Names and ids are sent without a check here.
 */
#include "cloud/groupapi.h"

#include <QMap>
#include <QVariant>

namespace {
// Milliseconds, so 30 seconds.
constexpr int kTimeout = 30000;
}

ClientRequest *GroupAPI::listGroup(const FunSuccessAct &success, const FunFailedAct &failure)
{
    // The endpoint takes no parameters, so an empty body is posted.
    return ClientRequest::post(QStringLiteral("inter/listGroup"), "", success, failure, true, kTimeout);
}

ClientRequest *GroupAPI::addGroup(const QString &name, const FunSuccessAct &success,
                                  const FunFailedAct &failure)
{
    QMap<QString, QVariant> params;
    params.insert(QStringLiteral("name"), name);
    return ClientRequest::post(QStringLiteral("inter/addGroup"), params, success, failure, true, kTimeout);
}

ClientRequest *GroupAPI::updateGroup(int groupId, const QString &name, const FunSuccessAct &success,
                                     const FunFailedAct &failure)
{
    QMap<QString, QVariant> params;
    // The id selects the group and the name is its new value; an empty name is sent too.
    params.insert(QStringLiteral("groupId"), groupId);
    params.insert(QStringLiteral("name"), name);
    return ClientRequest::post(QStringLiteral("inter/updateGroup"), params, success, failure, true, kTimeout);
}

ClientRequest *GroupAPI::deleteGroup(int groupId, const FunSuccessAct &success,
                                     const FunFailedAct &failure)
{
    QMap<QString, QVariant> params;
    // The id alone selects the group to delete.
    params.insert(QStringLiteral("groupId"), groupId);
    return ClientRequest::post(QStringLiteral("inter/deleteGroup"), params, success, failure, true, kTimeout);
}
