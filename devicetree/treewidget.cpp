/*
 * Runs a tree view of row objects, either sorted into named groups or flat, and keeps the
 * bookkeeping that ties those objects to the view's items. A row enters through addItem, which
 * finds or creates its group, places it by the current mode and registers it under its view item;
 * lookups, checking and searching then work from that registry and the group map. Removal takes
 * the opposite path, and deletion is put off while an open menu or a modal loop may still be using
 * the row. Signals from the model and header mark which rows must be placed again. The group map
 * and the group mode flag must be up to date before rows are placed, since placement reads both.
 */
#include "devicetree/treewidget.h"
#include "devicetree/treewidget_p.h"

#include "core/applicationconfigmanager.h"
#include "core/naturalorder.h"
#include "devicetree/devicetreeitem.h"
#include "devicetree/deviceitemfactory.h"
#include "devicetree/localnetfile.h"
#include "devicetree/treegroupitem.h"
#include "devicetree/treeitem_p.h"
#include "devicetree/treewidgetoperator.h"
#include "widgets/kit/inputdialog.h"
#include "widgets/kit/messagebox.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QThread>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QVector>

#include <algorithm>
#include <functional>
#include <typeinfo>

const char *const TreeWidget::kMimeType = "Velmora/Ostrel/treeItemData";

namespace {

// The view's own delegate, but the row widgets it lets go (rows taken out)
// are deleted a batch a turn, as the rows let theirs go.
class RowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The stock delegate would call deleteLater() for each editor, so a big removal would free all
    // of them in one turn of the event loop.
    void destroyEditor(QWidget *editor, const QModelIndex &) const override { retireRowWidget(editor); }
};

// Looks the text up under the "TreeWidget" context at the time of the call, so calling again after
// a language change gives the new wording.
QString trTree(const char *text)
{
    return QCoreApplication::translate("TreeWidget", text);
}

} // namespace

TreeWidgetPrivate::TreeWidgetPrivate(TreeWidget *owner) : q(owner), registry(owner), treeId(TreeItemPrivate::nextId()) {}

TreeWidgetPrivate::~TreeWidgetPrivate() = default;

// The deleter gets the loop level at which the tree was blocked, or -1 when it is not blocked.
void TreeWidgetPrivate::retire(TreeItem *row)
{
    DeferredDeleter::instance()->retire(row, DeferredDeleter::kRowCost, blocked ? blockedLevel : -1);
}

// True while a loop nested inside the blocked one is running. If the tree was blocked at level 1
// and a dialog's exec() raises the level to 2, then 2 > 1 and rows must stay alive; back at level
// 1 it is false again.
bool TreeWidgetPrivate::inModalLoop() const
{
    return blocked && QThread::currentThread()->loopLevel() > blockedLevel;
}

// Holds nest. The first one creates the deleter's hold and later ones just raise the count, so
// every hold() needs its own release().
void TreeWidgetPrivate::hold()
{
    if (holds++ == 0)
        deleteHold.reset(new DeferredDeleter::Hold);
}

// With two holds, the first release() lowers the count to 1 and returns; the second reaches 0 and
// goes on. A call without a matching hold() stops at the first test, so the count cannot go below
// zero.
void TreeWidgetPrivate::release()
{
    if (holds <= 0 || --holds > 0)
        return;
    // The deleter is let go before the tree is told, so holdReleased() runs with the tree's own
    // hold already gone.
    deleteHold.reset();
    q->holdReleased();
}

// This name and the three after it are the categories handed to addActions. They do not pass
// through trTree, so they stay the same in every language, unlike the action texts.
QString TreeWidget::groupOperationsName()
{
    return QStringLiteral("组操作");
}

QString TreeWidget::itemOperationsName()
{
    return QStringLiteral("项操作");
}

QString TreeWidget::batchOperationsName()
{
    return QStringLiteral("批量操作");
}

QString TreeWidget::commonOperationsName()
{
    return QStringLiteral("公有操作");
}

// Needs all eight actions to exist already. It sets nothing but texts, so it can be run again at
// any time.
void TreeWidgetPrivate::setActionTexts()
{
    actAddGroup->setText(trTree("添加分组"));
    actRenameGroup->setText(trTree("重命名"));
    actDeleteGroup->setText(trTree("删除分组"));
    actAddItem->setText(trTree("添加项"));
    actDeleteItem->setText(trTree("删除项"));
    actRenameItem->setText(trTree("重命名"));
    actChangeGroup->setText(trTree("更改分组"));
    actDeleteChecked->setText(trTree("删除选中项"));
}

