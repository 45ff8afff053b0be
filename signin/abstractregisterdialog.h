#pragma once

#include "ostrel_signin_export.h"

#include "widgets/kit/widget.h"
#include "signin/registerinfo.h"

class AbstractRegisterDialogPrivate;
class RegisterOperator;

// Base of the registration dialogs: keeps the form's data in a RegisterInfo
// record, the register mode (phone number or e-mail) and a delegate that the
// base actions hand their work to.
class OSTREL_SIGNIN_EXPORT AbstractRegisterDialog : public Widget
{
    Q_OBJECT

public:
    enum RegisterMode { PhoneNumberMode = 1, EmailMode = 2 };
    Q_ENUM(RegisterMode)

    ~AbstractRegisterDialog() override;

    RegisterMode registerMode() const;
    void setRegisterMode(RegisterMode mode);
    RegisterMode switchToMode() const;
    void setSwitchToMode(RegisterMode mode);

    // The record, read from the form first when update is true.
    RegisterInfo *registerInfo(bool update);
    void setRegisterInfo(const RegisterInfo &info);

    // Takes ownership; the previous delegate is deleted.
    virtual bool setRegisterDelegation(RegisterOperator *delegation);
    // Form into record, record into form.
    virtual void updateRegisterInfo() = 0;
    virtual void updateUIRegisterInfo() = 0;

signals:
    void registerModeChanged(AbstractRegisterDialog::RegisterMode mode);
    void switchModeChanged(AbstractRegisterDialog::RegisterMode mode);
    void preReturnToLogin(const RegisterInfo &info);
    void afterReturnToLogin(const RegisterInfo &info);
    void preShowAgreement(const RegisterInfo &info);
    void afterShowAgreement(const RegisterInfo &info);
    void preRegister(const RegisterInfo &info);
    void afterRegister(bool ok, const RegisterInfo &info);
    void preSendVerificationCode(const RegisterInfo &info);
    void afterSendVerifivationCode(bool ok, const RegisterInfo &info);
    void preSwitchMode(const RegisterInfo &info);
    void afterSwitchMode(bool ok, const RegisterInfo &info);

public slots:
    virtual void switchMode();
    virtual void returnToLogin();
    virtual void registerUser();
    virtual void showAgreement();
    virtual void sendVertifivationCode();

protected:
    AbstractRegisterDialog(AbstractRegisterDialogPrivate &d, QWidget *parent,
                           Qt::WindowFlags flags = Qt::WindowFlags());

    AbstractRegisterDialogPrivate *d_func() const;
    // The record, made when there is none.
    RegisterInfo &info();

private:
    Q_DISABLE_COPY(AbstractRegisterDialog)
};
