/*
 * Maps control type codes to control tables and operators, and fills screen items from the project
 * rows that a control row refers to. An operator makes an empty item through createVo, and the
 * static helpers then load view objects by id or by item id and copy their values into that item.
 * Show and advance objects stay attached to the item as children, because their signals keep
 * driving it, while style, shape, line, point, text and picture rows are freed once applied. The
 * helpers report failure by a log line and a false result, and steps already applied are not
 * undone.
 */
#include "screen/operators/itemoperator.h"

#include "project/deviceobjectmanager.h"
#include "project/objects/pomanager.h"
#include "project/operators/appearanceoperators.h"
#include "project/operators/conditionoperators.h"
#include "project/operators/tableoperators.h"
#include "project/picturepath.h"
#include "project/view/appearancevos.h"
#include "project/view/conditionvos.h"
#include "project/view/linevo.h"
#include "project/view/pointvo.h"
#include "project/view/projectvo.h"
#include "project/view/shapevo.h"
#include "screen/abstractitem.h"
#include "screen/itemfactory.h"
#include "screen/operators/controloperators.h"
#include "screen/view.h"

#include <QDebug>
#include <QDir>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPointer>

#include <memory>

// ItemPoMap

ItemPoMap::ItemPoMap()
{
    // The codes must agree with the cases in ItemOperatorFactory::create: a code present only here
    // has a table name but no operator, and one present only there gets an operator with a null
    // table name.
    const struct
    {
        int type;
        const char *table;
    } rows[] = {{10, "ControlBitButton"},          {11, "ControlWordButton"},      {12, "ControlScreenButton"},
                {13, "ControlFunctionButton"},     {14, "ControlBitLamp"},         {15, "ControlMultiStateLamp"},
                {16, "ControlMultiStateButton"},   {17, "ControlNumberDisplay"},   {18, "ControlNumberInput"},
                {19, "ControlASCIIDisplay"},       {20, "ControlASCIIInput"},      {21, "ControlBarGraphic"},
                {22, "ControlTimeDisplay"},        {23, "ControlDateDisplay"},     {24, "ControlWeekDisplay"},
                {26, "ControlPictureDisplay"},     {100, "ControlStaticPicture"},  {101, "ControlGIFDisplay"},
                {105, "ControlTable"},             {106, "ControlScale"},          {107, "ControlStaticText"},
                {147, "ControlRegularPolygon"},    {0x1000F, "ControlRect"},       {0x10010, "ControlEllipse"},
                {0x10011, "ControlLine"},          {0x10012, "ControlPolygon"},    {0x10013, "ControlFoldline"},
                {0x10014, "ControlFreeLine"},      {0x10019, "ControlLineCircle"}, {0x1001A, "ControlRoundRect"},
                {0x1001B, "ControlArc"}};
    for (const auto &row : rows)
        m_names.insert(row.type, QString::fromLatin1(row.table));
}

ItemPoMap::~ItemPoMap() = default;

// The map is built on the first call and is not deleted, so it stays usable for code that runs
// during program shutdown.
ItemPoMap *ItemPoMap::instance()
{
    static ItemPoMap *map = new ItemPoMap;
    return map;
}

// QMap::value returns a default-constructed QString for a missing key and inserts nothing, so
// asking for 25, which has no row, yields a null string and leaves types() unchanged.
QString ItemPoMap::getPoName(int type) const
{
    return m_names.value(type);
}

// QMap keeps its keys sorted, so the codes come back in ascending order, from 10 up to 0x1001B,
// whatever order the rows were written in.
QList<int> ItemPoMap::types() const
{
    return m_names.keys();
}

// ItemOperator

ItemOperator::ItemOperator(int type)
    : BusinessObject(ItemPoMap::instance()->getPoName(type), QString::number(type)), m_type(type)
{
}

ItemOperator::~ItemOperator() = default;

int ItemOperator::type() const
{
    return m_type;
}

// The type code travels through the base class as decimal text, given there by the constructor,
// and is read back here. For ControlRect, 0x1000F is stored as "65551" and toInt returns 65551,
// the code the item factory gets.
QObject *ItemOperator::createVo(int poId)
{
    Q_UNUSED(poId)
    return ItemFactory::instance()->create(voName().toInt(), nullptr, nullptr);
}

