#include "devices/devicemonitor.h"

#include "cloud/alarmapi.h"
#include "cloud/clientrequest.h"
#include "cloud/clientrequestoperator_p.h"
#include "cloud/deviceapi.h"
#include "core/jsonparser.h"
#include "core/ostrelconfiguremanager.h"
#include "devices/groupmanager.h"

#include <QCborMap>
#include <QDebug>
#include <QJsonArray>
#include <QMetaProperty>
#include <QPointer>
#include <QReadWriteLock>
#include <QSet>
#include <QTimer>
#include <QVariantMap>

class DeviceMonitorPrivate : public ClientRequestOperatorPrivate
{
public:
    explicit DeviceMonitorPrivate(DeviceMonitor *owner)
        : ClientRequestOperatorPrivate(owner)
    {
    }

    QHash<QString, DeviceInfo> deviceMap;
    // Serial numbers received in the current circle.
    QSet<QString> receivedMap;
    mutable QReadWriteLock lock;
    int page = 0;
    int pageSize = 20;
    int total = 0;
    bool firstCircle = true;
    int firstCircleDelay = 500;
    // The page of the request under way (-1: none).
    int requestedPage = -1;
    // A page whose request failed is asked again after a pause that doubles
    // with each failure, and skipped after MaxPageTries.
    int failedPage = -1;
    int failedTries = 0;
    int retryWaitTurns = 0;
    // The circle began with page 0 / every page of it was read in full.
    bool circleFromStart = false;
    bool circleComplete = false;

    // The list element each table record was last read from (as CBOR, which
    // compares without building texts). An element that comes again
    // unchanged gives the same record, so it is not read again. Valid for
    // one API mode, page total and group table.
    QHash<QString, QCborMap> lastElements;
    int cacheMode = -1;
    uint cacheTotal = 0;
    QHash<int, GroupInfo> cacheGroups;

    void dropCache()
    {
        lastElements.clear();
        cacheMode = -1;
    }
};

