// The device tree against the local cloud server: it follows the device
// service's polls, keeps group rows from its own group service, orders its
// rows, sorts again after polls in compact rows, switches a user to compact
// rows for good at 200 rows, and sends its menu actions and drops to the cloud.

#include "tests/devicetree/treecloud.h"
#include "tests/support/fixture.h"
#include "tests/support/guitest.h"

#include "cloud/clientrequest.h"
#include "core/ostrelconfiguremanager.h"
#include "devices/devicemanager.h"
#include "devices/groupmanager.h"
#include "devicetree/adddevicedialog.h"
#include "devicetree/devicetreeitem.h"
#include "devicetree/devicetreewidget.h"
#include "devicetree/treegroupitem.h"
#include "devicetree/treewidget_p.h"
#include "widgets/kit/inputdialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

// At namespace scope the fixture is constructed before the main() that QTEST_MAIN defines, so its
// setup is done before the application object and the first test function exist.
static const TestSupport::Fixture fixture;

using namespace TreeTest;

using Act = std::function<void(DeviceTreeWidget &)>;
using Answer = std::function<void(TestSupport::ModalAnswerer &)>;
// The test tables keep these callables in QVariant cells, and addColumn() and QFETCH() accept just
// types declared to the meta-type system. Without the two declarations menuActions_data() would
// not compile.
Q_DECLARE_METATYPE(Act)
Q_DECLARE_METATYPE(Answer)

namespace {

// The next modal input dialog gets this text (or item) and is accepted;
// with an empty text it is cancelled.
Answer input(const QString &text)
{
    // Both lambdas take the text by value: the answer is built in a _data function and runs much
    // later, when the argument is long gone.
    return [text](TestSupport::ModalAnswerer &answers) {
        // The second lambda picks the widget and the first one handles it. The picker lets through
        // nothing but an InputDialog, which is what allows the plain static_cast in the handler.
        answers.expect(
            [text](QWidget *w) {
                auto *dialog = static_cast<InputDialog *>(w);
                if (text.isEmpty()) {
                    dialog->reject();
                    return;
                }
                // The text has to be in place before accept(), because accepting ends the dialog
                // and its caller then reads the value.
                dialog->setTextValue(text);
                dialog->accept();
            },
            [](QWidget *w) { return qobject_cast<InputDialog *>(w) != nullptr; });
    };
}

Answer box()
{
    return [](TestSupport::ModalAnswerer &answers) { answers.acceptBox(); };
}

// Registers no answer, for actions that are expected to open no dialog and no message box.
Answer none()
{
    return [](TestSupport::ModalAnswerer &) {};
}

// Copies a request's fields into a map that QCOMPARE can hold against the expected one. The
// comparison covers the whole map, so a surplus field fails a test just as a missing one does; the
// token is left out because it belongs to the session set up in initTestCase() and not to the
// action.
QVariantMap sentFields(const CloudRequest &r)
{
    QVariantMap map;
    for (auto it = r.fields.constBegin(); it != r.fields.constEnd(); ++it)
        if (it.key() != QLatin1String("token"))
            map.insert(it.key(), it.value());
    return map;
}

void makeCurrent(DeviceTreeWidget &tree, const QString &key)
{
    // If the row is missing, QVERIFY records the failure and returns from this helper, leaving the
    // current item as it was; the calling test then goes on.
    TreeItem *row = tree.findItem(key);
    QVERIFY(row);
    tree.setCurrentItem(row->treeWidgetItem());
}

int indexOfTopLevelItem(const DeviceTreeWidget &tree, const QString &group)
{
    // A group without a row gives -1. In the comparison of group positions further down, a missing
    // "G9" therefore fails, as -1 is greater than no index.
    TreeGroupItem *g = tree.group(group);
    return g ? tree.indexOfTopLevelItem(g->treeWidgetItem()) : -1;
}

void makeGroupCurrent(DeviceTreeWidget &tree, const QString &name)
{
    TreeGroupItem *group = tree.group(name);
    QVERIFY(group);
    tree.setCurrentItem(group->treeWidgetItem());
}

// A device tree whose rows epoch the test reads.
class OpenDeviceTree : public DeviceTreeWidget
{
public:
    // The epoch lives in the base class's private data. Naming TreeWidget picks that class's
    // d_func(), and treewidget_p.h has to be included for the private type to be complete.
    quint64 rowsEpoch() const { return TreeWidget::d_func()->registry.rowsEpoch(); }
};

} // namespace

// Qt Test runs the private slots in the order of their declaration, with init() and cleanup()
// around each table row, and pairs a test with its table through the _data suffix. The server and
// the account live through the whole run, as do the singletons the tests touch, so state left by
// one test can reach the next unless init() or cleanup() resets it. The helpers stand under plain
// "private:" so that they are not taken for tests.
class TestDeviceTreeWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void followsThePolls_data();
    void followsThePolls();
    void ownGroupService();
    void rowOrder_data();
    void rowOrder();
    void sortWhileBusyKeepsTheMethod();
    void deferredSortAfterPolls();
    void deferredSortWaitsForBusy();
    void noDeferredSortForShortLists();
    void sortAfterFirstPass_data();
    void sortAfterFirstPass();
    void rowsEpochFollowsChanges_data();
    void rowsEpochFollowsChanges();
    void changeBetweenTurnsOfDeferredSort_data();
    void changeBetweenTurnsOfDeferredSort();
    void switchThreshold();
    void switchReloadsAsCompactRows();
    void compactModeKinds_data();
    void compactModeKinds();
    void removeAndRegroup();
    void checkedDevices_data();
    void checkedDevices();
    void menuActions_data();
    void menuActions();
    void addDialogSendsBind();
    void addDialogClosedBeforeReply();
    void drop_data();
    void drop();
    void dropTargetOnTheUngroupedRow();
    void dropReplyFindsTheRowByKey();
    void dropReplyForARemovedRow();

private:
    OpenDeviceTree *makeTree();
    // A tree whose first poll pass (and its sort) is over, with the pollers stopped.
    DeviceTreeWidget *quietTree();
    void waitIdle();

    // Declared before the account, which is built on it: members are destroyed in reverse order,
    // so the account goes while the server still exists.
    CloudServer m_server;
    std::unique_ptr<Account> m_account;
    QPointer<DeviceTreeWidget> m_tree;
};

void TestDeviceTreeWidget::initTestCase()
{
    OstrelConfigureManager::instance()->setApiMode(2);
    QVERIFY(m_server.listen());
    // The address is read after listen() has succeeded, and the client is pointed at it before any
    // test makes a tree, so the requests of the tests go to the local server.
    ClientRequest::setHostName(m_server.baseUrl());
    ClientRequest::setToken("tok");
    // Registered at run time so that signals carrying a DeviceInfo can be queued or recorded by a
    // QSignalSpy.
    qRegisterMetaType<DeviceInfo>();
    m_account.reset(new Account(m_server));
}

void TestDeviceTreeWidget::init()
{
    // The account outlives each test, so its devices and groups are emptied here; tests then fill
    // in just what they need before making a tree.
    m_account->devices.clear();
    m_account->groups.clear();
    OstrelConfigureManager::instance()->setOfflineMode(false);
    OstrelConfigureManager::instance()->viewMode = 1;
    // Installed anew for each test because followsThePolls() replaces it by a delayed one. It
    // reads the account when a request comes, so a test can change the groups and have the next
    // request see them. Other replies a test sets are not reset here.
    m_server.setHandler("inter/listGroup", [this](const CloudRequest &) { return m_account->groupList(); });
    m_server.clearRequests();
}

void TestDeviceTreeWidget::cleanup()
{
    // The tree goes first, so that stopping the service and clearing its devices cannot reach its
    // rows. The wait then lets late replies and deferred deletions run out, and the request log is
    // cleared last so that such stragglers do not count in the next test. Deleting a null QPointer
    // does nothing, which covers tests that made no tree.
    delete m_tree;
    DeviceManager::instance()->stop();
    DeviceManager::instance()->clearDevices();
    waitIdle();
    m_server.clearRequests();
}

// The tree has no parent; m_tree remembers it and cleanup() deletes it, so callers must not. As
// m_tree holds one tree, a test calls this once and owns further trees itself, as
// rowsEpochFollowsChanges() does.
OpenDeviceTree *TestDeviceTreeWidget::makeTree()
{
    auto *tree = new OpenDeviceTree;
    tree->resize(400, 600);
    m_tree = tree;
    return tree;
}

