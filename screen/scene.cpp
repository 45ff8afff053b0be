/*
 * Runs one screen as a graphics scene: its size and background, the items on it, and the way mouse
 * and keys act in each mode. d->mode decides the path of an event: in Working the items under the
 * pointer get the press directly and are remembered until the release, in Editing the base class
 * selects and drags, and in Drawing clicks build a new item point by point. setMode carries the
 * items' own state along with the scene's. The background is a brush, or a picture looked up once
 * per path and drawn from the picture cache.
 */
#include "screen/scene.h"

#include "core/fillbrush.h"
#include "project/objects/pomanager.h"
#include "project/picturepath.h"
#include "project/view/appearancevos.h"
#include "screen/abstractitem.h"
#include "screen/picturecache.h"

#include <QDebug>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QSet>

#include <cmath>

namespace {

// Shared by the scenes of the process and only counted up, so a number is not given twice even
// after scenes are deleted.
int &sceneCounter()
{
    static int counter = 0;
    return counter;
}

} // namespace

class ScenePrivate
{
public:
    explicit ScenePrivate(Scene *scene)
        : owner(scene)
    {
    }
    ~ScenePrivate()
    {
        if (drawing)
            drawing->deleteLater();
    }

    int ID = 0;
    int Type = 0;
    QString Name = QStringLiteral("Scene0");
    // Fetched by drawBackground when first needed, for its warning text, and cleared when the
    // device key changes.
    QString projectSource;
    bool BcgMode = false;
    Color BcgColor{QStringLiteral("0+0+0")};
    Color FhdColor{QStringLiteral("0+0+0")};
    int BcgStyle = 0;
    QString PicPath;
    double Width = 0;
    double Height = 0;
    // The item under construction, from the first left click until its points are full or a right
    // click ends it. Null between items, and also if the item is deleted meanwhile.
    QPointer<AbstractItem> drawing;
    // Set while Drawing is active through setItemConstructor; as long as it is set, mouse releases
    // are ignored.
    PItemConstructor constructor = nullptr;
    // Set by a Ctrl press in Editing and used up by the first move that is long enough, so one
    // drag makes at most one copy.
    bool copyArmed = false;
    int mode = Scene::IDEL;
    Scene *owner;

    // Taken once at construction; a later change of the current key does not reach this scene
    // unless setDeviceKey is called.
    QString deviceKey = POManager::currentKey();
    // True after a lookup even if it found nothing, so a missing picture is not searched for at
    // every repaint. A new path or device key resets it.
    bool pictureResolved = false;
    QString picture; // the resolved background picture
    QSet<QString> warned;
    // The items that took a press in Working and still wait for its release. They are QPointers
    // because an item may be deleted while the button is held.
    QList<QPointer<AbstractItem>> pressed;
    QPointF leftDownPos;
};

Scene::Scene(QObject *parent)
    : QGraphicsScene(parent)
    , d(new ScenePrivate(this))
{
    setObjectName(tr("画面") + QString::number(sceneCounter()++));
}

Scene::~Scene()
{
    qCDebug(lcScreen) << "~Scene: " << d->ID << d->Name;
}

int Scene::getID() const { return d->ID; }
void Scene::setID(int id) { d->ID = id; }
int Scene::getType() const { return d->Type; }
void Scene::setType(int type) { d->Type = type; }
QString Scene::getName() const { return d->Name; }
void Scene::setName(const QString &name) { d->Name = name; }
bool Scene::getBcgMode() const { return d->BcgMode; }

void Scene::setBcgMode(bool pictureMode)
{
    if (pictureMode == d->BcgMode)
        return;
    d->BcgMode = pictureMode;
    updateBackground();
}

Color Scene::getBcgColor() const { return d->BcgColor; }

void Scene::setBcgColor(const Color &color)
{
    if (color == d->BcgColor)
        return;
    d->BcgColor = color;
    updateBackground();
}

Color Scene::getFhdColor() const { return d->FhdColor; }

void Scene::setFhdColor(const Color &color)
{
    if (color == d->FhdColor)
        return;
    d->FhdColor = color;
    updateBackground();
}

int Scene::getBcgStyle() const { return d->BcgStyle; }

