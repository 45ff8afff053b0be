// The button and lamp operators.

#include "screen/operators/controloperators.h"

#include "screen/buttonitems.h"
#include "screen/lampitems.h"
#include "screen/operators/controloperator_p.h"

#include <limits>

ControlBitButtonOperator::~ControlBitButtonOperator() = default;
// CONTROL_FRAME declares item and row, or returns false before the item is changed. The count 2
// passed to the style, text and picture helpers has to agree, one set for each value of the bit.
bool ControlBitButtonOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(BitButton, BitButton)
    const int styleId = row->getStyleID(), textId = row->getTextID(), pictureId = row->getPictureID();
    const int writeId = row->getWriteAddrID(), monitorId = row->getMonitorAddrID();
    const bool monitor = row->getIsMonitor();
    const int showId = row->getShowID(), advancedId = row->getAdvancedID();
    item->setTouchEffect(row->getFunctionStyle());
    item->setTriggerMode(row->getExecEffect());
    item->setFunction(row->getFunction());
    updateItemStyleHelper(item, styleId, 2);
    updateText(item, textId, 2, -1);
    updatePicture(item, pictureId, 2);
    getWriteVariable(item, writeId);
    // Only a monitoring button looks up a monitor variable; the write variable is requested either
    // way.
    if (monitor)
        getVariable(item, monitorId);
    updateShow(item, showId);
    updateAdvanced(item, advancedId);
    return true;
}

ControlWordButtonOperator::~ControlWordButtonOperator() = default;
// A word button has one look, hence the count 1, and no monitor variable is attached here. Limits
// and digit settings are passed on as the row holds them.
bool ControlWordButtonOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(WordButton, WordButton)
    const int styleId = row->getStyleID(), textId = row->getTextID(), pictureId = row->getPictureID();
    const int writeId = row->getWriteAddrID();
    const int showId = row->getShowID(), advancedId = row->getAdvancedID();
    item->setTriggerMode(row->getTriggerMode());
    item->setFunction(row->getFunction());
    // Widened to 64 bits before multiplying and then clamped, so the result fits the int setter:
    // 30 gives 3000, 30000000 gives 2147483647, and -1 gives 0.
    const qint64 delay = qint64(row->getDelayTime()) * 100;
    item->setDelayTime(int(qBound<qint64>(0, delay, std::numeric_limits<int>::max())));
    item->setConstValue(row->getInitValue());
    item->setMaxnum(row->getMaximum());
    item->setMinum(row->getMinimum());
    item->setDecimalDigits(row->getDecimalDigits());
    item->setDigits(row->getDigits());
    updateItemStyleHelper(item, styleId, 1);
    updateText(item, textId, 1, -1);
    updatePicture(item, pictureId, 1);
    getWriteVariable(item, writeId);
    updateShow(item, showId);
    updateAdvanced(item, advancedId);
    return true;
}

ControlScreenButtonOperator::~ControlScreenButtonOperator() = default;
// Attaches no variable: the button's target is a page index, and the user level is touched only
// when the row asks for it.
bool ControlScreenButtonOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(ScreenButton, ScreenButton)
    const int styleId = row->getStyleID(), textId = row->getTextID(), pictureId = row->getPictureID();
    const int showId = row->getShowID(), advancedId = row->getAdvancedID();
    // The row counts screens from 1 and the item from 0, so screen 1 becomes index 0.
    item->setPageIndex(row->getScreenIndexInProject() - 1);
    item->setFunction(row->getFunction());
    // The row stores this one higher than the item takes it, unlike the word button's mode, which
    // is passed unchanged.
    item->setTriggerMode(int(row->getTriggerMode()) - 1);
    // Mode 1 sets level -1 and mode 2 the index named in the row. With another mode, or with
    // switching off, the item's level is left alone.
    if (row->getIsSwitchUserLevel()) {
        const int mode = row->getUserLevelSwitchMode();
        if (mode == 1)
            item->setUserLevel(-1);
        else if (mode == 2)
            item->setUserLevel(row->getNewPermittedUserIndex());
    }
    item->setIsRequestLogin(row->getIsRequestLogin());
    updateItemStyleHelper(item, styleId, 1);
    updateText(item, textId, 1, -1);
    updatePicture(item, pictureId, 1);
    updateAdvanced(item, advancedId);
    updateShow(item, showId);
    return true;
}

