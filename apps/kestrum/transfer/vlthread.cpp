/*
 * Carries the panel protocol over a TCP socket or the USB link, for threads that implement
 * transfer(). Commands are built as 128-byte blocks, framed with length and checksum for USB, and
 * go through sendData(), while receiveData() collects replies. Long waits are cut into short
 * slices that check stopRequested(), so a stop from another thread ends a transfer soon.
 * connectDevice() must come before any exchange, and the socket belongs to the thread that made
 * it, which is why run() or endProbe() releases it there.
 */
#include "vlthread.h"

#include "transferpages.h"

#include "core/appexit.h"
#include "platform/usblink.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QIODevice>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>

// Words may straddle two pieces: an odd last byte is kept in m_low and becomes the low half of a
// word with the next piece's first byte. Pieces 01 and 02 03 add 0x0201 and keep 03, just as 01 02
// 03 in one piece would.
void Checksum16::add(const char *bytes, qint64 n)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes);
    qint64 i = 0;
    if (m_odd && n > 0) {
        m_sum += quint32(m_low) | (quint32(p[0]) << 8);
        m_odd = false;
        i = 1;
    }
    for (; i + 1 < n; i += 2)
        m_sum += quint32(p[i]) | (quint32(p[i + 1]) << 8);
    if (i < n) {
        m_low = p[i];
        m_odd = true;
    }
}

// A held odd byte counts as a word with a zero high half. The second fold takes in the carry of
// the first: 0x1FFFF folds to 0x10000, then to 0x10001, and the inverted low half is 0xFFFE. No
// bytes at all give 0xFFFF.
quint16 Checksum16::value() const
{
    quint32 sum = m_sum + (m_odd ? m_low : 0u);
    sum = (sum & 0xFFFF) + (sum >> 16);
    sum = sum + (sum >> 16);
    return quint16(~sum & 0xFFFF);
}

quint16 checksum16(const QByteArray &bytes)
{
    Checksum16 sum;
    sum.add(bytes.constData(), bytes.size());
    return sum.value();
}

namespace {

void appendLe16(QByteArray *out, quint16 v)
{
    out->append(char(v & 0xFF));
    out->append(char(v >> 8));
}

QByteArray textToZero(const QByteArray &bytes)
{
    const int z = bytes.indexOf('\0');
    return z < 0 ? bytes : bytes.left(z);
}

} // namespace

// Text that is returned unchanged is not trimmed either. That covers a wrong number of parts, an
// empty part, a value above 255 and a part longer than three characters, such as 0010.
QString decimalIpv4(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return text;
    QStringList octets;
    for (const QString &part : parts) {
        bool ok = false;
        const uint v = part.toUInt(&ok, 10);
        if (!ok || v > 255 || part.size() > 3)
            return text;
        octets.append(QString::number(v));
    }
    return octets.join(QLatin1Char('.'));
}

VLThread::VLThread()
{
    // A transfer still running when the program ends stops at its next slice.
    AppExit::endThread(this, [this] { requestStop(); });
}

VLThread::~VLThread()
{
    delete m_socket;
}

// One set of waits is shared by all the threads, so a change through this reference affects every
// later wait.
TransferWaits &VLThread::waits()
{
    static TransferWaits w;
    return w;
}

void VLThread::requestStop()
{
    m_stop = true;
}

// The owner is asked as well, so a stop given to it also ends the steps this thread runs for it.
// The owner is not kept alive by this pointer and must outlive its use here.
bool VLThread::stopRequested() const
{
    return m_stop.load() || (m_stopOwner && m_stopOwner->stopRequested());
}

void VLThread::shareStopWith(const VLThread *owner)
{
    m_stopOwner = owner;
}

// QThread::start is not virtual, so a call through a QThread pointer would bypass this and leave
// an old stop flag set. Only this thread's own flag is cleared, not that of a sharing owner.
void VLThread::start(Priority priority)
{
    if (isRunning())
        return;
    m_stop = false;
    QThread::start(priority);
}

void VLThread::run()
{
    transfer();
    releaseSocket();
}

void VLThread::endProbe()
{
    releaseSocket();
    QuillonUsb_disconnect();
}

