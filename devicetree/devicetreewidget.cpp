/*
 * Keeps a tree of device rows in step with what DeviceManager and GroupManager report, and turns
 * menu actions and drops into requests to them. Manager signals, connected in setUp, add, update,
 * regroup and remove rows by serial number, while most edits by the user reach the tree only once
 * a manager has answered. Sorting builds a new row order and places the rows again, either at once
 * or through DeferredSort, which calls back through DeviceTreeSortHooks. Because that replaces
 * rows, code that waits or prompts keeps a key instead of a row pointer. The busy flag keeps
 * sorts, regrouping of the view and refreshes from running into each other.
 */
#include "devicetree/devicetreewidget.h"
#include "devicetree/treewidget_p.h"

#include "core/ostrelconfiguremanager.h"
#include "devices/devicemanager.h"
#include "devices/groupmanager.h"
#include "devicetree/adddevicedialog.h"
#include "devicetree/deferredsort.h"
#include "devicetree/devicetreeitem.h"
#include "devicetree/deviceitemfactory.h"
#include "devicetree/treegroupitem.h"
#include "widgets/kit/inputdialog.h"
#include "widgets/kit/messagebox.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QDropEvent>
#include <QPointer>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
// Set while an add request is under way. It lives outside the widget and its dialog, so the answer
// can clear it even after both are gone, and it blocks a second add from another dialog too.
bool g_adding = false;

QString trDev(const char *text)
{
    return QCoreApplication::translate("DeviceTreeWidget", text);
}
} // namespace

// What the deferred re-sort asks of its tree.
class DeviceTreeSortHooks : public DeferredSort::Tree
{
public:
    explicit DeviceTreeSortHooks(DeviceTreeWidget *tree) : q(tree) {}
    // Blocked covers two states: busy means the tree is being rebuilt, held means a menu or modal
    // loop is open over it. The end of each is reported to DeferredSort through unblocked().
    bool sortBlocked() const override { return q->isBusy() || q->isHeld(); }
    int sortMethod() const override { return q->sortMethod(); }
    bool makeSpares(int budget) override { return q->makeSpareRows(budget); }
    QList<TreeItem *> orderOf(int method) const override { return q->sortedOrder(method); }
    void prepareReadd(const QList<TreeItem *> &order) override { q->prepareReadd(order); }
    quint64 rowsEpoch() const override;
    // Goes through setSortMethod, whose readdSorted then fetches the prepared order back from
    // DeferredSort with takeOrder.
    void sortNow(int method) override { q->setSortMethod(method); }

private:
    DeviceTreeWidget *q;
};

class DeviceTreeWidgetPrivate : public TreeWidgetPrivate
{
public:
    using TreeWidgetPrivate::TreeWidgetPrivate;

    // This widget's own manager, apart from GroupManager::instance(). Only the signals of this one
    // add, remove and rename groups in the tree.
    std::unique_ptr<GroupManager> groups{new GroupManager};
    // The method wanted: 0 orders by sortKeys, 1 by key, 2 by warning count with the highest
    // first. It can run ahead of sortedBy while a deferred sort is pending.
    int sortMethod = 0;
    // The method of the last sort (currentSortMethod).
    int sortedBy = 0;
    // The deferred re-sort of a long list of compact rows and its prepared
    // order.
    std::unique_ptr<DeviceTreeSortHooks> sortHooks;
    // Holds a plain pointer to sortHooks. Members are destroyed in reverse order, so it must stay
    // declared after sortHooks to go first.
    std::unique_ptr<DeferredSort> deferredSort;
    // Set once the change to compact rows has been scheduled, so that further rows arriving before
    // the timer fires don't schedule it again.
    bool viewSwitched = false;
};

DeviceTreeWidget::DeviceTreeWidget(QWidget *parent) : DeviceTreeWidget(*new DeviceTreeWidgetPrivate(this), parent) {}

