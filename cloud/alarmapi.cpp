#include "cloud/alarmapi.h"

#include "core/alarminfo.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QVariant>

namespace {
constexpr int kTimeout = 30000;

// Base64 of the indented JSON text of the alarm.
QString reportData(const AlarmInfo &alarm)
{
    QJsonObject object;
    object.insert(QStringLiteral("alarmTime"), QJsonValue(static_cast<qint64>(alarm.alarmTime())));
    object.insert(QStringLiteral("msg"), alarm.msg());
    object.insert(QStringLiteral("name"), alarm.name());
    object.insert(QStringLiteral("value"), alarm.value());
    object.insert(QStringLiteral("varId"), alarm.varId());
    return QString::fromLatin1(QJsonDocument(object).toJson(QJsonDocument::Indented).toBase64());
}
} // namespace

ClientRequest *AlarmAPI::alarmSummary(const FunSuccessAct &success, const FunFailedAct &failure)
{
    return ClientRequest::post(QStringLiteral("inter/alarmSummary"), QByteArray(), success, failure,
                               true, kTimeout);
}

ClientRequest *AlarmAPI::alarmReport(const AlarmInfo &alarm, const FunSuccessAct &success,
                                     const FunFailedAct &failure)
{
    QMap<QString, QVariant> params;
    params.insert(QStringLiteral("sn"), alarm.deviceSerialNumber());
    params.insert(QStringLiteral("data"), reportData(alarm));
    return ClientRequest::post(QStringLiteral("inter/alarmReport"), params, success, failure, false,
                               kTimeout);
}

ClientRequest *AlarmAPI::alarmHandle(const QString &sn, int id, const FunSuccessAct &success,
                                     const FunFailedAct &failure)
{
    QMap<QString, QVariant> params;
    params.insert(QStringLiteral("sn"), sn);
    params.insert(QStringLiteral("id"), id);
    return ClientRequest::post(QStringLiteral("inter/alarmHandle"), params, success, failure, true,
                               kTimeout);
}

ClientRequest *AlarmAPI::listAlarm(const QString &sn, const FunSuccessAct &success,
                                   const FunFailedAct &failure)
{
    QMap<QString, QVariant> params;
    params.insert(QStringLiteral("sn"), sn);
    return ClientRequest::post(QStringLiteral("inter/listAlarm"), params, success, failure, true,
                               kTimeout);
}