// abort() drops bytes that are still unsent, so whatever must reach the panel has to be written
// out before this is called.
void VLThread::releaseSocket()
{
    if (m_socket) {
        m_socket->abort();
        delete m_socket;
        m_socket = nullptr;
    }
}

// The time is scaled before the wait: 1000 ms at 10 percent becomes 100 ms. At 0 percent there is
// no sleep and only the stop flag decides the result.
bool VLThread::pause(int ms)
{
    QDeadlineTimer deadline(qint64(ms) * waits().pausePercent / 100);
    while (!deadline.hasExpired()) {
        if (stopRequested())
            return false;
        QThread::msleep(quint64(qMin<qint64>(10, qMax<qint64>(1, deadline.remainingTime()))));
    }
    return !stopRequested();
}

// There is no time limit, so done() must become true at some point or a stop must come. A stop
// wins even when done() already holds.
bool VLThread::pollUntil(const std::function<bool()> &done)
{
    while (!done()) {
        if (stopRequested())
            return false;
        QThread::msleep(10);
    }
    return !stopRequested();
}

bool VLThread::connectDevice()
{
    return connectDevice(m_linkType);
}

// Type 1 means network and any other value USB. sendData() and receiveData() go by m_linkType and
// not by this argument, so the two must agree when those are used afterwards.
bool VLThread::connectDevice(int linkType)
{
    // A socket held from an earlier item is closed, not leaked open.
    releaseSocket();
    if (stopRequested())
        return false;
    return linkType == 1 ? connectNetwork() : connectUsb();
}

// The link is tested before each attempt, so one that is already up is kept as it is. The fifth
// attempt has no such test after it, hence the check behind the loop. The sleeps add up to at most
// 500 ms with the default waits.
bool VLThread::connectUsb()
{
    int connected = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        connected = QuillonUsb_isconnected();
        if (connected)
            break;
        QuillonUsb_clear_outbuffer();
        QuillonUsb_init();
        QuillonUsb_connect();
        QuillonUsb_clear_outbuffer();
        QThread::msleep(quint64(waits().usbAttemptMs));
        if (stopRequested())
            return false;
    }
    if (!connected)
        connected = QuillonUsb_isconnected();
    return connected != 0;
}

// The socket is stored before the address and port are checked, so it exists even after a failure
// and stays until releaseSocket(). An earlier socket must be gone by now, which connectDevice()
// sees to.
bool VLThread::connectNetwork()
{
    m_socket = new QTcpSocket;
    bool ok = false;
    const quint16 port = m_port.toUShort(&ok, 10);
    QHostAddress address;
    // Octets are decimal: "010" is ten, not the octal eight.
    if (!ok || !address.setAddress(decimalIpv4(m_ip)))
        return false;
    m_socket->connectToHost(address, port, QIODevice::ReadWrite);
    return waitConnected(waits().connectMs);
}

namespace {

// Blocking socket waits are cut into slices this long, so that a stop is
// seen within one slice.
constexpr int StopSliceMs = 20;

} // namespace

bool VLThread::waitConnected(int ms)
{
    const QAbstractSocket::SocketState state = m_socket->state();
    if (state == QAbstractSocket::ConnectedState || state == QAbstractSocket::UnconnectedState)
        return state == QAbstractSocket::ConnectedState;
    // The probes of the link panel run on the GUI thread, which must not
    // handle its events meanwhile; nothing stops them.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return m_socket->waitForConnected(ms);
    // waitForConnected gives the connection up when its time is over, so it
    // cannot be cut into slices: the transfer thread waits on a local loop.
    QDeadlineTimer deadline(ms);
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (stopRequested() || deadline.hasExpired())
            loop.quit();
    });
    // A connection that succeeds or fails ends the loop at once. The timer is needed for the stop
    // flag and the deadline, which raise no signal.
    QObject::connect(m_socket, &QAbstractSocket::stateChanged, &loop, [&](QAbstractSocket::SocketState now) {
        if (now == QAbstractSocket::ConnectedState || now == QAbstractSocket::UnconnectedState)
            loop.quit();
    });
    tick.start(StopSliceMs);
    loop.exec();
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        return true;
    m_socket->abort();
    return false;
}