TreeWidget::TreeWidget(QWidget *parent) : TreeWidget(*new TreeWidgetPrivate(this), parent) {}

// Lets a subclass pass in its own private object. The tree takes that object over, and q is set
// before setUp() because the code run from there may go back through it.
TreeWidget::TreeWidget(TreeWidgetPrivate &dd, QWidget *parent) : QTreeWidget(parent), d(&dd)
{
    d->q = this;
    setUp();
}

void TreeWidget::setUp()
{
    // A view does not own its delegate; the parent passed here is what deletes it.
    setItemDelegate(new RowDelegate(this));
    for (QAction **action : {&d->actAddGroup, &d->actRenameGroup, &d->actDeleteGroup, &d->actAddItem,
                             &d->actDeleteItem, &d->actRenameItem, &d->actChangeGroup, &d->actDeleteChecked})
        *action = new QAction(this);
    d->setActionTexts();
    d->actChangeGroup->setVisible(d->groupable);
    // Connected before enableGroup() is called further down, so that a mode change made there
    // already reaches the action.
    connect(this, &TreeWidget::groupableChanged, d->actChangeGroup, &QAction::setVisible);
    addActions({d->actAddGroup, d->actRenameGroup, d->actDeleteGroup}, groupOperationsName());
    addActions({d->actAddItem, d->actDeleteItem, d->actRenameItem, d->actChangeGroup}, itemOperationsName());
    addActions({d->actDeleteChecked}, batchOperationsName());
    // The same two action objects appear here and in their own categories, so hiding or renaming
    // one takes effect in both places.
    addActions({d->actAddItem, d->actAddGroup}, commonOperationsName());
    connect(this, &TreeWidget::groupableChanged, d->actAddGroup, &QAction::setVisible);
    if (ApplicationConfigManager::instance()->isOfflineMode()) {
        d->actAddItem->setVisible(false);
        d->actRenameItem->setVisible(false);
    }
    // Returns at once if the mode is already off; otherwise it runs the whole switch, including
    // groupableChanged, with no rows in the tree yet.
    enableGroup(false);
    enableCheckMode(false);
    setHeaderHidden(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(d->actAddGroup, &QAction::triggered, this, [this] { actAddNewGroup(); });
    connect(d->actRenameGroup, &QAction::triggered, this, [this] { actRenameCurrentGroup(); });
    connect(d->actDeleteGroup, &QAction::triggered, this, [this] { actDeleteCurrentGroup(); });
    connect(d->actAddItem, &QAction::triggered, this, [this] { actAddNewItem(); });
    connect(d->actDeleteItem, &QAction::triggered, this, [this] { actDeleteCurrentItem(); });
    connect(d->actRenameItem, &QAction::triggered, this, [this] { actRenameItem(); });
    connect(d->actChangeGroup, &QAction::triggered, this, [this] { actReGroupItem(); });
    connect(d->actDeleteChecked, &QAction::triggered, this, [this] { actDeleteChecked(); });
    setOperatorDelegate(new TreeWidgetOperator(this));
    // The view emits customContextMenuRequested under this policy alone; without it showMenu would
    // not be called.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &TreeWidget::showMenu);
    setColumnCount(1); // with no column, hidden rows would not hide and shown trees would show no rows
    header()->setDefaultAlignment(Qt::AlignCenter);
    // What may move rows other than an append: every row is placed again.
    const auto placeAll = [this] { d->placeAll = true; };
    QAbstractItemModel *rows = model();
    connect(rows, &QAbstractItemModel::layoutChanged, this, placeAll);
    connect(rows, &QAbstractItemModel::modelReset, this, placeAll);
    connect(rows, &QAbstractItemModel::rowsMoved, this, placeAll);
    connect(rows, &QAbstractItemModel::columnsInserted, this, placeAll);
    connect(rows, &QAbstractItemModel::columnsRemoved, this, placeAll);
    // A counter that moves whenever rows come, go or change place. The group methods raise it by
    // hand too, because a change to the group map alone sends no model signal.
    const auto reshaped = [this] { ++d->shapeEpoch; };
    connect(rows, &QAbstractItemModel::rowsInserted, this, reshaped);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, reshaped);
    connect(rows, &QAbstractItemModel::rowsMoved, this, reshaped);
    connect(rows, &QAbstractItemModel::layoutChanged, this, reshaped);
    connect(rows, &QAbstractItemModel::modelReset, this, reshaped);
    // The model deletes its items between this and the reset.
    connect(rows, &QAbstractItemModel::modelAboutToBeReset, this, [this] { d->aboutToReset(); });
    // A row at the end of the view, or one not placed yet (all rows after it
    // are new too), shows its rows after all placed ones.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        QTreeWidgetItem *item = itemFromIndex(index);
        // (While the view's layout waits, a row it laid out is placed again
        // with all others.)
        if (item && (d->newItems.contains(item) || (!d->layoutBehind && d->endsView(item))))
            d->newItems.insert(item);
        else
            d->placeAll = true;
    });
    // Collapsing moves up whatever is below the row, so appending new rows is not enough here.
    connect(this, &QTreeView::collapsed, this, placeAll);
    connect(header(), &QHeaderView::sectionResized, this, placeAll);
    connect(header(), &QHeaderView::sectionMoved, this, placeAll);
    // A plain row's key is its first column's text.
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *, int column) {
        if (column == 0)
            d->registry.noteKeyChanged();
    });
    // Sorts ascending on every click; a second click on the same column does not reverse the
    // order.
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) { sortByColumn(column, Qt::AscendingOrder); });
}