void Scene::setBcgStyle(int style)
{
    if (style == d->BcgStyle)
        return;
    d->BcgStyle = style;
    updateBackground();
}

QString Scene::getPicPath() const { return d->PicPath; }

void Scene::setPicPath(const QString &path)
{
    if (path == d->PicPath)
        return;
    d->PicPath = path;
    // The search itself is left to drawBackground. updateBackground builds the same brush as
    // before, but setting it also makes the views repaint.
    d->pictureResolved = false;
    updateBackground();
}

double Scene::getWidth() const { return d->Width; }

void Scene::setWidth(double width)
{
    if (width == d->Width)
        return;
    d->Width = width;
    updateSceneRect();
}

double Scene::getHeight() const { return d->Height; }

void Scene::setHeight(double height)
{
    if (height == d->Height)
        return;
    d->Height = height;
    updateSceneRect();
}

QString Scene::deviceKey() const { return d->deviceKey; }

void Scene::setDeviceKey(const QString &key)
{
    if (key == d->deviceKey)
        return;
    d->deviceKey = key;
    // The brush does not depend on the key, so dropping the source and the resolved picture and
    // repainting is enough.
    d->projectSource.clear();
    d->pictureResolved = false;
    update();
}

void Scene::updateSceneRect()
{
    // Zero has to pass, since width and height arrive one after the other: 800 set on a new scene
    // gives 800 by 0 until the height follows. NaN, infinity, negative sizes and those above
    // 1000000 keep the previous rectangle.
    const auto sane = [](double v) { return std::isfinite(v) && v >= 0 && v <= 1.0e6; };
    if (sane(d->Width) && sane(d->Height))
        setSceneRect(QRectF(0, 0, d->Width, d->Height));
    else
        qWarning() << "Scene::updateSceneRect: a screen size that cannot be drawn" << d->Width << d->Height;
    updateBackground();
}

void Scene::updateBackground()
{
    // The brush is made for the present scene rectangle, so a change of size must come here after
    // setSceneRect, not before.
    setBackgroundBrush(createFillBrush(d->BcgStyle, sceneRect(), colorFromText(d->BcgColor.text()),
                                       colorFromText(d->FhdColor.text())));
}

void Scene::drawBackground(QPainter *painter, const QRectF &rect)
{
    if (!d->BcgMode) {
        QGraphicsScene::drawBackground(painter, rect);
        return;
    }
    if (d->projectSource.isEmpty() && POManager::keys().contains(d->deviceKey))
        d->projectSource = POManager::instance(d->deviceKey, false)->getDataSource();
    // Without a path the brush is painted instead; a path that leads to no picture paints nothing
    // at all.
    if (d->PicPath.isEmpty()) {
        QGraphicsScene::drawBackground(painter, rect);
        return;
    }
    if (!d->pictureResolved) {
        d->pictureResolved = true;
        const QString folder = projectFolderOf(d->deviceKey);
        d->picture = resolvePicturePath(folder, d->PicPath);
        if (d->picture.isEmpty() && !d->warned.contains(d->PicPath)) {
            d->warned.insert(d->PicPath);
            qWarning().noquote() << "Scene::drawBackground:" << "\r\n--sourceFile: " << d->projectSource
                                 << "\r\n--sourceDir: " << folder << "\r\n--d->pictureFileName: " << d->PicPath
                                 << "\r\n--" << folder + QLatin1Char('/') + d->PicPath << "not exist";
        }
    }
    if (d->picture.isEmpty())
        return;
    // Asked for at each repaint rather than kept, so a picture file that was replaced shows up
    // once the cache has examined it again.
    const QPixmap pixmap = ScreenPictures::pixmap(d->picture);
    if (pixmap.isNull())
        return;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The picture is stretched to the whole scene rectangle without keeping its proportions.
    painter->drawPixmap(sceneRect().toRect(), pixmap);
    painter->restore();
}

// ---- modes -----------------------------------------------------------------

