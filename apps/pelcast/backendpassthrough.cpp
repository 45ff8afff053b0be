/*
 * Relays data between a local tunnel socket and either a capture device, by signals, or a virtual
 * serial port. connectDevice registers with the tunnel and opens the socket; onSocketConnected
 * then names the capture device and starts a timer that a reply stops. readSocketTunnel sorts what
 * arrives by tag and mode, while serialToSocket and pcapSockeTunnelWrite carry data the other way.
 * A lost connection leads to onTunnelDisconnected, which waits and connects again unless
 * _bUserClose is set. The name setters choose the mode and belong before connectDevice.
 */
#include "apps/pelcast/backendpassthrough.h"

#include "apps/pelcast/backendtunnel.h"
#include "plcchannel/virtualportsmanager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <sys/select.h>

namespace Pelcast {

namespace {
QString hex(const QByteArray &bytes)
{
    return PassThroughCodec::hexDump(QString(), bytes);
}
} // namespace

// Waits while still handling events, so slots, including those of the calling object, can run
// before it returns. Callers must check their state again afterwards.
void responsivePause(int msec)
{
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + msec;
    for (;;) {
        const qint64 left = deadline - QDateTime::currentMSecsSinceEpoch();
        if (left <= 0)
            return;
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(qMin<qint64>(left, 100)));
        // processEvents returns early when nothing is pending; this short sleep keeps the loop
        // from spinning.
        if (deadline - QDateTime::currentMSecsSinceEpoch() > 0)
            QThread::msleep(ulong(qMin<qint64>(deadline - QDateTime::currentMSecsSinceEpoch(), 5)));
    }
}

PLCDownloadPassThrough::PLCDownloadPassThrough(QObject *parent) : QObject(parent) {}

PLCDownloadPassThrough::~PLCDownloadPassThrough()
{
    // Set first, so that disconnectDevice does not schedule onTunnelDisconnected and with it a
    // reconnect.
    _bUserClose = true;
    disconnectDevice();
}

// Blocks the thread without handling events, unlike responsivePause. 1500 ms splits into 1 s and
// 500000 µs.
void PLCDownloadPassThrough::pause(int msec)
{
    timeval tv { msec / 1000, (msec % 1000) * 1000 };
    ::select(0, nullptr, nullptr, nullptr, &tv);
}

void PLCDownloadPassThrough::setState(State state)
{
    if (_state == state)
        return;
    _state = state;
    emit stateChanged(state);
}

// Selects capture mode and clears the serial name; setComName does the reverse, so one of the two
// names is in use at a time.
void PLCDownloadPassThrough::setPcapName(const QString &name)
{
    m_strPcapDevice = name;
    _lowerPort.clear();
    _bSerialMode = false;
}

void PLCDownloadPassThrough::setComName(const QString &name)
{
    _lowerPort = name;
    m_strPcapDevice.clear();
    _bSerialMode = true;
}

// Refuses while a channel stands. Otherwise true means that the attempt has started, not that the
// tunnel is connected: ensureSocket reports its failure through signals.
bool PLCDownloadPassThrough::connectDevice()
{
    if (_state == State::ChannelCreated || _state == State::HmiReady) {
        qWarning() << "PLCDownloadPassThrough::connectDevice: The object has already connected";
        return false;
    }
    setState(State::ConnectingNetwork);
    ensureSocket();
    if (!_bSerialMode)
        return true;
    if (!_lowerPort.startsWith(QLatin1String("COM")))
        return true;
    if (!ensureSerialPort(true)) {
        emit message(QStringLiteral("Com31 Failed to Open!"));
        return false;
    }
    if (_socketTunnel)
        _socketTunnel->write("COM#" + _lowerPort.toLatin1());
    return true;
}

void PLCDownloadPassThrough::ensureSocket()
{
    VNCTunnelConnect *tunnel = VNCTunnelConnect::getInstance();
    tunnel->setSn(_sn);
    int result;
    if (tunnel->StatusGet() == 0) {
        // Both branches remove the previous registration before adding a new one. The other branch
        // first waits with events running.
        tunnel->ConnectDelPassThrough();
        result = tunnel->ConnectAddHmi(0);
    } else {
        responsivePause(w.tunnelStart);
        tunnel->ConnectDelPassThrough();
        qDebug() << "ConnectAddHmi";
        result = tunnel->ConnectAddHmi(0);
    }
    qDebug() << "PLCDownloadPassThrough::ensureSocket ConnectAddHmi" << result;
    if (result != 0) {
        emit message(QStringLiteral("0"));
        emit closeChannal();
        return;
    }
    if (_socketTunnel)
        dropSocket(_socketTunnel);
    // Bytes left from the old connection must not be joined to the first ones of the new.
    _pcapBuffer.clear();
    plcReader.clear();
    _socketTunnel = new QTcpSocket(this);
    connect(_socketTunnel, &QTcpSocket::readyRead, this, &PLCDownloadPassThrough::readSocketTunnel);
    connect(_socketTunnel, &QAbstractSocket::errorOccurred, this, &PLCDownloadPassThrough::dealTunnelSocketError);
    connect(_socketTunnel, &QTcpSocket::connected, this, &PLCDownloadPassThrough::onSocketConnected);
    connect(_socketTunnel, &QTcpSocket::disconnected, this, &PLCDownloadPassThrough::onTunnelDisconnected);
    _socketTunnel->connectToHost(QStringLiteral("127.0.0.1"), 7540, QIODevice::ReadWrite);
    // Set as soon as the connection attempt starts; onSocketConnected moves on to ConnectingDevice
    // once the socket is up.
    setState(State::ChannelCreated);
}

