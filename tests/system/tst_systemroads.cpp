// The real programs as a user meets them: started from program folders of
// their own under a real X display, driven by pointer and key events through
// the X server, read back from window names, the screen and what the
// loopback peers recorded.

#include "tests/support/cloudaccount.h"
#include "tests/support/cloudserver.h"
#include "tests/support/fixture.h"
#include "tests/support/historypager.h"
#include "tests/support/lanfetchpeer.h"
#include "tests/support/panelvariablepeer.h"
#include "tests/support/projectdbbuilder.h"
#include "tests/support/requiredtools.h"
#include "tests/support/waits.h"
#include "tests/system/desktop.h"
#include "tests/system/roads.h"
#include "tests/system/world.h"

#include <QBitArray>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

static const TestSupport::Fixture fixture;

namespace {

using Roads::sceneRect;

// A LAN row's buttons (details, remote view, screens, up/download), from the
// LAN window's corner.
const int kFirstRowY = 170;
const int kScreensX = 297;

// The cloud window: the list and group views, the first group's name, a
// device row's icon (rows 67 pixels apart from the first), its all-actions
// button and, in the opened action panel, the
// screens, alarm and historical data actions; the menu button below and the
// place of "切换账号" in its menu.
QRect deviceIcon(int row)
{
    return QRect(42, 212 + 67 * row, 32, 32);
}
const QPoint kListView(35, 170);
const QPoint kGroupView(80, 170);
const QRect kFirstGroupName(36, 206, 36, 20);
const QPoint kAllActions(353, 230);
const QPoint kScreensAction(137, 287);
const QPoint kAlarmAction(242, 287);
const QPoint kInfoAction(103, 287);
// The details window's rename button; the alarm page's first confirm button.
const QPoint kRenameButton(253, 286);
const QPoint kFirstAlarmConfirm(439, 89);
const QPoint kHistoryAction(277, 287);
const QPoint kMenuButton(71, 689);
const int kSwitchAccountItem = 4;
const QRgb kOfflineGrey = qRgb(0xa0, 0xa0, 0xa0);
// The alarm page: an alarm row's level icon (rows 72 pixels apart), its close button.
QRect alarmIcon(int row)
{
    return QRect(40, 72 + 72 * row, 36, 32);
}
const QPoint kAlarmClose(673, 14);
// The historical data page's "导出表格"; its table's first row of values.
const QPoint kExportTable(365, 543);
const QRect kFirstHistoryRow(250, 124, 420, 20);
// The project's first bit button (index 13 on the first screen) writes variable 6.
const int kBitButtonIndex = 13;
const int kBitVariable = 6;

using TestSupport::readFile;
using TestSupport::StateWaitMs;

} // namespace

class tst_SystemRoads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void lanPanelScreenIsLive();
    void cloudSignInListsTheAccount();
    void cloudPanelRoad();
    void cloudAccountChanges();

private:
    // A prepared Ostrel whose cloud address is the loopback server.
    Desktop::Program *prepareOstrel();
    // Types the account into the sign-in dialog and signs in.
    bool signIn(bool lan, const QString &user, const QString &password);
    void saveScreen(const QString &name);
    // Whether the cloud server had a request of the path with these fields
    // (and, for the API, the account's token).
    bool asked(const QString &path, const QMap<QString, QString> &fields) const;
    void checkHistoryCsv(const QString &path, const World &world, quint32 seed);
    // The screens window shows the panel's page, and a value the panel
    // changes shows on it; gives the window and where its screen lies.
    void screenFollowsThePanel(World &world, const QString &address, qulonglong *screens, QRect *scene);

    std::unique_ptr<Desktop> m_desk;
    QList<Desktop::Program *> m_started;
    QTemporaryDir m_scratch;
    CloudServer m_cloud;
};

void tst_SystemRoads::initTestCase()
{
    m_desk = std::make_unique<Desktop>();
    if (!m_desk->start())
        OSTREL_MISSING_TOOL(qPrintable(m_desk->skipReason()));
    QVERIFY(m_scratch.isValid());
    QVERIFY(m_cloud.listen());
}

