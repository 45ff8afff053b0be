#pragma once

// Fixtures shared by the operator tests: a recorder of the outcome signals
// and an operator whose runs follow a script.

#include "cloud/businessoperator.h"
#include "cloud/clientrequestoperator.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

// Records the outcome signals of an operator, by name, in emission order.
struct SignalRecorder
{
    QStringList names;
    // Leave out progress signals that are not part of an outcome (byte progress).
    bool outcomeOnly = false;

    void attach(BusinessOperator *op)
    {
        QObject::connect(op, &BusinessOperator::success, op, [this] { names << QStringLiteral("success"); });
        QObject::connect(op, &BusinessOperator::failed, op, [this] { names << QStringLiteral("failed"); });
        QObject::connect(op, &BusinessOperator::progress, op,
                         [this](double f) {
                             const bool inOutcome = !names.isEmpty()
                                                    && (names.last() == QLatin1String("success")
                                                        || names.last() == QLatin1String("failed"));
                             if (!outcomeOnly || inOutcome)
                                 names << QStringLiteral("progress(%1)").arg(f);
                         });
        QObject::connect(op, &BusinessOperator::message, op,
                         [this](const QString &text) { names << QStringLiteral("message(%1)").arg(text); });
        QObject::connect(op, &BusinessOperator::finished, op, [this] { names << QStringLiteral("finished"); });
    }
    int count(const QString &name) const { return names.count(name); }
};

inline QStringList failedSequence(const QString &text = QStringLiteral("任务失败"))
{
    return {QStringLiteral("failed"), QStringLiteral("progress(0)"), QStringLiteral("message(%1)").arg(text),
            QStringLiteral("finished")};
}

inline QStringList successSequence(const QString &text = QStringLiteral("任务成功"))
{
    return {QStringLiteral("success"), QStringLiteral("progress(1)"), QStringLiteral("message(%1)").arg(text),
            QStringLiteral("finished")};
}

// Outcome of one scripted run.
enum RunOutcome { Succeed = 1, Fail = 0, Hold = -1 };

// Each run reports the next outcome of the script on the next turn of the
// event loop (the last one repeats); a Hold run reports nothing until the
// test calls an outcome slot itself.
template <typename Base>
class Scripted : public Base
{
public:
    explicit Scripted(const QList<int> &script, QObject *parent = nullptr)
        : Base(parent)
        , script(script)
    {
    }

    QList<int> script;
    int runs = 0;
    int stopHooks = 0;

protected:
    bool run() override
    {
        const int outcome = script.isEmpty() ? int(Succeed) : script.value(runs, script.last());
        ++runs;
        if (outcome != Hold) {
            QTimer::singleShot(0, this, [this, outcome] {
                if (outcome == Succeed)
                    BusinessOperator::successAct();
                else
                    BusinessOperator::failedAct();
            });
        }
        return true;
    }
    bool onStop() override
    {
        ++stopHooks;
        return true;
    }
};

using ScriptedOperator = Scripted<BusinessOperator>;

// A request operator whose runs are scripted instead of sent; used where the
// containers tell request operators from others.
class ScriptedRequestOperatorBase : public ClientRequestOperator
{
public:
    using ClientRequestOperator::ClientRequestOperator;
    ClientRequest *createRequest() override { return nullptr; }
};
using ScriptedRequestOperator = Scripted<ScriptedRequestOperatorBase>;
