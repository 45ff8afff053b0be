/*
 * Turns reply JSON into device records, object properties or QR text, and objects back into JSON.
 * An ApiDialect chosen by API mode supplies the key names and reads the device fields, while
 * PropertyManager handles object properties. toDeviceList goes through toDeviceHash, which finds
 * the array, reads its elements one by one and keys them by serial number. No state is kept here,
 * but the result of toDeviceHash without a mode depends on the mode set in OstrelConfigureManager
 * at that moment.
 */
#include "core/jsonparser.h"

#include "core/apidialect.h"
#include "core/ostrelconfiguremanager.h"
#include "core/propertymanager.h"

#include <QJsonDocument>

bool JsonParser::toObject(const QJsonObject &jsonObj, QObject *target)
{
    return PropertyManager::setProperties(target, jsonObj.toVariantMap());
}

QHash<QString, DeviceInfo> JsonParser::toDeviceHash(const QJsonObject &jsonObj)
{
    return toDeviceHash(jsonObj, OstrelConfigureManager::instance()->apiMode());
}

QHash<QString, DeviceInfo> JsonParser::toDeviceHash(const QJsonObject &jsonObj, int apiMode)
{
    QHash<QString, DeviceInfo> devices;
    const ApiDialect &dialect = ApiDialect::forMode(apiMode);
    const QLatin1String listKey = dialect.deviceListKey();
    if (listKey.isEmpty())
        return devices;
    const QJsonValue listValue = jsonObj.value(listKey);
    // A missing key gives an undefined value, which also fails this test, so both cases return an
    // empty hash without a warning.
    if (!listValue.isArray())
        return devices;
    const QJsonArray list = listValue.toArray();
    const uint total = dialect.deviceListTotal(jsonObj);

    devices.reserve(list.size());
    int wrongTypes = 0;
    int duplicates = 0;
    int withoutSn = 0;
    for (const QJsonValue &value : list) {
        if (!value.isObject()) {
            qWarning() << " JsonParser::toDeviceHash: The received data list is not a list of JsonObject";
            // One bad element discards the devices already gathered, so the caller gets no partial
            // list.
            return QHash<QString, DeviceInfo>();
        }
        DeviceInfo device;
        const int wrong = dialect.readListedDevice(value.toObject(), total, device);
        const QString sn = device.deviceSn();
        if (sn.isEmpty()) {
            ++withoutSn;
            // Leaving here keeps the skipped device's wrong members out of the wrongTypes total.
            continue;
        }
        wrongTypes += wrong;
        auto it = devices.find(sn);
        if (it == devices.end()) {
            devices.insert(sn, device);
        } else {
            // Serial numbers A, B, A give two devices and a count of 1, with A holding the third
            // element's data.
            ++duplicates;
            *it = device;
        }
    }
    if (withoutSn > 0)
        qWarning() << "JsonParser::toDeviceHash: devices without a serial number skipped:" << withoutSn;
    if (duplicates > 0)
        qWarning() << "JsonParser::toDeviceHash: duplicate serial numbers, the later device kept:" << duplicates;
    if (wrongTypes > 0)
        qWarning() << "JsonParser::toDeviceHash: members of an unexpected type read as empty:" << wrongTypes;
    return devices;
}

QList<DeviceInfo> JsonParser::toDeviceList(const QJsonObject &jsonObj)
{
    // QHash has no defined order, so the order of the reply is lost and repeated serial numbers
    // are already merged.
    return toDeviceHash(jsonObj).values();
}

DeviceInfo JsonParser::toDeviceInfo(const QJsonObject &jsonObj)
{
    DeviceInfo device;
    const int wrongTypes = ApiDialect::current().readDevice(jsonObj, device);
    if (wrongTypes > 0)
        qWarning() << "JsonParser::toDeviceInfo: members of an unexpected type read as empty:" << wrongTypes;
    return device;
}

QString JsonParser::toQRCode(const QJsonObject &jsonObj)
{
    const QJsonValue qr = jsonObj.value(QLatin1String("qr"));
    if (!qr.isString()) {
        qWarning() << " JsonParser::toQRCode: The received data does not contains a qrcode";
        return QString();
    }
    return qr.toString();
}

QJsonObject JsonParser::toJsonObject(const QObject *object)
{
    return PropertyManager::toJsonObject(object, PropertyManager::AllProperties);
}

QString JsonParser::toJsonString(const QObject *object)
{
    return QString::fromUtf8(QJsonDocument(toJsonObject(object)).toJson(QJsonDocument::Indented));
}
