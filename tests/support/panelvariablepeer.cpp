/*
 * Plays the panel's end of a JSON variable service over TCP. Bytes from a client gather in its own
 * buffer until whole JSON objects can be cut off; each valid object is recorded, handled and then
 * announced by a signal. Replies and pushes join a per-client list of pending writes, which one
 * shared single-shot timer drains. The variables, passwords and switches belong to the peer, so a
 * value written by one client is seen by the others. Input and output both depend on a running
 * event loop.
 */
#include "panelvariablepeer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

PanelVariablePeer::PanelVariablePeer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_flushTimer(new QTimer(this))
{
    // Single shot, because flushOut decides after each pass whether another one is needed.
    m_flushTimer->setSingleShot(true);
    connect(m_flushTimer, &QTimer::timeout, this, &PanelVariablePeer::flushOut);
    connect(m_server, &QTcpServer::newConnection, this, &PanelVariablePeer::onNewConnection);
    // Eight empty entries give a "getupwd" reply the keys "1" to "8" before setUserPasswords is
    // called.
    for (int i = 1; i <= 8; ++i)
        m_passwords.append(QString());
}

PanelVariablePeer::~PanelVariablePeer()
{
    close();
}

bool PanelVariablePeer::listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

quint16 PanelVariablePeer::port() const
{
    return m_server->serverPort();
}

void PanelVariablePeer::close()
{
    m_server->close();
    dropClients();
}

void PanelVariablePeer::dropClients()
{
    // The loop runs over a copy, with m_clients already empty, so code reached from a socket call
    // finds no half-dropped client.
    const QList<Client> clients = m_clients;
    m_clients.clear();
    for (const Client &c : clients) {
        if (c.socket) {
            // Must come before abort(), which emits disconnected() on a connected socket and would
            // otherwise enter the handler set up in onNewConnection.
            c.socket->disconnect(this);
            c.socket->abort();
            c.socket->deleteLater();
        }
    }
}

int PanelVariablePeer::clientCount() const
{
    int n = 0;
    // A socket that is still closing stays in the list until its disconnected() signal, so the
    // state is tested as well.
    for (const Client &c : m_clients)
        if (c.socket && c.socket->state() == QAbstractSocket::ConnectedState)
            ++n;
    return n;
}

void PanelVariablePeer::setSn(const QString &sn) { m_sn = sn; }
QString PanelVariablePeer::sn() const { return m_sn; }

void PanelVariablePeer::setVariable(int id, int dataType, const QString &value, int page)
{
    // After a kept write of "15" to id 3, setVariable(3, 1, "12", 2) changes the data type to 1
    // and the page to 2 but leaves "15".
    if (m_keepWrites && m_written.contains(id)) {
        auto it = m_variables.find(id);
        if (it != m_variables.end()) {
            it->dataType = dataType;
            it->page = page;
            return;
        }
    }
    Variable v;
    v.dataType = dataType;
    v.value = value;
    v.page = page;
    m_variables.insert(id, v);
}

QString PanelVariablePeer::value(int id) const
{
    // An unknown id yields a default Variable and so an empty string.
    return m_variables.value(id).value;
}

void PanelVariablePeer::setUserPasswords(const QStringList &passwords) { m_passwords = passwords; }
void PanelVariablePeer::setUserPwdStatus(const QString &status) { m_status = status; }
void PanelVariablePeer::setEchoWrites(bool on) { m_echoWrites = on; }
void PanelVariablePeer::setKeepWrites(bool on)
{
    m_keepWrites = on;
    // Forgets which ids were written but leaves their values; switching on again starts with no id
    // protected.
    if (!on)
        m_written.clear();
}
void PanelVariablePeer::setChunkSize(int bytes) { m_chunkSize = bytes; }
void PanelVariablePeer::setMergeMessages(bool on) { m_merge = on; }
void PanelVariablePeer::setChunkDelay(int msec) { m_chunkDelay = msec; }

QList<QJsonObject> PanelVariablePeer::received() const { return m_received; }
void PanelVariablePeer::clearReceived() { m_received.clear(); }

