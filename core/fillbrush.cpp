/*
 * Turns a fill style code, a rectangle and two colours into a QBrush, and refits an existing
 * gradient brush to another rectangle. createFillBrush sorts out the redirected codes first, then
 * patterns, then gradients, whose points lie in the coordinates of the rectangle passed in. A
 * gradient made for one size therefore needs adjustBrushToRect when the size changes; that
 * function reads the direction from the old end points and writes the result back into the
 * caller's brush.
 */
#include "core/fillbrush.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <cmath>
#include <utility>

namespace {

qreal halfDiagonal(const QRectF &rect)
{
    // Centre to corner, so a circle of this radius encloses the rectangle: 30 by 40 gives 25.
    return std::sqrt(rect.width() * rect.width() + rect.height() * rect.height()) / 2.0;
}

// Along one axis of the gradient: a falling run swaps its ends, a run of
// less than one unit collapses onto its start.
void orientAxis(qreal delta, qreal &from, qreal &to)
{
    if (delta < 0)
        std::swap(from, to);
    else if (delta < 1)
        to = from;
}

// Puts the gradient in place of the brush's own, keeping its transform.
QBrush &replaceGradient(QBrush &brush, const QGradient &gradient)
{
    // Read first, because assigning a new brush discards the old transform.
    const QTransform transform = brush.transform();
    brush = QBrush(gradient);
    brush.setTransform(transform);
    return brush;
}

} // namespace

QBrush createFillBrush(int style, const QRectF &rect, const QColor &first, const QColor &second)
{
    if (style == 23)
        return createFillBrush(19, rect, first, second);
    if (style == 24)
        return createFillBrush(21, rect, first, second);
    // 23 and 24 have already been redirected, so only 0 to 22 and 25 get past this check.
    if (style < 0 || style > 25)
        return QBrush();

    if (style <= 14)
        return QBrush(first, Qt::BrushStyle(style));

    const qreal x = rect.x();
    const qreal y = rect.y();
    const qreal w = rect.width();
    const qreal h = rect.height();

    if (style == 25) {
        const QPointF centre(x + w / 2.0, y + h / 2.0);
        QRadialGradient gradient(centre, halfDiagonal(rect), centre);
        gradient.setColorAt(0, second);
        gradient.setColorAt(1, first);
        gradient.setSpread(QGradient::PadSpread);
        return QBrush(gradient);
    }

    // Each case below replaces these end points.
    QLinearGradient gradient(QPointF(x, y), QPointF(x + w, y + h));
    switch (style) {
    case 15:
    case 16:
        gradient.setStart(x, y);
        gradient.setFinalStop(x + w, y);
        break;
    case 17:
    case 18:
        gradient.setStart(x, y);
        gradient.setFinalStop(x, y + h);
        break;
    case 19:
    case 20:
        gradient.setStart(x, y);
        gradient.setFinalStop(x + w, y + h);
        break;
    default: // 21, 22
        gradient.setStart(x + w, y);
        gradient.setFinalStop(x, y + h);
        break;
    }
    gradient.setColorAt(0, first);
    // Even codes run out and back: 16 goes from first to second at the middle and to first again,
    // while 15 ends on second.
    if (style % 2 == 0) {
        gradient.setColorAt(0.5, second);
        gradient.setColorAt(1, first);
    } else {
        gradient.setColorAt(1, second);
    }
    return QBrush(gradient);
}

QBrush createBrush(int style, const QRectF &rect, const QColor &first, const QColor &second)
{
    return createFillBrush(style, rect, first, second);
}

QBrush adjustBrushToRect(QBrush &brush, const QRectF &rect)
{
    // Null unless the brush style is a gradient, so pattern brushes leave here untouched.
    const QGradient *current = brush.gradient();
    if (!current)
        return brush;

    if (brush.style() == Qt::LinearGradientPattern && current->type() == QGradient::LinearGradient) {
        const auto *linear = static_cast<const QLinearGradient *>(current);
        const qreal dx = linear->finalStop().x() - linear->start().x();
        const qreal dy = linear->finalStop().y() - linear->start().y();
        if (std::abs(dx) == std::abs(rect.width()) && std::abs(dy) == std::abs(rect.height()))
            return brush;

        qreal x0 = rect.x();
        qreal x1 = rect.x() + rect.width();
        qreal y0 = rect.y();
        qreal y1 = rect.y() + rect.height();
        // A gradient from (100, 0) to (0, 50), put on a 200 by 80 rectangle at the origin, has dx
        // -100 and dy 50, so it now runs from (200, 0) to (0, 80). With dx 0 both x values become
        // the left edge and the gradient stays vertical.
        orientAxis(dx, x0, x1);
        orientAxis(dy, y0, y1);
        // Copies the stops and spread before the brush, which holds the old gradient, is
        // overwritten.
        QLinearGradient adjusted(*linear);
        adjusted.setStart(QPointF(x0, y0));
        adjusted.setFinalStop(QPointF(x1, y1));
        return replaceGradient(brush, adjusted);
    }

    if (brush.style() == Qt::RadialGradientPattern && current->type() == QGradient::RadialGradient) {
        const auto *radial = static_cast<const QRadialGradient *>(current);
        const QPointF centre = rect.center();
        const qreal radius = halfDiagonal(rect);
        // An exact comparison: a brush already fitted to this rectangle skips the rebuild.
        if (radial->center() == centre && radial->focalPoint() == centre && radial->radius() == radius)
            return brush;
        QRadialGradient adjusted(*radial);
        adjusted.setCenter(centre);
        adjusted.setFocalPoint(centre);
        adjusted.setRadius(radius);
        return replaceGradient(brush, adjusted);
    }

    return brush;
}

Qt::BrushStyle fillBrushStyle(int style)
{
    if (style >= 0 && style <= 14)
        return Qt::BrushStyle(style);
    if (style >= 15 && style <= 22)
        return Qt::LinearGradientPattern;
    if (style >= 23 && style <= 25)
        return Qt::RadialGradientPattern;
    return Qt::NoBrush;
}