DeviceTreeWidget *TestDeviceTreeWidget::quietTree()
{
    // The spy is connected before the tree is made, so a first pass that ends early is not missed.
    QSignalSpy firstSort(DeviceManager::instance(), &DeviceManager::firstSort);
    DeviceTreeWidget *tree = makeTree();
    // A timeout gives just a warning; the test goes on and fails, if at all, at its own checks.
    if (!firstSort.wait(5000))
        qWarning("no first poll pass");
    // With the pollers stopped, the updated() and firstSort() signals come from the test itself,
    // which the timing checks of the deferred sort depend on.
    DeviceManager::instance()->stop();
    return tree;
}

void TestDeviceTreeWidget::waitIdle()
{
    QTest::qWait(50);
    // Deletions asked for with deleteLater() are sent explicitly, since a bare processEvents()
    // leaves DeferredDelete events in the queue.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The group list may come before or after the first pages of devices (it
// is asked on its own connection): either way the rows end in their groups.
void TestDeviceTreeWidget::followsThePolls_data()
{
    QTest::addColumn<int>("groupDelay");
    QTest::newRow("group list answered at once") << 0;
    QTest::newRow("group list answered after the device pages") << 1000;
}

void TestDeviceTreeWidget::followsThePolls()
{
    QFETCH(int, groupDelay);
    // The shared group service starts without groups, as at sign-in.
    GroupManager::instance()->update(FunSuccessAct(), FunFailedAct());
    QTRY_VERIFY_WITH_TIMEOUT(GroupManager::instance()->groups().isEmpty(), 10000);
    // The reply is built from the account when the request arrives; the delay holds back its
    // sending, not its contents.
    m_server.setHandler("inter/listGroup", [this, groupDelay](const CloudRequest &) {
        CloudReply reply = m_account->groupList();
        reply.delayMs = groupDelay;
        return reply;
    });
    m_account->groups = {{1, "Line A"}, {2, "Line B"}, {3, "Empty"}};
    m_account->fill(25);
    // Indexes 0 to 24 modulo 3 give nine devices with group id 0 (ungrouped), eight with 1 and
    // eight with 2. Group 3 gets none, so its row can come from the group list alone. SN00001 has
    // index 1 and so starts in "Line A".
    for (int i = 0; i < 25; ++i)
        m_account->devices[i].groupId = i % 3;
    DeviceTreeWidget *tree = makeTree();
    tree->enableGroup(true);
    QSignalSpy added(tree, &DeviceTreeWidget::deviceAdded);
    QSignalSpy removed(tree, &DeviceTreeWidget::deviceRemoved);
    // The service reports every page of the repeating poll, each after its rows.
    QList<int> rowsAtUpdate;
    // The device manager outlives this function, while the lambda refers to a local list. The
    // context is declared after the list and so is destroyed first, which ends the connection in
    // time.
    QObject context;
    connect(DeviceManager::instance(), &DeviceManager::updated, &context,
            [&] { rowsAtUpdate << tree->itemCount(); });

    // Two pages of the device list give 25 rows in their groups.
    QTRY_COMPARE_WITH_TIMEOUT(tree->itemCount(), 25, 10000);
    QCOMPARE(added.count(), 25);
    QTRY_VERIFY(rowsAtUpdate.size() >= 2);
    // A page holds 20 devices, so the first update sees 20 rows and the second 25. Just the first
    // two entries are compared because the poll repeats and keeps adding more.
    QCOMPARE(rowsAtUpdate.mid(0, 2), (QList<int>{20, 25}));
    QTRY_VERIFY_WITH_TIMEOUT(tree->groupNames().contains("Empty"), 10000);
    // Rows listed before the group list was in move when their page is
    // read again: the first page at once, the later ones after the list's
    // whole circle (about 15 s).
    QTRY_COMPARE_WITH_TIMEOUT(keysInGroup(*tree, "Line A").size(), 8, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(keysInGroup(*tree, "Line B").size(), 8, 60000);
    QCOMPARE(keysInGroup(*tree, QString()).size(), 9);
    QVERIFY(keysInGroup(*tree, "Line A").contains("SN00001"));

    // A renamed device moves to another group; a vanished one loses its row.
    m_account->devices[1].name = "Renamed";
    // Group 2 is "Line B", so SN00001 has to leave "Line A". Index 24, removed next, is the last
    // device, SN00024.
    m_account->devices[1].groupId = 2;
    m_account->devices.removeAt(24);
    DeviceManager::instance()->update();
    QTRY_COMPARE_WITH_TIMEOUT(tree->itemCount(), 24, 10000);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().first().toString(), QString("SN00024"));
    QTRY_VERIFY(keysInGroup(*tree, "Line B").contains("SN00001"));
    auto *row = qobject_cast<DeviceTreeItem *>(tree->findItem("SN00001"));
    QVERIFY(row);
    QCOMPARE(row->deviceInfo().deviceName(), QString("Renamed"));
    // The count has stayed at 25: the renamed and regrouped device kept its place in the tree's
    // bookkeeping and was not announced as a new one.
    QCOMPARE(added.count(), 25);
}

void TestDeviceTreeWidget::ownGroupService()
{
    m_account->groups = {{4, "North"}};
    DeviceTreeWidget *tree = makeTree();
    QVERIFY(tree->groupManager());
    QVERIFY(tree->groupManager() != GroupManager::instance());
    QTRY_VERIFY(tree->groupNames().contains("North"));

    // The shared service's changes make no group rows; the tree's own do.
    m_account->groups.insert(5, "South");
    GroupManager::instance()->update(FunSuccessAct(), FunFailedAct());
    // Once the id is known, the shared service has taken in the new list. The check that follows
    // therefore does not pass merely because the reply is still on its way.
    QTRY_VERIFY(GroupManager::instance()->groupID("South", false) == 5);
    QVERIFY(!tree->groupNames().contains("South"));
    tree->groupManager()->update(FunSuccessAct(), FunFailedAct());
    QTRY_VERIFY(tree->groupNames().contains("South"));
    m_account->groups.remove(4);
    tree->groupManager()->update(FunSuccessAct(), FunFailedAct());
    QTRY_VERIFY(!tree->groupNames().contains("North"));
}

void TestDeviceTreeWidget::rowOrder_data()
{
    // Rows as "sn name top online warnings"; the expected order of the keys.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("method");
    QTest::addColumn<QStringList>("order");

    // By name: S2 is pinned and leads although it is offline, the online rows S4, S3 and S5
    // follow, and the offline S1 is last. "Beta" comes before "beta" because capitals have the
    // lower code, and the two rows named "beta" fall back to their serials, S3 before S5.
    const QStringList mixed{"S3 beta 0 1 3", "S1 Alpha 0 0 0", "S2 alpha 1 0 12", "S4 Beta 0 1 12", "S5 beta 0 1 0"};
    QTest::newRow("by name: pinned, online, then ordinal names")
        << mixed << 0 << QStringList{"S2", "S4", "S3", "S5", "S1"};
    // Pinned and online rows still come first here; the serial decides inside those classes, which
    // is why S1 ends up last.
    QTest::newRow("by serial") << mixed << 1 << QStringList{"S2", "S3", "S4", "S5", "S1"};
    // As numbers, 12 alarms go before 3, while a descending comparison of texts would put "3"
    // first. D has the most alarms but is offline, so it stays behind all the online rows.
    QTest::newRow("by alarms, numeric") << QStringList{"A 3 0 1 3", "B 12 0 1 12", "C 0 0 1 0", "D 99 0 0 99"} << 2
                                        << QStringList{"B", "A", "C", "D"};
    QTest::newRow("equal names by serial") << QStringList{"Z9 same 0 1 0", "Z1 same 0 1 0", "Z5 same 0 1 0"} << 0
                                           << QStringList{"Z1", "Z5", "Z9"};
    QTest::newRow("upper case before lower case")
        << QStringList{"X1 apple 0 1 0", "X2 Apple 0 1 0", "X3 banana 0 1 0"} << 0
        << QStringList{"X2", "X1", "X3"};
    // Percent-encoded UTF-8 in names and serials: a NUL, a character past
    // U+FFFF (two UTF-16 units from D800 up) and U+FF21.
    QTest::newRow("names: a prefix first, then by UTF-16 units")
        << QStringList{"P1 ab 0 1 0", "P2 abc 0 1 0", "P3 a 0 1 0", "P4 ab%00 0 1 0", "P5 %F0%9F%98%80 0 1 0",
                       "P6 %EF%BC%A1 0 1 0", "P7  0 1 0"}
        << 0 << QStringList{"P7", "P3", "P1", "P4", "P2", "P5", "P6"};
    // The NUL name's serial sorts before the plain one's: only the names
    // can put it after.
    QTest::newRow("names: a NUL after the end of a text")
        << QStringList{"N2 ab 0 1 0", "N1 ab%00 0 1 0", "N0 ab%01 0 1 0"} << 0 << QStringList{"N2", "N1", "N0"};
    // "A" has the lowest serial but is last, because the name decides first and "samf" follows
    // "same". The expected serial with a NUL is put together with QChar(0), since a string literal
    // would be read as ending there.
    QTest::newRow("equal names: a serial that is a prefix first")
        << QStringList{"Q10 same 0 1 0", "Q same 0 1 0", "Q1 same 0 1 0", "Q%00 same 0 1 0", "A samf 0 1 0"} << 0
        << QStringList{"Q", QString("Q") + QChar(0), "Q1", "Q10", "A"};
    // The names are all "x", so the order can come from nothing but the serials: "K", then K with
    // a NUL, then "K1", and "K10" after its own prefix.
    QTest::newRow("serials: a prefix first")
        << QStringList{"K10 x 0 1 0", "K x 0 1 0", "K%00 x 0 1 0", "K1 x 0 1 0", "%F0%9F%98%80 x 0 1 0",
                       "%EF%BC%A1 x 0 1 0"}
        << 1
        << QStringList{"K", QString("K") + QChar(0), "K1", "K10", QString::fromUtf8("\xF0\x9F\x98\x80"),
                       QString::fromUtf8("\xEF\xBC\xA1")};
}

void TestDeviceTreeWidget::rowOrder()
{
    QFETCH(QStringList, rows);
    QFETCH(int, method);
    QFETCH(QStringList, order);

    DeviceTreeWidget *tree = makeTree();
    for (const QString &line : rows) {
        // The line is split before the percent-decoding, so a decoded character cannot be mistaken
        // for a separator. Two spaces in a row, as in the "P7" line, give an empty name.
        QStringList f = line.split(' ');
        for (int i : {0, 1}) {
            // With its size: from a QByteArray alone, a text ends at a NUL.
            const QByteArray utf8 = QByteArray::fromPercentEncoding(f[i].toUtf8());
            f[i] = QString::fromUtf8(utf8.constData(), utf8.size());
        }
        // The text lists pinned before online, while record() takes the online status before the
        // pinned flag, hence f[3] ahead of f[2].
        QVERIFY(tree->addDevice(record(f[0], f[1], QString(), f[3] == "1" ? 1 : 0, f[2] == "1", f[4].toInt())));
    }
    tree->setSortMethod(method);
    QCOMPARE(tree->sortMethod(), method);
    QCOMPARE(tree->currentSortMethod(), method);
    QCOMPARE(shownKeys(*tree), order);
    // Another tree's sort leaves this tree's method as it was.
    {
        DeviceTreeWidget other;
        // Picks a method that differs from this tree's: 1 becomes 0, while 0 and 2 become 1. With
        // equal methods the check below could not tell a shared setting from one kept per tree.
        const int otherMethod = method == 1 ? 0 : 1;
        other.setSortMethod(otherMethod);
        QCOMPARE(other.currentSortMethod(), otherMethod);
        QCOMPARE(tree->currentSortMethod(), method);
    }

    // The order itself, pairwise.
    const QList<DeviceTreeItem *> items = tree->getDeviceItems();
    // Wherever the comparison puts a before b, the expected list must do so too. Both directions
    // of a pair are tried, so a comparison that said "less" both ways would fail on one of them. A
    // pair for which it says "less" neither way is not noticed here; the check of the shown order
    // covers that.
    for (DeviceTreeItem *a : items)
        for (DeviceTreeItem *b : items)
            if (a != b && DeviceTreeWidget::deviceLessThan(a, b, method))
                QVERIFY2(order.indexOf(a->key()) < order.indexOf(b->key()), qPrintable(a->key() + " " + b->key()));
}

void TestDeviceTreeWidget::sortWhileBusyKeepsTheMethod()
{
    DeviceTreeWidget *tree = makeTree();
    tree->addDevice(record("B", "b"));
    tree->addDevice(record("A", "a"));
    tree->setSortMethod(1);
    tree->setBusy(true);
    TestSupport::LogCapture log;
    // The refused call logs a warning and leaves the stored method at 1. The capture is created
    // before the call so that it sees the message.
    tree->setSortMethod(2);
    QVERIFY(log.contains("DeviceTreeWidget::setSortMethod: The widget is busy, can't setSortMethod"));
    QCOMPARE(tree->sortMethod(), 1);
    tree->setBusy(false);
}

void TestDeviceTreeWidget::deferredSortAfterPolls()
{
    // The mode is set before the tree exists, so that the rows added later are made as compact
    // ones.
    OstrelConfigureManager::instance()->viewMode = 2;
    DeviceTreeWidget *tree = quietTree();
    // 210 compact rows, shuffled; no sort has been asked for yet.
    QStringList keys;
    for (int i = 0; i < 210; ++i)
        keys << QStringLiteral("D%1").arg(i, 3, 10, QLatin1Char('0'));
    QStringList shuffled = keys;
    // Reversing gives D209 down to D000, and rotating by 70 makes the list start at D139, run down
    // to D000 and go on from D209 to D140. The result is neither the sorted order nor its plain
    // reverse. Zero-padding to three digits makes text order and number order the same.
    std::reverse(shuffled.begin(), shuffled.end());
    std::rotate(shuffled.begin(), shuffled.begin() + 70, shuffled.end());
    for (const QString &k : qAsConst(shuffled))
        tree->addDevice(record(k, "P" + k));
    QCOMPARE(tree->itemCount(), 210);
    QCOMPARE(tree->getDeviceItems().first()->itemType(), QString("internet_lite"));
    QCOMPARE(shownKeys(*tree), shuffled);

    // A burst of polls: one sort, 300 ms after the last of them.
    QElapsedTimer clock;
    clock.start();
    // The signals go out at about 0, 100 and 200 ms, and the check after the loop comes at about
    // 300 ms. If each new poll did not start the delay again, the first one's sort would already
    // be due by then.
    for (int i = 0; i < 3; ++i) {
        emit DeviceManager::instance()->updated();
        QTest::qWait(100);
    }
    QCOMPARE(shownKeys(*tree), shuffled);
    QTRY_COMPARE(shownKeys(*tree), keys);
    // The last signal comes no earlier than 200 ms after the start, and 300 ms of delay follow, so
    // a sort seen before 500 ms would have come too soon.
    QVERIFY(clock.elapsed() >= 500);
}

void TestDeviceTreeWidget::deferredSortWaitsForBusy()
{
    OstrelConfigureManager::instance()->viewMode = 2;
    DeviceTreeWidget *tree = quietTree();
    QStringList keys;
    for (int i = 0; i < 205; ++i)
        keys << QStringLiteral("E%1").arg(i, 3, 10, QLatin1Char('0'));
    for (int i = keys.size() - 1; i >= 0; --i)
        tree->addDevice(record(keys.at(i), "P"));
    tree->setSortMethod(1);
    QCOMPARE(shownKeys(*tree), keys);
    // This is the order the addItem() loops below leave: they go from the last key to the first
    // and put each row at the end, index -1.
    QStringList reversed = keys;
    std::reverse(reversed.begin(), reversed.end());
    // A first poll makes the timer and sorts.
    for (int i = keys.size() - 1; i >= 0; --i)
        tree->addItem(tree->findItem(keys.at(i)), QString(), -1);
    emit DeviceManager::instance()->updated();
    QTRY_COMPARE(shownKeys(*tree), keys);
    // Out of order again, then a poll arrives while the tree is busy: the
    // sort waits, and the end of the busy time releases it at once.
    for (int i = keys.size() - 1; i >= 0; --i)
        tree->addItem(tree->findItem(keys.at(i)), QString(), -1);
    tree->setBusy(true);
    emit DeviceManager::instance()->updated();
    // Longer than the 300 ms delay, so the sort has come due while the tree is still busy.
    QTest::qWait(400);
    QCOMPARE(shownKeys(*tree), reversed);
    QElapsedTimer clock;
    qint64 sortStarted = -1;
    QObject context;
    // The sort itself makes the tree busy, so the first beBusy(true) after the release marks its
    // start. A start under 250 ms shows that the release did not begin another full delay of 300
    // ms. The context is declared after the clock and the stored time, so the connection ends
    // before they go.
    connect(tree, &TreeWidget::beBusy, &context, [&](bool busy) {
        if (busy && sortStarted < 0)
            sortStarted = clock.elapsed();
    });
    clock.start();
    tree->setBusy(false);
    QTRY_COMPARE(shownKeys(*tree), keys);
    QVERIFY2(sortStarted >= 0 && sortStarted < 250, qPrintable(QString::number(sortStarted)));
    // The stored method (1, by serial) is the one used.
    QCOMPARE(tree->sortMethod(), 1);
}

void TestDeviceTreeWidget::noDeferredSortForShortLists()
{
    OstrelConfigureManager::instance()->viewMode = 2;
    DeviceTreeWidget *tree = quietTree();
    QStringList keys;
    // One row short of 200. The longer lists of 205 and 210 rows in the neighbouring tests do get
    // the deferred sort.
    for (int i = 0; i < 199; ++i)
        keys << QStringLiteral("F%1").arg(i, 3, 10, QLatin1Char('0'));
    QStringList reversed = keys;
    std::reverse(reversed.begin(), reversed.end());
    for (const QString &k : qAsConst(reversed))
        tree->addDevice(record(k, "P"));
    emit DeviceManager::instance()->updated();
    // Well past the 300 ms delay, so a sort that had been scheduled would have shown by now.
    QTest::qWait(500);
    QCOMPARE(shownKeys(*tree), reversed);
}

void TestDeviceTreeWidget::sortAfterFirstPass_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<bool>("atOnce");
    QTest::newRow("short list, by name") << 20 << false << true;
    QTest::newRow("long list, by name") << 210 << false << false;
    QTest::newRow("long list, by serial") << 210 << true << false;
}

