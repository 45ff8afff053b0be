/*
 * Draws named lines in a Qt chart that scrolls, zooms and pans, with dashed cross lines that
 * follow the mouse. Samples go first into a buffer per series and widen the x extent and that
 * series' y extent; a single-shot timer then lets refreshGraph() set the axes and copy changed
 * buffers into the chart. Wheel, drag and auto-scroll change just a scale and an offset, from
 * which adjustAxis() derives the visible window. Mouse mapping, tooltip and cross lines read the
 * window adjustAxis() left behind, so it has to run after a change of scale, offset or visibility.
 * Picture, print and table output go through ChartOutput.
 */
#include "history/multilinechartview.h"

#include "history/chartoutput.h"

#include <QAction>
#include <QDateTime>
#include <QDebug>
#include <QEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QXYLegendMarker>

#include <algorithm>
#include <cmath>

using namespace QtCharts;

namespace {

// Close to the largest double. Searches for a minimum start here and those for a maximum at its
// negative, so the first real value replaces it; a maximum still below the minimum means that
// nothing was found.
const double kHuge = 1.79e308;

} // namespace

// The samples held for one series outside the chart. dirty marks points that refreshGraph() has
// not yet copied to the series.
struct SeriesPoints
{
    QList<QPointF> points;
    bool dirty = false;
};

// State behind the view. The extents say where the data lie, scale and offset say how the user
// looks at them, and the view ranges are the result adjustAxis() computes from both.
class MultiLineChartViewPrivate
{
public:
    explicit MultiLineChartViewPrivate(MultiLineChartView *q)
        : q(q)
    {
    }
    // Virtual because the view's second constructor accepts a private object from a subclass,
    // which may then be destroyed through this type.
    virtual ~MultiLineChartViewPrivate() = default;

    MultiLineChartView *q;
    QTimer *refreshTimer = nullptr;
    // Keyed by raw pointers, here and in seriesValueRange. An entry has to go before its series is
    // deleted, since adjustAxis() and exportSeries() dereference the keys.
    QHash<QAbstractSeries *, SeriesPoints> seriesPoints;
    QHash<QAbstractSeries *, QPair<double, double>> seriesValueRange;
    // Width of the x window at scale 1: milliseconds on a date-time axis, plain axis units
    // otherwise.
    quint64 xSpan = 20000;
    QPointF pressPoint;
    bool dragging = false;
    // Extent of x over all series together; y extents are kept per series so that hidden ones can
    // be left out.
    ValueRange dataXRange;
    ValueRange viewXRange;
    ValueRange viewYRange;
    // Factors on the window's unzoomed size: below 1 is zoomed in, above 1 zoomed out.
    double xScale = 1.0;
    double yScale = 1.0;
    // Shift of the window's lower edge from the lower edge of the data, in axis units and not in
    // pixels.
    double xOffset = 0.0;
    double yOffset = 0.0;
    qint32 maxPointCount = 10000;
    // Named series only; the two cross lines are in the chart but not here. The guarded pointers
    // turn null if a series is deleted elsewhere, so readers check them.
    QMap<QString, QPointer<QLineSeries>> seriesMap;
    QLineSeries *horizontalLine = nullptr;
    QLineSeries *verticalLine = nullptr;
    bool autoScroll = true;
    // Last mouse position in chart coordinates; (-1, -1) stands for a pointer outside the plot
    // area.
    QPointF mousePoint;
    QAbstractAxis::AxisType axisxType = QAbstractAxis::AxisTypeDateTime;
    // What carries a translated text, set again on a language change.
    QAction *saveAction = nullptr;
    QAction *printAction = nullptr;
    QAction *previewAction = nullptr;
    QAction *exportAction = nullptr;
    // Guarded because setAxisxType() deletes the horizontal axis, and a value axis in its place
    // does not set this pointer again.
    QPointer<QAbstractAxis> timeAxis;
    QPointer<QAbstractAxis> valueAxis;
};

MultiLineChartView::MultiLineChartView(QWidget *parent, QAbstractAxis::AxisType axisxType)
    : MultiLineChartView(new MultiLineChartViewPrivate(this), parent, axisxType)
{
}

