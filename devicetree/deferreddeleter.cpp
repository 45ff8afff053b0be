#include "devicetree/deferreddeleter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>
#include <QWidget>

DeferredDeleter::DeferredDeleter(QObject *parent) : QObject(parent) {}

DeferredDeleter *DeferredDeleter::instance()
{
    static QPointer<DeferredDeleter> one;
    if (!one)
        one = new DeferredDeleter(QCoreApplication::instance());
    return one;
}

void DeferredDeleter::retire(QObject *object, int cost)
{
    if (!object)
        return;
    cost = qMax(1, cost);
    m_queue.append({object, cost});
    m_cost += cost;
    if (m_scheduled && !m_timer.isActive() && m_cost > kBudget && m_cost - cost <= kBudget) {
        // A long list: its first batch waits for a timer turn too.
        QCoreApplication::removePostedEvents(this, QEvent::DeferredDelete);
        m_timer.start(0, this);
        return;
    }
    schedule();
}

void DeferredDeleter::retireWidget(QWidget *widget)
{
    if (!widget)
        return;
    widget->hide();
    retire(widget, kWidgetCost);
}

void DeferredDeleter::schedule()
{
    if (m_scheduled || m_holds > 0 || pending() == 0)
        return;
    m_scheduled = true;
    // Posted where the objects were given: Qt sends a deferred delete only
    // when the loop it was posted in, or an outer one, runs. (Handled in
    // event(), so the deleter itself stays.)
    QCoreApplication::postEvent(this, new QDeferredDeleteEvent);
}

void DeferredDeleter::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId())
        return QObject::timerEvent(event);
    m_timer.stop();
    m_scheduled = false;
    runTurn();
}

bool DeferredDeleter::event(QEvent *event)
{
    if (event->type() != QEvent::DeferredDelete)
        return QObject::event(event);
    m_scheduled = false;
    runTurn();
    return true;
}

void DeferredDeleter::runTurn()
{
    if (m_holds > 0)
        return;
    for (int spent = 0; m_head < m_queue.size() && spent < kBudget;) {
        // Taken out first: a destructor may give more.
        const Entry entry = m_queue.at(m_head);
        m_queue[m_head].object.clear();
        ++m_head;
        m_cost -= entry.cost;
        if (entry.object) {
            delete entry.object.data();
            spent += entry.cost;
        }
    }
    if (m_head == m_queue.size()) {
        m_queue.resize(0);
        m_head = 0;
        m_cost = 0;
    } else if (m_head >= 4096 && m_head * 2 >= m_queue.size()) {
        m_queue.remove(0, m_head);
        m_head = 0;
    }
    // The next batch in a later turn: an event posted while Qt sends posted
    // events waits for its next pass.
    schedule();
}

void DeferredDeleter::hold()
{
    ++m_holds;
}

void DeferredDeleter::release()
{
    if (m_holds > 0 && --m_holds == 0)
        schedule();
}

DeferredDeleter::Hold::Hold()
{
    DeferredDeleter::instance()->hold();
}

DeferredDeleter::Hold::~Hold()
{
    // The application may be gone already.
    if (QCoreApplication::instance())
        DeferredDeleter::instance()->release();
}
