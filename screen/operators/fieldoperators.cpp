// The value and clock field operators.

#include "screen/operators/controloperators.h"

#include "devices/memoryblockvariable.h"
#include "project/operators/appearanceoperators.h"
#include "project/operators/tableoperators.h"
#include "project/view/appearancevos.h"
#include "project/view/rangedisplayvo.h"
#include "project/view/rangevaluevo.h"
#include "screen/clockitems.h"
#include "screen/numberitems.h"
#include "screen/operators/controloperator_p.h"
#include "screen/operators/conversions.h"
#include "screen/textitems.h"

#include <QFont>

#include <memory>

namespace {

// The size is rounded down to whole pixels, so 14.9 gives 14. A result of 0 or less, as for 0.5,
// keeps QFont's default size, and a null family keeps its default family.
QFont fieldFont(double size, const QString *family)
{
    QFont font;
    const int pixels = Conversions::roundedDown(size);
    if (pixels > 0)
        font.setPixelSize(pixels);
    if (family)
        font.setFamily(*family);
    return font;
}

// The unique_ptr deletes the created style object on return. If the row yields nothing or an
// object of another class, the result is an invalid QColor.
QColor styleTextColor(int styleId)
{
    ControlStyleOperator styleOperator;
    std::unique_ptr<QObject> object(styleOperator.createVo(styleId));
    auto *style = qobject_cast<ControlStyleVO *>(object.get());
    return style ? colorFromText(style->getTextColor().text()) : QColor();
}

// The text appearance of a field: position, font, the current value and the
// text colour of the field's style row.
void textField(AbstractItem *item, int alignment, double fontSize, const QString *family, int styleId)
{
    TextVO text = item->getText();
    // The row's alignment is 3 lower than the one TextVO takes, so 0 becomes 3.
    text.setAlignment(alignment + 3);
    text.setFont(fieldFont(fontSize, family));
    text.setText(item->getValue());
    text.setColor(styleTextColor(styleId));
    item->setText(text);
}

// Sends the variable's present text through valueChanged so that the item formats it with the
// settings just made. It has to come last in updateVo(), whose result it also decides: without a
// monitor variable that is false, though the settings stay.
bool emitValue(AbstractItem *item)
{
    MemoryBlockVariable *variable = item->monitorVar();
    if (!variable)
        return false;
    emit item->valueChanged(variable->toString());
    return true;
}

// Checks the type before giving up ownership: release() runs only after the cast succeeds, so an
// object of another class is still deleted by the unique_ptr.
template <typename VO, typename Op>
std::unique_ptr<VO> rowVo(int id)
{
    Op op;
    std::unique_ptr<QObject> object(op.createVo(id));
    if (qobject_cast<VO *>(object.get()))
        return std::unique_ptr<VO>(static_cast<VO *>(object.release()));
    return nullptr;
}

// Range display and scale rows of a number field; false after the warning
// when a named row yields nothing.
template <typename Row>
bool rangeDisplay(NumberDisplay *item, Row *row, const char *className)
{
    // Id 0 means the field has no range display and counts as success; the item keeps its present
    // range.
    const int id = row->getRangeDisplayID();
    if (id == 0)
        return true;
    auto range = rowVo<RangeDisplayVO, RangeDisplayOperator>(id);
    if (!range) {
        qWarning().noquote() << QString::fromLatin1(className) + QStringLiteral("::updateVo RangeDisplayVO is a nullptr");
        return false;
    }
    // The item stores a copy, so range can be deleted on return.
    item->setRangeDisplay(*range);
    return true;
}

// Follows the same rule as rangeDisplay(): id 0 succeeds without a change, a missing row fails.
// Gain and offset are stored even when scaling is off, and then have no effect.
bool scaleTransform(NumberDisplay *item, int id, const char *className)
{
    if (id == 0)
        return true;
    auto *scale = qobject_cast<ScaleTransformPO *>(POManager::instance()->getPO(QStringLiteral("ScaleTransform"), id));
    if (!scale) {
        qWarning().noquote() << QString::fromLatin1(className) + QStringLiteral("::updateVo scalPo is null");
        return false;
    }
    item->setScaleEnable(scale->getIsEnable());
    item->setGain(scale->getGain());
    item->setOffset(scale->getOffset());
    return true;
}

// These setters store values without formatting, so emitValue() must follow. A unit is passed only
// when the row uses one.
template <typename Row>
void numberSetters(NumberDisplay *item, Row *row)
{
    item->setDataDisplayType(row->getDataDisplayTypeIndex());
    item->setDataType(row->getDataTypeIndex());
    if (row->getIsUseUnit())
        item->setUnitName(row->getUnitName());
    item->setDigits(row->getDigits());
    item->setDecimalDigits(row->getDecimalDigits());
}

} // namespace

