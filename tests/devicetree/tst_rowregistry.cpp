// The row registry of each tree: its rows epoch moves with its own rows
// only, rows are found by key (the first in registry order, again after a
// key changed), a copy handed a row's place takes its key, and a row held by
// one tree leaves it for another.

#include "tests/support/fixture.h"

#include "devicetree/rowregistry.h"
#include "devicetree/treeitem.h"
#include "devicetree/treewidget.h"
#include "devicetree/treewidget_p.h"

#include <QTest>
#include <QTreeWidgetItem>

static const TestSupport::Fixture fixture;

namespace {

// A row whose key is its item's text.
class PlainRow : public TreeItem
{
public:
    explicit PlainRow(const QString &text) { ensureItem()->setText(0, text); }
};

// A tree whose registry the test reads.
class OpenTree : public TreeWidget
{
public:
    RowRegistry &registry() const { return d_func()->registry; }
};

} // namespace

class TestRowRegistry : public QObject
{
    Q_OBJECT

private slots:
    void epochFollowsItsOwnRows_data();
    void epochFollowsItsOwnRows();
    void findsByKey();
    void handOverKeepsThePlace();
    void rowLeavesForAnotherTree();
};

void TestRowRegistry::epochFollowsItsOwnRows_data()
{
    QTest::addColumn<bool>("own");
    QTest::addColumn<QString>("change");
    for (bool own : {true, false}) {
        const char *whose = own ? "own row" : "other tree's row";
        QTest::newRow(qPrintable(QString("%1 noted a change").arg(whose))) << own << "note";
        QTest::newRow(qPrintable(QString("%1 regrouped").arg(whose))) << own << "group";
        QTest::newRow(qPrintable(QString("%1 removed").arg(whose))) << own << "remove";
        QTest::newRow(qPrintable(QString("row added to the %1 tree").arg(own ? "same" : "other"))) << own << "add";
    }
}

// What a tree worked out from its rows (a prepared order, a re-add's checks)
// holds while its epoch stays: a change in another tree leaves it.
void TestRowRegistry::epochFollowsItsOwnRows()
{
    QFETCH(bool, own);
    QFETCH(QString, change);
    OpenTree a;
    OpenTree b;
    TreeItem *rowA = a.addItem(new PlainRow("a1"));
    TreeItem *rowB = b.addItem(new PlainRow("b1"));
    OpenTree &tree = own ? a : b;
    TreeItem *row = own ? rowA : rowB;
    const quint64 before = a.registry().rowsEpoch();
    if (change == "note")
        row->noteRowsChanged();
    else if (change == "group")
        row->setGroupName("G");
    else if (change == "remove")
        QVERIFY(tree.removeItem(row, true));
    else
        QVERIFY(tree.addItem(new PlainRow("x")));
    QCOMPARE(a.registry().rowsEpoch() != before, own);
}

void TestRowRegistry::findsByKey()
{
    OpenTree tree;
    QList<TreeItem *> rows;
    for (const char *key : {"k1", "k2", "dup", "dup"})
        rows << tree.addItem(new PlainRow(key));
    RowRegistry &registry = tree.registry();
    QCOMPARE(registry.find("k2"), rows.at(1));
    // Of two rows of one key, the first in registry order (their items').
    TreeItem *first = rows.at(2)->treeWidgetItem() < rows.at(3)->treeWidgetItem() ? rows.at(2) : rows.at(3);
    QCOMPARE(registry.find("dup"), first);
    // A key changed unannounced is found all the same, the old one no more.
    rows.at(0)->treeWidgetItem()->setText(0, "renamed");
    QCOMPARE(registry.find("renamed"), rows.at(0));
    QVERIFY(!registry.find("k1"));
    // The first of a key gone: the other one of it is found.
    QVERIFY(tree.removeItem(first, true));
    QCOMPARE(registry.find("dup"), first == rows.at(2) ? rows.at(3) : rows.at(2));
    QCOMPARE(registry.size(), 3);
    QCOMPARE(registry.rowList().size(), 3);
}

void TestRowRegistry::handOverKeepsThePlace()
{
    OpenTree tree;
    TreeItem *old = tree.addItem(new PlainRow("h1"));
    tree.addItem(new PlainRow("h2"));
    RowRegistry &registry = tree.registry();
    QCOMPARE(registry.find("h1"), old);
    QTreeWidgetItem *item = old->treeWidgetItem();
    auto *copy = new PlainRow("h1");
    const quint64 before = registry.rowsEpoch();
    QVERIFY(registry.handOver(item, copy));
    QVERIFY(registry.rowsEpoch() != before);
    QCOMPARE(registry.rowOf(item), copy);
    QCOMPARE(registry.find("h1"), copy);
    QVERIFY(registry.rowList().contains(copy));
    QVERIFY(!registry.rowList().contains(old));
    QVERIFY(!registry.itemOf(old));
    QCOMPARE(tree.itemCount(), 2);
    // The old row is the tree's no more: it can go on its own.
    QVERIFY(!tree.removeItem(old, false));
    QVERIFY(tree.removeItem(copy, false));
    QVERIFY(!registry.find("h1"));
    delete copy;
    delete old;
    QCOMPARE(tree.itemCount(), 1);
}

void TestRowRegistry::rowLeavesForAnotherTree()
{
    OpenTree a;
    OpenTree b;
    TreeItem *row = a.addItem(new PlainRow("m1"));
    QCOMPARE(a.itemCount(), 1);
    b.registry().add(row, row->treeWidgetItem());
    QCOMPARE(a.itemCount(), 0);
    QVERIFY(!a.findItem("m1"));
    QCOMPARE(b.registry().find("m1"), row);
    // Destroyed, it leaves the tree that holds it.
    delete row;
    QCOMPARE(b.registry().size(), 0);
    QVERIFY(b.registry().rowList().isEmpty());
}

QTEST_MAIN(TestRowRegistry)
#include "tst_rowregistry.moc"