void tst_SystemRoads::cleanup()
{
    if (QTest::currentTestFailed())
        saveScreen(QString::fromLatin1(QTest::currentTestFunction()));
    // Each road meets only its own program's windows.
    for (Desktop::Program *program : qAsConst(m_started))
        Desktop::stop(program);
    m_started.clear();
}

void tst_SystemRoads::saveScreen(const QString &name)
{
    Roads::saveScreen(*m_desk, name);
}

Desktop::Program *tst_SystemRoads::prepareOstrel()
{
    Desktop::Program *ostrel = Roads::prepareOstrel(*m_desk, m_cloud.baseUrl());
    m_started.append(ostrel);
    return ostrel;
}

bool tst_SystemRoads::signIn(bool lan, const QString &user, const QString &password)
{
    return Roads::signIn(*m_desk, lan, user, password);
}

void tst_SystemRoads::lanPanelScreenIsLive()
{
    World world(m_scratch.filePath(QStringLiteral("lan")));
    const QString address = QStringLiteral("127.0.0.91");
    QVERIFY(world.addLanPanel(address, QStringLiteral("泵房")));
    Desktop::Program *ostrel = prepareOstrel();
    QVERIFY(World::writeLocalNet(ostrel->folder, {{address, QStringLiteral("泵房")},
                                                  {QStringLiteral("127.0.0.92"), QStringLiteral("车间一号")}}));
    QVERIFY(m_desk->run(ostrel));
    QVERIFY(signIn(true, QStringLiteral("opsdesk@lan"), QStringLiteral("7461")));

    // The LAN window lists the file's two panels, in address order.
    const qulonglong window = m_desk->waitForWindow(QStringLiteral("^Ostrelopsdesk@lan$"));
    QVERIFY2(window, "no LAN window");
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT(Roads::lanRowShown(shot = m_desk->grab(window), 1), StateWaitMs);
    QVERIFY(Roads::lanRowShown(shot, 0));
    QVERIFY(!Roads::lanRowShown(shot, 2));

    // Its screens button fetches the project over port 12345 ...
    const World::LanPanel panel = world.lanPanel(address);
    m_desk->click(window, kScreensX, kFirstRowY);
    QTRY_COMPARE_WITH_TIMEOUT(panel.fetch->requests().size(), 1, StateWaitMs);
    QCOMPARE(panel.fetch->requests().first().size(), 128);
    // ... asks for the project's password ...
    const qulonglong check = m_desk->waitForDialog(QStringLiteral("^云组态校验$"));
    QVERIFY2(check, "no password prompt");
    m_desk->type(QString::fromLatin1(World::ProjectPassword));
    m_desk->key(QStringLiteral("Return"));

    // ... and shows the screen, which asks the panel for its page's values.
    QTRY_VERIFY_WITH_TIMEOUT(!panel.values->receivedActions(QStringLiteral("SetPage")).isEmpty(), StateWaitMs);
    qulonglong screens = 0;
    QRect scene;
    screenFollowsThePanel(world, address, &screens, &scene);
}

