#include "apps/updater/businessoperator.h"

#include <QDebug>
#include <QTimer>

#include <atomic>

namespace Updater {

class BusinessOperatorPrivate
{
public:
    // stop() may come from another thread while the work waits for an answer.
    std::atomic<int> state{BusinessOperator::Idle};
    bool autoDelete = false;
    bool showErrorMessage = true;
    bool success = false;
    QString successMessage;
    QString failedMessage;
};

BusinessOperator::BusinessOperator(QObject *parent)
    : QObject(parent)
    , d(new BusinessOperatorPrivate)
{
    d->autoDelete = parent == nullptr;
    d->successMessage = tr("任务成功");
    d->failedMessage = tr("任务失败");
}

BusinessOperator::~BusinessOperator() = default;

bool BusinessOperator::start()
{
    const int state = d->state;
    if (state == Running || state == Stopping) {
        qWarning() << "BusinessOperator::start: The operator is running or wait for stop, please stop it first";
        return false;
    }
    d->state = Running;
    QTimer::singleShot(0, this, [this]() {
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

void BusinessOperator::finishAct()
{
    const int state = d->state;
    if (state != Running && state != Stopping) {
        // A run is reported once; a late outcome after its end is dropped.
        qWarning().noquote() << "BusinessOperator::finishAct: no run to finish, state" << state;
        return;
    }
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

bool BusinessOperator::isSuccess() const
{
    return d->success;
}

int BusinessOperator::state() const
{
    return d->state;
}

} // namespace Updater
