/*
 * Implements items that show a variable as text or as a bar, and one that also lets the operator
 * enter a text. A change arrives through valueChanged: ASCIIDisplay masks or byte-swaps the value
 * and sets it as the item's text, while BarGraphic just asks for a repaint and works out its
 * rectangle during painting. ASCIIInput adds the other direction, where a press opens a dialog and
 * the accepted text goes to setValue(). Swapping on display and on input are separate flags, so a
 * text reads back as typed when both are set or neither is.
 */
#include "screen/textitems.h"

#include "devices/memoryblockvariable.h"
#include "project/view/rangedisplayvo.h"
#include "project/view/rangevaluevo.h"
#include "screen/abstractitem_p.h"
#include "screen/devicerows.h"
#include "widgets/kit/inputdialog.h"

#include <QDebug>
#include <QPainter>
#include <QPointer>

#include <cmath>

class ASCIIDisplayPrivate : public AbstractItemPrivate
{
public:
    using AbstractItemPrivate::AbstractItemPrivate;
    // Takes precedence over the swap flag: a masked value is shown as stars whatever its byte
    // order.
    bool password = false;
    bool littleEndianDisplay = false;
    bool unicode = false;
};

class ASCIIInputPrivate : public ASCIIDisplayPrivate
{
public:
    using ASCIIDisplayPrivate::ASCIIDisplayPrivate;
    // Affects writing only. With the display flag set as well, "ABCD" is written as "BADC" and
    // shown as "ABCD" again.
    bool littleEndianInput = false;
};

class BarGraphicPrivate : public AbstractItemPrivate
{
public:
    using AbstractItemPrivate::AbstractItemPrivate;
    // 1 and 2 give vertical bars, 3 and 4 horizontal ones; any other value fills the whole key
    // rectangle.
    int direction = 1;
    double minimum = 0.0;
    double maximum = 4294967295.0;
    // The value the bar starts from, not an end of the scale. On a scale from -100 to 100 with the
    // pole at 0, the bar grows either way from the middle.
    double pole = 0.0;
    RangeDisplayVO range;
};

namespace {

// Paints the background only, since the text goes through setTextString(). Without a brush,
// whatever lies beneath stays visible.
void fillKeyRect(AbstractItem *item, QPainter *painter)
{
    const QBrush brush = item->getBrush();
    if (brush.style() != Qt::NoBrush)
        painter->fillRect(item->getKeyPointsBoundRect(), brush);
}

} // namespace

// ---- ASCIIDisplay --------------------------------------------------------------

ASCIIDisplay::ASCIIDisplay(AbstractItem *parent, QGraphicsScene *scene)
    : ASCIIDisplay(*new ASCIIDisplayPrivate(nullptr), parent, scene)
{
}

ASCIIDisplay::ASCIIDisplay(ASCIIDisplayPrivate &dd, AbstractItem *parent, QGraphicsScene *scene)
    : AbstractItem(dd, parent, scene)
{
    // Connected in this constructor because ASCIIInput enters through it as well and so gets the
    // same display updates.
    connect(this, &AbstractItem::valueChanged, this, &ASCIIDisplay::onValueChanged);
}

ASCIIDisplay::~ASCIIDisplay() = default;
// Stores the flag only; a text already set keeps its form until the next valueChanged. The two
// setters below work the same way.
void ASCIIDisplay::setIsPassword(bool on) { static_cast<ASCIIDisplayPrivate *>(d_func())->password = on; }
bool ASCIIDisplay::isPassword() const { return static_cast<const ASCIIDisplayPrivate *>(d_func())->password; }
void ASCIIDisplay::setIsLittleEndianDisplay(bool on) { static_cast<ASCIIDisplayPrivate *>(d_func())->littleEndianDisplay = on; }
void ASCIIDisplay::setIsUnicode(bool on) { static_cast<ASCIIDisplayPrivate *>(d_func())->unicode = on; }
bool ASCIIDisplay::isValueMasked() const { return isPassword(); }

QString ASCIIDisplay::swapWordBytes(const QString &text)
{
    QByteArray bytes = text.toLocal8Bit();
    // An odd length is padded so that the last byte has a partner: "ABC" becomes "ABC " and then
    // "BA C". This has to precede data(), as appending may move the buffer.
    if (bytes.size() % 2)
        bytes.append(' ');
    char *data = bytes.data();
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(data[i], data[i + 1]);
    // The search comes after the swap because a zero byte moves with its word: the bytes 0, 'A'
    // become 'A', 0 and yield "A".
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromLocal8Bit(bytes);
}