namespace {

// Shared lookup behind getVariable and getWriteVariable. It finds the device object by the current
// project key and then the variable by id; a null result has already been logged, so callers need
// not log again. The messages name getVariable for both callers.
MemoryBlockVariable *lookUpVariable(AbstractItem *item, int variableId)
{
    if (!item) {
        qWarning() << "ItemOperator::getVariable: item is null ";
        return nullptr;
    }
    ProjectVO *device = DeviceObjectManager::instance()->getDeviceObject(POManager::currentKey());
    if (!device) {
        qWarning().noquote() << "ItemOperator::getVariable: deviceObj is null " << item->description();
        return nullptr;
    }
    MemoryBlockVariable *variable = device->getVar(variableId);
    if (!variable)
        qWarning().noquote() << "ItemOperator::getVariable: var is null " << item->description() << variableId;
    return variable;
}

// Turns the plain QObject an operator returns into the wanted view type. The caller owns a
// non-null result; an object of another type is deleted here, so a failed cast leaks nothing, and
// deleting null is harmless.
template <typename VO>
VO *makeVo(BusinessObject &op, int id)
{
    QObject *object = op.createVo(id);
    VO *vo = qobject_cast<VO *>(object);
    if (!vo)
        delete object;
    return vo;
}

// Builds a pen from stored row values. Qt's cap styles are 0x00 flat, 0x10 square and 0x20 round,
// so the stored cap codes 0, 1 and 2 times 16 give exactly these. The line style is cast unchanged
// and therefore must already be a Qt::PenStyle number.
QPen penOf(const QString &colorText, int width, int style, int capCode)
{
    QPen pen;
    pen.setColor(colorFromText(colorText));
    pen.setWidth(width);
    pen.setStyle(Qt::PenStyle(style));
    pen.setCapStyle(Qt::PenCapStyle(capCode * 16));
    return pen;
}

} // namespace

// On failure the item is not touched, so a monitor variable set earlier remains in place.
bool ItemOperator::getVariable(AbstractItem *item, int variableId)
{
    MemoryBlockVariable *variable = lookUpVariable(item, variableId);
    if (!variable)
        return false;
    item->setMonitorVar(variable);
    return true;
}

// Same lookup as getVariable, but the result becomes the variable the item writes to; the two can
// be different variables.
bool ItemOperator::getWriteVariable(AbstractItem *item, int variableId)
{
    MemoryBlockVariable *variable = lookUpVariable(item, variableId);
    if (!variable)
        return false;
    item->setWriteVar(variable);
    return true;
}

// Ties the item's visibility to a show object, first by copying its present state and then by
// following its signal. If the new object cannot be made, the method returns before touching the
// old one, which then stays in effect.
bool ItemOperator::updateShow(AbstractItem *item, int showId)
{
    if (!item) {
        qWarning() << "ItemOperator::updateShow: item is null";
        return false;
    }
    ShowOperator showOperator;
    ShowVO *show = makeVo<ShowVO>(showOperator, showId);
    if (!show) {
        qDebug().noquote() << "ItemOperator::updateShow: show object pointer is null" << item->description();
        return false;
    }
    // The old object must be fetched before the property is overwritten below. deleteLater
    // postpones the deletion to the event loop, so an update that is triggered from one of the
    // object's own signals does not destroy the sender in the middle of the emission.
    if (QObject *old = item->property("ShowVO").value<QObject *>())
        old->deleteLater();
    // Parenting hands ownership to the item, so the show object outlives this call and is
    // destroyed along with the item.
    show->setParent(item);
    // Stored as a plain QObject pointer because the lookup above reads the property back as
    // QObject *; both sides must use the same type.
    item->setProperty("ShowVO", QVariant::fromValue(static_cast<QObject *>(show)));
    item->setVisible(show->isVisible());
    QObject::connect(show, &ShowVO::visibleChanged, item, [item](bool visible) { item->setVisible(visible); });
    return true;
}

