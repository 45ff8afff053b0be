/*
 * Drives one update run as a chain of callbacks: running loads the config and posts the version
 * request, whose success handler compares the remote record with the installed one and either ends
 * the run or asks the listener and waits. requestUpdater takes it up from there with the package
 * download, which is checked, committed and made executable before the run succeeds. m_programPath
 * carries the result: readConfig points it at the installed application and only a verified
 * package replaces it, so a failed download still leaves something to start. Outcome texts are set
 * before successAct or failedAct because finishAct logs them.
 */
#include "apps/updater/updateprocess.h"

#include "apps/updater/fileclientrequest.h"
#include "apps/updater/versioninfo.h"
#include "apps/updater/xmltool.h"
#include "core/propertymanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QMetaEnum>
#include <QNetworkConfigurationManager>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <limits>

namespace Updater {

namespace {

const char *const kConfigFile = "updaterConfig.xml";
const int kVersionTimeout = 3000;
// A version file is a few hundred bytes; a reply past these bounds is hostile.
const qint64 kVersionMaximumSize = 1024 * 1024;
const int kVersionDeadline = 15000;
// Passed to post for the package, which unlike the version request gets no deadline.
const int kPackageTimeout = 30000;

bool machineOnline()
{
    // Qt marks this class deprecated; push and pop keep the silenced warning to this function.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QNetworkConfigurationManager manager;
    return manager.isOnline();
    QT_WARNING_POP
}

} // namespace

UpdateProcess::UpdateProcess(QObject *parent)
    : BusinessOperator(parent)
{
}

UpdateProcess::~UpdateProcess() = default;

// Takes effect at the next readConfig, which derives m_localRoot and m_programPath from it; paths
// already derived do not move.
void UpdateProcess::setProgramFolder(const QString &folder)
{
    m_programFolder = folder;
}

QString UpdateProcess::programFolder() const
{
    return m_programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_programFolder;
}

const Config &UpdateProcess::config() const
{
    return m_config;
}

QString UpdateProcess::programPath() const
{
    return m_programPath;
}

// Set it before requestUpdater: the request takes its bound when it is made, while onPackageFailed
// quotes the field as it stands at that later time.
void UpdateProcess::setPackageCeiling(qint64 bytes)
{
    m_packageCeiling = bytes;
}

bool UpdateProcess::readConfig()
{
    const QDir folder(programFolder());
    QString error;
    // With a null parent the reader goes on past the root to the end of the document, so malformed
    // text after the root counts as an error too.
    const QList<QObject *> objects = XmlTool::fromXml<Config>(folder.filePath(QLatin1String(kConfigFile)), nullptr, &error);
    for (QObject *object : objects)
        object->deleteLater();
    // Exactly one record is accepted. On this return m_config and the paths keep their former
    // values, since nothing has been copied yet.
    if (objects.size() != 1 || !error.isEmpty()) {
        qWarning() << "UpdateProcess::readConfig: The config file is illegal";
        return false;
    }
    // Still valid although deleteLater was called: deletion waits for the event loop, not for the
    // end of this function.
    const QObject *read = objects.first();
    // XmlTool stores an undeclared attribute as a dynamic property, so a misspelt name in the
    // config shows up here.
    for (const QByteArray &name : read->dynamicPropertyNames())
        qWarning().noquote() << "UpdateProcess::readConfig: Unknown attribute ignored:" << QString::fromUtf8(name);
    PropertyManager::copyProperties(&m_config, read);
    // An appName of "Demo" gives "Package_Demo" as the file the package is saved to.
    if (m_config.localUpdater().isEmpty())
        m_config.setLocalUpdater(QStringLiteral("Package_") + m_config.appName());
    // A relative localRoot is taken from the program folder, never from the working directory.
    m_localRoot = QDir(QDir::cleanPath(folder.absoluteFilePath(m_config.localRoot())));
    // An absolute appExcutePath is kept as it is; a relative one is taken from the local root.
    m_programPath = m_localRoot.absoluteFilePath(m_config.appExcutePath());
    return true;
}

void UpdateProcess::running()
{
    if (!readConfig()) {
        setFailedMessage(tr("配置文件读取失败"));
        qDebug().noquote() << "UpdateProcess::running: " + failedMessage();
        failedAct();
        return;
    }
    // Being offline does not end the run: the version request still goes out, and its outcome
    // decides.
    if (!machineOnline()) {
        setFailedMessage(tr("无网络连接"));
        qDebug().noquote() << "UpdateProcess::running: " + failedMessage();
    }
    // The host is static, so this one call also serves the package request, which later sets only
    // its path.
    ClientRequest::setHostName(m_config.remoteHost());

    m_versionRequest = new FileClientRequest(QString(), this);
    // Both handlers read from the request after it has finished, one its file name and the other
    // its error text.
    m_versionRequest->setKeepAfterFinish(true);
    connect(m_versionRequest, &ClientRequest::requestSuccess, this, &UpdateProcess::onReceivedVersionFile);
    connect(m_versionRequest, &ClientRequest::requestFailed, this, &UpdateProcess::onVersionFailed);
    m_versionRequest->setPath(m_config.remoteVersionPath());
    m_versionRequest->setMaximumSize(kVersionMaximumSize);
    m_versionRequest->setDeadline(kVersionDeadline);
    m_versionRequest->post(QByteArray(), kVersionTimeout);
}

void UpdateProcess::onVersionFailed()
{
    setFailedMessage(tr("摘要文件拉取失败：") + m_versionRequest->errorString());
    qDebug().noquote() << "UpdateProcess::running: " + failedMessage();
    failedAct();
}

// A public slot, so it can be called when running has made no request; hence the null check.
void UpdateProcess::onReceivedVersionFile()
{
    if (!m_versionRequest) {
        qWarning() << "UpdateProcess::onReceivedVersionFile: versionFileRequest is nullptr";
        setFailedMessage(tr("摘要文件拉取失败：没有摘要文件请求"));
        failedAct();
        return;
    }
    const QString remoteFile = m_versionRequest->fileName();
    QString error;
    const QList<QObject *> remote = XmlTool::fromXml<VersionInfo>(remoteFile, this, &error);
    for (QObject *object : remote)
        object->deleteLater();
    // None or several records leave info null, and the chain below tests that before it reads any
    // field.
    const VersionInfo *info = remote.size() == 1 ? qobject_cast<VersionInfo *>(remote.first()) : nullptr;
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    QString reason;
    if (!error.isEmpty())
        reason = error;
    else if (!info)
        reason = tr("应有一个版本记录，实有%1个").arg(remote.size());
    else if (info->version().isEmpty())
        reason = tr("版本号为空");
    else if (!info->packageSha256().isEmpty() && !hex.match(info->packageSha256()).hasMatch())
        reason = tr("更新包摘要不是SHA-256");
    else if (info->packageSize() < 0)
        reason = tr("更新包大小无效");
    if (!reason.isEmpty()) {
        qWarning().noquote() << "UpdateProcess::onReceivedVersionFile: File format is illegal " + remoteFile;
        setFailedMessage(tr("摘要文件格式错误：") + ClientRequest::serverText(reason));
        failedAct();
        return;
    }
    // Copied out now, because the record is deleted once control returns to the event loop, while
    // the package is requested later.
    const QString remoteVersion = info->version();
    m_packageSize = info->packageSize();
    // Lower case to match toHex in verifyPackage, which compares the two byte for byte.
    m_packageSha256 = info->packageSha256().toLower().toLatin1();

    QString localError;
    const QList<QObject *> local
        = XmlTool::fromXml<VersionInfo>(m_localRoot.filePath(m_config.localVersionPath()), this, &localError);
    for (QObject *object : local)
        object->deleteLater();
    // A malformed local file gives no version, whatever it held before the fault.
    const VersionInfo *localInfo
        = local.size() == 1 && localError.isEmpty() ? qobject_cast<VersionInfo *>(local.first()) : nullptr;
    // With a missing or malformed local file this placeholder stands in for the version, so Update
    // mode offers the package instead of reporting it as current.
    const QString localVersion = localInfo ? localInfo->version() : tr("未知");

    switch (m_config.mode()) {
    case Config::Update:
        // Versions are compared for equality only, not order: a remote "1.2" against a local
        // "1.10" is offered as an update.
        if (localVersion == remoteVersion) {
            setSuccessMessage(tr("软件已是最新版本，无需更新"));
            successAct();
        } else {
            // The run stays open after the signals until requestUpdater continues it or it is
            // stopped. arg fills the lowest-numbered marker, so the lone %2 takes its first
            // argument.
            const QString text = tr("当前软件版本：%1").arg(localVersion) + QStringLiteral("\r\n")
                + tr("目标软件版本：%2").arg(ClientRequest::serverText(remoteVersion)) + QStringLiteral("\r\n");
            emit message(text);
            emit updateProcessRequest(text);
        }
        break;
    case Config::Repair: {
        const QString text = tr("开始修复软件，当前版本：%1").arg(localVersion);
        emit message(text);
        emit updateProcessRequest(text);
        break;
    }
    default: {
        // XmlTool accepts any number for an enum, even one without a key; valueToKey then returns
        // null and the number itself is logged.
        const char *key = QMetaEnum::fromType<Config::Mode>().valueToKey(int(m_config.mode()));
        qWarning().noquote() << "UpdateProcess::onReceivedVersionFile: Unkown mode"
                             << (key ? QString::fromLatin1(key) : QString::number(int(m_config.mode())));
        const QString text = tr("未知的修复模式");
        emit message(text);
        setFailedMessage(text);
        failedAct();
        break;
    }
    }
}

void UpdateProcess::requestUpdater()
{
    // The controller calls from the GUI thread; the request is made, works
    // and is deleted on the process's own thread, as the process's child.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &UpdateProcess::requestUpdater, Qt::QueuedConnection);
        return;
    }
    // Tested after the change of thread, so both are read on the process's own thread. It refuses
    // a second download within a run and a call that arrives when none is active.
    if (m_packageRequest || !isRunning()) {
        qWarning() << "UpdateProcess::requestUpdater: no run waits for its package";
        return;
    }
    auto *request = new FileClientRequest(QString(), this);
    m_packageRequest = request;
    request->setKeepAfterFinish(true);
    connect(request, &ClientRequest::requestSuccess, this, &UpdateProcess::onPackageSuccess);
    connect(request, &ClientRequest::requestFailed, this, &UpdateProcess::onPackageFailed);
    connect(request, &ClientRequest::downloadProgress, this, &UpdateProcess::onPackageProgress);
    request->setPath(m_config.remoteUpdater());
    if (!m_config.localUpdater().isEmpty())
        request->setFileName(m_localRoot.absoluteFilePath(m_config.localUpdater()));
    // Without a digest only a verified TLS connection vouches for the package.
    if (m_packageSha256.isEmpty() && request->getUrl().scheme() != QLatin1String("https")) {
        const QString reason = tr("版本文件没有更新包摘要，不经未加密的连接下载更新包");
        // Queued, so the run fails after this call has returned, as it would for a failure
        // reported by the network.
        QMetaObject::invokeMethod(this, [this, reason]() { failPackage(reason); }, Qt::QueuedConnection);
        request->deleteLater();
        return;
    }
    // Without a size from the version file, the ceiling bounds what is written.
    request->setMaximumSize(m_packageSize > 0 ? m_packageSize : m_packageCeiling);
    // Without a size or a digest nothing would tell a cut package from a
    // whole one, so its end must be marked.
    request->setEndMarkRequired(m_packageSize <= 0 && m_packageSha256.isEmpty());
    request->post(QByteArray(), kPackageTimeout);
}

