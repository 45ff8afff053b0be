#pragma once

#include "ostrel_cloud_export.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkReply;
class ClientRequestPrivate;

// Callbacks of a cloud request: they get the reply's data object.
using FunSuccessAct = std::function<void(const QJsonObject &)>;
using FunFailedAct = std::function<void(const QJsonObject &)>;
using FunFinishAct = std::function<void(const QJsonObject &)>;

// One request to the cloud HTTP API, and the process-wide configuration that
// all requests share (base address, access token, logout and error receivers,
// the live requests). GUI thread only.
//
// A request is sent once through one of the static senders (post, get, start)
// or through prePost, completes through its signals (requestSuccess or
// requestFailed, then requestFinished) and then deletes itself, unless
// setKeepAfterFinish(true) was called. Requests share one network access
// manager, so connections to the cloud are kept alive and reused.
//
// Form bodies and queries are application/x-www-form-urlencoded (keys and
// values percent-encoded). In API mode 3 bodies are JSON and the access token
// travels in the "x-sdf-auth" header. An "application/octet-stream" reply is
// written to a temporary file next to the target, which replaces the target
// only when the whole download succeeded.
class OSTREL_CLOUD_EXPORT ClientRequest : public QObject
{
    Q_OBJECT
public:
    enum ErrorType {
        NoError = 0,
        TimeoutError = 1,
        FormatError = 2,
        NetworkError = 3,
        ServerError = 4,
        LogoutError = 5,
        FileError = 6,
        CanceledError = 7,
        NoReplyError = 8
    };
    Q_ENUM(ErrorType)

    using Parameters = QMap<QString, QVariant>;
    // (part name, local file path)
    using FileList = QList<QPair<QString, QString>>;
    using LogoutDelegate = std::function<void()>;
    using ErrorDelegate = std::function<void(const QString &)>;

    explicit ClientRequest(QObject *parent = nullptr);
    ~ClientRequest() override;

    // --- Process-wide configuration -------------------------------------
    static void setHostName(const QString &hostName);
    static QString hostName();
    static void setToken(const QString &token);
    static QString token();
    // slot is a SLOT() signature, e.g. SLOT(logout()).
    static void setLogoutSlot(QObject *receiver, const char *slot);
    static void setErrorSlot(QObject *receiver, const char *slot);
    static void setLogoutDelegate(const LogoutDelegate &delegate);
    static void setErrorDelegate(const ErrorDelegate &delegate);
    // Cancels every live request, oldest first; their completions run inside.
    static void cancelAll();
    static QList<QPointer<ClientRequest>> requests();
    // The access manager that every request of this thread sends through.
    // It goes in the application's post routines, before the application
    // clears its instance pointer.
    static QNetworkAccessManager *sharedNetworkAccessManager();

    // --- Senders: create, configure and start a request -------------------
    // Token as the first form field "token" (mode 2) or the "x-sdf-auth"
    // header (mode 3). timeout in ms; negative: no time-out.
    static ClientRequest *post(const QString &path, const QByteArray &body,
                               const FunSuccessAct &success, const FunFailedAct &failure,
                               bool withToken = true, int timeout = 30000);
    static ClientRequest *post(const QString &path, const QString &body,
                               const FunSuccessAct &success, const FunFailedAct &failure,
                               bool withToken = true, int timeout = 30000);
    static ClientRequest *post(const QString &path, const char *body,
                               const FunSuccessAct &success, const FunFailedAct &failure,
                               bool withToken = true, int timeout = 30000);
    // Mode 3: the map as compact JSON; otherwise the form text. A "token" key
    // in the map switches withToken off.
    static ClientRequest *post(const QString &path, const Parameters &parameters,
                               const FunSuccessAct &success, const FunFailedAct &failure,
                               bool withToken = true, int timeout = 30000);
    // GET with the form text as query; token in the "x-sdf-auth" header.
    static ClientRequest *get(const QString &path, const Parameters &parameters,
                              const FunSuccessAct &success, const FunFailedAct &failure,
                              bool withToken = true, int timeout = 30000);
    // Multipart upload: parameters in key order, the "token" part, then the
    // files. Null when the lists differ in length or a file cannot be opened.
    static ClientRequest *start(const QString &path, const Parameters &parameters,
                                const FileList &files, const QStringList &postedFileNames,
                                const FunSuccessAct &success, const FunFailedAct &failure,
                                bool withToken = true, int timeout = -1);
    static ClientRequest *start(const QString &path, const Parameters &parameters,
                                const FileList &files,
                                const FunSuccessAct &success, const FunFailedAct &failure,
                                bool withToken = true, int timeout = -1);

