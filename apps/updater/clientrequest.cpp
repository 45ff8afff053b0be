/*
 * Posts a form body over a plain or TLS socket and parses the HTTP reply itself, streaming the
 * body of a successful one into a device. post() resets the state and connects; readReplyData()
 * then feeds what the socket holds to consume(), which steps through head, body, chunks and
 * trailer. complete() or fail() leads to finishRequest(), which drops the socket and emits the
 * outcome. Receivers of those signals may delete the request, so a false from the parsing methods
 * means it has ended and no member may be touched afterwards.
 */
#include "apps/updater/clientrequest_p.h"

#include "core/controlcharacters.h"

#include <QDebug>
#include <QMutex>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <cctype>
#include <cstring>

namespace Updater {

namespace {

QMutex g_hostMutex;
QString g_hostName;

// A chunk-size line with its extensions.
constexpr int kChunkLineMostSize = 1024;
// What is read of an error page, for the log.
constexpr qint64 kErrorBodyMostSize = 64 * 1024;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Without the spaces and tabs around it; other bytes (a stray CR) stay.
QByteArray trimmedBlanks(const QByteArray &text)
{
    int from = 0;
    int to = text.size();
    while (from < to && isBlank(text.at(from)))
        ++from;
    while (to > from && isBlank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

bool allDigits(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (!isDigit(c))
            return false;
    }
    return true;
}

// A field name: one or more token characters, nothing around them.
bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c);
        // strchr finds the terminator for a NUL: it is no token character.
        if (!plain && (c == '\0' || !std::strchr("!#$%&'*+-.^_`|~", c)))
            return false;
    }
    return true;
}

// "HTTP/1.1 200 OK": "HTTP/1.", one digit, a space, a code of exactly three
// digits from 100 to 599, then a space or the end. The minor version goes to
// minor.
int statusCode(const QByteArray &text, int *minor)
{
    // Twelve characters are the shortest form, "HTTP/1.1 200": the minor digit is at 7, a space at
    // 8, the code at 9 to 11. "HTTP/1.1 2000" fails because index 12 holds a digit instead of a
    // space.
    if (text.size() < 12 || !text.startsWith("HTTP/1.") || !isDigit(text.at(7)) || text.at(8) != ' '
        || !allDigits(text.mid(9, 3)) || (text.size() > 12 && text.at(12) != ' '))
        return -1;
    const int code = text.mid(9, 3).toInt();
    *minor = text.at(7) - '0';
    return code >= 100 && code <= 599 ? code : -1;
}

} // namespace

bool ClientRequestPrivate::openDevice()
{
    // writePending() calls this for the first block to write, so a reply without body bytes leaves
    // the device unopened. For a QFile, WriteOnly empties an existing file.
    return device && device->open(QIODevice::WriteOnly);
}

bool ClientRequestPrivate::writeBlock(const QByteArray &block)
{
    const qint64 written = device->write(block);
    if (written < 0) {
        qWarning().noquote() << "ClientRequest::readReplyData:Failed to write device" << device->objectName();
        return false;
    }
    qDebug().noquote() << "ClientRequest::readReplyData: write" << written << "bytes to device" << device->objectName();
    return written == block.size();
}

bool ClientRequestPrivate::finishDevice()
{
    if (!device || !device->isOpen())
        return true;
    device->close();
    return true;
}

void ClientRequestPrivate::fail(int kind, const QString &text)
{
    // The pending slice points into the block consume() is working on and must not outlive it.
    // failedEarly tells finishRequest() to keep the error set here instead of reporting a missing
    // reply. When running is set, the end signals go out before this returns, so callers return at
    // once.
    sliceSize = 0;
    gathered.clear();
    failedEarly = true;
    errorType = kind;
    errorString = text;
    if (running)
        q->finishRequest();
}

