#pragma once

#include "ostrel_transfer_export.h"

#include "core/taskinfo.h"
#include "transfer/fileprocessoperator.h"

class QTimer;

// Fetches one file from one panel as a cloud file task
// ("inter/downloadFile"), polls its status, downloads the file once the
// cloud names its address, and hands a panel database to DataBase2CSV on a
// worker thread (a QX project configuration is unpacked instead).
class OSTREL_TRANSFER_EXPORT ReceiveFromDeviceOperator : public FileProcessOperator
{
    Q_OBJECT

public:
    static ReceiveFromDeviceOperator *create(const QString &sn, const QString &fileType, const QString &filePath,
                                             bool autoDelete, uint startTime = 0, uint endTime = 0);
    ~ReceiveFromDeviceOperator() override;

    bool start() override;
    QList<int> taskList() const override;

    QString sn() const { return m_sn; }
    QString fileType() const { return m_fileType; }
    // The local path; rewritten to the download's temporary name while it works.
    QString filePath() const { return m_filePath; }
    // A download that reports no progress for this long fails (8000 ms by default).
    void setDownloadTimeout(int msec) { m_downloadTimeout = msec; }
    // The converter's opening wait (ms; negative: its own).
    void setConverterWait(int msec) { m_converterWait = msec; }

    // "<path>" with its final suffix from replaced by to; a path that does
    // not end in from gets it first.
    static QString replaceSuffix(const QString &path, const QString &from, const QString &to);

protected slots:
    void onRequestProgress(qulonglong sentBytes, qulonglong totalBytes);
    void onDownLoadProgress(qulonglong sentBytes, qulonglong totalBytes);
    void receiveTask(const QJsonObject &obj);
    void receiveTaskStatus(const QJsonObject &obj) override;
    void getCSVfromDB();
    void downLoadTimeout();
    void getReplyHandle();

private:
    ReceiveFromDeviceOperator(const QString &sn, const QString &fileType, const QString &filePath, uint startTime,
                              uint endTime);
    bool isQX() const;
    void startDownload(const QString &url);
    void unpackQXConfiguration();

    QString m_sn;
    QString m_fileType;
    QString m_filePath;
    TaskInfo m_taskInfo;
    bool m_downloading = false;
    QTimer *downloadTimer = nullptr;
    uint m_startTime = 0;
    uint m_endTime = 0;
    bool m_fileReady = false;
    int m_downloadTimeout = 8000;
    int m_converterWait = -1;
};
