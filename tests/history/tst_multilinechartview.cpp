/*
 * Drives MultiLineChartView with QtTest and checks what it reports: axis ranges, offsets, scales,
 * buffered points, signals, exported files and painted pages. Appended points go to the front of a
 * buffer and reach the QLineSeries with a later redraw, so tests that read axis ranges or drawn
 * points call refreshGraph or wait for that redraw. Mouse and wheel tests use a shown chart, wait
 * until it is exposed, and then turn fractions of the plot into viewport pixels. Dialog tests
 * queue their answer before the call that opens the modal dialog, because that call returns after
 * the dialog closes. The file tests share one temporary directory, and exportSeries also keeps its
 * last path in the settings singleton.
 */
#include "history/multilinechartview.h"

#include "core/ostrelconfiguremanager.h"

#include "tests/support/fixture.h"
#include "tests/support/guitest.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QRegularExpression>
#include <QGraphicsTextItem>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>

// A static object, so it is constructed before main creates the QApplication and lives until the
// program ends.
static const TestSupport::Fixture fixture;

using namespace QtCharts;

// interpolate_data uses this list as a column type, and QTest stores column values through the
// meta-type system.
Q_DECLARE_METATYPE(QList<QPointF>)

namespace {

// A shown value-axis chart of 800 x 600.
struct Chart
{
    // The value axis lets tests give x as plain numbers such as 0 to 100 instead of milliseconds
    // since the epoch.
    Chart()
        : view(nullptr, QAbstractAxis::AxisTypeValue)
    {
        view.resize(800, 600);
        // Showing starts the layout that settles the plot area. The window may not be exposed yet
        // when the constructor returns, so a test waits for that before it calls plotPoint.
        view.show();
    }
    // Turns fractions of the plot area into a viewport pixel for mouse and wheel events. (0, 0) is
    // the top left corner and (1, 1) the bottom right one, so fy grows downwards, against the
    // value axis. The plot area is read anew at each call, since titles and labels can change it.
    QPoint plotPoint(double fx, double fy) const
    {
        const QRectF plot = view.chart()->plotArea();
        // plotArea is in the chart's own coordinates, so the point goes from chart to scene and
        // then from scene to view. Skipping a step would be wrong as soon as the chart or the
        // scene is shifted.
        const QPointF scene = view.chart()->mapToScene(QPointF(plot.left() + fx * plot.width(), plot.top() + fy * plot.height()));
        return view.mapFromScene(scene);
    }
    MultiLineChartView view;
};

// Answers a file dialog with a file name.
TestSupport::ModalAnswerer::Act chooseFile(const QString &path)
{
    // The path is captured by value: callers pass temporaries such as folder + "/x/y.csv", and the
    // answer runs later, when the dialog is open.
    return [path](QWidget *widget) { TestSupport::acceptFileDialog(widget, path); };
}

using TestSupport::isFileDialog;

} // namespace

// QtTest runs the private slots in the order they are declared, with initTestCase first. A slot
// ending in _data is not a test of its own but fills the table for the slot of the same name,
// which then runs once per row.
class tst_MultiLineChartView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void construction();
    void axisMargins_data();
    void axisMargins();
    void timeLabelsWhole_data();
    void timeLabelsWhole();
    void interpolate_data();
    void interpolate();
    void pointLimitAndOrder();
    void redrawAtMostEvery100ms();
    void autoScroll();
    void appendFamily();
    void seriesManagement();
    void wheelZoom_data();
    void wheelZoom();
    void doubleClickOverview();
    void pressShowsValuesAndDragPans();
    void crossLinesFollowTheMouse();
    void legendToggles();
    void exportSeries();
    void saveAsPicture();
    void printing();

private:
    // Shared by the export, picture and print tests, which use different names inside it. The
    // directory is removed together with the test object.
    QTemporaryDir m_dir;
};

void tst_MultiLineChartView::initTestCase()
{
    // A failure in initTestCase skips the remaining tests, so none of them writes files without a
    // usable directory.
    QVERIFY(m_dir.isValid());
    // Set here so that the user name is in place before exportSeries and its test use the
    // settings.
    OstrelConfigureManager::instance()->setUserName(QStringLiteral("chart-tester"));
}

void tst_MultiLineChartView::timeLabelsWhole_data()
{
    QTest::addColumn<QSize>("size");
    // The graph page of the history window at its first size, and wider.
    QTest::newRow("history window") << QSize(500, 400);
    QTest::newRow("wide") << QSize(900, 500);
}

