// The device tree with long lists in compact rows: rows found by key, re-sorts
// that hand each row's widgets to its copy, and the rows shown, their order,
// counts and check marks when sorts, searches, removals and group changes
// meet, rows gone by any road leaving the tree, focus changes reaching the
// rows of the change, up to 10,000 devices in one group or 10,000 groups of
// one device.

#include "tests/devicetree/treecloud.h"
#include "tests/support/fixture.h"

#include "cloud/clientrequest.h"
#include "core/ostrelconfiguremanager.h"
#include "devices/devicemanager.h"
#include "devicetree/deviceitemfactory.h"
#include "devicetree/devicetreeitem.h"
#include "devicetree/devicetreewidget.h"
#include "devicetree/internetdevicetreeitemlite.h"
#include "devicetree/treegroupitem.h"

#include <QApplication>
#include <QCheckBox>
#include <QDataStream>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

static const TestSupport::Fixture fixture;

using namespace TreeTest;

namespace {

QString snOf(int i)
{
    return QStringLiteral("SN%1").arg(i, 5, 10, QLatin1Char('0'));
}

// Every row's widget is the one it had, or was handed, and shows its record.
QString widgetMismatch(const TreeWidget &tree)
{
    for (TreeItem *row : tree.getItems()) {
        auto *lite = qobject_cast<InternetDeviceTreeItemLite *>(row);
        if (!lite)
            return QStringLiteral("not a compact row");
        QWidget *w = lite->rowWidget();
        if (!w || tree.itemWidget(row->treeWidgetItem(), 0) != w)
            return lite->key() + QStringLiteral(": widget not in its cell");
        auto *serial = w->findChild<QLabel *>(QStringLiteral("labelSerialNumber"));
        if (!serial || serial->text() != lite->key())
            return lite->key() + QStringLiteral(": widget shows ") + (serial ? serial->text() : QString());
    }
    return QString();
}

QString statistics(TreeWidget &tree, const QString &group)
{
    TreeGroupItem *g = tree.group(group);
    if (!g || !g->widget(0))
        return QStringLiteral("no group");
    auto *label = g->widget(0)->findChild<QLabel *>(QStringLiteral("labelStatistics"));
    return label ? label->text() : QStringLiteral("no label");
}

// What each group row shows against its rows counted one by one: the
// statistics (enabled over shown rows) and the name, the rows' group names
// and, with boxes, the check box and the group's own check mark.
QString groupsMismatch(TreeWidget &tree, bool boxes)
{
    for (const QString &name : tree.groupNames()) {
        TreeGroupItem *g = tree.group(name);
        if (!g || !g->widget(0))
            return name + QStringLiteral(": no group row");
        int shown = 0;
        int enabled = 0;
        int checked = 0;
        const QList<TreeItem *> rows = g->childItems();
        for (TreeItem *row : rows) {
            if (row->groupName() != name || row->parentItem() != g)
                return name + QStringLiteral(": holds ") + row->key() + QStringLiteral(" of ") + row->groupName();
            if (row->isVisible()) {
                ++shown;
                enabled += row->isEnable() ? 1 : 0;
            }
            checked += row->isChecked() ? 1 : 0;
        }
        const QString counted = QStringLiteral("%1/%2").arg(enabled).arg(shown);
        if (statistics(tree, name) != counted)
            return name + QStringLiteral(": shows ") + statistics(tree, name) + QStringLiteral(", its rows ") + counted;
        auto *label = g->widget(0)->findChild<QLabel *>(QStringLiteral("labelGroupName"));
        if (!label || label->text() != (name.isEmpty() ? QCoreApplication::translate("TreeGroupItem", "未分组") : name))
            return name + QStringLiteral(": named ") + (label ? label->text() : QString());
        if (!boxes || !g->isCheckable())
            continue;
        auto *box = g->widget(0)->findChild<QCheckBox *>();
        const Qt::CheckState state = checked == 0             ? Qt::Unchecked
                                     : checked == rows.size() ? Qt::Checked
                                                              : Qt::PartiallyChecked;
        if (!box || box->checkState() != state)
            return name + QStringLiteral(": box %1, %2 of %3 rows checked")
                              .arg(box ? int(box->checkState()) : -1)
                              .arg(checked)
                              .arg(rows.size());
        if (g->isChecked() != (checked == rows.size()))
            return name + QStringLiteral(": group checked %1").arg(g->isChecked());
    }
    return QString();
}

// The keys of a group's rows in the order the tree shows them.
QStringList shownInGroup(TreeWidget &tree, const QString &group)
{
    QHash<QTreeWidgetItem *, QString> keys;
    for (TreeItem *row : tree.getItems())
        keys.insert(row->treeWidgetItem(), row->key());
    QStringList order;
    QTreeWidgetItem *g = tree.group(group) ? tree.group(group)->treeWidgetItem() : nullptr;
    for (int i = 0; g && i < g->childCount(); ++i)
        order << keys.value(g->child(i));
    return order;
}

// A row of the plain kind with a text to search for.
class PlainRow : public TreeItem
{
public:
    explicit PlainRow(const QString &text) { ensureItem()->setText(0, text); }
};

void drainDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Takes rows out of a tree of compact rows by one of the ways a row can go.
using Removal = std::function<void(DeviceTreeWidget &, const QStringList &)>;

} // namespace

Q_DECLARE_METATYPE(Removal)

class TestTreeLarge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void findByKey();
    void findByKeyAfterKeyChanges();
    void sortByColumnText();
    void resortHandsWidgetsOver_data();
    void resortHandsWidgetsOver();
    void compactBoxFollowsRow_data();
    void compactBoxFollowsRow();
    void resortAndSearchWhilePagesArrive();
    void removalDuringResort();
    void goneRowsLeaveTheTree_data();
    void goneRowsLeaveTheTree();
    void focusReachesTheRowsOfTheChange();
    void groupEmptiedByResort_data();
    void groupEmptiedByResort();
    void manyRows_data();
    void manyRows();
    void groupsFollowTheirRows_data();
    void groupsFollowTheirRows();
    void groupCountsFollowEnable_data();
    void groupCountsFollowEnable();
    void factoryRowStreamsItsRecord_data();
    void factoryRowStreamsItsRecord();
    void resortHeldWhileMenuOrModalOpen_data();
    void resortHeldWhileMenuOrModalOpen();

