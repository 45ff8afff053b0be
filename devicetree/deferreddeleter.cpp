#include "devicetree/deferreddeleter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimerEvent>
#include <QWidget>

namespace {
int loopLevel()
{
    return QThread::currentThread()->loopLevel();
}
} // namespace

DeferredDeleter::DeferredDeleter(QObject *parent) : QObject(parent) {}

DeferredDeleter *DeferredDeleter::instance()
{
    static QPointer<DeferredDeleter> one;
    if (!one)
        one = new DeferredDeleter(QCoreApplication::instance());
    return one;
}

void DeferredDeleter::retire(QObject *object, int cost, int level)
{
    give(m_rows, object, cost, level);
}

void DeferredDeleter::retireWidget(QWidget *widget)
{
    if (!widget)
        return;
    widget->hide();
    give(m_widgets, widget, kWidgetCost, -1);
}

void DeferredDeleter::give(QVector<Entry> &queue, QObject *object, int cost, int level)
{
    if (!object)
        return;
    cost = qMax(1, cost);
    const int current = loopLevel();
    queue.append({object, cost, level < 0 ? current : qMin(level, current)});
    m_cost += cost;
    if (m_scheduled && !m_timer.isActive() && m_cost > kBudget && m_cost - cost <= kBudget) {
        // A long list: its first batch waits for a timer turn too.
        QCoreApplication::removePostedEvents(this, QEvent::DeferredDelete);
        m_timer.start(0, this);
        return;
    }
    schedule();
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

bool DeferredDeleter::event(QEvent *event)
{
    if (event->type() != QEvent::DeferredDelete)
        return QObject::event(event);
    m_scheduled = false;
    runTurn();
    return true;
}

void DeferredDeleter::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId())
        return QObject::timerEvent(event);
    m_timer.stop();
    m_scheduled = false;
    runTurn();
}

int DeferredDeleter::deliveryDepth()
{
    // Qt stamps the event as it is posted; taken back at once, so the probe
    // never has one waiting (a second would be merged into it, unstamped).
    auto *probe = new QDeferredDeleteEvent;
    QCoreApplication::postEvent(&m_probe, probe);
    const int depth = probe->loopLevel();
    QCoreApplication::removePostedEvents(&m_probe, QEvent::DeferredDelete);
    return depth;
}

bool DeferredDeleter::drain(QVector<Entry> &queue, int &head, int &spent, int level, int nesting)
{
    while (head < queue.size() && spent < kBudget) {
        Entry &next = queue[head];
        // From a loop's own pass only, at the object's level or an outer
        // one (any, for one given before a loop ran).
        if (next.object && (nesting > 0 || (next.level > 0 && next.level < level)))
            return false;
        // Taken out first: a destructor may give more.
        const QPointer<QObject> object = next.object;
        const int cost = next.cost;
        next.object.clear();
        ++head;
        m_cost -= cost;
        if (object) {
            delete object.data();
            spent += cost;
        }
    }
    if (head == queue.size()) {
        queue.resize(0);
        head = 0;
    } else if (head >= 4096 && head * 2 >= queue.size()) {
        queue.remove(0, head);
        head = 0;
    }
    return true;
}

void DeferredDeleter::runTurn()
{
    if (m_holds > 0)
        return;
    const int level = loopLevel();
    // The deliveries under this turn's own (a slot that called
    // processEvents, the caller of a nested loop): none in a loop's own pass.
    const int nesting = deliveryDepth() - level - 1;
    int spent = 0;
    bool nested = !drain(m_rows, m_rowHead, spent, level, nesting);
    // Widgets only once every row given before them is gone.
    if (!nested && m_rowHead == m_rows.size())
        nested = !drain(m_widgets, m_widgetHead, spent, level, nesting);
    if (pending() == 0) {
        m_cost = 0;
        return;
    }
    if (nested) {
        m_scheduled = true;
        m_timer.start(kNestedRetryMs, this);
        return;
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
