/*
 * Brings one file from a panel to disk through a chain of asynchronous steps. start() asks the
 * cloud for a file task, receiveTask() keeps its id and starts polling, receiveTaskStatus() judges
 * the replies until an address comes with status 100, and startDownload() fetches it;
 * getCSVfromDB() then converts, unpacks or simply finishes. Progress is split into thirds for the
 * request, the panel's upload and the download. m_ended makes late replies harmless, m_fileReady
 * blocks a second download, and m_filePath changes as the file changes form. Slots on the emitted
 * signals may delete the operator, which is why QPointer checks follow many of them.
 */
#include "transfer/receivefromdeviceoperator.h"

#include "cloud/clientrequest.h"
#include "cloud/fileapi.h"
#include "core/appexit.h"
#include "core/boundeduncompress.h"
#include "core/jsonparser.h"
#include "history/database2csv.h"

#include <QDebug>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include <cstring>

namespace {

// Handed to prePost() for the file download. The progress watchdog is separate: it waits
// m_downloadTimeout and starts afresh while bytes are reported.
constexpr int kDownloadTimeout = 300000;

// Strict parsing refuses a malformed address instead of mending it, and the host test refuses one
// that names no host. A scheme in capitals passes because it is lowered first; an ftp or file
// address does not.
bool isHttpAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The unpacked form of a received QX project configuration (qCompress's
// form: a 4-byte big-endian size, then a zlib stream), empty with why set
// when it is refused. The file is read only once its size header and its
// size on disk fit each other and the bound: a header over the bound, a file
// longer than any stream of the declared size, or one too short for it, is
// refused after four bytes.
QByteArray unpackConfiguration(const QString &path, QString *why)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = in.errorString();
        return QByteArray();
    }
    // A read error and a file of fewer than four bytes end alike here, since both yield a short
    // header.
    const QByteArray header = in.read(4);
    if (header.size() != 4) {
        *why = QStringLiteral("shorter than its size header");
        return QByteArray();
    }
    // The bytes 00 00 04 00 declare 1024 on every host, whatever its own byte order. The value is
    // widened to 64 bits so that the sums and the product below cannot wrap.
    const qint64 declared = qFromBigEndian<quint32>(header.constData());
    if (declared > MaxPanelUnpackBytes) {
        *why = QStringLiteral("declares %1 bytes, more than the bound of %2").arg(declared).arg(MaxPanelUnpackBytes);
        return QByteArray();
    }
    const qint64 packed = in.size() - 4;
    // zlib's compressBound: no stream of the declared size is longer.
    const qint64 longest = declared + (declared >> 12) + (declared >> 14) + (declared >> 25) + 13;
    // For 100000 declared bytes the limit is 100000 + 24 + 6 + 0 + 13 = 100043 packed bytes. As
    // declared is already bounded, this also bounds the buffer allocated below.
    if (packed > longest) {
        *why = QStringLiteral("holds %1 packed bytes, more than a stream of %2 bytes takes").arg(packed).arg(declared);
        return QByteArray();
    }
    // Deflate gives at most 1032 bytes for each packed byte.
    if (declared > packed * 1032) {
        *why = QStringLiteral("declares %1 bytes, more than %2 packed bytes give").arg(declared).arg(packed);
        return QByteArray();
    }
    // boundedUncompress() is given the whole qCompress form, so the four header bytes already
    // taken from the file go back in front and the stream follows at offset 4. The buffer starts
    // uninitialized; a short read is therefore refused, or leftover memory would be unpacked as
    // data.
    QByteArray data(int(packed + 4), Qt::Uninitialized);
    std::memcpy(data.data(), header.constData(), 4);
    if (in.read(data.data() + 4, packed) != packed) {
        *why = QStringLiteral("cannot be read: ") + in.errorString();
        return QByteArray();
    }
    // The caller takes an empty result as a refusal, so a stream that yields no bytes and no
    // reason is given a reason here.
    const QByteArray bytes = boundedUncompress(data, MaxPanelUnpackBytes, why);
    if (bytes.isEmpty() && why->isEmpty())
        *why = QStringLiteral("unpacks to nothing");
    return bytes;
}

} // namespace

