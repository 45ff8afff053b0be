/*
 * Holds one user's fields as Qt properties over plain members, so code working through the
 * meta-object can read and write them by name. Copying is written by hand because QObject disables
 * its own. Setters store what they get, without checks or change signals.
 */
#pragma once

#include "ostrel_core_export.h"

#include "core/dataobject.h"

#include <QMetaType>
#include <QString>

// Record of the signed-in user.
class OSTREL_CORE_EXPORT UserInfo : public DataObject
{
    Q_OBJECT
    Q_PROPERTY(int id READ id WRITE setId)
    Q_PROPERTY(QString nickname READ nickname WRITE setNickname)
    Q_PROPERTY(QString cellphone READ cellphone WRITE setCellphone)
    Q_PROPERTY(QString email READ email WRITE setEmail)
    Q_PROPERTY(QString token READ token WRITE setToken)
public:
    UserInfo();
    UserInfo(const UserInfo &other);
    UserInfo &operator=(const UserInfo &other);

    QString tableName() const override;

    int id() const { return m_id; }
    void setId(int value) { m_id = value; }
    QString nickname() const { return m_nickname; }
    void setNickname(const QString &value) { m_nickname = value; }
    QString cellphone() const { return m_cellphone; }
    void setCellphone(const QString &value) { m_cellphone = value; }
    QString email() const { return m_email; }
    void setEmail(const QString &value) { m_email = value; }
    QString token() const { return m_token; }
    void setToken(const QString &value) { m_token = value; }

    // The account text: the cellphone number, else the email address.
    QString account() const;
    // True while a user is signed in (id not 0).
    bool isValid() const;
private:
    // Any other id, a negative one included, makes isValid() true.
    int m_id = 0;
    QString m_nickname;
    QString m_cellphone;
    QString m_email;
    QString m_token;
};

// Lets a QVariant carry the record, which needs the public default and copy constructors above.
Q_DECLARE_METATYPE(UserInfo)

