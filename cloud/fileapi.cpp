/*
 * Builds the requests for file tasks, the cloud file list and uploads. Calls that carry only
 * parameters are posted with a fixed timeout, while calls that carry a local file go through
 * ClientRequest::start() without one. sendFile() takes either way, depending on the prefix of its
 * path.
 */
#include "cloud/fileapi.h"

#include "cloud/endpointlist.h"

#include <QMap>
#include <QPair>
#include <QVariant>

namespace {
// Milliseconds, for requests that carry no file.
constexpr int kTimeout = 30000;
// A negative timeout means none; how long an upload takes depends on file size and connection.
constexpr int kNoTimeout = -1;
// Marks a path as a file kept in the cloud. The spelling must match the paths callers pass in, or
// such a path is taken for a local file.
const QLatin1String kCloudPrefix("clound:");

using Params = QMap<QString, QVariant>;
using FileList = QList<QPair<QString, QString>>;
} // namespace

ClientRequest *FileAPI::downloadFile(const QString &sn, const QString &type,
                                     const FunSuccessAct &success, const FunFailedAct &failure)
{
    Params params;
    params.insert(QStringLiteral("sn"), sn);
    params.insert(QStringLiteral("type"), type);
    return ClientRequest::post(QStringLiteral("inter/downloadFile"), params, success, failure, true,
                               kTimeout);
}

ClientRequest *FileAPI::taskStatus(const QList<int> &taskIds, const FunSuccessAct &success,
                                   const FunFailedAct &failure)
{
    Params params;
    // The ids 3 and 7 travel as the text "3,7".
    params.insert(QStringLiteral("taskIdList"), EndpointList::join(taskIds));
    return ClientRequest::post(QStringLiteral("inter/taskStatus"), params, success, failure, true,
                               kTimeout);
}

ClientRequest *FileAPI::listFile(const QString &type, const FunSuccessAct &success,
                                 const FunFailedAct &failure)
{
    Params params;
    // Leaving "type" out asks for files of every kind.
    if (!type.isEmpty())
        params.insert(QStringLiteral("type"), type);
    return ClientRequest::post(QStringLiteral("inter/listFile"), params, success, failure, true,
                               kTimeout);
}

ClientRequest *FileAPI::sendFile(const QStringList &snList, const QString &type, const QString &path,
                                 const FunSuccessAct &success, const FunFailedAct &failure)
{
    Params params;
    params.insert(QStringLiteral("snList"), EndpointList::join(snList));
    params.insert(QStringLiteral("type"), type);
    const QString endpoint = QStringLiteral("inter/sendFile");
    // "clound:42" sends fileId "42" and uploads nothing. The match is case-sensitive, so
    // "Clound:42" counts as a local path.
    if (path.startsWith(kCloudPrefix, Qt::CaseSensitive)) {
        params.insert(QStringLiteral("fileId"), path.mid(kCloudPrefix.size()));
        return ClientRequest::post(endpoint, params, success, failure, true, kTimeout);
    }
    // The file goes out as the part named "file", next to the parameters.
    const FileList files{qMakePair(QStringLiteral("file"), path)};
    return ClientRequest::start(endpoint, params, files, success, failure, true, kNoTimeout);
}

ClientRequest *FileAPI::shareFile(int uid, const QString &type, const QString &path,
                                  const QString &fileName, const FunSuccessAct &success,
                                  const FunFailedAct &failure)
{
    Params params;
    params.insert(QStringLiteral("uid"), uid);
    params.insert(QStringLiteral("type"), type);
    const QString endpoint = QStringLiteral("inter/shareFile");
    const FileList files{qMakePair(QStringLiteral("file"), path)};
    // Without a name the overload lacking a name list is used, so the local file's own name is
    // announced. Otherwise the list holds one name for the one file.
    if (fileName.isEmpty())
        return ClientRequest::start(endpoint, params, files, success, failure, true, kNoTimeout);
    return ClientRequest::start(endpoint, params, files, QStringList{fileName}, success, failure, true,
                                kNoTimeout);
}
