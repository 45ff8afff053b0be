// The group service against a real local cloud server: merging list replies
// into the table, the add/rename/delete operations and their signals, the
// waiting group lookup, bad replies and LAN mode.

#include "cloud/clientrequest.h"
#include "core/ostrelconfiguremanager.h"
#include "devices/groupmanager.h"
#include "tests/support/cloudserver.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

namespace {

// Holds the messages of the current test function or data row only, because init() empties it
// before each one. A count taken from it therefore never includes messages of an earlier row.
QStringList g_log;
// Stays null until initTestCase() stores the handler that captureLog displaced, which is why
// captureLog tests it before passing a message on.
QtMessageHandler g_previous = nullptr;

void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_log.append(message);
    // Debug messages are only stored. The other types also go on to the displaced handler, so
    // warnings still show in the test output.
    if (g_previous && type != QtDebugMsg)
        g_previous(type, context, message);
}

// The id is written as a JSON number. Rows that need a text, fractional or oversized id build
// their object by hand instead.
QJsonObject group(int id, const QString &name, bool isTop = false)
{
    return QJsonObject{{"id", id}, {"name", name}, {"isTop", isTop}};
}

QJsonObject listOf(const QJsonArray &groups)
{
    return QJsonObject{{"list", groups}};
}

// Every signal of a manager as text, in emission order.
struct GroupSignals
{
    // The lambdas keep a raw pointer to this object and stay connected as long as the manager
    // lives. The object must not be copied or moved after attach(), and the manager must not emit
    // once it is gone.
    QStringList names;
    void attach(GroupManager *manager)
    {
        QObject::connect(manager, &GroupManager::groupAdded, manager,
                         [this](const QString &n) { names << "added:" + n; });
        QObject::connect(manager, &GroupManager::groupRemoved, manager,
                         [this](const QString &n) { names << "removed:" + n; });
        QObject::connect(manager, &GroupManager::groupRenamed, manager,
                         [this](const QString &a, const QString &b) { names << "renamed:" + a + ">" + b; });
        QObject::connect(manager, &GroupManager::groupChanged, manager, [this] { names << "changed"; });
    }
};

// Reduces the table to id and name in an ordered map, which can be compared with a literal. isTop
// is left out, so merge() checks it separately.
QMap<int, QString> namesOf(const QHash<int, GroupInfo> &groups)
{
    QMap<int, QString> names;
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it)
        names.insert(it.key(), it->name());
    return names;
}

} // namespace

using NameMap = QMap<int, QString>;
// The alias is needed because the comma inside QMap<int, QString> would split the macro's
// argument. The declaration stands outside the unnamed namespace since the macro specializes a Qt
// template at global scope.
Q_DECLARE_METATYPE(NameMap)
using Op = std::function<void(GroupManager &, const FunSuccessAct &, const FunFailedAct &)>;
// Makes the operation itself a data column, so one test body can run every row and pass in its own
// counting callbacks.
Q_DECLARE_METATYPE(Op)

class TestGroupManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void merge_data();
    void merge();
    void receiversReadTheTable();
    void groupIdWaitsForTheList();
    void groupIdSurvivesTheManagersDeletion();
    void operations_data();
    void operations();
    void failedOperationChangesNothing();
    void lanMode_data();
    void lanMode();

private:
    // Runs update() and waits until one of its callbacks ran.
    void refresh(GroupManager &manager);

    QTemporaryDir m_config;
    // One server serves all tests, so a test sets the replies it relies on and does not count on
    // what an earlier one left.
    CloudServer m_server;
};

void TestGroupManager::initTestCase()
{
    // Set ahead of the first use of the configure manager, so that settings Qt places under
    // XDG_CONFIG_HOME land in the temporary directory and not among the user's own.
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    QCoreApplication::setOrganizationName("OstrelTest");
    QCoreApplication::setApplicationName("tst_groupmanager");
    OstrelConfigureManager::instance()->setApiMode(2);
    // A failure here returns before the address is read, and Qt Test then runs none of the test
    // functions.
    QVERIFY(m_server.listen());
    ClientRequest::setHostName(m_server.baseUrl());
    ClientRequest::setToken("tok");
    g_previous = qInstallMessageHandler(captureLog);
}

void TestGroupManager::init()
{
    g_log.clear();
    m_server.clearRequests();
    OstrelConfigureManager::instance()->setOfflineMode(false);
}