// The end of the poller's first pass sorts the rows by the method its flag
// gives: a short list at once, a long list of compact rows from the next
// turn on, as the deferred sort does.
void TestDeviceTreeWidget::sortAfterFirstPass()
{
    QFETCH(int, rows);
    QFETCH(bool, flag);
    QFETCH(bool, atOnce);
    OstrelConfigureManager::instance()->viewMode = 2;
    DeviceTreeWidget *tree = quietTree();
    QStringList keys;
    for (int i = 0; i < rows; ++i)
        keys << QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0'));
    // Names in the reverse order of the serials.
    for (int i = 0; i < rows; ++i) {
        // 11 shares no factor with 20 or 210, so the remainders visit each index once, in a
        // scattered order: for 210 rows 0, 11, 22 up to 209, then 10, 21 and so on. Row 0 is named
        // N210 and row 209 is named N001, which makes name order the reverse of serial order.
        const int at = (i * 11) % rows;
        tree->addDevice(record(keys.at(at), QStringLiteral("N%1").arg(rows - at, 3, 10, QLatin1Char('0'))));
    }
    const QStringList before = shownKeys(*tree);
    QStringList expected = keys;
    if (!flag)
        std::reverse(expected.begin(), expected.end());
    emit DeviceManager::instance()->firstSort(flag);
    // No event loop runs between the signal and this check. A short list must therefore be sorted
    // inside the signal's slot, while a long one must still show its old order.
    QCOMPARE(shownKeys(*tree), atOnce ? expected : before);
    QTRY_COMPARE(shownKeys(*tree), expected);
    QCOMPARE(tree->sortMethod(), flag ? 1 : 0);
}

