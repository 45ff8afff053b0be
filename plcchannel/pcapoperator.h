#pragma once

#include "ostrel_plcchannel_export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QThread>

#include <array>
#include <memory>

class PCapOperatorPrivate;

// The packet capture relay: the TAP interface takes over the panel's MAC and
// address, the frames the PC sends out on it are captured on a thread of
// their own and emitted as "PCP#" + frame + "END#", and frames from the panel
// are injected. One instance per process; the backend program selects its
// variant (no message box, a short cycle, routes and the "message" signal)
// before the first instance() call.
class OSTREL_PLCCHANNEL_EXPORT PCapOperator : public QThread
{
    Q_OBJECT
public:
    enum Variant { MainProgram, Backend };
    static void setVariant(Variant variant);
    static Variant variant();
    static PCapOperator *instance();
    ~PCapOperator() override;

    // 1 a device was chosen, -1 no capture device list, -2 no TAP interface.
    int initPcap();
    // 1 the capture is open, -1 opening failed.
    int pcapLink();
    // true: waits for a previous run to end, reopens and starts the thread.
    void setBRun(bool run);
    bool getBRun() const;
    void sendPacket(const unsigned char *data, int length);
    void relayFrame(const unsigned char *frame, int length);

    static bool isTapAdapterInstalled();
    static bool isWin10PcapBound();

    // Backend variant.
    bool getRoutesAdded() const;
    // The routes the last re-addressing added (ip destinations), in order.
    QStringList addedRoutes() const;
    bool deleteRoutes();
    // Whether the last regedit re-addressed the adapter (and, for the
    // backend, added every route); the backend's "3" comes only then.
    bool lastRegeditSucceeded() const;
    // Runs a program with an argument list; the log text of its outcome.
    static QString executeCmd(const QString &program, const QStringList &arguments);

    QString deviceName() const;
    QString hostAddress() const;
    QString broadcastAddress() const;
    std::array<quint8, 6> panelMac() const;
    QString filterText() const;
    // Internet checksum with the bytes of the result swapped; -1 for no bytes.
    static int checksum(const unsigned char *data, int length);

signals:
    void sendRcv(const QByteArray &message);
    void message(const QString &text);

public slots:
    void regedit(const QString &mac, const QString &ip);

protected:
    void run() override;

private:
    PCapOperator();
    std::unique_ptr<PCapOperatorPrivate> d;
};
