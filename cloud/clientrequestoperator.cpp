/*
 * Ties one run of an operator to one cloud request. run() gets the request from the subclass
 * through createRequest(), and connectRequest() routes its signals so that success or failure ends
 * the run and byte counts become progress. The request is held by a QPointer in the private data,
 * so liveRequest() turns null once the object is gone and its result must be tested at each use.
 * successAct() and failedAct() are the virtual points where subclasses read a reply; the versions
 * here drop the data and close the run.
 */
#include "cloud/clientrequestoperator_p.h"

#include "cloud/clientrequest.h"

#include <QDebug>

ClientRequestOperatorPrivate::ClientRequestOperatorPrivate(ClientRequestOperator *owner)
    : BusinessOperatorPrivate(owner)
{
}

ClientRequestOperatorPrivate::~ClientRequestOperatorPrivate() = default;

// The cast is unchecked; it holds because both constructors hand the base class a
// ClientRequestOperatorPrivate or something derived from it.
static ClientRequestOperatorPrivate *privateOf(BusinessOperatorPrivate *d)
{
    return static_cast<ClientRequestOperatorPrivate *>(d);
}

ClientRequestOperator::ClientRequestOperator(QObject *parent)
    : ClientRequestOperator(new ClientRequestOperatorPrivate(this), parent)
{
}

ClientRequestOperator::ClientRequestOperator(ClientRequestOperatorPrivate *dd, QObject *parent)
    : BusinessOperator(dd, parent)
{
}

ClientRequestOperator::~ClientRequestOperator() = default;

ClientRequest *ClientRequestOperator::liveRequest() const
{
    return privateOf(d.get())->request.data();
}

void ClientRequestOperator::setShowErrorMessage(bool show)
{
    BusinessOperator::setShowErrorMessage(show);
    if (ClientRequest *request = liveRequest())
        request->setShowErrorMessage(show);
}

bool ClientRequestOperator::run()
{
    ClientRequestOperatorPrivate *p = privateOf(d.get());
    p->request = createRequest();
    if (p->request) {
        // A flag set before the run reached only the operator, so it is copied to the new request
        // here.
        p->request->setShowErrorMessage(p->showErrorMessage);
        connectRequest();
        return true;
    }
    // With no request no signal will ever arrive, so the run has to be failed here.
    failedAct(QJsonObject());
    return false;
}

bool ClientRequestOperator::onStop()
{
    if (ClientRequest *request = liveRequest()) {
        request->cancel();
        return true;
    }
    // Nothing is left to cancel, so the failure is queued and reaches failedAct() only after
    // onStop() has returned. The slot is looked up by name, so its name and QJsonObject argument
    // must match the declaration.
    QMetaObject::invokeMethod(this, "failedAct", Qt::QueuedConnection, Q_ARG(QJsonObject, QJsonObject()));
    return false;
}

void ClientRequestOperator::connectRequest()
{
    ClientRequest *request = liveRequest();
    if (!request) {
        qWarning() << "ClientRequestOperator::connectRequest: failed to connect request because it's null";
        return;
    }
    // The base class overloads brought in by the using declarations make the plain name ambiguous,
    // hence qOverload. The call stays virtual, so a subclass override receives the reply.
    connect(request, &ClientRequest::requestSuccess, this,
            qOverload<const QJsonObject &>(&ClientRequestOperator::successAct));
    connect(request, &ClientRequest::requestFailed, this,
            qOverload<const QJsonObject &>(&ClientRequestOperator::failedAct));
    connect(request, &ClientRequest::uploadProgress, this, &ClientRequestOperator::onUploadProgress);
    connect(request, &ClientRequest::downloadProgress, this, &ClientRequestOperator::onDownLoadProgress);
    // Every run ends: when the reply handling left the run open (a reply the
    // subclass could not read), the run ends as a failure.
    QPointer<ClientRequest> guarded(request);
    // A finish signal from an earlier request is ignored once another one has taken its place.
    connect(request, &ClientRequest::requestFinished, this, [this, guarded](const QJsonObject &) {
        if (guarded && guarded == liveRequest())
            onRequestFinished();
    });
}

void ClientRequestOperator::onRequestFinished()
{
    // Any other state means successAct() or failedAct() has already closed the run.
    if (state() != Running && state() != Stopping)
        return;
    qWarning() << "ClientRequestOperator::onRequestFinished: The reply was not handled, the run ends as a failure"
               << metaObject()->className();
    // failedAct() may be overridden and may lead to this object being deleted, so state() is read
    // only while self is set. If an override left the run open, the base version closes it.
    QPointer<ClientRequestOperator> self(this);
    failedAct(QJsonObject());
    if (self && (state() == Running || state() == Stopping))
        BusinessOperator::failedAct();
}

void ClientRequestOperator::successAct(const QJsonObject &data)
{
    Q_UNUSED(data)
    BusinessOperator::successAct();
}

void ClientRequestOperator::failedAct(const QJsonObject &data)
{
    Q_UNUSED(data)
    BusinessOperator::failedAct();
}

void ClientRequestOperator::finishAct(const QJsonObject &data)
{
    Q_UNUSED(data)
    BusinessOperator::finishAct();
}

void ClientRequestOperator::onDownLoadProgress(qulonglong received, qulonglong total)
{
    // 0 of 0 counts as complete and avoids a division by zero; 512 of 2048 emits 0.25. Bytes with
    // a zero total only log a warning.
    if (received == 0 && total == 0) {
        emit progress(1.0);
    } else if (total != 0) {
        emit progress(double(quint64(received)) / double(quint64(total)));
    } else {
        qWarning() << "ClientRequestOperator::onDownLoadProgress:Total bytes is zero";
    }
}

void ClientRequestOperator::onUploadProgress(qulonglong sent, qulonglong total)
{
    if (sent == 0 && total == 0) {
        emit progress(1.0);
    } else if (total != 0) {
        emit progress(double(quint64(sent)) / double(quint64(total)));
    } else {
        qWarning().nospace() << "ClientRequestOperator::onUploadProgress:Total bytes is zero " << sent << "/" << total;
    }
}
