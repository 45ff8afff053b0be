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
    void destroyEditor(QWidget *editor, const QModelIndex &) const override { retireRowWidget(editor); }
};

QString trTree(const char *text)
{
    return QCoreApplication::translate("TreeWidget", text);
}

// No row follows the item's own in view order: it and each row above it is
// the last child of its parent.
bool endsView(QTreeWidget *tree, QTreeWidgetItem *item)
{
    for (; item; item = item->parent()) {
        QTreeWidgetItem *parent = item->parent() ? item->parent() : tree->invisibleRootItem();
        if (parent->child(parent->childCount() - 1) != item)
            return false;
    }
    return true;
}
} // namespace

TreeWidgetPrivate::TreeWidgetPrivate(TreeWidget *owner) : q(owner), registry(owner), treeId(TreeItemPrivate::nextId()) {}

TreeWidgetPrivate::~TreeWidgetPrivate() = default;

void TreeWidgetPrivate::retire(TreeItem *row)
{
    DeferredDeleter::instance()->retire(row, DeferredDeleter::kRowCost);
}

void TreeWidgetPrivate::hold()
{
    if (holds++ == 0)
        deleteHold.reset(new DeferredDeleter::Hold);
}

void TreeWidgetPrivate::release()
{
    if (holds <= 0 || --holds > 0)
        return;
    deleteHold.reset();
    q->holdReleased();
}

TreeItem *TreeWidgetPrivate::takeSpare(const QString &type)
{
    const auto it = spareRows.find(type);
    return it == spareRows.end() || it->isEmpty() ? nullptr : it->takeLast();
}

void TreeWidgetPrivate::dropSpares()
{
    dropPlan();
    for (const QVector<TreeItem *> &rows : qAsConst(spareRows))
        qDeleteAll(rows);
    spareRows.clear();
    sparesMade = 0;
}

QString TreeWidget::groupOperationsName()
{
    return trTree("组操作");
}

QString TreeWidget::itemOperationsName()
{
    return trTree("项操作");
}

QString TreeWidget::batchOperationsName()
{
    return trTree("批量操作");
}

QString TreeWidget::commonOperationsName()
{
    return trTree("公有操作");
}

TreeWidget::TreeWidget(QWidget *parent) : TreeWidget(*new TreeWidgetPrivate(this), parent) {}

TreeWidget::TreeWidget(TreeWidgetPrivate &dd, QWidget *parent) : QTreeWidget(parent), d(&dd)
{
    d->q = this;
    setUp();
}

void TreeWidget::setUp()
{
    setItemDelegate(new RowDelegate(this));
    d->actAddGroup = new QAction(trTree("添加分组"), this);
    d->actRenameGroup = new QAction(trTree("重命名"), this);
    d->actDeleteGroup = new QAction(trTree("删除分组"), this);
    d->actAddItem = new QAction(trTree("添加项"), this);
    d->actDeleteItem = new QAction(trTree("删除项"), this);
    d->actRenameItem = new QAction(trTree("重命名"), this);
    d->actChangeGroup = new QAction(trTree("更改分组"), this);
    d->actDeleteChecked = new QAction(trTree("删除选中项"), this);
    d->actChangeGroup->setVisible(d->groupable);
    connect(this, &TreeWidget::groupableChanged, d->actChangeGroup, &QAction::setVisible);
    addActions({d->actAddGroup, d->actRenameGroup, d->actDeleteGroup}, groupOperationsName());
    addActions({d->actAddItem, d->actDeleteItem, d->actRenameItem, d->actChangeGroup}, itemOperationsName());
    addActions({d->actDeleteChecked}, batchOperationsName());
    addActions({d->actAddItem, d->actAddGroup}, commonOperationsName());
    connect(this, &TreeWidget::groupableChanged, d->actAddGroup, &QAction::setVisible);
    if (ApplicationConfigManager::instance()->isOfflineMode()) {
        d->actAddItem->setVisible(false);
        d->actRenameItem->setVisible(false);
    }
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
    const auto reshaped = [this] { ++d->shapeEpoch; };
    connect(rows, &QAbstractItemModel::rowsInserted, this, reshaped);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, reshaped);
    connect(rows, &QAbstractItemModel::rowsMoved, this, reshaped);
    connect(rows, &QAbstractItemModel::layoutChanged, this, reshaped);
    connect(rows, &QAbstractItemModel::modelReset, this, reshaped);
    // A row at the end of the view, or one not placed yet (all rows after it
    // are new too), shows its rows after all placed ones.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        QTreeWidgetItem *item = itemFromIndex(index);
        // (While the view's layout waits, a row it laid out is placed again
        // with all others.)
        if (item && (d->newItems.contains(item) || (!d->layoutBehind && endsView(this, item))))
            d->newItems.insert(item);
        else
            d->placeAll = true;
    });
    connect(this, &QTreeView::collapsed, this, placeAll);
    connect(header(), &QHeaderView::sectionResized, this, placeAll);
    connect(header(), &QHeaderView::sectionMoved, this, placeAll);
    // A plain row's key is its first column's text.
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *, int column) {
        if (column == 0)
            d->registry.noteKeyChanged();
    });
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
    disconnect(header(), nullptr, this, nullptr);
    // Rows and groups go now, while the view still exists.
    const QList<TreeGroupItem *> groups = d->groupsMap.values();
    d->groupsMap.clear();
    const QList<TreeItem *> rows = d->registry.takeAll();
    for (TreeGroupItem *g : groups) {
        if (!g)
            continue;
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
    for (const QPointer<TreeItem> &row : qAsConst(all))
        if (row)
            delete row.data();
    // (Replaced rows not deleted yet still go from the deferred deleter.)
    d->dropSpares();
}

// Rows.

void TreeWidget::detachItem(TreeItem *item)
{
    QTreeWidgetItem *treeItem = item->treeWidgetItem();
    if (TreeItem *parent = item->parentItem()) {
        parent->removeChild(item);
    } else if (treeItem && treeItem->treeWidget() == this) {
        const int index = indexOfTopLevelItem(treeItem);
        if (index >= 0)
            takeTopLevelItem(index);
    }
}

TreeItem *TreeWidget::addItem(TreeItem *item, const QString &group, int index)
{
    if (!item)
        return nullptr;
    if (item->treeWidgetItem() && d->itemsMap.value(item->treeWidgetItem(), nullptr) == item) {
        TreeItem *copy = DeviceItemFactory::clone(item, true);
        if (copy) {
            TreeItem *placed = addItem(copy, group, index);
            item->unbindAll();
            removeItem(item, true);
            return placed;
        }
        // No row kind for its type: the row is placed again as it is.
        d->registry.remove(item);
        detachItem(item);
    }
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
        if (item->isVisible())
            groupItem->setVisible(true);
    } else {
        item->addToTreeWidget(this, index);
        groupItem->setVisible(false);
    }
    item->setCheckable(d->checkMode);
    item->setGroupName(groupItem->groupName());
    if (QTreeWidgetItem *treeItem = item->treeWidgetItem())
        d->registry.add(item, treeItem);
    return item;
}

