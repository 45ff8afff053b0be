/*
 * Implements the base item of a screen: geometry from key points, layered painting, property sets
 * per state, twinkling, variables, input and edit handles. Changed key points emit signals that
 * init() ties to redrawItem(), which aligns the item to its parent, recomputes the rectangles and
 * renews the path used by paint() and shape(). In the Working state a press runs from
 * mousePressEvent() through the press timer or mouseReleaseEvent() to emitPressEffectedSignal();
 * in Editing the same events select, move and open the menu. The cached outline depends on path,
 * pen and brushes, so their setters have to invalidate it.
 */
#include "screen/abstractitem.h"

#include "core/fillbrush.h"
#include "core/propertymanager.h"
#include "devices/memoryblockvariable.h"
#include "project/objects/pomanager.h"
#include "screen/abstractitem_p.h"
#include "screen/edithandles.h"
#include "screen/picturecache.h"

#include <QAction>
#include <QDebug>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaProperty>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPointer>
#include <QStyleOptionGraphicsItem>

#include <cmath>

// The category lets warnings and above through by default, so the qCDebug() lines here appear only
// when it is switched on.
Q_LOGGING_CATEGORY(lcScreen, "ostrel.screen", QtWarningMsg)

namespace {

// Positions and sizes beyond this are not drawn.
constexpr double kMaxCoordinate = 1.0e6;

// qFuzzyCompare() is relative and cannot match zero with a tiny number, hence the added 1: 0 and
// 1e-13 count as equal. Near 1000 the tolerance is about 1e-9.
bool fuzzyRectEqual(const QRectF &a, const QRectF &b)
{
    return qFuzzyCompare(a.x() + 1.0, b.x() + 1.0) && qFuzzyCompare(a.y() + 1.0, b.y() + 1.0)
        && qFuzzyCompare(a.width() + 1.0, b.width() + 1.0) && qFuzzyCompare(a.height() + 1.0, b.height() + 1.0);
}

// Loaded on first use, because a QPixmap can be made only after the application object exists; a
// namespace-level constant would be built too early.
const QPixmap &invalidPixmap()
{
    static const QPixmap pixmap(QStringLiteral(":/cloundConfiguration/items/invalidPic.png"));
    return pixmap;
}

} // namespace

QBrush solidBrushOf(const QString &colorText)
{
    return QBrush(colorFromText(colorText));
}

// The item keeps the device key that is current when it is made; setDeviceKey() can replace it.
AbstractItemPrivate::AbstractItemPrivate(AbstractItem *item)
    : q(item)
    , deviceKey(POManager::currentKey())
{
}

AbstractItemPrivate::~AbstractItemPrivate() = default;

AbstractItem::AbstractItem(AbstractItem *parent, QGraphicsScene *scene)
    : QGraphicsObject(parent)
    , d(new AbstractItemPrivate(this))
{
    init(parent, scene);
}

AbstractItem::AbstractItem(AbstractItemPrivate &dd, AbstractItem *parent, QGraphicsScene *scene)
    : QGraphicsObject(parent)
    , d(&dd)
{
    // Whatever item dd was made with, its back pointer has to refer to this one before init()
    // runs.
    d->q = this;
    init(parent, scene);
}

void AbstractItem::init(AbstractItem *parent, QGraphicsScene *scene)
{
    setAcceptHoverEvents(true);
    setAcceptTouchEvents(true);
    // The parent given to the QGraphicsObject constructor has already brought the item into the
    // parent's scene, so addItem() is needed only for a different one.
    if (scene && QGraphicsObject::scene() != scene)
        scene->addItem(this);
    // Needed although the base class already knows the parent: this records it as an AbstractItem
    // and makes the connections that keep the two aligned.
    setParentPItem(parent);
    setFlags(flags() | ItemIsSelectable | ItemIsFocusable | ItemIsMovable);
    updateBoundRect(true);
    connect(this, &AbstractItem::keyPointsChanged, this, &AbstractItem::redrawItem);
    connect(this, &AbstractItem::reservedPointChanged, this, &AbstractItem::redrawItem);
    // A key point handle stands for one index, so the handles are rebuilt when the number of
    // points changes and kept when a point only moves.
    connect(this, &AbstractItem::keyPointsNumberChanged, this, &AbstractItem::reGenerateResizeItems);
    connect(this, &AbstractItem::hotkeyPressed, this, &AbstractItem::emitPressEffectedSignal);
    d->pressTimer.setSingleShot(true);
    connect(&d->pressTimer, &QTimer::timeout, this, &AbstractItem::onPressTimer);
    d->twinkleTimer.setInterval(1000);
}

AbstractItem::~AbstractItem()
{
    d->pressTimer.stop();
    d->twinkleTimer.stop();
    d->resizeItems.clear(); // child items, deleted by QGraphicsItem
    if (d->monitorConnection)
        disconnect(d->monitorConnection);
}

// ---- properties ------------------------------------------------------------

int AbstractItem::getID() const { return d->ID; }
void AbstractItem::setID(int id) { d->ID = id; }
bool AbstractItem::getFlagDrawingBound() const { return d->flagDrawingBound; }
void AbstractItem::setFlagDrawingBound(bool on) { d->flagDrawingBound = on; }
bool AbstractItem::getFlagDrawText() const { return d->flagDrawText; }
void AbstractItem::setFlagDrawText(bool on) { d->flagDrawText = on; }
bool AbstractItem::getFlagDrawInvalid() const { return d->flagDrawInvalid; }
void AbstractItem::setFlagDrawInvalid(bool on) { d->flagDrawInvalid = on; }
bool AbstractItem::getFlagDrawHighlight() const { return d->flagDrawHighlight; }
void AbstractItem::setFlagDrawHighlight(bool on) { d->flagDrawHighlight = on; }
int AbstractItem::getAlignment() const { return d->alignment; }
void AbstractItem::setAlignment(int alignment) { d->alignment = alignment; }
QRectF AbstractItem::getBoundRect() const { return d->boundRect; }

// Does nothing for an equal rectangle. redrawItem() comes here through updateBoundRect(), and
// boundChanged redraws the parent, so without the test a redraw that changes nothing would climb
// the whole parent chain.
void AbstractItem::setBoundRect(const QRectF &rect)
{
    if (fuzzyRectEqual(rect, d->boundRect))
        return;
    // Has to come before the assignment, because the scene still needs the old bounds to update
    // its index and repaint the area.
    prepareGeometryChange();
    d->boundRect = rect;
    emit boundChanged();
}

QRectF AbstractItem::getKeyPointsBoundRect() const { return d->keyPointsBoundRect; }

// This rectangle covers the item's own key points, while boundRect also takes in the children.
// boundSelfChanged makes the children align themselves anew.
void AbstractItem::setKeyPointsBoundRect(const QRectF &rect)
{
    if (fuzzyRectEqual(rect, d->keyPointsBoundRect))
        return;
    d->keyPointsBoundRect = rect;
    emit boundSelfChanged();
}

QPointF AbstractItem::getOffsetFromParent() const { return d->offsetFromParent; }
// Only stores the offset; the item moves at the next autoAdjustPos(), which redrawItem() calls.
void AbstractItem::setOffsetFromParent(const QPointF &offset)
{
    if (offset != d->offsetFromParent)
        d->offsetFromParent = offset;
}

// Defines getter and setter of one cursor. An equal shape is skipped, except for bitmap cursors,
// which share one shape whatever their picture is. The new cursor is shown at once only if the
// item is in the state the cursor belongs to.
#define OSTREL_CURSOR_SETTER(Name, field, stateValue)                                                             \
    QCursor AbstractItem::get##Name() const { return d->field; }                                                   \
    void AbstractItem::set##Name(const QCursor &cursor)                                                            \
    {                                                                                                              \
        if (cursor.shape() == d->field.shape() && cursor.shape() != Qt::BitmapCursor)                              \
            return;                                                                                                \
        d->field = cursor;                                                                                         \
        if (d->itemState == (stateValue))                                                                          \
            setCursor(cursor);                                                                                     \
    }

OSTREL_CURSOR_SETTER(DefaultCursor, defaultCursor, -1)
OSTREL_CURSOR_SETTER(LockedCursor, lockedCursor, Locked)
OSTREL_CURSOR_SETTER(InvalidCursor, invalidCursor, Invalid)
OSTREL_CURSOR_SETTER(DrawingCursor, drawingCursor, Drawing)
OSTREL_CURSOR_SETTER(EditingCursor, editingCursor, Editing)
OSTREL_CURSOR_SETTER(WorkingCursor, workingCursor, Working)
#undef OSTREL_CURSOR_SETTER

