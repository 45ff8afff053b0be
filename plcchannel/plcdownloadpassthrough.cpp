/*
 * Carries PLC traffic between a virtual serial port on the PC and a panel behind a relay server.
 * serialToSocket lets a driver library judge each chunk from the port, then answers it locally,
 * forwards it, or collects it in a file that sendFile delivers; readSocket and readSocketTunnel
 * bring the other direction back. connectDevice builds ports and sockets, disconnectDevice takes
 * them down, and state changes only through setState, which informs listeners. Where events run in
 * the middle of a method, the object can be gone afterwards; the QPointer checks are there for
 * that.
 */
#include "plcchannel/plcdownloadpassthrough.h"

#include "core/applicationconfigmanager.h"
#include "core/deviceinfo.h"
#include "core/propertymanager.h"
#include "devices/devicemanager.h"
#include "tunnel/vnctunnelconnect.h"
#include "plcchannel/passthroughcodec.h"
#include "plcchannel/plcdowmloadprogress.h"
#include "plcchannel/virtualportsmanager.h"
#include "widgets/kit/messagebox.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QHash>
#include <QLibrary>
#include <QPointer>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {
using SetPlcTypeFn = void (*)(const char *);
using GetPlcTestRequreFn = int (*)(QList<QByteArray> &, QByteArray &);
using RecvDataDownloadFn = QList<QByteArray> (*)(QByteArray &);

#ifdef Q_OS_WIN
const char *const LibrarySuffix = ".dll";
#else
const char *const LibrarySuffix = ".so";
#endif

// A function-local static is built at its first use, so it does not depend on the order in which
// other statics are set up. Empty means the application's folder.
QString &folderOverride()
{
    static QString folder;
    return folder;
}

// Processes events for msec, at most 100 ms at a time.
void responsiveWait(int msec)
{
    QElapsedTimer t;
    t.start();
    // Timers, sockets and user input are served in here, so the channel may be closed or even
    // deleted before this returns. Callers that go on to use members have to check first.
    while (t.elapsed() < msec)
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(qMin<qint64>(100, msec - t.elapsed())));
}
} // namespace

// Holds the channel's state and does the socket, serial and file work; it reaches the signals and
// the public methods through q.
class PLCDownloadPassThroughPrivate
{
public:
    explicit PLCDownloadPassThroughPrivate(PLCDownloadPassThrough *owner) : q(owner) {}

    PLCDownloadPassThrough *q;
    PLCDownloadPassThrough::Waits waits;
    // Both sockets and the port are deleted in several places. A QPointer turns null by itself, so
    // the null checks stay valid after a plain delete.
    QPointer<QTcpSocket> socket;
    QPointer<QTcpSocket> socketTunnel;
    QPointer<QSerialPort> serialPort;
    bool versionWarn = true;
    // Bytes from the relay that the state switch in readSocket has not used up yet. Branches that
    // return early leave theirs in it.
    QByteArray readBuffer;
    QByteArray plcTestAnswer;
    // Frames of the PLC test that are still open; an empty list means that the test is through.
    QList<QByteArray> plcTestList;
    std::unique_ptr<QElapsedTimer> downloadClock;
    PLCDownloadPassThrough::State state = PLCDownloadPassThrough::Idle;
    QString sn;
    QString token;
    QString pcPortName = QStringLiteral("COM30");
    QString innerPortName = QStringLiteral("COM31");
    QString lowerPort = QStringLiteral("COM1");
    qint32 baudRate = 115200;
    bool plcTesting = false;
    // Stops a second send when the driver reports the end of the download again.
    bool fileSent = false;
    bool downLoadCheck = true;
    bool tunnelCheck = false;
    bool downloadFinished = false;
    // Tells dealSocketError that the error comes from our own abort and needs no message.
    bool closingOwn = false;
    bool customFile = false;
    int plcStation = -1;
    QTimer *connectTimer = nullptr;
    bool serialActive = false;
    QTimer *serialIdleTimer = nullptr;
    QTimer *timerCirclePublish = nullptr;
    QTimer *tunnelReopenTimer = nullptr;
    QTimer *heldTagTimer = nullptr;
    QFile plcFile;
    QDataStream plcStream;
    // True from the moment the file is created until sendFile takes it over; records are accepted
    // only in between.
    bool plcFileReady = false;
    qint32 plcFrameCount = 0;
    PlcDowmloadProgress *dlgProgress = nullptr;
    std::unique_ptr<QElapsedTimer> timeRoundTrip;
    int lowerPortNumber = 1;
    // Used by channel kind 2 only. It is kept between calls because its mappings are removed
    // through it, and the destructor deletes it.
    VNCTunnelConnect *plcTunnel = nullptr;
    QString plcAddress = QStringLiteral("0.0.0.0:9600");
    int plcPort = 0;
    QString plcDriverName = QStringLiteral("PlcDrivers/VelTrx") + QLatin1String(LibrarySuffix);
    QList<QByteArray> listAllPublish;
    bool highVersion = false;
    // 2 is the network kind and 3 is capture; neither uses a serial port.
    int channelKind = 0;
    PassThroughCodec::FrameAssembler pcapBuffer;
    PassThroughCodec::TunnelPlcReader tunnelReader;

    bool isQx() const { return sn.contains(QLatin1String("QX")); }
    QString driverPath() const { return PLCDownloadPassThrough::programFolder() + QLatin1Char('/') + plcDriverName; }
    // The driver's exports, kept per library path: looking a library up by
    // path costs file-system calls on every serial chunk otherwise.
    mutable QString resolvedPath;
    mutable QHash<QByteArray, QFunctionPointer> resolved;
    QFunctionPointer resolve(const char *symbol) const
    {
        const QString path = driverPath();
        // A new driver makes the kept function pointers wrong, so they are dropped together with
        // the old path.
        if (path != resolvedPath) {
            resolved.clear();
            resolvedPath = path;
        }
        const QByteArray key(symbol);
        // Only hits are kept. A library that cannot be found now is looked up again on the next
        // call.
        QFunctionPointer fn = resolved.value(key);
        if (!fn) {
            fn = QLibrary::resolve(path, symbol);
            if (fn)
                resolved.insert(key, fn);
        }
        return fn;
    }

    void connectRelay();
    void readSocket();
    void readSocketTunnel();
    void onSocketConnected();
    void onSocketDisconnected();
    void dealSocketError(QAbstractSocket::SocketError);
    void onConnectTimeout();
    void serialToSocket();
    void openTunnelSocket();
    void writeToSerial(const QByteArray &bytes, bool flush = true);
    void writeTunnelPlc(const QByteArray &chunk);
    void relayAnswerStep(const QByteArray &chunk);
    void tunnelAnswerStep(const QByteArray &chunk, bool tagged);
    void endTunnelTest();
    bool sendFile(bool custom);
    void startDownloadFile();
    void writeRecord(const QByteArray &bytes);
    void resetDialog(bool hideFetchRow);
    void downloadMarker(int marker);
};

PLCDownloadPassThrough::PLCDownloadPassThrough(const QString &sn, const QString &token, QObject *parent)
    : QObject(parent)
    , d(new PLCDownloadPassThroughPrivate(this))
{
    d->sn = sn;
    d->token = token;
}

PLCDownloadPassThrough::~PLCDownloadPassThrough()
{
    // Ends a download clock that still runs, with its log line.
    d->downloadMarker(2);
    // Comes before the tunnel object is deleted, since closing still removes mappings through it.
    disconnectDevice();
    delete d->plcTunnel;
    d->plcTunnel = nullptr;
}

void PLCDownloadPassThrough::setWaits(const Waits &waits) { d->waits = waits; }
PLCDownloadPassThrough::Waits PLCDownloadPassThrough::waits() const { return d->waits; }

