/*
 * Turns Scene and SceneControl rows from the store into a live scene. SceneOperator sets the
 * scene's own values, drops items without a row, and has SceneControlOperator create and fill one
 * item per control, which in turn passes the type-specific part to an ItemOperator. Events are
 * processed after each control, so scene, items and rows may change in the middle of a build;
 * pointers are therefore guarded, rows are looked up again by id and the store key is put back.
 */
#include "screen/operators/sceneoperator.h"

#include "project/objects/persistentobjects.h"
#include "project/objects/pomanager.h"
#include "screen/abstractitem.h"
#include "screen/operators/itemoperator.h"
#include "screen/scene.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMap>
#include <QPointer>

#include <memory>

namespace {

// Dynamic property that records on the item which type code it was made for; createVo writes it
// and itemType reads it.
const char *const TypeProperty = "controlType";

// Gives null when the store has no object to offer or one of another class, so callers test the
// result.
SceneControlPO *controlRow(int id)
{
    return qobject_cast<SceneControlPO *>(POManager::instance()->getPO(QStringLiteral("SceneControl"), id));
}

// Takes the item off its scene and deletes it at the next event-loop turn.
void dropItem(AbstractItem *item)
{
    // removeItem takes the item off the display at once and ends the scene's ownership, so the
    // deferred delete is the only one left.
    if (QGraphicsScene *scene = item->scene())
        scene->removeItem(item);
    item->deleteLater();
}

} // namespace

SceneOperator::SceneOperator() : BusinessObject(QStringLiteral("Scene"), QString()) {}

SceneOperator::~SceneOperator() = default;

QObject *SceneOperator::createVo(int poId)
{
    Q_UNUSED(poId)
    return new Scene(nullptr);
}

// Can be repeated on a filled scene: items whose id and type still match are kept and refilled,
// the others are dropped or made new.
bool SceneOperator::updateVo(QObject *vo, int poId)
{
    QPointer<Scene> scene = qobject_cast<Scene *>(vo);
    if (!scene) {
        qWarning() << "SceneOperator::updateVo: the value object pointer is null";
        return false;
    }
    // The key is static state that an event handler may switch. It is remembered here and restored
    // before the next lookups, which would otherwise run under another key.
    const QString key = POManager::currentKey();
    auto *row = qobject_cast<ScenePO *>(POManager::instance()->getPO(QStringLiteral("Scene"), poId));
    if (!row) {
        qWarning() << "SceneOperator::updateVo: the persist object id is invalid " << poId;
        return false;
    }
    scene->setID(row->getId());
    scene->setType(row->getType());
    scene->setName(row->getName());
    scene->setBcgColor(row->getBcgColor());
    scene->setBcgStyle(row->getBcgStyle());
    scene->setFhdColor(row->getFhdColor());
    scene->setPicPath(row->getPicPath());
    scene->setBcgMode(row->getBcgMode() != 0);
    scene->setWidth(double(row->getWidth()));
    scene->setHeight(double(row->getHeight()));

    QElapsedTimer timer;
    timer.start();

    // Items already on the scene, by control id. QPointer is used because an event pass can delete
    // an item before its turn comes.
    QMap<int, QPointer<AbstractItem>> index;
    for (AbstractItem *item : scene->topLevelItems())
        index.insert(item->getID(), item);

    const POManager::POMap controls =
        POManager::instance()->getPOMap(QStringLiteral("SceneControl"), QStringLiteral("ScreenId"), poId);
    if (!scene) {
        qWarning() << "SceneOperator::updateVo: The scene was deleted during the build of screen" << poId;
        return false;
    }
    if (POManager::currentKey() != key)
        POManager::setCurrentKey(key);

    for (auto it = index.begin(); it != index.end(); ++it) {
        if (controls.contains(it.key()))
            continue;
        if (AbstractItem *item = it.value().data())
            dropItem(item);
        // Only the value changes, not the key, so the iterators stay valid.
        it.value() = nullptr;
    }

    SceneControlOperator controlOperator;
    // Only the ids of this map are used; the row pointers in it may be out of date after the first
    // event pass.
    for (auto it = controls.cbegin(); it != controls.cend(); ++it) {
        const int id = it.key();
        // Read again: an event pass may have reloaded the store.
        SceneControlPO *control = controlRow(id);
        QPointer<AbstractItem> item = index.value(id);
        // A control whose type changed gets a new item of its new class.
        if (item && control && SceneControlOperator::itemType(item) != control->getType()) {
            dropItem(item);
            item = nullptr;
        }
        if (!item) {
            // Null when the row is gone or its type has no operator. That control is skipped and
            // the rest of the screen is still built.
            item = qobject_cast<AbstractItem *>(controlOperator.createVo(id));
            if (!item) {
                qWarning() << "SceneOperator::updateVo:Failed to create item" << scene->getName() << id;
                continue;
            }
            // The scene owns the item from here on.
            scene->addItem(item);
        }
        // The result is not looked at: a control that fails to fill does not fail the screen.
        controlOperator.updateVo(item, id);
        // Keeps the window responsive while a large screen is built; socket events stay pending
        // until a later pass. After this call the scene has to be tested before use.
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
        if (!scene) {
            qWarning() << "SceneOperator::updateVo: The scene was deleted during the build of screen" << poId;
            return false;
        }
        if (POManager::currentKey() != key)
            POManager::setCurrentKey(key);
    }

    scene->setMode(Scene::Working);
    qDebug() << "SceneOperator::updateVo: "
             << "\"Scene name:\"" << scene->getName() << "\"item count:\"" << scene->items().size()
             << "\"elapsed time: \"" << timer.elapsed() << "ms";
    return true;
}