int AbstractItem::getKeyPointNumbers() const { return d->keyPointNumbers; }
// Zero or more is a fixed number of points. A negative number leaves the count open, and
// keyPointMinNumber alone decides when there are enough.
void AbstractItem::setKeyPointNumbers(int count) { d->keyPointNumbers = count; }
int AbstractItem::getKeyPointMinNumber() const { return d->keyPointMinNumber; }
void AbstractItem::setKeyPointMinNumber(int count) { d->keyPointMinNumber = count; }
bool AbstractItem::getIsLocked() const { return d->isLocked; }

// Locking takes away Qt's own dragging as well as showing another cursor. Entering Editing through
// setItemState() lifts the lock.
void AbstractItem::setLocked(bool locked)
{
    if (locked == d->isLocked)
        return;
    d->isLocked = locked;
    setFlag(ItemIsMovable, !locked);
    setCursor(locked ? d->lockedCursor : d->editingCursor);
}

QList<QPointF> AbstractItem::getKeyPoints() const { return d->keyPoints; }

void AbstractItem::setKeyPoints(const QList<QPointF> &points)
{
    // An unchanged list sends no signal. QPointF compares fuzzily, so points that differ by
    // rounding alone count as unchanged.
    if (points.size() == d->keyPoints.size()) {
        bool same = true;
        for (int i = 0; same && i < points.size(); ++i)
            same = points.at(i) == d->keyPoints.at(i);
        if (same)
            return;
    }
    // Taken before the assignment, after which both lists have the same length. keyPointsChanged
    // goes out first, so the handles are rebuilt on updated geometry.
    const bool sizeChanged = points.size() != d->keyPoints.size();
    d->keyPoints = points;
    emit keyPointsChanged();
    const int n = d->keyPoints.size();
    const bool enough = d->keyPointNumbers >= 0 ? n >= d->keyPointNumbers : n >= d->keyPointMinNumber;
    // A complete list also ends the drawing: the reserved point is dropped and a top-level item
    // gets selected, while the state stays as it is.
    if (enough)
        finishCreate(true, d->itemState);
    if (sizeChanged)
        emit keyPointsNumberChanged();
}

bool AbstractItem::getIsDecoration() const { return d->isDecoration; }
void AbstractItem::setIsDecoration(bool on) { d->isDecoration = on; }
QPointF AbstractItem::getAlignPos() const { return d->alignPos; }
void AbstractItem::setAlignPos(const QPointF &pos)
{
    if (pos != d->alignPos)
        d->alignPos = pos;
}
int AbstractItem::getAlignLocation() const { return d->alignLocation; }
void AbstractItem::setAlignLocation(int location) { d->alignLocation = location; }
AbstractItem *AbstractItem::getParentPItem() const { return d->parentPItem; }

void AbstractItem::setParentPItem(AbstractItem *parent)
{
    if (parent == d->parentPItem)
        return;
    if (d->parentPItem) {
        // Cuts every connection between the two items in both directions, including those made by
        // other code.
        disconnect(this, nullptr, d->parentPItem, nullptr);
        disconnect(d->parentPItem, nullptr, this, nullptr);
    }
    d->parentPItem = parent;
    if (parent) {
        // A child that moves or changes its bounds redraws the parent; a parent whose own
        // rectangle changes redraws the child, which then aligns itself again.
        connect(this, &AbstractItem::moved, parent, &AbstractItem::redrawItem);
        connect(this, &AbstractItem::boundChanged, parent, &AbstractItem::redrawItem);
        connect(parent, &AbstractItem::boundSelfChanged, this, &AbstractItem::redrawItem);
    }
    setParentItem(parent);
}

TextVO AbstractItem::getText() const { return d->text; }

// Stores the text and decides on twinkling from the modes of text and picture. If both are 0 the
// timer stops; if neither is above 0, such as -1 and 0, a running timer is left alone; otherwise
// the timer runs with one tick a second.
void AbstractItem::setText(const TextVO &text)
{
    d->text = text;
    const int textTwinkle = d->text.getTwinkle();
    const int pictureTwinkle = d->picture.getTwinkle();
    if (textTwinkle == 0 && pictureTwinkle == 0) {
        stopTwinkle();
        return;
    }
    if (textTwinkle <= 0 && pictureTwinkle <= 0)
        return;
    // Taken before the test for a running timer, so a blink that is already going returns to the
    // newest text.
    d->backupText = d->text;
    d->backupStyle = d->style;
    if (d->twinkleTimer.isActive())
        return;
    qCDebug(lcScreen) << "AbstractItem::setText d->text.getTwinkle()" << textTwinkle << pictureTwinkle;
    // stopTwinkle() cuts the timer's connections, so the slot is connected again at each start.
    // UniqueConnection keeps it from being called twice per tick, which would undo each blink at
    // once.
    connect(&d->twinkleTimer, &QTimer::timeout, this, &AbstractItem::setTwinkleText, Qt::UniqueConnection);
    d->twinkleTimer.start(1000);
}

void AbstractItem::stopTwinkle()
{
    if (d->twinkleTimer.isActive()) {
        d->twinkleTimer.stop();
        disconnect(&d->twinkleTimer, nullptr, nullptr, nullptr);
    }
}

PictureVO AbstractItem::getPicture() const { return d->picture; }
void AbstractItem::setPicture(const PictureVO &picture) { d->picture = picture; }
ControlStyleVO AbstractItem::getStyle() const { return d->style; }
void AbstractItem::setStyle(const ControlStyleVO &style)
{
    const int oldWidth = d->style.getPen().width();
    // The cached outline depends on the pen and on whether a brush fills, so it is dropped before
    // the style changes, while the old bounds can still be reported.
    invalidateShape();
    d->style = style;
    if (d->style.getPen().width() != oldWidth) {
        prepareGeometryChange();
        emit boundSelfChanged();
    }
}
QPen AbstractItem::getPen() const { return d->style.getPen(); }

void AbstractItem::setPen(const QPen &pen)
{
    const QPen old = d->style.getPen();
    if (pen == old)
        return;
    invalidateShape();
    // invalidateShape() returns early for an item without a path, whose bounds nevertheless grow
    // with the pen width.
    prepareGeometryChange();
    d->style.setPen(pen);
    if (pen.width() != old.width())
        emit boundSelfChanged();
}

QBrush AbstractItem::getBrush() const { return d->style.getBrush(); }
void AbstractItem::setBrush(const QBrush &brush)
{
    if (!(brush == d->style.getBrush()))
        invalidateShape(); // a filled shape hits inside too
    d->style.setBrush(brush);
}
QBrush AbstractItem::getBackGroundBrush() const { return d->style.getBackGroundBrush(); }
void AbstractItem::setBackGroundBrush(const QBrush &brush)
{
    if (brush == d->style.getBackGroundBrush())
        return;
    invalidateShape();
    d->style.setBackGroundBrush(brush);
    update(boundingRect());
}
QBrush AbstractItem::getForeGroundBrush() const { return d->style.getForeGroundBrush(); }
void AbstractItem::setForeGroundBrush(const QBrush &brush)
{
    if (brush == d->style.getForeGroundBrush())
        return;
    // Unlike the background, the foreground brush plays no part in shape(), so the cached outline
    // stays valid.
    d->style.setForeGroundBrush(brush);
    update(boundingRect());
}
int AbstractItem::getTriggerMode() const { return d->triggerMode; }
void AbstractItem::setTriggerMode(int mode) { d->triggerMode = mode; }
int AbstractItem::getPressEffectButton() const { return d->pressEffectButton; }
void AbstractItem::setPressEffectButton(int buttons) { d->pressEffectButton = buttons; }

// ---- key points ------------------------------------------------------------

QList<QPointF> AbstractItem::allKeyPoints() const
{
    // An incomplete item reports no points at all. The reserved point counts: with a fixed number
    // of 2, one placed and one reserved point give a list of two.
    if (!isKeyPointsEnough())
        return QList<QPointF>();
    QList<QPointF> points = d->keyPoints;
    if (d->reservedPoint)
        points.append(*d->reservedPoint);
    return points;
}