// Applies touch, password, invalid-drawing, press-time and hotkey settings. Like updateShow it
// replaces the object held in a property and makes the new one a child of the item, since later
// signals still need it.
bool ItemOperator::updateAdvanced(AbstractItem *item, int advancedId)
{
    if (!item) {
        qWarning() << "ItemOperator::updateAdvanced: item is null";
        return false;
    }
    AdvanceOperator advanceOperator;
    AdvanceVO *advance = makeVo<AdvanceVO>(advanceOperator, advancedId);
    if (!advance) {
        qDebug().noquote() << "ItemOperator::updateAdvanced: Advanced object pointer is null" << item->description();
        return false;
    }
    if (QObject *old = item->property("AdvanceVO").value<QObject *>())
        old->deleteLater();
    advance->setParent(item);
    item->setProperty("AdvanceVO", QVariant::fromValue(static_cast<QObject *>(advance)));
    item->setEnable(advance->isTouchValid());
    // The view object is the context: a rebuild's replacement ends these.
    QObject::connect(advance, &AdvanceVO::touchValidChanged, item, [item](bool valid) {
        item->setEnable(valid);
        item->update();
    });
    // Connected only when the row asks for a password. A press on an item that is enabled returns
    // at once; a press on a disabled one opens the user dialog.
    if (advance->getReqPassword()) {
        QObject::connect(item, &AbstractItem::pressed, advance, [item]() {
            if (item->isEnable())
                return;
            QGraphicsScene *scene = item->scene();
            if (!scene) {
                qWarning() << "ItemOperator::updateAdvanced:scene is nullptr";
                return;
            }
            const QList<QGraphicsView *> views = scene->views();
            if (views.isEmpty()) {
                qWarning() << "ItemOperator::updateAdvanced:viewList is empty";
                return;
            }
            // Only the first view of the scene is considered, and it must be a View, because the
            // dialog is opened through that class. A scene shown in several views thus shows the
            // dialog in the first one.
            auto *view = qobject_cast<View *>(views.first());
            if (!view) {
                qWarning() << "ItemOperator::updateAdvanced:view is nullptr";
                return;
            }
            view->showChangedUserDialog(QString(), false);
        });
    }
    item->setFlagDrawInvalid(advance->getShowInvalid());
    QObject::connect(item, &AbstractItem::afterPressEffected, advance, &AdvanceVO::inform);
    // The stored press time is multiplied by 1000 before the item gets it, so a row value of 2
    // reaches the item as 2000.
    item->setPressTime(advance->getPressTime() * 1000);
    if (advance->getUseHotkey()) {
        const QString hotKey = advance->getHotKey();
        // A hotkey must be exactly one UTF-16 unit; an empty or longer text is logged and the
        // item's hotkey is left as it was, while the method still succeeds.
        if (hotKey.size() != 1) {
            qWarning() << "ItemOperator::updateAdvanced: The hotKey is illegal";
        } else {
            const ushort code = hotKey.at(0).unicode();
            // Codes below 256 are folded into a signed byte: "A" (65) stays 65, while code 233
            // becomes 233 - 256 = -23. Characters from 256 up give 0.
            item->setHotKey(code < 256 ? int(qint8(quint8(code))) : 0);
        }
    }
    return true;
}

// Loads count style rows with consecutive ids, so first id 40 and count 3 read 40, 41 and 42. Each
// row is assigned to the state named by its status, not by its position in the loop. A count of 0
// does nothing and succeeds.
bool ItemOperator::updateItemStyleHelper(AbstractItem *item, int firstStyleId, int count)
{
    if (!item) {
        qWarning() << "ItemOperator::updateItemStyleHelper: item is null";
        return false;
    }
    ControlStyleOperator styleOperator;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<ControlStyleVO> style(makeVo<ControlStyleVO>(styleOperator, firstStyleId + i));
        if (!style) {
            qWarning() << "ItemOperator::updateItemStyleHelper: style object pointer is null";
            return false;
        }
        // The ids are counted up rather than looked up, so a wrong first id or count could run
        // into another control's rows. The owner check stops there; styles applied before it
        // remain on the item.
        if (style->getControlId() != item->getID()) {
            qWarning().noquote() << "ItemOperator::updateItemStyleHelper: The item id is not equal to field value "
                                 << item->description() << style->getControlId();
            return false;
        }
        // A rejected assignment is only logged; the loop goes on and the result stays true.
        if (!item->assignProperty(QStringLiteral("style"), QVariant::fromValue(*style), style->getStatus()))
            qWarning() << "ItemOperator::updateItemStyleHelper: failed to assignProperty - style "
                       << style->getStatus();
    }
    return true;
}

