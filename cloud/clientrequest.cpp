/*
 * Sends HTTP requests through one shared network manager and reports their outcome by signals and
 * callbacks. The static senders build a request and reach sendRequest() through prePost(); it
 * resets the per-send state, connects the reply and starts the timer. readReplyData() collects
 * JSON in memory and downloads in a temporary file. The end of the reply, a cancel and a time-out
 * meet in finishRequest(), which has judgeReply() settle the error type, emits the signals and by
 * default schedules the deletion of the request. Host name, token, receivers and the list of live
 * requests are shared by the process.
 */
#include "cloud/clientrequest.h"

#include "core/apidialect.h"
#include "core/appexit.h"
#include "core/ostrelconfiguremanager.h"
#include "core/safename.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QSslConfiguration>
#include <QTimer>

#include <cstdio>

namespace {

// Selects the branch in sendRequest(). PostBody and PostUrl are sent alike; they differ in where
// the caller took the URL from.
enum SendKind { PostBody, PostUrl, PostMultipart, Get };

// Carries the token of a get(); a post() takes its header name from the dialect instead.
const char kAuthHeader[] = "x-sdf-auth";
// Replies are read in chunks of at most this size: a download never sits in
// memory, and a reply that arrives faster than it is read waits in the socket.
const qint64 kDownloadBuffer = 1024 * 1024;
// The largest JSON reply that is read; a longer one is a format error.
const qint64 kMaxJsonReply = 64 * 1024 * 1024;

// Settings shared by all requests. The receivers are weak pointers, so a receiver that has been
// deleted reads as null and sendRequest() skips it.
struct StaticConfig
{
    QString hostName;
    QString token;
    QPointer<QObject> logoutReceiver;
    QByteArray logoutSlot;
    QPointer<QObject> errorReceiver;
    QByteArray errorSlot;
    ClientRequest::LogoutDelegate logoutDelegate;
    ClientRequest::ErrorDelegate errorDelegate;
    // The constructor adds each request and the destructor removes it; cancelAll() works from this
    // list.
    QList<QPointer<ClientRequest>> requests;
};

StaticConfig &config()
{
    static StaticConfig c;
    return c;
}

// Accepts SLOT(name()) as well as a bare "name()".
QByteArray slotSignature(const char *slot)
{
    if (!slot || !*slot)
        return QByteArray();
    // SLOT() puts a '1' and SIGNAL() a '2' in front of the signature, and the string form of
    // connect() needs that digit. No C++ name starts with a digit, so a bare "quit()" is told
    // apart and becomes "1quit()".
    if (slot[0] == '1' || slot[0] == '2')
        return QByteArray(slot);
    return '1' + QByteArray(slot);
}

// Asked anew at each step, so a switch of the mode while a request is under way changes how that
// request is judged and reported.
bool lanMode()
{
    return OstrelConfigureManager::instance()->isOfflineMode();
}

// Matches parts of names, ignoring case, and so hides too much rather than too little:
// "accessToken" matches through "token", and "authorName" through "auth".
bool isSecretKey(const QString &key)
{
    const QString k = key.toLower();
    static const char *const words[] = {"token", "password", "passwd", "pwd", "secret", "auth"};
    for (const char *w : words) {
        if (k.contains(QLatin1String(w)))
            return true;
    }
    return false;
}

QJsonValue redactJson(const QJsonValue &value)
{
    if (value.isObject()) {
        QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            // A matching key loses its whole value, nested objects included; other values are
            // searched further down. The work is done on a copy, so the caller's JSON is
            // unchanged.
            if (isSecretKey(it.key()))
                it.value() = QStringLiteral("***");
            else
                it.value() = redactJson(it.value());
        }
        return o;
    }
    if (value.isArray()) {
        QJsonArray a = value.toArray();
        for (int i = 0; i < a.size(); ++i)
            a[i] = redactJson(a.at(i));
        return a;
    }
    return value;
}

// Quotes a text for a multipart header parameter: ", CR and LF cannot end
// the quoted value.
QByteArray quotedHeaderValue(const QString &text)
{
    // For example, a"b becomes "a%22b" with its enclosing quotes.
    QByteArray v = text.toUtf8();
    v.replace('"', "%22");
    v.replace('\r', "%0D");
    v.replace('\n', "%0A");
    return '"' + v + '"';
}

// A download in progress: written to a hidden temporary file next to the
// target, which replaces the target only at commit. Dropping it uncommitted
// removes the temporary file and leaves the target as it was.
class DownloadFile
{
public:
    // For the target /d/a.bin the template is /d/.a.bin.XXXXXX.part, where Qt replaces the X run
    // with a unique text. Being in the same folder keeps the later rename within one file system.
    explicit DownloadFile(const QString &target)
        : m_target(target),
          m_temp(QFileInfo(target).absolutePath() + QLatin1String("/.") + QFileInfo(target).fileName()
                 + QLatin1String(".XXXXXX.part"))
    {
        m_temp.setAutoRemove(true);
    }
    bool open() { return m_temp.open(); }
    qint64 write(const QByteArray &bytes) { return m_temp.write(bytes); }
    QString fileName() const { return m_target; }
    bool commit()
    {
        // Flushing brings out write errors that buffering had held back, such as a full disk,
        // before the target is touched.
        if (!m_temp.flush() || m_temp.error() != QFileDevice::NoError)
            return false;
        // On Linux, QTemporaryFile may hold a file without a name until fileName() is called, so
        // the name is requested while the file is still open.
        const QString temp = m_temp.fileName();
        m_temp.close();
        if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(m_target).constData()) != 0)
            return false;
        // Switched off only after the rename worked; on each failure above, the destructor still
        // removes the temporary file.
        m_temp.setAutoRemove(false);
        return true;
    }