ControlNumberDisplayOperator::~ControlNumberDisplayOperator() = default;
// The monitor variable is attached before textField(), which reads the item's value. A missing
// range or scale row returns early, so the item keeps its new style but the value is not emitted.
bool ControlNumberDisplayOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(NumberDisplay, NumberDisplay)
    const QString family = row->getFont();
    const int styleId = row->getStyleID(), pictureId = row->getPictureID(), showId = row->getShowID();
    const int scaleId = row->getScaleTransformID();
    getVariable(item, row->getMonitorAddrID());
    textField(item, row->getTextAlginment(), row->getFontSize(), &family, styleId);
    updateItemStyleHelper(item, styleId, 1);
    updatePicture(item, pictureId, 1);
    updateShow(item, showId);
    // Taken after the style and before emitValue(), whose value may already be out of range. Taken
    // later, the look that restoreAppearance() returns to could be the out-of-range colours.
    item->backupAppearance();
    numberSetters(item, row);
    if (!rangeDisplay(item, row, "ControlNumberDisplayOperator"))
        return false;
    if (!scaleTransform(item, scaleId, "ControlNumberDisplayOperator"))
        return false;
    return emitValue(item);
}

ControlNumberInputOperator::~ControlNumberInputOperator() = default;
// Adds a write variable, advanced settings, entry bounds and masking to the number display's
// steps.
bool ControlNumberInputOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(NumberInput, NumberInput)
    const QString family = row->getFont();
    const int styleId = row->getStyleID(), pictureId = row->getPictureID(), showId = row->getShowID();
    const int advancedId = row->getAdvancedID(), scaleId = row->getScaleTransformID();
    const int checkId = row->getCheckRangeValueID();
    const bool password = row->getIsPassWord();
    getVariable(item, row->getMonitorAddrID());
    getWriteVariable(item, row->getWriteAddrID());
    textField(item, row->getTextAlginment(), row->getFontSize(), &family, styleId);
    updateItemStyleHelper(item, styleId, 1);
    updatePicture(item, pictureId, 1);
    updateShow(item, showId);
    updateAdvanced(item, advancedId);
    item->backupAppearance();
    numberSetters(item, row);
    if (!rangeDisplay(item, row, "ControlNumberInputOperator"))
        return false;
    // These limits apply to typed entries and are separate from the range display, which only
    // colours. Id 0 leaves the item's bounds as they are.
    if (checkId != 0) {
        auto range = rowVo<RangeValueVO, RangeValueOperator>(checkId);
        if (!range) {
            qWarning() << "ControlNumberInputOperator::updateVo valueRangeVO is a nullptr";
            return false;
        }
        // Fixed bounds are copied as text; variable bounds follow their variables. Each address is
        // used only when above 0, so one bound can stay unchanged.
        if (!range->getIsVariableBound()) {
            item->setLowerBound(range->getLowerBound());
            item->setUpperBound(range->getUperBound());
        } else {
            if (range->getLowerBoundAddrID() > 0)
                item->setLowerBoundAddrId(range->getLowerBoundAddrID());
            if (range->getUperBoundAddrID() > 0)
                item->setUpperBoundAddrId(range->getUperBoundAddrID());
        }
    }
    // Set before emitValue() so that the emitted value is formatted with the mask.
    item->setIsPassword(password);
    if (!scaleTransform(item, scaleId, "ControlNumberInputOperator"))
        return false;
    return emitValue(item);
}

