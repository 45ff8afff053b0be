/*
 * Declares the common base of the screen's controls, with its data behind one private object that
 * a subclass may extend. A subclass gives that object to the protected constructor, then connects
 * its own slots to the signals declared here. User input enters through the Qt event handlers;
 * pressEffected() is where the button classes carry out their action, released() is where they end
 * it, and results go out through setValue() or addValue(). Two states exist side by side: the item
 * state (ItemState) and the numbered appearance state chosen with setState(). They have separate
 * setters and must not be mixed up.
 */
#pragma once

#include "ostrel_screen_export.h"

#include "project/view/appearancevos.h"

#include <QCursor>
#include <QGraphicsObject>
#include <QList>
#include <QLoggingCategory>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVariantHash>

#include <memory>

// Per-paint and per-step debug lines; off by default.
OSTREL_SCREEN_EXPORT const QLoggingCategory &lcScreen();

// Declared by name only, since this header uses these types through pointers, references and a
// unique_ptr. The layout of AbstractItemPrivate can therefore change without touching code that
// includes just this header.
class AbstractItemPrivate;
class MemoryBlockVariable;
class QGraphicsScene;
class QGraphicsSceneHoverEvent;
class QGraphicsSceneMouseEvent;
class QKeyEvent;
class QPainter;
class QStyleOptionGraphicsItem;
class QWidget;

// The base of every graphics item that draws a control of a panel screen:
// geometry from key points, appearance per state, one paint pipeline, the
// press logic of a touch control and the link to the panel's variables.
class OSTREL_SCREEN_EXPORT AbstractItem : public QGraphicsObject
{
    Q_OBJECT
    Q_PROPERTY(int ID READ getID)
    Q_PROPERTY(bool flagDrawingBound READ getFlagDrawingBound WRITE setFlagDrawingBound)
    Q_PROPERTY(bool flagDrawText READ getFlagDrawText WRITE setFlagDrawText)
    Q_PROPERTY(bool flagDrawInvalid READ getFlagDrawInvalid WRITE setFlagDrawInvalid)
    Q_PROPERTY(bool flagDrawHighlight READ getFlagDrawHighlight WRITE setFlagDrawHighlight)
    Q_PROPERTY(int alignment READ getAlignment WRITE setAlignment)
    Q_PROPERTY(QRectF boundRect READ getBoundRect WRITE setBoundRect)
    Q_PROPERTY(QRectF keyPointsBoundRect READ getKeyPointsBoundRect WRITE setKeyPointsBoundRect)
    Q_PROPERTY(QPointF offsetFromParent READ getOffsetFromParent WRITE setOffsetFromParent)
    Q_PROPERTY(QCursor defaultCursor READ getDefaultCursor WRITE setDefaultCursor)
    Q_PROPERTY(QCursor lockedCursor READ getLockedCursor WRITE setLockedCursor)
    Q_PROPERTY(QCursor invalidCursor READ getInvalidCursor WRITE setInvalidCursor)
    Q_PROPERTY(QCursor drawingCursor READ getDrawingCursor WRITE setDrawingCursor)
    Q_PROPERTY(QCursor editingCursor READ getEditingCursor WRITE setEditingCursor)
    Q_PROPERTY(QCursor workingCursor READ getWorkingCursor WRITE setWorkingCursor)
    Q_PROPERTY(int keyPointNumbers READ getKeyPointNumbers WRITE setKeyPointNumbers)
    Q_PROPERTY(int keyPointMinNumber READ getKeyPointMinNumber WRITE setKeyPointMinNumber)
    Q_PROPERTY(bool isLocked READ getIsLocked WRITE setLocked)
    Q_PROPERTY(QList<QPointF> keyPoints READ getKeyPoints WRITE setKeyPoints)
    Q_PROPERTY(bool isDecoration READ getIsDecoration WRITE setIsDecoration)
    Q_PROPERTY(QPointF alignPos READ getAlignPos WRITE setAlignPos)
    Q_PROPERTY(int alignLocation READ getAlignLocation WRITE setAlignLocation)
    Q_PROPERTY(AbstractItem *parentPItem READ getParentPItem WRITE setParentPItem)
    Q_PROPERTY(TextVO text READ getText WRITE setText)
    Q_PROPERTY(PictureVO picture READ getPicture WRITE setPicture)
    Q_PROPERTY(ControlStyleVO style READ getStyle WRITE setStyle)
    Q_PROPERTY(QPen pen READ getPen WRITE setPen)
    Q_PROPERTY(QBrush brush READ getBrush WRITE setBrush)
    Q_PROPERTY(QBrush backGroundBrush READ getBackGroundBrush WRITE setBackGroundBrush)
    Q_PROPERTY(QBrush foreGroundBrush READ getForeGroundBrush WRITE setForeGroundBrush)
    Q_PROPERTY(int triggerMode READ getTriggerMode WRITE setTriggerMode)
    Q_PROPERTY(int pressEffectButton READ getPressEffectButton WRITE setPressEffectButton)

public:
    // Bit flags that name a spot on a rectangle. The vertical choice uses bits 1, 2 and 4, the
    // horizontal choice bits 16, 32 and 64, so one value of each group can be or-ed together.
    // Center, for example, is 2 + 32 = 34 and BottomRight is 4 + 64 = 68.
    enum LocationFlag {
        Auto = 0,
        Top = 1,
        VerticalMiddle = 2,
        Bottom = 4,
        // The sum 1 + 2 + 4. And-ing with it isolates the vertical part: MiddleRight, 66, gives 2,
        // which is VerticalMiddle.
        VerticalMask = 7,
        Left = 16,
        HorizontalMiddle = 32,
        Right = 64,
        // The sum 16 + 32 + 64, the horizontal counterpart: 66 and-ed with 112 gives 64, which is
        // Right.
        HorizontalMask = 112,
        TopLeft = 17,
        TopMiddle = 33,
        TopRight = 65,
        MiddleLeft = 18,
        Center = 34,
        MiddleRight = 66,
        BottomLeft = 20,
        BottomMiddle = 36,
        BottomRight = 68,
        // Lies outside both masks, so and-ing it with either one gives 0, the value of Auto. Code
        // that looks only at the masked parts cannot tell Custom from Auto and has to test this
        // bit itself.
        Custom = 128
    };
    // Has to come before Q_FLAG, which registers the flag type named here with the meta-object
    // system.
    Q_DECLARE_FLAGS(Location, LocationFlag)
    Q_FLAG(Location)

