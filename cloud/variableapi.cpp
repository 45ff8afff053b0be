/*
 * Builds the three variable requests: an upload of many values, a write of one value and a paged
 * read of recorded values. Each fills a parameter map and passes it to ClientRequest::post() with
 * the same timeout. The upload packs its values into a single Base64 string and is the one that
 * passes false ahead of the timeout; the other two send separate fields and pass true.
 */
#include "cloud/variableapi.h"

#include "cloud/endpointlist.h"
#include "core/variableinfo.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QVariant>

namespace {

constexpr int kTimeout = 30000;

using Params = QMap<QString, QVariant>;

// Base64 of the indented JSON array of the values.
QString uploadData(const QList<VariableInfo *> &variables)
{
    // An empty list, or one holding just null entries, still gives a valid payload: the Base64 of
    // an empty array.
    QJsonArray array;
    for (const VariableInfo *variable : variables) {
        if (!variable) {
            qWarning() << "VariableAPI::updateVariable: Attemp to parse a null ptr VariableObject";
            // The array can end up shorter than the list, so an entry is identified by its
            // "varId", not by its position.
            continue;
        }
        QJsonObject object;
        object.insert(QStringLiteral("dataType"), variable->dataType());
        object.insert(QStringLiteral("sample"), variable->sample());
        object.insert(QStringLiteral("value"), variable->value());
        object.insert(QStringLiteral("varId"), variable->varId());
        array.append(object);
    }
    // Base64 text is pure ASCII, so fromLatin1() loses nothing even when a value holds other
    // characters.
    return QString::fromLatin1(QJsonDocument(array).toJson(QJsonDocument::Indented).toBase64());
}

} // namespace

ClientRequest *VariableAPI::updateVariable(const QString &sn, const QList<VariableInfo *> &variables,
                                           const FunSuccessAct &success, const FunFailedAct &failure)
{
    Params params;
    params.insert(QStringLiteral("sn"), sn);
    params.insert(QStringLiteral("data"), uploadData(variables));
    return ClientRequest::post(QStringLiteral("inter/varUpload"), params, success, failure, false,
                               kTimeout);
}

ClientRequest *VariableAPI::setVariable(const QString &sn, int varId, int dataType,
                                        const QString &value, const FunSuccessAct &success,
                                        const FunFailedAct &failure)
{
    Params params;
    params.insert(QStringLiteral("sn"), sn);
    params.insert(QStringLiteral("varId"), varId);
    params.insert(QStringLiteral("dataType"), dataType);
    params.insert(QStringLiteral("value"), value);
    return ClientRequest::post(QStringLiteral("inter/varSet"), params, success, failure, true, kTimeout);
}

ClientRequest *VariableAPI::listVarValue(const QString &sn, const QStringList &varIds,
                                         qint64 beginTime, qint64 endTime, int page, int pageSize,
                                         const FunSuccessAct &success, const FunFailedAct &failure)
{
    Params params;
    params.insert(QStringLiteral("sn"), sn);
    // The ids travel as one joined string, so one request covers several variables.
    params.insert(QStringLiteral("varIdList"), EndpointList::join(varIds));
    // The cast picks QVariant's 64-bit constructor, so seconds beyond 2147483647 are not cut down
    // to an int.
    params.insert(QStringLiteral("beginTime"), QVariant(static_cast<qlonglong>(beginTime)));
    params.insert(QStringLiteral("endTime"), QVariant(static_cast<qlonglong>(endTime)));
    params.insert(QStringLiteral("page"), page);
    params.insert(QStringLiteral("pageSize"), pageSize);
    return ClientRequest::post(QStringLiteral("inter/listVarValue"), params, success, failure, true,
                               kTimeout);
}