void tst_MultiLineChartView::timeLabelsWhole()
{
    // Every time label of the axis shows its whole date and time, none cut
    // short with "...".
    QFETCH(QSize, size);
    MultiLineChartView view;
    view.resize(size);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QRegularExpression time(QStringLiteral("^\\d\\d/\\d\\d-"));
    QStringList labels;
    // The labels are laid out through the event loop, so the scene is polled. The list is cleared
    // on each try, otherwise labels from an earlier pass would add up and spoil the count of 5.
    QTRY_VERIFY([&] {
        labels.clear();
        for (QGraphicsItem *item : view.scene()->items()) {
            if (auto *text = dynamic_cast<QGraphicsTextItem *>(item)) {
                // This pattern looks at the date prefix alone, so a label cut to "01/02-..." is
                // still collected and then fails the full pattern below. Matching the full form
                // here would just end in a timeout that doesn't show the bad text. Axis titles
                // don't match and drop out.
                if (text->isVisible() && time.match(text->toPlainText()).hasMatch())
                    labels << text->toPlainText();
            }
        }
        // The date-time axis has 5 ticks, as construction checks, and so 5 labels.
        return labels.size() == 5;
    }());
    const QRegularExpression whole(QStringLiteral("^\\d\\d/\\d\\d-\\d\\d:\\d\\d:\\d\\d$"));
    for (const QString &label : labels)
        QVERIFY2(whole.match(label).hasMatch(), qPrintable(label));
}

void tst_MultiLineChartView::construction()
{
    MultiLineChartView view;
    // No axis type is passed here, so this pins date-time as the default.
    QCOMPARE(view.axisxType(), QAbstractAxis::AxisTypeDateTime);
    QVERIFY(view.renderHints() & QPainter::Antialiasing);
    QCOMPARE(view.contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(view.chart()->animationOptions(), QChart::NoAnimation);
    QStringList texts;
    for (QAction *action : view.actions())
        texts << action->text();
    // The order matters as well as the texts, because the two shortcut checks below pick the
    // actions by position.
    QCOMPARE(texts, (QStringList{"保存为图片", "打印", "打印浏览", "导出数据"}));
    QCOMPARE(view.actions().at(0)->shortcut(), QKeySequence(QKeySequence::Save));
    QCOMPARE(view.actions().at(1)->shortcut(), QKeySequence(QKeySequence::Print));
    // The cross lines stand first in the chart's series.
    QCOMPARE(view.chart()->series().size(), 2);
    QCOMPARE(view.chart()->series().at(0), view.horizontalLine());
    QCOMPARE(view.chart()->series().at(1), view.verticalLine());
    auto *x = qobject_cast<QDateTimeAxis *>(view.axisX());
    QVERIFY(x);
    QCOMPARE(x->format(), QStringLiteral("MM/dd-HH:mm:ss"));
    QCOMPARE(x->tickCount(), 5);
    QCOMPARE(x->titleText(), QStringLiteral("时间"));
    QCOMPARE(view.axisY()->titleText(), QStringLiteral("值"));
    MultiLineChartView values(nullptr, QAbstractAxis::AxisTypeValue);
    QCOMPARE(values.axisX()->titleText(), QStringLiteral("X"));
    QVERIFY(qobject_cast<QValueAxis *>(values.axisX()));
}

void tst_MultiLineChartView::axisMargins_data()
{
    // The rows show a margin of 1.5 on both sides for an extent of 0 or 10 and of 12 for an extent
    // of 100. Constant data thus still gets an axis of non-zero height: 5 gives 3.5 to 6.5.
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::newRow("constant 5") << QList<double>{5, 5} << 3.5 << 6.5;
    QTest::newRow("0 to 10") << QList<double>{0, 10} << -1.5 << 11.5;
    QTest::newRow("0 to 100") << QList<double>{0, 100} << -12.0 << 112.0;
    QTest::newRow("negative") << QList<double>{-20, -10} << -21.5 << -8.5;
}

void tst_MultiLineChartView::axisMargins()
{
    QFETCH(QList<double>, values);
    QFETCH(double, lower);
    QFETCH(double, upper);
    MultiLineChartView view(nullptr, QAbstractAxis::AxisTypeValue);
    QLineSeries *series = view.addSeries("s");
    // x counts down, because a new point goes to the front of the buffer: the values {0, 10} get x
    // = 2 and 1 and so stand in ascending x.
    for (int i = 0; i < values.size(); ++i)
        view.appendDataHelper(series, double(values.size() - i), values.at(i));
    // The value axis is checked right after an explicit refresh instead of waiting for the delayed
    // redraw.
    view.refreshGraph();
    QCOMPARE(view.axisY()->min(), lower);
    QCOMPARE(view.axisY()->max(), upper);
}

void tst_MultiLineChartView::interpolate_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<bool>("ok");
    // The slope differs between the two pairs, so using the wrong pair shows. For x = 15 the pair
    // (10, 10), (20, 40) gives 10 + 0.5 * 30 = 25.
    const QList<QPointF> line{{0, 0}, {10, 10}, {20, 40}};
    QTest::newRow("between") << line << 5.0 << 5.0 << true;
    QTest::newRow("second pair") << line << 15.0 << 25.0 << true;
    QTest::newRow("on the first") << line << 0.0 << 0.0 << true;
    QTest::newRow("on a middle point") << line << 10.0 << 10.0 << true;
    QTest::newRow("on the last") << line << 20.0 << 40.0 << true;
    // Outside the points ok is false, but the returned value differs by side: 0 before the first
    // point, and the y of the last point, 40, after it.
    QTest::newRow("before") << line << -1.0 << 0.0 << false;
    QTest::newRow("after") << line << 25.0 << 40.0 << false;
    // With two points at the same x the slope would divide by zero. The expected result is the
    // mean of both values, (2 + 4) / 2 = 3.
    QTest::newRow("equal x") << QList<QPointF>{{0, 0}, {5, 2}, {5, 4}} << 5.0 << 3.0 << true;
    QTest::newRow("empty") << QList<QPointF>{} << 1.0 << 0.0 << false;
    QTest::newRow("one point") << QList<QPointF>{{3, 7}} << 3.0 << 7.0 << true;
}