MultiLineChartView::MultiLineChartView(MultiLineChartViewPrivate *dd, QWidget *parent,
                                       QAbstractAxis::AxisType axisxType)
    : QChartView(parent)
    , d(dd)
{
    // The private object may have been built by a subclass, so its back pointer is set here for
    // either constructor.
    d->q = this;
    d->axisxType = axisxType;
    setRenderHint(QPainter::Antialiasing, true);
    // With this policy the widget's own actions form the context menu, in the order of the
    // addAction() calls below.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    initChart();
    if (chart())
        chart()->setAnimationOptions(QChart::NoAnimation);
    initCrossLines();

    auto *save = d->saveAction = new QAction(tr("保存为图片"), this);
    save->setShortcut(QKeySequence::Save);
    connect(save, &QAction::triggered, this, &MultiLineChartView::saveAsPicture);
    addAction(save);
    auto *printAction = d->printAction = new QAction(tr("打印"), this);
    printAction->setShortcut(QKeySequence::Print);
    connect(printAction, &QAction::triggered, this, &MultiLineChartView::print);
    addAction(printAction);
    auto *preview = d->previewAction = new QAction(tr("打印浏览"), this);
    connect(preview, &QAction::triggered, this, &MultiLineChartView::printPreView);
    addAction(preview);
    auto *exportAction = d->exportAction = new QAction(tr("导出数据"), this);
    connect(exportAction, &QAction::triggered, this, &MultiLineChartView::exportSeries);
    addAction(exportAction);

    d->refreshTimer = new QTimer(this);
    d->refreshTimer->setInterval(100);
    // Single shot: appendDataHelper() starts it for the first new sample, and samples that arrive
    // within the 100 ms share one redraw.
    d->refreshTimer->setSingleShot(true);
    connect(d->refreshTimer, &QTimer::timeout, this, &MultiLineChartView::refreshGraph);
}

MultiLineChartView::~MultiLineChartView() = default;

void MultiLineChartView::initChart()
{
    // QChartView normally brings a chart of its own, so a new one is made only when there is none.
    if (chart())
        return;
    auto *newChart = new QChart(nullptr, Qt::WindowFlags());
    setChart(newChart);
    newChart->setAnimationOptions(QChart::NoAnimation);
}

// Adds whichever axis is missing and leaves existing ones alone, so it can be called before each
// use. The chart takes ownership of an axis in addAxis().
void MultiLineChartView::initAxes()
{
    initChart();
    QChart *c = chart();
    if (c->axes(Qt::Horizontal).isEmpty()) {
        if (d->axisxType == QAbstractAxis::AxisTypeDateTime) {
            auto *axis = new QDateTimeAxis(this);
            axis->setTickCount(5);
            axis->setFormat(QStringLiteral("MM/dd-HH:mm:ss"));
            // Small enough, and the chart's sides narrow enough, that the five
            // labels keep their whole text at the history window's first size.
            QFont labels = axis->labelsFont();
            labels.setPointSizeF(labels.pointSizeF() * 0.6);
            axis->setLabelsFont(labels);
            c->setMargins(QMargins(6, 20, 6, 20));
            axis->setTitleText(tr("时间"));
            d->timeAxis = axis;
            const QDateTime now = QDateTime::currentDateTime();
            // A placeholder window from now to one span ahead, 20 seconds by default, shown until
            // adjustAxis() has data to work with.
            axis->setRange(now, now.addMSecs(qint64(d->xSpan)));
            c->addAxis(axis, Qt::AlignBottom);
        } else {
            auto *axis = new QValueAxis();
            axis->setTitleText(QStringLiteral("X"));
            axis->setRange(0, 1);
            c->addAxis(axis, Qt::AlignBottom);
        }
    }
    const QList<QAbstractAxis *> vertical = c->axes(Qt::Vertical);
    if (vertical.isEmpty() || !qobject_cast<QValueAxis *>(vertical.first())) {
        auto *axis = new QValueAxis();
        axis->setTitleText(tr("值"));
        axis->setRange(0, 1);
        c->addAxis(axis, Qt::AlignLeft);
        d->valueAxis = axis;
    }
}

void MultiLineChartView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QChartView::changeEvent(event);
}

void MultiLineChartView::retranslate()
{
    d->saveAction->setText(tr("保存为图片"));
    d->printAction->setText(tr("打印"));
    d->previewAction->setText(tr("打印浏览"));
    d->exportAction->setText(tr("导出数据"));
    // Null with a value axis, whose title is the untranslated "X".
    if (d->timeAxis)
        d->timeAxis->setTitleText(tr("时间"));
    if (d->valueAxis)
        d->valueAxis->setTitleText(tr("值"));
}

// Replaces both cross lines. They are ordinary series attached to the current axes, so they have
// to be made again when the horizontal axis changes. Created before the named series, they take
// indexes 0 and 1 in the chart's series list.
void MultiLineChartView::initCrossLines()
{
    for (QLineSeries *line : {d->horizontalLine, d->verticalLine}) {
        if (!line)
            continue;
        // removeSeries() hands ownership back from the chart, which leaves the deletion to the
        // code here.
        if (chart())
            chart()->removeSeries(line);
        line->deleteLater();
    }
    d->verticalLine = new QLineSeries(this);
    d->horizontalLine = new QLineSeries(this);
    addSeriesHelper(d->horizontalLine, false);
    addSeriesHelper(d->verticalLine, false);
    QPen pen(Qt::gray);
    pen.setStyle(Qt::DashLine);
    d->horizontalLine->setPen(pen);
    d->verticalLine->setPen(pen);
}

