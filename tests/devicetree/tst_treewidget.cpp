// The tree widget with device rows: re-adding replaces a row by a bound copy,
// group mode, search, row widgets kept on their rows while rows come, move and hide, check mode, checking all rows at once, the drag payload (process-local ids, this
// tree only), the row factory and the LAN device file.

#include "core/applicationconfigmanager.h"
#include "devicetree/adddevicedialog.h"
#include "devicetree/devicetreeitem.h"
#include "devicetree/deviceitemfactory.h"
#include "devicetree/localnetfile.h"
#include "devicetree/treegroupitem.h"
#include "devicetree/treewidget.h"
#include "devicetree/treewidget_p.h"
#include "tests/support/fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDataStream>
#include <QAction>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QScreen>
#include <QScrollBar>
#include <QTextCodec>
#include <QTreeWidgetItemIterator>

#include <functional>
#include <memory>
#include <vector>

static const TestSupport::Fixture fixture;

namespace {
DeviceInfo device(const QString &sn, const QString &name, const QString &group = QString(), int status = 1)
{
    DeviceInfo d;
    d.setDeviceSn(sn);
    d.setDeviceName(name);
    d.setGroupName(group);
    d.setDeviceStatus(status);
    return d;
}

// The view's public path: Qt's private view classes are left alone (on a
// Qt other than the one built with, or as the second run of these tests
// asks).
bool publicView()
{
    return qEnvironmentVariableIsSet("OSTREL_TREE_PUBLIC_VIEW") || qstrcmp(qVersion(), QT_VERSION_STR) != 0;
}
} // namespace

class TestTreeWidget : public QObject
{
    Q_OBJECT

private slots:
    void factory_data();
    void factory();
    void readdReplacesByCopy();
    void groupModeAndSearch();
    void checkedItems();
    void checkAllRows_data();
    void checkAllRows();
    void dragPayload();
    void foreignPayloadRefused();
    void localNetFile();
    void addDialogFields();
    void rowWidgetsFollowRows_data();
    void rowWidgetsFollowRows();
    void pagesOutOfSight_data();
    void pagesOutOfSight();
    void scrollPlacesNearRows_data();
    void scrollPlacesNearRows();
    void appendsJoinTheLayout_data();
    void appendsJoinTheLayout();
    void appendsInSightRepainted_data();
    void appendsInSightRepainted();
    void appendedRowsChangedAtOnce_data();
    void appendedRowsChangedAtOnce();
    void modalWindowToldToShownRows();
    void clearedItemsTakeWaitingWidgets();
    void bottomAfterAppends_data();
    void bottomAfterAppends();
};

void TestTreeWidget::factory_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("made");
    QTest::newRow("lan") << "lan" << "lan";
    QTest::newRow("LanDeviceItem") << "LanDeviceItem" << "lan";
    QTest::newRow("lite alias") << "internetdeviceitemwidget_lite" << "internet_lite";
    QTest::newRow("internet2") << "InternetDeviceItemWidget2" << "internet2";
    QTest::newRow("alarm") << "WarningTreeItem" << "AlarmTreeItem";
    QTest::newRow("group") << "devicegroup" << "";
    QTest::newRow("empty") << "" << "";
}

void TestTreeWidget::factory()
{
    QFETCH(QString, type);
    QFETCH(QString, made);
    if (made.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("The itemType " + type + " not match"));
    std::unique_ptr<TreeItem> row(DeviceItemFactory::create(type));
    QCOMPARE(row ? row->itemType() : QString(), made);
}

void TestTreeWidget::readdReplacesByCopy()
{
    TreeWidget tree;
    DeviceTreeItem *row = DeviceItemFactory::createDeviceItem("lan", device("1.2.3.4", "A"));
    QVERIFY(row);
    QCOMPARE(tree.addItem(row, "g", -1), row);
    QPointer<TreeItem> old(row);
    TreeItem *copy = tree.addItem(row, "h", -1);
    QVERIFY(copy && copy != row);
    QCOMPARE(tree.itemCount(), 1);
    QCOMPARE(tree.findItem("1.2.3.4"), copy);
    QCOMPARE(copy->groupName(), QString("h"));
    QCOMPARE(qobject_cast<DeviceTreeItem *>(copy)->deviceInfo().deviceName(), QString("A"));
    // The old row goes from the event loop.
    QTRY_VERIFY(old.isNull());
    QCOMPARE(tree.itemCount(), 1);
}

void TestTreeWidget::groupModeAndSearch()
{
    TreeWidget tree;
    tree.addItem(DeviceItemFactory::createDeviceItem("lan", device("s2", "Dev2", "G")), "G");
    tree.addItem(DeviceItemFactory::createDeviceItem("lan", device("s10", "Dev10", "G")), "G");
    tree.addItem(DeviceItemFactory::createDeviceItem("lan", device("s3", "xAbx", "")), "");
    QSignalSpy grouped(&tree, &TreeWidget::groupableChanged);
    tree.enableGroup(true);
    tree.enableGroup(true);
    QCOMPARE(grouped.count(), 1);
    TreeGroupItem *g = tree.group("G");
    QVERIFY(g);
    QCOMPARE(g->childItems().size(), 2);
    QCOMPARE(g->childItems().first()->key(), QString("s2")); // natural order
    tree.enableGroup(false);
    QVERIFY(!g->isVisible());
    QCOMPARE(tree.getItem(0)->key(), QString("s2"));
    tree.search("ab");
    QVERIFY(tree.findItem("s3")->isVisible());
    // The copies of a re-add keep the filter, in the view too.
    for (bool grouping : {true, false}) {
        tree.enableGroup(grouping);
        QVERIFY(tree.findItem("s3")->isVisible());
        QVERIFY(!tree.findItem("s3")->treeWidgetItem()->isHidden());
        for (const char *key : {"s2", "s10"}) {
            QVERIFY(!tree.findItem(key)->isVisible());
            QVERIFY(tree.findItem(key)->treeWidgetItem()->isHidden());
        }
    }
    tree.search(QString());
    QVERIFY(tree.findItem("s2")->isVisible());
    QVERIFY(!tree.findItem("s2")->treeWidgetItem()->isHidden());
    tree.setBusy(true);
    QTest::ignoreMessage(QtWarningMsg, "TreeWidget::enableGroup: The widget is busy, can't enableGroup");
    tree.enableGroup(true);
    QVERIFY(!tree.isGroupable());
    tree.setBusy(false);
}