void Scene::setMode(int mode)
{
    if (mode == d->mode)
        return;
    // Must come first, while the items are still in their working state, so that a held press is
    // cancelled and not left waiting for a release.
    if (d->mode == Working)
        releasePresses();
    if (d->mode == Editing || d->mode == Working) {
        d->mode = IDEL;
        setItemsMode(AbstractItem::Default);
    } else if (d->mode == Drawing) {
        // The mode is left before the constructor is cleared, because setItemConstructor(nullptr)
        // calls setMode(Editing) in turn. Were the mode still Drawing, that inner call would take
        // this branch too and drawingModeExit would be emitted twice. The outer call then goes on
        // to the mode that was asked for.
        d->mode = IDEL;
        setItemsMode(AbstractItem::Default);
        setItemConstructor(nullptr);
        emit drawingModeExit();
    }
    switch (mode) {
    case Editing:
        setItemsMode(AbstractItem::Editing);
        break;
    case Working:
        setItemsMode(AbstractItem::Working);
        break;
    case Drawing:
        setItemsMode(AbstractItem::Drawing);
        emit drawingModeEnterd();
        break;
    default:
        break;
    }
    // Stored last, so a slot on drawingModeEnterd does not yet read Drawing from getMode().
    d->mode = mode;
}

int Scene::getMode() const { return d->mode; }

void Scene::setItemsMode(int itemState)
{
    for (AbstractItem *item : abstractItems())
        item->setItemState(itemState);
}

QList<AbstractItem *> Scene::abstractItems() const
{
    QList<AbstractItem *> result;
    // items() includes children at every depth. Those that are not a QGraphicsObject give a null
    // pointer, which the cast passes on, and are left out.
    for (QGraphicsItem *item : items()) {
        if (auto *abstract = qobject_cast<AbstractItem *>(item->toGraphicsObject()))
            result << abstract;
    }
    return result;
}

QList<AbstractItem *> Scene::topLevelItems() const
{
    QList<AbstractItem *> result;
    for (AbstractItem *item : abstractItems()) {
        // Both kinds of parent count: an item owned by another QObject is left out even if it has
        // no graphics parent.
        if (!item->parent() && !item->parentItem())
            result << item;
    }
    return result;
}

QList<AbstractItem *> Scene::pressedItems() const
{
    QList<AbstractItem *> result;
    for (const QPointer<AbstractItem> &item : d->pressed) {
        // The list may still hold items that were deleted or whose press has ended by other means,
        // so both are filtered here.
        if (item && item->isPressDue())
            result << item;
    }
    return result;
}

void Scene::setItemConstructor(PItemConstructor constructor)
{
    // This test also ends the mutual calls with setMode, which clears the constructor on leaving
    // Drawing.
    if (constructor == d->constructor)
        return;
    d->constructor = constructor;
    // Changing from one constructor to another while Drawing keeps the mode, since setMode returns
    // at once when it is unchanged.
    setMode(constructor ? Drawing : Editing);
}

AbstractItem *Scene::createItem(PItemConstructor constructor)
{
    if (!constructor)
        return nullptr;
    // The item gets the scene as an argument and no parent. A constructor may return null, and
    // callers have to expect that.
    AbstractItem *item = constructor(nullptr, this);
    if (!item)
        return nullptr;
    connect(item, &AbstractItem::selectionChanged, this, &Scene::sendItemSelectedMessage);
    emit statusUpdated(item->description() + tr("已创键"));
    return item;
}

void Scene::sendItemSelectedMessage(AbstractItem *item, bool isSelected)
{
    if (isSelected && item)
        emit statusUpdated(item->description() + tr("被选中"));
}

void Scene::clearSecene() { deleteAllItem(); }

void Scene::deletePItem(AbstractItem *item)
{
    if (!item || item->scene() != this)
        return;
    removeItem(item);
    // The description is read before the delete; an item of another scene has already been turned
    // away above.
    emit statusUpdated(item->description() + tr("已删除"));
    delete item;
}

void Scene::deleteItem(QGraphicsItem *item, bool flagMessage)
{
    if (!item || item->scene() != this)
        return;
    removeItem(item);
    if (auto *abstract = qobject_cast<AbstractItem *>(item->toGraphicsObject())) {
        // Cut before the delete, so a selection change during the item's destruction sends no
        // status text.
        disconnect(abstract, &AbstractItem::selectionChanged, this, &Scene::sendItemSelectedMessage);
        if (flagMessage)
            emit statusUpdated(abstract->description() + tr("已移除"));
    }
    delete item;
}

