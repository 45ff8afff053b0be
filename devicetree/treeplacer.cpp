// Placement of the row widgets: the tree's side of it, and the view as the
// placer sees it (RowPlacer does the walk and the band).
#include "devicetree/treewidget.h"
#include "devicetree/treewidget_p.h"

#include "devicetree/treeitem_p.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QThread>
#include <QStyledItemDelegate>

#include <algorithm>
#include <optional>

bool TreeWidgetPrivate::endsView(QTreeWidgetItem *item) const
{
    for (; item; item = item->parent()) {
        QTreeWidgetItem *parent = item->parent() ? item->parent() : q->invisibleRootItem();
        if (parent->child(parent->childCount() - 1) != item)
            return false;
    }
    return true;
}

void TreeWidget::rowsInserted(const QModelIndex &parent, int start, int end)
{
    // Rows appended at the end of the view (of the top level, or of a group
    // that ends the view) leave every row before them where it is; any other
    // insertion may move rows.
    QTreeWidgetItem *under = parent.isValid() ? itemFromIndex(parent) : invisibleRootItem();
    const bool appended = under && end == under->childCount() - 1 &&
                          (!parent.isValid() || d->newItems.contains(under) || d->endsView(under));
    if (!appended) {
        d->placeAll = true;
    } else {
        for (int row = start; row <= end; ++row)
            d->newItems.insert(under->child(row));
    }
    const bool wasInserting = d->insertingRows;
    d->insertingRows = true;
    if (d->appendToView(parent, start, end)) {
        // The view's layout holds the new rows already.
        d->noteViewRows();
        QAbstractItemView::rowsInserted(parent, start, end);
    } else {
        if (appended && !parent.isValid())
            d->appendedSinceLayout += end - start + 1;
        else if (appended && parent.parent().isValid())
            d->appendedDeep = true;
        QTreeWidget::rowsInserted(parent, start, end);
    }
    d->insertingRows = wasInserting;
}

void TreeWidget::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    // The rows go with their widgets, as if set at once.
    d->attachPendingWidgets();
    d->placeAll = true;
    ++d->cellEpoch;
    QTreeWidget::rowsAboutToBeRemoved(parent, start, end);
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
        d->placer.hintsChanged();
        d->placeAll = true;
        return;
    }
    if (auto *rowItem = TreeRowItem::of(item))
        rowItem->cellWidget.clear();
    const bool fresh = d->newItems.contains(item);
    bool placed = false;
    for (int column = 0; column < columnCount(); ++column) {
        QWidget *widget = indexWidget(topLeft.sibling(topLeft.row(), column));
        if (widget)
            placed |= d->placer.widgetSet(widget);
    }
    if (placed || !fresh)
        d->placeAll = true;
}

void TreeWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        d->placer.hintsChanged();
        d->placeAll = true;
    }
    if (event->type() == QEvent::LanguageChange)
        d->setActionTexts();
    QTreeWidget::changeEvent(event);
}

