#pragma once

#include "ostrel_signin_export.h"

#include "widgets/kit/widget.h"

#include <memory>

class RetrievePasswordDialogPrivate;

namespace Ui {
class RetrievePasswordDialog;
}

// Sets a new password for a forgotten one: account, verification code and the
// new password twice. After the cloud's success it counts down 10 seconds
// and closes accepted.
class OSTREL_SIGNIN_EXPORT RetrievePasswordDialog : public Widget
{
    Q_OBJECT

public:
    explicit RetrievePasswordDialog(QWidget *parent = nullptr);
    ~RetrievePasswordDialog() override;

    QString userName() const;
    void setUserName(const QString &userName);

public slots:
    void verify();
    void confirmModify();
    void returnToLogin();
    void sendVerifivationCode();
    void successAct();
    void startCountDown();

private:
    std::unique_ptr<RetrievePasswordDialogPrivate> d;
    Ui::RetrievePasswordDialog *ui;
};