// Builds a fresh ControlStyleVO from one shape row, replacing the item's style as a whole, and
// then passes on the corner radii.
bool ItemOperator::updateShapePro(AbstractItem *item, int shapeId)
{
    if (!item) {
        qWarning() << "ItemOperator::updateShapePro: item is null";
        return false;
    }
    ShapeOperator shapeOperator;
    std::unique_ptr<ShapeVO> shape(makeVo<ShapeVO>(shapeOperator, shapeId));
    if (!shape) {
        qWarning().noquote() << "ItemOperator::updateShapePro: ShapeVO pointer is null" << item->description();
        return false;
    }
    ControlStyleVO style;
    ControlStyleOperator::updateBrush(&style, shape->getFillStyle(), shape->getBcgColor().text(),
                                      shape->getFhdColor().text(), QStringLiteral("0+0+0+0"));
    // Set after updateBrush, so the background brush ends up as NoBrush whatever that call
    // assigned to it.
    style.setBackGroundBrush(QBrush(Qt::NoBrush));
    style.setPen(penOf(shape->getLineColor().text(), shape->getLineWidth(), shape->getLineType(), shape->getKind()));
    item->setStyle(style);
    // An invalid QVariant means the item has no such property. Without this test, setProperty
    // would add a dynamic property to items that have no radius.
    if (item->property("xRadius").isValid())
        item->setProperty("xRadius", shape->getXRadius());
    if (item->property("yRadius").isValid())
        item->setProperty("yRadius", shape->getYRadius());
    return true;
}

bool ItemOperator::updateLinePro(AbstractItem *item, int lineId)
{
    if (!item) {
        qWarning() << "ItemOperator::updateLinePro: item is null";
        return false;
    }
    LineOperator lineOperator;
    std::unique_ptr<LineVO> line(makeVo<LineVO>(lineOperator, lineId));
    if (!line) {
        qWarning().noquote() << "ItemOperator::updateLinePro: LineVo pointer is null" << item->description();
        return false;
    }
    // Starts from the item's own pen instead of a new one, so attributes that a line row does not
    // carry, such as the join style, are kept. The cap code is scaled by 16 as in penOf.
    QPen pen = item->getPen();
    pen.setColor(colorFromText(line->getColor().text()));
    pen.setWidth(line->getWidth());
    pen.setStyle(Qt::PenStyle(line->getType()));
    pen.setCapStyle(Qt::PenCapStyle(line->getPointStyle() * 16));
    item->setPen(pen);
    if (item->property("arrowType").isValid())
        item->setProperty("arrowType", line->getArrowStyle());
    return true;
}

// Rebuilds the key point list from the point rows of this item. A row's Order, counted from 1,
// decides its place, so the rows may arrive in any sequence; when two share an Order, the later
// one wins.
bool ItemOperator::updatePoints(AbstractItem *item)
{
    if (!item) {
        qWarning() << "ItemOperator::updatePoints: item is null";
        return false;
    }
    PointOperator pointOperator;
    QList<QObject *> rows = pointOperator.createVos(QStringLiteral("ItemId"), item->getID());
    QList<QPointF> points;
    bool result = true;
    for (QObject *object : rows) {
        auto *point = qobject_cast<PointVO *>(object);
        if (!point) {
            qDebug().noquote() << "ItemOperator::updatePoints: point object pointer is null" << item->description();
            result = false;
            break;
        }
        const int order = point->getOrder();
        // The bound also limits the padding below, since a single row with a huge Order would
        // otherwise grow the list to that size. A row out of range is skipped and the others still
        // count.
        if (order < 1 || order > MaxPointOrder) {
            qWarning().noquote() << "ItemOperator::updatePoints: The point order is out of range"
                                 << item->description() << order;
            continue;
        }
        // Fills gaps with the origin. Orders 1, 2 and 4 give four points, the third being (0, 0)
        // unless a later row supplies Order 3.
        while (points.size() < order)
            points.append(QPointF(0, 0));
        points[order - 1] = QPointF(point->getPosX().toDouble(), point->getPosY().toDouble());
    }
    // Runs before the result is tested, so the rows are freed on the failure path too. It goes
    // over the object list, which also holds rows that failed the cast.
    qDeleteAll(rows);
    if (!result)
        return false;
    // No usable row counts as success, but the item keeps its present position and key points.
    if (points.isEmpty()) {
        qWarning().noquote() << "ItemOperator::updatePoints: No valid point exist in table" << item->description();
        return true;
    }
    // With the position at the origin, no item offset is added to the coordinates from the table.
    item->setPos(0, 0);
    item->setKeyPoints(points);
    return true;
}

