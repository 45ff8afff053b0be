#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QIODevice;

namespace Updater {

class ClientRequestPrivate;

// One HTTP(S) POST to the update server whose reply body is written into a
// device as it arrives. TLS certificates are always verified. The request
// keeps no copy of the body: only the count and a short prefix for logs.
//
// The request speaks HTTP/1.1 over a socket of its own thread whose read
// buffer is bounded before it connects, so what it holds of a reply is a
// few blocks however fast the server sends: the head (at most kHeadMostSize
// bytes), then the body by its Content-Length, in chunks or to the
// connection's end, block by block into the device. Redirects are not
// followed: a final status of 300 or more fails, a redirect with its status
// and Location, an error with the server's reason (each cut to
// kServerTextMostSize characters); 101 and 206, never asked
// for, fail too. A head that is not plain HTTP/1.x (another version, a field
// line that is no token and colon, a folded line) or whose framing is not
// plain (a coding other than chunked, a coding in an HTTP/1.0 reply, a length
// beside chunks) fails before a byte is written.
//
// Outcome kinds: 0 success, 1 time-out (silence longer than the time-out),
// 3 network or HTTP error, an incomplete reply or one larger than its
// maximum, 6 the device cannot be opened or written, 7 cancelled, 8 no reply.
class ClientRequest : public QObject
{
    Q_OBJECT

public:
    enum ErrorType {
        NoError = 0,
        TimeoutError = 1,
        NetworkError = 3,
        DeviceError = 6,
        CanceledError = 7,
        NoReplyError = 8
    };
    Q_ENUM(ErrorType)

    // How many leading reply bytes are kept for the failure log.
    static constexpr int kPrefixSize = 256;

    explicit ClientRequest(QObject *parent = nullptr);
    ~ClientRequest() override;

    static void setHostName(const QString &hostName);
    static QString hostName();

    void setPath(const QString &path);
    QString path() const;
    void setKeepAfterFinish(bool keep);
    void setShowErrorMessage(bool show);
    // Not owned; held by guarded pointer.
    void setIoDevice(QIODevice *device);
    QIODevice *ioDevice() const;
    // A reply that announces or grows past this many bytes fails (0: no limit).
    void setMaximumSize(qint64 bytes);
    // Whether the last reply failed for announcing or growing past it.
    bool isPastMaximum() const;
    // A request still running this many ms after post() fails as timed out,
    // however steadily data arrives (0: no deadline).
    void setDeadline(int ms);
    // A successful reply must mark its end, by a Content-Length or chunks:
    // one read to the connection's close fails before a byte is written.
    void setEndMarkRequired(bool required);

    // The read buffer limit of the connection, and the largest block written.
    static constexpr qint64 kReadBufferSize = 1024 * 1024;
    // The most a reply's status lines and headers (and a chunked body's
    // trailers) may take.
    static constexpr qint64 kHeadMostSize = 64 * 1024;

    // The most characters of a server's text (a reason phrase, a Location)
    // an error text quotes.
    static constexpr int kServerTextMostSize = 200;
    // A server's text for a user or the log: its control characters replaced
    // (ControlCharacters), cut past kServerTextMostSize with an ellipsis.
    static QString serverText(const QByteArray &text);
    static QString serverText(const QString &text);

    // Host name and path joined by exactly one "/".
    QUrl getUrl() const;
    // False without sending while a reply of this request runs.
    bool post(const QByteArray &body, int timeout);

    QString errorString() const;
    int errorType() const;
    bool isRunning() const;
    qint64 bytesReceived() const;
    // The first kPrefixSize bytes of the reply.
    QByteArray receivedPrefix() const;

signals:
    void requestFinished();
    void requestSuccess();
    void requestFailed();
    void error(const QString &text);
    void timeout();
    void logouted();
    void canceled();
    void fileRecived(const QString &path);
    void downloadProgress(qulonglong received, qulonglong total);
    void uploadProgress(qulonglong sent, qulonglong total);

public slots:
    void cancel();
    void readReplyData();
    void finishRequest();

protected:
    ClientRequest(ClientRequestPrivate &dd, QObject *parent);

    std::unique_ptr<ClientRequestPrivate> d;

private:
    void onTimeout();
    void onDeadline();
    friend class ClientRequestPrivate;
    Q_DISABLE_COPY(ClientRequest)
};

} // namespace Updater
