/*
 * Carries the registration form between the dialog, which fills and displays it, and the
 * operators, which read account, password, code and nickname from it. The setters only store:
 * checks on content belong to the callers. Being a QObject with a copy constructor of its own, it
 * can also be passed by value.
 */
#pragma once

#include "ostrel_signin_export.h"

#include "core/dataobject.h"

#include <QMetaType>
#include <QString>

// The registration form's data.
class OSTREL_SIGNIN_EXPORT RegisterInfo : public DataObject
{
    Q_OBJECT
    Q_PROPERTY(QString nickName READ nickName WRITE setNickName)
    Q_PROPERTY(QString passWord READ passWord WRITE setPassWord)
    Q_PROPERTY(QString passWordAgain READ passWordAgain WRITE setPassWordAgain)
    Q_PROPERTY(QString email READ email WRITE setEmail)
    Q_PROPERTY(QString phoneNumber READ phoneNumber WRITE setPhoneNumber)
    Q_PROPERTY(QString verificationCode READ verificationCode WRITE setVerificationCode)
    Q_PROPERTY(bool isReadAgreenment READ isReadAgreenment WRITE setIsReadAgreenment)
public:
    RegisterInfo();
    RegisterInfo(const RegisterInfo &other);
    RegisterInfo &operator=(const RegisterInfo &other);
    ~RegisterInfo() override;

    QString tableName() const override;

    QString nickName() const { return m_nickName; }
    void setNickName(const QString &value) { m_nickName = value; }
    QString passWord() const { return m_passWord; }
    void setPassWord(const QString &value) { m_passWord = value; }
    QString passWordAgain() const { return m_passWordAgain; }
    void setPassWordAgain(const QString &value) { m_passWordAgain = value; }
    QString email() const { return m_email; }
    void setEmail(const QString &value) { m_email = value; }
    QString phoneNumber() const { return m_phoneNumber; }
    void setPhoneNumber(const QString &value) { m_phoneNumber = value; }
    QString verificationCode() const { return m_verificationCode; }
    void setVerificationCode(const QString &value) { m_verificationCode = value; }
    bool isReadAgreenment() const { return m_isReadAgreenment; }
    void setIsReadAgreenment(bool value) { m_isReadAgreenment = value; }

    // The phone number when there is one, else the e-mail address.
    QString account() const;

private:
    QString m_nickName;
    QString m_passWord;
    QString m_passWordAgain;
    // RegisterDialog fills either this or the phone number and empties the other; the class itself
    // does not enforce that, and account() decides by taking the number first.
    QString m_email;
    QString m_phoneNumber;
    QString m_verificationCode;
    // Starts false, so the terms count as unread until someone sets it.
    bool m_isReadAgreenment = false;
};

// Lets a QVariant hold the record; this needs the public default constructor, copy constructor and
// destructor above.
Q_DECLARE_METATYPE(RegisterInfo)
