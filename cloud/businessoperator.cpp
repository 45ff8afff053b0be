#include "cloud/businessoperator.h"

#include "widgets/kit/progressdialog.h"

#include <QDebug>
#include <QTimer>

BusinessOperatorPrivate::BusinessOperatorPrivate(BusinessOperator *owner)
    : owner(owner)
    , failedMessage(BusinessOperator::tr("任务失败"))
    , successMessage(BusinessOperator::tr("任务成功"))
{
}

BusinessOperatorPrivate::~BusinessOperatorPrivate() = default;

BusinessOperator::BusinessOperator(QObject *parent)
    : BusinessOperator(new BusinessOperatorPrivate(this), parent)
{
}

BusinessOperator::BusinessOperator(BusinessOperatorPrivate *dd, QObject *parent)
    : QObject(parent)
    , d_ptr(dd)
{
    d_ptr->owner = this;
    d_ptr->autoDelete = (parent == nullptr);
}

BusinessOperator::~BusinessOperator()
{
    // A bound dialog must not outlive the operator that it reports and cancels.
    if (d_ptr->progressDialog)
        d_ptr->progressDialog->deleteLater();
    delete d_ptr;
}

bool BusinessOperator::start()
{
    if (d_ptr->state == Running || d_ptr->state == Stopping) {
        qWarning() << "BusinessOperator::start: The operator is running or wait for stop, please stop it first";
        return false;
    }
    d_ptr->state = Running;
    showProgressDialog();
    return run();
}

bool BusinessOperator::stop()
{
    const char *name = metaObject()->className();
    switch (d_ptr->state) {
    case Finished:
        qWarning() << "BusinessOperator::stop: The task has already finished" << name;
        return false;
    case Idle:
        qDebug() << "BusinessOperator::stop: The task has already stoped" << name;
        return false;
    case Stopping:
        qDebug() << "BusinessOperator::stop: The task is stopping" << name;
        return false;
    default:
        break;
    }

    const bool wasWaiting = (d_ptr->state == Waiting);
    d_ptr->state = Stopping;
    if (d_ptr->repeatTimer)
        d_ptr->repeatTimer->stop();
    if (d_ptr->retryTimer)
        d_ptr->retryTimer->stop();

    QPointer<BusinessOperator> self(this);
    const bool result = onStop();
    // Stopped in a pause: no work is under way that could end the run, so
    // end it here, on the next turn, unless the stop hook has done so.
    if (self && wasWaiting && d_ptr->state == Stopping)
        QMetaObject::invokeMethod(this, [this] { endStoppedPause(); }, Qt::QueuedConnection);
    return result;
}

void BusinessOperator::endStoppedPause()
{
    if (d_ptr->state == Stopping)
        failedAct();
}

void BusinessOperator::setShowErrorMessage(bool show)
{
    d_ptr->showErrorMessage = show;
}

bool BusinessOperator::showErrorMessage() const
{
    return d_ptr->showErrorMessage;
}

bool BusinessOperator::onStop()
{
    return true;
}

bool BusinessOperator::acceptsOutcome(const char *where) const
{
    if (d_ptr->state == Running || d_ptr->state == Stopping)
        return true;
    qDebug().noquote() << QStringLiteral("BusinessOperator::%1: No run is under way, the outcome is ignored")
                              .arg(QLatin1String(where))
                       << metaObject()->className() << "state" << d_ptr->state;
    return false;
}

void BusinessOperator::successAct()
{
    if (!acceptsOutcome("successAct"))
        return;
    d_ptr->success = true;
    finishAct();
}

void BusinessOperator::failedAct()
{
    if (!acceptsOutcome("failedAct"))
        return;
    d_ptr->success = false;
    finishAct();
}

