/*
 * Keeps the account, new password and code until createRequest() passes them to
 * UserAPI::userSetpwd together with the success and failure callbacks.
 */
#include "signin/setpasswordoper.h"

#include "cloud/userapi.h"

SetPasswordOper::SetPasswordOper(const QString &userName, const QString &password, const QString &code,
                                 QObject *parent)
    : ClientRequestOperator(parent)
    , m_userName(userName)
    , m_password(password)
    , m_code(code)
{
}

SetPasswordOper::~SetPasswordOper() = default;

ClientRequest *SetPasswordOper::createRequest()
{
    return UserAPI::userSetpwd(m_userName, m_password, m_code, FunSuccessAct(), FunFailedAct());
}
