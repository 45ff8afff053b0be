/*
 * Tracks operators that run side by side. addOper() ties each one's finished() to removeOper(),
 * which identifies the finished operator by sender() and drops it from m_opers; the size of that
 * list decides when started() and allFinished() go out.
 */
#include "apps/updater/businessoperatorset.h"

#include "apps/updater/businessoperator.h"

#include <QDebug>

namespace Updater {

BusinessOperatorSet::BusinessOperatorSet(QObject *parent)
    : QObject(parent)
{
}

BusinessOperatorSet::~BusinessOperatorSet()
{
    stopAllOper();
    m_opers.clear();
}

void BusinessOperatorSet::addOper(BusinessOperator *oper, bool start)
{
    if (!oper) {
        qWarning() << "BusinessOperatorSet::addOper:Disable to add a empty oper";
        return;
    }
    connect(oper, &BusinessOperator::finished, this, &BusinessOperatorSet::removeOper);
    m_opers.append(oper);
    if (start)
        oper->start();
    if (m_opers.size() == 1)
        emit started();
}

bool BusinessOperatorSet::hasOper() const
{
    return !m_opers.isEmpty();
}

void BusinessOperatorSet::stopAllOper()
{
    // A copy is walked because stop() can emit finished(), and removeOper() would then shrink
    // m_opers during the loop.
    const QList<QPointer<BusinessOperator>> opers = m_opers;
    for (const QPointer<BusinessOperator> &oper : opers) {
        if (oper)
            oper->stop();
    }
}

void BusinessOperatorSet::removeOper()
{
    auto *oper = qobject_cast<BusinessOperator *>(sender());
    // sender() is null in a direct call, so this works only as a slot run by a signal.
    if (!oper) {
        qWarning() << "ClientRequestOperatorManager::removeOper: The sender is not a BusinessOperator";
        return;
    }
    for (int i = 0; i < m_opers.size(); ++i) {
        if (m_opers.at(i) == oper) {
            m_opers.removeAt(i);
            disconnect(oper, &BusinessOperator::finished, this, &BusinessOperatorSet::removeOper);
            break;
        }
    }
    if (m_opers.isEmpty())
        emit allFinished();
}

} // namespace Updater
