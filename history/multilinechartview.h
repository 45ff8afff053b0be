#pragma once

#include "ostrel_history_export.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <memory>

class QPrinter;
class MultiLineChartViewPrivate;

// x extent of a chart: valid while lower <= upper.
struct OSTREL_HISTORY_EXPORT ValueRange
{
    double upper = -1.79e308;
    double lower = 1.79e308;

    bool isValid() const { return lower <= upper; }
    double length() const { return isValid() ? upper - lower : 0.0; }
    void clear()
    {
        upper = -1.79e308;
        lower = 1.79e308;
    }
};

// Several line series against one x axis (date-time or value) and one value
// y axis. Appended points are buffered and drawn at most every 100 ms; the
// axes follow the data with margins; drag pans, the wheel zooms around the
// mouse, a press shows the values under the mouse, a legend click hides or
// shows a series; the context menu saves, prints and exports.
class OSTREL_HISTORY_EXPORT MultiLineChartView : public QtCharts::QChartView
{
    Q_OBJECT

public:
    MultiLineChartView(QWidget *parent = nullptr,
                       QtCharts::QAbstractAxis::AxisType axisxType = QtCharts::QAbstractAxis::AxisTypeDateTime);
    ~MultiLineChartView() override;

    QtCharts::QLineSeries *addSeries(const QString &name);
    void removeSeries(const QString &name);
    void clearSeries();
    void setSeries(const QStringList &names);
    void setSeriesCount(int count);
    void clearData();
    QtCharts::QLineSeries *series(const QString &name) const;
    QStringList seriesNames() const;
    QList<QPointer<QtCharts::QLineSeries>> seriesList() const;
    int seriesCount() const;
    int indexOfSeries(const QString &name) const;

    void appendDataHelper(QtCharts::QXYSeries *series, const double &x, const double &y);
    void appendDataHelper(QtCharts::QXYSeries *series, const double &y);
    bool appendData(const QList<double> &values, int firstIndex);
    bool appendData(const QList<QPointF> &points, int firstIndex);
    bool appendData(const QHash<QString, double> &values);
    bool appendSeriesData(const QList<double> &values, const QString &name);
    bool appendSeriesData(const QList<QPointF> &points, const QString &name);

    void setAxisxType(const QtCharts::QAbstractAxis::AxisType &type);
    QtCharts::QAbstractAxis::AxisType axisxType() const;
    QtCharts::QAbstractAxis *axisX() const;
    QtCharts::QValueAxis *axisY() const;
    quint64 xSpan() const;
    void setXSpan(const quint64 &span);
    bool isAutoScroll() const;
    void setAutoScroll(bool on);
    void resetZoom();
    void resetDataRange();
    void adjustAxis();

    // The buffered points of a series, ascending in x once drawn.
    QList<QPointF> bufferedPoints(QtCharts::QXYSeries *series) const;
    ValueRange dataXRange() const;
    ValueRange viewXRange() const;
    ValueRange viewYRange() const;
    double xScale() const;
    double yScale() const;
    double xOffset() const;
    double yOffset() const;
    bool isRefreshPending() const;
    QtCharts::QLineSeries *horizontalLine() const;
    QtCharts::QLineSeries *verticalLine() const;

    // The value at x between the two surrounding points (points ascending in x).
    static double interpolate(const QtCharts::QXYSeries *series, double x, bool *ok);
    // The text a left press at a chart position would show.
    QString toolTipText(const QPointF &chartPosition);

signals:
    void seriesAdded(QtCharts::QAbstractSeries *series);
    void seriesRemoved(QtCharts::QAbstractSeries *series);

public slots:
    void saveAsPicture();
    void print();
    void printPreView();
    void paintCharts(QPrinter *printer);
    void refreshGraph();
    void overViewAll();
    void exportSeries();
    void handleMarkerClicked();

protected:
    MultiLineChartView(MultiLineChartViewPrivate *dd, QWidget *parent, QtCharts::QAbstractAxis::AxisType axisxType);

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void initChart();
    void initAxes();
    void initCrossLines();
    void retranslate();
    void addSeriesHelper(QtCharts::QAbstractSeries *series, bool markerClickable);
    void updateDataRange(double x, double y, QtCharts::QAbstractSeries *series);
    QPointF mapToValue(const QPointF &position) const;
    void clearCrossLines();
    void setCrossLines(const QPointF &value);
    void updateCrossLines();
    void resetExtents();
    void takeOut(QtCharts::QLineSeries *series);

    std::unique_ptr<MultiLineChartViewPrivate> d;
};
