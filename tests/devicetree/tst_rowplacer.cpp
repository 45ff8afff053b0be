// The row placer through a plain view of its own: which rows' widgets a full
// pass, an append pass and a band pass after a scroll show, park or leave
// alone, and where they put them.

#include "tests/support/fixture.h"

#include "devicetree/rowplacer.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringListModel>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <functional>

// Each case builds a List, which pairs a RowPlacer with a FakeView made of a string list model, a
// bare viewport and one child widget per row. The placer reads rows, offset, focus and epoch
// through the view's overrides, and hands widgets back through placeByDelegate, which counts its
// calls. A case changes the view's state directly, runs pass() or placeBand(), then compares the
// widgets left shown, and where they lie, with rows and cells worked out apart from the placer.
// The band cases run a full pass first, and the scroll starts from its result.
static const TestSupport::Fixture fixture;

namespace {

constexpr int kRowHeight = 20;
constexpr int kViewWidth = 200;
constexpr int kViewHeight = 100;
// 100 / 20 = 5 rows to a page, so a band of one page above, the viewport and one page below holds
// 15 rows when the offset is a multiple of the row height.
constexpr int kPageRows = kViewHeight / kRowHeight;
// The tables' bands reach one viewport height above and below it.
static_assert(RowPlacer::kBandPages == 1, "the bands below are worked out for one page");
// Content exactly kParkFromPages viewports tall, and a list well past it.
constexpr int kShortRows = RowPlacer::kParkFromPages * kPageRows;
// The tests below use rows 300 and 400 by number, so this has to stay above 400.
constexpr int kLongRows = kShortRows + 10;

// A one-column list of rows kRowHeight high, each with a plain widget in a
// plain viewport; the delegate puts a widget in its cell as it is.
class FakeView : public PlacerView
{
public:
    FakeView() { viewport.resize(kViewWidth, kViewHeight); }

    // The model row and the vector entry go together, because a widget is looked up by its model
    // row number.
    void remove(int row)
    {
        model.removeRows(row, 1);
        delete widgets.takeAt(row);
    }

    // The viewport moves its children with the content, as a view's scroll does.
    void scrollTo(int to)
    {
        // Every widget moves, hidden ones too, by old offset minus new: from 0 to 100 each goes up
        // by 100. Deleted widgets are null here and skipped.
        for (QWidget *widget : qAsConst(widgets))
            if (widget)
                widget->move(widget->pos() + QPoint(0, offset - to));
        offset = to;
    }

    // Where a shown row lies in the viewport now, counting only shown rows.
    QRect cellOf(int row) const
    {
        // Counted from the hidden set alone, so it checks the placer's own sums. With row 3 hidden
        // and offset 0, row 4 lies at 3 * 20 = 60.
        int top = 0;
        for (int above = 0; above < row; ++above)
            if (!hidden.contains(above))
                top += kRowHeight;
        return QRect(0, top - offset, kViewWidth, kRowHeight);
    }

    QModelIndex firstRow() const override { return shownFrom(0); }
    QModelIndex rowBelow(const QModelIndex &row) const override { return shownFrom(row.row() + 1); }
    int columns() const override { return 1; }
    // Counts hidden rows too, unlike the walk through firstRow() and rowBelow(), which skips them.
    int rowCount() const override { return model.rowCount(); }
    QWidget *rowWidget(const QModelIndex &row, PlacedWidget *&) override { return widgets.value(row.row()); }
    int delegateHeight(const QModelIndex &) override { return kRowHeight; }
    int rowHeight(const QModelIndex &) const override { return kRowHeight; }
    QWidget *cellWidget(const QModelIndex &row, int column) const override
    {
        return column == 0 ? widgets.value(row.row()).data() : nullptr;
    }
    bool cellAcross(const QModelIndex &, int, int &x, int &width) const override
    {
        x = 0;
        width = kViewWidth;
        return true;
    }
    QRect viewportRect() const override { return viewport.rect(); }
    int contentOffset() const override { return offset; }
    QWidget *focusRow() const override { return focus; }
    void placeByDelegate(QWidget *widget, const QRect &cell, const QModelIndex &) override
    {
        widget->setGeometry(cell);
        ++delegated[widget];
    }
    quint64 cellEpoch() const override { return epoch; }