TreeWidget::~TreeWidget()
{
    // The rows hear of no current-item change from a dying view (the items
    // go first), and the focus leaves the rows without passing to the view:
    // hiding a focused row widget would move it there, and the view would
    // make some item current.
    disconnect(this, &QTreeWidget::currentItemChanged, nullptr, nullptr);
    if (QWidget *focus = QApplication::focusWidget())
        if (isAncestorOf(focus))
            focus->clearFocus();
    // The model and the header outlive this part of the tree.
    disconnect(model(), nullptr, this, nullptr);
    // Without this, the slots connected in setUp() could run on a tree whose private data is
    // already gone.
    disconnect(header(), nullptr, this, nullptr);
    // Rows and groups go now, while the view still exists.
    const QList<TreeGroupItem *> groups = d->groupsMap.values();
    // The list above keeps the pointers while the map is emptied, so nothing called during the
    // deletions can look up a group that is half destroyed.
    d->groupsMap.clear();
    const QList<TreeItem *> rows = d->registry.takeAll();
    for (TreeGroupItem *g : groups) {
        if (!g)
            continue;
        // Otherwise the group's destroyed signal would call back into removeGroupFromMap in the
        // middle of this teardown.
        disconnect(g, nullptr, this, nullptr);
        const QList<TreeItem *> children = g->childItems();
        for (TreeItem *child : children)
            disconnect(child, nullptr, this, nullptr);
    }
    for (TreeItem *row : rows)
        if (row)
            disconnect(row, nullptr, this, nullptr);
    // All items leave the view at once (their rows still own them): one by
    // one, each would walk the item widgets of all the others.
    invisibleRootItem()->takeChildren();
    // Guarded pointers, because deleting one row may delete others in the list; those entries turn
    // null and are skipped instead of being deleted twice.
    QList<QPointer<TreeItem>> all;
    for (TreeItem *row : rows)
        all.append(row);
    for (TreeGroupItem *g : groups)
        all.append(g);
    for (const QPointer<TreeItem> &row : qAsConst(all)) {
        // A group's deletion deletes its children.
        if (row && !row->parentItem())
            delete row.data();
    }
    // Picks up rows that were passed over for having a parent but did not go with it.
    for (const QPointer<TreeItem> &row : qAsConst(all))
        if (row)
            delete row.data();
    // (Replaced rows not deleted yet still go from the deferred deleter.)
    d->dropSpares();
}

// Rows.

void TreeWidget::detachItem(TreeItem *item)
{
    // Takes the row out of its group, or out of the top level when it has no parent. The row
    // object and its item both survive, and the registry is left alone, so callers unregister the
    // row themselves.
    QTreeWidgetItem *treeItem = item->treeWidgetItem();
    if (TreeItem *parent = item->parentItem()) {
        parent->removeChild(item);
    } else if (treeItem && treeItem->treeWidget() == this) {
        const int index = indexOfTopLevelItem(treeItem);
        if (index >= 0)
            takeTopLevelItem(index);
    }
}

