#pragma once

#include "ostrel_screen_export.h"
#include "screen/abstractitem.h"

// Writes a bit to its write variable when pressed (and, momentary, released);
// shows state 0 or 1 by its monitor variable.
class OSTREL_SCREEN_EXPORT BitButton : public AbstractItem
{
    Q_OBJECT
    Q_PROPERTY(int function READ function WRITE setFunction)
    Q_PROPERTY(int touchEffect READ touchEffect WRITE setTouchEffect)
public:
    BitButton(AbstractItem *parent, QGraphicsScene *scene);
    ~BitButton() override;
    int function() const;
    void setFunction(int function);
    int touchEffect() const;
    void setTouchEffect(int effect);
    void drawItem(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;

protected slots:
    void onPressEffected();
    void onReleased();
    void onValuechanged(QString value);
};

// Changes a word variable: a constant, an entered number, or steps.
class OSTREL_SCREEN_EXPORT WordButton : public AbstractItem
{
    Q_OBJECT
public:
    WordButton(AbstractItem *parent, QGraphicsScene *scene);
    ~WordButton() override;
    void setFunction(int function);
    int function() const;
    void setDelayTime(int msecs);
    int delayTime() const;
    void setDigits(int digits);
    // At most 15; more is refused with a warning.
    void setDecimalDigits(int digits);
    int decimalDigits() const;
    void setConstValue(const QString &value);
    void setMaxnum(const QString &value);
    void setMinum(const QString &value);
    double constValue() const;
    double maximum() const;
    double minimum() const;
    bool isRepeating() const;
    void drawItem(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;

protected slots:
    void onPressEffected();
    void onReleased();
};

// Switches the shown screen of its view (a fixed one, or the one shown
// before) and may change the view's panel user.
class OSTREL_SCREEN_EXPORT ScreenButton : public AbstractItem
{
    Q_OBJECT
    Q_PROPERTY(int function READ function WRITE setFunction)
    Q_PROPERTY(int pageIndex READ pageIndex WRITE setPageIndex)
public:
    ScreenButton(AbstractItem *parent, QGraphicsScene *scene);
    ~ScreenButton() override;
    int function() const;
    // 1 to 4; others are refused with a warning.
    void setFunction(int function);
    int pageIndex() const;
    void setPageIndex(int index);
    int userLevel() const;
    void setUserLevel(int level);
    // A raised user level is asked for through the panel-user sign-in.
    bool isRequestLogin() const;
    void setIsRequestLogin(bool on);
    void drawItem(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;

private slots:
    void switchPage();
};

// Runs one of the panel's system functions on its view: change user (13),
// sign out (14), project language (23).
class OSTREL_SCREEN_EXPORT FunctionButton : public AbstractItem
{
    Q_OBJECT
public:
    FunctionButton(AbstractItem *parent, QGraphicsScene *scene);
    ~FunctionButton() override;
    int function() const;
    void setFunction(int function);
    int language() const;
    void setLanguage(int language);
    QString userNames() const;
    void setUserNames(const QString &names);
    void drawItem(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) override;
    QString typeName() const override;

    // The press handler.
    void setFunctionNumber();
};