private:
    DeviceTreeWidget *makeTree(int viewMode = 2);

    CloudServer m_server;
    std::unique_ptr<Account> m_account;
    std::unique_ptr<DeviceTreeWidget> m_tree;
};

void TestTreeLarge::initTestCase()
{
    OstrelConfigureManager::instance()->setApiMode(2);
    QVERIFY(m_server.listen());
    ClientRequest::setHostName(m_server.baseUrl());
    ClientRequest::setToken("tok");
    qRegisterMetaType<DeviceInfo>();
    m_account.reset(new Account(m_server));
}

void TestTreeLarge::init()
{
    m_account->devices.clear();
    m_account->groups.clear();
    OstrelConfigureManager::instance()->setOfflineMode(false);
    OstrelConfigureManager::instance()->viewMode = 2;
}

void TestTreeLarge::cleanup()
{
    m_tree.reset();
    DeviceManager::instance()->stop();
    DeviceManager::instance()->clearDevices();
    drainDeletes();
    m_server.clearRequests();
}

DeviceTreeWidget *TestTreeLarge::makeTree(int viewMode)
{
    OstrelConfigureManager::instance()->viewMode = viewMode;
    m_tree.reset(new DeviceTreeWidget);
    // Only what a test sends arrives.
    DeviceManager::instance()->stop();
    m_tree->resize(400, 600);
    return m_tree.get();
}

void TestTreeLarge::findByKey()
{
    DeviceTreeWidget *tree = makeTree();
    for (int i = 0; i < 50; ++i)
        QVERIFY(tree->addDevice(record(snOf(i), QStringLiteral("P%1").arg(i))));
    for (int i = 0; i < 50; ++i) {
        TreeItem *row = tree->findItem(snOf(i));
        QVERIFY(row);
        QCOMPARE(row->key(), snOf(i));
    }
    QVERIFY(!tree->findItem("SN99999"));

    // A removed row is gone from the index; a deleted one too.
    QVERIFY(tree->removeItem(tree->findItem(snOf(3)), true));
    QVERIFY(!tree->findItem(snOf(3)));
    delete tree->findItem(snOf(4));
    QVERIFY(!tree->findItem(snOf(4)));
    QCOMPARE(tree->itemCount(), 48);

    // Two rows of one key: the first in registry order, then the other.
    DeviceTreeItem *a = DeviceItemFactory::createDeviceItem("internet_lite", record("TWIN", "a"));
    DeviceTreeItem *b = DeviceItemFactory::createDeviceItem("internet_lite", record("TWIN", "b"));
    tree->addItem(a, QString(), -1);
    tree->addItem(b, QString(), -1);
    TreeItem *first = std::less<QTreeWidgetItem *>()(a->treeWidgetItem(), b->treeWidgetItem()) ? a : b;
    TreeItem *second = first == a ? b : a;
    QCOMPARE(tree->findItem("TWIN"), first);
    QVERIFY(tree->removeItem(first, true));
    QCOMPARE(tree->findItem("TWIN"), second);

    // Re-sorted rows are found as their copies.
    QPointer<TreeItem> old = tree->findItem(snOf(10));
    tree->setSortMethod(1);
    drainDeletes();
    QVERIFY(!old);
    QVERIFY(tree->findItem(snOf(10)));
    QCOMPARE(tree->findItem(snOf(10))->key(), snOf(10));

    // Two rows of one key through re-sorts: the copy of the first in
    // registry order, whichever of them the order puts first.
    QTreeWidgetItem *twinItem = tree->findItem("TWIN")->treeWidgetItem();
    DeviceTreeItem *c = DeviceItemFactory::createDeviceItem("internet_lite", record("TWIN", "c"));
    tree->addItem(c, QString(), -1);
    QTreeWidgetItem *firstItem = std::min(c->treeWidgetItem(), twinItem, std::less<QTreeWidgetItem *>());
    QCOMPARE(tree->findItem("TWIN")->treeWidgetItem(), firstItem);
    for (int method : {0, 1, 0}) {
        QPointer<TreeItem> before = tree->findItem("TWIN");
        tree->setSortMethod(method);
        drainDeletes();
        QVERIFY(!before);
        TreeItem *found = tree->findItem("TWIN");
        QVERIFY(found);
        QCOMPARE(found->treeWidgetItem(), firstItem);
        int twins = 0;
        for (TreeItem *row : tree->getItems())
            twins += row->key() == QLatin1String("TWIN");
        QCOMPARE(twins, 2);
    }
}

void TestTreeLarge::findByKeyAfterKeyChanges()
{
    DeviceTreeWidget *tree = makeTree();
    for (int i = 0; i < 5; ++i)
        tree->addDevice(record(snOf(i), "x"));
    QVERIFY(tree->findItem(snOf(2)));
    auto *row = qobject_cast<DeviceTreeItem *>(tree->findItem(snOf(2)));
    row->setDeviceInfo(record("NEWKEY", "x"));
    QCOMPARE(tree->findItem("NEWKEY"), row);
    QVERIFY(!tree->findItem(snOf(2)));

    // A LAN row's key is its address when the serial number is empty.
    DeviceInfo lan = record(QString(), "lan");
    lan.setIpAddress("127.0.0.9");
    tree->addItem(DeviceItemFactory::createDeviceItem("internet_lite", lan), QString(), -1);
    QVERIFY(tree->findItem("127.0.0.9"));
    auto *lanRow = qobject_cast<DeviceTreeItem *>(tree->findItem("127.0.0.9"));
    lan.setIpAddress("127.0.0.10");
    lanRow->setDeviceInfo(lan);
    QCOMPARE(tree->findItem("127.0.0.10"), lanRow);
    QVERIFY(!tree->findItem("127.0.0.9"));

    // A plain row's key is its first column's text.
    TreeWidget plain;
    TreeItem bare;
    plain.addItem(&bare, QString(), -1);
    bare.treeWidgetItem()->setText(0, "first");
    QCOMPARE(plain.findItem("first"), &bare);
    bare.treeWidgetItem()->setText(0, "second");
    QCOMPARE(plain.findItem("second"), &bare);
    QVERIFY(!plain.findItem("first"));
    plain.removeItem(&bare, false);
}