void PLCDownloadPassThrough::setProgramFolder(const QString &folder)
{
    folderOverride() = folder;
}

QString PLCDownloadPassThrough::programFolder()
{
    return folderOverride().isEmpty() ? QCoreApplication::applicationDirPath() : folderOverride();
}

// Also decides which message form the tunnel uses, from the last two characters of the firmware
// version: an ending of 17 counts as high, 16 or letters do not. A device that is not listed keeps
// the value found before.
void PLCDownloadPassThrough::setSn(const QString &sn)
{
    d->sn = sn;
    const QHash<QString, DeviceInfo> devices = DeviceManager::instance()->devices();
    if (!devices.contains(sn)) {
        qWarning() << "PLCDownloadPassThrough::setSn: can't find device " << sn;
        return;
    }
    DeviceInfo copy;
    const DeviceInfo source = devices.value(sn);
    PropertyManager::copyProperties(&copy, &source);
    bool ok = false;
    const int number = copy.firmwareVersion().right(2).toInt(&ok);
    d->highVersion = ok && number > 16;
    qDebug() << "PLCDownloadPassThrough setSn _highVersion " << (d->highVersion ? "true" : "false");
}

bool PLCDownloadPassThrough::connectDevice()
{
    // Measures the way through the tunnel: sending restarts it, so its value on arrival is the
    // time since the last send.
    if (!d->timeRoundTrip) {
        d->timeRoundTrip.reset(new QElapsedTimer);
        d->timeRoundTrip->start();
    }
    if (d->state == ChannelCreated || d->state == HmiReady) {
        qWarning() << "PLCDownloadPassThrough::connectDevice: The object has already connected";
        return false;
    }
    // Both texts go into the opening line for the relay, where a separator inside one of them
    // would shift the fields behind it.
    if (!PassThroughCodec::isSafeLineField(d->sn) || !PassThroughCodec::isSafeLineField(d->token)) {
        qWarning() << "PLCDownloadPassThrough::connectDevice: serial number or token holds \":\", CR or LF";
        emit error(tr("序列号或Token含有非法字符"));
        return false;
    }
    // A failure is not final here: the port is tried again when the relay answers "ready", and
    // only a failure there closes the channel.
    ensureSerialPort(true);
    ensureSocket();
    d->plcFile.setFileName(programFolder() + QStringLiteral("/PlCDownLoad.dat"));
    // This only begins the connect. Its results arrive as signals from the event loop, so
    // ConnectingNetwork is set before onSocketConnected moves on to ConnectingDevice.
    d->connectRelay();
    setState(ConnectingNetwork);
    d->downloadFinished = false;
    d->closingOwn = false;
    // Allows the warning about a low PLC version once per connection.
    d->versionWarn = true;
    return true;
}