// Buffered bytes are looked at first, so data that has already arrived counts even after the peer
// has closed or a stop was given.
bool VLThread::waitReadable(int ms)
{
    QDeadlineTimer deadline(ms);
    while (m_socket->bytesAvailable() == 0) {
        if (stopRequested() || deadline.hasExpired() || m_socket->state() != QAbstractSocket::ConnectedState)
            return false;
        m_socket->waitForReadyRead(int(qMin<qint64>(StopSliceMs, qMax<qint64>(1, deadline.remainingTime()))));
    }
    return true;
}

bool VLThread::waitWritten(int ms)
{
    QDeadlineTimer deadline(ms);
    while (m_socket->bytesToWrite() > 0) {
        if (stopRequested() || deadline.hasExpired() || m_socket->state() != QAbstractSocket::ConnectedState)
            return false;
        m_socket->waitForBytesWritten(int(qMin<qint64>(StopSliceMs, qMax<qint64>(1, deadline.remainingTime()))));
    }
    return true;
}

// Returns 0 or -1. On the network 0 means that the bytes were accepted and the connection still
// stands after the wait, not that the panel has read them. Over USB it means only that the write
// was issued.
int VLThread::sendData(const QByteArray &bytes)
{
    if (stopRequested())
        return -1;
    if (isNetwork()) {
        if (!m_socket)
            return -1;
        if (!waitConnected(waits().connectMs))
            return -1;
        if (m_socket->write(bytes) != bytes.size())
            return -1;
        waitWritten(waits().writeMs);
        if (stopRequested())
            return -1;
        return m_socket->state() == QAbstractSocket::ConnectedState ? 0 : -1;
    }
    QuillonUsb_writeRaw(bytes.constData(), bytes.size());
    return 0;
}

// The result may be shorter than count, and it is empty when nothing came. On the network a short
// reply is returned only after readMs of silence, a closed connection or a stop. USB makes a
// single read.
QByteArray VLThread::receiveData(int count)
{
    QByteArray out;
    if (count <= 0 || stopRequested())
        return out;
    if (isNetwork()) {
        if (!m_socket)
            return out;
        out.resize(count);
        int filled = 0;
        // Read to the full count; wait only while nothing is buffered.
        QDeadlineTimer deadline(waits().readMs);
        while (filled < count) {
            if (m_socket->bytesAvailable() == 0) {
                if (stopRequested() || deadline.hasExpired()
                    || m_socket->state() != QAbstractSocket::ConnectedState)
                    break;
                // Each wait that brings data renews the deadline, so readMs limits the silence
                // between arrivals and not the whole transfer.
                if (m_socket->waitForReadyRead(int(qMin<qint64>(StopSliceMs, qMax<qint64>(1, deadline.remainingTime())))))
                    deadline.setRemainingTime(waits().readMs);
                continue;
            }
            const qint64 n = m_socket->read(out.data() + filled, count - filled);
            if (n <= 0)
                break;
            filled += int(n);
        }
        out.resize(filled);
        return out;
    }
    out.resize(count);
    const int n = QuillonUsb_readRaw(out.data(), count);
    if (n <= 0) {
        qDebug() << "readSize = 0";
        return QByteArray();
    }
    out.resize(qMin(n, count));
    return out;
}

int VLThread::sendInChunks(const QByteArray &data, bool downloadFlag)
{
    const qint64 total = data.size();
    if (total == 0)
        return 0;
    // 4095 bytes go out as 32 chunks of up to 128, while 4096 bytes go out as 4 chunks of 1024.
    const int chunk = total > 4095 ? 1024 : 128;
    resetProgress();
    qint64 sent = 0;
    while (sent < total) {
        if (stopRequested())
            return -1;
        const int n = int(qMin<qint64>(chunk, total - sent));
        if (sendData(QByteArray::fromRawData(data.constData() + sent, n)) != 0)
            return -1;
        sent += n;
        progress(sent, total, downloadFlag);
    }
    return 0;
}