private:
    QString m_target;
    QTemporaryFile m_temp;
};

} // namespace

// State of one request. sendRequest() resets what belongs to a single send, such as the error, the
// received bytes and the flags, while the path, the download target, the extra headers and the
// show and keep settings last across sends.
class ClientRequestPrivate
{
public:
    explicit ClientRequestPrivate(ClientRequest *owner) : owner(owner) {}
    virtual ~ClientRequestPrivate()
    {
        dropDownloadFile();
    }

    // Gives up the download file; the temporary file is removed and the
    // previous file at the target stays as it was.
    void dropDownloadFile()
    {
        if (downloadFile) {
            delete downloadFile;
            downloadFile = nullptr;
        }
    }

    void releaseReply()
    {
        if (reply) {
            // Drops only the connections to the request. The one that deletes a multipart body
            // when the reply is destroyed has another receiver and must survive.
            QObject::disconnect(reply, nullptr, owner, nullptr);
            reply->deleteLater();
        }
        reply = nullptr;
    }

    ClientRequest *owner;
    QString errorText;
    ClientRequest::ErrorType errorType = ClientRequest::NoError;
    // The shared manager; null again once it went at the program's end.
    QPointer<QNetworkAccessManager> manager;
    QJsonObject data;
    // A child of the request, created at the first time-out that is not negative and then reused.
    QTimer *timer = nullptr;
    // Replies are children of the manager and go with it at the program's end, hence the weak
    // pointer.
    QPointer<QNetworkReply> reply;
    bool canceled = false;
    bool showError = true;
    QString path;
    bool autoDelete = true;
    // The body as it was sent; finishRequest() logs it, redacted, when the request fails. It stays
    // empty for GET and multipart sends.
    QByteArray body;
    // JSON bytes collected so far; readJsonChunk() bounds their number.
    QByteArray received;
    // Owned. Non-null from the first bytes of a download until it is committed or dropped.
    DownloadFile *downloadFile = nullptr;
    QString downloadTarget;

    // Headers added to every send (the mode 3 token of a POST).
    QMap<QString, QVariant> extraHeaders;
    // Reading the reply failed; judging keeps that outcome unless the
    // transport failed first.
    bool readFailed = false;
    // Reading aborted the reply itself: its "canceled" is not a time-out.
    bool readAborted = false;
    // The completion of the current send has begun. Set on entry, so that a
    // cancel, the time-out or a second finish from inside the completion
    // (a nested event loop, a slot) change nothing.
    bool finished = false;
};

// ---------------------------------------------------------------------------
// Construction

ClientRequest::ClientRequest(QObject *parent)
    : QObject(parent), d(new ClientRequestPrivate(this))
{
    config().requests.append(QPointer<ClientRequest>(this));
}

ClientRequest::~ClientRequest()
{
    // Disconnects the reply first, so that a reply still running cannot call into a request that
    // is being destroyed.
    d->releaseReply();
    QList<QPointer<ClientRequest>> &list = config().requests;
    for (int i = 0; i < list.size(); ++i) {
        // Weak pointers are cleared only in the QObject destructor, which runs later, so the entry
        // still compares equal to this here.
        if (list.at(i).data() == this) {
            list.removeAt(i);
            break;
        }
    }
    m_successAct = nullptr;
    m_failureAct = nullptr;
    m_finishAct = nullptr;
    d.reset();
}

// ---------------------------------------------------------------------------
// Process-wide configuration

void ClientRequest::setHostName(const QString &hostName)
{
    config().hostName = hostName;
}

QString ClientRequest::hostName()
{
    return config().hostName;
}

void ClientRequest::setToken(const QString &token)
{
    config().token = token;
}

QString ClientRequest::token()
{
    return config().token;
}

void ClientRequest::setLogoutSlot(QObject *receiver, const char *slot)
{
    StaticConfig &c = config();
    if (c.logoutReceiver && !c.logoutSlot.isEmpty())
        qWarning() << "ClientRequest::setLogoutSlot: The logout slot has already be seted, this operation will overwrite it";
    // Requests connect to the receiver when they are sent, so a new one takes effect from the next
    // send. A null slot leaves the signature empty, and sendRequest() then makes no connection.
    c.logoutReceiver = receiver;
    c.logoutSlot = slotSignature(slot);
}

void ClientRequest::setErrorSlot(QObject *receiver, const char *slot)
{
    StaticConfig &c = config();
    if (c.errorReceiver && !c.errorSlot.isEmpty())
        qWarning() << "ClientRequest::setLogoutSlot: The error slot has already be seted, this operation will overwrite it";
    c.errorReceiver = receiver;
    c.errorSlot = slotSignature(slot);
}

void ClientRequest::setLogoutDelegate(const LogoutDelegate &delegate)
{
    if (config().logoutDelegate)
        qWarning() << "ClientRequest::setLogoutDelegate: The delegate has already seted this action will override it";
    config().logoutDelegate = delegate;
}

void ClientRequest::setErrorDelegate(const ErrorDelegate &delegate)
{
    if (config().errorDelegate)
        qWarning() << "ClientRequest::setErrorDelegate: The delegate has already seted this action will override it";
    config().errorDelegate = delegate;
}

void ClientRequest::cancelAll()
{
    // Cancelling runs slots that may create or delete requests and so change the shared list. The
    // loop therefore walks a copy, whose weak pointers turn null for requests deleted on the way.
    const QList<QPointer<ClientRequest>> copy = config().requests;
    for (const QPointer<ClientRequest> &r : copy) {
        if (r)
            r->cancel();
    }
}

QList<QPointer<ClientRequest>> ClientRequest::requests()
{
    return config().requests;
}

