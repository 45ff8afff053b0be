/*
 * Declares the shape items of a panel screen, which all derive from AbstractItem and get their
 * outline from updatePainterPath(), either their own or the one inherited from Foldline or
 * Polygon. Geometry starts from the key points: box shapes use just their bounds, while lines,
 * curves and polygons use the points themselves. Fields live in private classes outside this
 * header, so they can change without altering these declarations.
 */
#pragma once

#include "ostrel_screen_export.h"
#include "screen/abstractitem.h"

// Named here because the protected constructors below take these types by reference; users of the
// header don't need the definitions.
class FoldlinePrivate;
class PolygonPrivate;

// A polyline through the key points, optionally ending in an arrow head.
class OSTREL_SCREEN_EXPORT Foldline : public AbstractItem
{
    Q_OBJECT
    Q_PROPERTY(int arrowType READ arrowType WRITE setArrowType)
public:
    Foldline(AbstractItem *parent, QGraphicsScene *scene);
    ~Foldline() override;
    int arrowType() const;
    // Values outside 1 to 5 are stored too and simply draw no head.
    void setArrowType(int type);
    QPainterPath updatePainterPath() override;
    // Returns the arrow head alone, apart from the polyline; it is empty when there is no head or
    // the points all coincide.
    QPainterPath outlinePainterPath() override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;

protected:
    // For subclasses with their own private object, which must derive from FoldlinePrivate because
    // the arrow accessors cast to it unchecked.
    Foldline(FoldlinePrivate &dd, AbstractItem *parent, QGraphicsScene *scene);
};

// A Foldline fixed at two key points, with the same path and arrow heads.
class OSTREL_SCREEN_EXPORT Line : public Foldline
{
    Q_OBJECT
public:
    Line(AbstractItem *parent, QGraphicsScene *scene);
    ~Line() override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;
};

// Behaves as a Foldline with an open number of points; just the type name and private class
// differ.
class OSTREL_SCREEN_EXPORT FreeLine : public Foldline
{
    Q_OBJECT
public:
    FreeLine(AbstractItem *parent, QGraphicsScene *scene);
    ~FreeLine() override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;
};

// Cubic segments through the key points.
class OSTREL_SCREEN_EXPORT LineCircle : public AbstractItem
{
    Q_OBJECT
public:
    LineCircle(AbstractItem *parent, QGraphicsScene *scene);
    ~LineCircle() override;
    QPainterPath updatePainterPath() override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;
};

// Drawn as the bounding box of the key points, so their order has no effect.
class OSTREL_SCREEN_EXPORT Rect : public AbstractItem
{
    Q_OBJECT
public:
    Rect(AbstractItem *parent, QGraphicsScene *scene);
    ~Rect() override;
    QPainterPath updatePainterPath() override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;
};

// Both radii start at 0, which gives the same outline as Rect.
class OSTREL_SCREEN_EXPORT RoundRect : public AbstractItem
{
    Q_OBJECT
    Q_PROPERTY(double xRadius READ xRadius WRITE setXRadius)
    Q_PROPERTY(double yRadius READ yRadius WRITE setYRadius)
public:
    RoundRect(AbstractItem *parent, QGraphicsScene *scene);
    ~RoundRect() override;
    double xRadius() const;
    void setXRadius(double radius);
    double yRadius() const;
    void setYRadius(double radius);
    QPainterPath updatePainterPath() override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;
};

// Fills the bounding box of the key points, so a square box gives a circle.
class OSTREL_SCREEN_EXPORT Ellipse : public AbstractItem
{
    Q_OBJECT
public:
    Ellipse(AbstractItem *parent, QGraphicsScene *scene);
    ~Ellipse() override;
    QPainterPath updatePainterPath() override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;
};

class OSTREL_SCREEN_EXPORT Polygon : public AbstractItem
{
    Q_OBJECT
public:
    Polygon(AbstractItem *parent, QGraphicsScene *scene);
    ~Polygon() override;
    QPainterPath updatePainterPath() override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;

protected:
    // Lets RegularPolygon bring its own private object while the key point limits are still set in
    // one place.
    Polygon(PolygonPrivate &dd, AbstractItem *parent, QGraphicsScene *scene);
};

class OSTREL_SCREEN_EXPORT RegularPolygon : public Polygon
{
    Q_OBJECT
    Q_PROPERTY(unsigned int sides READ sides WRITE setSides)
public:
    // Checked before space for the corners is reserved, which also keeps the unsigned count well
    // inside int.
    static constexpr unsigned int MaxSides = 1000;

    RegularPolygon(AbstractItem *parent, QGraphicsScene *scene);
    ~RegularPolygon() override;
    // Follows the key points, so it is 0 for an item that has none.
    unsigned int sides() const;
    // From 3 to MaxSides corners, clockwise from the top centre of rect (or
    // of the key points when rect is empty); other counts are refused.
    void setSides(unsigned int sides, const QRectF &rect = QRectF(0, 0, 0, 0));
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;
};

// A pie slice of the ellipse in the key points.
class OSTREL_SCREEN_EXPORT Arc : public AbstractItem
{
    Q_OBJECT
    Q_PROPERTY(double startAngle READ startAngle WRITE setStartAngle)
    Q_PROPERTY(double spanAngle READ spanAngle WRITE setSpanAngle)
public:
    Arc(AbstractItem *parent, QGraphicsScene *scene);
    ~Arc() override;
    double startAngle() const;
    // Turns the slice without resizing its span: a span of 90 with a start of 45 covers 45 to 135
    // degrees.
    void setStartAngle(double angle);
    double spanAngle() const;
    // A negative span runs clockwise from the start angle.
    void setSpanAngle(double angle);
    QPainterPath updatePainterPath() override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;
};
