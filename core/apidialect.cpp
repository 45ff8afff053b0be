/*
 * Hides the differences between the server's API modes behind one interface. current() looks up
 * the configured mode and forMode() maps it to one of three shared objects; that object then tells
 * how to send parameters, judge a reply's envelope, name a download and read device records. The
 * base class holds neutral defaults, which the mode classes override where their server differs.
 * Device records pass through RecordReader, which replaces members of a wrong type by defaults and
 * counts them; the read methods return that count.
 */
#include "core/apidialect.h"

#include "core/deviceinfo.h"
#include "core/ostrelconfiguremanager.h"

namespace {

// Reads the members of one record and counts those of an unexpected type.
class RecordReader
{
public:
    explicit RecordReader(const QJsonObject &object) : m_object(object) {}

    QString text(QLatin1String key) { return typed(key, QJsonValue::String).toString(); }
    // A number that is not whole or does not fit an int also gives 0, but is not counted as a
    // wrong type: 3.5 reads as 0.
    int integer(QLatin1String key) { return typed(key, QJsonValue::Double).toInt(); }
    double number(QLatin1String key) { return typed(key, QJsonValue::Double).toDouble(); }
    bool boolean(QLatin1String key) { return typed(key, QJsonValue::Bool).toBool(); }
    // A decimal number sent as a JSON string; 0 for anything else.
    int numberInText(QLatin1String key) { return text(key).toInt(); }

    // True for a numeric zero alone. A missing member, a null or the text "0" gives false.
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
        // A missing or null member counts as not sent, not as an error. For integer() on "sort",
        // {"sort":"1"} gives 0 and raises the count, while {} gives 0 and leaves it.
        if (!value.isUndefined() && !value.isNull())
            ++m_wrongTypes;
        return QJsonValue();
    }

    // A reference, not a copy: the JSON object must outlive the reader.
    const QJsonObject &m_object;
    int m_wrongTypes = 0;
};

// Any mode but 2 and 3: JSON posts, no envelope, no device lists.
class PlainDialect : public ApiDialect
{
public:
    // Any unlisted mode reads back as 0, so a configured 7 is reported as 0.
    int mode() const override { return 0; }
};

class Mode2Dialect : public ApiDialect
{
public:
    int mode() const override { return 2; }

    // This exact text also makes formBodies() true, as that compares against it.
    QByteArray postContentType() const override { return QByteArrayLiteral("application/x-www-form-urlencoded"); }

    Verdict judge(const QJsonObject &envelope, const QString &) const override
    {
        Verdict v;
        const QJsonValue status = envelope.value(QLatin1String("status"));
        if (status.isUndefined() || status.isNull()) {
            v.kind = Verdict::MissingKey;
            v.key = QStringLiteral("status");
            return v;
        }
        // Success is the number 1 or the text "success"; the text "1" or a true falls through to
        // the server error.
        if ((status.isDouble() && status.toDouble() == 1.0)
            || (status.isString() && status.toString() == QLatin1String("success"))) {
            // Success leaves kind at its initial value. toObject() gives an empty object when
            // "data" is missing or no object, so a success can arrive without data.
            v.data = envelope.value(QLatin1String("data")).toObject();
            return v;
        }
        v.kind = Verdict::ServerError;
        v.text = envelope.value(QLatin1String("desc")).toString();
        // Kept as a JSON value because the status may be a number or text.
        v.status = status;
        return v;
    }

    // The Content-Disposition text after the first "filename=".
    bool downloadName(const QString &contentDisposition, const QString &, QString *name) const override
    {
        // The 9 below is the length of "filename=". In "attachment; filename=a.bin" the key is
        // found at 12, so the name starts at 21 and is "a.bin".
        const int at = contentDisposition.indexOf(QLatin1String("filename="));
        if (at < 0)
            return false;
        *name = contentDisposition.mid(at + 9);
        return true;
    }

    QLatin1String deviceListKey() const override { return QLatin1String("list"); }
    QLatin1String deviceSnKey() const override { return QLatin1String("sn"); }

    int readListedDevice(const QJsonObject &entry, uint, DeviceInfo &device) const override
    {
        RecordReader reader(entry);
        device.setDeviceSn(reader.text(deviceSnKey()));
        device.setDeviceName(reader.text(QLatin1String("name")));
        device.setDeviceStatus(reader.integer(QLatin1String("status")));
        device.setGroupId(reader.integer(QLatin1String("groupId")));
        device.setFirmwareVersion(reader.text(QLatin1String("firmwareVersion")));
        device.setBindStatus(reader.integer(QLatin1String("bindStatus")));
        device.setActiveTime(uint(reader.integer(QLatin1String("activeTime"))));
        // Any positive "sort" counts as top; 0, a negative or a missing one does not.
        device.setIsTop(reader.integer(QLatin1String("sort")) > 0);
        device.setNetStatus(reader.integer(QLatin1String("netStatus")));
        return reader.wrongTypes();
    }