    QStringListModel model;
    QWidget viewport;
    // One entry per model row. The viewport owns the widgets as their parent; a QPointer turns
    // null when a case deletes one, which is how a row without a widget is made.
    QVector<QPointer<QWidget>> widgets;
    QSet<int> hidden;
    int offset = 0;
    QWidget *focus = nullptr;
    // Raising it is all a case does to say that the view's widgets changed: an append pass then
    // places every row again, and a band pass answers NeedsPass.
    quint64 epoch = 1;
    // How often the delegate placed each widget.
    QHash<QWidget *, int> delegated;

private:
    // The first row at or after the given one that is not hidden. The invalid index ends the walk,
    // also when the remaining rows are all hidden. With row 3 hidden, the row below row 2 is row
    // 4.
    QModelIndex shownFrom(int row) const
    {
        while (row < model.rowCount() && hidden.contains(row))
            ++row;
        return row < model.rowCount() ? model.index(row, 0) : QModelIndex();
    }
};

struct List
{
    explicit List(int rows) { append(rows); }
    // Rows added at the end, their widgets shown and told to the placer as
    // a view shows a widget set on a row.
    void append(int rows)
    {
        const int from = view.model.rowCount();
        view.model.insertRows(from, rows);
        for (int row = from; row < from + rows; ++row)
            view.widgets.append(setWidget(new QWidget(&view.viewport)));
    }
    // A new child widget stays hidden until show(), so every widget starts shown and a pass has to
    // hide those it parks.
    QWidget *setWidget(QWidget *widget)
    {
        widget->show();
        placer.widgetSet(widget);
        return widget;
    }
    // With moved false, only rows added since the last pass are placed, unless the placer finds a
    // reason to start over; with moved true every row is.
    void pass(bool moved)
    {
        placer.beginPass();
        placer.place(view, moved);
    }
    // The rows whose widgets are shown.
    QVector<int> shown() const
    {
        QVector<int> rows;
        // The viewport itself is never shown, so isVisible() would be false for every row;
        // isHidden() tells each widget's own state.
        for (int row = 0; row < view.widgets.size(); ++row)
            if (view.widgets.at(row) && !view.widgets.at(row)->isHidden())
                rows.append(row);
        return rows;
    }
    FakeView view;
    RowPlacer placer;
};

QVector<int> range(int first, int end)
{
    QVector<int> rows;
    for (int row = first; row < end; ++row)
        rows.append(row);
    return rows;
}

// Adds a single row, such as a far focus row, and sorts, because shown() lists rows in ascending
// order: range(245, 260) + 0 begins with 0.
QVector<int> operator+(QVector<int> rows, int row)
{
    rows.append(row);
    std::sort(rows.begin(), rows.end());
    return rows;
}

using Change = std::function<void(List &)>;

} // namespace

// QTest data columns and QFETCH need these types known to the meta-type system, and the macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(RowPlacer::Band)

class TestRowPlacer : public QObject
{
    Q_OBJECT

private slots:
    void fullPass_data();
    void fullPass();
    void appendPass_data();
    void appendPass();
    void bandPass_data();
    void bandPass();
    void bandPassLeftToAPass_data();
    void bandPassLeftToAPass();
};

void TestRowPlacer::fullPass_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QVector<int>>("hidden");
    QTest::addColumn<int>("focus");
    QTest::addColumn<QVector<int>>("shown");
    QTest::newRow("a list kParkFromPages viewports tall parks nothing")
        << kShortRows << 3000 << QVector<int>{} << -1 << range(0, kShortRows);
    // At offset 0 the band ends at 200, and 200 / 20 gives rows 0 to 9.
    QTest::newRow("one row more parks all but the band") << kShortRows + 1 << 0 << QVector<int>{} << -1 << range(0, 10);
    // Rows reaching into [offset - 100, offset + 200).
    QTest::newRow("the band around the viewport") << kLongRows << 1000 << QVector<int>{} << -1 << range(45, 60);
    // Ten shown rows still fill the band: 0 to 2, then 4 to 10, since row 10 now lies at 180.
    QTest::newRow("a hidden row's widget is hidden, the rows below move up")
        << kLongRows << 0 << QVector<int>{3} << -1 << (range(0, 3) + range(4, 11));
    QTest::newRow("the focus row far away stays shown") << kLongRows << 0 << QVector<int>{} << 300 << range(0, 10) + 300;
}

