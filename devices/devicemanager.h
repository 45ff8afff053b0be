#pragma once

#include "ostrel_devices_export.h"

#include "cloud/clientrequest.h"
#include "core/deviceinfo.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class DeviceMonitor;
class WarningNumberMonitor;

// The windows' way to the signed-in user's devices in the cloud: owns the
// device list and alarm count pollers and relays their changes, hands out a
// copy of the device table and offers every device operation of the cloud.
// Operations that change a device refresh the list when they succeed.
// GUI thread only.
class OSTREL_DEVICES_EXPORT DeviceManager : public QObject
{
    Q_OBJECT

public:
    static DeviceManager *instance();

    explicit DeviceManager(QObject *parent = nullptr);
    ~DeviceManager() override;

    // Creates the pollers when missing and starts them; the argument is the
    // alarm count poller's interval in ms.
    void startMonitor(int warningInterval);
    void stop();
    // Empties the device table without a signal.
    void clearDevices();
    QHash<QString, DeviceInfo> devices() const;

    void updateWarningNumber(const QString &sn, int count);
    bool isMonitoring() const;
    void setPage(int page);
    int page() const;

public slots:
    // A turn of both pollers now; the device list starts over from page 0.
    void update();

    void add(const QString &sn, const QString &key, const QString &nickName = QString(),
             const FunSuccessAct &successAction = FunSuccessAct(),
             const FunFailedAct &failedAction = FunFailedAct());
    void remove(const QString &sn, qlonglong userID = -1, const FunSuccessAct &successAction = FunSuccessAct(),
                const FunFailedAct &failedAction = FunFailedAct());
    // One unbind after the other; the first failure ends the chain.
    void remove(const QStringList &sn, const FunSuccessAct &successAction = FunSuccessAct(),
                const FunFailedAct &failedAction = FunFailedAct());
    void regroup(const QStringList &snList, int groupID, const FunSuccessAct &successAction = FunSuccessAct(),
                 const FunFailedAct &failedAction = FunFailedAct());
    void modifiy(const QString &sn, const QString &deviceName, int groupID = -1,
                 const FunSuccessAct &successAction = FunSuccessAct(),
                 const FunFailedAct &failedAction = FunFailedAct());
    void replaceDevice(const QString &oriSn, const QString &newSn, const QString &key,
                       const FunSuccessAct &successAction = FunSuccessAct(),
                       const FunFailedAct &failedAction = FunFailedAct());
    void scanQr(const QString &qr, const FunSuccessAct &successAction = FunSuccessAct(),
                const FunFailedAct &failedAction = FunFailedAct());
    void transfer(const QStringList &snList, const FunSuccessAct &successAction = FunSuccessAct(),
                  const FunFailedAct &failedAction = FunFailedAct());
    void share(const QStringList &snList, int userLevel = 1, const FunSuccessAct &successAction = FunSuccessAct(),
               const FunFailedAct &failedAction = FunFailedAct());
    void getCamera(const QString &sn, const FunSuccessAct &successAction = FunSuccessAct(),
                   const FunFailedAct &failedAction = FunFailedAct());
    void getDeviceInfo(const DeviceInfo &deviceInfo, const QString &sn,
                       const FunSuccessAct &successAction = FunSuccessAct(),
                       const FunFailedAct &failedAction = FunFailedAct());
    void getLocation(const DeviceInfo &deviceInfo, const QString &sn,
                     const FunSuccessAct &successAction = FunSuccessAct(),
                     const FunFailedAct &failedAction = FunFailedAct());
    void listLocation(const QList<DeviceInfo> &deviceList, const FunSuccessAct &successAction = FunSuccessAct(),
                      const FunFailedAct &failedAction = FunFailedAct());

signals:
    void added(const DeviceInfo &deviceInfo);
    void deleted(const DeviceInfo &deviceInfo);
    void modified(const DeviceInfo &deviceInfo);
    void regrouped(const DeviceInfo &deviceInfo);
    void changed(const QHash<int, QList<DeviceInfo>> &changedDevice);
    void shared(const QString &qrcode);
    void transferd(const QString &qrcode);
    void updated();
    void firstSort(bool enableGroup);
    // The located devices to show on the map (connected to UIManager::showMap
    // by the program).
    void mapRequested(const QList<DeviceInfo> &devices);
    // A device's details arrived (getDeviceInfo); the program connects it to
    // the device details view.
    void detailsReceived(const DeviceInfo &device);
    // A share or hand-over code to show: the window's title, the code, whether
    // it is a hand-over, the permission code and the first serial number (the
    // last two for a share only). Connected to the QR code window by the program.
    void qrCodeWindowRequested(const QString &title, const QString &code, bool transfer, int permission,
                               const QString &deviceSn);
    // A device's camera list text to show (connected to the camera list window).
    void cameraWindowRequested(const QString &sn, const QString &cameraText);

private:
    void requestMap(const QList<DeviceInfo> &devices);

private slots:
    void dealAlarmSummary(const QHash<QString, int> &counts);

private:
    void createDeviceMonitor();
    void createWarningNumberMonitor();
    // The caller's callback, then a refresh of the list.
    FunSuccessAct refreshing(const FunSuccessAct &successAction);
    // transfer (kind 1) and share (kind 0).
    void requestQr(const QStringList &snList, int kind, int userLevel, const FunSuccessAct &successAction,
                   const FunFailedAct &failedAction);

    DeviceMonitor *m_deviceMonitor = nullptr;
    WarningNumberMonitor *m_warningNumberMonitor = nullptr;
};
