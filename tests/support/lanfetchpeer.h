#pragma once

// The project fetch side of a LAN panel's transfer port for tests and
// benchmarks: listens on a loopback address of the test's own at the given
// port (12345 by default), records the 128-byte request of each connection
// and answers it with a reply in one of several manners.
//
//   LanFetchPeer peer;
//   peer.listen(QHostAddress("127.0.0.61"));
//   peer.setReply(zipBytes, LanFetchPeer::SendThenClose);
//   ... NetUploadConfig("127.0.0.61", "12345", folder) ...
//   peer.requests().first()   // the 128 bytes

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;

class LanFetchPeer : public QObject
{
    Q_OBJECT
public:
    enum Manner {
        SendThenClose,    // the reply, then the connection is closed
        SendThenStayOpen, // the reply, then the connection stays open
        Silent,           // nothing at all; the connection stays open
        PauseMidStream,   // half, a pause of pauseMs, then the rest and close
        CloseMidArchive,  // half, then the connection is closed
        Trickle,          // one byte of the reply every trickleMs, over and
                          // over, until the PC goes away
    };

    explicit LanFetchPeer(QObject *parent = nullptr);
    ~LanFetchPeer() override;

    bool listen(const QHostAddress &address, quint16 port = 12345);
    QHostAddress address() const;
    quint16 port() const;

    void setReply(const QByteArray &bytes, Manner manner);
    // Streams this file instead, in blocks, so large replies never sit in memory.
    void setReplyFile(const QString &path, Manner manner);
    void setPauseMs(int ms) { m_pauseMs = ms; }
    void setTrickleMs(int ms) { m_trickleMs = ms; }
    // Bytes sent in Trickle manner so far, over all connections.
    qint64 trickledBytes() const { return m_trickled; }

    // The request bytes of each connection, in order.
    QList<QByteArray> requests() const { return m_requests; }
    int connectionCount() const { return m_connections; }

signals:
    void requestReceived();

private:
    void onConnection();

    QTcpServer *m_server;
    QByteArray m_reply;
    QString m_replyFile;
    Manner m_manner = SendThenClose;
    int m_pauseMs = 2600;
    int m_trickleMs = 1500;
    qint64 m_trickled = 0;
    QList<QByteArray> m_requests;
    int m_connections = 0;
};
