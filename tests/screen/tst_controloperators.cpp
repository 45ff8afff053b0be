// The item-operator base and the 31 control operators against a
// builder-made project: one table of cases per group of operators.

#include "devices/memoryblockvariable.h"
#include "project/view/appearancevos.h"
#include "screen/abstractitem.h"
#include "screen/buttonitems.h"
#include "screen/clockitems.h"
#include "screen/itemfactory.h"
#include "screen/lampitems.h"
#include "screen/numberitems.h"
#include "screen/operators/controloperators.h"
#include "screen/passiveitems.h"
#include "screen/pictureitems.h"
#include "screen/shapeitems.h"
#include "screen/textitems.h"
#include "tests/screen/projecttest.h"

#include <QApplication>
#include <QBuffer>
#include <QGraphicsScene>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// A row to change before the operator runs: the control's own row (empty
// link), or the row of another table named by a column of the control row
// (plus an offset).
struct Edit
{
    // Used only when link is set. With an empty link, operators() edits the table that belongs to
    // the case's type.
    QString table;
    // Column of the control row that holds the key of the row to edit, so {"Shape", "ShapeId", 0,
    // ...} reads ShapeId first and then changes that row of Shape.
    QString link;
    // Added to the key found through link, to reach a row after the first one. It has no effect
    // when link is empty.
    int offset;
    QString column;
    // Written with the type given here: some cases pass a text such as "99.5" or "abc" on purpose,
    // to test how the operator converts it.
    QVariant value;
};

// What a check can consult besides the item. It is built for one call, and log points to a local
// of operators(), so a check must not keep it.
struct Context
{
    ProjectVO *device;
    // The capture starts right before updateVo(), so messages from opening the project are not in
    // it.
    TestSupport::LogCapture *log;
    QString folder;
};

// Empty when the item is as expected, else what differs.
using Check = std::function<QString(AbstractItem *, const Context &)>;

// One row of the table, filled by aggregate initialisation: the order of the fields is the order
// in the braces, and the two defaults at the end let a case stop after its check.
struct Case
{
    // Becomes the data tag, so a single case can be run by this name.
    const char *name;
    // Selects three things at once: the control taken from the project, the table its row is in,
    // and the operator under test.
    int type;
    // Applied in order to the database file. The link is read again for each edit, so an edit that
    // changes a link column redirects the edits after it.
    QList<Edit> edits;
    // Called even when updateVo() returned false, so a case can also state what a stopped update
    // leaves behind.
    Check check;
    // The value updateVo() must return. Several refused values only log a message and still give
    // true.
    bool result = true;
    // Second key point set before the update, the first being (0, 0). The corners expected in the
    // figure cases follow from 100 x 50.
    QSizeF size = QSizeF(100, 50);
};

