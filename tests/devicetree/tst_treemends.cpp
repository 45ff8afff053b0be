// The tree's lifetime rules and the drag format's checks: a row's destructor
// runs no event loop, removed rows leave the tree at once and are deleted
// later (a slot of theirs may be running, or their menu be open), clear and re-add iterate over
// copies, a row the factory cannot copy is placed again, and a drop takes only
// whole payloads of this tree.

#include "tests/support/fixture.h"

#include "devicetree/devicetreeitem.h"
#include "devicetree/deviceitemfactory.h"
#include "devicetree/treegroupitem.h"
#include "devicetree/treeitem_p.h"
#include "devicetree/treewidget.h"

#include <QAction>
#include <QDataStream>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QApplication>
#include <QVBoxLayout>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

static const TestSupport::Fixture fixture;

namespace {

DeviceInfo device(const QString &sn, const QString &name)
{
    DeviceInfo d;
    d.setDeviceSn(sn);
    d.setDeviceName(name);
    d.setDeviceStatus(1);
    return d;
}

// A row kind the factory does not know: it cannot be copied.
class PlainRow : public TreeItem
{
public:
    explicit PlainRow(const QString &key)
        : m_key(key)
    {
        ensureItem();
    }
    QString key() const override { return m_key; }
    QString itemType() const override { return QStringLiteral("plain-test-row"); }

private:
    QString m_key;
};

} // namespace

using Remove = std::function<void(TreeWidget &, TreeItem *)>;
Q_DECLARE_METATYPE(Remove)

class TestTreeMends : public QObject
{
    Q_OBJECT

private slots:
    void destructorRunsNoEventLoop();
    void removedRowsLeaveAtOnce_data();
    void removedRowsLeaveAtOnce();
    void removedWidgetsGoABatchATurn_data();
    void removedWidgetsGoABatchATurn();
    void removeFromInsideTheRowsSlot();
    void removedUnderItsOpenMenu_data();
    void removedUnderItsOpenMenu();
    void clearAndReaddOverCopies();
    void uncopyableRowPlacedAgain();
    void payloadRefused_data();
    void payloadRefused();
    void deletedWithFocusInARow_data();
    void deletedWithFocusInARow();
};

void TestTreeMends::destructorRunsNoEventLoop()
{
    TreeWidget tree;
    TreeItem *row = tree.addItem(DeviceItemFactory::createDeviceItem("internet_lite", device("A1", "a")));
    QVERIFY(row && row->widget(0));
    QPointer<QWidget> widget = row->widget(0);
    bool ran = false;
    QTimer::singleShot(0, &tree, [&ran] { ran = true; });
    QMetaObject::invokeMethod(&tree, [&ran] { ran = true; }, Qt::QueuedConnection);
    tree.removeItem(row, false);
    delete row;
    // Nothing queued ran inside the destructor; the widgets go from the loop.
    QVERIFY(!ran);
    QVERIFY(widget);
    QTRY_VERIFY(ran);
    QTRY_VERIFY(!widget);
}

void TestTreeMends::removedRowsLeaveAtOnce_data()
{
    QTest::addColumn<Remove>("remove");
    QTest::newRow("removeItem") << Remove([](TreeWidget &t, TreeItem *r) { QVERIFY(t.removeItem(r, true)); });
    QTest::newRow("removeGroup") << Remove([](TreeWidget &t, TreeItem *) { QVERIFY(t.removeGroup("G", true)); });
    QTest::newRow("clear") << Remove([](TreeWidget &t, TreeItem *) { t.clear(true); });
}

void TestTreeMends::removedRowsLeaveAtOnce()
{
    QFETCH(Remove, remove);
    TreeWidget tree;
    tree.enableGroup(true);
    QPointer<TreeItem> row = tree.addItem(DeviceItemFactory::createDeviceItem("internet2", device("B1", "b")), "G");
    QVERIFY(row);
    remove(tree, row);
    // Gone from the tree at once, deleted from the event loop.
    QVERIFY(!tree.findItem("B1"));
    QCOMPARE(tree.itemCount(), 0);
    QVERIFY(row);
    QVERIFY(!row->treeWidgetItem() || !row->treeWidgetItem()->treeWidget());
    QTRY_VERIFY(!row);
}

