/*
 * Measures a table in pages of rows that fit its viewport and tells listeners when more rows
 * should be loaded. A move of the vertical bar runs onVerScrollValueChanged(), which reports a
 * changed page and then tests for the end; a new bar range runs the same end test from the event
 * loop. The page arithmetic is left to TablePaging, which gets the bar, the header and the row
 * count from here. The last reported page is the one value remembered between calls, and without a
 * model the row count is taken as 0.
 */
#include "history/historicaldatatableview.h"

#include "history/tablepaging.h"

#include <QDebug>
#include <QHeaderView>
#include <QScrollBar>

namespace {
const char kName[] = "HistoricalDataTableView";
}

class HistoricalDataTableViewPrivate
{
public:
    explicit HistoricalDataTableViewPrivate(HistoricalDataTableView *q)
        : q(q)
    {
    }
    virtual ~HistoricalDataTableViewPrivate() = default;

    HistoricalDataTableView *q;
    // The page last sent with pageIndexChanged(). It starts at 0, so page 0 is not announced
    // before another page has been.
    int currentPage = 0;
};

HistoricalDataTableView::HistoricalDataTableView(QWidget *parent)
    : HistoricalDataTableView(new HistoricalDataTableViewPrivate(this), parent)
{
}

HistoricalDataTableView::HistoricalDataTableView(HistoricalDataTableViewPrivate *dd, QWidget *parent)
    : QTableView(parent)
    , d(dd)
{
    // Set here as well, so that a private object handed in by a subclass points at this table
    // whatever it was built with.
    d->q = this;
    setShowGrid(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    if (!verticalScrollBar())
        setVerticalScrollBar(new QScrollBar(Qt::Vertical, this));
    QScrollBar *bar = verticalScrollBar();
    // Connected ahead of the relay below, so for one move of the bar pageIndexChanged() goes out
    // before scrollValueChanged().
    connect(bar, &QScrollBar::valueChanged, this, &HistoricalDataTableView::onVerScrollValueChanged);
    connect(bar, &QScrollBar::valueChanged, this, &HistoricalDataTableView::scrollValueChanged);
    // Queued: the table sets the range before the page step, so the end test
    // reads the bar once both stand (a stale step of 1 counts all rows as one page).
    connect(bar, &QScrollBar::rangeChanged, this, &HistoricalDataTableView::onVerScrollRangeChanged,
            Qt::QueuedConnection);
}

// Defined here because the unique_ptr needs the complete private class to delete it; the header
// only declares that class.
HistoricalDataTableView::~HistoricalDataTableView() = default;

int HistoricalDataTableView::rowCount() const
{
    if (!model()) {
        qWarning() << "HistoricalDataTableView::rowCount: The model is nullptr";
        return 0;
    }
    return model()->rowCount();
}

int HistoricalDataTableView::columnCount() const
{
    if (!model()) {
        qWarning() << "HistoricalDataTableView::columnCount: The model is nullptr";
        return 0;
    }
    return model()->columnCount();
}

QVariant HistoricalDataTableView::cellData(int row, int column, int role) const
{
    if (!model()) {
        qWarning() << "HistoricalDataTableView::cellData: The model is nullptr";
        return QVariant();
    }
    return model()->data(model()->index(row, column), role);
}

void HistoricalDataTableView::scrollToRow(int row)
{
    if (!model())
        return;
    // The page hides column 0; a hidden cell would not scroll the view.
    int column = 0;
    // Stops at the last column, so the index still names an existing column when all of them are
    // hidden.
    while (column < model()->columnCount() - 1 && isColumnHidden(column))
        ++column;
    scrollTo(model()->index(row, column), QAbstractItemView::EnsureVisible);
}

int HistoricalDataTableView::pageSize() const
{
    return TablePaging::pageSize(this, verticalScrollBar(), verticalHeader(), model() ? model()->rowCount() : 0, kName);
}

int HistoricalDataTableView::firstVisibleRow() const
{
    return TablePaging::firstVisibleRow(verticalScrollBar(), kName);
}

int HistoricalDataTableView::currentPageIndex() const
{
    return TablePaging::currentPageIndex(verticalScrollBar(), kName);
}

int HistoricalDataTableView::pageCount() const
{
    return TablePaging::pageCount(model() ? model()->rowCount() : 0, pageSize());
}

QStringList HistoricalDataTableView::headerLabels(bool visibleOnly) const
{
    QStringList labels;
    if (!visibleOnly || !model())
        return labels;
    for (int c = 0; c < model()->columnCount(); ++c) {
        if (!isColumnHidden(c))
            labels << model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    return labels;
}

void HistoricalDataTableView::addPage()
{
    TablePaging::step(verticalScrollBar(), 1, kName, "addPage");
}

void HistoricalDataTableView::subPage()
{
    TablePaging::step(verticalScrollBar(), -1, kName, "subPage");
}

void HistoricalDataTableView::checkBottom()
{
    // Page indexes start at 0: on page 0 of 3 the test is 2 >= 3 and nothing is sent, on page 1 it
    // is 3 >= 3 and the signal goes out. It can be sent again for each move near the end, so the
    // receiver has to cope with repeats.
    if (currentPageIndex() + 2 >= pageCount())
        emit aboutToBottom();
}

void HistoricalDataTableView::onVerScrollValueChanged()
{
    const int page = currentPageIndex();
    if (page != d->currentPage) {
        d->currentPage = page;
        emit pageIndexChanged(page);
    }
    // Runs even when the page is unchanged, because rows may have been added or removed since the
    // last move.
    checkBottom();
}

void HistoricalDataTableView::onVerScrollRangeChanged()
{
    // The check may come after rows changed again (a clear and a new page in
    // one turn): lay out what waits first, so it reads the bar of these rows.
    executeDelayedItemsLayout();
    checkBottom();
}
