#pragma once

#include <QObject>
#include <QString>

#include <memory>

class ProgressDialog;
class QTimer;

namespace Updater {

class BusinessOperatorPrivate;

// A unit of work that runs on the event loop of its thread.
//
// start() enters Running and, on the next turn of the loop, emits preRun(),
// calls running() and emits afterRunning(). The work ends its run with
// successAct() or failedAct(); stop() ends it as cancelled. The end of a run
// is reported once: canceled() (when stopped), success() or failed(),
// progress(1.0) or progress(0.0), message(text), preFinished(), finished(),
// afterFinished().
//
// A failed run is retried maxRetries times, retryInterval ms apart, and a
// repeating operator runs again repeatInterval ms after each run; neither
// reports anything until the operation ends (a repeating one ends only by
// stop()). A success resets the retry count.
class BusinessOperator : public QObject
{
    Q_OBJECT

public:
    enum State { Idle = 0, Cancelled = 1, Running = 2, Stopping = 3, Finished = 4, Waiting = 5 };
    Q_ENUM(State)

    explicit BusinessOperator(QObject *parent = nullptr);
    ~BusinessOperator() override;

public slots:
    virtual bool start();
    virtual bool stop();

public:
    virtual void setShowErrorMessage(bool show);
    bool showErrorMessage() const;
    // Whether this operator does the same work as other; false here.
    virtual bool isEqual(BusinessOperator *other);
    // Takes over the work of a later operator, which the caller then
    // deletes; false (cannot) here.
    virtual bool mergeOperator(BusinessOperator *newcomer);

protected:
    // The work step.
    virtual void running() = 0;
    // Called by stop() once the state is Stopping.
    virtual bool onStop();

public slots:
    virtual void successAct();
    virtual void failedAct();
    virtual void finishAct();

public:
    void setSuccessMessage(const QString &text);
    QString successMessage() const;
    void setFailedMessage(const QString &text);
    QString failedMessage() const;
    void setAutoDelete(bool on);
    bool autoDelete() const;
    void setMaxRetries(int count);
    int maxRetries() const;
    void setRetryInterval(int ms);
    int retryInterval() const;
    void setRepeat(bool on);
    bool isRepeat() const;
    void setRepeatInterval(int ms);
    int repeatInterval() const;
    bool isSuccess() const;
    int state() const;
    bool isRunning() const;
    // Idle or Cancelled.
    bool isIdle() const;

    // A modal dialog that follows this operator: shown by start(), its cancel
    // stops the operator, closed (not deleted) by finished(); made on the
    // first call and reused after. Only for an operator of the GUI thread.
    ProgressDialog *progressDialog(const QString &title);

signals:
    void preRun();
    void afterRunning();
    void progress(double fraction);
    void failed();
    void success();
    void canceled();
    void preFinished();
    void finished();
    void afterFinished();
    void message(const QString &text);

protected:
    BusinessOperator(BusinessOperatorPrivate &dd, QObject *parent);

    std::unique_ptr<BusinessOperatorPrivate> d;

private:
    void armTimer(QTimer *&timer, int ms);
    Q_DISABLE_COPY(BusinessOperator)
};

} // namespace Updater
