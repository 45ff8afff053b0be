#pragma once

#include "ostrel_devicetree_export.h"

#include <QBasicTimer>
#include <QList>
#include <QObject>

class TreeItem;

// The deferred re-sort of a long list, beside the tree it sorts. GUI thread
// only. Its states and turns:
// - idle, then pending once asked for (request);
// - while pending, each turn from the timer: first the re-add's blank
//   copies, a share a turn (makeSpares); then, in a turn of its own, the
//   order for the tree's method and the re-add's checks (prepared); then, in
//   the next turn, if the order still holds (same method, and the tree's
//   rows epoch unchanged), the sort itself, which ends the pending state;
//   otherwise the order is worked out again;
// - no turn runs while the tree is blocked (busy, or held by an open menu or
//   modal dialog); unblocked starts the turns again.
// The order a sort uses is the prepared one only while it holds (takeOrder).
class OSTREL_DEVICETREE_EXPORT DeferredSort : public QObject
{
    Q_OBJECT

public:
    // What the sort asks of its tree.
    class Tree
    {
    public:
        virtual ~Tree() = default;
        virtual bool sortBlocked() const = 0;
        virtual int sortMethod() const = 0;
        // At most budget blank copies for the re-add; true once all are made.
        virtual bool makeSpares(int budget) = 0;
        virtual QList<TreeItem *> orderOf(int method) const = 0;
        // The re-add's checks, a turn ahead of it.
        virtual void prepareReadd(const QList<TreeItem *> &order) = 0;
        virtual quint64 rowsEpoch() const = 0;
        // Re-sorts now (taking the prepared order, if it holds).
        virtual void sortNow(int method) = 0;
    };

    static constexpr int kSparesPerTurn = 2000;

    explicit DeferredSort(Tree *tree, QObject *parent = nullptr);

    bool isPending() const { return m_pending; }
    bool isPrepared() const { return m_preparedMethod >= 0; }
    // Pending from now on; the first turn comes msec later unless the tree
    // is blocked.
    void request(int msec);
    // The tree can sort again: a pending sort's turns go on msec later.
    void unblocked(int msec);
    // The prepared order if it holds for method (*holds set), empty
    // otherwise; either way no order stays prepared.
    QList<TreeItem *> takeOrder(int method, bool *holds);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void turn();
    bool orderHolds(int method) const;

    Tree *m_tree;
    QBasicTimer m_timer;
    bool m_pending = false;
    QList<TreeItem *> m_order;
    // The method and rows epoch the prepared order holds for; -1: none.
    int m_preparedMethod = -1;
    quint64 m_preparedEpoch = 0;
};