// Puts a series into the chart, ties it to the first axis of each direction and sets up its legend
// marker. Cross lines pass false and get no visible legend entry.
void MultiLineChartView::addSeriesHelper(QAbstractSeries *series, bool markerClickable)
{
    initAxes();
    QChart *c = chart();
    // The series must be in the chart before attachAxis() can work, and its legend marker exists
    // only from here on.
    c->addSeries(series);
    if (!c->axes(Qt::Horizontal).isEmpty())
        series->attachAxis(c->axes(Qt::Horizontal).first());
    if (!c->axes(Qt::Vertical).isEmpty())
        series->attachAxis(c->axes(Qt::Vertical).first());
    c->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    const QList<QLegendMarker *> markers = c->legend()->markers(series);
    if (markers.isEmpty()) {
        qWarning().noquote() << "MutiLineChartView::addSeriesHelper: The series " + series->name() + "not has a markers";
        return;
    }
    QLegendMarker *marker = markers.first();
    if (!marker) {
        qWarning() << "MutiLineChartView::addSeriesHelper:The marker is nullptr";
        return;
    }
    if (!markerClickable)
        marker->setVisible(false);
    else
        connect(marker, &QLegendMarker::clicked, this, &MultiLineChartView::handleMarkerClicked);
}

// Names should be unique: insert() points an existing entry at the new series, while the earlier
// line stays in the chart without a name entry.
QLineSeries *MultiLineChartView::addSeries(const QString &name)
{
    auto *series = new QLineSeries(this);
    series->setName(name);
    addSeriesHelper(series, true);
    d->seriesMap.insert(name, series);
    // Sent last, so a receiver can already find the series by its name.
    emit seriesAdded(series);
    return series;
}

// Removes a series from the chart and from the lookup tables without deleting it. The shared x
// extent is not narrowed, even if this series alone reached its ends.
void MultiLineChartView::takeOut(QLineSeries *series)
{
    const QString name = series->name();
    chart()->removeSeries(series);
    // The chart gives the series up; it stays the view's.
    series->setParent(this);
    d->seriesMap.remove(name);
    d->seriesValueRange.remove(series);
    d->seriesPoints.remove(series);
}

void MultiLineChartView::removeSeries(const QString &name)
{
    if (!chart())
        return;
    QLineSeries *series = d->seriesMap.value(name);
    if (!series)
        return;
    takeOut(series);
    // A name entry that still points at the series (a renamed series) goes too.
    for (auto it = d->seriesMap.begin(); it != d->seriesMap.end();) {
        if (it.value() == series)
            it = d->seriesMap.erase(it);
        else
            ++it;
    }
    // The value extent of the removed series is gone, so the y axis may fit more tightly now. The
    // signal follows once the view is consistent again, with the series still alive.
    adjustAxis();
    emit seriesRemoved(series);
}

// Returns to the unzoomed, unshifted window and forgets the extents. The axes keep their last
// ranges until adjustAxis() runs with new data.
void MultiLineChartView::resetExtents()
{
    resetZoom();
    resetDataRange();
}

void MultiLineChartView::clearSeries()
{
    if (!chart())
        return;
    // A copy, because takeOut() changes the map during the loop. Its guarded pointers also show
    // when a receiver of seriesRemoved() has deleted a series that is still to come.
    const QList<QPointer<QLineSeries>> snapshot = d->seriesMap.values();
    for (const QPointer<QLineSeries> &series : snapshot) {
        if (!series)
            continue;
        takeOut(series);
        adjustAxis();
        emit seriesRemoved(series);
    }
    // Drops what takeOut() could not match by name: entries of deleted or renamed series.
    d->seriesMap.clear();
    resetExtents();
    d->seriesPoints.clear();
}

// Replaces the whole set of named lines, with fresh extents. The cross lines stay and keep their
// first two places in the chart.
void MultiLineChartView::setSeries(const QStringList &names)
{
    initAxes();
    clearSeries();
    for (const QString &name : names)
        addSeries(name);
    resetExtents();
}

void MultiLineChartView::setSeriesCount(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("Line") + QString::number(i);
    setSeries(names);
}

// Empties the named lines but keeps them, with their legend entries. Points and buffers both have
// to go, otherwise the next refreshGraph() could bring old samples back.
void MultiLineChartView::clearData()
{
    if (!chart())
        return;
    for (const QPointer<QLineSeries> &series : qAsConst(d->seriesMap)) {
        if (series)
            series->clear();
    }
    resetExtents();
    d->seriesPoints.clear();
}

// Null for an unknown name and for a series deleted elsewhere.
QLineSeries *MultiLineChartView::series(const QString &name) const
{
    return d->seriesMap.value(name);
}

QStringList MultiLineChartView::seriesNames() const
{
    return d->seriesMap.keys();
}

QList<QPointer<QLineSeries>> MultiLineChartView::seriesList() const
{
    return d->seriesMap.values();
}

int MultiLineChartView::seriesCount() const
{
    return d->seriesMap.size();
}

