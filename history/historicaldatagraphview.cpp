/*
 * Turns the rows a model inserts into chart points, one line series per variable column.
 * setModel() ties the view to the model's reset and insert signals; from then on appendData()
 * draws each new block of rows, adding series as columns first show a value, and a reset empties
 * the chart.
 */
#include "history/historicaldatagraphview.h"

#include "history/historicaldatamodel.h"

#include <QDebug>
#include <QtCharts/QChart>

using namespace QtCharts;

HistoricalDataGraphView::HistoricalDataGraphView(QWidget *parent)
    : MultiLineChartView(parent, QAbstractAxis::AxisTypeDateTime)
{
}

HistoricalDataGraphView::~HistoricalDataGraphView() = default;

HistoricalDataModel *HistoricalDataGraphView::model() const
{
    return m_model;
}

void HistoricalDataGraphView::setModel(HistoricalDataModel *model)
{
    // Setting the same model again would connect its signals twice and draw each point twice.
    if (model == m_model.data() && model)
        return;
    if (m_model)
        m_model->disconnect(this);
    if (!model) {
        m_model = nullptr;
        return;
    }
    m_model = model;
    connect(model, &QAbstractItemModel::modelReset, this, &HistoricalDataGraphView::clear);
    connect(model, &QAbstractItemModel::rowsInserted, this, &HistoricalDataGraphView::appendData);
}

void HistoricalDataGraphView::clear()
{
    qDebug() << "HistoricalDataGraphView::clear()";
    clearSeries();
}

void HistoricalDataGraphView::appendData(const QModelIndex &parent, int first, int last)
{
    Q_UNUSED(parent)
    if (!m_model) {
        qWarning() << "HistoricalDataGraphView::appendData: The model is nullptr";
        return;
    }
    // Positions 0 and 1 of the chart's series are the cross lines.
    QList<QAbstractSeries *> all = chart()->series();
    const int fixed = HistoricalDataModel::fixedColumnCount();
    const int columns = m_model->columnCount(QModelIndex());
    for (int r = first; r <= last; ++r) {
        bool ok = false;
        const qint64 t = m_model->data(r, 0).toLongLong(&ok);
        if (!ok) {
            qWarning() << "HistoricalDataGraphView::appendData: Failed to convert dataTime";
            continue;
        }
        // The date-time axis counts milliseconds, the model seconds: 1700000000 becomes
        // 1700000000000.
        const double x = double(t * 1000);
        for (int c = fixed; c < columns; ++c) {
            // data() already fills an empty cell from a row further down, so null means no such
            // row has a value either.
            const QVariant v = m_model->data(r, c);
            if (v.isNull())
                continue;
            const double value = v.toDouble(&ok);
            if (!ok)
                continue;
            const int k = c - fixed;
            // Series must stay in column order. With only the cross lines present, a first value
            // in column 5 (k = 2) adds the series for columns 3, 4 and 5, and its points go to
            // position 4.
            while (k >= all.size() - 2) {
                const QString name =
                    m_model->headerData(fixed + (all.size() - 2), Qt::Horizontal, Qt::DisplayRole).toString();
                all << addSeries(name);
            }
            auto *series = qobject_cast<QXYSeries *>(all.at(k + 2));
            if (!series) {
                qWarning() << "HistoricalDataGraphView::appendData: Unexpected series"
                           << "seriesIndex " << k;
                return;
            }
            appendDataHelper(series, x, value);
        }
    }
    overViewAll();
    // A single inserted row (first == last) is drawn without the signal.
    if (isVisible() && first >= 0 && first < last)
        emit dataAppended();
}
