/*
 * Turns a variable's raw text into the number shown on a screen item and, for input items, a typed
 * number back into raw text. A changed value reaches onValueChanged(), which scales, formats,
 * range-colours and masks it with the settings in the private object. A press reaches
 * onPressEffected(), which runs a dialog through getInputedValue() and hands an accepted result to
 * setValue(). The display setters store without redrawing, so a value change has to follow them
 * before the text reflects new settings.
 */
#include "screen/numberitems.h"

#include "devices/memoryblockvariable.h"
#include "project/deviceobjectmanager.h"
#include "project/view/projectvo.h"
#include "project/view/rangedisplayvo.h"
#include "project/view/rangevaluevo.h"
#include "screen/abstractitem_p.h"
#include "screen/devicerows.h"
#include "screen/numberentry.h"
#include "widgets/kit/doublevalidator.h"
#include "widgets/kit/inputdialog.h"
#include "widgets/kit/messagebox.h"

#include <QDebug>
#include <QPainter>
#include <QPointer>

#include <cmath>

class NumberDisplayPrivate : public AbstractItemPrivate
{
public:
    using AbstractItemPrivate::AbstractItemPrivate;
    // 0 is decimal, 1 hexadecimal, 2 octal and 3 binary. With another value an integer keeps its
    // raw text and number entry gives an empty result.
    int displayType = 0;
    // Below 6 the value is handled as a 64-bit integer, 6 is floating point, and above 6 the text
    // is not formatted as a number.
    int dataType = 0;
    QString unit;
    int digits = 5;
    // For integers shown in decimal this moves the decimal point of the stored number; for type 6
    // it is only the printed precision.
    int decimalDigits = 0;
    RangeDisplayVO range;
    bool password = false;
    bool scaleEnabled = false;
    double gain = 1.0;
    double offset = 0.0;
};

class NumberInputPrivate : public NumberDisplayPrivate
{
public:
    using NumberDisplayPrivate::NumberDisplayPrivate;
    QString lowerBound = QStringLiteral("65535");
    QString upperBound = QStringLiteral("0");
};

namespace {

// A value text as a 64-bit integer (an unsigned 64-bit text wraps), 0 when not one.
qint64 integerOf(const QString &text)
{
    // The signed parse comes first and the unsigned one takes over above the signed limit.
    // "18446744073709551615" comes back as -1, and a later cast to quint64 restores the same 64
    // bits.
    bool ok = false;
    const qint64 n = text.toLongLong(&ok, 10);
    if (ok)
        return n;
    const quint64 u = text.toULongLong(&ok, 10);
    return ok ? qint64(u) : 0;
}

qint64 truncated(double value)
{
    // 9.2e18 lies just under 2^63 (about 9.223e18), so the cast below cannot overflow. NaN,
    // infinity and larger magnitudes give 0.
    const double t = std::trunc(value);
    if (!std::isfinite(t) || std::fabs(t) >= 9.2e18)
        return 0;
    return qint64(t);
}

// The number dialog as InputDialog::getDouble makes it (the label with the
// range, a validator for typing, an empty field), except that an accepted
// text counts whenever it is a number: the item checks the bounds itself and
// says so when the entry lies outside them.
double askNumber(const QString &title, const QString &label, double min, double max, int decimals, bool *ok,
                 QLineEdit::EchoMode echo)
{
    // exec() runs its own event loop, in which the dialog may be destroyed. The QPointer then
    // turns null, the entry is skipped, and deleting a null pointer is harmless.
    QPointer<InputDialog> dialog = new InputDialog(nullptr);
    dialog->setWindowTitle(title);
    dialog->setLabelText(label
                         + QStringLiteral("(%1~%2)").arg(QString::number(min, 'g', 6), QString::number(max, 'g', 6)));
    dialog->setTextValidator(new DoubleValidator(min, max, decimals, dialog));
    dialog->setTextEchoMode(echo);
    dialog->setTextValue(QString());
    const int accepted = dialog->exec(false, false);
    *ok = false;
    double entry = 0;
    if (dialog && accepted) {
        entry = dialog->textValue().toDouble(ok);
        if (!std::isfinite(entry))
            *ok = false;
    }
    delete dialog.data();
    return entry;
}

} // namespace

// ---- NumberDisplay -------------------------------------------------------------

NumberDisplay::NumberDisplay(AbstractItem *parent, QGraphicsScene *scene)
    : NumberDisplay(*new NumberDisplayPrivate(nullptr), parent, scene)
{
}

