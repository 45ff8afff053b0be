#pragma once

#include "ostrel_transfer_export.h"

#include <QPointer>
#include <QString>
#include <QThread>

class POManager;

// Reloads a device's persistent-object map from its project database on a
// thread of its own. The device's store is made (and its key made current)
// by the constructor, on the calling thread.
class OSTREL_TRANSFER_EXPORT UpdatePOMapThread : public QThread
{
    Q_OBJECT

public:
    UpdatePOMapThread(const QString &key, const QString &dataSource, QObject *parent = nullptr);
    ~UpdatePOMapThread() override;

    QString key() const { return m_key; }
    QString dataSource() const { return m_dataSource; }

signals:
    void success();
    void failed();
    void progress(qulonglong done, qulonglong total);

protected:
    void run() override;

private:
    QString m_key;
    QString m_dataSource;
    QPointer<POManager> m_manager;
};