void PLCDownloadPassThroughPrivate::connectRelay()
{
    ApplicationConfigManager *config = ApplicationConfigManager::instance();
    const QString host = config->getData(QStringLiteral("plcRelayHost"), false, QString()).toString();
    const int port = config->getData(QStringLiteral("plcRelayPort"), false, PassThroughCodec::RelayPort).toInt();
    // Only logged; the connect is still tried.
    if (host.isEmpty())
        qWarning() << "PLCDownloadPassThrough: no relay server set (plcRelayHost)";
    socket->connectToHost(host, quint16(port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

// Creates the port pair and the port object when they are missing and, with open set, opens the
// port. The result is false only when opening fails for longer than waits.serialOpen; a pair that
// could not be made is logged and the open decides.
bool PLCDownloadPassThrough::ensureSerialPort(bool open)
{
    if (d->channelKind == 2 || d->channelKind == 3)
        return true;
    if (!d->serialPort) {
        // A bare "COM" without a number names no pair, so none is deleted or made.
        if (d->pcPortName.trimmed() != QLatin1String("COM")) {
            // A pair left under this name by an earlier run is removed before the new one is made.
            VirtualPortsManager::deletePair(d->pcPortName);
            if (!VirtualPortsManager::createPair(d->pcPortName, d->innerPortName))
                qWarning() << "PLCDownloadPassThrough::ensureSerialPort: Failed to create serial pair" << d->pcPortName
                           << d->innerPortName;
        }
        d->serialPort = new QSerialPort(this);
        const QString path = VirtualPortsManager::portPath(d->innerPortName);
        // The channel takes the inner end of the pair. Without a known path the name itself is
        // tried.
        d->serialPort->setPortName(path.isEmpty() ? d->innerPortName : path);
        connect(d->serialPort, &QSerialPort::readyRead, this, [this] { d->serialToSocket(); });
    }
    if (!open || d->serialPort->isOpen())
        return true;
    QElapsedTimer t;
    t.start();
    // Tries every 5 ms and looks at the time only after a try, so there is at least one attempt
    // even with a limit of 0. The thread sleeps without running events, so nothing changes
    // underneath meanwhile.
    for (;;) {
        if (d->serialPort->open(QIODevice::ReadWrite))
            return true;
        if (t.elapsed() > d->waits.serialOpen)
            return false;
        QThread::msleep(5);
    }
}

// Makes the relay socket once and reuses it, then prepares the tunnel if that mode is on. It does
// not connect the relay socket; connectRelay does.
void PLCDownloadPassThrough::ensureSocket()
{
    if (!d->socket) {
        d->socket = new QTcpSocket(this);
        connect(d->socket, &QTcpSocket::connected, this, [this] { d->onSocketConnected(); });
        connect(d->socket, &QTcpSocket::readyRead, this, [this] { d->readSocket(); });
        connect(d->socket, &QTcpSocket::disconnected, this, [this] { d->onSocketDisconnected(); });
        // Queued, so that closing the channel in response does not happen inside the socket's own
        // call.
        connect(d->socket, &QAbstractSocket::errorOccurred, this,
                [this](QAbstractSocket::SocketError e) { d->dealSocketError(e); }, Qt::QueuedConnection);
    }
    qDebug() << QStringLiteral("PLCDownloadPassThrough::ensureSocket %1").arg(d->tunnelCheck ? 1 : 0);
    if (!d->tunnelCheck) {
        // A tunnel socket left from an earlier run in the other mode goes away; deleting a null
        // pointer does nothing.
        delete d->socketTunnel;
        return;
    }
    // Needed only to start the tunnel and set the mapping, and deleted before the socket is
    // opened. Each way out has to delete it.
    auto *tunnel = new VNCTunnelConnect;
    tunnel->setSn(d->sn);
    int result = 0;
    if (tunnel->StatusGet() != 0) {
        if (tunnel->StarTunnel() != 0) {
            qWarning() << "PLCDownloadPassThrough::ensureSocket TunnelStart error";
            delete tunnel;
            return;
        }
        // A tunnel just started gets time to come up before mappings are changed.
        responsiveWait(d->waits.tunnelStart);
        tunnel->ConnectDel();
        result = tunnel->ConnectAddHmi(1);
    } else {
        // The old mapping is taken away before the new one is added, in this branch as in the one
        // above.
        tunnel->ConnectDel();
        result = tunnel->ConnectAddHmi(d->lowerPortNumber);
    }
    qDebug() << "PLCDownloadPassThrough::ensureSocket mapping" << result;
    delete tunnel;
    if (result != 0) {
        // The channel can be deleted while the message is open, so self is checked before any
        // member is read.
        QPointer<PLCDownloadPassThrough> self(this);
        if (MessageBox::warning(tr("下载通道建立失败 %1").arg(result)) == 1 && self)
            disconnectDevice();
        if (!self || d->state == Idle)
            return;
    }
    d->openTunnelSocket();
}

// Connects to the tunnel's end on this machine, at port 7540. The reader is cleared because half a
// message from the former socket would otherwise be joined to the first bytes of the new one.
void PLCDownloadPassThroughPrivate::openTunnelSocket()
{
    delete socketTunnel;
    tunnelReader.clear();
    socketTunnel = new QTcpSocket(q);
    QObject::connect(socketTunnel, &QTcpSocket::readyRead, q, [this] { readSocketTunnel(); });
    QObject::connect(socketTunnel, &QAbstractSocket::errorOccurred, q, &PLCDownloadPassThrough::dealTunnelSocketError);
    socketTunnel->connectToHost(QHostAddress::LocalHost, 7540, QIODevice::ReadWrite);
}

// Maps the PLC's address to a local one for the network kind. Address and port are stored before
// the kind is checked, so plcAddress() gives the last ones for the other kinds too.
void PLCDownloadPassThrough::ensureSocket(const QString &plcAddress, int port, const QString &localAddress, int)
{
    d->plcAddress = plcAddress;
    d->plcPort = port;
    if (d->channelKind != 2)
        return;
    if (!d->plcTunnel)
        d->plcTunnel = new VNCTunnelConnect;
    d->plcTunnel->setSn(d->sn);
    QPointer<PLCDownloadPassThrough> self(this);
    if (d->plcTunnel->StatusGet() != 0) {
        if (d->plcTunnel->StarTunnel() != 0) {
            qWarning() << "PLCDownloadPassThrough::ensureSocket TunnelStart error";
            delete d->plcTunnel;
            d->plcTunnel = nullptr;
            if (MessageBox::error(tr("穿透隧道初始化打开失败。")) == 1 && self)
                disconnectDevice();
            return;
        }
        responsiveWait(d->waits.tunnelStart);
        // The wait ran events: the channel may be deleted, or the tunnel object gone, by now.
        if (!self || !d->plcTunnel)
            return;
    }
    // A mapping already standing on this local address is removed before the new one is added.
    d->plcTunnel->ConnectDelHmi(localAddress);
    const int result = d->plcTunnel->ConnectAddHmi(d->plcAddress, d->plcPort, localAddress);
    if (result != 0 && MessageBox::error(tr("连接穿透隧道失败，错误代码 %1").arg(result)) == 1 && self)
        disconnectDevice();
}

// Asks for the settings of the lower port; for COM1 the request reads "COM#COM1". The reply also
// starts with "COM#" and is what takes readSocket to HmiReady.
void PLCDownloadPassThrough::reqVLLinkInfomation()
{
    if (!d->socket)
        return;
    d->socket->write(QByteArray("COM#") + d->lowerPort.toLocal8Bit());
    d->socket->flush();
    qDebug() << "PLCDownloadPassThrough::reqVLLinkInfomation : COM#" << d->lowerPort;
}

void PLCDownloadPassThroughPrivate::onSocketConnected()
{
    if (!socket) {
        qWarning() << "PLCDownloadPassThrough::onSocketConnected: The socket is null";
        return;
    }
    // The opening line identifies the panel and the token and has to be the first thing sent.
    socket->write(PassThroughCodec::openingLine(sn, token));
    q->setState(PLCDownloadPassThrough::ConnectingDevice);
    if (!connectTimer) {
        connectTimer = new QTimer(q);
        connectTimer->setSingleShot(true);
        QObject::connect(connectTimer, &QTimer::timeout, q, [this] { onConnectTimeout(); });
    }
    // The relay has waits.connect ms to answer. readSocket removes the timer when the answer is
    // there, and disconnectDevice when the channel is closed earlier.
    connectTimer->start(waits.connect);
}

void PLCDownloadPassThroughPrivate::readSocket()
{
    if (!socket) {
        qWarning() << "PLCDownloadPassThrough::readSocket _socket is a nullptr";
        return;
    }
    const QByteArray chunk = socket->readAll();
    qDebug() << " PLCDownloadPassThrough::readSocket() data " << chunk.left(256);
    // Kept as well as searched: the markers below are looked for in the new chunk, the download
    // marker in everything collected.
    readBuffer += chunk;

    // The panel is there but its port is not known yet, so the settings are requested; HmiReady
    // follows only with their arrival.
    if (chunk.contains("HMI_Ready")) {
        q->reqVLLinkInfomation();
        return;
    }
    if (chunk.contains("PLC#")) {
        // During a test the payload belongs to the test and does not go to the port. This branch
        // does not return, so the chunk still reaches the state switch below.
        if (plcTesting) {
            relayAnswerStep(chunk);
        } else {
            // In tunnel mode PLC data comes through the tunnel socket, so what the relay brings is
            // not written to the port.
            if (!tunnelCheck)
                for (const QByteArray &payload : PassThroughCodec::plcPayloads(chunk))
                    writeToSerial(payload, false);
            return;
        }
    }
    if (chunk.startsWith("PCPMACIP#")) {
        qDebug() << "PCPMACIP";
        QString mac, ip;
        if (PassThroughCodec::splitMacIp(chunk, &mac, &ip)) {
            emit q->sendPcpMacIpAddr(mac, ip);
            qDebug() << "emit sendPcpMacIpAddr(mac,ip); " << mac << ip;
        }
        return;
    }
    // Message boxes, waits and signals below can end in the deletion of the channel, so self is
    // checked before members are used again.
    QPointer<PLCDownloadPassThrough> self(q);
    if (chunk.contains("RCV_error")) {
        if (!dlgProgress)
            return;
        dlgProgress->setHmiStage(2);
        MessageBox::error(QStringLiteral("HMI Recieve Error!"));
        if (!self)
            return;
        responsiveWait(waits.afterResult);
        if (!self)
            return;
        resetDialog(false);
        dlgProgress->close();
        return;
    }
    if (chunk.contains("RCV_process#")) {
        if (!dlgProgress)
            return;
        dlgProgress->setHmiStage(0);
        // One chunk can carry several progress values; they are shown in turn, so the bar ends at
        // the latest.
        const PassThroughCodec::Progress p = PassThroughCodec::receiveProgress(chunk);
        for (int v : p.values)
            dlgProgress->setHmiProgress(v);
        if (p.completed)
            dlgProgress->setHmiStage(1);
    }
    if (chunk.contains("PLC_process#")) {
        if (!dlgProgress)
            return;
        dlgProgress->setPlcStage(0);
        const PassThroughCodec::Progress p = PassThroughCodec::plcProgress(chunk);
        qDebug() << "PLC_process datalist == " << p.values;
        if (p.completed) {
            // Set before the panel is told to reboot: the restart breaks the connection, and
            // dealSocketError stays silent once this is set.
            downloadFinished = true;
            for (int v : p.values)
                dlgProgress->setPlcProgress(v);
            dlgProgress->setPlcStage(1);
            socket->write("rebootSystem");
            socket->flush();
            // Leaves the finished rows on screen for a moment before they are reset and the dialog
            // closes.
            responsiveWait(waits.afterResult);
            if (!self)
                return;
            resetDialog(true);
            dlgProgress->close();
            // Goes out before the closing message, so the channel is already down while the user
            // reads it.
            emit q->closeChannal();
            if (self)
                MessageBox::information(QCoreApplication::translate("PLCDownloadPassThrough", "下载完成后HMI自动重启，通道关闭。"));
            return;
        }
        for (int v : p.values) {
            qDebug() << "_dlgProgress value ==  " << v;
            dlgProgress->setPlcProgress(v);
        }
    }
    if (chunk.contains("PLC_result#")) {
        if (!dlgProgress)
            return;
        QString text;
        // A good result restarts the panel and closes the dialog. Otherwise the panel's text is
        // put on the fetch line and the dialog stays open.
        if (PassThroughCodec::plcResult(chunk, &text)) {
            socket->write("rebootSystem");
            socket->flush();
            dlgProgress->close();
        } else {
            dlgProgress->setFetchFileText(text);
        }
    }
    if (chunk.contains("COM#")) {
        // For capture a "COM#NULL" counts as a normal answer and goes on to HmiReady; for the
        // other kinds it ends the handling with a message.
        if (chunk.contains("COM#NULL") && channelKind != 3) {
            MessageBox::error(QStringLiteral("HMI COM Connected Error!"));
            return;
        }
        // Link information of 12 bytes or fewer is not taken (outside capture).
        if (chunk.contains("COM#NULL") || chunk.size() > 12 || channelKind == 3) {
            // The settings go out before HmiReady is set. Their handler selects the driver, and
            // HmiReady at once starts the test that calls it, so the reverse order would test with
            // the former driver.
            emit q->comInfo(QString::fromLatin1(PassThroughCodec::textPart(chunk)));
            if (!self)
                return;
            q->setState(PLCDownloadPassThrough::HmiReady);
        }
    }
    switch (state) {
    case PLCDownloadPassThrough::ConnectingDevice:
        // Nothing is decided on fewer than five bytes, the length of "ready"; the connect timer
        // keeps running until then.
        if (readBuffer.size() >= 5) {
            delete connectTimer;
            connectTimer = nullptr;
            if (chunk.contains("ready")) {
                // Returns at once if connectDevice already opened the port, and otherwise makes
                // the second and last attempt.
                if (q->ensureSerialPort(true)) {
                    q->setState(PLCDownloadPassThrough::ChannelCreated);
                    readBuffer.clear();
                } else {
                    q->closeWithError(QCoreApplication::translate("PLCDownloadPassThrough", "串口打开失败"));
                }
            } else {
                q->closeWithError(QCoreApplication::translate("PLCDownloadPassThrough", "连接请求响应数据有误"));
            }
        }
        break;
    case PLCDownloadPassThrough::ChannelCreated:
    case PLCDownloadPassThrough::HmiReady:
        qDebug().noquote() << PassThroughCodec::hexDump(QStringLiteral("read socket"), readBuffer);
        // Searches the whole buffer, so bytes left by chunks that returned early count too; then
        // it is emptied for the next search.
        downloadMarker(PassThroughCodec::downloadMarker(readBuffer));
        readBuffer.clear();
        break;
    default:
        // Data in Idle, ConnectingNetwork or Disconnecting is unexpected and closes the channel.
        qWarning() << "PLCDownloadPassThrough::readSocket: Current state is not connected state " << int(state);
        q->closeWithError(QCoreApplication::translate("PLCDownloadPassThrough", "不能在未连接状态处理数据"));
        break;
    }
}

// Times a download for the log. Marker 1 starts the clock, and a repeated 1 keeps the first start;
// marker 2 logs the time and drops the clock; other values do nothing.
void PLCDownloadPassThroughPrivate::downloadMarker(int marker)
{
    if (marker == 1) {
        if (!downloadClock) {
            downloadClock.reset(new QElapsedTimer);
            downloadClock->start();
        }
        qDebug() << "Start download: " << downloadClock->elapsed() << "ms";
        serialActive = true;
    } else if (marker == 2 && downloadClock) {
        qDebug() << "DownLoad finished: " << downloadClock->elapsed() << "ms";
        downloadClock.reset();
    }
}

// Puts the dialog back to its starting look. dlgProgress must exist, which the callers check.
// Stage 3 brings the row headings back; the fetch row has none and goes to stage 0.
void PLCDownloadPassThroughPrivate::resetDialog(bool hideFetchRow)
{
    dlgProgress->setClientProgress(0);
    dlgProgress->setHmiProgress(0);
    dlgProgress->setPlcProgress(0);
    dlgProgress->setFetchFileStage(0);
    dlgProgress->setClientStage(3);
    dlgProgress->setHmiStage(3);
    dlgProgress->setPlcStage(3);
    if (hideFetchRow)
        dlgProgress->setFetchBarVisible(false);
}

// One step of the test over the relay. The driver's function gets the open frames and the answer
// by reference and returns 0 when the answer fits. If frames are left, the first one goes out
// next; if none are, the test has succeeded. With one frame taken off per answer, two frames need
// two answers.
void PLCDownloadPassThroughPrivate::relayAnswerStep(const QByteArray &chunk)
{
    // An answer is in, so the timed sending used for the "plc200" kind has done its work.
    if (timerCirclePublish) {
        qDebug() << "PLCDownloadPassThrough::readSocket() _timerCirclePublish stop";
        timerCirclePublish->stop();
    }
    plcTestAnswer = PassThroughCodec::plcPayloads(chunk).join();
    auto test = reinterpret_cast<GetPlcTestRequreFn>(resolve("GetPlcTestRequre"));
    if (!test) {
        qWarning() << "PLCDownloadPassThrough::readSocket: Failed to resove function GetPlcTestRequre";
        return;
    }
    if (plcTestList.isEmpty()) {
        // Every frame was answered already (a late or repeated answer).
        return;
    }
    if (test(plcTestList, plcTestAnswer) != 0) {
        // The list and plcTesting stay as they are after a wrong answer, so the test is ended by
        // the dialog's timeout or by a later answer.
        qWarning() << "PLCDownloadPassThrough::readSocket GetPlcTestRequre return Error!" << plcTestAnswer.toHex();
        MessageBox::error(QCoreApplication::translate("PLCDownloadPassThrough", "PLC 通信返回校验错误！"));
        return;
    }
    if (plcTestList.isEmpty()) {
        plcTesting = false;
        emit q->setPLCTestButton(0);
    } else if (socket) {
        socket->write(PassThroughCodec::plcMessage(plcTestList.first()));
        socket->flush();
        qDebug() << "PLCDownloadPassThrough::readSocket write _plcTestList.at(0)" << plcTestList.first().toHex();
    }
}

void PLCDownloadPassThroughPrivate::readSocketTunnel()
{
    if (!socketTunnel) {
        qWarning() << "PLCDownloadPassThrough::readSocketTunnel _socketTunnel is a nullptr";
        return;
    }
    const QByteArray chunk = socketTunnel->readAll();
    // Capture data is cut into whole frames and does not touch the serial path below.
    if (channelKind == 3) {
        // Taken by value, because the signal hands out a writable pointer to the bytes. The copy
        // lives for this turn of the loop only, so receivers must not keep the pointer.
        for (QByteArray frame : pcapBuffer.feed(chunk))
            emit q->sendDatatoPcap(reinterpret_cast<unsigned char *>(frame.data()), frame.size());
        return;
    }
    const bool tagged = chunk.contains("PLC#");
    // Serial numbers containing "QX" get untagged answers too, so during their test any bytes
    // count as one; for the rest only "PLC#" does.
    if (plcTesting && (tagged || isQx())) {
        tunnelAnswerStep(chunk, tagged);
    } else if (!serialPort) {
        qDebug() << "_serialPort === nullptr";
    } else {
        for (const QByteArray &payload : tunnelReader.feed(chunk))
            writeToSerial(payload);
        // The reader has kept some bytes back. If nothing more comes within waits.heldTag ms they
        // are written to the port as they are; each new chunk that still leaves some held starts
        // the time again.
        if (tunnelReader.holding()) {
            if (!heldTagTimer) {
                heldTagTimer = new QTimer(q);
                heldTagTimer->setSingleShot(true);
                QObject::connect(heldTagTimer, &QTimer::timeout, q, [this] { writeToSerial(tunnelReader.takeHeld()); });
            }
            heldTagTimer->start(waits.heldTag);
        }
    }
    if (timeRoundTrip)
        qDebug() << "GetData Write to Port Time: " << timeRoundTrip->elapsed() << "ms" << " data = " << chunk.left(64).toHex();
}

// One step of the test through the tunnel. The answer is not checked by the driver; it only
// releases the next frame. With A and B on the list the first answer sends A, the second sends B,
// and the third finds the list empty and ends the test.
void PLCDownloadPassThroughPrivate::tunnelAnswerStep(const QByteArray &chunk, bool tagged)
{
    if (tagged)
        plcTestAnswer = PassThroughCodec::plcPayloads(chunk).join();
    if (plcTestList.isEmpty()) {
        endTunnelTest();
        return;
    }
    const QByteArray frame = plcTestList.takeFirst();
    // The frame goes out in the form the answer came in: raw after an untagged one, wrapped after
    // a tagged one.
    if (!tagged)
        socketTunnel->write(frame);
    else
        writeTunnelPlc(frame);
    socketTunnel->flush();
}

void PLCDownloadPassThroughPrivate::endTunnelTest()
{
    plcTesting = false;
    // Told first, so the dialog stops its timeout timer before the message box opens.
    emit q->setPLCTestButton(0);
    const qint64 ms = timeRoundTrip ? timeRoundTrip->elapsed() : 0;
    // From 1000 ms on, the network is reported as too slow for a download; 999 ms still counts as
    // good.
    if (ms > 999)
        MessageBox::warning(QCoreApplication::translate("PLCDownloadPassThrough", "通道返回时间：%1 ms,网络情况较差不建议进行PLC下载").arg(ms));
    else
        MessageBox::warning(QCoreApplication::translate("PLCDownloadPassThrough", "通道返回时间：%1 ms,网络情况良好可以进行PLC下载").arg(ms));
}

// Ignores empty data and a missing port, so callers need no check. With flush off the bytes leave
// with the event loop, which suits several payloads written in a row.
void PLCDownloadPassThroughPrivate::writeToSerial(const QByteArray &bytes, bool flush)
{
    if (!serialPort || bytes.isEmpty())
        return;
    serialPort->write(bytes);
    if (flush)
        serialPort->flush();
}

// Wraps PLC data for the tunnel. Firmware found high by setSn gets the VL01 form, which can be
// several messages; the rest gets a single one.
void PLCDownloadPassThroughPrivate::writeTunnelPlc(const QByteArray &chunk)
{
    if (!socketTunnel)
        return;
    if (highVersion) {
        for (const QByteArray &m : PassThroughCodec::plcVl01Messages(chunk))
            socketTunnel->write(m);
    } else {
        socketTunnel->write(PassThroughCodec::plcMessage(chunk));
    }
}

void PLCDownloadPassThrough::pcapSockeTunnelWrite(const QByteArray &message)
{
    if (!d->socketTunnel)
        return;
    if (message.size() > 1000)
        qDebug() << "pcapSockeTunnelWrite _socketTunnel sendsize ==  " << message.size();
    // Packets that come while the tunnel is not connected are dropped, not queued, so they do not
    // arrive late.
    if (d->socketTunnel->state() == QAbstractSocket::ConnectedState) {
        d->socketTunnel->write(message);
        d->socketTunnel->flush();
    }
}

// Takes everything down and can be called in any state, also when nothing is open. The order
// matters: test and timers stop first, then the port closes, then the sockets.
void PLCDownloadPassThrough::disconnectDevice()
{
    qDebug() << "PLCDownloadPassThrough::disconnectDevice()";
    delete d->connectTimer;
    d->connectTimer = nullptr;
    stopPlcTest();
    // An open channel passes through Disconnecting and reaches Idle when the socket reports its
    // end; a connect that was never completed goes to Idle at once.
    if (d->state == ChannelCreated || d->state == HmiReady) {
        setState(Disconnecting);
    } else {
        setState(Idle);
        d->readBuffer.clear();
    }
    if (d->serialPort) {
        d->serialPort->close();
        // The port object goes before the pair whose inner end it has been using.
        delete d->serialPort;
        VirtualPortsManager::deletePair(d->pcPortName);
    }
    if (d->socket) {
        // Has to be set before the abort, so that an error reported for it is recognised as our
        // own.
        d->closingOwn = true;
        d->socket->write("SocketClose");
        qDebug() << "PLCDownloadPassThrough::disconnectDevice write SocketClose";
        // Flushed first, because abort discards what is still in the socket's buffer.
        d->socket->flush();
        d->socket->abort();
    }
    // Otherwise a reopen that is already waiting could fire after the channel was closed.
    if (d->tunnelReopenTimer)
        d->tunnelReopenTimer->stop();
    delete d->socketTunnel;
    d->timeRoundTrip.reset();
    d->pcapBuffer.clear();
    d->tunnelReader.clear();
    if (d->plcTunnel)
        d->plcTunnel->ConnectDelHmi(QString());
    // Covers a missing socket, or one that gave no disconnected signal, so the channel cannot stay
    // in Disconnecting. If Idle is already set, nothing happens.
    if (d->state == Disconnecting && (!d->socket || d->socket->state() == QAbstractSocket::UnconnectedState))
        setState(Idle);
}

void PLCDownloadPassThroughPrivate::onSocketDisconnected()
{
    readBuffer.clear();
    q->setState(PLCDownloadPassThrough::Idle);
}

void PLCDownloadPassThroughPrivate::dealSocketError(QAbstractSocket::SocketError)
{
    if (!socket) {
        qWarning() << "PLCDownloadPassThrough::dealSocketError: The socket is null";
        return;
    }
    // After a finished download the panel restarts, so losing the connection is expected.
    if (downloadFinished) {
        qWarning() << "PLCDownloadPassThrough::dealSocketError Download is finished, there is no tips";
        return;
    }
    if (closingOwn)
        return; // the end of our own close
    qWarning() << "PLCDownloadPassThrough::dealSocketError" << socket->errorString();
    const QString text = socket->errorString();
    q->closeWithError(QCoreApplication::translate("PLCDownloadPassThrough", "Socket错误：") + text);
}

void PLCDownloadPassThroughPrivate::onConnectTimeout()
{
    q->closeWithError(QCoreApplication::translate("PLCDownloadPassThrough", "连接超时"));
}

// Closes first and reports afterwards, so the dialog is already reset when the message appears. A
// receiver of closeChannal may delete the channel, hence the check in between.
void PLCDownloadPassThrough::closeWithError(const QString &text)
{
    QPointer<PLCDownloadPassThrough> self(this);
    emit closeChannal();
    if (self)
        emit error(text);
}

void PLCDownloadPassThrough::dealTunnelSocketError(QAbstractSocket::SocketError)
{
    if (!d->socketTunnel) {
        qWarning() << "PLCDownloadPassThrough::dealTunnelSocketError: The socketTunnel is null";
        return;
    }
    qWarning() << "TunnelSocket错误：" << d->socketTunnel->errorString();
    // Runs inside the socket's own signal, so the socket must not be deleted right here. The
    // pointer is cleared at once, so other code sees that there is no tunnel socket.
    d->socketTunnel->deleteLater();
    d->socketTunnel = nullptr;
    // A lost tunnel socket is replaced only while the channel is up and in tunnel mode.
    if (d->state == Idle || d->state == Disconnecting || !d->tunnelCheck)
        return;
    // A refused connect fails at once; reopening at once would spin.
    if (!d->tunnelReopenTimer) {
        d->tunnelReopenTimer = new QTimer(this);
        d->tunnelReopenTimer->setSingleShot(true);
        connect(d->tunnelReopenTimer, &QTimer::timeout, this, [this] {
            // Asked again, because the channel may have been closed, switched to another mode or
            // given a new socket during the delay.
            if (d->state != Idle && d->state != Disconnecting && d->tunnelCheck && !d->socketTunnel)
                d->openTunnelSocket();
        });
    }
    d->tunnelReopenTimer->start(d->waits.tunnelReopen);
}

// Driver plug-in and PLC test.

void PLCDownloadPassThrough::setPlcType(const QString &model)
{
    // The name is read from a text file and becomes part of a path. Only letters, digits and
    // underscores pass, so no dot or slash can lead out of PlcDrivers.
    static const QRegularExpression baseName(QStringLiteral("^[A-Za-z0-9_]+$"));
    // Serial numbers containing "QX" use one fixed driver whatever the model says, and device.bin
    // is not read.
    if (d->isQx()) {
        d->plcDriverName = QStringLiteral("PlcDrivers/VelTrx") + QLatin1String(LibrarySuffix);
    } else {
        QFile file(programFolder() + QStringLiteral("/device.bin"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            qWarning() << "PLCDownloadPassThrough::setPlcType filedevice.bin open error";
            // The former driver stays selected and is not told the mode or station.
            return;
        }
        QTextStream in(&file);
        in.setAutoDetectUnicode(true);
        int lineNumber = 0;
        // Lines are comma-separated with at least 12 fields; field 3 is the model and field 10 the
        // driver name. The first usable match wins, and it is enough that the given model contains
        // field 3: an entry AB also takes AB2, so longer names must stand earlier. Without a match
        // the former driver stays.
        while (!in.atEnd()) {
            const QString line = in.readLine();
            ++lineNumber;
            const QStringList fields = line.split(QLatin1Char(','));
            if (fields.size() < 12)
                continue;
            if (!model.contains(fields.at(3)))
                continue;
            if (!baseName.match(fields.at(10)).hasMatch()) {
                qWarning() << "PLCDownloadPassThrough::setPlcType: device.bin line" << lineNumber
                           << "names no plain driver, skipped";
                continue;
            }
            d->plcDriverName = QStringLiteral("PlcDrivers/") + fields.at(10) + QLatin1String(LibrarySuffix);
            break;
        }
    }
    qDebug() << "PLCDownloadPassThrough _plcDriverName: " << d->plcDriverName;
    // Looked up after the name is set, so the function comes from the new library.
    auto set = reinterpret_cast<SetPlcTypeFn>(d->resolve("SetPlcType"));
    if (!set) {
        qWarning() << "PLCDownloadPassThrough::setPlcType: Failed to resove function SetPlcType in" << d->plcDriverName;
        return;
    }
    // Mode and station in one text: tunnel mode with station 2 gives "1_station2", and download
    // mode without a station gives "0_station-1". The array is a local, so the pointer is valid
    // only during the call.
    const QByteArray text = QStringLiteral("%1_station%2").arg(d->tunnelCheck ? 1 : 0).arg(d->plcStation).toLocal8Bit();
    set(text.constData());
}

// Gets the test frames from the driver and starts the test by sending the first. An empty result
// means that no test was started.
QList<QByteArray> PLCDownloadPassThrough::getPlcInfoReq()
{
    auto test = reinterpret_cast<GetPlcTestRequreFn>(d->resolve("GetPlcTestRequre"));
    if (!test) {
        qWarning() << "PLCDownloadPassThrough::getPlcInfoReq: Failed to resove function GetPlcTestRequre";
        return {};
    }
    QList<QByteArray> frames;
    // Goes in empty and is filled by the driver; the same parameter carries the PLC's answer in
    // relayAnswerStep.
    QByteArray kind;
    if (test(frames, kind) != 0) {
        qWarning() << "PLCDownloadPassThrough::getPlcInfoReq GetPlcTestRequre return Error!";
        return frames;
    }
    d->plcTestList = frames;
    qDebug() << "_plcTestList " << d->plcTestList.size();
    if (d->plcTestList.isEmpty())
        return d->plcTestList;
    if (!d->socket) {
        qWarning() << "PLCDownloadPassThrough::getPlcInfoReq: no relay connection";
        return {};
    }
    if (kind == "plc200") {
        qDebug() << "PLCDownloadPassThrough::getPlcInfoReq plc200";
        // For this kind the frames go out one by one on a timer, without waiting for an answer to
        // each. plcTestList keeps the full set for checking the answer, and listAllPublish is the
        // copy that gets used up.
        d->listAllPublish = d->plcTestList;
        if (!d->timerCirclePublish) {
            d->timerCirclePublish = new QTimer(this);
            connect(d->timerCirclePublish, &QTimer::timeout, this, &PLCDownloadPassThrough::circlePublish);
        }
        d->timerCirclePublish->start(d->waits.publish);
        d->plcTesting = true;
        return d->listAllPublish;
    }
    d->socket->write(PassThroughCodec::plcMessage(d->plcTestList.first()));
    d->socket->flush();
    qDebug() << "_plcTestList.at(0) " << d->plcTestList.first().toHex();
    // Early enough after the write, since answers are read from the event loop and not before this
    // returns.
    d->plcTesting = true;
    return d->plcTestList;
}

void PLCDownloadPassThrough::circlePublish()
{
    // Once all frames are out, further ticks do nothing until an answer or stopPlcTest stops the
    // timer.
    if (d->listAllPublish.isEmpty() || !d->socket)
        return;
    d->socket->write(PassThroughCodec::plcMessage(d->listAllPublish.first()));
    d->socket->flush();
    qDebug() << "PLCDownloadPassThrough::circlePublish() _listAllPublish.at(0) " << d->listAllPublish.first().toHex();
    d->listAllPublish.removeFirst();
}

// The frames in plcTestList may stay: with plcTesting off, later PLC data goes to the serial port
// again and is not matched against them.
void PLCDownloadPassThrough::stopPlcTest()
{
    if (d->timerCirclePublish)
        d->timerCirclePublish->stop();
    d->listAllPublish.clear();
    d->plcTesting = false;
}

bool PLCDownloadPassThrough::isPlcTesting() const
{
    return d->plcTesting;
}

// Lets the driver judge bytes from the serial port. The chunk is passed by reference, so the
// driver can change it. An empty list also comes back when the library or the function is not
// found.
QList<QByteArray> PLCDownloadPassThrough::RecvDataDownload(QByteArray &chunk)
{
    auto recv = reinterpret_cast<RecvDataDownloadFn>(d->resolve("RecvDataDownload"));
    if (!recv) {
        qWarning() << "PLCDownloadPassThrough::RecvDataDownload: Failed to resove function RecvDataDownload";
        return {};
    }
    return recv(chunk);
}

QString PLCDownloadPassThrough::plcDriverName() const
{
    return d->plcDriverName;
}

// Serial relay and file sending.

void PLCDownloadPassThroughPrivate::serialToSocket()
{
    // Stays true until no byte has come for waits.serialIdle ms; each chunk starts that time
    // again.
    serialActive = true;
    if (!serialIdleTimer) {
        serialIdleTimer = new QTimer(q);
        serialIdleTimer->setSingleShot(true);
        QObject::connect(serialIdleTimer, &QTimer::timeout, q, [this] { serialActive = false; });
    }
    serialIdleTimer->start(waits.serialIdle);
    if (!serialPort) {
        qWarning() << "PLCDownloadPassThrough::serialToSocket _serialPort is a nullptr";
        emit q->closeChannal();
        return;
    }
    QByteArray chunk = serialPort->readAll();
    qDebug() << "_serialPort Data *********** :" << chunk.left(64).toHex();
    // The first answer starts with three bytes, followed by data for the port. Byte 0 is the phase
    // (1 begins a file, 2 sends it), byte 1 is 1 for a ready reply, byte 2 is the kind (0 records
    // the chunk, 3 is a too low version). In download mode 01 00 00 starts a file and records the
    // chunk, while 02 00 02 41 sends the file and then writes 41 to the port.
    QList<QByteArray> answers = q->RecvDataDownload(chunk);
    const bool throughTunnel = tunnelCheck && socketTunnel;
    // Bytes 0 to 2 are read below without a length check, so a shorter answer must not get that
    // far.
    if (!answers.isEmpty() && answers.first() != "lengthError" && answers.first().size() < 3) {
        qWarning() << "PLCDownloadPassThrough::serialToSocket: answer shorter than its header, taken as empty";
        answers.clear();
    }
    // With a tunnel an empty answer is no end: the chunk is then passed on as it came.
    if (answers.isEmpty() && !throughTunnel) {
        qWarning() << "PLCDownloadPassThrough::serialToSocket RecvDataDownload return Empty";
        return;
    }
    if (!answers.isEmpty() && answers.first() == "lengthError") {
        qWarning() << "baPlcReturnLists.at(1) == lengthError";
        return;
    }
    if (throughTunnel) {
        // These panels take the serial bytes raw, without a wrapper and whatever the driver said,
        // apart from a length error.
        if (isQx()) {
            socketTunnel->write(chunk);
            socketTunnel->flush();
            if (timeRoundTrip)
                timeRoundTrip->restart();
            return;
        }
        if (answers.isEmpty()) {
            qWarning() << "PLCDownloadPassThrough::serialToSocket RecvDataDownload return Empty 0";
            writeTunnelPlc(chunk);
            socketTunnel->flush();
            return;
        }
        const QByteArray &lead = answers.first();
        qDebug() << "baPlcReturn *********** :" << lead.toHex();
        // The driver has the reply itself, so it goes back to the port and nothing is sent to the
        // panel.
        if (lead.at(1) == 1) {
            writeToSerial(lead.mid(3));
            return;
        }
        writeTunnelPlc(chunk);
        socketTunnel->flush();
        if (timeRoundTrip)
            timeRoundTrip->restart();
        return;
    }
    // The list is not empty here: without a tunnel an empty one has already returned above.
    const QByteArray lead = answers.first();
    qDebug() << "baPlcReturn *********** :" << lead.toHex();
    const quint8 phase = quint8(lead.at(0));
    const bool answer = lead.at(1) == 1;
    const quint8 kind = quint8(lead.at(2));
    if (answer && downLoadCheck) {
        writeToSerial(lead.mid(3));
        qDebug() << "PLCDownloadPassThrough::serialToSocket plcTestInfo: " << lead.toHex();
    }
    // The download mode is off and there is no tunnel socket, so the relay carries the chunk and
    // no file is collected.
    if (!downLoadCheck) {
        qWarning() << "PLCDownloadPassThrough::serialToSocket _socketTunnel is a nullptr and getBTunnelCheck is true";
        if (socket)
            socket->write(PassThroughCodec::plcMessage(chunk));
        return;
    }
    if (kind == 3) {
        // The reply and the message come once per connection; later chunks of this kind are
        // dropped without a word.
        if (versionWarn) {
            versionWarn = false;
            writeToSerial(lead.mid(3));
            qWarning() << "PLC version is lower, send data == " << lead.mid(3).toHex();
            QPointer<PLCDownloadPassThrough> self(q);
            if (MessageBox::error(QCoreApplication::translate("PLCDownloadPassThrough", "PLC工程版本过低，请到官网更新PLC编程软件")) == 1 && self)
                emit q->closeChannal();
        }
        return;
    }
    // The file has to be created before the records of the same chunk are written, or they would
    // be lost.
    if (phase == 1)
        startDownloadFile();
    if (kind == 0)
        writeRecord(chunk);
    // The driver can split more records out of one chunk. They go in without their three header
    // bytes; those with 2 in byte 2 are not recorded.
    for (int i = 1; i < answers.size(); ++i) {
        const QByteArray &el = answers.at(i);
        if (el.size() >= 3 && quint8(el.at(2)) != 2)
            writeRecord(el.mid(3));
    }
    // Sending comes after the last records are in the file. If it fails the method stops here, so
    // the port gets no reply that would look like success.
    if (phase == 2 && !fileSent) {
        if (!sendFile(false))
            return;
    }
    // A ready reply was already written above, so it is left out here.
    if (lead.size() > 3 && !answer) {
        writeToSerial(lead.mid(3));
        qDebug() << "_serialPort->write " << lead.mid(3).toHex();
    }
}

void PLCDownloadPassThroughPrivate::startDownloadFile()
{
    if (plcFile.isOpen())
        plcFile.close();
    plcFile.setFileName(PLCDownloadPassThrough::programFolder() + QStringLiteral("/PlCDownLoad.dat"));
    plcFrameCount = 0;
    plcFileReady = false;
    // Opened for reading as well, because sendFile reads the file through the same handle.
    if (!plcFile.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        MessageBox::error(QStringLiteral("open savefile error"));
        return;
    }
    plcStream.setDevice(&plcFile);
    // A stream keeps its error status and refuses to write while it is set, so one bad download
    // would spoil the next.
    plcStream.resetStatus();
    // Keeps four bytes free at the front for the number of records, which is known only at the
    // end.
    plcStream << qint32(0);
    plcFileReady = true;
}

// Appends one record: a 32-bit length, high byte first, then the bytes, so 5 bytes of data take 9
// in the file. Without a file ready the call does nothing.
void PLCDownloadPassThroughPrivate::writeRecord(const QByteArray &bytes)
{
    if (!plcFileReady || !plcFile.isOpen())
        return;
    plcStream << quint32(bytes.size());
    plcStream.writeRawData(bytes.constData(), bytes.size());
    ++plcFrameCount;
}

// Sends either the collected file or the custom one that plcFile names. False means that the file
// could not be read or its header not sent. A transfer that stops halfway still gives true, and
// the dialog's client row shows the failure.
bool PLCDownloadPassThroughPrivate::sendFile(bool custom)
{
    if (!custom && !plcFileReady) {
        qWarning() << "PLCDownloadPassThrough: the download file was never created, nothing sent";
        return true;
    }
    if (!dlgProgress)
        dlgProgress = new PlcDowmloadProgress;
    // Only the rows' final state: hiding and showing them again in one go
    // relays out and repaints the whole dialog on every download.
    dlgProgress->setFetchFileStage(0);
    dlgProgress->setStageRowsVisible(true);
    dlgProgress->setFetchBarVisible(false);
    dlgProgress->setClientStage(0);
    if (!dlgProgress->isVisible()) {
        // Has to be set before the dialog is shown to take effect.
        dlgProgress->setModal(true);
        dlgProgress->show();
    }
    if (!custom) {
        // Set before any byte goes out, so another end report during the transfer does not start a
        // second one.
        fileSent = true;
        // The collected file is open for reading too: the frame count goes
        // in front and it is sent as it stands, without a close and reopen.
        plcStream.device()->seek(0);
        // Replaces the zero written at the start. Both are qint32, so the records behind it stay
        // where they are.
        plcStream << plcFrameCount;
        plcFileReady = false;
        // What was written must be in the file before it is measured and mapped. If that fails,
        // the file is closed and the open below tries again.
        if (!plcFile.flush() || !plcFile.seek(0))
            plcFile.close();
    } else if (plcFile.isOpen()) {
        plcFile.close();
    }
    // Open and size the file before anything goes out.
    if (!plcFile.isOpen() && !plcFile.open(QIODevice::ReadOnly)) {
        qWarning() << "PLCDownloadPassThrough: cannot read" << plcFile.fileName() << plcFile.errorString();
        dlgProgress->setFetchFileStage(2);
        dlgProgress->setClientStage(2);
        return false;
    }
    const qint64 size = plcFile.size();
    const QByteArray header = PassThroughCodec::fileHeader(custom, size);
    if (custom)
        qDebug() << " PLCDownloadPassThrough::sendTesmiraFile strHead = " << header;
    // The header announces the size, so it must go out before the content. A missing socket is
    // treated like a failed write.
    if (!socket || socket->write(header) <= 0) {
        plcFile.close();
        dlgProgress->setFetchFileStage(2);
        MessageBox::error(QCoreApplication::translate("PLCDownloadPassThrough", "PLCSendFile::len<1"));
        return false;
    }
    dlgProgress->setFetchFileStage(1);
    qint64 sent = 0;
    // Large blocks: every write re-arms the socket's notifier, which costs
    // more than the copy of a small block. A mapped file is written from
    // the mapping: no buffer to fill and no read copy.
    constexpr qint64 BlockBytes = 1024 * 1024;
    // An empty file cannot be mapped; it takes the read path, whose first read returns 0 and ends
    // the loop. A failed mapping takes that path too.
    const uchar *mapped = size > 0 ? plcFile.map(0, size) : nullptr;
    QByteArray block;
    // At least 4096 bytes and at most one block: 300 bytes give 4096, and 5 MB give 1 MB.
    if (!mapped)
        block.resize(int(qBound<qint64>(4096, size, BlockBytes)));
    // The bar repaints at once on every new value: show at most one every 50 ms.
    QElapsedTimer shown;
    shown.start();
    int percent = -1;
    for (;;) {
        const char *from = nullptr;
        qint64 got = 0;
        if (mapped) {
            from = reinterpret_cast<const char *>(mapped) + sent;
            // Becomes 0 at the end of the file, which ends the loop: 2.5 MB go out as 1, 1 and 0.5
            // MB.
            got = qMin(BlockBytes, size - sent);
        } else {
            from = block.constData();
            got = plcFile.read(block.data(), block.size());
        }
        if (got <= 0)
            break;
        const qint64 put = socket->write(from, got);
        if (put <= 0)
            break;
        // Hand the block to the system now; what it cannot take yet goes
        // out from the socket's buffer.
        socket->flush();
        sent += put;
        // The cast cuts off decimals, and the small addition keeps a result just below a whole
        // number from losing one: 29 of 100 bytes would compute as 28.99 and show 28, but now
        // shows 29.
        const int now = int((sent + 0.001) / double(size) * 100);
        // The value 100 is not held back by the 50 ms limit, so the bar ends full.
        if (now != percent && (now >= 100 || shown.elapsed() >= 50)) {
            percent = now;
            dlgProgress->setClientProgress(now);
            shown.restart();
        }
        if (custom)
            qDebug() << "sendSize len : " << sent << put;
    }
    // Success needs a file that is not empty and a socket that has accepted every byte.
    dlgProgress->setClientStage(sent == size && size >= 1 ? 1 : 2);
    plcFile.close();
    return true;
}

// Sends a file chosen by the user. 0 means it was handed to sendFile with success, -1 that custom
// files are not allowed, -4 that the file cannot be read, and -3 that there is no connection or
// the send failed.
int PLCDownloadPassThrough::sendTesmiraFile(const QString &path)
{
    if (!d->customFile)
        return -1;
    // plcFile also serves the collected download, so a collection still running ends here.
    if (d->plcFile.isOpen())
        d->plcFile.close();
    d->plcFileReady = false;
    // Only changes the name for this send; startDownloadFile sets its own again.
    d->plcFile.setFileName(path);
    // Tried with a separate object, so an unreadable file gets its own result before the
    // connection is looked at.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        qWarning() << "PLCDownloadPassThrough::sendTesmiraFile: cannot read" << path;
        if (!d->dlgProgress)
            d->dlgProgress = new PlcDowmloadProgress;
        d->dlgProgress->setFetchFileStage(2);
        return -4;
    }
    probe.close();
    if (!d->socket || d->socket->state() != QAbstractSocket::ConnectedState) {
        if (!d->dlgProgress)
            d->dlgProgress = new PlcDowmloadProgress;
        d->dlgProgress->setFetchFileStage(2);
        MessageBox::error(tr("PLCSendFile::len<1"));
        return -3;
    }
    return d->sendFile(true) ? 0 : -3;
}

// Accessors.

QString PLCDownloadPassThrough::sn() const { return d->sn; }
QString PLCDownloadPassThrough::token() const { return d->token; }
void PLCDownloadPassThrough::setToken(const QString &token) { d->token = token; }
QString PLCDownloadPassThrough::pcPortName() const { return d->pcPortName; }
void PLCDownloadPassThrough::setPcPortName(const QString &name) { d->pcPortName = name; }
QString PLCDownloadPassThrough::innerPortName() const { return d->innerPortName; }
void PLCDownloadPassThrough::setInnerPortName(const QString &name) { d->innerPortName = name; }
QString PLCDownloadPassThrough::lowerPort() const { return d->lowerPort; }
void PLCDownloadPassThrough::setLowerPort(const QString &port) { d->lowerPort = port; }
qint32 PLCDownloadPassThrough::baudRate() const { return d->baudRate; }
void PLCDownloadPassThrough::setBaudRate(const qint32 &rate) { d->baudRate = rate; }
PLCDownloadPassThrough::State PLCDownloadPassThrough::state() const { return d->state; }

// Stores the state before it emits, so slots that ask for it get the new one. Setting the same
// state again emits nothing, so closing twice is not reported twice.
void PLCDownloadPassThrough::setState(State state)
{
    if (d->state == state)
        return;
    d->state = state;
    emit stateChanged(state);
}

bool PLCDownloadPassThrough::isFileSent() const { return d->fileSent; }
void PLCDownloadPassThrough::setFileSent(bool sent) { d->fileSent = sent; }
bool PLCDownloadPassThrough::getBDownLoadCheck() const { return d->downLoadCheck; }

// Turning one mode on turns the other off, but turning it off does not turn the other on: both can
// be off, as they are for channel kind 2.
void PLCDownloadPassThrough::setBDownLoadCheck(bool on)
{
    d->downLoadCheck = on;
    if (on)
        d->tunnelCheck = false;
}

bool PLCDownloadPassThrough::getBTunnelCheck() const { return d->tunnelCheck; }

void PLCDownloadPassThrough::setBTunnelCheck(bool on)
{
    d->tunnelCheck = on;
    if (on)
        d->downLoadCheck = false;
}

void PLCDownloadPassThrough::setLowerPortNumber(int number) { d->lowerPortNumber = number; }
QString PLCDownloadPassThrough::plcAddress() const { return d->plcAddress; }
void PLCDownloadPassThrough::setCustomFileAllowed(bool allowed) { d->customFile = allowed; }
int PLCDownloadPassThrough::station() const { return d->plcStation; }
void PLCDownloadPassThrough::setStation(int station) { d->plcStation = station; }
int PLCDownloadPassThrough::channelKind() const { return d->channelKind; }

// Kinds 2 and 3 fix the mode themselves, so this has to be called after the two mode setters.
// Other kinds leave the chosen mode alone.
void PLCDownloadPassThrough::setChannelKind(int kind)
{
    d->channelKind = kind;
    if (kind == 2) {
        d->downLoadCheck = false;
        d->tunnelCheck = false;
    } else if (kind == 3) {
        d->downLoadCheck = false;
        d->tunnelCheck = true;
    }
}

bool PLCDownloadPassThrough::isSerialActive() const { return d->serialActive; }
bool PLCDownloadPassThrough::isHighVersion() const { return d->highVersion; }
