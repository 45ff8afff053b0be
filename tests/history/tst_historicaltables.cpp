/*
 * Checks how two history tables page, scroll and announce their position: a view that reads a
 * model, and an item table that requests its own pages from the cloud. The paging arithmetic is
 * tested first against a free-standing scroll bar, then through real tables on screen. Those
 * tables are given rows of a known height, so that scroll values, page numbers and row numbers can
 * be worked out by hand. Requests go to a local server whose address is set before the first test
 * runs. Expected warnings are registered just before the call that logs them.
 */
#include "history/historicaldatatableview.h"
#include "history/historicaldatatablewidget.h"
#include "history/smarthistoricaldatamodel.h"
#include "history/tablepaging.h"

#include "cloud/clientrequest.h"
#include "cloud/listhistoricaldataoperator.h"

#include "tests/history/historytest.h"
#include "tests/support/cloudserver.h"
#include "tests/support/fixture.h"
#include "tests/support/historypager.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

// Being static, it is constructed before the main function that QTEST_MAIN supplies creates the
// application object.
static const TestSupport::Fixture fixture;

using namespace historytest;

namespace {

// Keys run downward from first, so times(1000, 100) covers 1000 to 901. Each record's text is its
// own time, which lets a test tell from a cell which row it is looking at.
HistoricalDataModel::Batch times(int first, int count, int id = 1)
{
    HistoricalDataModel::Batch values;
    for (int i = 0; i < count; ++i)
        values[first - i][id] = record(first - i, id, QString::number(first - i));
    return values;
}

// Rows of a fixed 30 px and a viewport that shows rows of them whole.
void fitRows(QTableView &view, int rows)
{
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(30);
    // The bar policies are fixed so that a horizontal bar cannot appear and take height from the
    // viewport once columns are added.
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The extra 15 px is half a row: for 10 rows the viewport should come to 315 px, which still
    // divides to 10 whole rows if the style is a few pixels off.
    view.resize(400, rows * 30 + 15 + view.horizontalHeader()->sizeHint().height() + 2 * view.frameWidth());
}

// Shown, then grown or shrunk until the scroll bar's page is rows.
bool settle(QTableView &view, int rows)
{
    // The loop moves one pixel at a time and gives up after 200 steps, so a page step that never
    // arrives fails the caller's QVERIFY instead of hanging the test.
    for (int i = 0; i < 200 && view.verticalScrollBar()->pageStep() != rows; ++i) {
        view.resize(view.width(), view.height() + (view.verticalScrollBar()->pageStep() < rows ? 1 : -1));
        // The scroll bar gets its new page step when the resize is laid out, so events must run
        // before the next comparison.
        QApplication::processEvents();
    }
    return view.verticalScrollBar()->pageStep() == rows;
}

} // namespace

class tst_HistoricalTables : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pageArithmetic_data();
    void pageArithmetic();
    void viewPagesAndBottom();
    void viewWithoutModel();
    void viewCellsAndRows();
    void widgetPagesItself();
    void widgetSetters();
    void widgetCells();
    void widgetLastPageAndDates();

private:
    CloudServer m_server;
};

void tst_HistoricalTables::initTestCase()
{
    QVERIFY(m_server.listen());
    // The host name is set through a static call, so it serves the requests of the tests that
    // follow as well.
    ClientRequest::setHostName(m_server.baseUrl());
}

void tst_HistoricalTables::pageArithmetic_data()
{
    QTest::addColumn<int>("pageStep");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<int>("pageIndex");
    // The page index is the scroll value divided by the page step, rounded down: 75 / 10 gives 7,
    // and 100 rows make 10 pages.
    QTest::newRow("ten visible, row 75") << 10 << 100 << 75 << 10 << 10 << 7;
    QTest::newRow("ten visible, row 80") << 10 << 100 << 80 << 10 << 10 << 8;
    // With a page step of 1 the 37 rows count as one page of 37. Without rows the expected size is
    // 10, the number of 30 px rows that fit the viewport.
    QTest::newRow("step 1 with rows") << 1 << 37 << 0 << 37 << 1 << 0;
    QTest::newRow("step 1 without rows") << 1 << 0 << 0 << 10 << 1 << 0;
    // A page step of 0 must not be used as a divisor: the size becomes 1, so 20 rows make 20
    // pages, and the index is 0 whatever the value.
    QTest::newRow("step 0") << 0 << 20 << 5 << 1 << 20 << 0;
    QTest::newRow("one row") << 10 << 1 << 0 << 10 << 1 << 0;
    QTest::newRow("row 99") << 10 << 100 << 99 << 10 << 10 << 9;
}

