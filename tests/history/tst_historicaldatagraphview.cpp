/*
 * Feeds batches to a history model and checks the points, axes and signals of the graph view bound
 * to it with setModel. A batch given to append reaches the view within that same call, so buffered
 * points can be compared at once, while the chart series and the window need the event loop to
 * run. The tests share nothing but the static fixture. Where a test has variables, they are
 * declared before the model and the view and so outlive both.
 */
#include "history/historicaldatagraphview.h"
#include "history/historicaldatamodel.h"

#include "tests/history/historytest.h"
#include "tests/support/fixture.h"

#include <QSignalSpy>
#include <QTest>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>

static const TestSupport::Fixture fixture;

using namespace historytest;
using namespace QtCharts;

class tst_HistoricalDataGraphView : public QObject
{
    Q_OBJECT

private slots:
    void twoRowsTwoVariables();
    void seriesForEmptyColumns();
    void singleRowAndHidden();
    void resetAndSameModel();
    void withoutModel();
    void notNumbersSkipped();
};

void tst_HistoricalDataGraphView::twoRowsTwoVariables()
{
    Variables vars(2);
    HistoricalDataModel model;
    model.setVars(vars.pointers());
    HistoricalDataGraphView view;
    view.resize(600, 400);
    view.show();
    // The view must really be on screen here: a hidden view takes the points but does not emit
    // dataAppended, which is counted below.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setModel(&model);
    QSignalSpy appended(&view, &HistoricalDataGraphView::dataAppended);
    const int t1 = 1700000000;
    const int t2 = t1 + 600;
    QVERIFY(model.append(batch({{t1, {{1, "1.5"}, {2, "10"}}}, {t2, {{1, "2.5"}, {2, "20"}}}})));
    QCOMPARE(appended.count(), 1);
    QCOMPARE(view.seriesNames(), (QStringList{"c1", "c2"}));
    QXYSeries *c1 = view.series("c1");
    // Points lie in rising time, the reverse of the model's rows. The factor is 1000.0 because
    // 1700000000 * 1000 does not fit in an int.
    QCOMPARE(view.bufferedPoints(c1), (QList<QPointF>{{t1 * 1000.0, 1.5}, {t2 * 1000.0, 2.5}}));
    QCOMPARE(view.bufferedPoints(view.series("c2")), (QList<QPointF>{{t1 * 1000.0, 10}, {t2 * 1000.0, 20}}));
    auto *x = qobject_cast<QDateTimeAxis *>(view.axisX());
    QVERIFY(x);
    QCOMPARE(x->min().toMSecsSinceEpoch(), qint64(t1) * 1000);
    QCOMPARE(x->max().toMSecsSinceEpoch(), qint64(t2) * 1000);
    QCOMPARE(x->format(), QStringLiteral("MM/dd-HH:mm:ss"));
    // Values 1.5 to 20: margin 0.5 * ceil(0.24 * 18.5) = 2.5.
    QCOMPARE(view.axisY()->min(), -1.0);
    // The margin is added at both ends: 1.5 - 2.5 = -1 and 20 + 2.5 = 22.5.
    QCOMPARE(view.axisY()->max(), 22.5);
    QTRY_COMPARE(c1->count(), 2);
    // An older page is put in front.
    QVERIFY(model.append(batch({{t1 - 600, {{1, "0.5"}}}, {t1 - 1200, {{1, "0"}}}})));
    // The page holds t1 - 600 and t1 - 1200, so the earlier of the two must come first, ahead of
    // the points already buffered.
    QCOMPARE(view.bufferedPoints(c1).first(), QPointF((t1 - 1200) * 1000.0, 0));
    QCOMPARE(appended.count(), 2);
}

void tst_HistoricalDataGraphView::seriesForEmptyColumns()
{
    Variables vars(3);
    HistoricalDataModel model;
    model.setVars(vars.pointers());
    HistoricalDataGraphView view;
    view.setModel(&model);
    // Only the second column has values: the first gets an empty series, the third none.
    QVERIFY(model.append(batch({{100, {{2, "1"}}}, {200, {{2, "2"}}}})));
    QCOMPARE(view.seriesNames(), (QStringList{"c1", "c2"}));
    QVERIFY(view.bufferedPoints(view.series("c1")).isEmpty());
    QCOMPARE(view.bufferedPoints(view.series("c2")).size(), 2);
}

