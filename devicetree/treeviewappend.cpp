// Rows appended at the end of the view go into the view's list of laid-out
// rows as they come: the view itself lays out every row again for each
// insertion. Only an append the list can take as it stands goes in here
// (see appendToView); everything else is left to the view. Qt's private
// view classes are read only on the Qt this was built with (sharesViewList);
// on any other the view keeps to its public path.
#include "devicetree/treewidget.h"
#include "devicetree/treewidget_p.h"

#include <QtWidgets/private/qtreeview_p.h>

#include <QScrollBar>

#include <algorithm>

namespace {
QTreeViewPrivate *viewOf(TreeWidget *tree)
{
    return static_cast<QTreeViewPrivate *>(QObjectPrivate::get(tree));
}
} // namespace

bool TreeWidgetPrivate::sharesViewList()
{
    // The layout of those classes holds for that Qt only.
    static const bool shares =
        qstrcmp(qVersion(), QT_VERSION_STR) == 0 && !qEnvironmentVariableIsSet("OSTREL_TREE_PUBLIC_VIEW");
    return shares;
}

bool TreeWidgetPrivate::appendToView(const QModelIndex &parent, int start, int end)
{
    if (!sharesViewList())
        return false;
    QTreeViewPrivate *view = viewOf(q);
    QVector<QTreeViewItem> &items = view->viewItems;
    // The list must hold every row as it stood before the append: no layout
    // is pending or waiting, no row changed since the last pass (its height
    // may have), and the rows go after all the others.
    if (view->delayedPendingLayout || layoutBehind || placeAll || items.isEmpty() || q->rootIndex().isValid() ||
        (parent.isValid() && parent.column() != 0) || end != view->model->rowCount(parent) - 1)
        return false;
    // The parent's item, found up from the last item: the parent's rows end
    // the view, so it is that item or one above it.
    int under = -1;
    if (parent.isValid()) {
        under = int(items.size()) - 1;
        while (under >= 0 && items.at(under).index != parent)
            under = items.at(under).parentItem;
        if (under < 0)
            return false;
        if (!items.at(under).expanded) {
            // A closed parent's rows are not in the list: it only shows that
            // it has some (the view would repaint all it shows for that).
            bool shown = false;
            for (int row = start; row <= end && !shown; ++row)
                shown = !view->isRowHidden(view->model->index(row, 0, parent));
            if (shown && !items.at(under).hasChildren) {
                items[under].hasChildren = true;
                noteGrowth(under);
            }
            return true;
        }
    }
    // The parent's last shown row before the append.
    int previous = -1;
    if (under < 0 || items.at(under).total > 0) {
        previous = int(items.size()) - 1;
        while (previous >= 0 && items.at(previous).parentItem != under)
            previous = items.at(previous).parentItem;
    }
    int changedFrom = previous >= 0 ? previous : int(items.size());
    const int level = under >= 0 ? int(items.at(under).level) + 1 : 0;
    bool added = false;
    for (int row = start; row <= end; ++row) {
        const QModelIndex index = view->model->index(row, 0, parent);
        if (view->isRowHidden(index))
            continue;
        if (previous >= 0)
            items[previous].hasMoreSiblings = true;
        const int at = int(items.size());
        QTreeViewItem item;
        item.index = index;
        item.parentItem = under;
        item.level = uint(level);
        item.height = 0;
        item.spanning = q->isFirstColumnSpanned(row, parent);
        items.append(item);
        for (int up = under; up >= 0; up = items.at(up).parentItem)
            items[up].total += 1;
        if (view->isIndexExpanded(index)) {
            // Its shown rows follow it, at the end of the list as it is.
            items[at].expanded = true;
            view->layout(at, false, true);
            items[at].hasChildren = items.at(at).total > 0;
        } else {
            items[at].hasChildren = view->hasVisibleChildren(index);
        }
        previous = at;
        added = true;
    }
    if (added && under >= 0 && !items.at(under).hasChildren) {
        items[under].hasChildren = true;
        changedFrom = under;
    }
    if (added)
        noteGrowth(changedFrom);
    return true;
}

void TreeWidgetPrivate::stepPastEnd()
{
    QScrollBar *bar = q->verticalScrollBar();
    if (!growTimer.isActive() || bar->maximum() == steppedTo)
        return;
    steppedTo = bar->maximum() + 1;
    bar->setMaximum(steppedTo);
}

