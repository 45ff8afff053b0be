// The device list and alarm count pollers against a real local cloud server:
// paging over a multi-page list in both API modes, changes between circles,
// group names, alarm counts, bad replies, failed pages and LAN mode.

#include "cloud/clientrequest.h"
#include "core/ostrelconfiguremanager.h"
#include "devices/devicemonitor.h"
#include "devices/groupmanager.h"
#include "tests/devices/turnwait.h"
#include "tests/support/cloudserver.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// Holds every message logged since the last clear, debug ones included, so that tests can search
// it for expected texts.
QStringList g_log;
QtMessageHandler g_previous = nullptr;

// Debug messages are only recorded. Other types also go on to the handler that was installed
// before, if there was one.
void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_log.append(message);
    if (g_previous && type != QtDebugMsg)
        g_previous(type, context, message);
}

// Pads to four digits, so snOf(7) is "SN0007". With equal widths the text order matches the number
// order, and a sorted list of serials can be compared with one built by index.
QString snOf(int i)
{
    return QStringLiteral("SN%1").arg(i, 4, 10, QLatin1Char('0'));
}

// The account's device list as the cloud pages it, in either API mode.
class FakeCloud
{
public:
    struct Device
    {
        QString sn;
        QString name;
        int groupId = 0;
        QString groupName;
    };

    // Both API paths share one handler, and m_mode decides how a request is read and answered. The
    // handler keeps this pointer, so the object has to live as long as requests can arrive.
    FakeCloud(CloudServer &server, int mode, bool withTotal)
        : m_mode(mode)
        , m_withTotal(withTotal)
    {
        const auto handler = [this](const CloudRequest &r) { return answer(r); };
        server.setHandler("inter/listDevice", handler);
        server.setHandler("devices", handler);
    }

    void fill(int count)
    {
        devices.clear();
        for (int i = 0; i < count; ++i)
            devices.append({snOf(i), QStringLiteral("Panel %1").arg(i), 0, QString()});
    }

    QJsonObject toJson(const Device &d) const
    {
        // Mode 3 sends the group id as text and the group name along with it. Mode 2 sends the id
        // as a number and leaves the name out, so Device::groupName has no effect there.
        if (m_mode == 3)
            return QJsonObject{{"device_sn", d.sn}, {"device_name", d.name}, {"is_online", true},
                               {"device_group_id", QString::number(d.groupId)},
                               {"device_group_name", d.groupName}};
        return QJsonObject{{"sn", d.sn}, {"name", d.name}, {"status", 1}, {"groupId", d.groupId}};
    }

    CloudReply page(const QJsonArray &list) const
    {
        // The total counts the whole list, not this page. It exists only in mode 3; in mode 2
        // m_withTotal changes nothing.
        if (m_mode == 3) {
            QJsonObject result{{"data", list}};
            if (m_withTotal)
                result.insert("total", devices.size());
            return CloudReply::ok3(result);
        }
        return CloudReply::ok2(QJsonObject{{"list", list}});
    }

    CloudReply answer(const CloudRequest &r)
    {
        // Mode 3 carries its paging values in the URL query, mode 2 in the posted fields. Page
        // numbers start at 0.
        const int number = (m_mode == 3 ? r.query.value("page_no") : r.fields.value("page")).toInt();
        const int size = (m_mode == 3 ? r.query.value("page_size") : r.fields.value("pageSize")).toInt();
        // Recorded before the fault is decided, so failed tries show up in pages just like good
        // ones.
        pages << number;
        // A fault needs a function, a remaining count and a matching page. Requests for other
        // pages do not use up faultsLeft.
        if (fault && faultsLeft > 0 && (faultPage < 0 || number == faultPage)) {
            --faultsLeft;
            return fault(number);
        }
        QJsonArray list;
        // With 45 devices and a page size of 20, page 2 covers indexes 40 to 44. A page past the
        // end gives an empty list in a normal reply, not an error.
        for (int i = number * size; i < qMin(devices.size(), (number + 1) * size); ++i)
            list.append(toJson(devices.at(i)));
        return page(list);
    }

