/*
 * Turns the key points of panel items into painter paths: open polylines and curves, closed boxes,
 * ellipses, polygons and pie slices. Each shape pairs a public class with a private object for its
 * extra fields; the constructor makes that object and hands it by reference down to AbstractItem,
 * and the accessors cast d_func() back to it. The shapes differ mainly in updatePainterPath(),
 * which builds a fresh path from the current key points on each call. Arc also stores the result
 * itself, while the others just return it.
 */
#include "screen/shapeitems.h"

#include "screen/abstractitem_p.h"

#include <QDebug>
#include <QPolygon>
#include <QPolygonF>

#include <cmath>

// Also the base of the private classes of Line and FreeLine, so the casts to FoldlinePrivate in
// the arrow accessors hold for those items too.
class FoldlinePrivate : public AbstractItemPrivate
{
public:
    using AbstractItemPrivate::AbstractItemPrivate;
    // Picks the head built by outlinePainterPath(): 1 to 5 each give a different one, and anything
    // else, such as the default 0, gives none.
    int arrowType = 0;
};

class LinePrivate : public FoldlinePrivate
{
public:
    using FoldlinePrivate::FoldlinePrivate;
};

class FreeLinePrivate : public FoldlinePrivate
{
public:
    using FoldlinePrivate::FoldlinePrivate;
};

class LineCirclePrivate : public AbstractItemPrivate
{
public:
    using AbstractItemPrivate::AbstractItemPrivate;
};

class RectPrivate : public AbstractItemPrivate
{
public:
    using AbstractItemPrivate::AbstractItemPrivate;
};

class RoundRectPrivate : public AbstractItemPrivate
{
public:
    using AbstractItemPrivate::AbstractItemPrivate;
    double xRadius = 0;
    double yRadius = 0;
};

class EllipsePrivate : public AbstractItemPrivate
{
public:
    using AbstractItemPrivate::AbstractItemPrivate;
};

class PolygonPrivate : public AbstractItemPrivate
{
public:
    using AbstractItemPrivate::AbstractItemPrivate;
};

// Holds no side count, because sides() counts the key points instead and so can't disagree with
// them.
class RegularPolygonPrivate : public PolygonPrivate
{
public:
    using PolygonPrivate::PolygonPrivate;
};

class ArcPrivate : public AbstractItemPrivate
{
public:
    using AbstractItemPrivate::AbstractItemPrivate;
    // Both angles are in degrees, as QPainterPath::arcTo() takes them: 0 points right and positive
    // values run counter-clockwise.
    double startAngle = 0;
    double spanAngle = 0;
};

// ---- Foldline ----------------------------------------------------------------

Foldline::Foldline(AbstractItem *parent, QGraphicsScene *scene)
    : Foldline(*new FoldlinePrivate(nullptr), parent, scene)
{
}

Foldline::Foldline(FoldlinePrivate &dd, AbstractItem *parent, QGraphicsScene *scene)
    : AbstractItem(dd, parent, scene)
{
    // Leaves the number of key points open, with a minimum of two below; Line replaces the -1 with
    // a fixed count.
    setKeyPointNumbers(-1);
    setKeyPointMinNumber(2);
}

Foldline::~Foldline() = default;

int Foldline::arrowType() const { return static_cast<const FoldlinePrivate *>(d_func())->arrowType; }

void Foldline::setArrowType(int type)
{
    OSTREL_ITEM_D(Foldline);
    if (type == dd->arrowType)
        return;
    dd->arrowType = type;
    updatePainterPath();
}

QPainterPath Foldline::updatePainterPath()
{
    QPainterPath path;
    const QList<QPointF> points = allKeyPoints();
    // first() needs a non-empty list, so an item without key points yields an empty path.
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    for (int i = 1; i < points.size(); ++i)
        path.lineTo(points.at(i));
    return path;
}

