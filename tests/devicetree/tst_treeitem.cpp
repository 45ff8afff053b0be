// The tree row: signals of the check and enable state, keys and order, the
// stream form, placement into a tree, children, column widgets and bindings.

#include "devicetree/treeitem.h"
#include "tests/support/fixture.h"

#include <QApplication>
#include <QDataStream>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QAction>

// Checks the row class both free-standing and inside a real QTreeWidget: each test builds its own
// rows, drives them through their public calls, and reads the outcome from signal spies, return
// values or the tree's own items. No state passes from test to test except the application style
// sheet, which one test changes and puts back. Where an object may go only once the event loop
// runs, the tests watch it through a QPointer and wait.
static const TestSupport::Fixture fixture;

namespace {
// A row whose sort keys are given.
class KeyedItem : public TreeItem
{
public:
    // The default empty list gives emptyKeys a row whose sortKeys() returns nothing.
    explicit KeyedItem(QStringList keys = {}) : m_keys(std::move(keys)) {}
    QStringList sortKeys() const override { return m_keys; }
    QStringList m_keys;
};
} // namespace

// QtTest runs the private slots in declaration order and calls a slot ending in _data first, to
// fill the table for the test of the same name.
class TestTreeItem : public QObject
{
    Q_OBJECT

private slots:
    void checkSignals();
    void enableOnce();
    void emptyKeys();
    void order_data();
    void order();
    void streamOfOtherType();
    void streamRoundTrip();
    void placement();
    void children();
    void insertWidgetNextColumn();
    void widgetSheetInEffect_data();
    void widgetSheetInEffect();
    void bindingFollowsAndDies();
    void twoWayBinding();
    void actionsLeaveWithTheirForm();
};

void TestTreeItem::checkSignals()
{
    TreeItem a;
    QSignalSpy able(&a, &TreeItem::checkAbleChanged);
    QSignalSpy state(&a, &TreeItem::checkStateChanged);
    a.setChecked(true);
    QCOMPARE(able.count(), 1);
    QCOMPARE(able.first().first().toBool(), true);
    QCOMPARE(state.count(), 1);
    // A fresh row, not yet checkable: setChecked(false) still makes it checkable, so
    // checkAbleChanged fires once, while the unchecked state stays as it was and checkStateChanged
    // keeps silent.
    TreeItem b;
    QSignalSpy able2(&b, &TreeItem::checkAbleChanged);
    QSignalSpy state2(&b, &TreeItem::checkStateChanged);
    b.setChecked(false);
    QCOMPARE(able2.count(), 1);
    QCOMPARE(state2.count(), 0);
}

void TestTreeItem::enableOnce()
{
    TreeItem a;
    QSignalSpy spy(&a, &TreeItem::enableChanged);
    a.setEnable(false);
    // Repeating the value must emit nothing, so the count stays at 1.
    a.setEnable(false);
    QCOMPARE(spy.count(), 1);
    QVERIFY(!a.isEnable());
}

void TestTreeItem::emptyKeys()
{
    TreeItem a;
    QCOMPARE(a.key(), QString());
    KeyedItem k;
    QCOMPARE(k.sortKey(), QString());
}

void TestTreeItem::order_data()
{
    QTest::addColumn<QStringList>("a");
    QTest::addColumn<QStringList>("b");
    QTest::addColumn<bool>("aLess");
    QTest::addColumn<bool>("bLess");
    // Digits compare as numbers: 2 comes before 10, although as plain text "dev10" would precede
    // "dev2".
    QTest::newRow("natural") << QStringList{"dev2"} << QStringList{"dev10"} << true << false;
    // The texts differ but the number is 1 in both, so neither row is less than the other.
    QTest::newRow("same number") << QStringList{"a01"} << QStringList{"a1"} << false << false;
    // The first keys tie at "x", so the second decides: "a" before "b" makes the b row the lesser.
    QTest::newRow("second key") << QStringList{"x", "b"} << QStringList{"x", "a"} << false << true;
    QTest::newRow("equal") << QStringList{"x"} << QStringList{"x"} << false << false;
}