// Only a fixed number can be full, and the reserved point does not count. With a number of 2, one
// placed and one reserved point are enough but not full, so paint() still draws the bound in the
// Drawing state.
bool AbstractItem::isKeyPointsFull() const
{
    return d->keyPointNumbers >= 0 && d->keyPointNumbers >= d->keyPointMinNumber
        && d->keyPoints.size() >= d->keyPointNumbers;
}

bool AbstractItem::isKeyPointsEnough() const
{
    const int n = d->keyPoints.size() + (d->reservedPoint ? 1 : 0);
    return d->keyPointNumbers >= 0 ? n >= d->keyPointNumbers : n >= d->keyPointMinNumber;
}

// Ends the drawing if enough points are placed; the reserved point does not count, since it is
// dropped here. Only a selectable top-level item in a scene is selected. finishedCreate goes out
// at most once, from the first successful call that finds the item in Initial, which is why the
// previous state is read before setItemState().
bool AbstractItem::finishCreate(bool select, int state)
{
    const int n = d->keyPoints.size();
    const bool enough = d->keyPointNumbers >= 0 ? n >= d->keyPointNumbers : n >= d->keyPointMinNumber;
    if (!enough)
        return false;
    if (d->reservedPoint) {
        d->reservedPoint.reset();
        emit reservedPointChanged();
    }
    if (select && !d->parentPItem && (flags() & ItemIsSelectable) && scene()) {
        scene()->clearSelection();
        setItemSelected(true);
    }
    const int previous = d->itemState;
    setItemState(state);
    if (previous == Initial && !d->created) {
        d->created = true;
        emit finishedCreate();
    }
    return true;
}

bool AbstractItem::finishCreate(bool select) { return finishCreate(select, d->itemState); }

// Removes all points equal to the given one, so duplicates go together; false means that none
// matched.
bool AbstractItem::deleteKeyPoint(QPointF point)
{
    const int before = d->keyPoints.size();
    d->keyPoints.removeAll(point);
    if (d->keyPoints.size() == before)
        return false;
    emit keyPointsChanged();
    emit keyPointsNumberChanged();
    return true;
}

bool AbstractItem::deleteKeyPoint(int indx)
{
    if (indx < 0 || indx >= d->keyPoints.size())
        return false;
    d->keyPoints.removeAt(indx);
    emit keyPointsChanged();
    emit keyPointsNumberChanged();
    return true;
}

bool AbstractItem::deleteKeyPoint() { return deleteKeyPoint(0); }

// An already empty list counts as success and sends no signals.
bool AbstractItem::clearKeyPoint()
{
    if (d->keyPoints.isEmpty())
        return true;
    d->keyPoints.clear();
    emit keyPointsChanged();
    emit keyPointsNumberChanged();
    return true;
}

// With a fixed number of 2, the second point completes the item through finishCreate(), and a
// third is dropped. With an open number each point is accepted and the caller has to end the
// drawing with finishCreate().
void AbstractItem::addKeyPoint(QPointF point)
{
    const bool fixed = d->keyPointNumbers >= 0 && d->keyPointNumbers >= d->keyPointMinNumber;
    if (fixed && d->keyPoints.size() >= d->keyPointNumbers) {
        finishCreate(true, d->itemState);
        return;
    }
    d->keyPoints.append(point);
    emit keyPointsChanged();
    emit keyPointsNumberChanged();
    if (fixed && d->keyPoints.size() >= d->keyPointNumbers)
        finishCreate(true, d->itemState);
}

// The count stays the same, so keyPointsNumberChanged is not sent and the existing handles
// survive. Replacing a point by an equal one returns false.
bool AbstractItem::replaceKeyPoint(QPointF point, int index)
{
    if (index < 0 || index >= d->keyPoints.size() || d->keyPoints.at(index) == point)
        return false;
    d->keyPoints[index] = point;
    emit keyPointsChanged();
    return true;
}

// Sets the provisional last point. It counts in isKeyPointsEnough() and in the key points
// rectangle, so the item can be shown before that point is placed; finishCreate() removes it.
void AbstractItem::setReservedPoint(QPointF point)
{
    if (d->reservedPoint && *d->reservedPoint == point)
        return;
    if (!d->reservedPoint)
        d->reservedPoint.reset(new QPointF(point));
    else
        *d->reservedPoint = point;
    emit reservedPointChanged();
}

// ---- states, selection, operability ----------------------------------------

int AbstractItem::itemState() const { return d->itemState; }

void AbstractItem::setItemState(int state)
{
    if (state == d->itemState)
        return;
    // A press cannot be completed outside Working. It is ended while the old state is still set,
    // so slots of released() see Working.
    if (d->itemState == Working && state != Working)
        cancelPress();
    d->itemState = state;
    applyCursorForState();
    if (state == Editing)
        setLocked(false);
}

void AbstractItem::applyCursorForState()
{
    // The remaining states leave the cursor as it is; the locked cursor is set by setLocked().
    switch (d->itemState) {
    case Drawing:
        setCursor(d->drawingCursor);
        break;
    case Editing:
        setCursor(d->editingCursor);
        break;
    case Working:
        setCursor(d->workingCursor);
        break;
    default:
        break;
    }
}

// Plain setSelected() does not send selectionChanged, so code that wants the signal has to come
// through here.
void AbstractItem::setItemSelected(bool selected)
{
    if (isSelected() == selected)
        return;
    setSelected(selected);
    emit selectionChanged(this, selected);
}

void AbstractItem::setEnable(bool enable)
{
    if (enable == d->enable)
        return;
    d->enable = enable;
    if (!enable) {
        // A press time that is still running must not take effect on a disabled item. The pressed
        // flag stays set, so the coming release still emits released().
        d->pressTimer.stop();
        d->pressTimeReached = false;
    }
    update();
    emit enabledChanged();
}

bool AbstractItem::isEnable() const { return d->enable; }
void AbstractItem::setPressTime(int msecs) { d->pressTime = msecs; }
int AbstractItem::pressTime() const { return d->pressTime; }
void AbstractItem::setHotKey(int key) { d->hotKey = key; }
int AbstractItem::hotKey() const { return d->hotKey; }
void AbstractItem::setEmitAfterPressEffected(bool on) { d->emitAfterPressEffected = on; }
bool AbstractItem::emitAfterPressEffected() const { return d->emitAfterPressEffected; }
void AbstractItem::setAutoWrapWord(bool on) { d->autoWrapWord = on; }
bool AbstractItem::autoWrapWord() const { return d->autoWrapWord; }
void AbstractItem::setResizeStrategy(int strategy) { d->resizeStrategy = strategy; }
int AbstractItem::resizeStrategy() const { return d->resizeStrategy; }
QList<AbstractItem *> AbstractItem::resizeItems() const { return d->resizeItems; }
bool AbstractItem::isPressDue() const { return d->pressed; }
// Set before the effect signals and cleared by the next mouse press, so slots of released() can
// still read it.
bool AbstractItem::pressTookEffect() const { return d->pressTookEffect; }

// Ends a press without letting it take effect. The flag is cleared before the signal, so a slot
// that calls this again finds nothing to cancel.
void AbstractItem::cancelPress()
{
    if (!d->pressed)
        return;
    d->pressed = false;
    d->pressTimer.stop();
    d->pressTimeReached = false;
    qCDebug(lcScreen) << "AbstractItem::cancelPress" << description();
    emit released();
}

// ---- variables -------------------------------------------------------------

void AbstractItem::setMonitorVar(MemoryBlockVariable *variable)
{
    if (variable == d->monitorVar.data() && (variable || d->monitorVar.isNull()))
        return;
    QString oldText;
    if (d->monitorVar) {
        // Cuts only the item's own value connection; others to the same variable remain.
        disconnect(d->monitorConnection);
        oldText = d->monitorVar->toString();
    }
    d->monitorVar = variable;
    QString newText;
    if (variable) {
        d->monitorConnection = connect(variable, QOverload<const QString &>::of(&MemoryBlockVariable::valueChanged),
                                       this, &AbstractItem::valueChanged);
        newText = variable->toString();
    }
    // Only a visible difference is reported: changing from a variable that reads "5" to another
    // that reads "5" is silent, and changing to null reports an empty text unless the old one was
    // empty.
    if (oldText != newText)
        emit valueChanged(newText);
}