// Position among all of the chart's series, cross lines included: the first named line is normally
// at 2. This is the index that appendData() takes as firstIndex; -1 means no such series.
int MultiLineChartView::indexOfSeries(const QString &name) const
{
    QLineSeries *series = d->seriesMap.value(name);
    if (!series || !chart())
        return -1;
    return chart()->series().indexOf(series);
}

// Entry point for every sample: buffers it, widens the extents, moves the window if auto-scroll is
// on and schedules a redraw. The chart itself is not touched here.
void MultiLineChartView::appendDataHelper(QXYSeries *series, const double &x, const double &y)
{
    if (!series) {
        qWarning() << "MutiLineChartView::appendDataHelper: series is nullptr";
        return;
    }
    SeriesPoints &entry = d->seriesPoints[series];
    if (entry.points.size() > d->maxPointCount)
        entry.points.removeFirst();
    entry.points.prepend(QPointF(x, y));
    entry.dirty = true;
    if (!d->autoScroll) {
        updateDataRange(x, y, series);
    } else {
        const double before = d->dataXRange.length();
        updateDataRange(x, y, series);
        const double after = d->dataXRange.length();
        // Once the data are as long as the window, the offset grows with them. With a span of
        // 20000 at scale 1, data from 0 to 20000 and a new x of 21000, the offset rises by 1000
        // and the window shows 1000 to 21000. If the extent grows downwards instead, its lower
        // edge and the offset cancel out and the window stays still. A drag suspends this, so the
        // chart does not slide under the hand.
        if (!d->dragging && after >= double(d->xSpan) * d->xScale)
            d->xOffset += after - before;
    }
    // A running timer is not restarted; a steady stream of samples would otherwise push the redraw
    // back again and again.
    if (!d->refreshTimer->isActive())
        d->refreshTimer->start();
}

// Supplies the missing x: the current time on a date-time axis, otherwise the number of buffered
// points, so that a series starts at 0, then 1. A null series is passed on, for the other overload
// to report.
void MultiLineChartView::appendDataHelper(QXYSeries *series, const double &y)
{
    double x = 0;
    if (d->axisxType == QAbstractAxis::AxisTypeDateTime)
        x = double(QDateTime::currentMSecsSinceEpoch());
    else if (series)
        x = d->seriesPoints.value(series).points.size();
    appendDataHelper(series, x, y);
}

// Extents only widen here. Points that leave a buffer do not narrow them; resetDataRange() starts
// them afresh.
void MultiLineChartView::updateDataRange(double x, double y, QAbstractSeries *series)
{
    d->dataXRange.upper = std::max(d->dataXRange.upper, x);
    d->dataXRange.lower = std::min(d->dataXRange.lower, x);
    auto it = d->seriesValueRange.find(series);
    if (it == d->seriesValueRange.end()) {
        d->seriesValueRange.insert(series, qMakePair(y, y));
    } else {
        it->first = std::min(it->first, y);
        it->second = std::max(it->second, y);
    }
}

namespace {

// Hands values.at(i) to the chart's series at firstIndex + i. The count is checked before anything
// is added: three values from index 2 need five series, the two cross lines and three named ones.
// A series of another type stops the loop, and values already handed over stay.
template<typename Value, typename Append>
bool appendAt(QChart *chart, const QList<Value> &values, int firstIndex, Append append)
{
    if (values.isEmpty() || firstIndex < 0)
        return false;
    const QList<QAbstractSeries *> all = chart->series();
    if (all.size() < firstIndex + values.size()) {
        qWarning() << "MutiLineChartView::appendData: The serials number is less than data size";
        return false;
    }
    for (int i = 0; i < values.size(); ++i) {
        auto *series = qobject_cast<QXYSeries *>(all.at(firstIndex + i));
        if (!series) {
            qWarning() << "MutiLineChartView::appendData: Unexpected series";
            return false;
        }
        append(series, values.at(i));
    }
    return true;
}

} // namespace

bool MultiLineChartView::appendData(const QList<double> &values, int firstIndex)
{
    initChart();
    return appendAt(chart(), values, firstIndex, [this](QXYSeries *s, double y) { appendDataHelper(s, y); });
}

bool MultiLineChartView::appendData(const QList<QPointF> &points, int firstIndex)
{
    initChart();
    return appendAt(chart(), points, firstIndex,
                    [this](QXYSeries *s, const QPointF &p) { appendDataHelper(s, p.x(), p.y()); });
}

bool MultiLineChartView::appendData(const QHash<QString, double> &values)
{
    initChart();
    if (values.isEmpty())
        return false;
    // An unknown name ends the loop with false. Values handled before it stay appended, and which
    // ones those are depends on the hash's order.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        QXYSeries *series = d->seriesMap.value(it.key());
        if (!series) {
            qWarning() << "MutiLineChartView::appendData: Unexpected series" << it.key();
            return false;
        }
        appendDataHelper(series, it.value());
    }
    return true;
}