void TestDeviceTreeWidget::rowsEpochFollowsChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("moves");
    QTest::newRow("record replaced") << "info" << true;
    QTest::newRow("record edited in place") << "edit" << true;
    QTest::newRow("row added") << "add" << true;
    QTest::newRow("row removed") << "remove" << true;
    QTest::newRow("row regrouped") << "regroup" << true;
    QTest::newRow("re-sorted") << "sort" << true;
    QTest::newRow("rows read") << "read" << false;
    // The same changes in another tree, of the same rows.
    QTest::newRow("another tree's record replaced") << "other info" << false;
    QTest::newRow("another tree's record edited in place") << "other edit" << false;
    QTest::newRow("row added to another tree") << "other add" << false;
    QTest::newRow("row removed from another tree") << "other remove" << false;
    QTest::newRow("row regrouped in another tree") << "other regroup" << false;
    QTest::newRow("another tree re-sorted") << "other sort" << false;
}

// A deferred re-sort works out its order a turn before its re-add, and uses
// it only while the tree's rows epoch stays: every change of its rows that
// can change the order moves it on; reading the rows, or a change in
// another tree, does not.
void TestDeviceTreeWidget::rowsEpochFollowsChanges()
{
    QFETCH(QString, change);
    QFETCH(bool, moves);
    OstrelConfigureManager::instance()->viewMode = 2;
    OpenDeviceTree *tree = makeTree();
    // The tree whose rows change.
    DeviceTreeWidget *target = tree;
    std::unique_ptr<DeviceTreeWidget> other;
    if (change.startsWith("other ")) {
        // Cuts off the six characters of "other ", so both halves of the table run through the
        // same branches below.
        change.remove(0, 6);
        other.reset(new DeviceTreeWidget);
        target = other.get();
    }
    // The trees get rows with the same keys, so an epoch that moved by key instead of by tree
    // would show up. The value compared is that of the first tree, whichever tree is changed.
    QList<DeviceTreeWidget *> trees{tree};
    if (other)
        trees << other.get();
    for (DeviceTreeWidget *t : qAsConst(trees))
        for (const char *k : {"C", "A", "B"})
            QVERIFY(t->addDevice(record(k, QStringLiteral("P") + k, "G1"), -1, QStringLiteral("internet_lite")));
    auto *row = qobject_cast<DeviceTreeItem *>(target->findItem("A"));
    QVERIFY(row);
    const quint64 before = tree->rowsEpoch();
    if (change == "info") {
        row->setDeviceInfo(record("A", "renamed", "G1"));
    } else if (change == "edit") {
        // The record is changed through the pointer the row hands out, without a call to a setter
        // of the row. A cached order would be stale all the same, so the epoch has to move here
        // too.
        row->getDeviceInfo()->setDeviceName(QStringLiteral("renamed"));
    } else if (change == "add") {
        QVERIFY(target->addDevice(record("D", "PD", "G1"), -1, QStringLiteral("internet_lite")));
    } else if (change == "remove") {
        QVERIFY(target->removeDevice(record("B", "PB", "G1")));
    } else if (change == "regroup") {
        target->regroupDevice(record("A", "PA", "G2"));
    } else if (change == "sort") {
        target->setSortMethod(1);
    } else {
        // Uses deviceInfo() and not getDeviceInfo(), because the latter hands out an editable
        // record, which belongs to the "edit" case.
        for (DeviceTreeItem *r : target->getDeviceItems()) {
            QVERIFY(!r->key().isEmpty());
            QCOMPARE(r->sortKeys().size(), 2);
            QVERIFY(!r->isTop());
            QVERIFY(r->contains(QStringLiteral("P")));
            QCOMPARE(r->groupName(), QString("G1"));
            QCOMPARE(r->deviceInfo().deviceSn(), r->key());
        }
        QVERIFY(target->findItem("B"));
    }
    // Asks whether the epoch moved, not by how much, as one change may advance it several times.
    QCOMPARE(tree->rowsEpoch() != before, moves);
}

