/*
 * Keeps up to 32 devices reachable on local ports, using TunnelKit's mapping table as the
 * authority. setTunnel() registers the device through rememberSn(), then confirms a mapping the
 * kit already lists or makes one at a free index and notes its slot. getSNPort() asks the kit
 * again before it hands that slot out. monitorTunnelThread makes the same kind of mapping from its
 * own loop and reports the slot by signal, without entering it in the manager's map.
 */
#include "tunnel/pgtunnelmanage.h"

#include "core/appexit.h"
#include "tunnel/vnctunnelconnect.h"
#include "platform/tunnelkit.h"

#include <QDebug>

namespace {

const int BasePort = 7600;
const int SlotCount = 32;
const char *const PanelSide = "127.0.0.1:7600";

QByteArray recordText(const char *record, int offset)
{
    return QByteArray(record + offset);
}

int portOf(const QByteArray &address, bool *ok)
{
    const int colon = address.lastIndexOf(':');
    return (colon < 0 ? address : address.mid(colon + 1)).toInt(ok);
}

// `port` is the local one, turned back into a slot for the address: 7605 - 7600 = 5. Callers take
// 0 as success.
int addVariableMapping(const QString &sn, int port)
{
    char buffer[64] = {};
    return TunnelKit::MappingAdd("", sn.toLocal8Bit().constData(), 0, 0, PanelSide,
                                 PGTunnelManage::localAddress(port - BasePort).toLatin1().constData(), buffer);
}

} // namespace

PGTunnelManage::PGTunnelManage(QObject *parent)
    : QObject(parent)
{
}

PGTunnelManage::~PGTunnelManage() = default;

PGTunnelManage *PGTunnelManage::instance()
{
    static PGTunnelManage *manager = new PGTunnelManage;
    return manager;
}

QString PGTunnelManage::localAddress(int slot)
{
    return QStringLiteral("127.0.0.1:%1").arg(BasePort + slot);
}

// A known device keeps its place, so eviction goes by first arrival, not by last use. A call adds
// at most one name, so dropping one is enough: the 33rd pushes out the first, together with its
// local mapping.
void PGTunnelManage::rememberSn(const QString &sn)
{
    if (!snOrder.contains(sn))
        snOrder.append(sn);
    if (snOrder.size() > SlotCount) {
        const QString oldest = snOrder.takeFirst();
        const auto it = slotBySn.find(oldest);
        if (it != slotBySn.end()) {
            TunnelKit::pgTunnelConnectLocalDelete("", localAddress(it.value()).toLatin1().constData());
            slotBySn.erase(it);
        }
    }
}

int PGTunnelManage::setTunnel(const QString &sn)
{
    qDebug() << " PGTunnelManage::setTunnel" << sn;
    rememberSn(sn);
    QMutexLocker lock(&mutex);
    const QByteArray snBytes = sn.toLocal8Bit();

    // MappingAt() answering 0 means that index i is in use. This pass looks for a mapping the
    // device already has, so that a repeated call reuses its port.
    for (int i = 0; i < SlotCount; ++i) {
        char record[TunnelKit::RecordSize] = {};
        if (TunnelKit::MappingAt(i, record) != 0)
            continue;
        if (recordText(record, TunnelKit::RecordPeerOffset) != snBytes)
            continue;
        bool localOk = false, panelOk = false;
        const QByteArray local = recordText(record, TunnelKit::RecordLocalOffset);
        const int localPort = portOf(local, &localOk);
        const int panelPort = portOf(recordText(record, TunnelKit::RecordPanelOffset), &panelOk);
        // Another mapping of the device (the remote view, say) is no variable
        // slot; keep looking rather than make a second slot.
        if (!localOk || !panelOk || panelPort != BasePort || localPort < BasePort || localPort >= BasePort + SlotCount)
            continue;
        // The slot comes from the local port, not from the index: 7605 is slot 5 even if the kit
        // lists it at index 3.
        const int slot = localPort - BasePort;
        slotBySn.insert(sn, slot);
        if (slot != i)
            qWarning() << "setTunnel port no equ i+7600 :" << localPort << i + BasePort;
        qDebug() << "PGTunnelManage::setTunnel exsit tunnel " << sn << localPort;
        // Being listed is not enough: the local address must also resolve to this device.
        // Otherwise the scan goes on, and a mapping made by the second pass replaces the slot just
        // noted.
        char query[TunnelKit::RecordSize] = {};
        const int found = TunnelKit::LocalMappingQuery(local.constData(), query);
        qDebug() << "PGTunnelManage::setTunnel bqurey === " << found << query;
        if (found == 0 && QByteArray(query) == snBytes)
            return 0;
    }

    // Here a non-zero answer is wanted, as it marks a free index. A refused creation is only
    // logged and the next free index tried; -1 follows when none is left.
    for (int i = 0; i < SlotCount; ++i) {
        char record[TunnelKit::RecordSize] = {};
        if (TunnelKit::MappingAt(i, record) == 0)
            continue;
        qDebug() << "PGTunnelManage::setTunnel addTunnel " << sn << i;
        TunnelKit::pgTunnelConnectLocalDelete("", localAddress(i).toLatin1().constData());
        const int result = addVariableMapping(sn, BasePort + i);
        if (result == 0) {
            qDebug() << "PGTunnelManage::CreatTunnel : monitorVarsTunnelIsOK add success == " << i;
            slotBySn.insert(sn, i);
            return 0;
        }
        qDebug() << "PGTunnelManage::CreatTunnel : monitorVarsTunnelIsOK add iErr == " << result << i;
    }
    return -1;
}