ReceiveFromDeviceOperator::ReceiveFromDeviceOperator(const QString &sn, const QString &fileType,
                                                     const QString &filePath, uint startTime, uint endTime)
    : FileProcessOperator(nullptr)
    , m_sn(sn)
    , m_fileType(fileType)
    , m_filePath(filePath)
    , m_taskInfo(0)
    , m_startTime(startTime)
    , m_endTime(endTime)
{
}

ReceiveFromDeviceOperator::~ReceiveFromDeviceOperator() = default;

// The operator has no parent, so no QObject tree deletes it; its end rests on autoDelete or on the
// caller. Nothing is requested until start(), which leaves room to set the waits first.
ReceiveFromDeviceOperator *ReceiveFromDeviceOperator::create(const QString &sn, const QString &fileType,
                                                             const QString &filePath, bool autoDelete, uint startTime,
                                                             uint endTime)
{
    auto *op = new ReceiveFromDeviceOperator(sn, fileType, filePath, startTime, endTime);
    op->setAutoDelete(autoDelete);
    return op;
}

// With ".csv" and ".tmp", both "log.csv" and "log" become "log.tmp". The match is case-sensitive,
// so "log.CSV" becomes "log.CSV.tmp".
QString ReceiveFromDeviceOperator::replaceSuffix(const QString &path, const QString &from, const QString &to)
{
    const QString withSuffix = path.endsWith(from) ? path : path + from;
    return withSuffix.left(withSuffix.size() - from.size()) + to;
}

// A case-sensitive match anywhere in the serial number. The answer selects the temporary name, the
// converter slot and whether a configuration is unpacked, so it must stay the same through one
// run.
bool ReceiveFromDeviceOperator::isQX() const
{
    return m_sn.contains(QLatin1String("QX"));
}

QList<int> ReceiveFromDeviceOperator::taskList() const
{
    return {m_taskInfo.taskId()};
}

// Returns true only when the cloud request is under way; the outcome comes later by signal. False
// covers an operator that has already ended, one deleted by a slot of the first two signals, and a
// request that could not be made, which is also reported through failWith().
bool ReceiveFromDeviceOperator::start()
{
    if (m_ended)
        return false;
    QPointer<ReceiveFromDeviceOperator> self(this);
    emit message(tr("请求设备文件"));
    emit progress(0.1);
    if (!self)
        return false;
    ClientRequest *request = FileAPI::downloadFile(m_sn, m_fileType, FunSuccessAct(), FunFailedAct());
    if (!request) {
        qWarning() << "SendToDeviceOperator::start: Failed to start request" << m_sn << m_fileType;
        failWith(tr("网络连接异常"));
        return false;
    }
    adoptRequest(request);
    connect(request, &ClientRequest::uploadProgress, this, &ReceiveFromDeviceOperator::onRequestProgress);
    connect(request, &ClientRequest::requestSuccess, this, &ReceiveFromDeviceOperator::receiveTask);
    connect(request, &ClientRequest::requestFailed, this, &ReceiveFromDeviceOperator::clientRequestFailed);
    return true;
}

// Maps the request onto the first third: 50 of 200 bytes give 0.25 / 3, about 0.083. Two zeros are
// shown as the full third, while a zero total with bytes sent emits nothing, as the division would
// give infinity.
void ReceiveFromDeviceOperator::onRequestProgress(qulonglong sentBytes, qulonglong totalBytes)
{
    if (m_ended)
        return;
    if (sentBytes == 0 && totalBytes == 0) {
        qWarning() << "ReceiveFromDeviceOperator::onRequestProgress: *********sentBytes == 0 && totalBytes == 0";
        emit progress(1.0 / 3);
    } else if (totalBytes == 0) {
        qWarning() << "ReceiveFromDeviceOperator::onRequestProgress:Total bytes is zero";
    } else {
        emit progress(double(sentBytes) / double(totalBytes) / 3);
    }
}

