/*
 * Spreads a long re-sort over several timer turns. request or unblocked arms the timer, each turn
 * does one stage through the Tree interface, and takeOrder hands over the prepared order for the
 * final sort.
 */
#include "devicetree/deferredsort.h"

#include <QTimerEvent>

DeferredSort::DeferredSort(Tree *tree, QObject *parent) : QObject(parent), m_tree(tree) {}

void DeferredSort::request(int msec)
{
    // Recorded even while the tree is blocked, so that unblocked knows there is a sort to start.
    m_pending = true;
    if (!m_tree->sortBlocked())
        m_timer.start(msec, this);
}

void DeferredSort::unblocked(int msec)
{
    if (m_pending && !m_tree->sortBlocked())
        m_timer.start(msec, this);
}

bool DeferredSort::orderHolds(int method) const
{
    return m_preparedMethod >= 0 && m_preparedMethod == method && m_preparedEpoch == m_tree->rowsEpoch();
}

QList<TreeItem *> DeferredSort::takeOrder(int method, bool *holds)
{
    QList<TreeItem *> order;
    *holds = orderHolds(method);
    if (*holds)
        order.swap(m_order);
    m_order.clear();
    m_preparedMethod = -1;
    return order;
}

void DeferredSort::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId())
        return QObject::timerEvent(event);
    m_timer.stop();
    turn();
}

void DeferredSort::turn()
{
    if (!m_pending || m_tree->sortBlocked())
        return;
    if (!m_tree->makeSpares(kSparesPerTurn)) {
        m_timer.start(0, this);
        return;
    }
    const int method = m_tree->sortMethod();
    if (!orderHolds(method)) {
        m_order = m_tree->orderOf(method);
        m_preparedMethod = method;
        // The re-add's checks too: its own turn then only moves the rows.
        m_tree->prepareReadd(m_order);
        // Read last, so a change of epoch made by prepareReadd itself does not void the order.
        m_preparedEpoch = m_tree->rowsEpoch();
        m_timer.start(0, this);
        return;
    }
    // Cleared first, so a request made during sortNow stays pending.
    m_pending = false;
    m_tree->sortNow(method);
}
