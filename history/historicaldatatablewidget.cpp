/*
 * Fills a table with recorded values fetched page by page. Changing the variables, the serial
 * number or a time runs rebuildTable(), which empties the table, resets the paging state and calls
 * requestData(). The operator's success signal brings the records to receiveHistoricalData(),
 * which adds the rows and counts refreshPage up; an empty answer sets allDataGot and ends the
 * requests until the next rebuild. Scrolling calls requestData() too. The columns come from
 * showMap, so it has to be built before values are added.
 */
#include "history/historicaldatatablewidget.h"

#include "history/localtimetexts.h"
#include "history/tablepaging.h"

#include "cloud/listhistoricaldataoperator.h"
#include "devices/memoryblockvariable.h"

#include <QDebug>
#include <QHeaderView>
#include <QScrollBar>

namespace {
const char kName[] = "HistoricalDataTableWidget";
}

class HistoricalDataTableWidgetPrivate
{
public:
    explicit HistoricalDataTableWidgetPrivate(HistoricalDataTableWidget *q)
        : q(q)
    {
    }
    virtual ~HistoricalDataTableWidgetPrivate()
    {
        if (listDataOper) {
            // Disconnected before stop(), so nothing the ending run emits can reach a table that
            // is being destroyed. The operator has no parent, so it has to be deleted here.
            listDataOper->disconnect(q);
            listDataOper->stop();
            listDataOper->deleteLater();
        }
    }

    HistoricalDataTableWidget *q;
    QString sn;
    // Sample times asked for in one request, not the rows that fit the viewport, which pageSize()
    // of the widget gives.
    int pageSize = 50;
    // Index of the request page to fetch next. It goes up only after a page with values has been
    // added.
    int refreshPage = 0;
    // A request is made while the page count is at most the current page plus this number.
    int reservedPage = 2;
    ListHistoricalDataOperator *listDataOper = nullptr;
    // Set by an empty answer and reset by rebuildTable(). While it is true needRequestData()
    // refuses every request.
    bool allDataGot = false;
    // Variable id to table column. Its keys are also the ids sent with each request.
    QHash<int, int> showMap;
    QList<QPointer<MemoryBlockVariable>> vars;
    QDateTime beginTime;
    QDateTime endTime;
    int currentPage = 0;
    // While true, the setters store their values but rebuildTable() returns at once.
    bool suspended = false;
};

HistoricalDataTableWidget::HistoricalDataTableWidget(QWidget *parent)
    : HistoricalDataTableWidget(new HistoricalDataTableWidgetPrivate(this), parent)
{
}

HistoricalDataTableWidget::HistoricalDataTableWidget(HistoricalDataTableWidgetPrivate *dd, QWidget *parent)
    : QTableWidget(parent)
    , d(dd)
{
    d->q = this;
    setShowGrid(false);
    setRowCount(0);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (!verticalScrollBar())
        setVerticalScrollBar(new QScrollBar(Qt::Vertical, this));
    // Each move of the bar may start a request; needRequestData() and the state test in
    // requestData() drop those that are not needed.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &HistoricalDataTableWidget::requestData);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &HistoricalDataTableWidget::updatePageAndCurrentDate);
}

HistoricalDataTableWidget::~HistoricalDataTableWidget() = default;

void HistoricalDataTableWidget::setVars(const QList<QPointer<MemoryBlockVariable>> &vars)
{
    if (vars.size() == d->vars.size()) {
        bool same = true;
        // Compares the objects, not their ids or names. The order counts as well, since it decides
        // the columns.
        for (int i = 0; i < vars.size() && same; ++i)
            same = vars.at(i).data() == d->vars.at(i).data();
        if (same)
            return;
    }
    d->vars = vars;
    rebuildTable(true);
}

QList<QPointer<MemoryBlockVariable>> HistoricalDataTableWidget::vars() const
{
    return d->vars;
}

void HistoricalDataTableWidget::setSn(const QString &sn)
{
    if (d->sn == sn)
        return;
    d->sn = sn;
    rebuildTable(false);
}

QString HistoricalDataTableWidget::sn() const
{
    return d->sn;
}

void HistoricalDataTableWidget::setBeginTime(const QDateTime &time)
{
    if (d->beginTime == time)
        return;
    d->beginTime = time;
    rebuildTable(false);
}

QDateTime HistoricalDataTableWidget::beginTime() const
{
    return d->beginTime;
}

void HistoricalDataTableWidget::setEndTime(const QDateTime &time)
{
    if (d->endTime == time)
        return;
    d->endTime = time;
    rebuildTable(false);
}

QDateTime HistoricalDataTableWidget::endTime() const
{
    return d->endTime;
}

void HistoricalDataTableWidget::setRefreshSuspended(bool suspended)
{
    if (d->suspended == suspended)
        return;
    d->suspended = suspended;
    // Rebuilds with headers, because the variables may have been replaced while rebuilding was
    // held back. Several changes made during the suspension thus cost one rebuild.
    if (!suspended)
        rebuildTable(true);
}

bool HistoricalDataTableWidget::isRefreshSuspended() const
{
    return d->suspended;
}

