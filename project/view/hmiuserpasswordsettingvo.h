/*
 * Holds one user's name, password and eight independent level flags as Qt properties. level()
 * packs the flags into a mask, which the user list compares when the current user changes and
 * which level conditions AND with the levels they allow.
 */
#pragma once

#include "ostrel_project_export.h"
#include "project/view/viewobject.h"

#include <QMetaType>
#include <QString>

// One panel operator user: a row of HmiUserPasswordSetting.
class OSTREL_PROJECT_EXPORT HmiUserPasswordSettingVO : public ViewObject
{
    Q_OBJECT
    Q_PROPERTY(int Id READ getId WRITE setId)
    Q_PROPERTY(QString Name READ getName WRITE setName)
    Q_PROPERTY(QString Password READ getPassword WRITE setPassword)
    Q_PROPERTY(bool Level1 READ getLevel1 WRITE setLevel1)
    Q_PROPERTY(bool Level2 READ getLevel2 WRITE setLevel2)
    Q_PROPERTY(bool Level3 READ getLevel3 WRITE setLevel3)
    Q_PROPERTY(bool Level4 READ getLevel4 WRITE setLevel4)
    Q_PROPERTY(bool Level5 READ getLevel5 WRITE setLevel5)
    Q_PROPERTY(bool Level6 READ getLevel6 WRITE setLevel6)
    Q_PROPERTY(bool Level7 READ getLevel7 WRITE setLevel7)
    Q_PROPERTY(bool Level8 READ getLevel8 WRITE setLevel8)
public:
    explicit HmiUserPasswordSettingVO(QObject *parent = nullptr);
    // Written by hand because QObject cannot be copied; the copy has no parent, so its owner must
    // delete it or give it one.
    HmiUserPasswordSettingVO(const HmiUserPasswordSettingVO &other);
    HmiUserPasswordSettingVO &operator=(const HmiUserPasswordSettingVO &other);
    ~HmiUserPasswordSettingVO() override;

    static ViewObject *create();
    QString tableName() const override;

    // Level1 in bit 0 up to Level8 in bit 7.
    unsigned int level() const;

    int getId() const { return m_Id; }
    void setId(int value) { m_Id = value; }
    QString getName() const { return m_Name; }
    void setName(const QString &value) { m_Name = value; }
    QString getPassword() const { return m_Password; }
    void setPassword(const QString &value) { m_Password = value; }
    bool getLevel1() const { return m_Level[0]; }
    // Emits no signal. The mask is computed from the flags at each call of level(), so a new flag
    // shows up at the next query.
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
    // Level8 is m_Level[7]; set alone it makes level() return 128.
    bool getLevel8() const { return m_Level[7]; }
    void setLevel8(bool value) { m_Level[7] = value; }

private:
    int m_Id = 0;
    QString m_Name;
    QString m_Password;
    bool m_Level[8] = {false, false, false, false, false, false, false, false};
};

using HmiUser = HmiUserPasswordSettingVO;

// Needs the public default constructor, copy constructor and destructor above.
Q_DECLARE_METATYPE(HmiUserPasswordSettingVO)
