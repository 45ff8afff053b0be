// The placement rules apart from the view: the band of rows whose widgets a
// long list places, when a list parks far widgets, when the view's layout
// may wait after an append, and which rows the waiting layout knows.

#include "tests/support/fixture.h"

#include "devicetree/rowplacement.h"

#include <QTest>

#include <functional>

// These tests hand RowPlacement's functions plain numbers and small structs and compare the
// answers, with no tree or window built. The tables hold the limits on both sides, so a changed
// comparison shows up as one failing row. layoutMayWait works differently from the rest: it starts
// from a state in which waiting is allowed, and each table row spoils one part of it.
static const TestSupport::Fixture fixture;

namespace {

// Carries just the position and height that the band is worked out from.
struct Row
{
    int top;
    int height;
};

// Rows of the given heights one below the other.
QVector<Row> stacked(const QVector<int> &heights)
{
    QVector<Row> rows;
    // Each top is the sum of the heights before it: {150, 10, 10} gives tops 0, 150 and 160. A row
    // of height 0 shares its top with the next one.
    int top = 0;
    for (int h : heights) {
        rows.append({top, h});
        top += h;
    }
    return rows;
}

using Change = std::function<void(RowPlacement::AppendState &)>;

} // namespace

// Lets a test table carry the function as a column. The macro has to stand at global scope,
// outside the namespace above.
Q_DECLARE_METATYPE(Change)

class TestRowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void band_data();
    void band();
    void parks_data();
    void parks();
    void layoutMayWait_data();
    void layoutMayWait();
    void laidOut_data();
    void laidOut();
};

void TestRowPlacement::band_data()
{
    QTest::addColumn<QVector<int>>("heights");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("end");
    // A viewport 100 high and one page each side: the band is [offset - 100,
    // offset + 200).
    const QVector<int> tens(100, 10);
    QTest::newRow("at the top") << tens << 0 << 0 << 20;
    // The band is [400, 700), so rows 40 to 69 are in it; the end is one past the last row.
    QTest::newRow("scrolled into the middle") << tens << 500 << 40 << 70;
    // The band [800, 1100) reaches past the content, and the end stops at the row count.
    QTest::newRow("at the bottom") << tens << 900 << 80 << 100;
    // The band starts at 100 and row 0 covers 0 to 150, so it is partly inside and counts.
    QTest::newRow("a row across the band's top") << QVector<int>{150, 10, 10} << 200 << 0 << 3;
    // Row 0 ends at 100, exactly where the band begins, and so has no part in it.
    QTest::newRow("a row ending at the band's top is out") << QVector<int>{100, 10, 10} << 200 << 1 << 3;
    QTest::newRow("empty rows at the band's bottom are out") << QVector<int>{300, 0, 0} << 0 << 0 << 1;
    QTest::newRow("no rows") << QVector<int>{} << 0 << 0 << 0;
}

void TestRowPlacement::band()
{
    QFETCH(QVector<int>, heights);
    QFETCH(int, offset);
    QFETCH(int, first);
    QFETCH(int, end);
    QCOMPARE(RowPlacement::band(stacked(heights), offset, 100, 1), qMakePair(first, end));
}

void TestRowPlacement::parks_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("content");
    QTest::addColumn<bool>("parks");
    // The limit is the product of the last two arguments, 10000: content of just that size does
    // not park, one more does.
    QTest::newRow("short list") << 1 << 100 * 100 << false;
    QTest::newRow("long list") << 1 << 100 * 100 + 1 << true;
    // Ten times the limit, yet with a second column the list does not park.
    QTest::newRow("long list of two columns") << 2 << 100 * 1000 << false;
}

void TestRowPlacement::parks()
{
    QFETCH(int, columns);
    QFETCH(int, content);
    QFETCH(bool, parks);
    QCOMPARE(RowPlacement::parks(columns, content, 100, 100), parks);
}

