/*
 * Fetches a project archive from a device over TCP on a worker thread; despite the names, the file
 * comes in and only a short request goes out. run() connects, lets uploadProject() send the
 * request and store the reply, disconnects, and emits sendFinish() last. m_filePath is the target
 * folder at the start and names the stored file after a success, so setParameters() is due before
 * another run. Within a run, connectDevice() creates the socket and disconnectDev() deletes it,
 * both on the worker thread.
 */
#include "transfer/netuploadconfig.h"

#include "core/appexit.h"
#include "core/ostrelconfiguremanager.h"
#include "widgets/kit/messagebox.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSaveFile>
#include <QTcpSocket>
#include <QtEndian>

namespace {

constexpr int kHeaderSize = 128;
constexpr int kReadBuffer = 1 << 20;
constexpr int kWriteTimeout = 30000;
constexpr int kEocdSize = 22;
constexpr int kMaxComment = 65535;
// The fixed part of a zip end record is 22 bytes and its comment length is a 16-bit field, so the
// record starts at most 65557 bytes before the end of the file.
constexpr int kTailKeep = kEocdSize + kMaxComment;
// Reads wait in slices this long, so that an interruption is seen.
constexpr int kReadSliceMs = 100;

} // namespace

NetUploadConfig::NetUploadConfig(const QString &ip, const QString &port, const QString &filePath, QObject *parent)
    : QThread(parent)
    , m_ip(ip)
    , m_port(port)
    , m_filePath(filePath)
{
    endAtExit();
}

NetUploadConfig::NetUploadConfig(QObject *parent)
    : QThread(parent)
{
    endAtExit();
}

void NetUploadConfig::endAtExit()
{
    // A fetch still running when the program ends is interrupted at its next
    // read slice; the connect and the goodbye are bounded by their waits.
    AppExit::endThread(this, {}, m_connectMs + kReadSliceMs + 2000);
}

NetUploadConfig::~NetUploadConfig()
{
    wait();
    delete m_socket;
}

// run() reads these fields on the worker thread without a lock, so they have to be set before
// start().
void NetUploadConfig::setParameters(const QString &ip, const QString &port, const QString &filePath)
{
    m_ip = ip;
    m_port = port;
    m_filePath = filePath;
}

void NetUploadConfig::setDeadline(int floorMs, qint64 bytesPerSecond)
{
    // The rate is a divisor in uploadProject(), so it is kept at 1 or more.
    m_deadlineFloorMs = qMax(0, floorMs);
    m_bytesPerSecond = qMax<qint64>(1, bytesPerSecond);
}

void NetUploadConfig::setTimeouts(int connectMs, int readMs)
{
    m_connectMs = connectMs;
    m_readMs = readMs;
}

QByteArray NetUploadConfig::makeRequestHeader(const QByteArray &tag)
{
    QByteArray header(kHeaderSize, '\0');
    header.replace(0, qMin(32, tag.size()), tag.left(32));
    return header;
}

QByteArray NetUploadConfig::projectRequestHeader()
{
    return makeRequestHeader(QByteArrayLiteral("velmorav6.0velqxz123456789abcdef"));
}

int NetUploadConfig::headerDataSize(const QByteArray &header)
{
    // The size is a signed little-endian number in bytes 32 to 35, behind the tag: 00 10 00 00
    // gives 4096. A header too short to hold it gives 0.
    if (header.size() < 36)
        return 0;
    return qFromLittleEndian<qint32>(header.constData() + 32);
}

bool NetUploadConfig::endsWithZipDirectory(const QByteArray &tail, qint64 totalSize)
{
    // The record: signature, 16 fixed bytes, the comment length, the comment;
    // it ends the file exactly.
    const int size = tail.size();
    // The search runs backwards from the last place a record can start. The signature may also
    // occur inside a comment, so a match counts only if its comment length reaches the end
    // exactly: with a 10-byte comment the record starts 32 bytes before the end.
    for (int pos = size - kEocdSize; pos >= 0 && size - pos <= kTailKeep; --pos) {
        const uchar *p = reinterpret_cast<const uchar *>(tail.constData() + pos);
        if (qFromLittleEndian<quint32>(p) != 0x06054b50u)
            continue;
        const int comment = qFromLittleEndian<quint16>(p + 20);
        if (pos + kEocdSize + comment != size)
            continue;
        const quint32 directorySize = qFromLittleEndian<quint32>(p + 12);
        const quint32 directoryOffset = qFromLittleEndian<quint32>(p + 16);
        // Turns the place in the tail into one in the file: with 1000000 bytes in total and the
        // record 22 bytes before the end, recordAt is 999978. An offset of 0xffffffff below marks
        // a zip64 archive, whose true values stand in another record, so the size is not compared
        // then.
        const qint64 recordAt = totalSize - (size - pos);
        // The central directory lies in front of the record (a panel may put
        // bytes in front of the archive, so only its extent is checked).
        if (directoryOffset == 0xffffffffu || qint64(directorySize) <= recordAt)
            return true;
    }
    return false;
}