void tst_SystemRoads::cloudSignInListsTheAccount()
{
    QList<World::CloudDevice> devices;
    for (int i = 0; i < 5; ++i)
        devices.append({QStringLiteral("SYS%1").arg(i + 1), QStringLiteral("设备%1").arg(i + 1), i == 4 ? 0 : 1, 1 + i % 2});
    World::serveAccount(&m_cloud, QStringLiteral("13800000009"), QStringLiteral("pw-9"), QStringLiteral("李工"), devices,
                        {{1, QStringLiteral("车间")}, {2, QStringLiteral("仓库")}});
    m_cloud.clearRequests();
    Desktop::Program *ostrel = prepareOstrel();
    QVERIFY(m_desk->run(ostrel));

    // A wrong password is refused by the server, in an error box.
    QVERIFY(signIn(false, QStringLiteral("13800000009"), QStringLiteral("wrong")));
    QVERIFY2(m_desk->waitForDialog(QStringLiteral("^错误$")), "no error box");
    m_desk->key(QStringLiteral("Return"));
    QVERIFY2(m_desk->waitGone(QStringLiteral("^错误$")), "the error box stays");
    QVERIFY(m_desk->windows(QStringLiteral("^Ostrel13800000009$")).isEmpty());

    // The right one opens the cloud window, which asks for the account's groups and devices with its token.
    QVERIFY(signIn(false, QStringLiteral("13800000009"), QStringLiteral("pw-9")));
    QVERIFY2(m_desk->waitForWindow(QStringLiteral("^Ostrel13800000009$")), "no cloud window");
    auto asked = [this](const QString &path) {
        for (const CloudRequest &r : m_cloud.requests()) {
            if (r.path == path && r.fields.value(QStringLiteral("token")) == QLatin1String("demo-token"))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(asked(QStringLiteral("inter/listDevice")), StateWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(asked(QStringLiteral("inter/listGroup")), StateWaitMs);
    QVERIFY(m_desk->windows(QStringLiteral("^登录界面$")).isEmpty());
}

void tst_SystemRoads::cloudPanelRoad()
{
    World world(m_scratch.filePath(QStringLiteral("cloud")));
    const QString sn = QStringLiteral("SYSC1");
    const QString address = QStringLiteral("127.0.0.95");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const quint32 seed = 2;
    QVERIFY(world.addCloudPanel(&m_cloud, sn, address,
                                {{41, QStringLiteral("一号泵过载"), 3, QStringLiteral("86"), now - 3600},
                                 {42, QStringLiteral("水位过低"), 4, QStringLiteral("12"), now - 600}},
                                seed));
    const QString account = QStringLiteral("13800000010");
    const QString password = QStringLiteral("pw-10");
    World::serveAccount(&m_cloud, account, password, QStringLiteral("张工"),
                        {{sn, QStringLiteral("泵站"), 1, 1}, {QStringLiteral("SYSC2"), QStringLiteral("冷库"), 0, 1}},
                        {{1, QStringLiteral("车间")}});
    m_cloud.clearRequests();
    Desktop::Program *ostrel = prepareOstrel();
    QVERIFY(World::writeTunnelConfig(ostrel->folder, world.cloudPanels()));
    QVERIFY(m_desk->run(ostrel));
    QVERIFY(signIn(false, account, password));
    const QString windowName = QStringLiteral("^Ostrel%1$").arg(account);
    qulonglong window = m_desk->waitForWindow(windowName);
    QVERIFY2(window, "no cloud window");

    // The tree: the online panel with a blue icon, the offline one grey, nothing below.
    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT(m_desk->windows(QStringLiteral("^加载中$")).isEmpty()
                                 && countBlue(shot = m_desk->grab(window), deviceIcon(0)) > 200,
                             StateWaitMs);
    QCOMPARE(countBlue(shot, deviceIcon(1)), 0);
    QVERIFY(countColour(shot, deviceIcon(1), kOfflineGrey, 30) > 200);

    // The group view: the account's group, folded, in place of the rows; the list again.
    m_desk->click(window, kGroupView.x(), kGroupView.y());
    QTRY_VERIFY_WITH_TIMEOUT(countBlue(shot = m_desk->grab(window), kFirstGroupName) > 30, StateWaitMs);
    const QRect belowName(42, 234, 32, 120);
    QCOMPARE(countBlue(shot, belowName), 0);
    QCOMPARE(countColour(shot, belowName, kOfflineGrey, 30), 0);
    m_desk->click(window, kListView.x(), kListView.y());
    QTRY_VERIFY_WITH_TIMEOUT(countBlue(m_desk->grab(window), deviceIcon(0)) > 200, StateWaitMs);
    QCOMPARE(countColour(shot, deviceIcon(2), qRgb(0xff, 0xff, 0xff), 4), deviceIcon(2).width() * deviceIcon(2).height());

    // The row's actions; its screens download the project from the server ...
    m_desk->click(window, kAllActions.x(), kAllActions.y());
    QTRY_VERIFY_WITH_TIMEOUT(countBlue(m_desk->grab(window), QRect(kScreensAction - QPoint(14, 14), QSize(28, 28))) > 100,
                             StateWaitMs);
    m_desk->click(window, kScreensAction.x(), kScreensAction.y());
    QTRY_VERIFY_WITH_TIMEOUT(asked(QStringLiteral("inter/configRequest"), {{"sn", sn}}), StateWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(asked(QStringLiteral("project/%1.qxz").arg(sn), {}), StateWaitMs);
    // ... ask for its password ...
    const qulonglong check = m_desk->waitForDialog(QStringLiteral("^云组态校验$"));
    QVERIFY2(check, "no password prompt");
    m_desk->type(QString::fromLatin1(World::ProjectPassword));
    m_desk->key(QStringLiteral("Return"));

    // ... and show the screen, whose values come from the panel through the tunnel.
    const World::CloudPanel panel = world.cloudPanel(sn);
    QTRY_VERIFY_WITH_TIMEOUT(!panel.values->receivedActions(QStringLiteral("SetPage")).isEmpty(), StateWaitMs);
    QCOMPARE(panel.values->receivedActions(QStringLiteral("SetPage")).first().value(QStringLiteral("sn")).toString(), sn);
    qulonglong screens = 0;
    QRect scene;
    screenFollowsThePanel(world, address, &screens, &scene);
    if (QTest::currentTestFailed())
        return;

    // A press on the bit button reaches the panel as the write of the other state.
    const QString expected = panel.values->value(kBitVariable).toDouble() != 0 ? QStringLiteral("0") : QStringLiteral("1");
    const QPoint button = scene.topLeft() + World::controlCentre(kBitButtonIndex);
    m_desk->click(screens, button.x(), button.y());
    QTRY_COMPARE_WITH_TIMEOUT(panel.values->receivedActions(QStringLiteral("setvalue")).size(), 1, StateWaitMs);
    const QJsonObject write = panel.values->receivedActions(QStringLiteral("setvalue")).first();
    QCOMPARE(write.value(QStringLiteral("id")).toInt(), kBitVariable);
    QCOMPARE(write.value(QStringLiteral("value")).toString(), expected);

    // The alarm page lists the panel's two alarms.
    QVERIFY(m_desk->focus(window));
    m_desk->click(window, kAlarmAction.x(), kAlarmAction.y());
    const qulonglong alarms = m_desk->waitForWindow(QStringLiteral("^报警管理\\(%1\\)$").arg(sn));
    QVERIFY2(alarms, "no alarm page");
    QVERIFY(asked(QStringLiteral("inter/listAlarm"), {{"sn", sn}}));
    QTRY_VERIFY_WITH_TIMEOUT(countRed(m_desk->grab(alarms), alarmIcon(1)) > 200, StateWaitMs);
    shot = m_desk->grab(alarms);
    QVERIFY(countRed(shot, alarmIcon(0)) > 200);
    QCOMPARE(countRed(shot, alarmIcon(2)), 0);
    m_desk->click(alarms, kAlarmClose.x(), kAlarmClose.y());
    QVERIFY2(m_desk->waitGone(QStringLiteral("^报警管理.*")), "the alarm page stays");

    // The historical data page shows the latest page of values and exports it.
    QVERIFY(m_desk->focus(window));
    m_desk->click(window, kHistoryAction.x(), kHistoryAction.y());
    const qulonglong history = m_desk->waitForWindow(QStringLiteral("^历史数据\\(%1\\)$").arg(sn));
    QVERIFY2(history, "no historical data page");
    QTRY_VERIFY_WITH_TIMEOUT(world.history()->requestCount() > 0, StateWaitMs);
    QCOMPARE(world.history()->lastRequest().fields.value(QStringLiteral("sn")), sn);
    // The export writes the rows the page holds: the reply is shown first.
    QTRY_VERIFY_WITH_TIMEOUT(countColour(m_desk->grab(history), kFirstHistoryRow, qRgb(0, 0, 0), 90) > 40, StateWaitMs);
    QVERIFY(m_desk->focus(history));
    m_desk->click(history, kExportTable.x(), kExportTable.y());
    QVERIFY2(m_desk->waitForDialog(QStringLiteral("^导出表格数据$")), "no file dialog");
    const QString csv = m_scratch.filePath(QStringLiteral("history-page.csv"));
    m_desk->key(QStringLiteral("ctrl+a"));
    m_desk->type(csv);
    m_desk->key(QStringLiteral("Return"));
    QVERIFY2(m_desk->waitForDialog(QStringLiteral("^提醒$")), "no export message");
    m_desk->key(QStringLiteral("Return"));
    QVERIFY2(m_desk->waitGone(QStringLiteral("^提醒$")), "the export message stays");
    checkHistoryCsv(csv, world, seed);

    // Switching the account signs out: every window closes, the sign-in dialog comes back ...
    QVERIFY(m_desk->focus(window));
    const QList<qulonglong> before = m_desk->popups();
    m_desk->click(window, kMenuButton.x(), kMenuButton.y());
    QVERIFY2(m_desk->waitForPopup(before), "no menu");
    for (int i = 0; i < kSwitchAccountItem; ++i)
        m_desk->key(QStringLiteral("Down"));
    m_desk->key(QStringLiteral("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(m_desk->windows(windowName).isEmpty(), StateWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_desk->windows(QStringLiteral("^远程监控$")).isEmpty(), StateWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_desk->windows(QStringLiteral("^历史数据.*")).isEmpty(), StateWaitMs);

    // ... and signing in again opens the account's window, which lists its devices anew.
    m_cloud.clearRequests();
    QVERIFY(signIn(false, account, password));
    window = m_desk->waitForWindow(windowName);
    QVERIFY2(window, "no cloud window after signing in again");
    QTRY_VERIFY_WITH_TIMEOUT(asked(QStringLiteral("inter/listDevice"), {}), StateWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(countBlue(m_desk->grab(window), deviceIcon(0)) > 200, StateWaitMs);
    QCOMPARE(ostrel->process->state(), QProcess::Running);
}

void tst_SystemRoads::cloudAccountChanges()
{
    World world(m_scratch.filePath(QStringLiteral("account")));
    const QString sn = QStringLiteral("SYSA1");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVERIFY(world.addCloudPanel(&m_cloud, sn, QStringLiteral("127.0.0.96"),
                                {{51, QStringLiteral("一号泵过载"), 3, QStringLiteral("86"), now - 3600},
                                 {52, QStringLiteral("水位过低"), 4, QStringLiteral("12"), now - 600}},
                                3));
    const QString account = QStringLiteral("13800000012");
    const QString password = QStringLiteral("pw-12");
    CloudAccount *cloud = World::serveAccount(&m_cloud, account, password, QStringLiteral("周工"),
                                              {{sn, QStringLiteral("泵站"), 1, 1}}, {{1, QStringLiteral("车间")}});
    Desktop::Program *ostrel = prepareOstrel();
    QVERIFY(World::writeTunnelConfig(ostrel->folder, world.cloudPanels()));
    QVERIFY(m_desk->run(ostrel));
    QVERIFY(signIn(false, account, password));
    const qulonglong window = m_desk->waitForWindow(QStringLiteral("^Ostrel%1$").arg(account));
    QVERIFY2(window, "no cloud window");
    QTRY_VERIFY_WITH_TIMEOUT(m_desk->windows(QStringLiteral("^加载中$")).isEmpty()
                                 && countBlue(m_desk->grab(window), deviceIcon(0)) > 200,
                             StateWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(asked(QStringLiteral("inter/alarmSummary"), {}), StateWaitMs);

    // Confirming an alarm on the alarm page lowers the panel's count on the cloud.
    m_desk->click(window, kAllActions.x(), kAllActions.y());
    QTRY_VERIFY_WITH_TIMEOUT(countBlue(m_desk->grab(window), QRect(kScreensAction - QPoint(14, 14), QSize(28, 28))) > 100,
                             StateWaitMs);
    m_desk->click(window, kAlarmAction.x(), kAlarmAction.y());
    const qulonglong alarms = m_desk->waitForWindow(QStringLiteral("^报警管理\\(%1\\)$").arg(sn));
    QVERIFY2(alarms, "no alarm page");
    QTRY_VERIFY_WITH_TIMEOUT(countRed(m_desk->grab(alarms), alarmIcon(1)) > 200, StateWaitMs);
    m_desk->click(alarms, kFirstAlarmConfirm.x(), kFirstAlarmConfirm.y());
    QTRY_COMPARE_WITH_TIMEOUT(cloud->alarmCount(sn), 1, StateWaitMs);
    QVERIFY(cloud->alarms(sn).first().confirmed);
    m_desk->click(alarms, kAlarmClose.x(), kAlarmClose.y());
    QVERIFY2(m_desk->waitGone(QStringLiteral("^报警管理.*")), "the alarm page stays");

    // The details show the cloud's record; a rename there reaches the cloud.
    QVERIFY(m_desk->focus(window));
    m_desk->click(window, kInfoAction.x(), kInfoAction.y());
    QTRY_VERIFY_WITH_TIMEOUT(asked(QStringLiteral("inter/getDeviceInfo"), {{"sn", sn}}), StateWaitMs);
    const qulonglong details = m_desk->waitForDialog(QStringLiteral("^Form\\(%1\\)$").arg(sn));
    QVERIFY2(details, "no details window");
    m_desk->click(details, kRenameButton.x(), kRenameButton.y());
    QVERIFY2(m_desk->waitForDialog(QStringLiteral("^修改设备名$")), "no rename dialog");
    m_desk->type(QStringLiteral("Pump-7"));
    m_desk->key(QStringLiteral("Return"));
    QTRY_COMPARE_WITH_TIMEOUT(cloud->devices().first().name, QStringLiteral("Pump-7"), StateWaitMs);
    QCOMPARE(ostrel->process->state(), QProcess::Running);
}

void tst_SystemRoads::screenFollowsThePanel(World &world, const QString &address, qulonglong *screens, QRect *scene)
{
    *screens = m_desk->waitForWindow(QStringLiteral("^远程监控$"));
    QVERIFY2(*screens, "no screens window");
    const int page = world.shownPage(address);
    world.setValues(address, page, 1);
    world.push(address);
    QTRY_VERIFY_WITH_TIMEOUT((*scene = sceneRect(m_desk->grab(*screens))).isValid(), StateWaitMs);

    // Twinkling texts and pictures turn every second on their own, and the
    // first values may still be coming in: watch the screen for a few turns
    // and leave out every pixel that moved meanwhile. A failed grab shows
    // nothing.
    auto grabScene = [this, screens, scene] {
        const QImage shot = m_desk->grab(*screens).copy(*scene);
        return shot.size() == scene->size() ? shot : QImage();
    };
    const QImage before = grabScene();
    QVERIFY2(!before.isNull(), "no grab of the screen");
    const int width = before.width();
    const int height = before.height();
    auto differs = [&](const QImage &shot, const QBitArray *skip, QBitArray *mark) {
        if (shot.isNull())
            return false;
        bool any = false;
        for (int y = 0; y < height; ++y) {
            const auto *was = reinterpret_cast<const QRgb *>(before.constScanLine(y));
            const auto *now = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                if (now[x] == was[x] || (skip && skip->testBit(y * width + x)))
                    continue;
                if (!mark)
                    return true;
                mark->setBit(y * width + x);
                any = true;
            }
        }
        return any;
    };
    QBitArray moving(width * height);
    QElapsedTimer watched;
    watched.start();
    int shots = 0;
    while ((shots < 6 || watched.elapsed() < 4000) && watched.elapsed() < 60000) {
        QTest::qWait(200);
        const QImage shot = grabScene();
        if (!shot.isNull()) {
            ++shots;
            differs(shot, nullptr, &moving);
        }
    }
    QVERIFY2(shots >= 6, "too few grabs of the screen");
    QVERIFY2(moving.count(true) < moving.size() / 2,
             qPrintable(QStringLiteral("%1 of %2 pixels move on their own").arg(moving.count(true)).arg(moving.size())));

    // A push that falls between two of the monitor's sockets is lost, as a
    // real panel's would be: the panel reports its values again meanwhile.
    // Once a grab shows them, the screen has followed; a later grab in
    // another twinkle turn does not undo that.
    world.setValues(address, page, 2);
    bool followed = false;
    QTRY_VERIFY_WITH_TIMEOUT((world.push(address), QCoreApplication::processEvents(),
                              followed = followed || differs(grabScene(), &moving, nullptr)),
                             StateWaitMs);
}

void tst_SystemRoads::checkHistoryCsv(const QString &path, const World &world, quint32 seed)
{
    // A header, then rows from the latest sample back, a minute apart, each
    // with the values of the project's history items.
    QList<int> ids;
    const QString db = m_scratch.filePath(QStringLiteral("cloud/project-%1/remote.dat").arg(seed));
    for (const QVariantList &row : projectdb::select(db, QStringLiteral("SELECT Addr FROM HisDataCollectorItem ORDER BY Id")))
        ids.append(row.value(0).toInt());
    QCOMPARE(ids.size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(readFile(path).endsWith("\r\n"), StateWaitMs);
    const QStringList lines = QString::fromUtf8(readFile(path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.first().count(QLatin1Char(',')), 2 + ids.size());
    QVERIFY(lines.first().contains(QStringLiteral("\"日期\",\"时间\"")));
    // The page begins at midnight: just after it, no sample may lie inside.
    const int last = World::HistoryCount - 1;
    const QDateTime dayStart = QDate::currentDate().startOfDay();
    if (QDateTime::fromSecsSinceEpoch(world.historyStart() + qint64(last) * World::HistoryStep) >= dayStart)
        QVERIFY2(lines.size() > 1, qPrintable(lines.join('\n')));
    for (int k = 1; k < lines.size(); ++k) {
        const int sample = last - (k - 1);
        const QDateTime time = QDateTime::fromSecsSinceEpoch(world.historyStart() + qint64(sample) * World::HistoryStep);
        QVERIFY(time >= dayStart);
        QStringList fields{QString::number(k), time.toString(QStringLiteral("yyyy-MM-dd")),
                           time.toString(QStringLiteral("HH:mm:ss"))};
        for (int id : ids)
            fields.append(QStringLiteral("%1.%2").arg(id).arg(sample));
        QCOMPARE(lines.at(k), QLatin1Char('"') + fields.join(QStringLiteral("\",\"")) + QLatin1Char('"'));
    }
}

bool tst_SystemRoads::asked(const QString &path, const QMap<QString, QString> &fields) const
{
    for (const CloudRequest &r : m_cloud.requests()) {
        if (r.path != path)
            continue;
        bool all = !path.startsWith(QLatin1String("inter/")) || r.fields.value(QStringLiteral("token")) == QLatin1String("demo-token");
        for (auto it = fields.cbegin(); it != fields.cend() && all; ++it)
            all = r.fields.value(it.key()) == it.value();
        if (all)
            return true;
    }
    return false;
}

QTEST_GUILESS_MAIN(tst_SystemRoads)
#include "tst_systemroads.moc"