// Leaves the enclosing function with the text of the condition, so it fits only functions that
// return QString. Commas must be inside parentheses, as in points({{2, 2}, {98, 48}}), because
// braces alone do not shield them from the preprocessor.
#define EXPECT(cond)                                                                                               \
    do {                                                                                                           \
        if (!(cond))                                                                                               \
            return QStringLiteral("failed: " #cond);                                                               \
    } while (0)

// Gives null for an item of another class. The checks rely on createVo() making the class that
// belongs to the type, which itemPoMapAndFactory() compares.
template <typename T>
T *as(AbstractItem *item)
{
    return qobject_cast<T *>(item);
}

// Reads a value that the item offers only for its current state. Callers must spell out R, because
// a lambda does not let the compiler deduce the std::function parameter.
template <typename R>
R atState(AbstractItem *item, int state, const std::function<R(AbstractItem *)> &read)
{
    const int before = item->state();
    item->setState(state);
    R value = read(item);
    // Put back so that the checks that follow see the state updateVo() left. The value was copied
    // out before this switch.
    item->setState(before);
    return value;
}

ControlStyleVO styleAt(AbstractItem *item, int state)
{
    return atState<ControlStyleVO>(item, state, [](AbstractItem *i) { return i->getStyle(); });
}
TextVO textAt(AbstractItem *item, int state)
{
    return atState<TextVO>(item, state, [](AbstractItem *i) { return i->getText(); });
}
PictureVO pictureAt(AbstractItem *item, int state)
{
    return atState<PictureVO>(item, state, [](AbstractItem *i) { return i->getPicture(); });
}

// Lets number pairs in braces become QPointF, and its parentheses keep their commas out of the
// macro's argument list.
QList<QPointF> points(std::initializer_list<QPointF> list)
{
    return QList<QPointF>(list);
}

// Looks a variable up backwards, from pointer to id. A result of 0 means that the device does not
// hold this pointer.
int variableIdOf(MemoryBlockVariable *variable, ProjectVO *device)
{
    const QMap<int, MemoryBlockVariable *> variables = device->variables();
    return variables.key(variable, 0);
}

// The list is built once, on the first call. operators_data() hands out positions in it and
// operators() looks them up again, so both must see the same order.
const QList<Case> &cases()
{
    static const QList<Case> list = {
        // Figures.
        {"rect: pen 4 moves the corners inward",
         0x1000F,
         {{"Shape", "ShapeId", 0, "LineWidth", 4}},
         [](AbstractItem *item, const Context &) {
             // The inset is half the pen width: 4 / 2 = 2 moves (0, 0) to (2, 2) and (100, 50) to
             // (98, 48), which keeps the whole stroke within the original bounds.
             EXPECT(item->getKeyPoints() == points({{2, 2}, {98, 48}}));
             EXPECT(item->getPen().width() == 4);
             return QString();
         }},
        {"rect: pen 1 by half a pixel",
         0x1000F,
         {{"Shape", "ShapeId", 0, "LineWidth", 1}},
         [](AbstractItem *item, const Context &) {
             // Half of 1 stays 0.5 and is not rounded to a whole pixel, so the far corner becomes
             // (99.5, 49.5).
             EXPECT(item->getKeyPoints() == points({{0.5, 0.5}, {99.5, 49.5}}));
             return QString();
         }},
        {"rect: pen 0 unchanged",
         0x1000F,
         {{"Shape", "ShapeId", 0, "LineWidth", 0}},
         [](AbstractItem *item, const Context &) {
             EXPECT(item->getKeyPoints() == points({{0, 0}, {100, 50}}));
             return QString();
         }},
        {"rect: shape colours, pattern and cap",
         0x1000F,
         {{"Shape", "ShapeId", 0, "LineColor", "255+0+0"},
          {"Shape", "ShapeId", 0, "FillStyle", 1},
          {"Shape", "ShapeId", 0, "BcgColor", "0+128+0"},
          {"Shape", "ShapeId", 0, "Kind", 2},
          {"Shape", "ShapeId", 0, "LineType", 2}},
         [](AbstractItem *item, const Context &) {
             // Colour columns hold the channels as decimal numbers joined by plus signs, red
             // first.
             EXPECT(item->getPen().color() == QColor(255, 0, 0));
             EXPECT(item->getPen().capStyle() == Qt::RoundCap);
             EXPECT(item->getPen().style() == Qt::DashLine);
             // Even with FillStyle 1 and a BcgColor set, the background brush must have no
             // pattern.
             EXPECT(item->getBackGroundBrush().style() == Qt::NoBrush);
             // A plain rectangle must have no such property, neither declared nor added at run
             // time. The radii belong to the round rectangle, type 0x1001A.
             EXPECT(!item->property("xRadius").isValid());
             return QString();
         }},
        {"round rect: radii through the properties",
         0x1001A,
         {{"Shape", "ShapeId", 0, "XRadius", 7}, {"Shape", "ShapeId", 0, "YRadius", 9}},
         [](AbstractItem *item, const Context &) {
             EXPECT(item->property("xRadius").toDouble() == 7.0);
             EXPECT(item->property("yRadius").toDouble() == 9.0);
             return QString();
         }},
        {"ellipse: never adjusted",
         0x10010,
         {{"Shape", "ShapeId", 0, "LineWidth", 6}},
         [](AbstractItem *item, const Context &) {
             // The rule for rectangles would give (3, 3) and (97, 47) for a pen of 6. Here only
             // the pen takes the width and the key points stay.
             EXPECT(item->getKeyPoints() == points({{0, 0}, {100, 50}}));
             EXPECT(item->getPen().width() == 6);
             return QString();
         }},
        {"arc: angles",
         0x1001B,
         {{"", "", 0, "StartAngle", 30}, {"", "", 0, "SpanAngle", 120}},
         [](AbstractItem *item, const Context &) {
             EXPECT(as<Arc>(item)->startAngle() == 30.0);
             EXPECT(as<Arc>(item)->spanAngle() == 120.0);
             return QString();
         }},
        {"line: pen from the Line row, arrow",
         0x10011,
         {{"Line", "LineId", 0, "Color", "0+0+255+128"},
          {"Line", "LineId", 0, "Width", 3},
          {"Line", "LineId", 0, "ArrowStyle", 2},
          {"Line", "LineId", 0, "PointStyle", 1}},
         [](AbstractItem *item, const Context &) {
             // A fourth number in the colour text is the alpha value, here 128.
             EXPECT(item->getPen().color() == QColor(0, 0, 255, 128));
             EXPECT(item->getPen().width() == 3);
             EXPECT(item->getPen().capStyle() == Qt::SquareCap);
             EXPECT(item->property("arrowType").toInt() == 2);
             EXPECT(item->pos() == QPointF(0, 0));
             EXPECT(item->getKeyPoints().size() >= 2);
             return QString();
         }},
        {"line: a bad colour text is invalid",
         0x10013,
         {{"Line", "LineId", 0, "Color", "256+0+0"}},
         [](AbstractItem *item, const Context &) {
             // 256 is above the largest channel value of 255. The whole colour becomes invalid;
             // the channel is not clamped.
             EXPECT(!item->getPen().color().isValid());
             return QString();
         }},
        {"regular polygon: alpha on both fill colours, pen, sides",
         147,
         {{"", "", 0, "BcgColor", "255+0+0"},
          {"", "", 0, "FhdColor", "0+0+255"},
          {"", "", 0, "Alpha", 255},
          {"", "", 0, "Style", 1},
          {"", "", 0, "LineColor", "0+255+0"},
          {"", "", 0, "LineWidth", 2},
          {"", "", 0, "LineType", 1},
          {"", "", 0, "Edge", 5}},
         [](AbstractItem *item, const Context &) {
             EXPECT(as<RegularPolygon>(item)->sides() == 5u);
             EXPECT(item->getPen().color() == QColor(0, 255, 0));
             // Either fill colour is accepted, so the check does not fix which column ends up in
             // the brush. QColor compares alpha as well, so Alpha 255 has to arrive as fully
             // opaque.
             EXPECT(item->getBrush().color() == QColor(0, 0, 255) || item->getBrush().color() == QColor(255, 0, 0));
             EXPECT(item->getBackGroundBrush().style() == Qt::NoBrush);
             return QString();
         }},
        {"regular polygon: two sides are refused",
         147,
         {{"", "", 0, "Edge", 2}},
         [](AbstractItem *item, const Context &c) {
             // The setter rejects the value and logs it, but the case keeps the default result:
             // one refused property does not make updateVo() fail.
             EXPECT(c.log->contains(QStringLiteral("RegularPolygon::setSides: The sides can't be less than 3")));
             Q_UNUSED(item)
             return QString();
         }},
        // Static text, table, scale.
        {"static text: solid green brush, wrap",
         107,
         {{"", "", 0, "BcgColor", "0+128+0"}, {"", "", 0, "Style", 1}, {"", "", 0, "Alpha", 255},
          {"", "", 0, "IfChangeLine", 1}},
         [](AbstractItem *item, const Context &) {
             EXPECT(item->getBrush().style() == Qt::SolidPattern);
             EXPECT(item->getBrush().color() == QColor(0, 128, 0));
             EXPECT(item->autoWrapWord());
             // Only the start is compared, because the rest of the text comes from the builder.
             EXPECT(item->getText().getText().startsWith(QLatin1String("text")));
             return QString();
         }},
        {"static text: alpha 0",
         107,
         {{"", "", 0, "BcgColor", "0+128+0"}, {"", "", 0, "Style", 1}, {"", "", 0, "Alpha", 0},
          {"", "", 0, "IfChangeLine", 0}},
         [](AbstractItem *item, const Context &) {
             // Alpha 0 must keep the green channel. QColor compares all channels, so an invalid or
             // a black transparent colour would not pass.
             EXPECT(item->getBrush().color() == QColor(0, 128, 0, 0));
             EXPECT(!item->autoWrapWord());
             return QString();
         }},
        {"table: named colours, grid",
         105,
         {{"", "", 0, "FrameColor", "#ff0000"}, {"", "", 0, "LineColor", "255+0+0"}, {"", "", 0, "Horizontal", 3},
          {"", "", 0, "Vertical", 4}, {"", "", 0, "BcgColor", "0+0+255"}},
         [](AbstractItem *item, const Context &) {
             auto *table = as<Table>(item);
             EXPECT(table->frameColor() == QColor(255, 0, 0));
             // The table's frame and line colours are read as colour names: "#ff0000" works above,
             // while the plus form is no name and gives an invalid colour. BcgColor, checked
             // below, does use the plus form.
             EXPECT(!table->lineColor().isValid());
             EXPECT(table->horizontal() == 3 && table->vertical() == 4);
             EXPECT(item->getBrush().color() == QColor(0, 0, 255));
             return QString();
         }},
        {"scale: truncated font, number texts",
         106,
         {{"", "", 0, "FontSize", 11.8}, {"", "", 0, "MinValue", "-50"}, {"", "", 0, "MaxValue", "abc"},
          {"", "", 0, "PrimaryNum", 6}, {"", "", 0, "TextColor", "1+2+3"}},
         [](AbstractItem *item, const Context &) {
             auto *scale = as<Scale>(item);
             // 11.8 is cut to 11. Rounding to the nearest number would give 12.
             EXPECT(scale->fontSize() == 11);
             EXPECT(scale->minValue() == -50.0);
             // The limits are stored as texts. "-50" converts to -50, and "abc" cannot be
             // converted and counts as 0.
             EXPECT(scale->maxValue() == 0.0);
             EXPECT(scale->majorSale() == 6);
             // Compared as the column's own text, so it must reach the scale without a change of
             // form.
             EXPECT(scale->textColor().text() == QLatin1String("1+2+3"));
             return QString();
         }},
        // Buttons and lamps.
        {"bit button: no monitor, trigger from ExecEffect",
         10,
         {{"", "", 0, "IsMonitor", 0}, {"", "", 0, "ExecEffect", 1}, {"", "", 0, "TriggerMode", 0},
          {"", "", 0, "Function", 3}},
         [](AbstractItem *item, const Context &) {
             EXPECT(item->writeVar() && !item->monitorVar());
             // ExecEffect is 1 and TriggerMode is 0, so a result of 1 shows that this button takes
             // its trigger from ExecEffect. The screen button below uses TriggerMode instead.
             EXPECT(item->getTriggerMode() == 1);
             EXPECT(as<BitButton>(item)->function() == 3);
             EXPECT(item->stateCount() >= 2);
             // State 1 is read rather than state 0, to prove that loading went past the first
             // style. Each style must carry the id set by setID().
             EXPECT(styleAt(item, 1).getControlId() == item->getID());
             EXPECT(textAt(item, 1).getControlId() == item->getID());
             return QString();
         }},
        {"bit button: monitor equal to write is one variable",
         10,
         {{"", "", 0, "IsMonitor", 1}, {"", "", 0, "MonitorAddrID", 5}, {"", "", 0, "WriteAddrID", 5}},
         [](AbstractItem *item, const Context &c) {
             // Both columns hold 5, and the two getters must return the very same pointer, not two
             // objects for one address.
             EXPECT(item->monitorVar() && item->monitorVar() == item->writeVar());
             EXPECT(variableIdOf(item->monitorVar(), c.device) == 5);
             return QString();
         }},
        {"bit button: a foreign second style stops the run",
         10,
         {{"ControlStyle", "StyleID", 1, "ControlId", 99999}},
         [](AbstractItem *item, const Context &c) {
             // Offset 1 gives the row after the first style the foreign owner 99999. The loader
             // compares owners row by row, logs the mismatch at state 1 and reads no further.
             EXPECT(c.log->contains(QStringLiteral("ItemOperator::updateItemStyleHelper: The item id is not equal to field value ")));
             // State 0 was loaded before the mismatch and must stay usable.
             EXPECT(styleAt(item, 0).getControlId() == item->getID());
             return QString();
         }},
        {"word button: delay in tenths, limits as texts",
         11,
         {{"", "", 0, "DelayTime", 5}, {"", "", 0, "Maximum", "99.5"}, {"", "", 0, "Minimum", "x"},
          {"", "", 0, "Digits", 6}},
         [](AbstractItem *item, const Context &c) {
             auto *button = as<WordButton>(item);
             // The column counts tenths of a second and the item milliseconds: 5 becomes 500.
             EXPECT(button->delayTime() == 500);
             // Minimum "x" is no number, so the setter must report it, while updateVo() still
             // returns true.
             EXPECT(c.log->contains(QStringLiteral("WordButton::setMinum")));
             EXPECT(item->writeVar() && !item->monitorVar());
             return QString();
         }},
        {"screen button: page from 1, trigger from 1, user level mode 2",
         12,
         {{"", "", 0, "ScreenIndexInProject", 1}, {"", "", 0, "TriggerMode", 2}, {"", "", 0, "IsSwitchUserLevel", 1},
          {"", "", 0, "UserLevelSwitchMode", 2}, {"", "", 0, "NewPermittedUserIndex", 3},
          {"", "", 0, "IsRequestLogin", 1}},
         [](AbstractItem *item, const Context &) {
             auto *button = as<ScreenButton>(item);
             // The project counts screens from 1 and the item from 0, so index 1 is page 0.
             EXPECT(button->pageIndex() == 0);
             // TriggerMode is shifted down by one for this button: 2 becomes 1 here, and 1 becomes
             // 0 in the next case.
             EXPECT(item->getTriggerMode() == 1);
             // In mode 2 the level comes from NewPermittedUserIndex. The two cases below cover the
             // fixed values -1 and -2 that stand for the other choices.
             EXPECT(button->userLevel() == 3);
             EXPECT(button->isRequestLogin());
             return QString();
         }},
        {"screen button: mode 1 gives -1",
         12,
         {{"", "", 0, "IsSwitchUserLevel", 1}, {"", "", 0, "UserLevelSwitchMode", 1}, {"", "", 0, "TriggerMode", 1}},
         [](AbstractItem *item, const Context &) {
             EXPECT(as<ScreenButton>(item)->userLevel() == -1);
             EXPECT(item->getTriggerMode() == 0);
             return QString();
         }},
        {"screen button: no switch keeps -2",
         12,
         {{"", "", 0, "IsSwitchUserLevel", 0}, {"", "", 0, "UserLevelSwitchMode", 2}},
         [](AbstractItem *item, const Context &) {
             // With IsSwitchUserLevel 0 the mode is ignored, although mode 2 would otherwise take
             // a level from the row.
             EXPECT(as<ScreenButton>(item)->userLevel() == -2);
             return QString();
         }},
        {"function button: language text, users only when specific",
         13,
         {{"", "", 0, "Language", "2"}, {"", "", 0, "SpecificUser", 0}, {"", "", 0, "UserNames", "1+0"}},
         [](AbstractItem *item, const Context &) {
             EXPECT(as<FunctionButton>(item)->language() == 2);
             // SpecificUser 0 means that the names in the row are dropped; with 1, as in the next
             // case, they are passed on unchanged.
             EXPECT(as<FunctionButton>(item)->userNames().isEmpty());
             return QString();
         }},
        {"function button: specific users",
         13,
         {{"", "", 0, "Language", "zz"}, {"", "", 0, "SpecificUser", 1}, {"", "", 0, "UserNames", "1+0"}},
         [](AbstractItem *item, const Context &) {
             // "zz" is not a number, so the language falls back to index 0.
             EXPECT(as<FunctionButton>(item)->language() == 0);
             EXPECT(as<FunctionButton>(item)->userNames() == QLatin1String("1+0"));
             return QString();
         }},
        {"bit lamp: no word bit, no bit index warning",
         14,
         {{"", "", 0, "IsWordBit", 0}, {"", "", 0, "BitIndex", 40}},
         [](AbstractItem *item, const Context &c) {
             // The index 40 would be refused by the setter, so a silent log proves that it is not
             // called while IsWordBit is 0.
             EXPECT(!c.log->contains(QStringLiteral("BitLamp::setWordBitIndex")));
             EXPECT(item->monitorVar());
             return QString();
         }},
        {"bit lamp: word bit 40 refused",
         14,
         {{"", "", 0, "IsWordBit", 1}, {"", "", 0, "BitIndex", 40}},
         [](AbstractItem *, const Context &c) {
             EXPECT(c.log->contains(QStringLiteral("BitLamp::setWordBitIndex: Invalid value")));
             return QString();
         }},
        {"multi-state lamp: value map, no runs for count 0",
         15,
         {{"", "", 0, "StatusMapValue", "5+10+15"}, {"", "", 0, "StatusCount", 0}},
         [](AbstractItem *item, const Context &) {
             // The variable is fetched independently of the states, so it is present even when
             // there are none.
             EXPECT(item->monitorVar());
             EXPECT(item->stateCount() == 0);
             return QString();
         }},
        {"multi-state lamp: a huge count reads no run",
         15,
         {{"", "", 0, "StatusCount", 2000000000}},
         [](AbstractItem *item, const Context &c) {
             // The count is tested before the states are read. Without that limit the loader would
             // try to go through two thousand million runs.
             EXPECT(c.log->contains(QStringLiteral("The state count is beyond")));
             EXPECT(item->stateCount() == 0);
             return QString();
         }},
        {"multi-state button: both variables, count",
         16,
         {{"", "", 0, "MonitorAddrID", 3}, {"", "", 0, "WriteAddrID", 4}, {"", "", 0, "IsMonitorSameAsWrite", 1}},
         [](AbstractItem *item, const Context &c) {
             // The two ids decide: 3 and 4 give two separate variables even though
             // IsMonitorSameAsWrite is 1.
             EXPECT(variableIdOf(item->monitorVar(), c.device) == 3);
             EXPECT(variableIdOf(item->writeVar(), c.device) == 4);
             EXPECT(item->property("AdvanceVO").value<QObject *>());
             return QString();
         }},
        // Value fields.
        {"number display: alignment, font rounded down, value",
         17,
         {{"", "", 0, "TextAlginment", 2}, {"", "", 0, "FontSize", 15.7}, {"", "", 0, "Font", "Serif"},
          {"", "", 0, "RangeDisplayID", 0}, {"", "", 0, "ScaleTransformID", 0}},
         [](AbstractItem *item, const Context &) {
             const TextVO text = item->getText();
             EXPECT(text.getFont().pixelSize() == 15);
             EXPECT(text.getFont().family() == QLatin1String("Serif"));
             // TextAlginment 2 is centred. The ASCII case uses 3 for right and the date case 1 for
             // left, both centred vertically.
             EXPECT(text.getAlignment() == Qt::AlignCenter);
             return QString();
         }},
        {"number display: a scale row that is missing ends with false",
         17,
         {{"", "", 0, "ScaleTransformID", 777}},
         [](AbstractItem *, const Context &c) {
             // An id of 0 means that there is no scale row and is accepted, as in the case above.
             // An id such as 777 that leads to no row ends the update with false.
             EXPECT(c.log->contains(QStringLiteral("ControlNumberDisplayOperator::updateVo scalPo is null")));
             return QString();
         },
         false},
        {"number display: no variable gives false",
         17,
         {{"", "", 0, "MonitorAddrID", 0}},
         [](AbstractItem *item, const Context &c) {
             // Address id 0 names no variable. For this display that is a failure, so the case
             // expects false.
             EXPECT(!item->monitorVar());
             EXPECT(c.log->contains(QStringLiteral("ItemOperator::getVariable: var is null ")));
             return QString();
         },
         false},
        {"number input: fixed bounds from the range row",
         18,
         {{"", "", 0, "CheckRangeValueID", 1}, {"", "", 0, "IsCheckRange", 0}, {"", "", 0, "IsPassWord", 1},
          {"RangeValue", "CheckRangeValueID", 0, "LowerBound", "-5"},
          {"RangeValue", "CheckRangeValueID", 0, "UperBound", "55"}},
         [](AbstractItem *item, const Context &) {
             auto *input = as<NumberInput>(item);
             // The first edit points CheckRangeValueID at row 1, so the two RangeValue edits land
             // in that row. The bounds stay texts and are taken over even though IsCheckRange is
             // 0.
             EXPECT(input->lowerBound() == QLatin1String("-5"));
             EXPECT(input->upperBound() == QLatin1String("55"));
             EXPECT(input->isPassword());
             EXPECT(item->writeVar());
             return QString();
         }},
        {"number input: a missing scale row after the range",
         18,
         {{"", "", 0, "ScaleTransformID", 4242}, {"", "", 0, "IsPassWord", 1}},
         [](AbstractItem *item, const Context &c) {
             EXPECT(c.log->contains(QStringLiteral("ControlNumberInputOperator::updateVo scalPo is null")));
             // The flag is set although updateVo() returns false: a stopped update keeps what it
             // has already written and does not roll the item back.
             EXPECT(as<NumberInput>(item)->isPassword());
             return QString();
         },
         false},
        {"ascii display: flags",
         19,
         {{"", "", 0, "IsPassword", 1}, {"", "", 0, "IsUnicode", 1}, {"", "", 0, "TextAlginment", 3}},
         [](AbstractItem *item, const Context &) {
             EXPECT(as<ASCIIDisplay>(item)->isPassword());
             EXPECT(item->getText().getAlignment() == (Qt::AlignRight | Qt::AlignVCenter));
             return QString();
         }},
        {"ascii input: both variables",
         20,
         {{"", "", 0, "IsLittleEndianInput", 1}},
         [](AbstractItem *item, const Context &) {
             EXPECT(item->monitorVar() && item->writeVar());
             return QString();
         }},
        {"time display: format and no visibility row",
         22,
         {{"", "", 0, "FormatIndex", 0}, {"", "", 0, "Fontsize", 20.2}},
         [](AbstractItem *item, const Context &) {
             EXPECT(item->getText().getFont().pixelSize() == 20);
             // This display gets no ShowVO, unlike the bit button, where showAndAdvanceReplaced()
             // requires one.
             EXPECT(!item->property("ShowVO").isValid());
             return QString();
         }},
        {"date display: a transparent start-value text",
         23,
         {{"", "", 0, "TextAlginment", 1}, {"", "", 0, "Fontsize", 12}},
         [](AbstractItem *item, const Context &) {
             // Expected colour is black with alpha 0, so the text is present but cannot be seen.
             EXPECT(item->getText().getColor() == QColor(0, 0, 0, 0));
             EXPECT(item->getText().getAlignment() == (Qt::AlignLeft | Qt::AlignVCenter));
             return QString();
         }},
        {"week display: seven styles and texts",
         24,
         {},
         [](AbstractItem *item, const Context &) {
             // The number is fixed at one state for each day. The case makes no edits, and index 6
             // below is the last of the seven.
             EXPECT(item->stateCount() == 7);
             EXPECT(textAt(item, 6).getControlId() == item->getID());
             return QString();
         }},
        // Bar graph and pictures.
        {"bar graph: bounds, pole at the minimum",
         21,
         {{"", "", 0, "IsBipolarBar", 0}, {"RangeValue", "RangeValueID", 0, "LowerBound", "0"},
          {"RangeValue", "RangeValueID", 0, "UperBound", "100"}, {"", "", 0, "BackgroundColor", "255+255+255"},
          {"", "", 0, "Pattern", 0}, {"", "", 0, "FrameColor", "255+0+0"}},
         [](AbstractItem *item, const Context &) {
             auto *bar = as<BarGraphic>(item);
             EXPECT(bar->getMinValue() == 0.0 && bar->getMaxValue() == 100.0);
             // Without IsBipolarBar the pole equals the lower bound, here 0. The next case sets
             // the flag, and the pole then comes from ThresholdValue.
             EXPECT(bar->getPoleValue() == 0.0);
             EXPECT(item->getBackGroundBrush().color() == QColor(255, 255, 255));
             // The FrameColor of the row must not reach the pen.
             EXPECT(item->getPen().color() != QColor(255, 0, 0));
             return QString();
         }},
        {"bar graph: bipolar pole",
         21,
         {{"", "", 0, "IsBipolarBar", 1}, {"", "", 0, "ThresholdValue", 50.0}},
         [](AbstractItem *item, const Context &) {
             EXPECT(as<BarGraphic>(item)->getPoleValue() == 50.0);
             return QString();
         }},
        {"gif display: a file in the project folder, any letter case",
         101,
         {{"", "", 0, "FileName", "ANIM\\Run.GIF"}, {"", "", 0, "BitCtrlID", 0}},
         [](AbstractItem *item, const Context &c) {
             // The backslash is read as a separator, and the name is matched to the real file
             // without regard to case, so the result has the spelling on disk. initTestCase() must
             // have created anim/run.gif.
             EXPECT(as<GIFDisplay>(item)->gifPath() == QDir(c.folder).filePath(QStringLiteral("anim/run.gif")));
             return QString();
         }},
        {"gif display: a path out of the folder is refused",
         101,
         {{"", "", 0, "FileName", "../outside.gif"}},
         [](AbstractItem *item, const Context &c) {
             // Two dots would leave the project folder, so the path stays empty and a message is
             // logged, but updateVo() still returns true.
             EXPECT(as<GIFDisplay>(item)->gifPath().isEmpty());
             EXPECT(c.log->contains(QStringLiteral("ControlGIFDisplayOperator::updateVo:")));
             return QString();
         }},
        {"gif display: an absolute path is refused",
         101,
         {{"", "", 0, "FileName", "/etc/passwd"}},
         [](AbstractItem *item, const Context &) {
             EXPECT(as<GIFDisplay>(item)->gifPath().isEmpty());
             return QString();
         }},
        {"static picture: the path inside the project folder",
         100,
         {{"Picture", "PictureID", 0, "Path", "/pic/p0.png"}},
         [](AbstractItem *item, const Context &c) {
             // For pictures a leading slash means the project folder. The GIF operator refuses
             // such a name as absolute.
             EXPECT(pictureAt(item, 0).getPath() == QDir(c.folder).filePath(QStringLiteral("pic/p0.png")));
             return QString();
         }},
        {"static picture: a missing file gets the empty path",
         100,
         {{"Picture", "PictureID", 0, "Path", "pic/none.png"}},
         [](AbstractItem *item, const Context &c) {
             // A name without a file behind it is not passed on: the picture keeps an empty path
             // and the log names the problem.
             EXPECT(pictureAt(item, 0).getPath().isEmpty());
             EXPECT(c.log->contains(QStringLiteral("--picPath: ")));
             return QString();
         }},
        {"picture display: count 0 reads no picture",
         26,
         {{"", "", 0, "StatusCount", 0}, {"", "", 0, "AutoSwitchPeriod", 3}},
         [](AbstractItem *item, const Context &) {
             EXPECT(item->stateCount() == 0);
             EXPECT(item->monitorVar());
             return QString();
         }},
    };
    return list;
}

} // namespace

