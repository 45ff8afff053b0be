/*
 * Resets a forgotten password in one dialog. confirmModify() checks the fields in order and starts
 * the request through UserManager; the operator's success leads to successAct(), which shows the
 * last page and starts the countdown that closes the dialog. The dialog is disabled while the
 * request runs, and the operator's finished signal enables it again.
 */
#include "signin/retrievepassworddialog.h"

#include "ui_retrievepassworddialog.h"

#include "signin/setpasswordoper.h"
#include "core/programfolder.h"
#include "widgets/kit/lineeditfactory.h"
#include "widgets/kit/messagebox.h"
#include "signin/usermanager.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegExp>
#include <QSettings>
#include <QTimer>

class RetrievePasswordDialogPrivate
{
public:
    explicit RetrievePasswordDialogPrivate(RetrievePasswordDialog *q)
        : q_ptr(q)
    {
    }

    RetrievePasswordDialog *q_ptr;
    // Number still to be shown by the countdown; successAct() sets it and startCountDown() lowers
    // it.
    int countDown = 0;
};

RetrievePasswordDialog::RetrievePasswordDialog(QWidget *parent)
    : Widget(parent)
    , d(std::make_unique<RetrievePasswordDialogPrivate>(this))
    , ui(new Ui::RetrievePasswordDialog)
{
    ui->setupUi(this);
    // Lets the style sheet background, including the header image set below, be painted.
    ui->widgetLogoHeader->setAttribute(Qt::WA_StyledBackground);
    ui->widgetOperateSuccess->setAttribute(Qt::WA_StyledBackground);

    setupFrame(0, true, true, true, false);
    setWindowTitle(tr("找回密码"));

    // The placeholders double as the reminders confirmModify() shows for empty fields.
    LineEditFactory::decorate(ui->lineEditPhoneOrEmail, QStringLiteral("username"), tr("请输入手机号/邮箱"));
    LineEditFactory::decorate(ui->lineEditVerificationCode, QStringLiteral("verification"));
    LineEditFactory::decorate(ui->lineEditPassword, QStringLiteral("password"), tr("请输入新密码"));
    LineEditFactory::decorate(ui->lineEditPasswordConfirm, QStringLiteral("password"), tr("请再次输入密码"));

    QSettings version(ProgramFolder::filePath(QStringLiteral("version.ini")), QSettings::IniFormat);
    // A missing "version.ini" or key gives an empty string, so the replacement header is used then
    // too.
    if (version.value(QStringLiteral("version")).toString().toLower() != QLatin1String("velmora"))
        ui->widgetLogoHeader->setStyleSheet(QStringLiteral("border-image:url(:/Tesmira/velmoraCloundHeader.png);"));

    connect(ui->pushButtonConfirmModify, &QPushButton::clicked, this, [this](bool) { confirmModify(); });
    connect(ui->pushButtonReturnToLogin, &QPushButton::clicked, this, [this](bool) { returnToLogin(); });
    connect(ui->pushButtonSendVerification, &QPushButton::clicked, this, [this](bool) { sendVerifivationCode(); });
}

RetrievePasswordDialog::~RetrievePasswordDialog()
{
    // Only the struct of pointers is freed here; the widgets are deleted as children of the
    // dialog.
    delete ui;
    ui = nullptr;
}

QString RetrievePasswordDialog::userName() const
{
    return ui->lineEditPhoneOrEmail->text();
}

void RetrievePasswordDialog::setUserName(const QString &userName)
{
    ui->lineEditPhoneOrEmail->setText(userName);
}

void RetrievePasswordDialog::verify()
{
    ui->stackedWidget->setCurrentIndex(1);
}

void RetrievePasswordDialog::confirmModify()
{
    // Unlike the reminder in RegisterDialog, this one needs a non-null field to focus.
    auto remind = [this](const QString &text, LineEdit *focus) {
        MessageBox::information(text, this, QString());
        focus->setFocus(Qt::OtherFocusReason);
    };

    if (ui->lineEditPhoneOrEmail->text().isEmpty()) {
        remind(ui->lineEditPhoneOrEmail->placeholderText(), ui->lineEditPhoneOrEmail);
        return;
    }
    if (ui->lineEditVerificationCode->text().isEmpty()) {
        remind(ui->lineEditVerificationCode->placeholderText(), ui->lineEditVerificationCode);
        return;
    }
    const QString password = ui->lineEditPassword->text();
    if (password.isEmpty()) {
        remind(ui->lineEditPassword->placeholderText(), ui->lineEditPassword);
        return;
    }
    // The whole text must match, with 6 to 20 characters: "new_pw1" passes, while "new pw1" fails
    // on the space and "pw_1" on its length.
    if (!QRegExp(QStringLiteral("^[\\w!@#$&]{6,20}$"), Qt::CaseSensitive).exactMatch(password)) {
        remind(tr("密码应为6-20位数字、字母、下划线及!@#$&的组合。"), ui->lineEditPassword);
        ui->lineEditPassword->clear();
        return;
    }
    // Only the repeated entry is cleared, so the new password, already found well formed, need not
    // be typed again.
    if (ui->lineEditPasswordConfirm->text() != password) {
        remind(tr("两次密码输入不一致，请重新输入"), ui->lineEditPasswordConfirm);
        ui->lineEditPasswordConfirm->clear();
        return;
    }

    SetPasswordOper *oper = UserManager::instance()->setPassword(ui->lineEditPhoneOrEmail->text(), password,
                                                                 ui->lineEditVerificationCode->text());
    // Null means the request did not start; the form stays enabled for another try.
    if (!oper)
        return;
    // Blocks a second request while this one runs. The operator has already been started, so the
    // connections below catch what it emits from here on.
    setEnabled(false);
    connect(oper, &BusinessOperator::success, this, &RetrievePasswordDialog::successAct);
    // Tied to finished rather than success, so that a failed request gives the form back as well.
    connect(oper, &BusinessOperator::finished, this, [this] { setEnabled(true); });
}

void RetrievePasswordDialog::returnToLogin()
{
    accept();
}

void RetrievePasswordDialog::sendVerifivationCode()
{
    if (ui->lineEditPhoneOrEmail->text().isEmpty()) {
        // The button is told that no code was requested before the error box appears.
        ui->pushButtonSendVerification->disableSendVerification(false);
        MessageBox::error(tr("手机号或邮箱格式有误"), this, QString());
        ui->lineEditPhoneOrEmail->setFocus(Qt::OtherFocusReason);
        return;
    }
    UserManager::instance()->verificationCodeSetpwd(ui->lineEditPhoneOrEmail->text());
}

void RetrievePasswordDialog::successAct()
{
    ui->stackedWidget->setCurrentIndex(2);
    // Must be set before startCountDown(), which displays the value at once.
    d->countDown = 10;
    startCountDown();
}

// Shows the number, lowers it and calls itself again after a second. Starting from 10 it shows 10,
// 9 and so on to 0, which takes ten timer steps, and accepts the dialog at 0. With the dialog as
// the timer's context, a pending step is dropped if the dialog is destroyed.
void RetrievePasswordDialog::startCountDown()
{
    ui->labelAutoReturnLoginMessage->setText(tr("%1s后返回登录界面").arg(d->countDown));
    if (d->countDown > 0) {
        --d->countDown;
        QTimer::singleShot(1000, this, &RetrievePasswordDialog::startCountDown);
        return;
    }
    accept();
}
