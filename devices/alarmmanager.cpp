/*
 * Runs the alarm service of a device around one monitor, which is made when a turn is first asked
 * for; its change signals are passed on and its table answers the alarm getters. Managers made
 * through instance() are shared by serial number until releaseInstances() empties the hash.
 * Reports and handling requests go to the cloud with wrapped callbacks, and success starts a new
 * turn, so the table changes through the monitor and not by the request itself.
 */
#include "devices/alarmmanager.h"

#include "cloud/alarmapi.h"
#include "core/applicationconfigmanager.h"
#include "devices/alarmmonitor.h"

#include <QDebug>
#include <QHash>
#include <QPointer>

#include <memory>

namespace {
// The QPointer turns null when a manager is deleted elsewhere, so instance() then makes a new one
// instead of returning a dangling pointer.
QHash<QString, QPointer<AlarmManager>> &registry()
{
    static QHash<QString, QPointer<AlarmManager>> managers;
    return managers;
}
} // namespace

AlarmManager::AlarmManager(const QString &sn, QObject *parent)
    : QObject(parent)
    , m_sn(sn)
{
}

AlarmManager::~AlarmManager()
{
    if (m_monitor) {
        AlarmMonitor *monitor = m_monitor;
        m_monitor = nullptr;
        // Disconnected before stop(), so no signal sent while stopping reaches a manager that is
        // being destroyed.
        monitor->disconnect(this);
        if (!monitor->isIdle() && monitor->state() != BusinessOperator::Finished)
            monitor->stop();
        // Deferred, because the manager may be destroyed from a receiver of one of the monitor's
        // own signals.
        monitor->deleteLater();
    }
}

AlarmManager *AlarmManager::instance(const QString &sn, bool start)
{
    QPointer<AlarmManager> &entry = registry()[sn];
    if (!entry) {
        entry = new AlarmManager(sn, nullptr);
        if (start)
            entry->startMonitor(3000);
    }
    return entry;
}

void AlarmManager::releaseInstances()
{
    // Works on a copy with the registry already emptied, so a call to instance() during the
    // teardown cannot change the hash being walked.
    const QHash<QString, QPointer<AlarmManager>> managers = registry();
    registry().clear();
    for (const QPointer<AlarmManager> &manager : managers) {
        if (!manager)
            continue;
        manager->stopMonitor();
        delete manager.data();
    }
}

bool AlarmManager::lessByAlarmTime(const AlarmInfo &left, const AlarmInfo &right)
{
    return left.alarmTime() < right.alarmTime();
}

QString AlarmManager::serialNumber() const
{
    return m_sn;
}

AlarmMonitor *AlarmManager::monitor() const
{
    return m_monitor;
}

void AlarmManager::createMonitor()
{
    if (m_monitor)
        return;
    m_monitor = new AlarmMonitor(m_sn, nullptr);
    m_monitor->setAutoDelete(false);
    m_monitor->setShowErrorMessage(false);
    connect(m_monitor, &AlarmMonitor::added, this, &AlarmManager::added);
    connect(m_monitor, &AlarmMonitor::removed, this, &AlarmManager::removed);
    connect(m_monitor, &AlarmMonitor::modified, this, &AlarmManager::modified);
    connect(m_monitor, &BusinessOperator::success, this, &AlarmManager::updated);
}

void AlarmManager::startMonitor(int interval)
{
    createMonitor();
    m_monitor->setRepeat(true);
    m_monitor->setRepeatInterval(interval);
    m_monitor->start();
}

void AlarmManager::stopMonitor()
{
    if (!m_monitor)
        return;
    // Stopping an operator that is not under way only logs; leave it be.
    if (m_monitor->isIdle() || m_monitor->state() == BusinessOperator::Finished)
        return;
    m_monitor->stop();
}

QList<AlarmInfo> AlarmManager::alarms() const
{
    if (!m_monitor)
        return QList<AlarmInfo>();
    // Keys are ids as text, so the order is that of strings: "10" comes before "9". Sort with
    // lessByAlarmTime() for order by time.
    return m_monitor->alarms().values();
}

QMap<QString, AlarmInfo> AlarmManager::alarmTable() const
{
    if (!m_monitor)
        return QMap<QString, AlarmInfo>();
    return m_monitor->alarms();
}

void AlarmManager::update()
{
    createMonitor();
    m_monitor->start();
}

void AlarmManager::wrapCallbacks(const FunSuccessAct &successAction, const FunFailedAct &failedAction,
                                 FunSuccessAct *success, FunFailedAct *failure)
{
    QPointer<AlarmManager> self(this);
    // The request layer may call both callbacks of an aborted request.
    auto done = std::make_shared<bool>(false);
    *success = [self, done, successAction, failedAction](const QJsonObject &data) {
        if (*done)
            return;
        *done = true;
        // A success call in LAN mode is no answer from the cloud; it becomes a failure with an
        // empty object, and no new turn starts.
        if (ApplicationConfigManager::instance()->isOfflineMode()) {
            qWarning() << "AlarmManager: LAN mode, the request did not reach the cloud";
            if (failedAction)
                failedAction(QJsonObject());
            return;
        }
        if (successAction)
            successAction(data);
        // Tested after the caller's callback, since that callback may itself have destroyed the
        // manager.
        if (self)
            self->update();
    };
    *failure = [done, failedAction](const QJsonObject &data) {
        if (*done)
            return;
        *done = true;
        if (failedAction)
            failedAction(data);
    };
}

void AlarmManager::report(const AlarmInfo &alarmInfo, const FunSuccessAct &successAction,
                          const FunFailedAct &failedAction)
{
    FunSuccessAct success;
    FunFailedAct failure;
    wrapCallbacks(successAction, failedAction, &success, &failure);
    AlarmAPI::alarmReport(alarmInfo, success, failure);
}

void AlarmManager::confirm(int id, const FunSuccessAct &successAction, const FunFailedAct &failedAction)
{
    FunSuccessAct success;
    FunFailedAct failure;
    wrapCallbacks(successAction, failedAction, &success, &failure);
    // The table is not touched here; the alarm's record changes when a later turn reads the list.
    AlarmAPI::alarmHandle(m_sn, id, success, failure);
}
