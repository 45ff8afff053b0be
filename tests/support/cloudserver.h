#pragma once

// A small HTTP/1.1 cloud server on 127.0.0.1 for tests and benchmarks.
//
//   CloudServer server;
//   server.listen();                                   // or listenTls(cert)
//   ClientRequest::setHostName(server.baseUrl());      // "http://127.0.0.1:<port>/"
//   server.setReply("inter/getGroupList", CloudReply::ok2(QJsonObject{...}));
//   server.setHandler("inter/x", [](const CloudRequest &r) { return CloudReply::ok3(...); });
//   ... run the client ...
//   server.lastRequest().fields["token"]
//
// Paths are matched without the leading "/" and without the query. Unscripted
// paths get a 404 with an empty JSON body. Every request is recorded (method,
// path, query items, headers, body, decoded form fields, JSON body, multipart
// parts). Replies can be delayed, held forever, cut off halfway, stream a
// file from disk (so very large downloads never sit in memory), or be hostile:
// a generated body of any size, or one that never ends. Connections
// are kept alive; connectionCount() tells how many were opened.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>

#include <functional>

class QSslSocket;

struct CloudPart
{
    QString name;        // name="..." as it stands between the quotes
    QString fileName;    // filename="..." as it stands; empty for fields
    QByteArray disposition; // the raw Content-Disposition header
    QByteArray contentType;
    QByteArray data;
};

struct CloudRequest
{
    QByteArray method;
    QString path;                   // without leading "/" and without query
    QByteArray rawQuery;
    QMap<QString, QString> query;   // percent-decoded
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QMap<QString, QString> fields;  // form fields (percent-decoded) or multipart fields
    QList<QString> fieldOrder;      // keys as they came
    QJsonObject json;               // JSON body, when it is one
    bool jsonValid = false;
    QList<CloudPart> parts;         // multipart parts in order
    int connection = 0;             // 1-based number of the connection it came on

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

struct CloudReply
{
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // extra headers
    QString filePath;     // stream this file as the body instead
    int delayMs = 0;      // answer after this delay
    bool hold = false;    // never answer
    bool dropHalfway = false; // announce the full length, send half, close
    bool stallHalfway = false; // announce the full length, send half, then nothing
    bool close = false;   // close the connection after the reply
    // Drip feed: the body in blocks of dripBytes, one every dripMs (the first
    // after dripMs too).
    int dripMs = 0;
    int dripBytes = 0;
    // Hostile bodies, made on the fly so they never sit in memory: after
    // body, fillBytes more bytes of fillByte; endless: bytes until the client
    // goes away (no Content-Length, the connection closes after it).
    qint64 fillBytes = 0;
    char fillByte = ' ';
    bool endless = false;
    bool hideLength = false; // no Content-Length; the body ends with the connection
    int chunkDelayMs = 0;    // with fill: one 64 KiB chunk per this many ms

    static CloudReply json(const QJsonObject &object);
    // Mode 2 envelopes: {"status":1,"data":...} and {"status":0,"desc":...}
    static CloudReply ok2(const QJsonObject &data = QJsonObject());
    static CloudReply fail2(const QString &desc);
    // Mode 3 envelopes: {"msg":"success","result":...} and {"msg":text}
    static CloudReply ok3(const QJsonObject &result = QJsonObject());
    static CloudReply fail3(const QString &msg);
    // {"code":20001,"status":1,"msg":"success"}
    static CloudReply logout();
    static CloudReply raw(const QByteArray &contentType, const QByteArray &body);
    // application/octet-stream; contentDisposition e.g. "attachment; filename=a.zip"
    static CloudReply file(const QByteArray &contentDisposition, const QByteArray &bytes);
    static CloudReply fileFromDisk(const QByteArray &contentDisposition, const QString &path);
    // A JSON reply whose body is a valid start followed by fillBytes spaces
    // (or, with fillBytes < 0, an endless run of them).
    static CloudReply hugeJson(qint64 fillBytes);
};

class CloudServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<CloudReply(const CloudRequest &)>;

    explicit CloudServer(QObject *parent = nullptr);
    ~CloudServer() override;

    // Binds 127.0.0.1 on a free port.
    bool listen();
    // The same, serving HTTPS with this certificate and key.
    bool listenTls(const QSslCertificate &certificate, const QSslKey &key);
    quint16 port() const;
    // "http://127.0.0.1:<port>/" or "https://127.0.0.1:<port>/"
    QString baseUrl() const;

    void setReply(const QString &path, const CloudReply &reply);
    void setHandler(const QString &path, const Handler &handler);
    // Used for every path without a reply or handler of its own.
    void setDefaultHandler(const Handler &handler);
    // True when the path has a reply or handler of its own.
    bool handles(const QString &path) const;

    QList<CloudRequest> requests() const;
    CloudRequest lastRequest() const;
    int requestCount() const;
    void clearRequests();
    // Connections accepted so far.
    int connectionCount() const;
    // Body bytes of generated (fill) replies written so far.
    qint64 filledBytes() const;
    // Closes every open connection (held replies included).
    void closeAll();

    // Makes a self-signed certificate for 127.0.0.1 with the openssl command,
    // into dir. False when openssl failed.
    static bool makeCertificate(const QString &dir, QSslCertificate *certificate, QSslKey *key);

signals:
    void requestReceived(const CloudRequest &request);
    // A request answered with status 404.
    void notFound(const CloudRequest &request);

private:
    class Private;
    Private *d;
};

// While it lives, the default TLS configuration also trusts `certificate`
// (a test server's own); verification itself stays on.
class TrustedCertificate
{
public:
    explicit TrustedCertificate(const QSslCertificate &certificate)
        : m_saved(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration trusting = m_saved;
        trusting.setCaCertificates(m_saved.caCertificates() << certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustedCertificate() { QSslConfiguration::setDefaultConfiguration(m_saved); }
    TrustedCertificate(const TrustedCertificate &) = delete;
    TrustedCertificate &operator=(const TrustedCertificate &) = delete;

private:
    QSslConfiguration m_saved;
};
