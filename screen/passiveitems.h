/*
 * Declares the display-only items: a text background, a table grid and a measuring scale. The
 * control operators fill them through the setters, and painting reads the stored values later, so
 * the setters may be called in any order. The values themselves live in private classes in the
 * source file. Scale also offers its values as Qt properties, which makes them reachable by name.
 */
#pragma once

#include "ostrel_screen_export.h"
#include "screen/abstractitem.h"

#include "core/color.h"

#include <QColor>

// A fixed text on a filled background.
class OSTREL_SCREEN_EXPORT StaticText : public AbstractItem
{
    Q_OBJECT
public:
    StaticText(AbstractItem *parent, QGraphicsScene *scene);
    ~StaticText() override;
    void drawItem(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    // The new item has default values; the caller has to fill it.
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;
};

// A grid of rows and columns with an optional frame.
class OSTREL_SCREEN_EXPORT Table : public AbstractItem
{
    Q_OBJECT
public:
    Table(AbstractItem *parent, QGraphicsScene *scene);
    ~Table() override;

    // Turns the outer frame on; the inner lines have their own two flags and do not depend on it.
    bool hasFrame() const;
    void setHasFrame(bool on);
    bool horLine() const;
    void setHorLine(bool on);
    bool verLine() const;
    void setVerLine(bool on);
    // Number of rows. Inner lines appear only from 2 rows on and with horLine set, and there are
    // no more rows drawn than the item is high in pixels.
    int horizontal() const;
    void setHorizontal(int rows);
    // Number of columns, with the same conditions as for rows, using verLine and the width.
    int vertical() const;
    void setVertical(int columns);
    QColor lineColor() const;
    void setLineColor(const QColor &color);
    // From 0 to 4: solid, dash, dot, dash-dot, dash-dot-dot; anything else is drawn solid. Applies
    // to the inner lines, not the frame.
    int lineType() const;
    void setLineType(int type);
    QColor frameColor() const;
    void setFrameColor(const QColor &color);

    void drawItem(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;
};

// A measuring scale: axis, major and minor ticks, labels.
class OSTREL_SCREEN_EXPORT Scale : public AbstractItem
{
    Q_OBJECT
    Q_PROPERTY(QPointF pointStart READ pointStart WRITE setPointStart)
    Q_PROPERTY(QPointF pointEnd READ pointEnd WRITE setPointEnd)
    Q_PROPERTY(double scalLength READ scalLength WRITE setScalLength)
    Q_PROPERTY(int derection READ derection WRITE setDerection)
    Q_PROPERTY(int textDirect READ textDirect WRITE setTextDirect)
    Q_PROPERTY(bool ifShowAxis READ ifShowAxis WRITE setIfShowAxis)
    Q_PROPERTY(int majorSale READ majorSale WRITE setMajorSale)
    Q_PROPERTY(int minorSale READ minorSale WRITE setMinorSale)
    Q_PROPERTY(bool ifShowText READ ifShowText WRITE setIfShowText)
    Q_PROPERTY(double minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(double maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(int fontSize READ fontSize WRITE setFontSize)
    Q_PROPERTY(int decimal READ decimal WRITE setDecimal)
    Q_PROPERTY(Color textColor READ textColor WRITE setTextColor)
    Q_PROPERTY(Color lineColor READ lineColor WRITE setLineColor)
public:
    // Tick counts a project may ask for at most.
    static constexpr int MaxTicks = 10000;

    Scale(AbstractItem *parent, QGraphicsScene *scene);
    ~Scale() override;

    // Given in the coordinates of the item's position, so moving the item alone does not move the
    // drawn axis along with it.
    QPointF pointStart() const;
    void setPointStart(const QPointF &point);
    QPointF pointEnd() const;
    void setPointEnd(const QPointF &point);
    double scalLength() const;
    void setScalLength(double length);
    // 1 puts ticks to the left and other values below 3 to the right of a vertical axis; 3 puts
    // them above and higher values below a horizontal one.
    int derection() const;
    void setDerection(int direction);
    // 0 places the maximum at the start point, any other value the minimum.
    int textDirect() const;
    void setTextDirect(int direction);
    // Controls ticks and labels; the axis line is drawn in either case.
    bool ifShowAxis() const;
    void setIfShowAxis(bool on);
    // Counts both ends of the axis; below 2 neither ticks nor labels are drawn.
    int majorSale() const;
    void setMajorSale(int count);
    // Minor ticks in each gap between two major ones, not in total.
    int minorSale() const;
    void setMinorSale(int count);
    // Has an effect only while ifShowAxis is on as well.
    bool ifShowText() const;
    void setIfShowText(bool on);
    // Together with maxValue it sets the label values, which are spread evenly over the major
    // ticks.
    double minValue() const;
    void setMinValue(double value);
    double maxValue() const;
    void setMaxValue(double value);
    int fontSize() const;
    void setFontSize(int size);
    int decimal() const;
    void setDecimal(int decimal);
    Color textColor() const;
    void setTextColor(const Color &color);
    Color lineColor() const;
    void setLineColor(const Color &color);

    void drawItem(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;
};