void TestTreeWidget::checkedItems()
{
    TreeWidget tree;
    tree.addItem(DeviceItemFactory::createDeviceItem("lan", device("a", "A")), "");
    tree.addItem(DeviceItemFactory::createDeviceItem("lan", device("b", "B")), "");
    tree.findItem("a")->setChecked(true);
    QVERIFY(tree.getCheckedItems().isEmpty());
    tree.enableCheckMode(true);
    QCOMPARE(tree.getCheckedItems().size(), 1);
    tree.findItem("a")->setVisible(false);
    QVERIFY(tree.getCheckedItems().isEmpty());
    QCOMPARE(tree.getCheckedItems(false, true).size(), 1);
}

void TestTreeWidget::checkAllRows_data()
{
    QTest::addColumn<QString>("filter"); // search text; the rows it hides are set too
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("operation"); // 0 deselect, 1 select, 2 invert
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("boxG");
    QTest::addColumn<int>("boxH");
    const QStringList all{"g1", "g2", "g3", "h1"};
    QTest::newRow("select from none") << QString() << QStringList() << 1 << all << int(Qt::Checked)
                                      << int(Qt::Checked);
    QTest::newRow("select from some") << QString() << QStringList{"g2"} << 1 << all << int(Qt::Checked)
                                      << int(Qt::Checked);
    QTest::newRow("deselect all") << QString() << all << 0 << QStringList() << int(Qt::Unchecked)
                                  << int(Qt::Unchecked);
    QTest::newRow("deselect some") << QString() << QStringList{"g1", "h1"} << 0 << QStringList()
                                   << int(Qt::Unchecked) << int(Qt::Unchecked);
    QTest::newRow("invert some") << QString() << QStringList{"g1", "h1"} << 2 << QStringList{"g2", "g3"}
                                 << int(Qt::PartiallyChecked) << int(Qt::Unchecked);
    QTest::newRow("invert none") << QString() << QStringList() << 2 << all << int(Qt::Checked) << int(Qt::Checked);
    QTest::newRow("invert all") << QString() << all << 2 << QStringList() << int(Qt::Unchecked)
                                << int(Qt::Unchecked);
    QTest::newRow("select, others hidden") << "g2" << QStringList{"h1"} << 1 << all << int(Qt::Checked)
                                           << int(Qt::Checked);
    QTest::newRow("invert some, others hidden") << "g2" << QStringList{"g1", "h1"} << 2 << QStringList{"g2", "g3"}
                                                << int(Qt::PartiallyChecked) << int(Qt::Unchecked);
    QTest::newRow("invert, one group hidden") << "h" << QStringList{"g3"} << 2 << QStringList{"g1", "g2", "h1"}
                                              << int(Qt::PartiallyChecked) << int(Qt::Checked);
    QTest::newRow("deselect, all hidden") << "none" << all << 0 << QStringList() << int(Qt::Unchecked)
                                          << int(Qt::Unchecked);
}

void TestTreeWidget::checkAllRows()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, before);
    QFETCH(int, operation);
    QFETCH(QStringList, after);
    QFETCH(int, boxG);
    QFETCH(int, boxH);
    TreeWidget tree;
    for (const char *sn : {"g1", "g2", "g3"})
        tree.addItem(DeviceItemFactory::createDeviceItem("internet_lite", device(sn, sn, "G")), "G");
    tree.addItem(DeviceItemFactory::createDeviceItem("internet_lite", device("h1", "h1", "H")), "H");
    tree.enableGroup(true);
    tree.enableCheckMode(true);
    for (const QString &key : before)
        tree.findItem(key)->setChecked(true);
    tree.search(filter);
    // A row bound to g1 follows it, and every row that changes says so once.
    TreeItem follower;
    follower.bind(tree.findItem("g1"));
    QCOMPARE(follower.isChecked(), before.contains("g1"));
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QStringList keys{"g1", "g2", "g3", "h1"};
    for (const QString &key : keys)
        spies.push_back(std::make_unique<QSignalSpy>(tree.findItem(key), &TreeItem::checkStateChanged));
    if (operation == 0)
        tree.deselectAll();
    else if (operation == 1)
        tree.selectAll();
    else
        tree.toggleAll();
    QStringList shownChecked;
    for (int i = 0; i < keys.size(); ++i) {
        const QString &sn = keys.at(i);
        TreeItem *row = tree.findItem(sn);
        QCOMPARE(row->isChecked(), after.contains(sn));
        // The row's own box shows the same.
        auto *box = row->widget(0)->findChild<QCheckBox *>();
        QVERIFY(box);
        QCOMPARE(box->isChecked(), after.contains(sn));
        QCOMPARE(spies.at(i)->count(), before.contains(sn) != after.contains(sn) ? 1 : 0);
        if (spies.at(i)->count() == 1)
            QCOMPARE(spies.at(i)->first().first().toBool(), after.contains(sn));
        if (after.contains(sn) && (filter.isEmpty() || sn.contains(filter)))
            shownChecked << sn;
    }
    QCOMPARE(follower.isChecked(), after.contains("g1"));
    // The batch operations see only the rows the filter shows.
    QStringList reported;
    for (TreeItem *row : tree.getCheckedItems(false, false))
        reported << row->key();
    reported.sort();
    QCOMPARE(reported, shownChecked);
    auto groupBox = [&tree](const char *name) {
        return int(tree.group(name)->widget(0)->findChild<QCheckBox *>("checkBoxIsSelected")->checkState());
    };
    QCOMPARE(groupBox("G"), boxG);
    QCOMPARE(groupBox("H"), boxH);
    QVERIFY(!tree.group("G")->isCheckCountDeferred());
    // Each change after the batch is counted again, from the row's own box too.
    TreeItem *g1 = tree.findItem("g1");
    auto *box = g1->widget(0)->findChild<QCheckBox *>();
    box->setChecked(!box->isChecked());
    QCOMPARE(g1->isChecked(), box->isChecked());
    int checkedInG = 0;
    for (const char *sn : {"g1", "g2", "g3"})
        checkedInG += tree.findItem(sn)->isChecked() ? 1 : 0;
    QCOMPARE(groupBox("G"), int(checkedInG == 0 ? Qt::Unchecked : checkedInG == 3 ? Qt::Checked : Qt::PartiallyChecked));
}

