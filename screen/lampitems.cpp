/*
 * Lamps turn the text of a monitored value into a state number, and the button also goes the other
 * way. A valueChanged signal leads to onValueChanged(), which works out the state and hands it to
 * setState(). A press leads to onPressEffected(), which picks a target state, gets its value from
 * stateCode() and writes it with setValue(). The map type shared by both directions must be read
 * the same way in each, or a press would select a state other than the one intended. Settings live
 * in private classes that the accessors reach by casting d_func().
 */
#include "screen/lampitems.h"

#include "screen/abstractitem_p.h"
#include "widgets/kit/inputdialog.h"

#include <QDebug>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace {

void fillBound(AbstractItem *item, QPainter *painter)
{
    const QBrush brush = item->getBrush();
    if (brush.style() != Qt::NoBrush)
        painter->fillRect(item->getBoundRect(), brush);
}

} // namespace

// ---- BitLamp -------------------------------------------------------------------

class BitLampPrivate : public AbstractItemPrivate
{
public:
    using AbstractItemPrivate::AbstractItemPrivate;
    bool wordBit = false;
    int bitIndex = 0;
};

// The accessors cast d_func() to BitLampPrivate without a check, so the object passed to the base
// class has to be of that type.
BitLamp::BitLamp(AbstractItem *parent, QGraphicsScene *scene)
    : AbstractItem(*new BitLampPrivate(nullptr), parent, scene)
{
    connect(this, &AbstractItem::valueChanged, this, &BitLamp::onValueChanged);
}
BitLamp::~BitLamp() = default;
void BitLamp::setIsWordBit(bool on) { static_cast<BitLampPrivate *>(d_func())->wordBit = on; }
bool BitLamp::isWordBit() const { return static_cast<const BitLampPrivate *>(d_func())->wordBit; }
int BitLamp::wordBitIndex() const { return static_cast<const BitLampPrivate *>(d_func())->bitIndex; }

void BitLamp::setWordBitIndex(int index)
{
    // Index 32 is accepted, but getBoolValue() takes it modulo 32, so it reads bit 0. A refused
    // index leaves the earlier one in place.
    if (index < 0 || index > 32) {
        qWarning() << "BitLamp::setWordBitIndex: Invalid value" << index;
        return;
    }
    static_cast<BitLampPrivate *>(d_func())->bitIndex = index;
}

int BitLamp::getBoolValue()
{
    OSTREL_ITEM_D(BitLamp);
    const QString text = getValue();
    bool ok = false;
    // 64 bits, so that an unsigned 32-bit value reads as itself; the low 32 bits count.
    qlonglong wide = text.toLongLong(&ok, 10);
    if (!ok) {
        // The second attempt covers values above the signed 64-bit range; the cast keeps their
        // bits, which is enough because the low half alone is used.
        const qulonglong u = text.toULongLong(&ok, 10);
        wide = qlonglong(u);
    }
    if (!ok) {
        qWarning() << "BitLamp::getBoolValue:Failed convert to bool" << text;
        wide = 0;
    }
    // "-1" becomes 0xffffffff, with every bit set, while "4294967296" has its low 32 bits clear
    // and so counts as 0.
    const quint32 n = quint32(quint64(wide) & 0xffffffffu);
    if (!dd->wordBit)
        return n != 0 ? 1 : 0;
    // For the value 5 (binary 101), index 2 gives 1 and index 1 gives 0.
    return int((n >> (dd->bitIndex % 32)) & 1u);
}

// The signal's argument is ignored; getBoolValue() reads the current value itself.
void BitLamp::onValueChanged(QString) { setState(getBoolValue()); }
void BitLamp::drawItem(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) { fillBound(this, painter); }
AbstractItem *BitLamp::clone(AbstractItem *parent, QGraphicsScene *scene) { return new BitLamp(parent, scene); }
QString BitLamp::typeName() const { return QStringLiteral("BitLamp"); }

// ---- MultiStateLamp ------------------------------------------------------------

class MultiStateLampPrivate : public AbstractItemPrivate
{
public:
    using AbstractItemPrivate::AbstractItemPrivate;
    QHash<int, int> valueToState;
    // 1: the value is the state number. 2: the position of the single set bit is the state. 3: the
    // state is looked up in valueToState. Other types match no state.
    int mapType = 1;
};

// Derives from the lamp's private class so that the casts in MultiStateLamp also hold for a
// button.
class MultiStateButtonPrivate : public MultiStateLampPrivate
{
public:
    using MultiStateLampPrivate::MultiStateLampPrivate;
    // The initial -1 matches no case in onPressEffected(), so a press writes nothing until a
    // function is set.
    int function = -1;
    int statusCount = 0;
    int dataType = 0;
    QString initValue;
};

