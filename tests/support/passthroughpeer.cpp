/*
 * Plays the relay or the tunnel end of a tagged pass-through protocol over TCP. Incoming bytes are
 * logged raw and added to the client's buffer; parse cuts messages off its front, records them and
 * queues the scripted or computed replies. One shared queue holds the replies, and a timer sends
 * them to the connected clients, not just to the one that asked. The records, the file content and
 * the switch count are shared in the same way.
 */
#include "passthroughpeer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {
// parse relies on this list to see where a plain message ends: a tag missing here would be taken
// as data of the message before it.
const QList<QByteArray> &tags()
{
    static const QList<QByteArray> t { "tcp:", "COM#", "PLC#", "PCP#", "startPLC&", "startZDY&", "rebootSystem",
                                       "SocketClose", "switch_server_sync#", "check_device_version#" };
    return t;
}

// First position at or after `from` where a known tag starts; -1 for none.
int nextTag(const QByteArray &buf, int from)
{
    // Keeps the smallest hit over the tags, so their order in the list does not matter. In
    // "abcPLC#xCOM#1" the result is 3 from position 0 and 8 from position 4.
    int best = -1;
    for (const QByteArray &t : tags()) {
        const int at = buf.indexOf(t, from);
        if (at >= 0 && (best < 0 || at < best))
            best = at;
    }
    return best;
}
} // namespace

struct PassThroughPeer::Client
{
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    // File bytes still to come; while this is above zero the buffer is taken as content and not
    // searched for tags.
    qint64 fileLeft = 0;
    QByteArray fileKind;
};

PassThroughPeer::PassThroughPeer(Side s, QObject *parent) : QObject(parent), side(s)
{
    pumpTimer = new QTimer(this);
    pumpTimer->setSingleShot(true);
    connect(pumpTimer, &QTimer::timeout, this, &PassThroughPeer::pump);
}

PassThroughPeer::~PassThroughPeer()
{
    close();
}

bool PassThroughPeer::listen(const QHostAddress &address, quint16 port)
{
    // The server is made by the first listen; until then port() returns 0.
    if (!server) {
        server = new QTcpServer(this);
        connect(server, &QTcpServer::newConnection, this, &PassThroughPeer::onConnection);
    }
    return server->listen(address, port);
}

quint16 PassThroughPeer::port() const
{
    return server ? server->serverPort() : 0;
}

void PassThroughPeer::close()
{
    if (server)
        server->close();
    dropClients();
}

void PassThroughPeer::dropClients()
{
    // The list is emptied before the loop because abort() can emit disconnected(), whose handler
    // deletes the entry it finds. Finding none, it leaves the delete to this loop.
    const QList<Client *> all = clients;
    clients.clear();
    for (Client *c : all) {
        if (c->socket) {
            c->socket->abort();
            c->socket->deleteLater();
        }
        delete c;
    }
}

int PassThroughPeer::clientCount() const
{
    return clients.size();
}

void PassThroughPeer::setStall(bool on)
{
    stalled = on;
    // During a stall, unread bytes stay in the sockets and pump returns without restarting its
    // timer, so both directions have to be set going by hand here.
    if (!on) {
        for (Client *c : clients)
            if (c->socket)
                onReadyRead(c->socket);
        pump();
    }
}

void PassThroughPeer::onConnection()
{
    while (QTcpSocket *s = server->nextPendingConnection()) {
        ++accepted;
        auto *c = new Client;
        c->socket = s;
        // Switch requests are counted afresh from each new connection, while accepted keeps
        // growing.
        switchCount = 0;
        clients.append(c);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            for (int i = 0; i < clients.size(); ++i) {
                if (clients.at(i)->socket == s) {
                    delete clients.takeAt(i);
                    break;
                }
            }
            s->deleteLater();
        });
    }
}

void PassThroughPeer::onReadyRead(QTcpSocket *socket)
{
    if (stalled)
        return;
    for (Client *c : clients) {
        if (c->socket == socket) {
            const QByteArray bytes = socket->readAll();
            raw += bytes;
            c->buffer += bytes;
            parse(*c);
            return;
        }
    }
}

