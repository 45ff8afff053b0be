#pragma once

#include "ostrel_signin_export.h"

#include "cloud/clientrequestoperator.h"

// Asks the cloud to send a verification code: kind 0 for a registration,
// 1 for a password reset.
class OSTREL_SIGNIN_EXPORT SendVerificationCodeOper : public ClientRequestOperator
{
    Q_OBJECT

public:
    SendVerificationCodeOper(const QString &userName, int kind, QObject *parent = nullptr);
    ~SendVerificationCodeOper() override;

public slots:
    ClientRequest *createRequest() override;

private:
    QString m_userName;
    int m_kind = 0;
};
