/*
 * Serves HTTP/1.1 on the loopback address, plain or over TLS, and answers with replies set per
 * path. Bytes read from a socket gather in its connection's buffer; onRead() cuts whole requests
 * out of it, records them, emits requestReceived and hands them to answer(). The reply leaves in
 * one write, from a disk file, in drips or as generated filler, and finishReply() then closes the
 * connection or goes on to the next buffered request. The busy flag holds a connection to one
 * request at a time, so replies keep the order of the requests. Sending continues through signals
 * and timers, so the event loop must run.
 */
#include "tests/support/cloudserver.h"

#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QUrlQuery>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    default: return "Status";
    }
}

QString formDecode(QByteArray text)
{
    // The plus signs must go first: "a%2Bb+c" becomes "a+b c", while decoding first would turn the
    // escaped plus into a space too.
    text.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

// The value of key="..." in a header, as it stands between the quotes.
QString quotedParameter(const QByteArray &header, const QByteArray &key)
{
    int at = 0;
    while ((at = header.indexOf(key + "=\"", at)) >= 0) {
        // A match counts at the start or after a space or semicolon. Looking for name in
        // form-data; filename="a"; name="b" thus passes over the tail of filename and finds b.
        if (at == 0 || header.at(at - 1) == ' ' || header.at(at - 1) == ';')
            break;
        ++at;
    }
    if (at < 0)
        return QString();
    const int start = at + key.size() + 2;
    const int end = header.indexOf('"', start);
    // Without a closing quote the rest of the header is taken.
    return QString::fromUtf8(header.mid(start, end < 0 ? -1 : end - start));
}

} // namespace

CloudReply CloudReply::json(const QJsonObject &object)
{
    CloudReply r;
    r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return r;
}

// This shape marks success by a numeric status, 1 here and 0 in fail2(); ok3() and fail3() go by
// the msg text instead.
CloudReply CloudReply::ok2(const QJsonObject &data)
{
    return json(QJsonObject{{"status", 1}, {"desc", "ok"}, {"data", data}});
}

CloudReply CloudReply::fail2(const QString &desc)
{
    return json(QJsonObject{{"status", 0}, {"desc", desc}});
}

CloudReply CloudReply::ok3(const QJsonObject &result)
{
    return json(QJsonObject{{"msg", "success"}, {"result", result}});
}

CloudReply CloudReply::fail3(const QString &msg)
{
    return json(QJsonObject{{"msg", msg}});
}

// Carries the success marks of both other shapes, status 1 and msg "success", so the code field is
// what tells this reply apart.
CloudReply CloudReply::logout()
{
    return json(QJsonObject{{"code", 20001}, {"status", 1}, {"msg", "success"}});
}

CloudReply CloudReply::raw(const QByteArray &contentType, const QByteArray &body)
{
    CloudReply r;
    r.contentType = contentType;
    r.body = body;
    return r;
}

CloudReply CloudReply::file(const QByteArray &contentDisposition, const QByteArray &bytes)
{
    CloudReply r = raw("application/octet-stream", bytes);
    // A null disposition leaves the header out; an empty one that is not null still sends it, with
    // no value.
    if (!contentDisposition.isNull())
        r.headers.append({"Content-Disposition", contentDisposition});
    return r;
}

// The pad string is never closed, so the body is not complete JSON however much of it is read. A
// negative size means no end; 0 sends just the opening text.
CloudReply CloudReply::hugeJson(qint64 fillBytes)
{
    CloudReply r = raw("application/json", "{\"status\":1,\"data\":{},\"pad\":\"");
    r.fillByte = 'x';
    if (fillBytes < 0)
        r.endless = true;
    else
        r.fillBytes = fillBytes;
    return r;
}

// Just the path is kept here. sendReply() opens the file for each answer, so the client gets the
// content as it is at that moment.
CloudReply CloudReply::fileFromDisk(const QByteArray &contentDisposition, const QString &path)
{
    CloudReply r = file(contentDisposition, QByteArray());
    r.filePath = path;
    return r;
}

// ---------------------------------------------------------------------------