// Returns the row that is now in the tree, which may not be the one passed in, so callers must go
// on with the result. Null means that the item was null or its group could not be made.
TreeItem *TreeWidget::addItem(TreeItem *item, const QString &group, int index)
{
    if (!item)
        return nullptr;
    // True for a row this tree already holds. Such a row is replaced by a clone; the clone is not
    // registered yet, so the call below goes one level deep and no further.
    if (item->treeWidgetItem() && d->itemsMap.value(item->treeWidgetItem(), nullptr) == item) {
        TreeItem *copy = DeviceItemFactory::clone(item, true);
        if (copy) {
            TreeItem *placed = addItem(copy, group, index);
            // The old row is unbound only after the copy has its place, and before it is removed
            // and queued for deletion.
            item->unbindAll();
            removeItem(item, true);
            return placed;
        }
        // No row kind for its type: the row is placed again as it is.
        d->registry.remove(item);
        detachItem(item);
    }
    // The group is made in flat mode as well. It stays hidden there, but the row still takes its
    // name, so the row's group is known when the mode changes.
    TreeGroupItem *groupItem = addGroup(group);
    if (!groupItem) {
        qWarning() << "DeviceTreeWidget::addDevice: Group item is null";
        return nullptr;
    }
    if (!groupItem->treeWidgetItem()) {
        qWarning() << "DeviceTreeWidget::addDevice: Group tree item is null";
        return nullptr;
    }
    if (d->groupable) {
        groupItem->addChild(item, index);
        // A visible row brings its group into view; a hidden row leaves the group's visibility as
        // it was.
        if (item->isVisible())
            groupItem->setVisible(true);
    } else {
        item->addToTreeWidget(this, index);
        groupItem->setVisible(false);
    }
    item->setCheckable(d->checkMode);
    item->setGroupName(groupItem->groupName());
    // Comes last because the registry is keyed by the view item, which the row may not have until
    // it has been placed.
    if (QTreeWidgetItem *treeItem = item->treeWidgetItem())
        d->registry.add(item, treeItem);
    return item;
}

// Hands back the result of the last addItem call alone: null for an empty list, and a failure
// earlier in the list shows up only as a logged warning.
TreeItem *TreeWidget::addItems(const QList<TreeItem *> &items, const QString &group)
{
    TreeItem *last = nullptr;
    for (TreeItem *item : items)
        last = addItem(item, group, -1);
    return last;
}

// Without deleteItem the row is just unregistered and stays where it is in the view. An
// unregistered row gives false, so a second call for the same row does nothing.
bool TreeWidget::removeItem(TreeItem *item, bool deleteItem)
{
    if (!item)
        return false;
    if (!d->registry.remove(item))
        return false;
    if (deleteItem) {
        // Read before the row is detached, since the link to the parent is gone afterwards and the
        // group still has to be updated for its loss.
        TreeItem *parent = item->parentItem();
        detachItem(item);
        if (auto *groupItem = qobject_cast<TreeGroupItem *>(parent))
            groupItem->updateItem();
        // Under an open menu (its actions may be the row's) or a modal
        // dialog's loop, the deferred deleter keeps it until that ends.
        if (d->retiring || isHeld())
            d->retire(item);
        else
            item->deleteLater();
    }
    return true;
}

QList<TreeItem *> TreeWidget::getItems() const
{
    // The order is that of the map, which is keyed by item pointers, not the order seen in the
    // view.
    return d->itemsMap.values();
}

// Where two rows share a key, the one met first in the map is kept and the other is left out with
// a warning, so the result can be smaller than itemCount().
QHash<QString, TreeItem *> TreeWidget::getItemMap() const
{
    QHash<QString, TreeItem *> map;
    for (TreeItem *item : qAsConst(d->itemsMap)) {
        if (!item) {
            qWarning() << "TreeWidget::getItemMap: The treewidget contains a null item";
            continue;
        }
        const QString key = item->key();
        if (map.contains(key)) {
            qWarning() << "TreeWidget::getItemMap: The treewidget contains a repeated item" << key << ":"
                       << map.value(key) << "," << item;
            continue;
        }
        map.insert(key, item);
    }
    return map;
}

TreeItem *TreeWidget::findItem(const QString &key) const
{
    return d->registry.find(key);
}

