#pragma once

#include "ostrel_cloud_export.h"

#include "cloud/businessoperator.h"

#include <QJsonObject>

class ClientRequest;
class ClientRequestOperatorPrivate;

// An operator whose work step is one cloud request: createRequest() builds
// and sends it, its outcome ends the run, stop() cancels it.
class OSTREL_CLOUD_EXPORT ClientRequestOperator : public BusinessOperator
{
    Q_OBJECT

public:
    explicit ClientRequestOperator(QObject *parent = nullptr);
    ~ClientRequestOperator() override;

    // Also applies to the request under way.
    void setShowErrorMessage(bool show) override;

protected:
    // For subclasses with private data derived from
    // ClientRequestOperatorPrivate (cloud/clientrequestoperator_p.h).
    ClientRequestOperator(ClientRequestOperatorPrivate *dd, QObject *parent);

    bool run() override;
    bool onStop() override;

    // Wires the live request to the outcome and progress slots.
    virtual void connectRequest();

public:
    using BusinessOperator::successAct;
    using BusinessOperator::failedAct;
    using BusinessOperator::finishAct;

public slots:
    // Builds and sends the request of one run; null when it cannot be built.
    virtual ClientRequest *createRequest() = 0;

    virtual void successAct(const QJsonObject &data);
    virtual void failedAct(const QJsonObject &data);
    virtual void finishAct(const QJsonObject &data);

    void onDownLoadProgress(qulonglong received, qulonglong total);
    void onUploadProgress(qulonglong sent, qulonglong total);

protected:
    ClientRequest *liveRequest() const;

private:
    void onRequestFinished();
};