void TestDeviceTreeWidget::changeBetweenTurnsOfDeferredSort_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("grouped");
    QTest::newRow("nothing") << "none" << false;
    QTest::newRow("nothing, in groups") << "none" << true;
    QTest::newRow("device renamed") << "rename" << false;
    QTest::newRow("device removed") << "remove" << false;
    QTest::newRow("device added") << "add" << false;
    QTest::newRow("device added, in groups") << "add" << true;
    QTest::newRow("device regrouped") << "regroup" << true;
    QTest::newRow("group renamed") << "renameGroup" << true;
    QTest::newRow("group renamed, no group mode") << "renameGroup" << false;
    QTest::newRow("group mode turned on") << "groupMode" << false;
    QTest::newRow("empty group added") << "emptyGroup" << false;
    QTest::newRow("empty group added, in groups") << "emptyGroup" << true;
    QTest::newRow("sorted by serial meanwhile") << "sort" << false;
    QTest::newRow("sorted by serial meanwhile, in groups") << "sort" << true;
}

// The deferred re-sort of a long list spreads its work over turns; whatever
// changes between them, the rows end as a re-sort of the tree as it then
// stands puts them: every device once, in its group, in order.
void TestDeviceTreeWidget::changeBetweenTurnsOfDeferredSort()
{
    QFETCH(QString, change);
    QFETCH(bool, grouped);
    // The "groupMode" case turns grouping on in the middle of a round, so the starting value is
    // kept and restored at the top of each one.
    const bool groupedFirst = grouped;
    OstrelConfigureManager::instance()->viewMode = 2;
    constexpr int kRows = 210;
    bool changedBefore = false;
    bool changedAfter = false;
    DeviceTreeWidget *tree = quietTree();
    // One tree goes through four rounds, with the change made after 0, 1, 2 or 3 turns of the
    // event loop. Rounds 0 and 1 hit the time before the re-add, rounds 2 and 3 the time after it.
    for (int turnsBefore = 0; turnsBefore < 4; ++turnsBefore) {
        tree->clear(true);
        // Gets rid of the last round's rows before new ones with the same keys are added; the
        // processEvents() calls below would not delete them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        grouped = groupedFirst;
        tree->enableGroup(grouped);
        QStringList expectedKeys;
        // Names in the reverse order of the serials, two groups.
        for (int i = 0; i < kRows; ++i) {
            // The step of 11 again visits each of the 210 indexes once. Index 1 gives S001, named
            // N209, in G1; odd indexes go to G1 and even ones to G2.
            const int at = (i * 11) % kRows;
            const QString key = QStringLiteral("S%1").arg(at, 3, 10, QLatin1Char('0'));
            expectedKeys << key;
            QVERIFY(tree->addDevice(record(key, QStringLiteral("N%1").arg(kRows - at, 3, 10, QLatin1Char('0')),
                                           at % 2 ? "G1" : "G2"),
                                    -1, QStringLiteral("internet_lite")));
        }
        // A QPointer turns null when its row is deleted. A raw pointer could compare equal to a
        // new row that happened to get the same address, and the re-add would go unnoticed.
        const QPointer<TreeItem> firstRow = tree->findItem("S000");
        emit DeviceManager::instance()->firstSort(false);
        for (int turn = 0; turn < turnsBefore; ++turn)
            QCoreApplication::processEvents();
        // The re-add puts copies in the rows' places. Its checks come in the
        // first turn, with the order, and the re-add in the second.
        const bool readdDone = tree->findItem("S000") != firstRow;
        // Pins the schedule the rounds rely on. If the re-add moved to another turn, the rounds
        // would no longer cover both sides of it, and the test says so here.
        QCOMPARE(readdDone, turnsBefore >= 2);
        (readdDone ? changedAfter : changedBefore) = true;
        // S001 is in G1, named N209.
        QString changed;
        QString groupOfChanged = "G1";
        if (change == "rename") {
            // "A000" sorts before all the "N" names, so the renamed row has to move from near one
            // end of its group to the other. The false keeps updateDevice() from adding a row if
            // none is found.
            QVERIFY(tree->updateDevice(record("S001", "A000", "G1"), false));
            changed = "S001";
        } else if (change == "remove") {
            QVERIFY(tree->removeDevice(record("S001", "N209", "G1")));
            expectedKeys.removeOne("S001");
        } else if (change == "add") {
            QVERIFY(tree->addDevice(record("S999", "A000", "G1"), -1, QStringLiteral("internet_lite")));
            expectedKeys << "S999";
            changed = "S999";
        } else if (change == "regroup") {
            tree->regroupDevice(record("S001", "N209", "G2"));
            changed = "S001";
            groupOfChanged = "G2";
        } else if (change == "renameGroup") {
            // Affects all the odd rows, not just one. That is why "changed" stays empty here and
            // the order of the whole list is compared later.
            QVERIFY(tree->renameGroup("G1", "G3"));
            groupOfChanged = "G3";
        } else if (change == "groupMode") {
            tree->enableGroup(true);
            grouped = true;
        } else if (change == "sort") {
            tree->setSortMethod(1);
        } else if (change == "emptyGroup") {
            QVERIFY(tree->addGroup("G9"));
        }
        // A re-add by the user (group mode, a sort) starts the pending
        // deferred one again 50 ms after it.
        QTest::qWait(change == "groupMode" || change == "sort" ? 120 : 20);
        // Further turns for the steps of a re-sort that were still waiting when the timed wait
        // ended.
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        const QString at = QStringLiteral(" (change after %1 turns)").arg(turnsBefore);
        const QStringList shown = shownKeys(*tree);
        // Comparing sorted copies separates two questions: this one finds lost and doubled rows
        // whatever their place, and the order is checked on its own below.
        QStringList sortedShown = shown;
        sortedShown.sort();
        expectedKeys.sort();
        QVERIFY2(sortedShown == expectedKeys, qPrintable("rows" + at));
        for (DeviceTreeItem *row : tree->getDeviceItems()) {
            // Drops the leading "S", so "S007" gives 7, and odd numbers belong to G1, or to G3
            // after the group's renaming. S001 and S999 are set apart since they are the rows a
            // change may have put elsewhere.
            const int n = row->key().midRef(1).toInt();
            QString group = n % 2 ? (change == "renameGroup" ? "G3" : "G1") : QStringLiteral("G2");
            if (row->key() == "S001" || row->key() == "S999")
                group = groupOfChanged;
            // The group in the row's own record and the group row it sits under can differ, so
            // each is checked. The second has a meaning in group mode alone.
            QVERIFY2(row->groupName() == group, qPrintable(row->key() + " of " + row->groupName() + at));
            if (grouped)
                QVERIFY2(tree->groupNameOf(row) == group, qPrintable(row->key() + " in " + tree->groupNameOf(row) + at));
        }
        // A re-sort of the tree as it now stands changes nothing, but for
        // a row changed after the deferred re-sort: that one it may move.
        tree->setSortMethod(tree->sortMethod());
        QStringList resorted = shownKeys(*tree);
        QStringList before = shown;
        // A row changed after the re-add keeps its place until the next sort, so it is taken out
        // of both lists and the rest must still match. With "changed" empty nothing is taken out.
        // A change made before the re-add gets no such allowance, since the final order must
        // already include it.
        if (readdDone) {
            resorted.removeOne(changed);
            before.removeOne(changed);
        }
        QVERIFY2(resorted == before, qPrintable("order" + at));
        // Groups, which a re-add does not move, keep their order ahead of
        // the re-added rows: the group added last is last.
        if (change == "emptyGroup") {
            const int added = indexOfTopLevelItem(*tree, "G9");
            QVERIFY2(added > indexOfTopLevelItem(*tree, "G1") && added > indexOfTopLevelItem(*tree, "G2"),
                     qPrintable("groups" + at));
        }
        QCOMPARE(tree->itemCount(), expectedKeys.size());
    }
    // Changes both before and after the re-add.
    QVERIFY(changedBefore);
    // Together with the check before it, this makes sure the rounds really fell on both sides of
    // the re-add; otherwise the test could pass without having tried one of them.
    QVERIFY(changedAfter);
}

