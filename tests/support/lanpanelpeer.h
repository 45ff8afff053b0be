#pragma once

// A LAN panel's transfer port for the device tree tests: listens on a
// loopback address of the test's own at the given port (12345 by default),
// records every connection and the bytes received on it, and keeps each
// connection open until the client closes it or the peer closes them all.
//
//   LanPanelPeer peer;
//   peer.listen(QHostAddress("127.0.0.71"));
//   ... the LAN row's connection test ...
//   peer.connectionCount()     // 1
//   peer.received().first()    // what the first connection sent

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>

class QTcpServer;
class QTcpSocket;

class LanPanelPeer : public QObject
{
    Q_OBJECT
public:
    explicit LanPanelPeer(QObject *parent = nullptr);
    ~LanPanelPeer() override;

    bool listen(const QHostAddress &address, quint16 port = 12345);
    QHostAddress address() const;
    quint16 port() const;
    // Stops listening and closes every open connection.
    void close();

    int connectionCount() const { return m_received.size(); }
    // The bytes received on each connection, in the order they came.
    QList<QByteArray> received() const { return m_received; }
    // Connections still open.
    int openCount() const;

signals:
    void connected(int index);
    void bytesReceived(int index);

private:
    void onConnection();

    QTcpServer *m_server;
    QList<QByteArray> m_received;
    QList<QTcpSocket *> m_sockets;
};