void TestTreeItem::order()
{
    QFETCH(QStringList, a);
    QFETCH(QStringList, b);
    QFETCH(bool, aLess);
    QFETCH(bool, bLess);
    KeyedItem ra(a), rb(b);
    QCOMPARE(TreeItem::itemLessThan(&ra, &rb), aLess);
    QCOMPARE(TreeItem::itemLessThan(&rb, &ra), bLess);
    // A row must not be less than itself, as sorting algorithms need a strict order. A null row
    // goes ahead of a real one.
    QVERIFY(!TreeItem::itemLessThan(&ra, &ra));
    QVERIFY(TreeItem::itemLessThan(nullptr, &ra));
    QVERIFY(!TreeItem::itemLessThan(&ra, nullptr));
}

void TestTreeItem::streamOfOtherType()
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // The type string leads the stream; the two flags after it must stay unread when the type
        // does not match.
        out << QStringLiteral("Other") << true << true;
    }
    QDataStream in(bytes);
    TreeItem row;
    // The expected warning has to be registered before the call that prints it, and the test fails
    // if it never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unable to use a .*Other.* to set a .*TreeItem"));
    QVERIFY(!row.operator<<(in));
    QVERIFY(!row.isChecked());
    // Positioned after the type string.
    bool next = false;
    in >> next;
    // A stream read to its end would give false here, so true shows that a flag was left.
    QCOMPARE(next, true);
}

void TestTreeItem::streamRoundTrip()
{
    TreeItem a;
    a.setChecked(true);
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << a;
    }
    TreeItem b;
    QDataStream in(bytes);
    QVERIFY(b.operator<<(in));
    QVERIFY(b.isChecked());
    QVERIFY(b.isCheckable());
}

void TestTreeItem::placement()
{
    // Declared before the rows, so the rows are destroyed first, while the tree still exists.
    QTreeWidget tree;
    TreeItem a, b, c;
    // Index -1 appends.
    a.addToTreeWidget(&tree, -1);
    QCOMPARE(tree.topLevelItemCount(), 1);
    b.addToTreeWidget(&tree, 1); // equal to the count: appended
    QCOMPARE(tree.topLevelItem(1), b.treeWidgetItem());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("TreeItem::addToTreeWidget: The index .*3.* is invalid"));
    // With two rows in place, 2 would be the last valid index; 3 is refused with a warning and the
    // count stays at 2.
    c.addToTreeWidget(&tree, 3);
    QCOMPARE(tree.topLevelItemCount(), 2);
    QSignalSpy focus(&a, &TreeItem::focusChanged);
    tree.setCurrentItem(a.treeWidgetItem());
    tree.setCurrentItem(b.treeWidgetItem());
    // One signal when the row becomes current, one when it loses that to the other row.
    QCOMPARE(focus.count(), 2);
}

void TestTreeItem::children()
{
    QTreeWidget tree;
    auto *parent = new TreeItem;
    parent->addToTreeWidget(&tree);
    auto *child1 = new TreeItem;
    auto *child2 = new TreeItem;
    // A null tree leaves the row without an item, which the childCount() check below relies on.
    child1->addToTreeWidget(nullptr);
    parent->addChild(child1);
    parent->addChild(child2); // no item yet: only linked
    QCOMPARE(child2->parentItem(), parent);
    QTest::ignoreMessage(QtWarningMsg, "TreeItem::addChild: The item is already a child item");
    parent->addChild(child1);
    QCOMPARE(child1->parentItem(), parent);
    QCOMPARE(parent->treeWidgetItem()->childCount(), 0); // child1 has no item either
    delete child2;
    auto *child3 = new TreeItem;
    child3->setVisible(true);
    QPointer<TreeItem> guard1(child1);
    // A child destroyed alone leaves the list.
    delete child1;
    // Empty only because both children took themselves out when deleted, child2 above and child1
    // just now.
    QVERIFY(parent->childItems().isEmpty());
    delete child3;
    // Destroying the parent destroys its children.
    auto *child4 = new TreeItem;
    QTreeWidgetItem *probe = new QTreeWidgetItem;
    Q_UNUSED(probe)
    delete probe;
    parent->addChild(child4);
    QPointer<TreeItem> guard4(child4);
    delete parent;
    QVERIFY(guard4.isNull());
    // The parent's own item left the tree with it.
    QCOMPARE(tree.topLevelItemCount(), 0);
}