void TestTreeWidget::dragPayload()
{
    TreeWidget tree;
    TreeItem *row = tree.addItem(DeviceItemFactory::createDeviceItem("lan", device("a", "A")), "");
    TreeItem *other = tree.addItem(DeviceItemFactory::createDeviceItem("lan", device("b", "B")), "");
    const QByteArray payload = tree.dragPayload(row);
    QVERIFY(!payload.isEmpty());
    bool created = true;
    QCOMPARE(tree.rowFromPayload(payload, other->treeWidgetItem(), &created), row);
    QVERIFY(!created);
    // Dropped on itself: refused.
    QVERIFY(!tree.rowFromPayload(payload, row->treeWidgetItem(), &created));
    // No payload for a group row.
    QVERIFY(tree.dragPayload(tree.group("")).isEmpty());
}

void TestTreeWidget::foreignPayloadRefused()
{
    TreeWidget a, b;
    TreeItem *row = a.addItem(DeviceItemFactory::createDeviceItem("lan", device("a", "A")), "");
    const QByteArray payload = a.dragPayload(row);
    QVERIFY(!b.rowFromPayload(payload, nullptr));
    QVERIFY(!a.rowFromPayload(payload.left(6), nullptr));
    QVERIFY(!a.rowFromPayload(QByteArray("garbage"), nullptr));
    // A payload of this tree whose row is gone makes a new row from its state.
    QByteArray stale = payload;
    a.removeItem(row, true);
    bool created = false;
    std::unique_ptr<TreeItem> made(a.rowFromPayload(stale, nullptr, &created));
    QVERIFY(made && created);
    QCOMPARE(made->key(), QString("a"));
}

void TestTreeWidget::localNetFile()
{
    const QString path = LocalNetFile::filePath();
    QFile::remove(path);
    QVERIFY(LocalNetFile::devices().isEmpty());
    LocalNetFile::setDevice("192.168.1.20", QStringLiteral("面板一"));
    LocalNetFile::setDevice("192.168.1.21", QStringLiteral("面板二"));
    LocalNetFile::setDevice("192.168.1.20", QStringLiteral("面板三"));
    {
        QSettings raw(path, QSettings::IniFormat);
        raw.setValue("not-an-ip", "x");
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not-an-ip"));
    auto list = LocalNetFile::devices();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.first().second, QStringLiteral("面板三"));
    // An empty address removes nothing.
    LocalNetFile::removeDevice(QString());
    LocalNetFile::removeDevice("192.168.1.20");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not-an-ip"));
    list = LocalNetFile::devices();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().second, QStringLiteral("面板二"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.contains(QTextCodec::codecForName("GB2312")->fromUnicode(QStringLiteral("面板二"))));
}

void TestTreeWidget::addDialogFields()
{
    AddDeviceDialog dialog;
    dialog.findChild<QLineEdit *>("lineEditSerialNumber")->setText("  ab12 ");
    dialog.findChild<QLineEdit *>("lineEditPIN")->setText(" pIn ");
    QCOMPARE(dialog.getSerialNumber(), QString("AB12"));
    QCOMPARE(dialog.getPIN(), QString("pIn"));
    QCOMPARE(dialog.deviceInfo().deviceSn(), QString("  ab12 "));
    dialog.setLANMode();
    dialog.findChild<QLineEdit *>("lineEditPIN")->setText(QString());
    QCOMPARE(dialog.getPIN(), QString("..."));
}

// Shows a tree at a size and waits until its window is exposed.
bool showAt(QWidget &tree, int width, int height)
{
    tree.resize(width, height);
    tree.show();
    return QTest::qWaitForWindowExposed(&tree);
}

// The widget of every row in sight sits in its row's cell, every hidden
// row's is hidden, and one out of sight is hidden or in its cell; false with
// the first row that does not when none or one does not.
bool rowsPlaced(TreeWidget &tree, QString *why)
{
    int shown = 0;
    for (TreeItem *row : tree.getItems()) {
        QTreeWidgetItem *item = row->treeWidgetItem();
        QWidget *w = tree.itemWidget(item, 0);
        if (!w)
            continue;
        const QRect cell = tree.visualItemRect(item);
        const bool laidOut = cell.isValid() && !item->isHidden();
        const bool inView = laidOut && cell.intersects(tree.viewport()->rect());
        if ((inView && !w->isVisible()) || (!laidOut && w->isVisible()) ||
            (w->isVisible() && !cell.contains(w->geometry()))) {
            *why = QString("%1: cell %2,%3 %4x%5, widget %6,%7 %8x%9 %10")
                       .arg(row->key())
                       .arg(cell.x()).arg(cell.y()).arg(cell.width()).arg(cell.height())
                       .arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height())
                       .arg(w->isVisible() ? "shown" : "hidden");
            return false;
        }
        shown += laidOut;
    }
    return shown > 0;
}

// How a page's new groups are opened: by the view, by their rows as the
// program opens them, or not at all.
enum class Open { ByView, ByRow, No };

// A page of 20 rows as the cloud list brings them, numbered on from next,
// each in the group groupOf names (none when empty); each group is opened
// once its first row has come.
void addPage(TreeWidget &tree, int &next, const std::function<QString(int)> &groupOf, Open open = Open::ByView)
{
    QStringList names;
    for (int i = 0; i < 20; ++i, ++next) {
        const QString group = groupOf(next);
        tree.addItem(DeviceItemFactory::createDeviceItem(
                         "lan", device(QString("10.0.%1.%2").arg(next / 200).arg(next % 200),
                                       QString("P%1").arg(next, 4, 10, QLatin1Char('0')), group)),
                     group);
        if (!group.isEmpty())
            names << group;
    }
    for (const QString &name : qAsConst(names)) {
        if (open == Open::ByRow)
            tree.group(name)->setExpanded(true);
        else if (open == Open::ByView)
            tree.expandItem(tree.group(name)->treeWidgetItem());
    }
}