// Builds the arrow head at the last key point, pointing away from the nearest earlier point that
// differs from it. In the names below, t is the tip, b the middle of the head's base, and w1 and
// w2 the two ends of that base. The head is 12 long and 12 wide whatever the pen; only the circle
// of type 5 grows with the pen.
QPainterPath Foldline::outlinePainterPath()
{
    QPainterPath path;
    const QList<QPointF> points = allKeyPoints();
    if (points.isEmpty())
        return path;
    const QPointF t = points.last();
    // Points equal to the tip give no direction, so they are passed over: for (0,0), (9,0), (9,0)
    // the index ends at 0. It ends at -1 for a single point or when all points coincide.
    int index = points.size() - 2;
    while (index >= 0 && points.at(index) == t)
        --index;
    if (index < 0) {
        warnOnce(QStringLiteral("arrow on a point"),
                 QStringLiteral("Foldline::updatePainterPath:The foldLine is a point, can't add a arrow"));
        return path;
    }
    const int type = static_cast<const FoldlinePrivate *>(d_func())->arrowType;
    if (type < 1 || type > 5)
        return path;
    const QPointF p = points.at(index);
    // The signs keep the direction of travel on each axis, which atan() loses: it returns the same
    // angle for a line and its reverse.
    const double sx = t.x() >= p.x() ? 1 : -1;
    const double sy = t.y() >= p.y() ? 1 : -1;
    const double dx = p.x() - t.x();
    const double dy = p.y() - t.y();
    QPointF b;
    QPointF w1;
    QPointF w2;
    // Near-vertical lines are settled first, so dx can't be 0 in the divisions further down. With
    // p (0,0) and t (0,100), b is (0,88), w1 is (6,88) and w2 is (-6,88).
    if (dx >= -0.5 && dx <= 0.5) {
        b = QPointF(t.x(), t.y() - 12 * sy);
        w1 = QPointF(t.x() + 6, b.y());
        w2 = QPointF(t.x() - 6, b.y());
    } else if ((dy >= -0.5 && dy <= 0.5) || std::fabs(dy / dx) < 0.01) {
        // A height difference within half a unit, or a slope under 1 in 100, counts as horizontal,
        // and the head is squared to the x axis.
        b = QPointF(t.x() - 12 * sx, t.y());
        w1 = QPointF(b.x(), t.y() - 6);
        w2 = QPointF(b.x(), t.y() + 6);
    } else {
        // Slanted line: step back 12 units from the tip along it. With p (0,0) and t (30,40), the
        // cosine is 0.6 and the sine 0.8, so b is (22.8, 30.4). The cosine of an atan() result is
        // never negative but the sine can be, hence fabs() on the sine alone.
        const double k = dy / dx;
        const double a = std::atan(k);
        b = QPointF(t.x() - 12 * std::cos(a) * sx, t.y() - 12 * std::fabs(std::sin(a)) * sy);
        // The slope -1 / k is perpendicular to the line, so n is a unit vector across it. In the
        // same example n is (0.8, -0.6), which puts w1 at (18, 34) and w2 at (27.6, 26.8).
        const double bb = std::atan(-1 / k);
        const QPointF n(std::cos(bb), std::sin(bb));
        w1 = b - 6 * n;
        w2 = b + 6 * n;
    }
    // Lies a quarter of the way from the base to the tip: b (0,88) and t (0,100) give (0,91). Only
    // type 3 uses it, for its indented back.
    const QPointF notch = ((b + t) / 2 + b) / 2;
    switch (type) {
    case 1:
        path.addPolygon(QPolygonF({t, w1, w2, t}));
        break;
    case 2:
        // Each barb is traced out and back, so the path encloses no area and reads as an open V.
        path.addPolygon(QPolygonF({t, w1, t, w2, t}));
        break;
    case 3:
        path.addPolygon(QPolygonF({w1, t, w2, notch, w1}));
        break;
    case 4:
        // The point w1 + w2 - t is the tip mirrored across the base, which makes a diamond: (6,88)
        // + (-6,88) - (0,100) is (0,76).
        path.addPolygon(QPolygonF({t, w1, w1 + w2 - t, w2, t}));
        break;
    case 5: {
        // Half the pen width plus 6 lets the circle stand out 6 units past the line's edge; a pen
        // 4 wide gives a radius of 8.
        const double r = getPen().width() / 2.0 + 6;
        path.addEllipse(QRectF(t.x() - r, t.y() - r, 2 * r, 2 * r));
        break;
    }
    default:
        break;
    }
    return path;
}

AbstractItem *Foldline::clone(AbstractItem *parent, QGraphicsScene *scene) { return new Foldline(parent, scene); }
QString Foldline::typeName() const { return QStringLiteral("Foldline"); }

Line::Line(AbstractItem *parent, QGraphicsScene *scene)
    : Foldline(*new LinePrivate(nullptr), parent, scene)
{
    // Runs after the Foldline constructor, so 2 replaces the open count set there.
    setKeyPointNumbers(2);
}
Line::~Line() = default;
AbstractItem *Line::clone(AbstractItem *parent, QGraphicsScene *scene) { return new Line(parent, scene); }
QString Line::typeName() const { return QStringLiteral("Line"); }

FreeLine::FreeLine(AbstractItem *parent, QGraphicsScene *scene)
    : Foldline(*new FreeLinePrivate(nullptr), parent, scene)
{
}
FreeLine::~FreeLine() = default;
AbstractItem *FreeLine::clone(AbstractItem *parent, QGraphicsScene *scene) { return new FreeLine(parent, scene); }
QString FreeLine::typeName() const { return QStringLiteral("FreeLine"); }

