/*
 * Fetches history data, a project file, recipes or history alarms from the panel into m_filePath.
 * upload connects, sends the request, has parseReply turn the answer into a size or a failure
 * code, and lets receiveFile store the data, convert a database and restart the panel. transfer
 * adds the recipe's CSV conversion and reports the result. Passwords and the restart are answered
 * by the upload page, whose fields are polled. DownloadThread calls upload directly for its
 * template, without these questions.
 */
#include "uploadthread.h"

#include "transferhooks.h"
#include "transferpages.h"

#include "platform/usblink.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTcpSocket>

namespace {

// Must stay below -3: upload maps lower values to result 5 and keeps -3 for a password that was
// not given.
constexpr int ReplyTooShort = -4;

QString textUpToZero(const QByteArray &bytes)
{
    const int z = bytes.indexOf('\0');
    return QString::fromLatin1(z < 0 ? bytes : bytes.left(z));
}

// Equal texts take as long as unequal ones of the same length.
bool sameSecret(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // Starting from the lengths keeps "ab" and "ab" plus a zero character unequal: 2 ^ 3 is 1,
    // though the padded bytes all match.
    unsigned diff = unsigned(x.size() ^ y.size());
    const int n = qMax(x.size(), y.size());
    for (int i = 0; i < n; ++i) {
        const uchar cx = i < x.size() ? uchar(x[i]) : 0;
        const uchar cy = i < y.size() ? uchar(y[i]) : 0;
        diff |= unsigned(cx ^ cy);
    }
    return diff == 0;
}

// Overwrites the characters first, because clear alone only lets go of the memory.
void wipe(QString *s)
{
    s->fill(QChar(0));
    s->clear();
}

void wipe(QByteArray *b)
{
    b->fill('\0');
    b->clear();
}

// A recipe file that gives no CSV is kept beside the chosen name, named as
// the panel's recipe file it is: "<chosen>.bin", replacing an older one.
void keepRefusedRecipe(const QString &chosen)
{
    const QString kept = chosen + QStringLiteral(".bin");
    // QFile::rename does not overwrite, so an older file has to go first.
    QFile::remove(kept);
    if (!QFile::rename(chosen, kept))
        qWarning() << "upload: the refused recipe file stays at" << chosen;
}

} // namespace

UploadThread::UploadThread()
{
    QuillonUsb_init();
}

UploadThread::~UploadThread() = default;

void UploadThread::setFilePath(const QString &path)
{
    m_filePath = path;
}

QByteArray UploadThread::buildRequest() const
{
    const char *marker = nullptr;
    switch (m_uploadType) {
    case 0: marker = "velmorav6.0historydata1234567890"; break;
    case 1: marker = "velmorav3.4fileup123456789abcdef"; break;
    case 2: marker = "velmorav6.0recipe123456789abcdef"; break;
    case 3: marker = "velmorav3.4historyalarm123456789"; break;
    default: return QByteArray();
    }
    return linkCommand(marker);
}

int UploadThread::parseReply(const QByteArray &reply)
{
    if (reply.size() < 36)
        return ReplyTooShort;
    const auto *p = reinterpret_cast<const uchar *>(reply.constData());
    // Low byte first: 00 10 00 00 is 4096. A set top bit makes the size negative, and upload then
    // treats it as a failure code.
    const qint32 size = qint32(quint32(p[32]) | (quint32(p[33]) << 8) | (quint32(p[34]) << 16)
                               | (quint32(p[35]) << 24));
    QByteArray area = reply.mid(36, 92);
    QString first;
    QString second;
    // Two layouts exist. With a byte 2 in the area, the first text ends there and a byte 1 right
    // after it introduces the second. Otherwise the first takes 16 bytes from 36, byte 52 tells
    // whether a second follows, and that one takes 53 to 68; hence the minimum sizes 53 and 69.
    if (area.contains('\x02')) {
        const QList<QByteArray> pieces = area.split('\x02');
        first = textUpToZero(pieces.value(0));
        const QByteArray piece = pieces.value(1);
        if (piece.startsWith('\x01'))
            second = textUpToZero(piece.split('\x01').value(1));
    } else {
        if (reply.size() < 53)
            return ReplyTooShort;
        first = textUpToZero(area.left(16));
        if (uchar(reply[52]) == 1) {
            if (reply.size() < 69)
                return ReplyTooShort;
            second = textUpToZero(reply.mid(53, 16));
        }
    }
    wipe(&area);
    // An empty first text means that no password is asked, so the size is returned straight away.
    if (first.isEmpty())
        return size;

    qDebug() << "There is passwd ";
    int result = 0;
    if (m_templateUpload || !currentUploadDlg) {
        // Nobody is there to answer: the protected upload fails.
        if (!m_templateUpload)
            qWarning() << "upload: a password is asked but there is no upload page";
        result = 0;
    } else {
        // Reset before the signal, or the answer to an earlier prompt would end the poll at once.
        currentUploadDlg->passwordState = 0;
        emit sendPassword(first, second);
        int state = 0;
        // The lambda stores the state it tests, so the branches below judge the very answer that
        // ended the poll. A wrong password gives 0, a cancelled or stopped prompt -3.
        if (!pollUntil([&] { return (state = currentUploadDlg->passwordState.load()) != 0; }))
            result = -3;
        else if (state == 1)
            result = sameSecret(currentUploadDlg->passwordAnswer, first) ? size : 0;
        else
            result = -3;
        wipe(&currentUploadDlg->passwordAnswer);
    }
    wipe(&first);
    wipe(&second);
    return result;
}