ControlASCIIDisplayOperator::~ControlASCIIDisplayOperator() = default;
// A null family goes to textField(), so the font keeps its default family. The password, byte
// order and Unicode flags are in place before the value is emitted.
bool ControlASCIIDisplayOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(ASCIIDisplay, ASCIIDisplay)
    const int styleId = row->getStyleID(), pictureId = row->getPictureID(), showId = row->getShowID();
    const bool password = row->getIsPassword(), little = row->getIsLittleEndianDisplay(),
               unicode = row->getIsUnicode();
    getVariable(item, row->getMonitorAddrID());
    textField(item, row->getTextAlginment(), row->getFontSize(), nullptr, styleId);
    updateItemStyleHelper(item, styleId, 1);
    updatePicture(item, pictureId, 1);
    updateShow(item, showId);
    item->setIsPassword(password);
    item->setIsLittleEndianDisplay(little);
    item->setIsUnicode(unicode);
    return emitValue(item);
}

ControlASCIIInputOperator::~ControlASCIIInputOperator() = default;
bool ControlASCIIInputOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(ASCIIInput, ASCIIInput)
    const int styleId = row->getStyleID(), pictureId = row->getPictureID(), showId = row->getShowID();
    const int monitorId = row->getMonitorAddrID(), writeId = row->getWriteAddrID();
    const int advancedId = row->getAdvancedID();
    const bool password = row->getIsPassword(), little = row->getIsLittleEndianDisplay(),
               littleInput = row->getIsLittleEndianInput(), unicode = row->getIsUnicode();
    textField(item, row->getTextAlginment(), row->getFontSize(), nullptr, styleId);
    updateItemStyleHelper(item, styleId, 1);
    updatePicture(item, pictureId, 1);
    getVariable(item, monitorId);
    getWriteVariable(item, writeId);
    updateShow(item, showId);
    updateAdvanced(item, advancedId);
    item->setIsPassword(password);
    item->setIsLittleEndianDisplay(little);
    // Byte order is set separately for showing and for typing, so the two may differ.
    item->setIsLittleEndianInput(littleInput);
    item->setIsUnicode(unicode);
    return emitValue(item);
}

ControlTimeDisplayOperator::~ControlTimeDisplayOperator() = default;
// No monitor variable is attached to a clock field, so this ends with true instead of relying on
// emitValue(), which needs one.
bool ControlTimeDisplayOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(TimeDisplay, TimeDisplay)
    const QString family = row->getFont();
    const int styleId = row->getStyleID(), format = row->getFormatIndex();
    textField(item, row->getTextAlginment(), row->getFontsize(), &family, styleId);
    item->setFormat(format);
    updateItemStyleHelper(item, styleId, 1);
    return true;
}

ControlDateDisplayOperator::~ControlDateDisplayOperator() = default;
bool ControlDateDisplayOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(DateDisplay, DateDisplay)
    const QString family = row->getFont();
    const int styleId = row->getStyleID(), format = row->getFormatIndex(), separator = row->getSeparateIndex();
    // Starts from a new TextVO rather than the item's text, so nothing of the earlier text carries
    // over.
    TextVO text;
    text.setAlignment(row->getTextAlginment() + 3);
    text.setFont(fieldFont(row->getFontsize(), &family));
    // Alpha 0 makes this colour fully transparent.
    text.setColor(QColor(0, 0, 0, 0));
    item->setText(text);
    item->setFormat(format);
    item->setSeparator(separator);
    updateItemStyleHelper(item, styleId, 1);
    // Comes last so that format, separator and style are all set when the item redraws.
    item->redrawItem();
    return true;
}

ControlWeekDisplayOperator::~ControlWeekDisplayOperator() = default;
// Seven states, one for each weekday; style and text must use the same count.
bool ControlWeekDisplayOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(WeekDisplay, WeekDisplay)
    const int textId = row->getTextID();
    updateItemStyleHelper(item, row->getStyleID(), 7);
    updateText(item, textId, 7, -1);
    return true;
}