// Needs a live m_packageRequest. If 1000 bytes are announced and 990 arrive, the size test rejects
// the package before the digest is looked at. With neither size nor digest only emptiness is
// tested here; requestUpdater has then already insisted on https and a marked end.
QString UpdateProcess::verifyPackage() const
{
    const qint64 received = m_packageRequest->bytesReceived();
    if (received == 0)
        return tr("更新包为空");
    if (m_packageSize > 0 && received != m_packageSize)
        return tr("更新包大小不符：应为%1字节，收到%2字节").arg(m_packageSize).arg(received);
    if (!m_packageSha256.isEmpty() && m_packageRequest->sha256().toHex() != m_packageSha256)
        return tr("更新包校验失败：SHA-256摘要不符");
    return QString();
}

void UpdateProcess::onPackageSuccess()
{
    if (!m_packageRequest) {
        failPackage(tr("没有更新包请求"));
        return;
    }
    const QString reason = verifyPackage();
    if (!reason.isEmpty()) {
        m_packageRequest->discard();
        failPackage(reason);
        return;
    }
    // Until this succeeds m_programPath still names the installed application, so a rejected or
    // unsaved package is not what startApplication runs.
    if (!m_packageRequest->commit()) {
        failPackage(tr("更新包无法保存：") + m_packageRequest->commitError());
        return;
    }
    const QString file = m_packageRequest->fileName();
    // Verified, so it may run.
    QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    setSuccessMessage(tr("更新程序下载完成，点击确认启动更新程序"));
    m_programPath = file;
    successAct();
}