    QList<Device> devices;
    QList<int> pages;
    std::function<CloudReply(int)> fault;
    int faultsLeft = 0;
    int faultPage = -1; // -1: every page

private:
    int m_mode;
    bool m_withTotal;
};

// Takes the DeviceInfo in the first argument of each recorded signal. The result is sorted, so
// comparisons do not depend on the order in which the signals came.
QStringList serials(const QSignalSpy &spy)
{
    QStringList list;
    for (const QList<QVariant> &args : spy)
        list << args.at(0).value<DeviceInfo>().deviceSn();
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

using FaultFn = std::function<CloudReply(int)>;
// Lets a std::function travel through a test data column and come back by QFETCH.
Q_DECLARE_METATYPE(FaultFn)

class TestDeviceMonitor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void circles_data();
    void circles();
    void groupNames();
    void receiverReadsTheTable();
    void unchangedPagesAfterATableChange();
    void failedPageIsAskedAgain();
    void pageThatAlwaysFailsIsSkipped_data();
    void pageThatAlwaysFailsIsSkipped();
    void pausesBetweenTriesGrow();
    void badReplies_data();
    void badReplies();
    void lanMode();
    void alarmCounts();
    void warningNumberMonitor();

private:
    DeviceMonitor *makeMonitor();
    // Waits until the monitor is in its pause after a circle.
    void waitForPause(DeviceMonitor *monitor, int requestsBefore);

    QTemporaryDir m_config;
    CloudServer m_server;
    // Owns the monitor of the running test. cleanup() destroys it, so no poller outlives its test.
    QScopedPointer<DeviceMonitor> m_monitor;
};

void TestDeviceMonitor::initTestCase()
{
    // Set before the configure manager is first used, so that settings are looked up under the
    // temporary directory and not in the user's own configuration.
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    QCoreApplication::setOrganizationName("OstrelTest");
    QCoreApplication::setApplicationName("tst_devicemonitor");
    // The server must listen before baseUrl() is handed to ClientRequest, since the requests have
    // to reach this very server.
    QVERIFY(m_server.listen());
    ClientRequest::setHostName(m_server.baseUrl());
    ClientRequest::setToken("tok");
    // Lets QSignalSpy store DeviceInfo arguments, which serials() and the tests read back.
    qRegisterMetaType<DeviceInfo>();
    g_previous = qInstallMessageHandler(captureLog);
}

// The configure manager is one instance for the whole run, so each test starts from a known state:
// mode 2, online, with an empty log and no recorded requests.
void TestDeviceMonitor::init()
{
    g_log.clear();
    m_server.clearRequests();
    OstrelConfigureManager::instance()->setApiMode(2);
    OstrelConfigureManager::instance()->setOfflineMode(false);
}

void TestDeviceMonitor::cleanup()
{
    // The monitor goes first, so it never polls under the settings restored below.
    m_monitor.reset();
    OstrelConfigureManager::instance()->setOfflineMode(false);
    OstrelConfigureManager::instance()->setApiMode(2);
}

// Replaces any earlier monitor. The returned pointer stays owned by m_monitor and must not be
// deleted by the caller.
DeviceMonitor *TestDeviceMonitor::makeMonitor()
{
    m_monitor.reset(new DeviceMonitor);
    // m_monitor already deletes the object; a monitor that also deleted itself would be freed
    // twice.
    m_monitor->setAutoDelete(false);
    m_monitor->setShowErrorMessage(false);
    m_monitor->setRepeat(true);
    // A short interval keeps the many idle turns of a pause, and the growing waits between tries,
    // quick enough for a test.
    m_monitor->setRepeatInterval(2);
    m_monitor->setFirstCircleDelay(0);
    return m_monitor.data();
}

// A negative page() marks the pause. The request count is needed as well: a monitor still resting
// from the previous circle has a negative page too, and the wait would end before the new circle
// began.
void TestDeviceMonitor::waitForPause(DeviceMonitor *monitor, int requestsBefore)
{
    TURNS_VERIFY((m_server.requestCount() > requestsBefore && monitor->page() < 0));
}