void TestDeviceTreeWidget::switchThreshold()
{
    TestSupport::LogCapture log;
    DeviceTreeWidget *tree = makeTree();
    for (int i = 0; i < 200; ++i)
        QVERIFY(tree->addDevice(record(QStringLiteral("T%1").arg(i), "P")));
    // Gives a switch that had been queued time to run, so the next check does not pass too early.
    QTest::qWait(50);
    QVERIFY(!log.contains("auto switch shownViewMode"));
    QCOMPARE(OstrelConfigureManager::instance()->viewMode, 1);
    // The 201st row starts the switch, and is itself still a full row.
    DeviceTreeItem *last = tree->addDevice(record("T200", "P"));
    QVERIFY(last);
    QCOMPARE(last->itemType(), QString("internet2"));
    QVERIFY(log.contains("DeviceTreeWidget: device count >= 200, auto switch shownViewMode to 2 and reload."));
    // The switch empties the tree for the reload. The account has no devices in this test, so no
    // rows come back and the count stays at 0.
    QTRY_COMPARE(tree->itemCount(), 0);
    QCOMPARE(OstrelConfigureManager::instance()->viewMode, 2);
    // Once per tree.
    for (int i = 0; i < 201; ++i)
        tree->addDevice(record(QStringLiteral("U%1").arg(i), "P"));
    QTest::qWait(50);
    // The tree went past 200 rows twice, but the one capture over both runs holds a single
    // message.
    QCOMPARE(log.lines().filter("auto switch shownViewMode").size(), 1);
}

void TestDeviceTreeWidget::switchReloadsAsCompactRows()
{
    m_account->groups = {{1, "Hall"}};
    // 201 devices make ten pages of 20 and one of a single device, and that last row takes the
    // tree past the limit.
    m_account->fill(201, 1);
    // The stored mode belongs to a user name, so the name has to be set before the mode is
    // written. Mode 1 is stored explicitly to make sure the 2 read back later was put there by the
    // switch.
    OstrelConfigureManager::instance()->setUserName("alice");
    OstrelConfigureManager::instance()->setShownViewMode(1);
    DeviceTreeWidget *tree = makeTree();
    // Eleven pages in full rows, the switch, then the reload in compact rows.
    QTRY_VERIFY_WITH_TIMEOUT(OstrelConfigureManager::instance()->viewMode == 2, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(tree->itemCount(), 201, 20000);
    for (DeviceTreeItem *row : tree->getDeviceItems())
        QCOMPARE(row->itemType(), QString("internet_lite"));
    // SN00200 is the last device of the last page, so finding it in its group shows that the
    // reload went through the whole list.
    QCOMPARE(tree->findItem("SN00200")->groupName(), QString("Hall"));
    // Stored for the user: the next sign-in starts in compact rows.
    QCOMPARE(OstrelConfigureManager::instance()->shownViewMode(1), 2);
    OstrelConfigureManager::instance()->setUserName("bob");
    QCOMPARE(OstrelConfigureManager::instance()->shownViewMode(1), 1);
    // The configuration object is shared with the tests that follow, which expect no user to be
    // signed in.
    OstrelConfigureManager::instance()->setUserName(QString());
}

void TestDeviceTreeWidget::compactModeKinds_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("made");
    // In mode 2 the three spellings of the internet kind all end as "internet_lite", while "lan"
    // is left as it is. The first line shows that mode 1 changes nothing.
    QTest::newRow("full: internet2") << 1 << "internet2" << "internet2";
    QTest::newRow("compact: internet2") << 2 << "internet2" << "internet_lite";
    QTest::newRow("compact: form name") << 2 << "InternetDeviceItemWidget2" << "internet_lite";
    QTest::newRow("compact: internet") << 2 << "Internet" << "internet_lite";
    QTest::newRow("compact: lan stays") << 2 << "lan" << "lan";
}

void TestDeviceTreeWidget::compactModeKinds()
{
    QFETCH(int, mode);
    QFETCH(QString, type);
    QFETCH(QString, made);
    OstrelConfigureManager::instance()->viewMode = mode;
    DeviceTreeWidget *tree = makeTree();
    DeviceTreeItem *row = tree->addDevice(record("K1", "k"), -1, type);
    QVERIFY(row);
    QCOMPARE(row->itemType(), made);

    TestSupport::LogCapture log;
    // Connected after the first row is in, so the count starts at zero. An unknown kind must give
    // a null row and a warning, and no deviceAdded signal for a row that does not exist.
    QSignalSpy added(tree, &DeviceTreeWidget::deviceAdded);
    QVERIFY(!tree->addDevice(record("K2", "k"), -1, "nosuchkind"));
    QVERIFY(log.contains("DeviceTreeWidget::addDevice: Failed to create deviceItem"));
    QCOMPARE(added.count(), 0);
}

void TestDeviceTreeWidget::removeAndRegroup()
{
    DeviceTreeWidget *tree = makeTree();
    tree->enableGroup(true);
    tree->addDevice(record("R1", "one", "G1"));
    QSignalSpy removed(tree, &DeviceTreeWidget::deviceRemoved);
    // An unknown device makes the call return false, yet deviceRemoved is still emitted. The count
    // is therefore 1 here, and 2 after the real removal below.
    QVERIFY(!tree->removeDevice(record("NONE", "x")));
    QCOMPARE(removed.count(), 1);

    TestSupport::LogCapture log;
    tree->regroupDevice(record("R1", "one", "G1"));
    QVERIFY(log.contains("DeviceTreeWidget: the item groupName is same as the regroup name"));
    tree->regroupDevice(record("R1", "one", "G2"));
    QCOMPARE(keysInGroup(*tree, "G2"), QStringList{"R1"});

    // A modified record without a row adds one; with add-when-missing off, a warning.
    QVERIFY(tree->updateDevice(record("R2", "two")));
    QVERIFY(tree->findItem("R2"));
    QVERIFY(!tree->updateDevice(record("R3", "three"), false));
    QVERIFY(log.contains("DeviceTreeWidget::updateDevice: The device three is not exist in the treeWidget"));

    QPointer<TreeItem> row = tree->findItem("R1");
    // The record names no group although the row sits in G2, so the row is found by its serial
    // alone.
    QVERIFY(tree->removeDevice(record("R1", "one")));
    QCOMPARE(removed.count(), 2);
    QVERIFY(!tree->findItem("R1"));
}

void TestDeviceTreeWidget::checkedDevices_data()
{
    QTest::addColumn<bool>("offline");
    QTest::addColumn<bool>("unbound");
    QTest::addColumn<QStringList>("expected");
    // The rows behind this: C1 and C3 have binding 1, which counts as bound, while C2 with 2 and
    // C4 with 4 do not. Status 0 (C3, C4) is offline; 1 and 3 (C1, C2) are online.
    QTest::newRow("batch: offline, bound only") << true << false << QStringList{"C1", "C3"};
    QTest::newRow("online, any binding") << false << true << QStringList{"C1", "C2"};
    QTest::newRow("all") << true << true << QStringList{"C1", "C2", "C3", "C4"};
}

void TestDeviceTreeWidget::checkedDevices()
{
    QFETCH(bool, offline);
    QFETCH(bool, unbound);
    QFETCH(QStringList, expected);
    DeviceTreeWidget *tree = makeTree();
    tree->addDevice(record("C1", "a", QString(), 1, false, 0, 1));
    tree->addDevice(record("C2", "b", QString(), 3, false, 0, 2));
    tree->addDevice(record("C3", "c", QString(), 0, false, 0, 1));
    tree->addDevice(record("C4", "d", QString(), 0, false, 0, 4));
    // C5 stays unchecked, so it must be missing even from the result that asks for all kinds.
    tree->addDevice(record("C5", "e"));
    tree->enableCheckMode(true);
    for (const QString &k : {"C1", "C2", "C3", "C4"})
        tree->findItem(k)->setChecked(true);
    QStringList keys;
    for (DeviceTreeItem *row : tree->getCheckedDevice(offline, unbound))
        keys << row->key();
    keys.sort();
    QCOMPARE(keys, expected);
}