class CloudServer::Private : public QTcpServer
{
public:
    // State of one client socket, made in incomingConnection() and freed by drop() or the server's
    // destructor. Timers hold its plain pointer, so they must find it in connections before using
    // it, and they check the socket as well because a newer connection could reuse a freed
    // address.
    struct Connection
    {
        QPointer<QSslSocket> socket;
        int number = 0;
        // Bytes received but not yet parsed: part of a request, or several sent back to back.
        QByteArray buffer;
        bool busy = false; // a reply is pending or streaming
        QFile *stream = nullptr;
        // Bytes of a file or of filler still to send. An endless fill counts it below zero, so
        // endless has to be tested along with it.
        qint64 remaining = 0;
        bool closeAfter = false;
        // A generated body: remaining bytes of fill (endless: no end).
        bool filling = false;
        bool endless = false;
        char fillByte = ' ';
        int chunkDelayMs = 0;
        // Set while a trickle timer runs, so bytesWritten signals arriving meanwhile do not start
        // a second one.
        bool chunkPending = false;
    };

    explicit Private(CloudServer *q) : q(q) {}
    ~Private() override
    {
        for (Connection *c : qAsConst(connections)) {
            if (c->socket) {
                // Deleting an open socket can emit disconnected. Still connected, that would run
                // drop(), which changes the list being walked here and frees c a second time.
                c->socket->disconnect(this);
                delete c->socket;
            }
            delete c->stream;
            delete c;
        }
    }

    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        auto *c = new Connection;
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        c->socket = socket;
        c->number = ++connectionTotal;
        connections.append(c);
        connect(socket, &QSslSocket::readyRead, this, [this, c]() { onRead(c); });
        connect(socket, &QSslSocket::bytesWritten, this, [this, c]() { pump(c); });
        connect(socket, &QSslSocket::disconnected, this, [this, c]() { drop(c); });
        connect(socket, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), socket,
                [](const QList<QSslError> &) {});
        // The certificate and key must be in place before the handshake starts. After it readyRead
        // delivers decrypted bytes, so the rest of the class works the same with and without TLS.
        if (tls) {
            socket->setLocalCertificate(certificate);
            socket->setPrivateKey(key);
            socket->setPeerVerifyMode(QSslSocket::VerifyNone);
            socket->startServerEncryption();
        }
    }

    // Runs when the socket has disconnected, even in the middle of a reply. This can happen inside
    // onRead(), which still looks at c afterwards, so c must outlive the call.
    void drop(Connection *c)
    {
        // Leaving the list first makes pending reply timers give up on this connection.
        connections.removeAll(c);
        delete c->stream;
        c->stream = nullptr;
        // The socket may be emitting the signal that led here, so it cannot be deleted on the
        // spot.
        if (c->socket)
            c->socket->deleteLater();
        // The lambdas hold c; free it once the socket is gone.
        QTimer::singleShot(0, [c]() { delete c; });
    }

    // Answers as many whole requests as the buffer holds. While a reply is under way new bytes are
    // just stored, and finishReply() calls back here for them.
    void onRead(Connection *c)
    {
#ifdef TCP_QUICKACK
        // Acknowledge at once, so a client's split header and body are not
        // held back by delayed acknowledgements.
        const int one = 1;
        // Linux does not keep this option set for good, so it is renewed on each read.
        setsockopt(int(c->socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#endif
        c->buffer += c->socket->readAll();
        while (!c->busy) {
            // Until the blank line ending the headers has arrived, the bytes stay in the buffer
            // and the next readyRead searches again.
            const int headerEnd = c->buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            const QList<QByteArray> lines = c->buffer.left(headerEnd).split('\n');
            CloudRequest r;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            r.method = first.value(0);
            QByteArray target = first.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                // Lines were split at the line feed; trimming removes the carriage return left at
                // the end.
                const QByteArray line = lines.at(i).trimmed();
                const int colon = line.indexOf(':');
                if (colon > 0)
                    r.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            }
            // A missing Content-Length converts to 0, so such a request counts as having no body.
            const qint64 length = r.headers.value("content-length").toLongLong();
            // The 4 is the blank line's "\r\n\r\n". With the headers ending at 100 and a length of
            // 20, 124 bytes must be there before the request is taken.
            if (c->buffer.size() < headerEnd + 4 + length)
                return;
            r.body = c->buffer.mid(headerEnd + 4, int(length));
            c->buffer.remove(0, headerEnd + 4 + int(length));
            r.connection = c->number;

            // The query is cut off before the path is decoded, so an escaped question mark (%3F)
            // stays part of the path.
            const int mark = target.indexOf('?');
            if (mark >= 0) {
                r.rawQuery = target.mid(mark + 1);
                target.truncate(mark);
            }
            r.path = QString::fromUtf8(QByteArray::fromPercentEncoding(target));
            // Handlers are keyed without a leading slash: "/inter/userCode" is looked up as
            // "inter/userCode".
            while (r.path.startsWith(QLatin1Char('/')))
                r.path.remove(0, 1);
            for (const QByteArray &pair : r.rawQuery.split('&')) {
                if (pair.isEmpty())
                    continue;
                const int eq = pair.indexOf('=');
                r.query.insert(formDecode(pair.left(eq)), eq < 0 ? QString() : formDecode(pair.mid(eq + 1)));
            }
            decodeBody(r);
            // Recording comes before the signal and the answer, so a handler finds its own request
            // in lastRequest(), and a directly connected slot can still set the reply for this
            // path.
            recorded.append(r);
            emit q->requestReceived(r);
            answer(c, r);
        }
    }

    // Fills the decoded members according to the content type. The raw body is kept in all cases,
    // and for other types it is all there is.
    void decodeBody(CloudRequest &r)
    {
        const QByteArray type = r.headers.value("content-type");
        if (type.startsWith("application/x-www-form-urlencoded")) {
            for (const QByteArray &pair : r.body.split('&')) {
                if (pair.isEmpty())
                    continue;
                const int eq = pair.indexOf('=');
                const QString key = formDecode(pair.left(eq));
                r.fields.insert(key, eq < 0 ? QString() : formDecode(pair.mid(eq + 1)));
                // Keeps the order in which the keys were sent; a key sent twice is listed twice.
                r.fieldOrder.append(key);
            }
        } else if (type.startsWith("application/json")) {
            QJsonParseError err;
            const QJsonDocument doc = QJsonDocument::fromJson(r.body, &err);
            // A JSON array parses without error but still counts as not valid here, and json stays
            // empty.
            r.jsonValid = err.error == QJsonParseError::NoError && doc.isObject();
            r.json = doc.object();
        } else if (type.startsWith("multipart/")) {
            QByteArray boundary = type.mid(type.indexOf("boundary=") + 9);
            // A quoted boundary ends at its closing quote: "ab" in quotes gives ab.
            if (boundary.startsWith('"'))
                boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
            const QByteArray delimiter = "--" + boundary;
            int at = r.body.indexOf(delimiter);
            while (at >= 0) {
                const int start = at + delimiter.size();
                // A delimiter followed by two dashes closes the whole body.
                if (r.body.mid(start, 2) == "--")
                    break;
                // The line break before a delimiter belongs to the delimiter, so a file's own
                // final newline stays in its data. A part with no delimiter after it is left out.
                const int next = r.body.indexOf("\r\n" + delimiter, start);
                if (next < 0)
                    break;
                // Skips the line break after the delimiter: with start 10 and next 50 the part is
                // the 38 bytes from 12 to 49.
                const QByteArray chunk = r.body.mid(start + 2, next - start - 2);
                const int sep = chunk.indexOf("\r\n\r\n");
                CloudPart part;
                for (const QByteArray &line : chunk.left(sep).split('\n')) {
                    const QByteArray l = line.trimmed();
                    // Header names are matched in lower case while the values keep theirs; 20 and
                    // 13 are the lengths of the names with their colons.
                    if (l.toLower().startsWith("content-disposition:"))
                        part.disposition = l.mid(20).trimmed();
                    else if (l.toLower().startsWith("content-type:"))
                        part.contentType = l.mid(13).trimmed();
                }
                part.name = quotedParameter(part.disposition, "name");
                part.fileName = quotedParameter(part.disposition, "filename");
                part.data = chunk.mid(sep + 4);
                // A part without a filename parameter is also entered as a form field. An empty
                // filename still marks a file, which goes to parts alone.
                if (part.fileName.isEmpty() && !part.disposition.contains("filename=")) {
                    r.fields.insert(part.name, QString::fromUtf8(part.data));
                    r.fieldOrder.append(part.name);
                }
                r.parts.append(part);
                // Steps over the line break, so at stands on the next delimiter as the loop
                // expects.
                at = next + 2;
            }
        }
    }

    // Picks the handler set for the exact path, then the default one, then an empty 404.
    void answer(Connection *c, const CloudRequest &r)
    {
        CloudReply reply;
        // The handler is called through a copy taken from the map, so it may replace the reply for
        // its own path while it runs.
        if (handlers.contains(r.path))
            reply = handlers.value(r.path)(r);
        else if (defaultHandler)
            reply = defaultHandler(r);
        else {
            reply = CloudReply::raw("application/json", QByteArray());
            reply.status = 404;
        }
        // Also emitted when a handler itself chose status 404.
        if (reply.status == 404)
            emit q->notFound(r);
        // Must be set before the hold check: a held request gets no reply, and busy then keeps
        // later requests on this connection waiting in the buffer.
        c->busy = true;
        if (reply.hold)
            return;
        QPointer<QSslSocket> socket = c->socket;
        auto send = [this, c, socket, reply]() {
            // The client may have gone during the delay, and c with it.
            if (!socket || !connections.contains(c))
                return;
            sendReply(c, reply);
        };
        if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, this, send);
        else
            send();
    }

    void sendReply(Connection *c, const CloudReply &reply)
    {
        // Generated bodies take their own route; the file, drip and halfway settings have no
        // effect on them.
        if (reply.endless || reply.fillBytes > 0) {
            sendFill(c, reply);
            return;
        }
        qint64 length = reply.body.size();
        QFile *file = nullptr;
        if (!reply.filePath.isEmpty()) {
            file = new QFile(reply.filePath);
            // A file that cannot be opened gives a length of 0, with the reply's status unchanged.
            if (!file->open(QIODevice::ReadOnly)) {
                delete file;
                file = nullptr;
                length = 0;
            } else {
                length = file->size();
            }
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        if (!reply.contentType.isEmpty())
            head += "Content-Type: " + reply.contentType + "\r\n";
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        for (const auto &h : reply.headers)
            head += h.first + ": " + h.second + "\r\n";
        head += reply.close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        head += "\r\n";
        if (!file && !reply.dropHalfway && !reply.stallHalfway && reply.dripMs <= 0) {
            c->socket->write(head + reply.body);
            c->closeAfter = reply.close;
            finishReply(c);
            return;
        }
        c->socket->write(head);
        // Dripping wins over the halfway settings, and a file is never dripped.
        if (reply.dripMs > 0 && reply.dripBytes > 0 && !file) {
            drip(c, reply, 0);
            return;
        }
        // The header has already promised the full length, so the client sees a body cut short: of
        // 1001 bytes, 500 are sent.
        if (reply.dropHalfway || reply.stallHalfway) {
            QByteArray half = file ? file->read(length / 2) : reply.body.left(int(length / 2));
            delete file;
            c->socket->write(half);
            c->socket->flush();
            // The connection stays open and busy, leaving the client waiting for the other half.
            if (reply.stallHalfway)
                return;
            QPointer<QSslSocket> s = c->socket;
            QTimer::singleShot(50, this, [s]() {
                if (s)
                    s->disconnectFromHost();
            });
            return;
        }
        c->closeAfter = reply.close;
        // The connection takes over the file. pump() sends the first pieces now and the rest as
        // bytesWritten reports progress; an empty file finishes at once.
        if (file) {
            c->stream = file;
            c->remaining = length;
            pump(c);
        } else {
            // Reached when dripMs is set but dripBytes is not positive: the body then follows the
            // header whole.
            c->socket->write(reply.body);
            finishReply(c);
        }
    }

    // Sends one piece per timer and starts the next from its callback, so the first piece waits
    // too. A body of 250 bytes with dripBytes 100 goes out as 100, 100 and 50.
    void drip(Connection *c, const CloudReply &reply, int offset)
    {
        QPointer<QSslSocket> socket = c->socket;
        QTimer::singleShot(reply.dripMs, this, [this, c, socket, reply, offset]() {
            if (!socket || !connections.contains(c))
                return;
            c->socket->write(reply.body.mid(offset, reply.dripBytes));
            const int next = offset + reply.dripBytes;
            if (next < reply.body.size()) {
                drip(c, reply, next);
                return;
            }
            c->closeAfter = reply.close;
            finishReply(c);
        });
    }

    void sendFill(Connection *c, const CloudReply &reply)
    {
        // With no length announced, closing the connection is the one sign that the body has
        // ended, so keep-alive is ruled out below.
        const bool noLength = reply.endless || reply.hideLength;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        if (!reply.contentType.isEmpty())
            head += "Content-Type: " + reply.contentType + "\r\n";
        // The opening text counts too: hugeJson(1000) has 29 bytes before the filler and announces
        // 1029.
        if (!noLength)
            head += "Content-Length: " + QByteArray::number(reply.body.size() + reply.fillBytes) + "\r\n";
        for (const auto &h : reply.headers)
            head += h.first + ": " + h.second + "\r\n";
        head += noLength || reply.close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        head += "\r\n";
        c->socket->write(head + reply.body);
        c->filling = true;
        c->endless = reply.endless;
        c->remaining = reply.fillBytes;
        c->fillByte = reply.fillByte;
        c->chunkDelayMs = reply.chunkDelayMs;
        c->closeAfter = noLength || reply.close;
        pumpFill(c);
    }

    void pumpFill(Connection *c)
    {
        // Trickled bodies come in small chunks, others in large ones.
        const qint64 chunkSize = c->chunkDelayMs > 0 ? 64 * 1024 : 1024 * 1024;
        // The chunk starts out empty; the size test then decides, and at(0) is not evaluated.
        if (fillChunk.size() != chunkSize || fillChunk.at(0) != c->fillByte)
            fillChunk = QByteArray(int(chunkSize), c->fillByte);
        // Stops once 4 MiB wait unsent, so an endless body does not fill memory when the client
        // reads slowly; bytesWritten brings control back here.
        while (c->socket && (c->endless || c->remaining > 0) && c->socket->bytesToWrite() < 4 * 1024 * 1024) {
            // A trickled body sends one 64 KiB chunk per timer: a delay of 100 ms gives at most
            // about 640 KiB a second.
            if (c->chunkDelayMs > 0) {
                if (c->chunkPending)
                    return;
                c->chunkPending = true;
                QPointer<QSslSocket> s = c->socket;
                QTimer::singleShot(c->chunkDelayMs, this, [this, c, s, chunkSize]() {
                    if (!s || !connections.contains(c))
                        return;
                    c->chunkPending = false;
                    writeFill(c, chunkSize);
                    pumpFill(c);
                });
                return;
            }
            writeFill(c, chunkSize);
        }
        // Clearing filling lets later bytesWritten signals pass without finishing the reply again.
        // An endless fill does not get here.
        if (c->socket && c->filling && !c->endless && c->remaining <= 0) {
            c->filling = false;
            finishReply(c);
        }
    }

    // The last chunk is cut to what remains: 2500000 bytes without a delay go as 1048576, 1048576
    // and 402848.
    void writeFill(Connection *c, qint64 chunkSize)
    {
        const qint64 n = c->endless ? chunkSize : qMin(c->remaining, chunkSize);
        c->socket->write(fillChunk.constData(), n);
        c->remaining -= n;
        // Counts bytes handed to sockets on all connections, whether or not a client has read
        // them.
        filled += n;
    }

    // Runs on each bytesWritten signal, so it must do nothing for replies that have neither filler
    // nor a file.
    void pump(Connection *c)
    {
        if (c->filling) {
            pumpFill(c);
            return;
        }
        if (!c->stream || !c->socket)
            return;
        while (c->remaining > 0 && c->socket->bytesToWrite() < 4 * 1024 * 1024) {
            const QByteArray chunk = c->stream->read(qMin<qint64>(c->remaining, 256 * 1024));
            if (chunk.isEmpty())
                break;
            c->socket->write(chunk);
            c->remaining -= chunk.size();
        }
        // Clearing the stream keeps later signals from finishing the same reply twice.
        if (c->remaining <= 0) {
            delete c->stream;
            c->stream = nullptr;
            finishReply(c);
        }
    }

    void finishReply(Connection *c)
    {
        c->busy = false;
        if (c->closeAfter) {
            // Qt closes the socket after the bytes still waiting in it have been written, so the
            // end of the reply is not lost.
            c->socket->disconnectFromHost();
            return;
        }
        // Bytes that came while busy raise no further readyRead, so parsing has to be restarted.
        // It goes through a timer because this may be running inside onRead() itself.
        if (!c->buffer.isEmpty()) {
            QPointer<QSslSocket> s = c->socket;
            QTimer::singleShot(0, this, [this, c, s]() {
                if (s && connections.contains(c))
                    onRead(c);
            });
        }
    }

    CloudServer *q;
    bool tls = false;
    QSslCertificate certificate;
    QSslKey key;
    QMap<QString, Handler> handlers;
    Handler defaultHandler;
    QList<CloudRequest> recorded;
    QList<Connection *> connections;
    // Counts accepted connections, closed ones included, and gives each its number, starting at 1.
    int connectionTotal = 0;
    QByteArray fillChunk;
    qint64 filled = 0;
};

