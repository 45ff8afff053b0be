#pragma once

#include "ostrel_project_export.h"
#include "project/view/hmiuserpasswordsettingvo.h"
#include "project/view/viewobject.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <memory>

class HmiUserPasswordVOPrivate;

// The panel's user manager (the HmiUserPassword row): the users in order,
// the current user and the signals of its changes. GUI thread only.
class OSTREL_PROJECT_EXPORT HmiUserPasswordVO : public ViewObject
{
    Q_OBJECT
    Q_PROPERTY(int Id READ getId WRITE setId)
    Q_PROPERTY(int Default READ getDefault WRITE setDefault)
    Q_PROPERTY(QString Highest READ getHighest WRITE setHighest)
    Q_PROPERTY(bool EnableUpload READ getEnableUpload WRITE setEnableUpload)
    Q_PROPERTY(bool Operation READ getOperation WRITE setOperation)
    Q_PROPERTY(bool AllowUpload READ getAllowUpload WRITE setAllowUpload)
    Q_PROPERTY(QString UploadPassword READ getUploadPassword WRITE setUploadPassword)
    Q_PROPERTY(QString Update READ getUpdate WRITE setUpdate)
    Q_PROPERTY(QString RmScnSaver READ getRmScnSaver WRITE setRmScnSaver)
public:
    explicit HmiUserPasswordVO(QObject *parent = nullptr);
    // A parentless copy of the properties; the users are not copied.
    HmiUserPasswordVO(const HmiUserPasswordVO &other);
    HmiUserPasswordVO &operator=(const HmiUserPasswordVO &other);
    ~HmiUserPasswordVO() override;

    static ViewObject *create();
    QString tableName() const override;

    QList<HmiUser *> getUsers() const;
    // Pads the list with null entries up to index; a replaced user is
    // scheduled for deletion; the new one becomes a child.
    void setHmiUserPasswordSettingVO(HmiUser *user, int index);
    HmiUser *getHmiUserPasswordSettingVO(int index) const;
    int userCount() const;
    // Keeps the first count users, scheduling the others for deletion.
    void truncateUsers(int count);

    HmiUser *currentUser() const;
    int currentUserIndex() const;
    unsigned int currentUserLevel() const;

    // User i's password becomes passwords[i], as far as both reach.
    void updatePasswords(const QStringList &passwords);

    int getId() const { return m_Id; }
    void setId(int value) { m_Id = value; }
    int getDefault() const { return m_Default; }
    void setDefault(int value) { m_Default = value; }
    QString getHighest() const { return m_Highest; }
    void setHighest(const QString &value) { m_Highest = value; }
    bool getEnableUpload() const { return m_EnableUpload; }
    void setEnableUpload(bool value) { m_EnableUpload = value; }
    bool getOperation() const { return m_Operation; }
    void setOperation(bool value) { m_Operation = value; }
    bool getAllowUpload() const { return m_AllowUpload; }
    void setAllowUpload(bool value) { m_AllowUpload = value; }
    QString getUploadPassword() const { return m_UploadPassword; }
    void setUploadPassword(const QString &value) { m_UploadPassword = value; }
    QString getUpdate() const { return m_Update; }
    void setUpdate(const QString &value) { m_Update = value; }
    QString getRmScnSaver() const { return m_RmScnSaver; }
    void setRmScnSaver(const QString &value) { m_RmScnSaver = value; }

public slots:
    void setCurrentUser(int userIndex);
    void setCurrentUser(HmiUser *newUser);

signals:
    void currentUserChanged(HmiUser *user);
    void userLevelChanged(int userLevel);
    void userLevelAddrSetValue(QString userLevel);

private:
    int m_Id = 0;
    int m_Default = 0;
    QString m_Highest;
    bool m_EnableUpload = false;
    bool m_Operation = false;
    bool m_AllowUpload = false;
    QString m_UploadPassword;
    QString m_Update;
    QString m_RmScnSaver;
    std::unique_ptr<HmiUserPasswordVOPrivate> d;
};

Q_DECLARE_METATYPE(HmiUserPasswordVO)
