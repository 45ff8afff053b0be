/*
 * Device operations go to DeviceAPI with a success callback wrapped by refreshing(), which calls
 * update(); the device poller then reads the list again, compares it with its table and reports
 * the differences through the signals relayed here. The operations never write that table
 * themselves: it lives in the DeviceMonitor and is gone after stop(). A second poller delivers
 * alarm counts, which dealAlarmSummary() writes into the same table. Requests for codes, cameras,
 * details and locations skip the refresh and pass their result on as a signal. Callbacks hold the
 * manager by QPointer, because a reply may arrive after it is gone.
 */
#include "devices/devicemanager.h"

#include "cloud/deviceapi.h"
#include "core/jsonparser.h"
#include "devices/devicemonitor.h"
#include "widgets/kit/widget.h"

#include <QDebug>
#include <QJsonArray>
#include <QMetaMethod>
#include <QPointer>

#include <memory>

namespace {

// State of one sequential unbinding, shared by its steps.
struct RemoveChain
{
    QStringList serials;
    // Position in serials of the device to unbind next; removeAct() moves it on by one per
    // request.
    int index = 0;
    FunSuccessAct success;
    FunFailedAct failed;
    // Set by remove(): the free function removeAct() cannot call the private
    // DeviceManager::refreshing() itself.
    std::function<FunSuccessAct(const FunSuccessAct &)> refreshing;
};

// Sends one unbind request and leaves the rest of the chain to its success callback. With three
// serials, the callbacks for index 0 and 1 call removeAct() again, and the one for index 2 runs
// the caller's success action and the refresh. A failure calls the caller's failed action and
// nothing continues the chain, so devices already unbound stay unbound and leave the table through
// the poller's normal comparison.
void removeAct(const std::shared_ptr<RemoveChain> &chain)
{
    if (chain->index < 0 || chain->index >= chain->serials.size()) {
        qWarning() << "DeviceManager::remove-removeAct: index out of range";
        return;
    }
    const QString sn = chain->serials.at(chain->index);
    const bool last = chain->index == chain->serials.size() - 1;
    FunSuccessAct next;
    if (last) {
        // Only the last step refreshes, so the list is not restarted from page 0 after each single
        // unbind.
        next = chain->refreshing(chain->success);
    } else {
        // The lambda holds the shared pointer, which keeps the chain alive between requests after
        // remove() has returned.
        next = [chain](const QJsonObject &) { removeAct(chain); };
    }
    DeviceAPI::deviceUnbind(sn, -1, next, chain->failed);
    ++chain->index;
}

} // namespace

// Created on the first call and never deleted here, so it is not torn down with the other static
// objects at exit. The constructor is public, and another instance would have pollers and a table
// of its own.
DeviceManager *DeviceManager::instance()
{
    static DeviceManager *manager = new DeviceManager(nullptr);
    return manager;
}

DeviceManager::DeviceManager(QObject *parent)
    : QObject(parent)
{
}

DeviceManager::~DeviceManager()
{
    // The pollers have no parent, so QObject's clean-up of children would not release them.
    stop();
}

// Does nothing while a poller exists, so startMonitor() and update() may both call it. A second
// poller would keep a separate table and relay the same changes again.
void DeviceManager::createDeviceMonitor()
{
    if (m_deviceMonitor)
        return;
    // Owned through the member pointer alone; stop() releases it.
    m_deviceMonitor = new DeviceMonitor(nullptr);
    m_deviceMonitor->setAutoDelete(false);
    m_deviceMonitor->setShowErrorMessage(false);
    // Connected before the poller is started by the callers, so the devices found on the first
    // page are reported as well.
    connect(m_deviceMonitor, &DeviceMonitor::added, this, &DeviceManager::added);
    connect(m_deviceMonitor, &DeviceMonitor::removed, this, &DeviceManager::deleted);
    connect(m_deviceMonitor, &DeviceMonitor::modified, this, &DeviceManager::modified);
    // After every successful page of the repeating poller.
    connect(m_deviceMonitor, &DeviceMonitor::pageReceived, this, &DeviceManager::updated);
    connect(m_deviceMonitor, &DeviceMonitor::firstCircle, this, &DeviceManager::firstSort);
}

void DeviceManager::createWarningNumberMonitor()
{
    if (m_warningNumberMonitor)
        return;
    m_warningNumberMonitor = new WarningNumberMonitor(nullptr);
    m_warningNumberMonitor->setAutoDelete(false);
    m_warningNumberMonitor->setShowErrorMessage(false);
    connect(m_warningNumberMonitor, &WarningNumberMonitor::success, this, &DeviceManager::dealAlarmSummary);
}