void TestTreeMends::removedWidgetsGoABatchATurn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Remove>("remove");
    const Remove each([](TreeWidget &t, TreeItem *) {
        for (TreeItem *row : t.getItems())
            QVERIFY(t.removeItem(row, true));
    });
    const Remove all([](TreeWidget &t, TreeItem *) { t.clear(true); });
    QTest::newRow("full rows, cleared") << "internet2" << all;
    QTest::newRow("full rows, removed one by one") << "internet2" << each;
    QTest::newRow("compact rows, cleared") << "internet_lite" << all;
}

// The widgets of many rows taken out at once are hidden at once and deleted
// a batch a turn: the turn that deletes them all would hold up the GUI.
void TestTreeMends::removedWidgetsGoABatchATurn()
{
    QFETCH(QString, kind);
    QFETCH(Remove, remove);
    TreeWidget tree;
    tree.resize(300, 400);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    const int rows = 3 * kRetiredWidgetsPerTurn + 5;
    QList<QPointer<QWidget>> widgets;
    for (int i = 0; i < rows; ++i) {
        TreeItem *row = tree.addItem(DeviceItemFactory::createDeviceItem(kind, device(QString("W%1").arg(i), "w")));
        QVERIFY(row && row->widget(0));
        widgets << row->widget(0);
    }
    QCoreApplication::processEvents();
    remove(tree, nullptr);
    QCOMPARE(tree.itemCount(), 0);
    const auto alive = [&widgets] {
        return int(std::count_if(widgets.begin(), widgets.end(), [](const QPointer<QWidget> &w) { return bool(w); }));
    };
    QCOMPARE(alive(), rows);
    for (const QPointer<QWidget> &w : qAsConst(widgets))
        QVERIFY(!w->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QVERIFY2(alive() > 0 && alive() < rows, qPrintable(QString::number(alive())));
    QTRY_COMPARE(alive(), 0);
}

void TestTreeMends::removeFromInsideTheRowsSlot()
{
    TreeWidget tree;
    auto *row = tree.addItem(DeviceItemFactory::createDeviceItem("internet_lite", device("C1", "c")));
    QPointer<TreeItem> guard(row);
    auto *action = new QAction("remove me", row);
    bool after = false;
    // The row's own action removes it; the slot goes on with the row alive.
    QObject::connect(action, &QAction::triggered, row, [&] {
        tree.removeItem(row, true);
        after = guard && row->key() == "C1";
    });
    action->trigger();
    QVERIFY(after);
    QVERIFY(!tree.findItem("C1"));
    QTRY_VERIFY(!guard);
}

void TestTreeMends::removedUnderItsOpenMenu_data()
{
    QTest::addColumn<Remove>("remove");
    QTest::newRow("the row") << Remove([](TreeWidget &t, TreeItem *r) { QVERIFY(t.removeItem(r, true)); });
    QTest::newRow("its group") << Remove([](TreeWidget &t, TreeItem *) { QVERIFY(t.removeGroup("G", true)); });
}

// A poll removes a row while its menu is open: the row and its actions stay
// until the menu closes, then go.
void TestTreeMends::removedUnderItsOpenMenu()
{
    QFETCH(Remove, remove);
    TreeWidget tree;
    tree.enableGroup(true);
    tree.resize(400, 300);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    QPointer<TreeItem> row = tree.addItem(DeviceItemFactory::createDeviceItem("internet_lite", device("M1", "m")), "G");
    QVERIFY(row);
    QPointer<QAction> action = new QAction("own", row);
    row->addAction(action);
    tree.expandAll();
    const QPoint at = tree.visualItemRect(row->treeWidgetItem()).center();
    QPointer<QMenu> menu;
    bool shown = false;
    bool aliveWhileOpen = false;
    QTimer::singleShot(50, &tree, [&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        shown = menu && menu->actions().contains(action);
        remove(tree, row);
        QTimer::singleShot(150, &tree, [&] {
            aliveWhileOpen = row && action && menu && menu->isVisible();
            if (menu)
                menu->close();
        });
    });
    tree.showMenu(at);
    QVERIFY(shown);
    QVERIFY(!tree.findItem("M1"));
    QVERIFY(aliveWhileOpen);
    QTRY_VERIFY(!row);
    QVERIFY(!action);
}

void TestTreeMends::clearAndReaddOverCopies()
{
    TreeWidget tree;
    QList<QPointer<TreeItem>> rows;
    for (int i = 0; i < 30; ++i)
        rows << tree.addItem(DeviceItemFactory::createDeviceItem("internet_lite", device(QString::number(i), "x")),
                             QStringLiteral("G%1").arg(i % 4));
    // Grouping on and off re-adds every row as a copy.
    tree.enableGroup(true);
    QCOMPARE(tree.itemCount(), 30);
    QCOMPARE(tree.groupNames().size(), 4);
    tree.enableGroup(false);
    QCOMPARE(tree.itemCount(), 30);
    for (int i = 0; i < 30; ++i)
        QVERIFY(tree.findItem(QString::number(i)));
    tree.clear(true);
    QCOMPARE(tree.itemCount(), 0);
    QVERIFY(tree.groupNames().isEmpty());
    QTRY_VERIFY(std::all_of(rows.begin(), rows.end(), [](const QPointer<TreeItem> &r) { return r.isNull(); }));
    // The tree still works after.
    QVERIFY(tree.addItem(DeviceItemFactory::createDeviceItem("lan", device("", "p"))));
    QCOMPARE(tree.itemCount(), 1);
}

void TestTreeMends::uncopyableRowPlacedAgain()
{
    TreeWidget tree;
    tree.enableGroup(true);
    auto *row = new PlainRow("P1");
    QCOMPARE(tree.addItem(row, "First"), row);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("plain-test-row"));
    // No kind to copy it into: the row itself moves, it is not lost.
    QCOMPARE(tree.addItem(row, "Second"), row);
    QCOMPARE(tree.itemCount(), 1);
    QCOMPARE(tree.findItem("P1"), row);
    QCOMPARE(tree.groupNameOf(row), QString("Second"));
    QCOMPARE(tree.group("First")->childItems().size(), 0);
    QCOMPARE(tree.group("Second")->childItems().size(), 1);
    QTest::qWait(20);
    QCOMPARE(tree.findItem("P1"), row);
}