void TestRowPlacer::fullPass()
{
    QFETCH(int, rows);
    QFETCH(int, offset);
    QFETCH(QVector<int>, hidden);
    QFETCH(int, focus);
    QFETCH(QVector<int>, shown);
    List list(rows);
    // Set directly, not through scrollTo(): no widget has been placed yet, so there is nothing to
    // move along.
    list.view.offset = offset;
    for (int row : hidden)
        list.view.hidden.insert(row);
    if (focus >= 0)
        list.view.focus = list.view.widgets.at(focus);
    list.pass(true);
    QCOMPARE(list.shown(), shown);
    // Hidden rows do not count as parked: the placer parks only if some row that is not hidden
    // lost its widget from view.
    QCOMPARE(list.placer.parks(), shown.size() < rows - hidden.size());
    for (int row : shown)
        QCOMPARE(list.view.widgets.at(row)->geometry(), list.view.cellOf(row));
    QCOMPARE(list.placer.contentBottom(), (rows - hidden.size()) * kRowHeight);
}

void TestRowPlacer::appendPass_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("moved");
    // Row 2's widget, moved aside after the first pass, is put back in its
    // cell: every row was placed again.
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QVector<int>>("hiddenWidgets");
    QTest::addColumn<int>("newTop");
    const Change append = [](List &l) { l.append(5); };
    QTest::newRow("append: only the new rows are placed") << append << false << false << QVector<int>{} << 200;
    QTest::newRow("rows moved: every row is placed") << append << true << true << QVector<int>{} << 200;
    // Nine rows remain, so the new ones begin at 9 * 20 = 180.
    QTest::newRow("the last shown row gone: every row is placed") << Change([](List &l) {
        l.view.remove(9);
        l.append(5);
    }) << false << true << QVector<int>{} << 180;
    QTest::newRow("the view's widgets changed: every row is placed") << Change([](List &l) {
        ++l.view.epoch;
        l.append(5);
    }) << false << true << QVector<int>{} << 200;
    // An append pass looks at no row placed before.
    QTest::newRow("a row hidden unseen keeps its widget in an append pass") << Change([](List &l) {
        l.view.hidden.insert(3);
        l.append(5);
    }) << false << false << QVector<int>{} << 200;
    QTest::newRow("a full pass hides a hidden row's widget") << Change([](List &l) {
        l.view.hidden.insert(3);
        l.append(5);
    }) << true << true << QVector<int>{3} << 180;
    // setWidget() shows the new widget, so the append pass has to hide it again, although the
    // row's height stays counted.
    QTest::newRow("a widget set on a hidden row is hidden by an append pass") << Change([](List &l) {
        l.view.hidden.insert(3);
        delete l.view.widgets.at(3);
        l.view.widgets[3] = l.setWidget(new QWidget(&l.view.viewport));
        l.append(5);
    }) << false << false << QVector<int>{3} << 200;
}

void TestRowPlacer::appendPass()
{
    QFETCH(Change, change);
    QFETCH(bool, moved);
    QFETCH(bool, replaced);
    QFETCH(QVector<int>, hiddenWidgets);
    QFETCH(int, newTop);
    List list(10);
    list.pass(true);
    // No cell has this place or size, so a widget still here was not placed again. Row 2 lies
    // above every row the cases change, so its own cell stays the same.
    const QRect aside(500, 500, 10, 10);
    QWidget *marked = list.view.widgets.at(2);
    const QRect cell = marked->geometry();
    marked->setGeometry(aside);
    change(list);
    list.pass(moved);
    QCOMPARE(marked->geometry(), replaced ? cell : aside);
    QVector<int> shown;
    for (int row = 0; row < list.view.widgets.size(); ++row)
        if (!hiddenWidgets.contains(row))
            shown.append(row);
    QCOMPARE(list.shown(), shown);
    // The new rows below the rows placed before.
    const int firstNew = list.view.widgets.size() - 5;
    for (int row = firstNew; row < list.view.widgets.size(); ++row)
        QCOMPARE(list.view.widgets.at(row)->geometry(),
                 QRect(0, newTop + (row - firstNew) * kRowHeight, kViewWidth, kRowHeight));
}

