#pragma once

#include <QObject>
#include <QString>

#include <memory>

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
    bool isSuccess() const;
    int state() const;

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

private:
    std::unique_ptr<BusinessOperatorPrivate> d;
    Q_DISABLE_COPY(BusinessOperator)
};

} // namespace Updater
