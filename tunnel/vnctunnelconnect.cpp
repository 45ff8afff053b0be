/*
 * Wraps the process's one tunnel client and the VNC viewer that depends on its mappings.
 * StarTunnel() puts a fresh identifier into the client's configuration text and starts it; setSn()
 * then chooses the device that the adding and removing calls work on. The caller makes the
 * mappings before startVNC(). When the viewer ends by itself or cannot start, viewerEnded() takes
 * the fixed mappings down again, whereas endViewer() leaves them in place.
 */
#include "tunnel/vnctunnelconnect.h"

#include "core/applicationconfigmanager.h"
#include "core/programfolder.h"
#include "platform/processes.h"
#include "platform/tunnelkit.h"
#include "platform/vncviewer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QNetworkInterface>
#include <QRandomGenerator>

#include <cstring>

namespace {

const char *const ConfigFile = "demoTunnel.cfg";
const char *const Vnc = "127.0.0.1:7530";
const char *const VncAux = "127.0.0.1:7430";
const char *const PassThrough = "127.0.0.1:7540";

int noEvents(unsigned int, const char *, void *)
{
    return 0;
}

// Zero-padded, so the length is fixed: 42 becomes "000042".
QString sixDigits()
{
    return QStringLiteral("%1").arg(QRandomGenerator::global()->generate() % 1000000u, 6, 10, QLatin1Char('0'));
}

int addMapping(const QString &sn, const QByteArray &panel, const QByteArray &local)
{
    char buffer[64] = {};
    return TunnelKit::MappingAdd("", sn.toLocal8Bit().constData(), 0, 0, panel.constData(), local.constData(),
                                 buffer);
}

int deleteLocal(const QByteArray &local)
{
    return TunnelKit::pgTunnelConnectLocalDelete("", local.constData());
}

} // namespace

VNCTunnelConnect::VNCTunnelConnect(QObject *parent)
    : QObject(parent)
{
}

VNCTunnelConnect::~VNCTunnelConnect() = default;

VNCTunnelConnect *VNCTunnelConnect::getInstance()
{
    static VNCTunnelConnect *instance = new VNCTunnelConnect;
    return instance;
}

void VNCTunnelConnect::setSn(const QString &sn)
{
    currentSn = sn;
}

QString VNCTunnelConnect::getSn() const
{
    return currentSn;
}

// Leaves sysInfo unchanged when the identifier is empty or the marker or its closing brace is
// missing. The marker is 8 characters long, so with "(DevID){old}" the value starts at 8, the
// brace is at 11, and "A1" gives "(DevID){A1}". The identifier is cut to 127 bytes of UTF-8.
void VNCTunnelConnect::setDevID(QByteArray &sysInfo, const QString &devId)
{
    if (devId.isEmpty())
        return;
    const int open = sysInfo.indexOf("(DevID){");
    if (open < 0)
        return;
    const int from = open + 8;
    const int close = sysInfo.indexOf('}', from);
    if (close < 0)
        return;
    sysInfo = sysInfo.left(from) + devId.toUtf8().left(127) + sysInfo.mid(close);
}

// Joins the hardware address of the first running, non-loopback interface with six random digits:
// "00:1A:2B:3C:4D:5E" and 4217 give "001A2B3C4D5E004217". With no usable interface "VIRTUAL" and
// six more digits stand in for the address. Because of the random part the result is not stable,
// so a caller that needs it twice must keep it.
QString VNCTunnelConnect::makeClientId()
{
    QString first;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (flags.testFlag(QNetworkInterface::IsLoopBack) || !flags.testFlag(QNetworkInterface::IsUp)
            || !flags.testFlag(QNetworkInterface::IsRunning))
            continue;
        const QString hw = iface.hardwareAddress();
        if (hw.isEmpty() || hw == QLatin1String("00:00:00:00:00:00"))
            continue;
        first = hw;
        first.remove(QLatin1Char(':')).remove(QLatin1Char('-'));
        break;
    }
    if (first.isEmpty())
        first = QStringLiteral("VIRTUAL") + sixDigits();
    return first + sixDigits();
}

