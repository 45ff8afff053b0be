#pragma once

#include "ostrel_signin_export.h"

#include "cloud/clientrequestoperator.h"
#include "core/userinfo.h"

// The cloud sign-in: one "userLogin" request. On success the user's token
// goes to ClientRequest, the user becomes current and the cloud main window
// opens; afterwards the tunnel client is started when it is not running.
class OSTREL_SIGNIN_EXPORT LoginOper : public ClientRequestOperator
{
    Q_OBJECT

public:
    LoginOper(const QString &userName, const QString &password, QObject *parent = nullptr);
    ~LoginOper() override;

    QString userName() const { return m_userName; }

signals:
    void success(const UserInfo &user);

public slots:
    ClientRequest *createRequest() override;
    void successAct(const QJsonObject &data) override;

private:
    QString m_userName;
    QString m_password;
};