MemoryBlockVariable *AbstractItem::monitorVar() const { return d->monitorVar.data(); }
void AbstractItem::setWriteVar(MemoryBlockVariable *variable) { d->writeVar = variable; }
MemoryBlockVariable *AbstractItem::writeVar() const { return d->writeVar.data(); }
QString AbstractItem::deviceKey() const { return d->deviceKey; }
void AbstractItem::setDeviceKey(const QString &key) { d->deviceKey = key; }

QString AbstractItem::getValue()
{
    return d->monitorVar ? d->monitorVar->toString() : QString();
}

// Sends a request through the write variable and drops the value if there is none. getValue()
// reads the monitored variable, so it follows only when that one changes.
void AbstractItem::setValue(const QString &value)
{
    if (d->writeVar)
        emit d->writeVar->requestSetValue(value);
}

void AbstractItem::addValue(double value)
{
    if (d->writeVar)
        emit d->writeVar->requestAddValue(value);
}

bool AbstractItem::isValueMasked() const { return false; }

// The press and release messages take the value from here instead of getValue(), so a masked value
// stays out of the log.
QString AbstractItem::loggedValue()
{
    return isValueMasked() ? QStringLiteral("<hidden>") : getValue();
}

// The cause is the key, remembered per item. This keeps a failure found in each repaint from
// filling the log, but a different message with the same cause is dropped too.
void AbstractItem::warnOnce(const QString &cause, const QString &message) const
{
    if (d->warned.contains(cause))
        return;
    d->warned.insert(cause);
    qWarning().noquote() << message << description();
}

// ---- appearance ------------------------------------------------------------

void AbstractItem::setTextString(const QString &text) { d->text.setText(text); }

void AbstractItem::backupAppearance()
{
    d->backupText = d->text;
    d->backupStyle = d->style;
}

// Needs an earlier backup, made by backupAppearance() or by setText() with twinkling on. The
// picture is not part of it. setStyle() is used because the pen and brushes that come back can
// change the outline.
void AbstractItem::restoreAppearance()
{
    d->text = d->backupText;
    setStyle(d->backupStyle);
}

// Records a property value for a state and applies it at once if that state is current. Missing
// states are filled with empty sets: assigning to state 3 on an empty list makes four states, 0 to
// 2 without properties. A state below 0 or from MaxStates up is refused. If applying fails the
// result is false, but the value stays recorded for later state changes.
bool AbstractItem::assignProperty(const QString &name, const QVariant &value, int state)
{
    if (state < 0) {
        qWarning() << "AbstractItem::assignProperty: The state is invalid" << description() << state;
        return false;
    }
    if (state >= MaxStates) {
        qWarning() << "AbstractItem::assignProperty: The state is beyond" << MaxStates << description() << state;
        return false;
    }
    while (d->statePros.size() <= state)
        d->statePros.append(QVariantHash());
    d->statePros[state].insert(name, value);
    if (state != d->state)
        return true;
    // setProperty() also returns false for a name that is not a declared property, although it
    // then stores the value as a dynamic one.
    if (setProperty(name.toLatin1().constData(), value))
        return true;
    qWarning() << "AbstractItem::assignProperty: Failed to set the property" << description() << name << value;
    return false;
}

// A state is valid if it has a property set. With two sets, going from 0 to 5 applies the invalid
// look, while going on from 5 to 7 only repaints and reports the change.
void AbstractItem::setState(int state)
{
    if (state == d->state)
        return;
    const int old = d->state;
    const bool oldValid = old >= 0 && old < d->statePros.size();
    const bool newValid = state >= 0 && state < d->statePros.size();
    d->state = state;
    if (!newValid) {
        if (oldValid) {
            qCDebug(lcScreen) << "AbstractItem::setState: A Invalid state is seted" << description() << state
                              << d->statePros.size();
            applyInvalidState();
        }
    } else {
        PropertyManager::setProperties(this, d->statePros.at(state), false);
    }
    qCDebug(lcScreen) << "setCurrentState setText AutoWrapWord this ===";
    // setPicture() does not look at the twinkle mode, so the current text is passed through
    // setText() again to start or stop the timer for the new state.
    setText(d->text);
    update();
    emit stateChanged(state);
}

int AbstractItem::state() const { return d->state; }
int AbstractItem::stateCount() const { return d->statePros.size(); }

bool AbstractItem::applyInvalidState()
{
    // Emptied first, so a text among the invalid-state properties can still put its own in.
    d->text.setText(QString());
    return PropertyManager::setProperties(this, d->invalidStatePros, false);
}

bool AbstractItem::assignInvalidStateProperty(const QString &name, const QVariant &value)
{
    d->invalidStatePros.insert(name, value);
    // With a valid state showing, the value waits for the next applyInvalidState(); otherwise the
    // invalid look is current and changes right away.
    if (d->state >= 0 && d->state < d->statePros.size())
        return true;
    if (setProperty(name.toLatin1().constData(), value))
        return true;
    qWarning() << "AbstractItem::assignInvalidStateProperty: Failed to assign pro" << description() << name << value;
    return false;
}

bool AbstractItem::assignInvalidStateProperty(const QVariantHash &values)
{
    // Stops at the first failure. The order of a hash is unspecified, so which of the other values
    // were assigned by then cannot be relied on.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!assignInvalidStateProperty(it.key(), it.value()))
            return false;
    }
    return true;
}

void AbstractItem::clearInvalidStateProperties() { d->invalidStatePros.clear(); }

QString AbstractItem::getPictureStatePath(int state) const
{
    if (state < 0 || state >= d->statePros.size())
        return QString();
    const QVariant value = d->statePros.at(state).value(QStringLiteral("picture"));
    // Demands exactly a PictureVO, as canConvert() alone would also accept a type with a
    // registered conversion.
    if (!value.canConvert<PictureVO>() || value.userType() != qMetaTypeId<PictureVO>())
        return QString();
    const QString path = value.value<PictureVO>().getPath();
    qCDebug(lcScreen) << "AbstractItem::getPictureStatePath " << path;
    return path;
}

// Runs on each timer tick. Mode 1 swaps the text colour with the background, or the pictures of
// states 0 and 1; mode 2 hides and shows the text or picture. The backup made by setText()
// supplies the normal look.
void AbstractItem::setTwinkleText()
{
    const int textTwinkle = d->text.getTwinkle();
    const int pictureTwinkle = d->picture.getTwinkle();
    if (textTwinkle == 0 && pictureTwinkle == 0) {
        stopTwinkle();
        update();
        return;
    }
    if (textTwinkle == 1) {
        const QColor background = d->backupStyle.getBackGroundBrush().color();
        // The text colour itself tells which half of the blink is showing: once it equals the
        // background of the backup, the next tick restores text and style.
        if (background != d->text.getColor()) {
            d->text.setColor(background);
            qCDebug(lcScreen) << "d->text.setColor " << background;
            invalidateShape();
            d->style.setBrush(QBrush(d->backupText.getColor()));
            d->style.setBackGroundBrush(QBrush(d->backupText.getColor()));
        } else {
            invalidateShape();
            d->style = d->backupStyle;
            d->text = d->backupText;
        }
    } else if (textTwinkle == 2) {
        d->text.setText(d->text.getText().isEmpty() ? d->backupText.getText() : QString());
    }
    if (pictureTwinkle == 1) {
        const QString path0 = getPictureStatePath(0);
        const QString path1 = getPictureStatePath(1);
        if (path0.isEmpty() || path1.isEmpty())
            qWarning() << "!getPictureStatePath(0) || !getPictureStatePath(1)";
        else
            d->picture.setPath(d->picture.getPath() == path0 ? path1 : path0);
    } else if (pictureTwinkle == 2) {
        // The picture is not in the backup, so its path comes back from the property set of the
        // current state.
        d->picture.setPath(d->picture.getPath().isEmpty() ? getPictureStatePath(d->state) : QString());
    }
    update();
}

// ---- painting --------------------------------------------------------------

bool AbstractItem::hasSaneGeometry() const
{
    const QRectF &r = d->keyPointsBoundRect;
    const QPointF p = pos();
    // NaN and infinity fail as well as a width of 2e6. paint() then draws nothing and
    // boundingRect() is empty, so such values do not reach the scene.
    auto ok = [](double v) { return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate; };
    return ok(r.x()) && ok(r.y()) && ok(r.width()) && ok(r.height()) && ok(p.x()) && ok(p.y());
}

