// Re-sorts of compact rows move each row's widgets to its copy untouched:
// with the row's check box state unchanged no widget of the tree is shown,
// hidden, re-parented or polished again (each show or hide of a widget under
// the pointer makes Qt walk every row widget of the view), and the boxes show
// the rows' check state afterwards.

#include "tests/devicetree/treecloud.h"
#include "tests/support/fixture.h"

#include "cloud/clientrequest.h"
#include "core/ostrelconfiguremanager.h"
#include "devices/devicemanager.h"
#include "devicetree/devicetreeitem.h"
#include "devicetree/devicetreewidget.h"
#include "devicetree/internetdevicetreeitemlite.h"

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QTest>

#include <memory>

// Each test builds a tree through makeTree, lets its pending events settle and, unless the tree is
// deleted first, re-sorts it with setSortMethod. A re-sort puts new row objects in place of the
// old ones, which go by deferred delete, so drainDeletes runs before the rows are looked at and no
// row pointer is carried across. The server and account are made once in initTestCase and shared;
// the tree belongs to one test run and cleanup drops it.
static const TestSupport::Fixture fixture;

using namespace TreeTest;

namespace {

// Pads to five digits, so snOf(7) is "SN00007"; the tests get the number back from a key by
// skipping the two letters.
QString snOf(int i)
{
    return QStringLiteral("SN%1").arg(i, 5, 10, QLatin1Char('0'));
}

// Counts, by kind, the events that show, hide, re-parent or polish a widget
// inside one tree.
class WidgetChurn : public QObject
{
public:
    // The filter sits on the application, so it sees the events of widgets made or moved into the
    // tree later too. Counting lasts as long as the object does, which lets a test's scope mark
    // the counted stretch.
    explicit WidgetChurn(QWidget *tree) : m_tree(tree) { qApp->installEventFilter(this); }
    ~WidgetChurn() override { qApp->removeEventFilter(this); }

    int total() const
    {
        int n = 0;
        for (int count : m_counts)
            n += count;
        return n;
    }

    // The map keeps its kinds sorted, so a failure reads like "Hide x2, Show x1".
    QString describe() const
    {
        QStringList parts;
        for (auto it = m_counts.constBegin(); it != m_counts.constEnd(); ++it)
            parts << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
        return parts.join(QStringLiteral(", "));
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        const char *kind = nullptr;
        switch (event->type()) {
        case QEvent::Show: kind = "Show"; break;
        case QEvent::Hide: kind = "Hide"; break;
        case QEvent::ShowToParent: kind = "ShowToParent"; break;
        case QEvent::HideToParent: kind = "HideToParent"; break;
        case QEvent::ParentChange: kind = "ParentChange"; break;
        case QEvent::Polish: kind = "Polish"; break;
        default: break;
        }
        // The application filter also gets events of plain objects, so the widget check must come
        // before the cast. ParentChange arrives once the new parent is set, so a widget moved into
        // the tree counts. The tree's own events do not, since a widget is not its own ancestor.
        if (kind && object->isWidgetType() && m_tree && m_tree->isAncestorOf(static_cast<QWidget *>(object)))
            ++m_counts[QString::fromLatin1(kind)];
        // False passes the event on, so counting does not alter what the tree does.
        return false;
    }

private:
    QPointer<QWidget> m_tree;
    QMap<QString, int> m_counts;
};

// processEvents alone leaves deferred deletes queued when called straight from a test function, so
// they are sent by name first. The second call then runs what the deletions posted.
void drainDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Null for a row of another kind and for a compact row without a widget, so callers verify the box
// before using it.
QCheckBox *boxOf(TreeItem *row)
{
    auto *lite = qobject_cast<InternetDeviceTreeItemLite *>(row);
    return lite && lite->rowWidget() ? lite->rowWidget()->findChild<QCheckBox *>() : nullptr;
}

} // namespace

class TestResortWidgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void resortLeavesWidgetsAlone_data();
    void resortLeavesWidgetsAlone();
    void resortAfterCheckModeChange_data();
    void resortAfterCheckModeChange();
    void spareCopies_data();
    void spareCopies();

private:
    DeviceTreeWidget *makeTree(bool grouped, int rows);

    // Members are destroyed in reverse order: the tree first, then the account, and last the
    // server the account was made with.
    CloudServer m_server;
    std::unique_ptr<Account> m_account;
    std::unique_ptr<DeviceTreeWidget> m_tree;
};

void TestResortWidgets::initTestCase()
{
    OstrelConfigureManager::instance()->setApiMode(2);
    // The server has to listen before its base URL is handed to the requests.
    QVERIFY(m_server.listen());
    ClientRequest::setHostName(m_server.baseUrl());
    ClientRequest::setToken("tok");
    qRegisterMetaType<DeviceInfo>();
    m_account.reset(new Account(m_server));
    OstrelConfigureManager::instance()->setOfflineMode(false);
}

