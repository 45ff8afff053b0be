/*
 * Checks a table model of historical samples and the paging model that fills such a table from a
 * cloud server. The first tests hand batches straight to append and read back rows, texts, headers
 * and time lookups. The network tests set the model up with prepare, call reqeustNewData and let
 * the event loop run until a local server has answered. That server is started once in
 * initTestCase and shared, while a pager or handler made in the test decides the replies. Later
 * batches go below the rows already present, so the order of the append calls matters.
 */
#include "history/historicaldatamodel.h"
#include "history/smarthistoricaldatamodel.h"

#include "cloud/clientrequest.h"
#include "cloud/listhistoricaldataoperator.h"

#include "tests/history/historytest.h"
#include "tests/support/cloudserver.h"
#include "tests/support/fixture.h"
#include "tests/support/historypager.h"

#include <QColor>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QJsonArray>
#include <QJsonObject>

#include <ctime>

static const TestSupport::Fixture fixture;

using namespace historytest;

class tst_HistoricalDataModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void appendAndFillDown();
    void emptyBatch();
    void unknownIdDropped();
    void setVarsSignals_data();
    void setVarsSignals();
    void removeRows_data();
    void removeRows();
    void headersAndRoles();
    void timeLookups();
    void localTimeTexts_data();
    void localTimeTexts();
    void fillDownAfterRemoval();
    void manyPagesThenBothEnds();

    void pagesToTheEnd();
    void oneRequestInFlight();
    void failedPageRetriedThenReported();
    void rowLimitDropsOldestPages();
    void resetCancelsAndRestarts();
    void progressRises();
    void wrongTypes_data();
    void wrongTypes();
    void serverStopsMidPage();
    void autoRequestLoadsAll();

private:
    // Brings a model to a known start: no rows, the given variables, a fixed sn and a time range
    // in seconds since the epoch. It can be called again on a model in use, where its clear also
    // cancels a running request.
    void prepare(SmartHistoricalDataModel &model, const Variables &vars, int begin, int end);

    CloudServer m_server;
};

// QTest runs this once before the first test. The server has to listen before its base URL is
// taken, and the host name is set on the class, so it holds for the requests of the later tests
// too.
void tst_HistoricalDataModel::initTestCase()
{
    QVERIFY(m_server.listen());
    ClientRequest::setHostName(m_server.baseUrl());
}

void tst_HistoricalDataModel::appendAndFillDown()
{
    Variables vars(3);
    HistoricalDataModel model;
    model.setVars(vars.pointers());
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // Times 100, 200, 300; id 3 only at 300, id 1 at 100 and 300, id 2 at 200.
    QVERIFY(model.append(batch({{100, {{1, "a100"}}}, {200, {{2, "b200"}}}, {300, {{3, "c300"}, {1, "a300"}}}})));
    // The whole batch arrives as one insertion of rows 0 to 2, not as one signal per row.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(inserted.at(0).at(2).toInt(), 2);
    QCOMPARE(model.rowCount(), 3);
    // Three fixed columns (seconds, date, time) and one for each of the three variables, so
    // variable columns start at 3.
    QCOMPARE(model.columnCount(), 6);
    // Latest first, with the three fixed cells.
    QCOMPARE(model.data(0, 0), QVariant(300));
    QCOMPARE(model.data(1, 0), QVariant(200));
    QCOMPARE(model.data(2, 0), QVariant(100));
    const QDateTime t300 = QDateTime::fromSecsSinceEpoch(300);
    QCOMPARE(model.data(0, 1).toString(), t300.toString("yyyy-MM-dd"));
    QCOMPARE(model.data(0, 2).toString(), t300.toString("HH:mm:ss"));
    // Filled cells, and the fill-down rule for the empty ones.
    QCOMPARE(model.data(0, 3).toString(), QStringLiteral("a300"));
    // Row 1 is time 200, where id 1 has no sample, so the cell shows the nearest older value, the
    // one from 100. Filling looks down to older rows and not up: a300 in the row above is not
    // used.
    QCOMPARE(model.data(1, 3).toString(), QStringLiteral("a100"));
    QCOMPARE(model.data(0, 4).toString(), QStringLiteral("b200"));
    QCOMPARE(model.data(2, 4), QVariant()); // nothing below
    QCOMPARE(model.data(1, 5), QVariant());
    QCOMPARE(model.data(0, 5).toString(), QStringLiteral("c300"));
    // A later batch is appended after, and fills the gaps above it.
    QVERIFY(model.append(batch({{50, {{2, "b50"}, {3, "c50"}}}})));
    QCOMPARE(model.rowCount(), 4);
    // Row 2 is time 100 and had nothing below it for id 2. The new row at 50 now supplies the
    // value, so cells of rows inserted earlier can change when a batch is appended.
    QCOMPARE(model.data(2, 4).toString(), QStringLiteral("b50"));
    QCOMPARE(model.data(1, 5).toString(), QStringLiteral("c50"));
    // The same time in two batches gives two rows.
    QVERIFY(model.append(batch({{300, {{1, "again"}}}})));
    // The rows now read 300, 200, 100, 50, 300: batches are not merged or sorted against each
    // other. The lookup returns the topmost match, row 0 and not row 4.
    QCOMPARE(model.rowOfDateTime(QDateTime::fromSecsSinceEpoch(300)), 0);
    QCOMPARE(model.rowCount(), 5);
    // Out of range.
    QTest::ignoreMessage(QtWarningMsg, "HistoricalDataModel::data: Data out of range 5");
    QCOMPARE(model.data(5, 0), QVariant());
    QCOMPARE(model.data(0, -1), QVariant());
}

