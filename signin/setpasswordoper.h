/*
 * Adds to ClientRequestOperator just the data of this request and the method that builds it.
 */
#pragma once

#include "ostrel_signin_export.h"

#include "cloud/clientrequestoperator.h"

// The password change: one "userSetpwd" request.
class OSTREL_SIGNIN_EXPORT SetPasswordOper : public ClientRequestOperator
{
    Q_OBJECT

public:
    SetPasswordOper(const QString &userName, const QString &password, const QString &code,
                    QObject *parent = nullptr);
    ~SetPasswordOper() override;

public slots:
    ClientRequest *createRequest() override;

private:
    // Held by value, so createRequest() does not depend on the constructor's arguments.
    QString m_userName;
    QString m_password;
    QString m_code;
};
