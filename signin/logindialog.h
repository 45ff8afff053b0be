#pragma once

#include "ostrel_signin_export.h"

#include "widgets/kit/widget.h"
#include "signin/logininfo.h"

class LoginDialogPrivate;
class LoginOperator;
class QTranslator;

namespace Ui {
class LoginDialog;
}

// The sign-in dialog: cloud or LAN sign-in, user name and password, the
// remembered users with their passwords (in the keyring) and automatic
// sign-in. Its actions go to its delegation, a LoginOperator it owns.
class OSTREL_SIGNIN_EXPORT LoginDialog : public Widget
{
    Q_OBJECT

public:
    explicit LoginDialog(QWidget *parent = nullptr);
    ~LoginDialog() override;

    // Reads the form into the dialog's data and returns a copy.
    LoginInfo loginInfo();
    void setLoginInfo(const LoginInfo &info);

    // Takes ownership; the previous delegation is deleted.
    bool setLoginDelegation(LoginOperator *delegation);
    LoginOperator *loginDelegation() const;

    void setAutoLoginEnabled(bool enabled);
    bool isAutoLoginEnabled() const;

    QStringList userList() const;

    // The keyring entry of a user's remembered password.
    static QString passwordKey(const QString &userName);

public slots:
    bool show(bool deleteOnClose, bool restoreGeometry, Widget::ShowMode mode) override;
    bool show(bool deleteOnClose, bool restoreGeometry) { return show(deleteOnClose, restoreGeometry, Plain); }
    bool show(bool deleteOnClose) { return show(deleteOnClose, false, Plain); }
    bool show() { return show(true, false, Plain); }
    void setBusy(bool busy);
    void setBusy() { setBusy(true); }
    void login();
    void registerUser();
    void retrievePassword();
    void readConfigure();
    void saveConfigure();
    void readUserConfigure(const QString &user);
    void localNetSet(bool on);

private:
    LoginDialogPrivate *d_func() const;
    void readForm();
    void writeForm();
    void retranslate();
    QString readStoredPassword(const QString &user, const QString &stored);

    Ui::LoginDialog *ui;
    QTranslator *m_translator;
};
