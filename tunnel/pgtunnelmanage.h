#pragma once

#include "ostrel_tunnel_export.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>

// Tunnel slots for live values: slot n (0 to 31) maps "127.0.0.1:<7600+n>" to
// the panel's variable service "127.0.0.1:7600" on one device. The 33rd device
// evicts the oldest.
class OSTREL_TUNNEL_EXPORT PGTunnelManage : public QObject
{
    Q_OBJECT
public:
    explicit PGTunnelManage(QObject *parent = nullptr);
    ~PGTunnelManage() override;

    static PGTunnelManage *instance();

    // 0 when the device's mapping was confirmed or created, -1 when none could be made.
    int setTunnel(const QString &sn);
    // The device's slot, or -1 when it has no working one.
    int getSNPort(const QString &sn);
    int removeTunnel(const QString &sn);
    // Releases the local mappings of all 32 slots and forgets every device.
    void removeAllTunnels();
    void rememberSn(const QString &sn);

    static QString localAddress(int slot);

private:
    QMutex mutex;
    QMap<QString, int> slotBySn;
    QStringList snOrder;
};

// Creates one device's variable mapping off the GUI thread.
class OSTREL_TUNNEL_EXPORT monitorTunnelThread : public QThread
{
    Q_OBJECT
public:
    explicit monitorTunnelThread(const QString &sn, QObject *parent = nullptr);

    void requestStop();
    void requestCreate();

signals:
    void monitorVarsTunnelIsOK(int tunnelNum);

protected:
    void run() override;

private:
    void CreatTunnel();

    QString sn;
    QMutex mutex;
    bool stopRequested = false;
    bool createRequested = true;
};
