#pragma once

#include <QPair>
#include <QPointer>
#include <QRect>
#include <QVector>
#include <QWidget>

#include <algorithm>

// Per row widget of a tree: the cell it was last placed in and the geometry
// that gave; a widget still there in the same cell is not placed again.
// Entries live in a table whose nodes stay put (RowPlacer's): a row's item
// and the placement's list of shown rows keep pointers to them while the
// widget lives.
struct PlacedWidget
{
    static constexpr quint64 kUnplaced = ~quint64(0);
    QPointer<QWidget> widget;
    QRect cell;
    QRect geometry;
    // The pass that last found the widget's row shown; 0 when hidden
    // here, kUnplaced when shown by the view and not placed yet.
    quint64 pass = kUnplaced;
    // The delegate's part of the row height, for hintEpoch; -1 when
    // not known.
    int delegateHeight = -1;
    quint64 hintEpoch = 0;
    // The widget's own part of the height when last placed.
    int editorHeight = -1;
    // hintEpoch when the delegate last placed the widget in its cell; 0
    // after the row's data changed.
    quint64 insetEpoch = 0;
    // Hidden here as far from the viewport (see RowPlacer::kBandPages).
    bool parked = false;
};

// The rules of placement and of the lazy layout, apart from the view: the
// tree gives them what it knows of its rows and its view.
namespace RowPlacement {

// The rows whose widgets a parking list places: those reaching into the
// viewport grown by pages of its height above and below; the others are
// parked. Rows have a top and a height, tops ascending in view order, every
// row at least 0 high. The rows [first, end).
template<typename Row>
QPair<int, int> band(const QVector<Row> &rows, int offset, int viewportHeight, int pages)
{
    const int top = offset - viewportHeight * pages;
    const int bottom = offset + viewportHeight * (1 + pages);
    // The first row ending below the band's top, the first starting at or
    // below its bottom.
    const auto first = std::upper_bound(rows.cbegin(), rows.cend(), top,
                                        [](int y, const Row &row) { return y < row.top + row.height; });
    const auto end =
        std::lower_bound(first, rows.cend(), bottom, [](const Row &row, int y) { return row.top < y; });
    return qMakePair(int(first - rows.cbegin()), int(end - rows.cbegin()));
}

// A one-column list parks the widgets of far rows once its content is taller
// than parkFrom viewport heights; a shorter one keeps every widget shown.
inline bool parks(int columns, int contentHeight, int viewportHeight, int parkFrom)
{
    return columns == 1 && contentHeight > viewportHeight * parkFrom;
}

// What the tree knows when the view asks for a layout.
struct AppendState
{
    bool shown = false;
    // Something other than an append moved rows since the last pass.
    bool placeAll = false;
    // Rows were appended under a group's row.
    bool appendedDeep = false;
    // Rows were appended since the last pass.
    bool appended = false;
    // Since the last layout; -1 when there was none.
    qint64 sinceLayoutMs = -1;
    int gapMs = 0;
    int columns = 1;
    // The top-level rows the last layout knew, those there now and those
    // appended to the top level since.
    int viewRows = 0;
    int topRows = 0;
    int appendedTop = 0;
    bool lastShownKnown = false;
    // The view's layout is the one the rows were placed for.
    bool sameFrame = false;
    // The bottom of the placed rows below the top of the viewport, and the
    // viewport's height.
    int contentBelow = 0;
    int viewportHeight = 0;
};

// The view's layout may wait only for rows appended at the end of the view
// since the last layout (to the top level, or to a group that ends the
// view), below the bottom of the viewport, within gapMs of that layout, with
// nothing else changed that moves rows.
inline bool layoutMayWait(const AppendState &s)
{
    return s.shown && !s.placeAll && !s.appendedDeep && s.appended && s.sinceLayoutMs >= 0 &&
           s.sinceLayoutMs < s.gapMs && s.columns == 1 && s.viewRows > 0 && s.topRows - s.appendedTop == s.viewRows &&
           s.lastShownKnown && s.sameFrame && s.contentBelow >= s.viewportHeight;
}

// While the layout waits, whether the view laid out a row: top is the row
// of its top-level row, child its row under that (-1 for a top-level row);
// the view knows viewRows top-level rows and, of the last of them, its
// first viewTail children.
inline bool laidOut(int top, int child, int viewRows, int viewTail)
{
    if (top != viewRows - 1)
        return top < viewRows - 1;
    return child < 0 || child < viewTail;
}

} // namespace RowPlacement