ControlFunctionButtonOperator::~ControlFunctionButtonOperator() = default;
// Neither a write nor a monitor variable is attached; function, language and user names set up
// this button.
bool ControlFunctionButtonOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(FunctionButton, FunctionButton)
    const int styleId = row->getStyleID(), textId = row->getTextID(), pictureId = row->getPictureID();
    const int showId = row->getShowID(), advancedId = row->getAdvancedID();
    item->setFunction(row->getFunction());
    bool ok = false;
    // The column is text; one that is not a decimal int, such as "en", selects language 0.
    const int language = row->getLanguage().toInt(&ok, 10);
    item->setLanguage(ok ? language : 0);
    if (row->getSpecificUser())
        item->setUserNames(row->getUserNames());
    updateShow(item, showId);
    updateAdvanced(item, advancedId);
    updateItemStyleHelper(item, styleId, 1);
    updatePicture(item, pictureId, 1);
    updateText(item, textId, 1, -1);
    return true;
}

ControlBitLampOperator::~ControlBitLampOperator() = default;
// A lamp only shows a value, so it gets a monitor variable but no write variable and no advanced
// settings.
bool ControlBitLampOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(BitLamp, BitLamp)
    const int styleId = row->getStyleID(), textId = row->getTextID(), pictureId = row->getPictureID();
    const int monitorId = row->getMonitorAddrID(), showId = row->getShowID();
    item->setIsWordBit(row->getIsWordBit());
    // The bit index matters only when the lamp watches one bit of a word; otherwise the item keeps
    // the index it had.
    if (row->getIsWordBit())
        item->setWordBitIndex(row->getBitIndex());
    updateItemStyleHelper(item, styleId, 2);
    updateText(item, textId, 2, -1);
    updatePicture(item, pictureId, 2);
    getVariable(item, monitorId);
    updateShow(item, showId);
    return true;
}

namespace {

// A state count a project may ask for; beyond it no run is read.
int stateCount(int count, const AbstractItem *item)
{
    // The limit itself is accepted. Above it the result is 0 rather than the limit, so the callers
    // pass 0 to the style, text and picture helpers.
    if (count > AbstractItem::MaxStates) {
        qWarning().noquote() << "ItemOperator: The state count is beyond" << AbstractItem::MaxStates
                             << item->description() << count;
        return 0;
    }
    return count;
}

} // namespace

ControlMultiStateLampOperator::~ControlMultiStateLampOperator() = default;
// One limited count serves style, text and picture so that they cover the same states. The value
// map is set before the monitor variable is attached.
bool ControlMultiStateLampOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(MultiStateLamp, MultiStateLamp)
    const int styleId = row->getStyleID(), textId = row->getTextID(), pictureId = row->getPictureID();
    const int monitorId = row->getMonitorAddrID(), showId = row->getShowID();
    const int count = stateCount(row->getStatusCount(), item);
    // The map is a single text whose entries are separated by "+".
    item->setValueStateMap(row->getStatusMapValue(), QStringLiteral("+"));
    item->setStatusValueMapType(row->getStatusValueMapType());
    updateItemStyleHelper(item, styleId, count);
    updateText(item, textId, count, -1);
    updatePicture(item, pictureId, count);
    getVariable(item, monitorId);
    updateShow(item, showId);
    return true;
}

ControlMultiStateButtonOperator::~ControlMultiStateButtonOperator() = default;
// Set up like the multi-state lamp, with a write variable, function, initial value, data type and
// advanced settings added for pressing.
bool ControlMultiStateButtonOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(MultiStateButton, MultiStateButton)
    const int styleId = row->getStyleID(), textId = row->getTextID(), pictureId = row->getPictureID();
    const int monitorId = row->getMonitorAddrID(), writeId = row->getWriteAddrID();
    const int showId = row->getShowID(), advancedId = row->getAdvancedID();
    const int count = stateCount(row->getStatusCount(), item);
    item->setValueStateMap(row->getStatusMapValue(), QStringLiteral("+"));
    item->setStatusValueMapType(row->getStatusValueMapType());
    item->setFunction(row->getFunction());
    item->setInitValue(row->getInitValue());
    item->setStatusCount(row->getStatusCount());
    item->setDataType(row->getDataTypeIndex());
    updateItemStyleHelper(item, styleId, count);
    updateText(item, textId, count, -1);
    updatePicture(item, pictureId, count);
    getVariable(item, monitorId);
    getWriteVariable(item, writeId);
    updateShow(item, showId);
    updateAdvanced(item, advancedId);
    return true;
}