void TestTreeItem::insertWidgetNextColumn()
{
    QTreeWidget tree;
    TreeItem row;
    row.addToTreeWidget(&tree);
    // Text in column 1 makes the item two columns wide, so an insert with no column given lands in
    // column 2.
    row.treeWidgetItem()->setText(1, "x");
    QCOMPARE(row.treeWidgetItem()->columnCount(), 2);
    auto *w = new QWidget;
    row.insertWidget(w);
    QCOMPARE(row.widget(2), w);
    QCOMPARE(tree.itemWidget(row.treeWidgetItem(), 2), w);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("insertWidget: The specified column has already"));
    QPointer<QWidget> old(w);
    row.insertWidget(new QWidget, 2);
    // The replaced widget may be deleted from the event loop, so this waits instead of checking at
    // once.
    QTRY_VERIFY(old.isNull());
}

void TestTreeItem::widgetSheetInEffect_data()
{
    QTest::addColumn<bool>("appSheet");
    QTest::newRow("no sheet of the program's") << false;
    QTest::newRow("a sheet of the program's") << true;
}

// A row's widget with a sheet of its own, put in a tree: once the tree is
// shown the sheet is the widget's still and in effect for its children.
void TestTreeItem::widgetSheetInEffect()
{
    QFETCH(bool, appSheet);
    // Kept so that the sheet set for this test does not reach later ones.
    const QString before = qApp->styleSheet();
    if (appSheet)
        qApp->setStyleSheet("QLabel{color: #123456;}");
    QTreeWidget tree;
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    const QString sheet = "QLabel{font-size: 17pt;} QLabel#b{font-size: 13pt;}";
    auto *w = new QWidget;
    w->setStyleSheet(sheet);
    auto *layout = new QHBoxLayout(w);
    auto *a = new QLabel("a");
    auto *b = new QLabel("b");
    b->setObjectName("b");
    layout->addWidget(a);
    layout->addWidget(b);
    KeyedItem row;
    // Inserted before the row is in a tree: the row has to hold the widget and put it in its cell
    // on placement.
    row.insertWidget(w, 0);
    row.addToTreeWidget(&tree);
    QCoreApplication::processEvents();
    QCOMPARE(tree.itemWidget(row.treeWidgetItem(), 0), w);
    QVERIFY(w->isVisible());
    QCOMPARE(w->styleSheet(), sheet);
    QCOMPARE(a->font().pointSize(), 17);
    // The #b selector is more specific than plain QLabel, so 13 wins over 17.
    QCOMPARE(b->font().pointSize(), 13);
    if (appSheet)
        QCOMPARE(a->palette().color(QPalette::WindowText), QColor("#123456"));
    qApp->setStyleSheet(before);
}

void TestTreeItem::bindingFollowsAndDies()
{
    auto *a = new TreeItem;
    auto *b = new TreeItem;
    QVERIFY(b->bind(a, 1));
    a->setChecked(true);
    QVERIFY(b->isChecked());
    QPointer<TreeItem> guard(b);
    delete a;
    // The bound row outlives the delete call itself and goes only once events run.
    QVERIFY(guard);
    QTRY_VERIFY(guard.isNull());

    auto *c = new TreeItem;
    auto *e = new TreeItem;
    e->bind(c, 1);
    QVERIFY(e->unbind(c));
    QPointer<TreeItem> guardE(e);
    delete c;
    QCoreApplication::processEvents();
    // processEvents() alone may leave deferred deletions pending; sending them here makes sure
    // that a deletion wrongly posted for the unbound row would show in the guard.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guardE);
    delete e;
}

void TestTreeItem::twoWayBinding()
{
    auto *a = new TreeItem;
    auto *b = new TreeItem;
    QVERIFY(a->bind(b, 3));
    a->setChecked(true);
    QVERIFY(b->isChecked());
    b->setChecked(false);
    QVERIFY(!a->isChecked());
    // Binding both ways makes the other row a source and a target, once each.
    QCOMPARE(a->bindSourceList().size(), 1);
    QCOMPARE(a->bindTargetList().size(), 1);
    QPointer<TreeItem> guard(a);
    delete b;
    // With a two-way binding the row that called bind() also goes when its partner is deleted.
    QTRY_VERIFY(guard.isNull());
}

void TestTreeItem::actionsLeaveWithTheirForm()
{
    TreeItem row;
    auto *form = new QWidget;
    auto *action = new QAction("x", form);
    row.addAction(action);
    // Adding the same action again must not list it twice.
    row.addAction(action);
    QCOMPARE(row.actions().size(), 1);
    // The form is the action's parent and deletes it; the row must drop its pointer or actions()
    // would return a dangling one.
    delete form;
    QVERIFY(row.actions().isEmpty());
}

QTEST_MAIN(TestTreeItem)
#include "tst_treeitem.moc"