// Also runs when a check fails and leaves its test early. The tree goes before the shared manager
// is cleared, so no tree of this test is alive when the devices vanish.
void TestResortWidgets::cleanup()
{
    m_tree.reset();
    DeviceManager::instance()->stop();
    DeviceManager::instance()->clearDevices();
    drainDeletes();
}

// The result stays owned by m_tree and is valid until the next makeTree or cleanup. It is null
// when the window was not exposed in time, which each caller checks.
DeviceTreeWidget *TestResortWidgets::makeTree(bool grouped, int rows)
{
    OstrelConfigureManager::instance()->viewMode = 2;
    m_tree.reset(new DeviceTreeWidget);
    DeviceManager::instance()->stop();
    DeviceTreeWidget *tree = m_tree.get();
    tree->resize(400, 600);
    tree->show();
    if (!QTest::qWaitForWindowExposed(tree))
        return nullptr;
    tree->enableGroup(grouped);
    const QStringList groups{"G1", "G2", QString()};
    // 37 shares no factor with the row counts used (300, 60, 20), so the names are distinct yet
    // out of step with the serial numbers: of 300 rows, row 8 gets P0296 and row 9 gets P0033. The
    // other values repeat at different intervals, which gives the sort mixed rows.
    for (int i = 0; i < rows; ++i)
        tree->addDevice(record(snOf(i), QStringLiteral("P%1").arg((i * 37) % rows, 4, 10, QLatin1Char('0')),
                               groups.at(i % 3), i % 4 ? 1 : 0, i % 50 == 7, i % 5));
    // The rows laid out and their widgets placed before anything is counted.
    QCoreApplication::processEvents();
    drainDeletes();
    return tree;
}

void TestResortWidgets::resortLeavesWidgetsAlone_data()
{
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<bool>("checkMode");
    QTest::newRow("flat") << false << false;
    QTest::newRow("flat, check marks") << false << true;
    QTest::newRow("grouped") << true << false;
    QTest::newRow("grouped, check marks") << true << true;
}

void TestResortWidgets::resortLeavesWidgetsAlone()
{
    QFETCH(bool, grouped);
    QFETCH(bool, checkMode);
    const int rows = 300;
    DeviceTreeWidget *tree = makeTree(grouped, rows);
    QVERIFY(tree);
    tree->enableCheckMode(checkMode);
    if (checkMode)
        for (int i = 0; i < rows; i += 3)
            tree->findItem(snOf(i))->setChecked(true);
    // Showing or hiding the boxes causes events of its own; they are delivered here so that they
    // are not counted against the re-sort.
    QCoreApplication::processEvents();

    // The methods run in a chain on one tree, so the later re-sorts start from rows that are
    // themselves copies.
    for (int method : {1, 0, 2}) {
        {
            // The inner scope ends the counting before drainDeletes, which keeps the destruction
            // of the old rows out of the total.
            WidgetChurn churn(tree);
            tree->setSortMethod(method);
            QVERIFY2(churn.total() == 0, qPrintable(QStringLiteral("method %1: %2").arg(method).arg(churn.describe())));
        }
        drainDeletes();
        QCOMPARE(tree->itemCount(), rows);
        for (TreeItem *row : tree->getItems()) {
            // "SN00012" gives 12, a multiple of three, so that row was marked above; "SN00013" was
            // not.
            const bool marked = checkMode && row->key().mid(2).toInt() % 3 == 0;
            QCOMPARE(row->isCheckable(), checkMode);
            QCOMPARE(row->isChecked(), marked);
            QCheckBox *box = boxOf(row);
            QVERIFY(box);
            // isHidden tells the box's own state. isVisible would also be false for a box whose
            // parent is not shown.
            QCOMPARE(box->isHidden(), !checkMode);
            QCOMPARE(box->isChecked(), marked);
        }
    }
    // A box still drives its row after the hand-over.
    if (checkMode) {
        // Row 1 is no multiple of three and so starts unmarked: the click has to turn it on. It is
        // looked up afresh because the re-sorts replaced the row objects.
        TreeItem *row = tree->findItem(snOf(1));
        boxOf(row)->click();
        QVERIFY(row->isChecked());
    }
}

void TestResortWidgets::resortAfterCheckModeChange_data()
{
    QTest::addColumn<bool>("from");
    QTest::newRow("check marks on") << false;
    QTest::newRow("check marks off") << true;
}

void TestResortWidgets::resortAfterCheckModeChange()
{
    // Rows whose box does change still show it, or hide it, after a re-sort.
    QFETCH(bool, from);
    const int rows = 60;
    DeviceTreeWidget *tree = makeTree(true, rows);
    QVERIFY(tree);
    // The first re-sort happens in the starting mode, so the mode change meets rows that are
    // already copies, and the second re-sort has to carry the changed box state over.
    tree->enableCheckMode(from);
    tree->setSortMethod(1);
    drainDeletes();
    tree->enableCheckMode(!from);
    tree->setSortMethod(0);
    drainDeletes();
    QCOMPARE(tree->itemCount(), rows);
    for (TreeItem *row : tree->getItems()) {
        QCOMPARE(row->isCheckable(), !from);
        QCheckBox *box = boxOf(row);
        QVERIFY(box);
        QCOMPARE(box->isHidden(), from);
    }
}

