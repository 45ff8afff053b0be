/*
 * Forms the base of the registration dialogs: it keeps the entered data and the modes, and leaves
 * the actual work to a replaceable RegisterOperator. Each action refreshes the data with
 * updateRegisterInfo, emits its "pre" signal, calls the operator and then emits its "after"
 * signal. The data object is created on first use through info().
 */
#include "signin/abstractregisterdialog.h"

#include "signin/abstractregisterdialog_p.h"
#include "signin/registeroperator.h"

#include <QDebug>

AbstractRegisterDialogPrivate::AbstractRegisterDialogPrivate(AbstractRegisterDialog *q)
    : WidgetPrivate(q)
{
}

AbstractRegisterDialogPrivate::~AbstractRegisterDialogPrivate()
{
    qDebug().noquote() << "~AbstractRegisterDialogPrivate"
                       << QStringLiteral("0x%1").arg(quintptr(this), 0, 16);
    // The private object owns both: the operator, whether made by the constructor or set later,
    // and the register data.
    delete delegation;
    delegation = nullptr;
    delete info;
    info = nullptr;
}

AbstractRegisterDialog::AbstractRegisterDialog(AbstractRegisterDialogPrivate &d, QWidget *parent,
                                               Qt::WindowFlags flags)
    : Widget(d, parent, flags)
{
    d.delegation = new RegisterOperator(this);
}

AbstractRegisterDialog::~AbstractRegisterDialog()
{
    qDebug() << "AbstractRegisterDialog::~AbstractRegisterDialog()";
}

AbstractRegisterDialogPrivate *AbstractRegisterDialog::d_func() const
{
    // The cast holds because the constructor takes no other kind of private object.
    return static_cast<AbstractRegisterDialogPrivate *>(Widget::d_func());
}

RegisterInfo &AbstractRegisterDialog::info()
{
    AbstractRegisterDialogPrivate *d = d_func();
    if (!d->info)
        d->info = new RegisterInfo;
    return *d->info;
}

AbstractRegisterDialog::RegisterMode AbstractRegisterDialog::registerMode() const
{
    return static_cast<RegisterMode>(d_func()->registerMode);
}

void AbstractRegisterDialog::setRegisterMode(RegisterMode mode)
{
    AbstractRegisterDialogPrivate *d = d_func();
    if (d->registerMode == mode)
        return;
    d->registerMode = mode;
    emit registerModeChanged(mode);
}

AbstractRegisterDialog::RegisterMode AbstractRegisterDialog::switchToMode() const
{
    return static_cast<RegisterMode>(d_func()->switchToMode);
}

void AbstractRegisterDialog::setSwitchToMode(RegisterMode mode)
{
    AbstractRegisterDialogPrivate *d = d_func();
    if (d->switchToMode == mode)
        return;
    d->switchToMode = mode;
    emit switchModeChanged(mode);
}

RegisterInfo *AbstractRegisterDialog::registerInfo(bool update)
{
    if (update)
        updateRegisterInfo();
    // Null as long as info() has never been called; unlike info(), this creates nothing.
    return d_func()->info;
}

void AbstractRegisterDialog::setRegisterInfo(const RegisterInfo &source)
{
    RegisterInfo &own = info();
    if (&own != &source)
        own = source;
    updateUIRegisterInfo();
}

bool AbstractRegisterDialog::setRegisterDelegation(RegisterOperator *delegation)
{
    AbstractRegisterDialogPrivate *d = d_func();
    // Without this check, setting the same operator again would delete it and keep a dangling
    // pointer.
    if (delegation == d->delegation) {
        qWarning() << "AbstractRegisterDialog::setRegisterDelegation: the target delegation is same as original";
        return true;
    }
    // Ownership passes to the dialog and the old operator is deleted at once, so this must not be
    // called from within one of its methods. Null is accepted and turns the actions off.
    delete d->delegation;
    d->delegation = delegation;
    return true;
}

void AbstractRegisterDialog::switchMode()
{
    AbstractRegisterDialogPrivate *d = d_func();
    // Without an operator nothing is emitted here, whereas the other actions still emit their
    // "pre" signal.
    if (!d->delegation)
        return;
    updateRegisterInfo();
    emit preSwitchMode(info());
    const bool ok = d->delegation->switchMode();
    if (!ok)
        qWarning() << "AbstractRegisterDialog::switchMode: falied to switch register mode";
    emit afterSwitchMode(ok, info());
}

void AbstractRegisterDialog::returnToLogin()
{
    updateRegisterInfo();
    emit preReturnToLogin(info());
    // Fetched after the "pre" signal, so a slot that replaces the operator there decides which one
    // does the work.
    if (RegisterOperator *delegation = d_func()->delegation) {
        delegation->returnToLogin();
        emit afterReturnToLogin(info());
    }
}

void AbstractRegisterDialog::registerUser()
{
    updateRegisterInfo();
    emit preRegister(info());
    if (RegisterOperator *delegation = d_func()->delegation) {
        const bool ok = delegation->registerUser();
        emit afterRegister(ok, info());
    }
}

void AbstractRegisterDialog::showAgreement()
{
    updateRegisterInfo();
    emit preShowAgreement(info());
    if (RegisterOperator *delegation = d_func()->delegation) {
        delegation->showAgreement();
        emit afterShowAgreement(info());
    }
}

void AbstractRegisterDialog::sendVertifivationCode()
{
    updateRegisterInfo();
    emit preSendVerificationCode(info());
    if (RegisterOperator *delegation = d_func()->delegation) {
        const bool ok = delegation->requestVerification();
        emit afterSendVerifivationCode(ok, info());
    }
}