// Draws from the bottom up: background, item, outline, state picture, foreground, text, selection
// bound, and last the invalid mark or the highlight. Steps between save() and restore() may change
// the painter freely; drawBackground() and drawForeground() run without that, so whatever they
// change stays in force for the steps after them.
void AbstractItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    if (d->paintSuspended || !painter || !hasSaneGeometry())
        return;
    // The selection can change through Qt without a call into this class, so the handles are
    // brought up to date at each repaint.
    updateResizeItems();
    painter->setPen(d->style.getPen());
    QBrush brush = d->style.getBrush();
    // The gradient is fitted on the local copy; the brush in the style stays as it was set.
    if (brush.gradient())
        adjustBrushToRect(brush, d->keyPointsBoundRect);
    painter->setBrush(brush);
    if (d->itemState == Drawing && d->flagDrawingBound && !isKeyPointsFull()) {
        painter->save();
        drawBound(painter, option, widget);
        painter->restore();
    }
    drawBackground(painter, option, widget);
    painter->save();
    drawItem(painter, option, widget);
    const QPainterPath outline = outlinePainterPath();
    if (!outline.isEmpty()) {
        painter->save();
        QPen pen = d->style.getPen();
        // The outline takes colour and width from the style, but is solid with mitred corners even
        // if the style's pen is dashed.
        pen.setStyle(Qt::SolidLine);
        pen.setJoinStyle(Qt::MiterJoin);
        painter->setPen(pen);
        painter->drawPath(outline);
        painter->restore();
    }
    painter->restore();
    drawStatePicture(painter);
    drawForeground(painter, option, widget);
    if (d->flagDrawText) {
        painter->save();
        drawText(painter, option, widget);
        painter->restore();
    }
    if (d->itemState == Editing && isSelected()) {
        painter->save();
        drawBound(painter, option, widget);
        painter->restore();
    }
    // The invalid mark takes the place of the highlight. A disabled item whose flagDrawInvalid is
    // off can still be highlighted.
    if (!d->enable && d->flagDrawInvalid) {
        painter->save();
        drawInvalid(painter, option, widget);
        painter->restore();
    } else if (d->flagDrawHighlight && d->hovered) {
        painter->save();
        drawHighlight(painter, option, widget);
        painter->restore();
    }
}

void AbstractItem::drawItem(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHint(QPainter::RenderHint(d->renderHint), true);
    if (!d->path.isEmpty())
        painter->drawPath(d->path);
}

// With an empty path drawItem() draws nothing, and shape and bounds come from the key points and
// children instead.
QPainterPath AbstractItem::updatePainterPath() { return QPainterPath(); }
QPainterPath AbstractItem::outlinePainterPath() { return QPainterPath(); }

void AbstractItem::drawBound(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const QRectF rect = contentRect();
    const QColor text = option ? option->palette.color(QPalette::WindowText) : QColor(Qt::black);
    // Each channel goes to the end far from the text colour: (200, 100, 0) gives (0, 255, 255).
    // The solid line in this colour under the dashed one keeps the frame visible on light and dark
    // grounds. Pen width 0 means one pixel at any zoom.
    const QColor contrast(text.red() < 128 ? 255 : 0, text.green() < 128 ? 255 : 0, text.blue() < 128 ? 255 : 0);
    // Edges are slanted only off the quarter turns; 90.4 degrees rounds to 90 and is drawn without
    // smoothing.
    if (qRound(rotation()) % 90 != 0)
        painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(contrast, 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawRect(rect);
    painter->setPen(QPen(option ? option->palette.windowText() : QBrush(Qt::black), 0, Qt::DashLine, Qt::SquareCap,
                         Qt::BevelJoin));
    painter->drawRect(rect);
}

void AbstractItem::drawText(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    QColor color = d->text.getColor();
    // An unset or fully transparent text colour falls back to the one in the style, written as
    // "r+g+b" or "r+g+b+a". "255+0+0" gives opaque red and "255+0+0+128" a half transparent one.
    // Another number of parts, or a part outside 0 to 255, is not used.
    if (!color.isValid() || color.alpha() == 0) {
        const QStringList parts = d->style.getTextColor().text().split(QLatin1Char('+'), Qt::SkipEmptyParts);
        color = QColor();
        if (parts.size() == 3 || parts.size() == 4) {
            const int r = parts.at(0).toInt();
            const int g = parts.at(1).toInt();
            const int b = parts.at(2).toInt();
            const int a = parts.size() == 4 ? parts.at(3).toInt() : 255;
            auto in = [](int v) { return v >= 0 && v <= 255; };
            if (in(r) && in(g) && in(b) && in(a))
                color = QColor(r, g, b, a);
        }
    }
    painter->setPen(color);
    painter->setFont(d->text.getFont());
    const QString text = d->text.getText();
    if (text.isEmpty())
        return;
    // QPainter takes alignment and wrapping in one number. TextWrapAnywhere also breaks lines
    // inside words.
    int flags = int(d->text.getAlignment());
    if (d->autoWrapWord)
        flags |= Qt::TextWrapAnywhere;
    painter->drawText(d->keyPointsBoundRect, flags, text);
}

void AbstractItem::drawBackground(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QBrush brush = d->style.getBackGroundBrush();
    if (brush.style() != Qt::NoBrush)
        painter->fillRect(d->keyPointsBoundRect, brush);
}

// Covers contentRect(), which includes the pen margin, whereas the background fills only the key
// points rectangle.
void AbstractItem::drawForeground(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QBrush brush = d->style.getForeGroundBrush();
    if (brush.style() != Qt::NoBrush)
        painter->fillRect(contentRect(), brush);
}

void AbstractItem::drawHighlight(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setBrush(Qt::NoBrush);
    if (d->path.isEmpty()) {
        QPen pen(QColor(0, 128, 200));
        painter->setPen(pen);
        const QRectF rect = boundingRect();
        painter->drawRect(rect);
        const QRectF inner = shrinkRectByPenWidth(rect, pen.widthF());
        pen.setColor(QColor(0, 50, 55, 160));
        painter->setPen(pen);
        painter->drawRect(inner);
    } else {
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(QColor(0, 50, 55, 200), 2));
        painter->drawPath(d->path);
        painter->setPen(QPen(QColor(0, 128, 200), 1));
        painter->drawPath(d->path);
    }
}

void AbstractItem::drawInvalid(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF rect = boundingRect();
    // The mark is the largest centred square: bounds of 100 by 40 at the origin give a square of
    // 40 at (30, 0).
    const double side = qMin(rect.width(), rect.height());
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter->drawPixmap(square.toRect(), invalidPixmap());
}

void AbstractItem::drawStatePicture(QPainter *painter)
{
    const QString path = d->picture.getPath();
    if (path.isEmpty())
        return;
    const QPixmap pixmap = ScreenPictures::pixmap(path);
    if (pixmap.isNull()) {
        // The path is part of the cause, so each missing picture is reported once.
        warnOnce(QStringLiteral("picture:") + path,
                 QStringLiteral("AbstractItem::drawStatePicture: no picture to draw at %1").arg(path));
        return;
    }
    const QRectF r = boundingRect();
    const double m = d->picture.getMargin();
    QRectF target = r;
    // A stretched picture fills the bounds and ignores the margin. Otherwise it gets half the
    // width and height and the alignment places it. With bounds 200 wide from 0 and margin 10, w
    // is 100 and x is 10 at the left, 10 + 90 / 2 = 55 centred and 10 + 90 = 100 at the right,
    // where the picture ends at the edge.
    if (!d->picture.getStreach()) {
        const double w = r.width() / 2;
        const double h = r.height() / 2;
        double x = r.x() + m;
        double y = r.y() + m;
        const Qt::Alignment a = d->picture.getAlignment();
        if (a & Qt::AlignHCenter)
            x += (w - m) / 2;
        else if (a & Qt::AlignRight)
            x += w - m;
        if (a & Qt::AlignVCenter)
            y += (h - m) / 2;
        else if (a & Qt::AlignBottom)
            y += h - m;
        target = QRectF(x, y, w, h);
    }
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawPixmap(target.toRect(), pixmap);
    painter->restore();
}

// ---- geometry --------------------------------------------------------------