// Both public constructors come through here. NumberInput passes a NumberInputPrivate, which is
// what makes its later static_casts of d_func() valid.
NumberDisplay::NumberDisplay(NumberDisplayPrivate &dd, AbstractItem *parent, QGraphicsScene *scene)
    : AbstractItem(dd, parent, scene)
{
    onValueChanged(QString());
    connect(this, &AbstractItem::valueChanged, this, &NumberDisplay::onValueChanged);
}

NumberDisplay::~NumberDisplay() = default;

void NumberDisplay::setDataDisplayType(int type) { static_cast<NumberDisplayPrivate *>(d_func())->displayType = type; }
int NumberDisplay::dataDisplayType() const { return static_cast<const NumberDisplayPrivate *>(d_func())->displayType; }
void NumberDisplay::setDataType(int type) { static_cast<NumberDisplayPrivate *>(d_func())->dataType = type; }
int NumberDisplay::dataType() const { return static_cast<const NumberDisplayPrivate *>(d_func())->dataType; }
void NumberDisplay::setUnitName(const QString &unit) { static_cast<NumberDisplayPrivate *>(d_func())->unit = unit; }
void NumberDisplay::setDigits(int digits) { static_cast<NumberDisplayPrivate *>(d_func())->digits = digits; }

void NumberDisplay::setDecimalDigits(int digits)
{
    if (digits < 0 || digits > NumberEntry::MaxDecimals) {
        qWarning() << "NumberDisplay::setDecimalDigits: decimal digits outside 0 to" << NumberEntry::MaxDecimals
                   << "refused" << description() << digits;
        return;
    }
    static_cast<NumberDisplayPrivate *>(d_func())->decimalDigits = digits;
}

int NumberDisplay::decimalDigits() const { return static_cast<const NumberDisplayPrivate *>(d_func())->decimalDigits; }
void NumberDisplay::setRangeDisplay(const RangeDisplayVO &range) { static_cast<NumberDisplayPrivate *>(d_func())->range = range; }
void NumberDisplay::setIsPassword(bool on) { static_cast<NumberDisplayPrivate *>(d_func())->password = on; }
bool NumberDisplay::isPassword() const { return static_cast<const NumberDisplayPrivate *>(d_func())->password; }
void NumberDisplay::setScaleEnable(bool on) { static_cast<NumberDisplayPrivate *>(d_func())->scaleEnabled = on; }
void NumberDisplay::setGain(double gain) { static_cast<NumberDisplayPrivate *>(d_func())->gain = gain; }
void NumberDisplay::setOffset(double offset) { static_cast<NumberDisplayPrivate *>(d_func())->offset = offset; }
bool NumberDisplay::isValueMasked() const { return isPassword(); }

// Works in a fixed order: scale, number format, range colour, unit, mask. For an integer in
// hexadecimal with gain 2 and offset 5, "250" becomes 505 and then "1f9". The range test uses the
// scaled number rather than the printed text whenever the value was formatted as a number.
void NumberDisplay::onValueChanged(QString value)
{
    OSTREL_ITEM_D(NumberDisplay);
    QString text = value;
    double shown = 0;
    bool numeric = false;
    const int dec = dd->decimalDigits;
    if (dd->dataType < 6) {
        // Scaling goes through double and drops the fraction toward zero, so 10.9 gives 10.
        // Without scaling the text must itself be an integer; "12.5" gives 0.
        qint64 n = dd->scaleEnabled ? truncated(value.toDouble() * dd->gain + dd->offset) : integerOf(value);
        switch (dd->displayType) {
        case 0:
            shown = NumberEntry::shifted(double(n), dec);
            text = QString::number(shown, 'f', dec);
            numeric = true;
            break;
        case 1:
        case 2:
        case 3: {
            static const int bases[4] = {10, 16, 8, 2};
            // The unsigned cast prints a negative number as its 64-bit pattern: -1 in hexadecimal
            // is sixteen f digits. The range test still sees -1 through shown.
            text = QString::number(quint64(n), bases[dd->displayType]);
            shown = double(n);
            numeric = true;
            break;
        }
        default:
            break;
        }
    } else if (dd->dataType == 6) {
        double v = value.toDouble();
        if (dd->scaleEnabled)
            v = v * dd->gain + dd->offset;
        text = QString::number(v, 'f', dec);
        shown = v;
        numeric = true;
    }
    if (dd->range.getIsEnable()) {
        if (!numeric)
            shown = text.toDouble();
        std::unique_ptr<RangeValueVO> bounds = DeviceRows::rangeValue(deviceKey(), dd->range.getRangeValueID());
        // A missing bounds row leaves the current colours alone, and the text is still updated.
        if (!bounds) {
            qWarning() << " QScopedPointer<RangeValueVO> rangeVo is a nullptr";
        } else if (shown < bounds->getLowerBound().toDouble()) {
            TextVO t = getText();
            t.setColor(colorFromText(dd->range.getInadequateTextClor()));
            setText(t);
            const QBrush brush = solidBrushOf(dd->range.getInadequateBackgroundColor().text());
            setBackGroundBrush(brush);
            setBrush(brush);
        } else if (shown > bounds->getUperBound().toDouble()) {
            TextVO t = getText();
            t.setColor(colorFromText(dd->range.getOverflowTextClor()));
            setText(t);
            const QBrush brush = solidBrushOf(dd->range.getOverflowBackgroundColor().text());
            setBackGroundBrush(brush);
            setBrush(brush);
        } else {
            // Values equal to a bound count as in range. This drops the colours that an earlier
            // out-of-range value may have set.
            restoreAppearance();
        }
    }
    // The unit goes on before masking, so "25" with unit "kg" shows four asterisks; masking first
    // would leave the unit readable.
    if (!dd->unit.isEmpty())
        text += dd->unit;
    if (dd->password)
        text = QString(text.size(), QLatin1Char('*'));
    setTextString(text);
    update(boundingRect());
}