MultiStateLamp::MultiStateLamp(AbstractItem *parent, QGraphicsScene *scene)
    : MultiStateLamp(*new MultiStateLampPrivate(nullptr), parent, scene)
{
}

MultiStateLamp::MultiStateLamp(MultiStateLampPrivate &dd, AbstractItem *parent, QGraphicsScene *scene)
    : AbstractItem(dd, parent, scene)
{
    assignInvalidStateProperty(QStringLiteral("text"), QVariant::fromValue(TextVO()));
    assignInvalidStateProperty(QStringLiteral("style"), QVariant::fromValue(ControlStyleVO()));
    assignInvalidStateProperty(QStringLiteral("picture"), QVariant::fromValue(PictureVO()));
    connect(this, &AbstractItem::valueChanged, this, &MultiStateLamp::onValueChanged);
}

MultiStateLamp::~MultiStateLamp() = default;

void MultiStateLamp::setStatusValueMapType(int type) { static_cast<MultiStateLampPrivate *>(d_func())->mapType = type; }
int MultiStateLamp::statusValueMapType() const { return static_cast<const MultiStateLampPrivate *>(d_func())->mapType; }
QHash<int, int> MultiStateLamp::valueStateMap() const
{
    return static_cast<const MultiStateLampPrivate *>(d_func())->valueToState;
}

void MultiStateLamp::setValueStateMap(const QString &text, const QString &separator)
{
    // The position of a part is its state, so empty parts are kept to hold their place. "10,20,10"
    // split at "," maps 10 to 0 and 20 to 1; the third part is dropped and state 2 has no value. A
    // part that is not an integer reads as 0.
    const QStringList parts = text.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
    // The whole text is refused, not just the surplus parts, and the previous map stays in force.
    if (parts.size() > MaxStates) {
        qWarning() << "MultiStateLamp::setValueStateMap: more states than" << MaxStates << "refused" << description()
                   << parts.size();
        return;
    }
    QHash<int, int> map;
    for (int i = 0; i < parts.size(); ++i) {
        const int value = parts.at(i).toInt();
        if (map.contains(value)) {
            qWarning() << "MultiStateLamp::setValueStateMap: Ignore conflict value" << value;
            continue;
        }
        map.insert(value, i);
    }
    static_cast<MultiStateLampPrivate *>(d_func())->valueToState = map;
}

int MultiStateLamp::stateCode(int k, bool *ok) const
{
    auto *dd = static_cast<const MultiStateLampPrivate *>(d_func());
    if (ok)
        *ok = true;
    switch (dd->mapType) {
    case 1:
        return k;
    case 2:
        // The double modulo keeps the shift within 0 to 31 for negative k too: 3 gives 8, and -1
        // shifts by 31.
        return int(quint32(1) << (((k % 32) + 32) % 32));
    case 3:
        // Searches the table backwards. Each position was inserted at most once, so no more than
        // one key can hold state k and the hash order does not matter.
        for (auto it = dd->valueToState.cbegin(); it != dd->valueToState.cend(); ++it) {
            if (it.value() == k)
                return it.key();
        }
        // A state whose value was taken by an earlier position has none.
        if (ok)
            *ok = false;
        return 0;
    default:
        if (ok)
            *ok = false;
        return 0;
    }
}

void MultiStateLamp::onValueChanged(QString value)
{
    OSTREL_ITEM_D(MultiStateLamp);
    // The fraction is cut off, so "2.9" counts as 2. Text that is not a number reads as 0, not as
    // an invalid state.
    const double t = std::trunc(value.toDouble());
    int state = -1;
    // The limit lies just below 2^63, so the conversion to qint64 stays in range; infinities and
    // NaN leave the state at -1.
    if (std::isfinite(t) && std::fabs(t) < 9.2e18) {
        // Keeps the low 32 bits as a signed number, so 4294967295 and -1 give the same result.
        const qint32 n = qint32(quint32(quint64(qint64(t)) & 0xffffffffu));
        switch (dd->mapType) {
        case 1:
            state = n;
            break;
        case 2: {
            const quint32 u = quint32(n);
            // u & (u - 1) clears the lowest set bit, so zero here means exactly one bit was set. 8
            // gives state 3; 6 has two bits and leaves -1, as does 0.
            if (u != 0 && (u & (u - 1)) == 0) {
                state = 0;
                while (!((u >> state) & 1u))
                    ++state;
            }
            break;
        }
        case 3:
            state = dd->valueToState.value(n, -1);
            break;
        default:
            break;
        }
    }
    setState(state);
}

