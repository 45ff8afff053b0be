#pragma once

#include "ostrel_signin_export.h"

#include "signin/abstractregisterdialog.h"

class RegisterDialogPrivate;

namespace Ui {
class RegisterDialog;
}

// The registration dialog: nickname, phone number or e-mail address,
// verification code, password twice and the terms; the checked form goes to
// UserManager::regist.
class OSTREL_SIGNIN_EXPORT RegisterDialog : public AbstractRegisterDialog
{
    Q_OBJECT

public:
    explicit RegisterDialog(QWidget *parent = nullptr);
    ~RegisterDialog() override;

    void updateRegisterInfo() override;
    void updateUIRegisterInfo() override;

public slots:
    void updateUIRegisterMode();
    void switchMode() override;
    void returnToLogin() override;
    void registerUser() override;
    void showAgreement() override;
    void sendVertifivationCode() override;

private:
    RegisterDialogPrivate *d_func() const;

    Ui::RegisterDialog *ui;
    friend class RegisterDialogPrivate;
};