void ReceiveFromDeviceOperator::receiveTask(const QJsonObject &obj)
{
    if (m_ended)
        return;
    QPointer<ReceiveFromDeviceOperator> self(this);
    emit message(tr("等待设备上传"));
    emit progress(1.0 / 3);
    if (!self)
        return;
    const QJsonValue id = obj.value(QStringLiteral("taskId"));
    // A missing key, null and an id sent as text all fail this test; nothing is converted from a
    // string.
    if (!id.isDouble()) {
        qWarning() << "ReceiveFromDeviceOperator::receiveTask:The received obj not contains key taskId" << obj;
        failWith(tr("网络数据有误"));
        return;
    }
    // The id has to be stored before polling starts, because receiveTaskStatus() finds its record
    // by it.
    m_taskInfo.setTaskId(qRound(id.toDouble()));
    startTaskMonitor(pollInterval());
}

// Decides the next step from one poll reply. A status below 0 or above 100 fails whatever the
// address. Without an address polling goes on, even at status 100; an address before status 100
// fails; only both together start the download.
void ReceiveFromDeviceOperator::receiveTaskStatus(const QJsonObject &obj)
{
    if (m_ended || m_fileReady)
        return;
    const QList<TaskInfo> records = JsonParser::toObjectList<TaskInfo>(obj, QStringLiteral("list"));
    if (records.size() != 1)
        qWarning() << "ReceiveFromDeviceOperator::receiveTaskStatus: The taskInfos size is not compatible with operator";
    const TaskInfo *record = nullptr;
    for (const TaskInfo &r : records) {
        if (r.taskId() == m_taskInfo.taskId()) {
            record = &r;
            break;
        }
    }
    if (!record) {
        qWarning() << "ReceiveFromDeviceOperator::receiveTaskStatus: The reply names no task of the operator";
        failWith(tr("网络数据有误"));
        return;
    }
    const int status = record->status();
    const QString url = record->url();
    // Progress is emitted only when the status changes; 45 gives 1/3 + 0.45 / 3, about 0.483. A
    // slot may end or delete the operator during the emit, so both are tested before going on.
    if (status != m_taskInfo.status()) {
        m_taskInfo.setStatus(status);
        QPointer<ReceiveFromDeviceOperator> self(this);
        emit progress(1.0 / 3 + double(status) / 100 / 3);
        if (!self || m_ended)
            return;
    }
    if (status < 0) {
        qWarning() << "ReceiveFromDeviceOperator::receiveTaskStatus: "
                   << "The task is failed as status is" << status;
        failWith(tr("文件传输失败"));
        return;
    }
    if (status > 100) {
        qWarning() << "ReceiveFromDeviceOperator::receiveTaskStatus: The status is out of range" << status;
        failWith(tr("网络数据有误"));
        return;
    }
    if (url.isEmpty()) {
        // With no monitor to restart, no further reply would come, so the operator ends here
        // instead of waiting forever.
        if (!restartTaskMonitor()) {
            qWarning() << "ReceiveFromDeviceOperator::reveiveTaskStatus: timerMonoitor is null";
            QPointer<ReceiveFromDeviceOperator> self(this);
            emit failed();
            if (self)
                finishAct(tr("任务取消"));
        }
        return;
    }
    if (status != 100) {
        qWarning() << "ReceiveFromDeviceOperator::receiveTaskStatus: The url is " << QUrl(url).toString(QUrl::RemoveQuery)
                   << "but the status is not 100" << status;
        failWith(tr("任务进度异常"));
        return;
    }
    if (!isHttpAddress(url)) {
        qWarning() << "ReceiveFromDeviceOperator::receiveTaskStatus: The file address is no http(s) address";
        failWith(tr("网络数据有误"));
        return;
    }
    startDownload(url);
}

