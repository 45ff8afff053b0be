// The device service against a real local cloud server: the fields of every
// device operation, the refresh after a change, the sequential unbinding,
// QR codes, the location list handed to a stand-in map program, the relays
// of the pollers and LAN mode.

#include "cloud/clientrequest.h"
#include "core/applicationconfigmanager.h"
#include "core/ostrelconfiguremanager.h"
#include "devices/devicemanager.h"
#include "mainwindow/uimanager.h"
#include "tests/support/cloudserver.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// Builds a DeviceInfo with just a serial number and a name set; without the second argument the
// name is a null string.
DeviceInfo device(const QString &sn, const QString &name = QString())
{
    DeviceInfo d;
    d.setDeviceSn(sn);
    d.setDeviceName(name);
    return d;
}

} // namespace

using Call = std::function<void(DeviceManager &, const FunSuccessAct &, const FunFailedAct &)>;
// Lets the data tables store a Call in a QVariant, which addColumn and QFETCH need. The alias
// matters: the commas inside the std::function type would otherwise be read as separating macro
// arguments.
Q_DECLARE_METATYPE(Call)

class TestDeviceManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void operations_data();
    void operations();
    void removeChain_data();
    void removeChain();
    void qrCodes();
    void locationsGoToTheMap();
    void pollersRelayed();
    void lanMode();

private:
    QStringList paths() const;

    // Holds the settings and the map script with its output; the directory is deleted along with
    // the test object.
    QTemporaryDir m_dir;
    // One server for all the test functions; init() empties its request log, so counts and
    // positions in the log start afresh for each data row.
    CloudServer m_server;
};

void TestDeviceManager::initTestCase()
{
    // Set before the first singleton is touched, so that settings stored under the XDG config path
    // land in the temporary directory and not in the user's own.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
    QCoreApplication::setOrganizationName("OstrelTest");
    QCoreApplication::setApplicationName("tst_devicemanager");
    OstrelConfigureManager::instance()->setApiMode(2);
    // The server has to listen before its base URL is handed to ClientRequest. If this check
    // fails, Qt Test runs none of the test functions.
    QVERIFY(m_server.listen());
    ClientRequest::setHostName(m_server.baseUrl());
    ClientRequest::setToken("tok");
    // QSignalSpy can record a DeviceInfo argument only when the type is registered;
    // pollersRelayed() reads one back from the modified signal.
    qRegisterMetaType<DeviceInfo>();
    m_server.setDefaultHandler([](const CloudRequest &) { return CloudReply::ok2(); });
}

void TestDeviceManager::init()
{
    m_server.clearRequests();
    OstrelConfigureManager::instance()->setOfflineMode(false);
}

// Runs after a failed test too, so the offline mode and the held replies of lanMode() can't leak
// into whatever runs next.
void TestDeviceManager::cleanup()
{
    OstrelConfigureManager::instance()->setOfflineMode(false);
    m_server.setDefaultHandler([](const CloudRequest &) { return CloudReply::ok2(); });
}

// Gives the request paths in the order the server logged them, so tests can check sequence as well
// as presence.
QStringList TestDeviceManager::paths() const
{
    QStringList list;
    for (const CloudRequest &r : m_server.requests())
        list << r.path;
    return list;
}