QRectF AbstractItem::expandRectByPenWidth(const QRectF &rect, double penWidth, bool inner)
{
    // The pen width is cut to a whole number. Width 3 gives h = 1 and grows the rectangle by 2 on
    // each side; width 2 grows it by 2 at the left and top but by 1 at the right and bottom. Below
    // 1 it grows by 1 on each side. inner takes one unit per side back.
    const int p = int(penWidth);
    const int h = p / 2;
    QRectF r = p < 1 ? QRectF(rect.x() - 1, rect.y() - 1, rect.width() + 2, rect.height() + 2)
                     : QRectF(rect.x() - (h + 1), rect.y() - (h + 1), rect.width() + p + 1, rect.height() + p + 1);
    if (inner)
        r = QRectF(r.x() + 1, r.y() + 1, r.width() - 2, r.height() - 2);
    return r;
}

QRectF AbstractItem::shrinkRectByPenWidth(const QRectF &rect, double penWidth, bool inner)
{
    // Mirrors expandRectByPenWidth() step by step: with width 3, a rectangle 100 wide grows to 104
    // there and returns to 100 here. The result has a negative size if rect is smaller than the
    // amount taken off.
    const int p = int(penWidth);
    const int h = p / 2;
    QRectF r = p < 1 ? QRectF(rect.x() + 1, rect.y() + 1, rect.width() - 2, rect.height() - 2)
                     : QRectF(rect.x() + (h + 1), rect.y() + (h + 1), rect.width() - (p + 1), rect.height() - (p + 1));
    if (inner)
        r = QRectF(r.x() - 1, r.y() - 1, r.width() + 2, r.height() + 2);
    return r;
}

QPointF AbstractItem::alignmentAnchor(const QRectF &rect, int alignment, bool mirrorX, bool mirrorY)
{
    // The masks are Qt's horizontal and vertical alignment bits. A half must equal one flag
    // exactly: AlignLeft together with AlignAbsolute matches none of them and leaves x at -1.
    const int h = alignment & 0x1f;
    const int v = alignment & 0x1e0;
    double x = -1;
    double y = -1;
    if (h == Qt::AlignLeft)
        x = rect.left();
    else if (h == Qt::AlignHCenter)
        x = rect.center().x();
    else if (h == Qt::AlignRight)
        x = rect.right();
    if (v == Qt::AlignTop)
        y = rect.top();
    else if (v == Qt::AlignVCenter)
        y = rect.center().y();
    else if (v == Qt::AlignBottom)
        y = rect.bottom();
    // Reflects the point at the centre: in a rectangle from 0 to 100, the left edge 0 becomes 2 *
    // 50 - 0 = 100.
    if (mirrorX)
        x = 2 * rect.center().x() - x;
    if (mirrorY)
        y = 2 * rect.center().y() - y;
    return QPointF(x, y);
}

QPointF AbstractItem::locationAnchor(const QRectF &rect, int location, bool mirrorX, bool mirrorY) const
{
    if (location == Auto)
        return alignmentAnchor(rect, d->alignment, mirrorX, mirrorY);
    // A custom point is in item coordinates and is returned as it is; the mirror flags do not
    // apply to it.
    if (location == Custom)
        return d->alignPos;
    double x = -1;
    double y = -1;
    const int h = location & HorizontalMask;
    const int v = location & VerticalMask;
    if (h == Left)
        x = rect.left();
    else if (h == HorizontalMiddle)
        x = rect.center().x();
    else if (h == Right)
        x = rect.right();
    if (v == Top)
        y = rect.top();
    else if (v == VerticalMiddle)
        y = rect.center().y();
    else if (v == Bottom)
        y = rect.bottom();
    if (mirrorX)
        x = 2 * rect.center().x() - x;
    if (mirrorY)
        y = 2 * rect.center().y() - y;
    return QPointF(x, y);
}

// An empty list gives a zero rectangle at the origin, and a single point one without size at that
// point, so callers test width and height before they use the result as an area.
QRectF AbstractItem::pointsRect(const QList<QPointF> &points)
{
    if (points.isEmpty())
        return QRectF(0, 0, 0, 0);
    double left = points.first().x();
    double right = left;
    double top = points.first().y();
    double bottom = top;
    for (const QPointF &p : points) {
        left = qMin(left, p.x());
        right = qMax(right, p.x());
        top = qMin(top, p.y());
        bottom = qMax(bottom, p.y());
    }
    return QRectF(left, top, right - left, bottom - top);
}

QPainterPath AbstractItem::shape() const
{
    // Without a path the base class derives the shape from boundingRect().
    if (d->path.isEmpty())
        return QGraphicsItem::shape();
    if (!d->shapeValid) {
        const QPen pen = d->style.getPen();
        QPainterPathStroker stroker;
        stroker.setCapStyle(pen.capStyle());
        stroker.setJoinStyle(pen.joinStyle());
        stroker.setMiterLimit(pen.miterLimit());
        // The hit area is wider than the drawn line, so thin lines can be hit: pen width 1 gives
        // max(6, 5) = 6, and width 10 gives 14.
        stroker.setWidth(qMax(6.0, pen.widthF() + 4));
        QPainterPath outline = stroker.createStroke(d->path);
        if (d->style.getBrush().style() != Qt::NoBrush || d->style.getBackGroundBrush().style() != Qt::NoBrush)
            outline.addPath(d->path);
        d->shapeCache = outline;
        // Serves as the bounding rectangle of items with a path, so what they paint has to stay
        // within the widened stroke.
        d->shapeRect = outline.controlPointRect();
        d->shapeValid = true;
    }
    return d->shapeCache;
}

void AbstractItem::invalidateShape()
{
    if (d->path.isEmpty() && !d->shapeValid)
        return;
    // For items with a path the bounds come from the cached outline, so dropping it is a geometry
    // change, announced while the old outline is still valid.
    prepareGeometryChange();
    d->shapeValid = false;
}

QRectF AbstractItem::boundingRect() const
{
    if (!hasSaneGeometry())
        return QRectF();
    if (!d->path.isEmpty()) {
        // Called for its side effect of filling shapeRect.
        if (!d->shapeValid)
            shape();
        return d->shapeRect;
    }
    const QRectF &k = d->keyPointsBoundRect;
    const double penWidth = d->style.getPen().widthF();
    if (childItems().isEmpty()) // the common case, without the corner list
        return expandRectByPenWidth(k.width() > 0 && k.height() > 0 ? k : QRectF(0, 0, 0, 0), penWidth);
    QList<QPointF> corners;
    if (k.width() > 0 && k.height() > 0)
        corners << k.topLeft() << k.bottomRight();
    for (QGraphicsItem *child : childItems()) {
        auto *item = qobject_cast<AbstractItem *>(child->toGraphicsObject());
        // Decorations can lie outside without enlarging the item. Children that are not
        // AbstractItems do count.
        if (item && item->getIsDecoration())
            continue;
        const QRectF r = child->boundingRect();
        if (r.width() > 0 && r.height() > 0)
            corners << child->mapToParent(r.topLeft()) << child->mapToParent(r.bottomRight());
    }
    return expandRectByPenWidth(pointsRect(corners), penWidth);
}

QPainterPath AbstractItem::painterPath() const { return d->path; }

QRectF AbstractItem::contentRect() const { return boundingRect(); }

QRectF AbstractItem::updateKeyPointsBoundRect()
{
    QList<QPointF> points = d->keyPoints;
    if (d->reservedPoint)
        points.append(*d->reservedPoint);
    const QRectF rect = pointsRect(points);
    setKeyPointsBoundRect(rect);
    // Still the old rectangle if the new one differs from it by rounding alone.
    return d->keyPointsBoundRect;
}

// Computes boundRect from the key points and the children, without the pen margin that
// boundingRect() adds. With notify off the parent is not redrawn, which autoAdjustPos() needs so
// that the parent does not react in the middle of an alignment. boundSelfChanged can still go out
// to the children.
QRectF AbstractItem::updateBoundRect(bool notify)
{
    updateKeyPointsBoundRect();
    QList<QPointF> corners;
    const QRectF &k = d->keyPointsBoundRect;
    if (k.width() > 0 && k.height() > 0)
        corners << k.topLeft() << k.bottomRight();
    for (QGraphicsItem *child : childItems()) {
        auto *item = qobject_cast<AbstractItem *>(child->toGraphicsObject());
        if (item && item->getIsDecoration())
            continue;
        const QRectF r = child->boundingRect();
        if (r.width() > 0 && r.height() > 0)
            corners << child->mapToParent(r.topLeft()) << child->mapToParent(r.bottomRight());
    }
    const QRectF rect = pointsRect(corners);
    if (notify)
        setBoundRect(rect);
    else if (!fuzzyRectEqual(rect, d->boundRect)) {
        prepareGeometryChange();
        d->boundRect = rect;
    }
    return d->boundRect;
}