void PLCDownloadPassThrough::dropSocket(QTcpSocket *socket)
{
    // Detached before abort(), whose disconnected signal would otherwise start a reconnect.
    // deleteLater allows a call from one of the socket's own signals.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    if (socket == _socketTunnel)
        _socketTunnel = nullptr;
}

// Creates the port pair and port object on first use, then tries to open the port every 20 ms
// until the time limit has passed. This blocks the thread, but at least one attempt is made. The
// argument is not used.
bool PLCDownloadPassThrough::ensureSerialPort(bool)
{
    if (!_serialPort) {
        // Clears a pair left under this name before creating it anew. A failed creation is only
        // logged; the open loop decides the result.
        VirtualPortsManager::deletePair(_pcPortName);
        if (!VirtualPortsManager::createPair(_pcPortName, _innerPortName))
            qWarning() << "PLCDownloadPassThrough::ensureSerialPort: Failed to create serial pair" << _pcPortName
                       << _innerPortName;
        _serialPort = new QSerialPort(VirtualPortsManager::portPath(_innerPortName), this);
        connect(_serialPort, &QSerialPort::readyRead, this, &PLCDownloadPassThrough::serialToSocket);
        qDebug() << "_serialPort connect ";
    }
    if (_serialPort->isOpen())
        return true;
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (_serialPort->open(QIODevice::ReadWrite)) {
            qDebug() << "PLCDownloadPassThrough::ensureSerialPort: Find serial port" << t.elapsed() << "ms";
            return true;
        }
        if (t.elapsed() > w.serialOpen) {
            qWarning() << "PLCDownloadPassThrough::ensureSerialPort: Failed to open serial port" << _serialPort->portName();
            return false;
        }
        QThread::msleep(20);
    }
}

void PLCDownloadPassThrough::onSocketConnected()
{
    if (!_socketTunnel) {
        qWarning() << "PLCDownloadPassThrough::onSocketConnected: The socket is null";
        return;
    }
    qDebug() << "onSocketConnected m_strPcapDevice === " << m_strPcapDevice;
    _socketTunnel->write("COM#PCAP#" + m_strPcapDevice.toLocal8Bit());
    setState(State::ConnectingDevice);
    startConnectTimer();
    emit message(QCoreApplication::translate("QObject", "正在创建通道，请稍等..."));
}

void PLCDownloadPassThrough::startConnectTimer()
{
    if (!_connectTimer) {
        _connectTimer = new QTimer(this);
        _connectTimer->setSingleShot(true);
        connect(_connectTimer, &QTimer::timeout, this, &PLCDownloadPassThrough::onConnectTimeout);
    }
    // Starting a running timer restarts it, so repeated connections share one timeout.
    _connectTimer->start(w.connect);
}

// Only tells the window; the socket and the state stay as they are, so a late reply is still
// accepted.
void PLCDownloadPassThrough::onConnectTimeout()
{
    emit message(QStringLiteral("2"));
}

// The address reply is tested first, in both modes, and takes the whole chunk. In capture mode the
// rest goes through the frame buffer; in serial mode it is a "COM#" reply or data for the serial
// port.
void PLCDownloadPassThrough::readSocketTunnel()
{
    if (!_socketTunnel) {
        qWarning() << "PLCDownloadPassThrough::readSocketTunnel _socketTunnel is a nullptr";
        return;
    }
    const QByteArray chunk = _socketTunnel->readAll();
    qDebug() << " receive from PLC -> " << hex(chunk);
    if (chunk.startsWith("PCPMACIP#")) {
        qDebug() << "PCPMACIP";
        QString mac, ip;
        if (PassThroughCodec::splitMacIp(chunk, &mac, &ip)) {
            if (_connectTimer)
                _connectTimer->stop();
            // Ready first: a capture that then fails sets the state it reaches.
            setState(State::HmiReady);
            emit sendPcpMacIpAddr(mac, ip);
            qDebug() << "emit sendPcpMacIpAddr(mac,ip); " << mac << ip;
        }
        return;
    }
    if (!_bSerialMode) {
        for (const QByteArray &frame : _pcapBuffer.feed(chunk)) {
            // The signal wants a writable pointer, so each frame is copied. The pointer is valid
            // only during the emit: a receiver that needs the bytes later must copy them.
            QByteArray copy = frame;
            emit sendDatatoPcap(reinterpret_cast<unsigned char *>(copy.data()), copy.size());
        }
        return;
    }
    const int com = chunk.indexOf("COM#");
    const int plc = chunk.indexOf("PLC#");
    // "COM#" counts as a reply only when it comes before any "PLC#"; after one, it is part of the
    // data.
    if (com >= 0 && (plc < 0 || com < plc)) {
        if (_connectTimer)
            _connectTimer->stop();
        if (chunk.contains("COM#NULL")) {
            emit message(QStringLiteral("Device COM is null!"));
        } else if (chunk.size() > 12) {
            // Reached with more than 12 bytes: "COM#" and 8 characters make exactly 12, so that
            // reply stops the timer but changes no state.
            emit message(QString::fromLatin1(PassThroughCodec::textPart(chunk)));
            setState(State::HmiReady);
        }
        return;
    }
    // Every "PLC#" of the chunk, in order; untagged bytes pass as they are.
    for (const QByteArray &bytes : plcReader.feed(chunk))
        writeSerial(bytes);
    if (plcReader.holding()) {
        // Gives the rest of a held piece 100 ms to arrive; after that, whatever is still held goes
        // to the serial port as it is. With this object as context, the call is dropped if the
        // object is destroyed first.
        QTimer::singleShot(100, this, [this] {
            if (plcReader.holding())
                writeSerial(plcReader.takeHeld());
        });
    }
}

