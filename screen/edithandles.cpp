/*
 * Provides the small handles for editing an item with the mouse: one moves a key point, one scales
 * the parent item and one turns it. A handle maps the pointer into the parent's coordinates and
 * asks the parent to change itself. For scaling and turning, a press grabs the mouse, moves go
 * through dragTo(), and the release gives back the mouse and the cursor. Scaling also carries two
 * mirror flags from one move to the next, which the press clears. Without a parent, dragTo() does
 * nothing.
 */
#include "screen/edithandles.h"

#include <QApplication>
#include <QDebug>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace {

QPen handlePen()
{
    return QPen(QBrush(Qt::black), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// Edges at multiples of 90 degrees stay sharp without smoothing. The angle is rounded first, so
// 89.6 counts as 90, while 30 turns smoothing on.
void antialiasWhenSlanted(QPainter *painter, AbstractItem *parent)
{
    if (parent && qRound(parent->rotation()) % 90 != 0)
        painter->setRenderHint(QPainter::Antialiasing, true);
}

// Several items selected and the parent (or one of its children) focused.
bool highlighted(AbstractItem *parent)
{
    QGraphicsScene *scene = parent ? parent->scene() : nullptr;
    if (!scene || scene->selectedItems().size() <= 1)
        return false;
    if (parent->hasFocus())
        return true;
    QGraphicsItem *focus = scene->focusItem();
    // Looks at direct children only, which is where the parent's handles are.
    return focus && parent->childItems().contains(focus);
}

// Common setup for the three kinds of handle. They are not selectable, so clicking one does not
// add it to the selection that highlighted() counts.
void makeHandle(AbstractItem *handle, AbstractItem *parent)
{
    handle->setIsDecoration(true);
    handle->setFlag(QGraphicsItem::ItemIsSelectable, false);
    handle->setPen(handlePen());
    if (parent)
        handle->setZValue(parent->zValue() + 1.0);
}

} // namespace

// ---- KeyPointItem ------------------------------------------------------------

KeyPointItem::KeyPointItem(AbstractItem *parent, QGraphicsScene *scene, int keyPointIndex, const QSizeF &size)
    : AbstractItem(parent, scene)
    , m_size(size)
    , m_index(keyPointIndex)
{
    makeHandle(this, parent);
    setBrush(QBrush(QColor(255, 0, 255)));
    setEditingCursor(QCursor(Qt::PointingHandCursor));
    // The two points span the handle's rectangle and must be set before autoAdjustPos(), which
    // centres that rectangle on the parent's key point.
    setKeyPoints({QPointF(0, 0), QPointF(size.width(), size.height())});
    autoAdjustPos();
}

KeyPointItem::~KeyPointItem() = default;

void KeyPointItem::setSize(const QSizeF &size)
{
    m_size = size;
    setKeyPoints({QPointF(0, 0), QPointF(size.width(), size.height())});
}

void KeyPointItem::drawItem(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    AbstractItem *parent = getParentPItem();
    if (!parent)
        return;
    antialiasWhenSlanted(painter, parent);
    const QRectF rect = getKeyPointsBoundRect();
    painter->drawEllipse(shrinkRectByPenWidth(rect, painter->pen().widthF(), true));
    painter->save();
    const QColor c = painter->pen().color();
    painter->setBrush(Qt::NoBrush);
    // The second outline contrasts with the first so that the handle shows on any background: each
    // channel up to 127 becomes 255, and a higher one becomes 0. A black pen thus gets a white
    // outline. The saved painter state is restored afterwards.
    painter->setPen(QColor(c.red() <= 127 ? 255 : 0, c.green() <= 127 ? 255 : 0, c.blue() <= 127 ? 255 : 0));
    painter->drawEllipse(rect);
    painter->restore();
}

void KeyPointItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    AbstractItem *parent = getParentPItem();
    // The parent's number of key points can change, so the index is checked at each move.
    if (!parent || !event || m_index < 0 || m_index >= parent->getKeyPoints().size())
        return;
    parent->replaceKeyPoint(mapToParent(event->pos()), m_index);
    // Reads the key point back from the parent, so the handle sits where the parent now holds the
    // point.
    autoAdjustPos();
}