namespace {

// What a list reply holds: the number of elements of its device list, the
// devices read from it and whether the page is whole (every element a device
// with a serial number of its own). Devices whose element equals the one
// their table record was read from are listed in `unchanged` instead.
struct PageScan
{
    int elements = 0;
    bool complete = true;
    uint total = 0;
    QHash<QString, DeviceInfo> devices;
    QHash<QString, QCborMap> elementsRead;
    QStringList unchanged;
};

// The page total as JsonParser::toDeviceHash gives it to every record.
uint pageTotal(const QJsonObject &data, bool mode3)
{
    if (!mode3)
        return 0;
    const QJsonValue totalValue = data.value(QLatin1String("total"));
    if (totalValue.isDouble() && totalValue.toDouble() == 0.0)
        return 0;
    return uint(totalValue.toInt());
}

// The caller has checked that the list is an array.
PageScan scanPage(const QJsonObject &data, bool mode3, const QHash<QString, QCborMap> &lastElements)
{
    PageScan scan;
    const QString listKey = mode3 ? QStringLiteral("data") : QStringLiteral("list");
    const QLatin1String snKey = mode3 ? QLatin1String("device_sn") : QLatin1String("sn");
    scan.total = pageTotal(data, mode3);
    const QJsonArray list = data.value(listKey).toArray();
    scan.elements = list.size();

    // The usual page: objects with distinct serial numbers as text. Only
    // the elements that differ from their last reading are read.
    bool plain = true;
    QJsonArray toRead;
    QSet<QString> serials;
    serials.reserve(list.size());
    for (const QJsonValue &element : list) {
        const QJsonObject object = element.toObject();
        const QJsonValue snValue = object.value(snKey);
        const QString sn = snValue.toString();
        if (!element.isObject() || !snValue.isString() || sn.isEmpty() || serials.contains(sn)) {
            plain = false;
            break;
        }
        serials.insert(sn);
        QCborMap cbor = QCborMap::fromJsonObject(object);
        const auto last = lastElements.constFind(sn);
        if (last != lastElements.constEnd() && *last == cbor) {
            scan.unchanged.append(sn);
        } else {
            toRead.append(object);
            scan.elementsRead.insert(sn, std::move(cbor));
        }
    }
    if (plain) {
        if (toRead.isEmpty())
            return scan;
        QJsonObject part = data;
        part.insert(listKey, toRead);
        scan.devices = JsonParser::toDeviceHash(part);
        if (scan.devices.size() == toRead.size())
            return scan;
        scan.devices.clear();
    }
    scan.unchanged.clear();
    scan.elementsRead.clear();

    scan.devices = JsonParser::toDeviceHash(data);
    if (scan.devices.size() == scan.elements)
        return scan;

    // Some elements are no devices, or a serial number comes twice.
    scan.complete = false;
    auto isDevice = [snKey](const QJsonValue &element) {
        if (!element.isObject())
            return false;
        const QJsonValue sn = element.toObject().value(snKey);
        return sn.isString() && !sn.toString().isEmpty();
    };
    QJsonArray devices;
    for (const QJsonValue &element : list) {
        if (isDevice(element))
            devices.append(element);
    }
    if (devices.size() == scan.elements) {
        qWarning() << "DeviceMonitor::successAct: The page lists a serial number twice, no device is removed"
                      " in this circle";
        return scan;
    }
    // Keep the readable devices of the page instead of dropping all of it.
    QJsonObject usable = data;
    usable.insert(listKey, devices);
    scan.devices = JsonParser::toDeviceHash(usable);
    qWarning() << "DeviceMonitor::successAct: unreadable devices in the page skipped, no device is removed"
                  " in this circle:" << scan.elements - devices.size();
    return scan;
}

// Whether two group tables give every id the same name.
bool sameGroupNames(const QHash<int, GroupInfo> &a, const QHash<int, GroupInfo> &b)
{
    if (a.isSharedWith(b))
        return true;
    if (a.size() != b.size())
        return false;
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.constEnd() || other->name() != it->name())
            return false;
    }
    return true;
}

// The same result as DataObject::operator!= (every property compared) without
// building two property hashes. The getters cover the record's properties as
// declared; a record class with other properties takes the generic road.
bool differsByProperties(const DeviceInfo &a, const DeviceInfo &b)
{
    const QMetaObject *meta = a.metaObject();
    for (int i = 0, n = meta->propertyCount(); i < n; ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.read(&a) != property.read(&b))
            return true;
    }
    return false;
}

bool differs(const DeviceInfo &a, const DeviceInfo &b)
{
    // objectName and the 25 record properties.
    static const bool known = DeviceInfo::staticMetaObject.propertyCount() == 26;
    if (!known || a.metaObject() != &DeviceInfo::staticMetaObject || b.metaObject() != &DeviceInfo::staticMetaObject)
        return differsByProperties(a, b);
    return a.warningNum() != b.warningNum() || a.deviceSn() != b.deviceSn() || a.deviceName() != b.deviceName()
           || a.deviceStatus() != b.deviceStatus() || a.groupId() != b.groupId() || a.groupName() != b.groupName()
           || a.firmwareVersion() != b.firmwareVersion() || a.bindStatus() != b.bindStatus()
           || a.netStatus() != b.netStatus() || a.isTop() != b.isTop() || a.activeTime() != b.activeTime()
           || a.productionDate() != b.productionDate() || a.ipAddress() != b.ipAddress()
           || a.loginTime() != b.loginTime() || a.address() != b.address() || a.configVersion() != b.configVersion()
           || a.latitude() != b.latitude() || a.longitude() != b.longitude() || a.offlineTime() != b.offlineTime()
           || a.onlineTime() != b.onlineTime() || a.shareCount() != b.shareCount() || a.camera() != b.camera()
           || a.iccid() != b.iccid() || a.endTime() != b.endTime() || a.total() != b.total()
           || a.objectName() != b.objectName();
}

