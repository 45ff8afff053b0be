#pragma once

#include "ostrel_transfer_export.h"

#include "core/taskinfo.h"
#include "transfer/fileprocessoperator.h"

#include <QHash>
#include <QStringList>

// Sends one file to panels as a cloud file task ("inter/sendFile"), then
// polls the tasks' status until every panel reports 100; a panel that
// reports a failure ends the task.
class OSTREL_TRANSFER_EXPORT SendToDeviceOperator : public FileProcessOperator
{
    Q_OBJECT

public:
    static SendToDeviceOperator *create(const QStringList &snList, const QString &fileType, const QString &filePath,
                                        bool autoDelete);
    ~SendToDeviceOperator() override;

    bool start() override;
    QList<int> taskList() const override;

    QStringList snList() const { return m_snList; }
    QString fileType() const { return m_fileType; }
    QString filePath() const { return m_filePath; }

protected slots:
    void onUploadprogress(qulonglong sentBytes, qulonglong totalBytes);
    void receiveTask(const QJsonObject &obj);
    void receiveTaskStatus(const QJsonObject &obj) override;

private:
    SendToDeviceOperator(const QStringList &snList, const QString &fileType, const QString &filePath);

    QStringList m_snList;
    QString m_fileType;
    QString m_filePath;
    QHash<int, TaskInfo> taskMap;
    QList<int> m_order;
};