// Chunks are filled in one reused buffer, so memory use does not grow with size. A source that
// ends before size bytes gives -1, but the chunks already sent are not taken back.
int VLThread::sendInChunks(const QByteArray &head, QIODevice *source, qint64 size, bool withChecksum,
                           bool downloadFlag)
{
    const qint64 total = head.size() + size + (withChecksum ? 2 : 0);
    if (total == 0)
        return 0;
    const int chunk = total > 4095 ? 1024 : 128;
    Checksum16 sum;
    sum.add(head.constData(), head.size());
    QByteArray buffer(chunk, '\0');
    QByteArray tail;
    resetProgress();
    qint64 sent = 0;
    qint64 read = 0;
    while (sent < total) {
        if (stopRequested())
            return -1;
        const int n = int(qMin<qint64>(chunk, total - sent));
        int filled = 0;
        // The chunk is cut from head, then source, then the checksum, as if they were one packet.
        if (sent < head.size()) {
            const int take = int(qMin<qint64>(n, head.size() - sent));
            memcpy(buffer.data(), head.constData() + sent, size_t(take));
            filled = take;
        }
        while (filled < n && read < size) {
            const qint64 got = source->read(buffer.data() + filled, qMin<qint64>(n - filled, size - read));
            if (got <= 0) {
                qWarning() << "download: the file ended before its size";
                return -1;
            }
            sum.add(buffer.constData() + filled, got);
            filled += int(got);
            read += got;
        }
        // Room is left only once head and source are used up, so the sum is complete when the tail
        // is made. Without a checksum total ends with the source, and this is not reached.
        if (filled < n) {
            if (tail.isEmpty())
                appendLe16(&tail, sum.value());
            // The offset into the checksum, which may be split over two chunks. With a head of 128
            // and a size of 127 the total is 257: the second chunk takes 127 source bytes and tail
            // byte 0, and the third sends tail byte 1 alone.
            const qint64 at = sent + filled - head.size() - size;
            const int take = n - filled;
            memcpy(buffer.data() + filled, tail.constData() + at, size_t(take));
            filled += take;
        }
        if (sendData(QByteArray::fromRawData(buffer.constData(), n)) != 0)
            return -1;
        sent += n;
        progress(sent, total, downloadFlag);
    }
    return 0;
}

void VLThread::progress(qint64 done, qint64 total, bool downloadFlag, bool largeBase)
{
    if (total <= 0)
        return;
    // The largeBase form divides by a hundredth of the total. It still ends at 100, because above
    // 1000000 the remainder lost in total / 100 is too small to add another percent.
    const qint64 percent = largeBase && total > 1000000 ? done / (total / 100) : done * 100 / total;
    // Many chunks share one percentage: 1048576 bytes make 1024 chunks but at most 101 signals.
    if (percent == m_lastPercent)
        return;
    m_lastPercent = int(percent);
    emit sendFileSize(int(percent), downloadFlag);
}

// A marker shorter than 32 bytes is padded with zeros and a longer one is cut, so the block is 128
// bytes in either case.
QByteArray VLThread::buildCommand(const char *marker)
{
    QByteArray cmd(128, '\0');
    const QByteArray m(marker);
    memcpy(cmd.data(), m.constData(), size_t(qMin(32, m.size())));
    return cmd;
}

// The frame is four AA bytes, the payload length with its low byte first, the payload and the
// checksum. A 128-byte command becomes 138 bytes with length bytes 80 00 00 00. The checksum
// covers the payload only.
QByteArray VLThread::buildUsbFrame(const QByteArray &payload)
{
    QByteArray frame("\xAA\xAA\xAA\xAA", 4);
    const quint32 n = quint32(payload.size());
    frame.append(char(n & 0xFF));
    frame.append(char((n >> 8) & 0xFF));
    frame.append(char((n >> 16) & 0xFF));
    frame.append(char((n >> 24) & 0xFF));
    frame.append(payload);
    appendLe16(&frame, checksum16(payload));
    return frame;
}

QByteArray VLThread::buildUsbCommand(const char *marker)
{
    return buildUsbFrame(buildCommand(marker));
}

QByteArray VLThread::appendChecksum(const QByteArray &data)
{
    QByteArray out = data;
    appendLe16(&out, checksum16(data));
    return out;
}

QByteArray VLThread::linkCommand(const char *marker) const
{
    return isNetwork() ? buildCommand(marker) : buildUsbCommand(marker);
}

