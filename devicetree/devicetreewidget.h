#pragma once

#include "ostrel_devicetree_export.h"

#include "cloud/clientrequest.h"
#include "core/deviceinfo.h"
#include "devicetree/treewidget.h"

#include <QList>

class DeviceTreeItem;
class DeviceTreeSortHooks;
class DeviceTreeWidgetPrivate;
class GroupManager;

// The device list of the cloud main window: follows the device service's
// polls (one row per device key), keeps the account's groups as group rows,
// orders the rows by the chosen sort method, switches a user to compact rows
// for good when the list reaches 200 rows, and sends the menu actions to the
// cloud.
class OSTREL_DEVICETREE_EXPORT DeviceTreeWidget : public TreeWidget
{
    Q_OBJECT

public:
    explicit DeviceTreeWidget(QWidget *parent = nullptr);
    ~DeviceTreeWidget() override;

    QList<DeviceTreeItem *> getDeviceItems() const;
    QList<DeviceTreeItem *> getCheckedDevice(bool includeOffline, bool includeUnbound) const;
    int sortMethod() const;
    GroupManager *groupManager() const;
    // The method this tree was last sorted by; sortMethod may already be
    // the next one, while a deferred sort waits.
    int currentSortMethod() const;
    // The row order of a sort method.
    static bool deviceLessThan(const DeviceTreeItem *a, const DeviceTreeItem *b, int method);
    // The target of a drop at that viewport point: group and index.
    void dropTarget(TreeItem *item, const QPoint &point, QString *group, int *index) const;

signals:
    void deviceAdded(const QString &sn);
    void deviceRemoved(const QString &sn);

public slots:
    void refreshItems() override;
    DeviceTreeItem *addDevice(const DeviceInfo &info, int index, const QString &type);
    DeviceTreeItem *addDevice(const DeviceInfo &info, int index) { return addDevice(info, index, QStringLiteral("internet2")); }
    DeviceTreeItem *addDevice(const DeviceInfo &info) { return addDevice(info, -1, QStringLiteral("internet2")); }
    DeviceTreeItem *updateDevice(const DeviceInfo &info, bool addIfMissing);
    DeviceTreeItem *updateDevice(const DeviceInfo &info) { return updateDevice(info, true); }
    bool removeDevice(const DeviceInfo &info);
    void regroupDevice(const DeviceInfo &info);
    void setSortMethod(int method);
    void actAddNewItem() override;
    void actDeleteCurrentItem() override;
    void actRenameItem() override;
    void actReGroupItem() override;
    void actAddNewGroup() override;
    void actDeleteCurrentGroup() override;
    void actRenameCurrentGroup() override;
    void actDeleteChecked() override;
    void enableGroup(bool enable) override;
    void enableGroup() { enableGroup(true); }

public:
    void dropItem(TreeItem *item, QDropEvent *event) override;
    // The drop's work once the target is known (the drop handler's steps 5
    // and 6): same group reorders at once, another group asks the cloud
    // first and moves the row, found again by key, on success.
    void moveDevice(const QString &key, const QString &group, int index);

protected:
    DeviceTreeWidget(DeviceTreeWidgetPrivate &dd, QWidget *parent);
    void holdReleased() override;

private:
    DeviceTreeWidgetPrivate *d_func() const;
    void setUp();
    // A long list of compact rows: polls re-sort it through the deferred sort.
    bool sortsDeferred() const;
    void requestDeferredSort();
    // The sort asked for when the device poller's first pass ended.
    void sortAfterFirstPass(bool flag);
    void releaseDeferredSort(bool busy);
    void switchToCompactRows();
    void readdSorted();
    // The device rows in the order of a sort method.
    QList<TreeItem *> sortedOrder(int method) const;
    // The current device row, with the warnings of the menu actions.
    DeviceTreeItem *currentDevice() const;
    friend class DeviceTreeSortHooks;
    // Sends the group change of a device; false when nothing was sent.
    bool sendRegroup(const QString &sn, const QString &group, int id, const FunSuccessAct &success,
                     const FunFailedAct &failed);
};