void ASCIIDisplay::onValueChanged(const QString &value)
{
    OSTREL_ITEM_D(ASCIIDisplay);
    // Masking gives one star per character of the incoming value, so "abcd" becomes "****".
    if (dd->password)
        setTextString(QString(value.size(), QLatin1Char('*')));
    else if (!dd->littleEndianDisplay)
        setTextString(value);
    else
        setTextString(swapWordBytes(value));
    update();
}

void ASCIIDisplay::drawItem(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) { fillKeyRect(this, painter); }
AbstractItem *ASCIIDisplay::clone(AbstractItem *parent, QGraphicsScene *scene) { return new ASCIIDisplay(parent, scene); }
QString ASCIIDisplay::typeName() const { return QStringLiteral("ASCIIDisplay"); }

// ---- ASCIIInput ----------------------------------------------------------------

ASCIIInput::ASCIIInput(AbstractItem *parent, QGraphicsScene *scene)
    : ASCIIDisplay(*new ASCIIInputPrivate(nullptr), parent, scene)
{
    connect(this, &AbstractItem::pressEffected, this, &ASCIIInput::onPressedEffected);
}
ASCIIInput::~ASCIIInput() = default;
void ASCIIInput::setIsLittleEndianInput(bool on) { static_cast<ASCIIInputPrivate *>(d_func())->littleEndianInput = on; }

// Asks for a new text, prefilled with the current value, and writes it unless the operator
// cancels. Without a write variable no dialog opens.
void ASCIIInput::onPressedEffected()
{
    OSTREL_ITEM_D(ASCIIInput);
    QPointer<MemoryBlockVariable> var = writeVar();
    if (!var) {
        qWarning() << "ASCIIInput::onPressedEffected: The write var is not inited";
        return;
    }
    const bool masked = dd->password;
    QPointer<ASCIIInput> self(this);
    bool ok = false;
    // Events keep running while the dialog is open, so this item may be deleted in the meantime.
    // The mask flag and the variable's length are read beforehand, and neither dd nor this may be
    // used afterwards until self has been checked.
    const QString text = InputDialog::getText(nullptr, tr("请输入文本"), tr("请输入字串"),
                                              masked ? QLineEdit::Password : QLineEdit::Normal, getValue(), &ok, 0,
                                              var->length());
    if (!self)
        return; // deleted while the entry was open
    if (!ok)
        return;
    // Both log lines use this, so a masked entry isn't written out in the log.
    const QString shown = masked ? QStringLiteral("<hidden>") : text;
    qCDebug(lcScreen) << "ASCIIInput::onPressedEffected() text = " << shown;
    if (!dd->littleEndianInput) {
        setValue(text);
        return;
    }
    const QString swapped = swapWordBytes(text);
    qCDebug(lcScreen) << "ASCIIInput::onPressedEffected() getIsLittleEndianInput text = " << shown;
    setValue(swapped);
}

AbstractItem *ASCIIInput::clone(AbstractItem *parent, QGraphicsScene *scene) { return new ASCIIInput(parent, scene); }
QString ASCIIInput::typeName() const { return QStringLiteral("ASCIIInput"); }

// ---- BarGraphic ----------------------------------------------------------------

BarGraphic::BarGraphic(AbstractItem *parent, QGraphicsScene *scene)
    : AbstractItem(*new BarGraphicPrivate(nullptr), parent, scene)
{
    // Passing this as the context makes Qt drop the connection when the item is destroyed.
    connect(this, &AbstractItem::valueChanged, this, [this]() { update(); });
}
BarGraphic::~BarGraphic() = default;

int BarGraphic::getDirection() const { return static_cast<const BarGraphicPrivate *>(d_func())->direction; }
// This and the scale setters below only store the value, which takes effect at the next paint.
void BarGraphic::setDirection(int direction) { static_cast<BarGraphicPrivate *>(d_func())->direction = direction; }
double BarGraphic::getMinValue() const { return static_cast<const BarGraphicPrivate *>(d_func())->minimum; }
void BarGraphic::setMinValue(double value) { static_cast<BarGraphicPrivate *>(d_func())->minimum = value; }
double BarGraphic::getMaxValue() const { return static_cast<const BarGraphicPrivate *>(d_func())->maximum; }
void BarGraphic::setMaxValue(double value) { static_cast<BarGraphicPrivate *>(d_func())->maximum = value; }
double BarGraphic::getPoleValue() const { return static_cast<const BarGraphicPrivate *>(d_func())->pole; }
void BarGraphic::setPoleValue(double value) { static_cast<BarGraphicPrivate *>(d_func())->pole = value; }
RangeDisplayVO BarGraphic::getRangeDisplayVO() const { return static_cast<const BarGraphicPrivate *>(d_func())->range; }

