/*
 * Paints three kinds of item that only display: a filled text background, a grid and a measuring
 * scale. Each item keeps its values in a private object that its constructor hands to
 * AbstractItem, and the accessors reach it through d_func with a static cast. Setters only store;
 * limits on counts and styles are applied in drawItem, where a bad project value would otherwise
 * cost time or divide by zero. Apart from the scale's end points, drawing uses the item's own
 * coordinates.
 */
#include "screen/passiveitems.h"

#include "screen/abstractitem_p.h"

#include <QDebug>
#include <QPainter>

#include <cmath>

class StaticTextPrivate : public AbstractItemPrivate
{
public:
    using AbstractItemPrivate::AbstractItemPrivate;
};

// With the defaults no grid or frame is drawn, only the background.
class TablePrivate : public AbstractItemPrivate
{
public:
    using AbstractItemPrivate::AbstractItemPrivate;
    // Number of rows, set through setHorizontal; columns is set through setVertical.
    int rows = 0;
    int columns = 0;
    bool hasFrame = false;
    bool horLine = false;
    bool verLine = false;
    // Position in the style list of drawItem, 0 to 4.
    int lineType = 0;
    QColor lineColor;
    QColor frameColor;
};

// With the defaults only the axis line is drawn: the tick and label flags are on, but the tick
// count is 0.
class ScalePrivate : public AbstractItemPrivate
{
public:
    using AbstractItemPrivate::AbstractItemPrivate;
    // Both end points are in the coordinates of the item's position, not relative to the item.
    QPointF pointStart;
    QPointF pointEnd;
    // Length of a major tick; minor ticks get half of it.
    double scalLength = 0;
    // Below 3 the axis is vertical, with ticks to the left for 1 and to the right otherwise. From
    // 3 on it is horizontal, with ticks upwards for 3 and downwards otherwise.
    int derection = 0;
    // With 0 the labels run from the maximum at the start point down to the minimum; any other
    // value reverses this.
    int textDirect = 0;
    bool ifShowAxis = true;
    int majorSale = 0;
    int minorSale = 0;
    bool ifShowText = true;
    double minValue = 0;
    double maxValue = 0;
    int fontSize = 10;
    int decimal = 0;
    Color textColor;
    Color lineColor;
};

// ---- StaticText ----------------------------------------------------------------

StaticText::StaticText(AbstractItem *parent, QGraphicsScene *scene)
    : AbstractItem(*new StaticTextPrivate(nullptr), parent, scene)
{
}
StaticText::~StaticText() = default;

// Paints the background only; the text itself is not drawn in this method.
void StaticText::drawItem(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QBrush brush = getBrush();
    if (brush.style() != Qt::NoBrush)
        painter->fillRect(getKeyPointsBoundRect(), brush);
}

// Makes a new item of the same class with default values; nothing of this item is carried over
// here. The other two clone methods work the same way.
AbstractItem *StaticText::clone(AbstractItem *parent, QGraphicsScene *scene) { return new StaticText(parent, scene); }
QString StaticText::typeName() const { return QStringLiteral("StaticText"); }

// ---- Table -----------------------------------------------------------------------

Table::Table(AbstractItem *parent, QGraphicsScene *scene)
    : AbstractItem(*new TablePrivate(nullptr), parent, scene)
{
}
Table::~Table() = default;

// Defines a getter and setter pair. The static cast holds because the constructor always installs
// a TablePrivate. The setter stores the value and does not ask for a repaint.
#define OSTREL_TABLE_FIELD(Type, getter, setter, field)                                                           \
    Type Table::getter() const { return static_cast<const TablePrivate *>(d_func())->field; }                      \
    void Table::setter(Type value) { static_cast<TablePrivate *>(d_func())->field = value; }
OSTREL_TABLE_FIELD(bool, hasFrame, setHasFrame, hasFrame)
OSTREL_TABLE_FIELD(bool, horLine, setHorLine, horLine)
OSTREL_TABLE_FIELD(bool, verLine, setVerLine, verLine)
OSTREL_TABLE_FIELD(int, horizontal, setHorizontal, rows)
OSTREL_TABLE_FIELD(int, vertical, setVertical, columns)
OSTREL_TABLE_FIELD(int, lineType, setLineType, lineType)
#undef OSTREL_TABLE_FIELD
QColor Table::lineColor() const { return static_cast<const TablePrivate *>(d_func())->lineColor; }
void Table::setLineColor(const QColor &color) { static_cast<TablePrivate *>(d_func())->lineColor = color; }
QColor Table::frameColor() const { return static_cast<const TablePrivate *>(d_func())->frameColor; }
void Table::setFrameColor(const QColor &color) { static_cast<TablePrivate *>(d_func())->frameColor = color; }