void TestTreeLarge::sortByColumnText()
{
    // A click on the header sorts by the column's text, also after rows
    // were put in order by a re-sort.
    TreeWidget tree;
    TreeItem b, a, c;
    for (TreeItem *row : {&b, &a, &c})
        tree.addItem(row, QString(), -1);
    b.treeWidgetItem()->setText(0, "b");
    a.treeWidgetItem()->setText(0, "a");
    c.treeWidgetItem()->setText(0, "c");
    tree.sortByColumn(0, Qt::AscendingOrder);
    QCOMPARE(shownKeys(tree), (QStringList{"a", "b", "c"}));
    tree.sortByColumn(0, Qt::DescendingOrder);
    QCOMPARE(shownKeys(tree), (QStringList{"c", "b", "a"}));
    for (TreeItem *row : {&b, &a, &c})
        tree.removeItem(row, false);
}

void TestTreeLarge::resortHandsWidgetsOver_data()
{
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<bool>("checkMode");
    QTest::newRow("flat") << false << false;
    QTest::newRow("flat, check marks") << false << true;
    QTest::newRow("grouped") << true << false;
    QTest::newRow("grouped, check marks") << true << true;
}

void TestTreeLarge::resortHandsWidgetsOver()
{
    QFETCH(bool, grouped);
    QFETCH(bool, checkMode);
    DeviceTreeWidget *tree = makeTree();
    tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(tree));
    tree->enableGroup(grouped);
    const QStringList groups{"G1", "G2", QString()};
    for (int i = 0; i < 30; ++i)
        tree->addDevice(record(snOf(i), QStringLiteral("P%1").arg((i * 7) % 30, 2, 10, QLatin1Char('0')),
                               groups.at(i % 3), i % 4 ? 1 : 0, i == 13, i % 5));
    tree->enableCheckMode(checkMode);
    if (checkMode)
        for (int i = 0; i < 30; i += 3)
            tree->findItem(snOf(i))->setChecked(true);
    QHash<QString, QPointer<QWidget>> widgets;
    QHash<QString, QPointer<TreeItem>> rows;
    for (TreeItem *row : tree->getItems()) {
        widgets.insert(row->key(), qobject_cast<InternetDeviceTreeItemLite *>(row)->rowWidget());
        rows.insert(row->key(), row);
    }
    tree->search("P1");

    for (int method : {1, 0, 2}) {
        tree->setSortMethod(method);
        drainDeletes();
        QCOMPARE(tree->itemCount(), 30);
        QCOMPARE(widgetMismatch(*tree), QString());
        // The Part's order: each row appended to its group in sorted order.
        const QList<DeviceTreeItem *> items = tree->getDeviceItems();
        const QStringList shown = shownKeys(*tree);
        for (DeviceTreeItem *a : items)
            for (DeviceTreeItem *b : items)
                if (a != b && tree->groupNameOf(a) == tree->groupNameOf(b) &&
                    DeviceTreeWidget::deviceLessThan(a, b, method))
                    QVERIFY2(shown.indexOf(a->key()) < shown.indexOf(b->key()), qPrintable(a->key() + " " + b->key()));
        if (!grouped) {
            // Flat: every group row ahead of every device row.
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                QCOMPARE(tree->isGroup(tree->topLevelItem(i)), i < tree->groupNames().size());
        }
        for (TreeItem *row : tree->getItems()) {
            // A new row object each time, the widget the same.
            QVERIFY(!rows.value(row->key()));
            rows.insert(row->key(), row);
            QCOMPARE(qobject_cast<InternetDeviceTreeItemLite *>(row)->rowWidget(), widgets.value(row->key()).data());
            QCOMPARE(row->isChecked(), checkMode && row->key().mid(2).toInt() % 3 == 0);
            QCOMPARE(row->isCheckable(), checkMode);
            QCOMPARE(row->isVisible(), row->contains("P1", Qt::CaseInsensitive));
            QCOMPARE(row->groupName(), groups.at(row->key().mid(2).toInt() % 3));
            if (grouped)
                QCOMPARE(tree->groupNameOf(row), row->groupName());
        }
    }
    // Statistics: enabled over shown, after the search. A compact row keeps
    // its online state to itself (setEnable touches no base state), so every
    // shown compact row counts as enabled.
    int shownInG1 = 0;
    for (int i = 0; i < 30; i += 3)
        shownInG1 += QStringLiteral("P%1").arg((i * 7) % 30, 2, 10, QLatin1Char('0')).contains("P1");
    // Outside group mode a group row holds no rows.
    QCOMPARE(statistics(*tree, "G1"), grouped ? QStringLiteral("%1/%1").arg(shownInG1) : QStringLiteral("0/0"));
    if (checkMode && grouped) {
        // A group row's box follows its rows' marks after the re-sorts.
        auto *box = tree->group("G1")->widget(0)->findChild<QCheckBox *>();
        QVERIFY(box);
        QCOMPARE(box->checkState(), Qt::Checked);
        tree->findItem(snOf(0))->setChecked(false);
        QCOMPARE(box->checkState(), Qt::PartiallyChecked);
        QCOMPARE(tree->getCheckedItems(false, true).size(), 9);
    }
    // The row's menu still works on the copy.
    auto *any = qobject_cast<InternetDeviceTreeItemLite *>(tree->findItem(snOf(5)));
    QCOMPARE(any->actions().size(), 12);
}

void TestTreeLarge::compactBoxFollowsRow_data()
{
    QTest::addColumn<bool>("resorted");
    QTest::newRow("placed") << false;
    QTest::newRow("handed over by a re-sort") << true;
}

