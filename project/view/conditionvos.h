/*
 * Declares the conditions attached to a control and the two objects that combine them. Each
 * condition keeps its settings as Qt properties, holds a guarded pointer to the variable or user
 * manager it depends on, answers through isValid() and announces changes with validChanged. ShowVO
 * turns the linked conditions into visibility, AdvanceVO into operability, and both become the
 * parent of what is linked to them. The plain setters only store a value; it takes effect at the
 * next evaluation, which a change of the source or a direct query brings about.
 */
#pragma once

#include "ostrel_project_export.h"
#include "project/view/viewobject.h"

#include <QMetaObject>
#include <QMetaType>
#include <QPointer>
#include <QString>

// Forward declarations are enough, as the two classes appear here only behind pointers; the code
// that needs their full types is in the .cpp.
class HmiUserPasswordVO;
class MemoryBlockVariable;

// A bit of a PLC variable that must be set (ValidState 1) or clear.
class OSTREL_PROJECT_EXPORT BitCtrlVO : public ViewObject
{
    Q_OBJECT
    Q_PROPERTY(int Id READ getId WRITE setId)
    Q_PROPERTY(bool IfUse READ getIfUse WRITE setIfUse)
    Q_PROPERTY(int ValidState READ getValidState WRITE setValidState)
    Q_PROPERTY(int Addr READ getAddr WRITE setAddr)
public:
    explicit BitCtrlVO(QObject *parent = nullptr);
    ~BitCtrlVO() override;
    // Returns a new object without a parent, so the caller has to take ownership.
    static ViewObject *create();
    QString tableName() const override;

    int getId() const { return m_Id; }
    void setId(int value) { m_Id = value; }
    bool getIfUse() const { return m_IfUse; }
    // While this is off, isValid() is true and value changes are not passed on.
    void setIfUse(bool value) { m_IfUse = value; }
    int getValidState() const { return m_ValidState; }
    void setValidState(int value) { m_ValidState = value; }
    int getAddr() const { return m_Addr; }
    // Watches the variable of that id on the current device.
    void setAddr(const int &addr);

    // Reads the variable afresh on each call. Also true when the condition is not in use, has no
    // variable or holds text that is not an integer.
    bool isValid() const;

public slots:
    // Ignores its argument and emits for each value change while IfUse is set, even when the
    // answer stays the same.
    void on_addr_valuechanged(QString value);

signals:
    void validChanged(bool isValid);

private:
    int m_Id = 0;
    bool m_IfUse = false;
    // 1 asks for a non-zero value, any other number for zero.
    int m_ValidState = 1;
    int m_Addr = 0;
    // Not owned. Turns null when the variable is destroyed, after which the condition counts as
    // met.
    QPointer<MemoryBlockVariable> m_var;
    // Kept so that exactly this connection can be dropped when the address changes.
    QMetaObject::Connection m_connection;
};

// The panel user levels allowed to use a control.
class OSTREL_PROJECT_EXPORT ValidLevelCtrlVO : public ViewObject
{
    Q_OBJECT
    Q_PROPERTY(int Id READ getId WRITE setId)
    Q_PROPERTY(bool IfUse READ getIfUse WRITE setIfUse)
    Q_PROPERTY(bool Level1 READ getLevel1 WRITE setLevel1)
    Q_PROPERTY(bool Level2 READ getLevel2 WRITE setLevel2)
    Q_PROPERTY(bool Level3 READ getLevel3 WRITE setLevel3)
    Q_PROPERTY(bool Level4 READ getLevel4 WRITE setLevel4)
    Q_PROPERTY(bool Level5 READ getLevel5 WRITE setLevel5)
    Q_PROPERTY(bool Level6 READ getLevel6 WRITE setLevel6)
    Q_PROPERTY(bool Level7 READ getLevel7 WRITE setLevel7)
    Q_PROPERTY(bool Level8 READ getLevel8 WRITE setLevel8)
public:
    explicit ValidLevelCtrlVO(QObject *parent = nullptr);
    // Q_DECLARE_METATYPE at the end of the header needs a public copy constructor, which QObject
    // does not provide.
    ValidLevelCtrlVO(const ValidLevelCtrlVO &other);
    ValidLevelCtrlVO &operator=(const ValidLevelCtrlVO &other);
    ~ValidLevelCtrlVO() override;
    static ViewObject *create();
    QString tableName() const override;

