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
// - Each turn is a deferred-delete event, so it runs in the event loop the
//   objects were given in or an outer one, never inside a nested loop that
//   began later (a menu's exec, a modal dialog), as deleteLater would; the
//   next turn's event is posted by the turn before, from that same loop.
// - More than one turn's worth given before the first turn: that turn waits
//   for a timer turn, after the turns already due (a long re-sort's own turn
//   is long enough), and the timer's turn deletes the first batch.
// - Nothing is deleted while a hold is taken (Hold): a tree holds it while a
//   menu or a modal dialog of its own is open.
// - An object deleted elsewhere meanwhile is skipped; one given twice is
//   deleted once.
class OSTREL_DEVICETREE_EXPORT DeferredDeleter : public QObject
{
    Q_OBJECT

public:
    static constexpr int kBudget = 1000;
    static constexpr int kRowCost = 1;
    static constexpr int kWidgetCost = 25;

    // The one of the GUI thread; it lives as long as the application.
    static DeferredDeleter *instance();

    void retire(QObject *object, int cost = kRowCost);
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
    int pending() const { return m_queue.size() - m_head; }

protected:
    bool event(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    explicit DeferredDeleter(QObject *parent);
    void schedule();
    void runTurn();
    void hold();
    void release();

    struct Entry
    {
        QPointer<QObject> object;
        int cost;
    };
    QVector<Entry> m_queue;
    int m_head = 0;
    int m_holds = 0;
    // The cost of the objects queued, and whether a turn is posted (or its
    // timer runs).
    int m_cost = 0;
    bool m_scheduled = false;
    QBasicTimer m_timer;
};
