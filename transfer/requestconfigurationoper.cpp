/*
 * Brings one device's project onto this PC and loads it. createRequest() asks for the
 * configuration, startDownLoad() chooses between reusing an archive and fetching one, then the
 * archive is unpacked, UpdatePOMapThread works on the data source and updateDeviceObject() has the
 * device updated. Signals link the steps, and the slots begin with stepAllowed(), so a stopped
 * operator ignores results that still arrive. Paths and LAN mode are fixed at construction;
 * version and digest come from the reply. In LAN mode replies are ignored and only move the chain
 * on to unpacking "tmp.qxz".
 */
#include "transfer/requestconfigurationoper.h"

#include "cloud/clientrequest.h"
#include "cloud/clientrequestoperator_p.h"
#include "cloud/configurationapi.h"
#include "core/hashing.h"
#include "core/ostrelconfiguremanager.h"
#include "core/programfolder.h"
#include "core/safename.h"
#include "project/deviceobjectmanager.h"
#include "project/objects/pomanager.h"
#include "transfer/fileuncompressthread.h"
#include "transfer/updatepomapthread.h"
#include "widgets/kit/messagebox.h"
#include "widgets/kit/progressdialog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QUrl>

namespace {

// The LAN-mode cue goes nowhere: a closed port on this PC.
const char *const kLanCueAddress = "http://127.0.0.1:1/";
// Handed to prePost() for the mode 3 download only; the other downloads pass -1 in that place.
constexpr int kMode3Timeout = 30000;
// The default wait in milliseconds without download progress before the archive request is
// cancelled; setStallTimeout() changes it for one operator.
constexpr int kStallTimeout = 30000;

// A download address: http or https with a host; anything else is none.
QString downloadAddress(const QJsonValue &value)
{
    // A value that is no JSON string becomes an empty text, which is no valid URL, so a missing
    // key or a number also ends as no address. An accepted address is returned exactly as
    // received.
    const QString text = value.toString();
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    return text;
}

// An address fit for a log line: no query, no user information.
QString loggable(const QString &address)
{
    return QUrl(address).toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

// Takes the object by value, so the caller's reply keeps its full addresses for the download.
// Absent keys are skipped because insert() would add them.
QJsonObject loggable(QJsonObject data)
{
    for (const QString &key : {QStringLiteral("url"), QStringLiteral("device_xdata_url")}) {
        if (data.contains(key))
            data.insert(key, loggable(data.value(key).toString()));
    }
    return data;
}

} // namespace

// The state of one run, held in the d pointer of the base class and reached through p().
class RequestConfigurationOperPrivate : public ClientRequestOperatorPrivate
{
public:
    explicit RequestConfigurationOperPrivate(RequestConfigurationOper *owner)
        : ClientRequestOperatorPrivate(owner)
    {
    }
    ~RequestConfigurationOperPrivate() override = default;

    QString _sn;
    QString _dataSource;
    // The version to record once the archive is unpacked: the reply's number, -1 if the reply has
    // no number there, or 1.0 in mode 3. It stays 0 in LAN mode.
    double _version = 0;
    QString _downLoadFilePath;
    int _updateFlags = 0;