QNetworkAccessManager *ClientRequest::sharedNetworkAccessManager()
{
    static QPointer<QNetworkAccessManager> manager;
    // The static pointer is weak: once the manager has been deleted it reads as null instead of
    // dangling.
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        // Deleted while the application object is whole: as its child it would
        // go after the instance pointer is cleared, and its HTTP thread, still
        // handling connections the cloud closes, would send events through it.
        AppExit::deleteObject(manager);
    }
    return manager;
}

// ---------------------------------------------------------------------------
// Encoding helpers

QByteArray ClientRequest::variantToByteArray(const QVariant &value)
{
    switch (static_cast<int>(value.type())) {
    case QMetaType::QString:
        return value.toString().toUtf8();
    case QMetaType::Bool:
        return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return QByteArray::number(value.toLongLong());
    // Kept apart from the signed types because values above 9223372036854775807 do not fit a
    // qlonglong.
    case QMetaType::ULongLong:
        return QByteArray::number(value.toULongLong());
    case QMetaType::Double:
        // Writes the fewest digits that still read back as the same double, so 0.1 stays "0.1".
        return QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QByteArray:
        return value.toByteArray();
    default:
        // An unsupported type gives an empty value, not a failure: formText() still writes "key="
        // for it.
        qWarning() << "ClientRequest::variantToByteArray: The value type is invalid" << value.typeName();
        return QByteArray();
    }
}

QByteArray ClientRequest::formText(const Parameters &parameters)
{
    // Builds key=value pairs joined by '&', with both sides percent-encoded: a = 1 and b = "x y"
    // give a=1&b=x%20y. A '&', '=' or '+' inside a value is encoded too and cannot split the text.
    QByteArray text;
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        if (!text.isEmpty())
            text += '&';
        text += QUrl::toPercentEncoding(it.key());
        text += '=';
        text += variantToByteArray(it.value()).toPercentEncoding();
    }
    return text;
}