void tst_HistoricalTables::pageArithmetic()
{
    QFETCH(int, pageStep);
    QFETCH(int, rows);
    QFETCH(int, value);
    QFETCH(int, pageSize);
    QFETCH(int, pageCount);
    QFETCH(int, pageIndex);
    QTableView view;
    fitRows(view, 10);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The expected size of the row "step 1 without rows" rests on this viewport height, so it is
    // confirmed before the arithmetic is tested.
    QCOMPARE(view.viewport()->height() / 30, 10);
    // A bar of its own keeps the page step given by the data row; the view's own bar would be set
    // again by its layout. The range up to 1000 keeps the values from being clamped.
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 1000);
    bar.setPageStep(pageStep);
    bar.setValue(value);
    const int size = TablePaging::pageSize(&view, &bar, view.verticalHeader(), rows, "HistoricalDataTableView");
    QCOMPARE(size, pageSize);
    QCOMPARE(TablePaging::pageCount(rows, size), pageCount);
    QCOMPARE(TablePaging::currentPageIndex(&bar, "HistoricalDataTableView"), pageIndex);
    // No rows at size 1 give 0 pages, although the data row with 0 rows at size 10 expects 1. A
    // size of 0 gives 0 pages rather than a division by zero.
    QCOMPARE(TablePaging::pageCount(0, 1), 0);
    QCOMPARE(TablePaging::pageCount(5, 0), 0);
}

void tst_HistoricalTables::viewPagesAndBottom()
{
    // Declared before the model, so it is destroyed after it and the pointers handed over stay
    // valid for the model's whole life.
    Variables vars(1);
    SmartHistoricalDataModel model;
    model.setVars(vars.pointers());
    model.append(times(1000, 100));
    HistoricalDataTableView view;
    fitRows(view, 10);
    view.setModel(&model);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The page step has to be 10 before the spies exist, or signals caused by the resizing would
    // be counted.
    QVERIFY(settle(view, 10));
    QCOMPARE(view.pageSize(), 10);
    QCOMPARE(view.pageCount(), 10);
    QSignalSpy page(&view, &HistoricalDataTableView::pageIndexChanged);
    QSignalSpy bottom(&view, &HistoricalDataTableView::aboutToBottom);
    QSignalSpy scroll(&view, &HistoricalDataTableView::scrollValueChanged);
    view.verticalScrollBar()->setValue(75);
    QCOMPARE(page.count(), 1);
    QCOMPARE(page.at(0).at(0).toInt(), 7);
    QCOMPARE(bottom.count(), 0);
    QCOMPARE(scroll.last().at(0).toInt(), 75);
    // 71 is still on page 7, so the move from 75 must not announce a page again.
    view.verticalScrollBar()->setValue(71);
    QCOMPARE(page.count(), 1);
    QCOMPARE(bottom.count(), 0);
    // The maximum is 100 - 10 = 90. At 80 one page step is left below and the bottom is announced;
    // at 75 there were still 15 rows left and it was not.
    view.verticalScrollBar()->setValue(80);
    QCOMPARE(page.last().at(0).toInt(), 8);
    QCOMPARE(bottom.count(), 1);
    // The range growing near the end announces it again.
    view.onVerScrollRangeChanged();
    QCOMPARE(bottom.count(), 2);
    view.subPage();
    QCOMPARE(view.firstVisibleRow(), 70);
    // At the maximum there is no further page: addPage must leave the value where it is, and 90 /
    // 10 makes the last index 9.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    view.addPage();
    QCOMPARE(view.firstVisibleRow(), view.verticalScrollBar()->maximum());
    QCOMPARE(view.currentPageIndex(), view.verticalScrollBar()->maximum() / 10);
    // A fresh page of rows at the top of an emptied table: the empty table's
    // page step of 1 must not count the new rows as one page near the end.
    model.clear();
    QTRY_COMPARE(view.verticalScrollBar()->pageStep(), 1);
    bottom.clear();
    model.append(times(2000, 100));
    QTRY_COMPARE(view.verticalScrollBar()->pageStep(), 10);
    QCOMPARE(view.firstVisibleRow(), 0);
    QCOMPARE(view.pageCount(), 10);
    QCOMPARE(bottom.count(), 0);
    // A range check still waiting when new rows come (an emptied table's,
    // the page after it added in the same turn) reads the bar of the new
    // rows, not the empty table's page step of 1.
    model.clear();
    QTRY_COMPARE(view.verticalScrollBar()->pageStep(), 1);
    QTest::qWait(20);
    bottom.clear();
    // This changes the range by hand, and append follows with no turn of the event loop between
    // them, so a check queued by the change would run only after the new rows are in.
    view.verticalScrollBar()->setRange(0, 1);
    model.append(times(3000, 100));
    QTRY_COMPARE(view.verticalScrollBar()->maximum(), 90);
    // The wait gives a late check time to run; without it a count of 0 could just mean that
    // nothing had happened yet.
    QTest::qWait(20);
    QCOMPARE(bottom.count(), 0);
}

