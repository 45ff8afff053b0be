#pragma once

#include "ostrel_screen_export.h"
#include "screen/abstractitem.h"

class ASCIIDisplayPrivate;
#include "project/view/rangedisplayvo.h"

// Shows a character variable, optionally masked or with the bytes of each
// 16-bit word swapped.
class OSTREL_SCREEN_EXPORT ASCIIDisplay : public AbstractItem
{
    Q_OBJECT
public:
    ASCIIDisplay(AbstractItem *parent, QGraphicsScene *scene);
    ~ASCIIDisplay() override;
    void setIsPassword(bool on);
    bool isPassword() const;
    void setIsLittleEndianDisplay(bool on);
    void setIsUnicode(bool on);
    // The text with the two bytes of each 16-bit word of its local 8-bit form swapped.
    static QString swapWordBytes(const QString &text);
    void onValueChanged(const QString &value);

    bool isValueMasked() const override;
    void drawItem(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;

protected:
    ASCIIDisplay(ASCIIDisplayPrivate &dd, AbstractItem *parent, QGraphicsScene *scene);
};

// An ASCII display that asks for a text when pressed and writes it.
class OSTREL_SCREEN_EXPORT ASCIIInput : public ASCIIDisplay
{
    Q_OBJECT
public:
    ASCIIInput(AbstractItem *parent, QGraphicsScene *scene);
    ~ASCIIInput() override;
    void setIsLittleEndianInput(bool on);
    void onPressedEffected();
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;
};

// The monitor variable as a bar between a minimum and a maximum.
class OSTREL_SCREEN_EXPORT BarGraphic : public AbstractItem
{
    Q_OBJECT
    Q_PROPERTY(int direction READ getDirection WRITE setDirection)
    Q_PROPERTY(double minValue READ getMinValue WRITE setMinValue)
    Q_PROPERTY(double maxValue READ getMaxValue WRITE setMaxValue)
    Q_PROPERTY(double poleValue READ getPoleValue WRITE setPoleValue)
    Q_PROPERTY(RangeDisplayVO rangeDisplayVO READ getRangeDisplayVO WRITE setRangeDisplayVO)
public:
    BarGraphic(AbstractItem *parent, QGraphicsScene *scene);
    ~BarGraphic() override;
    int getDirection() const;
    void setDirection(int direction);
    double getMinValue() const;
    void setMinValue(double value);
    double getMaxValue() const;
    void setMaxValue(double value);
    double getPoleValue() const;
    void setPoleValue(double value);
    RangeDisplayVO getRangeDisplayVO() const;
    void setRangeDisplayVO(const RangeDisplayVO &range);
    void setRangeDisplay(const RangeDisplayVO &range) { setRangeDisplayVO(range); }
    // The rectangle the bar fills for the current value (empty when none).
    QRectF barRect();

    void drawItem(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;
};