bool TreeWidgetPrivate::planReadd(const QList<TreeItem *> &rows, ReaddPlan &plan)
{
    // Every row a registered row of a kind that hands its widgets over, in
    // the place a re-add keeps (its group in group mode, the top level
    // otherwise); else nothing is planned. Rows that stay keep their order
    // ahead of the re-added ones, which follow in the order given, as if
    // each had been taken out and appended.
    for (int i = 0; i < q->topLevelItemCount(); ++i) {
        auto *top = TreeRowItem::of(q->topLevelItem(i));
        if (!top)
            return false;
        top->rank = i;
        for (int j = 0; j < top->childCount(); ++j) {
            auto *child = TreeRowItem::of(top->child(j));
            if (!child)
                return false;
            child->rank = j;
        }
    }
    // A row given twice is marked by its item's rank.
    constexpr int kGiven = -1;
    // The rows are visited in the order of their addresses, not the order
    // given: in a long list that is near the order they were made in, which
    // the memory reads of each visit then follow.
    QVector<int> &visits = plan.visits;
    visits.resize(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        visits[i] = i;
    std::sort(visits.begin(), visits.end(),
              [&rows](int a, int b) { return std::less<TreeItem *>()(rows.at(a), rows.at(b)); });
    plan.groups.fill(nullptr, rows.size());
    plan.places.fill(-1, rows.size());
    // Each row's copy is made in the same visit as its checks, while the
    // row is still in the cache; all go again if a later row fails them.
    QVector<TreeItem *> &copies = plan.copies;
    copies.fill(nullptr, rows.size());
    const auto refuse = [&copies] {
        qDeleteAll(copies);
        copies.clear();
        return false;
    };
    QString groupName;
    TreeGroupItem *group = nullptr;
    for (int i : qAsConst(visits)) {
        TreeItem *row = rows.at(i);
        if (!row || !row->canHandOver())
            return refuse();
        auto *item = TreeRowItem::of(row->treeWidgetItem());
        if (!item || item->treeWidget() != q || item->rank == kGiven)
            return refuse();
        if (registry.rowOf(item) != row)
            return refuse();
        plan.places[i] = item->rank;
        item->rank = kGiven;
        const QString name = row->groupName();
        if (!group || name != groupName) {
            groupName = name;
            group = groupsMap.value(name, nullptr);
        }
        if (!group || !group->treeWidgetItem())
            return refuse();
        if (groupable ? (row->parentItem() != group || item->parent() != group->treeWidgetItem())
                      : (row->parentItem() || item->parent()))
            return refuse();
        plan.groups[i] = group;
        const QString type = row->itemType();
        TreeItem *copy = takeSpare(type);
        if (!copy)
            copy = DeviceItemFactory::create(type);
        if (!copy || typeid(*copy) != typeid(*row)) {
            delete copy;
            return refuse();
        }
        copies[i] = copy;
    }
    plan.rows = rows;
    plan.groupable = groupable;
    plan.rowsEpoch = registry.rowsEpoch();
    plan.shapeEpoch = shapeEpoch;
    return true;
}

bool TreeWidgetPrivate::planHolds(const QList<TreeItem *> &rows) const
{
    // No row of this tree registered, left or changed (each moves the
    // registry's epoch on), and the view and the groups stand as planned.
    return readdPlan && readdPlan->rowsEpoch == registry.rowsEpoch() && readdPlan->shapeEpoch == shapeEpoch &&
           readdPlan->groupable == groupable && readdPlan->rows == rows;
}

void TreeWidgetPrivate::dropPlan()
{
    if (!readdPlan)
        return;
    // The blank copies serve the next plan.
    for (TreeItem *copy : qAsConst(readdPlan->copies))
        if (copy)
            spareRows[copy->itemType()].append(copy);
    readdPlan.reset();
}

void TreeWidget::prepareReadd(const QList<TreeItem *> &rows)
{
    d->dropPlan();
    auto plan = std::make_unique<TreeWidgetPrivate::ReaddPlan>();
    if (d->planReadd(rows, *plan))
        d->readdPlan = std::move(plan);
}

bool TreeWidget::readdInPlace(const QList<TreeItem *> &rows)
{
    std::unique_ptr<TreeWidgetPrivate::ReaddPlan> plan;
    if (d->planHolds(rows)) {
        plan = std::move(d->readdPlan);
    } else {
        d->dropPlan();
        plan = std::make_unique<TreeWidgetPrivate::ReaddPlan>();
        if (!d->planReadd(rows, *plan))
            return false;
    }
    const QVector<TreeGroupItem *> &groups = plan->groups;
    for (TreeGroupItem *g : groups)
        g->setRefreshEnabled(false);
    const int first = topLevelItemCount() + rows.size() + 1;
    // The copies take their keys before the registry holds them, and the
    // hand-over keeps its key index: that needs no new index.
    QSet<QTreeWidgetItem *> parents;
    QTreeWidgetItem *lastParent = nullptr;
    for (int i : qAsConst(plan->visits)) {
        TreeItem *old = rows.at(i);
        TreeItem *copy = plan->copies.at(i);
        TreeGroupItem *group = groups.at(i);
        auto *item = static_cast<TreeRowItem *>(old->treeWidgetItem());
        item->rank = first + i;
        if (parents.isEmpty() || item->parent() != lastParent) {
            lastParent = item->parent();
            parents.insert(lastParent);
        }
        if (!copy->takeOver(old, plan->places.at(i))) {
            // Checked above; a kind that still refuses keeps its old row.
            delete copy;
            continue;
        }
        copy->copyBindings(old);
        old->unbindAll();
        d->registry.handOver(item, copy);
        copy->setCheckable(d->checkMode);
        copy->setGroupName(group->groupName());
        if (d->groupable) {
            if (copy->isVisible())
                group->setVisible(true);
        } else {
            group->setVisible(false);
        }
        d->retire(old);
    }
    for (QTreeWidgetItem *parent : qAsConst(parents))
        RankOrder(parent ? parent : invisibleRootItem()).sort();
    // A group's rows are listed in the order shown.
    for (TreeGroupItem *group : qAsConst(d->groupsMap))
        if (group && parents.contains(group->treeWidgetItem()))
            group->followItemOrder();
    return true;
}

bool TreeWidget::makeSpareRows(int budget)
{
    const QVector<TreeItem *> &rows = d->registry.rowList();
    for (; d->sparesMade < rows.size() && budget > 0; --budget) {
        TreeItem *row = rows.at(d->sparesMade++);
        if (!row)
            continue;
        const QString type = row->itemType();
        if (TreeItem *spare = DeviceItemFactory::create(type))
            d->spareRows[type].append(spare);
    }
    return d->sparesMade >= rows.size();
}

void TreeWidget::readdItems(const QList<TreeItem *> &rows)
{
    const bool inPlace = readdInPlace(rows);
    d->dropSpares();
    if (inPlace)
        return;
    // Each removal from the view walks the view's remaining item widgets and
    // moves the indexes behind the row: the old rows' widgets leave first, one
    // by one, then their items from the last to the first, and only then come
    // the copies.
    struct Move
    {
        QPointer<TreeItem> old;
        TreeItem *copy;
        QString group;
    };
    QVector<Move> moves;
    moves.reserve(rows.size());
    for (TreeItem *row : rows) {
        if (!row) {
            qWarning() << "TreeWidget::enableGroup: item is null";
            continue;
        }
        // Every group is there, its refresh off, before the first row moves.
        if (TreeGroupItem *g = addGroup(row->groupName()))
            g->setRefreshEnabled(false);
        TreeItem *copy = nullptr;
        if (row->treeWidgetItem() && d->itemsMap.value(row->treeWidgetItem(), nullptr) == row)
            copy = DeviceItemFactory::clone(row, true);
        moves.append({row, copy, row->groupName()});
    }
    QHash<QTreeWidgetItem *, TreeItem *> leavingItems;
    for (const Move &m : qAsConst(moves)) {
        if (!m.copy || !m.old)
            continue;
        m.old->unbindAll();
        if (QTreeWidgetItem *treeItem = m.old->treeWidgetItem()) {
            for (int column = 0; column < columnCount(); ++column)
                if (itemWidget(treeItem, column))
                    removeItemWidget(treeItem, column);
            leavingItems.insert(treeItem, m.old);
        }
    }
    // The items' notes of those widgets are stale now.
    ++d->cellEpoch;
    // From the last row to the first, children before their parent.
    QVector<TreeItem *> leaving;
    leaving.reserve(leavingItems.size());
    for (int i = topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *top = topLevelItem(i);
        for (int j = top->childCount() - 1; j >= 0; --j)
            if (TreeItem *row = leavingItems.take(top->child(j)))
                leaving.append(row);
        if (TreeItem *row = leavingItems.take(top))
            leaving.append(row);
    }
    for (TreeItem *row : qAsConst(leavingItems))
        leaving.append(row);
    d->retiring = true;
    for (TreeItem *old : qAsConst(leaving))
        removeItem(old, true);
    d->retiring = false;
    for (const Move &m : qAsConst(moves)) {
        if (m.copy)
            addItem(m.copy, m.group, -1);
        else if (m.old)
            addItem(m.old, m.group, -1);
    }
}

TreeItem *TreeWidget::addItems(const QList<TreeItem *> &items, const QString &group)
{
    TreeItem *last = nullptr;
    for (TreeItem *item : items)
        last = addItem(item, group, -1);
    return last;
}

bool TreeWidget::removeItem(TreeItem *item, bool deleteItem)
{
    if (!item)
        return false;
    if (!d->registry.remove(item))
        return false;
    if (deleteItem) {
        TreeItem *parent = item->parentItem();
        detachItem(item);
        if (auto *groupItem = qobject_cast<TreeGroupItem *>(parent))
            groupItem->updateItem();
        if (d->retiring)
            d->retire(item);
        else
            item->deleteLater();
    }
    return true;
}

QList<TreeItem *> TreeWidget::getItems() const
{
    return d->itemsMap.values();
}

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
            if (index < n + top->childCount())
                return d->itemsMap.value(top->child(index - n), nullptr);
            n += top->childCount();
        }
    } else {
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
    return d->itemsMap.value(currentItem(), nullptr);
}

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

