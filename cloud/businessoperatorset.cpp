/*
 * Tracks operators through their finished() signal: addOper() connects and lists one, removeOper()
 * looks up the sender and takes it off the list, and allFinished() follows when the list is empty.
 */
#include "cloud/businessoperatorset.h"

#include "cloud/businessoperator.h"

#include <QDebug>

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
    // Connected and listed before start(), because an operator may finish inside it and
    // removeOper() must then find it.
    connect(oper, &BusinessOperator::finished, this, &BusinessOperatorSet::removeOper);
    m_opers.append(QPointer<BusinessOperator>(oper));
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
    // Works on a copy: stop() can finish an operator at once, and removeOper() would then change
    // the list during the loop.
    const QList<QPointer<BusinessOperator>> opers = m_opers;
    for (const QPointer<BusinessOperator> &oper : opers) {
        if (oper)
            oper->stop();
    }
}

void BusinessOperatorSet::removeOper()
{
    // sender() is null when the slot is called directly rather than by a signal.
    QObject *from = sender();
    if (!from || !from->inherits("ClientRequestOperator")) {
        qWarning() << "ClientRequestOperatorManager::removeOper: The sender is not a ClientRequestOperator";
        return;
    }
    for (int i = 0; i < m_opers.size(); ++i) {
        if (m_opers.at(i).data() == from) {
            m_opers.removeAt(i);
            break;
        }
    }
    if (m_opers.isEmpty())
        emit allFinished();
}
