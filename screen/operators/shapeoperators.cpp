// The figure, static text, table and scale operators.

#include "screen/operators/controloperators.h"

#include "project/operators/appearanceoperators.h"
#include "project/view/appearancevos.h"
#include "screen/operators/controloperator_p.h"
#include "screen/operators/conversions.h"
#include "screen/passiveitems.h"
#include "screen/shapeitems.h"

#include <QColor>
#include <QPen>

namespace {

// Common body of the four line operators. It is a template because it needs only getLineId and
// getShow from the row, whatever its class. It reports true whatever the steps did.
template <typename Item, typename Row>
bool lineSteps(Item *item, Row *row)
{
    // Both values are read before the first update call, so the row is not needed once the item is
    // being changed. Several operators below keep the same order.
    const int lineId = row->getLineId();
    const int show = row->getShow();
    ItemOperator::updateLinePro(item, lineId);
    ItemOperator::updateShow(item, show);
    ItemOperator::updatePoints(item);
    return true;
}

} // namespace

ControlLineOperator::~ControlLineOperator() = default;
bool ControlLineOperator::updateVo(QObject *vo, int poId)
{
    // CONTROL_FRAME provides the item and row used after it, here and in the other operators; its
    // arguments choose their kinds.
    CONTROL_FRAME(Line, Line)
    return lineSteps(item, row);
}

ControlFoldlineOperator::~ControlFoldlineOperator() = default;
bool ControlFoldlineOperator::updateVo(QObject *vo, int poId)
{
    // Differs from the plain line only in the kinds named here, so a change to the steps belongs
    // in lineSteps.
    CONTROL_FRAME(Foldline, Foldline)
    return lineSteps(item, row);
}

ControlLineCircleOperator::~ControlLineCircleOperator() = default;
bool ControlLineCircleOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(LineCircle, LineCircle)
    return lineSteps(item, row);
}

ControlFreeLineOperator::~ControlFreeLineOperator() = default;
bool ControlFreeLineOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(FreeLine, FreeLine)
    return lineSteps(item, row);
}

ControlRectOperator::~ControlRectOperator() = default;
// The pen width adjustment comes last, once updateShapePro has run. SceneControlOperator::updateVo
// sets the key points anew before each fill, so the adjustment starts from the row's rectangle and
// does not add up over repeated fills.
bool ControlRectOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(Rect, Rect)
    const int show = row->getShow();
    updateShapePro(item, row->getShapeId());
    updateShow(item, show);
    adjustShapeKeyByPenWidth(item);
    return true;
}

ControlRoundRectOperator::~ControlRoundRectOperator() = default;
// Takes the same steps in the same order as the plain rectangle; keep the two alike.
bool ControlRoundRectOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(RoundRect, RoundRect)
    const int show = row->getShow();
    updateShapePro(item, row->getShapeId());
    updateShow(item, show);
    adjustShapeKeyByPenWidth(item);
    return true;
}

ControlEllipseOperator::~ControlEllipseOperator() = default;
// Unlike the rectangles, it makes no pen width adjustment, so the call that does this is not
// simply forgotten when comparing them: the key points stay as the steps here leave them.
bool ControlEllipseOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(Ellipse, Ellipse)
    const int show = row->getShow();
    updateShapePro(item, row->getShapeId());
    updateShow(item, show);
    return true;
}

ControlPolygonOperator::~ControlPolygonOperator() = default;
// Points are brought up to date before shape and visibility are applied; both ids are read before
// that.
bool ControlPolygonOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(Polygon, Polygon)
    const int shapeId = row->getShapeId();
    const int show = row->getShow();
    updatePoints(item);
    updateShapePro(item, shapeId);
    updateShow(item, show);
    return true;
}

ControlArcOperator::~ControlArcOperator() = default;
// The angles are handed on as stored, without conversion. They are read first and set last, after
// the shape values.
bool ControlArcOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(Arc, Arc)
    const int shapeId = row->getShapeId();
    const double start = row->getStartAngle();
    const double span = row->getSpanAngle();
    updateShow(item, row->getShow());
    updateShapePro(item, shapeId);
    item->setStartAngle(start);
    item->setSpanAngle(span);
    return true;
}