// The sort objects must exist before setUp runs, because setUp connects signals whose slots use
// deferredSort without a null check.
DeviceTreeWidget::DeviceTreeWidget(DeviceTreeWidgetPrivate &dd, QWidget *parent)
    : TreeWidget(dd, parent)
{
    dd.sortHooks.reset(new DeviceTreeSortHooks(this));
    dd.deferredSort.reset(new DeferredSort(dd.sortHooks.get()));
    setUp();
}

// Defined out of the class because the body needs the complete DeviceTreeWidgetPrivate, which is
// declared after the hooks.
quint64 DeviceTreeSortHooks::rowsEpoch() const
{
    return q->d_func()->registry.rowsEpoch();
}

DeviceTreeWidget::~DeviceTreeWidget() = default;

// The cast holds because both constructors hand the base a DeviceTreeWidgetPrivate. A subclass has
// to pass one derived from it.
DeviceTreeWidgetPrivate *DeviceTreeWidget::d_func() const
{
    return static_cast<DeviceTreeWidgetPrivate *>(TreeWidget::d_func());
}

GroupManager *DeviceTreeWidget::groupManager() const
{
    return d_func()->groups.get();
}

int DeviceTreeWidget::sortMethod() const
{
    return d_func()->sortMethod;
}

// The method the rows were last sorted by, which differs from sortMethod() while
// sortAfterFirstPass has left its sort to DeferredSort.
int DeviceTreeWidget::currentSortMethod() const
{
    return d_func()->sortedBy;
}

// Stops the monitor, connects the slots and only then starts it again, so that the devices of the
// first poll find their slots connected. The same order holds for the groups: their signals are
// connected before d->groups is updated.
void DeviceTreeWidget::setUp()
{
    DeviceTreeWidgetPrivate *d = d_func();
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    DeviceManager *devices = DeviceManager::instance();
    devices->stop();
    connect(devices, &DeviceManager::added, this, qOverload<const DeviceInfo &>(&DeviceTreeWidget::addDevice));
    connect(devices, &DeviceManager::modified, this, qOverload<const DeviceInfo &>(&DeviceTreeWidget::updateDevice));
    connect(devices, &DeviceManager::deleted, this, &DeviceTreeWidget::removeDevice);
    connect(devices, &DeviceManager::regrouped, this, &DeviceTreeWidget::regroupDevice);
    connect(devices, &DeviceManager::firstSort, this, &DeviceTreeWidget::sortAfterFirstPass);
    connect(devices, &DeviceManager::updated, this, &DeviceTreeWidget::requestDeferredSort);
    connect(this, &TreeWidget::beBusy, this, &DeviceTreeWidget::releaseDeferredSort);
    GroupManager::instance()->update(FunSuccessAct(), FunFailedAct());
    devices->startMonitor(15000);
    connect(d->groups.get(), &GroupManager::groupAdded, this, qOverload<const QString &>(&TreeWidget::addGroup));
    connect(d->groups.get(), &GroupManager::groupRemoved, this, [this](const QString &name) { removeGroup(name); });
    connect(d->groups.get(), &GroupManager::groupRenamed, this, &TreeWidget::renameGroup);
    d->groups->update(FunSuccessAct(), FunFailedAct());
    // Toggles a row on double click. A click on an index that is not the current one is ignored,
    // since the row toggled is looked up as the current one.
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index != currentIndex())
            return;
        if (TreeItem *row = currentTreeItem())
            row->setExpanded(!row->isExpanded());
    });
    removeAction(d->actDeleteItem, itemOperationsName());
    removeAction(d->actAddItem, itemOperationsName());
}

