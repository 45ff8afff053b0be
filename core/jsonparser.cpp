#include "core/jsonparser.h"

#include "core/ostrelconfiguremanager.h"
#include "core/propertymanager.h"

#include <QJsonDocument>

namespace {

// Reads the members of one device object and counts those of an unexpected type.
class DeviceReader
{
public:
    explicit DeviceReader(const QJsonObject &object) : m_object(object) {}

    QString text(QLatin1String key) { return typed(key, QJsonValue::String).toString(); }
    int integer(QLatin1String key) { return typed(key, QJsonValue::Double).toInt(); }
    double number(QLatin1String key) { return typed(key, QJsonValue::Double).toDouble(); }
    bool boolean(QLatin1String key) { return typed(key, QJsonValue::Bool).toBool(); }
    // A decimal number sent as a JSON string; 0 for anything else.
    int numberInText(QLatin1String key) { return text(key).toInt(); }

    bool isZero(QLatin1String key) const
    {
        const QJsonValue value = m_object.value(key);
        return value.isDouble() && value.toDouble() == 0.0;
    }

    int wrongTypes() const { return m_wrongTypes; }

private:
    // The member when it has this type; else null (0, empty or false), and a
    // member that is there with another type is counted.
    QJsonValue typed(QLatin1String key, QJsonValue::Type type)
    {
        const QJsonValue value = m_object.value(key);
        if (value.type() == type)
            return value;
        if (!value.isUndefined() && !value.isNull())
            ++m_wrongTypes;
        return QJsonValue();
    }

    const QJsonObject &m_object;
    int m_wrongTypes = 0;
};

int currentApiMode()
{
    return OstrelConfigureManager::instance()->apiMode();
}

void readMode2Device(DeviceReader &reader, DeviceInfo &device)
{
    device.setDeviceName(reader.text(QLatin1String("name")));
    device.setDeviceStatus(reader.integer(QLatin1String("status")));
    device.setGroupId(reader.integer(QLatin1String("groupId")));
    device.setFirmwareVersion(reader.text(QLatin1String("firmwareVersion")));
    device.setBindStatus(reader.integer(QLatin1String("bindStatus")));
    device.setActiveTime(uint(reader.integer(QLatin1String("activeTime"))));
    device.setIsTop(reader.integer(QLatin1String("sort")) > 0);
    device.setNetStatus(reader.integer(QLatin1String("netStatus")));
}

void readMode3Device(DeviceReader &reader, DeviceInfo &device, uint total)
{
    device.setDeviceName(reader.text(QLatin1String("device_name")));
    device.setDeviceStatus(reader.boolean(QLatin1String("is_online")) ? 1 : 0);
    device.setGroupId(reader.numberInText(QLatin1String("device_group_id")));
    device.setGroupName(reader.text(QLatin1String("device_group_name")));
    const QString version = reader.text(QLatin1String("device_ver"));
    const int hash = version.indexOf(QLatin1Char('#'));
    device.setFirmwareVersion(hash < 0 ? version : version.mid(hash + 1));
    device.setBindStatus(1);
    if (!reader.isZero(QLatin1String("card_signal")))
        device.setNetStatus(reader.integer(QLatin1String("card_signal")));
    device.setAddress(reader.text(QLatin1String("address")));
    if (!reader.isZero(QLatin1String("latitude")))
        device.setLatitude(reader.number(QLatin1String("latitude")));
    if (!reader.isZero(QLatin1String("longitude")))
        device.setLongitude(reader.number(QLatin1String("longitude")));
    device.setTotal(total);
}

} // namespace

bool JsonParser::toObject(const QJsonObject &jsonObj, QObject *target)
{
    return PropertyManager::setProperties(target, jsonObj.toVariantMap());
}

QHash<QString, DeviceInfo> JsonParser::toDeviceHash(const QJsonObject &jsonObj)
{
    return toDeviceHash(jsonObj, currentApiMode());
}

QHash<QString, DeviceInfo> JsonParser::toDeviceHash(const QJsonObject &jsonObj, int apiMode)
{
    QHash<QString, DeviceInfo> devices;
    QLatin1String listKey("list");
    QLatin1String snKey("sn");
    if (apiMode == 3) {
        listKey = QLatin1String("data");
        snKey = QLatin1String("device_sn");
    } else if (apiMode != 2) {
        return devices;
    }
    const QJsonValue listValue = jsonObj.value(listKey);
    if (!listValue.isArray())
        return devices;
    const QJsonArray list = listValue.toArray();

    uint total = 0;
    if (apiMode == 3) {
        const QJsonValue totalValue = jsonObj.value(QLatin1String("total"));
        if (!(totalValue.isDouble() && totalValue.toDouble() == 0.0))
            total = uint(totalValue.toInt());
    }

    devices.reserve(list.size());
    int wrongTypes = 0;
    int duplicates = 0;
    int withoutSn = 0;
    for (const QJsonValue &value : list) {
        if (!value.isObject()) {
            qWarning() << " JsonParser::toDeviceHash: The received data list is not a list of JsonObject";
            return QHash<QString, DeviceInfo>();
        }
        const QJsonObject object = value.toObject();
        DeviceReader reader(object);
        const QString sn = reader.text(snKey);
        if (sn.isEmpty()) {
            ++withoutSn;
            continue;
        }
        auto it = devices.find(sn);
        if (it == devices.end()) {
            it = devices.insert(sn, DeviceInfo());
        } else {
            ++duplicates;
            *it = DeviceInfo();
        }
        DeviceInfo &device = *it;
        device.setDeviceSn(sn);
        if (apiMode == 2)
            readMode2Device(reader, device);
        else
            readMode3Device(reader, device, total);
        wrongTypes += reader.wrongTypes();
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
    return toDeviceHash(jsonObj).values();
}

DeviceInfo JsonParser::toDeviceInfo(const QJsonObject &jsonObj)
{
    DeviceInfo device;
    DeviceReader reader(jsonObj);
    const int apiMode = currentApiMode();
    if (apiMode == 2) {
        device.setDeviceSn(reader.text(QLatin1String("serialNumber")));
        device.setDeviceName(reader.text(QLatin1String("deviceName")));
        device.setGroupId(reader.integer(QLatin1String("groupID")));
        device.setGroupName(reader.text(QLatin1String("groupName")));
        device.setDeviceStatus(reader.integer(QLatin1String("status")));
        device.setBindStatus(reader.integer(QLatin1String("bindStatus")));
        device.setNetStatus(reader.integer(QLatin1String("netStatus")));
    } else if (apiMode == 3) {
        device.setDeviceSn(reader.text(QLatin1String("device_sn")));
        device.setDeviceName(reader.text(QLatin1String("device_name")));
        device.setGroupId(reader.integer(QLatin1String("device_group_id")));
        device.setGroupName(reader.text(QLatin1String("device_group_name")));
        device.setDeviceStatus(reader.boolean(QLatin1String("is_online")) ? 1 : 0);
        device.setBindStatus(1);
        if (!reader.isZero(QLatin1String("card_signal")))
            device.setNetStatus(reader.integer(QLatin1String("card_signal")));
    }
    if (reader.wrongTypes() > 0)
        qWarning() << "JsonParser::toDeviceInfo: members of an unexpected type read as empty:" << reader.wrongTypes();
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