void ReceiveFromDeviceOperator::startDownload(const QString &url)
{
    // Raised before anything is emitted, so that a status reply still on its way cannot start a
    // second download.
    m_fileReady = true;
    if (m_taskMonitor)
        m_taskMonitor->stop();
    QPointer<ReceiveFromDeviceOperator> self(this);
    emit message(tr("正在接收文件"));
    emit progress(2.0 / 3);
    if (!self || m_ended)
        return;
    auto *request = new ClientRequest;
    adoptRequest(request);
    const bool qx = isQX();
    // Files that are converted or unpacked later arrive under a ".tmp" name, which leaves the
    // ".csv" or ".qxr" name for the result. Other files keep their path and are final as
    // downloaded. The renaming must precede setDownloadDir(), and getCSVfromDB() later works on
    // the new path.
    if (m_fileType == QLatin1String("Alarm") || m_fileType == QLatin1String("History")
        || (qx && m_fileType == QLatin1String("Recipe")))
        m_filePath = replaceSuffix(m_filePath, QStringLiteral(".csv"), QStringLiteral(".tmp"));
    else if (qx && m_fileType == QLatin1String("Configuration"))
        m_filePath = replaceSuffix(m_filePath, QStringLiteral(".qxr"), QStringLiteral(".tmp"));
    request->setDownloadDir(m_filePath);
    connect(request, &ClientRequest::downloadProgress, this, &ReceiveFromDeviceOperator::onDownLoadProgress);
    connect(request, &ClientRequest::requestSuccess, this, &ReceiveFromDeviceOperator::getCSVfromDB);
    connect(request, &ClientRequest::requestFailed, this, &ReceiveFromDeviceOperator::clientRequestFailed);
    downloadTimer = new QTimer(this);
    connect(downloadTimer, &QTimer::timeout, this, &ReceiveFromDeviceOperator::downLoadTimeout);
    if (!request->prePost(QUrl(url), QByteArray(), kDownloadTimeout)) {
        request->deleteLater();
        failWith(tr("网络连接异常"));
        return;
    }
    // The watchdog runs from the start: a download that stalls before its
    // first progress report ends as one that stalls later.
    m_downloading = true;
    downloadTimer->start(m_downloadTimeout);
}

// Maps the download onto the last third: half the bytes give 2/3 + 0.5 / 3, about 0.833. Each
// report with a total and bytes still to come restarts the watchdog. The final report does not, so
// the interval already running also covers the wait for requestSuccess.
void ReceiveFromDeviceOperator::onDownLoadProgress(qulonglong sentBytes, qulonglong totalBytes)
{
    if (m_ended)
        return;
    if (sentBytes == 0 && totalBytes == 0) {
        qWarning() << "ReceiveFromDeviceOperator::onDownLoadProgress " << "sentBytes == 0 && totalBytes == 0";
        return;
    }
    if (totalBytes == 0) {
        qWarning() << "ReceiveFromDeviceOperator::onDownLoadProgress:Total bytes is zero";
        return;
    }
    QPointer<ReceiveFromDeviceOperator> self(this);
    emit progress(2.0 / 3 + double(sentBytes) / double(totalBytes) / 3);
    if (!self || sentBytes == totalBytes)
        return;
    if (!downloadTimer) {
        qWarning() << "ReceiveFromDeviceOperator::onDownLoadProgress downloadTimer is a nullptr";
        return;
    }
    downloadTimer->stop();
    downloadTimer->start(m_downloadTimeout);
    m_downloading = true;
}

// Ends a stalled download. The timer repeats, so if m_downloading has been cleared meanwhile, the
// timeout only stops it and fails nothing.
void ReceiveFromDeviceOperator::downLoadTimeout()
{
    if (!m_downloading) {
        if (downloadTimer)
            downloadTimer->stop();
        else
            qWarning() << "ReceiveFromDeviceOperator::downLoadTimeout downloadTimer is a nullptr";
        return;
    }
    m_downloading = false;
    // Taken before failWith() so the request can still be cancelled afterwards; the QPointer turns
    // null if the request is destroyed in between.
    QPointer<ClientRequest> download = m_request;
    failWith(tr("超时下载失败"));
    if (downloadTimer) {
        downloadTimer->deleteLater();
        downloadTimer = nullptr;
    }
    // The stalled download goes too; its partial file with it.
    if (download)
        download->cancel();
}

void ReceiveFromDeviceOperator::getReplyHandle()
{
    m_downloading = false;
}