void BusinessOperator::finishAct()
{
    if (!acceptsOutcome("finishAct"))
        return;
    BusinessOperatorPrivate *d = d_ptr;
    const int entry = d->state;

    if (!d->success && d->retryCount < d->maxRetries && entry != Stopping) {
        ++d->retryCount;
        if (!d->retryTimer) {
            d->retryTimer = new QTimer(this);
            d->retryTimer->setSingleShot(true);
            connect(d->retryTimer, &QTimer::timeout, this, &BusinessOperator::start);
        }
        d->retryTimer->start(d->retryInterval);
        d->state = Waiting;
        return;
    }
    if (d->success)
        d->retryCount = 0;

    if (d->repeat && entry == Running) {
        if (!d->repeatTimer) {
            d->repeatTimer = new QTimer(this);
            d->repeatTimer->setSingleShot(true);
            connect(d->repeatTimer, &QTimer::timeout, this, &BusinessOperator::start);
        }
        d->repeatTimer->start(d->repeatInterval);
        d->state = Waiting;
        return;
    }

    const bool cancelled = (entry == Stopping);
    d->state = cancelled ? Idle : Finished;

    // A cancelled run reports the cancel text; later runs keep the configured one.
    const QString configuredFailedText = d->failedMessage;
    const QString cancelText = tr("取消操作");
    if (cancelled)
        d->failedMessage = cancelText;

    QPointer<BusinessOperator> self(this);
    if (d->success) {
        emit success();
        if (self)
            emit progress(1.0);
        if (self)
            emit message(d->successMessage);
    } else {
        emit failed();
        if (self)
            emit progress(0.0);
        if (self)
            emit message(d->failedMessage);
    }
    if (!self)
        return;
    if (cancelled && d->failedMessage == cancelText)
        d->failedMessage = configuredFailedText;

    emit finished();
    if (self && d->autoDelete)
        deleteLater();
}

void BusinessOperator::setMaxRetries(int count) { d_ptr->maxRetries = count; }
int BusinessOperator::maxRetries() const { return d_ptr->maxRetries; }
void BusinessOperator::setRetryInterval(int msec) { d_ptr->retryInterval = msec; }
int BusinessOperator::retryInterval() const { return d_ptr->retryInterval; }
void BusinessOperator::setFailedMessage(const QString &text) { d_ptr->failedMessage = text; }
QString BusinessOperator::failedMessage() const { return d_ptr->failedMessage; }
void BusinessOperator::setSuccessMessage(const QString &text) { d_ptr->successMessage = text; }
QString BusinessOperator::successMessage() const { return d_ptr->successMessage; }
void BusinessOperator::setAutoDelete(bool on) { d_ptr->autoDelete = on; }
bool BusinessOperator::autoDelete() const { return d_ptr->autoDelete; }
void BusinessOperator::setRepeat(bool on) { d_ptr->repeat = on; }
bool BusinessOperator::isRepeat() const { return d_ptr->repeat; }
void BusinessOperator::setRepeatInterval(int msec) { d_ptr->repeatInterval = msec; }
int BusinessOperator::repeatInterval() const { return d_ptr->repeatInterval; }

int BusinessOperator::state() const { return d_ptr->state; }
bool BusinessOperator::isRunning() const { return d_ptr->state == Running; }
bool BusinessOperator::isIdle() const { return d_ptr->state == Idle; }
bool BusinessOperator::isSuccess() const { return d_ptr->success; }

void BusinessOperator::showProgressDialog()
{
    if (d_ptr->progressDialog)
        d_ptr->progressDialog->show(true, false, Widget::Plain);
}

ProgressDialog *BusinessOperator::progressDialog(const QString &title)
{
    if (!d_ptr->progressDialog) {
        auto *dialog = new ProgressDialog(title, 0, 100, nullptr);
        d_ptr->progressDialog = dialog;
        dialog->setModal(true);
        dialog->setTopLevelStrategy(Widget::AlawysTop);
        connect(dialog, &ProgressDialog::canceled, this, &BusinessOperator::stop);
        connect(this, &BusinessOperator::progress, dialog, qOverload<double>(&ProgressDialog::setValue));
        connect(this, &BusinessOperator::finished, dialog, &ProgressDialog::close);
        connect(this, &BusinessOperator::message, dialog, &ProgressDialog::setText);
    }
    d_ptr->progressDialog->setWindowTitle(title);
    return d_ptr->progressDialog;
}