void VLThread::sendRestartCommand()
{
    if (stopRequested())
        return;
    sendData(linkCommand("VELMORA_FILE_RESTART123456789abc"));
    // releaseSocket() would discard an unsent command, so this waits up to 30 seconds more for the
    // bytes that sendData() may have left queued.
    if (isNetwork() && m_socket)
        waitWritten(30000);
}

// gotData tells silence from a reply: it stays false with no socket, on a timeout, on a stop or
// when the connection is lost before data comes. A reply shorter than 128 bytes costs up to 200 ms
// more, spent waiting for a tail.
QByteArray VLThread::readQueryReply(int waitMs, bool *gotData)
{
    *gotData = false;
    if (!m_socket)
        return QByteArray();
    if (!waitReadable(waitMs))
        return QByteArray();
    *gotData = true;
    QByteArray reply = m_socket->read(128);
    // A reply split in segments is joined while its tail follows closely.
    while (reply.size() < 128 && waitReadable(200))
        reply.append(m_socket->read(128 - reply.size()));
    return reply;
}

// Bytes from 0x80 up fail whether char is signed or not, as they are either negative or above
// 0x7E. An empty text passes.
bool VLThread::isModelText(const QByteArray &text)
{
    for (const char c : text) {
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

// Sends no signal when the reply starts with a zero byte or holds unprintable bytes. On the
// network, silence leaves the text empty and goes on, so sendModel then carries an empty name.
void VLThread::getModel(int linkType)
{
    QByteArray text;
    if (linkType == 1) {
        if (!m_socket)
            return;
        m_socket->write(buildCommand("velmorav6.0getmodel123456789abcd"));
        bool got = false;
        const QByteArray reply = readQueryReply(waits().queryMs, &got);
        if (got) {
            text = textToZero(reply);
            if (text.isEmpty())
                return;
        }
    } else {
        const QByteArray cmd = buildUsbCommand("velmorav6.0getmodel123456789abcd");
        QuillonUsb_writeRaw(cmd.constData(), cmd.size());
        // The read is given 128 of the 129 bytes, so the last one stays zero and ends even a reply
        // that fills the rest.
        QByteArray buffer(129, '\0');
        QuillonUsb_readRaw(buffer.data(), 128);
        text = textToZero(buffer);
        if (text.isEmpty())
            return;
    }
    if (!isModelText(text)) {
        qDebug() << "getModel: the reply names no model:" << text.left(16).toHex(' ');
        return;
    }
    QString model = QString::fromLatin1(text);
    const int p = model.indexOf(QLatin1Char('p'));
    // The name ends before the first p or, if there is none, before the first v: AB-07v12 gives
    // AB-07. With neither letter left() receives -1 and returns the whole text.
    model = p >= 0 ? model.left(p) : model.left(model.indexOf(QLatin1Char('v')));
    if (currentKestrum)
        currentKestrum->modelSupported = currentKestrum->checkModelVariant(model);
    else
        qWarning() << "getModel: no main dialog to apply the model rule";
    emit sendModel(model);
}

// The number is the text between the first -V and the next one, with its dots removed: X-V1.2.3-V4
// gives 1.2.3 and then 123. Without any -V no signal is sent, while text that is not a number is
// sent as 0.
void VLThread::getVersion(int linkType)
{
    QByteArray text;
    if (linkType == 1) {
        if (!m_socket)
            return;
        m_socket->write(buildCommand("velmorav6.0getver123456789abcdef"));
        m_socket->flush();
        bool got = false;
        const QByteArray reply = readQueryReply(waits().queryMs, &got);
        if (got) {
            text = textToZero(reply);
            if (text.isEmpty())
                return;
        }
    } else {
        const QByteArray cmd = buildUsbCommand("velmorav6.0getver123456789abcdef");
        QuillonUsb_writeRaw(cmd.constData(), cmd.size());
        QByteArray buffer(129, '\0');
        QuillonUsb_readRaw(buffer.data(), 128);
        text = textToZero(buffer);
        if (text.isEmpty())
            return;
    }
    const int at = text.indexOf("-V");
    if (at < 0)
        return;
    QByteArray second = text.mid(at + 2);
    const int next = second.indexOf("-V");
    if (next >= 0)
        second = second.left(next);
    second.replace('.', QByteArray());
    bool ok = false;
    const int version = second.toInt(&ok, 10);
    emit sendVersion(ok ? version : 0);
}
