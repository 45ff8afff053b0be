#pragma once

// A panel's variable service on loopback, for tests and benchmarks.
//
//   PanelVariablePeer panel;
//   panel.listen(QHostAddress("127.0.0.10"), 7600);
//   panel.setSn("SN1");
//   panel.setVariable(3, 0, "12", 0);      // id, data type, value, page
//   ... the PC connects and sends {"action":"SetPage",...,"page":0,...}
//   // -> the peer pushes {"data":[{"dataType":0,"value":"12","varId":3}],"sn":"SN1"}
//
// The PC's messages are compact JSON objects back to back. "SetPage" makes
// the peer push the values of that page; "setvalue" stores the value and
// reports it back; "getupwd" is answered with {"status":...} when a status
// text is set, else with {"userpwd":{"1":...,"8":...}}. Every received object
// is recorded. With setKeepWrites(true) a written variable keeps the written
// value through later setVariable calls (the panel's own changes). Outgoing messages can be cut into chunks of a given size (each
// chunk its own write, a few milliseconds apart) or merged into one write.

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

class QTcpServer;
class QTcpSocket;
class QTimer;

class PanelVariablePeer : public QObject
{
    Q_OBJECT
public:
    struct Variable
    {
        int dataType = 0;
        QString value;
        int page = 0;
    };

    explicit PanelVariablePeer(QObject *parent = nullptr);
    ~PanelVariablePeer() override;

    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const;
    // Stops listening and closes every connection.
    void close();
    // Closes the connections but keeps listening.
    void dropClients();
    int clientCount() const;

    // The serial number in the values messages.
    void setSn(const QString &sn);
    QString sn() const;
    void setVariable(int id, int dataType, const QString &value, int page = 0);
    QString value(int id) const;
    void setUserPasswords(const QStringList &passwords);
    // Non-empty: "getupwd" is answered with this status instead of the passwords.
    void setUserPwdStatus(const QString &status);
    // Whether "setvalue" is reported back as a values message (on by default).
    void setEchoWrites(bool on);
    // On: a variable the PC wrote keeps the written value until the PC writes
    // it again; setVariable then changes only its data type and page, as a
    // panel's own changes leave what an operator set. Off by default.
    void setKeepWrites(bool on);

    // 0: each message goes out whole.
    void setChunkSize(int bytes);
    // Messages queued in one event-loop turn go out as one write.
    void setMergeMessages(bool on);
    void setChunkDelay(int msec);

    // To every connected PC.
    void sendMessage(const QJsonObject &message);
    void sendRaw(const QByteArray &bytes);
    // A values message of these ids (all when empty).
    void pushValues(const QList<int> &ids = QList<int>());
    static QJsonObject valuesMessage(const QString &sn, const QMap<int, Variable> &variables);

    QList<QJsonObject> received() const;
    QList<QJsonObject> receivedActions(const QString &action) const;
    void clearReceived();
    // True once nothing is waiting to be written.
    bool idle() const;

signals:
    void clientConnected();
    void messageReceived(const QJsonObject &message);

private:
    struct Client
    {
        QPointer<QTcpSocket> socket;
        QByteArray in;
        QList<QByteArray> pending; // writes to go out, in order
        bool frontStarted = false; // the first pending write is partly sent
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const QJsonObject &message);
    void queue(QTcpSocket *socket, const QByteArray &bytes);
    void scheduleFlush();
    void flushOut();
    Client *clientOf(QTcpSocket *socket);

    QTcpServer *m_server;
    QList<Client> m_clients;
    QString m_sn;
    QMap<int, Variable> m_variables;
    QStringList m_passwords;
    QString m_status;
    bool m_echoWrites = true;
    bool m_keepWrites = false;
    QSet<int> m_written; // ids the PC wrote while writes are kept
    int m_chunkSize = 0;
    bool m_merge = false;
    int m_chunkDelay = 2;
    QList<QJsonObject> m_received;
    QTimer *m_flushTimer;
};
