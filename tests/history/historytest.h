/*
 * Builds the objects the history tests feed in: memory block variables, sample records and whole
 * batches keyed by sample time. Variables owns its objects in a vector and hands them out as
 * QPointers, so it has to live as long as the test uses them; once it is destroyed those pointers
 * read as null.
 */
#pragma once

// Helpers shared by the historical data tests.

#include "devices/memoryblockvariable.h"
#include "history/historicaldatamodel.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

namespace historytest {

inline std::unique_ptr<MemoryBlockVariable> variable(int id, const QString &name, const QString &caption = QString())
{
    int type = 3;
    auto var = std::make_unique<MemoryBlockVariable>(0, type, 1);
    var->setId(id);
    var->setName(name);
    var->setCaption(caption);
    return var;
}

// Variables with ids 1..count, named "v<id>", captioned "c<id>".
struct Variables
{
    explicit Variables(int count)
    {
        for (int i = 1; i <= count; ++i)
            owned.push_back(variable(i, QStringLiteral("v%1").arg(i), QStringLiteral("c%1").arg(i)));
    }
    QList<QPointer<MemoryBlockVariable>> pointers() const
    {
        QList<QPointer<MemoryBlockVariable>> list;
        for (const auto &var : owned)
            list << var.get();
        return list;
    }
    std::vector<std::unique_ptr<MemoryBlockVariable>> owned;
};

inline VariableInfo record(int time, int id, const QString &value)
{
    VariableInfo info;
    info.setSampleTime(time);
    info.setVarId(id);
    info.setValue(value);
    return info;
}

// "time:id=value;id=value" entries to a batch.
inline HistoricalDataModel::Batch batch(const QList<QPair<int, QList<QPair<int, QString>>>> &rows)
{
    HistoricalDataModel::Batch values;
    for (const auto &row : rows) {
        // Indexing creates the entry of a time on first use, so a row with no cells still gives
        // its time an empty entry, and a second row with the same time adds to that entry.
        auto &hash = values[row.first];
        for (const auto &cell : row.second)
            hash.insert(cell.first, record(row.first, cell.first, cell.second));
    }
    return values;
}

} // namespace historytest
