/*
 * Answers history queries from a list of samples in memory. The constructor registers answer()
 * with the server, so the pager must live as long as requests can arrive. answer() records each
 * request, then applies a hold, then a refusal, and only then filters the samples, cuts out the
 * page and spoils its types if asked to.
 */
#include "tests/support/historypager.h"

#include <QJsonArray>

#include <algorithm>

HistoryPager::HistoryPager(CloudServer *server, int apiMode)
    : m_apiMode(apiMode)
{
    server->setHandler(QStringLiteral("inter/listVarValue"), [this](const CloudRequest &r) { return answer(r); });
}

void HistoryPager::setSamples(const QList<HistorySample> &samples)
{
    m_samples = samples;
    // Latest first, as the pages are cut straight from this order. A stable sort keeps records of
    // the same time in the order given.
    std::stable_sort(m_samples.begin(), m_samples.end(),
                     [](const HistorySample &a, const HistorySample &b) { return a.time > b.time; });
}

QList<HistorySample> HistoryPager::table(const QList<int> &ids, int first, int step, int count, int emptyEvery)
{
    QList<HistorySample> samples;
    for (int k = 0; k < count; ++k) {
        for (int i = 0; i < ids.size(); ++i) {
            // With emptyEvery 3, the times 0, 3 and 6 carry every id and those between only the
            // first. Zero leaves nothing out.
            if (i > 0 && emptyEvery > 0 && k % emptyEvery != 0)
                continue;
            samples << HistorySample{first + k * step, ids.at(i), QStringLiteral("%1.%2").arg(ids.at(i)).arg(k)};
        }
    }
    return samples;
}

void HistoryPager::failPage(int page, int times)
{
    m_failures.insert(page, times);
}

void HistoryPager::holdPage(int page)
{
    m_held.insert(page);
}

void HistoryPager::setWrongTypes(int page, WrongType kind)
{
    m_wrong.insert(page, kind);
}

void HistoryPager::clearFaults()
{
    m_failures.clear();
    m_held.clear();
    m_wrong.clear();
}

CloudReply HistoryPager::answer(const CloudRequest &request)
{
    m_last = request;
    // Takes a form field first, then the JSON body, where numbers become text. A missing field
    // ends up as 0 or an empty id list.
    auto field = [&request](const char *name) {
        const QString key = QString::fromLatin1(name);
        if (request.fields.contains(key))
            return request.fields.value(key);
        return request.json.value(key).toVariant().toString();
    };
    const int page = field("page").toInt();
    const int pageSize = std::max(1, field("pageSize").toInt());
    const qint64 begin = field("beginTime").toLongLong();
    const qint64 end = field("endTime").toLongLong();
    QSet<int> ids;
    for (const QString &id : field("varIdList").split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids.insert(id.toInt());
    // Noted before any fault is applied, so held and refused pages are counted too.
    m_asked << page;

    auto ok = [this](const QJsonObject &data) { return m_apiMode == 3 ? CloudReply::ok3(data) : CloudReply::ok2(data); };
    // A hold comes before a refusal and uses up none of its count.
    if (m_held.contains(page)) {
        CloudReply reply = ok(QJsonObject());
        reply.hold = true;
        return reply;
    }
    auto failure = m_failures.find(page);
    // A count of 3 falls to 0 over three refusals, and 0 then means the page answers. A negative
    // count never changes, so it refuses until clearFaults().
    if (failure != m_failures.end() && failure.value() != 0) {
        if (failure.value() > 0)
            --failure.value();
        return m_apiMode == 3 ? CloudReply::fail3(QStringLiteral("暂无数据")) : CloudReply::fail2(QStringLiteral("暂无数据"));
    }

    QList<HistorySample> chosen;
    for (const HistorySample &s : qAsConst(m_samples)) {
        if (ids.contains(s.varId) && s.time >= begin && s.time <= end)
            chosen << s;
    }
    const WrongType wrong = m_wrong.value(page, None);
    if (wrong == ListNotArray)
        return ok(QJsonObject{{QStringLiteral("list"), QStringLiteral("none")}});
    QJsonArray list;
    // With 450 matches and a pageSize of 200, page 2 holds records 400 to 449, and page 3 starts
    // at 600 and gives an empty list.
    const int from = page * pageSize;
    for (int i = from; i < std::min<int>(chosen.size(), from + pageSize); ++i) {
        const HistorySample &s = chosen.at(i);
        QJsonObject record{{QStringLiteral("dataType"), 3}, {QStringLiteral("sample"), true}};
        // A wrong time or a missing id spoils just the first record, leaving good ones after it;
        // ValueAsNumber changes the whole page.
        const bool firstOfPage = i == from;
        record.insert(QStringLiteral("sampleTime"), wrong == TimeAsText && firstOfPage ? QJsonValue(QStringLiteral("noon"))
                                                                                       : QJsonValue(s.time));
        if (!(wrong == IdMissing && firstOfPage))
            record.insert(QStringLiteral("varId"), s.varId);
        record.insert(QStringLiteral("value"), wrong == ValueAsNumber ? QJsonValue(s.value.toDouble()) : QJsonValue(s.value));
        list.append(record);
    }
    return ok(QJsonObject{{QStringLiteral("list"), list}});
}