// A compact row's check box and the row follow each other, also once a
// re-sort has handed the box to the row's copy and deleted the old row.
void TestTreeLarge::compactBoxFollowsRow()
{
    QFETCH(bool, resorted);
    DeviceTreeWidget *tree = makeTree();
    tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(tree));
    for (int i = 0; i < 3; ++i)
        tree->addDevice(record(snOf(i), QStringLiteral("P%1").arg(2 - i), QString(), 1, false, 0));
    QPointer<TreeItem> first = tree->findItem(snOf(0));
    if (resorted) {
        tree->setSortMethod(1);
        drainDeletes();
        QVERIFY(!first);
    }
    TreeItem *row = tree->findItem(snOf(1));
    QVERIFY(row);
    QWidget *line = qobject_cast<InternetDeviceTreeItemLite *>(row)->rowWidget();
    QVERIFY(line);
    auto *box = line->findChild<QCheckBox *>();
    QVERIFY(box);
    QVERIFY(!box->isVisibleTo(line));
    tree->enableCheckMode(true);
    QVERIFY(box->isVisibleTo(line));
    QSignalSpy spy(row, &TreeItem::checkStateChanged);
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    QVERIFY(row->isChecked());
    QCOMPARE(spy.count(), 1);
    // The row's own change shows in the box, which does not report it back.
    row->setChecked(false);
    QVERIFY(!box->isChecked());
    QCOMPARE(spy.count(), 2);
    box->setChecked(true);
    QVERIFY(row->isChecked());
    QCOMPARE(spy.count(), 3);
    // The other rows kept their state.
    QVERIFY(!tree->findItem(snOf(0))->isChecked());
    QVERIFY(!tree->findItem(snOf(2))->isChecked());
    tree->enableCheckMode(false);
    QVERIFY(!box->isVisibleTo(line));
}