    // A single record spells its keys differently from a list entry ("serialNumber" for "sn",
    // "groupID" for "groupId"), and JSON keys are case-sensitive, so the two readers cannot share
    // their key names.
    int readDevice(const QJsonObject &record, DeviceInfo &device) const override
    {
        RecordReader reader(record);
        device.setDeviceSn(reader.text(QLatin1String("serialNumber")));
        device.setDeviceName(reader.text(QLatin1String("deviceName")));
        device.setGroupId(reader.integer(QLatin1String("groupID")));
        device.setGroupName(reader.text(QLatin1String("groupName")));
        device.setDeviceStatus(reader.integer(QLatin1String("status")));
        device.setBindStatus(reader.integer(QLatin1String("bindStatus")));
        device.setNetStatus(reader.integer(QLatin1String("netStatus")));
        return reader.wrongTypes();
    }
};

class Mode3Dialect : public ApiDialect
{
public:
    int mode() const override { return 3; }

    bool parametersAsJson() const override { return true; }
    QByteArray tokenHeader() const override { return QByteArrayLiteral("x-sdf-auth"); }

    Verdict judge(const QJsonObject &envelope, const QString &path) const override
    {
        Verdict v;
        const QJsonValue msg = envelope.value(QLatin1String("msg"));
        if (msg.isUndefined() || msg.isNull()) {
            v.kind = Verdict::MissingKey;
            v.key = QStringLiteral("msg");
            return v;
        }
        // A "msg" that is not text turns into an empty string here, so it ends as a server error
        // with empty text and the raw value in status.
        if (msg.toString() != QLatin1String("success")) {
            v.kind = Verdict::ServerError;
            v.text = msg.toString();
            v.status = msg;
            return v;
        }
        const QJsonObject result = envelope.value(QLatin1String("result")).toObject();
        // The test covers the whole path and is case-sensitive. A matching reply keeps just the
        // five fields signInRecord() builds, so the path of any other endpoint must not contain
        // "login".
        v.data = path.contains(QLatin1String("login")) ? signInRecord(result) : result;
        return v;
    }

    // The last path segment (without the query) followed by ".qxz".
    bool downloadName(const QString &, const QString &path, QString *name) const override
    {
        QString p = path;
        // The query has to go first, or a slash inside it would pass for the last one:
        // "/files/ab12?dir=/x" gives "ab12.qxz".
        const int q = p.indexOf(QLatin1Char('?'));
        if (q >= 0)
            p.truncate(q);
        const int slash = p.lastIndexOf(QLatin1Char('/'));
        // Nothing after the last slash means no name: in "/files/" the slash is at 6 and size
        // minus 1 is 6, so *name stays untouched.
        if (slash < 0 || slash >= p.size() - 1)
            return false;
        *name = p.mid(slash + 1) + QLatin1String(".qxz");
        return true;
    }

    QLatin1String deviceListKey() const override { return QLatin1String("data"); }
    QLatin1String deviceSnKey() const override { return QLatin1String("device_sn"); }

    uint deviceListTotal(const QJsonObject &page) const override
    {
        // A total that is missing or not a number also ends as 0, the same as an empty list.
        const QJsonValue total = page.value(QLatin1String("total"));
        if (total.isDouble() && total.toDouble() == 0.0)
            return 0;
        return uint(total.toInt());
    }

    int readListedDevice(const QJsonObject &entry, uint total, DeviceInfo &device) const override
    {
        RecordReader reader(entry);
        device.setDeviceSn(reader.text(deviceSnKey()));
        device.setDeviceName(reader.text(QLatin1String("device_name")));
        device.setDeviceStatus(reader.boolean(QLatin1String("is_online")) ? 1 : 0);
        // The list sends the group id as text, so "17" becomes 17; readDevice() below expects a
        // number under the same key.
        device.setGroupId(reader.numberInText(QLatin1String("device_group_id")));
        device.setGroupName(reader.text(QLatin1String("device_group_name")));
        const QString version = reader.text(QLatin1String("device_ver"));
        // Keeps what follows the first '#': "A1#2.03" gives "2.03", and text without a '#' is kept
        // whole.
        const int hash = version.indexOf(QLatin1Char('#'));
        device.setFirmwareVersion(hash < 0 ? version : version.mid(hash + 1));
        // No bind state is read from the record; each device listed here is set to 1.
        device.setBindStatus(1);
        // A numeric 0 leaves the device's present value alone, and the same goes for latitude and
        // longitude below.
        if (!reader.isZero(QLatin1String("card_signal")))
            device.setNetStatus(reader.integer(QLatin1String("card_signal")));
        device.setAddress(reader.text(QLatin1String("address")));
        if (!reader.isZero(QLatin1String("latitude")))
            device.setLatitude(reader.number(QLatin1String("latitude")));
        if (!reader.isZero(QLatin1String("longitude")))
            device.setLongitude(reader.number(QLatin1String("longitude")));
        // The total belongs to the whole list, yet each device carries it.
        device.setTotal(total);
        return reader.wrongTypes();
    }

