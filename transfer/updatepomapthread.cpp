#include "transfer/updatepomapthread.h"

#include "core/appexit.h"
#include "project/objects/pomanager.h"

#include <QCoreApplication>

UpdatePOMapThread::UpdatePOMapThread(const QString &key, const QString &dataSource, QObject *parent)
    : QThread(parent)
    , m_key(key)
    , m_dataSource(dataSource)
    , m_manager(POManager::instance(key, true))
{
    connect(m_manager.data(), &POManager::progress, this, &UpdatePOMapThread::progress);
    // A load runs to its end; the program's end waits for it.
    AppExit::endThread(this, {}, AppExit::WorkWaitMs);
}

UpdatePOMapThread::~UpdatePOMapThread()
{
    wait();
}

void UpdatePOMapThread::run()
{
    POManager *manager = m_manager.data();
    const bool loaded = manager && manager->updatePOMap(m_dataSource);
    // Past the program's end wait the application may be gone.
    QCoreApplication *app = QCoreApplication::instance();
    if (manager && app && manager->thread() != app->thread() && manager->thread() == QThread::currentThread())
        manager->moveToThread(app->thread());
    if (loaded)
        emit success();
    else
        emit failed();
}