bool TreeWidget::isHeld() const
{
    return d->holds > 0;
}

void TreeWidget::holdReleased() {}

void TreeWidget::setBusy(bool busy)
{
    if (d->busy == busy)
        return;
    d->busy = busy;
    emit beBusy(busy);
}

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
    connect(groupItem, &QObject::destroyed, this, &TreeWidget::removeGroupFromMap, Qt::UniqueConnection);
    return true;
}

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
    for (TreeItem *child : children)
        removeItem(child, false);
    if (QTreeWidgetItem *treeItem = groupItem->treeWidgetItem()) {
        const int index = indexOfTopLevelItem(treeItem);
        if (index >= 0)
            takeTopLevelItem(index);
    }
    if (deleteItems)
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
    if (d->busy) {
        qWarning() << "TreeWidget::enableGroup: The widget is busy, can't enableGroup";
        return;
    }
    setBusy(true);
    setUpdatesEnabled(false);
    d->groupable = enable;
    QList<TreeItem *> rows = d->itemsMap.values();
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
    emit groupableChanged(enable);
}

void TreeWidget::enableCheckMode(bool enable)
{
    if (d->checkMode == enable)
        return;
    d->checkMode = enable;
    for (TreeGroupItem *g : qAsConst(d->groupsMap))
        if (g)
            g->setCheckable(enable);
    for (TreeItem *item : qAsConst(d->itemsMap))
        if (item)
            item->setCheckable(enable);
    emit checkableChanged(enable);
}