    // Read once at construction, so a later change of the offline setting does not alter a run
    // whose path was chosen for the earlier one.
    bool lan = false;
    // The MD5 text announced by a mode 3 reply; onDownloadSucceeded() checks the archive against
    // it.
    QString digest;
    // Created by the first download outside LAN mode and owned by the operator, then reused.
    QTimer *stall = nullptr;
    int stallTimeout = kStallTimeout;
};

RequestConfigurationOper::RequestConfigurationOper(const QString &sn, int updateFlags, QObject *parent)
    : RequestConfigurationOper(new RequestConfigurationOperPrivate(this), parent)
{
    RequestConfigurationOperPrivate *d = p();
    OstrelConfigureManager *config = OstrelConfigureManager::instance();
    d->_sn = sn;
    d->_updateFlags = updateFlags;
    d->lan = config->isOfflineMode();
    const QString folder = config->configurationProjectPath(sn);
    // The LAN name is the one that NetUploadConfig stores a panel's archive under. Elsewhere the
    // serial number becomes part of the file name, so it goes through safePathComponent() first.
    d->_downLoadFilePath = d->lan ? folder + QStringLiteral("/tmp.qxz")
                                  : folder + QLatin1Char('/') + safePathComponent(sn) + QStringLiteral(".qxz");
    d->_dataSource = config->configurationDatabasePath(sn);
}

RequestConfigurationOper::RequestConfigurationOper(RequestConfigurationOperPrivate *dd, QObject *parent)
    : ClientRequestOperator(dd, parent)
{
}

RequestConfigurationOper::~RequestConfigurationOper() = default;

// The cast is unchecked: the object passed to the protected constructor must be a
// RequestConfigurationOperPrivate.
RequestConfigurationOperPrivate *RequestConfigurationOper::p() const
{
    return static_cast<RequestConfigurationOperPrivate *>(d.get());
}

QString RequestConfigurationOper::sn() const { return p()->_sn; }
QString RequestConfigurationOper::dataSource() const { return p()->_dataSource; }
QString RequestConfigurationOper::downLoadFilePath() const { return p()->_downLoadFilePath; }
double RequestConfigurationOper::version() const { return p()->_version; }
int RequestConfigurationOper::updateFlags() const { return p()->_updateFlags; }
void RequestConfigurationOper::setStallTimeout(int msec) { p()->stallTimeout = msec; }
int RequestConfigurationOper::stallTimeout() const { return p()->stallTimeout; }

void RequestConfigurationOper::connectRequest()
{
    // The steps wire their requests themselves.
}

// A worker thread or a queued signal can still deliver its result after the operator has left the
// Running state. This check drops such a result, so that it cannot start the next step.
bool RequestConfigurationOper::stepAllowed(const char *step) const
{
    if (state() == Running)
        return true;
    qDebug() << "RequestConfigurationOper: The operator is not running, step ignored" << step << p()->_sn;
    return false;
}

ClientRequest *RequestConfigurationOper::createRequest()
{
    ClientRequest *request = ConfigurationAPI::configRequest(p()->_sn, FunSuccessAct(), FunFailedAct());
    if (!request)
        return nullptr;
    // The LAN chain moves on from requestFinished and connects no failure slot, so a failed
    // request does not end it. Otherwise success and failure lead to different slots.
    if (p()->lan) {
        connect(request, &ClientRequest::requestFinished, this, &RequestConfigurationOper::startDownLoad);
    } else {
        connect(request, &ClientRequest::requestSuccess, this, &RequestConfigurationOper::startDownLoad);
        connect(request, &ClientRequest::requestFailed, this,
                qOverload<const QJsonObject &>(&ClientRequestOperator::failedAct));
    }
    connect(request, &ClientRequest::uploadProgress, this, &ClientRequestOperator::onUploadProgress);
    connect(request, &ClientRequest::downloadProgress, this, &ClientRequestOperator::onDownLoadProgress);
    connect(request, &ClientRequest::logouted, this, &BusinessOperator::stop, Qt::QueuedConnection);
    return request;
}

void RequestConfigurationOper::startDownLoad(const QJsonObject &data)
{
    if (!stepAllowed("startDownLoad"))
        return;
    RequestConfigurationOperPrivate *d = p();
    if (d->lan) {
        downloadArchive(QString::fromLatin1(kLanCueAddress), false);
        return;
    }
    OstrelConfigureManager *config = OstrelConfigureManager::instance();
    const int mode = config->apiMode();
    QString address;
    if (mode == 3) {
        const QJsonValue md5 = data.value(QStringLiteral("device_xdata_file_md5"));
        const QString digest = md5.isDouble() ? QString() : md5.toVariant().toString();
        // A number never becomes a digest: 0 is tested by itself, and any other number leaves the
        // text empty, so both end as a missing file. A missing key or null ends here too.
        if ((md5.isDouble() && md5.toDouble() == 0) || digest.isEmpty()) {
            qWarning() << " file not exist ";
            qDebug() << "RequestConfigurationOper::startDownLoad: device_xdata_file_md5 is empty";
            failedAct(QJsonObject());
            return;
        }
        d->digest = digest;
        d->_version = 1.0;
        const QString backup = d->_downLoadFilePath + QStringLiteral("_bk");
        // A backup whose MD5 equals the announced text makes the download unnecessary. The version
        // and digest are already set by then, as later steps read them.
        if (QFileInfo(backup).isFile() && md5FileHex(backup) == digest) {
            reuseOrUnpack();
            return;
        }
        address = downloadAddress(data.value(QStringLiteral("device_xdata_url")));
    } else {
        const QJsonValue version = data.value(QStringLiteral("version"));
        d->_version = version.isDouble() ? version.toDouble() : -1;
        if (d->_version == -1)
            qWarning() << "RequestConfigurationOper::startDownLoad: The recevied version is invalid" << loggable(data);
        // The group is state of the shared configuration manager, so it is set just for this read
        // and cleared before any of the returns below.
        config->setGroup(d->_sn);
        const double local = config->getData(QStringLiteral("configurationVersion"), true, 0).toDouble();
        config->clearGroup();
        // Both conditions are needed. With local version 3 and a reply of 3 the existing archive
        // is reused; with a reply of 4, or with the archive deleted, it is downloaded again.
        if (QFileInfo::exists(d->_downLoadFilePath) && d->_version == local) {
            qDebug().noquote() << "RequestConfigurationOper::startDownLoad:The configuration file already exist and the version is no update\r\n"
                               << "\r\n\t--sn:" << d->_sn << "\r\n\t--filePath:" << d->_downLoadFilePath
                               << "\r\n\t--version:" << d->_version << "\r\n\t--localVersion" << local;
            reuseOrUnpack();
            return;
        }
        address = downloadAddress(data.value(QStringLiteral("url")));
    }
    qDebug() << "RequestConfigurationOper::startDownLoad: url is :  " << loggable(address);
    if (address.isEmpty()) {
        qDebug() << "RequestConfigurationOper::startDownLoad: url is empty";
        failedAct(QJsonObject());
        return;
    }
    {
        // The inner block destroys the QSettings object before the download starts, and its
        // destructor writes out the pending change. Reuse and failure return earlier and leave the
        // entry alone.
        QSettings version(ProgramFolder::filePath(QStringLiteral("version.ini")), QSettings::IniFormat);
        version.setValue(QStringLiteral("/language/%1").arg(d->_sn), -1);
    }
    downloadArchive(address, mode == 3);
}

// Called when no download is needed. If the store reports its data source as outdated, the archive
// is unpacked and the whole remaining chain runs; otherwise the unpacking and the store update are
// skipped and the device is updated directly.
void RequestConfigurationOper::reuseOrUnpack()
{
    POManager *store = POManager::instance(p()->_sn, true);
    if (store->needUpdate(p()->_dataSource))
        unCompressFile();
    else
        updateDeviceObject();
}

// Posts the request whose end leads to unpacking. In LAN mode it sets no download target, connects
// no failure slot and starts no stall timer, since the request is only a cue; any finish of it
// moves on to unCompressFile().
void RequestConfigurationOper::downloadArchive(const QString &address, bool get)
{
    RequestConfigurationOperPrivate *d = p();
    auto *request = new ClientRequest;
    d->request = request;
    request->setShowErrorMessage(showErrorMessage());
    if (!d->lan)
        request->setDownloadDir(d->_downLoadFilePath);
    qDebug() << " RequestConfigurationOper::startDownLoad _downLoadFilePath = " << d->_downLoadFilePath;
    if (d->lan) {
        connect(request, &ClientRequest::requestFinished, this, &RequestConfigurationOper::unCompressFile);
    } else {
        connect(request, &ClientRequest::requestSuccess, this, &RequestConfigurationOper::onDownloadSucceeded);
        connect(request, &ClientRequest::requestFailed, this,
                qOverload<const QJsonObject &>(&ClientRequestOperator::failedAct));
        // A download that stops bringing bytes ends as a failure.
        if (!d->stall) {
            d->stall = new QTimer(this);
            d->stall->setSingleShot(true);
            connect(d->stall, &QTimer::timeout, this, [this] {
                if (ClientRequest *live = liveRequest()) {
                    qWarning() << "RequestConfigurationOper: The download stalled, cancelled" << p()->_sn;
                    // The message is set before cancel(), because the failure that follows may be
                    // handled while cancel() is still running.
                    setFailedMessage(tr("组态文件下载超时"));
                    live->cancel();
                }
            });
        }
        d->stall->setInterval(d->stallTimeout);
        d->stall->start();
        // Each progress report restarts the full wait. With 30000 ms, a report after 29 seconds
        // allows 30 more, so a slow download may last for minutes as long as no gap reaches the
        // limit. The empty qOverload picks start() without arguments, which keeps the interval set
        // above.
        connect(request, &ClientRequest::downloadProgress, d->stall, qOverload<>(&QTimer::start));
        connect(request, &ClientRequest::requestFinished, d->stall, &QTimer::stop);
    }
    connect(request, &ClientRequest::uploadProgress, this, &ClientRequestOperator::onUploadProgress);
    connect(request, &ClientRequest::downloadProgress, this, &ClientRequestOperator::onDownLoadProgress);
    connect(request, &ClientRequest::logouted, this, &BusinessOperator::stop);
    QNetworkReply *reply = nullptr;
    if (get) {
        request->setPath(address);
        reply = request->prePost(QMap<QString, QVariant>(), kMode3Timeout);
    } else {
        reply = request->prePost(QUrl(address), QByteArray(), -1);
    }
    // No reply object means that nothing was posted, so the request is disposed of and the failure
    // is raised here.
    if (!reply) {
        request->deleteLater();
        failedAct(QJsonObject());
    }
}

void RequestConfigurationOper::onDownloadSucceeded()
{
    if (!stepAllowed("download"))
        return;
    RequestConfigurationOperPrivate *d = p();
    if (OstrelConfigureManager::instance()->apiMode() == 3) {
        const QString actual = md5FileHex(d->_downLoadFilePath);
        // An empty result counts as a mismatch, so an archive that yields no digest is refused as
        // well. Upper and lower case hex digits compare equal.
        if (actual.isEmpty() || actual.compare(d->digest, Qt::CaseInsensitive) != 0) {
            qWarning() << "RequestConfigurationOper::startDownLoad: The archive does not match its digest" << d->_sn
                       << actual << d->digest;
            // The refused archive is deleted so that it does not stay at the path from which
            // archives are unpacked.
            QFile::remove(d->_downLoadFilePath);
            setFailedMessage(tr("组态文件校验失败"));
            failedAct(QJsonObject());
            return;
        }
    }
    unCompressFile();
}

void RequestConfigurationOper::unCompressFile()
{
    if (!stepAllowed("unCompressFile"))
        return;
    RequestConfigurationOperPrivate *d = p();
    emit message(tr("正在解压文件"));
    // Unpacking runs on its own thread, and the chain continues in updatePOManager() when it
    // reports success. Signals emitted from the worker are queued to the operator's thread, so the
    // next step does not run on the worker.
    auto *thread = new FileUnCompressThread(d->_downLoadFilePath, QString(), this);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &FileUnCompressThread::success, this, &RequestConfigurationOper::updatePOManager);
    connect(thread, &FileUnCompressThread::failed, this, [this] { failedAct(QJsonObject()); });
    thread->start();

