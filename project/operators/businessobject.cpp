/*
 * Builds view objects from the rows of one table, with the class to create picked by a second
 * name. Both createVos() walk an id map and call createVo(), which goes through the virtual
 * updateVo(), so an override also decides how list entries are filled. The base updateVo() tries
 * copyRow() first, then a copy by property index, then PropertyManager.
 */
#include "project/operators/businessobject.h"

#include "core/propertymanager.h"
#include "project/objects/persistentobject.h"
#include "project/objects/pomanager.h"
#include "project/view/viewobject.h"
#include "project/view/vofactory.h"

#include <QDebug>
#include <QHash>
#include <QMetaProperty>
#include <QPair>

BusinessObject::BusinessObject(const QString &poName, const QString &voName)
    : m_poName(poName)
    , m_voName(voName)
{
}

BusinessObject::~BusinessObject() = default;

// A failed update is only logged and the object is still returned, so lists can hold entries that
// were not fully filled. Only a null from the factory is left out by createVos().
QObject *BusinessObject::createVo(int poId)
{
    ViewObject *vo = VOFactory::instance()->create(m_voName);
    if (!updateVo(vo, poId))
        qWarning() << "BusinessObject::createVo: falied to updateVo - poID = " << poId;
    return vo;
}

QList<QObject *> BusinessObject::createVos()
{
    QList<QObject *> result;
    const POManager::POMap rows = POManager::instance()->getPOMap(m_poName);
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        if (QObject *vo = createVo(it.key()))
            result.append(vo);
    }
    return result;
}

QList<QObject *> BusinessObject::createVos(const QString &property, const QVariant &value)
{
    QList<QObject *> result;
    if (value.isNull())
        return result;
    const POManager::POMap rows = POManager::instance()->findPOs(m_poName, property, value);
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        if (QObject *vo = createVo(it.key()))
            result.append(vo);
    }
    return result;
}

namespace {

// Whether two classes declare the same properties (names and types) in the
// same order; then a copy by index is the copy by name.
bool sameShape(const QMetaObject *a, const QMetaObject *b)
{
    // One cache per thread needs no lock. The pair is ordered because only the first class is
    // tested for writable properties.
    static thread_local QHash<QPair<const QMetaObject *, const QMetaObject *>, bool> known;
    const auto key = qMakePair(a, b);
    auto it = known.constFind(key);
    if (it != known.constEnd())
        return it.value();
    bool same = a->propertyCount() == b->propertyCount();
    for (int i = 0; same && i < a->propertyCount(); ++i) {
        const QMetaProperty pa = a->property(i);
        const QMetaProperty pb = b->property(i);
        // Enum properties and read-only targets rule out the copy by index and send the pair to
        // PropertyManager.
        same = qstrcmp(pa.name(), pb.name()) == 0 && pa.userType() == pb.userType() && pa.isWritable()
            && !pa.isEnumType();
    }
    known.insert(key, same);
    return same;
}

} // namespace

bool BusinessObject::updateVo(QObject *vo, int poId)
{
    if (!vo) {
        qWarning() << "BusinessObject::updateVo: the value object pointer is null";
        return false;
    }
    PersistentObject *row = POManager::instance()->getPO(m_poName, poId);
    if (!row) {
        qWarning() << "BusinessObject::updateVo: the persist object id is invalid " << poId;
        return false;
    }
    // A generated view object of the row's own table copies it directly.
    if (auto *view = qobject_cast<ViewObject *>(vo)) {
        if (view->copyRow(row))
            return true;
    }
    const QMetaObject *target = vo->metaObject();
    const QMetaObject *source = row->metaObject();
    if (!sameShape(target, source))
        return PropertyManager::copyProperties(vo, row);
    bool ok = true;
    // Counting from 0 includes inherited properties, so objectName is copied too. write() stands
    // before && ok so that one failed write does not skip the rest.
    for (int i = 0; i < source->propertyCount(); ++i)
        ok = target->property(i).write(vo, source->property(i).read(row)) && ok;
    return ok;
}

// Builds the whole list to take its size; a table the store lacks counts as 0.
int BusinessObject::count()
{
    return POManager::instance()->getPOList(m_poName).size();
}