void logChanges(const DeviceInfo &older, const DeviceInfo &newer)
{
    qDebug() << "DeviceMonitor::_update: device modified " << newer.deviceName() << newer.deviceSn();
    qDebug() << "-----------modified property-----------";
    const QMetaObject *meta = older.metaObject();
    for (int i = 0, n = meta->propertyCount(); i < n; ++i) {
        const QMetaProperty property = meta->property(i);
        const QVariant before = property.read(&older);
        const QVariant after = property.read(&newer);
        if (before != after)
            qDebug() << property.name() << ":" << before << "to" << after;
    }
}

} // namespace

DeviceMonitor::DeviceMonitor(QObject *parent)
    : ClientRequestOperator(new DeviceMonitorPrivate(this), parent)
{
}

DeviceMonitor::~DeviceMonitor() = default;

DeviceMonitorPrivate *DeviceMonitor::d_func() const
{
    return static_cast<DeviceMonitorPrivate *>(d.get());
}

QHash<QString, DeviceInfo> DeviceMonitor::devices() const
{
    DeviceMonitorPrivate *d = d_func();
    QReadLocker locker(&d->lock);
    return d->deviceMap;
}

void DeviceMonitor::setDevices(const QHash<QString, DeviceInfo> &devices)
{
    DeviceMonitorPrivate *d = d_func();
    QWriteLocker locker(&d->lock);
    d->deviceMap = devices;
    d->dropCache();
}

void DeviceMonitor::updateWarningNumber(const QString &sn, int count)
{
    DeviceMonitorPrivate *d = d_func();
    d->lock.lockForWrite();
    const auto it = d->deviceMap.find(sn);
    if (it == d->deviceMap.end()) {
        d->lock.unlock();
        qWarning().noquote() << "DeviceMonitor::updateWarningNumber: The deviceMap has no device named " + sn;
        return;
    }
    if (it->warningNum() == count) {
        d->lock.unlock();
        return;
    }
    it->setWarningNum(count);
    const DeviceInfo record = *it;
    d->lock.unlock();
    emit modified(record);
}

void DeviceMonitor::setWarningNumbers(const QHash<QString, int> &counts, bool resetMissing)
{
    DeviceMonitorPrivate *d = d_func();
    QWriteLocker locker(&d->lock);
    for (auto it = d->deviceMap.begin(); it != d->deviceMap.end(); ++it) {
        const auto count = counts.constFind(it.key());
        if (count != counts.constEnd())
            it->setWarningNum(count.value());
        else if (resetMissing)
            it->setWarningNum(0);
    }
}

void DeviceMonitor::setFirstCircleDelay(int msec)
{
    d_func()->firstCircleDelay = msec;
}

int DeviceMonitor::page() const
{
    return d_func()->page;
}

void DeviceMonitor::setPage(int page)
{
    d_func()->page = page;
}

void DeviceMonitor::setTotal(int total)
{
    d_func()->total = total;
}

void DeviceMonitor::pageFailed(int page)
{
    DeviceMonitorPrivate *d = d_func();
    if (page != d->failedPage) {
        d->failedPage = page;
        d->failedTries = 0;
    }
    ++d->failedTries;
    if (d->failedTries < MaxPageTries) {
        // Turns of the repeat pause before the next try: 0, 1, 3, 7, 15, then
        // 24, so the tries are 1, 2, 4, 8, 16 and at most 25 pauses apart.
        d->retryWaitTurns = qMin(1 << qMin(d->failedTries - 1, 30), MaxRetryPauseTurns) - 1;
        return;
    }
    qWarning() << "DeviceMonitor: page" << page << "failed" << d->failedTries
               << "times, it is skipped in this circle";
    d->failedPage = -1;
    d->failedTries = 0;
    d->retryWaitTurns = 0;
    // Devices of the skipped page are not in this circle: none is removed.
    d->circleComplete = false;
    if (d->page == page)
        d->page = page + 1;
}

