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
// - An object is deleted only by a turn that runs in an event loop's own
//   pass with no event delivery under way but the turn's (the application's
//   loop, or a loop begun outside any delivery), and only when that loop
//   runs at the level the object was given at (or the one its owner names,
//   retire's level) or an outer one. So nothing is deleted inside a nested
//   loop that an event delivery began (a menu's exec, a modal dialog, a
//   slot's own loop), not even what was given inside that loop: it waits
//   until that loop has ended and a loop outside it runs a turn. This is
//   stricter than deleteLater, which deletes inside such a loop what was
//   given in it; only memory waits. Nothing is deleted inside a
//   processEvents() a slot runs either, be the turn posted or from a timer.
//   A turn reads how deep it runs as Qt stamps a deferred delete
//   (QDeferredDeleteEvent::loopLevel: the loop level plus the deliveries
//   under way), and from it the deliveries under its own. Each turn is a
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
