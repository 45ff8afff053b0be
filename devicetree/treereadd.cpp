// The tree's re-add: its plan (the checks and blank copies, made ahead of
// it), the re-add in place that moves the rows' items and hands their
// widgets to the copies, and the re-add by removal and addition it falls
// back to. See TreeWidgetPrivate::ReaddPlan for when a plan holds.
#include "devicetree/treewidget.h"
#include "devicetree/treewidget_p.h"

#include "devicetree/deviceitemfactory.h"
#include "devicetree/treegroupitem.h"
#include "devicetree/treeitem_p.h"

#include <QDebug>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <functional>
#include <typeinfo>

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
    QVector<RowRegistry::Move> moves;
    moves.reserve(rows.size());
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
        moves.append({item, copy});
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
    // The copies take the rows' places in the registry at once.
    d->registry.handOver(std::move(moves));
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
    d->attachPendingWidgets();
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