// Runs even after a row that returned early at a failed check, so LAN mode switched on by
// lanMode() cannot reach whatever runs next.
void TestGroupManager::cleanup()
{
    OstrelConfigureManager::instance()->setOfflineMode(false);
}

// Both callbacks set the same flag, so a bad reply ends the wait as well as a good one. A timeout
// returns from this helper only: the failure is recorded, but the calling test goes on to its next
// statement.
void TestGroupManager::refresh(GroupManager &manager)
{
    bool done = false;
    manager.update([&done](const QJsonObject &) { done = true; }, [&done](const QJsonObject &) { done = true; });
    QTRY_VERIFY(done);
}

void TestGroupManager::merge_data()
{
    // The reply that is merged over a table already holding 1:A and 2:B. The expected signals and
    // table describe this second step alone.
    QTest::addColumn<QJsonObject>("second");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<NameMap>("table");

    const NameMap first{{1, "A"}, {2, "B"}};
    // The first reply in merge() lists B before A and this one lists A first, so a different order
    // alone must not raise a signal.
    QTest::newRow("equal list: no signal") << listOf({group(1, "A"), group(2, "B")}) << QStringList() << first;
    QTest::newRow("one removed") << listOf({group(1, "A")}) << QStringList{"removed:B", "changed"}
                                 << NameMap{{1, "A"}};
    QTest::newRow("one added") << listOf({group(1, "A"), group(2, "B"), group(3, "C")})
                               << QStringList{"added:C", "changed"} << NameMap{{1, "A"}, {2, "B"}, {3, "C"}};
    // Group 1 also arrives with isTop true. merge() expects the stored flag to stay false, so the
    // new name is taken over but the new flag is not.
    QTest::newRow("renamed in the cloud") << listOf({group(1, "A2", true), group(2, "B")})
                                          << QStringList{"renamed:A>A2", "changed"}
                                          << NameMap{{1, "A2"}, {2, "B"}};
    QTest::newRow("empty list removes all") << listOf({}) << QStringList{"removed:A", "removed:B", "changed"}
                                            << NameMap();
    // Id 7 comes as G10 and then as G9. The table must end with G10 after a single added signal,
    // so the last entry of the reply does not simply win and the second one is not reported as a
    // rename.
    QTest::newRow("repeated id keeps the later name")
        << listOf({group(1, "A"), group(2, "B"), group(7, "G10"), group(7, "G9")})
        << QStringList{"added:G10", "changed"} << NameMap{{1, "A"}, {2, "B"}, {7, "G10"}};
    // Bad replies never wipe the table.
    QTest::newRow("no list") << QJsonObject{{"groups", QJsonArray()}} << QStringList() << first;
    QTest::newRow("list not an array") << QJsonObject{{"list", "A,B"}} << QStringList() << first;
    // A and B are absent here, yet they stay. With one element unreadable, the list cannot prove
    // that a group is gone, so C is added and nothing is removed.
    QTest::newRow("element not an object: partial, nothing removed")
        << listOf({group(3, "C"), QJsonValue(5)}) << QStringList{"added:C", "changed"}
        << NameMap{{1, "A"}, {2, "B"}, {3, "C"}};
    // Ids a 32-bit integer cannot hold are unreadable, not cut down.
    QTest::newRow("id beyond the integer range: partial")
        << listOf({QJsonObject{{"id", 6e11}, {"name", "H"}}, QJsonObject{{"id", 2147483648.0}, {"name", "I"}},
                   QJsonObject{{"id", -2147483649.0}, {"name", "J"}}, QJsonObject{{"id", "600000000000"}, {"name", "K"}},
                   QJsonObject{{"id", 1.5}, {"name", "L"}}, group(1, "A1")})
        << QStringList{"renamed:A>A1", "changed"} << NameMap{{1, "A1"}, {2, "B"}};
    // B is absent just as in the row "one removed", but the unreadable id "x" makes this reply
    // partial. The rename of A to A1 is still applied, and B is kept.
    QTest::newRow("id of a wrong type: partial")
        << listOf({QJsonObject{{"id", "x"}, {"name", "Z"}}, group(1, "A1")})
        << QStringList{"renamed:A>A1", "changed"} << NameMap{{1, "A1"}, {2, "B"}};
}