void TreeWidgetPrivate::setAllChecked(int mode)
{
    // Each row once; each group recounts once at the end, not per row.
    const QVector<TreeItem *> rows = registry.rowList();
    const QList<TreeGroupItem *> groups = groupsMap.values();
    QList<QPointer<TreeGroupItem>> deferred;
    deferred.reserve(groups.size());
    for (TreeGroupItem *group : groups) {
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
    for (TreeGroupItem *g : qAsConst(d->groupsMap))
        if (g)
            g->updateItem();
}

void TreeWidget::clear(bool deleteItems)
{
    // The view would lay out and place the rows left after each one taken
    // out: the rows left are placed once, at the end.
    const bool was = d->clearing;
    d->clearing = true;
    const QStringList names = d->groupsMap.keys();
    for (const QString &name : names)
        removeGroup(name, deleteItems);
    const QList<TreeItem *> rows = d->itemsMap.values();
    for (TreeItem *row : rows)
        removeItem(row, deleteItems);
    d->clearing = was;
    if (!deleteItems)
        QTreeWidget::clear();
    if (!was)
        updateEditorGeometries();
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

// Menus.

void TreeWidget::addAction(QAction *action, const QString &group)
{
    if (!action)
        return;
    d->actionMap[group].append(action);
    QWidget::addAction(action);
}

void TreeWidget::addActions(const QList<QAction *> &actions, const QString &group)
{
    for (QAction *action : actions)
        addAction(action, group);
}

void TreeWidget::insertAction(QAction *action, const QString &group, int index)
{
    if (!action)
        return;
    QList<QAction *> &list = d->actionMap[group];
    if (index < 0)
        list.prepend(action);
    else if (index >= list.size())
        list.append(action);
    else
        list.insert(index, action);
    const QList<QAction *> own = QWidget::actions();
    const int at = index < 0 ? 0 : index;
    if (at < own.size())
        QWidget::insertAction(own.at(at), action);
    else
        QWidget::addAction(action);
}

QMenu *TreeWidget::addMenu(const QList<QAction *> &actions, const QString &title, const QString &group, int index)
{
    auto *menu = new QMenu(title, this);
    menu->addActions(actions);
    insertAction(menu->menuAction(), group, index);
    return menu;
}

void TreeWidget::removeAction(QAction *action, const QString &group)
{
    if (!action)
        return;
    QList<QAction *> &list = d->actionMap[group];
    if (!list.removeOne(action))
        qWarning() << "The action " << action << " is not in the group " << group;
    QWidget::removeAction(action);
}

void TreeWidget::removeActions(const QString &group)
{
    const QList<QAction *> list = d->actionMap.take(group);
    for (QAction *action : list)
        QWidget::removeAction(action);
}

void TreeWidget::setActions(const QList<QAction *> &actions, const QString &group)
{
    d->actionMap.insert(group, actions);
}

QList<QAction *> TreeWidget::groupActions(const QString &group) const
{
    return d->actionMap.value(group);
}

void TreeWidget::setSubMenu(const QString &group, bool subMenu)
{
    d->subMenuMap.insert(group, subMenu);
}

QMenu *TreeWidget::createMenu(const QStringList &groups)
{
    QList<bool> flags;
    for (int i = 0; i < groups.size(); ++i)
        flags.append(false);
    return createMenu(groups, flags);
}

QMenu *TreeWidget::createMenu()
{
    return createMenu(d->actionMap.keys());
}

QMenu *TreeWidget::createMenu(const QStringList &groupFilter, const QList<bool> &isSubMenu)
{
    if (d->actionMap.isEmpty()) {
        qWarning() << "TreeWidget::createMenu: actionMap is empty";
        return nullptr;
    }
    if (groupFilter.size() != isSubMenu.size()) {
        qWarning() << "TreeWidget::createMenu: groupFilter's size is not meet isSubMenu's size";
        return nullptr;
    }
    auto *menu = new QMenu(this);
    for (int i = 0; i < groupFilter.size(); ++i) {
        const QString &name = groupFilter.at(i);
        if (!d->actionMap.contains(name)) {
            qWarning() << "TreeWidget::createMenu: group " << name << " is not a key of actionMap";
            continue;
        }
        menu->addSeparator();
        if (isSubMenu.at(i)) {
            QMenu *sub = menu->addMenu(QString());
            sub->addActions(d->actionMap.value(name));
        } else {
            menu->addActions(d->actionMap.value(name));
        }
    }
    return menu;
}

QMenu *TreeWidget::buildMenu(const QPoint &position)
{
    QList<QAction *> list;
    QList<int> separators;
    auto *menu = new QMenu(this);
    auto addGroupActions = [&](const QString &name, const QList<QAction *> &actions, bool asSubMenu) {
        if (asSubMenu) {
            auto *sub = new QMenu(name, menu);
            sub->addActions(actions);
            list.append(sub->menuAction());
        } else if (list.isEmpty()) {
            list = actions;
        } else {
            for (QAction *action : actions)
                if (action)
                    list.append(action);
        }
        separators.append(list.size());
    };
    auto addNamed = [&](const QString &name) {
        addGroupActions(name, d->actionMap.value(name), d->subMenuMap.value(name, false));
    };
    QTreeWidgetItem *item = itemAt(position);
    if (!item) {
        addNamed(commonOperationsName());
    } else if (isGroup(item)) {
        addNamed(groupOperationsName());
        setCurrentItem(item);
    } else {
        if (!d->itemsMap.contains(item)) {
            qWarning() << "TreeWidget::showMenu: The itemMap don't contain the item " << item;
            delete menu;
            return nullptr;
        }
        TreeItem *row = d->itemsMap.value(item);
        if (!row) {
            qWarning() << "TreeWidget::showMenu: The itemMap contains a empty device item ";
            delete menu;
            return nullptr;
        }
        addNamed(itemOperationsName());
        d->actChangeGroup->setEnabled(d->groupsMap.size() > 1);
        addGroupActions(QString(), row->actions(), false);
        setCurrentItem(item);
    }
    if (d->checkMode)
        addNamed(batchOperationsName());
    const QStringList fixed = {groupOperationsName(), itemOperationsName(), batchOperationsName(),
                               commonOperationsName()};
    for (auto it = d->actionMap.constBegin(); it != d->actionMap.constEnd(); ++it)
        if (!fixed.contains(it.key()))
            addNamed(it.key());
    for (int i = 0; i < list.size(); ++i) {
        if (i > 0 && separators.contains(i) && !menu->actions().isEmpty() && list.at(i))
            menu->addSeparator();
        if (list.at(i))
            menu->addAction(list.at(i));
    }
    menu->setWindowOpacity(0.95);
    return menu;
}

void TreeWidget::showMenu(const QPoint &position)
{
    QMenu *menu = buildMenu(position);
    if (!menu)
        return;
    QPointer<QMenu> guard(menu);
    // The rows and actions the menu shows stay while it is open.
    d->hold();
    menu->exec(viewport()->mapToGlobal(position));
    d->release();
    if (guard)
        guard->deleteLater();
}

// Default actions.

void TreeWidget::refreshItems() {}

void TreeWidget::actAddNewItem()
{
    if (!d->operatorDelegate)
        return;
    const QString name = groupNameOf(currentItem());
    TreeItem *row = d->operatorDelegate->createItem();
    if (row)
        addItem(row, name, -1);
}

void TreeWidget::actDeleteCurrentItem()
{
    if (!d->itemsMap.contains(currentItem())) {
        qDebug() << "TreeWidget::actDeleteCurrentItem !d->itemsMap.contains";
        return;
    }
    TreeItem *row = d->itemsMap.value(currentItem());
    if (!row)
        return;
    if (ApplicationConfigManager::instance()->isOfflineMode()) {
        if (auto *device = qobject_cast<DeviceTreeItem *>(row))
            LocalNetFile::removeDevice(device->getDeviceInfo()->ipAddress());
    }
    removeItem(row, true);
}

void TreeWidget::actRenameItem() {}

void TreeWidget::actReGroupItem()
{
    if (!d->operatorDelegate)
        return;
    TreeItem *row = currentTreeItem();
    const QString key = row ? row->key() : QString();
    QStringList groups = groupNames();
    groups.removeOne(groupNameOf(currentItem()));
    const QString target = d->operatorDelegate->chooseGroup(groups);
    if (target.isEmpty())
        return;
    // The prompt ran an event loop: the row is found again.
    row = currentTreeItem();
    if (!row || row->key() != key)
        row = findItem(key);
    if (row)
        addItem(row, target, -1);
}

void TreeWidget::actAddNewGroup()
{
    if (!d->operatorDelegate)
        return;
    const QString name = InputDialog::getText(this, trTree("添加分组"), trTree("请输入分组名"));
    if (!d->groupsMap.contains(name)) {
        addGroup(name);
        return;
    }
    MessageBox::warning(trTree("添加分组失败：分组\"%1\"已存在").arg(name), this);
}

void TreeWidget::actDeleteCurrentGroup()
{
    removeGroup(groupNameOf(currentItem()), true);
}

void TreeWidget::actRenameCurrentGroup()
{
    if (!d->operatorDelegate)
        return;
    const QString old = groupNameOf(currentItem());
    const QString name = InputDialog::getText(this, trTree("修改分组"), trTree("请输入新的分组名"));
    renameGroup(old, name);
}

void TreeWidget::actDeleteChecked()
{
    QStringList groups;
    for (auto it = d->groupsMap.constBegin(); it != d->groupsMap.constEnd(); ++it)
        if (it.value() && it.value()->isChecked())
            groups.append(it.key());
    for (const QString &name : qAsConst(groups))
        removeGroup(name, true);
    const QList<TreeItem *> rows = d->itemsMap.values();
    for (TreeItem *row : rows)
        if (row && row->isChecked())
            removeItem(row, true);
}

// Drag and drop.

qint32 TreeWidget::treeId() const
{
    return d->treeId;
}

QByteArray TreeWidget::dragPayload(TreeItem *item) const
{
    if (!item || !item->treeWidgetItem() || isGroup(item->treeWidgetItem()) ||
        d->itemsMap.value(item->treeWidgetItem()) != item)
        return QByteArray();
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << d->treeId << item->itemId() << item->rowId() << item->itemType();
    stream << *item;
    return bytes;
}

QMimeData *TreeWidget::dragMimeData(TreeItem *item) const
{
    const QByteArray payload = dragPayload(item);
    if (payload.isEmpty())
        return nullptr;
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(kMimeType), payload);
    return mime;
}

TreeItem *TreeWidget::rowFromPayload(const QByteArray &payload, QTreeWidgetItem *target, bool *created)
{
    if (created)
        *created = false;
    QDataStream stream(payload);
    qint32 tree = 0;
    qint32 itemIdentity = 0;
    qint32 rowIdentity = 0;
    QString type;
    stream >> tree >> itemIdentity;
    if (stream.status() != QDataStream::Ok || tree != d->treeId)
        return nullptr;
    if (TreeItem *targetRow = d->itemsMap.value(target, nullptr))
        if (targetRow->itemId() == itemIdentity)
            return nullptr;
    stream >> rowIdentity >> type;
    if (stream.status() != QDataStream::Ok)
        return nullptr;
    for (TreeItem *row : qAsConst(d->itemsMap))
        if (row && row->rowId() == rowIdentity && row->itemId() == itemIdentity)
            return row;
    TreeItem *row = DeviceItemFactory::create(type);
    if (!row)
        return nullptr;
    if (!row->operator<<(stream)) {
        delete row;
        return nullptr;
    }
    if (created)
        *created = true;
    return row;
}

void TreeWidget::rowsInserted(const QModelIndex &parent, int start, int end)
{
    // Rows appended at the end of the view (of the top level, or of a group
    // that ends the view) leave every row before them where it is; any other
    // insertion may move rows.
    QTreeWidgetItem *under = parent.isValid() ? itemFromIndex(parent) : invisibleRootItem();
    if (!under || end != under->childCount() - 1 ||
        (parent.isValid() && !d->newItems.contains(under) && !endsView(this, under))) {
        d->placeAll = true;
    } else {
        for (int row = start; row <= end; ++row)
            d->newItems.insert(under->child(row));
        if (!parent.isValid())
            d->appendedSinceLayout += end - start + 1;
        else if (parent.parent().isValid())
            d->appendedDeep = true;
    }
    const bool wasInserting = d->insertingRows;
    d->insertingRows = true;
    QTreeWidget::rowsInserted(parent, start, end);
    d->insertingRows = wasInserting;
}

void TreeWidget::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    d->placeAll = true;
    ++d->cellEpoch;
    QTreeWidget::rowsAboutToBeRemoved(parent, start, end);
}