// Brings position, rectangles and path in line with the key points; with too few points everything
// keeps its last value. The rectangles are renewed before updatePainterPath() is asked for the
// path, and redrawed goes out last, when the geometry is final.
void AbstractItem::redrawItem()
{
    if (!isKeyPointsEnough())
        return;
    const QRectF old = boundingRect();
    autoAdjustPos();
    updateBoundRect(true);
    const QPainterPath path = updatePainterPath();
    // An equal path is not stored again, so the cached outline survives redraws that change
    // nothing.
    if (!(path == d->path)) {
        prepareGeometryChange();
        d->path = path;
        d->shapeValid = false;
    }
    // Changed bounds were announced to the scene and get repainted for that reason; unchanged ones
    // need an explicit update().
    if (fuzzyRectEqual(boundingRect(), old))
        update(old);
    emit redrawed();
}

void AbstractItem::autoAdjustPos()
{
    if (!d->parentPItem)
        return;
    updateBoundRect(false);
    // Uses the parent's key points rectangle, since its bounding rectangle includes this child and
    // would change with each move.
    const QRectF parentRect =
        expandRectByPenWidth(d->parentPItem->getKeyPointsBoundRect(), d->parentPItem->getPen().widthF());
    const QRectF ownRect = expandRectByPenWidth(d->boundRect, d->style.getPen().widthF());
    const QPointF anchor = alignmentAnchor(parentRect, d->alignment);
    const QPointF own = locationAnchor(ownRect, d->alignLocation);
    // Moves the own anchor onto the parent's anchor plus offset, in parent coordinates. With no
    // offset, pens of width 1 and both anchors at the top left, a parent rectangle at (0, 0) gives
    // (-1, -1). An own rectangle at (0, 0) in an item at (5, 5) maps its anchor to (4, 4), so the
    // difference is (-5, -5) and the item ends at (0, 0).
    const QPointF diff = anchor + d->offsetFromParent - mapToParent(own);
    if (diff.x() != 0.0 || diff.y() != 0.0)
        setPos(pos() + diff);
}

double AbstractItem::width() const { return d->keyPointsBoundRect.width(); }
double AbstractItem::height() const { return d->keyPointsBoundRect.height(); }

bool AbstractItem::scale(double sx, double sy, const QPointF &origin)
{
    if (std::fabs(sx - 1) < 0.0001 && std::fabs(sy - 1) < 0.0001)
        return true;
    for (QGraphicsItem *child : childItems()) {
        auto *item = qobject_cast<AbstractItem *>(child->toGraphicsObject());
        // A child's key points are in its own coordinates, so the origin is mapped for it.
        // Decorations are not scaled.
        if (item && !item->getIsDecoration())
            item->scale(sx, sy, item->mapFromParent(origin));
    }
    QList<QPointF> points;
    // Stretches the distance from the origin: with origin 10 and factor 2, a point at 30 goes to
    // 10 + 20 * 2 = 50.
    for (const QPointF &p : d->keyPoints)
        points << QPointF(origin.x() + (p.x() - origin.x()) * sx, origin.y() + (p.y() - origin.y()) * sy);
    const QRectF r = pointsRect(points);
    // A result less than 1 wide or high is refused, so an item cannot be shrunk away. Fewer than
    // two points have no extent and pass.
    if (points.size() < 2 || (r.width() >= 1 && r.height() >= 1)) {
        setKeyPoints(points);
        emit scaled(sx, sy);
        return true;
    }
    return false;
}

// The angle is absolute and replaces the earlier rotation instead of adding to it.
bool AbstractItem::rotate(double angle, const QPointF &origin)
{
    setTransformOriginPoint(origin);
    setRotation(angle);
    emit rotated(angle);
    return true;
}

// Gives an item with a fixed number of two points a 40 by 40 rectangle. If both points are already
// there, addKeyPoint() drops the new ones.
void AbstractItem::initDefault()
{
    if (d->keyPointNumbers == 2) {
        addKeyPoint(QPointF(0, 0));
        addKeyPoint(QPointF(40, 40));
    }
    d->flagDrawText = true;
}

QString AbstractItem::typeName() const { return tr("基本图元"); }

QString AbstractItem::className() const
{
    // metaObject() is virtual, so a subclass that declares Q_OBJECT reports its own name.
    const QMetaObject *meta = metaObject();
    return meta ? QString::fromLatin1(meta->className()) : QStringLiteral("AbstractItem");
}

QString AbstractItem::description() const
{
    return QStringLiteral("(%1 \"%2\")").arg(className()).arg(d->ID);
}

AbstractItem *AbstractItem::copy()
{
    // paint() returns at once while this is set, so each way out of the method has to clear it.
    d->paintSuspended = true;
    AbstractItem *item = clone(d->parentPItem, scene());
    if (!item) {
        d->paintSuspended = false;
        return nullptr;
    }
    // The item's own properties (QGraphicsObject's are given below).
    const QMetaObject *meta = metaObject();
    // Starts behind the properties inherited from QGraphicsObject, such as position and rotation.
    // An ID that cannot be written as a property is carried over with setID().
    for (int i = QGraphicsObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.isReadable() && property.isWritable())
            property.write(item, property.read(this));
        else if (qstrcmp(property.name(), "ID") == 0)
            item->setID(d->ID);
    }
    // childItems() returns its list by value, so children added to this item during the loop are
    // not visited.
    for (QGraphicsItem *child : childItems()) {
        auto *source = qobject_cast<AbstractItem *>(child->toGraphicsObject());
        if (!source || source->getIsDecoration())
            continue;
        AbstractItem *childCopy = source->copy();
        // The nested copy() hands clone() the source's own parent, so the copied child still has
        // to be moved to the new item.
        if (childCopy)
            childCopy->setParentPItem(item);
    }
    // Comes after the properties, whose setters can redraw the copy and align it to its parent
    // again.
    item->setPos(pos());
    item->setZValue(zValue() + 1.0);
    item->setFlags(flags());
    item->setTransformOriginPoint(transformOriginPoint());
    item->setRotation(rotation());
    d->paintSuspended = false;
    update(boundingRect());
    return item;
}

// ---- input -----------------------------------------------------------------

void AbstractItem::emitPressEffectedSignal()
{
    // Set first, so slots of all the signals below can already read it through pressTookEffect().
    d->pressTookEffect = true;
    // A control may be deleted inside its press (a modal entry during which
    // the user is signed out or the project replaced).
    QPointer<AbstractItem> self(this);
    emit prePressEffected();
    if (!self)
        return;
    emit pressEffected();
    if (self && d->emitAfterPressEffected)
        emit afterPressEffected();
}

void AbstractItem::onPressTimer()
{
    if (!d->enable)
        return;
    // In trigger mode 1 the timer only notes that the item was held long enough, and the release
    // acts on it. Otherwise the press takes effect here, if it still lasts.
    if (d->triggerMode == 1)
        d->pressTimeReached = true;
    else if (d->pressed)
        emitPressEffectedSignal();
}

