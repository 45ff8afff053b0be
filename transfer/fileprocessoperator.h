#pragma once

#include "ostrel_transfer_export.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class ClientRequest;
class QTimer;

// The base of the two file task operators: the failure text, the polling of
// the cloud's task status and the one end of every task (a final message,
// then finished()). All on the GUI thread. A task ends exactly once; replies
// that come after its end are ignored.
class OSTREL_TRANSFER_EXPORT FileProcessOperator : public QObject
{
    Q_OBJECT

public:
    explicit FileProcessOperator(QObject *parent = nullptr);
    ~FileProcessOperator() override;

    void setAutoDelete(bool on) { m_autoDelete = on; }
    bool isAutoDelete() const { return m_autoDelete; }
    void setShowErrorMessage(bool on) { m_showErrorMessage = on; }
    bool isShowErrorMessage() const { return m_showErrorMessage; }
    void setFailedMessage(const QString &text) { m_failedMessage = text; }
    QString failedMessage() const { return m_failedMessage; }
    // The pause between status polls (3000 ms by default).
    void setPollInterval(int msec) { m_pollInterval = msec; }
    int pollInterval() const { return m_pollInterval; }
    bool isEnded() const { return m_ended; }

public slots:
    virtual bool start() = 0;
    // Ends the polling and cancels the request under way; see the Part of
    // the operators: a task without a live request ends at once.
    virtual void stop();

public:
    virtual QList<int> taskList() const = 0;

signals:
    void progress(double fraction);
    void failed();
    void success();
    void finished(FileProcessOperator *op);
    void message(const QString &text);

protected slots:
    void failedAct();
    void successAct(int act);
    void successAct() { successAct(0); }
    void requestTaskStatus();
    virtual void receiveTaskStatus(const QJsonObject &obj) = 0;
    void clientRequestFailed();

protected:
    // The one end of a task: the final text, then finished().
    void finishAct(const QString &text);
    void startTaskMonitor(int interval);
    // Schedules the next poll; false when there is no monitor.
    bool restartTaskMonitor();
    // Takes a started request as the current one (null: none came back).
    void adoptRequest(ClientRequest *request);
    ClientRequest *currentRequest() const;
    // The task ends as failed with this text.
    void failWith(const QString &text);

    bool m_autoDelete = false;
    QTimer *m_taskMonitor = nullptr;
    bool m_showErrorMessage = false;
    QPointer<ClientRequest> m_request;
    QString m_failedMessage;
    int m_pollInterval = 3000;
    bool m_ended = false;
    // The status request under way, if any: no second poll starts meanwhile.
    QPointer<ClientRequest> m_statusRequest;
};