void tst_HistoricalTables::viewWithoutModel()
{
    HistoricalDataTableView view;
    // ignoreMessage also fails the test if the warning does not come, so the text must match the
    // one logged, word for word.
    QTest::ignoreMessage(QtWarningMsg, "HistoricalDataTableView::rowCount: The model is nullptr");
    QCOMPARE(view.rowCount(), 0);
    QTest::ignoreMessage(QtWarningMsg, "HistoricalDataTableView::columnCount: The model is nullptr");
    QCOMPARE(view.columnCount(), 0);
    QTest::ignoreMessage(QtWarningMsg, "HistoricalDataTableView::cellData: The model is nullptr");
    QCOMPARE(view.cellData(0, 0), QVariant());
    // There is nothing to compare here: the call must simply return when no model is set.
    view.scrollToRow(3);
    QVERIFY(view.headerLabels(true).isEmpty());
    // A collapsed table: no page step, page 0.
    view.verticalScrollBar()->setPageStep(0);
    QCOMPARE(view.currentPageIndex(), 0);
}

void tst_HistoricalTables::viewCellsAndRows()
{
    Variables vars(2);
    HistoricalDataModel model;
    model.setVars(vars.pointers());
    model.append(times(1000, 50));
    HistoricalDataTableView view;
    fitRows(view, 10);
    view.setModel(&model);
    view.hideColumn(0);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.rowCount(), 50);
    // The hidden column still counts: column 0 with the time, then date, clock time and one column
    // for each of the two variables. The header labels leave the hidden one out and so number
    // four.
    QCOMPARE(view.columnCount(), 5);
    // Rows stand newest first, so row 3 is 1000 - 3 = 997. Column 0 holds it as a number and
    // column 3 as the first variable's text.
    QCOMPARE(view.cellData(3, 0).toInt(), 997);
    QCOMPARE(view.cellData(3, 3).toString(), QStringLiteral("997"));
    QCOMPARE(view.headerLabels(true), (QStringList{"日期", "时间", "c1", "c2"}));
    QVERIFY(view.headerLabels(false).isEmpty());
    QVERIFY(settle(view, 10));
    view.scrollToRow(40);
    QTRY_VERIFY(view.firstVisibleRow() > 0);
}