// The slots run in the order of their declaration and share one project on disk, so a slot that
// edits the database affects those after it until the builder's file is written again and
// reopened.
class tst_ControlOperators : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void itemPoMapAndFactory_data();
    void itemPoMapAndFactory();
    void frame();
    void operators_data();
    void operators();
    void showAndAdvanceReplaced();
    void advanceRules();
    void pointsPaddedAndBounded();
    void textsInALanguage();

private:
    // Serial number of the test device. The helpers find the folder, the database and the open
    // project by it.
    QString m_sn;
    ProjectVO *m_device = nullptr;
    // Passed to reopen() and lowered by one at each call, so no two calls get the same value.
    int m_stamp = 90;
};

void tst_ControlOperators::initTestCase()
{
    ProjectTest::setUp(QStringLiteral("operators-tester"));
    // The process id keeps two runs at the same time from using one project folder.
    m_sn = QStringLiteral("OP%1").arg(QCoreApplication::applicationPid());
    // operators() and pointsPaddedAndBounded() write the file again with the same Size values.
    // Change them together, or later tests get another project.
    m_device = ProjectTest::openDevice(m_sn, projectdb::Size{1, 31, 2, 20, 3, 2}, DeviceObjectManager::UpdateAddress);
    QVERIFY(m_device);
    // Files the pictures and the animation name.
    const QDir folder(ProjectTest::projectFolder(m_sn));
    QVERIFY(folder.mkpath(QStringLiteral("pic")) && folder.mkpath(QStringLiteral("anim")));
    // The checks compare only paths, so the content of these images does not matter as long as the
    // files exist.
    for (const QString &name : {QStringLiteral("pic/p0.png"), QStringLiteral("pic/p1.png"), QStringLiteral("pic/p2.png")}) {
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(folder.filePath(name)));
    }
    // The smallest GIF: one 1 x 1 frame.
    const QByteArray gif = QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");
    QFile file(folder.filePath(QStringLiteral("anim/run.gif")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(gif) == gif.size());
    // Closed at once, so the bytes are on disk before an operator looks for the file.
    file.close();
}