ControlRegularPolygonOperator::~ControlRegularPolygonOperator() = default;
// Has no shape row to refer to: brush, colors and pen come from columns of the control's own row.
// The style is completed in a local object and given to the item in one go.
bool ControlRegularPolygonOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(RegularPolygon, RegularPolygon)
    const int alpha = row->getAlpha();
    ControlStyleVO style;
    // One alpha value is applied to both the background and the foreground color.
    ControlStyleOperator::updateBrush(&style, row->getStyle(), Conversions::withAlpha(row->getBcgColor().text(), alpha),
                                      Conversions::withAlpha(row->getFhdColor().text(), alpha),
                                      QStringLiteral("0+0+0+0"));
    QPen pen;
    pen.setColor(colorFromText(row->getLineColor().text()));
    pen.setWidth(row->getLineWidth());
    // The stored number is used directly as Qt::PenStyle, where 0 is no pen, 1 solid and 2 dashed.
    // Table counts differently: there 0 is solid.
    pen.setStyle(Qt::PenStyle(row->getLineType()));
    style.setPen(pen);
    // Must follow updateBrush, so that the background brush ends up empty whatever that call has
    // set.
    style.setBackGroundBrush(QBrush(Qt::NoBrush));
    const int edge = row->getEdge();
    // The style carries the pen, so it is set before the key points are adjusted to the pen width.
    item->setStyle(style);
    adjustShapeKeyByPenWidth(item);
    // A negative count becomes 0; cast directly to unsigned, -1 would turn into 4294967295 sides.
    item->setSides(edge < 0 ? 0u : unsigned(edge), QRectF());
    return true;
}

ControlStaticTextOperator::~ControlStaticTextOperator() = default;
// Builds its brush from its own row like the regular polygon, with one alpha for both colors, but
// sets no pen. The text is applied after the style.
bool ControlStaticTextOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(StaticText, StaticText)
    const int alpha = row->getAlpha();
    const int textId = row->getTextId();
    const int show = row->getShow();
    const bool wrap = row->getIfChangeLine();
    ControlStyleVO style;
    ControlStyleOperator::updateBrush(&style, row->getStyle(), Conversions::withAlpha(row->getBcgColor().text(), alpha),
                                      Conversions::withAlpha(row->getFhdColor().text(), alpha),
                                      QStringLiteral("0+0+0+0"));
    item->setStyle(style);
    updateText(item, textId, 1, -1);
    updateShow(item, show);
    item->setAutoWrapWord(wrap);
    return true;
}

ControlTableOperator::~ControlTableOperator() = default;
// Values go to the item unchecked; Table::drawItem limits the row and column counts and the line
// type when it paints.
bool ControlTableOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(Table, Table)
    item->setBrush(QBrush(colorFromText(row->getBcgColor().text()), Qt::SolidPattern));
    item->setHasFrame(row->getHasFrame());
    item->setHorLine(row->getHorLine());
    item->setVerLine(row->getVerLine());
    // These are counts of rows and columns, not of lines: 4 rows give 3 inner lines.
    item->setHorizontal(row->getHorizontal());
    item->setVertical(row->getVertical());
    item->setFrameColor(Conversions::named(row->getFrameColor().text()));
    // An index into the style list in Table::drawItem, not a Qt::PenStyle; a value outside 0 to 4
    // is drawn solid.
    item->setLineType(row->getLineType());
    item->setLineColor(Conversions::named(row->getLineColor().text()));
    return true;
}

ControlScaleOperator::~ControlScaleOperator() = default;
// The start and end points are stored in the same coordinates as the item's position;
// Scale::drawItem subtracts that position when painting.
bool ControlScaleOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(Scale, Scale)
    item->setPointStart(QPointF(row->getScaleStartX(), row->getScaleStartY()));
    item->setPointEnd(QPointF(row->getScaleEndX(), row->getScaleEndY()));
    item->setScalLength(row->getScaleLength());
    item->setDerection(row->getDirection());
    item->setTextDirect(row->getTextDirection());
    item->setIfShowAxis(row->getIfShowAxis());
    // The major count includes both ends of the axis, while the minor count is per gap: 3 major
    // and 4 minor give 3 long and 8 short ticks.
    item->setMajorSale(row->getPrimaryNum());
    item->setMinorSale(row->getSubNum());
    item->setIfShowText(row->getIfShowText());
    item->setMinValue(Conversions::number(row->getMinValue()));
    item->setMaxValue(Conversions::number(row->getMaxValue()));
    item->setFontSize(Conversions::truncated(row->getFontSize()));
    item->setDecimal(row->getDecimal());
    // The colors stay in their Color form here and become QColor only when the scale is painted.
    item->setTextColor(row->getTextColor());
    item->setLineColor(row->getLineColor());
    return true;
}