    int getId() const { return m_Id; }
    void setId(int value) { m_Id = value; }
    bool getIfUse() const { return m_IfUse; }
    void setIfUse(bool value) { m_IfUse = value; }
    // Level numbers start at 1 and the array at 0, so LevelN is m_Level[N - 1].
    bool getLevel1() const { return m_Level[0]; }
    void setLevel1(bool value) { m_Level[0] = value; }
    bool getLevel2() const { return m_Level[1]; }
    void setLevel2(bool value) { m_Level[1] = value; }
    bool getLevel3() const { return m_Level[2]; }
    void setLevel3(bool value) { m_Level[2] = value; }
    bool getLevel4() const { return m_Level[3]; }
    void setLevel4(bool value) { m_Level[3] = value; }
    bool getLevel5() const { return m_Level[4]; }
    void setLevel5(bool value) { m_Level[4] = value; }
    bool getLevel6() const { return m_Level[5]; }
    void setLevel6(bool value) { m_Level[5] = value; }
    bool getLevel7() const { return m_Level[6]; }
    void setLevel7(bool value) { m_Level[6] = value; }
    bool getLevel8() const { return m_Level[7]; }
    void setLevel8(bool value) { m_Level[7] = value; }

    // Does not take ownership. Null detaches the manager, and isValid() then returns true with a
    // warning while IfUse is set.
    void setUserManager(HmiUserPasswordVO *manager);
    HmiUserPasswordVO *userManager() const;
    // Level1 in bit 0 up to Level8 in bit 7.
    unsigned int levels() const;
    // True when the current user shares at least one level with this mask, when both masks are
    // empty, or when the condition is not in use.
    bool isValid() const;

public slots:
    // Emits on each level change, also while IfUse is off; the value sent is then true.
    void onCurrentLevelChanged();

signals:
    void validChanged(bool valid);

private:
    int m_Id = 0;
    bool m_IfUse = false;
    bool m_Level[8] = {false, false, false, false, false, false, false, false};
    // Guarded, since the manager may be destroyed before this object.
    QPointer<HmiUserPasswordVO> m_userManager;
};

// A word variable compared with a constant or a range.
class OSTREL_PROJECT_EXPORT VisibilityWordControlVO : public ViewObject
{
    Q_OBJECT
    Q_PROPERTY(int Id READ getId WRITE setId)
    Q_PROPERTY(int DataType READ getDataType WRITE setDataType)
    Q_PROPERTY(int Condition READ getCondition WRITE setCondition)
    Q_PROPERTY(bool ValueRange READ getValueRange WRITE setValueRange)
    Q_PROPERTY(QString ConditionValue READ getConditionValue WRITE setConditionValue)
    Q_PROPERTY(QString ValueMinLimit READ getValueMinLimit WRITE setValueMinLimit)
    Q_PROPERTY(QString ValueMaxLimit READ getValueMaxLimit WRITE setValueMaxLimit)
    Q_PROPERTY(int Addr READ getAddr WRITE setAddr)
public:
    explicit VisibilityWordControlVO(QObject *parent = nullptr);
    ~VisibilityWordControlVO() override;
    static ViewObject *create();
    QString tableName() const override;

    int getId() const { return m_Id; }
    void setId(int value) { m_Id = value; }
    int getDataType() const { return m_DataType; }
    // 6 keeps fractions in the ordering comparisons; every other value cuts them off first.
    void setDataType(int value) { m_DataType = value; }
    int getCondition() const { return m_Condition; }
    // 0 is less, 1 greater, 2 equal, 3 not equal or inside the range, 4 less or equal, 5 greater
    // or equal. Any other code counts as met.
    void setCondition(int value) { m_Condition = value; }
    bool getValueRange() const { return m_ValueRange; }
    // Read only for Condition 3, where it replaces "not equal" by "strictly between the limits";
    // ConditionValue is then not compared, but it must still be a number or empty.
    void setValueRange(bool value) { m_ValueRange = value; }
    QString getConditionValue() const { return m_ConditionValue; }
    // Kept as text and converted at each evaluation. Empty text stands for 0.
    void setConditionValue(const QString &value) { m_ConditionValue = value; }
    QString getValueMinLimit() const { return m_ValueMinLimit; }
    void setValueMinLimit(const QString &value) { m_ValueMinLimit = value; }
    QString getValueMaxLimit() const { return m_ValueMaxLimit; }
    void setValueMaxLimit(const QString &value) { m_ValueMaxLimit = value; }
    int getAddr() const { return m_Addr; }
    void setAddr(const int &addr);