void ClientRequestPrivate::sendRequest()
{
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    const QByteArray host = url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1();
    // No TLS options: the platform's certificate checks apply and are never skipped.
    const QByteArray head = "POST " + target + " HTTP/1.1\r\nHost: " + host
        + "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: "
        + QByteArray::number(sendData.size()) + "\r\nConnection: close\r\n\r\n";
    // Content-Length counts sendData after post() has rewritten it, so both must come from the
    // same bytes. "Connection: close" makes the server's closing the end of a reply that gives no
    // length.
    socket->write(head + sendData);
}

// Takes one read apart and keeps its place in stage, line and chunkLeft, so a reply may be split
// between reads at any byte. The body bytes found on the way are collected by body() and written
// by writePending() before block goes out of scope.
bool ClientRequestPrivate::consume(const QByteArray &block)
{
    const char *data = block.constData();
    const qint64 size = block.size();
    qint64 at = 0;
    while (at < size) {
        switch (stage) {
        case Head:
        case Trailer:
        case ChunkLine:
        case ChunkEnd: {
            const bool inHead = stage == Head || stage == Trailer;
            const char *end = static_cast<const char *>(std::memchr(data + at, '\n', size_t(size - at)));
            const qint64 take = end ? end - (data + at) + 1 : size - at;
            // headBytes runs on over interim replies, the final head and the trailer, so one bound
            // covers them together; a chunk line is bounded by its own length. Checked before the
            // append, so line cannot grow past the bound.
            if (inHead ? headBytes + take > ClientRequest::kHeadMostSize : line.size() + take > kChunkLineMostSize) {
                qWarning().noquote() << "ClientRequest::readReplyData: a reply line or head past its bound:" << path;
                fail(ClientRequest::NetworkError, inHead ? ClientRequest::tr("回复头超过%1字节").arg(ClientRequest::kHeadMostSize)
                                                         : ClientRequest::tr("回复格式错误：分块长度无效"));
                return false;
            }
            line.append(data + at, int(take));
            at += take;
            if (inHead)
                headBytes += take;
            if (!end)
                break;
            // line is emptied before the parsing, which may end the request and let a receiver
            // delete it.
            QByteArray complete = line;
            line.clear();
            complete.chop(complete.endsWith("\r\n") ? 2 : 1);
            if (stage == ChunkEnd) {
                if (!complete.isEmpty()) {
                    fail(ClientRequest::NetworkError, ClientRequest::tr("回复格式错误：分块长度无效"));
                    return false;
                }
                stage = ChunkLine;
            } else if (!(stage == ChunkLine ? chunkLine(complete) : headLine(complete))) {
                return false;
            }
            break;
        }
        case Body: {
            // With length 10, received 7 and 5 bytes at hand, take is 3; received then equals
            // length, the reply is complete and the other 2 bytes are ignored. A negative length
            // means the body runs until the connection closes.
            const qint64 take = length >= 0 ? qMin(size - at, length - received) : size - at;
            if (!body(data + at, take))
                return false;
            at += take;
            if (length >= 0 && received == length) {
                complete();
                return false;
            }
            break;
        }
        case ChunkData: {
            const qint64 take = qMin(size - at, chunkLeft);
            if (!body(data + at, take))
                return false;
            at += take;
            chunkLeft -= take;
            if (chunkLeft == 0)
                stage = ChunkEnd;
            break;
        }
        }
    }
    return writePending();
}