// Moves the handle by the gap between its centre and the key point, both in the parent's
// coordinates. With the point at (50, 20) and the centre at (43, 18), the handle shifts by (7, 2).
void KeyPointItem::autoAdjustPos()
{
    AbstractItem *parent = getParentPItem();
    if (!parent || m_index < 0 || m_index >= parent->getKeyPoints().size())
        return;
    const QPointF k = parent->getKeyPoints().at(m_index);
    const QPointF b = mapToParent(boundingRect().center());
    const QPointF diff = k - b;
    if (diff.x() != 0.0 || diff.y() != 0.0)
        setPos(pos() + diff);
}

// The copy starts at key point 0 with size 6 by 6; this handle's index and size are not carried
// over.
AbstractItem *KeyPointItem::clone(AbstractItem *parent, QGraphicsScene *scene)
{
    return new KeyPointItem(parent, scene, 0, QSizeF(6, 6));
}

QString KeyPointItem::typeName() const { return tr("关键"); }

// ---- ResizeItem --------------------------------------------------------------

ResizeItem::ResizeItem(AbstractItem *parent, QGraphicsScene *scene, Location location, const QSizeF &size, Shape shape)
    : AbstractItem(parent, scene)
{
    setup(parent, location, size, shape);
}

ResizeItem::ResizeItem(Location location, AbstractItem *parent, QGraphicsScene *scene, const QSizeF &size, Shape shape)
    : AbstractItem(parent, scene)
{
    setup(parent, location, size, shape);
}

ResizeItem::~ResizeItem() = default;

// Shared by both constructors. The location comes before updateCursor(), which needs the resize
// type that setLocation() derives from it, and the position is adjusted last, once the alignment
// is set.
void ResizeItem::setup(AbstractItem *parent, Location location, const QSizeF &size, Shape shape)
{
    m_size = size;
    m_shape = shape;
    makeHandle(this, parent);
    setBrush(QBrush(Qt::green));
    setKeyPointNumbers(1);
    setKeyPointMinNumber(1);
    setAlignLocation(Center);
    setLocation(int(location));
    setKeyPoints({QPointF(0, 0)});
    // Turning the parent also turns the direction in which this handle pulls, so the cursor has to
    // be chosen again.
    if (parent)
        connect(parent, &AbstractItem::rotated, this, &ResizeItem::updateCursor);
    updateCursor();
    autoAdjustPos();
}

// Derives the directions a drag may scale and the alignment on the parent. The numbers are Qt
// alignment flags: 0x21 is top (0x20) plus left (0x01), and 0x84 is the centre both ways. The
// centre and unknown locations get NoResize, which makes drags do nothing.
void ResizeItem::setLocation(int location)
{
    m_location = location;
    switch (location) {
    case TopLeft: m_type = FDiag; setAlignment(0x21); break;
    case TopMiddle: m_type = Vertical; setAlignment(0x24); break;
    case TopRight: m_type = BDiag; setAlignment(0x22); break;
    case MiddleLeft: m_type = Horizontal; setAlignment(0x81); break;
    case MiddleRight: m_type = Horizontal; setAlignment(0x82); break;
    case BottomLeft: m_type = BDiag; setAlignment(0x41); break;
    case BottomMiddle: m_type = Vertical; setAlignment(0x44); break;
    case BottomRight: m_type = FDiag; setAlignment(0x42); break;
    default: m_type = NoResize; setAlignment(0x84); break;
    }
}

void ResizeItem::updateCursor()
{
    int base = 0;
    if (m_type == Horizontal)
        base = 90;
    else if (m_type == BDiag)
        base = 45;
    else if (m_type == FDiag)
        base = 135;
    AbstractItem *parent = getParentPItem();
    // Adding 22.5 makes the division by 45 below pick the nearest direction. A horizontal handle
    // on an unrotated parent gives 90 + 22.5, rounded to 113, index 2, the horizontal cursor. With
    // the parent turned by 45 degrees it gives 158, index 3, the falling diagonal.
    int angle = qRound(base + (parent ? parent->rotation() : 0.0) + 22.5);
    // A negative angle would give a negative remainder and so an index outside the array.
    while (angle < 0)
        angle += 360;
    static const Qt::CursorShape shapes[4] = {Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                                              Qt::SizeFDiagCursor};
    // A resize cursor looks the same after half a turn, hence the remainder by 180 and just four
    // shapes.
    const QCursor cursor(shapes[(angle % 180) / 45]);
    setEditingCursor(cursor);
    setCursor(cursor);
}