void BarGraphic::setRangeDisplayVO(const RangeDisplayVO &range)
{
    OSTREL_ITEM_D(BarGraphic);
    if (dd->range != range)
        dd->range = range;
}

// Places the value and the pole on the scale as shares from 0 to 1 and spans the rectangle between
// them, whichever of the two is larger.
QRectF BarGraphic::barRect()
{
    OSTREL_ITEM_D(BarGraphic);
    const QRectF k = getKeyPointsBoundRect();
    if (dd->minimum > dd->maximum)
        warnOnce(QStringLiteral("minimum above maximum"),
                 QStringLiteral("BarGraphicPrivate::clipValue: The maxvalue is little than minvalue\r\n--maxValue:%1"
                                "\r\n--minValue:%2")
                     .arg(dd->maximum)
                     .arg(dd->minimum));
    // On a scale from 0 to 200, 50 gives 0.25, while 250 is first held to 200 and gives 1.
    auto clip = [dd](double value) {
        if (value > dd->maximum)
            value = dd->maximum;
        if (dd->minimum > value)
            value = dd->minimum;
        return (value - dd->minimum) / (dd->maximum - dd->minimum);
    };
    // Text that isn't a number reads as 0 and is then clipped like any other value.
    const double v = clip(getValue().toDouble());
    const double p = clip(dd->pole);
    const double w = k.width();
    const double h = k.height();
    switch (dd->direction) {
    case 1:
        // As y grows downwards, 1 - share makes larger values reach higher. For a key rectangle at
        // the origin and 100 high, v 0.75 and p 0 give a bar from y 25 to 100.
        return QRectF(QPointF(k.x(), std::min(1 - v, 1 - p) * h), QPointF(k.x() + w, std::max(1 - v, 1 - p) * h));
    case 2:
        return QRectF(QPointF(k.x(), std::min(v, p) * h), QPointF(k.x() + w, std::max(v, p) * h));
    case 3:
        return QRectF(QPointF(std::min(1 - v, 1 - p) * w, k.y()), QPointF(std::max(1 - v, 1 - p) * w, k.y() + h));
    case 4:
        return QRectF(QPointF(std::min(v, p) * w, k.y()), QPointF(std::max(v, p) * w, k.y() + h));
    default:
        return k;
    }
}

void BarGraphic::drawItem(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    OSTREL_ITEM_D(BarGraphic);
    const QRectF bar = barRect();
    // A value equal to the pole gives a bar without extent, and then none of the fills below run.
    const bool drawable = bar.width() > 0 && bar.height() > 0;
    if (drawable)
        painter->fillRect(bar, getBrush());
    if (!dd->range.getIsEnable())
        return;
    // Requested on each paint while the range is enabled; if no row comes back, the bar keeps its
    // plain brush.
    std::unique_ptr<RangeValueVO> bounds = DeviceRows::rangeValue(deviceKey(), dd->range.getRangeValueID());
    if (!bounds) {
        qWarning() << "BarGraphic::drawItem rangeVo is a nullptr";
        return;
    }
    // The unclipped value is compared, so readings beyond the scale count in full. One exactly on
    // a bound keeps the plain brush.
    const double value = getValue().toDouble();
    if (value < bounds->getLowerBound().toDouble()) {
        // Goes over the plain bar already painted above.
        if (drawable)
            painter->fillRect(bar, solidBrushOf(dd->range.getInadequateBackgroundColor().text()));
    } else if (value > bounds->getUperBound().toDouble()) {
        if (drawable)
            painter->fillRect(bar, solidBrushOf(dd->range.getOverflowBackgroundColor().text()));
    }
}

// The new bar starts with the default direction, scale and range, as nothing is copied here.
AbstractItem *BarGraphic::clone(AbstractItem *parent, QGraphicsScene *scene) { return new BarGraphic(parent, scene); }
QString BarGraphic::typeName() const { return QStringLiteral("BarGraphic"); }