// The window rendered afresh, in the format of what it shows.
QImage freshImage(QWidget &window)
{
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// What the window shows once a waiting layout has run: its painted store,
// not a fresh rendering.
QImage onScreenImage(QWidget &window)
{
    QTest::qWait(2 * 100);
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The last row of the view.
QTreeWidgetItem *lastRow(TreeWidget &tree)
{
    QTreeWidgetItem *item = tree.topLevelItem(tree.topLevelItemCount() - 1);
    while (item->childCount() > 0 && item->isExpanded())
        item = item->child(item->childCount() - 1);
    return item;
}

void TestTreeWidget::rowWidgetsFollowRows_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("appended") << "append";
    QTest::newRow("inserted at the top") << "front";
    QTest::newRow("group closed") << "collapse";
    QTest::newRow("searched") << "search";
    QTest::newRow("scrolled to the end") << "scroll";
    QTest::newRow("a row grown, then one appended") << "grow";
    QTest::newRow("a row grown, nothing else") << "grow alone";
    QTest::newRow("a row grown while hidden, then shown") << "grow hidden";
    QTest::newRow("a row hidden, then one appended") << "hide";
    QTest::newRow("appended to the open group that ends the view, and new groups opened") << "group end";
    QTest::newRow("appended to an open group inside the view") << "group inside";
}

// Every shown row's widget sits in its row's cell, every hidden one is hidden.
void TestTreeWidget::rowWidgetsFollowRows()
{
    QFETCH(QString, change);
    TreeWidget tree;
    QVERIFY(showAt(tree, 300, 400));
    for (int i = 0; i < 30; ++i)
        tree.addItem(DeviceItemFactory::createDeviceItem(
                         "lan", device(QString("10.0.0.%1").arg(i), QString("P%1").arg(i), i % 2 ? "G1" : "G2")),
                     i % 2 ? "G1" : "G2");
    if (change == "front") {
        QTest::qWait(50);
        for (int i = 0; i < 5; ++i)
            tree.addItem(DeviceItemFactory::createDeviceItem("lan", device(QString("10.0.1.%1").arg(i), "N")), "", 0);
    } else if (change == "collapse") {
        tree.enableGroup(true);
        QTest::qWait(50);
        tree.group("G1")->setExpanded(false);
        tree.group("G2")->setExpanded(true);
    } else if (change == "search") {
        QTest::qWait(50);
        tree.search("P1");
    } else if (change == "scroll") {
        QTest::qWait(50);
        tree.verticalScrollBar()->setValue(tree.verticalScrollBar()->maximum());
    } else if (change == "group end" || change == "group inside") {
        // Groups G2, then G1; rows come a page at a time.
        tree.enableGroup(true);
        tree.group("G1")->setExpanded(true);
        tree.group("G2")->setExpanded(true);
        QTest::qWait(50);
        const QString group = change == "group end" ? "G1" : "G2";
        for (int i = 0; i < 4; ++i)
            tree.addItem(DeviceItemFactory::createDeviceItem("lan", device(QString("10.0.3.%1").arg(i), "E", group)),
                         group);
        QTest::qWait(50);
        for (int i = 0; i < 3; ++i)
            tree.addItem(DeviceItemFactory::createDeviceItem("lan", device(QString("10.0.4.%1").arg(i), "F", "G3")),
                         "G3");
        // G3 opened while new, behind it a new group G4.
        tree.addItem(DeviceItemFactory::createDeviceItem("lan", device("10.0.4.9", "F", "G4")), "G4");
        tree.group("G4")->setExpanded(true);
        tree.group("G3")->setExpanded(true);
        QTest::qWait(50);
        tree.addItem(DeviceItemFactory::createDeviceItem("lan", device("10.0.5.1", "H", "G3")), "G3");
    } else if (change.startsWith("grow") || change == "hide") {
        // Rows after the changed one move once the next layout runs, which
        // an append brings, or the row's own change.
        QTest::qWait(50);
        TreeItem *third = tree.findItem("10.0.0.3");
        QVERIFY(third);
        if (change == "grow hidden") {
            third->setVisible(false);
            QTest::qWait(50);
        }
        if (change == "hide") {
            third->treeWidgetItem()->setHidden(true);
        } else {
            auto *filler = new QWidget;
            filler->setMinimumHeight(90);
            tree.itemWidget(third->treeWidgetItem(), 0)->layout()->addWidget(filler);
        }
        QTest::qWait(50);
        if (change == "grow hidden")
            third->setVisible(true);
        else if (change != "grow alone")
            tree.addItem(DeviceItemFactory::createDeviceItem("lan", device("10.0.2.1", "Z")), "G1");
    }
    const auto placed = [&tree](QString *why) { return rowsPlaced(tree, why); };
    QString why;
    QTRY_VERIFY2(placed(&why), qPrintable(why));
    if (change == "collapse")
        for (TreeItem *row : tree.group("G1")->childItems())
            QVERIFY(!tree.itemWidget(row->treeWidgetItem(), 0)->isVisible());
}

void TestTreeWidget::pagesOutOfSight_data()
{
    QTest::addColumn<QString>("groups"); // none, every row in one, or each row in its own
    QTest::addColumn<QString>("then");
    const QPair<const char *, const char *> thens[] = {{"nothing", ""},
                                                        {"more pages in sight", "scroll"},
                                                        {"a row hidden", "hide"},
                                                        {"a row removed", "remove"},
                                                        {"re-sorted", "sort"},
                                                        {"last row brought into sight", "scrollTo"},
                                                        {"scrolled to the bottom", "bottom"},
                                                        {"last row brought into sight by name", "scrollTo slot"},
                                                        {"scrolled to the bottom by name", "bottom slot"},
                                                        {"a page, then its last row brought into sight by name",
                                                         "scrollTo slot, page"},
                                                        {"a page, then its last row brought into sight through the base",
                                                         "scrollTo base, page"},
                                                        {"a page, then scrolled to the bottom by name", "bottom slot, page"},
                                                        {"a page, then scrolled to the bottom through the base",
                                                         "bottom base, page"},
                                                        {"last row asked for its place", "rect"},
                                                        {"row found under the pointer", "itemAt"},
                                                        {"view reset", "reset"}};
    for (const char *groups : {"", "one", "own"}) {
        for (const auto &then : thens) {
            const QString name = *groups ? QString("%1 group: %2").arg(groups, then.first) : QString(then.first);
            QTest::newRow(qPrintable(name)) << groups << then.second;
        }
    }
}

// Rows coming page by page below the viewport, with the event loop run after
// each page as the cloud list fills the tree, and something done at once.
void TestTreeWidget::pagesOutOfSight()
{
    QFETCH(QString, groups);
    QFETCH(QString, then);
    TreeWidget tree;
    QVERIFY(showAt(tree, 300, 400));
    if (!groups.isEmpty())
        tree.enableGroup(true);
    int next = 0;
    const auto page = [&tree, &next, &groups] {
        addPage(tree, next, [&groups](int row) {
            return groups.isEmpty() ? QString() : groups == "one" ? "G" : QString("G%1").arg(row);
        });
        QCoreApplication::processEvents();
    };
    for (int p = 0; p < 10; ++p)
        page();
    QTreeWidgetItem *last = lastRow(tree);
    QString why;
    if (then == "scroll") {
        tree.verticalScrollBar()->setValue(tree.verticalScrollBar()->maximum());
        for (int p = 0; p < 3; ++p)
            page();
        last = lastRow(tree);
    } else if (then == "hide") {
        tree.findItem("10.0.0.150")->setVisible(false);
        QCoreApplication::processEvents();
    } else if (then == "remove") {
        tree.removeItem(tree.findItem("10.0.0.190"), true);
        QCoreApplication::processEvents();
    } else if (then == "sort") {
        tree.sortItems(0, Qt::DescendingOrder);
        QCoreApplication::processEvents();
    } else if (then.startsWith("scrollTo")) {
        // By name the tree's own is found also on a base class pointer; a
        // plain call through it runs the view's own, which must see rows
        // appended in place this turn all the same.
        QAbstractItemView *view = &tree;
        const bool plain = then.startsWith("scrollTo base");
        if (then.endsWith(", page")) {
            addPage(tree, next, [&groups](int row) {
                return groups.isEmpty() ? QString() : groups == "one" ? "G" : QString("G%1").arg(row);
            });
            last = lastRow(tree);
        }
        if (then == "scrollTo")
            tree.scrollToItem(last);
        else if (plain)
            static_cast<QTreeWidget *>(view)->scrollToItem(last);
        else
            QVERIFY(QMetaObject::invokeMethod(view, "scrollToItem", Q_ARG(const QTreeWidgetItem *, last),
                                              Q_ARG(QAbstractItemView::ScrollHint, QAbstractItemView::EnsureVisible)));
        QCoreApplication::processEvents();
        QVERIFY(tree.viewport()->rect().contains(tree.visualItemRect(last)));
        QVERIFY(tree.itemWidget(last, 0)->isVisible());
    } else if (then.startsWith("bottom")) {
        QAction end;
        QTreeWidget *view = &tree;
        QObject::connect(&end, SIGNAL(triggered()), view, SLOT(scrollToBottom()));
        const bool plain = then.startsWith("bottom base");
        if (then.endsWith(", page")) {
            addPage(tree, next, [&groups](int row) {
                return groups.isEmpty() ? QString() : groups == "one" ? "G" : QString("G%1").arg(row);
            });
            last = lastRow(tree);
        }
        if (then == "bottom")
            tree.scrollToBottom();
        else if (plain)
            static_cast<QAbstractItemView *>(view)->scrollToBottom();
        else
            end.trigger();
        QCoreApplication::processEvents();
        QVERIFY(tree.itemWidget(last, 0)->isVisible());
        QVERIFY(tree.viewport()->rect().intersects(tree.itemWidget(last, 0)->geometry()));
    } else if (then == "rect") {
        const QRect cell = tree.visualItemRect(last);
        QVERIFY(cell.isValid());
        QWidget *w = tree.itemWidget(last, 0);
        QVERIFY(!w->isVisible() || cell.contains(w->geometry()));
    } else if (then == "reset") {
        tree.reset();
        page();
    } else if (then == "itemAt") {
        QTreeWidgetItem *first = tree.getItem(0)->treeWidgetItem();
        QCOMPARE(tree.itemAt(tree.visualItemRect(first).center()), first);
    }
    // Right away (the widgets as they are now, before anything asks the view
    // where rows are), and once the view laid everything out.
    const auto widgets = [&tree] {
        QVector<QPair<bool, QRect>> all;
        for (TreeItem *row : tree.getItems())
            if (QWidget *w = tree.itemWidget(row->treeWidgetItem(), 0))
                all.append({w->isVisible(), w->geometry()});
        return all;
    };
    const QVector<QPair<bool, QRect>> before = widgets();
    QVERIFY2(rowsPlaced(tree, &why), qPrintable(why));
    QCOMPARE(widgets(), before);
    QTest::qWait(2 * 100);
    QVERIFY2(rowsPlaced(tree, &why), qPrintable(why));
    if (then == "scroll")
        tree.verticalScrollBar()->setValue(tree.verticalScrollBar()->maximum());
    if (then == "scroll" || then.startsWith("scrollTo")) {
        QVERIFY(tree.itemWidget(last, 0)->isVisible());
        QVERIFY(tree.viewport()->rect().intersects(tree.itemWidget(last, 0)->geometry()));
    }
    if (then == "hide")
        QVERIFY(!tree.itemWidget(tree.findItem("10.0.0.150")->treeWidgetItem(), 0)->isVisible());
}

namespace {
// Counts the view's full layouts.
class CountingTree : public TreeWidget
{
public:
    int layouts = 0;
    void doItemsLayout() override
    {
        ++layouts;
        TreeWidget::doItemsLayout();
    }
};
} // namespace

void TestTreeWidget::appendsJoinTheLayout_data()
{
    QTest::addColumn<bool>("perPixel");
    QTest::addColumn<QString>("groups"); // none, every row in one, each row in its own
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<bool>("openByRow");
    for (const bool perPixel : {false, true}) {
        const char *mode = perPixel ? "by pixels" : "by rows";
        QTest::newRow(qPrintable(QString("%1, top level").arg(mode))) << perPixel << QString() << true << false;
        QTest::newRow(qPrintable(QString("%1, the open group at the end").arg(mode)))
            << perPixel << "one" << true << false;
        QTest::newRow(qPrintable(QString("%1, a group each, opened").arg(mode))) << perPixel << "own" << true << false;
        QTest::newRow(qPrintable(QString("%1, a group each, opened by its row").arg(mode)))
            << perPixel << "own" << true << true;
        QTest::newRow(qPrintable(QString("%1, an open group inside the view").arg(mode)))
            << perPixel << "inside" << false << false;
    }
}

// Rows appended page by page, the view scrolled to its end in between so the
// new rows come into sight: the view takes them without laying out every
// row again where they end it, and looks (on screen too: what it repainted),
// scrolls and finds rows exactly as after a full layout.
void TestTreeWidget::appendsJoinTheLayout()
{
    QFETCH(bool, perPixel);
    QFETCH(QString, groups);
    QFETCH(bool, inPlace);
    QFETCH(bool, openByRow);
    CountingTree tree;
    tree.setVerticalScrollMode(perPixel ? QAbstractItemView::ScrollPerPixel : QAbstractItemView::ScrollPerItem);
    QVERIFY(showAt(tree, 300, 400));
    if (!groups.isEmpty())
        tree.enableGroup(true);
    int next = 0;
    const auto page = [&tree, &next, &groups, openByRow](bool run = true) {
        addPage(
            tree, next,
            [&groups](int row) {
                if (groups == "one")
                    return QString("G");
                if (groups == "own")
                    return QString("G%1").arg(row, 4, 10, QLatin1Char('0'));
                if (groups == "inside")
                    return QString(row % 2 ? "A" : "B");
                return QString();
            },
            openByRow ? Open::ByRow : Open::ByView);
        if (run)
            QCoreApplication::processEvents();
    };
    page();
    QTest::qWait(2 * 100);
    const int before = tree.layouts;
    for (int p = 0; p < 4; ++p) {
        tree.verticalScrollBar()->setValue(tree.verticalScrollBar()->maximum());
        page();
    }
    // On the view's public path every append lays the view out again.
    QCOMPARE(TreeWidgetPrivate::sharesViewList(), !publicView());
    if (inPlace && publicView())
        QVERIFY(tree.layouts > before);
    else if (inPlace)
        QCOMPARE(tree.layouts, before);
    // What the view shows and knows of its rows.
    const auto state = [&tree] {
        QStringList rows;
        for (QModelIndex index = tree.model()->index(0, 0); index.isValid(); index = tree.indexBelow(index)) {
            const QRect r = tree.visualRect(index);
            rows << QString("%1 %2,%3 %4x%5").arg(index.data().toString()).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        }
        rows << QString("range %1-%2 at %3")
                    .arg(tree.verticalScrollBar()->minimum())
                    .arg(tree.verticalScrollBar()->maximum())
                    .arg(tree.verticalScrollBar()->value());
        return rows;
    };
    const QStringList appended = state();
    const QImage shown = tree.grab().toImage();
    const QImage onScreen = onScreenImage(tree);
    QString why;
    QVERIFY2(rowsPlaced(tree, &why), qPrintable(why));
    tree.doItemsLayout();
    QCoreApplication::processEvents();
    QCOMPARE(state(), appended);
    QCOMPARE(tree.grab().toImage(), shown);
    QCOMPARE(onScreenImage(tree), shown);
    QCOMPARE(onScreen, shown);
    // A page's last row is found where it is drawn and brought into sight
    // at once, from the top.
    tree.verticalScrollBar()->setValue(0);
    page(false);
    QTreeWidgetItem *last = lastRow(tree);
    tree.scrollToItem(last);
    // (Scrolled by pixels, the view leaves the row's last line below it.)
    QVERIFY(tree.viewport()->rect().adjusted(0, 0, 0, 1).contains(tree.visualItemRect(last)));
    QCOMPARE(tree.itemAt(tree.visualItemRect(last).center()), last);
    QVERIFY2(rowsPlaced(tree, &why), qPrintable(why));
    QVERIFY(tree.itemWidget(last, 0)->isVisible());
}

void TestTreeWidget::scrollPlacesNearRows_data()
{
    QTest::addColumn<bool>("perPixel");
    QTest::addColumn<QString>("steps");
    for (const bool perPixel : {false, true}) {
        const char *mode = perPixel ? "by pixels" : "by rows";
        for (const char *steps : {"single steps", "pages", "jumps", "re-sorted in the middle", "a row focused"})
            QTest::newRow(qPrintable(QString("%1, %2").arg(mode, steps))) << perPixel << QString(steps);
    }
}

// A long list scrolled: after each scroll, before anything is painted, every
// row in sight has its widget in its cell; rows far away keep theirs hidden,
// except the row holding the focus.
void TestTreeWidget::scrollPlacesNearRows()
{
    QFETCH(bool, perPixel);
    QFETCH(QString, steps);
    TreeWidget tree;
    tree.setVerticalScrollMode(perPixel ? QAbstractItemView::ScrollPerPixel : QAbstractItemView::ScrollPerItem);
    tree.resize(300, 160);
    tree.show();
    QApplication::setActiveWindow(&tree);
    QVERIFY(QTest::qWaitForWindowActive(&tree));
    // A list a hundred and more viewports long.
    const int count = 300;
    for (int i = 0; i < count; ++i)
        tree.addItem(DeviceItemFactory::createDeviceItem(
                         "lan", device(QString("10.0.0.%1").arg(i), QString("P%1").arg(i, 3, 10, QLatin1Char('0')))),
                     QString());
    QTest::qWait(250);
    QScrollBar *bar = tree.verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QWidget *focused = nullptr;
    if (steps == "a row focused") {
        focused = tree.itemWidget(tree.getItem(1)->treeWidgetItem(), 0);
        focused->setFocusPolicy(Qt::StrongFocus);
        focused->setFocus();
        QCOMPARE(QApplication::focusWidget(), focused);
    }
    const auto shownWidgets = [&tree] {
        int shown = 0;
        for (TreeItem *row : tree.getItems())
            shown += tree.itemWidget(row->treeWidgetItem(), 0)->isVisible();
        return shown;
    };
    QVector<int> values;
    if (steps == "single steps" || steps == "a row focused") {
        for (int v = 0; v <= bar->maximum(); v += bar->singleStep())
            values << v;
        for (int v = bar->maximum(); v >= 0; v -= bar->singleStep())
            values << v;
    } else if (steps == "pages") {
        for (int v = 0; v <= bar->maximum(); v += bar->pageStep())
            values << v;
        values << bar->maximum();
    } else {
        values << bar->maximum() << bar->maximum() / 2 << 0 << bar->maximum() / 3 << bar->maximum();
    }
    QString why;
    for (int step = 0; step < values.size(); ++step) {
        bar->setValue(values.at(step));
        QVERIFY2(rowsPlaced(tree, &why), qPrintable(QString("at %1: %2").arg(values.at(step)).arg(why)));
        if (steps == "re-sorted in the middle" && step == 1) {
            tree.sortItems(0, Qt::DescendingOrder);
            QCoreApplication::processEvents();
            QVERIFY2(rowsPlaced(tree, &why), qPrintable(why));
        }
    }
    QCoreApplication::processEvents();
    QVERIFY2(rowsPlaced(tree, &why), qPrintable(why));
    QVERIFY2(shownWidgets() < count / 2, qPrintable(QString::number(shownWidgets())));
    if (focused) {
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        QVERIFY(focused->isVisible());
        QCOMPARE(QApplication::focusWidget(), focused);
    }
}

// A modal window shown and hidden again: the row widgets shown and what they
// hold hear of it once each, the rows kept hidden not at all.
void TestTreeWidget::appendsInSightRepainted_data()
{
    QTest::addColumn<QString>("groups"); // none, each row in its own
    QTest::addColumn<int>("open"); // Open
    QTest::newRow("top level") << QString() << int(Open::No);
    QTest::newRow("a group each, closed") << "own" << int(Open::No);
    QTest::newRow("a group each, opened by the view") << "own" << int(Open::ByView);
    QTest::newRow("a group each, opened by its row") << "own" << int(Open::ByRow);
    QTest::newRow("groups shown empty, then filled") << "empty" << int(Open::No);
}

// Pages appended where the view shows them: what it repainted of them is
// what it would paint afresh.
void TestTreeWidget::appendsInSightRepainted()
{
    QFETCH(QString, groups);
    QFETCH(int, open);
    TreeWidget tree;
    QVERIFY(showAt(tree, 300, 1800));
    if (!groups.isEmpty())
        tree.enableGroup(true);
    int next = 0;
    if (groups == "empty") {
        // Shown first without rows: the last group's first row gives it its
        // mark.
        for (int g = 0; g < 20; ++g)
            tree.addGroup(QString("G%1").arg(g));
        QCoreApplication::processEvents();
        tree.addItem(DeviceItemFactory::createDeviceItem("lan", device("10.1.0.1", "Q", "G19")), "G19");
        QCoreApplication::processEvents();
        QCOMPARE(onScreenImage(tree), freshImage(tree));
    }
    for (int p = 0; p < 3; ++p) {
        addPage(
            tree, next, [&groups](int row) { return groups.isEmpty() ? QString() : QString("G%1").arg(row); },
            Open(open));
        QCoreApplication::processEvents();
        QCOMPARE(onScreenImage(tree), freshImage(tree));
    }
}

void TestTreeWidget::appendedRowsChangedAtOnce_data()
{
    QTest::addColumn<QString>("then");
    for (const char *then : {"remove", "sort", "regroup", "clear", "clear through QTreeWidget", "delete tree",
                             "delete widget", "new widget"})
        QTest::newRow(then) << QString(then);
}

// A page appended where it ends the view, and changed before the event loop
// runs again: every row left has its own widget, in its cell or hidden, and
// no widget of a row gone is left shown.
void TestTreeWidget::appendedRowsChangedAtOnce()
{
    QFETCH(QString, then);
    std::vector<std::unique_ptr<TreeItem>> kept;
    auto tree = std::make_unique<TreeWidget>();
    QVERIFY(showAt(*tree, 300, 1800));
    int next = 0;
    addPage(*tree, next, [](int) { return QString(); });
    QTest::qWait(2 * 100);
    addPage(*tree, next, [](int) { return QString(); });
    TreeItem *last = tree->findItem(QString("10.0.0.%1").arg(next - 1));
    QVERIFY(last);
    QPointer<QWidget> lastWidget = last->widget(0);
    QVERIFY(lastWidget);
    if (then == "remove") {
        tree->removeItem(last, true);
    } else if (then == "sort") {
        tree->sortItems(0, Qt::DescendingOrder);
    } else if (then == "regroup") {
        tree->enableGroup(true);
    } else if (then == "clear") {
        tree->clear(true);
    } else if (then == "clear through QTreeWidget") {
        // As clear(): the rows leave the tree with their items, not deleted.
        for (TreeItem *row : tree->getItems())
            kept.emplace_back(row);
        static_cast<QTreeWidget *>(tree.get())->clear();
        QCOMPARE(tree->topLevelItemCount(), 0);
        for (const std::unique_ptr<TreeItem> &row : kept) {
            QVERIFY(row->treeWidgetItem());
            QVERIFY(!row->treeWidgetItem()->treeWidget());
        }
    } else if (then == "delete tree") {
        tree.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(lastWidget.isNull());
        return;
    } else if (then == "delete widget") {
        delete lastWidget.data();
    } else if (then == "new widget") {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("TreeItem::insertWidget: The specified column"));
        last->insertWidget(new QLabel("fresh"), 0);
    }
    QTest::qWait(2 * 100);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (then == "regroup") {
        // Rows in closed groups are not laid out.
        tree->expandAll();
        QTest::qWait(2 * 100);
    }
    QString why;
    const QList<TreeItem *> rows = tree->getItems();
    QCOMPARE(rows.size(), then.startsWith("clear") ? 0 : then == "remove" ? next - 1 : next);
    if (!rows.isEmpty())
        QVERIFY2(rowsPlaced(*tree, &why), qPrintable(why));
    QSet<QWidget *> own;
    for (TreeItem *row : rows) {
        QWidget *w = tree->itemWidget(row->treeWidgetItem(), 0);
        QCOMPARE(w != nullptr, then != "delete widget" || row != last);
        if (w)
            own.insert(w);
    }
    QCOMPARE(own.size(), rows.size() - (then == "delete widget" ? 1 : 0));
    if (then == "new widget") {
        QVERIFY(lastWidget.isNull());
        QCOMPARE(qobject_cast<QLabel *>(tree->itemWidget(last->treeWidgetItem(), 0))->text(), QString("fresh"));
    }
    for (QTreeWidgetItemIterator it(tree.get()); *it; ++it)
        if (QWidget *w = tree->itemWidget(*it, 0))
            own.insert(w);
    for (QWidget *child : tree->viewport()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        QVERIFY2(own.contains(child) || !child->isVisible(), qPrintable(child->objectName()));
}

void TestTreeWidget::modalWindowToldToShownRows()
{
    TreeWidget tree;
    QVERIFY(showAt(tree, 300, 160));
    // A list a hundred and more viewports long.
    const int count = 300;
    for (int i = 0; i < count; ++i)
        tree.addItem(DeviceItemFactory::createDeviceItem("lan", device(QString("10.0.%1.%2").arg(i / 200).arg(i % 200), "P")),
                     QString());
    QTest::qWait(250);
    struct Counter : QObject
    {
        QHash<QObject *, int> blocked, unblocked;
        bool eventFilter(QObject *object, QEvent *event) override
        {
            if (event->type() == QEvent::WindowBlocked)
                ++blocked[object];
            else if (event->type() == QEvent::WindowUnblocked)
                ++unblocked[object];
            return false;
        }
    } counter;
    qApp->installEventFilter(&counter);
    QDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.hide();
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&counter);
    int shown = 0;
    for (TreeItem *row : tree.getItems()) {
        QWidget *w = tree.itemWidget(row->treeWidgetItem(), 0);
        const int told = w->isVisible() ? 1 : 0;
        QCOMPARE(counter.blocked.value(w), told);
        QCOMPARE(counter.unblocked.value(w), told);
        QLabel *label = w->findChild<QLabel *>();
        QVERIFY(label);
        QCOMPARE(counter.blocked.value(label), told);
        shown += told;
    }
    QVERIFY(shown > 0 && shown < count);
    QCOMPARE(counter.blocked.value(&tree), 1);
}