// Gives -1 without starting anything when the configuration cannot be read, otherwise the result
// of ClientStart(). The identifier is made anew on each start.
int VNCTunnelConnect::StarTunnel()
{
    TunnelKit::CallbackSet(noEvents);
    char buffer[256] = {};
    if (TunnelKit::SysInfoRead(ConfigFile, buffer, sizeof buffer) != 0)
        return -1;
    QByteArray sysInfo(buffer);
    const QByteArray id = makeClientId().toUtf8().left(127);
    if (!id.isEmpty())
        setDevID(sysInfo, QString::fromUtf8(id));
    qDebug() << "VNCTunnelConnect::StarTunnel szSysInfo " << sysInfo;
    return TunnelKit::ClientStart(ConfigFile, sysInfo.constData(), 0, 0);
}

// Passes on the return value of the call; monitorTunnelThread::CreatTunnel() restarts the client
// on anything but 0.
int VNCTunnelConnect::StatusGet()
{
    int status = 0;
    return TunnelKit::ClientStatus(0, &status);
}

void VNCTunnelConnect::StopTunnel()
{
    TunnelKit::ClientStop();
}

// Both mappings are tried whatever the first one gives; the result is that of port 7530. setSn()
// must have named the device before.
int VNCTunnelConnect::ConnectAdd()
{
    const int vnc = addMapping(currentSn, Vnc, Vnc);
    const int aux = addMapping(currentSn, VncAux, VncAux);
    if (vnc != 0 && aux != 0)
        qWarning() << "VNCTunnelConnect::ConnectAdd 7430 error!";
    return vnc;
}

int VNCTunnelConnect::ConnectAddAddress(const QString &, const QString &panelAddress, const QString &localAddress)
{
    return addMapping(currentSn, panelAddress.toLatin1(), localAddress.toLatin1());
}

// The serial decides first: without "QX" the panel side is port 7540 whatever the mode. With it,
// mode 1 means 12345 and mode 2 means 12346, and any other mode gives -1 without a call to the
// kit. The local side stays 7540 in each case, so ConnectDelHmi() needs no mode.
int VNCTunnelConnect::ConnectAddHmi(int mode)
{
    QByteArray panel;
    if (!currentSn.contains(QLatin1String("QX")))
        panel = PassThrough;
    else if (mode == 1)
        panel = "127.0.0.1:12345";
    else if (mode == 2)
        panel = "127.0.0.1:12346";
    const int result = panel.isEmpty() ? -1 : addMapping(currentSn, panel, PassThrough);
    if (result != 0)
        qWarning() << "Add connect failed, Error " << result;
    return result;
}

int VNCTunnelConnect::ConnectAddHmi(const QString &panelAddress, int port, const QString &localAddress)
{
    const QString local = localAddress.isEmpty() ? QStringLiteral("127.0.0.2:%1").arg(port) : localAddress;
    const int result = addMapping(currentSn, panelAddress.toLatin1(), local.toLatin1());
    hmiPort = port;
    return result;
}

// Works by local address alone, so it still finds the mappings after setSn() has moved on to
// another device. ConnectRemove() in contrast names the current device and both addresses.
int VNCTunnelConnect::ConnectDel()
{
    const int result = deleteLocal(Vnc);
    deleteLocal(VncAux);
    deleteLocal(PassThrough);
    return result;
}

int VNCTunnelConnect::ConnectDelLocal(const QString &localAddress)
{
    return deleteLocal(localAddress.toLatin1());
}

int VNCTunnelConnect::ConnectDelHmi()
{
    return deleteLocal(PassThrough);
}

int VNCTunnelConnect::ConnectDelHmi(const QString &localAddress)
{
    const QString local = localAddress.isEmpty() ? QStringLiteral("127.0.0.2:%1").arg(hmiPort) : localAddress;
    return deleteLocal(local.toLatin1());
}

int VNCTunnelConnect::ConnectRemove()
{
    const QByteArray sn = currentSn.toLocal8Bit();
    const int result = TunnelKit::MappingRemove("", sn.constData(), 0, 0, Vnc, Vnc);
    TunnelKit::MappingRemove("", sn.constData(), 0, 0, VncAux, VncAux);
    TunnelKit::MappingRemove("", sn.constData(), 0, 0, PassThrough, PassThrough);
    return result;
}