// Makes a row for the record and places it in the record's group. Returns the row that addItem
// hands back, which callers should use instead of the one created here, or null when the factory
// makes none; in that case deviceAdded is not emitted.
DeviceTreeItem *DeviceTreeWidget::addDevice(const DeviceInfo &info, int index, const QString &type)
{
    DeviceTreeWidgetPrivate *d = d_func();
    OstrelConfigureManager *config = OstrelConfigureManager::instance();
    // The count is taken before this row is placed: with 199 rows nothing happens, with 200 the
    // switch is scheduled, and this row is still added in the old form.
    if (!d->viewSwitched && config->viewMode == 1 && itemCount() > 199) {
        d->viewSwitched = true;
        qWarning() << "DeviceTreeWidget: device count >= 200, auto switch shownViewMode to 2 and reload.";
        // From the timer list, after the turns already due: a queued call
        // would run right after the page that brought this row.
        auto *timer = new QTimer(this);
        // The timer is a child of the widget, so it can't fire after the widget is gone; otherwise
        // it deletes itself once it has fired.
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, &DeviceTreeWidget::switchToCompactRows);
        connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
        timer->start(0);
    }
    QString kind = type;
    const QString lower = type.toLower();
    // In view mode 2 these three kinds, compared without regard to case, become the compact kind.
    // Other kinds pass unchanged, as does every kind in other modes.
    if (config->viewMode == 2 &&
        (lower == QLatin1String("internet2") || lower == QLatin1String("internetdeviceitemwidget2") ||
         lower == QLatin1String("internet")))
        kind = QStringLiteral("internet_lite");
    DeviceTreeItem *row = DeviceItemFactory::createDeviceItem(kind, info);
    if (!row) {
        qWarning() << "DeviceTreeWidget::addDevice: Failed to create deviceItem";
        return nullptr;
    }
    auto *placed = qobject_cast<DeviceTreeItem *>(addItem(row, info.groupName(), index));
    qDebug() << "DeviceTreeWidget::addDevice: add device " << info.deviceName() << " in group " << info.groupName();
    emit deviceAdded(info.deviceSn());
    return placed;
}

// Rebuilds the tree instead of converting its rows. The mode is set first because addDevice reads
// it for each row that comes back; the manager's list is cleared along with the tree so that the
// restarted monitor reports the devices as added again.
void DeviceTreeWidget::switchToCompactRows()
{
    OstrelConfigureManager *config = OstrelConfigureManager::instance();
    config->viewMode = 2;
    config->setShownViewMode(2);
    DeviceManager *devices = DeviceManager::instance();
    devices->stop();
    devices->clearDevices();
    clear(true);
    GroupManager::instance()->update(FunSuccessAct(), FunFailedAct());
    devices->startMonitor(15000);
}

// Updates the row with this serial number, and moves it when its group changed. Without a device
// row it adds one or returns null, as addIfMissing says. The result may be another object than the
// row found, because a move returns what addItem gives back.
DeviceTreeItem *DeviceTreeWidget::updateDevice(const DeviceInfo &info, bool addIfMissing)
{
    TreeItem *found = findItem(info.deviceSn());
    auto *row = qobject_cast<DeviceTreeItem *>(found);
    if (found && !row)
        qWarning() << "DeviceTreeWidget::updateDevice: Device tree widget contains a null item or a item not inherit "
                      "DeviceTreeItem"
                   << found << found->key();
    if (row) {
        // Read before setDeviceInfo, since the new record brings its own group name and the change
        // could no longer be seen afterwards.
        const QString oldGroup = row->groupName();
        row->setDeviceInfo(info);
        if (oldGroup != info.groupName()) {
            qDebug() << "DeviceTreeWidget::updateDevice: regroup device " << info.deviceName() << " from " << oldGroup
                     << " to " << info.groupName();
            return qobject_cast<DeviceTreeItem *>(addItem(row, info.groupName(), -1));
        }
        qDebug() << "DeviceTreeWidget::updateDevice: update device " << info.deviceName();
        return row;
    }
    if (!addIfMissing) {
        qWarning().noquote() << "DeviceTreeWidget::updateDevice: The device " + info.deviceName() +
                                    " is not exist in the treeWidget";
        return nullptr;
    }
    qDebug() << "DeviceTreeWidget::updateDevice: add device " << info.deviceName();
    return addDevice(info, -1, QStringLiteral("internet2"));
}

// The return value tells whether a row was removed; deviceRemoved is emitted in either case.
bool DeviceTreeWidget::removeDevice(const DeviceInfo &info)
{
    TreeItem *row = findItem(info.deviceSn());
    const bool removed = removeItem(row, true);
    emit deviceRemoved(info.deviceSn());
    return removed;
}