void TestDeviceMonitor::circles_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("withTotal");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("firstPages");

    // Pages hold 20 devices, so 45 come as 20, 20 and 5. Without a total, the short page is what
    // ends the circle.
    QTest::newRow("mode 2, 45 devices") << 2 << false << 45 << QList<int>{0, 1, 2};
    // Page 0 is exactly full and cannot show that the list is over, so page 1 is asked and comes
    // back empty.
    QTest::newRow("mode 2, 20 devices: empty last page") << 2 << false << 20 << QList<int>{0, 1};
    QTest::newRow("mode 2, 40 devices") << 2 << false << 40 << QList<int>{0, 1, 2};
    QTest::newRow("mode 3 without total") << 3 << false << 25 << QList<int>{0, 1};
    // With a total the circle ends when every device was received.
    QTest::newRow("mode 3, total, 40 devices") << 3 << true << 40 << QList<int>{0, 1};
    QTest::newRow("mode 3, total, 45 devices") << 3 << true << 45 << QList<int>{0, 1, 2};
}

void TestDeviceMonitor::circles()
{
    QFETCH(int, mode);
    QFETCH(bool, withTotal);
    QFETCH(int, count);
    QFETCH(QList<int>, firstPages);

    // The mode is set before the monitor starts, and the fake cloud gets the same one; otherwise
    // requests would be read by the wrong rules.
    OstrelConfigureManager::instance()->setApiMode(mode);
    FakeCloud cloud(m_server, mode, withTotal);
    cloud.fill(count);
    DeviceMonitor *monitor = makeMonitor();
    QSignalSpy added(monitor, &DeviceMonitor::added);
    QSignalSpy modified(monitor, &DeviceMonitor::modified);
    QSignalSpy removed(monitor, &DeviceMonitor::removed);
    QSignalSpy first(monitor, &DeviceMonitor::firstCircle);

    QVERIFY(monitor->start());
    waitForPause(monitor, 0);
    QCOMPARE(cloud.pages, firstPages);
    QCOMPARE(added.size(), count);
    QCOMPARE(monitor->devices().size(), count);
    QCOMPARE(monitor->devices().value(snOf(3)).deviceName(), QString("Panel 3"));
    TURNS_COMPARE(first.size(), 1);
    // The argument is false after a first circle in which every page arrived.
    QCOMPARE(first.at(0).at(0).toBool(), false);
    QVERIFY(removed.isEmpty());
    QVERIFY(modified.isEmpty());

    // An alarm count survives the list's refresh without a signal.
    monitor->updateWarningNumber(snOf(1), 3);
    QCOMPARE(modified.size(), 1);
    modified.clear();

    // Between circles: one device gone, one renamed, one new.
    cloud.devices.removeAt(2);
    // After the removal count - 1 devices are left, so index count - 2 is the last of them. With
    // 45 devices that is index 43, which holds SN0044.
    cloud.devices[count - 2].name = "Renamed";
    const QString renamed = cloud.devices[count - 2].sn;
    // One removed and one added keep the list at its old length. That matters in mode 3 with a
    // total: a changed total would mark every record as modified, not just the renamed one.
    cloud.devices.append({"NEW", "New panel", 0, QString()});
    added.clear();
    cloud.pages.clear();
    const int before = m_server.requestCount();
    // The pause ends after 80 idle turns, then page 0 is asked again.
    TURNS_VERIFY(!cloud.pages.isEmpty());
    QCOMPARE(cloud.pages.first(), 0);
    QVERIFY(m_server.requestCount() > before);
    // The first request of this circle has been seen already. Asking for more than before + 1
    // waits for a second one, which every row's list needs.
    waitForPause(monitor, before + 1);

    QCOMPARE(serials(removed), QStringList{snOf(2)});
    QCOMPARE(serials(added), QStringList{"NEW"});
    QCOMPARE(serials(modified), QStringList{renamed});
    QCOMPARE(modified.at(0).at(0).value<DeviceInfo>().deviceName(), QString("Renamed"));
    // The removed signal carries the record as it was last known, name included, although the
    // cloud no longer lists the device.
    QCOMPARE(removed.at(0).at(0).value<DeviceInfo>().deviceName(), QString("Panel 2"));
    const QHash<QString, DeviceInfo> table = monitor->devices();
    QCOMPARE(table.size(), count);
    QVERIFY(!table.contains(snOf(2)));
    // The list replies carry no alarm count, so the 3 set earlier has to be carried over when the
    // record is refreshed.
    QCOMPARE(table.value(snOf(1)).warningNum(), 3);
    QVERIFY(g_log.filter("device modified").size() >= 1);
    QVERIFY(!g_log.filter(QRegularExpression("deviceName.*Renamed")).isEmpty());

    // A third circle over unchanged data says nothing.
    added.clear();
    modified.clear();
    removed.clear();
    const int third = m_server.requestCount();
    cloud.pages.clear();
    TURNS_VERIFY(!cloud.pages.isEmpty());
    waitForPause(monitor, third + 1);
    QVERIFY(added.isEmpty() && modified.isEmpty() && removed.isEmpty());
    // Still one signal after three circles: firstCircle is sent once, not per circle.
    QCOMPARE(first.size(), 1);
}

