/*
 * Registers LoginInfo with Qt's meta-type system during static initialisation, so queued
 * connections can carry it, and compares records over all five fields.
 */
#include "signin/logininfo.h"

namespace {
const int loginInfoTypeId = qRegisterMetaType<LoginInfo>("LoginInfo");
}

bool LoginInfo::operator==(const LoginInfo &other) const
{
    return m_userName == other.m_userName && m_passWord == other.m_passWord
           && m_isAutoLogin == other.m_isAutoLogin
           && m_isRememberPassword == other.m_isRememberPassword
           && m_loginType == other.m_loginType;
}