void UpdateProcess::onPackageFailed()
{
    // Only here was the ceiling the limit. When the version file gave a size, that size was the
    // maximum and the request's own error text is used.
    if (m_packageRequest && m_packageSize <= 0 && m_packageRequest->isPastMaximum()) {
        failPackage(tr("版本文件没有给出更新包大小，更新包超过上限%1，已停止下载").arg(formatSize(quint64(m_packageCeiling))));
        return;
    }
    failPackage(m_packageRequest ? m_packageRequest->errorString() : QString());
}

void UpdateProcess::failPackage(const QString &reason)
{
    setFailedMessage(tr("更新程序下载失败：") + reason);
    qDebug().noquote() << "UpdateProcess::requestUpdater: " + failedMessage();
    failedAct();
}

// For 512 of 2048 bytes the text ends in "512B/2KB" and progress is 0.25.
void UpdateProcess::onPackageProgress(qulonglong received, qulonglong total)
{
    QString text = tr("正在下载更新包：") + formatSize(received);
    // An unknown (all ones) or zero total shows the received size alone.
    if (total == 0 || total == std::numeric_limits<qulonglong>::max()) {
        emit message(text);
        return;
    }
    text += QLatin1Char('/') + formatSize(total);
    emit message(text);
    emit progress(double(received) / double(total));
}