void TestDeviceTreeWidget::menuActions_data()
{
    QTest::addColumn<Act>("act");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("path"); // empty: nothing is sent
    QTest::addColumn<QVariantMap>("fields");

    // Builds an action that makes a row current and then calls the slot through its member
    // pointer, since these slots work on the current item and take no arguments.
    const auto on = [](const QString &key, void (DeviceTreeWidget::*slot)()) {
        return Act([key, slot](DeviceTreeWidget &t) {
            makeCurrent(t, key);
            (t.*slot)();
        });
    };
    const auto onGroup = [](const QString &name, void (DeviceTreeWidget::*slot)()) {
        return Act([name, slot](DeviceTreeWidget &t) {
            makeGroupCurrent(t, name);
            (t.*slot)();
        });
    };
    QTest::newRow("delete current") << on("M1", &DeviceTreeWidget::actDeleteCurrentItem) << none()
                                    << "inter/deviceUnbind" << QVariantMap{{"sn", "M1"}};
    QTest::newRow("rename") << on("M1", &DeviceTreeWidget::actRenameItem) << input("New name") << "inter/updateDevice"
                            << QVariantMap{{"sn", "M1"}, {"name", "New name"}};
    // M1 is already called "first" (see menuActions()), so accepting the dialog with that name
    // must send nothing.
    QTest::newRow("rename to the same name") << on("M1", &DeviceTreeWidget::actRenameItem) << input("first")
                                             << QString() << QVariantMap();
    QTest::newRow("rename cancelled") << on("M1", &DeviceTreeWidget::actRenameItem) << input(QString()) << QString()
                                      << QVariantMap();
    QTest::newRow("regroup to a known group") << on("M1", &DeviceTreeWidget::actReGroupItem) << input("Line B")
                                              << "inter/groupDevice"
                                              << QVariantMap{{"snList", "M1"}, {"groupId", "2"}};
    // Two windows come one after the other: the input dialog, then a message box about the unknown
    // group. Both answers are registered up front, in that order.
    QTest::newRow("regroup to a group not in the tree")
        << on("M1", &DeviceTreeWidget::actReGroupItem)
        << Answer([](TestSupport::ModalAnswerer &a) {
               input("Nowhere")(a);
               a.acceptBox();
           })
        << QString() << QVariantMap();
    // menuActions() adds "Local only" to the tree but not to the account. The group therefore has
    // a row but no id in the cloud's list, and no message box is expected.
    QTest::newRow("regroup to a row the cloud no longer knows")
        << on("M1", &DeviceTreeWidget::actReGroupItem) << input("Local only") << QString() << QVariantMap();
    QTest::newRow("add group") << Act([](DeviceTreeWidget &t) { t.actAddNewGroup(); }) << input("Line C")
                               << "inter/addGroup" << QVariantMap{{"name", "Line C"}};
    QTest::newRow("add a group that exists")
        << Act([](DeviceTreeWidget &t) { t.actAddNewGroup(); })
        << Answer([](TestSupport::ModalAnswerer &a) {
               input("Line B")(a);
               a.acceptBox();
           })
        << QString() << QVariantMap();
    QTest::newRow("delete group") << onGroup("Line B", &DeviceTreeWidget::actDeleteCurrentGroup) << none()
                                  << "inter/deleteGroup" << QVariantMap{{"groupId", "2"}};
    QTest::newRow("rename group") << onGroup("Line A", &DeviceTreeWidget::actRenameCurrentGroup) << input("Line Z")
                                  << "inter/updateGroup" << QVariantMap{{"groupId", "1"}, {"name", "Line Z"}};
    QTest::newRow("rename group to a taken name")
        << onGroup("Line A", &DeviceTreeWidget::actRenameCurrentGroup)
        << Answer([](TestSupport::ModalAnswerer &a) {
               input("Line B")(a);
               a.acceptBox();
           })
        << QString() << QVariantMap();
    QTest::newRow("rename group cancelled") << onGroup("Line A", &DeviceTreeWidget::actRenameCurrentGroup)
                                            << input(QString()) << QString() << QVariantMap();
    // M2 is checked without being made current, which shows that this action goes by the check
    // marks.
    QTest::newRow("delete checked") << Act([](DeviceTreeWidget &t) {
        t.enableCheckMode(true);
        t.findItem("M2")->setChecked(true);
        t.actDeleteChecked();
    }) << none() << "inter/deviceUnbind"
                                    << QVariantMap{{"sn", "M2"}};
    // The three actions run in one go, and none() has no answer ready, so none of them may open a
    // dialog.
    QTest::newRow("no current row") << Act([](DeviceTreeWidget &t) {
        t.setCurrentItem(nullptr);
        t.actDeleteCurrentItem();
        t.actRenameItem();
        t.actReGroupItem();
    }) << none() << QString() << QVariantMap();
}

void TestDeviceTreeWidget::menuActions()
{
    QFETCH(Act, act);
    QFETCH(Answer, answer);
    QFETCH(QString, path);
    QFETCH(QVariantMap, fields);

    m_account->groups = {{1, "Line A"}, {2, "Line B"}};
    DeviceTreeWidget *tree = makeTree();
    tree->enableGroup(true);
    QTRY_VERIFY(tree->groupNames().contains("Line B"));
    tree->addDevice(record("M1", "first", "Line A"));
    tree->addDevice(record("M2", "second", "Line A"));
    tree->addGroup("Local only");
    // Requests made by the tree's start are allowed to arrive and are then dropped, so that the
    // counts below hold nothing but what the action sent.
    QTest::qWait(100);
    m_server.clearRequests();

    TestSupport::ModalAnswerer answers;
    // The answers must be registered before the action runs, because a modal dialog keeps the
    // action from returning until it is answered.
    answer(answers);
    act(*tree);
    QVERIFY(answers.wait());
    if (path.isEmpty()) {
        // That nothing is sent can be shown just by waiting for a while and then finding no
        // action.
        QTest::qWait(300);
        QCOMPARE(m_account->actions().size(), 0);
        return;
    }
    QTRY_COMPARE(m_account->requestsTo(path).size(), 1);
    QCOMPARE(sentFields(m_account->requestsTo(path).first()), fields);
    // Waits a little longer after the expected request, so that a second, unwanted one would be
    // counted.
    QTest::qWait(100);
    QCOMPARE(m_account->actions().size(), 1);
}

void TestDeviceTreeWidget::addDialogSendsBind()
{
    DeviceTreeWidget *tree = makeTree();
    tree->actAddNewItem();
    AddDeviceDialog *dialog = nullptr;
    // The dialog does not have to exist when actAddNewItem() returns, so the search is repeated
    // until it turns up. The extra parentheses mark the assignment inside the condition as meant.
    QTRY_VERIFY((dialog = tree->findChild<AddDeviceDialog *>()));
    QPointer<AddDeviceDialog> guard(dialog);

    // Empty fields: a warning and the dialog stays.
    {
        TestSupport::ModalAnswerer answers;
        TestSupport::BoxPtr warning = answers.acceptBox();
        emit dialog->confirmed();
        QVERIFY(answers.wait());
        QCOMPARE(warning->text, QString("序列号或识别码为空，请重试"));
    }
    QVERIFY(guard);
    // A failed bind keeps the dialog open with the input; a second try succeeds and closes it.
    m_server.setReply("inter/deviceBind", CloudReply::fail2("设备不存在"));
    // These values stay in the dialog across the failed bind; the second confirm below sends them
    // without setting them again.
    dialog->setSerialNumber("NEW1");
    dialog->setPIN("1234");
    dialog->setDeviceName("Press");
    {
        TestSupport::BoxCollector boxes;
        emit dialog->confirmed();
        QTRY_COMPARE(m_account->requestsTo("inter/deviceBind").size(), 1);
        // The request has been received at this point, but its failure reply may still be on the
        // way. The wait lets the dialog handle it before the test checks that it is still open.
        QTest::qWait(200);
    }
    QVERIFY(guard);
    QCOMPARE(sentFields(m_account->requestsTo("inter/deviceBind").first()),
             (QVariantMap{{"sn", "NEW1"}, {"key", "1234"}, {"name", "Press"}}));
    m_server.setReply("inter/deviceBind", CloudReply::ok2());
    emit dialog->confirmed();
    // A second confirm while the request runs sends nothing more.
    emit guard->confirmed();
    QTRY_VERIFY(!guard);
    // One request for the failed try and one for the successful one; the repeated confirm added
    // none.
    QCOMPARE(m_account->requestsTo("inter/deviceBind").size(), 2);
}