// Each row pairs one service call with the request it must produce. The streamed values have to
// follow the column order, and "refresh" tells whether the device list and alarm summary are
// polled afterwards.
void TestDeviceManager::operations_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariantMap>("fields"); // every field but the token
    QTest::addColumn<bool>("refresh");

    QTest::newRow("add") << Call([](DeviceManager &m, auto s, auto f) { m.add("S1", "K1", QString(), s, f); })
                         << "inter/deviceBind" << QVariantMap{{"sn", "S1"}, {"key", "K1"}} << true;
    QTest::newRow("add with name") << Call([](DeviceManager &m, auto s, auto f) { m.add("S1", "K1", "Line", s, f); })
                                   << "inter/deviceBind" << QVariantMap{{"sn", "S1"}, {"key", "K1"}, {"name", "Line"}}
                                   << true;
    // A user number of -1 means that no "user" field is sent; the next row passes 7 and expects it
    // as the text "7".
    QTest::newRow("remove") << Call([](DeviceManager &m, auto s, auto f) { m.remove("S1", -1, s, f); })
                            << "inter/deviceUnbind" << QVariantMap{{"sn", "S1"}} << true;
    QTest::newRow("remove a user") << Call([](DeviceManager &m, auto s, auto f) { m.remove("S1", 7, s, f); })
                                   << "inter/deviceUnbind" << QVariantMap{{"sn", "S1"}, {"user", "7"}} << true;
    // Several serial numbers travel as one comma-separated field, so S1 and S2 become "S1,S2".
    QTest::newRow("regroup")
        << Call([](DeviceManager &m, auto s, auto f) { m.regroup({"S1", "S2"}, 3, s, f); })
        << "inter/groupDevice" << QVariantMap{{"snList", "S1,S2"}, {"groupId", "3"}} << true;
    // A null name and a group of -1 both count as unchanged and must be left out of the request,
    // not sent as empty values.
    QTest::newRow("modify nothing but the serial")
        << Call([](DeviceManager &m, auto s, auto f) { m.modifiy("S1", QString(), -1, s, f); })
        << "inter/updateDevice" << QVariantMap{{"sn", "S1"}} << true;
    QTest::newRow("modify name and group")
        << Call([](DeviceManager &m, auto s, auto f) { m.modifiy("S1", "N", 4, s, f); }) << "inter/updateDevice"
        << QVariantMap{{"sn", "S1"}, {"name", "N"}, {"groupId", "4"}} << true;
    QTest::newRow("replace")
        << Call([](DeviceManager &m, auto s, auto f) { m.replaceDevice("OLD", "NEW", "K", s, f); })
        << "inter/deviceRelace" << QVariantMap{{"oldSn", "OLD"}, {"newSn", "NEW"}, {"key", "K"}} << true;
    QTest::newRow("scan QR") << Call([](DeviceManager &m, auto s, auto f) { m.scanQr("QRTEXT", s, f); })
                             << "inter/scanQr" << QVariantMap{{"qr", "QRTEXT"}} << true;
    QTest::newRow("transfer") << Call([](DeviceManager &m, auto s, auto f) { m.transfer({"S1"}, s, f); })
                              << "inter/getQr" << QVariantMap{{"snList", "S1"}, {"action", "transfer"}} << false;
    // The level passed here, 3, must not show up in the request: the action stays "share" and no
    // further field is allowed.
    QTest::newRow("share at any level asks for share")
        << Call([](DeviceManager &m, auto s, auto f) { m.share({"S1", "S2"}, 3, s, f); }) << "inter/getQr"
        << QVariantMap{{"snList", "S1,S2"}, {"action", "share"}} << false;
    QTest::newRow("camera") << Call([](DeviceManager &m, auto s, auto f) { m.getCamera("S1", s, f); })
                            << "inter/getCamera" << QVariantMap{{"sn", "S1"}} << false;
    QTest::newRow("details") << Call([](DeviceManager &m, auto s, auto f) { m.getDeviceInfo(device("S1"), "S1", s, f); })
                             << "inter/getDeviceInfo" << QVariantMap{{"sn", "S1"}} << false;
}

void TestDeviceManager::operations()
{
    QFETCH(Call, call);
    QFETCH(QString, path);
    QFETCH(QVariantMap, fields);
    QFETCH(bool, refresh);

    // One body serves all rows: it has the QR text, the camera list as a string and the info
    // object, so each operation finds the key it reads.
    const QJsonObject data{{"qr", "CODE"}, {"camera", "[]"}, {"info", QJsonObject{{"alarmCount", 3}}}};
    m_server.setReply(path, CloudReply::ok2(data));
    DeviceManager manager;
    int successes = 0;
    int failures = 0;
    call(manager, [&](const QJsonObject &) { ++successes; }, [&](const QJsonObject &) { ++failures; });
    QTRY_COMPARE(successes, 1);
    // Gives the follow-up polls time to arrive, since the path checks below don't retry; for rows
    // without a refresh it gives an unwanted poll the chance to show up.
    QTest::qWait(100);
    QCOMPARE(failures, 0);

    const QList<CloudRequest> requests = m_server.requests();
    QVERIFY(!requests.isEmpty());
    QCOMPARE(requests.first().path, path);
    QVariantMap sent;
    for (auto it = requests.first().fields.constBegin(); it != requests.first().fields.constEnd(); ++it)
        sent.insert(it.key(), it.value());
    // Taking the token out leaves just the operation's own fields, so the exact map comparison
    // that follows fails on an extra field as well as on a missing one.
    QCOMPARE(sent.take("token").toString(), QString("tok"));
    QCOMPARE(sent, fields);
    // A change makes both pollers take a turn.
    QCOMPARE(paths().contains("inter/listDevice"), refresh);
    QCOMPARE(paths().contains("inter/alarmSummary"), refresh);
    if (refresh)
        QTRY_COMPARE(m_server.requests().size(), 3);
}