// Handles the lines of a head or trailer in turn: first the status line, then fields, then the
// empty line that decides how the body is framed. False means the request has ended, either by
// fail() or, for a reply without a body or after the trailer, by complete().
bool ClientRequestPrivate::headLine(const QByteArray &text)
{
    // A line folded onto the next one would be read as a field of its own.
    if (statusRead && !text.isEmpty() && isBlank(text.at(0))) {
        qWarning().noquote() << "ClientRequest::readReplyData: a folded header line:"
                           << ControlCharacters::replaced(text.left(80));
        fail(ClientRequest::NetworkError, ClientRequest::tr("回复格式错误：头字段折行"));
        return false;
    }
    if (!statusRead) {
        int minor = 0;
        const int code = statusCode(text, &minor);
        if (code < 0) {
            qWarning().noquote() << "ClientRequest::readReplyData: not an HTTP status line:"
                               << ControlCharacters::replaced(text.left(80));
            fail(ClientRequest::NetworkError, ClientRequest::tr("回复格式错误：不是HTTP回复"));
            return false;
        }
        // Never asked for: an upgrade to another protocol, or a part of the file.
        if (code == 101 || code == 206) {
            qWarning().noquote() << "ClientRequest::readReplyData: a status never asked for:"
                               << ControlCharacters::replaced(text.left(80));
            fail(ClientRequest::NetworkError,
                 ClientRequest::tr("服务器意外回复%1 %2").arg(code).arg(ClientRequest::serverText(text.mid(13).trimmed())));
            return false;
        }
        status = code;
        httpMinor = minor;
        reason = text.mid(13).trimmed().left(ClientRequest::kServerTextMostSize + 1);
        location.clear();
        statusRead = true;
        // Framing starts afresh with each status line, so fields of an interim reply do not apply
        // to the final one.
        length = -1;
        chunked = false;
        encoded = false;
        return true;
    }
    QByteArray name;
    if (!text.isEmpty()) {
        // A name that is not a token ("Content-Length : 2", a CR in front)
        // or a line without a colon is no field; skipping it or trimming it
        // could frame the body differently from what a proxy saw.
        const int colon = text.indexOf(':');
        name = colon > 0 ? text.left(colon) : QByteArray();
        if (!isToken(name)) {
            qWarning().noquote() << "ClientRequest::readReplyData: not a header field:"
                               << ControlCharacters::replaced(text.left(80));
            fail(ClientRequest::NetworkError, ClientRequest::tr("回复格式错误：头字段无效"));
            return false;
        }
        name = name.toLower();
    }
    // Trailer fields are checked for their form and then dropped, so a Content-Length here changes
    // nothing; the empty line completes the reply.
    if (stage == Trailer) {
        if (text.isEmpty()) {
            complete();
            return false;
        }
        return true;
    }
    if (!text.isEmpty()) {
        const QByteArray value = trimmedBlanks(text.mid(name.size() + 1));
        if (name == "transfer-encoding" && httpMinor == 0) {
            // An HTTP/1.0 peer has no transfer codings: the framing is faulty.
            fail(ClientRequest::NetworkError, ClientRequest::tr("回复格式错误：HTTP/1.0回复带有Transfer-Encoding"));
            return false;
        }
        if (name == "content-length" || name == "transfer-encoding") {
            // The body has one framing: a length or chunks, never both.
            if (name == "content-length" ? encoded : length >= 0) {
                fail(ClientRequest::NetworkError,
                     ClientRequest::tr("回复格式错误：同时有Transfer-Encoding和Content-Length"));
                return false;
            }
        }
        if (name == "content-length") {
            // A repeat of the same value passes, a different one does not: 10 then 10 leaves
            // length at 10, 10 then 12 fails. allDigits() turns away signs and lists such as "10,
            // 10", and toLongLong() clears ok for a value too large for qint64.
            bool ok = allDigits(value);
            const qint64 announced = ok ? value.toLongLong(&ok) : -1;
            if (!ok || (length >= 0 && announced != length)) {
                fail(ClientRequest::NetworkError, ClientRequest::tr("回复格式错误：Content-Length无效"));
                return false;
            }
            length = announced;
        } else if (name == "transfer-encoding") {
            // Only chunks are taken apart; any other coding would reach the
            // file still coded.
            if (encoded || value.toLower() != "chunked") {
                qWarning().noquote() << "ClientRequest::readReplyData: a transfer coding not taken:"
                                   << ControlCharacters::replaced(value.left(80));
                fail(ClientRequest::NetworkError, ClientRequest::tr("回复格式错误：Transfer-Encoding无效"));
                return false;
            }
            encoded = true;
            chunked = true;
        } else if (name == "location") {
            // One past the bound, so the error text shows it was cut.
            location = value.left(ClientRequest::kServerTextMostSize + 1);
        }
        return true;
    }
    // The head is complete; an interim reply is followed by the real one.
    if (status < 200) {
        statusRead = false;
        return true;
    }
    // length is -1 for chunks or a missing Content-Length, which passes here; body() then checks
    // the bytes as they come. A reply of exactly maximumSize bytes is accepted.
    if (maximumSize > 0 && length > maximumSize) {
        qWarning().noquote() << "ClientRequest::checkAnnouncedSize: the reply announces" << length
                             << "bytes, more than" << maximumSize;
        pastMaximum = true;
        fail(ClientRequest::NetworkError, ClientRequest::tr("回复超出预定大小：%1字节").arg(maximumSize));
        return false;
    }
    // These replies have no body, so waiting for one would last until the close or the time-out. A
    // 304 still fails, as complete() treats 300 and above as errors.
    if (status == 204 || status == 304 || (!chunked && length == 0)) {
        complete();
        return false;
    }
    // Read to the close, a cut connection would look like the whole body.
    if (endMarkRequired && status < 300 && !chunked && length < 0) {
        qWarning().noquote() << "ClientRequest::readReplyData: the reply does not mark its end:" << path;
        fail(ClientRequest::NetworkError,
             ClientRequest::tr("回复没有标明结尾（没有Content-Length，也不分块），中断的连接与完整的回复无从区分"));
        return false;
    }
    stage = chunked ? ChunkLine : Body;
    return true;
}

