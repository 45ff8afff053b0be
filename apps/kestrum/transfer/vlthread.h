#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

class QIODevice;
class QTcpSocket;

// The panel protocol's 16-bit checksum (ones' complement of the folded sum of
// little-endian words).
quint16 checksum16(const QByteArray &bytes);

// The same checksum over bytes given in pieces.
class Checksum16
{
public:
    void add(const char *bytes, qint64 n);
    quint16 value() const;

private:
    quint32 m_sum = 0;
    uchar m_low = 0;
    bool m_odd = false;
};

// "192.168.001.010" as "192.168.1.10": each octet read as a decimal number.
// Any other text comes back unchanged.
QString decimalIpv4(const QString &text);

// Waits of the link; tests may shorten them.
struct TransferWaits
{
    int connectMs = 3000;
    int writeMs = 3500;
    int readMs = 30000;
    int queryMs = 2000;
    int usbAttemptMs = 100;
    // Fixed pauses between steps (1000 ms after a request and so on), in percent.
    int pausePercent = 100;
};

class VLThread : public QThread
{
    Q_OBJECT
public:
    VLThread();
    ~VLThread() override;

    static TransferWaits &waits();

    bool connectDevice();
    bool connectDevice(int linkType);
    int sendData(const QByteArray &bytes);
    QByteArray receiveData(int count);
    // 0 when every chunk went out, -1 when one did not.
    int sendInChunks(const QByteArray &data, bool downloadFlag);
    // The same for head followed by size bytes read from source (and their
    // checksum when withChecksum), without holding them whole.
    int sendInChunks(const QByteArray &head, QIODevice *source, qint64 size, bool withChecksum, bool downloadFlag);

    static QByteArray buildCommand(const char *marker);
    static QByteArray buildUsbCommand(const char *marker);
    static QByteArray buildUsbFrame(const QByteArray &payload);
    static QByteArray appendChecksum(const QByteArray &data);
    // The command as the current link carries it.
    QByteArray linkCommand(const char *marker) const;

    void getModel(int linkType);
    void getVersion(int linkType);
    // Ends a probe made on the calling thread: its socket and its hold on
    // the USB link are released there, so a later transfer keeps its link.
    void endProbe();

    // Starts a transfer with its stop flag cleared, so that a stop given
    // from here on holds even before run() begins. Does nothing while the
    // thread runs (as QThread::start), which keeps a stop given meanwhile.
    void start(Priority priority = InheritPriority);
    // Ends a running transfer: nothing more reaches the panel, the link is
    // released and the end steps run.
    void requestStop();
    // The result a transfer ended by force reports ("cancelled" on its page).
    static constexpr int StoppedResult = 8;
    bool stopRequested() const;
    // A thread running this one's steps on its own behalf shares its stop flag.
    void shareStopWith(const VLThread *owner);

    int m_linkType = 0;
    QString m_ip;
    QString m_port;
    QTcpSocket *m_socket = nullptr;

signals:
    void sendError(int code);
    void sendMessage(const QString &text);
    void sendMessage(const QString &text, bool ok);
    void sendFileSize(int percent, bool downloadFlag);
    void sendRestart();
    void sendModel(const QString &model);
    void sendVersion(int version);
    void resetTips();

protected:
    void run() override;
    virtual void transfer() = 0;

    bool isNetwork() const { return m_linkType == 1; }
    // Sleeps a fixed pause (scaled), waking early on a stop; false when stopped.
    bool pause(int ms);
    // Polls every 10 ms until done() holds; false when stopped first.
    bool pollUntil(const std::function<bool()> &done);
    // Sends the restart command after the handshake; waits for it to be written.
    void sendRestartCommand();
    // A panel names its model in printable ASCII; other bytes come from a peer
    // that is not a panel.
    static bool isModelText(const QByteArray &text);
    // Reads a query reply: up to 128 bytes, the first waited for up to waitMs.
    QByteArray readQueryReply(int waitMs, bool *gotData);
    void releaseSocket();
    // Socket waits that end early on a stop; false when the wait did not succeed.
    bool waitConnected(int ms);
    bool waitReadable(int ms);
    bool waitWritten(int ms);
    // Emits the progress percentage when it changed since the last one.
    void progress(qint64 done, qint64 total, bool downloadFlag, bool largeBase = false);
    void resetProgress() { m_lastPercent = -1; }

private:
    bool connectUsb();
    bool connectNetwork();

    std::atomic<bool> m_stop{false};
    const VLThread *m_stopOwner = nullptr;
    int m_lastPercent = -1;
};