// "failing" names the serial number the server refuses, and "unbound" lists those for which a
// request must arrive, the refused one included.
void TestDeviceManager::removeChain_data()
{
    QTest::addColumn<QStringList>("serials");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QStringList>("unbound");
    QTest::addColumn<int>("successes");
    QTest::addColumn<int>("failures");

    QTest::newRow("all unbound") << QStringList{"A", "B", "C"} << QString() << QStringList{"A", "B", "C"} << 1 << 0;
    // A is unbound, B is refused and the chain stops: the server sees A and B but never C, and the
    // caller gets one failure and no success.
    QTest::newRow("second fails") << QStringList{"A", "B", "C"} << "B" << QStringList{"A", "B"} << 0 << 1;
    // With nothing to unbind, no request goes out and neither callback runs.
    QTest::newRow("empty list") << QStringList() << QString() << QStringList() << 0 << 0;
}

void TestDeviceManager::removeChain()
{
    QFETCH(QStringList, serials);
    QFETCH(QString, failing);
    QFETCH(QStringList, unbound);
    QFETCH(int, successes);
    QFETCH(int, failures);

    // The serial number is captured by value because the handler stays in the server after this
    // function's locals are gone.
    m_server.setHandler("inter/deviceUnbind", [failing](const CloudRequest &r) {
        return r.fields.value("sn") == failing ? CloudReply::fail2("不允许") : CloudReply::ok2();
    });
    DeviceManager manager;
    int s = 0;
    int f = 0;
    manager.remove(serials, [&](const QJsonObject &) { ++s; }, [&](const QJsonObject &) { ++f; });
    // For the empty list this holds at once, as 0 equals 0; the wait after it is what gives a
    // stray callback time to appear.
    QTRY_COMPARE(s + f, successes + failures);
    QTest::qWait(150);
    QCOMPARE(s, successes);
    QCOMPARE(f, failures);
    QStringList sent;
    for (const CloudRequest &r : m_server.requests()) {
        if (r.path == "inter/deviceUnbind") {
            sent << r.fields.value("sn");
            QVERIFY(!r.fields.contains("user"));
        }
    }
    QCOMPARE(sent, unbound);
    // The list is polled only after the whole chain has succeeded. In the "second fails" row there
    // is no refresh, although A was already unbound.
    QCOMPARE(paths().contains("inter/listDevice"), successes == 1);
}

void TestDeviceManager::qrCodes()
{
    DeviceManager manager;
    QSignalSpy shared(&manager, &DeviceManager::shared);
    QSignalSpy transferd(&manager, &DeviceManager::transferd);
    QStringList order;
    // Writes into the same list as the callback below, which makes the relative order of the two
    // visible: the callback must come before the signal.
    connect(&manager, &DeviceManager::shared, this, [&] { order << "signal"; });

    m_server.setReply("inter/getQr", CloudReply::ok2(QJsonObject{{"qr", "CODE1"}}));
    manager.share({"A"}, 1, [&](const QJsonObject &) { order << "callback"; });
    QTRY_COMPARE(shared.size(), 1);
    QCOMPARE(shared.at(0).at(0).toString(), QString("CODE1"));
    QCOMPARE(order, (QStringList{"callback", "signal"}));

    // Uses the same path and the same reply as sharing, but must report through its own signal.
    manager.transfer({"A", "B"});
    QTRY_COMPARE(transferd.size(), 1);

    // No QR text: no callback, no signal.
    m_server.setReply("inter/getQr", CloudReply::ok2(QJsonObject{{"qr", 5}}));
    int called = 0;
    manager.share({"A"}, 1, [&](const QJsonObject &) { ++called; });
    // Three requests in all: share, transfer and share again. The exact count also shows that QR
    // requests trigger no poll of the device list.
    QTRY_COMPARE(m_server.requests().size(), 3);
    QTest::qWait(100);
    QCOMPARE(called, 0);
    QCOMPARE(shared.size(), 1);

    // An empty list sends nothing.
    manager.transfer({});
    manager.share({});
    QTest::qWait(50);
    QCOMPARE(m_server.requests().size(), 3);
}