void TestDeviceMonitor::groupNames()
{
    m_server.setReply("inter/listGroup",
                      CloudReply::ok2(QJsonObject{{"list", QJsonArray{QJsonObject{{"id", 1}, {"name", "Line 1"}}}}}));
    bool done = false;
    // Both callbacks set the flag, so the wait also ends on a failed update. The group name checks
    // below would then show the failure.
    GroupManager::instance()->update([&](const QJsonObject &) { done = true; }, [&](const QJsonObject &) { done = true; });
    TURNS_VERIFY(done);

    OstrelConfigureManager::instance()->setApiMode(3);
    FakeCloud cloud(m_server, 3, false);
    // A's group 1 is in the group table, so the table's name replaces the one sent. Group 9 is
    // not, so B keeps the sent name. C has neither a known group nor a name and stays empty.
    cloud.devices = {{"A", "a", 1, "Old name"}, {"B", "b", 9, "Kept"}, {"C", "c", 0, QString()}};
    DeviceMonitor *monitor = makeMonitor();
    monitor->start();
    waitForPause(monitor, 0);
    const QHash<QString, DeviceInfo> table = monitor->devices();
    QCOMPARE(table.value("A").groupName(), QString("Line 1"));
    QCOMPARE(table.value("B").groupName(), QString("Kept"));
    QCOMPARE(table.value("C").groupName(), QString());

    // An empty group table fills in nothing.
    m_server.setReply("inter/listGroup", CloudReply::ok3(QJsonObject{{"list", QJsonArray()}}));
    done = false;
    GroupManager::instance()->update([&](const QJsonObject &) { done = true; }, [&](const QJsonObject &) { done = true; });
    TURNS_VERIFY(done);
    QVERIFY(GroupManager::instance()->groups().isEmpty());
    QSignalSpy modified(monitor, &DeviceMonitor::modified);
    // Starts a new circle at once instead of waiting for the pause to run out. No events are
    // processed before the count is read below, so no request slips in between.
    monitor->setPage(0);
    const int before = m_server.requestCount();
    waitForPause(monitor, before);
    // Only A had its name from the group table, so only A changes, falling back to the name the
    // cloud sends.
    QCOMPARE(serials(modified), QStringList{"A"});
    QCOMPARE(monitor->devices().value("A").groupName(), QString("Old name"));
}

void TestDeviceMonitor::receiverReadsTheTable()
{
    FakeCloud cloud(m_server, 2, false);
    cloud.fill(3);
    DeviceMonitor *monitor = makeMonitor();
    QStringList seen;
    // The lambda runs during the emit itself, in the monitor's thread. A serial the table does not
    // hold yet is left out of seen, and the final comparison fails.
    connect(monitor, &DeviceMonitor::added, this, [&](const DeviceInfo &d) {
        // The lock is free and the table already holds the record.
        if (monitor->devices().contains(d.deviceSn()))
            seen << d.deviceSn();
    });
    monitor->start();
    waitForPause(monitor, 0);
    std::sort(seen.begin(), seen.end());
    QCOMPARE(seen, (QStringList{snOf(0), snOf(1), snOf(2)}));
}