void MultiStateLamp::drawItem(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    fillBound(this, painter);
}
AbstractItem *MultiStateLamp::clone(AbstractItem *parent, QGraphicsScene *scene) { return new MultiStateLamp(parent, scene); }
QString MultiStateLamp::typeName() const { return QStringLiteral("MultiStateLamp"); }

// ---- MultiStateButton ----------------------------------------------------------

MultiStateButton::MultiStateButton(AbstractItem *parent, QGraphicsScene *scene)
    : MultiStateLamp(*new MultiStateButtonPrivate(nullptr), parent, scene)
{
    // The lamp constructor has already run and assigned the three invalid-state properties; they
    // are cleared here for the button.
    clearInvalidStateProperties();
    connect(this, &AbstractItem::pressEffected, this, &MultiStateButton::onPressEffected);
}
MultiStateButton::~MultiStateButton() = default;

void MultiStateButton::setFunction(int function) { static_cast<MultiStateButtonPrivate *>(d_func())->function = function; }
int MultiStateButton::function() const { return static_cast<const MultiStateButtonPrivate *>(d_func())->function; }
int MultiStateButton::statusCount() const { return static_cast<const MultiStateButtonPrivate *>(d_func())->statusCount; }

void MultiStateButton::setStatusCount(int count)
{
    if (count > MaxStates) {
        qWarning() << "MultiStateButton::setStatusCount: more states than" << MaxStates << "refused" << description()
                   << count;
        return;
    }
    static_cast<MultiStateButtonPrivate *>(d_func())->statusCount = count;
}

void MultiStateButton::setDataType(int type) { static_cast<MultiStateButtonPrivate *>(d_func())->dataType = type; }
void MultiStateButton::setInitValue(const QString &value) { static_cast<MultiStateButtonPrivate *>(d_func())->initValue = value; }

void MultiStateButton::onPressEffected()
{
    OSTREL_ITEM_D(MultiStateButton);
    const int type = dd->mapType;
    if (type < 1 || type > 3)
        return;
    // The state is -1 when the current value matches none, so stepping up from there goes to state
    // 0, and stepping down with wrap-around goes to the last one.
    const int s = state();
    const int n = dd->statusCount;
    auto write = [this](int code) { setValue(QString::number(code)); };
    switch (dd->function) {
    case 0: {
        // The entry dialog runs its own event loop, in which this item may be deleted. The guard
        // has to be tested before any member is touched again.
        QPointer<MultiStateButton> self(this);
        bool ok = false;
        const double entry = InputDialog::getDouble(nullptr, tr("请输入状态值"), tr("请输入正整数"), 0, 0,
                                                    qMax(0, n - 1), 0, &ok);
        if (!self)
            return; // deleted while the entry was open
        if (!ok || !std::isfinite(entry)) {
            setEmitAfterPressEffected(false);
            return;
        }
        if (type == 1)
            setValue(QString::number(entry, 'g', 6));
        else
            write(stateCode(int(std::trunc(entry))));
        // Set again after a good entry, so that an earlier cancelled one does not leave the flag
        // off.
        setEmitAfterPressEffected(true);
        return;
    }
    case 1: {
        // With map type 1 the initial text is written unchanged; with type 2 it is read as a state
        // number, so "3" writes 8.
        if (type == 1) {
            setValue(dd->initValue);
            return;
        }
        const int v = dd->initValue.toInt();
        if (type == 2)
            write(stateCode(v));
        else if (dd->valueToState.contains(v))
            write(stateCode(v));
        return;
    }
    case 2:
        // Stops at the last state: with 4 states, a press in state 3 writes nothing.
        if (s + 1 < n)
            write(stateCode(s + 1));
        return;
    case 3:
        if (s >= 1)
            write(stateCode(s - 1));
        return;
    case 4:
        // Wraps at the end. Type 2 writes 0 there, which has no bit set and so selects no state;
        // the next press then starts from -1 and writes 1 for state 0.
        if (s + 1 < n)
            write(stateCode(s + 1));
        else if (type == 2)
            setValue(QStringLiteral("0"));
        else
            write(stateCode(0));
        return;
    case 5:
        if (s >= 1) {
            write(stateCode(s - 1));
        } else {
            if (type == 2)
                setState(n - 1);
            write(stateCode(n - 1));
        }
        return;
    default:
        return;
    }
}

AbstractItem *MultiStateButton::clone(AbstractItem *parent, QGraphicsScene *scene)
{
    return new MultiStateButton(parent, scene);
}
QString MultiStateButton::typeName() const { return QStringLiteral("MultiStateButton"); }
