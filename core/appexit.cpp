/*
 * Ends threads and deletes objects from one Qt post routine, working from lists the whole process
 * shares. endThread and deleteObject add to the lists under the registry's mutex, and whichever
 * comes first registers endAll. endAll moves the lists out under the same mutex, then goes through
 * them without it.
 */
#include "core/appexit.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QVector>

#include <algorithm>

namespace {

struct Ending
{
    QPointer<QThread> thread;
    std::function<void()> stop;
    int waitMs = 0;
};

struct Registry
{
    QMutex mutex;
    bool routineAdded = false;
    QVector<Ending> threads;
    QVector<QPointer<QObject>> objects;
};

Registry &registry()
{
    static Registry r;
    return r;
}

void endAll()
{
    Registry &r = registry();
    QVector<Ending> threads;
    QVector<QPointer<QObject>> objects;
    {
        // The stops, waits and destructors below run without the lock; one that called
        // deleteObject or endThread would otherwise block on the mutex for good. With routineAdded
        // reset, such a call registers the routine again.
        QMutexLocker lock(&r.mutex);
        r.routineAdded = false;
        threads.swap(r.threads);
        objects.swap(r.objects);
    }
    // All are asked first, so that they end side by side.
    for (const Ending &e : qAsConst(threads)) {
        if (!e.thread || !e.thread->isRunning())
            continue;
        e.thread->requestInterruption();
        e.thread->quit();
        if (e.stop)
            e.stop();
    }
    // The limits all run from this moment: two threads given 5000 ms each hold up the exit for
    // about 5000 ms together, not 10000.
    const QDeadlineTimer started = QDeadlineTimer::current();
    for (const Ending &e : qAsConst(threads)) {
        if (!e.thread || e.thread == QThread::currentThread())
            continue;
        QDeadlineTimer until;
        until.setDeadline(started.deadline() + e.waitMs);
        if (!e.thread->wait(until))
            qWarning() << "AppExit: a thread still runs after" << e.waitMs << "ms:" << e.thread->metaObject()->className()
                       << e.thread->objectName();
    }
    // An object that died with an earlier one reads null here, and deleting null does nothing.
    for (int i = objects.size() - 1; i >= 0; --i)
        delete objects.at(i).data();
}

// Under the lock.
void addRoutine(Registry &r)
{
    if (r.routineAdded)
        return;
    r.routineAdded = true;
    qAddPostRoutine(endAll);
}

} // namespace

void AppExit::deleteObject(QObject *object)
{
    if (!object)
        return;
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    // Entries whose object is gone read null and are dropped, so they do not pile up.
    r.objects.removeAll(QPointer<QObject>());
    r.objects.append(object);
    addRoutine(r);
}

void AppExit::endThread(QThread *thread, const std::function<void()> &stop, int waitMs)
{
    if (!thread)
        return;
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    // Threads gone meanwhile (a row's remote view, a fetch) leave the list; a
    // thread given again keeps the last stop.
    r.threads.erase(std::remove_if(r.threads.begin(), r.threads.end(),
                                   [thread](const Ending &e) { return !e.thread || e.thread == thread; }),
                    r.threads.end());
    r.threads.append({thread, stop, qMax(0, waitMs)});
    addRoutine(r);
}