// In Working, trigger mode 0 acts on the press, or after pressTime if that is at least 1, and mode
// 1 acts on a release after pressTime. In Editing, the left button selects and starts a drag, and
// the right button opens the menu of a top-level item.
void AbstractItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (!event) {
        qWarning() << "AbstractItem::mousePressEvent: The event is nullptr";
        return;
    }
    if (!sceneBoundingRect().contains(event->scenePos())) {
        qWarning() << "AbstractItem::mousePressEvent: The cursor pos is not inside the item" << sceneBoundingRect()
                   << event->scenePos();
        return;
    }
    d->pressed = true;
    d->pressTookEffect = false;
    qCDebug(lcScreen) << "AbstractItem::mousePressEvent" << description() << loggedValue();
    QPointer<AbstractItem> self(this);
    // A press on a locked control only asks for a sign-in: it does not act
    // even when the sign-in it opened unlocked the control.
    const bool wasEnabled = d->enable;
    emit pressed();
    if (!self || !d->enable || !wasEnabled)
        return;
    if (d->itemState == Working) {
        // Any button outside the mask blocks the press: with mask 1 for the left button, left and
        // right together are 3, and 3 & ~1 = 2 is not zero.
        if (int(event->buttons()) & ~d->pressEffectButton)
            return;
        d->pressTimer.stop();
        d->pressTimeReached = false;
        if (d->triggerMode == 1) {
            d->pressTimer.start(d->pressTime);
        } else if (d->triggerMode == 0) {
            if (d->pressTime < 1)
                emitPressEffectedSignal();
            else
                d->pressTimer.start(d->pressTime);
        }
        if (!self)
            return;
        // A press on a screen that is not active ends at once, as a click.
        if (d->pressed && (!scene() || !scene()->isActive()))
            mouseReleaseEvent(event);
        return;
    }
    if (d->itemState == Editing) {
        if (event->buttons() & Qt::RightButton) {
            if (!parentItem())
                showMenu();
            return;
        }
        if (event->buttons() & Qt::LeftButton) {
            if (d->parentPItem && (flags() & ItemIsSelectable)) {
                // The first click on a child selects its parent. A further click takes the
                // selection from the parent and goes on to the base class, which selects the
                // child.
                if (d->parentPItem->isSelected()) {
                    d->parentPItem->setItemSelected(false);
                } else if (!isSelected()) {
                    d->parentPItem->setItemSelected(true);
                    return;
                }
            }
            if ((event->modifiers() & Qt::ShiftModifier) && !(event->modifiers() & Qt::ControlModifier)) {
                // QGraphicsItem takes only Ctrl as the wish to keep the other items selected, so
                // Shift is passed on as Ctrl. The added modifier is removed afterwards, because
                // the event is still used by its sender.
                event->setModifiers(event->modifiers() | Qt::ControlModifier);
                QGraphicsObject::mousePressEvent(event);
                setItemSelected(true);
                setFocus(Qt::MouseFocusReason);
                event->setModifiers(event->modifiers() & ~Qt::ControlModifier);
            } else {
                QGraphicsObject::mousePressEvent(event);
            }
        }
    }
}

void AbstractItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (!d->pressed) {
        qWarning() << "AbstractItem::mouseReleaseEvent: The item is not pressed can't trigger release event"
                   << description() << loggedValue();
        return;
    }
    // Cleared before any signal goes out, so a slot that calls cancelPress() does not cause a
    // second released().
    d->pressed = false;
    qCDebug(lcScreen) << "AbstractItem::mouseReleaseEvent" << description() << loggedValue();
    QPointer<AbstractItem> self(this);
    // Trigger mode 1: the press takes effect in the release, before the release acts.
    if (event && d->enable && d->itemState == Working && !(int(event->buttons()) & ~d->pressEffectButton)
        && d->triggerMode == 1 && d->pressTimeReached) {
        emitPressEffectedSignal();
        if (!self)
            return;
    }
    emit released();
    if (!self)
        return;
    // Letting go early cancels trigger mode 0: with a pressTime of 500, a release after 200 stops
    // the timer before it acts.
    d->pressTimer.stop();
    d->pressTimeReached = false;
    if (!d->enable) {
        qWarning() << "AbstractItem::mouseReleaseEvent: this isEnable false";
        return;
    }
    if (!event) {
        qWarning() << "AbstractItem::mouseReleaseEvent: The event is nullptr";
        return;
    }
    if (d->itemState == Editing) {
        if ((event->modifiers() & Qt::ShiftModifier) && !(event->modifiers() & Qt::ControlModifier)) {
            event->setModifiers(event->modifiers() | Qt::ControlModifier);
            QGraphicsObject::mouseReleaseEvent(event);
            event->setModifiers(event->modifiers() & ~Qt::ControlModifier);
        } else {
            QGraphicsObject::mouseReleaseEvent(event);
        }
    } else {
        qCDebug(lcScreen) << "AbstractItem::mouseReleaseEvent: d->itemState != Editing";
    }
}

void AbstractItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    // Qt delivers the second press of a quick pair as a double click; handled as a press, it makes
    // fast repeated clicks count one by one.
    if (d->itemState == Working)
        mousePressEvent(event);
}

void AbstractItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!d->enable || d->itemState != Editing || d->isLocked || !event)
        return;
    // The first move of an unselected item only selects it; dragging starts with the next one.
    if (!isSelected()) {
        setItemSelected(true);
        return;
    }
    // QGraphicsItem drags the whole selection, so a parent left selected would move too. The
    // children below are deselected without selectionChanged.
    if (d->parentPItem && d->parentPItem->isSelected())
        d->parentPItem->setItemSelected(false);
    for (QGraphicsItem *child : childItems()) {
        if (child->isSelected())
            child->setSelected(false);
    }
    QGraphicsObject::mouseMoveEvent(event);
    // Makes the parent redraw with the new place of its child. The argument is the cursor in item
    // coordinates, not the new position.
    emit moved(event->pos());
}

void AbstractItem::keyPressEvent(QKeyEvent *event)
{
    d->keyPressed = true;
    // init() connects this signal to emitPressEffectedSignal(), so a hot key acts at once, without
    // regard to trigger mode or press time. Hot key 0 means none.
    if (event && d->itemState == Working && d->enable && d->hotKey != 0 && event->key() == d->hotKey)
        emit hotkeyPressed();
    if (event)
        event->accept();
}

void AbstractItem::keyReleaseEvent(QKeyEvent *event)
{
    if (d->keyPressed) {
        d->keyPressed = false;
        // Does not ask for the enabled state, so the release is reported even if the item was
        // disabled while the key was down.
        if (event && d->itemState == Working && d->hotKey != 0 && event->key() == d->hotKey)
            emit hotkeyReleased();
        if (event)
            event->accept();
        return;
    }
    qWarning() << "AbstractItem::keyReleaseEvent: The key is not pressed can't trigger release event" << description()
               << loggedValue();
}

void AbstractItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    d->hovered = true;
    QGraphicsObject::hoverEnterEvent(event);
}

void AbstractItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    d->hovered = false;
    QGraphicsObject::hoverLeaveEvent(event);
}

void AbstractItem::showMenu()
{
    QMenu menu;
    QAction *action = menu.addAction(tr("属性"));
    // Looked up by name in the meta-object at run time, so a slot of this name declared in a
    // subclass is found.
    connect(action, SIGNAL(triggered()), this, SLOT(showSettingDialog()));
    qCDebug(lcScreen) << tr("打开菜单");
    menu.exec(QCursor::pos());
}

// ---- edit handles ----------------------------------------------------------

void AbstractItem::updateResizeItems()
{
    const bool visible = d->itemState == Editing && isSelected() && !d->isLocked;
    // The handles are made when first needed and afterwards only shown or hidden. Strategy 0 means
    // none, and testing it avoids a useless rebuild at each repaint.
    if (visible && d->resizeItems.isEmpty() && d->resizeStrategy != 0)
        reGenerateResizeItems();
    for (AbstractItem *handle : qAsConst(d->resizeItems))
        handle->setVisible(visible);
}

void AbstractItem::reGenerateResizeItems()
{
    const QList<AbstractItem *> old = d->resizeItems;
    // Emptied before the deletion, so code that runs while the handles are destroyed finds no
    // dangling pointers in the list.
    d->resizeItems.clear();
    qDeleteAll(old);
    if (d->itemState != Editing)
        return;
    const QSizeF size(6, 6);
    QGraphicsScene *s = scene();
    // The strategy is a set of bits whose handles add up: the cross gives the four edge middles
    // and the fork the four corners, eight together. Rotation adds one handle, and floating key
    // points add one for each point.
    if (d->resizeStrategy & CrossSurrounding) {
        for (Location l : {Location(TopMiddle), Location(MiddleLeft), Location(MiddleRight), Location(BottomMiddle)})
            d->resizeItems << new ResizeItem(this, s, l, size, ResizeItem::Rectangle);
    }
    if (d->resizeStrategy & ForkSurrounding) {
        for (Location l : {Location(TopLeft), Location(TopRight), Location(BottomLeft), Location(BottomRight)})
            d->resizeItems << new ResizeItem(this, s, l, size, ResizeItem::Rectangle);
    }
    if (d->resizeStrategy & Rotate)
        d->resizeItems << new RotateItem(this, s, size);
    if (d->resizeStrategy & KeyPointFloat) {
        for (int i = 0; i < d->keyPoints.size(); ++i)
            d->resizeItems << new KeyPointItem(this, s, i, size);
    }
    for (AbstractItem *handle : qAsConst(d->resizeItems)) {
        // Z values are compared among siblings, so this lifts the handles above child items with a
        // lower value.
        handle->setZValue(zValue() + 1.0);
        handle->setItemState(Editing);
    }
}