bool UpdateProcess::startApplication()
{
    const QString folder = m_localRoot.absolutePath();
    // An argument list and a working directory for the child alone: no
    // command line to quote, and the updater's own directory stays.
    if (m_programPath.isEmpty() || !QProcess::startDetached(m_programPath, QStringList(), folder)) {
        qWarning().noquote() << "UpdateProcess::startApplication: Failed to start process " + m_programPath;
        return false;
    }
    return true;
}

// Cuts to tenths instead of rounding, so a value never reads as 1024 of its unit: 1536 gives 15360
// >> 10 = 15, "1.5KB", and 1048575 gives "1023.9KB". Whole values lose the decimal, as in "1GB".
// The product size * 10 fits 64 bits up to about 1.8e18 bytes.
QString UpdateProcess::formatSize(quint64 size)
{
    static const char *const units[] = {"KB", "MB", "GB"};
    if (size <= 1023)
        return QString::number(size) + QLatin1Char('B');
    int unit = 2;
    if (size <= 1048575)
        unit = 0;
    else if (size <= 1073741823)
        unit = 1;
    const quint64 tenths = (size * 10) >> (10 * (unit + 1));
    return QString::number(double(tenths) / 10.0, 'g', 6) + QLatin1String(units[unit]);
}

void UpdateProcess::finishAct()
{
    qDebug().noquote() << QStringLiteral("UpdateProcess::finishAct： ");
    qDebug().noquote() << (isSuccess() ? successMessage() : failedMessage());
    // Dropped before the base class finishes the run, while this object still holds the request.
    dropPackageRequest();
    BusinessOperator::finishAct();
}

void UpdateProcess::dropPackageRequest()
{
    FileClientRequest *request = m_packageRequest;
    if (!request)
        return;
    // Cleared first, so a repeated call returns early and the next requestUpdater is not refused.
    m_packageRequest = nullptr;
    // A download still running when the run ends (stopped) goes with its
    // temporary file; what it would report is no longer wanted.
    request->disconnect(this);
    request->cancel();
    request->discard();
    request->deleteLater();
}

} // namespace Updater