int VNCTunnelConnect::ConnectRemoveAddress(const QString &, const QString &panelAddress, const QString &localAddress)
{
    return TunnelKit::MappingRemove("", currentSn.toLocal8Bit().constData(), 0, 0,
                                    panelAddress.toLatin1().constData(), localAddress.toLatin1().constData());
}

// The kit's return code is not passed on. The array has the full record size even when nothing was
// found, so test its text, not isEmpty().
QByteArray VNCTunnelConnect::QueryLocalMapping(const QString &localAddress)
{
    QByteArray record(TunnelKit::RecordSize, '\0');
    TunnelKit::LocalMappingQuery(localAddress.toLatin1().constData(), record.data());
    return record;
}

int VNCTunnelConnect::ConnectAt(int index, char *record)
{
    return TunnelKit::MappingAt(index, record);
}

QByteArray VNCTunnelConnect::QueryPeer()
{
    QByteArray record(TunnelKit::PeerRecordSize, '\0');
    TunnelKit::PeerQuery(currentSn.toLocal8Bit().constData(), record.data());
    return record;
}

namespace {
// Also serves as the mark for the default: a setting with exactly this text is looked up in the
// program folder and has a fallback, any other is located as given and has none.
const char *const ShippedViewer = "vnc/vnc.exe";

QString configuredViewer()
{
    return ApplicationConfigManager::instance()
        ->getData(QStringLiteral("vncViewerProgram"), false, QLatin1String(ShippedViewer))
        .toString();
}
} // namespace

QStringList VNCTunnelConnect::viewerPrograms()
{
    const QString configured = configuredViewer();
    if (configured == QLatin1String(ShippedViewer))
        return { configured, VncViewer::fallbackProgram() };
    return { configured };
}

bool VNCTunnelConnect::startVNC(const QString &address)
{
    // A viewer still open is replaced. Its end must not remove the mappings the
    // caller has just made for the new one, so it is cut off before it goes.
    endViewer();
    // The viewer of the program folder; where it ships none, TigerVNC's.
    const QString configured = configuredViewer();
    const bool shipped = configured == QLatin1String(ShippedViewer);
    const VncViewer::Command viewer =
        VncViewer::choose(shipped ? ProgramFolder::filePath(configured) : Processes::locate(configured), address,
                          shipped);
    if (viewer.isEmpty()) {
        qWarning() << "VNCTunnelConnect::startVNC no VNC viewer:" << viewerPrograms();
        // As for a viewer that cannot start: the mappings go.
        ConnectDel();
        return false;
    }
    auto *process = new QProcess(this);
    const QString vncDir = ProgramFolder::filePath(QStringLiteral("vnc"));
    if (QDir(vncDir).exists())
        process->setWorkingDirectory(vncDir);
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [this, process](int, QProcess::ExitStatus) { viewerEnded(process); });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // A crash is followed by finished(); act once.
        if (error == QProcess::FailedToStart)
            viewerEnded(process);
    });
    // Set before start(), because a failure to start can be signalled from within that call, and
    // viewerEnded() ignores a process that is not the current one. The true below therefore means
    // that a start was attempted, not that the viewer runs.
    viewerProcess = process;
    process->start(viewer.program, viewer.arguments, QIODevice::ReadWrite);
    return true;
}

void VNCTunnelConnect::endViewer()
{
    QProcess *old = viewerProcess.data();
    if (!old)
        return;
    // Has to precede kill(): otherwise finished() would reach viewerEnded() and remove the
    // mappings.
    old->disconnect(this);
    old->kill();
    old->deleteLater();
    viewerProcess.clear();
}

// Acts only for the current viewer and clears the pointer, so a second report for the same process
// does nothing. It runs inside a signal of that process, hence deleteLater() and no direct delete.
void VNCTunnelConnect::viewerEnded(QProcess *process)
{
    if (process != viewerProcess.data())
        return;
    ConnectDel();
    viewerProcess.clear();
    process->deleteLater();
}
