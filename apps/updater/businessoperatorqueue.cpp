/*
 * Keeps waiting operators sorted by priority and runs them one at a time. running() enters
 * startNext(), which takes entries from the front until one starts; that operator's finished()
 * brings control to onCurrentFinished(), which starts the next one or, while stopping, ends the
 * queue's own run. m_current names the operator being run, and it has already left m_entries by
 * then.
 */
#include "apps/updater/businessoperatorqueue.h"

#include <QDebug>

namespace Updater {

BusinessOperatorQueue::BusinessOperatorQueue(QObject *parent)
    : BusinessOperator(parent)
{
}

BusinessOperatorQueue::~BusinessOperatorQueue() = default;

bool BusinessOperatorQueue::addOperator(BusinessOperator *oper, int priority)
{
    if (!oper) {
        qWarning() << "BusinessOperatorQueue::addOperator: Unable to add a empty oper";
        return false;
    }
    if (oper == this || oper == m_current || operators().contains(oper)) {
        qWarning() << "BusinessOperatorQueue::addOperator: The operator has already in the queue";
        return false;
    }
    if (!oper->isIdle() || oper->isRepeat()) {
        qWarning() << "BusinessOperatorQueue::addOperator: Only a stoped sigle shot operator can enqueue";
        return false;
    }
    // The newcomer goes behind entries of higher or equal priority: with 5, 3, 1 waiting, a 3
    // stops at place 2, between the 3 and the 1.
    int place = 0;
    while (place < m_entries.size() && m_entries.at(place).priority >= priority)
        ++place;
    // Just the direct neighbour is asked, so a merge cannot carry work past an operator queued
    // between them.
    if (place > 0) {
        BusinessOperator *before = m_entries.at(place - 1).oper;
        if (before && before->mergeOperator(oper)) {
            oper->deleteLater();
            return true;
        }
    }
    m_entries.insert(place, Entry{oper, priority});
    return true;
}

bool BusinessOperatorQueue::removeOper(BusinessOperator *oper)
{
    if (oper && oper == m_current) {
        qWarning() << "BusinessOperatorQueue::removeOper: The oper is running, can't remove it";
        return false;
    }
    for (int i = 0; oper && i < m_entries.size(); ++i) {
        if (m_entries.at(i).oper == oper) {
            m_entries.removeAt(i);
            return true;
        }
    }
    qWarning() << "BusinessOperatorQueue::removeOper: The oper is not found";
    return false;
}

QList<BusinessOperator *> BusinessOperatorQueue::operators() const
{
    QList<BusinessOperator *> list;
    for (const Entry &entry : m_entries) {
        if (entry.oper)
            list.append(entry.oper);
    }
    return list;
}

BusinessOperator *BusinessOperatorQueue::current() const
{
    return m_current;
}

void BusinessOperatorQueue::running()
{
    startNext();
}

bool BusinessOperatorQueue::onStop()
{
    // The stopped operator's end continues in onCurrentFinished(); without
    // one, the base ends the run.
    if (m_current && (m_current->isRunning() || m_current->state() == Waiting))
        return m_current->stop();
    return false;
}

void BusinessOperatorQueue::startNext()
{
    while (!m_entries.isEmpty()) {
        const Entry entry = m_entries.takeFirst();
        BusinessOperator *oper = entry.oper;
        if (!oper) {
            qWarning() << "BusinessOperatorQueue::startNext: A deleted oper in the queue, skipped";
            continue;
        }
        // The state may have changed since addOperator() checked it; such an entry is dropped, not
        // put back.
        if (!oper->isIdle() && oper->state() != Finished) {
            qWarning() << "BusinessOperatorQueue::startNext: The oper is running, skipped" << oper;
            continue;
        }
        m_current = oper;
        emit preStartProgress(oper);
        // Connected for this run alone: onCurrentFinished(), or a refused start, takes the
        // connection off again, so an operator queued a second time is not reported twice.
        connect(oper, &BusinessOperator::finished, this, &BusinessOperatorQueue::onCurrentFinished);
        if (!oper->start()) {
            disconnect(oper, &BusinessOperator::finished, this, &BusinessOperatorQueue::onCurrentFinished);
            m_current = nullptr;
            continue;
        }
        emit startProgress(oper);
        return;
    }
    m_current = nullptr;
    emit allDone();
    successAct();
}

void BusinessOperatorQueue::onCurrentFinished()
{
    auto *oper = qobject_cast<BusinessOperator *>(sender());
    // A late signal from an operator that is no longer current must not start another one beside
    // it.
    if (!oper || oper != m_current)
        return;
    disconnect(oper, &BusinessOperator::finished, this, &BusinessOperatorQueue::onCurrentFinished);
    // Cleared before finishProgress(), so its receivers find current() null.
    m_current = nullptr;
    emit finishProgress(oper);
    if (state() == Stopping)
        failedAct();
    else if (state() == Running)
        startNext();
}

} // namespace Updater
