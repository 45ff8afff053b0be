#pragma once

#include "ostrel_devices_export.h"

#include "cloud/clientrequestoperator.h"
#include "core/deviceinfo.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

class ClientRequest;
class DeviceMonitorPrivate;

// Poller of the account's device list: one page of 20 records a turn, the
// page compared with the device table (serial number to record) and every
// new, changed or vanished device reported. After a short page (the end of a
// circle over the list) it pauses 80 turns and starts again from page 0.
// Devices are reported removed only after a circle in which every page was
// read. The table lock is released around every emission, so receivers may
// call devices(). GUI thread only.
class OSTREL_DEVICES_EXPORT DeviceMonitor : public ClientRequestOperator
{
    Q_OBJECT

public:
    explicit DeviceMonitor(QObject *parent = nullptr);
    ~DeviceMonitor() override;

    QHash<QString, DeviceInfo> devices() const;
    // Replaces the table without a signal.
    void setDevices(const QHash<QString, DeviceInfo> &devices);
    // Stores a device's alarm count; a changed count emits modified.
    void updateWarningNumber(const QString &sn, int count);
    // Stores the counts without a signal; with resetMissing the devices
    // missing from counts get 0.
    void setWarningNumbers(const QHash<QString, int> &counts, bool resetMissing);

    // How long after the end of the first circle firstCircle is emitted
    // (500 ms); tests set it together with a short repeat interval.
    void setFirstCircleDelay(int msec);

    // The next page to ask for; negative values count pause turns.
    int page() const;
    void setPage(int page);
    void setTotal(int total);

    // A failed page is asked again after 1, 2, 4, 8, 16 and then 25 turns
    // of the repeat pause (0.2 s to 5 s at 200 ms); after MaxPageTries tries
    // it is skipped for the circle and logged.
    static constexpr int MaxPageTries = 10;
    static constexpr int MaxRetryPauseTurns = 25;

    using ClientRequestOperator::successAct;

signals:
    void added(const DeviceInfo &deviceInfo);
    void removed(const DeviceInfo &deviceInfo);
    void modified(const DeviceInfo &deviceInfo);
    void firstCircle(bool enableGroup);
    // After every page read without error (success() comes at the end of a run only).
    void pageReceived();

public slots:
    ClientRequest *createRequest() override;
    void successAct(const QJsonObject &data) override;

private:
    DeviceMonitorPrivate *d_func() const;
    // Counts a failed try of the page and sets the pause before the next.
    void pageFailed(int page);
    // Emits with the table lock released; false when the monitor is gone.
    template <typename Signal>
    bool emitUnlocked(Signal signal, const DeviceInfo &record);
};

// Poller of the alarm counts of all devices of the account.
class OSTREL_DEVICES_EXPORT WarningNumberMonitor : public ClientRequestOperator
{
    Q_OBJECT

public:
    explicit WarningNumberMonitor(QObject *parent = nullptr);
    ~WarningNumberMonitor() override;

    using ClientRequestOperator::successAct;

signals:
    void success(const QHash<QString, int> &counts);

public slots:
    ClientRequest *createRequest() override;
    void successAct(const QJsonObject &data) override;
};

