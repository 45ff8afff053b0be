// The deferred re-sort on its own, over a plain list of rows: its turns
// (blank copies a share a turn, then the order and the re-add's checks,
// then the sort), the order worked out again after a change between turns,
// and no turn while the tree is blocked.

#include "tests/support/fixture.h"

#include "devicetree/deferredsort.h"
#include "devicetree/treeitem.h"

#include <QTest>

#include <algorithm>
#include <memory>

static const TestSupport::Fixture fixture;

namespace {

// A list of rows standing in for the tree: what each turn asked is noted.
class RowList : public DeferredSort::Tree
{
public:
    explicit RowList(int rows)
    {
        for (int i = 0; i < rows; ++i)
            m_rows.emplace_back(new TreeItem);
    }
    bool sortBlocked() const override { return blocked; }
    int sortMethod() const override { return method; }
    bool makeSpares(int budget) override
    {
        steps << QStringLiteral("spares");
        spares = std::min<int>(int(m_rows.size()), spares + budget);
        return spares >= int(m_rows.size());
    }
    QList<TreeItem *> orderOf(int by) const override
    {
        QList<TreeItem *> order;
        for (const auto &row : m_rows)
            order << row.get();
        if (by == 1)
            std::reverse(order.begin(), order.end());
        return order;
    }
    void prepareReadd(const QList<TreeItem *> &) override { steps << QStringLiteral("prepare"); }
    quint64 rowsEpoch() const override { return epoch; }
    void sortNow(int by) override
    {
        bool holds = false;
        const QList<TreeItem *> order = sort->takeOrder(by, &holds);
        steps << QStringLiteral("sort %1%2").arg(by).arg(holds && order == orderOf(by) ? " prepared" : "");
    }

    DeferredSort *sort = nullptr;
    bool blocked = false;
    int method = 0;
    int spares = 0;
    quint64 epoch = 1;
    QStringList steps;

private:
    std::vector<std::unique_ptr<TreeItem>> m_rows;
};

} // namespace

class TestDeferredSort : public QObject
{
    Q_OBJECT

private slots:
    void turns_data();
    void turns();
    void waitsWhileBlocked();
};

void TestDeferredSort::turns_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("between");
    QTest::addColumn<QStringList>("steps");
    const QString spares = QStringLiteral("spares");
    QTest::newRow("short list")
        << 10 << QString() << QStringList{spares, "prepare", spares, "sort 0 prepared"};
    QTest::newRow("copies a share a turn")
        << DeferredSort::kSparesPerTurn * 2 + 1 << QString()
        << QStringList{spares, spares, spares, "prepare", spares, "sort 0 prepared"};
    QTest::newRow("rows changed between the turns")
        << 10 << QString("rows") << QStringList{spares, "prepare", spares, "prepare", spares, "sort 0 prepared"};
    QTest::newRow("method changed between the turns")
        << 10 << QString("method") << QStringList{spares, "prepare", spares, "prepare", spares, "sort 1 prepared"};
}

void TestDeferredSort::turns()
{
    QFETCH(int, rows);
    QFETCH(QString, between);
    QFETCH(QStringList, steps);
    RowList list(rows);
    DeferredSort sort(&list);
    list.sort = &sort;
    QVERIFY(!sort.isPending());
    sort.request(0);
    QVERIFY(sort.isPending());
    QVERIFY(list.steps.isEmpty());
    bool changed = false;
    for (int n = 0; n < 20 && sort.isPending(); ++n) {
        QCoreApplication::processEvents();
        if (sort.isPrepared() && !changed && !between.isEmpty()) {
            changed = true;
            if (between == "rows")
                ++list.epoch;
            else
                list.method = 1;
        }
    }
    QCOMPARE(list.steps, steps);
    QVERIFY(!sort.isPending());
    QVERIFY(!sort.isPrepared());
}

// While blocked no turn runs, and a request only marks the sort pending;
// once unblocked the turns go on to the sort.
void TestDeferredSort::waitsWhileBlocked()
{
    RowList list(10);
    DeferredSort sort(&list);
    list.sort = &sort;
    list.blocked = true;
    sort.request(0);
    QTest::qWait(20);
    QVERIFY(sort.isPending());
    QVERIFY(list.steps.isEmpty());
    list.blocked = false;
    sort.request(0);
    QCoreApplication::processEvents();
    QCOMPARE(list.steps, (QStringList{"spares", "prepare"}));
    // Blocked between turns: the next one waits.
    list.blocked = true;
    QTest::qWait(20);
    QCOMPARE(list.steps.size(), 2);
    list.blocked = false;
    sort.unblocked(0);
    QTRY_VERIFY(!sort.isPending());
    QCOMPARE(list.steps.last(), QString("sort 0 prepared"));
}

QTEST_MAIN(TestDeferredSort)
#include "tst_deferredsort.moc"
