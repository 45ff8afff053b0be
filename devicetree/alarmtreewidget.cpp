/*
 * Keeps a tree of alarm rows in step with the alarm managers of the watched devices. addDevice
 * makes one manager per serial number, turns its present alarms into rows, then connects its
 * signals, so later changes reach the row methods. Rows are looked up by the alarm id written as
 * text, while removeDevice picks them by serial number. The private class holds the shared state:
 * the managers, the row cap and the monitoring flag.
 */
#include "devicetree/alarmtreewidget.h"
#include "devicetree/treewidget_p.h"

#include "devices/alarmmanager.h"
#include "devicetree/alarmtreeitem.h"
#include "devicetree/treegroupitem.h"

#include <QDebug>
#include <QEvent>
#include <QHash>
#include <QSet>

class AlarmTreeWidgetPrivate : public TreeWidgetPrivate
{
public:
    using TreeWidgetPrivate::TreeWidgetPrivate;

    // Keyed by serial number. The managers are children of the tree, so one taken out of here must
    // also be deleted, or it lives on until the tree goes.
    QHash<QString, AlarmManager *> devices;
    int maximumItemCount = 10000;
    bool monitoring = true;
};

// The base class is handed this subclass's private object; the cast in d_func relies on that.
AlarmTreeWidget::AlarmTreeWidget(QWidget *parent) : TreeWidget(*new AlarmTreeWidgetPrivate(this), parent)
{
    setContextMenuPolicy(Qt::NoContextMenu);
}

AlarmTreeWidget::~AlarmTreeWidget() = default;

AlarmTreeWidgetPrivate *AlarmTreeWidget::d_func() const
{
    return static_cast<AlarmTreeWidgetPrivate *>(TreeWidget::d_func());
}

// Does nothing on purpose of a refresh: rows change through the managers' signals instead.
void AlarmTreeWidget::refreshItems() {}

void AlarmTreeWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        for (TreeItem *row : getItems()) {
            if (auto *alarm = qobject_cast<AlarmTreeItem *>(row))
                alarm->retranslate();
        }
    }
    TreeWidget::changeEvent(event);
}

int AlarmTreeWidget::maximumItemCount() const
{
    return d_func()->maximumItemCount;
}

void AlarmTreeWidget::setMaximumItemCount(int count)
{
    d_func()->maximumItemCount = count;
}

bool AlarmTreeWidget::isMonitoring() const
{
    return d_func()->monitoring;
}

AlarmTreeItem *AlarmTreeWidget::addAlarmItem(const AlarmInfo &info, int index)
{
    auto *row = new AlarmTreeItem(info);
    auto *placed = qobject_cast<AlarmTreeItem *>(addItem(row, AlarmTreeItem::groupNameOf(info), index));
    // Trims from index 0 until the cap is met: with 10000 allowed, the 10001st row costs one
    // removal. A missing first item or a failed removal ends the loop, since the count would then
    // never fall.
    while (itemCount() > d_func()->maximumItemCount) {
        TreeItem *first = getItem(0);
        if (!first || !removeItem(first, true))
            break;
    }
    scrollToBottom();
    return placed;
}

AlarmTreeItem *AlarmTreeWidget::updateAlarmItem(const AlarmInfo &info, bool addIfMissing)
{
    const QString key = QString::number(info.id());
    const QHash<QString, TreeItem *> map = getItemMap();
    if (map.contains(key)) {
        TreeItem *row = map.value(key);
        if (auto *alarm = qobject_cast<AlarmTreeItem *>(row)) {
            alarm->setInfo(info);
            return alarm;
        }
        qWarning() << "WarningTreeWidget::updateWarningItem: Device tree widget contains a null item or a item not "
                      "inherit WarningTreeItem"
                   << row << key;
    }
    if (addIfMissing)
        return addAlarmItem(info, -1);
    qWarning().noquote() << "WarningTreeWidget::updateWarningItem: The warning item " + key +
                                " is not exist in the treeWidget";
    return nullptr;
}

void AlarmTreeWidget::removeAlarmItem(const AlarmInfo &info)
{
    if (TreeItem *row = getItemMap().value(QString::number(info.id())))
        removeItem(row, true);
}