    // A newly unpacked project is authorised again by the project check.
    ApplicationConfigManager *config = ApplicationConfigManager::instance();
    // These keys are removed right after the thread starts, without waiting for its result. The
    // group must be cleared again because the manager is shared.
    config->setGroup(d->_sn);
    config->removeKey(QStringLiteral("UpdownPassword"), false);
    config->removeKey(QStringLiteral("YunPassword"), false);
    config->clearGroup();
    DeviceObjectManager::instance()->forgetProjectPasswords(d->_sn);
}

void RequestConfigurationOper::updatePOManager()
{
    if (!stepAllowed("updatePOManager"))
        return;
    RequestConfigurationOperPrivate *d = p();
    ApplicationConfigManager *config = ApplicationConfigManager::instance();
    config->setGroup(d->_sn);
    // The version is recorded only here, after a successful unpacking. A failed download or
    // unpacking leaves the old number, so the comparison in startDownLoad() still sees the
    // difference on the next run.
    config->setData(QStringLiteral("configurationVersion"), d->_version, true);
    config->setData(QStringLiteral("configurationVerifyResult"), quint32(4294967295u), true);
    config->clearGroup();
    emit message(tr("正在加载组态文件"));
    emit progress(0.0);
    if (d->progressDialog)
        d->progressDialog->setCancelButtonDisabled(true);
    // The thread gets no parent, so deleting the operator does not destroy it while it runs; it
    // deletes itself on finished(). Its connections to the operator vanish with the operator.
    auto *thread = new UpdatePOMapThread(d->_sn, d->_dataSource, nullptr);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &UpdatePOMapThread::progress, this, &ClientRequestOperator::onDownLoadProgress);
    connect(thread, &UpdatePOMapThread::success, this, &RequestConfigurationOper::updateDeviceObject);
    connect(thread, &UpdatePOMapThread::failed, this, [this] { failedAct(QJsonObject()); });
    thread->start();
    // setPriority() has an effect only on a running thread, so it has to follow start().
    thread->setPriority(QThread::HighestPriority);
}