TreeWidgetPrivate::Placed &TreeWidgetPrivate::placedEntry(QWidget *widget, bool *created)
{
    auto it = placed.find(widget);
    if (it == placed.end() || !it->second.widget) {
        // (Or another widget at the address of a deleted one.)
        if (it == placed.end())
            it = placed.emplace(widget, Placed()).first;
        else
            it->second = Placed();
        it->second.widget = widget;
        if (created)
            *created = true;
    }
    return it->second;
}

void TreeWidget::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles)
{
    QTreeWidget::dataChanged(topLeft, bottomRight, roles);
    // A widget set on an item comes with a change of that one cell: the view
    // shows it, and the next pass hides it again unless its row is shown.
    // A change of a placed row may change its height: every row is placed
    // again then.
    QTreeWidgetItem *item = topLeft == bottomRight && topLeft.isValid() ? itemFromIndex(topLeft) : nullptr;
    if (!item) {
        ++d->hintEpoch;
        d->placeAll = true;
        return;
    }
    if (auto *rowItem = TreeRowItem::of(item))
        rowItem->cellWidget.clear();
    const bool fresh = d->newItems.contains(item);
    bool placed = false;
    for (int column = 0; column < columnCount(); ++column) {
        QWidget *widget = indexWidget(topLeft.sibling(topLeft.row(), column));
        if (!widget)
            continue;
        bool created = false;
        TreeWidgetPrivate::Placed &entry = d->placedEntry(widget, &created);
        placed |= !created && entry.pass != TreeWidgetPrivate::kUnplaced;
        entry.delegateHeight = -1;
        entry.insetEpoch = 0;
        // (Setting a widget shows it.)
        entry.parked = false;
        if (created || entry.pass == 0) {
            entry.pass = TreeWidgetPrivate::kUnplaced;
            d->unplaced.append(widget);
        }
    }
    if (placed || !fresh)
        d->placeAll = true;
}

void TreeWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        ++d->hintEpoch;
        d->placeAll = true;
    }
    QTreeWidget::changeEvent(event);
}

bool TreeWidget::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked) {
        // A modal dialog over the tree holds it as an open menu does.
        const bool blocked = event->type() == QEvent::WindowBlocked;
        if (blocked != d->blocked) {
            d->blocked = blocked;
            if (blocked)
                d->hold();
            else
                d->release();
        }
        const QWidget *modal = QApplication::activeModalWidget();
        const QObjectList children = viewport()->children();
        for (QObject *child : children) {
            if (!child->isWidgetType() || child == modal)
                continue;
            auto *widget = static_cast<QWidget *>(child);
            if (!widget->isWindow() && !widget->isHidden())
                QCoreApplication::sendEvent(widget, event);
        }
        return true;
    }
    return QTreeWidget::viewportEvent(event);
}

bool TreeWidget::eventFilter(QObject *object, QEvent *event)
{
    // A row widget whose height changed moves the rows below it.
    if (event->type() == QEvent::LayoutRequest && object->isWidgetType() && !d->placeAll) {
        auto *widget = static_cast<QWidget *>(object);
        const auto it = d->placed.find(widget);
        if (it != d->placed.end() && it->second.widget && it->second.editorHeight >= 0 &&
            it->second.editorHeight != qBound(widget->minimumSize().height(), widget->sizeHint().height(),
                                       widget->maximumSize().height()))
            d->placeAll = true;
    }
    return QTreeWidget::eventFilter(object, event);
}

TreeWidgetPrivate::Frame TreeWidgetPrivate::currentFrame() const
{
    QHeaderView *head = q->header();
    return Frame{q->columnCount(),
                 q->indentation(),
                 q->rootIsDecorated(),
                 q->isRightToLeft(),
                 int(q->verticalScrollMode()),
                 q->treePosition(),
                 q->viewport()->width(),
                 head->length()};
}

bool TreeWidgetPrivate::layoutMayWait() const
{
    // Only rows appended at the end of the view since the last layout (to the
    // top level, or to a group that ends the view), below the bottom of the
    // viewport, shortly after that layout; nothing else changed that moves
    // rows.
    const int rows = q->topLevelItemCount();
    if (!q->isVisible() || placeAll || appendedDeep || newItems.isEmpty() || !sinceLayout.isValid() ||
        sinceLayout.elapsed() >= kLayoutGapMs || q->columnCount() != 1 || viewRows <= 0 ||
        rows - appendedSinceLayout != viewRows || !lastShown.isValid() || !(currentFrame() == frame))
        return false;
    return contentBottom - contentOffset() >= q->viewport()->height();
}

