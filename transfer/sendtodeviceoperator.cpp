/*
 * Uploads one file for a list of devices, then follows the resulting tasks until their statuses
 * add up to 100 for each serial number. start() hands the file to FileAPI and connects the
 * request's signals; receiveTask() turns the reply into the task table, and receiveTaskStatus()
 * checks later replies against that table and either finishes, fails or asks for another poll. The
 * upload fills the first half of the progress range and the devices' own reports the second.
 * m_ended guards the entry points, so late signals do nothing once the operator has ended.
 */
#include "transfer/sendtodeviceoperator.h"

#include "cloud/clientrequest.h"
#include "cloud/fileapi.h"
#include "core/jsonparser.h"

#include <QDebug>
#include <QPointer>

SendToDeviceOperator::SendToDeviceOperator(const QStringList &snList, const QString &fileType, const QString &filePath)
    : FileProcessOperator(nullptr)
    , m_snList(snList)
    , m_fileType(fileType)
    , m_filePath(filePath)
{
}

SendToDeviceOperator::~SendToDeviceOperator() = default;

SendToDeviceOperator *SendToDeviceOperator::create(const QStringList &snList, const QString &fileType,
                                                   const QString &filePath, bool autoDelete)
{
    auto *op = new SendToDeviceOperator(snList, fileType, filePath);
    op->setAutoDelete(autoDelete);
    return op;
}

// Returns the ids in the order of the cloud's reply, which taskMap cannot give because a QHash has
// no dependable order.
QList<int> SendToDeviceOperator::taskList() const
{
    return m_order;
}

bool SendToDeviceOperator::start()
{
    if (m_ended)
        return false;
    // A slot connected to these signals may delete the operator, so members are touched again only
    // after self is checked.
    QPointer<SendToDeviceOperator> self(this);
    emit message(tr("开始发送"));
    emit progress(0.1);
    if (!self)
        return false;
    // Both callbacks stay empty because the outcome arrives through the signals connected below.
    ClientRequest *request = FileAPI::sendFile(m_snList, m_fileType, m_filePath, FunSuccessAct(), FunFailedAct());
    if (!request) {
        qWarning() << "SendToDeviceOperator::start: Failed to start request" << m_snList << m_fileType << m_filePath;
        failWith(tr("网络连接异常"));
        return false;
    }
    adoptRequest(request);
    connect(request, &ClientRequest::uploadProgress, this, &SendToDeviceOperator::onUploadprogress);
    connect(request, &ClientRequest::requestSuccess, this, &SendToDeviceOperator::receiveTask);
    connect(request, &ClientRequest::requestFailed, this, &SendToDeviceOperator::clientRequestFailed);
    return true;
}

void SendToDeviceOperator::onUploadprogress(qulonglong sentBytes, qulonglong totalBytes)
{
    if (m_ended)
        return;
    if (totalBytes == 0) {
        qWarning() << "SendToDeviceOperator::onUploadprogress:Total bytes is zero";
        return;
    }
    // Scales the upload to the range 0 to 0.5: 300 of 600 bytes gives 0.25. The zero check above
    // keeps the division valid.
    emit progress(double(sentBytes) / double(totalBytes) * 0.5);
}

void SendToDeviceOperator::receiveTask(const QJsonObject &obj)
{
    if (m_ended)
        return;
    QPointer<SendToDeviceOperator> self(this);
    emit message(tr("等待设备接收"));
    emit progress(0.5);
    if (!self)
        return;
    // One task id is expected per serial number; a different count ends the operator before any
    // polling starts.
    const QList<int> ids = JsonParser::toList<int>(obj, QStringLiteral("taskId"));
    if (ids.size() != m_snList.size()) {
        qWarning() << "SendToDeviceOperator::receiveTask: The taskID size is not compatible with snlist size"
                   << ids.size() << m_snList.size();
        failWith(tr("任务表不匹配"));
        return;
    }
    taskMap.clear();
    m_order.clear();
    for (int id : ids) {
        if (taskMap.contains(id)) {
            qWarning() << "SendToDeviceOperator::receiveTask: The taskMap has already exist task" << id;
            continue;
        }
        taskMap.insert(id, TaskInfo(id));
        m_order << id;
    }
    // Polling starts only after the table is filled, since receiveTaskStatus() rejects a reply
    // that names no known id.
    startTaskMonitor(pollInterval());
}

void SendToDeviceOperator::receiveTaskStatus(const QJsonObject &obj)
{
    if (m_ended)
        return;
    const QList<TaskInfo> records = JsonParser::toObjectList<TaskInfo>(obj, QStringLiteral("list"));
    int known = 0;
    for (const TaskInfo &record : records) {
        if (taskMap.contains(record.taskId()))
            ++known;
    }
    if (known == 0) {
        qWarning() << "SendToDeviceOperator::receiveTask: The status reply names no task of the operator" << records.size();
        failWith(tr("网络数据有误"));
        return;
    }
    // A reply with too few or too many records is not judged; it only leads to another poll, for
    // example two records for three tasks.
    if (records.size() != taskMap.size()) {
        qWarning() << "SendToDeviceOperator::receiveTask: The taskInfos size is not compatible with taskList size";
        if (!restartTaskMonitor())
            failWith(tr("任务取消"));
        return;
    }
    // Computed in 64 bits so that a long list cannot overflow. Two devices give a total of 200.
    const qint64 total = 100 * qint64(m_snList.size());
    qint64 sum = 0;
    bool changed = false;
    for (const TaskInfo &record : records) {
        auto stored = taskMap.find(record.taskId());
        if (stored == taskMap.end()) {
            qWarning() << "SendToDeviceOperator::receiveTask: The task is not in taskMap" << record.taskId();
            continue;
        }
        // One negative status fails the whole operator, even while other devices are still
        // receiving.
        if (record.status() < 0) {
            qWarning() << "SendToDeviceOperator::receiveTaskStatus: The task is failed as status is" << record.status();
            failWith(tr("文件传输失败"));
            return;
        }
        if (record.status() > 100) {
            qWarning() << "SendToDeviceOperator::receiveTaskStatus: The status is out of range" << record.status();
            failWith(tr("网络数据有误"));
            return;
        }
        if (stored->status() != record.status()) {
            stored->setStatus(record.status());
            changed = true;
        }
        sum += record.status();
    }
    if (changed) {
        QPointer<SendToDeviceOperator> self(this);
        // With two devices at 100 and 50, sum is 150 of 200 and the progress is 0.5 + 0.5 * 0.75 =
        // 0.875.
        emit progress(0.5 + 0.5 * double(sum) / double(total));
        if (!self)
            return;
        if (sum == total) {
            successAct(0);
            return;
        }
    }
    // Reached with a full sum only when no status changed, so a repeated full reply neither
    // reports success again nor polls on.
    if (sum == total)
        return;
    if (!restartTaskMonitor()) {
        qWarning() << "SendToDeviceOperator::reveiveTaskStatus: timerMonoitor is null";
        failWith(tr("任务取消"));
    }
}
