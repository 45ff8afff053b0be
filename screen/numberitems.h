#pragma once

#include "ostrel_screen_export.h"
#include "screen/abstractitem.h"

class NumberDisplayPrivate;
class RangeDisplayVO;

// Shows the monitor variable as a number (decimal, hexadecimal, octal,
// binary), scaled, with a unit, masked or range-coloured.
class OSTREL_SCREEN_EXPORT NumberDisplay : public AbstractItem
{
    Q_OBJECT
public:
    NumberDisplay(AbstractItem *parent, QGraphicsScene *scene);
    ~NumberDisplay() override;

    void setDataDisplayType(int type);
    int dataDisplayType() const;
    void setDataType(int type);
    int dataType() const;
    void setUnitName(const QString &unit);
    void setDigits(int digits);
    // 0 to 15; others are refused with a warning.
    void setDecimalDigits(int digits);
    int decimalDigits() const;
    void setRangeDisplay(const RangeDisplayVO &range);
    void setIsPassword(bool on);
    bool isPassword() const;
    void setScaleEnable(bool on);
    void setGain(double gain);
    void setOffset(double offset);

    bool isValueMasked() const override;
    void drawItem(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;

public slots:
    void onValueChanged(QString value);

protected:
    NumberDisplay(NumberDisplayPrivate &dd, AbstractItem *parent, QGraphicsScene *scene);
};

// A number display that asks for a value when pressed and writes it.
class OSTREL_SCREEN_EXPORT NumberInput : public NumberDisplay
{
    Q_OBJECT
public:
    NumberInput(AbstractItem *parent, QGraphicsScene *scene);
    ~NumberInput() override;

    QString lowerBound() const;
    QString upperBound() const;
    void setLowerBoundAddrId(int id);
    void setUpperBoundAddrId(int id);
    // The number entry: the raw text to write, or empty.
    QString getInputedValue(bool password);

    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;

public slots:
    void setLowerBound(const QString &text);
    void setUpperBound(const QString &text);
    void onPressEffected();
};
