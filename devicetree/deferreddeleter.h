#pragma once

#include "ostrel_devicetree_export.h"

#include <QBasicTimer>
#include <QObject>
#include <QPointer>
#include <QVector>

class QWidget;

// Deletes what the device tree lets go (rows a re-sort replaced, row widgets
// their rows or the view let go) from the event loop, a budget a turn: a
// long list's rows or widgets, deleted in one go, would hold up the GUI.
// GUI thread only. What it keeps to:
// - A turn deletes objects worth at most kBudget: a row costs kRowCost, a
//   widget kWidgetCost (a widget is far dearer to delete than a row).
// - Rows go before widgets: a row's members may point into the widgets the
//   view let go before it, never the other way round.
// - An object is deleted only from an event loop's own pass (no event
//   delivery under way but the turn's), at the loop level it was given at
//   (or the one its owner names, retire's level) or an outer one: never
//   inside a nested loop that began later (a menu's exec, a modal dialog),
//   nor inside a processEvents() a slot runs, be the turn posted or from a
//   timer. A turn reads how deep it runs as Qt stamps a deferred delete
//   (QDeferredDeleteEvent::loopLevel: the loop level plus the deliveries
//   under way), which is how Qt's own deleteLater waits too. Each turn is a
//   deferred-delete event, posted by the turn before; a turn that runs too
//   deep looks again a little later.
// - More than one turn's worth given before the first turn: that turn waits
//   for a timer turn, after the turns already due (a long re-sort's own turn
//   is long enough), and the timer's turn deletes the first batch.
// - Nothing is deleted while a hold is taken (Hold): a tree holds it while a
//   menu of its own is open or a drag of it runs.
// - An object deleted elsewhere meanwhile is skipped; one given twice is
//   deleted once.
class OSTREL_DEVICETREE_EXPORT DeferredDeleter : public QObject
{
    Q_OBJECT

public:
    static constexpr int kBudget = 1000;
    static constexpr int kRowCost = 1;
    static constexpr int kWidgetCost = 25;
    // How often a turn that met a nested loop looks again.
    static constexpr int kNestedRetryMs = 50;

    // The one of the GUI thread; it lives as long as the application.
    static DeferredDeleter *instance();

    // level: the event loop level (QThread::loopLevel) the object may be
    // deleted at or below; -1 for the current one.
    void retire(QObject *object, int cost = kRowCost, int level = -1);
    // The widget is hidden meanwhile.
    void retireWidget(QWidget *widget);

    // While a hold lives, no turn deletes anything; the last one released
    // lets the turns go on.
    class Hold
    {
    public:
        Hold();
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
    };
    bool isHeld() const { return m_holds > 0; }
    // Objects queued and not deleted yet.
    int pending() const { return m_rows.size() + m_widgets.size() - m_rowHead - m_widgetHead; }

protected:
    bool event(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    struct Entry
    {
        QPointer<QObject> object;
        int cost;
        int level;
    };

    explicit DeferredDeleter(QObject *parent);
    void give(QVector<Entry> &queue, QObject *object, int cost, int level);
    void schedule();
    void runTurn();
    // The loop level plus the event deliveries under way, as Qt stamps a
    // deferred delete posted now.
    int deliveryDepth();
    // Deletes from the head of the queue while the budget and the depth the
    // turn runs at (loop level, deliveries under its own) allow; false when
    // it runs too deep for the next object.
    bool drain(QVector<Entry> &queue, int &head, int &spent, int level, int nesting);
    void hold();
    void release();

    QVector<Entry> m_rows;
    QVector<Entry> m_widgets;
    int m_rowHead = 0;
    int m_widgetHead = 0;
    int m_holds = 0;
    // The cost of the objects queued, and whether a turn is posted (or its
    // timer runs).
    int m_cost = 0;
    bool m_scheduled = false;
    QBasicTimer m_timer;
    // Receives the deferred delete deliveryDepth posts and takes back.
    QObject m_probe;
};