void tst_MultiLineChartView::interpolate()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(bool, ok);
    QLineSeries series;
    series.append(points);
    // Starts with the opposite of the expected flag, so the test fails if interpolate returns
    // without writing it.
    bool got = !ok;
    QCOMPARE(MultiLineChartView::interpolate(&series, x, &got), y);
    QCOMPARE(got, ok);
    // A null series gives 0 and clears the flag, whatever it held before from the row's own call.
    QCOMPARE(MultiLineChartView::interpolate(nullptr, x, &got), 0.0);
    QVERIFY(!got);
}

void tst_MultiLineChartView::pointLimitAndOrder()
{
    MultiLineChartView view(nullptr, QAbstractAxis::AxisTypeValue);
    QLineSeries *series = view.addSeries("s");
    // Points arrive with descending x and stand ascending.
    for (int i = 10010; i >= 0; --i)
        view.appendDataHelper(series, double(i), double(i % 7));
    // Reads the buffer and not the series, since the drawn points have not been refreshed yet.
    const QList<QPointF> points = view.bufferedPoints(series);
    // The loop sends 10011 points, x = 10010 down to 0, and 10001 stay. The newest, x = 0, is
    // still stored at the front, so room is made by dropping a point that was already there.
    QCOMPARE(points.size(), 10001);
    QCOMPARE(points.first().x(), 0.0);
    QCOMPARE(points.last().x(), 10010.0); // the front point goes, the oldest stay
    view.refreshGraph();
    // The refresh hands the whole buffer to the series in the same order.
    QCOMPARE(series->count(), 10001);
    QCOMPARE(series->at(0).x(), 0.0);
    // ignoreMessage must come before the call that logs. It also makes the test fail if the
    // warning never appears, so it checks the null guard as well as silencing it.
    QTest::ignoreMessage(QtWarningMsg, "MutiLineChartView::appendDataHelper: series is nullptr");
    view.appendDataHelper(nullptr, 1, 1);
}

void tst_MultiLineChartView::redrawAtMostEvery100ms()
{
    MultiLineChartView view(nullptr, QAbstractAxis::AxisTypeValue);
    QLineSeries *series = view.addSeries("s");
    // Counts redraws: replacing the points of a series in one go emits pointsReplaced once,
    // however many points it carries.
    QSignalSpy replaced(series, &QXYSeries::pointsReplaced);
    for (int i = 0; i < 1000; ++i)
        view.appendDataHelper(series, double(-i), 1.0);
    // The append loop never returns to the event loop, so no delayed redraw can run inside it. A
    // refresh is pending while the series is still empty.
    QVERIFY(view.isRefreshPending());
    QCOMPARE(series->count(), 0);
    QTRY_COMPARE(replaced.count(), 1);
    QCOMPARE(series->count(), 1000);
    QVERIFY(!view.isRefreshPending());
    // Longer than the 100 ms interval, so a second redraw without new data would show up in the
    // count.
    QTest::qWait(150);
    QCOMPARE(replaced.count(), 1);
}

