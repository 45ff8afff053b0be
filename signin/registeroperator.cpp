/*
 * Carries out a registration dialog's actions on its behalf, reading the dialog's record and
 * passing it to UserManager. The base class covers leaving, the terms and the verification code,
 * while RegisterOperatorImp adds registering and the mode switch. The dialog is held by a
 * QPointer, which turns null when it is destroyed.
 */
#include "signin/registeroperator.h"

#include "signin/abstractregisterdialog.h"
#include "signin/signinwindows.h"
#include "signin/usermanager.h"

#include <QDebug>

RegisterOperator::RegisterOperator(AbstractRegisterDialog *dialog)
    : m_dialog(dialog)
{
}

RegisterOperator::~RegisterOperator() = default;

AbstractRegisterDialog *RegisterOperator::dialog() const
{
    return m_dialog.data();
}

bool RegisterOperator::registerUser()
{
    return false;
}

// Reports success without touching the mode; RegisterOperatorImp does the actual switch.
bool RegisterOperator::switchMode()
{
    return true;
}

void RegisterOperator::returnToLogin()
{
    if (!m_dialog)
        return;
    m_dialog->reject();
    // Deferred, so that a signal handler of the dialog can still be on the stack.
    m_dialog->deleteLater();
}

void RegisterOperator::showAgreement()
{
    UserManager::instance()->windows()->showAgreementWidget(m_dialog.data(), true);
}

bool RegisterOperator::requestVerification()
{
    // A destroyed dialog and a missing record end the same way: a warning and false.
    RegisterInfo *info = m_dialog ? m_dialog->registerInfo(true) : nullptr;
    if (!info) {
        qWarning() << "RegisterOperator::requestVerification: info is null";
        return false;
    }
    UserManager::instance()->verificationCodeRegist(info->account());
    return true;
}

RegisterOperatorImp::RegisterOperatorImp(AbstractRegisterDialog *dialog)
    : RegisterOperator(dialog)
{
}

RegisterOperatorImp::~RegisterOperatorImp() = default;

bool RegisterOperatorImp::registerUser()
{
    RegisterInfo *info = m_dialog ? m_dialog->registerInfo(false) : nullptr;
    if (!info)
        return false;
    UserManager::instance()->regist(info->account(), info->passWord(), info->verificationCode(),
                                    info->nickName());
    // True means the data was handed over, not that the request started or succeeded; the result
    // of regist() is not looked at.
    return true;
}

bool RegisterOperatorImp::switchMode()
{
    if (!m_dialog)
        return false;
    // The switch target is the mode just left: phone to e-mail sets the target to phone.
    switch (m_dialog->registerMode()) {
    case AbstractRegisterDialog::PhoneNumberMode:
        m_dialog->setRegisterMode(AbstractRegisterDialog::EmailMode);
        m_dialog->setSwitchToMode(AbstractRegisterDialog::PhoneNumberMode);
        break;
    case AbstractRegisterDialog::EmailMode:
        m_dialog->setRegisterMode(AbstractRegisterDialog::PhoneNumberMode);
        m_dialog->setSwitchToMode(AbstractRegisterDialog::EmailMode);
        break;
    }
    return true;
}
