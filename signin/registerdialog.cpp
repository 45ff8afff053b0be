/*
 * Collects a registration and passes it to UserManager once the checks in registerUser() have
 * passed in turn. The form works in phone or e-mail mode with one line edit serving both. A mode
 * change arrives through registerModeChanged at updateUIRegisterMode(), which relabels that field
 * and the switch button and then reloads the form from the record. updateRegisterInfo() goes the
 * other way, from widgets to record. registerUser() and sendVertifivationCode() read the widgets
 * directly, not the record.
 */
#include "signin/registerdialog.h"

#include "ui_registerdialog.h"

#include "signin/abstractregisterdialog_p.h"
#include "core/programfolder.h"
#include "widgets/kit/lineeditfactory.h"
#include "widgets/kit/messagebox.h"
#include "signin/signinwindows.h"
#include "signin/usermanager.h"

#include <QCoreApplication>
#include <QRegExp>
#include <QSettings>

// Adds the starting modes and the account check to the shared private part. The RegisterDialog
// constructor creates it, which is what makes the downcast of q_ptr in dialog() valid.
class RegisterDialogPrivate : public AbstractRegisterDialogPrivate
{
    Q_DECLARE_TR_FUNCTIONS(RegisterDialogPrivate)

public:
    RegisterDialogPrivate()
    {
        info = new RegisterInfo;
        // The two modes stay opposite: the one in use, and the one the switch button leads to.
        registerMode = AbstractRegisterDialog::PhoneNumberMode;
        switchToMode = AbstractRegisterDialog::EmailMode;
    }

    // True when the account field holds text; otherwise names the missing
    // account in an error box when asked to.
    bool checkAccount(bool showMessage);

    RegisterDialog *dialog() const { return static_cast<RegisterDialog *>(q_ptr); }
};

bool RegisterDialogPrivate::checkAccount(bool showMessage)
{
    RegisterDialog *q = dialog();
    LineEdit *edit = q->ui->lineEditPhoneOrEmail;
    if (!edit->text().isEmpty())
        return true;
    QString message;
    if (registerMode == AbstractRegisterDialog::PhoneNumberMode)
        message = tr("请输入手机号");
    else if (registerMode == AbstractRegisterDialog::EmailMode)
        message = tr("请输入邮箱");
    // A mode other than the two above leaves the message empty: no box appears, but the check
    // still fails.
    if (showMessage && !message.isEmpty()) {
        MessageBox::error(message, q, QString());
        edit->setFocus(Qt::OtherFocusReason);
    }
    return false;
}

namespace {

// The whole text must match: 6 to 20 characters, each a word character or one of !@#$&. "abc_12"
// passes with 6 characters, "abc12" fails with 5, and "abc-123" fails on the hyphen. In QRegExp,
// \w covers letters and digits of any script, not just ASCII.
bool passwordPatternMatches(const QString &password)
{
    QRegExp pattern(QStringLiteral("^[\\w!@#$&]{6,20}$"), Qt::CaseSensitive);
    return pattern.exactMatch(password);
}

// Compares in lower case, so the spelling in "version.ini" may use capitals. A missing file or key
// gives an empty string and so false.
bool isVelmoraEdition()
{
    QSettings version(ProgramFolder::filePath(QStringLiteral("version.ini")), QSettings::IniFormat);
    return version.value(QStringLiteral("version")).toString().toLower() == QLatin1String("velmora");
}

} // namespace