// Moves the two key points inward by half the pen width, because a stroke is centred on its
// outline and would otherwise reach outside the rectangle. With width 4, (0, 0) and (100, 50)
// become (2, 2) and (98, 48). It expects the top-left point first, and both the pen and the key
// points must be set beforehand.
bool ItemOperator::adjustShapeKeyByPenWidth(AbstractItem *item)
{
    if (!item) {
        qWarning() << "ItemOperator::adjustShapeKeyByPenWidth: item is null";
        return false;
    }
    const double half = item->getPen().widthF() * 0.5;
    // Pens thinner than 1, including Qt's zero-width cosmetic pen, need no correction, and the
    // point count is then not checked.
    if (half < 0.5)
        return true;
    const QList<QPointF> points = item->getKeyPoints();
    if (points.size() != 2) {
        qWarning() << "ItemOperator::adjustShapeKeyByPenWidth: The number of keypoints is illegal";
        return false;
    }
    item->replaceKeyPoint(points.at(0) + QPointF(half, half), 0);
    item->replaceKeyPoint(points.at(1) - QPointF(half, half), 1);
    return true;
}

// Finds the texts by the item's id, so the number of rows need not be known. A null item is passed
// to the helper, which logs it and returns false.
bool ItemOperator::updateText(AbstractItem *item, int language)
{
    if (!item)
        return updateTextHelper(nullptr, {});
    TextOperator textOperator(language);
    const QList<QObject *> objects = textOperator.createVos(QStringLiteral("ControlId"), item->getID());
    QList<TextVO *> texts;
    for (QObject *object : objects)
        texts.append(qobject_cast<TextVO *>(object));
    const bool result = updateTextHelper(item, texts);
    qDeleteAll(objects);
    return result;
}

// Variant for texts with consecutive ids: first id 7 and count 2 read rows 7 and 8.
bool ItemOperator::updateText(AbstractItem *item, int firstTextId, int count, int language)
{
    if (!item)
        return updateTextHelper(nullptr, {});
    TextOperator textOperator(language);
    QList<QObject *> objects;
    QList<TextVO *> texts;
    for (int i = 0; i < count; ++i) {
        QObject *object = textOperator.createVo(firstTextId + i);
        objects.append(object);
        // Texts that fail the cast are kept as null so that the helper can report them, while
        // objects holds the original pointers for deletion.
        texts.append(qobject_cast<TextVO *>(object));
    }
    const bool result = updateTextHelper(item, texts);
    qDeleteAll(objects);
    return result;
}

// Checks and applies the texts one by one without taking ownership. A null text or one of another
// control ends the run with false, leaving earlier texts applied; a refused assignment is only
// logged.
bool ItemOperator::updateTextHelper(AbstractItem *item, const QList<TextVO *> &texts)
{
    if (!item) {
        qWarning() << "ItemOperator::updateTextHelper: item is null";
        return false;
    }
    for (TextVO *text : texts) {
        if (!text) {
            qWarning().noquote() << "ItemOperator::updateTextHelper: text object pointer is null"
                                 << item->description();
            return false;
        }
        if (text->getControlId() != item->getID()) {
            qWarning().noquote() << "ItemOperator::updateTextHelper: The item id is not equal to field value "
                                 << item->description() << text->getControlId();
            return false;
        }
        if (!item->assignProperty(QStringLiteral("text"), QVariant::fromValue(*text), text->getCurState()))
            qWarning().noquote() << "ItemOperator::updateTextHelper: failed to assignProperty - text "
                                 << text->getCurState() << item->description();
    }
    return true;
}

// Loads pictures with consecutive ids and hands them to the helper. The objects are deleted after
// it returns, so the helper must finish with them during the call.
bool ItemOperator::updatePicture(AbstractItem *item, int firstPictureId, int count)
{
    if (!item)
        return updatePictureHelper(nullptr, {});
    PictureOperator pictureOperator;
    QList<QObject *> objects;
    QList<PictureVO *> pictures;
    for (int i = 0; i < count; ++i) {
        QObject *object = pictureOperator.createVo(firstPictureId + i);
        objects.append(object);
        pictures.append(qobject_cast<PictureVO *>(object));
    }
    const bool result = updatePictureHelper(item, pictures);
    qDeleteAll(objects);
    return result;
}

