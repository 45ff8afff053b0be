#pragma once

#include "ostrel_core_export.h"

#include "core/deviceinfo.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>

// Static helpers that turn the data of cloud replies into records and records
// back into JSON. Malformed replies give an empty result and one warning.
class OSTREL_CORE_EXPORT JsonParser
{
public:
    // Applies the members to the target's declared properties by name.
    static bool toObject(const QJsonObject &jsonObj, QObject *target);

    // The records of the array under key; empty on any malformed element.
    template<typename T>
    static QList<T> toObjectList(const QJsonObject &jsonObj, const QString &key);

    // The values of the array under key converted to T; empty when one cannot convert.
    template<typename T>
    static QList<T> toList(const QJsonObject &jsonObj, const QString &key);

    // Serial number to device, read with the keys of the current API mode.
    static QHash<QString, DeviceInfo> toDeviceHash(const QJsonObject &jsonObj);
    static QList<DeviceInfo> toDeviceList(const QJsonObject &jsonObj);
    static DeviceInfo toDeviceInfo(const QJsonObject &jsonObj);

    static QString toQRCode(const QJsonObject &jsonObj);

    static QJsonObject toJsonObject(const QObject *object);
    static QString toJsonString(const QObject *object);

    // The same as toDeviceHash with an explicit API mode.
    static QHash<QString, DeviceInfo> toDeviceHash(const QJsonObject &jsonObj, int apiMode);

private:
    JsonParser() = delete;
};

template<typename T>
QList<T> JsonParser::toObjectList(const QJsonObject &jsonObj, const QString &key)
{
    QList<T> list;
    const auto it = jsonObj.constFind(key);
    if (it == jsonObj.constEnd()) {
        qWarning() << "JsonParser::toObjectList: The jsonObj's format is invalid";
        return list;
    }
    if (!it.value().isArray()) {
        qWarning() << "JsonParser::toObjectList: The jsonObj does not contains a array";
        return list;
    }
    const QJsonArray array = it.value().toArray();
    list.reserve(array.size());
    for (const QJsonValue &value : array) {
        if (!value.isObject()) {
            qWarning() << "JsonParser::toObjectList: The jsonArray is not a array of jsonobject";
            return QList<T>();
        }
        T record;
        toObject(value.toObject(), &record);
        list.append(record);
    }
    return list;
}

template<typename T>
QList<T> JsonParser::toList(const QJsonObject &jsonObj, const QString &key)
{
    QList<T> list;
    const auto it = jsonObj.constFind(key);
    if (it == jsonObj.constEnd()) {
        qWarning() << "JsonParser::toList: The jsonObj not contains the key:" << key;
        return list;
    }
    if (!it.value().isArray()) {
        qWarning() << "JsonParser::toList: The jsonObj does not contains a array";
        return list;
    }
    const QJsonArray array = it.value().toArray();
    for (const QJsonValue &value : array) {
        QVariant var = value.toVariant();
        const QVariant original = var;
        if (!var.canConvert<T>() || !var.convert(qMetaTypeId<T>())) {
            qWarning() << "JsonParser::toList: Var can't convert to target type" << original;
            return QList<T>();
        }
        list.append(var.value<T>());
    }
    return list;
}
