/*
 * Fills a table model page by page from one reusable cloud operator. A request method picks a page
 * number from the page map and startPage hands it to the operator, whose success signal delivers
 * the batch to append. That method records which rows the page occupies, drops the lowest numbered
 * pages while the row limit is exceeded, then emits recivedData, which in automatic mode queues
 * the next request. A model reset cancels the page in flight and clears the map, the end-of-data
 * flag and the received time extent, so paging starts again at page 0.
 */
#include "history/smarthistoricaldatamodel.h"

#include "history/historicaldatamodel_p.h"

#include "cloud/listhistoricaldataoperator.h"
#include "devices/memoryblockvariable.h"

#include <QDebug>

#include <algorithm>
#include <limits>

class SmartHistoricalDataModelPrivate : public HistoricalDataModelPrivate
{
public:
    explicit SmartHistoricalDataModelPrivate(SmartHistoricalDataModel *q);
    ~SmartHistoricalDataModelPrivate() override;

    // Reused for every page; the destructor below stops it and hands it to deleteLater.
    ListHistoricalDataOperator *listDataOper;
    QMap<int, QPair<int, int>> pageSizeMap;
    bool autoRequest = false;
    qint64 maxRowSize = 100000;
    // Set when the base rejects a batch; it blocks reqeustNewData but not requestOlderData, and
    // any accepted page clears it.
    bool allDataGot = false;
    QMetaObject::Connection autoConnection;
    // A reset cancels the page in flight: that cancel is no failure to report,
    // and a page asked for meanwhile goes out once the cancel has ended.
    bool cancelledByReset = false;
    bool pendingRequest = false;
    // The earliest and latest sample time received since the last reset.
    qint64 earliest = std::numeric_limits<qint64>::max();
    // Starting with latest below earliest marks that nothing has been received, which
    // currentProgress reports as 0.
    qint64 latest = std::numeric_limits<qint64>::min();
};

SmartHistoricalDataModelPrivate::SmartHistoricalDataModelPrivate(SmartHistoricalDataModel *q)
    : HistoricalDataModelPrivate(q)
    , listDataOper(new ListHistoricalDataOperator(QString(), QStringList(), 0, 0, 0, 50, nullptr))
{
}

SmartHistoricalDataModelPrivate::~SmartHistoricalDataModelPrivate()
{
    // The signals are cut before stop(), so nothing emitted by the cancel reaches a model that is
    // being destroyed.
    listDataOper->disconnect(q);
    listDataOper->stop();
    listDataOper->deleteLater();
}

SmartHistoricalDataModel::SmartHistoricalDataModel(QObject *parent)
    : HistoricalDataModel(new SmartHistoricalDataModelPrivate(this), parent)
{
    ListHistoricalDataOperator *op = dd()->listDataOper;
    // The operator has to outlive each finished page because the next one is started on the same
    // object.
    op->setAutoDelete(false);
    op->setShowErrorMessage(false);
    op->setPageSize(200);
    op->setMaxRetries(2);
    op->setRetryInterval(100);
    // The model decides when the next page goes out, through reqeustNewData or requestOlderData.
    op->setAutoNextPage(false);
    connect(op, &ListHistoricalDataOperator::success, this, &SmartHistoricalDataModel::append);
    connect(op, &BusinessOperator::failed, this, &SmartHistoricalDataModel::dealFailedRequest);
    connect(op, &BusinessOperator::finished, this, [this] {
        SmartHistoricalDataModelPrivate *p = dd();
        if (p->pendingRequest) {
            p->pendingRequest = false;
            // Queued, so the operator has returned from emitting finished before it is started
            // again.
            QMetaObject::invokeMethod(this, &SmartHistoricalDataModel::reqeustNewData, Qt::QueuedConnection);
        }
    });
    // modelReset is emitted at the end of a reset, so despite its name the slot runs when the old
    // rows are already gone.
    connect(this, &QAbstractItemModel::modelReset, this, &SmartHistoricalDataModel::onModelAboutToReset);
}

SmartHistoricalDataModel::~SmartHistoricalDataModel() = default;

SmartHistoricalDataModelPrivate *SmartHistoricalDataModel::dd() const
{
    // The cast holds because the constructor passes a SmartHistoricalDataModelPrivate to the base.
    return static_cast<SmartHistoricalDataModelPrivate *>(d_func());
}