SceneControlOperator::SceneControlOperator() : BusinessObject(QStringLiteral("SceneControl"), QStringLiteral("SceneControl"))
{
}

SceneControlOperator::~SceneControlOperator() = default;

// Returns -1 for a null item or one without the property. Such an item does not match a row's
// ordinary type code, so updateVo replaces it.
int SceneControlOperator::itemType(const QObject *item)
{
    const QVariant type = item ? item->property(TypeProperty) : QVariant();
    return type.isValid() ? type.toInt() : -1;
}

// The operator lives only for this call. It receives the id of the control's own row, taken from
// getProperty, not the SceneControl id.
QObject *SceneControlOperator::createVo(int poId)
{
    SceneControlPO *row = controlRow(poId);
    if (!row)
        return nullptr;
    std::unique_ptr<ItemOperator> itemOperator(ItemOperatorFactory().create(row->getType()));
    if (!itemOperator) {
        qWarning() << "SceneControlOperator::createVo: Failed to create itemOper"
                   << "--Id" << row->getId() << "--type" << row->getType();
        return nullptr;
    }
    QObject *item = itemOperator->createVo(row->getProperty());
    // Without this mark the next updateVo of the scene would take the item for one of another type
    // and replace it.
    if (item)
        item->setProperty(TypeProperty, row->getType());
    return item;
}

bool SceneControlOperator::updateVo(QObject *vo, int poId)
{
    auto *item = qobject_cast<AbstractItem *>(vo);
    if (!item) {
        qWarning() << "SceneControlOperator::updateVo: the value object pointer is null";
        return false;
    }
    SceneControlPO *row = controlRow(poId);
    if (!row) {
        qWarning() << "SceneControlOperator::updateVo: the persist object id is invalid " << poId;
        return false;
    }
    std::unique_ptr<ItemOperator> itemOperator(ItemOperatorFactory().create(row->getType()));
    if (!itemOperator) {
        qWarning() << "SceneControlOperator::updateVo itemOper is nullptr";
        return false;
    }
    // Read before the type's operator runs, because they are needed after it and the row is not
    // used again by then.
    const double zValue = row->getZValue();
    const int groupId = row->getGroupId();
    const int property = row->getProperty();
    item->setID(poId);
    item->setZValue(zValue);
    item->setProperty("flagDrawText", true);
    item->setPos(row->getPosX(), row->getPosY());
    // The corners are reset on each fill, so points do not pile up. This comes before the type's
    // operator, since shape operators go on to adjust them.
    item->clearKeyPoint();
    item->addKeyPoint(QPointF(0, 0));
    item->addKeyPoint(QPointF(row->getRectW(), row->getRectH()));
    const bool result = itemOperator->updateVo(item, property);
    // A z value of exactly 0 in a grouped control means the group's value applies: z 0 in group
    // 12, whose row has z 7, ends at 7, while z 3 stays 3. If the group row is missing the item
    // stays at 0 and the result is unchanged.
    if (zValue == 0.0 && groupId > 0) {
        if (SceneControlPO *group = controlRow(groupId))
            item->setZValue(group->getZValue());
        else
            qCritical() << "SceneControlOperator::updateVo: Failed get item group po, id:" << groupId;
    }
    return result;
}
