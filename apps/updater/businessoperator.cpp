/*
 * Runs a task as a small state machine that subclasses fill in through running() and onStop().
 * start() queues the run, the task reports through successAct() or failedAct(), and both lead to
 * finishAct(), which retries, repeats or ends the run and emits the outcome signals. stop() moves
 * a running or waiting operator to Stopping and queues a failure, so a stopped run also ends in
 * finishAct(). State, retry count and timers sit in the private object shared by these methods.
 */
#include "apps/updater/businessoperator_p.h"

#include "widgets/kit/progressdialog.h"

#include <QDebug>
#include <QThread>
#include <QTimer>

namespace Updater {

BusinessOperator::BusinessOperator(QObject *parent)
    : BusinessOperator(*new BusinessOperatorPrivate(this), parent)
{
}

BusinessOperator::BusinessOperator(BusinessOperatorPrivate &dd, QObject *parent)
    : QObject(parent)
    , d(&dd)
{
    // Without a parent nobody else would own the operator, so by default it deletes itself at the
    // end of its run.
    d->autoDelete = parent == nullptr;
    d->successMessage = tr("任务成功");
    d->failedMessage = tr("任务失败");
}

// The dialog is created without a parent, so it has to be released here.
BusinessOperator::~BusinessOperator()
{
    if (d->progressDialog)
        d->progressDialog->deleteLater();
}

// Returns before the task has run; true means only that the run is queued. Waiting is accepted as
// a starting state, because the retry and repeat timers come back through here.
bool BusinessOperator::start()
{
    const int state = d->state;
    if (state == Running || state == Stopping) {
        qWarning() << "BusinessOperator::start: The operator is running or wait for stop, please stop it first";
        return false;
    }
    d->state = Running;
    if (d->progressDialog)
        d->progressDialog->show(false, false, Widget::Plain);
    QTimer::singleShot(0, this, [this]() {
        // stop() may have been called between queuing and this turn of the event loop; the task is
        // then not started.
        if (d->state != Running)
            return;
        emit preRun();
        running();
        emit afterRunning();
    });
    return true;
}

bool BusinessOperator::stop()
{
    const int state = d->state;
    if (state == Cancelled || state == Stopping || state == Finished) {
        qWarning().noquote() << "BusinessOperator::stop: The task" << metaObject()->className()
                             << "can't be stop as current status is" << state;
        return false;
    }
    if (state == Idle)
        return false;
    d->state = Stopping;
    // Timers belong to the operator's thread; a pause that still ends there
    // finds the operator stopping and its start() refuses.
    for (QTimer *timer : {d->retryTimer, d->repeatTimer}) {
        if (!timer)
            continue;
        if (timer->thread() == QThread::currentThread())
            timer->stop();
        else
            QMetaObject::invokeMethod(timer, &QTimer::stop, Qt::QueuedConnection);
    }
    // onStop() may end the run itself. The state is then no longer Stopping and nothing is queued;
    // the queued call tests it again for the same reason.
    const bool result = onStop();
    if (d->state == Stopping) {
        // Ends the run on the operator's own thread.
        QMetaObject::invokeMethod(this, [this]() {
            if (d->state == Stopping)
                failedAct();
        }, Qt::QueuedConnection);
    }
    return result;
}

void BusinessOperator::setShowErrorMessage(bool show)
{
    d->showErrorMessage = show;
}

bool BusinessOperator::showErrorMessage() const
{
    return d->showErrorMessage;
}

bool BusinessOperator::isEqual(BusinessOperator *other)
{
    Q_UNUSED(other)
    return false;
}

bool BusinessOperator::mergeOperator(BusinessOperator *newcomer)
{
    Q_UNUSED(newcomer)
    return false;
}

bool BusinessOperator::onStop()
{
    return true;
}

void BusinessOperator::successAct()
{
    d->success = true;
    finishAct();
}

void BusinessOperator::failedAct()
{
    d->success = false;
    finishAct();
}

// Takes the pointer by reference, so the first use creates the timer and stores it in the caller's
// field; later uses restart the same one.
void BusinessOperator::armTimer(QTimer *&timer, int ms)
{
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        // Through the virtual start(), so an override takes part.
        connect(timer, &QTimer::timeout, this, [this]() { start(); });
    }
    timer->start(ms);
    d->state = Waiting;
}