// The row stays in the tree, only disabled. The managers' removed signal comes here, not to
// removeAlarmItem; an id without a row is ignored.
void AlarmTreeWidget::disableAlarmItem(const AlarmInfo &info)
{
    if (TreeItem *row = getItemMap().value(QString::number(info.id())))
        row->setEnable(false);
}

void AlarmTreeWidget::addDevice(const QString &sn)
{
    AlarmTreeWidgetPrivate *d = d_func();
    if (d->devices.contains(sn)) {
        qWarning() << "AlarmTreeWidget::addDevice: The device is already exist" << sn;
        return;
    }
    auto *manager = new AlarmManager(sn, this);
    d->devices.insert(sn, manager);
    // Updates are held only when there are rows to add: the switch walks
    // every widget of the tree, for each device of a list.
    const QList<AlarmInfo> alarms = manager->alarms();
    if (!alarms.isEmpty()) {
        setUpdatesEnabled(false);
        for (const AlarmInfo &alarm : alarms)
            addAlarmItem(alarm, -1);
        setUpdatesEnabled(true);
    }
    // Connected only after the present alarms have their rows. The one-argument overload of
    // updateAlarmItem adds a row when a modified alarm has none.
    connect(manager, &AlarmManager::added, this, qOverload<const AlarmInfo &>(&AlarmTreeWidget::addAlarmItem));
    connect(manager, &AlarmManager::modified, this, qOverload<const AlarmInfo &>(&AlarmTreeWidget::updateAlarmItem));
    connect(manager, &AlarmManager::removed, this, &AlarmTreeWidget::disableAlarmItem);
    if (d->monitoring)
        manager->startMonitor(3000);
    // A tree emptied earlier shows again with its next device.
    if (isHidden() && parentWidget())
        show();
}

void AlarmTreeWidget::removeDevice(const QString &sn)
{
    AlarmTreeWidgetPrivate *d = d_func();
    if (!d->devices.contains(sn)) {
        qWarning() << "AlarmTreeWidget::removeDevice: The device is not exist" << sn;
        return;
    }
    // Stopped and disconnected before the rows go: deleteLater leaves the manager alive until the
    // event loop runs, and a signal in between could put rows back.
    AlarmManager *manager = d->devices.take(sn);
    manager->stopMonitor();
    manager->disconnect(this);
    manager->deleteLater();
    // An emptied tree stays visible (it shows the devices added later).
    QSet<QString> groups;
    const QList<TreeItem *> rows = getItems();
    for (TreeItem *row : rows) {
        auto *alarm = qobject_cast<AlarmTreeItem *>(row);
        if (!alarm) {
            qWarning() << "AlarmTreeWidget::removeDevice: alarmTreeItem is nullptr";
            continue;
        }
        if (alarm->info().deviceSerialNumber() == sn) {
            // The group name is read before removeItem, while the row is still there. The set
            // keeps a name once however many rows share it.
            groups.insert(AlarmTreeItem::groupNameOf(alarm->info()));
            removeItem(alarm, true);
        }
    }
    for (const QString &name : qAsConst(groups))
        removeGroup(name, true);
}

// Applies only the difference: going from A, B to B, C removes A and adds C, while B keeps its
// manager and rows. A serial number listed twice is added once, because the check is made afresh
// for each entry.
void AlarmTreeWidget::setDeviceSns(const QStringList &sns)
{
    const QStringList current = d_func()->devices.keys();
    for (const QString &sn : current)
        if (!sns.contains(sn))
            removeDevice(sn);
    for (const QString &sn : sns)
        if (!d_func()->devices.contains(sn))
            addDevice(sn);
}

QStringList AlarmTreeWidget::deviceSns() const
{
    return d_func()->devices.keys();
}

void AlarmTreeWidget::enableMonitor(bool enable)
{
    AlarmTreeWidgetPrivate *d = d_func();
    if (d->monitoring == enable)
        return;
    // Kept for later devices too: addDevice starts a new manager only while this flag is set.
    d->monitoring = enable;
    for (AlarmManager *manager : qAsConst(d->devices)) {
        if (enable)
            manager->startMonitor(15000);
        else
            manager->stopMonitor();
    }
    if (d->devices.size() > 1)
        enableGroup(true);
}
