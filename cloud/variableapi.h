#pragma once

#include "ostrel_cloud_export.h"

#include "cloud/clientrequest.h"

#include <QList>
#include <QString>
#include <QStringList>

class VariableInfo;

// Request builders of the variable endpoints.
class OSTREL_CLOUD_EXPORT VariableAPI
{
public:
    VariableAPI() = delete;

    // Null entries are skipped with a warning.
    static ClientRequest *updateVariable(const QString &sn, const QList<VariableInfo *> &variables,
                                         const FunSuccessAct &success, const FunFailedAct &failure);
    static ClientRequest *setVariable(const QString &sn, int varId, int dataType, const QString &value,
                                      const FunSuccessAct &success, const FunFailedAct &failure);
    // beginTime and endTime in seconds since 1970-01-01 00:00:00 UTC; page counts from 0.
    static ClientRequest *listVarValue(const QString &sn, const QStringList &varIds, qint64 beginTime,
                                       qint64 endTime, int page, int pageSize,
                                       const FunSuccessAct &success, const FunFailedAct &failure);
};