    int readDevice(const QJsonObject &record, DeviceInfo &device) const override
    {
        RecordReader reader(record);
        device.setDeviceSn(reader.text(QLatin1String("device_sn")));
        device.setDeviceName(reader.text(QLatin1String("device_name")));
        device.setGroupId(reader.integer(QLatin1String("device_group_id")));
        device.setGroupName(reader.text(QLatin1String("device_group_name")));
        device.setDeviceStatus(reader.boolean(QLatin1String("is_online")) ? 1 : 0);
        device.setBindStatus(1);
        if (!reader.isZero(QLatin1String("card_signal")))
            device.setNetStatus(reader.integer(QLatin1String("card_signal")));
        return reader.wrongTypes();
    }

    int firmwareVersionOffset() const override { return 0; }

private:
    // The sign-in reply's "result" in the shape the sign-in reads.
    static QJsonObject signInRecord(const QJsonObject &result)
    {
        QJsonObject user;
        const QJsonValue uid = result.value(QLatin1String("uid"));
        bool ok = false;
        // Takes six characters from the fifth on: "ab1200345678" gives "003456", so the id is
        // 3456. Six digits fit an int; a uid that is too short, has letters there or is no string
        // gives 0.
        const int id = uid.isString() ? uid.toString().mid(4, 6).toInt(&ok) : 0;
        user.insert(QStringLiteral("id"), ok ? id : 0);
        const QJsonValue userName = result.value(QLatin1String("user_name"));
        // The reply has one user name, which fills both fields.
        user.insert(QStringLiteral("cellphone"), userName);
        user.insert(QStringLiteral("nickname"), userName);
        user.insert(QStringLiteral("token"), result.value(QLatin1String("access_token")));
        // The reply's email is used when the user name contains an '@'; otherwise the key is still
        // present, with an empty string.
        user.insert(QStringLiteral("email"), userName.toString().contains(QLatin1Char('@'))
                                                 ? result.value(QLatin1String("email"))
                                                 : QJsonValue(QString()));
        return user;
    }
};

} // namespace

ApiDialect::~ApiDialect() = default;

// Asks for the mode on each call. A reference kept by the caller stays with the old dialect after
// the mode changes.
const ApiDialect &ApiDialect::current()
{
    return forMode(OstrelConfigureManager::instance()->apiMode());
}

const ApiDialect &ApiDialect::forMode(int apiMode)
{
    // Built on first use and alive until the program ends, so the returned references stay valid.
    // The dialects have no data members, which makes sharing one object of each enough.
    static const Mode2Dialect mode2;
    static const Mode3Dialect mode3;
    if (apiMode == 2)
        return mode2;
    if (apiMode == 3)
        return mode3;
    static const PlainDialect plain;
    return plain;
}

QByteArray ApiDialect::postContentType() const
{
    return QByteArrayLiteral("application/json");
}

bool ApiDialect::formBodies() const
{
    // Derived from the virtual postContentType(), so overriding that one method keeps both answers
    // in step.
    return postContentType() == "application/x-www-form-urlencoded";
}

bool ApiDialect::parametersAsJson() const
{
    return false;
}

QByteArray ApiDialect::tokenHeader() const
{
    return QByteArray();
}

ApiDialect::Verdict ApiDialect::judge(const QJsonObject &, const QString &) const
{
    Verdict v;
    // Tells a reply that nobody judged apart from a success; data stays empty.
    v.kind = Verdict::Unchecked;
    return v;
}

bool ApiDialect::downloadName(const QString &, const QString &, QString *) const
{
    return false;
}

QLatin1String ApiDialect::deviceListKey() const
{
    return QLatin1String();
}

QLatin1String ApiDialect::deviceSnKey() const
{
    return QLatin1String();
}

uint ApiDialect::deviceListTotal(const QJsonObject &) const
{
    return 0;
}

int ApiDialect::readListedDevice(const QJsonObject &, uint, DeviceInfo &) const
{
    // Reports no wrong types and leaves the device as it was.
    return 0;
}

int ApiDialect::readDevice(const QJsonObject &, DeviceInfo &) const
{
    return 0;
}

int ApiDialect::firmwareVersionOffset() const
{
    // Used by the plain mode and mode 2; Mode3Dialect replaces it with 0.
    return 2;
}