void tst_HistoricalDataModel::emptyBatch()
{
    HistoricalDataModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // An empty batch is refused with false and sends no insertion signal, so views are not told of
    // a change that did not happen.
    QVERIFY(!model.append(HistoricalDataModel::Batch()));
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(model.rowCount(), 0);
}

void tst_HistoricalDataModel::unknownIdDropped()
{
    Variables vars(1);
    HistoricalDataModel model;
    model.setVars(vars.pointers());
    QTest::ignoreMessage(QtWarningMsg, "HistoricalDataModel::append: The var is not in the header map 9");
    // The unknown id 9 costs its own cell and nothing more: append still succeeds, the row at 10
    // stays, and the value of id 1 beside it is kept.
    QVERIFY(model.append(batch({{10, {{9, "x"}, {1, "y"}}}})));
    QCOMPARE(model.data(0, 3).toString(), QStringLiteral("y"));
    QCOMPARE(model.columnCount(), 4);
}

void tst_HistoricalDataModel::setVarsSignals_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("sameObjects");
    QTest::addColumn<int>("firstSection");
    QTest::addColumn<int>("lastSection");
    // A first section of -1 marks the case in which no header signal may come, because the
    // variables have not changed.
    QTest::newRow("same list") << 2 << 2 << true << -1 << -1;
    QTest::newRow("two new") << 0 << 2 << false << 3 << 4;
    // The range runs from 3 to 3 + after - 1. With no variables left that is 3 to 2, so the last
    // section lies before the first.
    QTest::newRow("none") << 2 << 0 << false << 3 << 2;
}

void tst_HistoricalDataModel::setVarsSignals()
{
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(bool, sameObjects);
    QFETCH(int, firstSection);
    QFETCH(int, lastSection);
    Variables vars(2);
    HistoricalDataModel model;
    QList<QPointer<MemoryBlockVariable>> list = vars.pointers();
    model.setVars(list.mid(0, before));
    QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::columnsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::columnsRemoved);
    model.setVars(sameObjects ? QList<QPointer<MemoryBlockVariable>>(list.mid(0, before)) : list.mid(0, after));
    if (firstSection < 0) {
        QCOMPARE(header.count(), 0);
        return;
    }
    QCOMPARE(header.count(), 1);
    QCOMPARE(header.at(0).at(1).toInt(), firstSection);
    QCOMPARE(header.at(0).at(2).toInt(), lastSection);
    QCOMPARE(model.columnCount(), 3 + after);
    // Columns are added or taken away in one step: going from 0 to 2 variables gives a single
    // insertion, going from 2 to 0 a single removal.
    QCOMPARE(inserted.count() + removed.count(), 1);
}

void tst_HistoricalDataModel::removeRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QList<int>>("left");
    QTest::newRow("last two") << 3 << 2 << true << QList<int>{5, 4, 3};
    // Row 4 exists, but 4 + 2 = 6 goes past the 5 rows. The call is refused as a whole, and row 4
    // is not removed either.
    QTest::newRow("past the end") << 4 << 2 << false << QList<int>{5, 4, 3, 2, 1};
    QTest::newRow("negative row") << -1 << 1 << false << QList<int>{5, 4, 3, 2, 1};
    QTest::newRow("negative count") << 0 << -1 << false << QList<int>{5, 4, 3, 2, 1};
    QTest::newRow("first") << 0 << 1 << true << QList<int>{4, 3, 2, 1};
    // Row 5 is one past the last row, yet valid here because a count of 0 removes nothing.
    QTest::newRow("none") << 5 << 0 << true << QList<int>{5, 4, 3, 2, 1};
}