int TreeWidgetPrivate::contentOffset() const
{
    // Where the content begins in the viewport: the view scrolls by rows or
    // by pixels.
    if (frame.scrollMode == int(QAbstractItemView::ScrollPerItem)) {
        const int top = q->verticalScrollBar()->value();
        return top >= 0 && top < rowY.size() ? rowY.at(top) : contentBottom;
    }
    return q->verticalScrollBar()->value();
}

bool TreeWidgetPrivate::laidOut(const QModelIndex &index) const
{
    QModelIndex top = index;
    QModelIndex under;
    for (QModelIndex parent = top.parent(); parent.isValid(); parent = parent.parent()) {
        under = top;
        top = parent;
    }
    if (top.row() != viewRows - 1)
        return top.row() < viewRows - 1;
    return !under.isValid() || under.row() < viewTail;
}

QModelIndex TreeWidgetPrivate::nextShown(const QModelIndex &index) const
{
    // Asking the view would search all its rows for one it does not know.
    const QAbstractItemModel *rows = q->model();
    const auto firstShown = [this, rows](const QModelIndex &parent, int from) {
        for (int row = from; row < rows->rowCount(parent); ++row)
            if (!q->isRowHidden(row, parent))
                return rows->index(row, 0, parent);
        return QModelIndex();
    };
    if (rows->hasChildren(index) && q->isExpanded(index)) {
        const QModelIndex child = firstShown(index, 0);
        if (child.isValid())
            return child;
    }
    for (QModelIndex at = index; at.isValid(); at = at.parent()) {
        const QModelIndex next = firstShown(at.parent(), at.row() + 1);
        if (next.isValid())
            return next;
    }
    return QModelIndex();
}

void TreeWidgetPrivate::catchUp()
{
    if (layoutBehind)
        q->doItemsLayout();
}

void TreeWidget::doItemsLayout()
{
    if (d->waitAllowed && d->layoutMayWait()) {
        d->layoutBehind = true;
        if (!d->layoutTimer.isActive())
            d->layoutTimer.start(qMax<qint64>(1, TreeWidgetPrivate::kLayoutGapMs - d->sinceLayout.elapsed()), this);
        updateEditorGeometries();
        return;
    }
    d->layoutTimer.stop();
    d->caughtUp = d->layoutBehind && !d->placeAll && d->newItems.isEmpty();
    d->layoutBehind = false;
    const bool was = d->layingOut;
    d->layingOut = true;
    QTreeWidget::doItemsLayout();
    d->layingOut = was;
    d->caughtUp = false;
    d->viewRows = topLevelItemCount();
    QTreeWidgetItem *tail = d->viewRows > 0 ? topLevelItem(d->viewRows - 1) : nullptr;
    d->viewTail = tail && tail->isExpanded() ? tail->childCount() : 0;
    d->appendedSinceLayout = 0;
    d->appendedDeep = false;
    d->sinceLayout.start();
}

void TreeWidget::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == d->layoutTimer.timerId()) {
        d->layoutTimer.stop();
        d->catchUp();
        return;
    }
    // The view's own timers: its delayed layout among them.
    const bool was = d->waitAllowed;
    d->waitAllowed = true;
    QTreeWidget::timerEvent(event);
    d->waitAllowed = was;
}

void TreeWidget::paintEvent(QPaintEvent *event)
{
    // The rows in sight are the same whether the view's layout waits or not.
    const bool was = d->waitAllowed;
    d->waitAllowed = true;
    executeDelayedItemsLayout();
    d->waitAllowed = was;
    QTreeWidget::paintEvent(event);
}

QRect TreeWidget::visualRect(const QModelIndex &index) const
{
    if (d->layoutBehind && index.isValid() && !d->laidOut(index))
        d->catchUp();
    return QTreeWidget::visualRect(index);
}

QModelIndex TreeWidget::indexAt(const QPoint &point) const
{
    d->catchUp();
    return QTreeWidget::indexAt(point);
}

void TreeWidget::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    d->catchUp();
    QTreeWidget::scrollTo(index, hint);
}

void TreeWidget::scrollToItem(const QTreeWidgetItem *item, ScrollHint hint)
{
    d->catchUp();
    QTreeWidget::scrollToItem(item, hint);
}

void TreeWidget::scrollToBottom()
{
    d->catchUp();
    QTreeWidget::scrollToBottom();
}

void TreeWidget::reset()
{
    // The view forgets its layout: nothing waits for it.
    d->placeAll = true;
    ++d->cellEpoch;
    QTreeWidget::reset();
}

void TreeWidget::keyboardSearch(const QString &search)
{
    d->catchUp();
    QTreeWidget::keyboardSearch(search);
}

QModelIndex TreeWidget::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    d->catchUp();
    return QTreeWidget::moveCursor(cursorAction, modifiers);
}

void TreeWidget::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    d->catchUp();
    QTreeWidget::setSelection(rect, command);
}

QRegion TreeWidget::visualRegionForSelection(const QItemSelection &selection) const
{
    d->catchUp();
    return QTreeWidget::visualRegionForSelection(selection);
}