// Unchanged pages are not read again, but a table replaced or emptied in
// between, and a changed page total, make the next circle read every device.
void TestDeviceMonitor::unchangedPagesAfterATableChange()
{
    OstrelConfigureManager::instance()->setApiMode(3);
    FakeCloud cloud(m_server, 3, true);
    cloud.fill(25);
    DeviceMonitor *monitor = makeMonitor();
    QSignalSpy added(monitor, &DeviceMonitor::added);
    QSignalSpy modified(monitor, &DeviceMonitor::modified);
    QSignalSpy removed(monitor, &DeviceMonitor::removed);
    monitor->start();
    waitForPause(monitor, 0);
    QCOMPARE(added.size(), 25);

    // The cloud's pages stay the same while the local table is emptied. If the monitor skipped
    // them as unchanged, the table would stay empty and added would not fire.
    monitor->setDevices({});
    added.clear();
    monitor->setPage(0);
    waitForPause(monitor, m_server.requestCount());
    QCOMPARE(added.size(), 25);
    QCOMPARE(monitor->devices().size(), 25);
    QCOMPARE(monitor->devices().value(snOf(7)).total(), 25u);

    // A device more changes the total every record carries.
    cloud.devices.append({"EXTRA", "Extra", 0, QString()});
    added.clear();
    monitor->setPage(0);
    waitForPause(monitor, m_server.requestCount());
    QCOMPARE(serials(added), QStringList{"EXTRA"});
    // The spy was not cleared since the start, so 25 also proves that refilling the emptied table
    // counted as adding, not as modifying. These 25 are the old records, whose total went from 25
    // to 26.
    QCOMPARE(modified.size(), 25);
    QCOMPARE(monitor->devices().value(snOf(7)).total(), 26u);
    QVERIFY(removed.isEmpty());
}

void TestDeviceMonitor::failedPageIsAskedAgain()
{
    FakeCloud cloud(m_server, 2, false);
    cloud.fill(45);
    int served = 0;
    cloud.fault = [&](int page) {
        CloudReply r = CloudReply::ok2();
        // The body remains that of a good reply; the HTTP status alone makes the try fail.
        r.status = 500;
        Q_UNUSED(page)
        ++served;
        return r;
    };
    DeviceMonitor *monitor = makeMonitor();
    QSignalSpy added(monitor, &DeviceMonitor::added);
    // Page 1 fails twice.
    QObject guard;
    // Exactly one recorded page means page 0 was answered well, so the next two requests, both for
    // page 1, fail. Later the size is larger and the faults are not armed again. The guard ends
    // the connection with this test, before the captured locals are gone.
    connect(&m_server, &CloudServer::requestReceived, &guard, [&](const CloudRequest &) {
        if (cloud.pages.size() == 1)
            cloud.faultsLeft = 2;
    });
    monitor->start();
    waitForPause(monitor, 0);
    // Two failed tries and the good third one for page 1, then page 2. The circle goes on from the
    // failed page and does not start over.
    QCOMPARE(cloud.pages, (QList<int>{0, 1, 1, 1, 2}));
    QCOMPARE(served, 2);
    QCOMPARE(added.size(), 45);
}

void TestDeviceMonitor::pageThatAlwaysFailsIsSkipped_data()
{
    QTest::addColumn<FaultFn>("fault");
    QTest::newRow("server error") << FaultFn([](int) {
        CloudReply r = CloudReply::ok2();
        r.status = 500;
        return r;
    });
    // The request itself succeeds here, but a reply without a "list" member counts as a failed
    // page too.
    QTest::newRow("no device list") << FaultFn([](int) { return CloudReply::ok2(QJsonObject{{"rows", 1}}); });
}

