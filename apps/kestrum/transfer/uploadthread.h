#pragma once

#include "vlthread.h"

class UploadThread : public VLThread
{
    Q_OBJECT
public:
    UploadThread();
    ~UploadThread() override;

    void setFilePath(const QString &path);
    QByteArray buildRequest() const;
    // The size to receive, or 0, -1, -2, -3; -4 when the reply is too short
    // for its fields.
    int parseReply(const QByteArray &reply);
    int upload(bool askRestart);
    // The result when the target folder has less free space than the panel announced.
    static constexpr int NoRoomResult = 10;
    // The result when the uploaded recipe file is damaged and gives no CSV.
    static constexpr int DamagedRecipeResult = 16;
    // Whether the target folder has room for size bytes.
    bool roomForFile(qint64 size) const;
    int receiveFile(int size, bool askRestart);

    // Hooks into the converters installed by the program.
    int convertDatabaseToCsv(const QString &path);
    int recipeToCsv();

    int m_uploadType = -1;
    QString m_filePath;
    // Run on behalf of a download: a panel password fails the upload, nobody is asked.
    bool m_templateUpload = false;

signals:
    void sendPassword(const QString &first, const QString &second);
    void enableOthers(int kind, bool enabled);

protected:
    void transfer() override;
};