void SmartHistoricalDataModel::setVars(const QList<QPointer<MemoryBlockVariable>> &vars)
{
    HistoricalDataModel::setVars(vars);
    // Null variables are skipped, so the id list can be shorter than vars.
    QList<int> ids;
    for (const QPointer<MemoryBlockVariable> &var : vars) {
        if (!var) {
            qWarning() << "SmartHistoricalDataModel::setVars: A nullptr var exist";
            continue;
        }
        ids << var->id();
    }
    dd()->listDataOper->setVarIds(ids);
}

void SmartHistoricalDataModel::setSn(const QString &sn)
{
    dd()->listDataOper->setSerialNumber(sn);
}

QString SmartHistoricalDataModel::sn() const
{
    return dd()->listDataOper->serialNumber();
}

void SmartHistoricalDataModel::setBeginTime(const QDateTime &time)
{
    dd()->listDataOper->setBeginTime(time);
}

void SmartHistoricalDataModel::setEndTime(const QDateTime &time)
{
    dd()->listDataOper->setEndTime(time);
}

double SmartHistoricalDataModel::currentProgress() const
{
    const SmartHistoricalDataModelPrivate *p = dd();
    if (p->allDataGot)
        return 1.0;
    const qint64 b = p->listDataOper->beginTime();
    const qint64 e = p->listDataOper->endTime();
    // An empty range would make the division below divide by zero.
    if (b == e)
        return 1.0;
    // The span the received pages cover, whichever end of the range the
    // cloud pages from; dropped pages still count as covered.
    if (p->earliest > p->latest)
        return 0.0;
    // With a range of 1000 to 5000 and samples received from 2000 to 4000, the share is 2000 /
    // 4000 = 0.5. The absolute value covers a begin time after the end time, and the clamp covers
    // samples outside the range.
    const double share = double(p->latest - p->earliest) / double(e - b);
    return std::clamp(std::abs(share), 0.0, 1.0);
}

bool SmartHistoricalDataModel::isAllDataGot() const
{
    return dd()->allDataGot;
}

void SmartHistoricalDataModel::setAllDataGot(bool got)
{
    // Only the change from false to true emits allDataGot; clearing the flag is silent.
    if (dd()->allDataGot == got)
        return;
    dd()->allDataGot = got;
    if (got)
        emit allDataGot();
}

bool SmartHistoricalDataModel::isAutoRequest() const
{
    return dd()->autoRequest;
}

void SmartHistoricalDataModel::setAutoRequest(bool on)
{
    SmartHistoricalDataModelPrivate *p = dd();
    // Without this check a second call with true would add a second connection, and each page
    // would then ask for the next one twice.
    if (p->autoRequest == on)
        return;
    p->autoRequest = on;
    // recivedData is emitted from inside append, while the operator may still count as Running,
    // and startPage would then drop the request; the queued connection lets append return first.
    // Switching on requests nothing by itself: the first page still needs a call.
    if (on)
        p->autoConnection = connect(this, &SmartHistoricalDataModel::recivedData, this,
                                    &SmartHistoricalDataModel::reqeustNewData, Qt::QueuedConnection);
    else
        disconnect(p->autoConnection);
}

qint64 SmartHistoricalDataModel::maxRowSize() const
{
    return dd()->maxRowSize;
}

void SmartHistoricalDataModel::setMaxRowSize(qint64 size)
{
    // Takes effect when the next page is appended; rows already held are not trimmed here.
    dd()->maxRowSize = size;
}

QMap<int, QPair<int, int>> SmartHistoricalDataModel::pages() const
{
    return dd()->pageSizeMap;
}

ListHistoricalDataOperator *SmartHistoricalDataModel::listDataOperator() const
{
    return dd()->listDataOper;
}

void SmartHistoricalDataModel::startPage(int page)
{
    SmartHistoricalDataModelPrivate *p = dd();
    ListHistoricalDataOperator *op = p->listDataOper;
    switch (op->state()) {
    case BusinessOperator::Stopping:
        // The page number is not kept: the finished handler queues reqeustNewData, which works it
        // out again from the map.
        p->pendingRequest = true;
        return;
    case BusinessOperator::Running:
    case BusinessOperator::Waiting:
        // One page at a time; a page waiting for its retry is still in flight.
        qDebug() << "SmartHistoricalDataModel: A page request is under way, page" << page << "not started";
        return;
    default:
        break;
    }
    op->setCurrentPage(page);
    op->start();
}