QRectF ResizeItem::boundingRect() const
{
    // Centred on the origin, so the item's position is the middle of the handle.
    return expandRectByPenWidth(QRectF(-m_size.width() / 2, -m_size.height() / 2, m_size.width(), m_size.height()),
                                getPen().widthF());
}

void ResizeItem::drawItem(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    AbstractItem *parent = getParentPItem();
    if (!parent || !scene())
        return;
    antialiasWhenSlanted(painter, parent);
    if (highlighted(parent)) {
        painter->setPen(QPen(Qt::white));
        painter->setBrush(QBrush(Qt::black));
    }
    if (m_shape == Rectangle)
        painter->drawRect(boundingRect());
    else if (m_shape == Circle)
        painter->drawEllipse(boundingRect());
}

void ResizeItem::mousePressEvent(QGraphicsSceneMouseEvent *)
{
    grabMouse();
    // The mirror flags belong to one drag; a new one starts from the parent's present shape.
    m_mirrorX = false;
    m_mirrorY = false;
    // Keeps the resize cursor while the pointer is off the small handle. Override cursors stack,
    // so each press needs the matching restore in the release.
    QApplication::setOverrideCursor(cursor());
}

void ResizeItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *)
{
    ungrabMouse();
    QApplication::restoreOverrideCursor();
}

void ResizeItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_type == NoResize || !event)
        return;
    if (!getParentPItem()) {
        AbstractItem::mouseMoveEvent(event);
        return;
    }
    dragTo(mapToParent(event->pos()), event->modifiers() & Qt::ShiftModifier);
}

// Scales the parent so that the handle's anchor h follows the pointer q while the point o stays
// fixed. Each move measures against the parent's current rectangle, not the one at the press, so
// the factors are relative to the previous move.
void ResizeItem::dragTo(const QPointF &q, bool shift)
{
    AbstractItem *parent = getParentPItem();
    if (!parent || m_type == NoResize)
        return;
    const QRectF r = parent->getKeyPointsBoundRect();
    const QPointF m = r.center();
    QPointF h = parent->locationAnchor(r, m_location == Center ? int(Center) : m_location);
    QPointF o;
    switch (m_origin) {
    // Reflects h through the centre: for a rectangle from (0, 0) to (100, 50), the handle at (100,
    // 50) keeps (0, 0) fixed.
    case ParentOpposite: o = 2 * m - h; break;
    case ParentCenter: o = m; break;
    case ParentOrigin: o = parent->transformOriginPoint(); break;
    case ParentPos: o = parent->pos(); break;
    }
    // Once the drag has crossed o, the rectangle lies on its other side and the anchor for this
    // location is the wrong edge. If x now runs from -100 to 0, a right-hand handle gets h = 0 and
    // o = -100; reflecting both about -50 gives h = -100 and keeps o at 0.
    if (m_mirrorX) {
        h.setX(2 * m.x() - h.x());
        o.setX(2 * m.x() - o.x());
    }
    if (m_mirrorY) {
        h.setY(2 * m.y() - h.y());
        o.setY(2 * m.y() - o.y());
    }
    const QPointF dq = q - o;
    QPointF e = h - o;
    double half = parent->getPen().widthF() / 2;
    if (half <= 0)
        half = 0.5;
    // Lengthens the distance from o to the anchor by about half the pen width, away from o. With a
    // pen of 4, 100 becomes 102 and -100 becomes -102.
    auto widen = [half](double v) { return v > 0 ? v + int(half) : v - qRound(half); };
    e = QPointF(widen(e.x()), widen(e.y()));
    // The factor is the pointer's distance from o over the handle's, so 153 / 102 gives 1.5. It
    // turns negative when the pointer passes to the other side of o.
    double sx = e.x() == 0 ? 1 : dq.x() / e.x();
    double sy = e.y() == 0 ? 1 : dq.y() / e.y();
    if (m_type == Horizontal) {
        sy = 1;
    } else if (m_type == Vertical) {
        sx = 1;
    } else if ((m_type == BDiag || m_type == FDiag) && shift) {
        // Shift keeps the proportions by using the factor of smaller magnitude, with its sign, for
        // both axes: 1.5 and 1.2 both become 1.2.
        const double f = std::fabs(sx) <= std::fabs(sy) ? sx : sy;
        sx = f;
        sy = f;
    }
    // The flags flip only when the parent accepted the scaling; otherwise they would no longer
    // match its shape. Crossing back flips them again.
    if (parent->scale(sx, sy, o)) {
        if (sy < 0)
            m_mirrorY = !m_mirrorY;
        if (m_type != Vertical && sx < 0)
            m_mirrorX = !m_mirrorX;
    }
}