// A page that never comes is asked a bounded number of times, ever more
// slowly, then skipped: the other pages' devices arrive, the circle ends,
// and nothing is reported removed for the missing page.
void TestDeviceMonitor::pageThatAlwaysFailsIsSkipped()
{
    QFETCH(FaultFn, fault);
    FakeCloud cloud(m_server, 2, false);
    cloud.fill(45);
    cloud.fault = fault;
    cloud.faultPage = 1;
    // Far more than the tries one circle makes, so page 1 never recovers during the test.
    cloud.faultsLeft = 1000000;
    DeviceMonitor *monitor = makeMonitor();
    QSignalSpy added(monitor, &DeviceMonitor::added);
    QSignalSpy removed(monitor, &DeviceMonitor::removed);
    QSignalSpy first(monitor, &DeviceMonitor::firstCircle);
    monitor->start();
    waitForPause(monitor, 0);
    QTRY_COMPARE(first.size(), 1);
    // Page 1 appears ten times, which is the limit of tries, and page 2 follows although page 1
    // never arrived.
    QCOMPARE(cloud.pages, (QList<int>{0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}));
    QStringList expected;
    for (int i = 0; i < 45; ++i) {
        // Page 1 would have held indexes 20 to 39, so 25 of the 45 devices are expected.
        if (i < 20 || i >= 40)
            expected << snOf(i);
    }
    QCOMPARE(serials(added), expected);
    QCOMPARE(removed.size(), 0);
    QCOMPARE(g_log.filter("DeviceMonitor: page 1 failed 10 times, it is skipped in this circle").size(), 1);
}

// Turn by turn: a page request that no reply ended is a failed try; the
// next tries come 1, 2, 4, 8, 16 and then 25 turns later, and the turn that
// sees the tenth failure asks for the next page.
void TestDeviceMonitor::pausesBetweenTriesGrow()
{
    FakeCloud cloud(m_server, 2, false);
    cloud.fill(45);
    DeviceMonitor monitor;
    monitor.setPage(1);
    QList<int> requestTurns;
    // Each createRequest() call stands for one turn, and a null result is a turn spent waiting.
    // The bound of 140 lies just above the expected end at turn 132, so a monitor that never gives
    // up fails the test instead of hanging it.
    for (int turn = 0; turn < 140 && monitor.page() == 1; ++turn) {
        if (ClientRequest *request = monitor.createRequest()) {
            requestTurns << turn;
            request->cancel();
            request->deleteLater();
        }
    }
    // The gaps are 1, 2, 4, 8, 16, then 25 four times, where doubling would have given 32. Turn
    // 131 is the tenth try; turn 132 sees it failed and already asks for page 2.
    QCOMPARE(requestTurns, (QList<int>{0, 1, 3, 7, 15, 31, 56, 81, 106, 131, 132}));
    QCOMPARE(monitor.page(), 2);
    QCOMPARE(g_log.filter("DeviceMonitor: page 1 failed 10 times").size(), 1);
}

void TestDeviceMonitor::badReplies_data()
{
    QTest::addColumn<FaultFn>("fault");
    // True for replies that are unusable as a whole, where the same page must be asked again
    // before the circle goes on.
    QTest::addColumn<bool>("askedAgain");
    QTest::addColumn<QStringList>("modifiedSerials");

    const auto ok = [](const QJsonObject &data) { return CloudReply::ok2(data); };
    QTest::newRow("not JSON") << FaultFn([](int) { return CloudReply::raw("application/json", "<html>"); })
                              << true << QStringList();
    QTest::newRow("no list") << FaultFn([ok](int) { return ok(QJsonObject{{"rows", QJsonArray()}}); }) << true
                             << QStringList();
    QTest::newRow("list not an array") << FaultFn([ok](int) { return ok(QJsonObject{{"list", 7}}); }) << true
                                       << QStringList();
    QTest::newRow("elements not objects")
        << FaultFn([ok](int) { return ok(QJsonObject{{"list", QJsonArray{1, "x", QJsonArray()}}}); }) << false
        << QStringList();
    // One good record, one number and one object without a serial. The unreadable elements must
    // not cost the reply its readable one, nor remove devices from the table.
    QTest::newRow("some elements unreadable")
        << FaultFn([ok](int) {
               return ok(QJsonObject{{"list", QJsonArray{QJsonObject{{"sn", snOf(0)}, {"name", "Panel 0"}, {"status", 1}},
                                                         5, QJsonObject{{"name", "no serial"}}}}});
           })
        << false << QStringList();
    QTest::newRow("wrong member types")
        << FaultFn([ok](int) {
               // Only the first record has a number as its name and text as its status. The other
               // 19 equal the good list, so SN0000 is the one expected to change.
               QJsonArray list{QJsonObject{{"sn", snOf(0)}, {"name", 12}, {"status", "1"}}};
               for (int i = 1; i < 20; ++i)
                   list.append(QJsonObject{{"sn", snOf(i)}, {"name", QStringLiteral("Panel %1").arg(i)},
                                           {"status", 1}, {"groupId", 0}});
               return ok(QJsonObject{{"list", list}});
           })
        << false << QStringList{snOf(0)};
    QTest::newRow("duplicate serial numbers")
        << FaultFn([ok](int) {
               QJsonArray list;
               // i % 10 gives twenty elements with ten serials, each sent twice, so SN0010 to
               // SN0019 are missing from the page. They must still not be reported as removed.
               for (int i = 0; i < 20; ++i)
                   list.append(QJsonObject{{"sn", snOf(i % 10)}, {"name", QStringLiteral("Panel %1").arg(i % 10)},
                                           {"status", 1}, {"groupId", 0}});
               return ok(QJsonObject{{"list", list}});
           })
        << false << QStringList();
}

