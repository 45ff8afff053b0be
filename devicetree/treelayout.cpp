// The view's layout, which may wait a little after rows appended out of
// sight (layoutMayWait), and the view queries that must have it whole first.
#include "devicetree/treewidget.h"
#include "devicetree/treewidget_p.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTimerEvent>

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
    // The cheap facts first: most layouts are asked for with something else
    // changed, or long after the last one.
    if (!q->isVisible() || placeAll || newItems.isEmpty() || !sinceLayout.isValid())
        return false;
    // Off the view's own path (sharesViewList) the view lays out as it would:
    // a query of it that is no override would find the rows it waits for
    // missing.
    if (!sharesViewList())
        return false;
    RowPlacement::AppendState state;
    state.shown = true;
    state.placeAll = placeAll;
    state.appendedDeep = appendedDeep;
    state.appended = !newItems.isEmpty();
    state.sinceLayoutMs = sinceLayout.elapsed();
    state.gapMs = kLayoutGapMs;
    state.columns = q->columnCount();
    state.viewRows = viewRows;
    state.topRows = q->topLevelItemCount();
    state.appendedTop = appendedSinceLayout;
    state.lastShownKnown = lastShown.isValid();
    state.sameFrame = state.columns == 1 && currentFrame() == frame;
    state.contentBelow = contentBottom - contentOffset();
    state.viewportHeight = q->viewport()->height();
    return RowPlacement::layoutMayWait(state);
}

int TreeWidgetPrivate::contentOffset() const
{
    // Where the content begins in the viewport: the view scrolls by rows or
    // by pixels.
    if (frame.scrollMode == int(QAbstractItemView::ScrollPerItem)) {
        const int top = q->verticalScrollBar()->value();
        return top >= 0 && top < placer.shownRowCount() ? placer.rowTop(top) : contentBottom;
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
    return RowPlacement::laidOut(top.row(), under.isValid() ? under.row() : -1, viewRows, viewTail);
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

void TreeWidgetPrivate::noteViewRows()
{
    viewRows = q->topLevelItemCount();
    QTreeWidgetItem *tail = viewRows > 0 ? q->topLevelItem(viewRows - 1) : nullptr;
    viewTail = tail && tail->isExpanded() ? tail->childCount() : 0;
}

void TreeWidgetPrivate::catchUp()
{
    if (layoutBehind)
        q->doItemsLayout();
    else if (growTimer.isActive())
        finishGrowth();
}

void TreeWidget::doItemsLayout()
{
    d->attachPendingWidgets();
    if (d->waitAllowed && d->layoutMayWait()) {
        d->layoutBehind = true;
        if (!d->layoutTimer.isActive())
            d->layoutTimer.start(qMax<qint64>(1, TreeWidgetPrivate::kLayoutGapMs - d->sinceLayout.elapsed()), this);
        updateEditorGeometries();
        return;
    }
    d->layoutTimer.stop();
    // A full layout also covers rows appended in place.
    d->growTimer.stop();
    d->grownFrom = -1;
    d->caughtUp = d->layoutBehind && !d->placeAll && d->newItems.isEmpty();
    d->layoutBehind = false;
    const bool was = d->layingOut;
    d->layingOut = true;
    QTreeWidget::doItemsLayout();
    d->settleEnd();
    d->layingOut = was;
    d->caughtUp = false;
    d->noteViewRows();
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
    if (event->timerId() == d->growTimer.timerId()) {
        d->finishGrowth();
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
    // Rows appended in place are laid out first, as a pending layout is.
    const bool was = d->waitAllowed;
    d->waitAllowed = true;
    executeDelayedItemsLayout();
    d->waitAllowed = was;
    if (d->growTimer.isActive())
        d->finishGrowth();
    QTreeWidget::paintEvent(event);
}

QStyleOptionViewItem TreeWidget::viewOptions() const
{
    d->attachPendingWidgets();
    return QTreeWidget::viewOptions();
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

void TreeWidget::scrollToItem(const QTreeWidgetItem *item, QAbstractItemView::ScrollHint hint)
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
    d->attachPendingWidgets();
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