    // Has no IfUse switch: the comparison applies as soon as a variable is linked, and the answer
    // is true until then.
    bool isValid() const;

public slots:
    void on_addr_valuechanged(QString value);

signals:
    void validChanged(bool isValid);

private:
    int m_Id = 0;
    int m_DataType = 0;
    int m_Condition = 0;
    bool m_ValueRange = false;
    QString m_ConditionValue;
    QString m_ValueMinLimit;
    QString m_ValueMaxLimit;
    int m_Addr = 0;
    QPointer<MemoryBlockVariable> m_var;
    QMetaObject::Connection m_connection;
};

// The visibility of a control: the conjunction of its linked conditions.
class OSTREL_PROJECT_EXPORT ShowVO : public ViewObject
{
    Q_OBJECT
    Q_PROPERTY(int Id READ getId WRITE setId)
public:
    explicit ShowVO(QObject *parent = nullptr);
    ~ShowVO() override;
    static ViewObject *create();
    QString tableName() const override;

    int getId() const { return m_Id; }
    void setId(int value) { m_Id = value; }

    // The linked conditions may be null, either because none was set or because the object has
    // been destroyed.
    BitCtrlVO *bitCtrlVO() const { return m_bit; }
    ValidLevelCtrlVO *validLevelCtrlVO() const { return m_level; }
    VisibilityWordControlVO *visibilityWordControlVO() const { return m_word; }
    // Takes ownership: vo becomes a child and the condition it replaces is deleted later. Null
    // only unlinks. Linking emits no signal, so read isVisible() afterwards for the new state.
    void setBitCtrlVO(BitCtrlVO *vo);
    void setValidLevelCtrlVO(ValidLevelCtrlVO *vo);
    void setVisibilityWordControlVO(VisibilityWordControlVO *vo);

    // True only if each linked condition holds; one that is not linked has no say.
    bool isVisible() const;

public slots:
    void emitVisibleChaned();

signals:
    // Sent after each validChanged of a linked condition, even if the visibility is the same as
    // before.
    void visibleChanged(bool visible);

private:
    int m_Id = 0;
    // Guarded pointers, so a condition destroyed elsewhere simply drops out of the conjunction.
    QPointer<BitCtrlVO> m_bit;
    QPointer<ValidLevelCtrlVO> m_level;
    QPointer<VisibilityWordControlVO> m_word;
};

// The operability of a control and what a press informs the PLC of.
class OSTREL_PROJECT_EXPORT AdvanceVO : public ViewObject
{
    Q_OBJECT
    Q_PROPERTY(int Id READ getId WRITE setId)
    Q_PROPERTY(bool ShowInvalid READ getShowInvalid WRITE setShowInvalid)
    Q_PROPERTY(bool ReqPassword READ getReqPassword WRITE setReqPassword)
    Q_PROPERTY(int PressTime READ getPressTime WRITE setPressTime)
    Q_PROPERTY(bool Inform READ getInform WRITE setInform)
    Q_PROPERTY(int InformAddr READ getInformAddr WRITE setInformAddr)
    Q_PROPERTY(int InformState READ getInformState WRITE setInformState)
    Q_PROPERTY(bool InformReg READ getInformReg WRITE setInformReg)
    Q_PROPERTY(int InformRegAddr READ getInformRegAddr WRITE setInformRegAddr)
    Q_PROPERTY(int InformDatatype READ getInformDatatype WRITE setInformDatatype)
    Q_PROPERTY(QString InformValue READ getInformValue WRITE setInformValue)
    Q_PROPERTY(bool UseHotkey READ getUseHotkey WRITE setUseHotkey)
    Q_PROPERTY(QString HotKey READ getHotKey WRITE setHotKey)
    Q_PROPERTY(bool UseChineseKey READ getUseChineseKey WRITE setUseChineseKey)
    Q_PROPERTY(bool UseCustomKey READ getUseCustomKey WRITE setUseCustomKey)
    Q_PROPERTY(int CustomKey READ getCustomKey WRITE setCustomKey)
    Q_PROPERTY(QString CustomKeyName READ getCustomKeyName WRITE setCustomKeyName)
public:
    explicit AdvanceVO(QObject *parent = nullptr);
    ~AdvanceVO() override;
    static ViewObject *create();
    QString tableName() const override;

