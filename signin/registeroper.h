#pragma once

#include "ostrel_signin_export.h"

#include "cloud/clientrequestoperator.h"

// The registration: one "userRegist" request. On success the sign-in dialog
// comes back with the new user name filled in.
class OSTREL_SIGNIN_EXPORT RegisterOper : public ClientRequestOperator
{
    Q_OBJECT

public:
    RegisterOper(const QString &userName, const QString &password, const QString &code,
                 const QString &nickname, QObject *parent = nullptr);
    ~RegisterOper() override;

public slots:
    ClientRequest *createRequest() override;
    void successAct(const QJsonObject &data) override;

private:
    QString m_userName;
    QString m_password;
    QString m_code;
    QString m_nickname;
};