void Scene::deleteAllItem()
{
    // The list is read again in each round, because deleting an item also deletes its children,
    // and a stored list would keep pointers to them.
    while (!items().isEmpty())
        deleteItem(items().first(), false);
    emit statusUpdated(tr("已移除所有图元"));
}

void Scene::releasePresses()
{
    // Works on a copy with the member already empty, so a cancelPress that leads back into the
    // scene cannot alter the list being walked. An item deleted by an earlier one's handler reads
    // as null.
    const QList<QPointer<AbstractItem>> pressed = d->pressed;
    d->pressed.clear();
    for (const QPointer<AbstractItem> &item : pressed) {
        if (item)
            item->cancelPress();
    }
}

// ---- input -----------------------------------------------------------------

bool Scene::event(QEvent *event)
{
    // With the window inactive the release may go elsewhere, so held presses are cancelled instead
    // of staying down.
    if (event->type() == QEvent::WindowDeactivate)
        releasePresses();
    return QGraphicsScene::event(event);
}

void Scene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    qCDebug(lcScreen) << "Scene::mousePressEvent start";
    switch (d->mode) {
    case IDEL:
        return;
    case Working: {
        qCDebug(lcScreen) << "Scene::mousePressEvent Working";
        // Every item under the pointer gets the press, topmost first, not just the top one.
        const QList<QGraphicsItem *> under =
            items(event->scenePos(), Qt::IntersectsItemShape, Qt::DescendingOrder, QTransform());
        qCDebug(lcScreen) << "Scene::mousePressEvent scenePos" << event->scenePos();
        QList<QPointer<AbstractItem>> targets;
        for (QGraphicsItem *item : under) {
            if (auto *abstract = qobject_cast<AbstractItem *>(item->toGraphicsObject()))
                targets << abstract;
            else
                qCDebug(lcScreen) << "pItem is a nullptr";
        }
        for (const QPointer<AbstractItem> &item : targets) {
            if (!item)
                continue;
            qCDebug(lcScreen) << "for auto item:items " << item->description();
            // The direct call bypasses the base class and its mouse grabber, which is why the
            // scene keeps d->pressed and delivers the release itself.
            item->mousePressEvent(event);
            // Tested again because the handler may have deleted its own item. A second button
            // pressed meanwhile must not enter the item twice.
            if (item && item->isPressDue() && !d->pressed.contains(item))
                d->pressed << item;
        }
        return;
    }
    case Editing: {
        d->copyArmed = false;
        d->leftDownPos = event->scenePos();
        if (event->buttons() == Qt::LeftButton && event->modifiers() == Qt::ControlModifier) {
            QGraphicsItem *at = itemAt(event->scenePos(), QTransform());
            const QList<QGraphicsItem *> selected = selectedItems();
            // A copy is armed only over an item that is the whole selection or when nothing is
            // selected; the move handler makes the copy.
            if (at && (selected.isEmpty() || (selected.size() == 1 && selected.first() == at)))
                d->copyArmed = true;
        }
        QGraphicsScene::mousePressEvent(event);
        return;
    }
    case Drawing:
        // buttons() holds every button that is down, so a right press counts as right even with
        // the left still held. With no item begun it leaves Drawing; otherwise it ends the item,
        // which is deleted if finishCreate refuses it.
        if (event->buttons() & Qt::RightButton) {
            if (!d->drawing) {
                setMode(Editing);
            } else {
                AbstractItem *item = d->drawing;
                d->drawing = nullptr;
                if (!item->finishCreate(true, item->itemState()))
                    deletePItem(item);
                else
                    item->setItemState(AbstractItem::Drawing);
            }
        } else if (event->buttons() & Qt::LeftButton) {
            if (!d->drawing)
                d->drawing = createItem(d->constructor);
            if (d->drawing) {
                // Points are stored in the item's own coordinates. For an item that is full after
                // two points, the first click creates it, the second completes it and a third
                // begins another with the same constructor.
                d->drawing->addKeyPoint(d->drawing->mapFromScene(event->scenePos()));
                if (d->drawing->isKeyPointsFull()) {
                    d->drawing->setItemState(AbstractItem::Drawing);
                    d->drawing = nullptr;
                }
            }
        } else {
            QGraphicsScene::mousePressEvent(event);
        }
        return;
    default:
        QGraphicsScene::mousePressEvent(event);
    }
}