// Moves the row only when its group differs from the record's. The rest of the record is not
// copied into the row here; that is the work of updateDevice.
void DeviceTreeWidget::regroupDevice(const DeviceInfo &info)
{
    TreeItem *row = findItem(info.deviceSn());
    if (!row) {
        qDebug() << "DeviceTreeWidget: can't find device " << info.deviceName();
        return;
    }
    if (row->groupName() == info.groupName()) {
        qWarning() << "DeviceTreeWidget: the item groupName is same as the regroup name";
        return;
    }
    addItem(row, info.groupName(), -1);
}

// Brings the tree in line with a snapshot of the manager's devices: first each device is updated
// or added, then each row whose key is not in the snapshot is removed. The refreshing flag turns
// away a nested call until both passes are done.
void DeviceTreeWidget::refreshItems()
{
    TreeWidgetPrivate *d = TreeWidget::d_func();
    if (d->refreshing || isBusy())
        return;
    d->refreshing = true;
    const QHash<QString, DeviceInfo> devices = DeviceManager::instance()->devices();
    for (auto it = devices.constBegin(); it != devices.constEnd(); ++it)
        if (!updateDevice(it.value(), true))
            qWarning() << "DeviceTreeWidget::refreshDeviceList: Failed to updateDevice " << it.key();
    const QList<TreeItem *> rows = getItems();
    for (TreeItem *row : rows) {
        if (!row || devices.contains(row->key()))
            continue;
        qDebug() << "DeviceTreeWidget::refreshDeviceList: Remove device " << row->key();
        removeItem(row, true);
    }
    d->refreshing = false;
}

namespace {

// Each device row of the tree, in the order of getItems.
template<typename Visit>
void eachDevice(const TreeWidgetPrivate *d, Visit visit)
{
    for (TreeItem *row : qAsConst(d->itemsMap)) {
        auto *device = qobject_cast<DeviceTreeItem *>(row);
        // Rows of another type are logged and skipped, so an order built through this function
        // doesn't contain them.
        if (!device) {
            qWarning() << "DeviceTreeWidget::getDeviceItems: The widget contains a null item or a item not inherit "
                          "from DeviceTreeItem";
            continue;
        }
        visit(device);
    }
}

// What the row order compares of each row, read once. The texts go into one
// buffer (a long list's own strings lie all over the heap), each text's code
// units shifted up by one and ended by a 0: one ordinal comparison of two
// rows' runs then orders them as their lists of texts compare element by
// element, a shorter list or text that is a prefix of the other first.
class OrderKeys
{
public:
    struct Entry
    {
        DeviceTreeItem *row;
        // The row's text is the half-open range from first to end in m_units. Indices are kept
        // because the buffer may move in memory as later rows are added.
        int first;
        int end;
        int warnings;
        bool top;
        bool online;
    };

    OrderKeys(int method, int rows) : m_method(method) { entries.reserve(rows); }

    // Reads only what the method compares. For method 2 and unknown methods no text is added, so
    // first equals end.
    void add(const DeviceTreeItem *row)
    {
        const int first = int(m_units.size());
        if (m_method == 0) {
            for (const QString &text : row->sortKeys())
                append(text);
        } else if (m_method == 1) {
            append(row->key());
        }
        entries.append({const_cast<DeviceTreeItem *>(row), first, int(m_units.size()),
                        m_method == 2 ? row->deviceInfo().warningNum() : 0, row->isTop(), row->isOnline()});
    }

    // Rows on top come first, then online ones, and the method decides only between rows equal in
    // both. An unknown method calls such rows equal. std::sort needs a strict order, so a row must
    // never be less than itself.
    bool less(const Entry &a, const Entry &b) const
    {
        if (a.top != b.top)
            return a.top;
        if (a.online != b.online)
            return a.online;
        switch (m_method) {
        case 0:
        case 1: {
            const char32_t *text = m_units.data();
            // For example "ab" is stored as 98, 99, 0 and "abc" as 98, 99, 100, 0. At the third
            // unit 0 is less than 100, so "ab" comes first.
            return std::lexicographical_compare(text + a.first, text + a.end, text + b.first, text + b.end);
        }
        case 2:
            return a.warnings > b.warnings;
        default:
            return false;
        }
    }