AbstractItem *ResizeItem::clone(AbstractItem *parent, QGraphicsScene *scene)
{
    // The copy gets the centre location and therefore NoResize, so it ignores drags until
    // setLocation() gives it another place.
    return new ResizeItem(parent, scene, Location(Center), QSizeF(6, 6), Rectangle);
}

QString ResizeItem::typeName() const { return tr("缩放"); }

// ---- RotateItem --------------------------------------------------------------

RotateItem::RotateItem(AbstractItem *parent, QGraphicsScene *scene, const QSizeF &size)
    : AbstractItem(parent, scene)
    , m_size(size)
{
    makeHandle(this, parent);
    setBrush(QBrush(Qt::green));
    setKeyPointNumbers(1);
    setKeyPointMinNumber(1);
    // Top plus horizontal centre. With the offset of -15, and y growing downwards, the handle
    // stands above the middle of the parent's top edge.
    setAlignment(0x24);
    setAlignLocation(BottomMiddle);
    setOffsetFromParent(QPointF(0, -15));
    setEditingCursor(QCursor(QPixmap(QStringLiteral(":/icon/RotateCursor.ico"))));
    setKeyPoints({QPointF(0, 0)});
    autoAdjustPos();
}

RotateItem::~RotateItem() = default;

QRectF RotateItem::boundingRect() const
{
    // The margin of 2 on each side is taken off again in drawItem(), so both values must change
    // together.
    return expandRectByPenWidth(QRectF(-m_size.width() / 2, -m_size.height() / 2, m_size.width(), m_size.height()),
                                getPen().widthF())
        .adjusted(-2, -2, 2, 2);
}

void RotateItem::drawItem(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    AbstractItem *parent = getParentPItem();
    if (!parent || !scene())
        return;
    antialiasWhenSlanted(painter, parent);
    if (highlighted(parent)) {
        painter->setPen(QPen(Qt::white));
        painter->setBrush(QBrush(Qt::black));
    }
    painter->drawEllipse(boundingRect().adjusted(2, 2, -2, -2));
}

void RotateItem::mousePressEvent(QGraphicsSceneMouseEvent *)
{
    grabMouse();
    QApplication::setOverrideCursor(cursor());
}

void RotateItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *)
{
    QApplication::restoreOverrideCursor();
    ungrabMouse();
}

void RotateItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (getIsLocked()) {
        qCDebug(lcScreen) << "I am locked, you can't move";
        return;
    }
    if (!event)
        return;
    if (!getParentPItem()) {
        AbstractItem::mouseMoveEvent(event);
        return;
    }
    dragTo(mapToParent(event->pos()), event->modifiers() & Qt::ShiftModifier);
}

// Turns the parent about the centre of its key points so that the handle, which stands above that
// centre, points towards the pointer.
void RotateItem::dragTo(const QPointF &q, bool shift)
{
    AbstractItem *parent = getParentPItem();
    if (!parent)
        return;
    const QPointF m = parent->getKeyPointsBoundRect().center();
    const QPointF dq = q - m;
    const double lengthSquared = dq.x() * dq.x() + dq.y() * dq.y();
    // Close to the centre the direction jumps about, and at the centre itself the division below
    // would be by zero.
    if (lengthSquared < 1.0)
        return;
    const double a0 = std::asin(dq.x() / std::sqrt(lengthSquared)) * 180 / 3.1415926;
    double a = a0;
    // The arcsine covers just the upper half, from -90 (left) through 0 (up) to 90 (right). Below
    // the centre it is extended: (10, 10) gives 45 and becomes 135, and (-10, 10) gives -45 and
    // becomes -135.
    if (dq.y() > 0)
        a = dq.x() > 0 ? 180 - a0 : -180 - a0;
    // The pointer is measured in the parent's own turned coordinates, so the angle found is a
    // change to add to the present rotation.
    double r = a + parent->rotation();
    // Shift snaps to steps of 45 degrees: 100 becomes 90.
    if (shift)
        r = qRound(r / 45) * 45;
    parent->rotate(r, m);
}

AbstractItem *RotateItem::clone(AbstractItem *parent, QGraphicsScene *scene)
{
    return new RotateItem(parent, scene, QSizeF(6, 6));
}

QString RotateItem::typeName() const { return tr("旋转"); }