void TestTreeLarge::resortAndSearchWhilePagesArrive()
{
    // 120 devices: 6 pages, 200 ms apart; sorts and searches between pages.
    m_account->groups = {{1, "A"}, {2, "B"}};
    m_account->fill(120);
    for (int i = 0; i < 120; ++i) {
        m_account->devices[i].groupId = i % 3;
        m_account->devices[i].status = i % 2;
    }
    OstrelConfigureManager::instance()->viewMode = 2;
    m_tree.reset(new DeviceTreeWidget);
    DeviceTreeWidget *tree = m_tree.get();
    tree->resize(400, 600);
    tree->show();
    tree->enableGroup(true);
    int pages = 0;
    QObject context;
    connect(DeviceManager::instance(), &DeviceManager::updated, &context, [&] {
        ++pages;
        tree->setSortMethod(pages % 2);
        tree->search(pages == 3 ? QStringLiteral("panel 1") : QString());
    });
    QTRY_COMPARE_WITH_TIMEOUT(tree->itemCount(), 120, 30000);
    QVERIFY(pages >= 6);
    // The first page may come before the group list: one more pass moves
    // those rows into their groups, between sorts as well.
    QTRY_VERIFY_WITH_TIMEOUT(tree->groupNames().contains("A") && tree->groupNames().contains("B"), 10000);
    const int passStart = pages;
    DeviceManager::instance()->update();
    QTRY_VERIFY_WITH_TIMEOUT(pages >= passStart + 6, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(keysInGroup(*tree, "A").size(), 40, 10000);
    DeviceManager::instance()->stop();
    drainDeletes();
    tree->setSortMethod(1);
    drainDeletes();
    tree->search(QString());
    QCOMPARE(widgetMismatch(*tree), QString());
    // Every device once, in its group, online ahead of offline, then by key.
    QStringList expectA;
    QStringList expectB;
    QStringList expectNone;
    for (int online : {1, 0})
        for (int i = 0; i < 120; ++i)
            if (i % 2 == online)
                (i % 3 == 1 ? expectA : i % 3 == 2 ? expectB : expectNone) << snOf(i);
    QCOMPARE(keysInGroup(*tree, "A"), expectA);
    QCOMPARE(keysInGroup(*tree, "B"), expectB);
    QCOMPARE(keysInGroup(*tree, QString()), expectNone);
    // Every shown compact row counts as enabled.
    QCOMPARE(statistics(*tree, "A"), QStringLiteral("40/40"));
    QCOMPARE(statistics(*tree, QString()), QStringLiteral("40/40"));
}

void TestTreeLarge::removalDuringResort()
{
    DeviceTreeWidget *tree = makeTree();
    tree->enableGroup(true);
    for (int i = 0; i < 40; ++i)
        tree->addDevice(record(snOf(i), "n", i % 2 ? "Odd" : "Even", 1));
    QSignalSpy removed(tree, &DeviceTreeWidget::deviceRemoved);
    // The old rows wait for deletion while the service removes a device:
    // the copy goes, the old row's later deletion changes nothing more.
    tree->setSortMethod(1);
    emit DeviceManager::instance()->deleted(record(snOf(7), "n", "Odd"));
    QCOMPARE(removed.count(), 1);
    QVERIFY(!tree->findItem(snOf(7)));
    QCOMPARE(tree->itemCount(), 39);
    drainDeletes();
    QCOMPARE(tree->itemCount(), 39);
    QCOMPARE(keysInGroup(*tree, "Odd").size(), 19);
    QVERIFY(!keysInGroup(*tree, "Odd").contains(snOf(7)));
    QCOMPARE(statistics(*tree, "Odd"), QStringLiteral("19/19"));

    // A removal that a row's own slot makes while the re-sort is running.
    TreeItem *victim = tree->findItem(snOf(8));
    QPointer<TreeItem> guard(victim);
    QObject context;
    connect(tree, &TreeWidget::beBusy, &context, [&](bool busy) {
        if (busy && guard)
            QMetaObject::invokeMethod(
                tree, [tree] { emit DeviceManager::instance()->deleted(record(snOf(8), "n", "Even")); },
                Qt::QueuedConnection);
    });
    tree->setSortMethod(0);
    QCoreApplication::processEvents();
    drainDeletes();
    QVERIFY(!tree->findItem(snOf(8)));
    QCOMPARE(tree->itemCount(), 38);
    QCOMPARE(keysInGroup(*tree, "Even").size(), 19);
    QCOMPARE(widgetMismatch(*tree), QString());
}

void TestTreeLarge::goneRowsLeaveTheTree_data()
{
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<Removal>("removal");
    const Removal destroy = [](DeviceTreeWidget &tree, const QStringList &keys) {
        for (const QString &key : keys)
            delete tree.findItem(key);
    };
    const Removal later = [](DeviceTreeWidget &tree, const QStringList &keys) {
        for (const QString &key : keys)
            tree.findItem(key)->deleteLater();
        drainDeletes();
    };
    QTest::newRow("delete") << false << destroy;
    QTest::newRow("delete, grouped") << true << destroy;
    QTest::newRow("deleteLater") << false << later;
    QTest::newRow("group row deleted") << true << Removal([](DeviceTreeWidget &tree, const QStringList &) {
        delete tree.group("Odd");
    });
    // The copies a re-sort registered, taken out again.
    QTest::newRow("re-sort copies deleted") << false << Removal([destroy](DeviceTreeWidget &tree, const QStringList &keys) {
        tree.setSortMethod(1);
        drainDeletes();
        destroy(tree, keys);
    });
    QTest::newRow("re-sort copies deleted later, grouped")
        << true << Removal([later](DeviceTreeWidget &tree, const QStringList &keys) {
               tree.setSortMethod(1);
               later(tree, keys);
           });
    QTest::newRow("removeItem") << false << Removal([](DeviceTreeWidget &tree, const QStringList &keys) {
        for (const QString &key : keys)
            QVERIFY(tree.removeItem(tree.findItem(key), true));
        drainDeletes();
    });
    QTest::newRow("clear") << true << Removal([](DeviceTreeWidget &tree, const QStringList &) { tree.clear(true); });
}

// However a row goes, the tree holds it no more: not by key, not in its
// rows, not in its count; a new row of the same key takes its place.
void TestTreeLarge::goneRowsLeaveTheTree()
{
    QFETCH(bool, grouped);
    QFETCH(Removal, removal);
    DeviceTreeWidget *tree = makeTree();
    tree->enableGroup(grouped);
    for (int i = 0; i < 12; ++i)
        tree->addDevice(record(snOf(i), QStringLiteral("P%1").arg(11 - i), i % 2 ? "Odd" : "Even", 1));
    QStringList odd;
    QList<QPointer<TreeItem>> rows;
    for (int i = 1; i < 12; i += 2)
        odd << snOf(i);
    for (TreeItem *row : tree->getItems())
        rows << row;
    removal(*tree, odd);
    QTRY_VERIFY(std::none_of(rows.begin(), rows.end(), [&](const QPointer<TreeItem> &row) {
        return row && odd.contains(row->key());
    }));
    const bool cleared = tree->itemCount() == 0;
    QCOMPARE(tree->itemCount(), cleared ? 0 : 6);
    for (TreeItem *row : tree->getItems()) {
        QVERIFY(row);
        QVERIFY(!odd.contains(row->key()));
    }
    for (const QString &key : odd)
        QVERIFY(!tree->findItem(key));
    for (int i = 0; i < 12; i += 2)
        QCOMPARE(bool(tree->findItem(snOf(i))), !cleared);
    DeviceTreeItem *again = tree->addDevice(record(snOf(1), "again", "Odd", 1));
    QVERIFY(again);
    QCOMPARE(tree->findItem(snOf(1)), again);
    QCOMPARE(tree->itemCount(), cleared ? 1 : 7);
    // Deleted rows that the tree still held would be found here.
    tree->setSortMethod(0);
    drainDeletes();
    QCOMPARE(tree->itemCount(), cleared ? 1 : 7);
    QCOMPARE(widgetMismatch(*tree), QString());
}

// A change of the current row reaches the row it leaves and the row it comes
// to, also when a re-sort handed those rows' items to copies.
void TestTreeLarge::focusReachesTheRowsOfTheChange()
{
    DeviceTreeWidget *tree = makeTree();
    for (int i = 0; i < 3; ++i)
        tree->addDevice(record(snOf(i), QStringLiteral("P%1").arg(i), "G", 1));
    for (int round = 0; round < 2; ++round) {
        QPointer<TreeItem> a = tree->findItem(snOf(0));
        QPointer<TreeItem> b = tree->findItem(snOf(1));
        TreeItem *c = tree->findItem(snOf(2));
        QSignalSpy aFocus(a.data(), &TreeItem::focusChanged);
        QSignalSpy bFocus(b.data(), &TreeItem::focusChanged);
        QSignalSpy bGot(b.data(), &TreeItem::getFocus);
        QSignalSpy aLost(a.data(), &TreeItem::loseFocus);
        QSignalSpy cFocus(c, &TreeItem::focusChanged);
        tree->setCurrentItem(a->treeWidgetItem());
        tree->setCurrentItem(b->treeWidgetItem());
        QCOMPARE(aFocus.count(), 2);
        QCOMPARE(aFocus.at(0).at(0).toBool(), true);
        QCOMPARE(aFocus.at(1).at(0).toBool(), false);
        QCOMPARE(aLost.count(), 1);
        QCOMPARE(bFocus.count(), 1);
        QCOMPARE(bFocus.at(0).at(0).toBool(), true);
        QCOMPARE(bGot.count(), 1);
        QCOMPARE(cFocus.count(), 0);
        tree->setCurrentItem(nullptr);
        QCOMPARE(bFocus.count(), 2);
        // The copies of the next round hold the same items.
        tree->setSortMethod(round == 0 ? 1 : 0);
        drainDeletes();
        QVERIFY(!a && !b);
    }
}

void TestTreeLarge::groupEmptiedByResort_data()
{
    QTest::addColumn<bool>("grouped");
    QTest::newRow("flat") << false;
    QTest::newRow("grouped") << true;
}

void TestTreeLarge::groupEmptiedByResort()
{
    QFETCH(bool, grouped);
    DeviceTreeWidget *tree = makeTree();
    tree->enableGroup(grouped);
    tree->enableCheckMode(true);
    for (int i = 0; i < 6; ++i)
        tree->addDevice(record(snOf(i), "n", i < 3 ? "Old" : "Keep", 1));
    tree->findItem(snOf(1))->setChecked(true);
    // The records take another group without a move; the re-sort re-adds
    // them under the group their records name.
    for (int i = 0; i < 3; ++i) {
        auto *row = qobject_cast<DeviceTreeItem *>(tree->findItem(snOf(i)));
        DeviceInfo info = row->deviceInfo();
        info.setGroupName("New");
        row->setDeviceInfo(info);
    }
    tree->setSortMethod(1);
    drainDeletes();
    QCOMPARE(tree->itemCount(), 6);
    QVERIFY(tree->groupNames().contains("Old"));
    QVERIFY(tree->groupNames().contains("New"));
    if (grouped) {
        QCOMPARE(keysInGroup(*tree, "Old"), QStringList());
        QCOMPARE(keysInGroup(*tree, "New"), (QStringList{snOf(0), snOf(1), snOf(2)}));
        QCOMPARE(statistics(*tree, "Old"), QStringLiteral("0/0"));
        QCOMPARE(statistics(*tree, "New"), QStringLiteral("3/3"));
    } else {
        QCOMPARE(shownKeys(*tree), (QStringList{snOf(0), snOf(1), snOf(2), snOf(3), snOf(4), snOf(5)}));
    }
    QVERIFY(tree->findItem(snOf(1))->isChecked());
    QCOMPARE(tree->getCheckedItems(false, false).size(), 1);
    QCOMPARE(tree->findItem(snOf(0))->groupName(), QStringLiteral("New"));
}

void TestTreeLarge::manyRows_data()
{
    QTest::addColumn<int>("groups");
    QTest::newRow("10,000 devices of one group") << 1;
    QTest::newRow("10,000 groups of one device") << 10000;
}

void TestTreeLarge::manyRows()
{
    QFETCH(int, groups);
    constexpr int kRows = 10000;
    DeviceTreeWidget *tree = makeTree();
    tree->enableGroup(true);
    for (int i = 0; i < kRows; ++i) {
        // Names in reverse so that a sort by name reverses the rows.
        emit DeviceManager::instance()->added(record(snOf(i), QStringLiteral("Panel %1").arg(kRows - i, 5, 10, QLatin1Char('0')),
                                                     QStringLiteral("G%1").arg(i % groups, 5, 10, QLatin1Char('0')),
                                                     i % 2 ? 1 : 0));
    }
    QCOMPARE(tree->itemCount(), kRows);
    const int groupRows = tree->groupNames().size();
    QVERIFY(groupRows == groups || groupRows == groups + 1); // perhaps the ungrouped row
    tree->findItem(snOf(5))->setChecked(true);
    QList<QPointer<TreeItem>> replaced;
    for (TreeItem *row : tree->getItems())
        replaced << row;
    const auto allGone = [&replaced] {
        return std::all_of(replaced.begin(), replaced.end(), [](const QPointer<TreeItem> &r) { return r.isNull(); });
    };
    const auto gone = [&replaced] {
        return int(std::count_if(replaced.begin(), replaced.end(), [](const QPointer<TreeItem> &r) { return r.isNull(); }));
    };
    tree->setSortMethod(0);
    // The re-sort's own turn and the deletions it posts delete no replaced
    // row: a long list's go a batch a timer turn, after the turns due.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(gone(), 0);
    drainDeletes();
    QCOMPARE(tree->itemCount(), kRows);
    QCOMPARE(tree->groupNames().size(), groupRows);
    // Every replaced row goes from the event loop.
    QTRY_VERIFY(allGone());
    const QStringList shown = shownKeys(*tree);
    QCOMPARE(shown.size(), kRows);
    if (groups == 1) {
        // Online first, each half by name, so by falling serial number.
        QCOMPARE(shown.first(), snOf(kRows - 1));
        QCOMPARE(shown.at(kRows / 2 - 1), snOf(1));
        QCOMPARE(shown.at(kRows / 2), snOf(kRows - 2));
        QCOMPARE(shown.last(), snOf(0));
        QCOMPARE(statistics(*tree, "G00000"), QStringLiteral("10000/10000"));
    } else {
        QCOMPARE(shown.first(), snOf(0));
        QCOMPARE(shown.last(), snOf(kRows - 1));
        QCOMPARE(statistics(*tree, "G00001"), QStringLiteral("1/1"));
        QCOMPARE(statistics(*tree, "G00002"), QStringLiteral("1/1"));
    }
    QVERIFY(tree->findItem(snOf(5))->isChecked());
    QCOMPARE(tree->findItem(snOf(5))->groupName(), QStringLiteral("G%1").arg(5 % groups, 5, 10, QLatin1Char('0')));
    // A refresh of every device finds each row by its key.
    for (int i = 0; i < kRows; ++i)
        QVERIFY(tree->updateDevice(record(snOf(i), QStringLiteral("R%1").arg(i),
                                          QStringLiteral("G%1").arg(i % groups, 5, 10, QLatin1Char('0')), i % 2 ? 1 : 0),
                                   false));
    QCOMPARE(tree->itemCount(), kRows);
    QCOMPARE(widgetMismatch(*tree), QString());
    // Also when the tree goes right after the re-sort.
    replaced.clear();
    for (TreeItem *row : tree->getItems())
        replaced << row;
    tree->setSortMethod(1);
    m_tree.reset();
    QTRY_VERIFY(allGone());
}

void TestTreeLarge::groupsFollowTheirRows_data()
{
    QTest::addColumn<int>("groups");
    QTest::newRow("2,000 devices of one group") << 1;
    QTest::newRow("2,000 groups of one device") << 2000;
    QTest::newRow("40 groups of 50 devices") << 40;
}

// Group rows filled, checked, searched, re-sorted, emptied and thinned out
// show what their rows give counted one by one.
void TestTreeLarge::groupsFollowTheirRows()
{
    QFETCH(int, groups);
    constexpr int kRows = 2000;
    const auto groupOf = [groups](int i) { return QStringLiteral("G%1").arg(i % groups, 4, 10, QLatin1Char('0')); };
    DeviceTreeWidget *tree = makeTree();
    tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(tree));
    tree->enableGroup(true);
    tree->enableCheckMode(true);
    for (int i = 0; i < kRows; ++i) {
        emit DeviceManager::instance()->added(record(
            snOf(i), QStringLiteral("Panel %1").arg((i * 7919) % kRows, 4, 10, QLatin1Char('0')), groupOf(i), i % 2));
        if (i % 20 == 19) {
            // A page: the last group open, as the user leaves it.
            tree->group(groupOf(i))->setExpanded(true);
            QCoreApplication::processEvents();
        }
    }
    QCOMPARE(tree->itemCount(), kRows);
    QCOMPARE(groupsMismatch(*tree, true), QString());

    for (int i = 0; i < kRows; i += 3)
        tree->findItem(snOf(i))->setChecked(true);
    QCOMPARE(groupsMismatch(*tree, true), QString());
    // A click on a partly checked group's box checks all its rows.
    TreeGroupItem *first = tree->group(groupOf(1));
    auto *box = first->widget(0)->findChild<QCheckBox *>();
    box->click();
    for (TreeItem *row : first->childItems())
        QVERIFY(row->isChecked());
    QCOMPARE(groupsMismatch(*tree, true), QString());

    tree->search(QStringLiteral("panel 1"));
    QCOMPARE(groupsMismatch(*tree, true), QString());
    tree->setSortMethod(0);
    drainDeletes();
    QCOMPARE(tree->itemCount(), kRows);
    QCOMPARE(groupsMismatch(*tree, true), QString());
    // Each group in the order of the sort: online first, then by name.
    for (const QString &name : tree->groupNames()) {
        const QStringList keys = shownInGroup(*tree, name);
        for (int k = 1; k < keys.size(); ++k) {
            auto *a = qobject_cast<DeviceTreeItem *>(tree->findItem(keys.at(k - 1)));
            auto *b = qobject_cast<DeviceTreeItem *>(tree->findItem(keys.at(k)));
            QVERIFY2(!DeviceTreeWidget::deviceLessThan(b, a, 0), qPrintable(keys.at(k - 1) + " " + keys.at(k)));
        }
        QStringList children;
        for (TreeItem *row : tree->group(name)->childItems())
            children << row->key();
        QCOMPARE(children, keys);
    }
    tree->search(QString());
    QCOMPARE(groupsMismatch(*tree, true), QString());

    // Removals thin the groups out; every row checked, then none.
    for (int i = 0; i < kRows; i += 7)
        emit DeviceManager::instance()->deleted(record(snOf(i), "x", groupOf(i)));
    drainDeletes();
    QCOMPARE(tree->itemCount(), kRows - (kRows + 6) / 7);
    QCOMPARE(groupsMismatch(*tree, false), QString());
    tree->selectAll();
    QCOMPARE(groupsMismatch(*tree, true), QString());
    tree->deselectAll();
    QCOMPARE(groupsMismatch(*tree, true), QString());
    tree->findItem(snOf(2))->setChecked(true);
    QCOMPARE(groupsMismatch(*tree, true), QString());

    // A group emptied by a re-sort: its rows' records name another group.
    const QString emptied = groupOf(2);
    const QList<TreeItem *> leaving = tree->group(emptied)->childItems();
    QVERIFY(!leaving.isEmpty());
    for (TreeItem *row : leaving) {
        auto *device = qobject_cast<DeviceTreeItem *>(row);
        DeviceInfo info = device->deviceInfo();
        info.setGroupName(QStringLiteral("Moved"));
        device->setDeviceInfo(info);
    }
    tree->setSortMethod(1);
    drainDeletes();
    QCOMPARE(statistics(*tree, emptied), QStringLiteral("0/0"));
    QCOMPARE(shownInGroup(*tree, emptied), QStringList());
    QCOMPARE(shownInGroup(*tree, QStringLiteral("Moved")).size(), leaving.size());
    // A box changes with its rows' marks, not with rows leaving.
    QCOMPARE(groupsMismatch(*tree, false), QString());
    QVERIFY(tree->findItem(snOf(2))->isChecked());
    QCOMPARE(tree->getCheckedItems(false, false).size(), 1);
    tree->deselectAll();
    QCOMPARE(groupsMismatch(*tree, true), QString());

    // The rest of a group removed one by one, from the front.
    const QString last = groupOf(3);
    for (TreeItem *row : tree->group(last)->childItems())
        emit DeviceManager::instance()->deleted(record(row->key(), "x", last));
    drainDeletes();
    QCOMPARE(statistics(*tree, last), QStringLiteral("0/0"));
    QCOMPARE(groupsMismatch(*tree, false), QString());
}