QTEST_MAIN(TestTreeWidget)
// Widgets set on plain items appended at the end this turn, still waiting
// for their pass, and the items cleared through the base class before the
// turn ends: the widgets go with their items, as widgets set at once do.
void TestTreeWidget::clearedItemsTakeWaitingWidgets()
{
    TreeWidget tree;
    QVERIFY(showAt(tree, 300, 400));
    for (int i = 0; i < 3; ++i)
        tree.addTopLevelItem(new QTreeWidgetItem(QStringList(QString("old %1").arg(i))));
    QTest::qWait(2 * 100);
    QList<QPointer<QLabel>> widgets;
    for (int i = 0; i < 3; ++i) {
        auto *item = new QTreeWidgetItem(QStringList(QString("new %1").arg(i)));
        tree.addTopLevelItem(item);
        widgets << new QLabel("w");
        TreeWidget::setRowWidget(item, 0, widgets.last());
    }
    // (Only on the view's own path do they wait.)
    QCOMPARE(widgets.first()->parent() == nullptr, !publicView());
    static_cast<QTreeWidget &>(tree).clear();
    QCOMPARE(tree.topLevelItemCount(), 0);
    for (const QPointer<QLabel> &w : qAsConst(widgets))
        QTRY_VERIFY(w.isNull());
}