// On a date-time axis each value is stamped with the time of its own append, so a batch lands on
// nearly one instant. The overload with points keeps the caller's x.
bool MultiLineChartView::appendSeriesData(const QList<double> &values, const QString &name)
{
    QXYSeries *series = d->seriesMap.value(name);
    if (!series) {
        qWarning() << "MultiLineChartView::appendSeriesData: can't find series" << name;
        return false;
    }
    for (double y : values)
        appendDataHelper(series, y);
    return true;
}

bool MultiLineChartView::appendSeriesData(const QList<QPointF> &points, const QString &name)
{
    QXYSeries *series = d->seriesMap.value(name);
    if (!series) {
        qWarning() << "MultiLineChartView::appendSeriesData: can't find series" << name;
        return false;
    }
    for (const QPointF &p : points)
        appendDataHelper(series, p.x(), p.y());
    return true;
}

void MultiLineChartView::setAxisxType(const QAbstractAxis::AxisType &type)
{
    if (type == d->axisxType)
        return;
    // Existing series are attached to the old axis and their x values are in its units, so the
    // type can change only while there are no named series.
    if (!d->seriesMap.isEmpty()) {
        qWarning() << "MultiLineChartView::setAxisxType: can't change the axisx when the series is alredy added to "
                      "chart";
        return;
    }
    initChart();
    for (QAbstractAxis *axis : chart()->axes(Qt::Horizontal)) {
        chart()->removeAxis(axis);
        axis->deleteLater();
    }
    d->axisxType = type;
    initAxes();
    // The cross lines were attached to the axis just removed, so new ones are made for its
    // replacement.
    initCrossLines();
}

QAbstractAxis::AxisType MultiLineChartView::axisxType() const
{
    return d->axisxType;
}

QAbstractAxis *MultiLineChartView::axisX() const
{
    const QList<QAbstractAxis *> axes = chart() ? chart()->axes(Qt::Horizontal) : QList<QAbstractAxis *>();
    return axes.isEmpty() ? nullptr : axes.first();
}

// Null without a vertical axis or when the first one is not a value axis.
QValueAxis *MultiLineChartView::axisY() const
{
    const QList<QAbstractAxis *> axes = chart() ? chart()->axes(Qt::Vertical) : QList<QAbstractAxis *>();
    return axes.isEmpty() ? nullptr : qobject_cast<QValueAxis *>(axes.first());
}

quint64 MultiLineChartView::xSpan() const
{
    return d->xSpan;
}

// Takes effect at the next adjustAxis(); nothing is redrawn here.
void MultiLineChartView::setXSpan(const quint64 &span)
{
    d->xSpan = span;
}

bool MultiLineChartView::isAutoScroll() const
{
    return d->autoScroll;
}

void MultiLineChartView::setAutoScroll(bool on)
{
    d->autoScroll = on;
}

void MultiLineChartView::resetZoom()
{
    d->xScale = d->yScale = 1.0;
    d->xOffset = d->yOffset = 0.0;
}

void MultiLineChartView::resetDataRange()
{
    d->dataXRange.clear();
    d->seriesValueRange.clear();
}

// Computes the visible window and sets both axes to it. In x it starts at the data's lower edge
// plus the offset and is scale times span wide: lower edge 1000, offset 500, scale 0.5 and span
// 20000 give 1500 to 11500. In y it fits the visible series, then applies the y scale and offset
// in the same way.
void MultiLineChartView::adjustAxis()
{
    initAxes();
    QValueAxis *y = axisY();
    // Before any point the x window would start at the empty extent's bound.
    if (d->dataXRange.isValid()) {
        d->viewXRange.lower = d->dataXRange.lower + d->xOffset;
        d->viewXRange.upper = d->viewXRange.lower + d->xScale * double(d->xSpan);
        QAbstractAxis *x = axisX();
        if (x && x->type() == d->axisxType) {
            if (d->axisxType == QAbstractAxis::AxisTypeDateTime) {
                if (auto *axis = qobject_cast<QDateTimeAxis *>(x))
                    axis->setRange(QDateTime::fromMSecsSinceEpoch(qint64(d->viewXRange.lower)),
                                   QDateTime::fromMSecsSinceEpoch(qint64(d->viewXRange.upper)));
            } else if (auto *axis = qobject_cast<QValueAxis *>(x)) {
                axis->setRange(d->viewXRange.lower, d->viewXRange.upper);
            }
        } else if (x) {
            qWarning() << "MultiLineChartView::adjustAxis: axisxType is not match" << int(d->axisxType)
                       << int(x->type());
        }
    }
    double lo = kHuge;
    double hi = -kHuge;
    // A hidden series does not count, so hiding a line with large values lets the others fill the
    // height.
    for (auto it = d->seriesValueRange.constBegin(); it != d->seriesValueRange.constEnd(); ++it) {
        if (!it.key()->isVisible())
            continue;
        lo = std::min(lo, it.value().first);
        hi = std::max(hi, it.value().second);
    }
    // Not met when no visible series has a value; the y axis then keeps its range.
    if (hi >= lo && y) {
        // A flat line has no height of its own, so it gets one unit on either side. A constant 5
        // becomes 4 to 6, and 3.5 to 6.5 with the margin below.
        if (hi == lo) {
            lo -= 1;
            hi += 1;
        }
        // About 12 percent on each side, in steps of one half: for values from 0 to 10, 2.4 is
        // rounded up to 3 and the margin is 1.5, giving -1.5 to 11.5.
        const double margin = 0.5 * std::ceil(0.24 * (hi - lo));
        lo -= margin;
        hi += margin;
        const double length = std::max(0.0, hi - lo);
        d->viewYRange.lower = lo + d->yOffset;
        d->viewYRange.upper = d->viewYRange.lower + length * d->yScale;
        y->setRange(d->viewYRange.lower, d->viewYRange.upper);
    }
    // The cross lines are stored in axis values, so they are placed again to stay under the mouse
    // in the new window.
    updateCrossLines();
}

