#pragma once

#include "ostrel_cloud_export.h"

#include "cloud/clientrequest.h"

#include <QList>
#include <QString>
#include <QStringList>

// Request builders of the file endpoints: file tasks to and from panels,
// their status, the cloud file list and uploads into the cloud.
class OSTREL_CLOUD_EXPORT FileAPI
{
public:
    FileAPI() = delete;

    static ClientRequest *downloadFile(const QString &sn, const QString &type,
                                       const FunSuccessAct &success, const FunFailedAct &failure);
    static ClientRequest *taskStatus(const QList<int> &taskIds, const FunSuccessAct &success,
                                     const FunFailedAct &failure);
    // An empty type sends no "type" at all.
    static ClientRequest *listFile(const QString &type, const FunSuccessAct &success,
                                   const FunFailedAct &failure);
    // A path beginning with "clound:" names a file kept in the cloud;
    // any other path is a local file that is uploaded. Null when the
    // local file cannot be opened.
    static ClientRequest *sendFile(const QStringList &snList, const QString &type, const QString &path,
                                   const FunSuccessAct &success, const FunFailedAct &failure);
    // An empty fileName announces the local file's own name.
    static ClientRequest *shareFile(int uid, const QString &type, const QString &path,
                                    const QString &fileName, const FunSuccessAct &success,
                                    const FunFailedAct &failure);
};