// ---- LineCircle --------------------------------------------------------------

LineCircle::LineCircle(AbstractItem *parent, QGraphicsScene *scene)
    : AbstractItem(*new LineCirclePrivate(nullptr), parent, scene)
{
}
LineCircle::~LineCircle() = default;

QPainterPath LineCircle::updatePainterPath()
{
    QPainterPath path;
    const QList<QPointF> points = allKeyPoints();
    qCDebug(lcScreen) << "LineCircle::updatePainterPath points size == " << points.size();
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    // Each round takes two control points and an end point, starting at index 0, so the first key
    // point is both the start and the first control. Six points give two curves; one or two points
    // left over at the end add nothing.
    for (int i = 2; i < points.size(); i += 3)
        path.cubicTo(points.at(i - 2), points.at(i - 1), points.at(i));
    return path;
}

AbstractItem *LineCircle::clone(AbstractItem *parent, QGraphicsScene *scene) { return new LineCircle(parent, scene); }
QString LineCircle::typeName() const { return QStringLiteral("LineCircle"); }

// ---- closed shapes -----------------------------------------------------------

Rect::Rect(AbstractItem *parent, QGraphicsScene *scene)
    : AbstractItem(*new RectPrivate(nullptr), parent, scene)
{
}
Rect::~Rect() = default;

QPainterPath Rect::updatePainterPath()
{
    QPainterPath path;
    path.addRect(getKeyPointsBoundRect());
    return path;
}

AbstractItem *Rect::clone(AbstractItem *parent, QGraphicsScene *scene) { return new Rect(parent, scene); }
QString Rect::typeName() const { return QStringLiteral("Rect"); }

RoundRect::RoundRect(AbstractItem *parent, QGraphicsScene *scene)
    : AbstractItem(*new RoundRectPrivate(nullptr), parent, scene)
{
}
RoundRect::~RoundRect() = default;
double RoundRect::xRadius() const { return static_cast<const RoundRectPrivate *>(d_func())->xRadius; }
double RoundRect::yRadius() const { return static_cast<const RoundRectPrivate *>(d_func())->yRadius; }

void RoundRect::setXRadius(double radius)
{
    OSTREL_ITEM_D(RoundRect);
    dd->xRadius = radius;
    // Asked for on every call, even when the radius is unchanged.
    redrawItem();
}

void RoundRect::setYRadius(double radius)
{
    OSTREL_ITEM_D(RoundRect);
    dd->yRadius = radius;
    redrawItem();
}

QPainterPath RoundRect::updatePainterPath()
{
    OSTREL_ITEM_D(RoundRect);
    QPainterPath path;
    // With AbsoluteSize the radii are item units, not percentages. Qt caps each at half the side,
    // so 80 on a box 100 wide acts as 50, and a 0 on either axis leaves the corners square.
    path.addRoundedRect(getKeyPointsBoundRect(), dd->xRadius, dd->yRadius, Qt::AbsoluteSize);
    return path;
}

AbstractItem *RoundRect::clone(AbstractItem *parent, QGraphicsScene *scene) { return new RoundRect(parent, scene); }
QString RoundRect::typeName() const { return QStringLiteral("RoundRect"); }

Ellipse::Ellipse(AbstractItem *parent, QGraphicsScene *scene)
    : AbstractItem(*new EllipsePrivate(nullptr), parent, scene)
{
}
Ellipse::~Ellipse() = default;

QPainterPath Ellipse::updatePainterPath()
{
    QPainterPath path;
    path.addEllipse(getKeyPointsBoundRect());
    return path;
}

AbstractItem *Ellipse::clone(AbstractItem *parent, QGraphicsScene *scene) { return new Ellipse(parent, scene); }
QString Ellipse::typeName() const { return QStringLiteral("Ellipse"); }

Polygon::Polygon(AbstractItem *parent, QGraphicsScene *scene)
    : Polygon(*new PolygonPrivate(nullptr), parent, scene)
{
}

Polygon::Polygon(PolygonPrivate &dd, AbstractItem *parent, QGraphicsScene *scene)
    : AbstractItem(dd, parent, scene)
{
    setKeyPointNumbers(-1);
    setKeyPointMinNumber(2);
}

Polygon::~Polygon() = default;

QPainterPath Polygon::updatePainterPath()
{
    QPainterPath path;
    const QList<QPointF> points = allKeyPoints();
    if (points.isEmpty())
        return path;
    // Corners snap to whole units here, so (10.4, 10.6) is drawn at (10, 11); the key points
    // themselves keep their fractions.
    const QPolygon rounded = QPolygonF(points.toVector()).toPolygon();
    path.addPolygon(QPolygonF(rounded));
    return path;
}