void TestDeviceMonitor::badReplies()
{
    QFETCH(FaultFn, fault);
    QFETCH(bool, askedAgain);
    QFETCH(QStringList, modifiedSerials);

    FakeCloud cloud(m_server, 2, false);
    cloud.fill(25);
    DeviceMonitor *monitor = makeMonitor();
    monitor->start();
    waitForPause(monitor, 0);
    QCOMPARE(monitor->devices().size(), 25);

    QSignalSpy modified(monitor, &DeviceMonitor::modified);
    QSignalSpy removed(monitor, &DeviceMonitor::removed);
    // The next circle's page 0 is bad (three times in a row).
    cloud.fault = fault;
    cloud.faultPage = 0;
    cloud.faultsLeft = 3;
    cloud.pages.clear();
    // Cleared so that messages from the good first circle cannot satisfy the log check below.
    g_log.clear();
    TURNS_COMPARE(cloud.faultsLeft, 0);
    TURNS_VERIFY(monitor->page() < 0);
    // Rows with false leave the page order unchecked. Their three bad replies may be spread over
    // several circles.
    if (askedAgain)
        QCOMPARE(cloud.pages.mid(0, 3), (QList<int>{0, 0, 0}));
    QVERIFY(!g_log.filter(QRegularExpression("DeviceMonitor::successAct|JsonParser::toDeviceHash|"
                                             "ClientRequest::finishRequest")).isEmpty());
    // Then the good list again: a full circle puts the table right.
    cloud.pages.clear();
    // 25 devices take two pages, so two requests followed by a pause make a full good circle.
    TURNS_VERIFY((cloud.pages.size() >= 2 && monitor->page() < 0));
    QVERIFY(removed.isEmpty());
    // The expected serials must lead the sorted list. For a row that expects none, mid(0, 0)
    // compares two empty lists, so other modified devices are allowed there.
    QCOMPARE(serials(modified).mid(0, modifiedSerials.size()), modifiedSerials);
    QCOMPARE(monitor->devices().size(), 25);
    QCOMPARE(monitor->devices().value(snOf(0)).deviceName(), QString("Panel 0"));
}

void TestDeviceMonitor::lanMode()
{
    FakeCloud cloud(m_server, 2, false);
    cloud.fill(5);
    DeviceMonitor *monitor = makeMonitor();
    monitor->start();
    waitForPause(monitor, 0);

    QSignalSpy removed(monitor, &DeviceMonitor::removed);
    QSignalSpy modified(monitor, &DeviceMonitor::modified);
    // Switched on only after a good circle, so the table holds five devices that a wrong reaction
    // to the aborted requests could lose.
    OstrelConfigureManager::instance()->setOfflineMode(true);
    CloudReply held;
    held.hold = true;
    cloud.fault = [held](int) { return held; };
    cloud.faultsLeft = 1000;
    cloud.pages.clear();
    // Every request is aborted after 200 ms and ends with both callbacks.
    TURNS_VERIFY(cloud.pages.size() >= 2);
    // An aborted request leaves the monitor on the same page instead of moving it on to page 1.
    QCOMPARE(cloud.pages.mid(0, 2), (QList<int>{0, 0}));
    QVERIFY(removed.isEmpty());
    QVERIFY(modified.isEmpty());
    QCOMPARE(monitor->devices().size(), 5);
    // Stopped before the held connections are closed, so that their end does not lead to another
    // request.
    monitor->stop();
    m_server.closeAll();
}