void tst_MultiLineChartView::autoScroll()
{
    MultiLineChartView view(nullptr, QAbstractAxis::AxisTypeValue);
    // The window starts as 0 to 10, which puts the last point of the loop exactly on its right
    // edge.
    view.setXSpan(10);
    QLineSeries *series = view.addSeries("s");
    for (int x = 0; x <= 10; ++x)
        view.appendDataHelper(series, double(x), 1);
    // The extent reached 10 with the last point: the window moved by 1.
    QCOMPARE(view.xOffset(), 1.0);
    view.appendDataHelper(series, 12, 1);
    // The offset follows the newest x as x - span + 1: 10 - 10 + 1 = 1 before, and 12 - 10 + 1 = 3
    // now. One unit stays free to the right of the newest point.
    QCOMPARE(view.xOffset(), 3.0);
    view.adjustAxis();
    QCOMPARE(view.viewXRange().lower, 3.0);
    QCOMPARE(view.viewXRange().upper, 13.0);
    view.setAutoScroll(false);
    QVERIFY(!view.isAutoScroll());
    view.appendDataHelper(series, 20, 1);
    // With scrolling off, x = 20 lies beyond the window of 3 to 13 and the offset still stays at
    // 3.
    QCOMPARE(view.xOffset(), 3.0);
}

void tst_MultiLineChartView::appendFamily()
{
    MultiLineChartView view(nullptr, QAbstractAxis::AxisTypeValue);
    QLineSeries *a = view.addSeries("a");
    QLineSeries *b = view.addSeries("b");
    // The second argument is the index in the chart's series where the values start. The cross
    // lines take 0 and 1, so 2 is a and 3 is b. Without a given x the first points get x = 0.
    QVERIFY(view.appendData(QList<double>{1, 2}, 2));
    QCOMPARE(view.bufferedPoints(a), (QList<QPointF>{{0, 1}}));
    QCOMPARE(view.bufferedPoints(b), (QList<QPointF>{{0, 2}}));
    QVERIFY(view.appendData(QList<double>{3}, 2));
    // The new point has the next automatic x, 1, and stands first, ahead of the older one at 0.
    QCOMPARE(view.bufferedPoints(a).first(), QPointF(1, 3));
    // A negative start index and an empty list are refused without a warning.
    QVERIFY(!view.appendData(QList<double>{1}, -1));
    QVERIFY(!view.appendData(QList<double>{}, 2));
    QTest::ignoreMessage(QtWarningMsg, "MutiLineChartView::appendData: The serials number is less than data size");
    // Three values from index 2 would need series 2, 3 and 4, but the last one is 3.
    QVERIFY(!view.appendData(QList<double>{1, 2, 3}, 2));
    QVERIFY(view.appendData(QList<QPointF>{{7, 8}}, 3));
    QCOMPARE(view.bufferedPoints(b).first(), QPointF(7, 8));
    QVERIFY(view.appendData(QHash<QString, double>{{"a", 5}}));
    QTest::ignoreMessage(QtWarningMsg, "MutiLineChartView::appendData: Unexpected series \"zz\"");
    QVERIFY(!view.appendData(QHash<QString, double>{{"zz", 5}}));
    // An empty list for a known series counts as success, unlike the empty list given to
    // appendData above.
    QVERIFY(view.appendSeriesData(QList<double>{}, "a"));
    QVERIFY(view.appendSeriesData(QList<QPointF>{{9, 9}}, "a"));
    QTest::ignoreMessage(QtWarningMsg, "MultiLineChartView::appendSeriesData: can't find series \"q\"");
    QVERIFY(!view.appendSeriesData(QList<double>{1}, "q"));
    // On a date-time axis the automatic x is now.
    MultiLineChartView times;
    QLineSeries *t = times.addSeries("t");
    // Taken before the append, so it is a lower bound for the time stamp the view picks itself.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    times.appendDataHelper(t, 1.0);
    QVERIFY(times.bufferedPoints(t).first().x() >= double(before));
}