void TestTreeLarge::groupCountsFollowEnable_data()
{
    QTest::addColumn<int>("groups");
    QTest::newRow("2,000 rows of one group") << 1;
    QTest::newRow("2,000 groups of one row") << 2000;
}

// Rows that are enabled and disabled, shown and hidden, removed, deleted and
// moved: the groups' statistics stay what their rows give.
void TestTreeLarge::groupCountsFollowEnable()
{
    QFETCH(int, groups);
    constexpr int kRows = 2000;
    const auto groupOf = [groups](int i) { return QStringLiteral("G%1").arg(i % groups, 4, 10, QLatin1Char('0')); };
    TreeWidget tree;
    tree.enableGroup(true);
    tree.enableCheckMode(true);
    QVector<TreeItem *> rows;
    for (int i = 0; i < kRows; ++i) {
        auto *row = new PlainRow(QStringLiteral("row %1").arg(i));
        if (i % 4 == 0)
            row->setEnable(false);
        rows.append(tree.addItem(row, groupOf(i)));
    }
    QCOMPARE(groupsMismatch(tree, true), QString());
    for (int i = 0; i < kRows; i += 5)
        rows.at(i)->setEnable(!rows.at(i)->isEnable());
    QCOMPARE(groupsMismatch(tree, true), QString());
    tree.search(QStringLiteral("row 1"));
    QCOMPARE(groupsMismatch(tree, true), QString());
    // Hidden rows enabled or disabled count no more than before.
    for (int i = 0; i < kRows; i += 6)
        rows.at(i)->setEnable(!rows.at(i)->isEnable());
    QCOMPARE(groupsMismatch(tree, true), QString());
    tree.search(QString());
    QCOMPARE(groupsMismatch(tree, true), QString());
    tree.search(QStringLiteral("row 2"));
    for (int i = 0; i < kRows; i += 9) {
        tree.removeItem(rows.at(i), true);
        rows[i] = nullptr;
    }
    QCOMPARE(groupsMismatch(tree, false), QString());
    tree.search(QString());
    QCOMPARE(groupsMismatch(tree, false), QString());
    // Deleted where it is, and moved to the group of the row before it.
    for (int i = 1; i < kRows; i += 9) {
        delete rows.at(i);
        rows[i] = nullptr;
    }
    QCOMPARE(groupsMismatch(tree, false), QString());
    for (int i = 3; i < kRows; i += 9) {
        rows[i] = tree.addItem(rows.at(i), groupOf(i - 1));
        QVERIFY(rows.at(i));
    }
    QCOMPARE(groupsMismatch(tree, false), QString());
    tree.selectAll();
    QCOMPARE(groupsMismatch(tree, true), QString());
    tree.enableGroup(false);
    tree.enableGroup(true);
    QCOMPARE(groupsMismatch(tree, true), QString());
    QCOMPARE(tree.itemCount(), kRows - 2 * ((kRows + 8) / 9));
}

