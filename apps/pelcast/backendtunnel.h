#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class VNCTunnelConnect;

namespace Pelcast {

// The backend's tunnel client: the mapping, status and serial-number
// operations of the shared tunnel class, its own accessor (the first call
// starts the client), the pass-through mapping, a restart, and the start of an
// installed VNC viewer.
class VNCTunnelConnect : public QObject
{
    Q_OBJECT
public:
    explicit VNCTunnelConnect(QObject *parent = nullptr);
    ~VNCTunnelConnect() override;

    // The process's one instance; the first call starts the tunnel client.
    static VNCTunnelConnect *getInstance();

    void setSn(const QString &sn);
    QString sn() const;
    int StarTunnel();
    int StopTunnel();
    int StatusGet();
    int ConnectAdd(const QString &sn, const QString &panelAddress, const QString &localAddress);
    int ConnectRemove(const QString &sn, const QString &panelAddress, const QString &localAddress);
    int ConnectDelPassThrough();
    // Maps local "127.0.0.1:7540" to the panel's "127.0.0.1:7540"; the argument is not read.
    int ConnectAddHmi(int unused);
    void PeerInfoGet(const QString &sn);

    // Stops the client, waits 3 s and starts it again. While `responsive`
    // answers true, events are processed (at most 100 ms at a time).
    void restartTunnel(const std::function<bool()> &responsive);
    // How long restartTunnel waits; tests shorten it.
    void setRestartPause(int msec) { restartPause = msec; }

    QString vncAddress() const { return address; }
    void startVNC(const QString &unused);
    void openVncViewer();
    bool findVncViewer(QString &path);
    void startVncViewer(const QString &path);
    void promptVncViewerInstall();

    // The viewer's program names, with the platform's suffix.
    static QStringList viewerNames();
    // Roots the drive scan walks; QDir::drives() unless set.
    static void setDriveRoots(const QStringList &roots);
    static QStringList driveRoots();

private:
    std::unique_ptr<::VNCTunnelConnect> kit;
    QString address = QStringLiteral("127.0.0.1:7530");
    int restartPause = 3000;
};

} // namespace Pelcast
