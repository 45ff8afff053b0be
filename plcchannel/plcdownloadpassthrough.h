#pragma once

#include "ostrel_plcchannel_export.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class PLCDownloadPassThroughPrivate;

// The main program's PLC download channel: relays what a PLC programming
// tool writes to a virtual serial port (or, in capture mode, the frames of
// the TAP interface) to the panel, over the relay connection and, in
// pass-through mode, over the tunnel connection "127.0.0.1:7540". A driver
// plug-in recognises the tool's frames, tests the PLC and marks the frames
// of a download, which is collected in "PlCDownLoad.dat" and sent whole.
//
// The relay server is the settings "plcRelayHost" and "plcRelayPort" (8102).
class OSTREL_PLCCHANNEL_EXPORT PLCDownloadPassThrough : public QObject
{
    Q_OBJECT
public:
    enum State { ConnectingNetwork = 1, ConnectingDevice, ChannelCreated, Disconnecting, Idle, HmiReady };
    Q_ENUM(State)

    // The channel's waits in milliseconds; tests shorten them.
    struct Waits
    {
        int connect = 20000;       // for the panel's answer to the opening line
        int tunnelStart = 2000;    // after starting the tunnel client
        int afterResult = 5000;    // before closing the progress dialog
        int serialOpen = 80;       // retrying the serial port
        int serialIdle = 1000;     // serial activity flag
        int publish = 500;         // timed test publishing
        int tunnelReopen = 1000;   // before reopening a failed tunnel connection
        int heldTag = 100;         // a tag start at a read's end waits this long for its rest
    };

    PLCDownloadPassThrough(const QString &sn, const QString &token, QObject *parent = nullptr);
    ~PLCDownloadPassThrough() override;

    void setWaits(const Waits &waits);
    Waits waits() const;
    // Where "PlCDownLoad.dat", "device.bin" and "PlcDrivers/" are; the
    // program's folder unless set.
    static void setProgramFolder(const QString &folder);
    static QString programFolder();

    void setSn(const QString &sn);
    bool connectDevice();
    void disconnectDevice();
    void reqVLLinkInfomation();
    bool ensureSerialPort(bool open);
    void ensureSocket();
    void ensureSocket(const QString &plcAddress, int port, const QString &localAddress, int unused);

    // Driver plug-in and PLC test.
    void setPlcType(const QString &model);
    QList<QByteArray> getPlcInfoReq();
    QList<QByteArray> RecvDataDownload(QByteArray &chunk);
    QString plcDriverName() const;
    bool isPlcTesting() const;
    // Ends a running PLC test: publishing stops and the test flag clears.
    void stopPlcTest();

    // Sends a user-chosen file: -1 not allowed, -3 header not written, -4 the
    // file cannot be read (nothing sent), 0 sent.
    int sendTesmiraFile(const QString &path);

    QString sn() const;
    QString token() const;
    void setToken(const QString &token);
    QString pcPortName() const;
    void setPcPortName(const QString &name);
    QString innerPortName() const;
    void setInnerPortName(const QString &name);
    QString lowerPort() const;
    void setLowerPort(const QString &port);
    qint32 baudRate() const;
    void setBaudRate(const qint32 &rate);
    State state() const;
    void setState(State state);
    bool isFileSent() const;
    void setFileSent(bool sent);
    bool getBDownLoadCheck() const;
    void setBDownLoadCheck(bool on);
    bool getBTunnelCheck() const;
    void setBTunnelCheck(bool on);
    void setLowerPortNumber(int number);
    QString plcAddress() const;
    void setCustomFileAllowed(bool allowed);
    int station() const;
    void setStation(int station);
    int channelKind() const;
    void setChannelKind(int kind);
    bool isSerialActive() const;
    bool isHighVersion() const;

signals:
    void error(const QString &text);
    void stateChanged(PLCDownloadPassThrough::State state);
    void comInfo(const QString &info);
    void setPLCTestButton(int result);
    void closeChannal();
    void sendDatatoPcap(unsigned char *data, int length);
    void sendPcpMacIpAddr(const QString &mac, const QString &ip);

public slots:
    void dealTunnelSocketError(QAbstractSocket::SocketError socketError);
    void circlePublish();
    void pcapSockeTunnelWrite(const QByteArray &message);

private:
    friend class PLCDownloadPassThroughPrivate;
    void closeWithError(const QString &text);
    std::unique_ptr<PLCDownloadPassThroughPrivate> d;
};
