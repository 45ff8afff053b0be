#pragma once

#include "ostrel_history_export.h"

#include "history/multilinechartview.h"

#include <QModelIndex>
#include <QPointer>

class HistoricalDataModel;

// The page's chart: one line per variable column of a historical data
// model, drawn from the rows the model inserts.
class OSTREL_HISTORY_EXPORT HistoricalDataGraphView : public MultiLineChartView
{
    Q_OBJECT

public:
    explicit HistoricalDataGraphView(QWidget *parent = nullptr);
    ~HistoricalDataGraphView() override;

    void setModel(HistoricalDataModel *model);
    HistoricalDataModel *model() const;

signals:
    void dataAppended();

public slots:
    void clear();
    void appendData(const QModelIndex &parent, int first, int last);

private:
    QPointer<HistoricalDataModel> m_model;
};