    QVector<Entry> entries;

private:
    void append(const QString &text)
    {
        // The shift keeps 0 free as the end mark even if a text contains a null character. The
        // highest unit, 0xFFFF, becomes 0x10000, which is why the buffer holds 32-bit units.
        for (const QChar c : text)
            m_units.push_back(char32_t(c.unicode()) + 1);
        m_units.push_back(0);
    }

    int m_method;
    std::vector<char32_t> m_units;
};

} // namespace

// Compares two rows by the same rules as sortedOrder, but reads their keys anew on each call, so
// it is costly as the comparison of a whole sort.
bool DeviceTreeWidget::deviceLessThan(const DeviceTreeItem *a, const DeviceTreeItem *b, int method)
{
    OrderKeys keys(method, 2);
    keys.add(a);
    keys.add(b);
    return keys.less(keys.entries.at(0), keys.entries.at(1));
}

// Computes the order without touching the tree. std::sort is not stable, so rows that compare
// equal may change places from one call to the next.
QList<TreeItem *> DeviceTreeWidget::sortedOrder(int method) const
{
    OrderKeys keys(method, itemCount());
    eachDevice(TreeWidget::d_func(), [&keys](DeviceTreeItem *row) { keys.add(row); });
    std::sort(keys.entries.begin(), keys.entries.end(),
              [&keys](const OrderKeys::Entry &a, const OrderKeys::Entry &b) { return keys.less(a, b); });
    QList<TreeItem *> order;
    order.reserve(keys.entries.size());
    for (const OrderKeys::Entry &entry : qAsConst(keys.entries))
        order.append(entry.row);
    return order;
}

// Places the rows again in the order of d->sortMethod, so callers set that first. They also set
// the tree busy around it. Row pointers taken earlier should be looked up again afterwards.
void DeviceTreeWidget::readdSorted()
{
    DeviceTreeWidgetPrivate *d = d_func();
    bool holds = false;
    // An order prepared by DeferredSort is used if it still holds for this method; otherwise the
    // order is computed here.
    QList<TreeItem *> order = d->deferredSort->takeOrder(d->sortMethod, &holds);
    if (!holds)
        order = sortedOrder(d->sortMethod);
    // The old rows stay alive (deleted later) while their copies are placed.
    readdItems(order);
}

// Sorts at once, even when the method is unchanged. While the tree is busy the call is refused and
// neither sortMethod nor sortedBy changes.
void DeviceTreeWidget::setSortMethod(int method)
{
    DeviceTreeWidgetPrivate *d = d_func();
    if (isBusy()) {
        qWarning() << "DeviceTreeWidget::setSortMethod: The widget is busy, can't setSortMethod";
        return;
    }
    setBusy(true);
    d->sortMethod = method;
    d->sortedBy = method;
    readdSorted();
    for (TreeGroupItem *g : qAsConst(d->groupsMap))
        if (g)
            g->setRefreshEnabled(true);
    setBusy(false);
}

bool DeviceTreeWidget::sortsDeferred() const
{
    return OstrelConfigureManager::instance()->viewMode == 2 && itemCount() > 199;
}

// A list of fewer than 200 rows, or one not in view mode 2, is not sorted again after an update.
void DeviceTreeWidget::requestDeferredSort()
{
    if (sortsDeferred())
        d_func()->deferredSort->request(300);
}