ClientRequest *DeviceMonitor::createRequest()
{
    DeviceMonitorPrivate *d = d_func();
    // A page request that got no reply handled has failed.
    if (d->requestedPage >= 0)
        pageFailed(d->requestedPage);
    d->requestedPage = -1;
    if (d->page < 0) {
        ++d->page;
        return nullptr;
    }
    if (d->retryWaitTurns > 0) {
        if (d->page == d->failedPage) {
            --d->retryWaitTurns;
            return nullptr;
        }
        d->retryWaitTurns = 0;
    }
    int received = 0;
    {
        QReadLocker locker(&d->lock);
        received = d->receivedMap.size();
    }
    if (d->total > 0 && received >= d->total)
        return nullptr;
    // The counter moves on when the reply has been handled, so a failed
    // page is asked again on the next turn.
    d->requestedPage = d->page;
    return DeviceAPI::listDevice(d->page, d->pageSize, FunSuccessAct(), FunFailedAct());
}

template <typename Signal>
bool DeviceMonitor::emitUnlocked(Signal signal, const DeviceInfo &record)
{
    QPointer<DeviceMonitor> self(this);
    DeviceMonitorPrivate *d = d_func();
    d->lock.unlock();
    emit(this->*signal)(record);
    if (!self)
        return false;
    d->lock.lockForWrite();
    return true;
}

