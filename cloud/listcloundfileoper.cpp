/*
 * Fetches the list of cloud files and regroups it by folder. The reply holds groups that each
 * carry a type and a "fileList"; successAct() flattens them, stamps each record with its group's
 * type and files it under its cloudPath(). The map is emitted before the run is closed.
 */
#include "cloud/listcloundfileoper.h"

#include "cloud/fileapi.h"
#include "core/jsonparser.h"

#include <QDebug>
#include <QJsonArray>
#include <QPointer>

ListCloundFileOper::ListCloundFileOper(const QString &fileType, QObject *parent)
    : ClientRequestOperator(parent)
    , m_fileType(fileType)
{
    // Lets success() carry the map through queued connections, such as those between threads.
    qRegisterMetaType<FilesMap>("FilesMap");
}

ListCloundFileOper::~ListCloundFileOper() = default;

ClientRequest *ListCloundFileOper::createRequest()
{
    // The callbacks stay empty because the outcome arrives through the signals wired in
    // connectRequest().
    return FileAPI::listFile(m_fileType, FunSuccessAct(), FunFailedAct());
}

void ListCloundFileOper::successAct(const QJsonObject &data)
{
    const auto it = data.constFind(QStringLiteral("list"));
    if (it == data.constEnd() || !it.value().isArray()) {
        // Without a list the run cannot succeed; end it so that nobody waits
        // for an operator that would otherwise stay running.
        if (it == data.constEnd())
            qWarning() << "ListCloundFileOper::successAct: obj not contains key \"list\"";
        else
            qWarning() << "ListCloundFileOper::successAct: \"list\" is not an array";
        ClientRequestOperator::failedAct(QJsonObject());
        return;
    }

    FilesMap files;
    const QJsonArray groups = it.value().toArray();
    for (const QJsonValue &value : groups) {
        // An entry that is not an object becomes an empty one and is skipped below for its missing
        // type.
        const QJsonObject group = value.toObject();
        const QString type = group.value(QStringLiteral("type")).toString();
        if (type.isEmpty()) {
            qWarning() << "ListCloundFileOper::successAct: File type is empty";
            continue;
        }
        const QList<CloundFileInfo> records = JsonParser::toObjectList<CloundFileInfo>(group, QStringLiteral("fileList"));
        for (const CloundFileInfo &record : records) {
            CloundFileInfo info(record);
            info.setType(type);
            files[info.cloudPath()].append(info);
        }
    }

    // A slot connected to success() may delete this operator, so it is checked before the run is
    // closed.
    QPointer<ListCloundFileOper> self(this);
    emit success(files);
    if (!self)
        return;
    ClientRequestOperator::successAct(data);
}