// Timer slot that brings the chart up to date with the buffers. Unchanged series are skipped.
void MultiLineChartView::refreshGraph()
{
    adjustAxis();
    for (auto it = d->seriesPoints.begin(); it != d->seriesPoints.end(); ++it) {
        if (!it->dirty)
            continue;
        auto *series = qobject_cast<QXYSeries *>(it.key());
        if (!series)
            continue;
        // Replacing all points at once notifies the chart once, not once per point.
        series->replace(QVector<QPointF>::fromList(it->points));
        it->dirty = false;
    }
}

void MultiLineChartView::overViewAll()
{
    // An offset left from an earlier drag or zoom would shift the overview away from the data's
    // lower edge.
    resetZoom();
    double lower = kHuge;
    double upper = -kHuge;
    for (auto it = d->seriesPoints.constBegin(); it != d->seriesPoints.constEnd(); ++it) {
        if (!it.key()->isVisible() || it->points.isEmpty())
            continue;
        lower = std::min(lower, it->points.first().x());
        upper = std::max(upper, it->points.last().x());
    }
    d->dataXRange.lower = lower;
    d->dataXRange.upper = upper;
    // Chosen so that scale times span equals the length of the data: 60000 over a span of 20000
    // gives scale 3. A span of 0 is kept out of the division.
    d->xScale = d->xSpan > 0 ? d->dataXRange.length() / double(d->xSpan) : 0.0;
    adjustAxis();
}

// Turns a position in chart coordinates into axis values by its share of the plot area. With a
// plot from 100 that is 400 wide and a window of 0 to 20000, x 200 becomes 5000. Pixels count
// downwards, so y is taken off the upper edge.
QPointF MultiLineChartView::mapToValue(const QPointF &p) const
{
    const QRectF plot = chart()->plotArea();
    const double x = d->viewXRange.lower + d->viewXRange.length() * (p.x() - plot.left()) / plot.width();
    const double y = d->viewYRange.upper - (p.y() - plot.top()) / plot.height() * d->viewYRange.length();
    return QPointF(x, y);
}

void MultiLineChartView::clearCrossLines()
{
    d->horizontalLine->clear();
    d->verticalLine->clear();
}

// Draws each line with two points across the whole window, through the given value. Without a
// valid window the old lines are cleared and none are drawn.
void MultiLineChartView::setCrossLines(const QPointF &v)
{
    clearCrossLines();
    if (!d->viewXRange.isValid() || !d->viewYRange.isValid())
        return;
    d->horizontalLine->append(d->viewXRange.lower, v.y());
    d->horizontalLine->append(d->viewXRange.upper, v.y());
    d->verticalLine->append(v.x(), d->viewYRange.lower);
    d->verticalLine->append(v.x(), d->viewYRange.upper);
}

void MultiLineChartView::updateCrossLines()
{
    if (d->mousePoint != QPointF(-1, -1))
        setCrossLines(mapToValue(d->mousePoint));
    else
        clearCrossLines();
}

// Value of a series at x on the straight line between its neighbouring points, which must be in
// ascending order of x. Outside the points it returns the nearer end's y with ok false, and 0 with
// ok false for a null or empty series.
double MultiLineChartView::interpolate(const QXYSeries *series, double x, bool *ok)
{
    auto fail = [ok](double value) {
        if (ok)
            *ok = false;
        return value;
    };
    if (!series || series->count() == 0)
        return fail(0);
    const QVector<QPointF> points = series->pointsVector();
    const int n = points.size();
    if (x < points.first().x())
        return fail(points.first().y());
    if (x > points.last().x())
        return fail(points.last().y());
    int lo = 0;
    int hi = n - 1;
    // Ends at one of the two points around x, not always the same one. For points at 0, 10, 20, 30
    // and x 12, lo goes to 2, then hi to 1, and lo stays at 2.
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (points.at(mid).x() > x)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    const int i = std::clamp(lo, 0, n - 1);
    if (ok)
        *ok = true;
    int a = 0;
    int b = 0;
    // Settles which side of point i holds x. In that example 12 is not above 20, so the pair is 1
    // and 2; with y 5 and 7 the result is 5 + 2 * 2 / 10 = 5.4.
    if (x > points.at(i).x()) {
        a = i;
        b = std::min(i + 1, n - 1);
    } else {
        if (i == 0)
            return points.first().y();
        a = i - 1;
        b = i;
    }
    const QPointF p0 = points.at(a);
    const QPointF p1 = points.at(b);
    // Two points at one x would divide by zero, so their mean is returned.
    if (p0.x() == p1.x())
        return (p0.y() + p1.y()) / 2;
    return p0.y() + (p1.y() - p0.y()) * (x - p0.x()) / (p1.x() - p0.x());
}

