#pragma once

// The paging handler of "inter/listVarValue" on the loopback cloud server:
//
//   CloudServer server; server.listen();
//   HistoryPager pager(&server);
//   pager.setSamples(HistoryPager::table({1, 2}, 1700000000, 60, 450)); // 450 times, ids 1 and 2
//   pager.failPage(2, 3);        // page 2 fails three times, then answers
//   pager.holdPage(3);           // page 3 is never answered
//   pager.setWrongTypes(1, HistoryPager::TimeAsText);
//
// Each page holds pageSize records of the samples within the asked ids and
// times, the latest first (page 0 ends at the latest time), then empty pages.

#include "tests/support/cloudserver.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

struct HistorySample
{
    int time = 0;
    int varId = 0;
    QString value;
};

class HistoryPager
{
public:
    enum WrongType { None, TimeAsText, IdMissing, ValueAsNumber, ListNotArray };

    explicit HistoryPager(CloudServer *server, int apiMode = 2);

    void setSamples(const QList<HistorySample> &samples);
    QList<HistorySample> samples() const { return m_samples; }
    // count sample times from first, step seconds apart, one record per id at
    // each time; the value of id i at time t is "<i>.<k>" (k counts the times).
    // Every emptyEvery-th time leaves out its records of the ids after the first.
    static QList<HistorySample> table(const QList<int> &ids, int first, int step, int count, int emptyEvery = 0);

    // The next times answers of page are refusals (times < 0: always).
    void failPage(int page, int times = -1);
    void holdPage(int page);
    void setWrongTypes(int page, WrongType kind);
    void clearFaults();

    // Pages in the order they were asked for.
    QList<int> pagesAsked() const { return m_asked; }
    int requestCount() const { return m_asked.size(); }
    CloudRequest lastRequest() const { return m_last; }

private:
    CloudReply answer(const CloudRequest &request);

    int m_apiMode;
    QList<HistorySample> m_samples;
    QHash<int, int> m_failures;
    QSet<int> m_held;
    QHash<int, WrongType> m_wrong;
    QList<int> m_asked;
    CloudRequest m_last;
};