void tst_HistoricalTables::widgetPagesItself()
{
    HistoryPager pager(&m_server);
    // 30 times on page 0 (below 50: the next page is asked for at once), then empty.
    pager.setSamples(HistoryPager::table({4}, 2000, 60, 30));
    auto v = variable(4, QStringLiteral("flow"), QStringLiteral("流量"));
    HistoricalDataTableWidget table;
    fitRows(table, 10);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QSignalSpy received(&table, &HistoricalDataTableWidget::dataReceived);
    QSignalSpy all(&table, &HistoricalDataTableWidget::allDataGot);
    QSignalSpy rebuilt(&table, &HistoricalDataTableWidget::reBuiltTable);
    table.setSn(QStringLiteral("QX0003"));
    table.setBeginTime(QDateTime::fromSecsSinceEpoch(0));
    table.setEndTime(QDateTime::fromSecsSinceEpoch(100000));
    table.setVars({v.get()});
    // Each of the four setters rebuilds the table once, as refreshing is not suspended.
    QCOMPARE(rebuilt.count(), 4);
    // The empty page 1 is what ends the paging. It is not reported as received, so that signal
    // counts just page 0.
    QTRY_COMPARE(all.count(), 1);
    QCOMPARE(received.count(), 1);
    QCOMPARE(table.rowCount(), 30);
    QCOMPARE(table.refreshPage(), 1);
    // Just the last two requests are compared, which leaves open what the earlier rebuilds asked
    // for.
    QCOMPARE(pager.pagesAsked().mid(pager.pagesAsked().size() - 2), (QList<int>{0, 1}));
    QCOMPARE(pager.lastRequest().fields.value("pageSize"), QStringLiteral("50"));
    QCOMPARE(pager.lastRequest().fields.value("varIdList"), QStringLiteral("4"));
    QCOMPARE(table.columnCount(), 3);
    QCOMPARE(table.horizontalHeaderItem(2)->text(), QStringLiteral("flow"));
    QCOMPARE(table.horizontalHeaderItem(0)->text(), QStringLiteral("日期"));
    // The newest of the 30 samples has index 29, so its time is 2000 + 29 * 60 = 3740 and its text
    // is 4.29. It belongs in row 0.
    const QDateTime latest = QDateTime::fromSecsSinceEpoch(2000 + 29 * 60);
    QCOMPARE(table.item(0, 0)->text(), latest.toString("yyyy-MM-dd"));
    QCOMPARE(table.item(0, 1)->text(), latest.toString("HH:mm:ss"));
    QCOMPARE(table.item(0, 2)->text(), QStringLiteral("4.29"));
    QCOMPARE(table.item(0, 2)->textAlignment(), int(Qt::AlignCenter));
    QVERIFY(table.isAllDataGot());
    QVERIFY(!table.needRequestData());
}

void tst_HistoricalTables::widgetSetters()
{
    HistoricalDataTableWidget table;
    table.setRefreshSuspended(true);
    QVERIFY(table.isRefreshSuspended());
    QSignalSpy rebuilt(&table, &HistoricalDataTableWidget::reBuiltTable);
    table.setSn(QStringLiteral("A"));
    // While refreshing is suspended a setter stores its value without a rebuild; lifting the
    // suspension then rebuilds once.
    QCOMPARE(rebuilt.count(), 0);
    QCOMPARE(table.sn(), QStringLiteral("A"));
    table.setRefreshSuspended(false);
    QCOMPARE(rebuilt.count(), 1);
    table.setSn(QStringLiteral("A"));
    QCOMPARE(rebuilt.count(), 1);
    const QDateTime t = QDateTime::fromSecsSinceEpoch(100);
    table.setBeginTime(t);
    table.setBeginTime(t);
    table.setEndTime(t);
    // One rebuild from lifting the suspension, one for the begin and one for the end. Setting the
    // same begin again adds none, and the same holds for the variables below.
    QCOMPARE(rebuilt.count(), 3);
    QCOMPARE(table.beginTime(), t);
    QCOMPARE(table.endTime(), t);
    Variables vars(2);
    table.setVars(vars.pointers());
    table.setVars(vars.pointers());
    QCOMPARE(rebuilt.count(), 4);
    QCOMPARE(table.columnCount(), 4);
    m_server.closeAll();
}