void TestResortWidgets::spareCopies_data()
{
    QTest::addColumn<QString>("change"); // what happens between the copies made ahead and the re-sort
    QTest::newRow("nothing") << "";
    QTest::newRow("made again") << "again";
    QTest::newRow("rows removed") << "remove";
    QTest::newRow("rows added") << "add";
    QTest::newRow("a row of another kind added") << "kind";
    QTest::newRow("tree deleted") << "delete";
}

// Blank copies made a share at a time before a re-sort serve its re-add
// whatever happened to the rows meanwhile: the re-sort gives the rows, their
// kinds and their order it gives without them, each row a new one, and the
// compact rows keep their widgets.
void TestResortWidgets::spareCopies()
{
    QFETCH(QString, change);
    const int rows = 20;
    DeviceTreeWidget *tree = makeTree(false, rows);
    QVERIFY(tree);
    // Shares of 7 for 20 rows reach 7, 14 and then 20 copies; only the call that completes them
    // returns true.
    QCOMPARE(tree->makeSpareRows(7), false);
    QCOMPARE(tree->makeSpareRows(7), false);
    QCOMPARE(tree->makeSpareRows(7), true);
    QSet<QString> keys;
    for (int i = 0; i < rows; ++i)
        keys << snOf(i);
    if (change == "again") {
        QVERIFY(tree->makeSpareRows(7));
    } else if (change == "remove") {
        // The first, a middle and the last row go, leaving 17 rows for 20 copies.
        for (int i : {0, 5, 19}) {
            QVERIFY(tree->removeDevice(record(snOf(i), QString(), QString(), 1, false, 0)));
            keys.remove(snOf(i));
        }
    } else if (change == "add") {
        // Four more rows make 24, so the 20 copies no longer suffice.
        for (int i = rows; i < rows + 4; ++i) {
            QVERIFY(tree->addDevice(record(snOf(i), QStringLiteral("A%1").arg(i), QString(), 1, false, 0), -1,
                                    QStringLiteral("internet_lite")));
            keys << snOf(i);
        }
    } else if (change == "kind") {
        // This row is no compact one, so a compact copy must not take its place.
        QVERIFY(tree->addDevice(record(snOf(99), QStringLiteral("L"), QString(), 1, false, 0), -1,
                                QStringLiteral("lan")));
        keys << snOf(99);
    } else if (change == "delete") {
        // Deletes the tree while its copies are still unused. The local tree pointer dangles from
        // here on, hence the return before the re-sort.
        m_tree.reset();
        drainDeletes();
        return;
    }
    // Guarded pointers turn null when their object is deleted, which later tells a replaced row
    // from one that stayed.
    QHash<QString, QPointer<TreeItem>> before;
    QHash<QString, QPointer<QWidget>> widgets;
    for (TreeItem *row : tree->getItems()) {
        before.insert(row->key(), row);
        if (auto *lite = qobject_cast<InternetDeviceTreeItemLite *>(row))
            widgets.insert(row->key(), lite->rowWidget());
    }
    tree->setSortMethod(1);
    drainDeletes();
    QCOMPARE(tree->itemCount(), keys.size());
    QList<DeviceTreeItem *> shown;
    for (int i = 0; i < tree->itemCount(); ++i)
        shown << qobject_cast<DeviceTreeItem *>(tree->getItem(i));
    QCOMPARE(shown.size(), keys.size());
    QSet<QString> found;
    for (int i = 0; i < shown.size(); ++i) {
        DeviceTreeItem *row = shown.at(i);
        QVERIFY(row);
        found << row->key();
        // Null here means the old row object is gone; a row left in place would still be found.
        QVERIFY2(!before.value(row->key()), qPrintable(row->key()));
        const bool lan = row->key() == snOf(99);
        QCOMPARE(bool(qobject_cast<InternetDeviceTreeItemLite *>(row)), !lan);
        if (!lan && change != "kind")
            QCOMPARE(qobject_cast<InternetDeviceTreeItemLite *>(row)->rowWidget(), widgets.value(row->key()).data());
        // Neighbours that compare equal are allowed, so the check is that no row sorts before the
        // one above it.
        if (i > 0)
            QVERIFY2(!DeviceTreeWidget::deviceLessThan(row, shown.at(i - 1), 1), qPrintable(row->key()));
    }
    // Together with the equal counts above, this shows that each expected key appears exactly
    // once.
    QCOMPARE(found, keys);
}

QTEST_MAIN(TestResortWidgets)
#include "tst_resortwidgets.moc"
