/*
 * Builds the object tree of one device from its project row. createVo() gives a bare object;
 * updateVo() fills it in a fixed order: the row's columns, the panel users, the variables with
 * their history items, then the settings step that another layer installs through
 * setSettingsStep(). The tables are read from the store of the current key, and a step that fails
 * does not stop the ones after it.
 */
#include "project/operators/projectoperator.h"

#include "project/objects/pomanager.h"
#include "project/view/projectvo.h"
#include "project/operators/tableoperators.h"
#include "project/view/hmiuserpasswordvo.h"
#include "project/view/plainviewobjects.h"
#include "project/operators/conditionoperators.h"
#include "devices/memoryblockvariable.h"
#include "project/view/vofactory.h"

#include <QDebug>
#include <QPointer>

#include <memory>

ProjectOperator::ProjectOperator()
    : QObject(nullptr)
    , BusinessObject(QStringLiteral("Project"), QStringLiteral("Project"))
{
}

ProjectOperator::~ProjectOperator() = default;

// The row is not looked up, so an id without a row gives an object too. Filling it takes a
// separate updateVo() call.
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
    // For an object of another class the cast gives null, which each of the three steps refuses by
    // itself. Their results are not passed on.
    auto *proVo = qobject_cast<ProjectVO *>(vo);
    // The users go first because ValidLevelCtrlOperator takes the user manager from the device
    // object.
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
    HmiUserPasswordOperator userOperator;
    if (HmiUserPasswordVO *users = proVo->getUserManager()) {
        // Refreshed from the row the first build took: the lowest Id.
        const QList<int> ids = POManager::instance()->getPOMap(QStringLiteral("HmiUserPassword")).keys();
        // With an empty table the project id finds no row either, and the manager keeps its
        // values.
        userOperator.updateVo(users, ids.isEmpty() ? proVo->getId() : ids.first());
        return true;
    }
    const QList<QObject *> managers = userOperator.createVos();
    if (managers.isEmpty()) {
        qWarning() << "ProjectOperator::updateProjectSettting: Failed to read usermanager table";
        return false;
    }
    auto *first = qobject_cast<HmiUserPasswordVO *>(managers.first());
    if (!first) {
        qWarning() << "ProjectOperator::updateProjectSettting: Get a nullptr user manager";
        qDeleteAll(managers);
        return false;
    }
    // createVos() passed ownership to this method: the manager of the lowest id is kept and those
    // from index 1 on are deleted.
    proVo->setUserManager(first);
    for (int i = 1; i < managers.size(); ++i)
        delete managers.at(i);
    return true;
}

// Joins three tables: an item gives an address, the address picks a variable, and a name row gives
// that variable its caption. If item 4 has address 12, its first name row captions variable 12 and
// a second one for item 4 is skipped.
bool ProjectOperator::updateAddress(ProjectVO *proVo)
{
    if (!proVo) {
        qWarning() << "ProjectOperator::updateVariant: Attempt to use a null proVo pointer";
        return false;
    }
    // Variables.
    VariantOperator variantOperator;
    QList<VariantVO *> variants;
    for (QObject *object : variantOperator.createVos()) {
        auto *vo = qobject_cast<VariantVO *>(object);
        if (!vo) {
            qWarning() << "ProjectOperator::updateAddress: Attempt to use a null addrVO pointer";
            delete object;
            continue;
        }
        variants.append(vo);
    }
    proVo->setVariables(variants);
    // The variants are input only; the rest works on the objects that variables() returns, keyed
    // by the address that items refer to.
    qDeleteAll(variants);
    const QMap<int, MemoryBlockVariable *> variables = proVo->variables();

    // Items.
    HisDataCollectorItemOperator itemOperator;
    QHash<int, int> itemAddress;
    for (QObject *object : itemOperator.createVos()) {
        auto *item = qobject_cast<HisDataCollectorItemVO *>(object);
        if (!item)
            qWarning() << "ProjectOperator::updateAddress: Attempt to use a null hisdataVO pointer";
        else
            itemAddress.insert(item->getId(), item->getAddr());
        delete object;
    }

    // Names: the first name row of an item names it.
    HisDataCollectorItemNameOperator nameOperator;
    // A QPointer turns null when its variable is deleted, so an entry can outlive the variable.
    QHash<int, QPointer<MemoryBlockVariable>> items;
    for (QObject *object : nameOperator.createVos()) {
        std::unique_ptr<QObject> owned(object);
        auto *name = qobject_cast<HisDataCollectorItemNameVO *>(object);
        if (!name) {
            qWarning() << "ProjectOperator::updateAddress: Attempt to use a null nameVO pointer";
            continue;
        }
        const int itemId = name->getItemId();
        if (!itemAddress.contains(itemId)) {
            qWarning() << "ProjectOperator::updateAddress: Attempt to use a invalid hisDataitemId" << itemId;
            continue;
        }
        if (items.contains(itemId)) {
            qWarning() << "ProjectOperator::updateAddress: Attempt to add a existed hisDataitemId other language" << itemId;
            continue;
        }
        const int addr = itemAddress.value(itemId);
        MemoryBlockVariable *variable = variables.value(addr, nullptr);
        if (!variable) {
            qWarning() << "ProjectOperator::updateAddress: Attempt to visit a invalid varId" << addr;
            continue;
        }
        // Entered only once a variable is found, so an item with an unknown address is warned
        // about for each of its name rows.
        items.insert(itemId, variable);
        variable->setCaption(name->getName());
    }
    proVo->setHisDataItems(items);
    return true;
}

namespace {
// Shared by all ProjectOperator objects and not owned: the installer keeps the step alive until it
// is replaced or set to null.
ProjectSettingsStep *g_settingsStep = nullptr;
} // namespace

ProjectSettingsStep::~ProjectSettingsStep() = default;

void ProjectOperator::setSettingsStep(ProjectSettingsStep *step)
{
    g_settingsStep = step;
}

bool ProjectOperator::updateProjectSettting(ProjectVO *proVo, int projectId)
{
    if (!proVo) {
        qWarning() << "ProjectOperator::updateProjectSettting: Attempt to use a null proVo pointer";
        return false;
    }
    if (!g_settingsStep) {
        // The flag lasts as long as the process, so only the first call without a step warns;
        // later ones just return false.
        static bool warned = false;
        if (!warned)
            qWarning() << "ProjectOperator::updateProjectSettting: No settings step is installed; the screens of"
                       << "project" << projectId << "are not built";
        warned = true;
        return false;
    }
    return g_settingsStep->updateProjectSettting(proVo, projectId);
}
