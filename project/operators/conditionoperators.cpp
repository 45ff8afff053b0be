/*
 * Turns condition rows of the current device's store into view objects and hangs them on the
 * objects they belong to. Show and Advance rows hold link ids, and conditionStep() follows each
 * link by running the operator of the linked table. Rows are looked up through
 * POManager::instance(), so the current key must name the device being built.
 */
#include "project/operators/conditionoperators.h"

#include "project/deviceobjectmanager.h"
#include "project/objects/persistentobjects.h"
#include "project/objects/pomanager.h"
#include "project/operators/tableoperators.h"
#include "project/view/conditionvos.h"
#include "project/view/hmiuserpasswordvo.h"
#include "project/view/projectvo.h"

#include <QDebug>

namespace {

// The common frame: a view object of the class and a row of the table's class.
template<typename Vo, typename Po>
bool frame(const char *name, QObject *object, int poId, Vo **vo, Po **po)
{
    *vo = qobject_cast<Vo *>(object);
    if (!*vo) {
        qWarning().noquote() << QString::fromLatin1(name) + QStringLiteral("::updateVo: the value object pointer is null");
        return false;
    }
    *po = qobject_cast<Po *>(POManager::instance()->getPO(QString::fromLatin1(Po::staticMetaObject.className()).chopped(2), poId));
    // The table name is the row class name without its last two letters, so ShowPO looks in the
    // table Show. A missing row and a row of another class both give null.
    if (!*po) {
        qWarning().noquote() << QString::fromLatin1(name) + QStringLiteral("::updateVo: the persist object id is invalid ") << poId;
        return false;
    }
    return true;
}

// A link column: 0 clears the slot, a held condition is refilled in place,
// otherwise a new one is made.
template<typename Condition, typename Op, typename Holder>
void conditionStep(int id, Holder *holder, Condition *(Holder::*get)() const, void (Holder::*set)(Condition *),
                   const char *failure)
{
    if (id == 0) {
        (holder->*set)(nullptr);
        return;
    }
    Op op;
    // Refilling keeps the object's address, so pointers to it held elsewhere stay good. The result
    // is not checked: after a failed refill the object stays in the slot.
    if (Condition *held = (holder->*get)()) {
        op.updateVo(held, id);
        return;
    }
    // createVo() returns an object even when the fill fails, so a link to a missing row still
    // yields a condition with default values; the failure text is for an unknown name or a wrong
    // class.
    QObject *made = op.createVo(id);
    auto *condition = qobject_cast<Condition *>(made);
    if (!condition) {
        delete made;
        qWarning() << failure;
        return;
    }
    (holder->*set)(condition);
}

} // namespace

ShowOperator::ShowOperator()
    : BusinessObject(QStringLiteral("Show"), QStringLiteral("Show"))
{
}

ShowOperator::~ShowOperator() = default;

// Takes the id and follows three links, without the base's copy of same-named properties. With
// link ids 7, 0 and 3 the bit condition comes from row 7, the word slot is cleared and the level
// condition comes from row 3.
bool ShowOperator::updateVo(QObject *object, int poId)
{
    ShowVO *vo = nullptr;
    ShowPO *po = nullptr;
    if (!frame("ShowOperator", object, poId, &vo, &po))
        return false;
    vo->setId(po->getId());
    conditionStep<BitCtrlVO, BitCtrlOperator>(po->getBitCtrlId(), vo, &ShowVO::bitCtrlVO, &ShowVO::setBitCtrlVO,
                                              "ShowOperator::updateVo: failed to create bitCtrlVO");
    conditionStep<VisibilityWordControlVO, VisibilityWordControlOperator>(
        po->getWordCtrlId(), vo, &ShowVO::visibilityWordControlVO, &ShowVO::setVisibilityWordControlVO,
        "ShowOperator::updateVo: failed to create wordCtrlVO");
    conditionStep<ValidLevelCtrlVO, ValidLevelCtrlOperator>(po->getValidLvCtrlId(), vo, &ShowVO::validLevelCtrlVO,
                                                            &ShowVO::setValidLevelCtrlVO,
                                                            "ShowOperator::updateVo: failed to create ValidLevelCtrlVO");
    // True says that object and row were found; a condition that could not be made leaves only a
    // warning.
    return true;
}