void TestTreeMends::payloadRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("cut"); // bytes cut from the end, -1: the whole payload kept
    QTest::addColumn<bool>("stale"); // the row is gone before the drop
    QTest::addColumn<bool>("taken");

    QTest::newRow("whole, live row") << "this tree" << -1 << false << true;
    QTest::newRow("whole, stale row: made again") << "this tree" << -1 << true << true;
    QTest::newRow("other tree") << "other tree" << -1 << false << false;
    QTest::newRow("empty") << "empty" << -1 << false << false;
    QTest::newRow("garbage") << "garbage" << -1 << false << false;
    QTest::newRow("cut in the ids") << "this tree" << 10000 << false << false;
    QTest::newRow("cut in the type, stale") << "type cut" << -1 << true << false;
    QTest::newRow("cut in the row state, stale") << "this tree" << 3 << true << false;
    QTest::newRow("unknown type, stale") << "unknown type" << -1 << true << false;
}

void TestTreeMends::payloadRefused()
{
    QFETCH(QString, kind);
    QFETCH(int, cut);
    QFETCH(bool, stale);
    QFETCH(bool, taken);
    TreeWidget tree;
    TreeWidget other;
    TreeItem *row = tree.addItem(DeviceItemFactory::createDeviceItem("lan", device("", "p")));
    QVERIFY(row);
    TreeItem *otherRow = other.addItem(DeviceItemFactory::createDeviceItem("lan", device("", "q")));
    QByteArray payload = tree.dragPayload(row);
    QVERIFY(!payload.isEmpty());
    if (kind == "other tree") {
        payload = other.dragPayload(otherRow);
    } else if (kind == "empty") {
        payload.clear();
    } else if (kind == "garbage") {
        payload = QByteArray("\x00\x00\x00\x01garbage", 11);
    } else if (kind == "type cut" || kind == "unknown type") {
        // The ids of this tree and row, then a cut or foreign type string.
        QByteArray head;
        QDataStream out(&head, QIODevice::WriteOnly);
        out << tree.treeId() << row->itemId() << row->rowId();
        if (kind == "unknown type")
            out << QStringLiteral("no-such-kind") << QByteArray(16, '\0');
        else
            head += QByteArray("\x00\x00\x00\x10\x00l", 6);
        payload = head;
    }
    if (cut > 0)
        payload.chop(qMin(cut, payload.size() - 6));
    if (stale) {
        tree.removeItem(row, true);
        QTest::qWait(20);
    }
    bool created = false;
    std::unique_ptr<TreeItem> made;
    TreeItem *result = tree.rowFromPayload(payload, nullptr, &created);
    if (created)
        made.reset(result);
    QCOMPARE(result != nullptr, taken);
    if (taken && stale)
        QVERIFY(created);
}