void TestRowPlacer::bandPass_data()
{
    QTest::addColumn<QVector<int>>("scrolls");
    QTest::addColumn<int>("focus");
    QTest::addColumn<QVector<int>>("shown");
    // The first pass shows rows 0 to 9.
    QTest::newRow("a row down") << QVector<int>{20} << -1 << range(0, 11);
    QTest::newRow("a page down") << QVector<int>{100} << -1 << range(0, 15);
    QTest::newRow("far down") << QVector<int>{5000} << -1 << range(245, 260);
    // Rows 0 to 9 are parked by the first scroll and have to come back by the second, where the
    // band ends at 40 + 200 = 240, after row 11.
    QTest::newRow("far down and back") << QVector<int>{5000, 40} << -1 << range(0, 12);
    QTest::newRow("the focus row leaving stays shown") << QVector<int>{5000} << 0 << range(245, 260) + 0;
    QTest::newRow("a far focus row stays where the scroll put it")
        << QVector<int>{1000, 5000} << 300 << range(245, 260) + 300;
}

void TestRowPlacer::bandPass()
{
    QFETCH(QVector<int>, scrolls);
    QFETCH(int, focus);
    QFETCH(QVector<int>, shown);
    List list(kLongRows);
    if (focus >= 0)
        list.view.focus = list.view.widgets.at(focus);
    list.pass(true);
    for (int to : scrolls) {
        // Taken anew before each scroll, so a row parked by one scroll and shown by the next may
        // be placed again without failing the check.
        const QVector<int> before = list.shown();
        const QHash<QWidget *, int> delegated = list.view.delegated;
        list.view.scrollTo(to);
        QCOMPARE(list.placer.placeBand(list.view), RowPlacer::Band::Placed);
        // Rows that stay near moved with the content: the delegate does
        // not place them again.
        for (int row : list.shown())
            if (before.contains(row))
                QCOMPARE(list.view.delegated.value(list.view.widgets.at(row)), delegated.value(list.view.widgets.at(row)));
    }
    QCOMPARE(list.shown(), shown);
    for (int row : shown)
        QCOMPARE(list.view.widgets.at(row)->geometry(), list.view.cellOf(row));
}

// Row 400 lies far outside the band, yet its new widget alone calls for a pass. Row 5 lies inside
// the band at offset 100, and its widget goes without the placer being told.
void TestRowPlacer::bandPassLeftToAPass_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<RowPlacer::Band>("band");
    QTest::newRow("a widget set since the last pass") << Change([](List &l) {
        delete l.view.widgets.at(400);
        l.view.widgets[400] = l.setWidget(new QWidget(&l.view.viewport));
    }) << RowPlacer::Band::NeedsPass;
    QTest::newRow("the view's widgets changed") << Change([](List &l) { ++l.view.epoch; }) << RowPlacer::Band::NeedsPass;
    QTest::newRow("a band row's widget gone") << Change([](List &l) { delete l.view.widgets.at(5); })
                                              << RowPlacer::Band::Stale;
}

void TestRowPlacer::bandPassLeftToAPass()
{
    QFETCH(Change, change);
    QFETCH(RowPlacer::Band, band);
    List list(kLongRows);
    list.pass(true);
    change(list);
    list.view.scrollTo(100);
    QCOMPARE(list.placer.placeBand(list.view), band);
    // The full pass the band is left to shows the band as it is now.
    list.pass(true);
    // Row 5 is left out when its widget is gone. Row 400's new widget, shown when it was set, must
    // be parked by the full pass, or it would turn up in shown().
    QVector<int> shown;
    for (int row : range(0, 15))
        if (list.view.widgets.at(row))
            shown.append(row);
    QCOMPARE(list.shown(), shown);
    for (int row : shown)
        QCOMPARE(list.view.widgets.at(row)->geometry(), list.view.cellOf(row));
}

QTEST_MAIN(TestRowPlacer)
#include "tst_rowplacer.moc"