void DeviceManager::startMonitor(int warningInterval)
{
    createDeviceMonitor();
    m_deviceMonitor->setRepeat(true);
    // Pause between turns in ms, not between full readings of the list. After the last page the
    // poller sets its page to -80 and uses up 80 turns without a request, so a new circle begins
    // after about 80 x 200 ms = 16 s.
    m_deviceMonitor->setRepeatInterval(200);
    m_deviceMonitor->start();

    createWarningNumberMonitor();
    m_warningNumberMonitor->setRepeat(true);
    m_warningNumberMonitor->setRepeatInterval(warningInterval);
    m_warningNumberMonitor->start();
}

// Releases both pollers, and with them the device table: devices() is empty until a poller is
// created again and has read a page. Calling it twice is harmless, since the pointers are null the
// second time.
void DeviceManager::stop()
{
    if (m_deviceMonitor) {
        DeviceMonitor *monitor = m_deviceMonitor;
        // Cleared first, so code that runs during the shutdown already sees the manager without a
        // poller.
        m_deviceMonitor = nullptr;
        // Disconnected before stop(), so nothing the poller emits while stopping is relayed.
        monitor->disconnect(this);
        monitor->stop();
        // Deferred, because stop() may be called from a slot of one of the poller's own signals,
        // and the poller's code still has to return.
        monitor->deleteLater();
    }
    if (m_warningNumberMonitor) {
        WarningNumberMonitor *monitor = m_warningNumberMonitor;
        m_warningNumberMonitor = nullptr;
        monitor->disconnect(this);
        monitor->stop();
        monitor->deleteLater();
    }
}

// The poller also forgets the list elements it remembered, so devices it reads afterwards are
// reported as added again.
void DeviceManager::clearDevices()
{
    if (m_deviceMonitor)
        m_deviceMonitor->setDevices(QHash<QString, DeviceInfo>());
}

// A snapshot taken under the poller's read lock; later changes do not show in it, and changing it
// does not affect the table.
QHash<QString, DeviceInfo> DeviceManager::devices() const
{
    return m_deviceMonitor ? m_deviceMonitor->devices() : QHash<QString, DeviceInfo>();
}

// Emits modified through the poller if the count differs from the stored one. An unknown serial
// number is only logged.
void DeviceManager::updateWarningNumber(const QString &sn, int count)
{
    if (m_deviceMonitor)
        m_deviceMonitor->updateWarningNumber(sn, count);
}

bool DeviceManager::isMonitoring() const
{
    auto active = [](const BusinessOperator *op) {
        return !op || op->state() == BusinessOperator::Running || op->state() == BusinessOperator::Waiting;
    };
    return active(m_deviceMonitor) && active(m_warningNumberMonitor);
}

// A negative page stands for pause turns: -3 lets three turns pass without a request before page 0
// is asked. Without a poller the value is dropped.
void DeviceManager::setPage(int page)
{
    if (m_deviceMonitor)
        m_deviceMonitor->setPage(page);
}

int DeviceManager::page() const
{
    return m_deviceMonitor ? m_deviceMonitor->page() : 0;
}

void DeviceManager::update()
{
    createDeviceMonitor();
    if (m_deviceMonitor->isRepeat()) {
        // Started before the jump. If a request for page 3 is under way, its reply finds the
        // counter no longer at 3 and leaves it alone, so the restart from page 0 is not
        // overwritten.
        m_deviceMonitor->start();
        // One pause turn, then page 0.
        m_deviceMonitor->setPage(-1);
    } else {
        // A poller without repeat runs this one turn only: let it be page 0.
        m_deviceMonitor->setPage(0);
        m_deviceMonitor->start();
    }
    createWarningNumberMonitor();
    m_warningNumberMonitor->start();
}

// Writes the counts in two passes. With A=2, B=1, C=4 in the table and A=3, B=1 in the summary,
// the first pass emits modified for A and skips the equal B; the second sets C, which the summary
// does not name, to 0 without a signal.
void DeviceManager::dealAlarmSummary(const QHash<QString, int> &counts)
{
    if (!m_deviceMonitor)
        return;
    // Each update may emit modified, and a receiver may delete the manager or the poller, so both
    // are checked after each call.
    QPointer<DeviceManager> self(this);
    QPointer<DeviceMonitor> monitor(m_deviceMonitor);
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        monitor->updateWarningNumber(it.key(), it.value());
        if (!self || !monitor)
            return;
    }
    monitor->setWarningNumbers(counts, true);
}

