#pragma once

// Private data of the historical data models. Included by .cpp files only.

#include "history/historicaldatamodel.h"

#include <QStringList>
#include <QVariant>
#include <QVector>

class HistoricalDataModelPrivate
{
public:
    explicit HistoricalDataModelPrivate(HistoricalDataModel *q);
    virtual ~HistoricalDataModelPrivate();

    // Where the fill-down rule finds the filled cell at or below row.
    int filledRowFrom(int column, int row) const;
    void rebuildFilled();
    // The cell with the fill-down rule; a null value when there is none.
    const QVariant &cell(int row, int column) const;

    HistoricalDataModel *q;
    QVector<QVector<QVariant>> rows;
    QList<QPointer<MemoryBlockVariable>> vars;
    // "dateTime", then the translated date and time headers.
    static QStringList headers();
    QStringList fixedHeaders;
    QHash<int, int> headerMap;
    // Per column, the ascending rows whose cell holds a value.
    QVector<QVector<int>> filled;
};