void tst_MultiLineChartView::seriesManagement()
{
    MultiLineChartView view(nullptr, QAbstractAxis::AxisTypeValue);
    QSignalSpy added(&view, &MultiLineChartView::seriesAdded);
    QSignalSpy removed(&view, &MultiLineChartView::seriesRemoved);
    view.setSeriesCount(3);
    QCOMPARE(view.seriesNames(), (QStringList{"Line0", "Line1", "Line2"}));
    QCOMPARE(added.count(), 3);
    // The index counts the two cross lines, so Line0 is 2 and Line1 is 3. An unknown name gives
    // -1.
    QCOMPARE(view.indexOfSeries("Line1"), 3);
    QCOMPARE(view.indexOfSeries("none"), -1);
    view.appendDataHelper(view.series("Line0"), 1, 1);
    view.removeSeries("Line1");
    QCOMPARE(removed.count(), 1);
    QCOMPARE(view.seriesCount(), 2);
    QVERIFY(!view.series("Line1"));
    // clearData drops the points and the data range but keeps the series themselves.
    view.clearData();
    QCOMPARE(view.seriesCount(), 2);
    QVERIFY(view.bufferedPoints(view.series("Line0")).isEmpty());
    QVERIFY(!view.dataXRange().isValid());
    QTest::ignoreMessage(QtWarningMsg, "MultiLineChartView::setAxisxType: can't change the axisx when the series is alredy added to chart");
    // Refused while data series exist: the call logs a warning and leaves the old type.
    view.setAxisxType(QAbstractAxis::AxisTypeDateTime);
    QCOMPARE(view.axisxType(), QAbstractAxis::AxisTypeValue);
    view.setSeriesCount(0);
    QCOMPARE(view.seriesCount(), 0);
    // The cross lines are not part of seriesCount and stay in the chart when the count goes to 0.
    QCOMPARE(view.chart()->series().size(), 2);
    // Without data series the change is accepted. The axis object is replaced by one of the new
    // class, so a pointer from an earlier axisX call must not be kept across it.
    view.setAxisxType(QAbstractAxis::AxisTypeDateTime);
    QCOMPARE(view.axisxType(), QAbstractAxis::AxisTypeDateTime);
    QVERIFY(qobject_cast<QDateTimeAxis *>(view.axisX()));
    QCOMPARE(view.chart()->series().size(), 2);
}

void tst_MultiLineChartView::wheelZoom_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("delta");
    QTest::addColumn<double>("xScale");
    QTest::addColumn<double>("yScale");
    // One notch up multiplies the scale by 0.91 and one down by 1.1; a smaller scale shows a
    // shorter range. Ctrl alone keeps x and zooms y, Shift alone keeps y and zooms x, and both
    // together act like no modifier.
    QTest::newRow("none, up") << int(Qt::NoModifier) << 120 << 0.91 << 0.91;
    QTest::newRow("ctrl") << int(Qt::ControlModifier) << 120 << 1.0 << 0.91;
    QTest::newRow("shift") << int(Qt::ShiftModifier) << 120 << 0.91 << 1.0;
    QTest::newRow("ctrl and shift") << int(Qt::ControlModifier | Qt::ShiftModifier) << 120 << 0.91 << 0.91;
    QTest::newRow("down") << int(Qt::NoModifier) << -120 << 1.1 << 1.1;
}