// Paints in layers, with the background first, then the frame, then the inner lines, so the later
// ones stay visible. The fill uses the key point rectangle; the frame and the line spacing use the
// bounding rectangle.
void Table::drawItem(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    OSTREL_ITEM_D(Table);
    const QRectF k = getKeyPointsBoundRect();
    const QRectF b = getBoundRect();
    painter->fillRect(k, getBrush());
    if (dd->hasFrame) {
        painter->setPen(QPen(QBrush(dd->frameColor), 2));
        // Without this, drawRect would fill the frame with the painter's current brush and could
        // cover the background.
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(b);
    }
    static const Qt::PenStyle styles[5] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                           Qt::DashDotDotLine};
    QPen pen(dd->lineColor);
    // The range test comes before the lookup, so an unknown type is drawn solid and never reads
    // past the list.
    pen.setStyle(dd->lineType >= 0 && dd->lineType < 5 ? styles[dd->lineType] : Qt::SolidLine);
    painter->setPen(pen);
    // One line per pixel at most: a row count from a project cannot loop without end.
    const int maxRows = qMax(1, int(b.height()));
    // The lower limit of 1 matters for tiny items: a width of 0.4 truncates to 0, which would make
    // the step divide by zero.
    const int maxColumns = qMax(1, int(b.width()));
    if (dd->horLine && dd->rows > 1) {
        const int rows = qMin(dd->rows, maxRows);
        // A height of 100 with 3 rows gives a step of 33.3 and lines at 33 and 66. Multiplying by
        // the index, not adding up truncated steps, keeps rounding errors from growing.
        const float step = float(b.height()) / rows;
        const int w = int(b.width());
        // Starts at 1 and stops before the count, because the outer edges belong to the frame.
        for (int i = 1; i < rows; ++i) {
            const int y = int(i * step);
            // Lines start at the local origin, where SceneControlOperator puts the first key
            // point.
            painter->drawLine(0, y, w, y);
        }
    }
    // Same method across the width: 80 wide with 4 columns gives lines at 20, 40 and 60.
    if (dd->verLine && dd->columns > 1) {
        const int columns = qMin(dd->columns, maxColumns);
        const float step = float(b.width()) / columns;
        const int h = int(b.height());
        for (int i = 1; i < columns; ++i) {
            const int x = int(i * step);
            painter->drawLine(x, 0, x, h);
        }
    }
}

AbstractItem *Table::clone(AbstractItem *parent, QGraphicsScene *scene) { return new Table(parent, scene); }
QString Table::typeName() const { return QStringLiteral("Table"); }

// ---- Scale -----------------------------------------------------------------------

Scale::Scale(AbstractItem *parent, QGraphicsScene *scene)
    : AbstractItem(*new ScalePrivate(nullptr), parent, scene)
{
}
Scale::~Scale() = default;

// Like the table macro, but with a separate argument type, so points and colors can be passed by
// reference. The value is assigned only if it differs; no repaint is requested.
#define OSTREL_SCALE_FIELD(Type, Arg, getter, setter, field)                                                      \
    Type Scale::getter() const { return static_cast<const ScalePrivate *>(d_func())->field; }                      \
    void Scale::setter(Arg value)                                                                                  \
    {                                                                                                              \
        auto *p = static_cast<ScalePrivate *>(d_func());                                                           \
        if (!(p->field == value))                                                                                  \
            p->field = value;                                                                                      \
    }
OSTREL_SCALE_FIELD(QPointF, const QPointF &, pointStart, setPointStart, pointStart)
OSTREL_SCALE_FIELD(QPointF, const QPointF &, pointEnd, setPointEnd, pointEnd)
OSTREL_SCALE_FIELD(double, double, scalLength, setScalLength, scalLength)
OSTREL_SCALE_FIELD(int, int, derection, setDerection, derection)
OSTREL_SCALE_FIELD(int, int, textDirect, setTextDirect, textDirect)
OSTREL_SCALE_FIELD(bool, bool, ifShowAxis, setIfShowAxis, ifShowAxis)
OSTREL_SCALE_FIELD(int, int, majorSale, setMajorSale, majorSale)
OSTREL_SCALE_FIELD(int, int, minorSale, setMinorSale, minorSale)
OSTREL_SCALE_FIELD(bool, bool, ifShowText, setIfShowText, ifShowText)
OSTREL_SCALE_FIELD(double, double, minValue, setMinValue, minValue)
OSTREL_SCALE_FIELD(double, double, maxValue, setMaxValue, maxValue)
OSTREL_SCALE_FIELD(int, int, fontSize, setFontSize, fontSize)
OSTREL_SCALE_FIELD(int, int, decimal, setDecimal, decimal)
OSTREL_SCALE_FIELD(Color, const Color &, textColor, setTextColor, textColor)
OSTREL_SCALE_FIELD(Color, const Color &, lineColor, setLineColor, lineColor)
#undef OSTREL_SCALE_FIELD