    enum ResizeStrategyFlag {
        // No bits set, so any test for a single kind of handle fails. The basic kinds are 2, 4, 8
        // and 16; the names from Surrounding on are sums of them.
        DisableResize = 0,
        KeyPointFloat = 2,
        CrossSurrounding = 4,
        ForkSurrounding = 8,
        Rotate = 16,
        // 4 + 8, both kinds of surrounding handle.
        Surrounding = 12,
        // 4 + 8 + 16: the surrounding handles and rotation, without key-point handles. This is the
        // value a new item starts with.
        Normal = 28,
        // 2 + 4 + 8: like Surrounding plus the key points, but without rotation.
        SurroundingAndKeyPoint = 14,
        // 2 + 4 + 8 + 16, the four basic kinds together. A new basic kind needs a free bit and has
        // to be added here as well.
        Whole = 30
    };
    Q_DECLARE_FLAGS(ResizeStrategy, ResizeStrategyFlag)
    Q_FLAG(ResizeStrategy)

    enum ItemState { Initial = 0, Default = 1, Locked = 2, Invalid = 3, Drawing = 4, Editing = 5, Working = 6 };

    // States, decimal digits and sides a project may ask for at most.
    static constexpr int MaxStates = 1000;

    // Callable only from a subclass in practice, as the pure virtual clone() keeps this class
    // abstract.
    AbstractItem(AbstractItem *parent, QGraphicsScene *scene);
    // Defined in a source file because destroying the unique_ptr d needs the complete
    // AbstractItemPrivate, which is only declared here. Defaulting it in the header would not
    // compile for code that includes this header alone.
    ~AbstractItem() override;