CloudServer::CloudServer(QObject *parent) : QObject(parent), d(new Private(this))
{
    // Lets signals carrying a request be queued or kept by a QSignalSpy.
    qRegisterMetaType<CloudRequest>("CloudRequest");
}

CloudServer::~CloudServer()
{
    // The private object was made without a parent, so nothing else deletes it.
    delete d;
}

bool CloudServer::listen()
{
    // Port 0 lets the system choose a free port; port() and baseUrl() are useful after this has
    // succeeded.
    return d->listen(QHostAddress::LocalHost, 0);
}

bool CloudServer::listenTls(const QSslCertificate &certificate, const QSslKey &key)
{
    // These are read as each connection comes in, so they are set before listening starts.
    d->tls = true;
    d->certificate = certificate;
    d->key = key;
    return d->listen(QHostAddress::LocalHost, 0);
}

quint16 CloudServer::port() const
{
    return d->serverPort();
}

QString CloudServer::baseUrl() const
{
    // Ends in a slash, so request paths are appended without a leading one.
    return QStringLiteral("%1://127.0.0.1:%2/").arg(d->tls ? "https" : "http").arg(port());
}

void CloudServer::setReply(const QString &path, const CloudReply &reply)
{
    // The reply is copied into the handler; changing the original later has no effect until it is
    // set again.
    d->handlers.insert(path, [reply](const CloudRequest &) { return reply; });
}