RegisterDialog::RegisterDialog(QWidget *parent)
    : AbstractRegisterDialog(*new RegisterDialogPrivate, parent)
    , ui(new Ui::RegisterDialog)
{
    ui->setupUi(this);
    // Lets these widgets paint the backgrounds and border images that style sheets give them.
    for (QWidget *w : {ui->widgetLogoHeader, ui->widgetInputFrame, ui->widgetBottom})
        w->setAttribute(Qt::WA_StyledBackground);

    setupFrame(0, true, true, true, false);

    // registerUser() reuses the placeholders of the nickname, code and password fields as
    // reminders, so they must read as instructions to the user.
    LineEditFactory::decorate(ui->lineEditNickName, QStringLiteral("username"), tr("请输入昵称"));
    LineEditFactory::decorate(ui->lineEditPhoneOrEmail, QStringLiteral("phoneNumber"));
    LineEditFactory::decorate(ui->lineEditVerificationCode, QStringLiteral("verification"));
    LineEditFactory::decorate(ui->lineEditPassword, QStringLiteral("password"));
    LineEditFactory::decorate(ui->lineEditPasswordConfirm, QStringLiteral("passWord"), tr("请再次输入密码"));

    if (!isVelmoraEdition())
        ui->widgetLogoHeader->setStyleSheet(QStringLiteral("border-image:url(:/Tesmira/velmoraCloundHeader.png);"));

    connect(ui->pushButtonRegister, &QPushButton::clicked, this, [this](bool) { registerUser(); });
    connect(ui->pushButtonSwitchMode, &QPushButton::pressed, this, &RegisterDialog::switchMode);
    connect(ui->pushButtonReturnToLogin, &QPushButton::pressed, this, &RegisterDialog::returnToLogin);
    setRegisterMode(PhoneNumberMode);
    setSwitchToMode(EmailMode);
    // Called by hand for the first display, because registerModeChanged is connected only on the
    // next line.
    updateUIRegisterMode();
    connect(this, &AbstractRegisterDialog::registerModeChanged, this, &RegisterDialog::updateUIRegisterMode);
    connect(ui->pushButtonRegisterAgreement, &QPushButton::pressed, this, &RegisterDialog::showAgreement);
    connect(ui->pushButtonSendVerification, &QPushButton::clicked, this, [this](bool) { sendVertifivationCode(); });
    // Ties the register button to the terms: each toggle of the box enables or disables it.
    connect(ui->checkBoxReadAgreement, &QCheckBox::toggled, ui->pushButtonRegister, &QPushButton::setEnabled);
}

RegisterDialog::~RegisterDialog()
{
    // Frees only the struct of pointers; the widgets themselves are children of the dialog and go
    // with it.
    delete ui;
    ui = nullptr;
}

// The cast holds because the constructor hands the base class a RegisterDialogPrivate and nothing
// else.
RegisterDialogPrivate *RegisterDialog::d_func() const
{
    return static_cast<RegisterDialogPrivate *>(Widget::d_func());
}

void RegisterDialog::updateUIRegisterMode()
{
    switch (registerMode()) {
    case PhoneNumberMode:
        LineEditFactory::decorate(ui->lineEditPhoneOrEmail, QStringLiteral("phonenumber"));
        ui->pushButtonSwitchMode->setText(tr("邮箱注册"));
        break;
    case EmailMode:
        LineEditFactory::decorate(ui->lineEditPhoneOrEmail, QStringLiteral("email"));
        ui->pushButtonSwitchMode->setText(tr("手机注册"));
        break;
    }
    // The shared field must now show the account held by the record, so the whole form is
    // reloaded.
    updateUIRegisterInfo();
}

void RegisterDialog::updateRegisterInfo()
{
    RegisterInfo &record = info();
    record.setNickName(ui->lineEditNickName->text());
    switch (registerMode()) {
    case PhoneNumberMode:
        record.setPhoneNumber(ui->lineEditPhoneOrEmail->text());
        // Emptying the other contact keeps account() right, since it prefers the phone number: in
        // e-mail mode a leftover number would be returned instead of the address.
        record.setEmail(QString());
        break;
    case EmailMode:
        record.setEmail(ui->lineEditPhoneOrEmail->text());
        record.setPhoneNumber(QString());
        break;
    }
    record.setVerificationCode(ui->lineEditVerificationCode->text());
    record.setPassWord(ui->lineEditPassword->text());
    record.setPassWordAgain(ui->lineEditPasswordConfirm->text());
    record.setIsReadAgreenment(ui->checkBoxReadAgreement->isChecked());
}

