/*
 * Three handle items turn mouse drags into changes of the edited item, which is their parent item.
 * KeyPointItem works on one indexed point, ResizeItem on a side or corner, and RotateItem on the
 * angle. The resize and rotate handles have a public dragTo() that takes a point in the parent's
 * coordinates, so a drag step can also be made without a mouse event. As child items they are
 * deleted by Qt together with the parent, so pointers to them must not outlive it.
 */
#pragma once

#include "ostrel_screen_export.h"
#include "screen/abstractitem.h"

#include <QSizeF>

// The handles an item shows while it is edited: child items of the edited
// item (their parent), left out of its bounds and of its copies.

// Drags one key point of the parent.
class OSTREL_SCREEN_EXPORT KeyPointItem : public AbstractItem
{
    Q_OBJECT
    Q_PROPERTY(QSizeF size READ size WRITE setSize)
    Q_PROPERTY(int keyPointIndex READ keyPointIndex WRITE setKeyPointIndex)
public:
    KeyPointItem(AbstractItem *parent, QGraphicsScene *scene, int keyPointIndex, const QSizeF &size);
    ~KeyPointItem() override;

    QSizeF size() const { return m_size; }
    void setSize(const QSizeF &size);
    int keyPointIndex() const { return m_index; }
    // Stores the number without checking it against the parent's key points and without moving the
    // handle; positioning is the job of autoAdjustPos().
    void setKeyPointIndex(int index) { m_index = index; }

    // Unlike the other two handles, this class overrides neither boundingRect() nor the press and
    // release handlers, so the inherited ones apply.
    void drawItem(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;

public slots:
    void autoAdjustPos() override;

private:
    QSizeF m_size;
    int m_index = 0;
};

// Scales the parent from an edge or a corner.
class OSTREL_SCREEN_EXPORT ResizeItem : public AbstractItem
{
    Q_OBJECT
    Q_PROPERTY(int location READ location WRITE setLocation)
    Q_PROPERTY(QSizeF size READ size WRITE setSize)
    Q_PROPERTY(Shape shape READ handleShape WRITE setHandleShape)
    Q_PROPERTY(ResizeType resizeType READ resizeType)
    Q_PROPERTY(OriginLocation scaleOrigin READ scaleOrigin WRITE setScaleOrigin)
public:
    enum Shape { Rectangle = 0, Circle = 1, Null = 2 };
    Q_ENUM(Shape)
    enum ResizeType { Vertical = 5, Horizontal = 6, BDiag = 7, FDiag = 8, All = 9, NoResize = 0 };
    // The values above equal those of Qt::CursorShape (SizeVerCursor is 5, SizeAllCursor is 9,
    // ArrowCursor is 0). Renumbering them would break any direct conversion between the two.
    Q_ENUM(ResizeType)
    enum OriginLocation { ParentOpposite = 0, ParentCenter = 1, ParentOrigin = 2, ParentPos = 3 };
    Q_ENUM(OriginLocation)

    ResizeItem(AbstractItem *parent, QGraphicsScene *scene, Location location, const QSizeF &size, Shape shape);
    // Takes the same arguments as the constructor above; the overloads are told apart by whether
    // the parent or the location comes first.
    ResizeItem(Location location, AbstractItem *parent, QGraphicsScene *scene, const QSizeF &size, Shape shape);
    ~ResizeItem() override;

    int location() const { return m_location; }
    void setLocation(int location);
    QSizeF size() const { return m_size; }
    // prepareGeometryChange() has to run before the size changes, because the scene must still see
    // the old bounds to update its index and repaint the area being left.
    void setSize(const QSizeF &size) { prepareGeometryChange(); m_size = size; }
    Shape handleShape() const { return m_shape; }
    void setHandleShape(Shape shape) { m_shape = shape; }
    // There is no setter, and the property has no WRITE part: the type, like the two mirror flags,
    // is changed by the class itself.
    ResizeType resizeType() const { return m_type; }
    OriginLocation scaleOrigin() const { return m_origin; }
    void setScaleOrigin(OriginLocation origin) { m_origin = origin; }
    bool mirrorX() const { return m_mirrorX; }
    bool mirrorY() const { return m_mirrorY; }

    QRectF boundingRect() const override;
    void drawItem(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;

    // The drag step: scales the parent towards the point (parent coordinates).
    void dragTo(const QPointF &parentPoint, bool shift);

public slots:
    void updateCursor();

private:
    void setup(AbstractItem *parent, Location location, const QSizeF &size, Shape shape);

    int m_location = Center;
    QSizeF m_size;
    Shape m_shape = Rectangle;
    ResizeType m_type = NoResize;
    OriginLocation m_origin = ParentOpposite;
    bool m_mirrorX = false;
    bool m_mirrorY = false;
};

// Rotates the parent about its centre.
class OSTREL_SCREEN_EXPORT RotateItem : public AbstractItem
{
    Q_OBJECT
    Q_PROPERTY(QSizeF size READ size WRITE setSize)
public:
    RotateItem(AbstractItem *parent, QGraphicsScene *scene, const QSizeF &size);
    ~RotateItem() override;

    QSizeF size() const { return m_size; }
    // Keeps the same order as ResizeItem::setSize(): announce the change first, then store the
    // size.
    void setSize(const QSizeF &size) { prepareGeometryChange(); m_size = size; }

    QRectF boundingRect() const override;
    void drawItem(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;

    // The drag step: rotates the parent towards the point (parent coordinates).
    void dragTo(const QPointF &parentPoint, bool shift);

private:
    QSizeF m_size;
};
