#pragma once

#include "ostrel_devices_export.h"

#include "cloud/clientrequestoperator.h"
#include "core/alarminfo.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

class ClientRequest;
class AlarmMonitorPrivate;

// Poller of one device's alarm list ("inter/listAlarm"). Every reply is the
// device's complete list; it is compared with the alarm table (id as decimal
// text to record) and each alarm that disappeared, appeared or changed is
// reported. A reply without a usable "list" ends the turn as failed and
// leaves the table alone. The table lock is released around every emission,
// so receivers may call alarms(). GUI thread only.
class OSTREL_DEVICES_EXPORT AlarmMonitor : public ClientRequestOperator
{
    Q_OBJECT

public:
    explicit AlarmMonitor(const QString &sn, QObject *parent = nullptr);
    ~AlarmMonitor() override;

    QString serialNumber() const;
    QMap<QString, AlarmInfo> alarms() const;
    // Replaces the table without a signal.
    void setAlarms(const QMap<QString, AlarmInfo> &alarms);

    using ClientRequestOperator::successAct;

signals:
    void removed(const AlarmInfo &alarmInfo);
    void added(const AlarmInfo &alarmInfo);
    void modified(const AlarmInfo &alarmInfo);

protected slots:
    ClientRequest *createRequest() override;
    void successAct(const QJsonObject &data) override;

private:
    AlarmMonitorPrivate *d_func() const;
};
