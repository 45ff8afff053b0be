// The walk of a full or an append pass down the shown rows, and the band
// pass after a scroll (see RowPlacer).
#include "devicetree/rowplacer.h"

#include <QWidget>

PlacerView::~PlacerView() = default;

RowPlacer::Placed &RowPlacer::entry(QWidget *widget, bool *created)
{
    auto it = m_placed.find(widget);
    if (it == m_placed.end() || !it->second.widget) {
        // (Or another widget at the address of a deleted one.)
        if (it == m_placed.end())
            it = m_placed.emplace(widget, Placed()).first;
        else
            it->second = Placed();
        it->second.widget = widget;
        if (created)
            *created = true;
    }
    return it->second;
}

bool RowPlacer::widgetSet(QWidget *widget)
{
    bool created = false;
    Placed &entry = this->entry(widget, &created);
    const bool placed = !created && entry.pass != kUnplaced;
    entry.delegateHeight = -1;
    entry.insetEpoch = 0;
    // (Setting a widget shows it.)
    entry.parked = false;
    if (created || entry.pass == 0) {
        entry.pass = kUnplaced;
        m_unplaced.append(widget);
    }
    return placed;
}

bool RowPlacer::heightChanged(QWidget *widget) const
{
    const auto it = m_placed.find(widget);
    return it != m_placed.end() && it->second.widget && it->second.editorHeight >= 0 &&
           it->second.editorHeight !=
               qBound(widget->minimumSize().height(), widget->sizeHint().height(), widget->maximumSize().height());
}

void RowPlacer::place(PlacerView &view, bool moved)
{
    const quint64 pass = m_passes;
    const bool all = moved || !m_lastShown.isValid() || m_shownEpoch != view.cellEpoch();
    const int columns = view.columns();
    QModelIndex index;
    int contentY = 0;
    if (all) {
        m_lastShown = QPersistentModelIndex();
        index = view.firstRow();
    } else {
        index = view.rowBelow(m_lastShown);
        contentY = m_contentBottom;
    }
    // The rows to place, each with its height and its top in the content.
    // A row's height is the one the view gives it (its widget's size hint
    // within the widget's bounds, at least what the delegate asks), worked
    // out here from the delegate's part kept per row: asking the view would
    // measure every row again after each layout.
    // The vector of the last pass, kept with its room: a long list's is
    // large, and a large allocation there can cost a walk of the heap.
    // After rows appended, the rows placed before stay as they are.
    QVector<ShownRow> shown;
    shown.swap(m_shownRows);
    if (all) {
        shown.resize(0);
        shown.reserve(view.rowCount());
        m_bandFirst = m_bandEnd = 0;
    }
    const int firstNew = shown.size();
    QModelIndex last;
    while (index.isValid()) {
        int height = -1;
        QWidget *widget = nullptr;
        Placed *entry = nullptr;
        if (columns == 1) {
            widget = view.rowWidget(index, entry);
            if (widget && !entry)
                entry = &this->entry(widget);
            if (widget) {
                height = qBound(widget->minimumSize().height(), widget->sizeHint().height(),
                                widget->maximumSize().height());
                entry->editorHeight = height;
            }
            int hint = entry && entry->hintEpoch == m_hintEpoch ? entry->delegateHeight : -1;
            if (hint < 0) {
                hint = view.delegateHeight(index);
                if (entry) {
                    entry->delegateHeight = hint;
                    entry->hintEpoch = m_hintEpoch;
                }
            }
            height = qMax(0, qMax(height, hint));
        } else {
            height = view.rowHeight(index);
        }
        shown.append({index, contentY, height, widget, entry, 0, 0});
        contentY += height;
        last = index;
        index = view.rowBelow(index);
    }
    if (last.isValid()) {
        m_lastShown = last;
        m_contentBottom = contentY;
    } else if (all) {
        m_contentBottom = 0;
    }
    // Back in place before the view is asked where its content begins.
    m_shownRows.swap(shown);
    const int offset = view.contentOffset();
    const QRect area = view.viewportRect();
    m_parking = RowPlacement::parks(columns, m_contentBottom, area.height(), kParkFromPages);
    const QPair<int, int> band = m_parking ? RowPlacement::band(m_shownRows, offset, area.height(), kBandPages)
                                           : qMakePair(0, int(m_shownRows.size()));
    QWidget *focusRow = m_parking ? view.focusRow() : nullptr;
    for (int i = firstNew; i < m_shownRows.size(); ++i) {
        ShownRow &row = m_shownRows[i];
        for (int column = 0; column < columns; ++column) {
            QWidget *widget = column == 0 && row.entry ? row.widget : view.cellWidget(row.index, column);
            int x = 0;
            int width = 0;
            if (!widget || !view.cellAcross(row.index, column, x, width))
                continue;
            if (column == 0) {
                row.x = x;
                row.width = width;
            }
            const QRect cell(x, row.top - offset, width, row.height);
            if (!cell.isValid())
                continue;
            Placed &entry = column == 0 && row.entry ? *row.entry : this->entry(widget);
            entry.pass = pass;
            if ((i < band.first || i >= band.second) && widget != focusRow) {
                park(widget, entry);
                continue;
            }
            const QModelIndex at = column == 0 ? row.index : row.index.sibling(row.index.row(), column);
            placeInCell(view, widget, entry, cell, at, area, false);
        }
    }
    m_shownEpoch = view.cellEpoch();
    m_bandFirst = band.first;
    m_bandEnd = band.second;
    // Widgets of rows not shown (hidden, in a closed group, too narrow a
    // cell) are hidden: after a full pass every widget not placed by it,
    // otherwise those set since the last pass.
    const auto hideUnplaced = [pass](Placed &entry) {
        if (entry.pass != pass) {
            if (entry.pass != 0)
                entry.widget->hide();
            entry.pass = 0;
        }
    };
    if (all) {
        for (auto it = m_placed.begin(); it != m_placed.end();) {
            if (!it->second.widget) {
                it = m_placed.erase(it);
                continue;
            }
            hideUnplaced(it->second);
            ++it;
        }
    } else {
        for (const QPointer<QWidget> &widget : qAsConst(m_unplaced)) {
            if (!widget)
                continue;
            const auto it = m_placed.find(widget);
            if (it != m_placed.end() && it->second.widget)
                hideUnplaced(it->second);
        }
    }
    m_unplaced.clear();
}