bool HistoricalDataTableWidget::isAllDataGot() const
{
    return d->allDataGot;
}

int HistoricalDataTableWidget::refreshPage() const
{
    return d->refreshPage;
}

ListHistoricalDataOperator *HistoricalDataTableWidget::listDataOperator() const
{
    return d->listDataOper;
}

int HistoricalDataTableWidget::pageSize() const
{
    return TablePaging::pageSize(this, verticalScrollBar(), verticalHeader(), rowCount(), kName);
}

int HistoricalDataTableWidget::firstVisibleRow() const
{
    return TablePaging::firstVisibleRow(verticalScrollBar(), kName);
}

int HistoricalDataTableWidget::currentPageIndex() const
{
    return TablePaging::currentPageIndex(verticalScrollBar(), kName);
}

int HistoricalDataTableWidget::pageCount() const
{
    return TablePaging::pageCount(rowCount(), pageSize());
}

bool HistoricalDataTableWidget::needRequestData() const
{
    if (d->allDataGot) {
        qDebug() << "HistoricalDataTableWidget::needRequestData: All data is got";
        return false;
    }
    const int pages = pageCount();
    const int current = currentPageIndex();
    // With two reserved pages and page 0 shown, 2 loaded pages give 2 <= 2 and a request, while 3
    // pages give 3 <= 2 and none. An empty table passes the test too, which is how the first page
    // gets loaded.
    if (pages <= current + d->reservedPage)
        return true;
    qDebug() << "HistoricalDataTableWidget::needRequestData: current page" << current << "reserved" << d->reservedPage
             << "page count" << pages;
    return false;
}

void HistoricalDataTableWidget::requestData()
{
    if (!needRequestData()) {
        qDebug() << "HistoricalDataTableWidget::requestData: The data is not necessary to update";
        return;
    }
    // Created at the first request and used again for the later ones; the fields are set anew
    // before each start, so the placeholder arguments are never sent.
    if (!d->listDataOper) {
        d->listDataOper = new ListHistoricalDataOperator(QString(), QStringList(), 0, 0, 0, 50, nullptr);
        d->listDataOper->setShowErrorMessage(false);
        d->listDataOper->setAutoDelete(false);
        connect(d->listDataOper, &ListHistoricalDataOperator::success, this,
                &HistoricalDataTableWidget::receiveHistoricalData);
    }
    ListHistoricalDataOperator *op = d->listDataOper;
    // One request at a time: a second start would ask for the same refreshPage, as that number
    // rises only when the answer has arrived.
    if (op->state() == BusinessOperator::Running || op->state() == BusinessOperator::Stopping
        || op->state() == BusinessOperator::Waiting) {
        qWarning() << "HistoricalDataTableWidget::requestData: The previous request is not finished";
        return;
    }
    op->setSerialNumber(d->sn);
    op->setVarIds(d->showMap.keys());
    op->setBeginTime(d->beginTime);
    op->setEndTime(d->endTime);
    op->setCurrentPage(d->refreshPage);
    op->setPageSize(d->pageSize);
    op->start();
    qDebug() << "HistoricalDataTableWidget::requestData: Request page" << d->refreshPage;
}

void HistoricalDataTableWidget::receiveHistoricalData(const QMap<int, QHash<int, VariableInfo>> &values)
{
    // An empty answer marks the end of the data. The rows and refreshPage stay as they are.
    if (values.isEmpty()) {
        d->allDataGot = true;
        qDebug() << "HistoricalDataTableWidget::receiveHistoricalData: All data is got";
        emit allDataGot();
        return;
    }
    // The rows go in before the page number rises and before dataReceived() is sent, so a listener
    // finds the table already filled.
    addHistricalDatas(values);
    ++d->refreshPage;
    qDebug() << "HistoricalDataTableWidget::receiveHistoricalData: Next page" << d->refreshPage << "sample times"
             << values.size();
    // A page with fewer than 50 sample times may fill too little of the table to be scrolled, so
    // the next one is considered without waiting for a move of the bar. The call is queued to let
    // the operator finish reporting this result first, since requestData() refuses while it is
    // running.
    if (values.size() < d->pageSize)
        QMetaObject::invokeMethod(this, &HistoricalDataTableWidget::requestData, Qt::QueuedConnection);
    emit dataReceived(values);
}

QTableWidgetItem *HistoricalDataTableWidget::setHistoricalDataTable(int row, int column, const QString &text)
{
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) {
        qWarning() << "HistoricalDataTableWidget::setHistoricalDataTable: The row or the col is out of bound" << row
                   << column;
        return nullptr;
    }
    // An existing item is changed in place and keeps its alignment and other settings. A new one
    // belongs to the table after setItem(), so callers must not delete the returned pointer.
    QTableWidgetItem *cell = item(row, column);
    if (cell) {
        cell->setData(Qt::DisplayRole, text);
        return cell;
    }
    cell = new QTableWidgetItem(text);
    cell->setTextAlignment(Qt::AlignCenter);
    setItem(row, column, cell);
    return cell;
}

