/*
 * Decides whether a control is shown or can be operated, and sends the writes that follow a press.
 * Bit, user level and word conditions each turn a live source into a yes or no and emit
 * validChanged when that source changes. ShowVO and AdvanceVO link such conditions, AND their
 * answers and pass on one combined signal. Variables are looked up on the current device at the
 * moment an address is set, so the device has to be current before that. The inform writes run
 * from single-shot timers, the register step being started by the bit step.
 */
#include "project/view/conditionvos.h"

#include "core/propertymanager.h"
#include "devices/memoryblockvariable.h"
#include "project/deviceobjectmanager.h"
#include "project/objects/pomanager.h"
#include "project/view/hmiuserpasswordvo.h"
#include "project/view/projectvo.h"

#include <QDebug>
#include <QTimer>

#include <cmath>

namespace {

// Shared by all AdvanceVO objects. It is read when a timer is started, so a new value leaves
// timers already running as they are.
int g_informDelay = 1000;

ProjectVO *currentDevice()
{
    return DeviceObjectManager::instance()->getDeviceObject(POManager::currentKey());
}

const auto kValueChanged = QOverload<const QString &>::of(&MemoryBlockVariable::valueChanged);

// The current device's variable at addr, or null with the warning that says
// what is missing; hadDevice tells whether there was a current device.
MemoryBlockVariable *currentVar(int addr, const char *noDevice, const char *noVar, bool *hadDevice = nullptr)
{
    ProjectVO *device = currentDevice();
    // Written before the early return, because a missing device and a missing variable both give
    // null and callers treat the two differently.
    if (hadDevice)
        *hadDevice = device;
    if (!device) {
        qWarning() << noDevice;
        return nullptr;
    }
    MemoryBlockVariable *var = device->getVar(addr);
    if (!var)
        qWarning() << noVar;
    return var;
}

} // namespace

BitCtrlVO::BitCtrlVO(QObject *parent)
    : ViewObject(parent)
{
}

BitCtrlVO::~BitCtrlVO() = default;

ViewObject *BitCtrlVO::create()
{
    return new BitCtrlVO;
}

QString BitCtrlVO::tableName() const
{
    return QStringLiteral("BitCtrl");
}

void BitCtrlVO::setAddr(const int &addr)
{
    // An unchanged address causes no new lookup. The initial value is 0, so setting 0 on a new
    // object leaves it without a variable.
    if (addr == m_Addr)
        return;
    m_Addr = addr;
    bool hadDevice = false;
    MemoryBlockVariable *var =
        currentVar(addr, "BitCtrlVO::setAddr : obj is null", "ShowVO::setBitCtrlVO: var is null", &hadDevice);
    if (!hadDevice)
        return;
    // Dropped by its handle, so that changes of the former variable no longer trigger this object.
    // On the first call the handle is empty and this does nothing.
    disconnect(m_connection);
    if (!var)
        return;
    m_var = var;
    m_connection = connect(var, kValueChanged, this, &BitCtrlVO::on_addr_valuechanged);
}

bool BitCtrlVO::isValid() const
{
    // A condition that is not in use or has no variable counts as met, so it never hides or blocks
    // a control by itself.
    if (!m_IfUse || !m_var)
        return true;
    const QString text = m_var->toString();
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // Empty text fails the conversion but leaves value at 0, so it reads as a clear bit. Any
    // non-zero number is a set bit: "5" is valid for ValidState 1 and invalid for every other
    // ValidState.
    if (ok || text.isEmpty())
        return m_ValidState == 1 ? value != 0 : value == 0;
    // Text that is no base 10 integer, such as "1.5", ends here and counts as met.
    qWarning() << "BitCtrlVO::isValid: falied convert to bool" << text;
    return true;
}

void BitCtrlVO::on_addr_valuechanged(QString)
{
    if (m_IfUse)
        emit validChanged(isValid());
}

ValidLevelCtrlVO::ValidLevelCtrlVO(QObject *parent)
    : ViewObject(parent)
{
}

// A QObject has no copy constructor, so the copy is built as a new object without a parent and
// then filled through PropertyManager.
ValidLevelCtrlVO::ValidLevelCtrlVO(const ValidLevelCtrlVO &other)
    : ViewObject(nullptr)
{
    PropertyManager::copyProperties(this, &other);
}

ValidLevelCtrlVO &ValidLevelCtrlVO::operator=(const ValidLevelCtrlVO &other)
{
    if (this != &other)
        PropertyManager::copyProperties(this, &other);
    return *this;
}

ValidLevelCtrlVO::~ValidLevelCtrlVO() = default;

ViewObject *ValidLevelCtrlVO::create()
{
    return new ValidLevelCtrlVO;
}

QString ValidLevelCtrlVO::tableName() const
{
    return QStringLiteral("ValidLevelCtrl");
}

void ValidLevelCtrlVO::setUserManager(HmiUserPasswordVO *manager)
{
    if (m_userManager == manager)
        return;
    // Without this the former manager would go on triggering validChanged here.
    if (m_userManager)
        disconnect(m_userManager.data(), &HmiUserPasswordVO::userLevelChanged, this, &ValidLevelCtrlVO::onCurrentLevelChanged);
    m_userManager = manager;
    if (manager)
        connect(manager, &HmiUserPasswordVO::userLevelChanged, this, &ValidLevelCtrlVO::onCurrentLevelChanged);
}