// Sorts by key when flag is true and by sortKeys when it is false.
void DeviceTreeWidget::sortAfterFirstPass(bool flag)
{
    DeviceTreeWidgetPrivate *d = d_func();
    const int method = flag ? 1 : 0;
    // A long list of compact rows re-sorts as the deferred sort does, from
    // the next turn on and a share a turn, not in this one: the pass ends
    // shortly after the polls' own deferred sort, and the two would
    // otherwise hold the GUI back to back.
    // Under an open menu or a modal dialog's loop, a short list waits too.
    if ((sortsDeferred() || isHeld()) && !isBusy()) {
        // Stored before the request because DeferredSort asks the hooks for the method. sortedBy
        // stays as it is until the sort has really run.
        d->sortMethod = method;
        d->deferredSort->request(0);
        return;
    }
    setSortMethod(method);
}

void DeviceTreeWidget::releaseDeferredSort(bool busy)
{
    if (!busy && OstrelConfigureManager::instance()->viewMode == 2)
        d_func()->deferredSort->unblocked(50);
}

// Unlike releaseDeferredSort this doesn't look at the view mode, because sortAfterFirstPass can
// leave a sort waiting for a short list in any mode.
void DeviceTreeWidget::holdReleased()
{
    // Polls that came while held only marked the sort pending.
    d_func()->deferredSort->unblocked(50);
}

void DeviceTreeWidget::enableGroup(bool enable)
{
    DeviceTreeWidgetPrivate *d = d_func();
    if (d->groupable == enable)
        return;
    if (isBusy()) {
        qWarning() << "DeviceTreeWidget::enableGroup: The widget is busy, can't enableGroup";
        return;
    }
    setBusy(true);
    setUpdatesEnabled(false);
    // Changed before the rows are placed again, so that they are placed under the new setting.
    // Updates are off meanwhile to keep the half-built tree from being painted.
    d->groupable = enable;
    readdSorted();
    for (TreeGroupItem *g : qAsConst(d->groupsMap)) {
        if (!g)
            continue;
        g->setVisible(enable);
        g->setRefreshEnabled(true);
    }
    setUpdatesEnabled(true);
    setBusy(false);
}

QList<DeviceTreeItem *> DeviceTreeWidget::getDeviceItems() const
{
    QList<DeviceTreeItem *> result;
    eachDevice(TreeWidget::d_func(), [&result](DeviceTreeItem *row) { result.append(row); });
    return result;
}

QList<DeviceTreeItem *> DeviceTreeWidget::getCheckedDevice(bool includeOffline, bool includeUnbound) const
{
    QList<DeviceTreeItem *> result;
    const QList<TreeItem *> rows = getCheckedItems(false, false);
    for (TreeItem *row : rows) {
        auto *device = qobject_cast<DeviceTreeItem *>(row);
        if (!device) {
            qWarning() << "DeviceTreeWidget::getCheckedDevice: The widget contains a null item or a item not inherit "
                          "from DeviceTreeItem";
            continue;
        }
        // A row must pass both tests. With includeOffline true and includeUnbound false, an
        // offline row with bindStatus 1 is kept and an online one with bindStatus 0 is dropped.
        if ((includeOffline || device->isOnline()) && (includeUnbound || device->deviceInfo().bindStatus() == 1))
            result.append(device);
    }
    return result;
}

DeviceTreeItem *DeviceTreeWidget::currentDevice() const
{
    auto *row = qobject_cast<DeviceTreeItem *>(currentTreeItem());
    if (!row) {
        qWarning() << "DeviceTreeWidget::actDeleteCurrentItem: current device item is nullptr";
        return nullptr;
    }
    return row;
}

// Opens the dialog and sends the add request when it is confirmed. The dialog is accepted only on
// success, so after empty input or a failed request it is not closed from here.
void DeviceTreeWidget::actAddNewItem()
{
    auto *dialog = new AddDeviceDialog(this);
    dialog->setGroups(groupNames(), -1);
    QPointer<AddDeviceDialog> guard(dialog);
    if (!dialog->show(true, false, Widget::KeepExisting))
        return;
    connect(dialog, &Widget::confirmed, this, [guard] {
        if (!guard)
            return;
        const QString sn = guard->getSerialNumber();
        const QString pin = guard->getPIN();
        if (sn.isEmpty() || pin.isEmpty()) {
            MessageBox::warning(trDev("序列号或识别码为空，请重试"));
            return;
        }
        qDebug() << "isAdding: " << (g_adding ? "true" : "false");
        if (g_adding)
            return;
        g_adding = true;
        const QString name = guard->getDeviceName();
        DeviceManager::instance()->add(
            sn, pin, name,
            [guard](const QJsonObject &) {
                g_adding = false;
                // The dialog may have been closed meanwhile.
                if (guard)
                    guard->accept();
            },
            [](const QJsonObject &) { g_adding = false; });
    });
}

