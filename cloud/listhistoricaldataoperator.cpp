#include "cloud/listhistoricaldataoperator.h"

#include "cloud/variableapi.h"
#include "core/jsonparser.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QPointer>
#include <QTimer>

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
    if (state() != Idle && state() != Finished)
        stop();
    m_currentPage = -1;
    m_allDataGot = false;
    QTimer::singleShot(0, this, [this] { start(); });
}

ClientRequest *ListHistoricalDataOperator::createRequest()
{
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
        ClientRequestOperator::failedAct(QJsonObject());
        return;
    }

    const QList<VariableInfo> records = JsonParser::toObjectList<VariableInfo>(data, QStringLiteral("list"));
    QPointer<ListHistoricalDataOperator> self(this);
    if (records.isEmpty()) {
        qWarning().noquote() << "ListHistoricalDataOperator::successAct: Received variable list is empty" << m_sn;
        emit emptyDataGot();
        if (!self)
            return;
    }

    QMap<int, QHash<int, VariableInfo>> values;
    for (const VariableInfo &record : records)
        values[record.sampleTime()][record.varId()] = record;

    emit success(values);
    if (!self)
        return;
    if (m_autoNextPage)
        ++m_currentPage;
    ClientRequestOperator::successAct(data);
}