    // Properties.
    int getID() const;
    // The ID property has no WRITE part, so setProperty("ID", ...) cannot change it; code has to
    // call this method.
    void setID(int id);
    bool getFlagDrawingBound() const;
    void setFlagDrawingBound(bool on);
    bool getFlagDrawText() const;
    void setFlagDrawText(bool on);
    bool getFlagDrawInvalid() const;
    void setFlagDrawInvalid(bool on);
    bool getFlagDrawHighlight() const;
    void setFlagDrawHighlight(bool on);
    int getAlignment() const;
    void setAlignment(int alignment);
    // The rectangle the button classes fill when they draw themselves. It is a stored value,
    // distinct from the boundingRect() that Qt asks for.
    QRectF getBoundRect() const;
    void setBoundRect(const QRectF &rect);
    QRectF getKeyPointsBoundRect() const;
    void setKeyPointsBoundRect(const QRectF &rect);
    QPointF getOffsetFromParent() const;
    void setOffsetFromParent(const QPointF &offset);
    QCursor getDefaultCursor() const;
    void setDefaultCursor(const QCursor &cursor);
    QCursor getLockedCursor() const;
    void setLockedCursor(const QCursor &cursor);
    QCursor getInvalidCursor() const;
    void setInvalidCursor(const QCursor &cursor);
    QCursor getDrawingCursor() const;
    void setDrawingCursor(const QCursor &cursor);
    QCursor getEditingCursor() const;
    void setEditingCursor(const QCursor &cursor);
    QCursor getWorkingCursor() const;
    void setWorkingCursor(const QCursor &cursor);
    int getKeyPointNumbers() const;
    void setKeyPointNumbers(int count);
    int getKeyPointMinNumber() const;
    void setKeyPointMinNumber(int count);
    bool getIsLocked() const;
    void setLocked(bool locked);
    QList<QPointF> getKeyPoints() const;
    void setKeyPoints(const QList<QPointF> &points);
    bool getIsDecoration() const;
    void setIsDecoration(bool on);
    QPointF getAlignPos() const;
    void setAlignPos(const QPointF &pos);
    int getAlignLocation() const;
    void setAlignLocation(int location);
    AbstractItem *getParentPItem() const;
    // Takes an AbstractItem and is kept in a field of its own, apart from the parentItem() that
    // QGraphicsItem manages.
    void setParentPItem(AbstractItem *parent);
    TextVO getText() const;
    void setText(const TextVO &text);
    PictureVO getPicture() const;
    void setPicture(const PictureVO &picture);
    ControlStyleVO getStyle() const;
    void setStyle(const ControlStyleVO &style);
    QPen getPen() const;
    void setPen(const QPen &pen);
    QBrush getBrush() const;
    void setBrush(const QBrush &brush);
    QBrush getBackGroundBrush() const;
    void setBackGroundBrush(const QBrush &brush);
    QBrush getForeGroundBrush() const;
    void setForeGroundBrush(const QBrush &brush);
    int getTriggerMode() const;
    void setTriggerMode(int mode);
    int getPressEffectButton() const;
    // An int made of Qt::MouseButton bits, so that it can serve as a property. A new item has
    // Qt::LeftButton.
    void setPressEffectButton(int buttons);

    // Key points.
    QList<QPointF> allKeyPoints() const;
    bool isKeyPointsFull() const;
    bool isKeyPointsEnough() const;
    bool finishCreate(bool select, int state);
    bool finishCreate(bool select);

    // Item state and selection.
    int itemState() const;
    // Takes an ItemState value as a plain int, so the compiler does not catch an appearance state
    // number passed here by mistake.
    void setItemState(int state);
    void setItemSelected(bool selected);

    // Operability and press settings. The operable flag is not
    // QGraphicsItem's enabled flag: a locked control still gets its presses.
    void setEnable(bool enable);
    // WordButton asks this before each timed repeat, so switching the flag off while the button is
    // held ends the repetition; it does not resume by itself when the flag comes back on.
    bool isEnable() const;
    void setPressTime(int msecs);
    int pressTime() const;
    // 0: no hot key.
    void setHotKey(int key);
    int hotKey() const;
    void setEmitAfterPressEffected(bool on);
    bool emitAfterPressEffected() const;
    void setAutoWrapWord(bool on);
    bool autoWrapWord() const;
    // Which edit handles the item gets (ResizeStrategy bits).
    void setResizeStrategy(int strategy);
    int resizeStrategy() const;
    QList<AbstractItem *> resizeItems() const;
    // A press is due (pressed and not yet released).
    bool isPressDue() const;
    // The press chain ran for the current (or last) press.
    bool pressTookEffect() const;
    // Ends a due press as a release without running the trigger-mode-1
    // chain: the screen calls it when it is switched away, leaves Working
    // or loses its window.
    void cancelPress();