void RowPlacer::park(QWidget *widget, Placed &entry)
{
    // A widget parked before is not touched again (a long list's widgets
    // lie all over the heap).
    if (!entry.parked)
        widget->hide();
    entry.parked = true;
    // Placed afresh when its row comes near.
    entry.cell = QRect();
}

void RowPlacer::placeInCell(PlacerView &view, QWidget *widget, Placed &entry, const QRect &cell,
                            const QModelIndex &index, const QRect &area, bool followed)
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
    if (!cell.intersects(area) && entry.geometry == now && sameShape && entry.insetEpoch == m_hintEpoch &&
        !entry.cell.intersects(area)) {
        widget->setGeometry(entry.geometry.translated(0, cell.y() - entry.cell.y()));
    } else {
        view.placeByDelegate(widget, cell, index);
        entry.insetEpoch = m_hintEpoch;
    }
    entry.cell = cell;
    entry.geometry = widget->geometry();
    widget->show();
}

RowPlacer::Band RowPlacer::placeBand(PlacerView &view)
{
    // Anything changed since the last pass: a pass of its own places the band.
    if (m_shownEpoch != view.cellEpoch() || !m_unplaced.isEmpty())
        return Band::NeedsPass;
    const int offset = view.contentOffset();
    const QRect area = view.viewportRect();
    const QPair<int, int> band = RowPlacement::band(m_shownRows, offset, area.height(), kBandPages);
    QWidget *focus = view.focusRow();
    // Each kept row's entry is that of the last pass (a widget set on a row
    // since is unplaced); a row whose widget went since sends the band to a
    // pass of its own.
    const auto widgetOf = [](const ShownRow &row) -> QWidget * { return row.entry ? row.entry->widget.data() : nullptr; };
    bool stale = false;
    for (int i = m_bandFirst; i < m_bandEnd && !stale; ++i) {
        if (i >= band.first && i < band.second)
            continue;
        QWidget *widget = widgetOf(m_shownRows.at(i));
        if (!widget && m_shownRows.at(i).entry)
            stale = true;
        else if (widget && widget != focus)
            park(widget, *m_shownRows.at(i).entry);
    }
    for (int i = band.first; i < band.second && !stale; ++i) {
        const ShownRow &row = m_shownRows.at(i);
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
        const bool followed = i >= m_bandFirst && i < m_bandEnd;
        placeInCell(view, widget, *row.entry, cell, view.refreshed(row.index), area, followed);
    }
    m_bandFirst = band.first;
    m_bandEnd = band.second;
    return stale ? Band::Stale : Band::Placed;
}