void TestDeviceTreeWidget::addDialogClosedBeforeReply()
{
    DeviceTreeWidget *tree = makeTree();
    tree->actAddNewItem();
    QPointer<AddDeviceDialog> dialog;
    QTRY_VERIFY((dialog = tree->findChild<AddDeviceDialog *>()));
    CloudReply slow = CloudReply::ok2();
    // The delay leaves time to close the dialog while the request is still running.
    slow.delayMs = 300;
    m_server.setReply("inter/deviceBind", slow);
    dialog->setSerialNumber("NEW2");
    dialog->setPIN("1");
    emit dialog->confirmed();
    dialog->close();
    QTRY_VERIFY(!dialog);
    // The reply finds no dialog and ends the add; the next add is sent.
    QTRY_COMPARE(m_account->requestsTo("inter/deviceBind").size(), 1);
    // Longer than the 300 ms delay, so the reply has come in with the dialog already deleted
    // before the next add begins.
    QTest::qWait(500);
    // The server is shared by all the tests and init() does not reset this reply, so the slow one
    // is replaced here.
    m_server.setReply("inter/deviceBind", CloudReply::ok2());
    tree->actAddNewItem();
    QTRY_VERIFY((dialog = tree->findChild<AddDeviceDialog *>()));
    dialog->setSerialNumber("NEW3");
    dialog->setPIN("2");
    emit dialog->confirmed();
    QTRY_COMPARE(m_account->requestsTo("inter/deviceBind").size(), 2);
    QTRY_VERIFY(!dialog);
}

void TestDeviceTreeWidget::drop_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("path"); // empty: nothing is sent
    QTest::addColumn<QVariantMap>("fields");
    QTest::addColumn<QString>("endGroup");

    // An empty path stands for two outcomes. Where the end group equals the target the row is
    // moved locally; where they differ, as in the last line, the drop is refused and the row
    // stays.
    QTest::newRow("own group reorders at once") << "Line A" << QString() << QVariantMap() << "Line A";
    // Taking a device out of its group uses a different request from moving it into one:
    // updateDevice with group id 0 in place of groupDevice.
    QTest::newRow("ungrouped: group 0") << QString() << "inter/updateDevice"
                                        << QVariantMap{{"sn", "D1"}, {"groupId", "0"}} << QString();
    QTest::newRow("known group") << "Line B" << "inter/groupDevice"
                                 << QVariantMap{{"snList", "D1"}, {"groupId", "2"}} << "Line B";
    QTest::newRow("group the cloud does not know") << "Local only" << QString() << QVariantMap() << "Line A";
}

void TestDeviceTreeWidget::drop()
{
    QFETCH(QString, group);
    QFETCH(QString, path);
    QFETCH(QVariantMap, fields);
    QFETCH(QString, endGroup);

    m_account->groups = {{1, "Line A"}, {2, "Line B"}};
    DeviceTreeWidget *tree = makeTree();
    tree->enableGroup(true);
    QTRY_VERIFY(tree->groupNames().contains("Line B"));
    // Each of the three groups that D1 can end in already has another row, so finding D1 at the
    // head shows that index 0 was honoured and not just that the row arrived. In "Line A", D0
    // stands ahead of it at first.
    tree->addDevice(record("D0", "zero", "Line A"));
    tree->addDevice(record("D1", "one", "Line A"));
    tree->addDevice(record("D2", "two", "Line B"));
    tree->addDevice(record("D3", "three"));
    tree->addGroup("Local only");
    QTest::qWait(100);
    m_server.clearRequests();

    TestSupport::LogCapture log;
    tree->moveDevice("D1", group, 0);
    if (path.isEmpty()) {
        QTest::qWait(300);
        QCOMPARE(m_account->actions().size(), 0);
        if (group != endGroup)
            QVERIFY(log.contains("is not known to the cloud, nothing sent"));
    } else {
        QTRY_COMPARE(m_account->requestsTo(path).size(), 1);
        QCOMPARE(sentFields(m_account->requestsTo(path).first()), fields);
    }
    // The row moves to the head of its new group once the cloud agreed.
    if (path.isEmpty() && group != endGroup)
        QVERIFY(keysInGroup(*tree, endGroup).contains("D1"));
    else
        QTRY_COMPARE(keysInGroup(*tree, endGroup).value(0), QString("D1"));
    QCOMPARE(tree->findItem("D1")->groupName(), endGroup);
}

void TestDeviceTreeWidget::dropTargetOnTheUngroupedRow()
{
    DeviceTreeWidget *tree = makeTree();
    tree->enableGroup(true);
    // Item rectangles need a laid-out view, and rows below a collapsed group have none. So the
    // tree is shown, its groups are expanded, and the window is awaited before any point is worked
    // out.
    tree->show();
    tree->addDevice(record("P1", "one", "Line A"));
    tree->addDevice(record("P2", "two"));
    tree->addDevice(record("P3", "three"));
    tree->expandAll();
    QVERIFY(QTest::qWaitForWindowExposed(tree));
    TreeItem *dragged = tree->findItem("P1");
    // Start values that no drop target gives, so a call that left the outputs untouched would fail
    // the first check.
    QString group = "unset";
    int index = -2;

    // The "未分组" row itself: that group, appended.
    TreeGroupItem *ungrouped = tree->group(QString());
    QVERIFY(ungrouped);
    const QRect head = tree->visualItemRect(ungrouped->treeWidgetItem());
    tree->dropTarget(dragged, head.center(), &group, &index);
    QCOMPARE(group, QString());
    QCOMPARE(index, -1);

    // The lower half of a row of it: that group, after the row.
    TreeItem *p2 = tree->findItem("P2");
    const QRect rect = tree->visualItemRect(p2->treeWidgetItem());
    tree->dropTarget(dragged, QPoint(rect.center().x(), rect.bottom() - 1), &group, &index);
    QCOMPARE(group, QString());
    QCOMPARE(index, p2->treeWidgetItem()->parent()->indexOfChild(p2->treeWidgetItem()) + 1);
    // One pixel below the row's top edge is in its upper half, so the index is the row's own and
    // not the one after it.
    tree->dropTarget(dragged, QPoint(rect.center().x(), rect.top() + 1), &group, &index);
    QCOMPARE(index, p2->treeWidgetItem()->parent()->indexOfChild(p2->treeWidgetItem()));

    // Nowhere: the row's own group.
    tree->dropTarget(dragged, QPoint(5, tree->viewport()->height() - 2), &group, &index);
    QCOMPARE(group, QString("Line A"));
    QCOMPARE(index, -1);
}

void TestDeviceTreeWidget::dropReplyFindsTheRowByKey()
{
    m_account->groups = {{1, "Line A"}, {2, "Line B"}};
    DeviceTreeWidget *tree = makeTree();
    tree->enableGroup(true);
    QTRY_VERIFY(tree->groupNames().contains("Line B"));
    tree->addDevice(record("Q1", "one", "Line A"));
    CloudReply slow = CloudReply::ok2();
    slow.delayMs = 400;
    m_server.setReply("inter/groupDevice", slow);
    // Follows the row object itself, not its key, so the test can tell when the sort has replaced
    // it.
    QPointer<TreeItem> before = tree->findItem("Q1");
    tree->moveDevice("Q1", "Line B", -1);
    // A re-sort replaces the row by a copy while the request runs.
    tree->setSortMethod(1);
    // The old row is gone, so the waiting reply cannot work with a pointer taken when the request
    // was sent. To move the row it has to look up "Q1" afresh.
    QTRY_VERIFY(!before);
    QTRY_COMPARE(keysInGroup(*tree, "Line B"), QStringList{"Q1"});
    // Puts the quick reply back, as the drop and menu tests use the same path on the same server.
    m_server.setReply("inter/groupDevice", CloudReply::ok2());
}

void TestDeviceTreeWidget::dropReplyForARemovedRow()
{
    m_account->groups = {{1, "Line A"}, {2, "Line B"}};
    DeviceTreeWidget *tree = makeTree();
    tree->enableGroup(true);
    QTRY_VERIFY(tree->groupNames().contains("Line B"));
    tree->addDevice(record("Q2", "two", "Line A"));
    CloudReply slow = CloudReply::ok2();
    slow.delayMs = 300;
    m_server.setReply("inter/groupDevice", slow);
    tree->moveDevice("Q2", "Line B", -1);
    // Removed while the request is under way. The request still reaches the cloud, and its reply
    // must neither bring the row back nor add a new one.
    tree->removeDevice(record("Q2", "two"));
    QTRY_COMPARE(m_account->requestsTo("inter/groupDevice").size(), 1);
    // Longer than the delay of the reply, so the checks below run after it has been handled.
    QTest::qWait(500);
    QVERIFY(!tree->findItem("Q2"));
    QCOMPARE(tree->itemCount(), 0);
    m_server.setReply("inter/groupDevice", CloudReply::ok2());
}

// Creates the application object and runs the test class. The generated .moc file has to be
// included because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestDeviceTreeWidget)
#include "tst_devicetreewidget.moc"
