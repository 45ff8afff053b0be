/*
 * Runs two exchanges with the panel over the link that VLThread provides, a query for version
 * fields and a firmware update, and loads model names from the model list. start() leads through
 * VLThread::run() into transfer(), which emits enableOthers with false first and with true on each
 * way out. In between it connects, trades 128-byte messages and reports by signal. The firmware
 * path must be set before start(), and the restart step trades a flag with the open firmware page.
 */
#include "versionthread.h"

#include "modellist.h"
#include "transferpages.h"

#include "platform/usblink.h"

#include <QDebug>
#include <QFile>
#include <QTcpSocket>

namespace {

QString textToZero(const QByteArray &bytes)
{
    const int z = bytes.indexOf('\0');
    return QString::fromLatin1(z < 0 ? bytes : bytes.left(z));
}

// The buffer must already hold at + 4 bytes. 0x01020304 is stored as 04 03 02 01.
void putLe32(QByteArray *b, int at, quint32 v)
{
    (*b)[at] = char(v & 0xFF);
    (*b)[at + 1] = char((v >> 8) & 0xFF);
    (*b)[at + 2] = char((v >> 16) & 0xFF);
    (*b)[at + 3] = char((v >> 24) & 0xFF);
}

} // namespace

VersionThread::VersionThread()
{
    QuillonUsb_init();
}

VersionThread::~VersionThread() = default;

// A list that cannot be read clears modelNames. One that is read but yields no name sends a
// message and leaves modelNames empty too. Records with an empty first field are skipped.
void VersionThread::readModelList()
{
    QList<QStringList> records;
    if (!ModelList::readRecords(QLatin1String(ModelList::FileName), &records)) {
        emit sendMessage(tr("文件被损坏，请重新安装软件！"));
        modelNames.clear();
        return;
    }
    QStringList names;
    for (const QStringList &fields : records) {
        if (!fields.value(0).isEmpty())
            names.append(fields.value(0));
    }
    if (names.isEmpty())
        emit sendMessage(QStringLiteral("empty model-list parsed from %1;\nsupported format should be: \n"
                                        "eg:{VL-070RT;1;800*480;DE;NG;0;HM;7.0;NO}")
                             .arg(QLatin1String(ModelList::FileName)));
    modelNames = names;
}

void VersionThread::transfer()
{
    emit enableOthers(4, false);
    if (!connectDevice()) {
        if (stopRequested()) {
            endStopped();
            return;
        }
        emit sendMessage(tr("HMI未连接！"));
        emit enableOthers(4, true);
        return;
    }
    sendData(linkCommand("velmorav3.4systeminf123456789abc"));
    const QByteArray reply = receiveData(128);
    if (stopRequested()) {
        endStopped();
        return;
    }
    // The slash must come before the first zero byte, so bytes behind the text cannot pass for a
    // version reply. An empty reply ends as a mismatch too.
    const int z = reply.indexOf('\0');
    const QByteArray text = z < 0 ? reply : reply.left(z);
    if (!text.contains('/')) {
        emit sendVersionMismatch();
    } else {
        // Fields the reply lacks are empty.
        const QList<QByteArray> pieces = reply.split('/');
        emit sendVerInfo(textToZero(pieces.value(0)), textToZero(pieces.value(1)),
                         textToZero(pieces.value(2)), textToZero(pieces.value(3)));
    }
    // The socket of a network link is left to run(), which releases it after this returns.
    QuillonUsb_disconnect();
    emit enableOthers(4, true);
}

void VersionThread::endStopped()
{
    QuillonUsb_disconnect();
    releaseSocket();
    emit sendError(StoppedResult);
    emit enableOthers(4, true);
}

FirmareThread::FirmareThread()
{
    QuillonUsb_init();
}

FirmareThread::~FirmareThread() = default;

void FirmareThread::transfer()
{
    emit enableOthers(5, false);
    emit resetTips();
    // updateFirmware() has several early returns that leave the link open, so it is dropped here
    // once for all of them.
    const int result = updateFirmware();
    QuillonUsb_disconnect();
    releaseSocket();
    // A firmware update ended by force reads "terminated" on its page.
    emit sendError(stopRequested() ? 7 : result);
    emit enableOthers(5, true);
}

// Returns 0 when done, 2 when the file does not open, and -1 for a failed connection or send, an
// empty reply or a stop. The connection comes first, so an unreachable panel gives -1 even if the
// file is missing.
int FirmareThread::updateFirmware()
{
    emit sendMessage(tr("正在连接HMI..."));
    if (!connectDevice())
        return -1;
    QFile file(m_firmwarePath);
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray firmware = file.readAll();
    const quint32 n = quint32(firmware.size());

    QByteArray head(128, '\0');
    memcpy(head.data(), "velmorav3.4filehead123456789abcd", 32);
    putLe32(&head, 32, n);
    // The panel's replies are read but not examined; a missing one is a failure.
    if (sendData(buildUsbFrame(head)) != 0 || !pause(1000) || receiveData(128).isEmpty())
        return -1;

    // The header holds the marker in bytes 0 to 31, the firmware size in 32 to 35, the path length
    // in 36 and 37, and the path from 38. A path of another length needs both the length byte and
    // the copy count changed. The firmware starts at byte 128, and the checksum covers header and
    // firmware.
    QByteArray packet(128, '\0');
    memcpy(packet.data(), "velmorav3.4updatefiles123456789a", 32);
    putLe32(&packet, 32, n);
    packet[36] = 32;
    packet[37] = 0;
    memcpy(packet.data() + 38, "/velmora/velhmi3.4/bin/Simulator", 32);
    packet.append(firmware);
    packet = appendChecksum(packet);
    if (sendInChunks(packet, false) != 0 || sendData(QByteArray(2, '\0')) != 0)
        return -1;
    if (!pause(1000) || receiveData(128).isEmpty())
        return -1;

    emit sendMessage(tr("固件更新完成，重启HMI..."));
    if (currentFirmareDlg) {
        // The state is cleared before the signal, or a quick confirmation could be overwritten.
        // The wait has no time limit: it ends on the confirmation or on a stop.
        currentFirmareDlg->restartState = 0;
        emit sendRestart();
        if (!pollUntil([] { return currentFirmareDlg->restartState.load() == 1; }))
            return -1;
    } else {
        qWarning() << "firmware: no firmware page to confirm the restart";
    }
    sendRestartCommand();
    if (!pause(500))
        return -1;
    file.close();
    return 0;
}