AdvanceOperator::AdvanceOperator()
    : BusinessObject(QStringLiteral("Advance"), QStringLiteral("Advance"))
{
}

AdvanceOperator::~AdvanceOperator() = default;

bool AdvanceOperator::updateVo(QObject *object, int poId)
{
    AdvanceVO *vo = nullptr;
    AdvancePO *po = nullptr;
    if (!frame("AdvanceOperator", object, poId, &vo, &po))
        return false;
    vo->setId(po->getId());
    conditionStep<BitCtrlVO, BitCtrlOperator>(po->getBitCtrlId(), vo, &AdvanceVO::bitCtrlVO, &AdvanceVO::setBitCtrlVO,
                                              "AdvanceOperator::updateVo: failed to create bitCtrlVO");
    conditionStep<ValidLevelCtrlVO, ValidLevelCtrlOperator>(po->getValidLvCtrlId(), vo, &AdvanceVO::validLevelCtrlVO,
                                                            &AdvanceVO::setValidLevelCtrlVO,
                                                            "AdvanceOperator::updateVo: failed to create ValidLevelCtrlVO");
    // Before the copy: the register address is checked against it.
    vo->setInformDatatype(po->getInformDatatype());
    BusinessObject::updateVo(vo, poId);
    return true;
}

ValidLevelCtrlOperator::ValidLevelCtrlOperator()
    : BusinessObject(QStringLiteral("ValidLevelCtrl"), QStringLiteral("ValidLevelCtrl"))
{
}

ValidLevelCtrlOperator::~ValidLevelCtrlOperator() = default;

bool ValidLevelCtrlOperator::updateVo(QObject *object, int poId)
{
    // The base copy comes first, so a false from one of the later checks can leave an object that
    // is already filled.
    if (!BusinessObject::updateVo(object, poId))
        return false;
    if (!qobject_cast<ValidLevelCtrlPO *>(POManager::instance()->getPO(poName(), poId))) {
        qWarning() << "ValidLevelCtrlOperator::updateVo: the persist object id is invalid " << poId;
        return false;
    }
    auto *vo = qobject_cast<ValidLevelCtrlVO *>(object);
    ProjectVO *device = DeviceObjectManager::instance()->getDeviceObject(POManager::currentKey());
    if (!device || !vo) {
        qWarning() << "ValidLevelCtrlOperator::updateVo: Failed to get device object";
        return false;
    }
    // ProjectOperator::updateVariant() puts the manager into the device object, so it has to run
    // before level conditions are built.
    vo->setUserManager(device->getUserManager());
    return true;
}

HmiUserPasswordOperator::HmiUserPasswordOperator()
    : BusinessObject(QStringLiteral("HmiUserPassword"), QStringLiteral("HmiUserPassword"))
{
}

HmiUserPasswordOperator::~HmiUserPasswordOperator() = default;

bool HmiUserPasswordOperator::updateVo(QObject *object, int poId)
{
    HmiUserPasswordVO *vo = nullptr;
    HmiUserPasswordPO *po = nullptr;
    if (!frame("HmiUserPasswordOperator", object, poId, &vo, &po))
        return false;
    // The users come from all rows of their own table, whatever poId is; the row itself gives only
    // the highest and default values.
    HmiUserPasswordSettingOperator users;
    const QList<QObject *> list = users.createVos();
    int index = 0;
    for (QObject *made : list) {
        auto *user = qobject_cast<HmiUser *>(made);
        if (!user) {
            delete made;
            continue;
        }
        // Slots are numbered without gaps: users with ids 2, 5 and 9 go to 0, 1 and 2.
        vo->setHmiUserPasswordSettingVO(user, index++);
    }
    // A rebuild keeps no users of an earlier, longer list.
    vo->truncateUsers(index);
    vo->setHighest(po->getHighest());
    vo->setDefault(po->getDefault());
    // The default counts from 1 and the current user from 0: a default of 3 selects slot 2, and 0
    // gives -1.
    vo->setCurrentUser(po->getDefault() - 1);
    return true;
}