// A negative index counts from the end: with 5 rows, -1 becomes 4, while -6 becomes -1 and gives
// null.
TreeItem *TreeWidget::getItem(int index) const
{
    if (index < 0)
        index += itemCount();
    if (index < 0)
        return nullptr;
    if (d->groupable) {
        int n = 0;
        for (int i = 0; i < topLevelItemCount(); ++i) {
            QTreeWidgetItem *top = topLevelItem(i);
            if (!isGroup(top))
                continue;
            // n is the number of rows in the groups before this one. With groups of 2 and 3 rows,
            // index 3 fails 3 < 2, n becomes 2, then 3 < 5 holds and child 3 - 2 = 1 of the second
            // group is taken.
            if (index < n + top->childCount())
                return d->itemsMap.value(top->child(index - n), nullptr);
            n += top->childCount();
        }
    } else {
        // Hidden group items still sit at the top level in flat mode and are subtracted: 7
        // top-level items with 2 groups leave 0 to 4 as valid indexes.
        if (index >= topLevelItemCount() - d->groupsMap.size()) {
            qWarning() << "TreeWidget::getItem: Index is out of range" << index << " " << topLevelItemCount();
            return nullptr;
        }
        int n = 0;
        for (int i = 0; i < topLevelItemCount(); ++i) {
            TreeItem *row = d->itemsMap.value(topLevelItem(i), nullptr);
            if (!row)
                continue;
            if (n == index)
                return row;
            ++n;
        }
    }
    qWarning() << "TreeWidget::getItem: Surprising you reach a mysterious place." << index;
    return nullptr;
}

int TreeWidget::itemCount() const
{
    return d->itemsMap.size();
}

TreeItem *TreeWidget::currentTreeItem() const
{
    // Groups are not in this map, so the result is null when a group is current, as it is when
    // nothing is.
    return d->itemsMap.value(currentItem(), nullptr);
}

// In group mode the index is the place within the row's group, and groupOut receives that group.
// In flat mode it is the top-level index, which counts hidden group items too, and groupOut is
// left untouched.
int TreeWidget::indexOfItem(TreeItem *item, TreeGroupItem **groupOut) const
{
    if (!item || !item->treeWidgetItem())
        return -1;
    if (!d->groupable)
        return indexOfTopLevelItem(item->treeWidgetItem());
    TreeGroupItem *g = d->groupsMap.value(item->groupName(), nullptr);
    if (groupOut)
        *groupOut = g;
    if (!g || !g->treeWidgetItem())
        return -1;
    return g->treeWidgetItem()->indexOfChild(item->treeWidgetItem());
}

// Climbs to the top-level item and then searches the groups for its owner, so it works for a
// group's own item as well as for rows inside it. A row outside any group gives an empty string.
QString TreeWidget::groupNameOf(QTreeWidgetItem *item) const
{
    if (!item)
        return QString();
    while (item->parent())
        item = item->parent();
    for (auto it = d->groupsMap.constBegin(); it != d->groupsMap.constEnd(); ++it)
        if (it.value() && it.value()->treeWidgetItem() == item)
            return it.key();
    return QString();
}

QString TreeWidget::groupNameOf(const TreeItem *item) const
{
    return item ? groupNameOf(item->treeWidgetItem()) : QString();
}

QString TreeWidget::groupName(QTreeWidgetItem *item) const
{
    if (!item)
        return QString();
    QTreeWidgetItem *top = item;
    while (top->parent())
        top = top->parent();
    if (!isGroup(top)) {
        qWarning() << "DeviceTreeWidget::groupName: item is not a group item";
        return QString();
    }
    return groupNameOf(top);
}

TreeGroupItem *TreeWidget::currentGroup() const
{
    QTreeWidgetItem *current = currentItem();
    if (!current)
        return nullptr;
    QTreeWidgetItem *top = current;
    while (top->parent())
        top = top->parent();
    if (!isGroup(top)) {
        // Called just for the warning it logs; its result is not used.
        groupName(current);
        return nullptr;
    }
    return d->groupsMap.value(groupNameOf(top), nullptr);
}

TreeGroupItem *TreeWidget::group(const QString &name) const
{
    return d->groupsMap.value(name, nullptr);
}

QStringList TreeWidget::groupNames() const
{
    return d->groupsMap.keys();
}

bool TreeWidget::isGroup(QTreeWidgetItem *item) const
{
    if (!item)
        return false;
    for (TreeGroupItem *g : qAsConst(d->groupsMap))
        if (g && g->treeWidgetItem() == item)
            return true;
    return false;
}

bool TreeWidget::isGroupable() const
{
    return d->groupable;
}

QList<TreeItem *> TreeWidget::getCheckedItems(bool includeUncheckable, bool includeHidden) const
{
    QList<TreeItem *> result;
    if (!d->checkMode)
        return result;
    for (TreeItem *item : qAsConst(d->itemsMap)) {
        if (!item || !item->isChecked())
            continue;
        if (!includeUncheckable && !item->isCheckable())
            continue;
        if (!includeHidden && !item->isVisible())
            continue;
        result.append(item);
    }
    return result;
}