void tst_ControlOperators::itemPoMapAndFactory_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("table");
    for (int type : projectdb::controlTypes())
        QTest::addRow("%d", type) << type << projectdb::controlTable(type);
    // Types without a table or an operator. 65557 is 0x10015, which lies among the ids of the
    // figures.
    QTest::addRow("25") << 25 << QString();
    QTest::addRow("0") << 0 << QString();
    QTest::addRow("65557") << 65557 << QString();
}

void tst_ControlOperators::itemPoMapAndFactory()
{
    QFETCH(int, type);
    QFETCH(QString, table);
    QCOMPARE(ItemPoMap::instance()->getPoName(type), table);
    // QCOMPARE treats a null and an empty QString as equal, so the line above cannot tell them
    // apart. An unknown type must give a null string.
    QCOMPARE(ItemPoMap::instance()->getPoName(type).isNull(), table.isEmpty());
    std::unique_ptr<ItemOperator> first(ItemOperatorFactory().create(type));
    std::unique_ptr<ItemOperator> second(ItemOperatorFactory().create(type));
    QCOMPARE(bool(first), !table.isEmpty());
    if (!first)
        return;
    // Compared only after the return for unknown types, where both pointers are null and therefore
    // equal. Every create() must give a new operator, which the caller owns.
    QVERIFY(first != second);
    QCOMPARE(first->poName(), table);
    // The name is the type in decimal: 0x1000F gives "65551".
    QCOMPARE(first->voName(), QString::number(type));
    std::unique_ptr<QObject> item(first->createVo(12345));
    QVERIFY(item);
    std::unique_ptr<AbstractItem> expected(ItemFactory::instance()->create(type, nullptr, nullptr));
    // Compares the exact class names with an item from the item factory, so a base class or a
    // sibling would not pass.
    QCOMPARE(item->metaObject()->className(), expected->metaObject()->className());
    // The item belongs to no scene, so the unique_ptr is its only owner.
    QVERIFY(!static_cast<AbstractItem *>(item.get())->scene());
}

