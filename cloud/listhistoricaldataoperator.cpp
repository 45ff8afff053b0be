/*
 * Reads recorded variable values of one device page by page, one page for each run.
 * createRequest() builds the query from the current settings, so a setter called between runs
 * applies to the next request. successAct() checks the reply, sorts its records by time and
 * variable, emits them and then closes the run. m_currentPage carries the position from run to
 * run, and restart() resets it to begin again at the first page.
 */
#include "cloud/listhistoricaldataoperator.h"

#include "cloud/variableapi.h"
#include "core/jsonparser.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QPointer>
#include <QTimer>

#include <climits>

namespace {

// A JSON number or a text of decimal digits that fits an int.
bool wholeNumber(const QJsonValue &value)
{
    // The range is tested before the cast, because converting a double outside the int range is
    // undefined. 12.5 becomes 12, differs from the original and is refused.
    if (value.isDouble()) {
        const double number = value.toDouble();
        return number >= double(INT_MIN) && number <= double(INT_MAX) && number == double(int(number));
    }
    if (value.isString()) {
        bool ok = false;
        // " 42 " passes after trimming; "12a" and an empty text do not.
        value.toString().trimmed().toInt(&ok);
        return ok;
    }
    return false;
}

} // namespace

ListHistoricalDataOperator::ListHistoricalDataOperator(const QString &sn, const QStringList &varIds,
                                                       uint beginTime, uint endTime, int firstPage,
                                                       int pageSize, QObject *parent)
    : ClientRequestOperator(parent)
    , m_sn(sn)
    , m_varIds(varIds)
    , m_beginTime(beginTime)
    , m_endTime(endTime)
    , m_firstPage(firstPage)
    , m_pageSize(pageSize)
{
}

ListHistoricalDataOperator::~ListHistoricalDataOperator() = default;

void ListHistoricalDataOperator::setVarIds(const QList<int> &ids)
{
    // The new ids replace the old list and are kept as decimal text.
    m_varIds.clear();
    m_varIds.reserve(ids.size());
    for (int id : ids)
        m_varIds << QString::number(id);
}

void ListHistoricalDataOperator::setBeginTime(const QDateTime &time)
{
    m_beginTime = uint(time.toSecsSinceEpoch());
}

void ListHistoricalDataOperator::setEndTime(const QDateTime &time)
{
    m_endTime = uint(time.toSecsSinceEpoch());
}

void ListHistoricalDataOperator::setSerialNumber(const QString &sn)
{
    m_sn = sn;
}

void ListHistoricalDataOperator::setCurrentPage(int page)
{
    m_currentPage = page;
}

void ListHistoricalDataOperator::setPageSize(int size)
{
    m_pageSize = size;
}

void ListHistoricalDataOperator::setAutoNextPage(bool on)
{
    m_autoNextPage = on;
}

bool ListHistoricalDataOperator::start()
{
    if (m_allDataGot) {
        qWarning() << "ListHistoricalDataOperator::start: All datas has already got, there is no necessary to "
                      "request new data";
        return false;
    }
    return ClientRequestOperator::start();
}

void ListHistoricalDataOperator::restart()
{
    // A run in progress has to be stopped before a new one can begin.
    if (state() != Idle && state() != Finished)
        stop();
    // -1 makes createRequest() fall back to m_firstPage.
    m_currentPage = -1;
    m_allDataGot = false;
    // The new run begins from the event loop, after restart() has returned. With this as context,
    // the call is dropped if the operator is deleted first.
    QTimer::singleShot(0, this, [this] { start(); });
}

ClientRequest *ListHistoricalDataOperator::createRequest()
{
    // With a first page of 1, the first request asks for page 1; later runs keep whatever page is
    // stored.
    if (m_currentPage == -1)
        m_currentPage = m_firstPage;
    return VariableAPI::listVarValue(m_sn, m_varIds, m_beginTime, m_endTime, m_currentPage, m_pageSize,
                                     FunSuccessAct(), FunFailedAct());
}

void ListHistoricalDataOperator::successAct(const QJsonObject &data)
{
    // A page that cannot be read must not pass for an empty one: that would
    // skip its values and move on to the next page.
    const auto it = data.constFind(QStringLiteral("list"));
    // A single entry that is not an object makes the whole page unreadable.
    bool readable = it != data.constEnd() && it.value().isArray();
    if (readable) {
        const QJsonArray array = it.value().toArray();
        for (const QJsonValue &value : array) {
            if (!value.isObject()) {
                readable = false;
                break;
            }
        }
    }
    if (!readable) {
        qWarning().noquote() << "ListHistoricalDataOperator::successAct: The reply holds no readable \"list\" for"
                             << m_sn;
        // The page number stays as it is, so the next run asks for the same page.
        ClientRequestOperator::failedAct(QJsonObject());
        return;
    }

    // A record whose time or id cannot be read would land at 1970 or under id -1.
    QJsonArray readableRecords;
    // Unlike a damaged list, a bad record costs only itself; the rest of the page is kept.
    int skipped = 0;
    for (const QJsonValue &value : it.value().toArray()) {
        const QJsonObject record = value.toObject();
        if (wholeNumber(record.value(QStringLiteral("sampleTime"))) && wholeNumber(record.value(QStringLiteral("varId"))))
            readableRecords.append(record);
        else
            ++skipped;
    }
    if (skipped > 0)
        qWarning().noquote() << "ListHistoricalDataOperator::successAct: Records without a readable sampleTime or varId skipped:"
                             << skipped << m_sn;
    // The remaining records are wrapped under "list" again because the parser takes an object and
    // a key.
    const QList<VariableInfo> records = JsonParser::toObjectList<VariableInfo>(
        QJsonObject{{QStringLiteral("list"), readableRecords}}, QStringLiteral("list"));
    QPointer<ListHistoricalDataOperator> self(this);
    // Also reached when every record was skipped. The run still succeeds: after emptyDataGot() an
    // empty map is emitted as well.
    if (records.isEmpty()) {
        qWarning().noquote() << "ListHistoricalDataOperator::successAct: Received variable list is empty" << m_sn;
        emit emptyDataGot();
        if (!self)
            return;
    }

    // The outer key is the sample time, in ascending order, and the inner key the variable id. If
    // both repeat, the later record replaces the earlier one.
    QMap<int, QHash<int, VariableInfo>> values;
    for (const VariableInfo &record : records)
        values[record.sampleTime()][record.varId()] = record;

    emit success(values);
    if (!self)
        return;
    // Advanced before the run is closed, so a start() made in answer to its end asks for the next
    // page: after page 4, page 5.
    if (m_autoNextPage)
        ++m_currentPage;
    ClientRequestOperator::successAct(data);
}