void TestTreeMends::deletedWithFocusInARow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("current");
    QTest::newRow("compact rows") << "internet_lite" << false;
    QTest::newRow("full rows") << "internet2" << false;
    QTest::newRow("plain rows, the focused one current") << "plain" << true;
}

// A tree deleted while the focus is in a row's widget: hiding the dying
// rows' widgets moves no focus into the view, and no row hears of a change of
// the current item (the items are gone by then).
void TestTreeMends::deletedWithFocusInARow()
{
    QFETCH(QString, kind);
    QFETCH(bool, current);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *tree = new TreeWidget;
    layout->addWidget(tree);
    window.resize(300, 400);
    QList<TreeItem *> rows;
    for (int i = 0; i < 5; ++i) {
        TreeItem *row = nullptr;
        if (kind == "plain") {
            auto *plain = new PlainRow(QString("P%1").arg(i));
            plain->insertWidget(new QLineEdit, 0);
            row = tree->addItem(plain);
        } else {
            row = tree->addItem(DeviceItemFactory::createDeviceItem(kind, device(QString("F%1").arg(i), "f")));
        }
        QVERIFY(row && row->widget(0));
        rows << row;
    }
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QWidget *focused = rows.at(2)->widget(0);
    if (auto *edit = focused->findChild<QLineEdit *>())
        focused = edit;
    focused->setFocusPolicy(Qt::StrongFocus);
    focused->setFocus();
    QTRY_VERIFY(focused->hasFocus());
    if (current)
        tree->setCurrentItem(rows.at(2)->treeWidgetItem());
    int heard = 0;
    QObject context;
    for (TreeItem *row : qAsConst(rows))
        QObject::connect(row, &TreeItem::focusChanged, &context, [&heard] { ++heard; });
    struct FocusWatch : QObject
    {
        QObject *tree;
        QObject *viewport;
        int focusIns = 0;
        bool eventFilter(QObject *object, QEvent *event) override
        {
            if (event->type() == QEvent::FocusIn && (object == tree || object == viewport))
                ++focusIns;
            return false;
        }
    } watch;
    watch.tree = tree;
    watch.viewport = tree->viewport();
    qApp->installEventFilter(&watch);
    delete tree;
    qApp->removeEventFilter(&watch);
    QCOMPARE(watch.focusIns, 0);
    QCOMPARE(heard, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(20);
}

QTEST_MAIN(TestTreeMends)
#include "tst_treemends.moc"