// Runs when the download has succeeded. The watchdog is stopped before the signals go out, so a
// slow slot cannot let it report a finished download as stalled.
void ReceiveFromDeviceOperator::getCSVfromDB()
{
    if (m_ended)
        return;
    qDebug() << "getCSVfromDB()";
    m_downloading = false;
    if (downloadTimer)
        downloadTimer->stop();
    QPointer<ReceiveFromDeviceOperator> self(this);
    emit message(tr("正在转换文件"));
    emit progress(0.9);
    if (!self || m_ended)
        return;

    const bool qx = isQX();
    const char *slot = nullptr;
    bool range = false;
    if (m_fileType == QLatin1String("Recipe") && qx)
        slot = SLOT(saveQXRecipetocsv());
    else if (m_fileType == QLatin1String("Alarm"))
        slot = qx ? SLOT(saveQXAlarmtocsv()) : SLOT(saveVLAlarmdatatocsv());
    else if (m_fileType == QLatin1String("History")) {
        // The start and end times are passed on only for a History file of a panel that is not QX.
        slot = qx ? SLOT(saveQXHisdatatocsv()) : SLOT(saveVLHisdatatocsv());
        range = !qx;
    }
    if (slot) {
        auto *thread = new QThread;
        auto *converter = new DataBase2CSV;
        converter->setOpeningWait(m_converterWait);
        converter->setFileString(m_filePath);
        // The teardown is a chain: signalComplete() schedules the converter's deletion, its
        // destroyed() quits the worker's event loop, and finished() deletes the thread object.
        // successAct() still runs on the operator's thread, because an automatic connection queues
        // across threads.
        connect(converter, SIGNAL(signalComplete()), converter, SLOT(deleteLater()));
        connect(converter, SIGNAL(signalComplete(int)), this, SLOT(successAct(int)));
        connect(converter, SIGNAL(destroyed(QObject*)), thread, SLOT(quit()));
        connect(thread, SIGNAL(finished()), thread, SLOT(deleteLater()));
        if (range)
            converter->setHistoryTimeArea(m_startTime, m_endTime);
        // The slot hangs on started() so that it runs on the worker; called directly, it would
        // block this thread. The converter has no parent, as moveToThread() requires.
        connect(thread, SIGNAL(started()), converter, slot);
        converter->moveToThread(thread);
        thread->start();
        // The conversion runs to its end; the program's end waits for it.
        AppExit::endThread(thread, {}, AppExit::WorkWaitMs);
        return;
    }
    if (qx && m_fileType == QLatin1String("Configuration") && m_filePath.contains(QLatin1String(".tmp"))) {
        unpackQXConfiguration();
        return;
    }
    // Reached by files that need no further work, such as a Recipe of a panel that is not QX. They
    // finish at once, whereas a conversion leaves the ending to successAct().
    emit progress(1.0);
    if (self)
        emit success();
    if (self)
        finishAct(tr("任务完成"));
}

void ReceiveFromDeviceOperator::unpackQXConfiguration()
{
    QPointer<ReceiveFromDeviceOperator> self(this);
    QString why;
    const QByteArray bytes = unpackConfiguration(m_filePath, &why);
    if (bytes.isEmpty()) {
        qWarning() << "ReceiveFromDeviceOperator: The QX configuration file does not unpack" << m_filePath << why;
        failWith(tr("文件转换失败"));
        return;
    }
    const QString target = replaceSuffix(m_filePath, QStringLiteral(".tmp"), QStringLiteral(".qxr"));
    // QSaveFile writes beside the target and replaces it only in commit(), so a failed or partial
    // write leaves an earlier ".qxr" file untouched.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        qWarning() << "QX Configuration file open error" << target;
        failWith(tr("文件转换失败"));
        return;
    }
    qDebug() << "ReceiveFromDeviceOperator: QX configuration size" << bytes.size();
    // The packed file goes only after the commit; m_filePath then names the result before
    // success() is emitted, so a slot that reads filePath() gets the ".qxr" path.
    QFile::remove(m_filePath);
    m_filePath = target;
    emit progress(1.0);
    if (self)
        emit success();
    if (self)
        finishAct(tr("任务完成"));
}
