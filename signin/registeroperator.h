#pragma once

#include "ostrel_signin_export.h"

#include <QPointer>

class AbstractRegisterDialog;

// The delegate of a registration dialog's base actions. It does not own its
// dialog.
class OSTREL_SIGNIN_EXPORT RegisterOperator
{
public:
    explicit RegisterOperator(AbstractRegisterDialog *dialog);
    virtual ~RegisterOperator();

    virtual bool registerUser();
    virtual bool switchMode();
    // Rejects the dialog and deletes it later.
    virtual void returnToLogin();
    virtual void showAgreement();
    // Asks the cloud for a registration code for the record's account.
    virtual bool requestVerification();

    AbstractRegisterDialog *dialog() const;

protected:
    QPointer<AbstractRegisterDialog> m_dialog;
};

// The delegate that registers through UserManager and toggles the mode.
class OSTREL_SIGNIN_EXPORT RegisterOperatorImp : public RegisterOperator
{
public:
    explicit RegisterOperatorImp(AbstractRegisterDialog *dialog);
    ~RegisterOperatorImp() override;

    bool registerUser() override;
    bool switchMode() override;
};