void DeviceMonitor::successAct(const QJsonObject &data)
{
    DeviceMonitorPrivate *d = d_func();
    const int requested = d->requestedPage;
    d->requestedPage = -1;

    const int mode = OstrelConfigureManager::instance()->apiMode();
    if (!data.value(mode == 3 ? QLatin1String("data") : QLatin1String("list")).isArray()) {
        // Not a device list (an aborted request in LAN mode included): the
        // page is asked again, the table stays as it is.
        qWarning() << "DeviceMonitor::successAct: The reply holds no device list, page" << requested
                   << "is asked again";
        if (requested >= 0)
            pageFailed(requested);
        ClientRequestOperator::failedAct(data);
        return;
    }

    d->lock.lockForWrite();
    // A reading of an element stands for as long as the API mode, the page
    // total and the group names it was made with.
    const uint total = pageTotal(data, mode == 3);
    const QHash<int, GroupInfo> groups = GroupManager::instance()->groups();
    if (d->cacheMode != mode || d->cacheTotal != total || !sameGroupNames(groups, d->cacheGroups)) {
        d->dropCache();
        d->cacheMode = mode;
        d->cacheTotal = total;
    }
    d->cacheGroups = groups;

    if (requested == d->failedPage) {
        d->failedPage = -1;
        d->failedTries = 0;
        d->retryWaitTurns = 0;
    }
    PageScan scan = scanPage(data, mode == 3, d->lastElements);
    if (requested == 0) {
        d->receivedMap.clear();
        d->circleFromStart = true;
        d->circleComplete = true;
    }
    if (!scan.complete)
        d->circleComplete = false;

    QHash<QString, DeviceInfo> recDeviceInfoHash = std::move(scan.devices);
    for (auto it = recDeviceInfoHash.constBegin(); it != recDeviceInfoHash.constEnd(); ++it)
        d->receivedMap.insert(it.key());
    for (const QString &sn : qAsConst(scan.unchanged)) {
        d->receivedMap.insert(sn);
        if (!d->deviceMap.contains(sn)) {
            // Cannot happen: a remembered element always has its record.
            // The device is read again at the next turn of this page.
            qWarning() << "DeviceMonitor::successAct: no record for the unchanged device" << sn;
            d->lastElements.remove(sn);
            d->circleComplete = false;
        }
    }
    if (!recDeviceInfoHash.isEmpty())
        d->total = int(recDeviceInfoHash.constBegin()->total());
    else if (!scan.unchanged.isEmpty())
        d->total = int(scan.total);

    for (auto it = recDeviceInfoHash.begin(); it != recDeviceInfoHash.end(); ++it) {
        DeviceInfo &record = it.value();
        if (!groups.isEmpty()) {
            const auto group = groups.constFind(int(record.groupId()));
            if (group != groups.constEnd())
                record.setGroupName(group->name());
        }
        // Only a record read from a whole element of a plain page stands for
        // that element later.
        const auto element = scan.elementsRead.constFind(it.key());
        if (element != scan.elementsRead.constEnd())
            d->lastElements.insert(it.key(), *element);
        else
            d->lastElements.remove(it.key());
        const auto stored = d->deviceMap.find(record.deviceSn());
        if (stored == d->deviceMap.end()) {
            d->deviceMap.insert(record.deviceSn(), record);
            qDebug() << "DeviceMonitor::_update: add device " << record.deviceName() << record.deviceSn();
            if (!emitUnlocked(&DeviceMonitor::added, record))
                return;
            continue;
        }
        record.setWarningNum(stored->warningNum());
        if (!differs(*stored, record))
            continue;
        logChanges(*stored, record);
        *stored = record;
        if (!emitUnlocked(&DeviceMonitor::modified, record))
            return;
    }

    qDebug() << "recDeviceInfoHash size ->  " << recDeviceInfoHash.size() << "pageSize -> " << d->pageSize;

    const bool shortPage = scan.elements < d->pageSize;
    const bool allReceived = d->total > 0 && d->receivedMap.size() >= d->total;
    if (shortPage || allReceived) {
        if (d->firstCircle) {
            d->firstCircle = false;
            QTimer::singleShot(d->firstCircleDelay, this, [this] { emit firstCircle(false); });
        }
        qDebug() << "DeviceMonitor page == -10";
        if (d->circleFromStart && d->circleComplete) {
            const QList<QString> serials = d->deviceMap.keys();
            for (const QString &sn : serials) {
                if (d->receivedMap.contains(sn))
                    continue;
                const auto stored = d->deviceMap.find(sn);
                if (stored == d->deviceMap.end())
                    continue;
                const DeviceInfo record = *stored;
                d->deviceMap.erase(stored);
                d->lastElements.remove(sn);
                qDebug() << "DeviceMonitor::successAct: device Removed " << record.deviceName() << sn;
                if (!emitUnlocked(&DeviceMonitor::removed, record))
                    return;
            }
        } else {
            qDebug() << "DeviceMonitor::successAct: the circle missed pages, no device is removed";
        }
        d->receivedMap.clear();
        d->circleFromStart = false;
        d->circleComplete = false;
        if (d->page == requested)
            d->page = -80;
    } else if (d->page == requested) {
        d->page = requested + 1;
    }
    d->lock.unlock();
    QPointer<DeviceMonitor> self(this);
    emit pageReceived();
    if (!self)
        return;
    ClientRequestOperator::successAct(data);
}

WarningNumberMonitor::WarningNumberMonitor(QObject *parent)
    : ClientRequestOperator(parent)
{
    qRegisterMetaType<QHash<QString, int>>();
}

WarningNumberMonitor::~WarningNumberMonitor() = default;

ClientRequest *WarningNumberMonitor::createRequest()
{
    return AlarmAPI::alarmSummary(FunSuccessAct(), FunFailedAct());
}

void WarningNumberMonitor::successAct(const QJsonObject &data)
{
    QHash<QString, int> counts;
    const QVariantMap map = data.toVariantMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        bool ok = false;
        const int count = it.value().toInt(&ok);
        // Numbers only: a boolean or an object is no alarm count.
        const int type = it.value().userType();
        const bool number = type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong
                            || type == QMetaType::QString;
        if (!ok || !number) {
            qWarning() << "DeviceWarningNumberMonitor::successAc:failed convert to int-" << it.value();
            continue;
        }
        counts.insert(it.key(), count);
    }
    QPointer<WarningNumberMonitor> self(this);
    emit success(counts);
    if (self)
        ClientRequestOperator::successAct(data);
}