    // Variables.
    void setMonitorVar(MemoryBlockVariable *variable);
    // Held through a QPointer, so this turns null once the variable is destroyed. Callers have to
    // test the result at each use instead of keeping the raw pointer.
    MemoryBlockVariable *monitorVar() const;
    void setWriteVar(MemoryBlockVariable *variable);
    // Null when no variable was set or it has since been destroyed. The buttons read the present
    // value from it to work out a toggle or a step, so they test it first.
    MemoryBlockVariable *writeVar() const;

    // The device whose project rows this item reads (range colouring): the
    // current device when it was made, unless set.
    QString deviceKey() const;
    void setDeviceKey(const QString &key);

    // Appearance and states.
    void setTextString(const QString &text);
    void backupAppearance();
    void restoreAppearance();
    // Chooses the numbered appearance, not the ItemState. BitButton, for instance, sets 0 for a
    // zero value and 1 for any other.
    void setState(int state);
    int state() const;
    int stateCount() const;
    bool assignInvalidStateProperty(const QString &name, const QVariant &value);
    // Takes several values at once, keyed by property name. The invalid state has a hash of its
    // own, apart from the list kept for the numbered states.
    bool assignInvalidStateProperty(const QVariantHash &values);
    void clearInvalidStateProperties();
    QString getPictureStatePath(int state) const;

    // Pen-width margins of a rectangle.
    static QRectF expandRectByPenWidth(const QRectF &rect, double penWidth, bool inner = false);
    static QRectF shrinkRectByPenWidth(const QRectF &rect, double penWidth, bool inner = false);
    static QPointF alignmentAnchor(const QRectF &rect, int alignment, bool mirrorX = false, bool mirrorY = false);
    // Takes LocationFlag values, whereas alignmentAnchor() takes an alignment. It is also a member
    // rather than static, so it needs an item to work on.
    QPointF locationAnchor(const QRectF &rect, int location, bool mirrorX = false, bool mirrorY = false) const;
    static QRectF pointsRect(const QList<QPointF> &points);

    // Paint pipeline and geometry.
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    // The hook for a control's own drawing. The button classes override it just to fill the bound
    // rectangle with the item's brush.
    virtual void drawItem(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget);
    virtual QPainterPath updatePainterPath();
    virtual QPainterPath outlinePainterPath();
    virtual void drawBound(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget);
    virtual void drawText(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget);
    virtual void drawBackground(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget);
    virtual void drawForeground(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget);
    virtual void drawHighlight(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget);
    virtual void drawInvalid(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget);
    // In the button classes this makes a new item of the same class from the given parent and
    // scene and copies no settings. A clone of a ScreenButton, for example, has page index 0 and
    // user level -2 until the caller sets them.
    virtual AbstractItem *clone(AbstractItem *parent, QGraphicsScene *scene) = 0;
    virtual AbstractItem *copy();
    // The button classes return their C++ class name as a literal, so renaming a class does not
    // change this text by itself.
    virtual QString typeName() const;
    virtual QString className() const;
    // The buttons add it to their warnings so that a log line can be traced to one control.
    virtual QString description() const;
    // Qt indexes items by this rectangle, so code that changes what it returns must call
    // prepareGeometryChange() beforehand; otherwise the scene may leave stale pixels or miss the
    // item.
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    virtual QRectF contentRect() const;
    virtual QRectF updateKeyPointsBoundRect();
    virtual QRectF updateBoundRect(bool notify);
    QPainterPath painterPath() const;