void HistoricalDataTableWidget::addHistricalDatas(const QMap<int, QHash<int, VariableInfo>> &values)
{
    // Painting is held back until the whole page is in, instead of being triggered by every cell.
    setUpdatesEnabled(false);
    int row = rowCount();
    setRowCount(row + values.size());
    LocalTimeTexts clock;
    QString dateText;
    QString timeText;
    // The map ascends by time, so walking it backwards puts the latest sample first. With 50 rows
    // present and the times 10, 20 and 30, row 50 gets 30, row 51 gets 20 and row 52 gets 10.
    for (auto it = values.constEnd(); it != values.constBegin();) {
        --it;
        clock.texts(it.key(), &dateText, &timeText);
        setHistoricalDataTable(row, 0, dateText);
        setHistoricalDataTable(row, 1, timeText);
        for (auto value = it.value().constBegin(); value != it.value().constEnd(); ++value) {
            // A variable without a column is skipped with a warning and the rest of the row is
            // still filled. Columns with no value in this sample get no item.
            const int column = d->showMap.value(value.key(), -1);
            if (column < 0) {
                qWarning() << "HistoricalDataTableWidget::addHistricalDatas: The var is not in the show map"
                           << value.key();
                continue;
            }
            setHistoricalDataTable(row, column, value.value().value());
        }
        ++row;
    }
    setUpdatesEnabled(true);
}

void HistoricalDataTableWidget::rebuildTable(bool withHeaders)
{
    if (d->suspended)
        return;
    // A running request was made with the old settings, so it is stopped before the rows and the
    // page counter are reset.
    if (d->listDataOper && d->listDataOper->isRunning())
        d->listDataOper->stop();
    clearContents();
    setRowCount(0);
    d->allDataGot = false;
    d->refreshPage = 0;
    if (withHeaders) {
        // Also removes the header items, which clearContents() leaves alone. The column count
        // survives it and is set separately.
        clear();
        d->showMap.clear();
        setColumnCount(2 + d->vars.size());
        auto header = [this](int column, const QString &text) {
            QTableWidgetItem *cell = horizontalHeaderItem(column);
            if (cell) {
                cell->setText(text);
                return;
            }
            cell = new QTableWidgetItem(text);
            cell->setTextAlignment(Qt::AlignCenter);
            setHorizontalHeaderItem(column, cell);
        };
        header(0, tr("日期"));
        header(1, tr("时间"));
        for (int i = 0; i < d->vars.size(); ++i) {
            MemoryBlockVariable *var = d->vars.at(i);
            // The variable may have been destroyed since setVars(). Its column stays without
            // header text, so the later variables keep the column that matches their place in the
            // list.
            if (!var) {
                qWarning() << "HistoricalDataTableWidget::rebuildTable: var is null" << i;
                continue;
            }
            // Columns 0 and 1 hold date and time, so the variable at index 2 goes to column 4. If
            // two variables share an id, the later column takes the values.
            d->showMap.insert(var->id(), 2 + i);
            header(2 + i, var->name());
        }
    }
    // Sent while the table is empty and before the new request starts, so listeners can reset
    // their own state first.
    emit reBuiltTable();
    requestData();
}

void HistoricalDataTableWidget::updatePageAndCurrentDate()
{
    // An empty table has no item there, and then no date is sent. The date goes out on every move,
    // the page only when it differs from the last one.
    if (QTableWidgetItem *cell = item(firstVisibleRow(), 0))
        emit currentDateCahnged(cell->text());
    const int page = currentPageIndex();
    if (page != d->currentPage) {
        d->currentPage = page;
        emit pageIndexChanged(page);
    }
}

void HistoricalDataTableWidget::addPage()
{
    TablePaging::step(verticalScrollBar(), 1, kName, "addPage");
}

void HistoricalDataTableWidget::subPage()
{
    TablePaging::step(verticalScrollBar(), -1, kName, "subPage");
}

void HistoricalDataTableWidget::toFirstPage()
{
    if (!verticalScrollBar()) {
        qWarning() << "HistoricalDataTableWidget::toFirstPage: The vertical scrollbar is null";
        return;
    }
    verticalScrollBar()->setValue(0);
}

void HistoricalDataTableWidget::toLastPage()
{
    // Until all data is loaded the end of the bar is only the end of the rows fetched so far, so
    // the jump is refused.
    if (!d->allDataGot) {
        qWarning() << "HistoricalDataTableWidget::toLastPage:Not yet avaliable for all data";
        return;
    }
    if (!verticalScrollBar()) {
        qWarning() << "HistoricalDataTableWidget::toLastPage: The vertical scrollbar is null";
        return;
    }
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void HistoricalDataTableWidget::skipToDate(const QDate &date)
{
    const QString target = date.toString(QStringLiteral("yyyy-MM-dd"));
    for (int row = 0; row < rowCount(); ++row) {
        QTableWidgetItem *cell = item(row, 0);
        if (!cell)
            continue;
        if (cell->text() >= target) {
            scrollToItem(cell, QAbstractItemView::EnsureVisible);
            selectRow(row);
            qDebug().noquote() << "HistoricalDataTableWidget::skipToDate: Skip to date: " + target
                               << "target item row is: " << row;
            return;
        }
    }
}
