/*
 * Accepts connections and records what each one sends, without ever answering. A connection's
 * index is its place in m_received, which only grows, so indexes stay valid after a connection
 * ends. m_sockets holds just the connections not yet closed.
 */
#include "tests/support/lanpanelpeer.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

LanPanelPeer::LanPanelPeer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &LanPanelPeer::onConnection);
}

LanPanelPeer::~LanPanelPeer()
{
    // Drops the sockets while the members their handlers use still exist.
    close();
}

bool LanPanelPeer::listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

QHostAddress LanPanelPeer::address() const
{
    return m_server->serverAddress();
}

quint16 LanPanelPeer::port() const
{
    return m_server->serverPort();
}

void LanPanelPeer::close()
{
    m_server->close();
    const QList<QTcpSocket *> sockets = m_sockets;
    m_sockets.clear();
    for (QTcpSocket *socket : sockets) {
        // abort() can emit disconnected; unhooking first keeps that handler from running during
        // the loop.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

int LanPanelPeer::openCount() const
{
    int n = 0;
    for (QTcpSocket *socket : m_sockets)
        n += socket->state() == QAbstractSocket::ConnectedState;
    return n;
}

void LanPanelPeer::onConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Taken before the append, so the first connection gets 0.
        const int index = m_received.size();
        m_received.append(QByteArray());
        m_sockets.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, index] {
            m_received[index] += socket->readAll();
            emit bytesReceived(index);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_sockets.removeAll(socket);
            socket->deleteLater();
        });
        emit connected(index);
    }
}
