#pragma once

// An operator of the updater that ends each run as its script says, and a
// recorder of an operator's signals, for the operator, set and queue tests.

#include "apps/updater/businessoperator.h"

#include <QElapsedTimer>
#include <QList>
#include <QStringList>

namespace UpdaterTest {

enum Outcome { Succeed, Fail, Hold };

class ScriptedOperator : public Updater::BusinessOperator
{
public:
    // Run n ends as script[n]; runs past the script repeat its last entry.
    explicit ScriptedOperator(const QList<int> &script, QObject *parent = nullptr)
        : BusinessOperator(parent), m_script(script)
    {
        m_clock.start();
    }
    int runs = 0;
    int stopHooks = 0;
    QList<qint64> runTimes; // ms since construction, one per run

protected:
    void running() override
    {
        runTimes.append(m_clock.elapsed());
        const int outcome = m_script.isEmpty() ? Hold : m_script.at(qMin(runs, m_script.size() - 1));
        ++runs;
        if (outcome == Succeed)
            successAct();
        else if (outcome == Fail)
            failedAct();
    }
    bool onStop() override
    {
        ++stopHooks;
        return true;
    }

private:
    QList<int> m_script;
    QElapsedTimer m_clock;
};

// The end signals of an operator, in order, as short names.
class SignalRecorder : public QObject
{
public:
    void attach(Updater::BusinessOperator *op)
    {
        using Updater::BusinessOperator;
        connect(op, &BusinessOperator::success, this, [this]() { names << "success"; });
        connect(op, &BusinessOperator::failed, this, [this]() { names << "failed"; });
        connect(op, &BusinessOperator::canceled, this, [this]() { names << "canceled"; });
        connect(op, &BusinessOperator::progress, this, [this](double p) { names << QStringLiteral("progress %1").arg(p); });
        connect(op, &BusinessOperator::message, this, [this](const QString &t) { names << "message " + t; });
        connect(op, &BusinessOperator::preFinished, this, [this]() { names << "preFinished"; });
        connect(op, &BusinessOperator::finished, this, [this]() { names << "finished"; });
        connect(op, &BusinessOperator::afterFinished, this, [this]() { names << "afterFinished"; });
    }
    int count(const QString &name) const { return names.count(name); }
    QStringList names;
};

inline QStringList successSequence(const QString &text = QStringLiteral("任务成功"))
{
    return {"success", "progress 1", "message " + text, "preFinished", "finished", "afterFinished"};
}

inline QStringList failedSequence(const QString &text = QStringLiteral("任务失败"))
{
    return {"failed", "progress 0", "message " + text, "preFinished", "finished", "afterFinished"};
}

inline QStringList canceledSequence()
{
    return QStringList{"canceled"} + failedSequence(QStringLiteral("取消操作"));
}

} // namespace UpdaterTest