QList<QJsonObject> PanelVariablePeer::receivedActions(const QString &action) const
{
    QList<QJsonObject> list;
    for (const QJsonObject &o : m_received)
        if (o.value(QStringLiteral("action")).toString() == action)
            list.append(o);
    return list;
}

bool PanelVariablePeer::idle() const
{
    // Bytes can wait in two places, the pending list here and the socket's own write buffer, and
    // both must be empty.
    for (const Client &c : m_clients)
        if (!c.pending.isEmpty() || (c.socket && c.socket->bytesToWrite() > 0))
            return false;
    return true;
}

PanelVariablePeer::Client *PanelVariablePeer::clientOf(QTcpSocket *socket)
{
    // The result points into m_clients, so it must not be used after a client has been added or
    // removed.
    for (Client &c : m_clients)
        if (c.socket == socket)
            return &c;
    return nullptr;
}

void PanelVariablePeer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        Client c;
        c.socket = socket;
        m_clients.append(c);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            for (int i = 0; i < m_clients.size(); ++i)
                if (m_clients[i].socket == socket)
                    m_clients.removeAt(i--);
            socket->deleteLater();
        });
        // Sent after the client is in the list, so a slot can already send to it.
        emit clientConnected();
    }
}

void PanelVariablePeer::onReadyRead(QTcpSocket *socket)
{
    Client *c = clientOf(socket);
    if (!c)
        return;
    c->in.append(socket->readAll());
    // Split complete objects off the front by brace depth outside strings.
    QList<QByteArray> messages;
    // The scan starts from zero on each call, since an unfinished object is kept from its opening
    // brace. With x{"a":"}"}{"b" the x is skipped, the nine bytes from index 1 form a message,
    // consumed becomes 10 and {"b" waits for more.
    int depth = 0, start = -1, consumed = 0;
    bool inString = false, escaped = false;
    for (int i = 0; i < c->in.size(); ++i) {
        const char ch = c->in.at(i);
        if (start < 0) {
            if (ch == '{') {
                start = i;
                depth = 1;
            } else {
                consumed = i + 1;
            }
            continue;
        }
        if (inString) {
            if (escaped)
                escaped = false;
            else if (ch == '\\')
                escaped = true;
            else if (ch == '"')
                inString = false;
        } else if (ch == '"') {
            inString = true;
        } else if (ch == '{' || ch == '[') {
            // Braces and brackets share one counter; text that mixes them up is rejected later by
            // the JSON parser.
            ++depth;
        } else if ((ch == '}' || ch == ']') && --depth == 0) {
            messages.append(c->in.mid(start, i + 1 - start));
            start = -1;
            consumed = i + 1;
        }
    }
    // The buffer is trimmed before any message is handled, and c is not used after this: a slot of
    // messageReceived may drop the clients and leave the pointer stale.
    c->in.remove(0, consumed);
    for (const QByteArray &text : messages) {
        const QJsonDocument doc = QJsonDocument::fromJson(text);
        if (!doc.isObject())
            continue;
        // Recorded and handled before the signal, so a slot finds the object in received() and a
        // written value already stored.
        m_received.append(doc.object());
        handle(socket, doc.object());
        emit messageReceived(doc.object());
    }
}

QJsonObject PanelVariablePeer::valuesMessage(const QString &sn, const QMap<int, Variable> &variables)
{
    QJsonArray data;
    // QMap iterates by ascending key, so the records come out sorted by id.
    for (auto it = variables.constBegin(); it != variables.constEnd(); ++it) {
        QJsonObject record;
        record.insert(QStringLiteral("varId"), it.key());
        record.insert(QStringLiteral("dataType"), it.value().dataType);
        record.insert(QStringLiteral("value"), it.value().value);
        data.append(record);
    }
    QJsonObject message;
    message.insert(QStringLiteral("sn"), sn);
    message.insert(QStringLiteral("data"), data);
    return message;
}

