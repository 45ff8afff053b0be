#pragma once

#include "ostrel_devicetree_export.h"

#include "devicetree/rowplacement.h"

#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRect>
#include <QVector>

#include <unordered_map>

class QWidget;

// What the placement asks of its view. Rows are named by their first
// column's index; a cell is in viewport coordinates.
class OSTREL_DEVICETREE_EXPORT PlacerView
{
public:
    virtual ~PlacerView();
    // The shown rows in view order: the first, and the one after a row (an
    // invalid index after the last).
    virtual QModelIndex firstRow() const = 0;
    virtual QModelIndex rowBelow(const QModelIndex &row) const = 0;
    virtual int columns() const = 0;
    // About how many rows the view may show, to make room for.
    virtual int rowCount() const = 0;
    // In a one-column view: the row's widget, with its entry among the
    // placer's when the view keeps one for it (else entry stays nullptr),
    // and the delegate's part of the row's height.
    virtual QWidget *rowWidget(const QModelIndex &row, PlacedWidget *&entry) = 0;
    virtual int delegateHeight(const QModelIndex &row) = 0;
    // In any other: the row's height as the view has it.
    virtual int rowHeight(const QModelIndex &row) const = 0;
    virtual QWidget *cellWidget(const QModelIndex &row, int column) const = 0;
    // The row's cell in a column across: its left edge and width; false
    // when the column is hidden.
    virtual bool cellAcross(const QModelIndex &row, int column, int &x, int &width) const = 0;
    virtual QRect viewportRect() const = 0;
    // Where the content begins in the viewport.
    virtual int contentOffset() const = 0;
    // The child of the viewport holding the focus: never parked.
    virtual QWidget *focusRow() const = 0;
    // Puts the widget of the index's cell in that cell, as the delegate does.
    virtual void placeByDelegate(QWidget *widget, const QRect &cell, const QModelIndex &index) = 0;
    // The index of a row a pass kept, as the view gives it now.
    virtual QModelIndex refreshed(const QModelIndex &kept) const { return kept; }
    // Moves on when the view may have changed the widgets of rows it still
    // holds: what a pass kept of its rows is then stale.
    virtual quint64 cellEpoch() const = 0;
};

// Places the widgets of a view's rows: one walk down the shown rows for a
// full or an append pass, and the band of rows near the viewport whose
// widgets are shown, the others parked. It reaches the view only through
// PlacerView and keeps what the passes found of the rows.
class OSTREL_DEVICETREE_EXPORT RowPlacer
{
public:
    using Placed = PlacedWidget;
    static constexpr quint64 kUnplaced = PlacedWidget::kUnplaced;
    // Only the widgets of rows within kBandPages viewport heights of the
    // viewport are shown and placed (in a one-column view); the others are
    // hidden (parked) until a scroll brings their rows near. Each shown
    // widget is a sibling that every paint of the viewport walks, and every
    // placement one setGeometry.
    static constexpr int kBandPages = 1;
    // A shorter list keeps every widget shown: a re-sort shows and hides the
    // widgets of the band's rows, each far dearer than placing a widget out
    // of sight, so parking pays only where most rows lie far away. Rows are
    // parked from this many viewport heights of content on.
    static constexpr int kParkFromPages = 100;

    // A row a placement pass places: its top in the content and its height,
    // and the first column's widget and its entry, when known.
    struct ShownRow
    {
        QModelIndex index;
        int top;
        int height;
        QWidget *widget;
        Placed *entry;
        // The first column's cell across: its left edge and width.
        int x;
        int width;
    };

    // The widget's entry, made when it has none (or only one of a deleted
    // widget at its address).
    Placed &entry(QWidget *widget, bool *created = nullptr);
    // The view showed a widget set on a row: the next pass places it, or
    // hides it again unless its row is shown. Whether a pass placed it before.
    bool widgetSet(QWidget *widget);
    // A placed widget's own height is no longer the one it was placed with.
    bool heightChanged(QWidget *widget) const;
    // Every row's delegate height may have changed (font, style).
    void hintsChanged() { ++m_hintEpoch; }

    // Begins a pass; one begun after it (by a layout it runs) supersedes it.
    quint64 beginPass() { return ++m_passes; }
    bool superseded(quint64 pass) const { return pass != m_passes; }
    // The pass begun last: with moved (something other than an append moved
    // rows) every row is placed, also when what the last pass kept no longer
    // holds; otherwise only the rows after the last shown one.
    void place(PlacerView &view, bool moved);
    // After a scroll, in a list that parks: the widgets of rows that came
    // near are placed, those of rows gone out of the band parked. Left to a
    // pass of its own when widgets were set since the last pass or the rows
    // it kept are stale; Stale when a row's widget went meanwhile (every row
    // is placed again then).
    enum class Band { Placed, NeedsPass, Stale };
    Band placeBand(PlacerView &view);

    bool parks() const { return m_parking; }
    const QPersistentModelIndex &lastShown() const { return m_lastShown; }
    const int &contentBottom() const { return m_contentBottom; }
    // The top in the content of the i-th shown row of the last pass.
    int rowTop(int i) const { return m_shownRows.at(i).top; }
    int shownRowCount() const { return m_shownRows.size(); }

private:
    void park(QWidget *widget, Placed &entry);
    // Puts a shown row's widget in its cell; with followed, a widget already
    // placed whose row moved with the content (a scroll) is left where the
    // scroll put it.
    void placeInCell(PlacerView &view, QWidget *widget, Placed &entry, const QRect &cell, const QModelIndex &index,
                     const QRect &area, bool followed);

    // Per row widget (see PlacedWidget); its nodes stay put while entries
    // come and go, so the view's rows and shownRows may point at them.
    std::unordered_map<QWidget *, Placed> m_placed;
    // Every shown row in view order, as the passes since the last full one
    // placed them; its entries hold while the view's cellEpoch is
    // m_shownEpoch.
    QVector<ShownRow> m_shownRows;
    quint64 m_shownEpoch = 0;
    bool m_parking = false;
    // The rows of the band, as indexes into m_shownRows.
    int m_bandFirst = 0;
    int m_bandEnd = 0;
    // The last shown row placed and the bottom of the rows placed.
    QPersistentModelIndex m_lastShown;
    int m_contentBottom = 0;
    // Widgets the view showed since the last pass that no pass placed yet.
    QVector<QPointer<QWidget>> m_unplaced;
    quint64 m_passes = 0;
    // Moves on when every row's delegate height may have changed.
    quint64 m_hintEpoch = 1;
};