// In check mode these are the checked rows that are checkable and visible. Otherwise the list has
// exactly one entry, which is null when no row is current, so callers must test it.
QList<TreeItem *> TreeWidget::operationItems() const
{
    if (d->checkMode)
        return getCheckedItems(false, false);
    return {currentTreeItem()};
}

bool TreeWidget::isCheckMode() const
{
    return d->checkMode;
}

bool TreeWidget::isBusy() const
{
    return d->busy;
}

// While this is true, removed rows go to the deferred deleter instead of deleteLater().
bool TreeWidget::isHeld() const
{
    return d->holds > 0 || d->inModalLoop();
}

void TreeWidget::holdReleased() {}

void TreeWidget::setBusy(bool busy)
{
    if (d->busy == busy)
        return;
    d->busy = busy;
    emit beBusy(busy);
}

// A null delegate is refused and the earlier one stays in place.
void TreeWidget::setOperatorDelegate(TreeWidgetOperator *delegate)
{
    if (!delegate) {
        qWarning() << "DeviceTreeWidget::setOperatorDelegate: Unable to set a null DeviceTreeWidgetOperator";
        return;
    }
    d->operatorDelegate.reset(delegate);
}

TreeWidgetOperator *TreeWidget::operatorDelegate() const
{
    return d->operatorDelegate.get();
}

// Groups.

bool TreeWidget::addGroup(TreeGroupItem *groupItem)
{
    if (!groupItem) {
        qWarning() << "DeviceTreeWidget::addGroup: Unable to add a null group item";
        return false;
    }
    const QString name = groupItem->groupName();
    // Names are unique. On false the tree has not taken the group, and the caller still has to
    // delete it.
    if (d->groupsMap.contains(name)) {
        qWarning().noquote() << QStringLiteral("DeviceTreeWidget::addGroup: The group \"%1\" has already exist in treeWidget")
                                    .arg(name);
        return false;
    }
    d->groupsMap.insert(name, groupItem);
    ++d->shapeEpoch;
    groupItem->addToTreeWidget(this, -1);
    groupItem->setCheckable(d->checkMode);
    groupItem->setVisible(d->groupable);
    // Keeps the map free of dangling pointers if the group is deleted from elsewhere.
    connect(groupItem, &QObject::destroyed, this, &TreeWidget::removeGroupFromMap, Qt::UniqueConnection);
    return true;
}

// Finds or creates. A name that is in the map with a null group gives null: the lookup finds
// nothing, the other overload refuses the taken name, and the new group is deleted again.
TreeGroupItem *TreeWidget::addGroup(const QString &name)
{
    if (TreeGroupItem *existing = d->groupsMap.value(name, nullptr))
        return existing;
    auto *groupItem = new TreeGroupItem;
    groupItem->setGroupName(name);
    if (!addGroup(groupItem)) {
        delete groupItem;
        return nullptr;
    }
    return groupItem;
}

// Both names are checked before anything changes, so a false result leaves the groups and rows as
// they were. Renaming a group to its present name fails, because that name is taken.
bool TreeWidget::renameGroup(const QString &oldName, const QString &newName)
{
    if (!d->groupsMap.contains(oldName)) {
        qWarning() << "DeviceTreeWidget::renameGroup: The group" << oldName << "is not exist";
        return false;
    }
    if (d->groupsMap.contains(newName)) {
        qWarning() << "DeviceTreeWidget::renameGroup: The target name" << newName << "already exist";
        return false;
    }
    if (newName.isEmpty()) {
        qWarning() << "DeviceTreeWidget::renameGroup: The target name "
                   << "can't be empty";
        return false;
    }
    TreeGroupItem *groupItem = d->groupsMap.value(oldName);
    if (!groupItem) {
        qWarning() << "DeviceTreeWidget::renameGroup: Attempt to renamea group whoes tree item is null";
        return false;
    }
    groupItem->setGroupName(newName);
    // Rows outside group mode are no children; they follow the group too.
    for (TreeItem *item : qAsConst(d->itemsMap))
        if (item && item->groupName() == oldName)
            item->setGroupName(newName);
    d->groupsMap.remove(oldName);
    d->groupsMap.insert(newName, groupItem);
    ++d->shapeEpoch;
    return true;
}