void TestTreeLarge::factoryRowStreamsItsRecord_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("inTree");
    // Data but no text in the item's first two columns (a tool tip each).
    QTest::addColumn<bool>("otherData");
    for (const char *kind : {"lan", "internet", "internet2", "internet_lite"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, made").arg(kind))) << QString(kind) << false << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, placed").arg(kind))) << QString(kind) << true << false;
    }
    QTest::newRow("internet_lite, made, tool tips") << QString("internet_lite") << false << true;
    QTest::newRow("internet_lite, placed, tool tips") << QString("internet_lite") << true << true;
}

void TestTreeLarge::factoryRowStreamsItsRecord()
{
    QFETCH(QString, kind);
    QFETCH(bool, inTree);
    QFETCH(bool, otherData);
    DeviceInfo info = record("QX900", "Mixer", "Hall");
    info.setIpAddress("127.0.0.5");
    TreeWidget tree;
    std::unique_ptr<DeviceTreeItem> made(DeviceItemFactory::createDeviceItem(kind, info));
    QVERIFY(made);
    DeviceTreeItem *row = made.get();
    if (inTree)
        tree.addItem(made.release(), "Hall", -1); // the tree owns it now
    if (otherData) {
        row->treeWidgetItem()->setToolTip(0, "tip");
        row->treeWidgetItem()->setToolTip(1, "tip");
    }
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << *row;
    }
    std::unique_ptr<TreeItem> copy(DeviceItemFactory::create(kind));
    QDataStream in(bytes);
    QVERIFY(copy->operator<<(in));
    auto *device = qobject_cast<DeviceTreeItem *>(copy.get());
    QCOMPARE(device->deviceInfo().deviceSn(), QStringLiteral("QX900"));
    QCOMPARE(device->deviceInfo().deviceName(), QStringLiteral("Mixer"));
    QCOMPARE(device->deviceInfo().ipAddress(), QStringLiteral("127.0.0.5"));
    QCOMPARE(row->getDeviceInfo()->deviceSn(), QStringLiteral("QX900"));
}