void NumberDisplay::drawItem(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QBrush brush = getBrush();
    if (brush.style() != Qt::NoBrush)
        painter->fillRect(getKeyPointsBoundRect(), brush);
}

// The new item starts with default settings; range, scale, unit and digits are not copied from
// this one.
AbstractItem *NumberDisplay::clone(AbstractItem *parent, QGraphicsScene *scene) { return new NumberDisplay(parent, scene); }
QString NumberDisplay::typeName() const { return QStringLiteral("NumberDisplay"); }

// ---- NumberInput ---------------------------------------------------------------

NumberInput::NumberInput(AbstractItem *parent, QGraphicsScene *scene)
    : NumberDisplay(*new NumberInputPrivate(nullptr), parent, scene)
{
    connect(this, &AbstractItem::pressEffected, this, &NumberInput::onPressEffected);
}
NumberInput::~NumberInput() = default;

QString NumberInput::lowerBound() const { return static_cast<const NumberInputPrivate *>(d_func())->lowerBound; }
QString NumberInput::upperBound() const { return static_cast<const NumberInputPrivate *>(d_func())->upperBound; }

void NumberInput::setLowerBound(const QString &text)
{
    static_cast<NumberInputPrivate *>(d_func())->lowerBound = text;
    qCDebug(lcScreen) << "NumberInput::setLowerBound " << text;
}

void NumberInput::setUpperBound(const QString &text) { static_cast<NumberInputPrivate *>(d_func())->upperBound = text; }

// The bound takes the variable's present text at once and follows later changes through the
// connection. Without the first step it would hold its old value until the variable next changed.
// An unknown project or id keeps the earlier bound.
void NumberInput::setLowerBoundAddrId(int id)
{
    ProjectVO *project = DeviceObjectManager::instance()->getDeviceObject(deviceKey());
    MemoryBlockVariable *var = project ? project->getVar(id) : nullptr;
    if (!var) {
        qWarning() << "SNumberInput::setLowerBoundAddrId: var is null" << description() << id;
        return;
    }
    setLowerBound(var->toString());
    connect(var, QOverload<const QString &>::of(&MemoryBlockVariable::valueChanged), this, &NumberInput::setLowerBound);
}

void NumberInput::setUpperBoundAddrId(int id)
{
    ProjectVO *project = DeviceObjectManager::instance()->getDeviceObject(deviceKey());
    MemoryBlockVariable *var = project ? project->getVar(id) : nullptr;
    if (!var) {
        qWarning() << "NumberInput::setUpperBoundAddrId: var is null" << description() << id;
        return;
    }
    setUpperBound(var->toString());
    connect(var, QOverload<const QString &>::of(&MemoryBlockVariable::valueChanged), this, &NumberInput::setUpperBound);
}