// The monitor is never started here; the alarm counts are set directly on a table given by
// setDevices().
void TestDeviceMonitor::alarmCounts()
{
    DeviceMonitor monitor;
    QHash<QString, DeviceInfo> table;
    for (const char *sn : {"A", "B", "C"}) {
        DeviceInfo d;
        d.setDeviceSn(sn);
        table.insert(sn, d);
    }
    monitor.setDevices(table);
    QSignalSpy modified(&monitor, &DeviceMonitor::modified);

    // A new record already counts 0, so setting 0 changes nothing and sends no signal.
    monitor.updateWarningNumber("A", 0);
    QCOMPARE(modified.size(), 0);
    monitor.updateWarningNumber("A", 2);
    QCOMPARE(modified.size(), 1);
    QCOMPARE(modified.at(0).at(0).value<DeviceInfo>().warningNum(), 2);
    monitor.updateWarningNumber("Z", 4);
    QCOMPARE(modified.size(), 1);
    QCOMPARE(g_log.filter("DeviceMonitor::updateWarningNumber: The deviceMap has no device named Z").size(), 1);

    monitor.updateWarningNumber("B", 5);
    modified.clear();
    // With false, devices missing from the given table keep their counts, so B stays at 5. With
    // true they are set to 0, which clears both A and B. Neither call sends modified, unlike
    // updateWarningNumber().
    monitor.setWarningNumbers({{"C", 7}}, false);
    QCOMPARE(monitor.devices().value("B").warningNum(), 5);
    monitor.setWarningNumbers({{"C", 7}}, true);
    QCOMPARE(modified.size(), 0);
    QCOMPARE(monitor.devices().value("A").warningNum(), 0);
    QCOMPARE(monitor.devices().value("B").warningNum(), 0);
    QCOMPARE(monitor.devices().value("C").warningNum(), 7);

    monitor.setDevices({});
    QVERIFY(monitor.devices().isEmpty());
}

void TestDeviceMonitor::warningNumberMonitor()
{
    // A number and numeric text are both accepted, so A gives 2 and C gives 4. B and D cannot be
    // converted; each is logged and left out, hence the two messages below.
    m_server.setReply("inter/alarmSummary",
                      CloudReply::ok2(QJsonObject{{"A", 2}, {"B", "x"}, {"C", "4"}, {"D", QJsonObject()}}));
    WarningNumberMonitor monitor;
    monitor.setAutoDelete(false);
    QSignalSpy counts(&monitor, &WarningNumberMonitor::success);
    QSignalSpy done(&monitor, &BusinessOperator::finished);
    monitor.start();
    TURNS_COMPARE(done.size(), 1);
    QCOMPARE(counts.size(), 1);
    using CountTable = QHash<QString, int>;
    const auto got = counts.at(0).at(0).value<CountTable>();
    QCOMPARE(got, (CountTable{{"A", 2}, {"C", 4}}));
    QCOMPARE(g_log.filter("DeviceWarningNumberMonitor::successAc:failed convert to int-").size(), 2);
    QCOMPARE(m_server.lastRequest().path, QString("inter/alarmSummary"));

    // An empty summary is still reported.
    m_server.setReply("inter/alarmSummary", CloudReply::ok2(QJsonObject()));
    // The same monitor is started again, so the finished count must reach 2.
    monitor.start();
    TURNS_COMPARE(done.size(), 2);
    QCOMPARE(counts.size(), 2);
    using Counts = QHash<QString, int>;
    QVERIFY(counts.at(1).at(0).value<Counts>().isEmpty());
}

// A core application is enough: it provides the event loop that the sockets and timers need,
// without a display.
QTEST_GUILESS_MAIN(TestDeviceMonitor)
#include "tst_devicemonitor.moc"