bool ClientRequestPrivate::chunkLine(const QByteArray &text)
{
    // "1f40" or "1f40;name=value": hex digits, then nothing or an extension,
    // which spaces or tabs may precede.
    int end = 0;
    while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text.at(end))))
        ++end;
    int rest = end;
    while (rest < text.size() && isBlank(text.at(rest)))
        ++rest;
    // "1f40" gives 8000. Fifteen hex digits at most keep the value below 2^60, inside qint64.
    // Blanks after the size are accepted just in front of a ';', so "1f40 " alone is refused.
    bool ok = end > 0 && end <= 15 && (rest == text.size() ? rest == end : text.at(rest) == ';');
    const qint64 size = ok ? text.left(end).toLongLong(&ok, 16) : -1;
    if (!ok || size < 0) {
        fail(ClientRequest::NetworkError, ClientRequest::tr("回复格式错误：分块长度无效"));
        return false;
    }
    chunkLeft = size;
    stage = size == 0 ? Trailer : ChunkData;
    return true;
}

// Takes decoded body bytes, without chunk lines, counts them and keeps the first kPrefixSize of
// them for the log and receivedPrefix(). The bytes of a successful reply are set aside for
// writePending().
bool ClientRequestPrivate::body(const char *data, qint64 size)
{
    received += size;
    if (prefix.size() < ClientRequest::kPrefixSize)
        prefix.append(data, int(qMin<qint64>(size, ClientRequest::kPrefixSize - prefix.size())));
    if (status >= 300) {
        // The page of a redirect or an error is only logged.
        if (received >= kErrorBodyMostSize) {
            complete();
            return false;
        }
        return true;
    }
    // Checked before the bytes are set aside, so no byte past maximumSize reaches the device; this
    // is what bounds a chunked reply or one read to the close.
    if (maximumSize > 0 && received > maximumSize) {
        pastMaximum = true;
        fail(ClientRequest::NetworkError, ClientRequest::tr("回复超出预定大小：%1字节").arg(maximumSize));
        return false;
    }
    // The body bytes of one read are written as one block: a slice of the read
    // while they lie in one run, gathered copies once there are more (small chunks).
    if (sliceSize == 0 && gathered.isEmpty()) {
        sliceData = data;
        sliceSize = size;
    } else {
        // Chunks of 10 and 20 bytes in one read: the first is kept as a slice, the second copies
        // those 10 into gathered and adds its 20, giving one block of 30.
        if (sliceSize > 0)
            gathered.append(sliceData, int(sliceSize));
        sliceSize = 0;
        gathered.append(data, int(size));
    }
    return true;
}

