#pragma once

#include "ostrel_devicetree_export.h"

#include "core/alarminfo.h"
#include "devicetree/treewidget.h"

#include <QStringList>

class AlarmTreeItem;
class AlarmTreeWidgetPrivate;

// The current alarms of a set of panels, one row per alarm, fed by one
// alarm service per watched device that the tree makes and owns.
class OSTREL_DEVICETREE_EXPORT AlarmTreeWidget : public TreeWidget
{
    Q_OBJECT

public:
    explicit AlarmTreeWidget(QWidget *parent = nullptr);
    ~AlarmTreeWidget() override;

    void addDevice(const QString &sn);
    void removeDevice(const QString &sn);
    void setDeviceSns(const QStringList &sns);
    QStringList deviceSns() const;
    int maximumItemCount() const;
    void setMaximumItemCount(int count);
    bool isMonitoring() const;

public slots:
    void refreshItems() override;
    AlarmTreeItem *addAlarmItem(const AlarmInfo &info, int index);
    AlarmTreeItem *addAlarmItem(const AlarmInfo &info) { return addAlarmItem(info, -1); }
    AlarmTreeItem *updateAlarmItem(const AlarmInfo &info, bool addIfMissing);
    AlarmTreeItem *updateAlarmItem(const AlarmInfo &info) { return updateAlarmItem(info, true); }
    void removeAlarmItem(const AlarmInfo &info);
    void disableAlarmItem(const AlarmInfo &info);
    void enableMonitor(bool enable);
    void enableMonitor() { enableMonitor(true); }

protected:
    // The rows made before a language switch take the new language's texts.
    void changeEvent(QEvent *event) override;

private:
    AlarmTreeWidgetPrivate *d_func() const;
};
