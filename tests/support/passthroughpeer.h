#pragma once

// The panel sides of the PLC pass-through protocol on loopback.
//
//   PassThroughPeer relay(PassThroughPeer::RelayServer);
//   relay.listen(QHostAddress("127.0.0.31"), 8102);
//   // the PC sends "tcp:<sn>:<token>\r\n" -> "ready", then "HMI_Ready";
//   // "COM#COM1" -> the link information; "startPLC&n#" + n bytes -> the
//   // file reports; "PLC#.." -> the PLC responder's answer as "PLC#..".
//
//   PassThroughPeer slot(PassThroughPeer::TunnelSlot);
//   slot.listen(QHostAddress("127.0.0.32"), 7540);   // behind a tunnel mapping
//   // "PLC#..", "PLC#VL01" + length + bytes (length checked), untagged bytes
//   // and "PCP#..END#" frames, answered by the responders.
//
// Every message received is recorded with its kind: "open", "COM", "PLC",
// "VL01", "raw", "PCP", "file", "custom", "reboot", "close", "disconnect",
// "bad" (a "PLC#VL01" whose length does not match, a bad file header),
// "switch" (a "switch_server_sync#N", with N) and "version" ("check_device_version#").
// Outgoing messages go out one per write, a few ms apart; they can be merged
// into one write, split into pieces, stalled, or the peer can drop.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QTcpServer;
class QTcpSocket;
class QTimer;

class PassThroughPeer : public QObject
{
    Q_OBJECT
public:
    enum Side { RelayServer, TunnelSlot };
    struct Record
    {
        QByteArray kind;
        QByteArray data;
    };
    using PlcResponder = std::function<QByteArray(const QByteArray &)>;
    using FrameResponder = std::function<QList<QByteArray>(const QByteArray &)>;

    explicit PassThroughPeer(Side side, QObject *parent = nullptr);
    ~PassThroughPeer() override;

    bool listen(const QHostAddress &address, quint16 port = 0);
    quint16 port() const;
    void close();
    void dropClients();
    int clientCount() const;
    int connectionCount() const { return accepted; }

    // Relay script. An empty ready reply never answers the opening line.
    void setReadyReply(const QByteArray &reply) { readyReply = reply; }
    void setSendHmiReady(bool on) { hmiReady = on; }
    // Answer to "COM#<lower port>"; for "COM#PCAP#.." the capture replies.
    void setLinkInfo(const QByteArray &info) { linkInfo = info; }
    void setCaptureReplies(const QList<QByteArray> &replies) { captureReplies = replies; }
    // Sent one by one once a whole file has arrived.
    void setFileReports(const QList<QByteArray> &reports) { fileReports = reports; }
    // Vanishes after this many file bytes (0: never).
    void setDropAfterFileBytes(qint64 bytes) { dropAfterFile = bytes; }

    // PLC bytes in (tagged or not) -> answer bytes (none: no answer).
    void setPlcResponder(PlcResponder responder) { plcResponder = std::move(responder); }
    // Tunnel answers without the "PLC#" tag ("QX" panels); untagged bytes in
    // are always answered untagged on the tunnel.
    void setUntaggedAnswers(bool on) { untaggedAnswers = on; }
    void setFrameResponder(FrameResponder responder) { frameResponder = std::move(responder); }

    // The server switch: after this many "switch_server_sync#N" the reply
    // goes out (empty: none), and with closeAfterSwitch the peer then closes.
    void setSwitchReply(const QByteArray &reply, int afterRequests = 2, bool closeAfter = true)
    {
        switchReply = reply;
        switchAfter = afterRequests;
        closeAfterSwitch = closeAfter;
    }
    // The answer to "check_device_version#" (empty: none).
    void setVersionReply(const QByteArray &reply) { versionReply = reply; }

    // Faults.
    void setMerge(bool on) { merge = on; }
    void setSplit(int bytes) { split = bytes; }
    void setStall(bool on);
    void setGap(int msec) { gap = msec; }

    // A message to every client, after the ones queued before it.
    void send(const QByteArray &message);

    QList<Record> records() const { return log; }
    QList<QByteArray> recordsOf(const QByteArray &kind) const;
    QByteArray lastFile() const { return file; }
    QByteArray received() const { return raw; }
    void clearRecords();

signals:
    void recorded(const QByteArray &kind);

private:
    struct Client;
    void onConnection();
    void onReadyRead(QTcpSocket *socket);
    void parse(Client &c);
    void record(const QByteArray &kind, const QByteArray &data);
    void answerPlc(const QByteArray &bytes, bool untaggedIn);
    void pump();

    Side side;
    QTcpServer *server = nullptr;
    QList<Client *> clients;
    int accepted = 0;
    QByteArray readyReply = "ready";
    bool hmiReady = true;
    QByteArray linkInfo = "COM#Maker#FX3U-32MT#7#1#0#0";
    QList<QByteArray> captureReplies;
    QList<QByteArray> fileReports;
    qint64 dropAfterFile = 0;
    PlcResponder plcResponder;
    FrameResponder frameResponder;
    bool untaggedAnswers = false;
    bool merge = false;
    int split = 0;
    bool stalled = false;
    int gap = 5;
    QByteArray switchReply = "switch_server_rcvd#";
    int switchAfter = 2;
    bool closeAfterSwitch = true;
    int switchCount = 0;
    QByteArray versionReply = "check_device_version#V1.0";
    QList<QByteArray> outgoing;
    QTimer *pumpTimer = nullptr;
    // Closed a moment after the last queued piece has gone out.
    QList<QPointer<QTcpSocket>> closeWhenSent;
    QList<Record> log;
    QByteArray file;
    QByteArray raw;
};