QUrl ClientRequest::getUrl(const QString &path)
{
    QString base = config().hostName;
    if (base.isEmpty())
        qWarning() << "ClientRequest::getUrl: The host name is empty";
    // Inserts the slash that the host name lacks: "host" and "a/b" give "host/a/b".
    if (!base.endsWith(QLatin1Char('/')) && !path.isEmpty())
        base += QLatin1Char('/');
    // A path that is a full http or https URL replaces the host name altogether.
    if (path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://")))
        base.clear();
    return QUrl(base + path, QUrl::TolerantMode);
}

// Prepares a body or a query for the log. JSON is redacted by key at any depth, and other text is
// treated as form fields.
QByteArray ClientRequest::redactedBody(const QByteArray &body)
{
    const QByteArray trimmed = body.trimmed();
    if (trimmed.startsWith('{') || trimmed.startsWith('[')) {
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(trimmed, &err);
        if (err.error == QJsonParseError::NoError) {
            const QJsonValue v = redactJson(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
            return v.isObject() ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                                : QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
        }
        // Text that looks like JSON but does not parse cannot be redacted by key, so only its size
        // is given.
        return QByteArrayLiteral("<unparsed body, ") + QByteArray::number(body.size()) + " bytes>";
    }
    QList<QByteArray> fields = body.split('&');
    for (QByteArray &field : fields) {
        const int eq = field.indexOf('=');
        const QByteArray key = eq < 0 ? field : field.left(eq);
        // The key is decoded before the test, so to%6ben=x counts as "token" and becomes
        // to%6ben=***. A field without '=' is kept as it is.
        if (eq >= 0 && isSecretKey(QString::fromUtf8(QByteArray::fromPercentEncoding(key))))
            field = key + "=***";
    }
    return fields.join('&');
}

// Reduces the text of a file name parameter to a plain name, or returns an empty string when it
// cannot be one. Quoted text ends at the closing quote, so "a;b.txt"; x=1 gives a;b.txt, while
// unquoted a.txt; x=1 is cut at the semicolon and gives a.txt. A missing closing quote yields no
// name.
QString ClientRequest::safeFileName(const QString &name)
{
    QString n = replaceLoneSurrogates(name).trimmed();
    if (n.startsWith(QLatin1Char('"'))) {
        const int end = n.indexOf(QLatin1Char('"'), 1);
        n = end < 0 ? QString() : n.mid(1, end - 1);
    } else {
        const int semi = n.indexOf(QLatin1Char(';'));
        if (semi >= 0)
            n = n.left(semi).trimmed();
    }
    if (n.isEmpty() || n == QLatin1String(".") || n == QLatin1String(".."))
        return QString();
    // A separator or control character rejects the whole name instead of being removed: "a/b"
    // gives an empty string, which readReplyData() reports as a format error.
    for (const QChar c : qAsConst(n)) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QString();
    }
    return n;
}

QString ClientRequest::byteArrayToString(const QByteArray &bytes)
{
    // Stops at the first zero byte, so a padded buffer holding ab, a zero and c gives "ab". Every
    // byte is read as Latin-1, one character each.
    const int zero = bytes.indexOf('\0');
    return QString::fromLatin1(zero < 0 ? bytes : bytes.left(zero));
}

QByteArray ClientRequest::byteArrayToUtf8(const QByteArray &bytes)
{
    // A byte above 0x7f therefore grows to two: 0xe9 becomes 0xc3 0xa9.
    return byteArrayToString(bytes).toUtf8();
}

// ---------------------------------------------------------------------------
// Per request

void ClientRequest::setPath(const QString &path) { d->path = path; }
QString ClientRequest::path() const { return d->path; }
void ClientRequest::setDownloadDir(const QString &target) { d->downloadTarget = target; }
QString ClientRequest::downloadDir() const { return d->downloadTarget; }
void ClientRequest::setShowErrorMessage(bool show) { d->showError = show; }
bool ClientRequest::showErrorMessage() const { return d->showError; }
void ClientRequest::setKeepAfterFinish(bool keep) { d->autoDelete = !keep; }

void ClientRequest::setSuccessAct(const FunSuccessAct &act)
{
    if (!act)
        return;
    // The first callback that is not empty stays for the life of the request. The senders set
    // theirs before they return, so a caller can add a success callback later only if it passed an
    // empty one.
    if (m_successAct) {
        qWarning() << "ClientRequest::setSuccessAct: The successAct has already be seted";
        return;
    }
    m_successAct = act;
    // The lambda holds its own copy of the callback, and the connection ends with the request or
    // at the disconnect() in finishRequest().
    connect(this, &ClientRequest::requestSuccess, this, [act](const QJsonObject &o) { act(o); });
}

void ClientRequest::setFailureAct(const FunFailedAct &act)
{
    if (!act)
        return;
    if (m_failureAct) {
        qWarning() << "ClientRequest::setFailureAct: The failureAct has already be seted";
        return;
    }
    m_failureAct = act;
    connect(this, &ClientRequest::requestFailed, this, [act](const QJsonObject &o) { act(o); });
}

void ClientRequest::setFinishAct(const FunFinishAct &act)
{
    if (!act)
        return;
    if (m_finishAct) {
        qWarning() << "ClientRequest::setFinishAct: The finishAct has already be seted";
        return;
    }
    m_finishAct = act;
    connect(this, &ClientRequest::requestFinished, this, [act](const QJsonObject &o) { act(o); });
}

FunSuccessAct ClientRequest::successAct() const { return m_successAct; }
FunFailedAct ClientRequest::failureAct() const { return m_failureAct; }
FunFinishAct ClientRequest::finishAct() const { return m_finishAct; }

QString ClientRequest::errorString() const { return d->errorText; }
void ClientRequest::setErrorString(const QString &text) { d->errorText = text; }
ClientRequest::ErrorType ClientRequest::errorType() const { return d->errorType; }
void ClientRequest::setErrorType(ErrorType type) { d->errorType = type; }
bool ClientRequest::isSuccess() const { return d->errorType == NoError; }
QNetworkAccessManager *ClientRequest::networkAccessManager() const { return d->manager; }

QJsonObject ClientRequest::data() const
{
    // After an error the result is empty, even if data was stored before.
    return d->errorType == NoError ? d->data : QJsonObject();
}

// ---------------------------------------------------------------------------
// Senders

ClientRequest *ClientRequest::post(const QString &path, const QByteArray &body,
                                   const FunSuccessAct &success, const FunFailedAct &failure,
                                   bool withToken, int timeout)
{
    // The request frees itself after it has finished, unless setKeepAfterFinish(true) was called,
    // so callers must not use the returned pointer after that.
    auto *r = new ClientRequest;
    r->setSuccessAct(success);
    r->setFailureAct(failure);
    r->setPath(path);
    QByteArray sent = body;
    // The dialect decides where the token goes. If it names a header, the body stays untouched;
    // otherwise the token leads the form text, so a=1 becomes token=T&a=1, and an empty body
    // becomes token=T alone.
    if (withToken) {
        const QByteArray header = ApiDialect::current().tokenHeader();
        if (!header.isEmpty()) {
            // JSON bodies stay JSON: the token goes in the header.
            r->d->extraHeaders.insert(QString::fromLatin1(header), token());
        } else {
            QByteArray prefix = "token=" + QUrl::toPercentEncoding(token());
            if (!sent.isEmpty())
                prefix += '&';
            sent.prepend(prefix);
        }
    }
    r->prePost(sent, timeout);
    return r;
}

ClientRequest *ClientRequest::post(const QString &path, const QString &body,
                                   const FunSuccessAct &success, const FunFailedAct &failure,
                                   bool withToken, int timeout)
{
    return post(path, body.toUtf8(), success, failure, withToken, timeout);
}

ClientRequest *ClientRequest::post(const QString &path, const char *body,
                                   const FunSuccessAct &success, const FunFailedAct &failure,
                                   bool withToken, int timeout)
{
    // A null pointer is sent as an empty body.
    return post(path, body ? QByteArray(body) : QByteArray(), success, failure, withToken, timeout);
}

ClientRequest *ClientRequest::post(const QString &path, const Parameters &parameters,
                                   const FunSuccessAct &success, const FunFailedAct &failure,
                                   bool withToken, int timeout)
{
    // A token among the caller's parameters takes precedence, and none is added to the body or the
    // header.
    if (parameters.contains(QStringLiteral("token")))
        withToken = false;
    QByteArray body;
    if (ApiDialect::current().parametersAsJson())
        body = QJsonDocument(QJsonObject::fromVariantMap(parameters)).toJson(QJsonDocument::Compact);
    else
        body = formText(parameters);
    return post(path, body, success, failure, withToken, timeout);
}

ClientRequest *ClientRequest::get(const QString &path, const Parameters &parameters,
                                  const FunSuccessAct &success, const FunFailedAct &failure,
                                  bool withToken, int timeout)
{
    auto *r = new ClientRequest;
    r->setSuccessAct(success);
    r->setFailureAct(failure);
    const QByteArray query = formText(parameters);
    // The question mark is added here, so a path passed along with parameters must not contain a
    // query of its own.
    r->setPath(query.isEmpty() ? path : path + QLatin1Char('?') + QString::fromUtf8(query));
    QMap<QString, QVariant> headers;
    if (withToken)
        headers.insert(QString::fromLatin1(kAuthHeader), token());
    r->prePost(headers, timeout);
    return r;
}

// Sends fields and files as one multipart form. The two lists are paired by index: files gives the
// field name and the local path, postedFileNames the name told to the server. It returns null, and
// no callback runs, if the sizes differ or a file cannot be opened, so callers must check the
// result.
ClientRequest *ClientRequest::start(const QString &path, const Parameters &parameters,
                                    const FileList &files, const QStringList &postedFileNames,
                                    const FunSuccessAct &success, const FunFailedAct &failure,
                                    bool withToken, int timeout)
{
    if (files.size() != postedFileNames.size()) {
        qWarning() << "ClientRequest::start: The files's size  is incompatible with the postedFileNames's";
        return nullptr;
    }
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    auto addField = [multiPart](const QString &name, const QByteArray &value) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=" + quotedHeaderValue(name));
        part.setRawHeader("Content-Length", QByteArray::number(value.size()));
        part.setBody(value);
        multiPart->append(part);
    };
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it)
        addField(it.key(), variantToByteArray(it.value()));
    // Here the token is a form field whatever the dialect says, unless the caller has supplied
    // one.
    if (withToken && !parameters.contains(QStringLiteral("token")))
        addField(QStringLiteral("token"), token().toUtf8());

    for (int i = 0; i < files.size(); ++i) {
        // A child of the multipart object: the part does not own its body device, and the file has
        // to stay open until the upload has read it. Deleting the multipart object closes and
        // frees the files.
        auto *file = new QFile(files.at(i).second, multiPart);
        if (!file->open(QIODevice::ReadOnly)) {
            qWarning() << "ClientRequest::start: Failed to open file" << files.at(i).second;
            delete multiPart;
            return nullptr;
        }
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=" + quotedHeaderValue(files.at(i).first)
                                                     + "; filename=" + quotedHeaderValue(postedFileNames.at(i)));
        part.setRawHeader("Content-Type", "application/octet-stream");
        part.setRawHeader("Content-Length", QByteArray::number(file->size()));
        part.setBodyDevice(file);
        multiPart->append(part);
    }

    auto *r = new ClientRequest;
    r->setSuccessAct(success);
    r->setFailureAct(failure);
    r->setPath(path);
    QNetworkReply *reply = r->prePost(multiPart, timeout);
    // The reply reads from the multipart object while it sends, so the object is tied to the
    // reply's lifetime rather than the request's.
    if (reply)
        connect(reply, &QObject::destroyed, multiPart, [multiPart]() { delete multiPart; });
    else
        delete multiPart;
    return r;
}

