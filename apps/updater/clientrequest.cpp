#include "apps/updater/clientrequest_p.h"

#include <QDebug>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace Updater {

namespace {

QMutex g_hostMutex;
QString g_hostName;

// Content-Length of a reply whose body arrives as sent (not decoded), else -1.
qint64 announcedLength(QNetworkReply *reply)
{
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return -1;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
}

} // namespace

bool ClientRequestPrivate::openDevice()
{
    return device && device->open(QIODevice::WriteOnly);
}

bool ClientRequestPrivate::writeBlock(const QByteArray &block)
{
    const qint64 written = device->write(block);
    if (written < 0) {
        qWarning().noquote() << "ClientRequest::readReplyData:Failed to write device" << device->objectName();
        return false;
    }
    qDebug().noquote() << "ClientRequest::readReplyData: write" << written << "bytes to device" << device->objectName();
    return written == block.size();
}

bool ClientRequestPrivate::finishDevice()
{
    if (!device || !device->isOpen())
        return true;
    device->close();
    return true;
}

void ClientRequestPrivate::fail(int kind, const QString &text)
{
    failedEarly = true;
    errorType = kind;
    errorString = text;
    if (reply && reply->isRunning())
        reply->abort(); // finishes the request from inside
}

ClientRequest::ClientRequest(QObject *parent)
    : ClientRequest(*new ClientRequestPrivate(this), parent)
{
}

ClientRequest::ClientRequest(ClientRequestPrivate &dd, QObject *parent)
    : QObject(parent)
    , d(&dd)
{
    d->timer = new QTimer(this);
    d->timer->setSingleShot(true);
    connect(d->timer, &QTimer::timeout, this, &ClientRequest::onTimeout);
    d->deadlineTimer = new QTimer(this);
    d->deadlineTimer->setSingleShot(true);
    connect(d->deadlineTimer, &QTimer::timeout, this, &ClientRequest::onDeadline);
}

ClientRequest::~ClientRequest()
{
    if (d->reply) {
        d->reply->disconnect(this);
        d->reply->abort();
    }
}

void ClientRequest::setHostName(const QString &hostName)
{
    QMutexLocker lock(&g_hostMutex);
    g_hostName = hostName;
}

QString ClientRequest::hostName()
{
    QMutexLocker lock(&g_hostMutex);
    return g_hostName;
}

void ClientRequest::setPath(const QString &path)
{
    d->path = path;
}

QString ClientRequest::path() const
{
    return d->path;
}

void ClientRequest::setKeepAfterFinish(bool keep)
{
    d->keepAfterFinish = keep;
}

void ClientRequest::setShowErrorMessage(bool show)
{
    d->showErrorMessage = show;
}

void ClientRequest::setIoDevice(QIODevice *device)
{
    if (d->device)
        qWarning() << "ClientRequest::setIoDevice: The iodevice has been settle";
    d->device = device;
}

QIODevice *ClientRequest::ioDevice() const
{
    return d->device;
}

void ClientRequest::setMaximumSize(qint64 bytes)
{
    d->maximumSize = bytes;
}

void ClientRequest::setDeadline(int ms)
{
    d->deadline = ms;
}

QUrl ClientRequest::getUrl() const
{
    QString address = hostName();
    if (address.isEmpty())
        qWarning() << "ClientRequest::getUrl: The host name is empty";
    if (!address.endsWith(QLatin1Char('/')) && !d->path.isEmpty())
        address += QLatin1Char('/');
    address += d->path;
    return QUrl(address, QUrl::TolerantMode);
}

bool ClientRequest::post(const QByteArray &body, int timeout)
{
    if (d->reply && d->reply->isRunning()) {
        qWarning() << "ClientRequest::prePost: The reply is runing";
        return false;
    }
    if (!d->manager)
        d->manager = new QNetworkAccessManager(this);
    d->errorString.clear();
    d->errorType = NoError;
    d->received = 0;
    d->prefix.clear();
    d->timedOut = false;
    d->cancelled = false;
    d->failedEarly = false;
    d->sendData = body;
    d->sendData.replace('+', "%2B");

    // No TLS options: the platform's certificate checks apply and are never skipped.
    QNetworkRequest request(getUrl());
    request.setHeader(QNetworkRequest::ContentLengthHeader, d->sendData.size());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = d->manager->post(request, d->sendData);
    d->reply = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, &ClientRequest::checkAnnouncedSize);
    connect(reply, &QNetworkReply::finished, this, &ClientRequest::finishRequest);
    connect(reply, &QIODevice::readyRead, this, &ClientRequest::readReplyData);
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        emit downloadProgress(qulonglong(received), qulonglong(total));
    });
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
        emit uploadProgress(qulonglong(sent), qulonglong(total));
    });
    if (timeout < 0)
        qWarning() << "ClientRequest::startTimer: The timer will not start as time out is" << timeout;
    else
        d->timer->start(timeout);
    if (d->deadline > 0)
        d->deadlineTimer->start(d->deadline);
    return true;
}