void tst_HistoricalDataGraphView::singleRowAndHidden()
{
    Variables vars(1);
    HistoricalDataModel model;
    model.setVars(vars.pointers());
    HistoricalDataGraphView view;
    view.setModel(&model);
    QSignalSpy appended(&view, &HistoricalDataGraphView::dataAppended);
    // Hidden: drawn, no signal.
    QVERIFY(model.append(batch({{100, {{1, "1"}}}, {200, {{1, "2"}}}})));
    QCOMPARE(appended.count(), 0);
    QCOMPARE(view.bufferedPoints(view.series("c1")).size(), 2);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // One row: drawn, axes fitted, no signal.
    QVERIFY(model.append(batch({{50, {{1, "3"}}}})));
    QCOMPARE(appended.count(), 0);
    QCOMPARE(view.bufferedPoints(view.series("c1")).size(), 3);
    // The new row at 50 s lies before the old start at 100 s, so a lower end of 50 * 1000 ms shows
    // that the axis was fitted again.
    QCOMPARE(view.viewXRange().lower, 50000.0);
}

void tst_HistoricalDataGraphView::resetAndSameModel()
{
    Variables vars(1);
    HistoricalDataModel model;
    model.setVars(vars.pointers());
    HistoricalDataGraphView view;
    view.setModel(&model);
    // Setting the same model twice must not connect it twice, or the two rows below would give
    // four points.
    view.setModel(&model);
    QVERIFY(model.append(batch({{100, {{1, "1"}}}, {200, {{1, "2"}}}})));
    QCOMPARE(view.bufferedPoints(view.series("c1")).size(), 2); // not doubled
    // An expected message that does not arrive fails the test, so this also proves that clearing
    // the model reaches the view.
    QTest::ignoreMessage(QtDebugMsg, "HistoricalDataGraphView::clear()");
    model.clear();
    QCOMPARE(view.seriesCount(), 0);
    // The chart keeps two series of its own that seriesCount leaves out.
    QCOMPARE(view.chart()->series().size(), 2);
    // Another model: the first one's rows are no longer drawn.
    HistoricalDataModel other;
    other.setVars(vars.pointers());
    view.setModel(&other);
    QVERIFY(model.append(batch({{300, {{1, "1"}}}, {400, {{1, "2"}}}})));
    QCOMPARE(view.seriesCount(), 0);
    QVERIFY(other.append(batch({{300, {{1, "1"}}}, {400, {{1, "2"}}}})));
    QCOMPARE(view.seriesCount(), 1);
    QCOMPARE(view.model(), &other);
    view.setModel(nullptr);
    QVERIFY(!view.model());
}

void tst_HistoricalDataGraphView::withoutModel()
{
    HistoricalDataGraphView view;
    QTest::ignoreMessage(QtWarningMsg, "HistoricalDataGraphView::appendData: The model is nullptr");
    view.appendData(QModelIndex(), 0, 1);
    auto *model = new HistoricalDataModel;
    view.setModel(model);
    // Deleting the model must leave the view with a null model and not a dangling pointer, so that
    // the next appendData warns just as it did before a model was set.
    delete model;
    QVERIFY(!view.model());
    QTest::ignoreMessage(QtWarningMsg, "HistoricalDataGraphView::appendData: The model is nullptr");
    view.appendData(QModelIndex(), 0, 1);
}

void tst_HistoricalDataGraphView::notNumbersSkipped()
{
    Variables vars(1);
    HistoricalDataModel model;
    model.setVars(vars.pointers());
    HistoricalDataGraphView view;
    view.setModel(&model);
    // Text that is no number must lead to no point at all, not to a point at 0, which would also
    // stretch the value axis.
    QVERIFY(model.append(batch({{100, {{1, "abc"}}}, {200, {{1, "2"}}}})));
    // The row at 100 reads "abc": no point; the row at 200 has 2.
    QCOMPARE(view.bufferedPoints(view.series("c1")), (QList<QPointF>{{200000.0, 2}}));
}

QTEST_MAIN(tst_HistoricalDataGraphView)
#include "tst_historicaldatagraphview.moc"