// Asks in display units and returns raw text without writing it. An empty string stands for a
// cancel or a refusal, which is unambiguous because an accepted number prints at least one digit.
// With gain 2, offset 5 and no decimals, entering 25 gives "10".
QString NumberInput::getInputedValue(bool password)
{
    OSTREL_ITEM_D(NumberInput);
    QPointer<MemoryBlockVariable> var = writeVar();
    if (!var) {
        qWarning() << "NumberInput::onPressEffected: The write variable is not init";
        return QString();
    }
    // The write variable's own type decides the conversion, since it need not match the type the
    // display was set up with.
    const int type = var->dataType();
    if (type == -1 || type == 7) {
        qWarning() << "NumberInput::getInputedValue: The write variable's type is invalid" << var->typeName();
        return QString();
    }
    const QLineEdit::EchoMode echo = password ? QLineEdit::Password : QLineEdit::Normal;
    const int dec = dd->decimalDigits;
    const bool shift = NumberEntry::shifts(type, dec);
    auto shifted = [&](double v) { return shift ? NumberEntry::shifted(v, dec) : v; };
    const double current = shifted(var->toDouble());
    // The bounds get the decimal shift but not gain and offset, so with scaling on they limit the
    // scaled number the user types.
    const double low = shifted(dd->lowerBound.toDouble());
    const double high = shifted(dd->upperBound.toDouble());
    const QString typeName = var->typeName();
    QPointer<NumberInput> self(this);
    double entry = 0;
    bool ok = false;
    switch (dd->displayType) {
    case 0:
        qCDebug(lcScreen) << "NumberInputPrivate::getInputedValue " << dd->lowerBound << low;
        Q_UNUSED(current) // the field starts empty
        entry = askNumber(tr("请输入数值"), typeName, low, high, dec, &ok, echo);
        break;
    case 1:
    case 2:
    case 3: {
        static const int bases[4] = {10, 16, 8, 2};
        static const char *const patterns[4] = {"", "%1HEX(%2~%3)", "%1OCT(%2~%3)", "%1BIN(%2~%3)"};
        const int base = bases[dd->displayType];
        const QString label = QString::fromLatin1(patterns[dd->displayType])
                                  .arg(typeName, QString::number(quint64(truncated(low)), base),
                                       QString::number(quint64(truncated(high)), base));
        bool accepted = false;
        const QString text = InputDialog::getText(nullptr, tr("请输入数值"), label, echo, QString(), &accepted);
        if (accepted) {
            // A text that does not parse in this base, or exceeds a signed 64-bit integer, leaves
            // ok false and ends in an empty result.
            const qlonglong v = text.toLongLong(&ok, base);
            entry = double(v);
        }
        break;
    }
    default:
        return QString();
    }
    // This test comes before the code below reads dd again, because dd belongs to the item.
    if (!self || !var)
        return QString(); // the item or its variable went away while the entry was open
    if (!ok)
        return QString();
    if (entry < low || entry > high) {
        MessageBox::warning(tr("输入范围不正确"));
        return QString();
    }
    // Keeps the divisions below away from a zero gain; 0.0000005 is refused, 0.000001 is not.
    if (dd->scaleEnabled && dd->gain > -0.000001 && dd->gain < 0.000001) {
        qWarning() << "NumberInputPrivate::getInputedValue _gain is zero";
        return QString();
    }
    if (type == 6) {
        const double v = dd->scaleEnabled ? (entry - dd->offset) / dd->gain : entry;
        return QString::number(v, 'f', dec);
    }
    // Undoes the display steps in reverse: onValueChanged() scales first and shifts last.
    double raw = NumberEntry::unshifted(entry, dec);
    qCDebug(lcScreen) << "NumberInputPrivate::ansInt " << raw;
    if (dd->scaleEnabled)
        raw = (raw - dd->offset) / dd->gain;
    // Halves round away from zero, so 10.5 becomes "11"; format 'f' avoids exponents in large
    // numbers.
    return QString::number(std::round(raw), 'f', 0);
}

void NumberInput::onPressEffected()
{
    // The item can be deleted while the dialog is open, so no member is touched until self is
    // checked.
    QPointer<NumberInput> self(this);
    const QString value = getInputedValue(isPassword());
    if (!self)
        return; // deleted inside the dialog (a forced logout, a replaced project)
    if (value.isEmpty()) {
        setEmitAfterPressEffected(false);
    } else {
        qCDebug(lcScreen) << "NumberInput::onPressEffected value" << (isPassword() ? QStringLiteral("<hidden>") : value);
        setValue(value);
        setEmitAfterPressEffected(true);
    }
    // The event passed is null, so an override of mouseReleaseEvent() must accept that.
    if (isPressDue())
        mouseReleaseEvent(nullptr); // the dialog took the real release
}

AbstractItem *NumberInput::clone(AbstractItem *parent, QGraphicsScene *scene) { return new NumberInput(parent, scene); }
QString NumberInput::typeName() const { return QStringLiteral("NumberInput"); }