ClientRequest *ClientRequest::start(const QString &path, const Parameters &parameters,
                                    const FileList &files,
                                    const FunSuccessAct &success, const FunFailedAct &failure,
                                    bool withToken, int timeout)
{
    QStringList names;
    // Posts each file under the last part of its local path: /d/a.txt is posted as a.txt.
    for (const auto &f : files)
        names << QFileInfo(f.second).fileName();
    return start(path, parameters, files, names, success, failure, withToken, timeout);
}

// ---------------------------------------------------------------------------
// Sending

QNetworkReply *ClientRequest::prePost(const QByteArray &body, int timeout)
{
    return sendRequest(PostBody, getUrl(d->path), body, nullptr, {}, timeout);
}

QNetworkReply *ClientRequest::prePost(const QUrl &url, const QByteArray &body, int timeout)
{
    return sendRequest(PostUrl, url, body, nullptr, {}, timeout);
}

QNetworkReply *ClientRequest::prePost(QHttpMultiPart *multiPart, int timeout)
{
    return sendRequest(PostMultipart, getUrl(d->path), QByteArray(), multiPart, {}, timeout);
}

QNetworkReply *ClientRequest::prePost(const QMap<QString, QVariant> &headers, int timeout)
{
    return sendRequest(Get, getUrl(d->path), QByteArray(), nullptr, headers, timeout);
}

// The common end of all prePost() forms. It returns null and changes nothing while an earlier
// reply is still running; otherwise a request can be sent again, and whatever the last send left
// behind is dropped first.
QNetworkReply *ClientRequest::sendRequest(int kind, const QUrl &url, const QByteArray &body,
                                          QHttpMultiPart *multiPart, const QMap<QString, QVariant> &headers,
                                          int timeout)
{
    if (d->reply && d->reply->isRunning()) {
        qWarning() << "ClientRequest::prePost: The reply is runing";
        return nullptr;
    }
    d->releaseReply();
    d->dropDownloadFile();
    d->body.clear();
    d->received.clear();
    d->canceled = false;
    d->readFailed = false;
    d->readAborted = false;
    d->finished = false;
    if (!d->manager)
        d->manager = sharedNetworkAccessManager();
    d->errorText.clear();
    d->errorType = NoError;

    QNetworkRequest request(url);
    // Certificates are always verified against the trusted authorities.
    QSslConfiguration ssl = request.sslConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(ssl);

    QMap<QString, QVariant> rawHeaders = d->extraHeaders;
    // Headers of this call replace stored ones that have the same key.
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        rawHeaders.insert(it.key(), it.value());
    // simplified() turns line breaks into single spaces, so a value cannot begin a further header
    // line.
    for (auto it = rawHeaders.constBegin(); it != rawHeaders.constEnd(); ++it)
        request.setRawHeader(it.key().simplified().toLatin1(), it.value().toString().simplified().toLatin1());

    QNetworkReply *reply = nullptr;
    switch (kind) {
    case PostBody:
    case PostUrl: {
        const ApiDialect &dialect = ApiDialect::current();
        d->body = body;
        // A raw '+' in form text means a space to the receiver. formText() has already encoded its
        // own, so this concerns text that callers pass in. The length is taken afterwards because
        // the body grows: a=1+2 has 5 bytes and a=1%2B2 has 7.
        if (dialect.formBodies())
            d->body.replace('+', "%2B");
        request.setHeader(QNetworkRequest::ContentLengthHeader, d->body.size());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromLatin1(dialect.postContentType()));
        reply = d->manager->post(request, d->body);
        break;
    }
    case PostMultipart:
        reply = d->manager->post(request, multiPart);
        break;
    case Get:
    default:
        reply = d->manager->get(request);
        break;
    }
    d->reply = reply;

    connect(reply, &QNetworkReply::finished, this, &ClientRequest::finishRequest);
    connect(reply, &QNetworkReply::readyRead, this, &ClientRequest::readReplyData);
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        emit downloadProgress(qulonglong(received), qulonglong(total));
    });
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
        emit uploadProgress(qulonglong(sent), qulonglong(total));
    });
    const StaticConfig &c = config();
    // A unique connection keeps a request that is sent more than once from notifying the receiver
    // several times.
    if (c.logoutReceiver && !c.logoutSlot.isEmpty())
        connect(this, SIGNAL(logouted()), c.logoutReceiver.data(), c.logoutSlot.constData(), Qt::UniqueConnection);
    if (c.errorReceiver && !c.errorSlot.isEmpty())
        connect(this, SIGNAL(error(QString)), c.errorReceiver.data(), c.errorSlot.constData(), Qt::UniqueConnection);

    if (!lanMode()) {
        startTimer(timeout);
    } else {
        // LAN mode: the cloud is not asked; every request ends after 200 ms.
        qDebug() << (kind == PostBody || kind == PostUrl ? "ClientRequest post " : "ClientRequest post 2 ")
                 << url.path();
        if (d->timer) {
            d->timer->disconnect(this);
            d->timer->stop();
        }
        startTimer(200);
    }
    return reply;
}