void RegisterDialog::updateUIRegisterInfo()
{
    const RegisterInfo &record = info();
    ui->lineEditNickName->setText(record.nickName());
    ui->lineEditPhoneOrEmail->setText(record.account());
    ui->lineEditVerificationCode->setText(record.verificationCode());
    ui->lineEditPassword->setText(record.passWord());
    ui->lineEditPasswordConfirm->setText(record.passWordAgain());
    ui->checkBoxReadAgreement->setChecked(record.isReadAgreenment());
}

// Swaps both values together. From phone mode, the register mode becomes e-mail and the switch
// target becomes phone; a second press restores the first state.
void RegisterDialog::switchMode()
{
    switch (registerMode()) {
    case PhoneNumberMode:
        setRegisterMode(EmailMode);
        setSwitchToMode(PhoneNumberMode);
        break;
    case EmailMode:
        setRegisterMode(PhoneNumberMode);
        setSwitchToMode(EmailMode);
        break;
    }
}

void RegisterDialog::returnToLogin()
{
    reject();
    // Deletion waits for the event loop, because this slot runs inside a signal of a button that
    // the dialog owns.
    deleteLater();
}

void RegisterDialog::registerUser()
{
    // Shows the reminder first and moves the focus afterwards; a null focus leaves it where it is,
    // as for the terms.
    auto remind = [this](const QString &text, LineEdit *focus) {
        MessageBox::information(text, this, QString());
        if (focus)
            focus->setFocus(Qt::OtherFocusReason);
    };

    if (ui->lineEditNickName->text().isEmpty()) {
        remind(ui->lineEditNickName->placeholderText(), ui->lineEditNickName);
        return;
    }
    if (!d_func()->checkAccount(true))
        return;
    if (ui->lineEditVerificationCode->text().isEmpty()) {
        remind(ui->lineEditVerificationCode->placeholderText(), ui->lineEditVerificationCode);
        return;
    }
    const QString password = ui->lineEditPassword->text();
    if (password.isEmpty()) {
        remind(ui->lineEditPassword->placeholderText(), ui->lineEditPassword);
        return;
    }
    // Checked before the comparison below, so a malformed password is reported as such even when
    // both entries agree.
    if (!passwordPatternMatches(password)) {
        remind(tr("密码应为6-20位数字、字母、下划线及!@#$&的组合。"), ui->lineEditPassword);
        ui->lineEditPassword->clear();
        return;
    }
    if (ui->lineEditPasswordConfirm->text() != password) {
        remind(tr("两次密码输入不一致，请重新输入。"), ui->lineEditPassword);
        ui->lineEditPassword->clear();
        return;
    }
    // Repeats the condition that enables the button, since this public slot can also be called
    // without it.
    if (!ui->checkBoxReadAgreement->isChecked()) {
        remind(tr("请仔细阅读注册条款并接受条款内容后进行注册。"), nullptr);
        return;
    }
    // The dialog stays open while the request runs; RegisterOper closes the registration dialog on
    // success.
    UserManager::instance()->regist(ui->lineEditPhoneOrEmail->text(), password,
                                    ui->lineEditVerificationCode->text(), ui->lineEditNickName->text());
}

void RegisterDialog::showAgreement()
{
    UserManager::instance()->windows()->showAgreementWidget(this, true);
}

void RegisterDialog::sendVertifivationCode()
{
    // Without an account no code is requested, and the button is told so through
    // disableSendVerification().
    if (!d_func()->checkAccount(true)) {
        ui->pushButtonSendVerification->disableSendVerification(false);
        return;
    }
    UserManager::instance()->verificationCodeRegist(ui->lineEditPhoneOrEmail->text());
}
