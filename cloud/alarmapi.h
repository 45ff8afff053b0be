/*
 * Declares static functions only, with construction deleted: each takes a success and a failure
 * callback and returns a pointer to a ClientRequest, and they differ in the alarm, or the sn and
 * id, that they take besides.
 */
#pragma once

#include "ostrel_cloud_export.h"

#include "cloud/clientrequest.h"

#include <QString>

class AlarmInfo;

// Request builders of the alarm endpoints.
class OSTREL_CLOUD_EXPORT AlarmAPI
{
public:
    AlarmAPI() = delete;

    static ClientRequest *alarmSummary(const FunSuccessAct &success, const FunFailedAct &failure);
    static ClientRequest *alarmReport(const AlarmInfo &alarm, const FunSuccessAct &success,
                                      const FunFailedAct &failure);
    static ClientRequest *alarmHandle(const QString &sn, int id, const FunSuccessAct &success,
                                      const FunFailedAct &failure);
    static ClientRequest *listAlarm(const QString &sn, const FunSuccessAct &success,
                                    const FunFailedAct &failure);
};