// Starts or restarts the time-out in milliseconds. A negative value means no time limit, and a
// timer left from an earlier send is stopped in that case too.
void ClientRequest::startTimer(int timeout)
{
    if (d->timer) {
        // Without this, each further send would add another connection and onTimeout() would run
        // several times per expiry.
        disconnect(d->timer, &QTimer::timeout, nullptr, nullptr);
        d->timer->stop();
    }
    if (timeout < 0) {
        qWarning() << "ClientRequest::startTimer: The timer will not start as time out is" << timeout;
        return;
    }
    if (!d->timer) {
        d->timer = new QTimer(this);
        d->timer->setSingleShot(true);
    }
    connect(d->timer, &QTimer::timeout, this, &ClientRequest::onTimeout);
    d->timer->start(timeout);
}

void ClientRequest::onTimeout()
{
    if (!d->reply || d->finished)
        return;
    // Aborting makes the reply emit finished(), which leads to finishRequest(). Neither canceled
    // nor readAborted is set on this path, and from that judgeReply() recognises a time-out.
    if (d->reply->isRunning())
        d->reply->abort();
    else
        finishRequest(); // finished, but its signal has not arrived yet
    emit timeout();
    d->releaseReply();
}

void ClientRequest::cancel()
{
    if (d->canceled)
        return;
    if (!d->reply) {
        qWarning() << "ClientRequest::cancel: The reply is empty";
        return;
    }
    if (d->finished)
        return; // completing already: its outcome stands
    // Set before the abort, because judgeReply() reads the flag while handling the finished() that
    // the abort emits; without it the cancel would be reported as a time-out.
    d->canceled = true;
    if (d->reply->isRunning())
        d->reply->abort();
    else
        finishRequest();
}

// ---------------------------------------------------------------------------
// Reading

void ClientRequest::failReading(ErrorType type, const QString &text, bool abortReply)
{
    // The error is stored before the abort, which can run the whole completion before it returns;
    // judgeReply() then has to find the type, the text and both flags in place.
    d->errorType = type;
    d->errorText = text;
    d->readFailed = true;
    d->dropDownloadFile();
    if (abortReply && d->reply && d->reply->isRunning()) {
        d->readAborted = true;
        d->reply->abort();
    }
}

// Collects the JSON body, bounded: the announced length first, then the
// running total.
bool ClientRequest::readJsonChunk()
{
    QNetworkReply *reply = d->reply;
    bool known = false;
    // A reply may come without an announced length; then known is false and only the running total
    // limits it.
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    // Set at the first chunk: set before the reply starts, the buffer limit
    // makes downloads hold far more memory.
    if (reply->readBufferSize() != kDownloadBuffer)
        reply->setReadBufferSize(kDownloadBuffer);
    const qint64 available = reply->bytesAvailable();
    // With 60 MiB collected and 5 MiB waiting, the sum of 65 MiB is over the limit of 64 and the
    // reply is given up before those bytes are read.
    if ((known && announced > kMaxJsonReply) || d->received.size() + available > kMaxJsonReply) {
        const QString text = tr("网络应答数据过大：超过%1 MiB").arg(kMaxJsonReply / (1024 * 1024));
        qWarning() << "ClientRequest::readReplyData: " << text;
        d->received.clear();
        // clear() and squeeze() give the collected memory back at once, as a request that is kept
        // may live on.
        d->received.squeeze();
        failReading(FormatError, text, true);
        return false;
    }
    // Reads just the amount counted above, so the collected size cannot pass the limit.
    if (available > 0)
        d->received += reply->read(available);
    return true;
}

