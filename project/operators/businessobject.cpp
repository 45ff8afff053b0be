#include "project/operators/businessobject.h"

#include "core/propertymanager.h"
#include "project/objects/persistentobject.h"
#include "project/objects/pomanager.h"
#include "project/view/viewobject.h"
#include "project/view/vofactory.h"

#include <QDebug>

BusinessObject::BusinessObject(const QString &poName, const QString &voName)
    : m_poName(poName)
    , m_voName(voName)
{
}

BusinessObject::~BusinessObject() = default;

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
    const QByteArray name = property.toLocal8Bit();
    const POManager::POMap rows = POManager::instance()->getPOMap(m_poName);
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        if (!it.value() || it.value()->property(name.constData()) != value)
            continue;
        if (QObject *vo = createVo(it.key()))
            result.append(vo);
    }
    return result;
}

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
    return PropertyManager::copyProperties(vo, row);
}

int BusinessObject::count()
{
    return POManager::instance()->getPOList(m_poName).size();
}
