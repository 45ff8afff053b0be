#include "project/operators/projectoperator.h"

#include "project/objects/pomanager.h"
#include "project/view/projectvo.h"
#include "project/operators/tableoperators.h"
#include "project/view/variantvo.h"
#include "project/view/vofactory.h"

#include <QDebug>

ProjectOperator::ProjectOperator()
    : QObject(nullptr)
    , BusinessObject(QStringLiteral("Project"), QStringLiteral("Project"))
{
}

ProjectOperator::~ProjectOperator() = default;

QObject *ProjectOperator::createVo(int poId)
{
    auto *vo = qobject_cast<ProjectVO *>(VOFactory::instance()->create(voName()));
    if (!vo)
        return nullptr;
    vo->setId(poId);
    vo->setDeviceSn(POManager::currentKey());
    return vo;
}

bool ProjectOperator::updateVo(QObject *vo, int poId)
{
    if (!vo) {
        qWarning() << "ProjectOperator::updateVo: the value object pointer is null";
        return false;
    }
    if (!BusinessObject::updateVo(vo, poId))
        qWarning() << "ProjectOperator::updateVo: Failed update vo";
    auto *proVo = qobject_cast<ProjectVO *>(vo);
    updateVariant(proVo);
    updateAddress(proVo);
    updateProjectSettting(proVo, poId);
    return true;
}

bool ProjectOperator::updateVariant(ProjectVO *proVo)
{
    if (!proVo) {
        qWarning() << "ProjectOperator::updateVariant: Attempt to use a null proVo pointer";
        return false;
    }
    // The panel users come from the HmiUserPassword rows, which this store
    // does not load yet.
    qWarning() << "ProjectOperator::updateProjectSettting: Failed to read usermanager table";
    return false;
}

bool ProjectOperator::updateAddress(ProjectVO *proVo)
{
    if (!proVo) {
        qWarning() << "ProjectOperator::updateVariant: Attempt to use a null proVo pointer";
        return false;
    }
    VariantOperator variantOperator;
    const QList<QObject *> objects = variantOperator.createVos();
    QList<VariantVO *> variants;
    for (QObject *object : objects) {
        auto *vo = qobject_cast<VariantVO *>(object);
        if (!vo) {
            qWarning() << "ProjectOperator::updateAddress: Attempt to use a null addrVO pointer";
            delete object;
            continue;
        }
        variants.append(vo);
    }
    proVo->setVariables(variants);
    qDeleteAll(variants);
    return true;
}

bool ProjectOperator::updateProjectSettting(ProjectVO *proVo, int projectId)
{
    if (!proVo) {
        qWarning() << "ProjectOperator::updateProjectSettting: Attempt to use a null proVo pointer";
        return false;
    }
    // The screen viewer is not part of this build yet.
    qWarning() << "ProjectOperator::updateProjectSettting: The screens of project" << projectId
               << "can't be built here";
    return false;
}