// Text for a position in the plot: its x, then a line for each visible named series with its
// interpolated value. A series whose points do not reach that x is left out, not shown with its
// end value.
QString MultiLineChartView::toolTipText(const QPointF &position)
{
    const QRectF plot = chart()->plotArea();
    const double x = d->viewXRange.lower + d->viewXRange.length() * (position.x() - plot.left()) / plot.width();
    QString text;
    if (d->axisxType == QAbstractAxis::AxisTypeDateTime)
        text = tr("时间: ") + QDateTime::fromMSecsSinceEpoch(qint64(x)).toString(QStringLiteral("HH:mm:ss.zzz"));
    else
        text = QStringLiteral("X: ") + QString::number(x, 'g', 6);
    for (auto it = d->seriesMap.constBegin(); it != d->seriesMap.constEnd(); ++it) {
        QXYSeries *series = it.value();
        if (!series) {
            qWarning() << "MutiLineChartView::mousePressEvent: The series is not a QXYSeries" << it.key();
            continue;
        }
        if (series->count() == 0 || !series->isVisible())
            continue;
        bool ok = false;
        const double y = interpolate(series, x, &ok);
        if (ok)
            text += QStringLiteral("\r\n") + it.key() + QStringLiteral(": ") + QString::number(y, 'g', 6);
    }
    return text;
}

void MultiLineChartView::mousePressEvent(QMouseEvent *event)
{
    initAxes();
    // From the widget through the scene into chart coordinates, the system in which plotArea() is
    // given.
    const QPointF pos = chart()->mapFromScene(mapToScene(event->pos())).toPoint();
    if (chart()->plotArea().contains(pos) && event->button() == Qt::LeftButton) {
        d->dragging = true;
        setCursor(Qt::ClosedHandCursor);
        d->pressPoint = pos;
        QToolTip::showText(event->globalPos(), toolTipText(pos));
        event->accept();
        return;
    }
    d->dragging = false;
    QChartView::mousePressEvent(event);
}

void MultiLineChartView::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = chart()->mapFromScene(mapToScene(event->pos())).toPoint();
    const QRectF plot = chart()->plotArea();
    if (plot.contains(pos)) {
        d->mousePoint = pos;
    } else {
        // Outside the plot the cross lines vanish, but a drag already begun goes on below.
        d->mousePoint = QPointF(-1, -1);
        QChartView::mouseMoveEvent(event);
    }
    if (!d->dragging) {
        setCursor(Qt::ArrowCursor);
        updateCrossLines();
    } else {
        setCursor(Qt::ClosedHandCursor);
        // Converts the pixels moved into axis units and shifts the window against the hand, so the
        // data follow it. With a plot 400 wide and a window of 20000, 40 pixels to the right lower
        // the offset by 2000. The y sign is reversed because pixels count downwards.
        d->xOffset -= d->viewXRange.length() * (pos.x() - d->pressPoint.x()) / plot.width();
        d->yOffset += d->viewYRange.length() * (pos.y() - d->pressPoint.y()) / plot.height();
        // The next move is measured from here; keeping the first press point would add the same
        // distance again.
        d->pressPoint = pos;
        adjustAxis();
    }
    // An empty text hides the tooltip that the press has shown.
    QToolTip::showText(QPoint(), QString());
    event->accept();
}

void MultiLineChartView::mouseReleaseEvent(QMouseEvent *event)
{
    d->dragging = false;
    const QPointF pos = chart()->mapFromScene(mapToScene(event->pos())).toPoint();
    if (chart()->plotArea().contains(pos))
        setCursor(Qt::ArrowCursor);
    QChartView::mouseReleaseEvent(event);
}

// A middle double click shows the whole x extent; other buttons keep the default handling.
void MultiLineChartView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        overViewAll();
        return;
    }
    QGraphicsView::mouseDoubleClickEvent(event);
}

