#pragma once

#include "ostrel_tunnel_export.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

// Owner of the process's tunnel client: starts and stops it under this PC's
// client identifier, makes and removes the fixed mappings of the remote view
// and the PLC pass-through for the current device, and runs the VNC viewer.
class OSTREL_TUNNEL_EXPORT VNCTunnelConnect : public QObject
{
    Q_OBJECT
public:
    explicit VNCTunnelConnect(QObject *parent = nullptr);
    ~VNCTunnelConnect() override;

    static VNCTunnelConnect *getInstance();

    void setSn(const QString &sn);
    QString getSn() const;

    int StarTunnel();
    int StatusGet();
    void StopTunnel();

    int ConnectAdd();
    int ConnectAddAddress(const QString &sn, const QString &panelAddress, const QString &localAddress);
    int ConnectAddHmi(int mode);
    int ConnectAddHmi(const QString &panelAddress, int port, const QString &localAddress);
    int ConnectDel();
    int ConnectDelLocal(const QString &localAddress);
    int ConnectDelHmi();
    int ConnectDelHmi(const QString &localAddress);
    int ConnectRemove();
    int ConnectRemoveAddress(const QString &sn, const QString &panelAddress, const QString &localAddress);
    QByteArray QueryLocalMapping(const QString &localAddress);
    int ConnectAt(int index, char *record);
    QByteArray QueryPeer();

    // Replaces the text between "(DevID){" and the next "}" by `devId`.
    static void setDevID(QByteArray &sysInfo, const QString &devId);
    static QString makeClientId();

    // Starts the VNC viewer on `address` ("host:port"), run in the program
    // folder's "vnc" when it exists. The program is the setting
    // "vncViewerProgram" with `address` as its one argument; for the default,
    // "vnc/vnc.exe" in the program folder, and where that is missing TigerVNC's
    // "vncviewer" from the path with "host::port". Without a viewer nothing
    // starts, the mappings are removed and the result is false.
    bool startVNC(const QString &address);
    // The viewers startVNC looks for, in order, as a message names them.
    static QStringList viewerPrograms();

    QProcess *viewer() const { return viewerProcess; }
    // Ends the viewer this object started, if any, without its end handler:
    // the mappings stay. No other process is touched.
    void endViewer();

private:
    void viewerEnded(QProcess *process);

    int hmiPort = 0;
    QString currentSn;
    QPointer<QProcess> viewerProcess;
};