void NetUploadConfig::run()
{
    if (!connectDevice()) {
        m_result = NoConnection;
        disconnectDev();
        emit sendFinish();
        return;
    }
    m_result = uploadProject();
    if (m_result == Stored) {
        emit sendSuccess();
        disconnectDev();
        emit sendFinish();
        return;
    }
    disconnectDev();
    qDebug() << "NetUploadConfig::run 333";
    if (m_showErrorBox && m_result != Interrupted) {
        const QString text = tr("UpLoad CloudConfigFile failed %1").arg(m_result);
        // The box has to open on the GUI thread, so the call is queued to the application object.
        // It captures only the text, because this object may be deleted by then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [text] { MessageBox::error(text, nullptr, QString()); }, Qt::QueuedConnection);
    }
    qDebug() << "NetUploadConfig::run 444";
    emit sendFinish();
}

bool NetUploadConfig::connectDevice()
{
    qDebug() << "NetUploadConfig::connectDevice()" << m_socket;
    if (!m_socket) {
        m_socket = new QTcpSocket;
        // The socket's own buffer stays small; the bytes go to the file.
        m_socket->setReadBufferSize(1 << 20);
    }
    if (m_socket->state() == QAbstractSocket::ConnectedState || m_socket->state() == QAbstractSocket::ConnectingState)
        return true;
    qDebug() << "NetUploadConfig::connectDevice()next " << m_socket;
    bool ok = false;
    const quint16 port = m_port.toUShort(&ok, 10);
    m_socket->connectToHost(QHostAddress(m_ip), ok ? port : 0, QIODevice::ReadWrite);
    if (m_socket->waitForConnected(m_connectMs))
        return true;
    qWarning() << "NetUploadConfig::connectDevice() failed" << m_socket->errorString();
    return false;
}

int NetUploadConfig::writeToDevice(const QByteArray &bytes)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return -1;
    m_socket->write(bytes);
    m_socket->waitForBytesWritten(kWriteTimeout);
    qDebug() << "WRITE::::::::::" << m_socket->errorString();
    return 0;
}

qint64 NetUploadConfig::readFromDevice(char *data, qint64 max, int waitMs)
{
    if (!m_socket)
        return 0;
    // Waits for the first bytes only and returns what is there, at most max. With waitMs 250 the
    // slices are about 100, 100 and 50 ms. A 0 can mean a timeout, a close, an error or an
    // interruption; the caller tells them apart.
    QDeadlineTimer deadline(waitMs);
    while (m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesAvailable() <= 0
           && !isInterruptionRequested() && !deadline.hasExpired())
        m_socket->waitForReadyRead(int(qMin<qint64>(kReadSliceMs, deadline.remainingTime())));
    // Bytes that came before a close are still there.
    const qint64 n = m_socket->read(data, max);
    return n < 0 ? 0 : n;
}

QByteArray NetUploadConfig::readFromDevice(int n)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        // Bytes that came before the close are still there.
        if (m_socket && m_socket->bytesAvailable() > 0)
            return m_socket->read(n);
        return QByteArray();
    }
    if (m_socket->bytesAvailable() <= 0)
        m_socket->waitForReadyRead(m_readMs);
    return m_socket->read(n);
}