// Tests the refusals at the start of updateVo(): a null item, an id without a row, and an item of
// the wrong class. In each case it must return false and log under the name of the operator.
void tst_ControlOperators::frame()
{
    TestSupport::LogCapture log;
    ControlArcOperator arc;
    QVERIFY(!arc.updateVo(nullptr, 5));
    QVERIFY(log.contains(QStringLiteral("ControlArcOperator::updateVo: the value object pointer is null")));

    ControlRectOperator rect;
    std::unique_ptr<AbstractItem> item(static_cast<AbstractItem *>(rect.createVo(0)));
    // Gives the item known points, and the pen is saved next, so that the failed call below can be
    // shown to change neither.
    item->setKeyPoints({QPointF(0, 0), QPointF(30, 20)});
    const QPen pen = item->getPen();
    QVERIFY(!rect.updateVo(item.get(), 987654));
    QVERIFY(log.contains(QStringLiteral("ControlRectOperator::updateVo: the persist object id is invalid ")));
    QCOMPARE(item->getKeyPoints(), points({{0, 0}, {30, 20}}));
    QCOMPARE(item->getPen(), pen);

    // An item of another class is refused, not cast.
    SceneControlPO *ellipse = ProjectTest::firstControl(m_sn, 0x10010);
    QVERIFY(ellipse);
    ControlEllipseOperator ellipseOperator;
    log.clear();
    // The id belongs to a real ellipse row, so only the class of the item, which is a rectangle,
    // can cause the refusal.
    QVERIFY(!ellipseOperator.updateVo(item.get(), ellipse->getProperty()));
    QVERIFY(log.contains(QStringLiteral("ControlEllipseOperator::updateVo: The item is not a")));
}