void TreeWidget::updateEditorGeometries()
{
    if (d->insertingRows)
        return;
    if (d->clearing) {
        d->placeAll = true;
        return;
    }
    const quint64 pass = ++d->placePasses;
    // A pending layout places the widgets itself when it runs.
    executeDelayedItemsLayout();
    if (pass != d->placePasses)
        return;
    const int columns = columnCount();
    QHeaderView *head = header();
    const TreeWidgetPrivate::Frame frame = d->currentFrame();
    // After rows appended at the end only the new rows are placed; after
    // anything else every row (also a layout without new rows, which some
    // change not seen here brought, unless it only adds the rows placed
    // while it waited).
    const bool all = d->placeAll || (d->newItems.isEmpty() && !d->caughtUp) || !(frame == d->frame) ||
                     !d->lastShown.isValid() || d->shownEpoch != d->cellEpoch;
    d->placeAll = false;
    d->frame = frame;
    d->newItems.clear();
    // Items are found from their rows here, not the other way round: after a
    // sort, finding an item's row searches its siblings (once for each item).
    QAbstractItemModel *rows = model();
    // The next shown row; from the last row the view laid out on, while its
    // layout waits, as the items give it.
    const auto below = [this](const QModelIndex &index) {
        if (!d->layoutBehind)
            return indexBelow(index);
        if (d->laidOut(index)) {
            const QModelIndex next = indexBelow(index);
            if (next.isValid())
                return next;
        }
        return d->nextShown(index);
    };
    QModelIndex index;
    int contentY = 0;
    if (all) {
        d->rowY.resize(0);
        d->lastShown = QPersistentModelIndex();
        for (int i = 0; i < topLevelItemCount() && !index.isValid(); ++i)
            if (!isRowHidden(i, QModelIndex()))
                index = rows->index(i, 0);
    } else {
        index = below(d->lastShown);
        contentY = d->contentBottom;
    }
    const int treeColumn = head->logicalIndex(frame.treePosition < 0 ? 0 : frame.treePosition);
    QStyleOptionViewItem hintOption = viewOptions();
    hintOption.rect.setWidth(-1);
    // The rows to place, each with its height and its top in the content.
    // A row's height is the one the view gives it (its widget's size hint
    // within the widget's bounds, at least what the delegate asks), worked
    // out here from the delegate's part kept per row: asking the view would
    // measure every row again after each layout.
    // The vector of the last pass, kept with its room: a long list's is
    // large, and a large allocation there can cost a walk of the heap.
    // After rows appended, the rows placed before stay as they are.
    QVector<TreeWidgetPrivate::ShownRow> shown;
    shown.swap(d->shownRows);
    if (all) {
        shown.resize(0);
        shown.reserve(d->itemsMap.size() + d->groupsMap.size());
        d->bandFirst = d->bandEnd = 0;
    }
    const int firstNew = shown.size();
    QModelIndex last;
    while (index.isValid()) {
        QTreeWidgetItem *item = itemFromIndex(index);
        int height = -1;
        QWidget *widget = nullptr;
        TreeWidgetPrivate::Placed *entry = nullptr;
        if (columns == 1 && item) {
            // The item's own note of its widget spares the view's look-up
            // (a persistent index made and searched for each row).
            auto *rowItem = TreeRowItem::of(item);
            if (rowItem && rowItem->cellEpoch == d->cellEpoch && rowItem->cellWidget) {
                widget = rowItem->cellWidget.data();
                entry = rowItem->cellEntry;
            } else {
                widget = indexWidget(index);
                entry = widget ? &d->placedEntry(widget) : nullptr;
                if (rowItem) {
                    rowItem->cellWidget = widget;
                    rowItem->cellEntry = entry;
                    rowItem->cellEpoch = d->cellEpoch;
                }
            }
            if (widget) {
                height = qBound(widget->minimumSize().height(), widget->sizeHint().height(),
                                widget->maximumSize().height());
                entry->editorHeight = height;
            }
            int hint = entry && entry->hintEpoch == d->hintEpoch ? entry->delegateHeight : -1;
            if (hint < 0) {
                hint = 0;
                if (QAbstractItemDelegate *delegate = itemDelegate(index))
                    hint = delegate->sizeHint(hintOption, index).height();
                if (entry) {
                    entry->delegateHeight = hint;
                    entry->hintEpoch = d->hintEpoch;
                }
            }
            height = qMax(0, qMax(height, hint));
        } else {
            height = rowHeight(index);
        }
        int depth = 0;
        for (QTreeWidgetItem *p = item ? item->parent() : nullptr; p; p = p->parent())
            ++depth;
        shown.append({index, item, contentY, height, depth, widget, entry, 0, 0});
        d->rowY.append(contentY);
        contentY += height;
        last = index;
        index = below(index);
    }
    if (last.isValid()) {
        d->lastShown = last;
        d->contentBottom = contentY;
    } else if (all) {
        d->contentBottom = 0;
    }
    const int offset = d->contentOffset();
    const QRect area = viewport()->rect();
    d->parking = columns == 1 && d->contentBottom > area.height() * TreeWidgetPrivate::kParkFromPages;
    const QPair<int, int> band = d->parking ? d->bandRange(shown, offset) : qMakePair(0, int(shown.size()));
    QWidget *focusRow = d->parking ? d->focusRow() : nullptr;
    QStyleOptionViewItem option = viewOptions();
    for (int i = firstNew; i < shown.size(); ++i) {
        TreeWidgetPrivate::ShownRow &row = shown[i];
        QTreeWidgetItem *item = row.item;
        for (int column = 0; item && column < columns; ++column) {
            QWidget *widget = column == 0 && row.entry ? row.widget
                                                       : indexWidget(row.index.sibling(row.index.row(), column));
            if (!widget || isColumnHidden(column))
                continue;
            // The cell as the view lays it out: a spanned row takes the
            // whole width; the tree's column is indented by the depth.
            const bool spanned = isFirstColumnSpanned(row.index.row(), row.index.parent());
            int x = spanned ? 0 : columnViewportPosition(column);
            int width = spanned ? frame.headerLength : columnWidth(column);
            if (column == treeColumn) {
                const int shift = (row.depth + (frame.decorated ? 1 : 0)) * frame.indentation;
                width -= shift;
                if (!frame.rightToLeft)
                    x += shift;
            }
            if (column == 0) {
                row.x = x;
                row.width = width;
            }
            option.rect = QRect(x, row.top - offset, width, row.height);
            if (!option.rect.isValid())
                continue;
            TreeWidgetPrivate::Placed &entry = column == 0 && row.entry ? *row.entry : d->placedEntry(widget);
            entry.pass = pass;
            if ((i < band.first || i >= band.second) && widget != focusRow) {
                d->park(widget, entry);
                continue;
            }
            const QModelIndex cell = column == 0 ? row.index : row.index.sibling(row.index.row(), column);
            d->placeInCell(widget, entry, option.rect, cell, option, area, false);
        }
    }
    d->shownEpoch = d->cellEpoch;
    d->bandFirst = band.first;
    d->bandEnd = band.second;
    // Widgets of rows not shown (hidden, in a closed group, too narrow a
    // cell) are hidden: after a full pass every widget not placed by it,
    // otherwise those set since the last pass.
    const auto hideUnplaced = [pass](TreeWidgetPrivate::Placed &entry) {
        if (entry.pass != pass) {
            if (entry.pass != 0)
                entry.widget->hide();
            entry.pass = 0;
        }
    };
    if (all) {
        for (auto it = d->placed.begin(); it != d->placed.end();) {
            if (!it->second.widget) {
                it = d->placed.erase(it);
                continue;
            }
            hideUnplaced(it->second);
            ++it;
        }
    } else {
        for (const QPointer<QWidget> &widget : qAsConst(d->unplaced)) {
            if (!widget)
                continue;
            const auto it = d->placed.find(widget);
            if (it != d->placed.end() && it->second.widget)
                hideUnplaced(it->second);
        }
    }
    d->unplaced.clear();
    d->shownRows.swap(shown);
}

QPair<int, int> TreeWidgetPrivate::bandRange(const QVector<ShownRow> &rows, int offset) const
{
    const int reach = q->viewport()->height() * (1 + kBandPages);
    const int top = offset - q->viewport()->height() * kBandPages;
    const int bottom = offset + reach;
    // The first row ending below the band's top, the first starting at or
    // below its bottom (tops ascend, every row at least 0 high).
    const auto first = std::upper_bound(rows.cbegin(), rows.cend(), top,
                                        [](int y, const ShownRow &row) { return y < row.top + row.height; });
    const auto end = std::lower_bound(first, rows.cend(), bottom,
                                      [](const ShownRow &row, int y) { return row.top < y; });
    return qMakePair(int(first - rows.cbegin()), int(end - rows.cbegin()));
}

QWidget *TreeWidgetPrivate::focusRow() const
{
    QWidget *widget = QApplication::focusWidget();
    const QWidget *viewport = q->viewport();
    while (widget && widget->parentWidget() != viewport)
        widget = widget->parentWidget();
    return widget;
}

void TreeWidgetPrivate::park(QWidget *widget, Placed &entry)
{
    // A widget parked before is not touched again (a long list's widgets
    // lie all over the heap).
    if (!entry.parked)
        widget->hide();
    entry.parked = true;
    // Placed afresh when its row comes near.
    entry.cell = QRect();
}