bool ClientRequestPrivate::writePending()
{
    const QByteArray block = sliceSize > 0 ? QByteArray::fromRawData(sliceData, int(sliceSize)) : gathered;
    sliceSize = 0;
    gathered.clear();
    if (block.isEmpty())
        return true;
    if (!device || (!device->isOpen() && !openDevice())) {
        fail(ClientRequest::DeviceError, ClientRequest::tr("io设备被占用，无法写入"));
        return false;
    }
    if (!writeBlock(block)) {
        fail(ClientRequest::DeviceError, ClientRequest::tr("io设备写入失败：") + device->errorString());
        return false;
    }
    const QPointer<ClientRequest> guard(q);
    // Without a Content-Length, length is -1 and the cast makes the total the largest unsigned
    // value; complete() later sends the real total.
    emit q->downloadProgress(qulonglong(received), qulonglong(length));
    // A receiver may have ended or deleted the request.
    return guard && running;
}

// Ends a reply that was received as far as needed: writes what is pending, since consume() will
// not get to it, then turns a status of 300 or above into a failure. Success needs finishDevice()
// to agree first, so a device error still fails the request.
void ClientRequestPrivate::complete()
{
    if (!writePending())
        return;
    if (status >= 400) {
        fail(ClientRequest::NetworkError, QStringLiteral("Error transferring %1 - server replied: %2")
                                              .arg(url.toString(), ClientRequest::serverText(reason)));
        return;
    }
    if (status >= 300) {
        // Redirects are not followed.
        fail(ClientRequest::NetworkError,
             ClientRequest::tr("服务器回复%1 %2，Location：%3")
                 .arg(status)
                 .arg(ClientRequest::serverText(reason),
                      location.isEmpty() ? ClientRequest::tr("无") : ClientRequest::serverText(location)));
        return;
    }
    if (!finishDevice()) {
        fail(ClientRequest::DeviceError, ClientRequest::tr("io设备写入失败：") + (device ? device->errorString() : QString()));
        return;
    }
    completed = true;
    const QPointer<ClientRequest> guard(q);
    if (length < 0)
        emit q->downloadProgress(qulonglong(received), qulonglong(received));
    if (guard && running)
        q->finishRequest();
}

// Can be called twice for one close, by disconnected and by errorOccurred; the call that ends the
// request clears running, and the second one returns.
void ClientRequestPrivate::connectionEnded()
{
    if (!running)
        return;
    const QPointer<ClientRequest> guard(q);
    // What the socket still holds comes first.
    q->readReplyData();
    if (!guard || !running)
        return;
    // The close is a regular end for a body without a length, and for a status of 300 or above,
    // where the status is the error to report even if the page was cut. A body short of its
    // Content-Length fails, as does a close inside the head, the chunks or the trailer.
    if (statusRead && (status >= 300 || (stage == Body && length < 0))) {
        complete();
    } else if (stage == Body) {
        fail(ClientRequest::NetworkError,
             ClientRequest::tr("回复不完整：收到%1字节，应为%2字节").arg(received).arg(length));
    } else {
        const QString reason = socket && socket->error() != QAbstractSocket::RemoteHostClosedError
                                   && socket->error() != QAbstractSocket::UnknownSocketError
                               ? socket->errorString()
                               : ClientRequest::tr("回复不完整：连接已断开");
        fail(ClientRequest::NetworkError, reason);
    }
}

ClientRequest::ClientRequest(QObject *parent)
    : ClientRequest(*new ClientRequestPrivate(this), parent)
{
}