void tst_MultiLineChartView::wheelZoom()
{
    QFETCH(int, modifiers);
    QFETCH(int, delta);
    QFETCH(double, xScale);
    QFETCH(double, yScale);
    Chart c;
    QVERIFY(QTest::qWaitForWindowExposed(&c.view));
    QLineSeries *s = c.view.addSeries("s");
    for (int x = 100; x >= 0; --x)
        c.view.appendDataHelper(s, x, x % 10);
    // Fits x to the data, so the x scale is no longer 1 here. That is why x is compared with
    // xBefore times the factor, while y is compared with the factor itself.
    c.view.overViewAll();
    const double xBefore = c.view.xScale();
    const QPoint inside = c.plotPoint(0.5, 0.5);
    QWheelEvent event(inside, c.view.mapToGlobal(inside), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::KeyboardModifiers(modifiers), Qt::NoScrollPhase, false);
    // The event goes to the viewport, because a QGraphicsView takes its mouse and wheel input
    // there and not on the outer widget.
    QApplication::sendEvent(c.view.viewport(), &event);
    QVERIFY(qAbs(c.view.xScale() - xBefore * xScale) < 1e-9);
    QVERIFY(qAbs(c.view.yScale() - yScale) < 1e-9);
    // Outside the plot nothing zooms.
    const double x = c.view.xScale();
    const QPoint outside(2, 2);
    QWheelEvent away(outside, c.view.mapToGlobal(outside), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(c.view.viewport(), &away);
    QCOMPARE(c.view.xScale(), x);
}

void tst_MultiLineChartView::doubleClickOverview()
{
    Chart c;
    QVERIFY(QTest::qWaitForWindowExposed(&c.view));
    QLineSeries *s = c.view.addSeries("s");
    // The first point at 50000 is far beyond the initial window, so auto scroll moves the offset
    // away from 0. The middle double click then has something to reset.
    for (int x = 50000; x >= 10000; x -= 1000)
        c.view.appendDataHelper(s, x, 1);
    const QPoint inside = c.plotPoint(0.5, 0.5);
    QTest::mouseDClick(c.view.viewport(), Qt::LeftButton, Qt::NoModifier, inside);
    // A left double click leaves the offset alone; the overview belongs to the middle button.
    QVERIFY(c.view.xOffset() != 0.0);
    QTest::mouseDClick(c.view.viewport(), Qt::MiddleButton, Qt::NoModifier, inside);
    QCOMPARE(c.view.xOffset(), 0.0);
    QCOMPARE(c.view.xScale(), 2.0); // 40000 of the 20000 span
    // With offset 0 the window starts at the smallest x of the data, 10000, and not at x = 0.
    QCOMPARE(c.view.viewXRange().lower, 10000.0);
    QCOMPARE(c.view.viewXRange().upper, 50000.0);
}

void tst_MultiLineChartView::pressShowsValuesAndDragPans()
{
    Chart c;
    QVERIFY(QTest::qWaitForWindowExposed(&c.view));
    // The names run against the order of adding, so the tooltip check can tell the order by name
    // from the order in which the series were added.
    QLineSeries *a = c.view.addSeries("b-series");
    QLineSeries *b = c.view.addSeries("a-series");
    QLineSeries *late = c.view.addSeries("late");
    for (int x = 100; x >= 0; x -= 10) {
        c.view.appendDataHelper(a, x, x);
        c.view.appendDataHelper(b, x, 2 * x);
    }
    c.view.appendDataHelper(late, 1000, 1);
    c.view.overViewAll();
    c.view.refreshGraph();
    // The middle of the plot is x = 500 on the overview (0..1000): no pair
    // surrounds it for a and b, and late starts after it.
    c.view.setXSpan(100);
    c.view.removeSeries("late");
    c.view.overViewAll();
    // toolTipText takes a point in the chart's coordinates, so the plot area is used directly,
    // without plotPoint.
    const QRectF plot = c.view.chart()->plotArea();
    const QString text = c.view.toolTipText(QPointF(plot.left() + 0.25 * plot.width(), plot.center().y()));
    // A quarter of 0 to 100 is x = 25, where no point stands. The values come from the neighbours
    // at 20 and 30: 25 for y = x and 50 for y = 2x.
    QCOMPARE(text, QStringLiteral("X: 25\r\na-series: 50\r\nb-series: 25"));
    // A left press starts a drag; moving right moves the window left.
    QTest::mousePress(c.view.viewport(), Qt::LeftButton, Qt::NoModifier, c.plotPoint(0.5, 0.5));
    QCOMPARE(c.view.cursor().shape(), Qt::ClosedHandCursor);
    const double lower = c.view.viewXRange().lower;
    // Built by hand so that the left button is reported as held during the move.
    QMouseEvent move(QEvent::MouseMove, c.plotPoint(0.75, 0.5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(c.view.viewport(), &move);
    // Moving a quarter of the plot to the right shifts a window of 100 by about 25 to the left.
    // The limit of 20 leaves room for rounding to pixels.
    QVERIFY(c.view.viewXRange().lower < lower - 20);
    // A drag goes on outside the plot.
    const double afterMove = c.view.viewXRange().lower;
    // Two pixels from the right edge of the view is right of the plot and further than the last
    // move, so the window must go on moving left.
    QMouseEvent away(QEvent::MouseMove, QPoint(c.view.width() - 2, c.view.height() / 2), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(c.view.viewport(), &away);
    QVERIFY(c.view.viewXRange().lower < afterMove);
    QTest::mouseRelease(c.view.viewport(), Qt::LeftButton, Qt::NoModifier, c.plotPoint(0.5, 0.5));
    QCOMPARE(c.view.cursor().shape(), Qt::ArrowCursor);
    // Hidden series are not listed.
    a->setVisible(false);
    const QString hidden = c.view.toolTipText(plot.center());
    // The variable a holds the series named "b-series", so that is the name that must be gone.
    QVERIFY(!hidden.contains("b-series"));
}

void tst_MultiLineChartView::crossLinesFollowTheMouse()
{
    Chart c;
    QVERIFY(QTest::qWaitForWindowExposed(&c.view));
    QLineSeries *s = c.view.addSeries("s");
    for (int x = 100; x >= 0; --x)
        c.view.appendDataHelper(s, x, x);
    c.view.overViewAll();
    // No button is held, so this is a plain hover and not a drag.
    QMouseEvent move(QEvent::MouseMove, c.plotPoint(0.5, 0.5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(c.view.viewport(), &move);
    QCOMPARE(c.view.horizontalLine()->count(), 2);
    QCOMPARE(c.view.verticalLine()->count(), 2);
    // The pixel in the middle maps back to x = 50 on the range 0 to 100. The tolerance covers the
    // rounding of plotPoint to whole pixels.
    QVERIFY(qAbs(c.view.verticalLine()->at(0).x() - 50) < 1.0);
    QMouseEvent out(QEvent::MouseMove, QPoint(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(c.view.viewport(), &out);
    // Leaving the plot empties the line instead of hiding the series.
    QCOMPARE(c.view.horizontalLine()->count(), 0);
}

void tst_MultiLineChartView::legendToggles()
{
    MultiLineChartView view(nullptr, QAbstractAxis::AxisTypeValue);
    QLineSeries *a = view.addSeries("a");
    QLineSeries *b = view.addSeries("b");
    for (int x = 10; x >= 0; --x) {
        view.appendDataHelper(a, x, 0);
        view.appendDataHelper(b, x, 100);
    }
    view.refreshGraph();
    QCOMPARE(view.axisY()->max(), 112.0);
    QLegendMarker *markerB = view.chart()->legend()->markers(b).first();
    // The signal must come from the marker itself, because handleMarkerClicked finds its marker
    // through sender(). The direct call at the end of this test has no sender and just logs.
    emit markerB->clicked();
    QVERIFY(!b->isVisible());
    // Qt Charts hides the marker of a hidden series, which would leave nothing to click to bring
    // it back. The view shows it again at half opacity, and the check waits for that.
    QTRY_VERIFY(markerB->isVisible());
    QVERIFY(qAbs(markerB->brush().color().alphaF() - 0.5) < 0.01);
    // Hidden series don't count for the value axis: with b gone, the constant 0 of a gives -1.5 to
    // 1.5.
    QCOMPARE(view.axisY()->min(), -1.5);
    QCOMPARE(view.axisY()->max(), 1.5);
    // All hidden: the axis keeps its range.
    QLegendMarker *markerA = view.chart()->legend()->markers(a).first();
    emit markerA->clicked();
    QCOMPARE(view.axisY()->max(), 1.5);
    emit markerB->clicked();
    QVERIFY(b->isVisible());
    QVERIFY(qAbs(markerB->brush().color().alphaF() - 1.0) < 0.01);
    // Now b is the one visible series, and its constant 100 starts the axis at 100 - 1.5.
    QCOMPARE(view.axisY()->min(), 98.5);
    // The cross lines have no visible marker.
    QVERIFY(!view.chart()->legend()->markers(view.horizontalLine()).first()->isVisible());
    QTest::ignoreMessage(QtWarningMsg, "MutiLineChartView::handleMarkerClicked: The sender is not a marker");
    view.handleMarkerClicked();
}

void tst_MultiLineChartView::exportSeries()
{
    MultiLineChartView view(nullptr, QAbstractAxis::AxisTypeValue);
    QLineSeries *a = view.addSeries("a");
    QLineSeries *b = view.addSeries("b");
    // The series share x = 1 and differ at 2 and 3. This makes a full row, a row without b and a
    // row without a.
    view.appendDataHelper(a, 2, 20);
    view.appendDataHelper(a, 1, 10);
    view.appendDataHelper(b, 3, 0.5);
    view.appendDataHelper(b, 1, 1.25);
    OstrelConfigureManager *settings = OstrelConfigureManager::instance();
    // Removes a path left by an earlier run, so the check after the cancelled dialog starts from
    // an empty setting.
    settings->removeKey(QStringLiteral("exportSeriesDataPath"), true);
    // Cancelled: nothing written, the setting unchanged.
    {
        TestSupport::ModalAnswerer answers;
        // Queued before exportSeries, which blocks in the dialog. wait() afterwards confirms that
        // the dialog came up and was answered.
        answers.expect([](QWidget *w) { static_cast<QDialog *>(w)->reject(); }, isFileDialog);
        view.exportSeries();
        QVERIFY(answers.wait());
    }
    QVERIFY(settings->getData(QStringLiteral("exportSeriesDataPath"), true, QString()).toString().isEmpty());
    const QString path = m_dir.filePath(QStringLiteral("series.csv"));
    {
        TestSupport::ModalAnswerer answers;
        answers.expect(chooseFile(path), isFileDialog);
        view.exportSeries();
        QVERIFY(answers.wait());
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The header has non-ASCII text, so the bytes must be decoded with the local 8-bit encoding
    // the file is checked in.
    const QString text = QString::fromLocal8Bit(file.readAll());
    const QStringList lines = text.split("\n", Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    // The column order follows the point table; find which came first.
    const bool aFirst = lines.at(0).startsWith("\"序号\",\"a\"");
    QVERIFY(aFirst || lines.at(0).startsWith("\"序号\",\"b\""));
    if (aFirst) {
        // Points are joined by x, one row per distinct x in ascending order. A missing value in
        // the middle becomes "", while one at the end is left out: with a first, x = 2 gives
        // "2","20" and x = 3 gives "3","","0.5".
        QCOMPARE(lines.at(1).trimmed(), QStringLiteral("\"1\",\"10\",\"1.25\""));
        QCOMPARE(lines.at(2).trimmed(), QStringLiteral("\"2\",\"20\""));
        QCOMPARE(lines.at(3).trimmed(), QStringLiteral("\"3\",\"\",\"0.5\""));
    } else {
        QCOMPARE(lines.at(1).trimmed(), QStringLiteral("\"1\",\"1.25\",\"10\""));
        QCOMPARE(lines.at(2).trimmed(), QStringLiteral("\"2\",\"\",\"20\""));
        QCOMPARE(lines.at(3).trimmed(), QStringLiteral("\"3\",\"0.5\""));
    }
    QCOMPARE(settings->getData(QStringLiteral("exportSeriesDataPath"), true, QString()).toString(), path);
    // The next export suggests the same file.
    {
        TestSupport::ModalAnswerer answers;
        QString suggested;
        answers.expect(
            [&suggested](QWidget *w) {
                auto *dialog = static_cast<QFileDialog *>(w);
                // Read before the dialog is rejected, while it still shows the suggested file.
                suggested = dialog->selectedFiles().value(0);
                dialog->reject();
            },
            isFileDialog);
        view.exportSeries();
        QVERIFY(answers.wait());
        QCOMPARE(suggested, path);
    }
    // A file that cannot be opened: logged, nothing else.
    const QString folder = m_dir.filePath(QStringLiteral("afolder"));
    QVERIFY(QDir().mkpath(folder));
    {
        TestSupport::ModalAnswerer answers;
        // The folder x does not exist, so the file cannot be created there.
        answers.expect(chooseFile(folder + "/x/y.csv"), isFileDialog);
        QTest::ignoreMessage(QtWarningMsg, qPrintable("MultiLineChartView::exportSeries: Failed open file " + folder + "/x/y.csv"));
        view.exportSeries();
        QVERIFY(answers.wait());
    }
    // The path is remembered after a successful export, so a failed one leaves the last good path.
    QCOMPARE(settings->getData(QStringLiteral("exportSeriesDataPath"), true, QString()).toString(), path);
}

void tst_MultiLineChartView::saveAsPicture()
{
    Chart c;
    QVERIFY(QTest::qWaitForWindowExposed(&c.view));
    const QString folder = m_dir.filePath(QStringLiteral("pictures"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/chart.png");
    {
        TestSupport::ModalAnswerer answers;
        answers.expect(chooseFile(path), isFileDialog);
        c.view.saveAsPicture();
        QVERIFY(answers.wait());
    }
    QImage image(path);
    QVERIFY(!image.isNull());
    // The picture covers the whole view, and grab() gives its size in device pixels, which also
    // holds on a scaled screen.
    QCOMPARE(image.size(), c.view.grab().size());
    TestSupport::ModalAnswerer answers;
    QString suggested;
    answers.expect(
        [&suggested](QWidget *w) {
            auto *dialog = static_cast<QFileDialog *>(w);
            suggested = dialog->selectedFiles().value(0);
            dialog->reject();
        },
        isFileDialog);
    c.view.saveAsPicture();
    QVERIFY(answers.wait());
    // The second dialog suggests a file in the folder used last. The name itself is left open, and
    // just the folder and the suffix are checked.
    QVERIFY2(suggested.startsWith(folder + "/") && suggested.endsWith(".png"), qPrintable(suggested));
}

void tst_MultiLineChartView::printing()
{
    Chart c;
    QVERIFY(QTest::qWaitForWindowExposed(&c.view));
    QLineSeries *s = c.view.addSeries("s");
    c.view.appendDataHelper(s, 1, 1);
    c.view.refreshGraph();
    const QString pdf = m_dir.filePath(QStringLiteral("chart.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageOrientation(QPageLayout::Landscape);
    c.view.paintCharts(&printer);
    // A null printer must be ignored; the call comes after the PDF was painted and must not
    // disturb it.
    c.view.paintCharts(nullptr);
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A PDF starts with these four bytes. The size check then rules out a file with little more
    // than a header.
    QVERIFY(file.read(4) == "%PDF");
    QVERIFY(file.size() > 1000);
    // The preview asks the view to paint and closes; the print dialog cancelled prints nothing.
    TestSupport::ModalAnswerer answers;
    answers.expect(
        [](QWidget *w) {
            // The preview opens at a fixed size, which is read before the dialog is closed.
            QCOMPARE(w->size(), QSize(1080, 720));
            static_cast<QDialog *>(w)->reject();
        },
        [](QWidget *w) { return qobject_cast<QPrintPreviewDialog *>(w) != nullptr; });
    c.view.printPreView();
    QVERIFY(answers.wait());
    // The same answerer is used again once its first answer is done. No filter is given here, so
    // the next modal widget is taken whatever its class.
    answers.expect([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
    c.view.print();
    QVERIFY(answers.wait());
}

// Creates the main function with a QApplication, which the widgets need. The moc include after it
// is required because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(tst_MultiLineChartView)
#include "tst_multilinechartview.moc"