void tst_HistoricalTables::widgetCells()
{
    Variables vars(1);
    HistoricalDataTableWidget table;
    table.setRefreshSuspended(true);
    table.setColumnCount(3);
    table.setRowCount(2);
    QTest::ignoreMessage(QtWarningMsg, "HistoricalDataTableWidget::setHistoricalDataTable: The row or the col is out of bound 2 0");
    QVERIFY(!table.setHistoricalDataTable(2, 0, "x"));
    QTest::ignoreMessage(QtWarningMsg, "HistoricalDataTableWidget::setHistoricalDataTable: The row or the col is out of bound 0 -1");
    QVERIFY(!table.setHistoricalDataTable(0, -1, "x"));
    QTableWidgetItem *item = table.setHistoricalDataTable(1, 2, "a");
    QVERIFY(item);
    // Writing to a filled cell changes the text of the item already there, so a pointer kept by
    // the caller stays valid.
    QCOMPARE(table.setHistoricalDataTable(1, 2, "b"), item);
    QCOMPARE(item->text(), QStringLiteral("b"));
    // Unlisted ids are dropped.
    QTest::ignoreMessage(QtWarningMsg, "HistoricalDataTableWidget::addHistricalDatas: The var is not in the show map 9");
    table.addHistricalDatas(times(50, 1, 9));
    // The time still gets its row, which makes three, but the value of the unlisted variable
    // leaves the cell empty.
    QCOMPARE(table.rowCount(), 3);
    QVERIFY(!table.item(2, 2));
}

void tst_HistoricalTables::widgetLastPageAndDates()
{
    HistoricalDataTableWidget table;
    table.setRefreshSuspended(true);
    table.setColumnCount(3);
    fitRows(table, 10);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    const int day = 86400;
    const int base = int(QDateTime(QDate(2024, 5, 1), QTime(12, 0)).toSecsSinceEpoch());
    HistoricalDataModel::Batch values;
    // The 60 rows lie six hours apart, from 2024-05-01 12:00 back to 2024-04-16 18:00. Their
    // values are empty, yet each time makes a row.
    for (int i = 0; i < 60; ++i)
        values[base - i * day / 4] = {};
    table.addHistricalDatas(values);
    QCOMPARE(table.rowCount(), 60);
    QTest::ignoreMessage(QtWarningMsg, "HistoricalDataTableWidget::toLastPage:Not yet avaliable for all data");
    table.toLastPage();
    QCOMPARE(table.firstVisibleRow(), 0);
    // An empty batch marks the end of the data. Until then toLastPage warns and stays at the top,
    // because the last row is not known yet.
    table.receiveHistoricalData(HistoricalDataModel::Batch());
    QVERIFY(table.isAllDataGot());
    table.toLastPage();
    QCOMPARE(table.firstVisibleRow(), table.verticalScrollBar()->maximum());
    table.toFirstPage();
    QCOMPARE(table.firstVisibleRow(), 0);
    // Rows stand newest first: the first row not before the date is row 0.
    table.skipToDate(QDate(2024, 4, 20));
    QCOMPARE(table.currentRow(), 0);
    // The jump before this one selected row 0, so the selection is cleared to show that a date
    // later than the newest row selects nothing.
    table.clearSelection();
    table.skipToDate(QDate(2024, 6, 1));
    QVERIFY(table.selectedItems().isEmpty());
    QSignalSpy page(&table, &HistoricalDataTableWidget::pageIndexChanged);
    QSignalSpy date(&table, &HistoricalDataTableWidget::currentDateCahnged);
    table.addPage();
    QCOMPARE(page.count(), 1);
    // One page down puts row 10 at the top, 60 hours before the newest row, so the date announced
    // is 2024-04-29.
    QCOMPARE(date.last().at(0).toString(), table.item(10, 0)->text());
    table.subPage();
    QCOMPARE(page.last().at(0).toInt(), 0);
}

QTEST_MAIN(tst_HistoricalTables)
#include "tst_historicaltables.moc"