void tst_ControlOperators::operators_data()
{
    // Only the position travels through the test data, so Case, which holds a std::function, needs
    // no registration as a meta type.
    QTest::addColumn<int>("index");
    for (int i = 0; i < cases().size(); ++i)
        QTest::newRow(cases().at(i).name) << i;
}

// Runs one case: edit the file, reopen the project so that the edits are loaded, let a fresh
// operator fill a fresh item, then compare. The builder's file is written again at the end.
void tst_ControlOperators::operators()
{
    QFETCH(int, index);
    const Case &c = cases().at(index);
    const QString path = ProjectTest::databasePath(m_sn);
    SceneControlPO *control = ProjectTest::firstControl(m_sn, c.type);
    QVERIFY2(control, "the builder's project has every type");
    // Two different keys: this id marks the styles and texts that belong to the control, while the
    // property below is the key of its row in the table of its type. Both are copied, so control
    // is not needed after the project is reopened.
    const int controlId = control->getId();
    const int property = control->getProperty();
    const QString table = projectdb::controlTable(c.type);

    for (const Edit &edit : c.edits) {
        QString rowTable = table;
        int id = property;
        if (!edit.link.isEmpty()) {
            // Table and column names cannot be bound as parameters, so they are put into the text
            // in quotes. The key is bound.
            const QList<QVariantList> rows = projectdb::select(
                path, QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE \"%3\" = ?").arg(edit.link, table, projectdb::keyColumn(table)),
                {property});
            QVERIFY(!rows.isEmpty());
            rowTable = edit.table;
            // If StyleID held 40, offset 1 would edit row 41.
            id = rows.first().first().toInt() + edit.offset;
        }
        QVERIFY2(projectdb::setValue(path, rowTable, id, edit.column, edit.value), qPrintable(edit.column));
    }
    // The edits so far exist only in the file; the operator would not see them without this.
    QVERIFY(ProjectTest::reopen(m_sn, DeviceObjectManager::UpdateAddress, m_stamp--));
    POManager::instance(m_sn);

    std::unique_ptr<ItemOperator> op(ItemOperatorFactory().create(c.type));
    std::unique_ptr<AbstractItem> item(static_cast<AbstractItem *>(op->createVo(property)));
    QVERIFY(item);
    // Must come before updateVo(), which compares the owner of each style with the item's id.
    item->setID(controlId);
    // The rectangle operators move existing key points inward, so the points have to be there
    // before the update.
    item->setKeyPoints({QPointF(0, 0), QPointF(c.size.width(), c.size.height())});
    TestSupport::LogCapture log;
    const bool result = op->updateVo(item.get(), property);
    // Runs before the result is compared, so a failure is reported with its condition and the
    // captured log rather than as a bare true or false.
    const QString failure = c.check(item.get(), Context{m_device, &log, ProjectTest::projectFolder(m_sn)});
    QVERIFY2(failure.isEmpty(), qPrintable(failure + QStringLiteral("\n") + log.lines().join(QLatin1Char('\n'))));
    QCOMPARE(result, c.result);

    // Each case starts from the builder's file again.
    QVERIFY(projectdb::write(path, 7, projectdb::Size{1, 31, 2, 20, 3, 2}));
}