void ClientRequest::readReplyData()
{
    QNetworkReply *reply = d->reply;
    if (!reply) {
        qWarning() << "ClientRequest::readReplyData: reply is null";
        return;
    }
    // After a failure the rest of the reply is ignored, so the first error stays.
    if (d->readFailed)
        return;
    const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    // Tested as a part of the header because a character set may follow the type.
    if (contentType.contains(QLatin1String("application/json"))) {
        readJsonChunk();
        return;
    }
    if (!contentType.contains(QLatin1String("application/octet-stream"))) {
        const QString text = tr("未知的文本类型") + contentType;
        qWarning() << "ClientRequest::readReplyData: " << text;
        // The reply is left to run to its end: for an error status with an HTML page, judgeReply()
        // can then report the network error instead of this one.
        failReading(FormatError, text, false);
        return;
    }
    // The file is opened only when there are bytes, so an octet-stream reply without a body
    // creates none.
    if (reply->bytesAvailable() <= 0)
        return;

    if (!d->downloadFile) {
        // Name from the reply, place from the download target.
        QString rawName;
        const bool haveName = ApiDialect::current().downloadName(
            QString::fromUtf8(reply->rawHeader("Content-Disposition")), d->path, &rawName);
        if (!haveName) {
            const QString text = tr("无法能提取文件名");
            qWarning() << "ClientRequest::readReplyData: " << text;
            failReading(FormatError, text, true);
            return;
        }
        // The name is required even when the target below names a file and the reply's own name
        // goes unused.
        const QString name = safeFileName(rawName);
        if (name.isEmpty()) {
            const QString text = tr("无法能提取文件名") + QLatin1String(": \"") + rawName + QLatin1Char('"');
            qWarning() << "ClientRequest::readReplyData: " << text;
            failReading(FormatError, text, true);
            return;
        }
        const QString target = d->downloadTarget;
        if (target.isEmpty()) {
            const QString text = tr("未设置下载目录");
            qWarning() << "ClientRequest::readReplyData: " << text;
            failReading(FileError, text, true);
            return;
        }
        // Plain joining: QDir::filePath takes a name that begins with ":"
        // for a resource path and drops the folder.
        QString filePath;
        QString folder;
        const QString last = QFileInfo(target).fileName();
        // A dot in the last part makes the target a file path: /d/out.bin is written as such,
        // while /d/out with the name a.bin gives /d/out/a.bin. A folder with a dot in its last
        // part needs a trailing slash to count as a folder.
        if (last.contains(QLatin1Char('.'))) {
            filePath = target;
            folder = QFileInfo(target).absolutePath();
        } else {
            folder = QFileInfo(target).absoluteFilePath();
            filePath = folder + QLatin1Char('/') + name;
        }
        // Confirms that the joined path still lies directly in the chosen folder. Both sides are
        // cleaned, so a doubled or trailing slash makes no difference.
        if (QDir::cleanPath(QFileInfo(filePath).absolutePath()) != QDir::cleanPath(folder)) {
            const QString text = tr("无法能提取文件名") + QLatin1String(": \"") + rawName + QLatin1Char('"');
            qWarning() << "ClientRequest::readReplyData: " << text;
            failReading(FormatError, text, true);
            return;
        }
        QDir().mkpath(folder);
        auto *file = new DownloadFile(filePath);
        if (!file->open()) {
            delete file;
            failReading(FileError, tr("文件被占用，无法写入文件") + filePath, true);
            return;
        }
        // From here the request owns the file, and every later failure removes the temporary file
        // through dropDownloadFile().
        d->downloadFile = file;
        reply->setReadBufferSize(kDownloadBuffer);
    }

    DownloadFile *file = d->downloadFile;
    qint64 total = 0;
    // Drains what has arrived in pieces of at most 1 MiB; a short write fails the request and
    // drops the file.
    while (reply->bytesAvailable() > 0) {
        const QByteArray chunk = reply->read(qMin<qint64>(reply->bytesAvailable(), kDownloadBuffer));
        const qint64 n = chunk.size();
        if (n <= 0)
            break;
        if (file->write(chunk) != n) {
            const QString filePath = file->fileName();
            qWarning() << "ClientRequest::readReplyData:Failed to write file" << filePath;
            failReading(FileError, tr("文件被占用，无法写入文件") + filePath, true);
            return;
        }
        total += n;
    }
    qDebug() << "ClientRequest::readReplyData: write " << total << "bytes to file" << file->fileName();
}

// ---------------------------------------------------------------------------
// Judging and completion

void ClientRequest::judgeReply()
{
    // Settles errorType and errorText once the reply has ended. The order is the rule: a cancel
    // comes before a transport error, that before a reading error, and only then is the content
    // examined.
    QNetworkReply *reply = d->reply;

    if (lanMode()) {
        // The reply is not judged; a download that arrived whole is kept.
        if (d->downloadFile) {
            if (reply && !d->canceled && reply->isFinished() && reply->error() == QNetworkReply::NoError)
                d->downloadFile->commit();
            // After a commit this frees just the object, as automatic removal is off by then;
            // otherwise the temporary file goes with it.
            d->dropDownloadFile();
        }
        return;
    }
    if (!reply) {
        d->errorType = NoReplyError;
        d->errorText = QStringLiteral("ClientRequestPrivate::resolveReceiveData: Reply pointer is null");
        return;
    }
    // The transport first: an HTTP error status with an HTML page is a
    // network error, whatever reading thought of its content type.
    if (d->canceled) {
        d->dropDownloadFile();
        d->errorType = CanceledError;
        d->errorText = tr("取消请求！");
        return;
    }
    const QNetworkReply::NetworkError transport = reply->error();
    // The abort made by failReading() also shows as a cancelled operation. Without this test, a
    // JSON reply over the limit would be reported as a time-out instead of a format error.
    const bool ownAbort = d->readAborted && transport == QNetworkReply::OperationCanceledError;
    if (transport != QNetworkReply::NoError && !ownAbort) {
        d->dropDownloadFile();
        // Cancels by the caller and aborts by reading are sorted out above, so what remains is the
        // abort made by onTimeout().
        if (transport == QNetworkReply::OperationCanceledError) {
            d->errorType = TimeoutError;
            d->errorText = tr("请求超时！");
        } else {
            d->errorType = NetworkError;
            d->errorText = reply->errorString();
        }
        return;
    }
    if (d->readFailed) {
        d->dropDownloadFile();
        return;
    }
    const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    if (contentType.contains(QLatin1String("application/octet-stream"))) {
        // Whatever is still buffered goes to the file first.
        if (reply->bytesAvailable() > 0)
            readReplyData();
        // failReading() has set the error and dropped the file already.
        if (d->readFailed)
            return;
        if (DownloadFile *file = d->downloadFile) {
            const QString filePath = file->fileName();
            // The target is replaced only here, after a complete transfer. If this fails, deleting
            // the object removes the temporary file and the old target remains.
            if (!file->commit()) {
                qWarning() << "ClientRequestPrivate::resolveReceiveData: Failed to flush file" << filePath;
                d->errorType = FileError;
                d->errorText = tr("文件被占用，无法写入文件") + filePath;
            }
            delete file;
            d->downloadFile = nullptr;
        }
        return;
    }
    if (!contentType.contains(QLatin1String("application/json"))) {
        d->errorType = FormatError;
        d->errorText = tr("未知的文本类型") + contentType;
        qWarning() << "ClientRequest::readReplyData: " << d->errorText;
        return;
    }
    // Takes the bytes that arrived after the last readyRead, under the same limit, before the text
    // is parsed.
    if (!readJsonChunk())
        return;
    resolveReceiveJson();
}

