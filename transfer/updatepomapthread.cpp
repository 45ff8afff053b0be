#include "transfer/updatepomapthread.h"

#include "project/objects/pomanager.h"

#include <QCoreApplication>

UpdatePOMapThread::UpdatePOMapThread(const QString &key, const QString &dataSource, QObject *parent)
    : QThread(parent)
    , m_key(key)
    , m_dataSource(dataSource)
    , m_manager(POManager::instance(key, true))
{
    connect(m_manager.data(), &POManager::progress, this, &UpdatePOMapThread::progress);
}

UpdatePOMapThread::~UpdatePOMapThread()
{
    wait();
}

void UpdatePOMapThread::run()
{
    POManager *manager = m_manager.data();
    const bool loaded = manager && manager->updatePOMap(m_dataSource);
    if (manager && manager->thread() != QCoreApplication::instance()->thread()
        && manager->thread() == QThread::currentThread())
        manager->moveToThread(QCoreApplication::instance()->thread());
    if (loaded)
        emit success();
    else
        emit failed();
}