void TestRowPlacement::layoutMayWait_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("waits");
    QTest::newRow("rows appended out of sight, just after a layout") << Change([](RowPlacement::AppendState &) {}) << true;
    QTest::newRow("hidden tree") << Change([](RowPlacement::AppendState &s) { s.shown = false; }) << false;
    QTest::newRow("rows moved otherwise") << Change([](RowPlacement::AppendState &s) { s.placeAll = true; }) << false;
    QTest::newRow("rows under a group's row") << Change([](RowPlacement::AppendState &s) { s.appendedDeep = true; }) << false;
    QTest::newRow("nothing appended") << Change([](RowPlacement::AppendState &s) { s.appended = false; }) << false;
    // -1 stands for no layout so far, and must not pass as a very recent one.
    QTest::newRow("no layout yet") << Change([](RowPlacement::AppendState &s) { s.sinceLayoutMs = -1; }) << false;
    // Equal to gapMs, so the gap itself is already too long.
    QTest::newRow("the last layout long ago") << Change([](RowPlacement::AppendState &s) { s.sinceLayoutMs = 100; }) << false;
    QTest::newRow("two columns") << Change([](RowPlacement::AppendState &s) { s.columns = 2; }) << false;
    QTest::newRow("empty view") << Change([](RowPlacement::AppendState &s) { s.viewRows = 0; }) << false;
    // 61 top-level rows no longer equal the 40 the view knows plus the 20 appended.
    QTest::newRow("a top-level row inserted, not appended")
        << Change([](RowPlacement::AppendState &s) { s.topRows += 1; }) << false;
    QTest::newRow("last shown row not known") << Change([](RowPlacement::AppendState &s) { s.lastShownKnown = false; }) << false;
    QTest::newRow("view's layout changed") << Change([](RowPlacement::AppendState &s) { s.sameFrame = false; }) << false;
    // 599 against a viewport of 600: the new rows could be in sight, so the layout cannot wait.
    QTest::newRow("rows end inside the viewport")
        << Change([](RowPlacement::AppendState &s) { s.contentBelow = s.viewportHeight - 1; }) << false;
}

void TestRowPlacement::layoutMayWait()
{
    QFETCH(Change, change);
    QFETCH(bool, waits);
    // Set so that each condition for waiting holds: 20 ms is within the gap of 100, 40 + 20 makes
    // the 60 top-level rows, and 800 lies below the 600 of the viewport.
    RowPlacement::AppendState state;
    state.shown = true;
    state.appended = true;
    state.sinceLayoutMs = 20;
    state.gapMs = 100;
    state.viewRows = 40;
    state.appendedTop = 20;
    state.topRows = 60;
    state.lastShownKnown = true;
    state.sameFrame = true;
    state.contentBelow = 800;
    state.viewportHeight = 600;
    // Applied last, since the assignments above would overwrite it.
    change(state);
    QCOMPARE(RowPlacement::layoutMayWait(state), waits);
}

void TestRowPlacement::laidOut_data()
{
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("child");
    QTest::addColumn<bool>("laidOut");
    // The view knows 5 top-level rows and 3 children of the last.
    QTest::newRow("a top-level row it knows") << 2 << -1 << true;
    // The child count of 3 concerns only the last known row, so child 40 of an earlier row is
    // still laid out.
    QTest::newRow("a child of a row before the last") << 2 << 40 << true;
    QTest::newRow("the last row it knows") << 4 << -1 << true;
    QTest::newRow("a child of the last it knows") << 4 << 2 << true;
    // Indexes start at 0: the known children are 0 to 2, and 3 is the first new one.
    QTest::newRow("a child appended to the last") << 4 << 3 << false;
    QTest::newRow("a top-level row appended") << 5 << -1 << false;
}

void TestRowPlacement::laidOut()
{
    QFETCH(int, top);
    QFETCH(int, child);
    QFETCH(bool, laidOut);
    // The 5 and 3 are the known top-level rows and the known children of the last; a child of -1
    // means the top-level row itself.
    QCOMPARE(RowPlacement::laidOut(top, child, 5, 3), laidOut);
}

QTEST_MAIN(TestRowPlacement)
#include "tst_rowplacement.moc"