ClientRequest::ClientRequest(ClientRequestPrivate &dd, QObject *parent)
    : QObject(parent)
    , d(&dd)
{
    // timer bounds the silence and is restarted by each block read; deadlineTimer runs once from
    // post() and bounds the whole request.
    d->timer = new QTimer(this);
    d->timer->setSingleShot(true);
    connect(d->timer, &QTimer::timeout, this, &ClientRequest::onTimeout);
    d->deadlineTimer = new QTimer(this);
    d->deadlineTimer->setSingleShot(true);
    connect(d->deadlineTimer, &QTimer::timeout, this, &ClientRequest::onDeadline);
}

ClientRequest::~ClientRequest()
{
    if (d->socket) {
        // It may be inside one of its own signals.
        d->socket->disconnect(this);
        // As a child, the socket would be deleted along with the request; without a parent it
        // lives until the event loop deletes it.
        d->socket->setParent(nullptr);
        d->socket->abort();
        d->socket->deleteLater();
    }
}

// Read by getUrl() when post() runs, so a new host applies to later posts, not to a running one.
void ClientRequest::setHostName(const QString &hostName)
{
    QMutexLocker lock(&g_hostMutex);
    g_hostName = hostName;
}

QString ClientRequest::hostName()
{
    QMutexLocker lock(&g_hostMutex);
    return g_hostName;
}

void ClientRequest::setPath(const QString &path)
{
    d->path = path;
}

QString ClientRequest::path() const
{
    return d->path;
}

void ClientRequest::setKeepAfterFinish(bool keep)
{
    d->keepAfterFinish = keep;
}

void ClientRequest::setShowErrorMessage(bool show)
{
    d->showErrorMessage = show;
}

void ClientRequest::setIoDevice(QIODevice *device)
{
    if (d->device)
        qWarning() << "ClientRequest::setIoDevice: The iodevice has been settle";
    d->device = device;
}

QIODevice *ClientRequest::ioDevice() const
{
    return d->device;
}

// Zero or less sets no bound.
void ClientRequest::setMaximumSize(qint64 bytes)
{
    d->maximumSize = bytes;
}

// Counted in milliseconds from post(); zero or less means no deadline. A change during a run
// applies from the next post().
void ClientRequest::setDeadline(int ms)
{
    d->deadline = ms;
}

void ClientRequest::setEndMarkRequired(bool required)
{
    d->endMarkRequired = required;
}

QUrl ClientRequest::getUrl() const
{
    QString address = hostName();
    if (address.isEmpty())
        qWarning() << "ClientRequest::getUrl: The host name is empty";
    // Host "h" and path "a/b" give "h/a/b", and so does "h/". A path that starts with a slash is
    // not adjusted: "h" and "/a" give "h//a".
    if (!address.endsWith(QLatin1Char('/')) && !d->path.isEmpty())
        address += QLatin1Char('/');
    address += d->path;
    return QUrl(address, QUrl::TolerantMode);
}