// Resolves each picture's path against the current project's folder before assigning the picture
// to the state it names. A null or foreign picture stops the run, whereas a refused assignment
// makes the result false but lets the remaining pictures through.
bool ItemOperator::updatePictureHelper(AbstractItem *item, const QList<PictureVO *> &pictures)
{
    if (!item) {
        qWarning() << "ItemOperator::updatePictureHelper: item is null";
        return false;
    }
    const QString folder = projectFolderOf(POManager::currentKey());
    bool result = true;
    for (PictureVO *picture : pictures) {
        if (!picture) {
            qWarning().noquote() << "ItemOperator::updatePictureHelper: pic object pointer is null"
                                 << item->description();
            return false;
        }
        if (picture->getControlId() != item->getID()) {
            qWarning().noquote() << "ItemOperator::updatePictureHelper: The item id is not equal to field value "
                                 << item->description() << picture->getControlId();
            return false;
        }
        const QString path = picture->getPath();
        if (!path.isEmpty()) {
            const QString resolved = resolvePicturePath(folder, path);
            if (resolved.isEmpty()) {
                qWarning().nospace() << "ItemOperator::updatePictureHelper:"
                                     << "\r\n--sourceFile: " << POManager::instance()->getDataSource()
                                     << "\r\n--sourceDir: " << folder << "\r\n--picPath: " << path << "\r\n--"
                                     << QDir(folder).absoluteFilePath(path) << "not exist "
                                     << QDir().absoluteFilePath(path) << "not exist";
            }
            // An unresolved file is logged and its path becomes empty, so the item still gets the
            // picture object for that state. A path that was empty from the start skips this block
            // without a warning.
            picture->setPath(resolved);
        }
        if (!item->assignProperty(QStringLiteral("picture"), QVariant::fromValue(*picture), picture->getCurState())) {
            qWarning().noquote() << "ItemOperator::updatePictureHelper: failed to assignProperty - pic "
                                 << picture->getCurState() << item->description();
            result = false;
        }
    }
    return result;
}

// ItemOperatorFactory

ItemOperator *ItemOperatorFactory::create(int type) const
{
    // The cases cover the same codes as the rows in ItemPoMap, so a new control type needs an
    // entry in both places.
    switch (type) {
    case 10: return new ControlBitButtonOperator;
    case 11: return new ControlWordButtonOperator;
    case 12: return new ControlScreenButtonOperator;
    case 13: return new ControlFunctionButtonOperator;
    case 14: return new ControlBitLampOperator;
    case 15: return new ControlMultiStateLampOperator;
    case 16: return new ControlMultiStateButtonOperator;
    case 17: return new ControlNumberDisplayOperator;
    case 18: return new ControlNumberInputOperator;
    case 19: return new ControlASCIIDisplayOperator;
    case 20: return new ControlASCIIInputOperator;
    case 21: return new ControlBarGraphicOperator;
    case 22: return new ControlTimeDisplayOperator;
    case 23: return new ControlDateDisplayOperator;
    case 24: return new ControlWeekDisplayOperator;
    case 26: return new ControlPictureDisplayOperator;
    case 100: return new ControlStaticPictureOperator;
    case 101: return new ControlGIFDisplayOperator;
    case 105: return new ControlTableOperator;
    case 106: return new ControlScaleOperator;
    case 107: return new ControlStaticTextOperator;
    case 147: return new ControlRegularPolygonOperator;
    case 0x1000F: return new ControlRectOperator;
    case 0x10010: return new ControlEllipseOperator;
    case 0x10011: return new ControlLineOperator;
    case 0x10012: return new ControlPolygonOperator;
    case 0x10013: return new ControlFoldlineOperator;
    case 0x10014: return new ControlFreeLineOperator;
    case 0x10019: return new ControlLineCircleOperator;
    case 0x1001A: return new ControlRoundRectOperator;
    case 0x1001B: return new ControlArcOperator;
    default: return nullptr;
    }
}