int NetUploadConfig::uploadProject()
{
    qDebug() << "NetUploadConfig::uploadProject";
    if (!connectDevice()) {
        qDebug() << "NetUploadConfig::uploadProject: connect failed";
        return NoConnection;
    }
    const QByteArray header = projectRequestHeader();
    writeToDevice(header);
    qDebug() << " write(uploadHeader): " << header.toHex();

    if (!QDir(m_filePath).exists()) {
        qDebug() << "dir.mkdir(m_filePath)" << m_filePath;
        QDir().mkpath(m_filePath);
    }
    const QString target = m_filePath + QStringLiteral("/tmp.qxz");
    // The reply goes to a partial file beside the target; the target is
    // replaced only once the whole archive is in.
    const QString partial = target + QStringLiteral(".part");
    QFile file(partial);
    const bool writable = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const auto discard = [&file, writable] {
        file.close();
        if (writable)
            file.remove();
    };

    qint64 total = 0;
    QByteArray tail;
    bool tooLarge = false;
    bool tooSlow = false;
    bool writeFailed = !writable;
    QElapsedTimer clock;
    clock.start();
    // Whatever the socket holds is taken at once, at least a block at a time.
    QByteArray buffer(kReadBuffer, Qt::Uninitialized);
    for (;;) {
        // The time allowed grows with the bytes received: with setDeadline(60000, 100000) it is 60
        // s at first and 110 s after 5000000 bytes. A device that trickles data is cut off
        // although each single read succeeds.
        const qint64 allowed = m_deadlineFloorMs + total * 1000 / m_bytesPerSecond;
        const qint64 left = allowed - clock.elapsed();
        if (left <= 0) {
            tooSlow = true;
            break;
        }
        const qint64 n = readFromDevice(buffer.data(), buffer.size(), int(qMin<qint64>(m_readMs, left)));
        // Tested before n, because an interrupted read can also return 0 and would look like the
        // end of the reply.
        if (isInterruptionRequested()) {
            discard();
            return Interrupted;
        }
        // The reply ends when the device closes the connection or stays silent for m_readMs.
        // Neither proves it complete; endsWithZipDirectory() decides that after the loop.
        if (n <= 0) {
            // A wait cut short by the deadline is no pause of the panel.
            tooSlow = left < m_readMs && m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
            break;
        }
        total += n;
        if (total > m_maxBytes) {
            tooLarge = true;
            break;
        }
        // After a failed write the loop still receives, so an empty, oversized or slow reply keeps
        // its own result code ahead of CannotWrite.
        if (!writeFailed && file.write(buffer.constData(), n) != n)
            writeFailed = true;
        // Keeps at least the last 65557 bytes of the reply, or the whole of a shorter one. Small
        // blocks are appended and the front is cut only above 131114 bytes, so the tail is not
        // shifted at each read.
        if (n >= kTailKeep) {
            tail = QByteArray(buffer.constData() + n - kTailKeep, kTailKeep);
        } else {
            tail.append(buffer.constData(), int(n));
            if (tail.size() > 2 * kTailKeep)
                tail.remove(0, tail.size() - kTailKeep);
        }
    }
    if (total == 0) {
        discard();
        return NothingSent;
    }
    if (tooLarge) {
        qWarning() << "NetUploadConfig::uploadProject: The reply is larger than" << m_maxBytes << "bytes";
        discard();
        return TooLarge;
    }
    if (tooSlow) {
        qWarning() << "NetUploadConfig::uploadProject: The reply did not arrive in time," << total << "bytes in"
                   << clock.elapsed() << "ms";
        discard();
        return TooSlow;
    }
    if (writeFailed || !file.flush()) {
        discard();
        return CannotWrite;
    }
    if (!endsWithZipDirectory(tail, total)) {
        qWarning() << "NetUploadConfig::uploadProject: The reply is no complete zip archive," << total << "bytes";
        discard();
        return BrokenReply;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        file.remove();
        return CannotWrite;
    }
    // QFile::rename() does not overwrite, so the old target goes first.
    if (QFileInfo::exists(target) && !QFile::remove(target)) {
        file.remove();
        return CannotWrite;
    }
    if (!file.rename(target)) {
        file.remove();
        return CannotWrite;
    }
    m_filePath = target;
    qDebug() << "NetUploadConfig::uploadData m_filePath " << m_filePath;
    return Stored;
}

int NetUploadConfig::uploadData(int size)
{
    readFromDevice(kHeaderSize);
    qDebug() << "uploadData 111";
    QByteArray data;
    while (data.size() < size) {
        const int block = qMin(1024, size - data.size());
        qDebug() << "uploadData sendsize" << size - data.size() << block << data.size();
        const QByteArray chunk = readFromDevice(block);
        if (chunk.isEmpty()) {
            qDebug() << "Read data faild!";
            return BrokenReply;
        }
        data += chunk;
        // Above 1000000 bytes the size is divided by 100 first: 2500000 of 5000000 gives 2500000 /
        // 50000 = 50. Smaller sizes multiply in 64 bits instead, since size / 100 would be 0 below
        // 100 bytes.
        const int percent = size <= 1000000 ? int(qint64(data.size()) * 100 / size) : data.size() / (size / 100);
        qDebug() << "+++" << percent;
        emit sendFileSize(percent, false);
    }
    qDebug() << "uploadData 222";
    QDir().mkpath(m_filePath);
    const QString target = m_filePath + QStringLiteral("/tmp.qxz");
    // QSaveFile replaces the target only at commit(), so a failed write leaves the old file.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return CannotWrite;
    m_filePath = target;
    msleep(1000);
    return Stored;
}

void NetUploadConfig::disconnectDev()
{
    if (!m_socket)
        return;
    // abort() drops the connection at once, so an interrupted thread ends without a long wait;
    // disconnectFromHost() first sends what is still pending.
    if (isInterruptionRequested())
        m_socket->abort();
    else
        m_socket->disconnectFromHost();
    bool ok = m_socket->state() == QAbstractSocket::UnconnectedState;
    if (!ok)
        ok = m_socket->waitForDisconnected(m_connectMs);
    qDebug() << "disconnectDev() ok " << (ok ? "true" : "false");
    delete m_socket;
    m_socket = nullptr;
}

NetUploadConfig *NetUploadConfig::startFetch(const QString &ip, const std::function<void(const QString &)> &fetched)
{
    auto *fetch = new NetUploadConfig(ip, QStringLiteral("12345"),
                                      OstrelConfigureManager::instance()->configurationProjectPath(ip), nullptr);
    // The application object is the context, so fetched runs on its thread and not on the worker.
    // ip is captured by value, because the fetch may be gone by then.
    connect(fetch, &NetUploadConfig::sendSuccess, QCoreApplication::instance(), [ip, fetched] {
        if (fetched)
            fetched(ip);
    });
    // sendFinish() comes from inside run(), so the deletion may begin before the thread is over;
    // the destructor's wait() covers that. The returned pointer is valid only until then.
    connect(fetch, &NetUploadConfig::sendFinish, fetch, &QObject::deleteLater);
    fetch->start();
    return fetch;
}