void PanelVariablePeer::handle(QTcpSocket *socket, const QJsonObject &message)
{
    const QString action = message.value(QStringLiteral("action")).toString();
    if (action == QLatin1String("SetPage")) {
        // A missing or non-numeric page reads as 0. A page without variables gets no message at
        // all.
        const int page = message.value(QStringLiteral("page")).toInt();
        QMap<int, Variable> shown;
        for (auto it = m_variables.constBegin(); it != m_variables.constEnd(); ++it)
            if (it.value().page == page)
                shown.insert(it.key(), it.value());
        if (!shown.isEmpty())
            queue(socket, QJsonDocument(valuesMessage(m_sn, shown)).toJson(QJsonDocument::Compact));
    } else if (action == QLatin1String("setvalue")) {
        const int id = message.value(QStringLiteral("id")).toInt();
        auto it = m_variables.find(id);
        if (it == m_variables.end())
            return;
        // toString() does not convert, so a value sent as a JSON number is stored as an empty
        // string.
        it->value = message.value(QStringLiteral("value")).toString();
        if (m_keepWrites)
            m_written.insert(id);
        // The echo goes to the writing client alone; pushValues reaches the others.
        if (m_echoWrites) {
            QMap<int, Variable> one;
            one.insert(id, it.value());
            queue(socket, QJsonDocument(valuesMessage(m_sn, one)).toJson(QJsonDocument::Compact));
        }
    } else if (action == QLatin1String("getupwd")) {
        QJsonObject reply;
        if (!m_status.isEmpty()) {
            reply.insert(QStringLiteral("status"), m_status);
        } else {
            QJsonObject table;
            // Index 0 becomes key "1". Entries after the eighth are ignored, and a shorter list
            // leaves the higher keys out.
            for (int i = 0; i < m_passwords.size() && i < 8; ++i)
                table.insert(QString::number(i + 1), m_passwords.at(i));
            reply.insert(QStringLiteral("userpwd"), table);
        }
        queue(socket, QJsonDocument(reply).toJson(QJsonDocument::Compact));
    }
}

void PanelVariablePeer::sendMessage(const QJsonObject &message)
{
    sendRaw(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void PanelVariablePeer::sendRaw(const QByteArray &bytes)
{
    for (const Client &c : qAsConst(m_clients))
        if (c.socket)
            queue(c.socket, bytes);
}

void PanelVariablePeer::pushValues(const QList<int> &ids)
{
    // Unknown ids are skipped. When none match, a message with an empty data array still goes out,
    // unlike for "SetPage".
    QMap<int, Variable> chosen;
    for (auto it = m_variables.constBegin(); it != m_variables.constEnd(); ++it)
        if (ids.isEmpty() || ids.contains(it.key()))
            chosen.insert(it.key(), it.value());
    sendMessage(valuesMessage(m_sn, chosen));
}

void PanelVariablePeer::queue(QTcpSocket *socket, const QByteArray &bytes)
{
    Client *c = clientOf(socket);
    if (!c)
        return;
    // A merged message joins the last waiting write, unless that is the front one and partly sent.
    // With 6 of 10 bytes left in front, the next message opens a second entry and the one after is
    // added to that.
    if (m_merge && !c->pending.isEmpty() && (c->pending.size() > 1 || !c->frontStarted))
        c->pending.last().append(bytes);
    else
        c->pending.append(bytes);
    scheduleFlush();
}

void PanelVariablePeer::scheduleFlush()
{
    // A running timer is left alone, so a message queued between two chunks does not shorten the
    // chunk delay.
    if (!m_flushTimer->isActive())
        m_flushTimer->start(0);
}

void PanelVariablePeer::flushOut()
{
    bool more = false;
    for (Client &c : m_clients) {
        if (!c.socket || c.pending.isEmpty())
            continue;
        QByteArray &front = c.pending.first();
        // One write per client and pass: with a chunk size of 4, ten bytes leave as 4, 4 and 2,
        // the last through the else branch because it fits.
        if (m_chunkSize > 0 && front.size() > m_chunkSize) {
            c.socket->write(front.left(m_chunkSize));
            front.remove(0, m_chunkSize);
            c.frontStarted = true;
        } else {
            c.socket->write(front);
            c.pending.removeFirst();
            c.frontStarted = false;
        }
        // Hands the bytes to the system now, so that they do not wait in Qt's buffer and join the
        // next chunk.
        c.socket->flush();
        more = more || !c.pending.isEmpty();
    }
    if (more)
        m_flushTimer->start(m_chunkDelay);
}
