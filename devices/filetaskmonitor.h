#pragma once

#include "ostrel_devices_export.h"

#include "cloud/clientrequestoperator.h"
#include "core/taskinfo.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QUrl>

class ClientRequest;

// Poller of the status of a set of file tasks: reports each task's address
// when the cloud gives one, the overall progress, and allHandled() once every
// task reached 100; a failed turn ends it.
class OSTREL_DEVICES_EXPORT FileTaskMonitor : public ClientRequestOperator
{
    Q_OBJECT

public:
    FileTaskMonitor(const QList<int> &taskIds, QObject *parent);
    ~FileTaskMonitor() override;

    using ClientRequestOperator::failedAct;
    using ClientRequestOperator::successAct;

signals:
    void recievedUrl(const QUrl &url, int taskId);
    void allHandled();

public slots:
    ClientRequest *createRequest() override;
    void successAct(const QJsonObject &data) override;
    void failedAct(const QJsonObject &data) override;

private:
    QMap<int, TaskInfo> taskMap;
};
