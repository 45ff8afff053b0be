#pragma once

#include "ostrel_cloud_export.h"

#include <QObject>
#include <QString>

#include <memory>

class ProgressDialog;
class BusinessOperatorPrivate;

// A unit of background work on the GUI thread's event loop.
//
// start() runs the work step; the work ends every run by calling successAct()
// or failedAct(). The operator then retries (failure with retries left),
// repeats (repeat set) or ends the run, reporting it once:
// success()/failed(), progress(1.0)/progress(0.0), message(text), finished().
// An operator made without a parent deletes itself after its first finished().
class OSTREL_CLOUD_EXPORT BusinessOperator : public QObject
{
    Q_OBJECT

public:
    enum State { Idle = 0, Running = 1, Stopping = 2, Finished = 3, Waiting = 4 };
    Q_ENUM(State)

    explicit BusinessOperator(QObject *parent = nullptr);
    ~BusinessOperator() override;

public slots:
    // Refused (false) while Running or Stopping; otherwise returns the work step's result.
    virtual bool start();
    // Returns the stop hook's result, or false when there is nothing to stop.
    virtual bool stop();

public:
    virtual void setShowErrorMessage(bool show);
    bool showErrorMessage() const;

protected:
    // The work step.
    virtual bool run() = 0;
    // Called by stop() once the state is Stopping.
    virtual bool onStop();

public slots:
    virtual void successAct();
    virtual void failedAct();
    virtual void finishAct();

public:
    void setMaxRetries(int count);
    int maxRetries() const;
    void setRetryInterval(int msec);
    int retryInterval() const;
    void setFailedMessage(const QString &text);
    QString failedMessage() const;
    void setSuccessMessage(const QString &text);
    QString successMessage() const;
    void setAutoDelete(bool on);
    bool autoDelete() const;
    void setRepeat(bool on);
    bool isRepeat() const;
    void setRepeatInterval(int msec);
    int repeatInterval() const;

    int state() const;
    bool isRunning() const;
    bool isIdle() const;
    bool isSuccess() const;

    // Binds the operator to a modal progress dialog (made on first use, no
    // parent); the next start() shows it, finished() closes and deletes it.
    ProgressDialog *progressDialog(const QString &title);

signals:
    void progress(double fraction);
    void failed();
    void success();
    void finished();
    void message(const QString &text);

protected:
    // For subclasses with private data of their own, derived from
    // BusinessOperatorPrivate (cloud/businessoperator_p.h); takes ownership.
    BusinessOperator(BusinessOperatorPrivate *dd, QObject *parent);

    const std::unique_ptr<BusinessOperatorPrivate> d;

private:
    bool acceptsOutcome(const char *where) const;
    void endStoppedPause();
    void showProgressDialog();

    Q_DISABLE_COPY(BusinessOperator)
};