void PassThroughPeer::parse(Client &c)
{
    QByteArray &b = c.buffer;
    // Each turn must either remove bytes and continue, or return to wait for more; a branch that
    // did neither would loop forever.
    while (!b.isEmpty()) {
        if (c.fileLeft > 0) {
            // With 10 file bytes due and 14 in the buffer, 10 go to the file and the other 4 are
            // parsed as messages.
            const int take = int(qMin<qint64>(c.fileLeft, b.size()));
            file += b.left(take);
            b.remove(0, take);
            c.fileLeft -= take;
            // Checked after a whole block, so the file can pass the limit: with a limit of 100 and
            // blocks of 64 the drop comes at 128.
            if (dropAfterFile > 0 && file.size() >= dropAfterFile) {
                record("dropped", QByteArray::number(file.size()));
                // Deferred to the event loop, because dropClients deletes the Client that c refers
                // to.
                QTimer::singleShot(0, this, &PassThroughPeer::dropClients);
                return;
            }
            if (c.fileLeft == 0) {
                record(c.fileKind, file);
                for (const QByteArray &r : fileReports)
                    send(r);
            }
            continue;
        }
        if (b.startsWith("tcp:")) {
            const int end = b.indexOf("\r\n");
            if (end < 0)
                return;
            // "tcp:SN:TOKEN" and its line end are recorded as "SN:TOKEN".
            record("open", b.mid(4, end - 4));
            b.remove(0, end + 2);
            if (!readyReply.isEmpty()) {
                send(readyReply);
                if (hmiReady)
                    send("HMI_Ready");
            }
            continue;
        }
        if (b.startsWith("startPLC&") || b.startsWith("startZDY&")) {
            const int end = b.indexOf('#');
            if (end < 0)
                return;
            bool ok = false;
            // Both tags are nine characters long, so in "startPLC&5#" the size starts at index 9
            // and ends before the '#' at index 10.
            const qint64 size = b.mid(9, end - 9).toLongLong(&ok);
            c.fileKind = b.startsWith("startPLC&") ? "file" : "custom";
            b.remove(0, end + 1);
            file.clear();
            // After a bad header the bytes that follow it are parsed as ordinary messages.
            if (!ok || size < 0) {
                record("bad", "file header");
                continue;
            }
            c.fileLeft = size;
            // An empty file never reaches the branch for file bytes, so it is recorded here.
            if (size == 0)
                record(c.fileKind, QByteArray());
            continue;
        }
        if (b.startsWith("rebootSystem") || b.startsWith("SocketClose")) {
            const bool reboot = b.startsWith("rebootSystem");
            record(reboot ? "reboot" : "close", QByteArray());
            b.remove(0, reboot ? 12 : 11);
            continue;
        }
        if (b.startsWith("PCP#")) {
            const int end = b.indexOf("END#", 4);
            if (end < 0)
                return;
            // In "PCP#abEND#" the end mark is at 6, the frame is the two bytes from 4, and ten
            // bytes are removed.
            const QByteArray frame = b.mid(4, end - 4);
            b.remove(0, end + 4);
            record("PCP", frame);
            if (frameResponder)
                for (const QByteArray &back : frameResponder(frame))
                    send("PCP#" + back + "END#");
            continue;
        }
        if (b.startsWith("PLC#VL01")) {
            // Twelve bytes are the eight of "PLC#VL01" and four hex digits. "000A" means 10 bytes
            // of payload, so the message is complete at 22.
            if (b.size() < 12)
                return;
            bool ok = false;
            const int n = b.mid(8, 4).toInt(&ok, 16);
            // Without a readable length the end of the message is unknown, so the whole buffer is
            // given up.
            if (!ok) {
                record("bad", b);
                b.clear();
                return;
            }
            if (b.size() < 12 + n)
                return;
            const QByteArray payload = b.mid(12, n);
            b.remove(0, 12 + n);
            // After the payload there must be nothing or a tag. With a length of 3 and five bytes
            // before "COM#", after is 2 and those five bytes are recorded as "bad".
            const int after = b.isEmpty() ? -1 : nextTag(b, 0);
            if (after != 0 && !b.isEmpty()) {
                // More bytes than the length said, before the next tag.
                record("bad", payload + b.left(after < 0 ? b.size() : after));
                b.remove(0, after < 0 ? b.size() : after);
                continue;
            }
            record("VL01", payload);
            answerPlc(payload, false);
            continue;
        }
        if (b.startsWith("switch_server_sync#")) {
            // "switch_server_sync#" and the type's three digits.
            if (b.size() < 22)
                return;
            record("switch", b.mid(19, 3));
            b.remove(0, 22);
            // Tested for equality, so the reply goes out once per count; later requests on the
            // connection are just recorded.
            if (++switchCount == switchAfter && !switchReply.isEmpty()) {
                send(switchReply);
                // Not on a clock of its own: a late pump would cut the reply.
                if (closeAfterSwitch)
                    closeWhenSent.append(QPointer<QTcpSocket>(c.socket));
            }
            continue;
        }
        if (b.startsWith("check_device_version#")) {
            record("version", QByteArray());
            b.remove(0, 21);
            if (!versionReply.isEmpty())
                send(versionReply);
            continue;
        }
        // Has to come before the general "PLC#" case below, which would take the word as PLC data.
        if (b.startsWith("PLC#disconnect")) {
            record("disconnect", QByteArray());
            b.remove(0, 14);
            continue;
        }
        const bool plc = b.startsWith("PLC#");
        const bool com = b.startsWith("COM#");
        // Starting behind its own tag lets nextTag find the following one.
        const int from = (plc || com) ? 4 : 0;
        const int next = nextTag(b, from);
        if (next == 0)
            return; // a tag whose message is not complete yet
        // A plain message carries no length: it ends at the next tag or with the bytes that have
        // arrived.
        const QByteArray data = b.mid(from, next < 0 ? -1 : next - from);
        b.remove(0, next < 0 ? b.size() : next);
        if (com) {
            record("COM", data);
            if (data.startsWith("PCAP#")) {
                for (const QByteArray &r : captureReplies)
                    send(r);
            } else if (!linkInfo.isEmpty()) {
                send(linkInfo);
            }
        } else {
            record(plc ? "PLC" : "raw", data);
            answerPlc(data, !plc);
        }
    }
}

