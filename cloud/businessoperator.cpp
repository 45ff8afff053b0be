/*
 * Carries an operator through its states. start() enters Running and calls the work step; the
 * outcome comes back through successAct() or failedAct(), and finishAct() picks a retry, a repeat
 * or the final report. Single-shot timers lead retries and repeats back into start(), with the
 * state at Waiting in between. stop() moves a run to Stopping, and the outcome that arrives after
 * that ends it as cancelled.
 */
#include "cloud/businessoperator_p.h"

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
    , d(dd)
{
    // Set here whatever the passed data holds, so private data made by a subclass needs to prepare
    // neither field.
    d->owner = this;
    d->autoDelete = (parent == nullptr);
}

BusinessOperator::~BusinessOperator()
{
    // A bound dialog must not outlive the operator that it reports and cancels.
    if (d->progressDialog)
        d->progressDialog->deleteLater();
}

bool BusinessOperator::start()
{
    // Waiting passes this check because the retry and repeat timers call start() from that state.
    if (d->state == Running || d->state == Stopping) {
        qWarning() << "BusinessOperator::start: The operator is running or wait for stop, please stop it first";
        return false;
    }
    // The state changes before run(), since the work step may report its outcome before it returns
    // and acceptsOutcome() drops an outcome in any state but Running and Stopping.
    d->state = Running;
    showProgressDialog();
    return run();
}

bool BusinessOperator::stop()
{
    const char *name = metaObject()->className();
    switch (d->state) {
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

    // Remembered before the state is overwritten: a pause has no work that would report an outcome
    // later, so it has to be ended from here.
    const bool wasWaiting = (d->state == Waiting);
    d->state = Stopping;
    if (d->repeatTimer)
        d->repeatTimer->stop();
    if (d->retryTimer)
        d->retryTimer->stop();

    // The hook may delete the operator, so the result is kept in a local and members are touched
    // only while the weak pointer still holds.
    QPointer<BusinessOperator> self(this);
    const bool result = onStop();
    // Stopped in a pause: no work is under way that could end the run, so
    // end it here, on the next turn, unless the stop hook has done so.
    if (self && wasWaiting && d->state == Stopping)
        QMetaObject::invokeMethod(this, [this] { endStoppedPause(); }, Qt::QueuedConnection);
    return result;
}

void BusinessOperator::endStoppedPause()
{
    // An outcome may have arrived between the queuing and this turn. Otherwise failedAct() leads
    // to finishAct() in the state Stopping, which rules out a retry and reports the cancel text.
    if (d->state == Stopping)
        failedAct();
}

void BusinessOperator::setShowErrorMessage(bool show)
{
    d->showErrorMessage = show;
}

bool BusinessOperator::showErrorMessage() const
{
    return d->showErrorMessage;
}

bool BusinessOperator::onStop()
{
    return true;
}

// Keeps the report to one per run: the first outcome moves the state to Waiting, Idle or Finished,
// so a second or late one is logged and dropped.
bool BusinessOperator::acceptsOutcome(const char *where) const
{
    if (d->state == Running || d->state == Stopping)
        return true;
    qDebug().noquote() << QStringLiteral("BusinessOperator::%1: No run is under way, the outcome is ignored")
                              .arg(QLatin1String(where))
                       << metaObject()->className() << "state" << d->state;
    return false;
}

void BusinessOperator::successAct()
{
    if (!acceptsOutcome("successAct"))
        return;
    d->success = true;
    finishAct();
}

void BusinessOperator::failedAct()
{
    if (!acceptsOutcome("failedAct"))
        return;
    d->success = false;
    finishAct();
}

void BusinessOperator::finishAct()
{
    // Checked again because this is a public slot that can be called without going through
    // successAct() or failedAct().
    if (!acceptsOutcome("finishAct"))
        return;
    const int entry = d->state;

    // With maxRetries at 2, the first failure sees 0 < 2 and the second 1 < 2, so both retry; the
    // third sees 2 < 2 and goes on, three runs in all. A run being stopped is not retried.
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
    // A success gives the next run its full retry allowance back.
    if (d->success)
        d->retryCount = 0;

    // A repeating operator returns to waiting without emitting a signal; the report below is
    // reached once it is being stopped or the repeat flag is off.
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

    // A success that arrives while stopping is still emitted as success(), but the state becomes
    // Idle rather than Finished. The state is settled before the signals, so slots see the run as
    // over.
    const bool cancelled = (entry == Stopping);
    d->state = cancelled ? Idle : Finished;

    // A cancelled run reports the cancel text; later runs keep the configured one.
    const QString configuredFailedText = d->failedMessage;
    const QString cancelText = tr("取消操作");
    if (cancelled)
        d->failedMessage = cancelText;

    // Each signal may run a slot that deletes the operator, hence the check before every further
    // use of a member.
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
    // A slot may have set a new failure text meanwhile; the old one is put back only if the cancel
    // text is still in place.
    if (cancelled && d->failedMessage == cancelText)
        d->failedMessage = configuredFailedText;

    emit finished();
    if (self && d->autoDelete)
        deleteLater();
}

// finishAct() reads these settings when a run ends, so a change also applies to the run under way,
// while a pause already started keeps its interval.
void BusinessOperator::setMaxRetries(int count) { d->maxRetries = count; }
int BusinessOperator::maxRetries() const { return d->maxRetries; }
void BusinessOperator::setRetryInterval(int msec) { d->retryInterval = msec; }
int BusinessOperator::retryInterval() const { return d->retryInterval; }
void BusinessOperator::setFailedMessage(const QString &text) { d->failedMessage = text; }
QString BusinessOperator::failedMessage() const { return d->failedMessage; }
void BusinessOperator::setSuccessMessage(const QString &text) { d->successMessage = text; }
QString BusinessOperator::successMessage() const { return d->successMessage; }
void BusinessOperator::setAutoDelete(bool on) { d->autoDelete = on; }
bool BusinessOperator::autoDelete() const { return d->autoDelete; }
void BusinessOperator::setRepeat(bool on) { d->repeat = on; }
bool BusinessOperator::isRepeat() const { return d->repeat; }
void BusinessOperator::setRepeatInterval(int msec) { d->repeatInterval = msec; }
int BusinessOperator::repeatInterval() const { return d->repeatInterval; }

int BusinessOperator::state() const { return d->state; }
bool BusinessOperator::isRunning() const { return d->state == Running; }
bool BusinessOperator::isIdle() const { return d->state == Idle; }
bool BusinessOperator::isSuccess() const { return d->success; }

void BusinessOperator::showProgressDialog()
{
    if (d->progressDialog)
        d->progressDialog->show(true, false, Widget::Plain);
}

ProgressDialog *BusinessOperator::progressDialog(const QString &title)
{
    // The connections are made only along with a new dialog, so later calls just change the title
    // and no signal arrives twice. Once a dialog has been deleted the weak pointer is null and the
    // next call builds another.
    if (!d->progressDialog) {
        auto *dialog = new ProgressDialog(title, 0, 100, nullptr);
        d->progressDialog = dialog;
        dialog->setModal(true);
        dialog->setTopLevelStrategy(Widget::AlawysTop);
        connect(dialog, &ProgressDialog::canceled, this, &BusinessOperator::stop);
        connect(this, &BusinessOperator::progress, dialog, qOverload<double>(&ProgressDialog::setValue));
        connect(this, &BusinessOperator::finished, dialog, &ProgressDialog::close);
        connect(this, &BusinessOperator::message, dialog, &ProgressDialog::setText);
    }
    d->progressDialog->setWindowTitle(title);
    return d->progressDialog;
}
