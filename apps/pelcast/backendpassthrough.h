#pragma once

#include "plcchannel/passthroughcodec.h"
#include "plcchannel/plcdownloadpassthrough.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>

class QSerialPort;
class QTcpSocket;
class QTimer;

namespace Pelcast {

// The backend's pass-through: the tunnel connection "127.0.0.1:7540" alone.
// Serial mode forwards what the programming tool writes to COM30 in
// "PLC#VL01" frames and hands the data behind every "PLC#" back; capture mode
// carries the TAP interface's frames as "PCP#..END#". A dropped connection is
// made again after a pause unless the user closed the channel.
class PLCDownloadPassThrough : public QObject
{
    Q_OBJECT
public:
    using State = ::PLCDownloadPassThrough::State;

    // The waits in milliseconds; tests shorten them.
    struct Waits
    {
        int connect = 20000;     // for the panel's answer once connected
        int tunnelStart = 2000;  // when the tunnel client does not run yet
        int serialOpen = 2000;   // retrying the serial port
        int reconnect = 10000;   // before connecting again
    };

    explicit PLCDownloadPassThrough(QObject *parent = nullptr);
    ~PLCDownloadPassThrough() override;

    void setWaits(const Waits &waits) { w = waits; }
    Waits waits() const { return w; }

    void setSn(const QString &sn) { _sn = sn; }
    QString sn() const { return _sn; }
    State state() const { return _state; }
    void setState(State state);
    void setPcapName(const QString &name);
    QString pcapName() const { return m_strPcapDevice; }
    void setComName(const QString &name);
    QString comName() const { return _lowerPort; }
    void setUserClose(bool on) { _bUserClose = on; }
    bool isSerialMode() const { return _bSerialMode; }
    QString pcPortName() const { return _pcPortName; }

    bool connectDevice();
    void disconnectDevice();
    void startConnectTimer();

    // A pause that processes no events.
    static void pause(int msec);

signals:
    void message(const QString &text);
    void stateChanged(Pelcast::PLCDownloadPassThrough::State state);
    void closeChannal();
    void sendDatatoPcap(unsigned char *data, int length);
    void sendPcpMacIpAddr(const QString &mac, const QString &ip);

public slots:
    void dealTunnelSocketError(QAbstractSocket::SocketError socketError);
    void pcapSockeTunnelWrite(const QByteArray &message);
    void serialToSocket();

private:
    void ensureSocket();
    bool ensureSerialPort(bool open);
    void onSocketConnected();
    void readSocketTunnel();
    void onTunnelDisconnected();
    void onConnectTimeout();
    void writeSerial(const QByteArray &bytes);
    void dropSocket(QTcpSocket *socket);

    Waits w;
    QTcpSocket *_socketTunnel = nullptr;
    QSerialPort *_serialPort = nullptr;
    State _state = State::Idle;
    QString _sn;
    QTimer *_connectTimer = nullptr;
    PassThroughCodec::FrameAssembler _pcapBuffer;
    PassThroughCodec::TunnelPlcReader plcReader;
    QString m_strPcapDevice;
    QString _lowerPort;
    bool _bSerialMode = false;
    QString _pcPortName = QStringLiteral("COM30");
    QString _innerPortName = QStringLiteral("COM31");
    bool _bUserClose = false;
    bool reconnecting = false;
};

// A pause of msec that processes events, at most 100 ms at a time.
void responsivePause(int msec);

} // namespace Pelcast