void tst_HistoricalDataModel::removeRows()
{
    QFETCH(int, row);
    QFETCH(int, count);
    QFETCH(bool, ok);
    QFETCH(QList<int>, left);
    HistoricalDataModel model;
    // A time without cells still makes a row. Latest first, the five times read 5, 4, 3, 2, 1,
    // which is the order used in the lists of rows left.
    QVERIFY(model.append(batch({{1, {}}, {2, {}}, {3, {}}, {4, {}}, {5, {}}})));
    // The message is expected for refused calls alone, since QTest fails a test whose expected
    // message does not come.
    if (!ok)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("HistoricalDataModel::removeRows: The specified row is out of bound--row: .*--dataSize: 5"));
    QCOMPARE(model.removeRows(row, count), ok);
    QList<int> times;
    for (int r = 0; r < model.rowCount(); ++r)
        times << model.data(r, 0).toInt();
    QCOMPARE(times, left);
}

void tst_HistoricalDataModel::fillDownAfterRemoval()
{
    Variables vars(1);
    HistoricalDataModel model;
    model.setVars(vars.pointers());
    QVERIFY(model.append(batch({{1, {{1, "one"}}}, {2, {}}, {3, {{1, "three"}}}, {4, {}}, {5, {}}})));
    // Rows: 5, 4, 3(three), 2, 1(one).
    QCOMPARE(model.data(0, 3).toString(), QStringLiteral("three"));
    // This takes out times 4 and 3, among them the row that supplied "three". Row 0 must then find
    // the next older value, so a filled cell may not keep what it showed before the removal.
    QVERIFY(model.removeRows(1, 2));
    // Rows: 5, 2, 1(one).
    QCOMPARE(model.data(0, 3).toString(), QStringLiteral("one"));
    QCOMPARE(model.data(2, 3).toString(), QStringLiteral("one"));
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    // Clearing removes the rows but keeps the variables, so the columns stay.
    QCOMPARE(model.varCount(), 1);
}

void tst_HistoricalDataModel::manyPagesThenBothEnds()
{
    // 40 pages of 37 rows, older page by page; one value every fifth time.
    Variables vars(1);
    HistoricalDataModel model;
    model.setVars(vars.pointers());
    // 37 is no multiple of 5, so the rows with a value fall at different places from page to page
    // and the gaps run across page borders.
    const int pageRows = 37;
    const int pages = 40;
    const int newest = 1999800;
    for (int page = 0; page < pages; ++page) {
        HistoricalDataModel::Batch values;
        for (int r = 0; r < pageRows; ++r) {
            const int t = newest - (page * pageRows + r) * 60;
            // Taking the entry creates it, so the time becomes a row even when no value is put in
            // below.
            QHash<int, VariableInfo> &cells = values[t];
            if (t % 300 == 0)
                cells.insert(1, record(t, 1, QString::number(t)));
        }
        QVERIFY(model.append(values));
        QCOMPARE(model.rowCount(), (page + 1) * pageRows);
        const int last = model.rowCount() - 1;
        // Row n stands at newest - n * 60 whichever page it came from. Row 37, the first of the
        // second page, is at 1999800 - 2220 = 1997580.
        QCOMPARE(model.data(last, 0).toInt(), newest - last * 60);
        QCOMPARE(model.text(last, 2), QDateTime::fromSecsSinceEpoch(newest - last * 60).toString("HH:mm:ss"));
    }
    auto expectedValue = [&](int row) {
        // The value at or below the row: the next time divisible by 300 going back.
        int t = model.data(row, 0).toInt();
        while (t % 300 != 0)
            t -= 60;
        // When the search passes the oldest row left, there is no value to show and the cell is
        // empty. The oldest row after the removals is at 1913280; the next time divisible by 300
        // is 1913100, which is no longer in the model.
        const int oldest = model.data(model.rowCount() - 1, 0).toInt();
        return t < oldest ? QString() : QString::number(t);
    };
    // The newest page goes, then the oldest: rows, times and fill-down hold at both ends.
    QVERIFY(model.removeRows(0, pageRows));
    // The row count is read again after the first removal, so this hits the last 37 of the
    // remaining rows.
    QVERIFY(model.removeRows(model.rowCount() - pageRows, pageRows));
    QCOMPARE(model.rowCount(), (pages - 2) * pageRows);
    QCOMPARE(model.data(0, 0).toInt(), newest - pageRows * 60);
    QCOMPARE(model.data(model.rowCount() - 1, 0).toInt(), newest - ((pages - 1) * pageRows - 1) * 60);
    // Values come every fifth row, so five rows at each end cover every distance from a cell to
    // its value, including the last two rows, which have none below them.
    for (int row : {0, 1, 2, 3, 4, model.rowCount() - 5, model.rowCount() - 4, model.rowCount() - 3,
                    model.rowCount() - 2, model.rowCount() - 1})
        QCOMPARE(model.text(row, 3), expectedValue(row));
    // A later page goes after the rows left.
    QVERIFY(model.append(batch({{100, {{1, "old"}}}})));
    QCOMPARE(model.data(model.rowCount() - 1, 0).toInt(), 100);
    // The row above it has no value of its own and now shows the new one.
    QVERIFY(model.data(model.rowCount() - 2, 0).toInt() % 300 != 0);
    QCOMPARE(model.text(model.rowCount() - 2, 3), QStringLiteral("old"));
}