    virtual double width() const;
    virtual double height() const;
    // Hides QGraphicsItem::scale(), which takes no arguments and returns the scale factor. To read
    // that factor from an AbstractItem, write QGraphicsItem::scale() explicitly.
    virtual bool scale(double sx, double sy, const QPointF &origin);
    virtual bool rotate(double angle, const QPointF &origin);
    virtual void initDefault();
    virtual bool assignProperty(const QString &name, const QVariant &value, int state);
    virtual bool applyInvalidState();
    // Whether the value is hidden from the log (password items).
    virtual bool isValueMasked() const;

    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    // The event may be null: WordButton calls this with nullptr to end a press whose real release
    // went to its number dialog. An implementation or override must not read the event without a
    // test.
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    // Qt delivers the second press of a quick pair here instead of to mousePressEvent(), so fast
    // tapping on a control reaches it by both handlers.
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;

signals:
    void pressed();
    void prePressEffected();
    // The point at which a button acts: each of the four button classes connects its action to
    // this signal, not to pressed(). A slot may open a dialog or switch the screen, so the item
    // can be gone when the emit returns.
    void pressEffected();
    void afterPressEffected();
    // BitButton writes its release value on this signal and WordButton ends its repetition. A
    // press that ends without it would leave a held WordButton with its timer object still in
    // place.
    void released();
    void hotkeyPressed();
    void hotkeyReleased();
    void finishedCreate();
    void keyPointsChanged();
    void keyPointsNumberChanged();
    void reservedPointChanged();
    void redrawed();
    void boundChanged();
    void boundSelfChanged();
    void moved(QPointF point);
    void selectionChanged(AbstractItem *item, bool selected);
    void rotated(double currentRotation);
    void scaled(double scalex, double scaley);
    void stateChanged(int state);
    // BitButton picks its appearance from this text, which it needs as a decimal integer.
    void valueChanged(QString value);
    // Shares its name with a signal of QGraphicsObject and hides it, so connecting to
    // &AbstractItem::enabledChanged gets this one, not the signal of Qt's own enabled flag.
    void enabledChanged();

public slots:
    void emitPressEffectedSignal();
    bool deleteKeyPoint(QPointF point);
    bool deleteKeyPoint(int indx);
    bool deleteKeyPoint();
    bool clearKeyPoint();
    void addKeyPoint(QPointF point);
    bool replaceKeyPoint(QPointF point, int index);
    void setReservedPoint(QPointF point);
    void setTwinkleText();
    virtual QString getValue();
    // Takes the value as text, whatever the variable's type. The buttons pass "0" or "1", a
    // constant just as it was configured, or the raw text made from a number entry.
    virtual void setValue(const QString &value);
    // Adds to the present value; a negative argument steps down, which is how WordButton
    // decrements. No limits are passed, so the caller checks them first.
    virtual void addValue(double value);
    virtual void autoAdjustPos();
    virtual void redrawItem();
    virtual void showMenu();
    virtual void reGenerateResizeItems();
    virtual void updateResizeItems();

protected:
    // For subclasses with data of their own. They pass an object made with new, which d then owns,
    // so it must be neither a local variable nor deleted by the subclass.
    AbstractItem(AbstractItemPrivate &dd, AbstractItem *parent, QGraphicsScene *scene);
    // Returns the base type. A subclass casts it down statically, which is valid only because its
    // constructor supplied an object of exactly that private class.
    AbstractItemPrivate *d_func() { return d.get(); }
    const AbstractItemPrivate *d_func() const { return d.get(); }
    // The value as debug lines may show it.
    QString loggedValue();
    // Logs the warning once per item and cause (causes that would repeat at every paint).
    void warnOnce(const QString &cause, const QString &message) const;
    // Whether the key-points rectangle is finite and of a size a screen can hold.
    bool hasSaneGeometry() const;
    // Drops the cached hit shape before a pen, brush or path change.
    void invalidateShape();

    // Owns the private data, including any subclass part, and frees it with the item.
    std::unique_ptr<AbstractItemPrivate> d;

private:
    void init(AbstractItem *parent, QGraphicsScene *scene);
    void onPressTimer();
    void applyCursorForState();
    void drawStatePicture(QPainter *painter);
    void stopTwinkle();
};

// Without these two lines, or-ing two enumerators would give an int, not a Location or
// ResizeStrategy. They stand outside the class because the operators must be free functions.
Q_DECLARE_OPERATORS_FOR_FLAGS(AbstractItem::Location)
Q_DECLARE_OPERATORS_FOR_FLAGS(AbstractItem::ResizeStrategy)
