// Drags of a row, through Qt's own drag loop: the tree is held while it
// runs (a poll's re-sort waits for the drop), a drop whose row was replaced
// meanwhile moves the copy instead of making a second row, and a row the
// drop made and did not place is deleted.

#include "tests/devicetree/treecloud.h"
#include "tests/support/fixture.h"

#include "core/ostrelconfiguremanager.h"
#include "devices/devicemanager.h"
#include "devicetree/devicetreeitem.h"
#include "devicetree/devicetreewidget.h"
#include "devicetree/deviceitemfactory.h"
#include "devicetree/treegroupitem.h"
#include "devicetree/treeitem.h"
#include "devicetree/treewidget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

static const TestSupport::Fixture fixture;

using namespace TreeTest;

namespace {

// A row kind the test counts, made by the factory as the camera row.
class CountedRow : public TreeItem
{
public:
    explicit CountedRow(const QString &key = QString())
        : m_key(key)
    {
        ++live;
        ensureItem();
    }
    ~CountedRow() override { --live; }
    QString key() const override { return m_key; }
    QString itemType() const override { return QStringLiteral("videotreeitem"); }

    static int live;

private:
    QString m_key;
};

int CountedRow::live = 0;

// A tree re-sorted by hand, as a subclass's own order would.
class SortingTree : public TreeWidget
{
public:
    using TreeWidget::readdItems;
};

void send(QWidget *viewport, QEvent::Type type, const QPoint &at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, viewport->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

// Drags the row onto the middle of the row of key onto; meanwhile runs
// inside the drag's loop, beforeDrop waitMs later, just before the drop.
// False when no drag ran.
bool dragRow(TreeWidget &tree, TreeItem *row, const QString &onto, const std::function<void()> &meanwhile,
             const std::function<void()> &beforeDrop, int waitMs)
{
    QWidget *viewport = tree.viewport();
    const QPoint from = tree.visualItemRect(row->treeWidgetItem()).center();
    bool ran = false;
    QTimer::singleShot(50, &tree, [&] {
        ran = true;
        meanwhile();
        QTimer::singleShot(waitMs, &tree, [&, viewport] {
            beforeDrop();
            // Where the target's row is now.
            TreeItem *target = tree.findItem(onto);
            const QPoint to = target ? tree.visualItemRect(target->treeWidgetItem()).center() : QPoint();
            send(viewport, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
            send(viewport, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        });
    });
    send(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // The view starts the drag once the pointer went far enough; the drag's
    // loop runs inside that move.
    for (int dy = 2; dy <= 4 * QApplication::startDragDistance() && !ran; dy += 2)
        send(viewport, QEvent::MouseMove, from + QPoint(0, dy), Qt::NoButton, Qt::LeftButton);
    return ran;
}

} // namespace

class TestTreeHolds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void dragHoldsTheResort();
    void dropMovesTheReplacedRow_data();
    void dropMovesTheReplacedRow();
    void dropOfARowGoneMeanwhile();

private:
    DeviceTreeWidget *quietTree();

    CloudServer m_server;
    std::unique_ptr<Account> m_account;
    QPointer<DeviceTreeWidget> m_tree;
};

void TestTreeHolds::initTestCase()
{
    OstrelConfigureManager::instance()->setApiMode(2);
    QVERIFY(m_server.listen());
    ClientRequest::setHostName(m_server.baseUrl());
    ClientRequest::setToken("tok");
    qRegisterMetaType<DeviceInfo>();
    m_account.reset(new Account(m_server));
    DeviceItemFactory::setVideoRowMaker([] { return new CountedRow; });
}

void TestTreeHolds::cleanup()
{
    delete m_tree;
    DeviceManager::instance()->stop();
    DeviceManager::instance()->clearDevices();
    OstrelConfigureManager::instance()->viewMode = 1;
    QTRY_COMPARE(CountedRow::live, 0);
}

DeviceTreeWidget *TestTreeHolds::quietTree()
{
    QSignalSpy firstSort(DeviceManager::instance(), &DeviceManager::firstSort);
    m_tree = new DeviceTreeWidget;
    m_tree->resize(400, 600);
    if (!firstSort.wait(5000))
        qWarning("no first poll pass");
    DeviceManager::instance()->stop();
    m_tree->show();
    if (!QTest::qWaitForWindowExposed(m_tree))
        qWarning("tree not shown");
    return m_tree;
}

// A poll that asks for a re-sort of a long list during the drag: the rows
// stay as they are until the drop (the dragged row is the one dropped), and
// the re-sort comes after it.
void TestTreeHolds::dragHoldsTheResort()
{
    OstrelConfigureManager::instance()->viewMode = 2;
    DeviceTreeWidget *tree = quietTree();
    QStringList keys;
    for (int i = 0; i < 205; ++i)
        keys << QStringLiteral("H%1").arg(i, 3, 10, QLatin1Char('0'));
    for (int i = keys.size() - 1; i >= 0; --i)
        tree->addDevice(record(keys.at(i), "P"));
    tree->setSortMethod(1);
    QCOMPARE(shownKeys(*tree), keys);
    // Out of order: the next re-sort moves every row.
    for (int i = keys.size() - 1; i >= 0; --i)
        tree->addItem(tree->findItem(keys.at(i)), QString(), -1);
    QPointer<TreeItem> dragged = tree->findItem(shownKeys(*tree).at(0));
    const QString onto = shownKeys(*tree).at(3);
    QVERIFY(dragged);
    bool sameRow = false;
    QVERIFY(dragRow(
        *tree, dragged, onto, [] { emit DeviceManager::instance()->updated(); },
        [&] { sameRow = dragged && tree->findItem(dragged->key()) == dragged; }, 700));
    QVERIFY(sameRow);
    QCOMPARE(tree->itemCount(), keys.size());
    // The re-sort the poll asked for follows the drop.
    QTRY_COMPARE(shownKeys(*tree), keys);
}

void TestTreeHolds::dropMovesTheReplacedRow_data()
{
    QTest::addColumn<bool>("resort"); // else a move to the end
    QTest::newRow("re-sorted in place") << true;
    QTest::newRow("moved") << false;
}

// A plain tree whose dragged row a re-sort (copies that keep the rows'
// items) or a move (a copy with an item of its own) replaced meanwhile: the
// drop moves the copy, no second row of it comes.
void TestTreeHolds::dropMovesTheReplacedRow()
{
    QFETCH(bool, resort);
    SortingTree tree;
    tree.setDragEnabled(true);
    tree.setDragDropMode(QAbstractItemView::InternalMove);
    tree.resize(400, 300);
    for (int i = 0; i < 4; ++i)
        tree.addItem(DeviceItemFactory::createDeviceItem("internet_lite", record(QStringLiteral("R%1").arg(i), "r")));
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    TreeItem *row = tree.findItem("R0");
    QVERIFY(dragRow(
        tree, row, "R2",
        [&] {
            if (resort) {
                QList<TreeItem *> rows;
                for (const QString &key : {"R3", "R2", "R1", "R0"})
                    rows << tree.findItem(key);
                tree.readdItems(rows);
            } else {
                tree.addItem(row, QString(), -1);
            }
            QVERIFY(tree.findItem("R0") != row);
        },
        [] {}, 100));
    QCOMPARE(tree.itemCount(), 4);
    QCOMPARE(shownKeys(tree).count("R0"), 1);
    QCOMPARE(shownKeys(tree).indexOf("R0"), shownKeys(tree).indexOf("R2") - 1);
}

// The dragged row's device goes during the drag: the row the drop makes
// from the payload finds nothing to move and is deleted.
void TestTreeHolds::dropOfARowGoneMeanwhile()
{
    DeviceTreeWidget *tree = quietTree();
    for (int i = 0; i < 3; ++i)
        tree->addItem(new CountedRow(QStringLiteral("V%1").arg(i)));
    QCOMPARE(CountedRow::live, 3);
    TreeItem *row = tree->findItem("V0");
    QVERIFY(row);
    QVERIFY(dragRow(
        *tree, row, "V2", [&] { QVERIFY(tree->removeItem(tree->findItem("V0"), true)); }, [] {}, 100));
    QCOMPARE(tree->itemCount(), 2);
    QTRY_COMPARE(CountedRow::live, 2);
    QTest::qWait(100);
    QCOMPARE(CountedRow::live, 2);
}

int main(int argc, char *argv[])
{
    // The offscreen platform ends a drag at once; the minimal one runs Qt's
    // own drag loop, as a desktop does.
    qputenv("QT_QPA_PLATFORM", "minimal");
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestTreeHolds test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_treeholds.moc"