void ClientRequest::resolveReceiveJson()
{
    // Text that does not parse, an array at the top level and an empty object all give an empty
    // root and end as a format error.
    const QJsonObject root = QJsonDocument::fromJson(d->received).object();
    if (root.isEmpty()) {
        d->errorType = FormatError;
        d->errorText = tr("网络应答数据流格式有误-接收的数据格式不是JsonObject");
        qWarning() << "ClientRequest::resolveReceiveJson: " << d->errorText;
        return;
    }
    // Comes before the dialect's verdict, so it holds for every dialect. A missing or non-numeric
    // code reads as 0 and does not match.
    if (root.value(QLatin1String("code")).toInt() == 20001) {
        d->errorType = LogoutError;
        d->errorText = tr("您的账号在其他设备登录，您已被迫下线");
        qWarning() << "ClientRequest::resolveReceiveJson: " << d->errorText;
        return;
    }
    const ApiDialect::Verdict verdict = ApiDialect::current().judge(root, d->path);
    switch (verdict.kind) {
    case ApiDialect::Verdict::Success:
        d->data = verdict.data;
        return;
    case ApiDialect::Verdict::Unchecked:
        // The error type stays NoError, so the request counts as a success, but the data is not
        // filled from this reply.
        return;
    case ApiDialect::Verdict::MissingKey:
        d->errorType = FormatError;
        d->errorText = tr("网络应答数据流格式有误") + QLatin1Char(':') + tr("json结构中不包含键")
                       + QLatin1Char('"') + verdict.key + QLatin1Char('"');
        qWarning() << "ClientRequest::resolveReceiveJson: " << d->errorText;
        return;
    case ApiDialect::Verdict::ServerError:
        d->errorType = ServerError;
        d->errorText = verdict.text;
        qWarning() << "ClientRequest::resolveReceiveJson: " << d->errorText << verdict.status;
        return;
    }
}

// Completes a send once, whether called by the reply's signal, by cancel() or by onTimeout(). The
// signals go out in a fixed order: error, then success or failure, then requestFinished, and
// logouted last.
void ClientRequest::finishRequest()
{
    if (d->finished)
        return;
    d->finished = true;
    // The timer stops before any slot runs, since a slot may open an event loop in which it would
    // fire.
    if (d->timer) {
        disconnect(d->timer, &QTimer::timeout, nullptr, nullptr);
        d->timer->stop();
    }
    judgeReply();

    // A copy, because a slot below may call setErrorType() and must not change which branches
    // follow.
    const ErrorType e = d->errorType;
    const bool lan = lanMode();
    if (e != NoError && !lan) {
        QByteArray path = d->path.toUtf8();
        const int q = path.indexOf('?');
        // The query may hold secrets as a body does: a?token=x&id=3 is logged as a?token=***&id=3.
        if (q >= 0)
            path = path.left(q + 1) + redactedBody(path.mid(q + 1));
        qWarning().noquote() << "ClientRequest::finishRequest: Failed to post a request" << "type:" << int(e)
                             << "error:" << d->errorText << "path:" << QString::fromUtf8(path)
                             << "body:" << QString::fromUtf8(redactedBody(d->body));
    }

    bool failed = true;
    if (e != LogoutError) {
        // Turning error messages off silences just this signal and the delegate; requestFailed
        // still follows. A logout error skips both and is announced by logouted() at the end.
        if (d->showError && e != NoError && !lan) {
            emit error(d->errorText);
            if (config().errorDelegate)
                config().errorDelegate(d->errorText);
        }
        if (e == NoError) {
            emit requestSuccess(d->data);
            failed = false;
        }
    }
    if (failed) {
        if (lan)
            emit requestSuccess(d->data);
        emit requestFailed(d->data);
        if (e == CanceledError)
            emit canceled();
    }
    emit requestFinished(d->data);
    // Released after the slots above and before the logout notice, so the logout receiver runs
    // when this request no longer holds a reply.
    d->releaseReply();
    if (e == LogoutError) {
        emit logouted();
        if (config().logoutDelegate)
            config().logoutDelegate();
    }
    if (d->autoDelete) {
        // Cuts all receivers off at once, while the deletion waits for the event loop: onTimeout()
        // and cancel() may still be on the call stack, and onTimeout() uses the request after this
        // returns.
        disconnect();
        deleteLater();
    }
}