void ClientRequest::readReplyData()
{
    QNetworkReply *reply = d->reply;
    if (!reply || d->failedEarly)
        return;
    const QByteArray block = reply->read(kReadBufferSize);
    if (block.isEmpty())
        return;
    d->received += block.size();
    if (d->prefix.size() < kPrefixSize)
        d->prefix += block.left(kPrefixSize - d->prefix.size());
    if (d->maximumSize > 0 && d->received > d->maximumSize) {
        d->fail(NetworkError, tr("回复超出预定大小：%1字节").arg(d->maximumSize));
        return;
    }
    if (!d->device || (!d->device->isOpen() && !d->openDevice())) {
        d->fail(DeviceError, tr("io设备被占用，无法写入"));
        return;
    }
    if (!d->writeBlock(block)) {
        d->fail(DeviceError, tr("io设备写入失败：") + d->device->errorString());
        return;
    }
    // The time-out bounds the silence between blocks.
    if (d->timer->isActive())
        d->timer->start();
    // What is left waits for the next turn of the loop, so a stop or the
    // deadline is seen between blocks.
    if (reply->bytesAvailable() > 0 && reply->isRunning())
        QMetaObject::invokeMethod(this, &ClientRequest::readReplyData, Qt::QueuedConnection);
}

void ClientRequest::checkAnnouncedSize()
{
    if (!d->reply || d->failedEarly)
        return;
    // Qt's network thread takes a read buffer limit only while the transfer
    // runs (one set earlier is lost), so it is set when the headers are in.
    d->reply->setReadBufferSize(kReadBufferSize);
    if (d->maximumSize <= 0)
        return;
    const qint64 length = announcedLength(d->reply);
    if (length > d->maximumSize) {
        qWarning().noquote() << "ClientRequest::checkAnnouncedSize: the reply announces" << length
                             << "bytes, more than" << d->maximumSize;
        d->fail(NetworkError, tr("回复超出预定大小：%1字节").arg(d->maximumSize));
    }
}

void ClientRequest::onDeadline()
{
    if (!d->reply || !d->reply->isRunning())
        return;
    qWarning().noquote() << "ClientRequest::onDeadline: still running after" << d->deadline << "ms:" << d->path;
    d->timedOut = true;
    d->reply->abort();
    emit timeout();
}

void ClientRequest::onTimeout()
{
    if (!d->reply || !d->reply->isRunning())
        return;
    d->timedOut = true;
    d->reply->abort();
    emit timeout();
}

void ClientRequest::cancel()
{
    if (!d->reply || !d->reply->isRunning())
        return;
    d->cancelled = true;
    d->reply->abort();
}

void ClientRequest::finishRequest()
{
    d->timer->stop();
    d->deadlineTimer->stop();
    QNetworkReply *reply = d->reply;
    if (!reply) {
        d->errorType = NoReplyError;
        d->errorString = QStringLiteral("ClientRequestPrivate::resolveReceiveData: Reply pointer is null");
    } else {
        reply->disconnect(this);
        // What the reply still holds, block by block.
        d->reply = reply;
        while (!d->failedEarly && reply->bytesAvailable() > 0)
            readReplyData();
        d->reply = nullptr;
        if (d->failedEarly) {
            // kind and text are already set
        } else if (reply->error() == QNetworkReply::NoError) {
            const qint64 length = announcedLength(reply);
            if (length >= 0 && d->received != length) {
                d->errorType = NetworkError;
                d->errorString = tr("回复不完整：收到%1字节，应为%2字节").arg(d->received).arg(length);
            } else if (!d->finishDevice()) {
                d->errorType = DeviceError;
                d->errorString = tr("io设备写入失败：") + (d->device ? d->device->errorString() : QString());
            }
        } else if (reply->error() == QNetworkReply::OperationCanceledError && d->timedOut) {
            d->errorType = TimeoutError;
            d->errorString = tr("请求超时！");
        } else if (reply->error() == QNetworkReply::OperationCanceledError) {
            d->errorType = CanceledError;
            d->errorString = tr("取消请求！");
        } else {
            d->errorType = NetworkError;
            d->errorString = reply->errorString();
        }
        reply->deleteLater();
    }

    if (d->errorType == NoError) {
        emit requestSuccess();
    } else {
        d->discardDevice();
        if (d->showErrorMessage)
            emit error(d->errorString);
        const QString tabs = QStringLiteral("\r\n\t\t");
        qWarning().noquote() << QStringLiteral("ClientRequest::receiveData: Failed to post a request**") + tabs
                                    + QStringLiteral("<errorType>:") + QString::number(d->errorType) + tabs
                                    + QStringLiteral("<errorMessage>:") + d->errorString + tabs
                                    + QStringLiteral("<entry>:") + d->path + tabs
                                    + QStringLiteral("<sendData>:") + QString::fromUtf8(d->sendData) + tabs
                                    + QStringLiteral("<reviceData>:") + QString::fromUtf8(d->prefix)
                                    + QStringLiteral(" (%1 bytes)").arg(d->received);
        emit requestFailed();
        if (d->errorType == CanceledError)
            emit canceled();
    }
    emit requestFinished();
    if (!d->keepAfterFinish) {
        disconnect();
        deleteLater();
    }
}

QString ClientRequest::errorString() const
{
    return d->errorString;
}

int ClientRequest::errorType() const
{
    return d->errorType;
}

bool ClientRequest::isRunning() const
{
    return d->reply && d->reply->isRunning();
}

qint64 ClientRequest::bytesReceived() const
{
    return d->received;
}

QByteArray ClientRequest::receivedPrefix() const
{
    return d->prefix;
}

} // namespace Updater