// True means that the outcome will come through the signals, even for an unusable URL; false means
// a run is still going on, which is left as it was. The state of the last run is reset, because a
// kept request can be posted again.
bool ClientRequest::post(const QByteArray &body, int timeout)
{
    if (d->running) {
        qWarning() << "ClientRequest::prePost: The reply is runing";
        return false;
    }
    d->errorString.clear();
    d->errorType = NoError;
    d->received = 0;
    d->prefix.clear();
    d->timedOut = false;
    d->cancelled = false;
    d->failedEarly = false;
    d->completed = false;
    d->pastMaximum = false;
    d->sendData = body;
    // In a form body '+' stands for a space, so "a=1+2" goes out as "a=1%2B2". Other characters
    // are sent as given, so the caller has to encode them.
    d->sendData.replace('+', "%2B");
    d->stage = ClientRequestPrivate::Head;
    d->line.clear();
    d->headBytes = 0;
    d->statusRead = false;
    d->status = 0;
    d->httpMinor = 1;
    d->reason.clear();
    d->location.clear();
    d->length = -1;
    d->chunked = false;
    d->encoded = false;
    d->chunkLeft = 0;
    d->sliceSize = 0;
    d->gathered.clear();
    d->url = getUrl();
    d->posted = true;
    d->running = true;

    // A negative time-out leaves the silence unbounded: readReplyData() restarts the timer just if
    // it is active.
    if (timeout < 0)
        qWarning() << "ClientRequest::startTimer: The timer will not start as time out is" << timeout;
    else
        d->timer->start(timeout);
    if (d->deadline > 0)
        d->deadlineTimer->start(d->deadline);

    const QString scheme = d->url.scheme().toLower();
    const bool tls = scheme == QLatin1String("https");
    if ((!tls && scheme != QLatin1String("http")) || d->url.host().isEmpty()) {
        const QString text = d->url.host().isEmpty() && !scheme.isEmpty()
            ? QStringLiteral("Invalid URL %1").arg(d->url.toString())
            : QStringLiteral("Protocol \"%1\" is unknown").arg(d->url.scheme());
        // The failure comes from the event loop, as a network failure would.
        QMetaObject::invokeMethod(
            this, [this, text]() { d->fail(NetworkError, text); }, Qt::QueuedConnection);
        return true;
    }

    QTcpSocket *socket = tls ? new QSslSocket(this) : new QTcpSocket(this);
    d->socket = socket;
    // Bounded before it connects: the socket reads no further ahead.
    socket->setReadBufferSize(kReadBufferSize);
    connect(socket, &QIODevice::readyRead, this, &ClientRequest::readReplyData);
    connect(socket, &QAbstractSocket::disconnected, this, [this]() { d->connectionEnded(); });
    // A close by the peer can be the regular end of a reply, so connectionEnded() judges it by
    // what was read; other errors, such as a failed certificate check, end the request here.
    connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            d->connectionEnded();
        else if (d->running && d->socket)
            d->fail(NetworkError, d->socket->errorString());
    });
    connect(socket, &QIODevice::bytesWritten, this, [this]() {
        if (d->socket && d->socket->bytesToWrite() == 0)
            emit uploadProgress(qulonglong(d->sendData.size()), qulonglong(d->sendData.size()));
    });
    if (tls) {
        auto *ssl = static_cast<QSslSocket *>(socket);
        // The request waits for the finished handshake, and so for the certificate check; port 443
        // serves when the URL names none.
        connect(ssl, &QSslSocket::encrypted, this, [this]() { d->sendRequest(); });
        ssl->connectToHostEncrypted(d->url.host(), quint16(d->url.port(443)));
    } else {
        connect(socket, &QAbstractSocket::connected, this, [this]() { d->sendRequest(); });
        socket->connectToHost(d->url.host(), quint16(d->url.port(80)));
    }
    return true;
}

// Also called by connectionEnded() to take what arrived before the close. It loops until nothing
// is left, since readyRead is not repeated for bytes already announced.
void ClientRequest::readReplyData()
{
    const QPointer<ClientRequest> guard(this);
    // At most the read buffer's worth; the socket reads more only once it is taken.
    while (guard && d->running && d->socket && d->socket->bytesAvailable() > 0) {
        const QByteArray block = d->socket->read(kReadBufferSize);
        if (block.isEmpty())
            return;
        // The time-out bounds the silence between blocks.
        if (d->timer->isActive())
            d->timer->start();
        if (!d->consume(block))
            return; // ended, and perhaps deleted
    }
}

// Ends a request that a slow but steady reply keeps alive, since each block restarts the other
// timer. The error is the same TimeoutError.
void ClientRequest::onDeadline()
{
    if (!d->running)
        return;
    qWarning().noquote() << "ClientRequest::onDeadline: still running after" << d->deadline << "ms:" << d->path;
    onTimeout();
}

