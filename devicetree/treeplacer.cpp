// Placement of the row widgets: one walk down the shown rows for a full or
// an append pass, and the band of rows near the viewport whose widgets are
// shown, the others parked (see TreeWidgetPrivate for what each keeps).
#include "devicetree/treewidget.h"
#include "devicetree/treewidget_p.h"

#include "devicetree/treeitem_p.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QThread>
#include <QStyledItemDelegate>

#include <algorithm>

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
    if (!under || end != under->childCount() - 1 ||
        (parent.isValid() && !d->newItems.contains(under) && !d->endsView(under))) {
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
    d->parking = RowPlacement::parks(columns, d->contentBottom, area.height(), TreeWidgetPrivate::kParkFromPages);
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
    return RowPlacement::band(rows, offset, q->viewport()->height(), kBandPages);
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