void TestGroupManager::merge()
{
    QFETCH(QJsonObject, second);
    QFETCH(QStringList, expected);
    QFETCH(NameMap, table);

    GroupManager manager;
    GroupSignals seen;
    seen.attach(&manager);
    m_server.setReply("inter/listGroup", CloudReply::ok2(listOf({group(2, "B"), group(1, "A")})));
    refresh(manager);
    QStringList firstSignals = seen.names;
    // Sorting ignores the order among the signals of single groups. That "changed" comes last is a
    // rule of its own, so it is checked on the unsorted list.
    std::sort(firstSignals.begin(), firstSignals.end());
    QCOMPARE(firstSignals, (QStringList{"added:A", "added:B", "changed"}));
    QCOMPARE(seen.names.last(), QString("changed"));

    seen.names.clear();
    m_server.setReply("inter/listGroup", CloudReply::ok2(second));
    refresh(manager);
    QStringList got = seen.names;
    // Rows that expect no signal leave the list empty, and last() must not be called on an empty
    // list.
    if (!got.isEmpty())
        QCOMPARE(got.last(), QString("changed"));
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(got, expected);
    QCOMPARE(namesOf(manager.groups()), table);
    // isTop is kept from the first insertion.
    if (manager.groups().contains(1))
        QCOMPARE(manager.groups().value(1).isTop(), false);
    // Wrapping the expected name in a QByteArray compares the text of the tag and not two
    // pointers. The first reply repeats no id, so the single log line has to come from the second
    // merge.
    if (QTest::currentDataTag() == QByteArray("repeated id keeps the later name"))
        QCOMPARE(g_log.filter("repeated group id").size(), 1);
}

// The receiver runs inside the emission, so the manager has to fill its table before it emits
// groupAdded. Emitting first would make the lookup return -1 and show an empty table here.
void TestGroupManager::receiversReadTheTable()
{
    GroupManager manager;
    QList<int> seenIds;
    QMap<int, QString> seenTable;
    connect(&manager, &GroupManager::groupAdded, this, [&](const QString &name) {
        seenIds << manager.groupID(name, false);
        seenTable = namesOf(manager.groups());
    });
    m_server.setReply("inter/listGroup", CloudReply::ok2(listOf({group(4, "Only")})));
    refresh(manager);
    QCOMPARE(seenIds, QList<int>{4});
    QCOMPARE(seenTable, (NameMap{{4, "Only"}}));
}

void TestGroupManager::groupIdWaitsForTheList()
{
    GroupManager manager;
    // Without waiting, a name that is not in the table gives -1 at once, and the table stays
    // empty.
    QCOMPARE(manager.groupID("Line 2", false), -1);
    QVERIFY(manager.groups().isEmpty());

    CloudReply slow = CloudReply::ok2(listOf({group(5, "Line 2")}));
    slow.delayMs = 150;
    m_server.setReply("inter/listGroup", slow);
    // A timer of the caller keeps running during the wait.
    bool timerRan = false;
    // The timer is due after 10 ms and the reply after 150 ms. Nothing else runs an event loop
    // before the check, so the timer can only have fired if groupID() handled events while it
    // waited.
    QTimer::singleShot(10, this, [&] { timerRan = true; });
    QCOMPARE(manager.groupID("Line 2", true), 5);
    QVERIFY(timerRan);
    QCOMPARE(manager.groupID("nothing", false), -1);
}

// Because groupID() handles events while it waits, a caller's timer can delete the manager in the
// middle of the call. The call must then return -1 without touching a member again.
void TestGroupManager::groupIdSurvivesTheManagersDeletion()
{
    CloudReply slow = CloudReply::ok2(listOf({group(5, "G")}));
    slow.delayMs = 300;
    m_server.setReply("inter/listGroup", slow);
    QPointer<GroupManager> manager = new GroupManager;
    // Fires after 20 ms, long before the reply that is due after 300 ms, so the deletion falls
    // inside the wait. The lambda holds a copy of the QPointer, which turns null by itself when
    // the object goes.
    QTimer::singleShot(20, this, [manager] { delete manager.data(); });
    QCOMPARE(manager->groupID("G", true), -1);
    QVERIFY(manager.isNull());
    // The late reply finds no manager.
    QTest::qWait(400);
}

