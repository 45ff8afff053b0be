#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

// Per row widget of a tree: the cell it was last placed in and the geometry
// that gave; a widget still there in the same cell is not placed again.
// Entries live in a table whose nodes stay put (TreeWidgetPrivate::placed):
// a row's item and the placement's list of shown rows keep pointers to them
// while the widget lives.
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
    // Hidden here as far from the viewport (see TreeWidgetPrivate::kBandPages).
    bool parked = false;
};