// Updates the same item twice. The second run must replace the helper objects of the first, not
// add another pair.
void tst_ControlOperators::showAndAdvanceReplaced()
{
    QVERIFY(ProjectTest::reopen(m_sn, DeviceObjectManager::UpdateAddress, m_stamp--));
    SceneControlPO *control = ProjectTest::firstControl(m_sn, 10);
    QVERIFY(control);
    const int controlId = control->getId(), property = control->getProperty();
    ControlBitButtonOperator op;
    std::unique_ptr<AbstractItem> item(static_cast<AbstractItem *>(op.createVo(0)));
    item->setID(controlId);
    QVERIFY(op.updateVo(item.get(), property));
    // QPointer turns null when its object is deleted, which makes the end of the old objects
    // visible.
    QPointer<QObject> firstShow = item->property("ShowVO").value<QObject *>();
    QPointer<QObject> firstAdvance = item->property("AdvanceVO").value<QObject *>();
    QVERIFY(firstShow && firstAdvance);
    QVERIFY(op.updateVo(item.get(), property));
    // Keeps the event loop running while it waits, so objects released by a deferred delete have
    // time to go.
    QTRY_VERIFY(!firstShow && !firstAdvance);
    // Counts the children too: an old object that was dropped from the property but still lives
    // under the item would show up here.
    QCOMPARE(item->findChildren<ShowVO *>().size(), 1);
    QCOMPARE(item->findChildren<AdvanceVO *>().size(), 1);
}

// Changes one Advance row again and again and checks how press time and hot key are derived from
// it, then the null guards of the static helpers.
void tst_ControlOperators::advanceRules()
{
    const QString path = ProjectTest::databasePath(m_sn);
    SceneControlPO *control = ProjectTest::firstControl(m_sn, 10);
    QVERIFY(control);
    const int controlId = control->getId(), property = control->getProperty();
    const QList<QVariantList> rows = projectdb::select(
        path, QStringLiteral("SELECT AdvancedID FROM ControlBitButton WHERE ID = ?"), {property});
    QVERIFY(!rows.isEmpty());
    const int advance = rows.first().first().toInt();

    struct Row
    {
        // In seconds, as stored. The item holds milliseconds, so 2 must arrive as 2000.
        int pressTime;
        bool useHotkey;
        QString hotKey;
        int expectedKey;
        bool illegal;
    };
    // A hot key is one character, kept as a signed byte: "A" is 65, and U+00E9 is 233, which
    // becomes 233 - 256 = -23. U+4E2D does not fit in Latin-1 and gives 0 without a message. Two
    // characters or none are illegal, and with UseHotkey off the text is not examined.
    const QList<Row> table = {{2, true, QStringLiteral("A"), 65, false},
                              {0, true, QString(QChar(0xE9)), -23, false},
                              {1, true, QString(QChar(0x4E2D)), 0, false},
                              {0, true, QStringLiteral("AB"), 0, true},
                              {0, true, QString(), 0, true},
                              {0, false, QStringLiteral("A"), 0, false}};
    for (const Row &r : table) {
        QVERIFY(projectdb::setValue(path, QStringLiteral("Advance"), advance, QStringLiteral("PressTime"), r.pressTime));
        QVERIFY(projectdb::setValue(path, QStringLiteral("Advance"), advance, QStringLiteral("UseHotkey"), r.useHotkey));
        QVERIFY(projectdb::setValue(path, QStringLiteral("Advance"), advance, QStringLiteral("HotKey"), r.hotKey));
        QVERIFY(ProjectTest::reopen(m_sn, DeviceObjectManager::UpdateAddress, m_stamp--));
        ControlBitButtonOperator op;
        std::unique_ptr<AbstractItem> item(static_cast<AbstractItem *>(op.createVo(0)));
        item->setID(controlId);
        // Created anew for each row, so the message of an illegal key cannot count for the next
        // one.
        TestSupport::LogCapture log;
        QVERIFY(op.updateVo(item.get(), property));
        QCOMPARE(item->pressTime(), r.pressTime * 1000);
        QCOMPARE(item->hotKey(), r.expectedKey);
        QCOMPARE(log.contains(QStringLiteral("ItemOperator::updateAdvanced: The hotKey is illegal")), r.illegal);
    }
    // Null items and missing rows.
    TestSupport::LogCapture log;
    // The helpers can be called without an operator, so each has to guard against a null item
    // itself, before it looks at the id.
    QVERIFY(!ItemOperator::updateAdvanced(nullptr, 1));
    QVERIFY(!ItemOperator::updateShow(nullptr, 1));
    QVERIFY(!ItemOperator::getVariable(nullptr, 1));
    QVERIFY(log.contains(QStringLiteral("ItemOperator::updateAdvanced: item is null")));
    QVERIFY(log.contains(QStringLiteral("ItemOperator::getVariable: item is null")));
}