int PGTunnelManage::getSNPort(const QString &sn)
{
    QMutexLocker lock(&mutex);
    if (!snOrder.contains(sn))
        return -1;
    // A remembered device without a noted slot falls back to 0; the record check below then
    // rejects it unless slot 0 carries its serial.
    const int slot = slotBySn.value(sn, 0);
    const QByteArray snBytes = sn.toLocal8Bit();
    char record[TunnelKit::RecordSize] = {};
    if (TunnelKit::MappingAt(slot, record) != 0 || recordText(record, TunnelKit::RecordPeerOffset) != snBytes)
        return -1;
    char query[TunnelKit::RecordSize] = {};
    const int found = TunnelKit::LocalMappingQuery(localAddress(slot).toLatin1().constData(), query);
    qDebug() << "getSNPort bqurey === " << found << query;
    return found == 0 && QByteArray(query) == snBytes ? slot : -1;
}

// Walks all 32 addresses instead of the map, which also reaches mappings that monitorTunnelThread
// made.
void PGTunnelManage::removeAllTunnels()
{
    QMutexLocker lock(&mutex);
    for (int i = 0; i < SlotCount; ++i)
        TunnelKit::pgTunnelConnectLocalDelete("", localAddress(i).toLatin1().constData());
    slotBySn.clear();
    snOrder.clear();
}

int PGTunnelManage::removeTunnel(const QString &sn)
{
    snOrder.removeAll(sn);
    const auto it = slotBySn.find(sn);
    if (it == slotBySn.end())
        return 0;
    TunnelKit::pgTunnelConnectLocalDelete("", localAddress(it.value()).toLatin1().constData());
    slotBySn.erase(it);
    return 0;
}

monitorTunnelThread::monitorTunnelThread(const QString &sn, QObject *parent)
    : QThread(parent)
    , sn(sn)
{
    // It ends within its half-second pause, or once a mapping's creation returns.
    AppExit::endThread(this, [this] { requestStop(); });
}

void monitorTunnelThread::requestStop()
{
    QMutexLocker lock(&mutex);
    stopRequested = true;
}

void monitorTunnelThread::requestCreate()
{
    QMutexLocker lock(&mutex);
    createRequested = true;
}

// Stop is tested first, so a create request still pending is dropped on the way out. Requests that
// arrive within one pause merge into a single creation.
void monitorTunnelThread::run()
{
    for (;;) {
        bool create = false;
        {
            QMutexLocker lock(&mutex);
            if (stopRequested)
                return;
            create = createRequested;
            createRequested = false;
        }
        // Must come after the block has released the mutex: CreatTunnel() locks it again, and a
        // QMutex is not recursive.
        if (create)
            CreatTunnel();
        msleep(500);
    }
}

// Restarts the tunnel client when its status is non-zero, then renews the device's mapping among
// the first 16 indexes or, failing that, takes a free one there. Each run emits exactly one
// result: the slot, or -1.
void monitorTunnelThread::CreatTunnel()
{
    qDebug() << " VNCTunnelConnect::monitorVarsTunnelCreat";
    VNCTunnelConnect *client = VNCTunnelConnect::getInstance();
    if (client && client->StatusGet() != 0) {
        qDebug() << "tunnelConnect.StatusGet() : " << client->StatusGet();
        client->StopTunnel();
        client->StarTunnel();
    }
    QMutexLocker lock(&mutex);
    const QByteArray snBytes = sn.toLocal8Bit();
    for (int i = 0; i < 16; ++i) {
        char record[TunnelKit::RecordSize] = {};
        if (TunnelKit::MappingAt(i, record) != 0 || QByteArray(record) != snBytes)
            continue;
        TunnelKit::pgTunnelConnectLocalDelete("", PGTunnelManage::localAddress(i).toLatin1().constData());
        const int result = addVariableMapping(sn, BasePort + i);
        if (result == 0) {
            emit monitorVarsTunnelIsOK(i);
            qDebug() << "monitorTunnelThread::CreatTunnel : monitorVarsTunnelIsOK " << i;
            return;
        }
        qDebug() << "monitorTunnelThread::CreatTunnel : monitorVarsTunnelIsOK iErr == " << result;
        break;
    }
    for (int i = 0; i < 16; ++i) {
        char record[TunnelKit::RecordSize] = {};
        if (TunnelKit::MappingAt(i, record) == 0)
            continue;
        const int result = addVariableMapping(sn, BasePort + i);
        if (result == 0) {
            emit monitorVarsTunnelIsOK(i);
            return;
        }
        qDebug() << "monitorTunnelThread::CreatTunnel : monitorVarsTunnelIsOK add iErr == " << result;
    }
    emit monitorVarsTunnelIsOK(-1);
}