void TestDeviceManager::locationsGoToTheMap()
{
    const QString argFile = m_dir.filePath("map.arg");
    const QString script = m_dir.filePath("map.sh");
    {
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The script stores its first argument in a side file and then renames it, so the test
        // never sees a half-written result. arg() fills in every %1 and leaves the %s of printf
        // alone.
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(argFile).toUtf8());
        f.close();
        // A newly created file isn't executable, so the owner's execute bit must be set before the
        // script can be started as a program.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ApplicationConfigManager::instance()->setData("mapProgram", script, false);

    // The reply covers B, which was asked for, and X, which was not, and leaves out A. Only B may
    // reach the map, under the name "Bee" from the reply and not the caller's "b".
    m_server.setReply("inter/listLocation",
                      CloudReply::ok2(QJsonObject{{"list", QJsonArray{
                          QJsonObject{{"sn", "B"}, {"name", "Bee"}, {"latitude", 31.5}, {"longitude", 121.25},
                                      {"status", 1}},
                          QJsonObject{{"sn", "X"}, {"name", "Unknown"}}}}}));
    DeviceManager manager;
    // As the program connects it.
    QObject::connect(&manager, &DeviceManager::mapRequested, UIManager::instance(), &UIManager::showMap);
    int called = 0;
    manager.listLocation({device("A", "a"), device("B", "b")}, [&](const QJsonObject &) { ++called; });
    QTRY_COMPARE(called, 1);
    // The map program is a separate process that may finish after the callback, hence a second
    // wait for its output file.
    QTRY_VERIFY(QFile::exists(argFile));
    QFile f(argFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QJsonArray list = QJsonDocument::fromJson(f.readAll()).object().value("data").toObject().value("list").toArray();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.at(0).toObject().value("deviceSn").toString(), QString("B"));
    QCOMPARE(list.at(0).toObject().value("deviceName").toString(), QString("Bee"));
    QCOMPARE(list.at(0).toObject().value("latitude").toDouble(), 31.5);
    f.close();
    // Removed so that the file's absence at the end proves that the second request started no map
    // program.
    QFile::remove(argFile);

    // A reply without "info" shows nothing and calls nothing.
    m_server.setReply("inter/getLocation", CloudReply::ok2(QJsonObject{{"info", "none"}}));
    called = 0;
    manager.getLocation(device("A"), "A", [&](const QJsonObject &) { ++called; });
    QTRY_VERIFY(paths().contains("inter/getLocation"));
    // The path is logged when the request arrives, before the client has handled the reply; the
    // pause leaves time for a wrong callback or program start.
    QTest::qWait(150);
    QCOMPARE(called, 0);
    QCOMPARE(m_server.lastRequest().fields.value("sn"), QString("A"));
    QVERIFY(!QFile::exists(argFile));
}