// Shows how Point rows become key points: Order decides the place, gaps are filled, and orders out
// of range are skipped.
void tst_ControlOperators::pointsPaddedAndBounded()
{
    const QString path = ProjectTest::databasePath(m_sn);
    SceneControlPO *control = ProjectTest::firstControl(m_sn, 0x10012);
    QVERIFY(control);
    const int controlId = control->getId(), property = control->getProperty();
    // Removes the builder's points, so the result depends only on the rows inserted below.
    QVERIFY(projectdb::exec(path, QStringLiteral("DELETE FROM Point WHERE ItemId = ?"), {controlId}));
    const QList<QVariantList> points = {
        {controlId, "10", "5", 1}, {controlId, "20", "x", 2}, {controlId, "40", "20", 4},
        {controlId, "1", "1", 0}, {controlId, "1", "1", 2000000000}};
    // Counted up for each insert, so every row has its own key.
    int id = 900000;
    for (const QVariantList &p : points)
        QVERIFY(projectdb::insert(path, QStringLiteral("Point"),
                                  {{"Id", id++}, {"ItemId", p.at(0)}, {"PosX", p.at(1)}, {"PosY", p.at(2)}, {"Order", p.at(3)}}));
    QVERIFY(ProjectTest::reopen(m_sn, DeviceObjectManager::UpdateAddress, m_stamp--));
    ControlPolygonOperator op;
    std::unique_ptr<AbstractItem> item(static_cast<AbstractItem *>(op.createVo(0)));
    item->setID(controlId);
    // Away from the origin, so that the reset to (0, 0) can be seen after the update.
    item->setPos(30, 40);
    TestSupport::LogCapture log;
    QVERIFY(op.updateVo(item.get(), property));
    // Order counts from 1, so order 4 is the fourth point. Order 3 has no row and is filled with
    // (0, 0), and the text "x" reads as 0, which gives (20, 0). Orders 0 and 2000000000 are left
    // out and do not stretch the list.
    QCOMPARE(item->getKeyPoints(), QList<QPointF>({QPointF(10, 5), QPointF(20, 0), QPointF(0, 0), QPointF(40, 20)}));
    QCOMPARE(item->pos(), QPointF(0, 0));
    QVERIFY(log.contains(QStringLiteral("ItemOperator::updatePoints: The point order is out of range")));

    // No rows: key points and position stay.
    QVERIFY(projectdb::exec(path, QStringLiteral("DELETE FROM Point WHERE ItemId = ?"), {controlId}));
    QVERIFY(ProjectTest::reopen(m_sn, DeviceObjectManager::UpdateAddress, m_stamp--));
    item->setPos(30, 40);
    item->setKeyPoints({QPointF(1, 1), QPointF(2, 2)});
    log.clear();
    // Having no rows is not an error: the call returns true and logs a message. The reset of the
    // position happens only when there are points.
    QVERIFY(ItemOperator::updatePoints(item.get()));
    QVERIFY(log.contains(QStringLiteral("ItemOperator::updatePoints: No valid point exist in table")));
    QCOMPARE(item->pos(), QPointF(30, 40));
    QCOMPARE(item->getKeyPoints(), QList<QPointF>({QPointF(1, 1), QPointF(2, 2)}));
    QVERIFY(projectdb::write(path, 7, projectdb::Size{1, 31, 2, 20, 3, 2}));
    // Loads the restored file as well, because textsInALanguage() does not reopen the project
    // itself.
    QVERIFY(ProjectTest::reopen(m_sn, DeviceObjectManager::UpdateAddress, m_stamp--));
}

// The builder ends each text with its language index, so the suffix shows which language was
// loaded. updateVo() is expected to load index 0, and updateText() then swaps the texts of the
// filled item.
void tst_ControlOperators::textsInALanguage()
{
    SceneControlPO *control = ProjectTest::firstControl(m_sn, 10);
    QVERIFY(control);
    const int controlId = control->getId(), property = control->getProperty();
    ControlBitButtonOperator op;
    std::unique_ptr<AbstractItem> item(static_cast<AbstractItem *>(op.createVo(0)));
    item->setID(controlId);
    QVERIFY(op.updateVo(item.get(), property));
    const QString first = textAt(item.get(), 0).getText();
    QVERIFY(first.endsWith(QLatin1String("-0")));
    QVERIFY(ItemOperator::updateText(item.get(), 1));
    QVERIFY(textAt(item.get(), 0).getText().endsWith(QLatin1String("-1")));
    // State 1 is checked too, because the change of language has to reach each state and not just
    // the first.
    QVERIFY(textAt(item.get(), 1).getText().endsWith(QLatin1String("-1")));
    // An item without Text rows: nothing assigned, true.
    std::unique_ptr<AbstractItem> lone(static_cast<AbstractItem *>(op.createVo(0)));
    lone->setID(123456);
    QVERIFY(ItemOperator::updateText(lone.get(), 1));
    // No texts were found for id 123456, so no state may have been created on the way.
    QCOMPARE(lone->stateCount(), 0);
}

// Creates a QApplication, which graphics items and fonts need; a main function without a GUI would
// not do.
QTEST_MAIN(tst_ControlOperators)
#include "tst_controloperators.moc"
