#pragma once

#include "ostrel_devices_export.h"

#include "cloud/clientrequestoperator.h"
#include "core/variableinfo.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

class MemoryBlockVariable;
class VariableMonitorPrivate;

// Where the panel-user answers of a panel go: the device's screens (its
// device object, user table and view). Installed by whoever owns them.
class OSTREL_DEVICES_EXPORT PanelUserSink
{
public:
    enum Outcome {
        NoDevice = 0,      // no device object for the serial number: ignored
        NoUserManager = 1, // the device object has no user table: logged
        NoView = 2,        // applied, but the device shows no view: the user is told
        Applied = 3
    };

    virtual ~PanelUserSink();
    // The passwords of panel users 1 to 8, in order.
    virtual Outcome passwordsReceived(const QString &sn, const QStringList &passwords) = 0;
    // The panel's "status" answer to "getupwd".
    virtual Outcome statusReceived(const QString &sn, const QString &status) = 0;
};

// Live values of one device: one socket to the panel's variable service
// (through the device's tunnel slot, or straight to a LAN panel at port 7600),
// the "SetPage" turns, and the values the panel pushes, applied to the
// device's variables. While no socket is up and the panel never answered, a
// turn asks the cloud instead.
//
// Panel messages are compact JSON objects back to back; each complete object
// is handled by its top-level keys: "userpwd" (panel user passwords),
// "status" (the answer to "getupwd"), "data" (values).
class OSTREL_DEVICES_EXPORT VariableMonitor : public ClientRequestOperator
{
    Q_OBJECT

public:
    static constexpr int MAX_TUNNELS = 32;
    // Bytes of an incomplete message kept at most; beyond it they are dropped.
    static constexpr int MaxReceiveBuffer = 1024 * 1024;
    static constexpr quint16 PanelPort = 7600;

    VariableMonitor(const QString &sn, QObject *parent = nullptr);
    ~VariableMonitor() override;

    QString sn() const;
    void setSn(const QString &sn);
    void setVariables(const QMap<int, MemoryBlockVariable *> &variables);
    QMap<int, MemoryBlockVariable *> variables() const;
    void setPage(int page);
    int page() const;

    bool ensureLocalNetSocket();
    // 0 when the bytes went to the connected socket, -1 when there is none.
    int tunnelWrite(const QByteArray &bytes);
    bool isCloudFallback() const;
    // True while the socket to the panel is connected.
    bool isSocketConnected() const;
    // The slot the socket goes through: 0 to 31, 0 for a LAN panel, 999 without one.
    int tunnelEnum() const;
    // A serial number holding "." is a LAN panel's address.
    static bool isLanAddress(const QString &sn);

    // Handles bytes as they came from the panel's variable service; the
    // socket's reads end here.
    void receiveData(const QByteArray &bytes);

    // Where panel-user answers go; not owned. Null: they are ignored.
    static void setPanelUserSink(PanelUserSink *sink);
    static PanelUserSink *panelUserSink();

    using ClientRequestOperator::successAct;

signals:
    void variableChanged(const VariableInfo &variable);

public slots:
    ClientRequest *createRequest() override;
    void successAct(const QJsonObject &data) override;
    void readSocketTunnel();
    void dealTunnelSocketError(QAbstractSocket::SocketError error);
    bool ensureSocket(int tunnelNum);
    bool ensureSocket();

private:
    VariableMonitorPrivate *d_func() const;
    void lookUpSlot();
    void connectSocket(const QString &host, quint16 port);
    void sendSetPage();
    void handleMessage(const QByteArray &text);
    struct ValueRecord;
    void applyValues(const QJsonObject &object, bool cloudForm);
    void applyRecords(const QString &sn, const QVector<ValueRecord> &records, bool cloudForm);
    void applyPasswords(const QJsonObject &object);
    void applyStatus(const QJsonObject &object);
    void reportNoView();
    void resetReceive();
    // Removes the local mapping of this monitor's own tunnel slot; a LAN
    // panel has none, and a slot now serving another device is left alone.
    void releaseOwnSlot(const char *where);
};