AbstractItem *Polygon::clone(AbstractItem *parent, QGraphicsScene *scene) { return new Polygon(parent, scene); }
QString Polygon::typeName() const { return QStringLiteral("Polygon"); }

RegularPolygon::RegularPolygon(AbstractItem *parent, QGraphicsScene *scene)
    : Polygon(*new RegularPolygonPrivate(nullptr), parent, scene)
{
}
RegularPolygon::~RegularPolygon() = default;

unsigned int RegularPolygon::sides() const { return unsigned(getKeyPoints().size()); }

// Replaces the key points with corners on the ellipse inscribed in the box. A refused count
// returns before the key points are touched, so the old shape stays.
void RegularPolygon::setSides(unsigned int sides, const QRectF &rect)
{
    if (sides < 3) {
        qWarning() << "RegularPolygon::setSides: The sides can't be less than 3" << description() << sides;
        return;
    }
    if (sides > MaxSides) {
        qWarning() << "RegularPolygon::setSides: The sides can't be more than" << MaxSides << description() << sides;
        return;
    }
    // A box with just one zero side is still used and flattens the shape. The key points supply
    // the box only when both sides are 0, as happens when the property is written.
    const QRectF r = (rect.width() != 0 || rect.height() != 0) ? rect : getKeyPointsBoundRect();
    const double cx = r.x() + r.width() / 2;
    const double cy = r.y() + r.height() / 2;
    const double rx = r.width() / 2;
    const double ry = r.height() / 2;
    const double a = 6.283185307179586 / sides;
    const double c = std::cos(a);
    const double s = std::sin(a);
    QList<QPointF> corners;
    corners.reserve(int(sides));
    // (u, v) is a unit vector that starts straight up, as y grows downwards; turning it by a
    // positive angle therefore moves clockwise.
    double u = 0;
    double v = -1;
    corners << QPointF(cx, cy - ry);
    for (unsigned int i = 1; i < sides; ++i) {
        // Turns the vector by one step, reusing the sine and cosine taken once above. Both results
        // are needed before either is stored, because nv still uses the old u. Four sides in a box
        // 100 by 50 at the origin give (50,0), (100,25), (50,50) and (0,25).
        const double nu = u * c - v * s;
        const double nv = u * s + v * c;
        u = nu;
        v = nv;
        corners << QPointF(cx + rx * u, cy + ry * v);
    }
    setKeyPoints(corners);
}

AbstractItem *RegularPolygon::clone(AbstractItem *parent, QGraphicsScene *scene)
{
    return new RegularPolygon(parent, scene);
}
QString RegularPolygon::typeName() const { return QStringLiteral("RegularPolygon"); }

Arc::Arc(AbstractItem *parent, QGraphicsScene *scene)
    : AbstractItem(*new ArcPrivate(nullptr), parent, scene)
{
}
Arc::~Arc() = default;
double Arc::startAngle() const { return static_cast<const ArcPrivate *>(d_func())->startAngle; }
double Arc::spanAngle() const { return static_cast<const ArcPrivate *>(d_func())->spanAngle; }

void Arc::setStartAngle(double angle)
{
    OSTREL_ITEM_D(Arc);
    dd->startAngle = angle;
    // The call stores the new path itself, so its return value isn't needed.
    updatePainterPath();
}

void Arc::setSpanAngle(double angle)
{
    OSTREL_ITEM_D(Arc);
    dd->spanAngle = angle;
    updatePainterPath();
}

QPainterPath Arc::updatePainterPath()
{
    OSTREL_ITEM_D(Arc);
    const QRectF r = getKeyPointsBoundRect();
    QPainterPath path;
    // Starting at the centre makes arcTo() add a straight edge out to the arc, and closing the
    // subpath adds the edge back. In a box 100 by 100 at the origin, start 0 and span 90 run from
    // (50,50) to (100,50), along the arc to (50,0), and back.
    path.moveTo(r.center());
    path.arcTo(r, dd->startAngle, dd->spanAngle);
    path.closeSubpath();
    // An unchanged path is left alone, which spares the scene a geometry update. Otherwise
    // prepareGeometryChange() has to come before the new path is stored, since Qt must learn of
    // the change while the old bounds still hold.
    if (!(path == dd->path)) {
        prepareGeometryChange();
        dd->path = path;
        dd->shapeValid = false;
    }
    return path;
}

// The new Arc starts with its default angles, as no property is copied here.
AbstractItem *Arc::clone(AbstractItem *parent, QGraphicsScene *scene) { return new Arc(parent, scene); }
QString Arc::typeName() const { return QStringLiteral("Arc"); }