void CloudServer::setHandler(const QString &path, const Handler &handler)
{
    d->handlers.insert(path, handler);
}

void CloudServer::setDefaultHandler(const Handler &handler)
{
    d->defaultHandler = handler;
}

bool CloudServer::handles(const QString &path) const
{
    // Looks at paths set one by one; a default handler does not count.
    return d->handlers.contains(path);
}

QList<CloudRequest> CloudServer::requests() const
{
    return d->recorded;
}

CloudRequest CloudServer::lastRequest() const
{
    return d->recorded.isEmpty() ? CloudRequest() : d->recorded.last();
}

int CloudServer::requestCount() const
{
    return d->recorded.size();
}

void CloudServer::clearRequests()
{
    d->recorded.clear();
}

int CloudServer::connectionCount() const
{
    return d->connectionTotal;
}

qint64 CloudServer::filledBytes() const
{
    return d->filled;
}

void CloudServer::closeAll()
{
    // Aborting a socket runs drop(), which takes it out of the list, so the loop walks a copy. The
    // entries stay valid because drop() frees them later.
    const auto list = d->connections;
    for (auto *c : list) {
        if (c->socket)
            c->socket->abort();
    }
}

bool CloudServer::makeCertificate(const QString &dir, QSslCertificate *certificate, QSslKey *key)
{
    const QString keyPath = dir + QStringLiteral("/server.key");
    const QString certPath = dir + QStringLiteral("/server.crt");
    QProcess p;
    // The -nodes option leaves the key without a passphrase, which is why it can be loaded below
    // without one.
    p.start(QStringLiteral("openssl"),
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", keyPath, "-out", certPath,
             "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    // Covers a program that did not start, ran too long, crashed or reported an error; key and
    // certificate are then left as they were.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    QFile k(keyPath), c(certPath);
    if (!k.open(QIODevice::ReadOnly) || !c.open(QIODevice::ReadOnly))
        return false;
    *key = QSslKey(k.readAll(), QSsl::Rsa, QSsl::Pem);
    *certificate = QSslCertificate(c.readAll(), QSsl::Pem);
    // Text that is not valid PEM loads as a null object, so the result is checked as well.
    return !key->isNull() && !certificate->isNull();
}
