/*
 * Turns each reply of the alarm list request into a table keyed by id and compares it with the
 * stored one. A reply is first parsed and checked as a whole; an unusable one ends as a failure
 * and leaves the table alone. Otherwise alarms gone from the list are removed first, then new and
 * changed ones stored, with a signal after each change. A lock guards the table, and it is free
 * whenever a signal is sent. Receivers may delete the monitor, so its life is checked after each
 * step.
 */
#include "devices/alarmmonitor.h"

#include "cloud/alarmapi.h"
#include "cloud/clientrequest.h"
#include "cloud/clientrequestoperator_p.h"
#include "core/deviceinfo.h"
#include "core/jsonparser.h"
#include "devices/devicemanager.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>
#include <QMetaProperty>
#include <QPointer>
#include <QReadWriteLock>

#include <climits>
#include <cmath>

class AlarmMonitorPrivate : public ClientRequestOperatorPrivate
{
public:
    AlarmMonitorPrivate(AlarmMonitor *owner, const QString &sn)
        : ClientRequestOperatorPrivate(owner)
        , sn(sn)
    {
    }

    QString sn;
    QMap<QString, AlarmInfo> alarms;
    // Guards alarms; sn is set on construction and read without it.
    mutable QReadWriteLock lock;
};

namespace {

// The range is checked before callers cast, because converting an out-of-range double to an
// integer is undefined in C++.
bool integralNumber(double number, double low, double high)
{
    return std::isfinite(number) && std::floor(number) == number && number >= low && number <= high;
}

// Whether a reply member may fill a property of this type.
bool fits(const QJsonValue &value, int type)
{
    switch (type) {
    case QMetaType::Bool:
        // Numbers 0 and 1 pass as booleans; 2 or 0.5 do not.
        return value.isBool() || (value.isDouble() && integralNumber(value.toDouble(), 0, 1));
    case QMetaType::Int:
        // 7.0 fits, while 7.5 and 2147483648 do not. Text is trimmed first, so " 42 " fits as
        // well.
        if (value.isDouble())
            return integralNumber(value.toDouble(), INT_MIN, INT_MAX);
        if (value.isString()) {
            bool ok = false;
            value.toString().trimmed().toInt(&ok, 10);
            return ok;
        }
        return false;
    case QMetaType::LongLong:
        // The bound is 2^53; beyond it a double no longer holds every integer, so a larger number
        // may already have been rounded.
        if (value.isDouble())
            return integralNumber(value.toDouble(), -9007199254740992.0, 9007199254740992.0);
        if (value.isString()) {
            bool ok = false;
            value.toString().trimmed().toLongLong(&ok, 10);
            return ok;
        }
        return false;
    case QMetaType::QString:
        return value.isString() || value.isDouble();
    default:
        // Properties of other types are not checked here; their members go on to JsonParser as
        // they came.
        return true;
    }
}

struct ParsedList
{
    bool usable = false;
    QMap<QString, AlarmInfo> table;
    int elements = 0;
    int skipped = 0;
    int duplicates = 0;
    int wrongMembers = 0;
};

// The alarm records of a reply, keyed by id. Elements that are no object or
// whose id is no integer are skipped; members of an unexpected type keep the
// record's default. A missing or non-array list, or a non-empty list of which
// no element could be read, is not usable.
ParsedList parseList(const QJsonObject &data)
{
    ParsedList parsed;
    const QJsonValue listValue = data.value(QLatin1String("list"));
    if (listValue.isUndefined()) {
        qWarning() << "AlarmMonitor::successAct: The reply holds no alarm list";
        return parsed;
    }
    if (!listValue.isArray()) {
        qWarning() << "AlarmMonitor::successAct: The reply's alarm list is not an array";
        return parsed;
    }
    const QJsonArray list = listValue.toArray();
    parsed.elements = list.size();

    const QMetaObject &meta = AlarmInfo::staticMetaObject;
    for (const QJsonValue &element : list) {
        if (!element.isObject()) {
            ++parsed.skipped;
            continue;
        }
        const QJsonObject object = element.toObject();
        const QJsonValue idValue = object.value(QLatin1String("id"));
        int id = 0;
        // A missing or null id is accepted as 0. Several such records share the key "0", so the
        // last one stays and the others count as duplicates.
        if (!idValue.isUndefined() && !idValue.isNull()) {
            if (!fits(idValue, QMetaType::Int)) {
                ++parsed.skipped;
                continue;
            }
            id = idValue.isDouble() ? int(idValue.toDouble()) : idValue.toString().trimmed().toInt();
        }

        QJsonObject members;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (it.value().isNull())
                continue;
            const int index = meta.indexOfProperty(it.key().toLatin1().constData());
            // Names that AlarmInfo has no property for give index -1 and are passed on unchecked.
            if (index >= 0 && !fits(it.value(), meta.property(index).userType())) {
                ++parsed.wrongMembers;
                continue;
            }
            members.insert(it.key(), it.value());
        }
        AlarmInfo record;
        JsonParser::toObject(members, &record);
        // Set after the parser has run, so the record's id matches its table key even when the
        // reply gave the id as text.
        record.setId(id);

        const QString key = QString::number(id);
        if (parsed.table.contains(key))
            ++parsed.duplicates;
        parsed.table.insert(key, record);
    }

