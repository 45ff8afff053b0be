/*
 * Answers each TCP connection once, as soon as its 128-byte request is complete. onConnection
 * collects the request per socket, then picks by manner: a Sender streams a range of the reply, a
 * repeating timer drips single bytes, or nothing is sent. Senders and timers are children of their
 * socket and go away with it. Reply, manner and delays are shared by all connections and read when
 * a request completes, so a test sets them before its client sends.
 */
#include "tests/support/lanfetchpeer.h"

#include <QFile>
#include <QPointer>
#include <QSharedPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

namespace {

constexpr int kRequestSize = 128;
// Size of one read or write. Sender tops up the socket while less than four blocks (1 MiB) wait in
// it, which bounds what is held in memory.
constexpr qint64 kBlock = 256 * 1024;

// Writes a byte range of the reply as the socket takes it, then calls done.
class Sender : public QObject
{
public:
    // Covers from up to but not including to. A non-empty file name takes precedence over bytes.
    Sender(QTcpSocket *socket, const QByteArray &bytes, const QString &file, qint64 from, qint64 to,
           std::function<void()> done)
        : QObject(socket)
        , m_socket(socket)
        , m_bytes(bytes)
        , m_pos(from)
        , m_to(to)
        , m_done(std::move(done))
    {
        if (!file.isEmpty()) {
            m_file.setFileName(file);
            m_file.open(QIODevice::ReadOnly);
            m_file.seek(from);
        }
        connect(socket, &QTcpSocket::bytesWritten, this, &Sender::pump);
        // bytesWritten fires only after a first write, so the first pump needs its own start. An
        // empty range also ends there, with done called and nothing sent.
        QTimer::singleShot(0, this, &Sender::pump);
    }

private:
    void pump()
    {
        if (m_finished)
            return;
        // A 600 KiB reply goes out as 256, 256 and 88 KiB in one pass; longer ones continue on the
        // next bytesWritten.
        while (m_pos < m_to && m_socket->bytesToWrite() < 4 * kBlock) {
            const qint64 n = qMin(kBlock, m_to - m_pos);
            const QByteArray chunk = m_file.isOpen() ? m_file.read(n) : m_bytes.mid(int(m_pos), int(n));
            // An empty chunk would not move m_pos, so the loop has to end here.
            if (chunk.isEmpty())
                break;
            m_socket->write(chunk);
            m_pos += chunk.size();
        }
        // Waits for the socket's queue to drain too, so that done runs after the last byte has
        // left it.
        if (m_pos >= m_to && m_socket->bytesToWrite() == 0) {
            // deleteLater acts only later; the flag keeps another bytesWritten from calling done
            // twice.
            m_finished = true;
            auto done = m_done;
            deleteLater();
            if (done)
                done();
        }
    }

    QTcpSocket *m_socket;
    QByteArray m_bytes;
    QFile m_file;
    qint64 m_pos;
    qint64 m_to;
    // Empty when the connection is to stay open after the reply.
    std::function<void()> m_done;
    bool m_finished = false;
};

} // namespace

LanFetchPeer::LanFetchPeer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &LanFetchPeer::onConnection);
}

LanFetchPeer::~LanFetchPeer() = default;

bool LanFetchPeer::listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

QHostAddress LanFetchPeer::address() const
{
    return m_server->serverAddress();
}

quint16 LanFetchPeer::port() const
{
    return m_server->serverPort();
}

void LanFetchPeer::setReply(const QByteArray &bytes, Manner manner)
{
    m_reply = bytes;
    // A file name left here would win over the bytes.
    m_replyFile.clear();
    m_manner = manner;
}

void LanFetchPeer::setReplyFile(const QString &path, Manner manner)
{
    m_reply.clear();
    m_replyFile = path;
    m_manner = manner;
}

void LanFetchPeer::onConnection()
{
    // One newConnection signal can stand for several waiting sockets.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        ++m_connections;
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto request = QSharedPointer<QByteArray>::create();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
            // The request is already answered; further bytes are drained and dropped.
            if (request->size() >= kRequestSize) {
                socket->readAll();
                return;
            }
            *request += socket->read(kRequestSize - request->size());
            // Requests may come in pieces: after 100 bytes, at most 28 more are taken.
            if (request->size() < kRequestSize)
                return;
            m_requests << *request;
            // Emitted before the reply is looked at, so a directly connected slot can still change
            // it for this request.
            emit requestReceived();

            const qint64 size = m_replyFile.isEmpty() ? m_reply.size() : QFile(m_replyFile).size();
            QPointer<QTcpSocket> guard(socket);
            auto close = [guard] {
                if (guard)
                    guard->disconnectFromHost();
            };
            switch (m_manner) {
            case Silent:
                break;
            case SendThenClose:
                new Sender(socket, m_reply, m_replyFile, 0, size, close);
                break;
            case SendThenStayOpen:
                new Sender(socket, m_reply, m_replyFile, 0, size, nullptr);
                break;
            case CloseMidArchive:
                new Sender(socket, m_reply, m_replyFile, 0, size / 2, close);
                break;
            case Trickle: {
                auto *timer = new QTimer(socket);
                // Also used for a file reply, as setReplyFile clears m_reply. It keeps the size
                // non-zero for the modulo below.
                const QByteArray bytes = m_reply.isEmpty() ? QByteArray("PK") : m_reply;
                auto next = QSharedPointer<int>::create(0);
                connect(timer, &QTimer::timeout, socket, [this, guard, bytes, next] {
                    if (!guard || guard->state() != QAbstractSocket::ConnectedState)
                        return;
                    guard->write(bytes.constData() + *next % bytes.size(), 1);
                    ++*next;
                    ++m_trickled;
                });
                timer->start(m_trickleMs);
                break;
            }
            case PauseMidStream: {
                // Copies, so that a setReply during the pause cannot mix two replies. Of 101
                // bytes, 50 go before the pause and 51 after.
                const QByteArray bytes = m_reply;
                const QString file = m_replyFile;
                const int pause = m_pauseMs;
                new Sender(socket, bytes, file, 0, size / 2, [guard, bytes, file, size, pause, close] {
                    QTimer::singleShot(pause, guard, [guard, bytes, file, size, close] {
                        if (guard)
                            new Sender(guard, bytes, file, size / 2, size, close);
                    });
                });
                break;
            }
            }
        });
    }
}
