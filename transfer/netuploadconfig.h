#pragma once

#include "ostrel_transfer_export.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <functional>

class QTcpSocket;

// Fetches a LAN panel's zipped project straight from the panel's transfer
// port: one 128-byte request, then every byte the panel sends until it
// pauses for 2000 ms or closes, within a deadline that grows with the bytes
// received. The bytes go into a temporary file (bounded
// in size) that replaces "tmp.qxz" in the target folder only when it ends
// with a complete zip archive; any other reply is a broken one and leaves
// the folder as it was. sendSuccess() comes only after that;
// sendFinish() comes exactly once, last. A fetch still running when the
// application object goes is interrupted there and waited for.
class OSTREL_TRANSFER_EXPORT NetUploadConfig : public QThread
{
    Q_OBJECT

public:
    // Result codes of a fetch.
    enum Code {
        Stored = 0,
        NoConnection = -1,
        CannotWrite = 2,
        // The reply broke off or is no complete archive.
        BrokenReply = 5,
        NothingSent = 6,
        TooLarge = 8,
        TooSlow = 9,
        // The program ended meanwhile (no error box).
        Interrupted = 10,
    };

    NetUploadConfig(const QString &ip, const QString &port, const QString &filePath, QObject *parent = nullptr);
    explicit NetUploadConfig(QObject *parent = nullptr);
    ~NetUploadConfig() override;

    void setParameters(const QString &ip, const QString &port, const QString &filePath);
    QString ip() const { return m_ip; }
    QString port() const { return m_port; }
    QString filePath() const { return m_filePath; }
    // The result of the last fetch.
    int resultCode() const { return m_result; }

    // Waits, injectable for tests (ms).
    void setTimeouts(int connectMs, int readMs);
    // The largest reply kept (bytes).
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
    // The whole reply must arrive within floorMs plus one second per
    // bytesPerSecond bytes received, or the fetch ends with TooSlow; a panel
    // that trickles bytes just under the read wait cannot hold it forever.
    void setDeadline(int floorMs, qint64 bytesPerSecond);
    // Whether the error box is shown (on the GUI thread) for a failed fetch.
    void setShowErrorBox(bool show) { m_showErrorBox = show; }

    static QByteArray makeRequestHeader(const QByteArray &tag);
    static QByteArray projectRequestHeader();
    static int headerDataSize(const QByteArray &header);
    // Whether the bytes end with a complete zip end-of-central-directory record.
    static bool endsWithZipDirectory(const QByteArray &tail, qint64 totalSize);

    static constexpr qint64 DefaultMaxBytes = qint64(1) << 30;
    static constexpr int DefaultDeadlineFloorMs = 60000;
    static constexpr qint64 DefaultBytesPerSecond = 16 * 1024;

    // The LAN device row's fetch: "12345" on the panel, the project folder of
    // the address, no parent; fetched(ip) runs on the GUI thread once
    // "tmp.qxz" is in place; the thread deletes itself when done.
    static NetUploadConfig *startFetch(const QString &ip, const std::function<void(const QString &ip)> &fetched);

signals:
    void sendMessage(const QString &text);
    void sendFileSize(int percent, bool done);
    void sendError(int code);
    void sendSuccess();
    void sendFinish();

protected:
    void run() override;

private:
    void endAtExit();
    bool connectDevice();
    int uploadProject();
    int uploadData(int size);
    int writeToDevice(const QByteArray &bytes);
    QByteArray readFromDevice(int n);
    qint64 readFromDevice(char *data, qint64 max, int waitMs);
    void disconnectDev();

    QTcpSocket *m_socket = nullptr;
    QString m_ip;
    QString m_port;
    QString m_filePath;
    int m_result = 0;
    int m_connectMs = 3000;
    int m_readMs = 2000;
    qint64 m_maxBytes = DefaultMaxBytes;
    int m_deadlineFloorMs = DefaultDeadlineFloorMs;
    qint64 m_bytesPerSecond = DefaultBytesPerSecond;
    bool m_showErrorBox = true;
};