bool TreeWidget::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked) {
        // A modal dialog run over the tree holds it as an open menu does,
        // while its loop runs.
        const bool blocked = event->type() == QEvent::WindowBlocked;
        if (blocked != d->blocked) {
            d->blocked = blocked;
            d->blockedLevel = QThread::currentThread()->loopLevel();
            if (!blocked)
                holdReleased();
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
    if (event->type() == QEvent::LayoutRequest && object->isWidgetType() && !d->placeAll &&
        d->placer.heightChanged(static_cast<QWidget *>(object)))
        d->placeAll = true;
    return QTreeWidget::eventFilter(object, event);
}

// The view as the placer asks for it. Items are found from their rows here,
// not the other way round: after a sort, finding an item's row searches its
// siblings (once for each item).
class TreeWidgetPrivate::TreePlacerView final : public PlacerView
{
public:
    explicit TreePlacerView(TreeWidgetPrivate *d)
        : d(d), q(d->q), treeColumn(q->header()->logicalIndex(d->frame.treePosition < 0 ? 0 : d->frame.treePosition))
    {
    }

    QModelIndex firstRow() const override
    {
        for (int i = 0; i < q->topLevelItemCount(); ++i)
            if (!q->isRowHidden(i, QModelIndex()))
                return q->model()->index(i, 0);
        return QModelIndex();
    }

    // While the view's layout waits, from the last row it laid out on, as
    // the items give it.
    QModelIndex rowBelow(const QModelIndex &row) const override
    {
        if (!d->layoutBehind)
            return q->indexBelow(row);
        if (d->laidOut(row)) {
            const QModelIndex next = q->indexBelow(row);
            if (next.isValid())
                return next;
        }
        return d->nextShown(row);
    }

    int columns() const override { return q->columnCount(); }
    int rowCount() const override { return d->itemsMap.size() + d->groupsMap.size(); }

    QWidget *rowWidget(const QModelIndex &row, PlacedWidget *&entry) override
    {
        // The item's own note of its widget spares the view's look-up
        // (a persistent index made and searched for each row).
        auto *rowItem = TreeRowItem::of(q->itemFromIndex(row));
        if (rowItem && rowItem->cellEpoch == d->cellEpoch && rowItem->cellWidget) {
            entry = rowItem->cellEntry;
            return rowItem->cellWidget.data();
        }
        QWidget *widget = q->indexWidget(row);
        entry = widget ? &d->placer.entry(widget) : nullptr;
        if (rowItem) {
            rowItem->cellWidget = widget;
            rowItem->cellEntry = entry;
            rowItem->cellEpoch = d->cellEpoch;
        }
        return widget;
    }

    int delegateHeight(const QModelIndex &row) override
    {
        QAbstractItemDelegate *delegate = q->itemDelegate(row);
        if (!delegate)
            return 0;
        if (!hintOption) {
            hintOption = q->viewOptions();
            hintOption->rect.setWidth(-1);
        }
        return delegate->sizeHint(*hintOption, row).height();
    }

    int rowHeight(const QModelIndex &row) const override { return q->rowHeight(row); }

    QWidget *cellWidget(const QModelIndex &row, int column) const override
    {
        return q->indexWidget(row.sibling(row.row(), column));
    }

    bool cellAcross(const QModelIndex &row, int column, int &x, int &width) const override
    {
        if (q->isColumnHidden(column))
            return false;
        // The cell as the view lays it out: a spanned row takes the whole
        // width; the tree's column is indented by the depth.
        const Frame &frame = d->frame;
        const bool spanned = q->isFirstColumnSpanned(row.row(), row.parent());
        x = spanned ? 0 : q->columnViewportPosition(column);
        width = spanned ? frame.headerLength : q->columnWidth(column);
        if (column == treeColumn) {
            int depth = 0;
            QTreeWidgetItem *item = q->itemFromIndex(row);
            for (QTreeWidgetItem *p = item ? item->parent() : nullptr; p; p = p->parent())
                ++depth;
            const int shift = (depth + (frame.decorated ? 1 : 0)) * frame.indentation;
            width -= shift;
            if (!frame.rightToLeft)
                x += shift;
        }
        return true;
    }

    QRect viewportRect() const override { return q->viewport()->rect(); }
    int contentOffset() const override { return d->contentOffset(); }

    QWidget *focusRow() const override
    {
        QWidget *widget = QApplication::focusWidget();
        const QWidget *viewport = q->viewport();
        while (widget && widget->parentWidget() != viewport)
            widget = widget->parentWidget();
        return widget;
    }

    void placeByDelegate(QWidget *widget, const QRect &cell, const QModelIndex &index) override
    {
        if (!option)
            option = q->viewOptions();
        option->rect = cell;
        if (QAbstractItemDelegate *delegate = q->itemDelegate(index))
            delegate->updateEditorGeometry(widget, *option, index);
    }

    // A kept index still names its item: the view's index of that item now.
    QModelIndex refreshed(const QModelIndex &kept) const override { return q->indexFromItem(q->itemFromIndex(kept)); }

    quint64 cellEpoch() const override { return d->cellEpoch; }

private:
    TreeWidgetPrivate *d;
    TreeWidget *q;
    int treeColumn;
    // The view's options, made when first needed in a pass: for the
    // delegate's heights (of any width) and for placing.
    std::optional<QStyleOptionViewItem> hintOption;
    std::optional<QStyleOptionViewItem> option;
};

void TreeWidget::updateEditorGeometries()
{
    if (d->insertingRows)
        return;
    if (d->clearing) {
        d->placeAll = true;
        return;
    }
    // Widgets still waiting are set before the walk: measuring a row would
    // set them in the middle of it (viewOptions).
    d->attachPendingWidgets();
    const quint64 pass = d->placer.beginPass();
    // A pending layout places the widgets itself when it runs.
    executeDelayedItemsLayout();
    if (d->placer.superseded(pass))
        return;
    const TreeWidgetPrivate::Frame frame = d->currentFrame();
    // After rows appended at the end only the new rows are placed; after
    // anything else every row (also a layout without new rows, which some
    // change not seen here brought, unless it only adds the rows placed
    // while it waited).
    const bool moved = d->placeAll || (d->newItems.isEmpty() && !d->caughtUp) || !(frame == d->frame);
    d->placeAll = false;
    d->frame = frame;
    d->newItems.clear();
    TreeWidgetPrivate::TreePlacerView view(d.get());
    d->placer.place(view, moved);
}

void TreeWidgetPrivate::placeBand()
{
    if (!placer.parks() || layingOut || placingBand || insertingRows || !q->isVisible())
        return;
    placingBand = true;
    // Anything changed since the last pass: a pass of its own places the band.
    RowPlacer::Band band = RowPlacer::Band::NeedsPass;
    if (!placeAll && newItems.isEmpty() && !layoutBehind && currentFrame() == frame) {
        TreePlacerView view(this);
        band = placer.placeBand(view);
    }
    // A row whose widget went: every row is placed again.
    if (band == RowPlacer::Band::Stale)
        placeAll = true;
    if (band != RowPlacer::Band::Placed)
        q->updateEditorGeometries();
    placingBand = false;
}

void TreeWidget::scrollContentsBy(int dx, int dy)
{
    QTreeWidget::scrollContentsBy(dx, dy);
    if (dy != 0)
        d->placeBand();
}
