/*
 * Asks the cloud for the status of its tasks on each turn and compares the reply with the status
 * stored for each task id. Addresses go out while the list is walked, then the overall progress,
 * then allHandled(), and the base class gets the reply last. A reply of the wrong length or with a
 * status outside 0 to 100 goes to failedAct(), which ends the polling.
 */
#include "devices/filetaskmonitor.h"

#include "cloud/fileapi.h"
#include "core/jsonparser.h"

#include <QDebug>
#include <QPointer>

FileTaskMonitor::FileTaskMonitor(const QList<int> &taskIds, QObject *parent)
    : ClientRequestOperator(parent)
{
    setRepeat(true);
    for (int id : taskIds) {
        if (taskMap.contains(id)) {
            qWarning() << "FileTaskMonitor::FileTaskMonitor: The taskMap has already exist task" << id;
            continue;
        }
        taskMap.insert(id, TaskInfo(id));
    }
}

FileTaskMonitor::~FileTaskMonitor() = default;

ClientRequest *FileTaskMonitor::createRequest()
{
    return FileAPI::taskStatus(taskMap.keys(), FunSuccessAct(), FunFailedAct());
}

void FileTaskMonitor::successAct(const QJsonObject &data)
{
    const QList<TaskInfo> tasks = JsonParser::toObjectList<TaskInfo>(data, QStringLiteral("list"));
    // A list of another length than the one asked for, say 2 records for 3 tasks, fails the turn
    // before any status is stored.
    if (tasks.size() != taskMap.size()) {
        qWarning() << "FileTaskMonitor::successAct: The taskInfos size is not compatible with taskList size";
        failedAct(data);
        return;
    }
    // A receiver may delete the monitor, so self is tested after each emission before a member is
    // touched again.
    QPointer<FileTaskMonitor> self(this);
    bool changed = false;
    for (const TaskInfo &task : tasks) {
        const auto stored = taskMap.find(task.taskId());
        if (stored == taskMap.end()) {
            qWarning() << "FileTaskMonitor::successAct: The task is not in taskMap" << task.taskId();
            continue;
        }
        if (task.status() < 0 || task.status() > 100) {
            qWarning() << "FileTaskMonitor::successAct:" << "The task is failed as status is invalid" << task.status();
            failedAct(data);
            return;
        }
        // Nothing records that an address was sent, so receivers can get the same one again on a
        // later turn.
        if (!task.url().isEmpty()) {
            if (task.status() != 100)
                qWarning() << "FileTaskMonitor::successAct:The url is " << task.url() << "but the status is not 100"
                           << task.status();
            emit recievedUrl(QUrl(task.url()), task.taskId());
            if (!self)
                return;
        }
        const auto current = taskMap.find(task.taskId());
        if (current != taskMap.end() && current->status() != task.status()) {
            current->setStatus(task.status());
            changed = true;
        }
    }
    if (changed) {
        qint64 sum = 0;
        for (const TaskInfo &task : qAsConst(taskMap))
            sum += task.status();
        // Each task weighs 100: two tasks at 100 and 50 give 150 of 200, a progress of 0.75.
        const qint64 whole = qint64(taskMap.size()) * 100;
        emit progress(whole > 0 ? double(sum) / double(whole) : 1.0);
        if (!self)
            return;
        if (sum == whole) {
            emit allHandled();
            if (!self)
                return;
            setRepeat(false);
        }
    }
    ClientRequestOperator::successAct(data);
}

void FileTaskMonitor::failedAct(const QJsonObject &data)
{
    setRepeat(false);
    ClientRequestOperator::failedAct(data);
}
