/*
 * Brings a file task to one end, reported as progress, then success or failure, then a message and
 * finished. Both outcomes lead to finishAct, whose m_ended flag makes later calls return without
 * effect. Meanwhile a single-shot timer drives the status polls: each reply goes to
 * receiveTaskStatus, and a further poll needs the timer armed again, as restartTaskMonitor does.
 */
#include "transfer/fileprocessoperator.h"

#include "cloud/clientrequest.h"
#include "cloud/fileapi.h"

#include <QDebug>
#include <QTimer>

FileProcessOperator::FileProcessOperator(QObject *parent)
    : QObject(parent)
    , m_failedMessage(tr("任务失败"))
{
}

FileProcessOperator::~FileProcessOperator() = default;

ClientRequest *FileProcessOperator::currentRequest() const
{
    return m_request.data();
}

// m_ended is set before the signals go out, so a slot calling back into the operator finds it
// ended. A slot may also delete the operator, hence the checks of self after an emit.
void FileProcessOperator::finishAct(const QString &text)
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_taskMonitor)
        m_taskMonitor->stop();
    QPointer<FileProcessOperator> self(this);
    emit message(text);
    if (!self)
        return;
    emit finished(this);
    if (self && m_autoDelete)
        deleteLater();
}

void FileProcessOperator::failedAct()
{
    if (m_ended)
        return;
    QPointer<FileProcessOperator> self(this);
    emit progress(0.0);
    if (self)
        emit failed();
    if (self)
        finishAct(m_failedMessage);
}

void FileProcessOperator::failWith(const QString &text)
{
    if (m_ended)
        return;
    m_failedMessage = text;
    failedAct();
}

// Despite the name, -1 and -2 end the task as failed, each with its own text; other values, such
// as 0, count as success.
void FileProcessOperator::successAct(int act)
{
    if (m_ended)
        return;
    QPointer<FileProcessOperator> self(this);
    if (act == -1 || act == -2) {
        emit progress(0.0);
        if (self)
            emit failed();
        if (self)
            finishAct(act == -1 ? tr("文件转换失败") : tr("数据库文件为空"));
        return;
    }
    emit progress(1.0);
    if (self)
        emit success();
    if (self)
        finishAct(tr("任务完成"));
}

void FileProcessOperator::clientRequestFailed()
{
    if (m_ended)
        return;
    // sender() is null in a plain direct call, and the adopted request then supplies the error
    // text.
    auto *sender = qobject_cast<ClientRequest *>(QObject::sender());
    ClientRequest *request = sender ? sender : m_request.data();
    if (request)
        m_failedMessage = request->errorString();
    else
        qWarning() << "FileProcessOperator::clientRequestFailed: current client request is nullptr";
    failedAct();
}

void FileProcessOperator::adoptRequest(ClientRequest *request)
{
    m_request = request;
    if (!request)
        return;
    request->setShowErrorMessage(m_showErrorMessage);
    // A request that has ended is no longer the one under way.
    QPointer<ClientRequest> guard(request);
    // An older request may finish after a newer one was adopted; the comparison keeps it from
    // clearing the newer one.
    connect(request, &ClientRequest::requestFinished, this, [this, guard] {
        if (m_request == guard)
            m_request = nullptr;
    });
}

void FileProcessOperator::startTaskMonitor(int interval)
{
    if (!m_taskMonitor) {
        m_taskMonitor = new QTimer(this);
        m_taskMonitor->setSingleShot(true);
        connect(m_taskMonitor, &QTimer::timeout, this, &FileProcessOperator::requestTaskStatus);
    }
    // The first poll goes out at once. If the timer fires while it is still running,
    // requestTaskStatus simply returns.
    m_taskMonitor->start(interval);
    requestTaskStatus();
}

bool FileProcessOperator::restartTaskMonitor()
{
    if (!m_taskMonitor)
        return false;
    m_taskMonitor->start(m_pollInterval);
    return true;
}

void FileProcessOperator::requestTaskStatus()
{
    if (m_ended)
        return;
    // One poll at a time: the reply schedules the next one.
    if (m_statusRequest) {
        qDebug() << "FileProcessOperator::requestTaskStatus: A status request is under way, no second one";
        return;
    }
    ClientRequest *request = FileAPI::taskStatus(taskList(), FunSuccessAct(), FunFailedAct());
    if (!request) {
        qWarning() << "SendToDeviceOperator::requestTaskStatus: Failed to start request";
        failWith(tr("网络连接异常"));
        return;
    }
    adoptRequest(request);
    m_statusRequest = request;
    connect(request, &ClientRequest::requestSuccess, this, [this](const QJsonObject &obj) {
        // Cleared before the reply is handled, so that receiveTaskStatus can start another poll
        // without being turned away.
        m_statusRequest = nullptr;
        if (!m_ended)
            receiveTaskStatus(obj);
    });
    connect(request, &ClientRequest::requestFailed, this, &FileProcessOperator::clientRequestFailed);
}

void FileProcessOperator::stop()
{
    if (m_ended)
        return;
    // Dropping the timer makes restartTaskMonitor return false, so a late reply can't schedule
    // another poll. Between polls there is no request to cancel, so the task is ended as failed
    // right here.
    if (m_taskMonitor) {
        m_taskMonitor->stop();
        m_taskMonitor->deleteLater();
        m_taskMonitor = nullptr;
        if (!m_request) {
            failedAct();
            return;
        }
    }
    if (ClientRequest *request = m_request.data())
        request->cancel();
}