void RequestConfigurationOper::updateDeviceObject()
{
    if (!stepAllowed("updateDeviceObject"))
        return;
    RequestConfigurationOperPrivate *d = p();
    emit message(tr("正在解析组态文件"));
    emit progress(0.0);
    QPointer<RequestConfigurationOper> self(this);
    // Lets pending repaints and queued calls through before the long synchronous update, while
    // user input and socket events wait. A queued call may still stop or delete the operator,
    // hence the test afterwards.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    if (!self || state() != Running)
        return;
    if (d->progressDialog)
        d->progressDialog->setCancelButtonDisabled(true);
    DeviceObjectManager *manager = DeviceObjectManager::instance();
    const QMetaObject::Connection relay =
        connect(manager, &DeviceObjectManager::progress, this, &ClientRequestOperator::onDownLoadProgress);
    // Local copies stay valid if the operator is deleted during updateDevice(), which a slot on
    // its progress could cause.
    const QString sn = d->_sn;
    const int flags = d->_updateFlags;
    ProjectVO *object = manager->updateDevice(sn, QString(), flags);
    // The manager is shared, so the relay is removed as soon as this update ends; progress of
    // another device would otherwise reach this operator. The static disconnect() does not need
    // the operator to be alive.
    disconnect(relay);
    if (!self)
        return;
    if (object)
        successAct(QJsonObject());
    else
        failedAct(QJsonObject());
}