void TestGroupManager::operations_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<QStringList>("paths");    // requests in order
    QTest::addColumn<QVariantMap>("fields");   // of the last non-list request
    QTest::addColumn<QString>("signal");       // first signal, "" for none
    QTest::addColumn<bool>("called");          // success callback ran

    QTest::newRow("add") << Op([](GroupManager &m, auto s, auto f) { m.addGroup("New", s, f); })
                         << QStringList{"inter/addGroup", "inter/listGroup"} << QVariantMap{{"name", "New"}}
                         << "added:New" << true;
    // The name is turned into an id by a fresh list request, the delete is sent with that id as
    // text, and a closing list request refreshes the table.
    QTest::newRow("remove") << Op([](GroupManager &m, auto s, auto f) { m.removeGroup("A", s, f); })
                            << QStringList{"inter/listGroup", "inter/deleteGroup", "inter/listGroup"}
                            << QVariantMap{{"groupId", "1"}} << "removed:A" << true;
    // Neither callback runs when the name is unknown: the operation ends after the lookup with a
    // log line, which operations() checks for this row.
    QTest::newRow("remove unknown") << Op([](GroupManager &m, auto s, auto f) { m.removeGroup("Z", s, f); })
                                    << QStringList{"inter/listGroup"} << QVariantMap() << "" << false;
    // Two list requests precede the update. The next row shows that a taken name is refused after
    // the first of them, before anything is changed in the cloud.
    QTest::newRow("rename") << Op([](GroupManager &m, auto s, auto f) { m.renameGroup("A", "C", s, f); })
                            << QStringList{"inter/listGroup", "inter/listGroup", "inter/updateGroup",
                                           "inter/listGroup"}
                            << QVariantMap{{"groupId", "1"}, {"name", "C"}} << "renamed:A>C" << true;
    QTest::newRow("rename to a taken name")
        << Op([](GroupManager &m, auto s, auto f) { m.renameGroup("A", "B", s, f); })
        << QStringList{"inter/listGroup"} << QVariantMap() << "" << false;
    // Renaming to the same name is dropped without any request, signal or callback.
    QTest::newRow("rename to the same name")
        << Op([](GroupManager &m, auto s, auto f) { m.renameGroup("A", "A", s, f); }) << QStringList()
        << QVariantMap() << "" << false;
}

void TestGroupManager::operations()
{
    QFETCH(Op, op);
    QFETCH(QStringList, paths);
    QFETCH(QVariantMap, fields);
    QFETCH(QString, signal);
    QFETCH(bool, called);

    GroupManager manager;
    m_server.setReply("inter/listGroup", CloudReply::ok2(listOf({group(1, "A"), group(2, "B")})));
    for (const char *path : {"inter/addGroup", "inter/deleteGroup", "inter/updateGroup"})
        m_server.setReply(path, CloudReply::ok2());
    refresh(manager);
    // Forgets the list request of the refresh above, so the recorded paths start with the
    // operation itself.
    m_server.clearRequests();
    GroupSignals seen;
    seen.attach(&manager);

    int successes = 0;
    int failures = 0;
    op(manager, [&](const QJsonObject &) { ++successes; }, [&](const QJsonObject &) { ++failures; });
    QTRY_COMPARE(m_server.requestCount(), paths.size());
    // The count above is reached as soon as the last expected request arrives, and at once for a
    // row without requests. The extra time lets the callbacks finish and lets a surplus request
    // show up in the comparison.
    QTest::qWait(50);
    QStringList got;
    QVariantMap sent;
    for (const CloudRequest &r : m_server.requests()) {
        got << r.path;
        QCOMPARE(r.fields.value("token"), QString("tok"));
        // List requests are skipped because the closing refresh would otherwise mix its fields
        // into those of the operation.
        if (r.path != "inter/listGroup")
            for (auto it = r.fields.constBegin(); it != r.fields.constEnd(); ++it)
                if (it.key() != "token")
                    sent.insert(it.key(), it.value());
    }
    QCOMPARE(got, paths);
    QCOMPARE(sent, fields);
    QCOMPARE(successes, called ? 1 : 0);
    QCOMPARE(failures, 0);
    // Only the first signal is compared. The list reply stays at A and B throughout, so the
    // closing refresh can add signals of its own, for instance when it finds that "New" is not in
    // the list. value(0) gives an empty text when nothing was emitted, which matches the rows with
    // "".
    QCOMPARE(seen.names.value(0), signal);
    if (QTest::currentDataTag() == QByteArray("remove unknown"))
        QCOMPARE(g_log.filter("GroupManager::removeGroup: The target group is not exist-\"Z\"").size(), 1);
}