    // --- Encoding helpers -------------------------------------------------
    // A parameter value as bytes (texts UTF-8, numbers and booleans as text,
    // byte arrays unchanged, anything else empty with a warning).
    static QByteArray variantToByteArray(const QVariant &value);
    // key=value&... in key order, keys and values percent-encoded.
    static QByteArray formText(const Parameters &parameters);
    // Base address and path joined; a whole http(s) URL as path is kept.
    static QUrl getUrl(const QString &path);
    // The body with the values of secret fields (token, password, ...) masked,
    // for log lines.
    static QByteArray redactedBody(const QByteArray &body);
    // A file name from a reply header reduced to a bare name (surrounding
    // quotes and trailing parameters dropped, unpaired surrogates made "_");
    // empty when it is empty, "." or "..", or holds a path separator or a
    // control character.
    static QString safeFileName(const QString &name);
    // Latin-1 text up to the first zero byte, as text and as UTF-8 bytes.
    static QString byteArrayToString(const QByteArray &bytes);
    static QByteArray byteArrayToUtf8(const QByteArray &bytes);

    // --- Per request ------------------------------------------------------
    void setPath(const QString &path);
    QString path() const;
    // A folder, or a whole file path when its last component contains ".".
    void setDownloadDir(const QString &target);
    QString downloadDir() const;
    void setShowErrorMessage(bool show);
    bool showErrorMessage() const;
    void setKeepAfterFinish(bool keep);

    // Set once: a second call is logged and dropped; empty ones are ignored.
    void setSuccessAct(const FunSuccessAct &act);
    void setFailureAct(const FunFailedAct &act);
    void setFinishAct(const FunFinishAct &act);
    FunSuccessAct successAct() const;
    FunFailedAct failureAct() const;
    FunFinishAct finishAct() const;

    QString errorString() const;
    void setErrorString(const QString &text);
    ErrorType errorType() const;
    void setErrorType(ErrorType type);
    bool isSuccess() const;

    // The access manager of this request (null before the first send).
    QNetworkAccessManager *networkAccessManager() const;
    // The reply's data object after a success, otherwise empty.
    virtual QJsonObject data() const;

    // --- Send operations (null when nothing was sent) ---------------------
    QNetworkReply *prePost(const QByteArray &body, int timeout);
    QNetworkReply *prePost(const QUrl &url, const QByteArray &body, int timeout);
    // The multipart form stays the caller's.
    QNetworkReply *prePost(QHttpMultiPart *multiPart, int timeout);
    // GET with these raw headers.
    QNetworkReply *prePost(const QMap<QString, QVariant> &headers, int timeout);

signals:
    void requestFinished(const QJsonObject &data);
    void requestSuccess(const QJsonObject &data);
    void requestFailed(const QJsonObject &data);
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

private:
    // Judges a JSON reply body; sets the error type, text and data.
    void resolveReceiveJson();

    friend class ClientRequestPrivate;
    QNetworkReply *sendRequest(int kind, const QUrl &url, const QByteArray &body,
                               QHttpMultiPart *multiPart, const QMap<QString, QVariant> &headers,
                               int timeout);
    void startTimer(int timeout);
    void onTimeout();
    void judgeReply();
    void failReading(ErrorType type, const QString &text, bool abortReply);
    bool readJsonChunk();

    std::unique_ptr<ClientRequestPrivate> d;
    FunSuccessAct m_successAct;
    FunFailedAct m_failureAct;
    FunFinishAct m_finishAct;
};