void PLCDownloadPassThrough::writeSerial(const QByteArray &bytes)
{
    if (!_serialPort) {
        qDebug() << "_serialPort === nullptr";
        return;
    }
    _serialPort->write(bytes);
    _serialPort->flush();
}

void PLCDownloadPassThrough::serialToSocket()
{
    if (!_serialPort) {
        qWarning() << "PLCDownloadPassThrough::serialToSocket _serialPort is a nullptr";
        emit closeChannal();
        return;
    }
    const QByteArray chunk = _serialPort->readAll();
    qDebug() << " receive from  _serialPort -> " << hex(chunk);
    if (!_socketTunnel) {
        qDebug() << "_socketTunnel == NULL";
        return;
    }
    // The messages found in one read are joined, so they leave in a single write.
    QByteArray out;
    for (const QByteArray &m : PassThroughCodec::plcVl01Messages(chunk))
        out += m;
    _socketTunnel->write(out);
    _socketTunnel->flush();
}

// Bytes offered while the socket is not connected are dropped, not queued.
void PLCDownloadPassThrough::pcapSockeTunnelWrite(const QByteArray &bytes)
{
    if (!_socketTunnel || _socketTunnel->state() != QAbstractSocket::ConnectedState)
        return;
    _socketTunnel->write(bytes);
    _socketTunnel->flush();
}

void PLCDownloadPassThrough::disconnectDevice()
{
    qDebug() << "PLCDownloadPassThrough::disconnectDevice()";
    if (_connectTimer) {
        _connectTimer->stop();
        _connectTimer->deleteLater();
        _connectTimer = nullptr;
    }
    // Leaves the states that connectDevice refuses: a standing channel becomes Disconnecting, and
    // a state such as ConnectingDevice becomes Idle.
    setState(_state == State::ChannelCreated || _state == State::HmiReady ? State::Disconnecting : State::Idle);
    if (QTcpSocket *socket = _socketTunnel) {
        // Cleared and detached before the socket is closed, so that none of its signals can come
        // back into this object.
        _socketTunnel = nullptr;
        socket->disconnect(this);
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->write("PLC#disconnect");
            // Sent now because abort() discards whatever is still in the write buffer.
            socket->flush();
        }
        socket->abort();
        socket->deleteLater();
        // The connection is gone: the window hears it as from a drop.
        if (!_bUserClose)
            QTimer::singleShot(0, this, &PLCDownloadPassThrough::onTunnelDisconnected);
    }
    if (_serialPort) {
        // The port is closed and deleted at once, not later, so that it is released before its
        // pair is removed.
        _serialPort->close();
        delete _serialPort;
        _serialPort = nullptr;
        VirtualPortsManager::deletePair(_pcPortName);
    }
}

void PLCDownloadPassThrough::onTunnelDisconnected()
{
    // responsivePause below handles events, so a second drop can arrive during the wait; it must
    // not start another reconnect.
    if (reconnecting)
        return;
    emit message(QStringLiteral("Tunnel socket is disconnected!"));
    emit closeChannal();
    if (_bUserClose)
        return;
    reconnecting = true;
    responsivePause(w.reconnect);
    reconnecting = false;
    // Checked again because the user may have closed the connection during the pause.
    if (_bUserClose)
        return;
    emit message(QStringLiteral("  "));
    // The dropped channel is no standing one: connectDevice would refuse it.
    if (_state == State::ChannelCreated || _state == State::HmiReady)
        setState(State::Disconnecting);
    connectDevice();
}

// Only logs. When a connected socket fails, its disconnected signal follows and starts the
// reconnect.
void PLCDownloadPassThrough::dealTunnelSocketError(QAbstractSocket::SocketError)
{
    if (!_socketTunnel) {
        qWarning() << "PLCDownloadPassThrough::dealTunnelSocketError: The socketTunnel is null";
        return;
    }
    qDebug() << "TunnelSocket错误：" << _socketTunnel->errorString();
}

} // namespace Pelcast