// Wraps a success callback so that update() follows it. Failures do not pass through here and
// cause no refresh.
FunSuccessAct DeviceManager::refreshing(const FunSuccessAct &successAction)
{
    QPointer<DeviceManager> self(this);
    return [self, successAction](const QJsonObject &data) {
        if (successAction)
            successAction(data);
        // Checked after the caller's callback, which may itself have deleted the manager.
        if (self)
            self->update();
    };
}

// Nothing is inserted locally: the new device appears in devices(), with the added signal, once
// the poller has read a page that holds it.
void DeviceManager::add(const QString &sn, const QString &key, const QString &nickName,
                        const FunSuccessAct &successAction, const FunFailedAct &failedAction)
{
    DeviceAPI::deviceBind(sn, key, nickName, refreshing(successAction), failedAction);
}

// The record stays in the table until the poller completes a circle without this serial number;
// only then is deleted emitted.
void DeviceManager::remove(const QString &sn, qlonglong userID, const FunSuccessAct &successAction,
                           const FunFailedAct &failedAction)
{
    DeviceAPI::deviceUnbind(sn, userID, refreshing(successAction), failedAction);
}

void DeviceManager::remove(const QStringList &sn, const FunSuccessAct &successAction,
                           const FunFailedAct &failedAction)
{
    // An empty list sends no request and calls neither callback.
    if (sn.isEmpty())
        return;
    auto chain = std::make_shared<RemoveChain>();
    chain->serials = sn;
    chain->success = successAction;
    chain->failed = failedAction;
    QPointer<DeviceManager> self(this);
    // Evaluated when the last request is built. If the manager is gone by then, the caller's
    // success action is used without a refresh.
    chain->refreshing = [self](const FunSuccessAct &success) -> FunSuccessAct {
        if (self)
            return self->refreshing(success);
        return success;
    };
    removeAct(chain);
}

// The stored records change when the poller reads them again; it then takes the group name from
// GroupManager's table if that knows the group id.
void DeviceManager::regroup(const QStringList &snList, int groupID, const FunSuccessAct &successAction,
                            const FunFailedAct &failedAction)
{
    DeviceAPI::groupDevice(snList, groupID, refreshing(successAction), failedAction);
}

void DeviceManager::modifiy(const QString &sn, const QString &deviceName, int groupID,
                            const FunSuccessAct &successAction, const FunFailedAct &failedAction)
{
    DeviceAPI::updateDevice(sn, deviceName, groupID, refreshing(successAction), failedAction);
}

void DeviceManager::replaceDevice(const QString &oriSn, const QString &newSn, const QString &key,
                                  const FunSuccessAct &successAction, const FunFailedAct &failedAction)
{
    DeviceAPI::deviceRelace(oriSn, newSn, key, refreshing(successAction), failedAction);
}

void DeviceManager::scanQr(const QString &qr, const FunSuccessAct &successAction,
                           const FunFailedAct &failedAction)
{
    DeviceAPI::scanQr(qr, refreshing(successAction), failedAction);
}

void DeviceManager::transfer(const QStringList &snList, const FunSuccessAct &successAction,
                             const FunFailedAct &failedAction)
{
    // The request carries level 1, while qrCodeWindowRequested reports 0 as the permission for a
    // hand-over.
    requestQr(snList, DeviceAPI::TransferQr, 1, successAction, failedAction);
}

void DeviceManager::share(const QStringList &snList, int userLevel, const FunSuccessAct &successAction,
                          const FunFailedAct &failedAction)
{
    requestQr(snList, DeviceAPI::ShareQr, userLevel, successAction, failedAction);
}