// Without deleteItems the group and its rows leave the tree but stay alive, and whoever holds them
// must delete them.
bool TreeWidget::removeGroup(const QString &name, bool deleteItems)
{
    TreeGroupItem *groupItem = d->groupsMap.value(name, nullptr);
    if (!d->groupsMap.contains(name))
        return false;
    d->groupsMap.remove(name);
    ++d->shapeEpoch;
    if (!groupItem)
        return true;
    disconnect(groupItem, &QObject::destroyed, this, &TreeWidget::removeGroupFromMap);
    const QList<TreeItem *> children = groupItem->childItems();
    // Unregisters the rows but leaves them as children of the group, so they go wherever it goes,
    // its deletion included.
    for (TreeItem *child : children)
        removeItem(child, false);
    if (QTreeWidgetItem *treeItem = groupItem->treeWidgetItem()) {
        const int index = indexOfTopLevelItem(treeItem);
        if (index >= 0)
            takeTopLevelItem(index);
    }
    // Its rows with it; kept as a removed row is while the tree is held.
    if (deleteItems && isHeld())
        d->retire(groupItem);
    else if (deleteItems)
        groupItem->deleteLater();
    return true;
}

bool TreeWidget::removeItemFromMap(QObject *object)
{
    d->registry.forget(object);
    return true;
}

bool TreeWidget::removeGroupFromMap(QObject *object)
{
    if (!object)
        return false;
    for (auto it = d->groupsMap.begin(); it != d->groupsMap.end(); ++it) {
        // Compares addresses and nothing more: when destroyed is emitted, the group part of the
        // object is already gone and must not be used.
        if (static_cast<QObject *>(it.value()) == object) {
            d->groupsMap.erase(it);
            ++d->shapeEpoch;
            break;
        }
    }
    return true;
}

// Modes.

void TreeWidget::enableGroup(bool enable)
{
    if (d->groupable == enable)
        return;
    // Switching places every row again, so a second switch must not start while one is running.
    if (d->busy) {
        qWarning() << "TreeWidget::enableGroup: The widget is busy, can't enableGroup";
        return;
    }
    setBusy(true);
    setUpdatesEnabled(false);
    // Set before the rows are added again, because addItem chooses between group and top level by
    // this flag.
    d->groupable = enable;
    QList<TreeItem *> rows = d->itemsMap.values();
    // Orders rows by their first sort key. A row without keys comes after those that have one, and
    // two rows without keys count as equal, which keeps the ordering consistent for std::sort.
    std::sort(rows.begin(), rows.end(), [](TreeItem *a, TreeItem *b) {
        const QStringList ka = a ? a->sortKeys() : QStringList();
        const QStringList kb = b ? b->sortKeys() : QStringList();
        if (ka.isEmpty() || kb.isEmpty())
            return !ka.isEmpty() && kb.isEmpty();
        return naturalCompare(ka.first(), kb.first()) == 2;
    });
    readdItems(rows);
    const QList<TreeGroupItem *> groups = d->groupsMap.values();
    for (TreeGroupItem *g : groups) {
        if (!g)
            continue;
        g->setVisible(enable);
        g->setRefreshEnabled(true);
    }
    setUpdatesEnabled(true);
    setBusy(false);
    // Sent after the busy state has ended, so a listener may switch the mode again.
    emit groupableChanged(enable);
}

void TreeWidget::enableCheckMode(bool enable)
{
    if (d->checkMode == enable)
        return;
    // Rows and groups added later pick the mode up from this flag; the loops below bring the
    // present ones in line.
    d->checkMode = enable;
    for (TreeGroupItem *g : qAsConst(d->groupsMap))
        if (g)
            g->setCheckable(enable);
    for (TreeItem *item : qAsConst(d->itemsMap))
        if (item)
            item->setCheckable(enable);
    emit checkableChanged(enable);
}

// Mode 1 checks, 0 unchecks and 2 inverts each row. Hidden rows are included.
void TreeWidgetPrivate::setAllChecked(int mode)
{
    // Each row once; each group recounts once at the end, not per row.
    const QVector<TreeItem *> rows = registry.rowList();
    const QList<TreeGroupItem *> groups = groupsMap.values();
    QList<QPointer<TreeGroupItem>> deferred;
    deferred.reserve(groups.size());
    for (TreeGroupItem *group : groups) {
        // A group whose count is already deferred is left to whoever deferred it; ending that here
        // would make it recount too early.
        if (group && !group->isCheckCountDeferred()) {
            group->setCheckCountDeferred(true);
            deferred.append(group);
        }
    }
    for (TreeItem *item : rows) {
        if (item)
            item->setChecked(mode == 2 ? !item->isChecked() : mode == 1);
    }
    for (const QPointer<TreeGroupItem> &group : qAsConst(deferred)) {
        if (group)
            group->setCheckCountDeferred(false);
    }
}