// The checks run in order: retry, repeat, then the final report. A stopped run skips the first
// two, so a cancel cannot arm another run.
void BusinessOperator::finishAct()
{
    const int state = d->state;
    if (state != Running && state != Stopping) {
        // A run is reported once; a late outcome after its end is dropped.
        qWarning().noquote() << "BusinessOperator::finishAct: no run to finish, state" << state;
        return;
    }
    // With maxRetries at 2, the first and second failures each arm a retry, and the third goes on,
    // which makes three runs in all.
    if (!d->success && state == Running && d->retryCount < d->maxRetries) {
        ++d->retryCount;
        armTimer(d->retryTimer, d->retryInterval);
        return;
    }
    if (d->success)
        d->retryCount = 0;
    // While repeat is on, a run that was not stopped only arms the next one and emits none of the
    // outcome signals below.
    if (d->repeat && state == Running) {
        armTimer(d->repeatTimer, d->repeatInterval);
        return;
    }
    // A stop wins over the task's own result: even a task that succeeded meanwhile is reported as
    // cancelled and failed.
    if (state == Stopping) {
        d->success = false;
        d->failedMessage = tr("取消操作");
        d->state = Cancelled;
        emit canceled();
    } else {
        d->state = Finished;
    }
    if (d->success) {
        emit success();
        emit progress(1.0);
        emit message(d->successMessage);
    } else {
        emit failed();
        emit progress(0.0);
        emit message(d->failedMessage);
    }
    emit preFinished();
    emit finished();
    emit afterFinished();
    // Deletion is deferred because callers further up the stack may still use the operator.
    if (d->autoDelete)
        deleteLater();
}

void BusinessOperator::setSuccessMessage(const QString &text)
{
    d->successMessage = text;
}

QString BusinessOperator::successMessage() const
{
    return d->successMessage;
}

void BusinessOperator::setFailedMessage(const QString &text)
{
    d->failedMessage = text;
}

QString BusinessOperator::failedMessage() const
{
    return d->failedMessage;
}

void BusinessOperator::setAutoDelete(bool on)
{
    d->autoDelete = on;
}

bool BusinessOperator::autoDelete() const
{
    return d->autoDelete;
}

void BusinessOperator::setMaxRetries(int count)
{
    d->maxRetries = count;
}

int BusinessOperator::maxRetries() const
{
    return d->maxRetries;
}

void BusinessOperator::setRetryInterval(int ms)
{
    d->retryInterval = ms;
}

int BusinessOperator::retryInterval() const
{
    return d->retryInterval;
}

void BusinessOperator::setRepeat(bool on)
{
    d->repeat = on;
}

bool BusinessOperator::isRepeat() const
{
    return d->repeat;
}

void BusinessOperator::setRepeatInterval(int ms)
{
    d->repeatInterval = ms;
}

int BusinessOperator::repeatInterval() const
{
    return d->repeatInterval;
}

bool BusinessOperator::isSuccess() const
{
    return d->success;
}

int BusinessOperator::state() const
{
    return d->state;
}

bool BusinessOperator::isRunning() const
{
    return d->state == Running;
}

bool BusinessOperator::isIdle() const
{
    const int state = d->state;
    return state == Idle || state == Cancelled;
}

// The dialog is made and connected on the first call; later calls change only its title. start()
// shows it only if it exists by then, so it has to be requested before the run. Cancelling it
// calls stop(), and finished closes it.
ProgressDialog *BusinessOperator::progressDialog(const QString &title)
{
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

} // namespace Updater
