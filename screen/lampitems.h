#pragma once

#include "ostrel_screen_export.h"
#include "screen/abstractitem.h"

#include <QHash>

class MultiStateLampPrivate;

// Shows state 0 or 1 by the monitor variable: the whole value or one bit.
class OSTREL_SCREEN_EXPORT BitLamp : public AbstractItem
{
    Q_OBJECT
public:
    BitLamp(AbstractItem *parent, QGraphicsScene *scene);
    ~BitLamp() override;
    void setIsWordBit(bool on);
    bool isWordBit() const;
    // 0 to 32; others are refused with a warning.
    void setWordBitIndex(int index);
    int wordBitIndex() const;
    int getBoolValue();
    void drawItem(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;

private slots:
    void onValueChanged(QString value);
};

// Shows one of several states chosen from the monitor variable.
class OSTREL_SCREEN_EXPORT MultiStateLamp : public AbstractItem
{
    Q_OBJECT
public:
    MultiStateLamp(AbstractItem *parent, QGraphicsScene *scene);
    ~MultiStateLamp() override;
    void setStatusValueMapType(int type);
    int statusValueMapType() const;
    // Parts beyond MaxStates are refused with a warning.
    void setValueStateMap(const QString &text, const QString &separator);
    QHash<int, int> valueStateMap() const;
    // The value that selects state k under the map type; ok false when there is
    // none (0 is returned, the code the button writes for such a state).
    int stateCode(int k, bool *ok = nullptr) const;
    void drawItem(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;

protected slots:
    void onValueChanged(QString value);

protected:
    MultiStateLamp(MultiStateLampPrivate &dd, AbstractItem *parent, QGraphicsScene *scene);
};

// A multi-state lamp that writes its write variable when pressed.
class OSTREL_SCREEN_EXPORT MultiStateButton : public MultiStateLamp
{
    Q_OBJECT
public:
    MultiStateButton(AbstractItem *parent, QGraphicsScene *scene);
    ~MultiStateButton() override;
    void setFunction(int function);
    int function() const;
    // At most MaxStates; more is refused with a warning.
    void setStatusCount(int count);
    int statusCount() const;
    void setDataType(int type);
    void setInitValue(const QString &value);
    void onPressEffected();
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;
};
