#pragma once

#include "ostrel_core_export.h"

#include <QBrush>
#include <QColor>
#include <QRectF>

// Fill brushes of the panel projects: a fill style code (0 to 25) and two
// colours become a pattern brush, a linear gradient or a radial gradient.
//
//  0..14  Qt brush style of the same number, coloured with the first colour
//  15..22 linear gradients: left-right, top-bottom, top-left to bottom-right,
//         top-right to bottom-left; odd codes c1->c2, even codes c1,c2,c1
//  23, 24 the same as 19 and 21
//  25     radial gradient from c2 (centre) to c1 (rim)
// Any other code gives a brush that fills nothing.
OSTREL_CORE_EXPORT QBrush createFillBrush(int style, const QRectF &rect, const QColor &first, const QColor &second);

// Same as createFillBrush.
OSTREL_CORE_EXPORT QBrush createBrush(int style, const QRectF &rect, const QColor &first, const QColor &second);

// Moves the geometry of a gradient brush onto rect, keeping its direction
// and colour stops. The brush is changed in place and a copy returned;
// other copies of the brush keep their geometry. Pattern brushes are left
// alone.
OSTREL_CORE_EXPORT QBrush adjustBrushToRect(QBrush &brush, const QRectF &rect);

// The Qt brush style a fill style code stands for.
OSTREL_CORE_EXPORT Qt::BrushStyle fillBrushStyle(int style);