HmiUserPasswordVO *ValidLevelCtrlVO::userManager() const
{
    return m_userManager;
}

// Packs the flags into a mask: Level1 and Level3 set give 1 | 4 = 5.
unsigned int ValidLevelCtrlVO::levels() const
{
    unsigned int bits = 0;
    for (int i = 0; i < 8; ++i) {
        if (m_Level[i])
            bits |= 1u << i;
    }
    return bits;
}

bool ValidLevelCtrlVO::isValid() const
{
    if (!m_IfUse)
        return true;
    if (!m_userManager) {
        qWarning() << "ValidLevelCtrlVO::isValid: The user manager is not inited";
        return true;
    }
    const unsigned int current = m_userManager->currentUserLevel();
    const unsigned int allowed = levels();
    // Two empty masks AND to 0, which would read as refused, so a user level of 0 with no level
    // required is accepted here.
    if (current == 0 && allowed == 0)
        return true;
    // One shared level is enough and levels have no rank: a user mask of 5 passes an allowed mask
    // of 4 but not one of 2.
    return (current & allowed) != 0;
}

void ValidLevelCtrlVO::onCurrentLevelChanged()
{
    qDebug() << "ValidLevelCtrlVO:: emit this->validChanged (this->isValid ())";
    emit validChanged(isValid());
}

VisibilityWordControlVO::VisibilityWordControlVO(QObject *parent)
    : ViewObject(parent)
{
}

VisibilityWordControlVO::~VisibilityWordControlVO() = default;

ViewObject *VisibilityWordControlVO::create()
{
    return new VisibilityWordControlVO;
}

QString VisibilityWordControlVO::tableName() const
{
    return QStringLiteral("VisibilityWordControl");
}

void VisibilityWordControlVO::setAddr(const int &addr)
{
    if (addr == m_Addr)
        return;
    m_Addr = addr;
    bool hadDevice = false;
    MemoryBlockVariable *var =
        currentVar(addr, "VisibilityWordControlVO::setAddr : obj is null", "ShowVO::setBitCtrlVO: var is null", &hadDevice);
    if (!hadDevice)
        return;
    disconnect(m_connection);
    if (!var)
        return;
    m_var = var;
    m_connection = connect(var, kValueChanged, this, &VisibilityWordControlVO::on_addr_valuechanged);
}

bool VisibilityWordControlVO::isValid() const
{
    if (!m_var)
        return true;
    const QString text = m_var->toString();
    bool ok = false;
    double v = text.toDouble(&ok);
    // Only non-empty text that is not a number gives up and counts as met; empty text goes on as
    // 0.
    if (!ok && !text.isEmpty()) {
        qWarning() << "VisibilityWordControlVO::isValid: falied convert monitorVar to double" << 0.0;
        return true;
    }
    if (!ok)
        v = 0;
    double c = m_ConditionValue.toDouble(&ok);
    if (!ok && !m_ConditionValue.isEmpty()) {
        qWarning() << "VisibilityWordControlVO::isValid: falied convert conditionValue to double" << 0.0;
        return true;
    }
    if (!ok)
        c = 0;
    // For every DataType but 6 the ordering comparisons drop the fraction towards zero: 3.9
    // against 3.5 becomes 3 against 3, so "less or equal" holds.
    const bool real = m_DataType == 6;
    const double a = real ? v : std::trunc(v);
    const double b = real ? c : std::trunc(c);
    switch (m_Condition) {
    case 0:
        return a < b;
    case 1:
        return a > b;
    case 2:
        // Compared with a tolerance, as decimal text seldom has an exact double: 1.00005 equals 1.
        return std::fabs(v - c) < 0.0001;
    case 3:
        // Both limits are exclusive: with 10 and 20, 15 is inside and 10 is not. A limit that
        // cannot be converted reads as 0.
        if (m_ValueRange) {
            const double low = m_ValueMinLimit.toDouble();
            const double high = m_ValueMaxLimit.toDouble();
            return low < v && v < high;
        }
        return std::fabs(v - c) > 0.0001;
    case 4:
        return a <= b;
    case 5:
        return a >= b;
    default:
        return true;
    }
}

void VisibilityWordControlVO::on_addr_valuechanged(QString)
{
    emit validChanged(isValid());
}

namespace {

// Replaces a linked condition: the old one is scheduled for deletion, the
// new one becomes a child and reports to the combiner.
template<typename Condition, typename Combiner, typename Slot>
void relink(QPointer<Condition> &slot, Condition *vo, Combiner *owner, Slot onChange)
{
    // Linking the same object again has to stop here, or the condition would be scheduled for
    // deletion while still linked.
    if (slot == vo)
        return;
    // Deletion waits for the event loop, so a call still running inside the old condition can
    // finish.
    if (slot)
        slot->deleteLater();
    slot = vo;
    if (vo) {
        vo->setParent(owner);
        QObject::connect(vo, &Condition::validChanged, owner, onChange);
    }
}

} // namespace

