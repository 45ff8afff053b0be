// The bar graph and picture operators.

#include "screen/operators/controloperators.h"

#include "project/operators/appearanceoperators.h"
#include "project/operators/tableoperators.h"
#include "project/picturepath.h"
#include "project/view/appearancevos.h"
#include "project/view/rangedisplayvo.h"
#include "project/view/rangevaluevo.h"
#include "screen/operators/controloperator_p.h"
#include "screen/operators/conversions.h"
#include "screen/pictureitems.h"
#include "screen/textitems.h"

#include <QDir>

#include <memory>

ControlBarGraphicOperator::~ControlBarGraphicOperator() = default;
// Fills the bar's brushes, direction, range and pole. A missing range or range display row is only
// logged, and the results of getVariable and updateShow are not used, so the method still returns
// true with those parts unset.
bool ControlBarGraphicOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(BarGraphic, BarGraphic)
    const int monitorId = row->getMonitorAddrID(), showId = row->getShowID();
    const bool bipolar = row->getIsBipolarBar();
    const double threshold = row->getThresholdValue();
    ControlStyleVO style;
    ControlStyleOperator::updateBrush(&style, row->getPattern(), row->getBarBackgroundColor().text(),
                                      row->getBarForegroundColor().text(), QStringLiteral("0+0+0+0"));
    // Follows updateBrush so that the area behind the bar gets the control's own solid background
    // colour, separate from the bar background colour passed to updateBrush.
    style.setBackGroundBrush(QBrush(colorFromText(row->getBackgroundColor().text()), Qt::SolidPattern));
    item->setStyle(style);
    item->setDirection(row->getDirection());

    RangeValueOperator rangeOperator;
    // The unique_ptr holds the object as QObject, so it is freed even when the cast below fails.
    std::unique_ptr<QObject> rangeObject(rangeOperator.createVo(row->getRangeValueID()));
    if (auto *range = qobject_cast<RangeValueVO *>(rangeObject.get())) {
        item->setMaxValue(Conversions::number(range->getUperBound()));
        item->setMinValue(Conversions::number(range->getLowerBound()));
    } else {
        qWarning() << "ControlBarGraphicOperator::updateVo:Failed get range vo";
    }
    RangeDisplayOperator displayOperator;
    std::unique_ptr<QObject> displayObject(displayOperator.createVo(row->getRangeDisplayID()));
    if (auto *display = qobject_cast<RangeDisplayVO *>(displayObject.get()))
        item->setRangeDisplayVO(*display);
    else
        qWarning() << "ControlBarGraphicOperator::updateVo:Failed get rangeDisplay vo";
    // Must come after the range is set, because a bar that is not bipolar takes its minimum as the
    // pole. With a minimum of 10 and a threshold of 50, a bipolar bar starts from 50 and a plain
    // one from 10.
    item->setPoleValue(bipolar ? threshold : item->getMinValue());
    getVariable(item, monitorId);
    updateShow(item, showId);
    return true;
}

ControlGIFDisplayOperator::~ControlGIFDisplayOperator() = default;
// An empty file name gives an empty path without a warning, while a name that cannot be resolved
// is logged and also gives an empty path.
bool ControlGIFDisplayOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(GIFDisplay, GIFDisplay)
    const int showId = row->getShowID(), bitCtrlId = row->getBitCtrlID();
    const QString name = row->getFileName();
    QString file;
    if (!name.isEmpty()) {
        const QString folder = projectFolderOf(POManager::currentKey());
        file = resolvePicturePath(folder, name);
        if (file.isEmpty())
            qWarning() << "ControlGIFDisplayOperator::updateVo:" << QDir(folder).absoluteFilePath(name) << "not exist"
                       << QDir().absoluteFilePath(name) << "not exist";
    }
    item->setGifPath(file);
    updateShow(item, showId);
    // An id of 0 means the row refers to no bit control, so the item's setting is left alone.
    if (bitCtrlId != 0)
        item->setBitCtrl(bitCtrlId);
    return true;
}

ControlStaticPictureOperator::~ControlStaticPictureOperator() = default;
// A static picture has a single state, so exactly one picture row is loaded; if that fails,
// updatePicture logs it and the method still returns true.
bool ControlStaticPictureOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(StaticPicture, StaticPicture)
    updatePicture(item, row->getPictureID(), 1);
    return true;
}

ControlPictureDisplayOperator::~ControlPictureDisplayOperator() = default;
// Loads one picture per state, from consecutive ids starting at the row's picture id.
bool ControlPictureDisplayOperator::updateVo(QObject *vo, int poId)
{
    CONTROL_FRAME(PictureDisplay, PictureDisplay)
    const int count = row->getStatusCount(), pictureId = row->getPictureID();
    const int period = row->getAutoSwitchPeriod(), showId = row->getShowID();
    item->setStatusCount(count);
    item->setStatusType(row->getStatusTypeIndex());
    getVariable(item, row->getMonitorAddrID());
    // A count above the limit skips the pictures altogether instead of loading the first MaxStates
    // of them; the switch period and visibility are still applied.
    if (count > AbstractItem::MaxStates)
        qWarning().noquote() << "ControlPictureDisplayOperator::updateVo: The state count is beyond"
                             << AbstractItem::MaxStates << item->description() << count;
    else
        updatePicture(item, pictureId, count);
    item->setAutoSwitchPeriod(period);
    updateShow(item, showId);
    return true;
}