void tst_HistoricalDataModel::headersAndRoles()
{
    Variables vars(2);
    QList<QPointer<MemoryBlockVariable>> list = vars.pointers();
    HistoricalDataModel model;
    model.setVars(list);
    QVERIFY(model.append(batch({{10, {{1, "x"}}}})));
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("dateTime"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("日期"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("时间"));
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("c1"));
    // With two variables the sections are 0 to 4, so 5 is the first one out of range.
    QCOMPARE(model.headerData(5, Qt::Horizontal), QVariant());
    QCOMPARE(model.headerData(-1, Qt::Horizontal), QVariant());
    QCOMPARE(model.headerData(0, Qt::Vertical).toInt(), 1);
    QCOMPARE(model.headerTexts(Qt::Horizontal), (QStringList{"dateTime", "日期", "时间", "c1", "c2"}));
    const QModelIndex cell = model.index(0, 3);
    QCOMPARE(model.data(cell, Qt::DisplayRole).toString(), QStringLiteral("x"));
    QCOMPARE(model.data(cell, Qt::EditRole).toString(), QStringLiteral("x"));
    QCOMPARE(model.data(cell, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    QCOMPARE(model.data(cell, Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
    QCOMPARE(model.data(cell, Qt::ToolTipRole), QVariant());
    QCOMPARE(model.data(QModelIndex(), Qt::DisplayRole), QVariant());
    // A destroyed variable keeps its column without a title.
    vars.owned[1].reset();
    QTest::ignoreMessage(QtWarningMsg, "HistoricalDataModel::headerData: The var is nullptr");
    QCOMPARE(model.headerData(4, Qt::Horizontal), QVariant());
    QCOMPARE(model.columnCount(), 5);
}

// The rows are, from the top, base + 3 days, base + 2 days + 60 s, base + 1 day + 5 s and base +
// 100 s, the last two from a second batch. The limits are local midnights, so base is taken from a
// local date as well.
void tst_HistoricalDataModel::timeLookups()
{
    HistoricalDataModel model;
    const int day = 86400;
    const int base = int(QDateTime(QDate(2024, 3, 10), QTime(0, 0)).toSecsSinceEpoch());
    // Page 1 (newest first), then page 2 (older).
    QVERIFY(model.append(batch({{base + 2 * day + 60, {}}, {base + 3 * day, {}}})));
    QVERIFY(model.append(batch({{base + 100, {}}, {base + day + 5, {}}})));
    QCOMPARE(model.dateTimeAt(0), QDateTime::fromSecsSinceEpoch(base + 3 * day));
    // The first match is meant in row order, not in time: row 1, shortly after midnight on the
    // 12th, is nearer to the limit, but row 0 comes first.
    QCOMPARE(model.firstRowAtOrAfter(QDateTime(QDate(2024, 3, 12), QTime(0, 0))), 0);
    QCOMPARE(model.firstRowAtOrAfter(QDateTime(QDate(2024, 3, 14), QTime(0, 0))), -1);
    QCOMPARE(model.rowOfDateTime(QDateTime::fromSecsSinceEpoch(base + day + 5)), 2);
    // The lookup wants the exact second. Base + 1 lies close to the row at base + 100 and still
    // finds nothing.
    QCOMPARE(model.rowOfDateTime(QDateTime::fromSecsSinceEpoch(base + 1)), -1);
}
namespace {

// Restores the process's time zone when the test ends.
class ZoneGuard
{
public:
    // The old state is saved before TZ is overwritten. The flag is needed because qgetenv returns
    // an empty array both for an unset and for an empty variable. The C library takes over the new
    // zone with tzset.
    explicit ZoneGuard(const QByteArray &zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    // Doing this in the destructor covers the early returns of failed QVERIFY and QCOMPARE checks.
    // Otherwise the next tests would run in the wrong zone.
    ~ZoneGuard()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

// The data rows are built before the test switches the zone, so the start times are given in UTC
// and do not depend on the zone of the machine.
qint64 utc(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC).toSecsSinceEpoch();
}

} // namespace

void tst_HistoricalDataModel::localTimeTexts_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("offsetChanges");
    // Samples every 7 s over the changes of the local clock; the zone files
    // must be installed (package tzdata).
    QTest::newRow("Berlin, clocks forward") << QByteArray("Europe/Berlin") << utc(2024, 3, 30, 23, 0) << 7 << 2200 << true;
    // The clock goes back at 01:00 UTC, two hours after the start, and 2200 samples of 7 s span
    // about 4.3 hours. The local hour from 02:00 to 03:00 therefore appears twice, with the same
    // texts for different rows.
    QTest::newRow("Berlin, clocks back") << QByteArray("Europe/Berlin") << utc(2024, 10, 26, 23, 0) << 7 << 2200 << true;
    // The extra 17 s move the minutes and seconds from sample to sample. 7000 steps of 18017 s
    // make about 1460 days.
    QTest::newRow("Berlin, one sample every 5 h over 4 years")
        << QByteArray("Europe/Berlin") << utc(2021, 1, 1, 0, 0) << 5 * 3600 + 17 << 7000 << true;
    // A change half-way through an hour of UTC.
    QTest::newRow("Lord Howe, half-hour change") << QByteArray("Australia/Lord_Howe") << utc(2024, 10, 5, 13, 0) << 7 << 2200 << true;
    QTest::newRow("Lord Howe, back") << QByteArray("Australia/Lord_Howe") << utc(2024, 4, 6, 13, 0) << 7 << 2200 << true;
    // The day changes with the clock: midnight skipped.
    QTest::newRow("Sao Paulo, midnight skipped") << QByteArray("America/Sao_Paulo") << utc(2018, 11, 4, 1, 0) << 7 << 2200 << true;
    // At midnight the clock goes back to 23:00, so the date falls back to the day before and the
    // last hour of that day runs twice.
    QTest::newRow("Sao Paulo, midnight twice") << QByteArray("America/Sao_Paulo") << utc(2018, 2, 18, 0, 0) << 7 << 2200 << true;
    // Local midnight at a quarter past a UTC hour.
    QTest::newRow("Kathmandu, midnight") << QByteArray("Asia/Kathmandu") << utc(2024, 6, 1, 16, 0) << 7 << 2200 << false;
    // A rule instead of a zone file.
    QTest::newRow("rule string") << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3") << utc(2024, 10, 26, 23, 0) << 7 << 2200 << true;
    // There is no change of offset, but the samples pass midnight into a new year after two hours.
    QTest::newRow("UTC") << QByteArray("UTC") << utc(2024, 12, 31, 22, 0) << 7 << 2200 << false;
}

void tst_HistoricalDataModel::localTimeTexts()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, first);
    QFETCH(int, step);
    QFETCH(int, count);
    QFETCH(bool, offsetChanges);
    // The rule string, known by its comma, and UTC need no zone file. For the others a missing
    // file would leave the C library on UTC, and the test would fail further down without a clear
    // cause.
    if (!zone.contains(',') && zone != "UTC")
        QVERIFY2(QFile::exists(QStringLiteral("/usr/share/zoneinfo/") + QString::fromLatin1(zone)), "tzdata is missing");
    // The guard has to stand before the first conversion to local time, as the offsets and
    // expected texts below are worked out in the zone it sets.
    const ZoneGuard guard(zone);
    const qint64 last = first + qint64(step) * (count - 1);
    const int firstOffset = QDateTime::fromSecsSinceEpoch(first).offsetFromUtc();
    bool changed = false;
    HistoricalDataModel::Batch values;
    for (int i = 0; i < count; ++i) {
        const qint64 t = first + qint64(step) * i;
        // Only the key matters: the access adds an empty row for this time.
        values[int(t)];
        changed = changed || QDateTime::fromSecsSinceEpoch(t).offsetFromUtc() != firstOffset;
    }
    // The rows really cross a change of the local clock (or none).
    QCOMPARE(changed, offsetChanges);
    HistoricalDataModel model;
    QVERIFY(model.append(values));
    QCOMPARE(model.rowCount(), count);
    for (int row = 0; row < count; ++row) {
        const qint64 t = last - qint64(step) * row;
        const QDateTime when = QDateTime::fromSecsSinceEpoch(t);
        QCOMPARE(model.data(row, 0).toLongLong(), t);
        // A plain comparison is used so that a failure can report the time in seconds with both
        // texts, which QCOMPARE on a single cell would not show.
        if (model.text(row, 1) != when.toString("yyyy-MM-dd") || model.text(row, 2) != when.toString("HH:mm:ss"))
            QFAIL(qPrintable(QStringLiteral("%1: %2 %3, expected %4").arg(t).arg(model.text(row, 1), model.text(row, 2),
                                                                          when.toString("yyyy-MM-dd HH:mm:ss"))));
    }
}

void tst_HistoricalDataModel::prepare(SmartHistoricalDataModel &model, const Variables &vars, int begin, int end)
{
    model.clear();
    model.setVars(vars.pointers());
    model.setSn(QStringLiteral("QX0001"));
    model.setBeginTime(QDateTime::fromSecsSinceEpoch(begin));
    model.setEndTime(QDateTime::fromSecsSinceEpoch(end));
}

void tst_HistoricalDataModel::pagesToTheEnd()
{
    HistoryPager pager(&m_server);
    // 450 times of one variable: pages of 200, 200 and 50 records, then empty.
    pager.setSamples(HistoryPager::table({1}, 1000, 10, 450));
    Variables vars(1);
    SmartHistoricalDataModel model;
    prepare(model, vars, 0, 100000);
    QSignalSpy received(&model, &SmartHistoricalDataModel::recivedData);
    QSignalSpy all(&model, &SmartHistoricalDataModel::allDataGot);
    for (int page = 0; page < 4; ++page) {
        model.reqeustNewData();
        // Two waits are needed: the server has seen the request before the model has dealt with
        // the answer. A call made while the operator still runs would send nothing, and the loop
        // would miss a page.
        QTRY_COMPARE(pager.requestCount(), page + 1);
        QTRY_VERIFY(!model.listDataOperator()->isRunning());
    }
    QCOMPARE(pager.pagesAsked(), (QList<int>{0, 1, 2, 3}));
    QCOMPARE(pager.lastRequest().fields.value("pageSize"), QStringLiteral("200"));
    QCOMPARE(pager.lastRequest().fields.value("sn"), QStringLiteral("QX0001"));
    QCOMPARE(pager.lastRequest().fields.value("varIdList"), QStringLiteral("1"));
    // Three pages had records. The empty fourth page gives no recivedData but the one allDataGot,
    // so a short page such as the third, with 50 records, does not yet count as the end.
    QCOMPARE(received.count(), 3);
    QCOMPARE(all.count(), 1);
    QVERIFY(model.isAllDataGot());
    QCOMPARE(model.rowCount(), 450);
    QCOMPARE(model.pages().value(0), qMakePair(0, 200));
    // An entry maps the page number to its first row and its number of rows: page 2 begins after
    // 200 + 200 rows.
    QCOMPARE(model.pages().value(2), qMakePair(400, 50));
    // Rows run from the latest to the earliest time.
    QCOMPARE(model.data(0, 0).toInt(), 1000 + 449 * 10);
    QCOMPARE(model.data(449, 0).toInt(), 1000);
    // The oldest row is at 1000 and the range begins at 0, so full progress comes from having
    // reached the end of the data, not from the time of the last row.
    QCOMPARE(model.currentProgress(), 1.0);
    // After the empty page nothing more is asked for.
    QTest::ignoreMessage(QtWarningMsg, "SmartHistoricalDataModel::reqeustNewData: AllData is got, there is no neccessary to request new data");
    model.reqeustNewData();
    // Gives a request sent by mistake time to reach the server before the count is compared.
    QTest::qWait(50);
    QCOMPARE(pager.requestCount(), 4);
}

void tst_HistoricalDataModel::oneRequestInFlight()
{
    HistoryPager pager(&m_server);
    pager.setSamples(HistoryPager::table({1}, 1000, 10, 10));
    pager.holdPage(0);
    Variables vars(1);
    SmartHistoricalDataModel model;
    prepare(model, vars, 0, 100000);
    model.reqeustNewData();
    // With the first reply held back, further calls must be dropped and not queued.
    model.reqeustNewData();
    model.reqeustNewData();
    QTRY_COMPARE(pager.requestCount(), 1);
    QTest::qWait(100);
    QCOMPARE(pager.requestCount(), 1);
    // A reset cancels the held page without reporting a failure and asks again.
    QSignalSpy failed(&model, &SmartHistoricalDataModel::requestFailed);
    // The hold is lifted first, so that the request for page 0 made after the reset gets its
    // answer.
    pager.clearFaults();
    prepare(model, vars, 0, 100000);
    model.reqeustNewData();
    QTRY_COMPARE(model.rowCount(), 10);
    QCOMPARE(failed.count(), 0);
    m_server.closeAll();
}

void tst_HistoricalDataModel::failedPageRetriedThenReported()
{
    HistoryPager pager(&m_server);
    pager.setSamples(HistoryPager::table({1}, 1000, 10, 300));
    pager.failPage(1);
    Variables vars(1);
    SmartHistoricalDataModel model;
    prepare(model, vars, 0, 100000);
    QSignalSpy failed(&model, &SmartHistoricalDataModel::requestFailed);
    model.reqeustNewData();
    QTRY_COMPARE(model.rowCount(), 200);
    // The rows arrive before the operator has finished, and a request made in between would be
    // ignored.
    QTRY_VERIFY(!model.listDataOperator()->isRunning());
    model.reqeustNewData();
    QTRY_COMPARE(failed.count(), 1);
    // One request and two retries.
    QCOMPARE(pager.pagesAsked(), (QList<int>{0, 1, 1, 1}));
    QVERIFY(!failed.at(0).at(0).toString().isEmpty());
    // Giving up on page 1 leaves the rows of page 0 in place, and a failure is not taken for the
    // end of the data.
    QCOMPARE(model.rowCount(), 200);
    QVERIFY(!model.isAllDataGot());
    // The next request asks for the same page again.
    pager.clearFaults();
    model.reqeustNewData();
    QTRY_COMPARE(model.rowCount(), 300);
    // The page number does not move on after a failure, so no gap is left between the rows of page
    // 0 and those loaded now.
    QCOMPARE(pager.pagesAsked().last(), 1);
}

void tst_HistoricalDataModel::rowLimitDropsOldestPages()
{
    Variables vars(1);
    SmartHistoricalDataModel model;
    model.setVars(vars.pointers());
    model.setMaxRowSize(450);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Works without the server: the current page of the operator is the number under which append
    // books the rows, so it has to be set first.
    auto page = [&](int number, int first, int count) {
        model.listDataOperator()->setCurrentPage(number);
        HistoricalDataModel::Batch values;
        for (int i = 0; i < count; ++i)
            values[first - i][1] = record(first - i, 1, QString::number(first - i));
        QVERIFY(model.append(values));
    };
    page(0, 10000, 200);
    page(1, 9000, 200);
    QCOMPARE(model.rowCount(), 400);
    page(2, 8000, 200); // 600 rows: page 0 goes, 400 left
    QCOMPARE(model.rowCount(), 400);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(model.pages().keys(), (QList<int>{1, 2}));
    // Page 1 began at row 200 and moves up to 0 once page 0 is gone. The page dropped first is the
    // one with the lowest number, which here holds the latest times.
    QCOMPARE(model.pages().value(1), qMakePair(0, 200));
    QCOMPARE(model.pages().value(2), qMakePair(200, 200));
    QCOMPARE(model.data(0, 0).toInt(), 9000);
    // The lower limit takes effect with the next append. From 500 rows, dropping page 1 leaves
    // 300, still over 150, and dropping page 2 leaves 100.
    model.setMaxRowSize(150);
    page(3, 7000, 100); // 500 rows: pages 1 and 2 go
    QCOMPARE(model.rowCount(), 100);
    QCOMPARE(model.pages().keys(), (QList<int>{3}));
    QCOMPARE(model.pages().value(3), qMakePair(0, 100));
    QCOMPARE(model.data(99, 3).toString(), QStringLiteral("6901"));
}

void tst_HistoricalDataModel::resetCancelsAndRestarts()
{
    HistoryPager pager(&m_server);
    pager.setSamples(HistoryPager::table({1}, 1000, 10, 250));
    Variables vars(1);
    SmartHistoricalDataModel model;
    prepare(model, vars, 0, 100000);
    model.reqeustNewData();
    QTRY_COMPARE(model.rowCount(), 200);
    QTRY_VERIFY(!model.listDataOperator()->isRunning());
    model.reqeustNewData();
    QTRY_COMPARE(model.rowCount(), 250);
    QTRY_VERIFY(!model.listDataOperator()->isRunning());
    model.reqeustNewData();
    QTRY_VERIFY(model.isAllDataGot());
    QTRY_VERIFY(!model.listDataOperator()->isRunning());
    // A reset starts over from page 0.
    model.clear();
    QVERIFY(model.pages().isEmpty());
    QVERIFY(!model.isAllDataGot());
    model.reqeustNewData();
    QTRY_COMPARE(model.rowCount(), 200);
    QCOMPARE(pager.pagesAsked().last(), 0);
}

void tst_HistoricalDataModel::progressRises()
{
    HistoryPager pager(&m_server);
    // 1000 times from 0 to 9990 s: pages cover 2000 s each, from the end.
    pager.setSamples(HistoryPager::table({1}, 0, 10, 1000));
    Variables vars(1);
    SmartHistoricalDataModel model;
    prepare(model, vars, 0, 9990);
    QCOMPARE(model.currentProgress(), 0.0);
    QSignalSpy progress(&model, &SmartHistoricalDataModel::progress);
    // 1000 times make five full pages, and the sixth request gets the empty page. Progress is
    // reported once for each of the six.
    for (int i = 0; i < 6; ++i) {
        model.reqeustNewData();
        QTRY_COMPARE(progress.count(), i + 1);
        QTRY_VERIFY(!model.listDataOperator()->isRunning());
    }
    QList<double> values;
    for (const auto &args : progress)
        values << args.at(0).toDouble();
    // Equal neighbours are allowed: the fifth page already reaches time 0, the begin of the range,
    // and the empty page cannot raise the value further.
    for (int i = 1; i < values.size(); ++i)
        QVERIFY2(values.at(i) >= values.at(i - 1), qPrintable(QString::number(values.at(i))));
    // The first page holds the times 9990 down to 8000, so 1990 of the 9990 s are covered.
    QVERIFY(qAbs(values.first() - 1990.0 / 9990.0) < 1e-9);
    QCOMPARE(values.last(), 1.0);
    // Begin equal to end.
    SmartHistoricalDataModel same;
    same.setBeginTime(QDateTime::fromSecsSinceEpoch(5));
    same.setEndTime(QDateTime::fromSecsSinceEpoch(5));
    // A range of zero length counts as complete, which avoids a division by zero.
    QCOMPARE(same.currentProgress(), 1.0);
}

// The page has five records. One with a bad time or id is left out, giving four rows; a number in
// place of a text value is accepted. A list of the wrong type makes the whole reply fail.
void tst_HistoricalDataModel::wrongTypes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("fails");
    QTest::newRow("time as text") << int(HistoryPager::TimeAsText) << 4 << false;
    QTest::newRow("id missing") << int(HistoryPager::IdMissing) << 4 << false;
    QTest::newRow("value as number") << int(HistoryPager::ValueAsNumber) << 5 << false;
    QTest::newRow("list not an array") << int(HistoryPager::ListNotArray) << 0 << true;
}

void tst_HistoricalDataModel::wrongTypes()
{
    QFETCH(int, kind);
    QFETCH(int, rows);
    QFETCH(bool, fails);
    HistoryPager pager(&m_server);
    pager.setSamples(HistoryPager::table({1}, 1000, 10, 5));
    pager.setWrongTypes(0, HistoryPager::WrongType(kind));
    Variables vars(1);
    SmartHistoricalDataModel model;
    prepare(model, vars, 0, 100000);
    QSignalSpy failed(&model, &SmartHistoricalDataModel::requestFailed);
    QSignalSpy received(&model, &SmartHistoricalDataModel::recivedData);
    model.reqeustNewData();
    if (fails) {
        QTRY_COMPARE(failed.count(), 1);
        // A malformed reply is handled like a failed one, with one request and two retries.
        QCOMPARE(pager.requestCount(), 3);
        QCOMPARE(model.rowCount(), 0);
        // A list that cannot be read must not be mistaken for the empty page that ends the data.
        QVERIFY(!model.isAllDataGot());
        return;
    }
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(model.rowCount(), rows);
    for (int r = 0; r < model.rowCount(); ++r) {
        // No row may appear at time 0, as would happen if an unreadable time were converted to a
        // number without a check.
        QVERIFY(model.data(r, 0).toInt() >= 1000);
        QVERIFY(!model.data(r, 3).toString().isEmpty());
    }
    if (kind == HistoryPager::ValueAsNumber)
        QCOMPARE(model.data(0, 3).toString(), QStringLiteral("1.4"));
}

void tst_HistoricalDataModel::serverStopsMidPage()
{
    Variables vars(1);
    SmartHistoricalDataModel model;
    prepare(model, vars, 0, 100000);
    int served = 0;
    m_server.setHandler("inter/listVarValue", [&](const CloudRequest &) {
        ++served;
        CloudReply reply = CloudReply::ok2(QJsonObject{{"list", QJsonArray{QJsonObject{{"sampleTime", 5}, {"varId", 1}, {"value", "x"}}}}});
        reply.dropHalfway = true;
        return reply;
    });
    QSignalSpy failed(&model, &SmartHistoricalDataModel::requestFailed);
    model.reqeustNewData();
    QTRY_COMPARE(failed.count(), 1);
    // A reply cut off halfway is retried twice like other failures, and nothing of the partial
    // page gets into the rows or the page table.
    QCOMPARE(served, 3);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(model.pages().isEmpty());
}

void tst_HistoricalDataModel::autoRequestLoadsAll()
{
    HistoryPager pager(&m_server);
    // A page holds 200 records, not 200 times. The 667 records fill pages of 200, 200, 200 and 67,
    // followed by an empty one. The three borders between pages can each split one time, hence at
    // most 503 rows.
    pager.setSamples(HistoryPager::table({1, 2}, 1000, 10, 500, 3));
    Variables vars(2);
    SmartHistoricalDataModel model;
    prepare(model, vars, 0, 100000);
    model.setAutoRequest(true);
    model.setAutoRequest(true);
    QSignalSpy all(&model, &SmartHistoricalDataModel::allDataGot);
    // One call is enough: with automatic requests on, the model asks for the following pages
    // itself until the empty one.
    model.reqeustNewData();
    QTRY_COMPARE(all.count(), 1);
    // 667 records; a time whose two records straddle a page gives two rows.
    QVERIFY(model.rowCount() >= 500 && model.rowCount() <= 503);
    // No doubled connection: each page was asked for once.
    const QList<int> asked = pager.pagesAsked();
    QCOMPARE(asked, (QList<int>{0, 1, 2, 3, 4}));
    model.setAutoRequest(false);
    QVERIFY(!model.isAutoRequest());
}

QTEST_MAIN(tst_HistoricalDataModel)
#include "tst_historicaldatamodel.moc"