void TestTreeLarge::resortHeldWhileMenuOrModalOpen_data()
{
    QTest::addColumn<bool>("menu");
    QTest::newRow("row's context menu") << true;
    QTest::newRow("modal dialog") << false;
}

// Polls that re-sort a long list wait while a menu or a modal dialog of the
// tree is open: the row under the menu, its actions in the menu and the old
// rows of any re-sort stay alive until it closes; then the list re-sorts.
void TestTreeLarge::resortHeldWhileMenuOrModalOpen()
{
    QFETCH(bool, menu);
    constexpr int kRows = 1500;
    DeviceTreeWidget *tree = makeTree();
    for (int i = 0; i < kRows; ++i)
        QVERIFY(tree->addDevice(record(snOf(i), QStringLiteral("P%1").arg(kRows - 1 - i, 4, 10, QLatin1Char('0')))));
    tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(tree));
    drainDeletes();
    const QStringList before = shownKeys(*tree);
    QCOMPARE(before.first(), snOf(0));
    QPointer<TreeItem> row = tree->findItem(snOf(0));
    QVERIFY(row);
    QTreeWidgetItem *top = row->treeWidgetItem();
    QList<QPointer<QAction>> actions;
    for (QAction *action : row->actions())
        actions << action;
    QVERIFY(!actions.isEmpty());

    bool checked = false;
    QString fault;
    QDialog dialog(tree);
    dialog.setModal(true);
    QTimer::singleShot(0, tree, [&] {
        QMenu *open = menu ? qobject_cast<QMenu *>(QApplication::activePopupWidget()) : nullptr;
        if (menu && !open) {
            fault = QStringLiteral("no menu open");
            return;
        }
        // Polls arrive for as long as a held re-sort would take.
        for (int poll = 0; poll < 3; ++poll) {
            emit DeviceManager::instance()->updated();
            QTest::qWait(700);
        }
        if (!row)
            fault = QStringLiteral("the row was deleted");
        else if (tree->findItem(snOf(0)) != row)
            fault = QStringLiteral("the row was replaced");
        else if (std::any_of(actions.cbegin(), actions.cend(), [](const QPointer<QAction> &a) { return !a; }))
            fault = QStringLiteral("an action of the row was deleted");
        else if (open && open->actions().size() < actions.size())
            fault = QStringLiteral("the menu lost entries");
        else if (shownKeys(*tree) != before)
            fault = QStringLiteral("the rows were re-sorted");
        checked = true;
        if (open)
            open->close();
        else
            dialog.reject();
    });
    if (menu)
        tree->showMenu(tree->visualItemRect(top).center());
    else
        dialog.exec();
    QVERIFY(checked);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // Closed: the polls' re-sort runs and the old rows go.
    QTRY_COMPARE_WITH_TIMEOUT(shownKeys(*tree).first(), snOf(kRows - 1), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!row, 10000);
    QCOMPARE(tree->itemCount(), kRows);
    QCOMPARE(widgetMismatch(*tree), QString());
}

QTEST_MAIN(TestTreeLarge)
#include "tst_treelarge.moc"