void TestDeviceManager::pollersRelayed()
{
    QJsonArray list;
    for (int i = 0; i < 3; ++i)
        list.append(QJsonObject{{"sn", QStringLiteral("D%1").arg(i)}, {"name", "n"}, {"status", 1}});
    m_server.setReply("inter/listDevice", CloudReply::ok2(QJsonObject{{"list", list}}));
    // The summary maps serial numbers to alarm counts. D0 and D2 aren't in it and so must stay at
    // 0.
    m_server.setReply("inter/alarmSummary", CloudReply::ok2(QJsonObject{{"D1", 2}}));

    DeviceManager manager;
    QSignalSpy added(&manager, &DeviceManager::added);
    QSignalSpy modified(&manager, &DeviceManager::modified);
    QSignalSpy firstSort(&manager, &DeviceManager::firstSort);
    // Monitoring is already on after construction, before startMonitor() is called.
    QVERIFY(manager.isMonitoring());
    manager.startMonitor(20);
    QTRY_COMPARE(added.size(), 3);
    QTRY_COMPARE(firstSort.size(), 1);
    QCOMPARE(firstSort.at(0).at(0).toBool(), false);
    // The alarm counts: D1 reported once, the others silently 0.
    QTRY_COMPARE(manager.devices().value("D1").warningNum(), 2);
    // Leaves room for further signals: a later poll that brings the same count of 2 must not emit
    // modified again.
    QTest::qWait(100);
    QCOMPARE(modified.size(), 1);
    QCOMPARE(modified.at(0).at(0).value<DeviceInfo>().deviceSn(), QString("D1"));
    QCOMPARE(manager.devices().size(), 3);

    manager.clearDevices();
    QVERIFY(manager.devices().isEmpty());
    manager.stop();
    QVERIFY(manager.devices().isEmpty());
    QCOMPARE(manager.page(), 0);
    // A second stop must be harmless, and the short wait after it lets pending events run while
    // the manager still exists.
    manager.stop();
    QTest::qWait(50);
}

// Every request of LAN mode is aborted and ends with the success callback
// (possibly followed by the failure callback): a change refreshes the list as after a real
// success, and the unbinding chain goes through every serial number.
void TestDeviceManager::lanMode()
{
    OstrelConfigureManager::instance()->setOfflineMode(true);
    CloudReply held;
    held.hold = true;
    // Paths that fall back to this handler get a held reply, so a success callback for them comes
    // from the client side and not from a server answer.
    m_server.setDefaultHandler([held](const CloudRequest &) { return held; });
    DeviceManager manager;

    QStringList order;
    const auto success = [&](const QJsonObject &) { order << "success"; };
    const auto failed = [&](const QJsonObject &) { order << "failed"; };
    manager.add("S1", "K", QString(), success, failed);
    QTRY_COMPARE(m_server.requests().size(), 3);
    QTRY_VERIFY(!order.isEmpty());
    QCOMPARE(order.first(), QString("success"));
    QStringList got = paths();
    QCOMPARE(got.takeFirst(), QString("inter/deviceBind"));
    // The bind request must come first, but the two polls after it may arrive in either order, so
    // the rest is sorted before comparing.
    std::sort(got.begin(), got.end());
    QCOMPARE(got, (QStringList{"inter/alarmSummary", "inter/listDevice"}));

    // Each unbind is followed by the next one; the success callback runs
    // once, after the last, the failure callback once per serial number.
    m_server.clearRequests();
    order.clear();
    manager.remove(QStringList{"A", "B", "C"}, success, failed);
    QTRY_VERIFY(paths().contains("inter/listDevice"));
    // Three requests have to be aborted one after another before the single success, so this wait
    // gets ten seconds instead of the default five.
    QTRY_COMPARE_WITH_TIMEOUT(order.count("success"), 1, 10000);
    // Then nothing more but the failure callbacks of aborted requests.
    QTest::qWait(300);
    QCOMPARE(order.count("success"), 1);
    // Whether the request layer follows each aborted request with the
    // failure callback is its own rule; the chain goes on either way.
    QVERIFY(order.count("failed") == 0 || order == (QStringList{"failed", "failed", "success", "failed"}));
    QStringList unbound;
    for (const CloudRequest &r : m_server.requests()) {
        if (r.path == "inter/deviceUnbind")
            unbound << r.fields.value("sn");
    }
    QCOMPARE(unbound, (QStringList{"A", "B", "C"}));
    // The first three logged requests must all be unbinds: no poll may slip in between the links
    // of the chain.
    QCOMPARE(paths().mid(0, 3), (QStringList{"inter/deviceUnbind", "inter/deviceUnbind", "inter/deviceUnbind"}));
    // The pollers are stopped before the connections are closed, so that they don't send new
    // requests meanwhile.
    manager.stop();
    m_server.closeAll();
}

// Runs on a QCoreApplication, so no display is needed. The moc output is included afterwards
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDeviceManager)
#include "tst_devicemanager.moc"
