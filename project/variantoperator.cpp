/*
 * Fills a VariantVO from the row with the given id in the current key's POManager. createVo()
 * makes the object and leaves the copying to updateVo(). The right device must therefore be
 * current before either is called.
 */
#include "project/variantoperator.h"

#include "core/propertymanager.h"
#include "project/persistentobject.h"
#include "project/pomanager.h"
#include "project/variantvo.h"

#include <QDebug>

VariantOperator::VariantOperator()
    : BusinessObject(QStringLiteral("Variant"), QStringLiteral("Variant"))
{
}

VariantOperator::~VariantOperator() = default;

QObject *VariantOperator::createVo(int poId)
{
    auto *vo = new VariantVO;
    // A failed update is only logged; the caller still gets the object and not null.
    if (!updateVo(vo, poId))
        qWarning() << "BusinessObject::createVo: falied to updateVo - poID = " << poId;
    return vo;
}

bool VariantOperator::updateVo(QObject *vo, int poId)
{
    if (!vo) {
        qWarning() << "VariantOperator::updateVo: the value object pointer is null";
        return false;
    }
    PersistentObject *row = POManager::instance()->getPO(poName(), poId);
    if (!row) {
        qWarning() << "VariantOperator::updateVo: the persist object id is invalid " << poId;
        return false;
    }
    // The view object carries only the columns the live variables use; the
    // others are not copied.
    static const char *const names[] = {"Id", "Show", "Value", "DataType", "DataLength"};
    bool ok = true;
    // setProperty() stands left of && so that it runs for the remaining names even after one has
    // failed.
    for (const char *name : names)
        ok = PropertyManager::setProperty(vo, QString::fromLatin1(name), row->property(name)) && ok;
    return ok;
}