    if (parsed.skipped > 0)
        qWarning() << "AlarmMonitor::successAct: alarm records that are no object or have no integer id skipped:"
                   << parsed.skipped;
    if (parsed.duplicates > 0)
        qWarning() << "AlarmMonitor::successAct: duplicate alarm ids, the later record kept:" << parsed.duplicates;
    if (parsed.wrongMembers > 0)
        qWarning() << "AlarmMonitor::successAct: members of an unexpected type read as defaults:"
                   << parsed.wrongMembers;
    // An empty list is usable and means that no alarms are left. With 5 elements of which 2 were
    // skipped the list still counts, and stored alarms missing from the 3 read are taken as
    // removed. With all 5 skipped it is unusable.
    parsed.usable = parsed.elements == 0 || !parsed.table.isEmpty();
    if (!parsed.usable)
        qWarning() << "AlarmMonitor::successAct: No record of the alarm list could be read";
    return parsed;
}

} // namespace

AlarmMonitor::AlarmMonitor(const QString &sn, QObject *parent)
    : ClientRequestOperator(new AlarmMonitorPrivate(this, sn), parent)
{
}

AlarmMonitor::~AlarmMonitor() = default;

AlarmMonitorPrivate *AlarmMonitor::d_func() const
{
    // The cast holds because the constructor passes an AlarmMonitorPrivate to the base class.
    return static_cast<AlarmMonitorPrivate *>(d.get());
}

QString AlarmMonitor::serialNumber() const
{
    return d_func()->sn;
}

QMap<QString, AlarmInfo> AlarmMonitor::alarms() const
{
    AlarmMonitorPrivate *d = d_func();
    QReadLocker locker(&d->lock);
    // Returns a copy taken under the lock, so the caller can walk it while a later turn changes
    // the table.
    return d->alarms;
}

void AlarmMonitor::setAlarms(const QMap<QString, AlarmInfo> &alarms)
{
    AlarmMonitorPrivate *d = d_func();
    QWriteLocker locker(&d->lock);
    // Sends no signals; the next usable reply is compared with this table and reports the
    // differences.
    d->alarms = alarms;
}

ClientRequest *AlarmMonitor::createRequest()
{
    AlarmMonitorPrivate *d = d_func();
    const QHash<QString, DeviceInfo> devices = DeviceManager::instance()->devices();
    if (!devices.contains(d->sn)) {
        qWarning().noquote() << QStringLiteral("AlarmMonitor::createRequest: can't find device ") + d->sn;
        return nullptr;
    }
    return AlarmAPI::listAlarm(d->sn, FunSuccessAct(), FunFailedAct());
}

void AlarmMonitor::successAct(const QJsonObject &data)
{
    AlarmMonitorPrivate *d = d_func();
    // The reply is in hand: a stop from a receiver has no request to cancel.
    d->request = nullptr;

    ParsedList parsed = parseList(data);
    if (!parsed.usable) {
        // An unreadable reply must not pass for an empty list, or every stored alarm would be
        // reported as removed.
        ClientRequestOperator::failedAct(QJsonObject());
        return;
    }
    QMap<QString, AlarmInfo> &incoming = parsed.table;

    const QHash<QString, DeviceInfo> devices = DeviceManager::instance()->devices();
    const auto device = devices.constFind(d->sn);
    if (device == devices.constEnd()) {
        qWarning().noquote() << QStringLiteral("AlarmManager::_update: can't find device ") + d->sn;
    } else {
        const QString deviceName = device->deviceName();
        // Done before the comparison, so that stored and emitted records carry the device's serial
        // number and name.
        for (auto it = incoming.begin(); it != incoming.end(); ++it) {
            it->setDeviceSerialNumber(d->sn);
            it->setDeviceName(deviceName);
        }
    }

    // Each change is made under the write lock and reported after it is
    // released, so receivers may read the table.
    QPointer<AlarmMonitor> self(this);
    // The removal pass walks a copy because it deletes from the table, and receivers may replace
    // the table meanwhile. With 1, 2, 3 stored and 2, 4 in the reply, it removes 1 and 3; the next
    // pass compares 2 and adds 4.
    QMap<QString, AlarmInfo> snapshot;
    {
        QReadLocker locker(&d->lock);
        snapshot = d->alarms;
    }
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it) {
        if (incoming.contains(it.key()))
            continue;
        {
            QWriteLocker locker(&d->lock);
            d->alarms.remove(it.key());
        }
        qDebug().noquote() << QStringLiteral("AlarmManager::_update: alarm Removed %1 %2")
                                  .arg(it->id())
                                  .arg(it->msg());
        emit removed(it.value());
        // A receiver may have deleted the monitor, and d with it, so nothing of either may be
        // touched after this.
        if (!self)
            return;
    }

    for (auto it = incoming.cbegin(); it != incoming.cend(); ++it) {
        bool isNew = false;
        bool changed = false;
        {
            QWriteLocker locker(&d->lock);
            // Looks in the live table, not the snapshot, since a receiver may have called
            // setAlarms() in between.
            auto stored = d->alarms.find(it.key());
            if (stored == d->alarms.end()) {
                d->alarms.insert(it.key(), it.value());
                isNew = true;
            } else if (*stored != it.value()) {
                *stored = it.value();
                changed = true;
            }
        }
        if (isNew) {
            emit added(it.value());
        } else if (changed) {
            qDebug().noquote() << QStringLiteral("AlarmManager::_update: modified alarm %1 %2")
                                      .arg(it->id())
                                      .arg(it->msg());
            emit modified(it.value());
        }
        if (!self)
            return;
    }

    // Comes last, so that whatever the base class does on success finds the table complete.
    ClientRequestOperator::successAct(data);
}