void ClientRequest::onTimeout()
{
    if (!d->running)
        return;
    const QPointer<ClientRequest> guard(this);
    d->timedOut = true;
    d->fail(TimeoutError, tr("请求超时！"));
    if (guard)
        emit timeout();
}

void ClientRequest::cancel()
{
    if (!d->running)
        return;
    d->cancelled = true;
    d->fail(CanceledError, tr("取消请求！"));
}

void ClientRequest::finishRequest()
{
    d->timer->stop();
    d->deadlineTimer->stop();
    if (QTcpSocket *socket = d->socket) {
        // Taken out of the request: a receiver below may delete the request
        // while the socket is still inside one of its own signals.
        d->socket = nullptr;
        // Disconnected first: abort() can emit disconnected, which would call connectionEnded()
        // for a request that is already ending.
        socket->disconnect(this);
        socket->setParent(nullptr);
        socket->abort();
        socket->deleteLater();
    }
    // Cleared before the signals, so receivers see isRunning() false and the loops further up the
    // stack stop after them.
    d->running = false;
    if (!d->posted || (!d->failedEarly && !d->completed)) {
        // Finished without a reply that ran to its end.
        d->errorType = NoReplyError;
        d->errorString = QStringLiteral("ClientRequestPrivate::resolveReceiveData: Reply pointer is null");
    }
    d->posted = false;

    if (d->errorType == NoError) {
        emit requestSuccess();
    } else {
        d->discardDevice();
        if (d->showErrorMessage)
            emit error(d->errorString);
        const QString tabs = QStringLiteral("\r\n\t\t");
        qWarning().noquote() << QStringLiteral("ClientRequest::receiveData: Failed to post a request**") + tabs
                                    + QStringLiteral("<errorType>:") + QString::number(d->errorType) + tabs
                                    + QStringLiteral("<errorMessage>:") + d->errorString + tabs
                                    + QStringLiteral("<entry>:") + d->path + tabs
                                    + QStringLiteral("<sendData>:") + QString::fromUtf8(d->sendData) + tabs
                                    + QStringLiteral("<reviceData>:") + ControlCharacters::replaced(QString::fromUtf8(d->prefix))
                                    + QStringLiteral(" (%1 bytes)").arg(d->received);
        emit requestFailed();
        if (d->errorType == CanceledError)
            emit canceled();
    }
    emit requestFinished();
    // Unless kept, the request deletes itself from the event loop, so a caller must not hold on to
    // the pointer after requestFinished(); its signal connections are cut at once.
    if (!d->keepAfterFinish) {
        disconnect();
        deleteLater();
    }
}

QString ClientRequest::errorString() const
{
    return d->errorString;
}

int ClientRequest::errorType() const
{
    return d->errorType;
}

bool ClientRequest::isRunning() const
{
    return d->running;
}

bool ClientRequest::isPastMaximum() const
{
    return d->pastMaximum;
}

QString ClientRequest::serverText(const QByteArray &text)
{
    return serverText(QString::fromLatin1(text));
}

// Cuts after the replacement, so the bound holds for the text that is shown, plus one character
// for the ellipsis that marks the cut.
QString ClientRequest::serverText(const QString &outside)
{
    // Neither a terminal's sequences nor a line break of its own reach a
    // window or the log.
    const QString text = ControlCharacters::replaced(outside);
    if (text.size() <= kServerTextMostSize)
        return text;
    // Never between the halves of a surrogate pair.
    const int keep = text.at(kServerTextMostSize - 1).isHighSurrogate() ? kServerTextMostSize - 1 : kServerTextMostSize;
    return text.left(keep) + QChar(0x2026);
}

qint64 ClientRequest::bytesReceived() const
{
    return d->received;
}

QByteArray ClientRequest::receivedPrefix() const
{
    return d->prefix;
}

} // namespace Updater