void TestTreeWidget::bottomAfterAppends_data()
{
    QTest::addColumn<bool>("byName");
    QTest::addColumn<bool>("perPixel");
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("thenTop");
    for (bool perPixel : {false, true}) {
        const QString mode = perPixel ? "by pixels" : "by rows";
        QTest::newRow(qPrintable(mode + ": slot by name")) << true << perPixel << "top" << false;
        QTest::newRow(qPrintable(mode + ": plain call through base")) << false << perPixel << "top" << false;
        QTest::newRow(qPrintable(mode + ": plain call, at the old bottom already"))
            << false << perPixel << "bottom" << false;
        QTest::newRow(qPrintable(mode + ": plain call, a group opened by the view"))
            << false << perPixel << "group" << false;
        QTest::newRow(qPrintable(mode + ": plain call, then back to the top")) << false << perPixel << "top" << true;
    }
}

// A page appended where it ends the view, and the view sent to its bottom at
// once through a base class pointer, by name (as a connection by signature
// does) or by a plain call (Qt's own): the view ends at the new bottom, also
// when it stood at the old one, and stays where it is sent after.
void TestTreeWidget::bottomAfterAppends()
{
    QFETCH(bool, byName);
    QFETCH(bool, perPixel);
    QFETCH(QString, before);
    QFETCH(bool, thenTop);
    TreeWidget tree;
    tree.setVerticalScrollMode(perPixel ? QAbstractItemView::ScrollPerPixel : QAbstractItemView::ScrollPerItem);
    QVERIFY(showAt(tree, 300, 400));
    const auto groupOf = [&before](int row) { return before == "group" ? QString("G%1").arg(row / 20) : QString(); };
    if (before == "group")
        tree.enableGroup(true);
    int next = 0;
    addPage(tree, next, groupOf);
    QTest::qWait(2 * 100);
    QScrollBar *bar = tree.verticalScrollBar();
    if (before == "bottom") {
        bar->setValue(bar->maximum());
        QVERIFY(bar->value() > 0);
    }
    addPage(tree, next, groupOf);
    QAbstractItemView *view = &tree;
    if (byName)
        QVERIFY(QMetaObject::invokeMethod(view, "scrollToBottom"));
    else
        view->scrollToBottom();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    if (thenTop)
        bar->setValue(0);
    QCoreApplication::processEvents();
    QVERIFY(bar->maximum() > 0);
    QTreeWidgetItem *last = lastRow(tree);
    if (thenTop) {
        QCOMPARE(bar->value(), 0);
        return;
    }
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(tree.viewport()->rect().intersects(tree.visualItemRect(last)));
    QWidget *widget = tree.itemWidget(last, 0);
    QVERIFY(widget && widget->isVisible());
    QVERIFY(tree.viewport()->rect().intersects(widget->geometry()));
}

#include "tst_treewidget.moc"