void Scale::drawItem(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // Draws the axis first, collects all ticks in one path, then paints the labels. Each later
    // stage can be left out by an early return.
    OSTREL_ITEM_D(Scale);
    // Moves the end points into item coordinates: a start of (120, 50) with the item at (100, 40)
    // becomes (20, 10).
    const QPointF s = dd->pointStart - pos();
    const QPointF e = dd->pointEnd - pos();
    const int n = dd->majorSale;
    const int m = dd->minorSale;
    const double l = dd->scalLength;
    const int dir = dd->derection;
    const QPen pen(QColor(dd->lineColor.text()));
    painter->setPen(pen);
    painter->drawLine(s, e);
    QPainterPath path;
    path.moveTo(s);
    path.lineTo(e);
    qCDebug(lcScreen) << " painter->drawLine(pt1,pt2); " << s << e << n;
    qCDebug(lcScreen) << "this->getKeyPointsBoundRect () " << getKeyPointsBoundRect().center()
                      << getBoundRect().topLeft() << pos();
    // The flag comes after the axis line, so turning it off removes the ticks and labels but not
    // the line.
    if (!dd->ifShowAxis)
        return;
    // Limits the total number of ticks, not just each count: 11 major and 4 minor give 10 * 4 + 11
    // = 51 and pass, 1001 and 9 give 10001 and do not. It also keeps the int total computed below
    // from overflowing.
    if (n > MaxTicks || m > MaxTicks || (n > 1 && double(n - 1) * m + n > MaxTicks)) {
        warnOnce(QStringLiteral("ticks"), QStringLiteral("Scale::drawItem: too many ticks, none drawn"));
        return;
    }
    // Adds one tick at fraction f of the axis, 0 being the start and 1 the end. Only one
    // coordinate is interpolated; the other stays at the start point, so ticks assume a straight
    // vertical or horizontal axis.
    auto tick = [&](double f, double length) {
        QPointF p;
        QPointF q;
        if (dir < 3) {
            p = QPointF(s.x(), s.y() + f * (e.y() - s.y()));
            q = dir == 1 ? QPointF(p.x() - length, p.y()) : QPointF(p.x() + length, p.y());
        } else {
            p = QPointF(s.x() + f * (e.x() - s.x()), s.y());
            q = dir == 3 ? QPointF(p.x(), p.y() - length) : QPointF(p.x(), p.y() + length);
        }
        path.moveTo(p);
        path.lineTo(q);
    };
    // At least two ticks are needed, since the fraction divides by n - 1. Five ticks fall at 0,
    // 0.25, 0.5, 0.75 and 1.
    if (n > 1) {
        for (int i = 0; i < n; ++i)
            tick(double(i) / (n - 1), l);
    }
    if (m > 0 && n > 1) {
        // All positions, major and minor. With n = 3 and m = 4 there are 11, numbered 0 to 10; 0,
        // 5 and 10 are major and skipped, the other eight are drawn at j / 10 with half length.
        const int t = (n - 1) * m + n;
        for (int j = 0; j < t; ++j) {
            if (j % (m + 1) == 0)
                continue;
            tick(double(j) / (t - 1), l / 2);
        }
    }
    // drawPath would otherwise fill the area enclosed by the path with the current brush.
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
    if (!dd->ifShowText || n <= 1)
        return;
    // From 0 to 100 with 5 major ticks the step is 25, so the labels read 100, 75, 50, 25, 0 from
    // the start point when textDirect is 0, and the reverse otherwise.
    const double step = (dd->maxValue - dd->minValue) / (n - 1);
    for (int i = 0; i < n; ++i) {
        const double value = dd->textDirect == 0 ? dd->maxValue - i * step : dd->minValue + i * step;
        // Labels are whole numbers cut towards zero: 12.5 shows as 12 and -12.5 as -12.
        const double truncated = std::trunc(value);
        // The limit lies just below the range of qint64, so the cast is defined. Larger values,
        // infinity and NaN fail the comparison and give an empty label.
        const QString text = std::fabs(truncated) < 9.0e18 ? QString::number(qint64(truncated)) : QString();
        QPointF anchor;
        // Uses the same positions as the major ticks and puts the anchor 2 units beyond the tick's
        // end, on the tick's side.
        if (dir < 3) {
            const double y = s.y() + i * (e.y() - s.y()) / (n - 1);
            anchor = dir == 1 ? QPointF(s.x() - l - 2, y) : QPointF(s.x() + l + 2, y);
        } else {
            const double x = s.x() + i * (e.x() - s.x()) / (n - 1);
            anchor = dir == 3 ? QPointF(x, s.y() - l - 2) : QPointF(x, s.y() + l + 2);
        }
        painter->setPen(QPen(QBrush(QColor(dd->textColor.text())), dd->fontSize));
        painter->drawText(anchor, text);
    }
}

AbstractItem *Scale::clone(AbstractItem *parent, QGraphicsScene *scene) { return new Scale(parent, scene); }
QString Scale::typeName() const { return QStringLiteral("Scale"); }
