/*
 * Runs queued operators one at a time by connecting the outcome signals of the current one to
 * startNext() or to failed(), as the mode tells. start() only checks that nothing is current and
 * the list is filled; startNext() takes the head, and emits allDone() when none is left. The list
 * holds weak pointers, so the queue does not own its operators.
 */
#include "cloud/businessoperatorqueue.h"

#include "cloud/businessoperator.h"

#include <QDebug>

BusinessOperatorQueue::BusinessOperatorQueue(int mode, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
{
}

BusinessOperatorQueue::~BusinessOperatorQueue()
{
    m_opers.clear();
    m_current.clear();
}

int BusinessOperatorQueue::mode() const
{
    return m_mode;
}

bool BusinessOperatorQueue::addOperator(BusinessOperator *oper)
{
    if (!oper) {
        qWarning() << "BusinessOperatorQueue::addOperator: Unable to add a empty oper";
        return false;
    }
    // A repeating operator reports nothing between its runs, so the queue would wait on it without
    // end.
    if (!oper->isIdle() || oper->isRepeat()) {
        qWarning() << "BusinessOperatorQueue::addOperator: Only a stoped sigle shot operator can enqueue";
        return false;
    }
    m_opers.append(QPointer<BusinessOperator>(oper));
    return true;
}

bool BusinessOperatorQueue::start()
{
    if (m_current) {
        qWarning() << "BusinessOperatorQueue::start: The queue has already started";
        return false;
    }
    if (m_opers.isEmpty()) {
        qWarning() << "BusinessOperatorQueue::start: Failed to start as the queue is empty";
        return false;
    }
    return startNext();
}

bool BusinessOperatorQueue::startNext()
{
    if (m_opers.isEmpty()) {
        m_current.clear();
        emit allDone();
        return false;
    }
    // The weak pointer is null if the operator was deleted while it stood in the queue.
    BusinessOperator *head = m_opers.first().data();
    if (!head) {
        qWarning() << "BusinessOperatorQueue::start: An empty business oper in the queue head";
        emit failed();
        return false;
    }
    // Checked again because the operator may have been started elsewhere after it was added.
    if (!head->isIdle()) {
        qWarning() << "BusinessOperatorQueue::start: The oper is running";
        emit failed();
        return false;
    }
    m_opers.removeFirst();
    m_current = head;
    // Connected before start(), since an operator may end inside it. In the first two modes the
    // next operator starts from success() or failed(), before the current one has emitted its
    // progress, message and finished signals.
    switch (m_mode) {
    case NextOnSuccess:
        connect(head, &BusinessOperator::success, this, &BusinessOperatorQueue::startNext);
        connect(head, &BusinessOperator::failed, this, &BusinessOperatorQueue::failed);
        break;
    case NextOnFailure:
        connect(head, &BusinessOperator::failed, this, &BusinessOperatorQueue::startNext);
        connect(head, &BusinessOperator::success, this, &BusinessOperatorQueue::failed);
        break;
    case NextOnFinished:
        connect(head, &BusinessOperator::finished, this, &BusinessOperatorQueue::startNext);
        break;
    default:
        break;
    }
    return head->start();
}