void PassThroughPeer::answerPlc(const QByteArray &bytes, bool untaggedIn)
{
    if (!plcResponder)
        return;
    const QByteArray answer = plcResponder(bytes);
    if (answer.isEmpty())
        return;
    // The relay side tags every answer. The tunnel side leaves the tag out when untagged answers
    // are set or the request came without one.
    send(side == TunnelSlot && (untaggedAnswers || untaggedIn) ? answer : "PLC#" + answer);
}

void PassThroughPeer::record(const QByteArray &kind, const QByteArray &data)
{
    // Stored before the signal, so a slot already finds the record.
    log.append({ kind, data });
    emit recorded(kind);
}

QList<QByteArray> PassThroughPeer::recordsOf(const QByteArray &kind) const
{
    QList<QByteArray> out;
    for (const Record &r : log)
        if (r.kind == kind)
            out.append(r.data);
    return out;
}

void PassThroughPeer::clearRecords()
{
    log.clear();
    file.clear();
    raw.clear();
}

void PassThroughPeer::send(const QByteArray &message)
{
    // With a split of 4 a ten-byte message becomes pieces of 4, 4 and 2; with merge on, pump joins
    // them again.
    if (split > 0) {
        for (int i = 0; i < message.size(); i += split)
            outgoing.append(message.mid(i, split));
    } else {
        outgoing.append(message);
    }
    if (!pumpTimer->isActive())
        pumpTimer->start(merge ? 0 : gap);
}

void PassThroughPeer::pump()
{
    if (stalled || outgoing.isEmpty())
        return;
    QByteArray bytes;
    if (merge) {
        for (const QByteArray &m : outgoing)
            bytes += m;
        outgoing.clear();
    } else {
        bytes = outgoing.takeFirst();
    }
    for (Client *c : clients)
        if (c->socket && c->socket->state() == QAbstractSocket::ConnectedState) {
            c->socket->write(bytes);
            c->socket->flush();
        }
    if (!outgoing.isEmpty()) {
        pumpTimer->start(gap);
        return;
    }
    // Reached when the queue has run empty. The default gap of 5 gives a wait of 40 ms, and the
    // QPointer covers a socket deleted in the meantime.
    for (const QPointer<QTcpSocket> &s : qAsConst(closeWhenSent))
        QTimer::singleShot(gap * 4 + 20, this, [s] {
            if (s)
                s->disconnectFromHost();
        });
    closeWhenSent.clear();
}