void TreeWidgetPrivate::settleEnd()
{
    steppedTo = -1;
    if (!sentToEnd)
        return;
    sentToEnd = false;
    QScrollBar *bar = q->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void TreeWidget::verticalScrollbarValueChanged(int value)
{
    if (d->growTimer.isActive())
        d->sentToEnd = value == verticalScrollBar()->maximum();
    QTreeWidget::verticalScrollbarValueChanged(value);
}

void TreeWidgetPrivate::noteGrowth(int from)
{
    grownFrom = grownFrom < 0 ? from : qMin(grownFrom, from);
    if (!growTimer.isActive())
        growTimer.start(0, q);
    stepPastEnd();
}

void TreeWidget::setRowWidget(QTreeWidgetItem *item, int column, QWidget *widget)
{
    QTreeWidget *view = item->treeWidget();
    if (auto *tree = qobject_cast<TreeWidget *>(view))
        tree->d->setRowWidget(item, column, widget);
    else if (view)
        view->setItemWidget(item, column, widget);
}

int TreeWidgetPrivate::grownRow(const QModelIndex &index, int lowest) const
{
    // Only while rows appended in place wait for their pass, in a list
    // that still holds them as appended.
    if (grownFrom < 0 || !sharesViewList())
        return -1;
    const QTreeViewPrivate *view = viewOf(q);
    if (view->delayedPendingLayout || layoutBehind)
        return -1;
    const QVector<QTreeViewItem> &items = view->viewItems;
    for (int i = int(items.size()) - 1; i >= qMax(grownFrom, lowest); --i)
        if (items.at(i).index == index)
            return i;
    return -1;
}

void TreeWidgetPrivate::setRowWidget(QTreeWidgetItem *item, int column, QWidget *widget)
{
    // A row appended in place and not laid out since gets its widget from
    // finishGrowth, after the turn that appends: showing a widget polishes
    // it, and the view would look for the row's place and lay out every row
    // again for it. Its rows come last.
    // A row in a closed group is not laid out at all: its widget is hidden
    // by the next pass.
    if (!sharesViewList()) {
        q->setItemWidget(item, column, widget);
        return;
    }
    QTreeViewPrivate *view = viewOf(q);
    // The widget set last is the one the row keeps.
    pendingWidgets.erase(std::remove_if(pendingWidgets.begin(), pendingWidgets.end(),
                                        [item, column](const PendingWidget &p) {
                                            return p.item == item && p.column == column;
                                        }),
                         pendingWidgets.end());
    bool closed = false;
    if (!view->delayedPendingLayout && !layoutBehind && !view->viewItems.isEmpty()) {
        for (QTreeWidgetItem *up = item->parent(); up && !closed; up = up->parent())
            closed = !up->isExpanded();
        if (!closed && grownRow(q->indexFromItem(item, 0), int(view->viewItems.size()) - 1 - kRecentRows) >= 0) {
            pendingWidgets.push_back({item, column, widget});
            return;
        }
    }
    if (!closed) {
        q->setItemWidget(item, column, widget);
        return;
    }
    attachWidget(item, column, widget, -1);
    if (!growTimer.isActive())
        growTimer.start(0, q);
}

void TreeWidgetPrivate::attachWidget(QTreeWidgetItem *item, int column, QWidget *widget, int at)
{
    if (!sharesViewList()) {
        q->setItemWidget(item, column, widget);
        return;
    }
    QTreeViewPrivate *view = viewOf(q);
    view->delayedPendingLayout = true;
    q->setItemWidget(item, column, widget);
    view->delayedPendingLayout = false;
    // Measured with the widget when next asked.
    if (at >= 0)
        view->viewItems[at].height = 0;
}

void TreeWidgetPrivate::attachPendingWidgets()
{
    if (pendingWidgets.empty())
        return;
    std::vector<PendingWidget> pending;
    pending.swap(pendingWidgets);
    for (const PendingWidget &p : pending) {
        if (!p.widget)
            continue;
        // Still where it was appended, unless the view lays out its rows
        // again anyway.
        const int at = grownRow(q->indexFromItem(p.item, 0));
        if (at < 0)
            q->setItemWidget(p.item, p.column, p.widget);
        else
            attachWidget(p.item, p.column, p.widget, at);
    }
}

void TreeWidget::expandRow(QTreeWidgetItem *item)
{
    QTreeWidget *view = item->treeWidget();
    if (auto *tree = qobject_cast<TreeWidget *>(view))
        tree->d->expandRow(item);
    else if (view)
        view->expandItem(item);
}

void TreeWidgetPrivate::expandRow(QTreeWidgetItem *item)
{
    // The view repaints all it shows for each row it opens. A row appended
    // in place and not laid out since opens in the list as the view would
    // open it; finishGrowth repaints from the first row that changed.
    const int at = q->isAnimated() ? -1 : grownRow(q->indexFromItem(item, 0));
    if (at < 0) {
        q->expandItem(item);
        return;
    }
    viewOf(q)->expand(at, true);
}

void TreeWidgetPrivate::finishGrowth()
{
    attachPendingWidgets();
    growTimer.stop();
    const int from = grownFrom;
    grownFrom = -1;
    if (!sharesViewList()) {
        q->updateGeometries();
        return;
    }
    QTreeViewPrivate *view = viewOf(q);
    // A layout pending does all of it.
    if (view->delayedPendingLayout)
        return;
    // The scroll range, then the new rows' widgets (updateEditorGeometries).
    q->updateGeometries();
    settleEnd();
    if (from < 0)
        return;
    // Repainted from the first row the append changed, when in sight.
    QWidget *port = q->viewport();
    const int y = from < view->viewItems.size() ? view->coordinateForItem(from) : port->height();
    if (y < port->height())
        port->update(QRect(0, qMax(0, y), port->width(), port->height() - qMax(0, y)));
}

void TreeWidget::updateGeometries()
{
    if (d->growTimer.isActive())
        return;
    QTreeWidget::updateGeometries();
}