// Starts a run that cleans up after itself: finished() schedules its deletion, so a caller that
// keeps the returned pointer should hold it in a QPointer. An empty onSuccess is allowed.
RequestConfigurationOper *RequestConfigurationOper::verify(const QString &sn, QObject *parent,
                                                           const std::function<void()> &onSuccess)
{
    auto *oper = new RequestConfigurationOper(sn, 3, parent);
    oper->progressDialog(tr("验证云组态") + QLatin1Char('(') + sn + QLatin1Char(')'));
    connect(oper, &BusinessOperator::finished, oper, &QObject::deleteLater);
    // The callback is queued to the application object, so it runs after the operator's signal has
    // returned and does not depend on the operator still existing.
    connect(oper, &BusinessOperator::success, oper, [onSuccess] {
        if (onSuccess)
            QMetaObject::invokeMethod(QCoreApplication::instance(), onSuccess, Qt::QueuedConnection);
    });
    connect(oper, &BusinessOperator::failed, oper, [oper] {
        QString text = oper->failedMessage();
        if (text.isEmpty())
            text = tr("云组态验证失败，请稍后重试");
        // The text is copied out before queuing, so the modal box neither blocks the failed()
        // signal nor reads an operator that is already deleted.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [text] { MessageBox::warning(text, nullptr, QString()); },
            Qt::QueuedConnection);
    });
    oper->start();
    return oper;
}

// Opens the projects one after another. For serials A and B, A is loaded, addScreens(A) runs, and
// only then does a new call start B. The chain continues from success alone, so a failure leaves
// the remaining serials unopened.
void openCloudConfigurations(const QStringList &serials, const std::function<void(const QString &)> &addScreens)
{
    if (serials.isEmpty()) {
        qWarning() << "UIManager::showCloudConfiguration: snList is empty";
        return;
    }
    const QString sn = serials.first();
    const QStringList rest = serials.mid(1);
    auto *oper = new RequestConfigurationOper(sn, 3, nullptr);
    oper->progressDialog(RequestConfigurationOper::tr("打开云组态") + QLatin1Char('(') + sn + QLatin1Char(')'));
    QObject::connect(oper, &BusinessOperator::success, oper, [sn, rest, addScreens] {
        // Queuing the continuation lets the signal of the current operator return before screens
        // are added or the next operator starts, so the calls do not nest inside one another.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [sn, rest, addScreens] {
                if (addScreens)
                    addScreens(sn);
                else
                    qWarning() << "openCloudConfigurations: No screens layer is installed, the project is loaded only" << sn;
                if (!rest.isEmpty())
                    openCloudConfigurations(rest, addScreens);
            },
            Qt::QueuedConnection);
    });
    oper->start();
}