// Common path of transfer() and share(). An empty list ends it at once, with neither callback
// called.
void DeviceManager::requestQr(const QStringList &snList, int kind, int userLevel,
                              const FunSuccessAct &successAction, const FunFailedAct &failedAction)
{
    if (snList.isEmpty())
        return;
    const bool isTransfer = kind == DeviceAPI::TransferQr;
    QString title = isTransfer ? tr("移交设备") : tr("分享设备");
    if (snList.size() == 1) {
        // The title doubles as the key for finding an open window. One serial A1 gives "分享设备(A1)",
        // which names the device; three serials give "分享设备(3个)", which does not say which devices
        // are meant, so no window is looked up in that case.
        title += QLatin1Char('(') + snList.first() + QLatin1Char(')');
        if (Widget *open = Widget::findWidget(title, "QRCodeWidget", true)) {
            qWarning().noquote() << "DeviceManager::share: The shared widget is already exist" << title;
            // The open window is shown again instead of asking for a new code, so neither callback
            // runs here.
            open->show(false, false, Widget::Plain);
            return;
        }
    } else {
        title += tr("(%1个)").arg(snList.size());
    }
    QPointer<DeviceManager> self(this);
    // Copied, because the reply is handled after the caller's list may be gone.
    const QString firstSn = snList.first();
    const FunSuccessAct wrapper = [self, title, isTransfer, userLevel, firstSn, successAction](const QJsonObject &data) {
        const QString qr = JsonParser::toQRCode(data);
        // A reply without a code opens no window and calls neither callback.
        if (qr.isEmpty())
            return;
        if (self) {
            // One warning per program run is enough; the signal is emitted regardless.
            static bool warned = false;
            if (!self->isSignalConnected(QMetaMethod::fromSignal(&DeviceManager::qrCodeWindowRequested)) && !warned) {
                warned = true;
                qWarning() << "DeviceManager: Nothing shows QR codes; qrCodeWindowRequested is not connected";
            }
            emit self->qrCodeWindowRequested(title, qr, isTransfer, isTransfer ? 0 : userLevel,
                                             isTransfer ? QString() : firstSn);
        }
        if (successAction)
            successAction(data);
        // Checked again, since a receiver of the window signal or the caller's callback may have
        // deleted the manager.
        if (!self)
            return;
        if (isTransfer)
            emit self->transferd(qr);
        else
            emit self->shared(qr);
    };
    DeviceAPI::getQr(snList, kind, wrapper, failedAction);
}

void DeviceManager::getCamera(const QString &sn, const FunSuccessAct &successAction,
                              const FunFailedAct &failedAction)
{
    QPointer<DeviceManager> self(this);
    const FunSuccessAct wrapper = [self, sn, successAction](const QJsonObject &data) {
        // A missing or non-text "camera" gives an empty string, and the signal is still emitted
        // with it.
        const QString camera = data.value(QLatin1String("camera")).toString();
        if (self) {
            static bool warned = false;
            if (!self->isSignalConnected(QMetaMethod::fromSignal(&DeviceManager::cameraWindowRequested)) && !warned) {
                warned = true;
                qWarning() << "DeviceManager: Nothing shows camera lists; cameraWindowRequested is not connected";
            }
            emit self->cameraWindowRequested(sn, camera);
        }
        if (successAction)
            successAction(data);
    };
    DeviceAPI::getCamera(sn, wrapper, failedAction);
}

// Fills a copy of the caller's record with the details from the reply and sends it out by signal;
// the poller's table is not touched.
void DeviceManager::getDeviceInfo(const DeviceInfo &deviceInfo, const QString &sn,
                                  const FunSuccessAct &successAction, const FunFailedAct &failedAction)
{
    qDebug() << "DeviceManager::getDeviceInfo ";
    // Supplies the fields the reply does not set, such as serial number and device name.
    const DeviceInfo kept = deviceInfo;
    QPointer<DeviceManager> self(this);
    const FunSuccessAct wrapper = [self, kept, successAction](const QJsonObject &data) {
        const QJsonValue infoValue = data.value(QLatin1String("info"));
        if (!infoValue.isObject()) {
            qWarning() << " DeviceManager::getDeviceInfo: The received data list is not a object of JsonObject";
            // Without an "info" object there is no signal and neither callback runs.
            return;
        }
        const QJsonObject info = infoValue.toObject();
        DeviceInfo device = kept;
        // The fields from here to the ICCID are overwritten even when their key is missing, which
        // leaves 0 or an empty text instead of the kept value.
        device.setActiveTime(uint(info.value(QLatin1String("activeTime")).toInt()));
        device.setAddress(info.value(QLatin1String("address")).toString());
        device.setEndTime(uint(info.value(QLatin1String("endTime")).toInt()));
        device.setWarningNum(info.value(QLatin1String("alarmCount")).toInt());
        device.setGroupName(info.value(QLatin1String("groupName")).toString());
        device.setNetStatus(info.value(QLatin1String("netStatus")).toInt());
        device.setOfflineTime(uint(info.value(QLatin1String("offlineTime")).toInt()));
        device.setOnlineTime(uint(info.value(QLatin1String("onlineTime")).toInt()));
        device.setShareCount(info.value(QLatin1String("shareCount")).toInt());
        device.setIccid(info.value(QLatin1String("iccid")).toString());
        if (self) {
            static bool warned = false;
            if (!warned && !self->isSignalConnected(QMetaMethod::fromSignal(&DeviceManager::detailsReceived))) {
                warned = true;
                qWarning() << "DeviceManager: Nothing shows device details; detailsReceived is not connected";
            }
            emit self->detailsReceived(device);
        }
        if (successAction)
            successAction(data);
    };
    DeviceAPI::getDeviceInfo(sn, wrapper, failedAction);
}

