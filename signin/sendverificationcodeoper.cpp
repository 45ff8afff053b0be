/*
 * Turns an account name and a kind of code into one UserAPI::userCode request, leaving the start
 * and the outcome to ClientRequestOperator.
 */
#include "signin/sendverificationcodeoper.h"

#include "cloud/userapi.h"

SendVerificationCodeOper::SendVerificationCodeOper(const QString &userName, int kind, QObject *parent)
    : ClientRequestOperator(parent)
    , m_userName(userName)
    , m_kind(kind)
{
}

SendVerificationCodeOper::~SendVerificationCodeOper() = default;

ClientRequest *SendVerificationCodeOper::createRequest()
{
    return UserAPI::userCode(m_userName, m_kind, FunSuccessAct(), FunFailedAct());
}