// Only sends the request. The row goes when the manager's deleted signal reaches removeDevice.
void DeviceTreeWidget::actDeleteCurrentItem()
{
    DeviceTreeItem *row = currentDevice();
    if (!row)
        return;
    DeviceManager::instance()->remove(row->getDeviceInfo()->deviceSn(), -1);
}

void DeviceTreeWidget::actRenameItem()
{
    DeviceTreeItem *row = currentDevice();
    if (!row)
        return;
    // Read before the prompt: the row may be replaced while it is open.
    const QString sn = row->getDeviceInfo()->deviceSn();
    const QString oldName = row->getDeviceInfo()->deviceName();
    const QString name = InputDialog::getText(this, trDev("修改设备名"), trDev("请输入新的设备名"));
    if (name.isEmpty() || name == oldName)
        return;
    DeviceManager::instance()->modifiy(sn, name, -1);
}

// Sends the group change of one device. True means that a request was sent, not that it succeeded.
// On false neither callback is handed on, so a caller must not wait for one.
bool DeviceTreeWidget::sendRegroup(const QString &sn, const QString &group, int id, const FunSuccessAct &success,
                                   const FunFailedAct &failed)
{
    if (group.isEmpty()) {
        // "未分组": the device leaves its group.
        DeviceManager::instance()->modifiy(sn, QString(), 0, success, failed);
        return true;
    }
    if (id < 1) {
        qWarning().noquote() << "DeviceTreeWidget: the group" << group << "is not known to the cloud, nothing sent";
        return false;
    }
    DeviceManager::instance()->regroup({sn}, id, success, failed);
    return true;
}

void DeviceTreeWidget::actReGroupItem()
{
    DeviceTreeItem *row = currentDevice();
    if (!row)
        return;
    const QString sn = row->getDeviceInfo()->deviceSn();
    QStringList choices = groupNames();
    choices.removeOne(row->groupName());
    const QString answer =
        InputDialog::getItem(this, trDev("更改分组"), trDev("请选择新的分组"), choices, 0, true);
    if (answer.isEmpty())
        return;
    // The answer is checked against the names as they are now, since the groups may have changed
    // while the prompt was open.
    if (!groupNames().contains(answer)) {
        MessageBox::error(trDev("分组列表中为找到分组“%1”").arg(answer));
        return;
    }
    const int id = d_func()->groups->groupID(answer, true);
    sendRegroup(sn, answer, id, FunSuccessAct(), FunFailedAct());
}

// Asks for the new group only; the tree shows it when groupAdded arrives from d->groups. Removing
// and renaming a group work the same way through their own signals.
void DeviceTreeWidget::actAddNewGroup()
{
    const QString name = InputDialog::getText(this, trDev("添加分组"), trDev("请输入新的分组名"));
    if (name.isEmpty())
        return;
    if (groupNames().contains(name)) {
        MessageBox::warning(trDev("不能使用已有分组名添加分组"), this);
        return;
    }
    d_func()->groups->addGroup(name, FunSuccessAct(), FunFailedAct());
}

void DeviceTreeWidget::actDeleteCurrentGroup()
{
    TreeGroupItem *g = currentGroup();
    if (!g)
        return;
    d_func()->groups->removeGroup(g->groupName(), FunSuccessAct(), FunFailedAct());
}