void TestGroupManager::failedOperationChangesNothing()
{
    GroupManager manager;
    GroupSignals seen;
    seen.attach(&manager);
    m_server.setReply("inter/addGroup", CloudReply::fail2("名称重复"));
    int successes = 0;
    int failures = 0;
    manager.addGroup("X", [&](const QJsonObject &) { ++successes; }, [&](const QJsonObject &) { ++failures; });
    QTRY_COMPARE(failures, 1);
    QTest::qWait(50);
    QCOMPARE(successes, 0);
    QVERIFY(seen.names.isEmpty());
    // Exactly one request means that a refused add is not followed by a refresh. The wait above
    // gives such a request time to arrive.
    QCOMPARE(m_server.requestCount(), 1);
}

void TestGroupManager::lanMode_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<QStringList>("paths");
    // All signals in order, unlike operations(), which compares the first one only: here the
    // aborted refresh adds none.
    QTest::addColumn<QStringList>("signalNames");

    QTest::newRow("update") << Op([](GroupManager &m, auto s, auto f) { m.update(s, f); })
                            << QStringList{"inter/listGroup"} << QStringList();
    QTest::newRow("add") << Op([](GroupManager &m, auto s, auto f) { m.addGroup("New", s, f); })
                         << QStringList{"inter/addGroup", "inter/listGroup"} << QStringList{"added:New"};
    QTest::newRow("remove") << Op([](GroupManager &m, auto s, auto f) { m.removeGroup("A", s, f); })
                            << QStringList{"inter/listGroup", "inter/deleteGroup", "inter/listGroup"}
                            << QStringList{"removed:A"};
    QTest::newRow("rename") << Op([](GroupManager &m, auto s, auto f) { m.renameGroup("A", "C", s, f); })
                            << QStringList{"inter/listGroup", "inter/listGroup", "inter/updateGroup",
                                           "inter/listGroup"}
                            << QStringList{"renamed:A>C"};
}

// Every request of LAN mode is aborted and ends with the success callback
// (possibly followed by the failure callback): add, remove and rename report their change and
// refresh as if the cloud had taken it; a reply without a list keeps the
// groups.
void TestGroupManager::lanMode()
{
    QFETCH(Op, op);
    QFETCH(QStringList, paths);
    QFETCH(QStringList, signalNames);

    GroupManager manager;
    m_server.setReply("inter/listGroup", CloudReply::ok2(listOf({group(1, "A")})));
    // The table is filled while still in cloud mode, since the aborted requests of LAN mode could
    // not fill it.
    refresh(manager);
    m_server.clearRequests();
    GroupSignals seen;
    seen.attach(&manager);

    OstrelConfigureManager::instance()->setOfflineMode(true);
    CloudReply held;
    // With the replies held back, a callback cannot stem from an answer of the server, only from
    // the client ending the request.
    held.hold = true;
    for (const char *path : {"inter/listGroup", "inter/addGroup", "inter/deleteGroup", "inter/updateGroup"})
        m_server.setReply(path, held);

    QStringList order;
    op(manager, [&](const QJsonObject &) { order << "success"; }, [&](const QJsonObject &) { order << "failed"; });
    QTRY_COMPARE(m_server.requestCount(), paths.size());
    QTRY_VERIFY(!order.isEmpty());
    QCOMPARE(order.first(), QString("success"));
    QVERIFY(order.size() <= 2);
    // The closing refresh is aborted too before the table is looked at.
    QTest::qWait(300);
    QStringList got;
    for (const CloudRequest &r : m_server.requests())
        got << r.path;
    QCOMPARE(got, paths);
    QCOMPARE(seen.names, signalNames);
    // The table still holds A alone even after added:New, removed:A or renamed:A>C was emitted.
    // The operations report their change without editing the table, and the refresh that would
    // bring it up to date got no list.
    QCOMPARE(namesOf(manager.groups()), (NameMap{{1, "A"}}));
    m_server.closeAll();
}

// A core application is enough: the network and the timers need an event loop but no display.
QTEST_GUILESS_MAIN(TestGroupManager)
#include "tst_groupmanager.moc"