    int getId() const { return m_Id; }
    void setId(int value) { m_Id = value; }
    // ShowInvalid, ReqPassword and PressTime are only stored by this class; none of its methods
    // act on them.
    bool getShowInvalid() const { return m_ShowInvalid; }
    void setShowInvalid(bool value) { m_ShowInvalid = value; }
    bool getReqPassword() const { return m_ReqPassword; }
    void setReqPassword(bool value) { m_ReqPassword = value; }
    int getPressTime() const { return m_PressTime; }
    void setPressTime(int value) { m_PressTime = value; }
    bool getInform() const { return m_Inform; }
    void setInform(bool value) { m_Inform = value; }
    int getInformAddr() const { return m_InformAddr; }
    // Looks the variable up on the current device at once. A type other than the expected one
    // gives a warning but is accepted.
    void setInformAddr(const int &addr);
    int getInformState() const { return m_InformState; }
    // 1 sends "1", any other number sends "0".
    void setInformState(int value) { m_InformState = value; }
    bool getInformReg() const { return m_InformReg; }
    // Has an effect only together with Inform, as the register step is started from the bit step.
    void setInformReg(bool value) { m_InformReg = value; }
    int getInformRegAddr() const { return m_InformRegAddr; }
    // Checks the variable's type against InformDatatype, so set that property first.
    void setInformRegAddr(const int &addr);
    int getInformDatatype() const { return m_InformDatatype; }
    void setInformDatatype(int value) { m_InformDatatype = value; }
    QString getInformValue() const { return m_InformValue; }
    void setInformValue(const QString &value) { m_InformValue = value; }
    // The hotkey and custom key settings below are likewise only stored and handed back.
    bool getUseHotkey() const { return m_UseHotkey; }
    void setUseHotkey(bool value) { m_UseHotkey = value; }
    QString getHotKey() const { return m_HotKey; }
    void setHotKey(const QString &value) { m_HotKey = value; }
    bool getUseChineseKey() const { return m_UseChineseKey; }
    void setUseChineseKey(bool value) { m_UseChineseKey = value; }
    bool getUseCustomKey() const { return m_UseCustomKey; }
    void setUseCustomKey(bool value) { m_UseCustomKey = value; }
    int getCustomKey() const { return m_CustomKey; }
    void setCustomKey(int value) { m_CustomKey = value; }
    QString getCustomKeyName() const { return m_CustomKeyName; }
    void setCustomKeyName(const QString &value) { m_CustomKeyName = value; }

    BitCtrlVO *bitCtrlVO() const { return m_bit; }
    ValidLevelCtrlVO *validLevelCtrlVO() const { return m_level; }
    // Same ownership as in ShowVO: the new condition becomes a child, the old one is deleted
    // later.
    void setBitCtrlVO(BitCtrlVO *vo);
    void setValidLevelCtrlVO(ValidLevelCtrlVO *vo);
    // Null until an address has been resolved, and again once the variable is destroyed.
    MemoryBlockVariable *informVar() const;
    MemoryBlockVariable *informRegVar() const;

    // The bit and level conditions both have to hold; an unlinked one counts as met, so with
    // neither linked the control is operable.
    bool isTouchValid() const;
    // The wait before each inform write, 1000 ms; tests shorten it.
    static void setInformDelay(int msecs);

public slots:
    // After a press took effect: 1 s later the inform bit (when Inform is
    // set), another 1 s later the inform register (when InformReg is set).
    // Timers bound to this object, so nothing runs once it is gone.
    void inform();
    void emitValidChanged();

signals:
    void touchValidChanged(bool valid);

private:
    // Timer steps of inform(), run in this order; the first starts the timer of the second.
    void writeInformBit();
    void writeInformRegister();

    int m_Id = 0;
    bool m_ShowInvalid = false;
    bool m_ReqPassword = false;
    int m_PressTime = 0;
    bool m_Inform = false;
    int m_InformAddr = 0;
    int m_InformState = 0;
    bool m_InformReg = false;
    int m_InformRegAddr = 0;
    int m_InformDatatype = 0;
    QString m_InformValue;
    bool m_UseHotkey = false;
    QString m_HotKey;
    bool m_UseChineseKey = false;
    bool m_UseCustomKey = false;
    int m_CustomKey = 0;
    QString m_CustomKeyName;
    QPointer<BitCtrlVO> m_bit;
    QPointer<ValidLevelCtrlVO> m_level;
    // Watched, not owned: the wait before a write is long enough for a variable to disappear, so
    // each step checks for null.
    QPointer<MemoryBlockVariable> m_informVar;
    QPointer<MemoryBlockVariable> m_informRegVar;
};

// Lets the type be stored in a QVariant by value, which rests on the public default and copy
// constructors.
Q_DECLARE_METATYPE(ValidLevelCtrlVO)