void Scene::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    switch (d->mode) {
    case IDEL:
        return;
    case Drawing:
        if (d->drawing) {
            d->drawing->setReservedPoint(d->drawing->mapFromScene(event->scenePos()));
            return;
        }
        break;
    case Editing: {
        const QPointF moved = event->scenePos() - d->leftDownPos;
        // The distance is the sum of both axes in scene units and must exceed 3: a move of (2, 1)
        // is still a click, (2, 2) makes the copy.
        if (d->copyArmed && selectedItems().size() == 1 && event->buttons() == Qt::LeftButton
            && event->modifiers() == Qt::ControlModifier && std::abs(moved.x()) + std::abs(moved.y()) > 3.0) {
            if (auto *item = qobject_cast<AbstractItem *>(selectedItems().first()->toGraphicsObject())) {
                if (AbstractItem *duplicate = item->copy()) {
                    // The item under the pointer goes on being dragged, so it takes the new ID and
                    // lies one level higher, while the duplicate stays behind with the old ID and
                    // level. With z 4 the dragged item gets 5 and the duplicate 4.
                    const int z = int(item->zValue());
                    item->setZValue(z + 1);
                    duplicate->setZValue(z);
                    const int id = item->getID();
                    item->setID(duplicate->getID());
                    duplicate->setID(id);
                    item->setItemSelected(true);
                    duplicate->setItemSelected(false);
                }
            }
            d->copyArmed = false;
        }
        break;
    }
    default:
        break;
    }
    QGraphicsScene::mouseMoveEvent(event);
}

void Scene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (d->constructor)
        return;
    if (d->mode != Working) {
        for (QGraphicsItem *item : items(event->scenePos(), Qt::IntersectsItemShape, Qt::DescendingOrder, QTransform())) {
            auto *abstract = qobject_cast<AbstractItem *>(item->toGraphicsObject());
            if (abstract && abstract->isPressDue())
                abstract->mouseReleaseEvent(event);
        }
        return;
    }
    // The release goes to the items that took the press, wherever the pointer is now.
    const QList<QPointer<AbstractItem>> pressed = d->pressed;
    // Emptied before delivery, so a handler that changes the mode finds no press left to cancel.
    d->pressed.clear();
    for (const QPointer<AbstractItem> &item : pressed) {
        if (item && item->isPressDue())
            item->mouseReleaseEvent(event);
    }
}

void Scene::keyPressEvent(QKeyEvent *event)
{
    if (d->mode == Working) {
        const QList<AbstractItem *> all = abstractItems();
        QList<QPointer<AbstractItem>> targets;
        for (AbstractItem *item : all)
            targets << item;
        // Keys go to every item on the screen, not just the one with focus. The QPointers cover
        // items deleted by the handler of an earlier one.
        for (const QPointer<AbstractItem> &item : targets) {
            if (item)
                item->keyPressEvent(event);
        }
        return;
    }
    if (d->mode == Editing) {
        if (event->key() == Qt::Key_Delete) {
            const QList<QGraphicsItem *> selected = selectedItems();
            clearSelection();
            for (QGraphicsItem *item : selected)
                deleteItem(item, true);
            event->accept();
        }
        QGraphicsScene::keyPressEvent(event);
        return;
    }
    // Idle and Drawing use no key themselves; the base class may still hand it to a focused item.
    event->ignore();
    QGraphicsScene::keyPressEvent(event);
}

void Scene::keyReleaseEvent(QKeyEvent *event)
{
    if (d->mode == Working) {
        const QList<AbstractItem *> all = abstractItems();
        QList<QPointer<AbstractItem>> targets;
        for (AbstractItem *item : all)
            targets << item;
        // Every item gets the release, whether or not it saw the key go down.
        for (const QPointer<AbstractItem> &item : targets) {
            if (item)
                item->keyReleaseEvent(event);
        }
        return;
    }
    QGraphicsScene::keyReleaseEvent(event);
}