// Works on the rows' check state, not on the view's own selection as the base class method does.
void TreeWidget::selectAll()
{
    d->setAllChecked(1);
}

void TreeWidget::deselectAll()
{
    d->setAllChecked(0);
}

void TreeWidget::toggleAll()
{
    d->setAllChecked(2);
}

void TreeWidget::search(const QString &text)
{
    // By index: rows added meanwhile only lengthen the list.
    const QVector<TreeItem *> &rows = d->registry.rowList();
    for (int i = 0; i < rows.size(); ++i)
        if (TreeItem *item = rows.at(i))
            item->setVisible(item->contains(text, Qt::CaseInsensitive));
    // Groups are updated once, after the visibility of all rows is settled.
    for (TreeGroupItem *g : qAsConst(d->groupsMap))
        if (g)
            g->updateItem();
}

// With deleteItems false the row objects survive but are no longer known to the tree.
void TreeWidget::clear(bool deleteItems)
{
    // The view would lay out and place the rows left after each one taken
    // out: the rows left are placed once, at the end.
    const bool was = d->clearing;
    d->clearing = true;
    d->takeRowsOut(deleteItems);
    // The base clear() announces a model reset, which leads to aboutToReset(); the clearing flag
    // keeps that from taking the rows out a second time.
    if (!deleteItems)
        QTreeWidget::clear();
    // The old value goes back in, so a clear inside another clear leaves the final placing to the
    // outer one.
    d->clearing = was;
    if (!was)
        updateEditorGeometries();
}

void TreeWidgetPrivate::takeRowsOut(bool deleteRows)
{
    // A copy of the names, because removeGroup edits the map. Groups go first: their rows are
    // unregistered with them, and the loop after this one is left with the rows outside groups.
    const QStringList names = groupsMap.keys();
    for (const QString &name : names)
        q->removeGroup(name, deleteRows);
    const QList<TreeItem *> rows = itemsMap.values();
    for (TreeItem *row : rows)
        q->removeItem(row, deleteRows);
    if (deleteRows)
        return;
    // The rows kept keep their items (QTreeWidget::clear deletes every item
    // in the tree); other items go as it would delete them.
    const QList<QTreeWidgetItem *> left = q->invisibleRootItem()->takeChildren();
    for (QTreeWidgetItem *item : left) {
        // An item that still belongs to a row is owned by it and must not be deleted here.
        const TreeRowItem *rowItem = TreeRowItem::of(item);
        if (!rowItem || !rowItem->row)
            delete item;
    }
}

void TreeWidgetPrivate::aboutToReset()
{
    // A clear() through QTreeWidget: the tree's own first.
    if (!clearing) {
        clearing = true;
        takeRowsOut(false);
        clearing = false;
        placeAll = true;
    }
    // What waits for items must not outlive them.
    attachPendingWidgets();
    // These are raw item pointers, and the reset is about to delete the items behind them.
    newItems.clear();
}

void TreeWidget::expandCurrentItem()
{
    if (QTreeWidgetItem *item = currentItem())
        expandItem(item);
}

void TreeWidget::sort(const QModelIndex &index)
{
    sortByColumn(index.column(), Qt::AscendingOrder);
}

// The vertical scroll bar can appear only while the pointer is over the tree; leaveEvent turns it
// off again.
void TreeWidget::enterEvent(QEvent *event)
{
    QTreeWidget::enterEvent(event);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TreeWidget::leaveEvent(QEvent *event)
{
    QTreeWidget::leaveEvent(event);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Refresh.

void TreeWidget::startRefreshTimer(int msec)
{
    if (!d->refreshTimer) {
        d->refreshTimer = new QTimer(this);
        refreshItems();
        connect(d->refreshTimer, &QTimer::timeout, this, [this] { refreshItems(); });
    }
    d->refreshTimer->start(msec);
}

void TreeWidget::stopRefreshTimer()
{
    if (!d->refreshTimer)
        return;
    d->refreshTimer->stop();
    // Deleted later, not at once, since the stop may come from within the timer's own timeout.
    // With the pointer cleared, the next start makes a new timer and refreshes at once again.
    d->refreshTimer->deleteLater();
    d->refreshTimer = nullptr;
}
