#pragma once

#include "ostrel_devices_export.h"

#include "cloud/clientrequest.h"
#include "core/alarminfo.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class AlarmMonitor;

// The alarm service of one device: owns its alarm poller (made on the first
// start or update, without Qt parent), relays the poller's changes, hands out
// the current alarms and sends alarm reports and handling requests.
// GUI thread only.
class OSTREL_DEVICES_EXPORT AlarmManager : public QObject
{
    Q_OBJECT

public:
    explicit AlarmManager(const QString &sn, QObject *parent = nullptr);
    ~AlarmManager() override;

    // The shared manager of a serial number, made (without parent) on first
    // use; start switches polling on every 3000 ms for a new one.
    static AlarmManager *instance(const QString &sn, bool start = false);
    // Stops and destroys every shared manager.
    static void releaseInstances();
    // Earlier alarmTime first.
    static bool lessByAlarmTime(const AlarmInfo &left, const AlarmInfo &right);

    QString serialNumber() const;
    // Polls with repeat, interval in ms; a turn runs at once.
    void startMonitor(int interval);
    // The table is kept.
    void stopMonitor();
    // The alarms in key order; empty without monitor.
    QList<AlarmInfo> alarms() const;
    // The monitor's table; empty without monitor.
    QMap<QString, AlarmInfo> alarmTable() const;
    AlarmMonitor *monitor() const;

signals:
    void removed(const AlarmInfo &alarmInfo);
    void added(const AlarmInfo &alarmInfo);
    void modified(const AlarmInfo &alarmInfo);
    // A turn started by update() (no repeat) ended successfully.
    void updated();

public slots:
    // One turn now; a monitor made here does not repeat.
    void update();
    // Records an alarm in the cloud under the record's own serial number.
    void report(const AlarmInfo &alarmInfo, const FunSuccessAct &successAction = FunSuccessAct(),
                const FunFailedAct &failedAction = FunFailedAct());
    // Marks an alarm of this device handled.
    void confirm(int id, const FunSuccessAct &successAction = FunSuccessAct(),
                 const FunFailedAct &failedAction = FunFailedAct());

private:
    void createMonitor();
    // The callbacks of a report or handling request: on success the caller's
    // callback, then a new turn. Exactly one of the caller's callbacks runs;
    // in LAN mode, where the request is aborted, that is the failure callback.
    void wrapCallbacks(const FunSuccessAct &successAction, const FunFailedAct &failedAction,
                       FunSuccessAct *success, FunFailedAct *failure);

    QString m_sn;
    AlarmMonitor *m_monitor = nullptr;
};