ShowVO::ShowVO(QObject *parent)
    : ViewObject(parent)
{
}

ShowVO::~ShowVO() = default;

ViewObject *ShowVO::create()
{
    return new ShowVO;
}

QString ShowVO::tableName() const
{
    return QStringLiteral("Show");
}

void ShowVO::setBitCtrlVO(BitCtrlVO *vo)
{
    relink(m_bit, vo, this, &ShowVO::emitVisibleChaned);
}

void ShowVO::setValidLevelCtrlVO(ValidLevelCtrlVO *vo)
{
    relink(m_level, vo, this, &ShowVO::emitVisibleChaned);
}

void ShowVO::setVisibilityWordControlVO(VisibilityWordControlVO *vo)
{
    relink(m_word, vo, this, &ShowVO::emitVisibleChaned);
}

bool ShowVO::isVisible() const
{
    bool visible = true;
    // isValid() stands on the left of each &&, so every linked condition is evaluated even after
    // one has failed. With nothing linked the control is visible.
    if (m_bit)
        visible = m_bit->isValid() && visible;
    if (m_level)
        visible = m_level->isValid() && visible;
    if (m_word)
        visible = m_word->isValid() && visible;
    return visible;
}

// One condition's own answer says nothing about the others, so the whole conjunction is computed
// again.
void ShowVO::emitVisibleChaned()
{
    emit visibleChanged(isVisible());
}

AdvanceVO::AdvanceVO(QObject *parent)
    : ViewObject(parent)
{
}

AdvanceVO::~AdvanceVO() = default;

ViewObject *AdvanceVO::create()
{
    return new AdvanceVO;
}

QString AdvanceVO::tableName() const
{
    return QStringLiteral("Advance");
}

void AdvanceVO::setInformDelay(int msecs)
{
    g_informDelay = msecs;
}

void AdvanceVO::setInformAddr(const int &addr)
{
    if (addr == m_InformAddr)
        return;
    m_InformAddr = addr;
    MemoryBlockVariable *var = currentVar(addr, "AdvanceVO::setInformAddr : obj is null", "AdvanceVO::setInformAddr: var is null");
    if (!var)
        return;
    // A type mismatch only warns; the variable is still taken.
    if (var->dataType() != 8)
        qWarning() << "AdvanceVO::setInformAddr: var's type is not bool" << var->dataType();
    m_informVar = var;
}

void AdvanceVO::setInformRegAddr(const int &addr)
{
    if (addr == m_InformRegAddr)
        return;
    m_InformRegAddr = addr;
    MemoryBlockVariable *var = currentVar(addr, "AdvanceVO::setInformRegAddr : obj is null", "AdvanceVO::setInformRegAddr: var is null");
    if (!var)
        return;
    // Compares with InformDatatype as it stands now, so that property has to be set before the
    // address for the check to mean anything.
    if (var->dataType() != m_InformDatatype)
        qWarning() << "AdvanceVO::setInformRegAddr: var's type is " << var->dataType() << "but the expect type is "
                   << m_InformDatatype;
    m_informRegVar = var;
}

MemoryBlockVariable *AdvanceVO::informVar() const
{
    return m_informVar;
}

MemoryBlockVariable *AdvanceVO::informRegVar() const
{
    return m_informRegVar;
}

void AdvanceVO::setBitCtrlVO(BitCtrlVO *vo)
{
    relink(m_bit, vo, this, &AdvanceVO::emitValidChanged);
}

void AdvanceVO::setValidLevelCtrlVO(ValidLevelCtrlVO *vo)
{
    relink(m_level, vo, this, &AdvanceVO::emitValidChanged);
}

bool AdvanceVO::isTouchValid() const
{
    const bool bit = m_bit ? m_bit->isValid() : true;
    const bool level = m_level ? m_level->isValid() : true;
    return bit && level;
}

void AdvanceVO::emitValidChanged()
{
    emit touchValidChanged(isTouchValid());
}

void AdvanceVO::inform()
{
    // With Inform off the register is not written either, since only the bit step starts the
    // register step.
    if (!m_Inform)
        return;
    QTimer::singleShot(g_informDelay, this, &AdvanceVO::writeInformBit);
}

void AdvanceVO::writeInformBit()
{
    if (m_informVar)
        emit m_informVar->requestSetValue(m_InformState == 1 ? QStringLiteral("1") : QStringLiteral("0"));
    else
        qWarning() << "AdvanceVO::inform: Informed bit var is ininited" << m_InformAddr;
    // Started whether or not the bit variable was there. At the default delay the register follows
    // about 2000 ms after inform().
    if (m_InformReg)
        QTimer::singleShot(g_informDelay, this, &AdvanceVO::writeInformRegister);
}

void AdvanceVO::writeInformRegister()
{
    // InformValue is read when the timer fires, so a change made during the wait is what gets
    // sent.
    if (m_informRegVar)
        emit m_informRegVar->requestSetValue(m_InformValue);
    else
        qWarning() << "AdvanceVO::inform: Informed reg var is ininited" << m_InformRegAddr;
}