// The list may be empty, for example when listLocation() finds no match.
void DeviceManager::requestMap(const QList<DeviceInfo> &devices)
{
    static bool warned = false;
    if (!isSignalConnected(QMetaMethod::fromSignal(&DeviceManager::mapRequested)) && !warned) {
        warned = true;
        qWarning() << "DeviceManager: Nothing shows the map; mapRequested is not connected";
    }
    emit mapRequested(devices);
}

void DeviceManager::getLocation(const DeviceInfo &deviceInfo, const QString &sn,
                                const FunSuccessAct &successAction, const FunFailedAct &failedAction)
{
    const DeviceInfo kept = deviceInfo;
    QPointer<DeviceManager> self(this);
    const FunSuccessAct wrapper = [self, kept, successAction](const QJsonObject &data) {
        const QJsonValue infoValue = data.value(QLatin1String("info"));
        if (!infoValue.isObject()) {
            qWarning() << " DeviceManager::getLocation: The received data list is not a object of JsonObject";
            return;
        }
        const QJsonObject info = infoValue.toObject();
        DeviceInfo device = kept;
        // Missing coordinates read as 0.0, and the device is still passed to the map.
        device.setLatitude(info.value(QLatin1String("latitude")).toDouble());
        device.setLongitude(info.value(QLatin1String("longitude")).toDouble());
        if (self)
            self->requestMap(QList<DeviceInfo>{device});
        if (successAction)
            successAction(data);
    };
    DeviceAPI::getLocation(sn, wrapper, failedAction);
}

// The request names no devices, so the reply is narrowed here to those in deviceList. With A and B
// wanted and B, C, A in the reply, the map gets B, A: the reply's order, without C.
void DeviceManager::listLocation(const QList<DeviceInfo> &deviceList, const FunSuccessAct &successAction,
                                 const FunFailedAct &failedAction)
{
    const QList<DeviceInfo> kept = deviceList;
    QPointer<DeviceManager> self(this);
    const FunSuccessAct wrapper = [self, kept, successAction](const QJsonObject &data) {
        const QJsonValue listValue = data.value(QLatin1String("list"));
        if (!listValue.isArray()) {
            qWarning() << " DeviceManager::listLocation: The received data list is not a list of JsonObject";
            return;
        }
        QList<DeviceInfo> result;
        const QJsonArray list = listValue.toArray();
        for (const QJsonValue &value : list) {
            // An element that is not an object becomes an empty one, has no serial number and is
            // skipped below.
            const QJsonObject element = value.toObject();
            const QString sn = element.value(QLatin1String("sn")).toString();
            if (sn.isEmpty())
                continue;
            for (const DeviceInfo &known : kept) {
                if (known.deviceSn() != sn)
                    continue;
                // Starts from the caller's record, so fields not set below, such as the group,
                // keep their values.
                DeviceInfo device = known;
                device.setDeviceSn(sn);
                device.setDeviceName(element.value(QLatin1String("name")).toString());
                device.setBindStatus(element.value(QLatin1String("bindStatus")).toInt());
                device.setFirmwareVersion(element.value(QLatin1String("firmwareVersion")).toString());
                device.setDeviceStatus(element.value(QLatin1String("status")).toInt());
                device.setLatitude(element.value(QLatin1String("latitude")).toDouble());
                device.setLongitude(element.value(QLatin1String("longitude")).toDouble());
                result.append(device);
                // The first record with this serial number is used, so a duplicate in deviceList
                // does not put the device on the map twice.
                break;
            }
        }
        qDebug() << "DeviceManager::listLocation listDevice size " << result.size();
        if (self)
            self->requestMap(result);
        if (successAction)
            successAction(data);
    };
    DeviceAPI::listLocation(wrapper, failedAction);
}