void SmartHistoricalDataModel::reqeustNewData()
{
    SmartHistoricalDataModelPrivate *p = dd();
    if (p->allDataGot) {
        qWarning() << "SmartHistoricalDataModel::reqeustNewData: AllData is got, there is no neccessary to request "
                      "new data";
        return;
    }
    // One past the highest page held, so pages 3 to 7 lead to 8. A failed page never enters the
    // map and is therefore the one asked for again.
    const int page = p->pageSizeMap.isEmpty() ? 0 : p->pageSizeMap.lastKey() + 1;
    if (page < 0) {
        qWarning() << "SmartHistoricalDataModel::reqeustNewData: Unable to request a page index less than 0";
        return;
    }
    startPage(page);
}

void SmartHistoricalDataModel::requestOlderData()
{
    SmartHistoricalDataModelPrivate *p = dd();
    // One before the lowest page held: once pages 0 and 1 have been dropped, page 2 leads back to
    // 1. With page 0 still held the result is -1 and the request is refused.
    const int page = p->pageSizeMap.isEmpty() ? 0 : p->pageSizeMap.firstKey() - 1;
    if (page < 0) {
        qWarning() << "SmartHistoricalDataModel::requestOlderData: Unable to request a page index less than 0";
        return;
    }
    startPage(page);
}

void SmartHistoricalDataModel::dealFailedRequest()
{
    SmartHistoricalDataModelPrivate *p = dd();
    if (!p->listDataOper) {
        qWarning() << "SmartHistoricalDataModel::dealFailedRequest: ListDataOper is nullptr";
        return;
    }
    if (p->cancelledByReset) {
        // Cleared after swallowing one failure, so that the next genuine one is reported.
        p->cancelledByReset = false;
        qDebug() << "SmartHistoricalDataModel::dealFailedRequest: The page request was cancelled by a reset";
        return;
    }
    emit requestFailed(p->listDataOper->failedMessage());
}

bool SmartHistoricalDataModel::append(const Batch &batch)
{
    SmartHistoricalDataModelPrivate *p = dd();
    // Taken before the base adds its rows: it is the page's first row, and the growth afterwards
    // is the page's row count.
    const int before = rowCount();
    const bool ok = HistoricalDataModel::append(batch);
    // A batch the base does not accept is taken as the end of the data: progress goes to 1, and
    // allDataGot is emitted unless the flag was already set.
    if (!ok) {
        emit progress(1.0);
        if (!p->allDataGot) {
            p->allDataGot = true;
            emit allDataGot();
        }
        return false;
    }
    p->allDataGot = false;
    p->earliest = std::min<qint64>(p->earliest, batch.firstKey());
    p->latest = std::max<qint64>(p->latest, batch.lastKey());
    const int page = p->listDataOper->currentPage();
    p->pageSizeMap.insert(page, qMakePair(before, rowCount() - before));

    // Whole pages are dropped, never parts of one. At the default limit of 100000 with 200 rows a
    // page, pages 0 to 499 fit exactly; page 500 makes 100200 rows, so page 0 goes and 100000
    // remain.
    while (qint64(rowCount()) > p->maxRowSize) {
        if (p->pageSizeMap.isEmpty()) {
            qWarning() << "SmartHistoricalDataModel::append: The pageSizeMap is empty, but the row count is bigger "
                          "than maxRowSize";
            break;
        }
        const auto oldest = p->pageSizeMap.begin();
        // Copied out because erasing the entry invalidates the iterator, while count is still
        // needed for the shift below.
        const int first = oldest.value().first;
        const int count = oldest.value().second;
        // If nothing can be removed the row count stays above the limit, and without the break the
        // loop would not end.
        if (!removeRows(first, count))
            break;
        p->pageSizeMap.erase(oldest);
        // The remaining pages move up by the removed rows: a page that began at row 200 begins at
        // row 0 after 200 rows go.
        for (auto it = p->pageSizeMap.begin(); it != p->pageSizeMap.end(); ++it)
            it.value().first -= count;
    }
    emit recivedData();
    emit progress(currentProgress());
    return ok;
}

void SmartHistoricalDataModel::onModelAboutToReset()
{
    SmartHistoricalDataModelPrivate *p = dd();
    ListHistoricalDataOperator *op = p->listDataOper;
    if (op->state() == BusinessOperator::Running || op->state() == BusinessOperator::Waiting) {
        // Set before stop(), because the failed signal may arrive during that call.
        p->cancelledByReset = true;
        op->stop();
        // If the operator is not in Stopping afterwards, no cancel is left to wait for, and a flag
        // left set would hide a later real failure.
        if (op->state() != BusinessOperator::Stopping)
            p->cancelledByReset = false;
    }
    p->pageSizeMap.clear();
    p->allDataGot = false;
    p->earliest = std::numeric_limits<qint64>::max();
    p->latest = std::numeric_limits<qint64>::min();
}
