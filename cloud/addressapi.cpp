#include "cloud/addressapi.h"

#include "cloud/endpointlist.h"

#include <QDebug>
#include <QMap>
#include <QVariant>

ClientRequest *AddressAPI::listAddress(const QString &sn, const QList<int> &idList,
                                       const FunSuccessAct &success, const FunFailedAct &failure)
{
    if (idList.isEmpty()) {
        qWarning() << "AddressAPI::listAddress: The idList can't be empty";
        return nullptr;
    }
    QMap<QString, QVariant> params;
    params.insert(QStringLiteral("sn"), sn);
    params.insert(QStringLiteral("varIdList"), EndpointList::join(idList));
    return ClientRequest::post(QStringLiteral("inter/varValue"), params, success, failure, true, 30000);
}