void UploadThread::transfer()
{
    emit enableOthers(2, false);
    emit resetTips();
    int result = 0;
    if (m_uploadType >= 0 && m_uploadType <= 3) {
        result = upload(true);
        // Conversion needs a complete file, so it runs only after result 0. Its own result then
        // becomes that of the upload.
        if (m_uploadType == 2 && result == 0 && !stopRequested()) {
            result = recipeToCsv();
            if (result == DamagedRecipeResult)
                keepRefusedRecipe(m_filePath);
        }
    }
    QuillonUsb_disconnect();
    releaseSocket();
    emit sendError(stopRequested() ? StoppedResult : result);
    emit enableOthers(2, true);
}

int UploadThread::upload(bool askRestart)
{
    emit sendMessage(tr("开始上载..."));
    if (!connectDevice())
        return -1;
    sendData(buildRequest());
    if (!pause(1000))
        return -1;
    QByteArray reply = receiveData(128);
    const int n = parseReply(reply);
    // The reply may carry password texts, so it is overwritten as soon as it is parsed.
    wipe(&reply);
    qDebug() << "rcev filesize:" << n;
    if (stopRequested())
        return -1;
    // Covers an announced size of 0 as well as a protected upload that was refused.
    if (n == 0)
        return 7;
    if (n == -1 || n == -2)
        return 6;
    if (n == -3)
        return 8;
    if (n < -3)
        return 5;
    // The file is not asked for when it cannot be stored.
    if (!roomForFile(n)) {
        qDebug() << "upload: announced" << n << "bytes, more than the free space of the target folder";
        return NoRoomResult;
    }
    sendData(linkCommand("velmorav3.4prjok123456789abcdefg"));
    return receiveFile(n, askRestart);
}

bool UploadThread::roomForFile(qint64 size) const
{
    // Asks for the folder because the target file need not exist yet.
    const QStorageInfo storage(QFileInfo(m_filePath).absolutePath());
    // A folder that is not there is reported when the file is opened.
    if (!storage.isValid() || !storage.isReady())
        return true;
    return size <= storage.bytesAvailable();
}

int UploadThread::receiveFile(int size, bool askRestart)
{
    // The data goes to a temporary file that replaces the target once complete.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    // What arrives here is not stored; the file's bytes are counted from the next read on.
    receiveData(128);
    resetProgress();
    qint64 received = 0;
    int chunk = 1024;
    while (received < size) {
        // Never asks beyond the announced end: 2500 bytes are requested as 1024, 1024 and 452 when
        // each block arrives full. A shorter block is fine, as only the bytes received are
        // counted.
        chunk = int(qMin<qint64>(chunk, size - received));
        const QByteArray block = receiveData(chunk);
        if (block.isEmpty()) {
            // Cancelling keeps a file already at the target as it was.
            file.cancelWriting();
            return stopRequested() ? -1 : 5;
        }
        if (file.write(block) != block.size()) {
            file.cancelWriting();
            return 2;
        }
        received += block.size();
        progress(received, size, false, true);
    }
    // commit() does not report a flush that failed (a full disk): the file
    // would be cut short and the upload a success.
    if (!file.flush()) {
        file.cancelWriting();
        return 2;
    }
    if (!file.commit())
        return 2;

    // An alarm database without alarms is a whole upload: the panel is
    // restarted all the same, and the result says what was found.
    constexpr int NoAlarmRows = -5;
    int converted = 0;
    if (m_uploadType == 0 || m_uploadType == 3) {
        converted = convertDatabaseToCsv(m_filePath);
        // Another conversion error ends here, before the restart, with the database file already
        // in place.
        if (converted != 0 && converted != NoAlarmRows)
            return converted;
    }

    if (askRestart) {
        if (currentUploadDlg) {
            currentUploadDlg->restartConfirmed = false;
            emit sendRestart();
            if (!pollUntil([] { return currentUploadDlg->restartConfirmed.load(); }))
                return -1;
        } else {
            qWarning() << "upload: no upload page to confirm the restart";
        }
    } else if (!pause(100)) {
        return -1;
    }

    // On the network the restart command goes over a new connection, and the one that carried the
    // data is released first.
    if (isNetwork()) {
        releaseSocket();
        m_socket = new QTcpSocket;
        QHostAddress address(decimalIpv4(m_ip));
        m_socket->connectToHost(address, m_port.toUShort(nullptr, 10), QIODevice::ReadWrite);
    }
    sendRestartCommand();
    if (!pause(1000))
        return -1;
    // 0, or NoAlarmRows for a database without alarms.
    return converted;
}

int UploadThread::convertDatabaseToCsv(const QString &path)
{
    const auto &hook = transferHooks().convertDatabaseToCsv;
    if (!hook) {
        // Static, so the warning comes once per process and not with each upload. The 0 returned
        // lets the upload count as done.
        static bool warned = false;
        if (!warned)
            qWarning() << "upload: no database converter installed; the database is kept as it is";
        warned = true;
        return 0;
    }
    return hook(path, m_uploadType);
}

int UploadThread::recipeToCsv()
{
    const auto &hook = transferHooks().recipeToCsv;
    if (!hook) {
        static bool warned = false;
        if (!warned)
            qWarning() << "upload: no recipe converter installed; the recipe file is kept as it is";
        warned = true;
        return 0;
    }
    // The hook replaces the uploaded file at the same path, which is why transfer calls this after
    // the data is committed.
    return hook(m_filePath);
}