void TreeWidgetPrivate::placeInCell(QWidget *widget, Placed &entry, const QRect &cell, const QModelIndex &index,
                                    QStyleOptionViewItem &option, const QRect &area, bool followed)
{
    const QRect now = widget->geometry();
    const bool sameShape = entry.cell.isValid() && entry.cell.x() == cell.x() && entry.cell.size() == cell.size();
    entry.parked = false;
    if (followed && sameShape && now == entry.geometry.translated(0, cell.y() - entry.cell.y())) {
        entry.cell = cell;
        entry.geometry = now;
        widget->show();
        return;
    }
    // The geometry follows from the cell alone: a widget still where it was
    // put for the same cell is left there. Out of sight, a widget whose row
    // only moved up or down (same cell size, same data and style since)
    // moves by as much. A widget is placed before it is shown.
    if (entry.cell == cell && entry.geometry == now && !cell.intersects(area)) {
        widget->show();
        return;
    }
    if (!cell.intersects(area) && entry.geometry == now && sameShape && entry.insetEpoch == hintEpoch &&
        !entry.cell.intersects(area)) {
        widget->setGeometry(entry.geometry.translated(0, cell.y() - entry.cell.y()));
    } else {
        option.rect = cell;
        if (QAbstractItemDelegate *delegate = q->itemDelegate(index))
            delegate->updateEditorGeometry(widget, option, index);
        entry.insetEpoch = hintEpoch;
    }
    entry.cell = cell;
    entry.geometry = widget->geometry();
    widget->show();
}

void TreeWidgetPrivate::placeBand()
{
    if (!parking || layingOut || placingBand || insertingRows || !q->isVisible())
        return;
    placingBand = true;
    // Anything changed since the last pass: a pass of its own places the band.
    if (shownEpoch != cellEpoch || placeAll || !newItems.isEmpty() || !unplaced.isEmpty() || layoutBehind ||
        !(currentFrame() == frame)) {
        q->updateEditorGeometries();
        placingBand = false;
        return;
    }
    const int offset = contentOffset();
    const QPair<int, int> band = bandRange(shownRows, offset);
    QWidget *focus = focusRow();
    // Each stored row's item and entry are those of the last pass (a widget
    // set on a row since is unplaced); a row whose widget went since sends
    // the band to a pass of its own.
    const auto widgetOf = [](const ShownRow &row) -> QWidget * { return row.entry ? row.entry->widget.data() : nullptr; };
    bool stale = false;
    for (int i = bandFirst; i < bandEnd && !stale; ++i) {
        if (i >= band.first && i < band.second)
            continue;
        QWidget *widget = widgetOf(shownRows.at(i));
        if (!widget && shownRows.at(i).entry)
            stale = true;
        else if (widget && widget != focus)
            park(widget, *shownRows.at(i).entry);
    }
    const QRect area = q->viewport()->rect();
    QStyleOptionViewItem option = q->viewOptions();
    for (int i = band.first; i < band.second && !stale; ++i) {
        const ShownRow &row = shownRows.at(i);
        if (!row.entry)
            continue;
        QWidget *widget = widgetOf(row);
        if (!widget) {
            stale = true;
            break;
        }
        const QRect cell(row.x, row.top - offset, row.width, row.height);
        if (!cell.isValid())
            continue;
        const bool followed = i >= bandFirst && i < bandEnd;
        placeInCell(widget, *row.entry, cell, q->indexFromItem(row.item), option, area, followed);
    }
    bandFirst = band.first;
    bandEnd = band.second;
    if (stale) {
        placeAll = true;
        q->updateEditorGeometries();
    }
    placingBand = false;
}

void TreeWidget::scrollContentsBy(int dx, int dy)
{
    QTreeWidget::scrollContentsBy(dx, dy);
    if (dy != 0)
        d->placeBand();
}

void TreeWidget::startDrag(Qt::DropActions supportedActions)
{
    QTreeWidgetItem *current = currentItem();
    if (!current || isGroup(current))
        return;
    TreeItem *row = d->itemsMap.value(current, nullptr);
    if (!row)
        return;
    QMimeData *mime = dragMimeData(row);
    if (!mime)
        return;
    QRect rect = visualItemRect(current);
    rect.adjust(0, 0, 1, 1);
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(viewport()->grab(rect));
    drag->exec(supportedActions, Qt::MoveAction);
}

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

void TreeWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (dragDropMode() == QAbstractItemView::InternalMove &&
        (event->source() != this || !(event->possibleActions() & Qt::MoveAction)))
        return;
    if (event->mimeData()->hasFormat(QString::fromLatin1(kMimeType))) {
        event->acceptProposedAction();
        setState(QAbstractItemView::DraggingState);
    } else {
        event->ignore();
    }
}

void TreeWidget::dragMoveEvent(QDragMoveEvent *event)
{
    QTreeWidget::dragMoveEvent(event);
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kMimeType))) {
        event->ignore();
        if (d->expandTimer)
            d->expandTimer->stop();
        return;
    }
    QTreeWidgetItem *item = itemAt(event->pos());
    if (item)
        setCurrentItem(item);
    if (item && isGroup(item)) {
        if (!d->expandTimer) {
            d->expandTimer = new QTimer(this);
            d->expandTimer->setSingleShot(true);
            d->expandTimer->setInterval(500);
            connect(d->expandTimer, &QTimer::timeout, this, &TreeWidget::expandCurrentItem);
            connect(this, &QTreeWidget::currentItemChanged, d->expandTimer, &QTimer::stop);
        }
        if (!d->expandTimer->isActive())
            d->expandTimer->start();
    } else if (d->expandTimer) {
        d->expandTimer->stop();
    }
    event->acceptProposedAction();
}

void TreeWidget::dragLeaveEvent(QDragLeaveEvent *event)
{
    QTreeWidget::dragLeaveEvent(event);
}

void TreeWidget::dropEvent(QDropEvent *event)
{
    if (d->expandTimer) {
        d->expandTimer->deleteLater();
        d->expandTimer = nullptr;
    }
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kMimeType)) || event->source() != this) {
        event->ignore();
        return;
    }
    bool created = false;
    TreeItem *row = rowFromPayload(event->mimeData()->data(QString::fromLatin1(kMimeType)), itemAt(event->pos()),
                                   &created);
    if (!row) {
        event->ignore();
        return;
    }
    dropItem(row, event);
    event->setDropAction(Qt::MoveAction);
    event->acceptProposedAction();
    setState(QAbstractItemView::NoState);
}

void TreeWidget::dropItem(TreeItem *item, QDropEvent *event)
{
    if (!item || !event)
        return;
    QTreeWidgetItem *target = itemAt(event->pos());
    const QRect rect = target ? visualItemRect(target) : QRect();
    const bool below = rect.isValid() && event->pos().y() > (rect.top() + rect.bottom()) / 2;
    if (target && isGroup(target)) {
        addItem(item, groupNameOf(target), -1);
    } else if (!target || !target->parent()) {
        const int index = target ? indexOfTopLevelItem(target) + (below ? 1 : 0) : -1;
        addItem(item, item->groupName(), index);
    } else {
        addItem(item, groupNameOf(target), target->parent()->indexOfChild(target) + (below ? 1 : 0));
    }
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
    d->refreshTimer->deleteLater();
    d->refreshTimer = nullptr;
}