void MultiLineChartView::wheelEvent(QWheelEvent *event)
{
    const QPointF pos = chart()->mapFromScene(mapToScene(event->position().toPoint()));
    const QRectF plot = chart()->plotArea();
    if (!plot.contains(pos)) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    const double k = event->angleDelta().y() > 0 ? 0.91 : 1.1;
    const double c = 1 - k;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Compared for equality: Ctrl alone zooms y and Shift alone zooms x, while no modifier or both
    // together zoom both axes.
    const bool yOnly = modifiers == Qt::ControlModifier;
    const bool xOnly = modifiers == Qt::ShiftModifier;
    if (!yOnly) {
        d->xScale *= k;
        // Keeps the value under the mouse in place. A quarter into a window of 20000, factor 0.91
        // adds 0.25 * 20000 * 0.09 = 450; the new width is 18200, and 450 + 4550 is again 5000
        // from the old lower edge.
        d->xOffset += d->viewXRange.length() * ((pos.x() - plot.left()) / plot.width()) * c;
    }
    if (!xOnly) {
        d->yScale *= k;
        // Measured from the bottom, where the window's lower value lies.
        d->yOffset += d->viewYRange.length() * ((plot.bottom() - pos.y()) / plot.height()) * c;
    }
    adjustAxis();
    event->accept();
}

// Toggles the clicked marker's series. It finds the marker through sender(), so it works only as a
// slot of the marker's signal.
void MultiLineChartView::handleMarkerClicked()
{
    auto *marker = qobject_cast<QLegendMarker *>(sender());
    if (!marker) {
        qWarning() << "MutiLineChartView::handleMarkerClicked: The sender is not a marker";
        return;
    }
    if (marker->type() == QLegendMarker::LegendMarkerTypeXY) {
        marker->series()->setVisible(!marker->series()->isVisible());
        marker->setVisible(true);
        // The legend hides the marker of a hidden series after this returns.
        QPointer<QLegendMarker> guarded(marker);
        QTimer::singleShot(0, this, [guarded] {
            if (guarded)
                guarded->setVisible(true);
        });
        // The marker of a hidden series stays in the legend at half opacity, so that it can be
        // clicked again to bring the line back.
        const qreal alpha = marker->series()->isVisible() ? 1.0 : 0.5;
        QBrush labelBrush = marker->labelBrush();
        QColor color = labelBrush.color();
        color.setAlphaF(alpha);
        labelBrush.setColor(color);
        marker->setLabelBrush(labelBrush);
        QBrush brush = marker->brush();
        color = brush.color();
        color.setAlphaF(alpha);
        brush.setColor(color);
        marker->setBrush(brush);
        QPen pen = marker->pen();
        color = pen.color();
        color.setAlphaF(alpha);
        pen.setColor(color);
        marker->setPen(pen);
    } else {
        qDebug() << "Unknown marker type";
    }
    // Only visible series count for the y range, so it has to be fitted again.
    adjustAxis();
}

void MultiLineChartView::saveAsPicture()
{
    const QString file = ChartOutput::pictureFile(this);
    // An empty file name ends this without a picture being taken.
    if (file.isEmpty())
        return;
    const QPixmap picture = grab();
    if (!picture.isNull())
        picture.save(file);
}

// Paints a picture of the view as it looks at this moment, current zoom and cross lines included.
void MultiLineChartView::paintCharts(QPrinter *printer)
{
    ChartOutput::paint(printer, grab());
}

void MultiLineChartView::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        paintCharts(&printer);
}

void MultiLineChartView::printPreView()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog preview(&printer, nullptr);
    preview.resize(1080, 720);
    // The preview asks for its pages through this signal whenever it needs them, and each request
    // takes a new picture of the view.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, &MultiLineChartView::paintCharts);
    preview.exec();
}

// Exports from the buffers and not from the chart, so samples still waiting for the timer are
// included, and hidden series too. The series follow the hash's order, not that of their names.
void MultiLineChartView::exportSeries()
{
    QList<QPair<QString, QList<QPointF>>> series;
    for (auto it = d->seriesPoints.constBegin(); it != d->seriesPoints.constEnd(); ++it)
        series.append({it.key()->name(), it->points});
    ChartOutput::exportTable(this, ChartOutput::table(series, d->axisxType == QAbstractAxis::AxisTypeDateTime));
}

// A copy of the samples, including those not yet drawn; empty for a series without a buffer.
// value() does not add an entry for an unknown key.
QList<QPointF> MultiLineChartView::bufferedPoints(QXYSeries *series) const
{
    return d->seriesPoints.value(series).points;
}

ValueRange MultiLineChartView::dataXRange() const
{
    return d->dataXRange;
}

ValueRange MultiLineChartView::viewXRange() const
{
    return d->viewXRange;
}

ValueRange MultiLineChartView::viewYRange() const
{
    return d->viewYRange;
}

double MultiLineChartView::xScale() const
{
    return d->xScale;
}

double MultiLineChartView::yScale() const
{
    return d->yScale;
}

double MultiLineChartView::xOffset() const
{
    return d->xOffset;
}

double MultiLineChartView::yOffset() const
{
    return d->yOffset;
}

bool MultiLineChartView::isRefreshPending() const
{
    return d->refreshTimer->isActive();
}

QLineSeries *MultiLineChartView::horizontalLine() const
{
    return d->horizontalLine;
}

QLineSeries *MultiLineChartView::verticalLine() const
{
    return d->verticalLine;
}
