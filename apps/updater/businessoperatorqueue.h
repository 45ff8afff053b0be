#pragma once

#include "apps/updater/businessoperator.h"

#include <QList>
#include <QPointer>

namespace Updater {

// Runs operators one after the other, higher priorities first and equal ones
// in the order of adding; a newcomer never goes ahead of the running one.
// The queue is itself an operator: start() runs the queued operators, and
// the run succeeds with allDone() once none is left, whatever their
// outcomes; stop() stops the running one and ends the run as cancelled.
//
// A newcomer that the queued operator just before its place takes over
// (BusinessOperator::mergeOperator) is not queued but deleted.
class BusinessOperatorQueue : public BusinessOperator
{
    Q_OBJECT

public:
    explicit BusinessOperatorQueue(QObject *parent = nullptr);
    ~BusinessOperatorQueue() override;

    // Only an idle operator that does not repeat, and not one already queued.
    bool addOperator(BusinessOperator *oper, int priority = 0);
    // Takes a waiting operator out (not deleted).
    bool removeOper(BusinessOperator *oper);
    // The waiting operators, in the order they will run.
    QList<BusinessOperator *> operators() const;
    BusinessOperator *current() const;

signals:
    void preStartProgress(Updater::BusinessOperator *oper);
    void startProgress(Updater::BusinessOperator *oper);
    void finishProgress(Updater::BusinessOperator *oper);
    void allDone();

protected:
    void running() override;
    bool onStop() override;

private:
    struct Entry
    {
        QPointer<BusinessOperator> oper;
        int priority;
    };

    void startNext();
    void onCurrentFinished();

    QList<Entry> m_entries;
    QPointer<BusinessOperator> m_current;
};

} // namespace Updater