void DeviceTreeWidget::actRenameCurrentGroup()
{
    TreeGroupItem *g = currentGroup();
    if (!g)
        return;
    // Copied before the prompt, so that g is not needed afterwards, when the group may no longer
    // exist.
    const QString old = g->groupName();
    const QString name = InputDialog::getText(this, trDev("修改分组"), trDev("请输入修改后的分组名"));
    if (name.isEmpty() || name == old)
        return;
    if (groupNames().contains(name)) {
        MessageBox::warning(trDev("不能使用已有分组名重命名"), this);
        return;
    }
    d_func()->groups->renameGroup(old, name, FunSuccessAct(), FunFailedAct());
}

// Gathers the serial numbers first and sends them in a single call, so no row is used once the
// removal has begun.
void DeviceTreeWidget::actDeleteChecked()
{
    QStringList sns;
    const QList<TreeItem *> rows = getCheckedItems(false, false);
    for (TreeItem *row : rows) {
        auto *device = qobject_cast<DeviceTreeItem *>(row);
        if (!device) {
            qWarning() << "DeviceTreeWidget::actDeleteChecked: The checked item contains a item is not a device item";
            continue;
        }
        sns.append(device->getDeviceInfo()->deviceSn());
    }
    DeviceManager::instance()->remove(sns);
}

// Works out the group and the index for a drop at point. An index of -1 names no position: it is
// given for empty space and for a drop on a group's own row.
void DeviceTreeWidget::dropTarget(TreeItem *item, const QPoint &point, QString *groupOut, int *indexOut) const
{
    QTreeWidgetItem *target = itemAt(point);
    const QRect rect = target ? visualItemRect(target) : QRect();
    // The lower half of a row means after it. For a row with top 40 and height 20, bottom is 59
    // and the middle 49, so y 50 is after; at child index 2 that gives 3.
    const bool after = target && point.y() > (rect.top() + rect.bottom()) / 2;
    // A target inside a group (the ungrouped one included) names that group;
    // otherwise the row keeps its own.
    QTreeWidgetItem *top = target;
    while (top && top->parent())
        top = top->parent();
    QString name = (top && isGroup(top)) ? groupNameOf(top) : (item ? item->groupName() : QString());
    int index = -1;
    if (!target || !target->parent()) {
        if (target && isGroup(target))
            index = -1;
        else if (target)
            index = indexOfTopLevelItem(target) + (after ? 1 : 0);
    } else {
        index = target->parent()->indexOfChild(target) + (after ? 1 : 0);
    }
    *groupOut = name;
    *indexOut = index;
}

// Hands on the key instead of the row, because moveDevice may wait for the group id and the row
// may be replaced meanwhile.
void DeviceTreeWidget::dropItem(TreeItem *item, QDropEvent *event)
{
    if (!item || !event)
        return;
    QString name;
    int index = -1;
    dropTarget(item, event->pos(), &name, &index);
    moveDevice(item->key(), name, index);
}

// Within its group a row is moved at once and nothing is sent. A change of group is sent first and
// the row moves only on success, so a failed or unsent request leaves it where it was.
void DeviceTreeWidget::moveDevice(const QString &key, const QString &group, int index)
{
    TreeItem *row = findItem(key);
    if (!row)
        return;
    if (group == row->groupName()) {
        addItem(row, group, index);
        return;
    }
    // The group id is fetched again first (a nested wait): only the key is kept.
    const int id = group.isEmpty() ? 0 : d_func()->groups->groupID(group, true);
    QPointer<DeviceTreeWidget> self(this);
    sendRegroup(key, group, id,
                [self, key, group, index](const QJsonObject &) {
                    if (!self)
                        return;
                    // Looked up again by key, as a sort may have replaced the row before the
                    // answer came.
                    TreeItem *moved = self->findItem(key);
                    if (!moved)
                        return;
                    // The busy state is put back as it was found, so that an operation already
                    // under way isn't marked finished by this move.
                    const bool wasBusy = self->isBusy();
                    self->setBusy(true);
                    self->addItem(moved, group, index);
                    if (!wasBusy)
                        self->setBusy(false);
                },
                FunFailedAct());
}
