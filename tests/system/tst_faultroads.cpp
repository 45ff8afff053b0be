// Faults on the user's road, on the real Ostrel under a real X display: the
// cloud connection cut while the device list comes in, the panel going away
// under a shown screen, and the account taken over elsewhere (code 20001)
// while windows are open. Each time the user gets what the program promises
// and can go on working.

#include "tests/support/cloudserver.h"
#include "tests/support/fixture.h"
#include "tests/support/lanfetchpeer.h"
#include "tests/support/panelvariablepeer.h"
#include "tests/support/requiredtools.h"
#include "tests/support/waits.h"
#include "tests/system/desktop.h"
#include "tests/system/roads.h"
#include "tests/system/world.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

static const TestSupport::Fixture fixture;

namespace {

using Roads::sceneRect;
using TestSupport::StateWaitMs;

// The first LAN row's screens button, from the LAN window's corner.
const QPoint kFirstScreens(297, 170);
const int kRowStep = 63;
// In the screens window, the second panel's tile (it lies over the first one).
const QRect kSecondTile(640, 400, 800, 500);
// The cloud window's search field, and the device icons of its tree's rows.
const QPoint kSearchField(200, 88);
const int kTreeSlots = 7;
const QRect kFirstRowIcon(45, 212, 30, 30);
const int kTreeRowStep = 63;
// The cloud window's menu button, and the about entry of the menu it opens.
const QPoint kMenuButton(65, 682);
const QPoint kAboutEntry(92, 711);

const QString kUser = QStringLiteral("13800000031");
const QString kPassword = QStringLiteral("pw-31");
// Every box the program can raise on its own.
const QString kAnyBox = QStringLiteral("^(错误|警告|提醒)$");

// Rows the cloud window's tree shows: slots whose device icon is not blank.
int shownRows(const QImage &window)
{
    int rows = 0;
    for (int slot = 0; slot < kTreeSlots; ++slot) {
        const QRect icon = kFirstRowIcon.translated(0, slot * kTreeRowStep);
        if (countColour(window, icon, qRgb(0xff, 0xff, 0xff), 30) < icon.width() * icon.height() / 2)
            ++rows;
    }
    return rows;
}

using TestSupport::readFile;

} // namespace

class tst_FaultRoads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cloudDropsMidList();
    void panelVanishesUnderShownScreen();
    void forcedLogoutWhileWindowsAreOpen();

private:
    // A prepared Ostrel whose cloud address is the loopback server.
    Desktop::Program *prepareOstrel();
    // A click; the pointer leaves first, so that a click on the spot it
    // rests on is a real move too.
    void press(qulonglong window, int x, int y) const;
    bool signIn(bool lan, const QString &user, const QString &password);
    // Pages of "inter/listDevice" asked so far, in order.
    QList<int> askedPages() const;
    // The program's log files, as one text.
    QString logText() const;
    // No box comes up within this time.
    bool noBoxFor(int ms) const;
    void saveScreen(const QString &name);

    std::unique_ptr<Desktop> m_desk;
    QTemporaryDir m_scratch;
    std::unique_ptr<CloudServer> m_cloud;
    Desktop::Program *m_ostrel = nullptr;
};

void tst_FaultRoads::initTestCase()
{
    m_desk = std::make_unique<Desktop>();
    if (!m_desk->start())
        OSTREL_MISSING_TOOL(qPrintable(m_desk->skipReason()));
    QVERIFY(m_scratch.isValid());
}

void tst_FaultRoads::init()
{
    m_cloud = std::make_unique<CloudServer>();
    QVERIFY(m_cloud->listen());
}

void tst_FaultRoads::cleanup()
{
    if (QTest::currentTestFailed())
        saveScreen(QString::fromLatin1(QTest::currentTestFunction()));
    Desktop::stop(m_ostrel);
    m_ostrel = nullptr;
    m_cloud.reset();
}

void tst_FaultRoads::saveScreen(const QString &name)
{
    Roads::saveScreen(*m_desk, name);
}

Desktop::Program *tst_FaultRoads::prepareOstrel()
{
    Desktop::Program *ostrel = Roads::prepareOstrel(*m_desk, m_cloud->baseUrl());
    m_ostrel = ostrel;
    return ostrel;
}

void tst_FaultRoads::press(qulonglong window, int x, int y) const
{
    m_desk->tool(QStringLiteral("xdotool"), {"mousemove", "0", "0"});
    m_desk->click(window, x, y);
}

bool tst_FaultRoads::signIn(bool lan, const QString &user, const QString &password)
{
    return Roads::signIn(*m_desk, lan, user, password);
}

QList<int> tst_FaultRoads::askedPages() const
{
    QList<int> pages;
    for (const CloudRequest &r : m_cloud->requests()) {
        if (r.path == QLatin1String("inter/listDevice") && !r.fields.contains(QStringLiteral("sn")))
            pages.append(r.fields.value(QStringLiteral("page")).toInt());
    }
    return pages;
}

QString tst_FaultRoads::logText() const
{
    QString log;
    for (const QFileInfo &file : QDir(m_ostrel->working + QStringLiteral("/log")).entryInfoList(QDir::Files))
        log += QString::fromUtf8(readFile(file.filePath()));
    return log;
}

bool tst_FaultRoads::noBoxFor(int ms) const
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (!m_desk->windows(kAnyBox).isEmpty())
            return false;
        QTest::qWait(100);
    }
    return true;
}

void tst_FaultRoads::cloudDropsMidList()
{
    // 45 devices: pages 0 and 2 hold "keep" devices, page 1 the "late" ones.
    QList<World::CloudDevice> devices;
    for (int i = 0; i < 45; ++i) {
        const bool late = i >= 20 && i < 40;
        devices.append({QStringLiteral("FLT%1").arg(i + 100),
                        QStringLiteral("%1-%2").arg(QLatin1String(late ? "late" : "keep")).arg(i + 100), 1, 1});
    }
    World::serveAccount(m_cloud.get(), kUser, kPassword, QStringLiteral("王工"), devices, {{1, QStringLiteral("车间")}});
    m_cloud->setReply(QStringLiteral("inter/alarmSummary"), CloudReply::ok2());
    // The first reply to page 1 announces its length, sends half and closes the connection.
    int cut = 0;
    m_cloud->setHandler(QStringLiteral("inter/listDevice"), [devices, &cut](const CloudRequest &r) {
        CloudReply reply = World::devicePage(devices, r);
        if (r.fields.value(QStringLiteral("page")) == QLatin1String("1") && cut++ == 0)
            reply.dropHalfway = true;
        return reply;
    });
    QVERIFY(m_desk->run(prepareOstrel()));
    QVERIFY(signIn(false, kUser, kPassword));
    const qulonglong window = m_desk->waitForWindow(QStringLiteral("^Ostrel%1$").arg(kUser));
    QVERIFY2(window, "no cloud window");

    // The cut page is asked again and the list goes on to its end, without a box.
    QTRY_VERIFY_WITH_TIMEOUT(askedPages().contains(2), StateWaitMs);
    const QList<int> pages = askedPages();
    QCOMPARE(pages.count(1), 2);
    QVERIFY(pages.indexOf(2) > pages.lastIndexOf(1));
    QTRY_VERIFY_WITH_TIMEOUT(m_desk->windows(QStringLiteral("^加载中$")).isEmpty(), StateWaitMs);
    QVERIFY2(m_desk->windows(kAnyBox).isEmpty(), "a box came up for the cut list");
    // (The program met the cut: its log has the closed connection of page 1,
    // in Qt's Chinese words when its translation is installed.)
    QVERIFY2(logText().contains(QRegularExpression(
                 QStringLiteral("(Connection closed|连接已关闭).*inter/listDevice.*page=1"))),
             "the cut did not reach the program");

    // Every device is in the tree: the late page's, the first page's and the last one.
    QVERIFY(m_desk->focus(window));
    struct Search
    {
        const char *text;
        int rows;
    };
    for (const Search &search : {Search{"late", kTreeSlots}, Search{"keep-1", kTreeSlots}, Search{"FLT144", 1},
                                 Search{"FLT139", 1}, Search{"nothing", 0}}) {
        press(window, kSearchField.x(), kSearchField.y());
        m_desk->key(QStringLiteral("ctrl+a"));
        m_desk->type(QString::fromLatin1(search.text));
        QTRY_COMPARE_WITH_TIMEOUT(shownRows(m_desk->grab(window)), search.rows, StateWaitMs);
    }
    QVERIFY(m_desk->windows(kAnyBox).isEmpty());
}

void tst_FaultRoads::panelVanishesUnderShownScreen()
{
    World world(m_scratch.filePath(QStringLiteral("vanish")));
    const QString first = QStringLiteral("127.0.0.93");
    const QString second = QStringLiteral("127.0.0.94");
    QVERIFY(world.addLanPanel(first, QStringLiteral("一号泵"), 3));
    QVERIFY(world.addLanPanel(second, QStringLiteral("二号泵"), 4));
    Desktop::Program *ostrel = prepareOstrel();
    QVERIFY(World::writeLocalNet(ostrel->folder, {{first, QStringLiteral("一号泵")}, {second, QStringLiteral("二号泵")}}));
    QVERIFY(m_desk->run(ostrel));
    QVERIFY(signIn(true, QStringLiteral("opsdesk@lan"), QStringLiteral("7461")));
    const qulonglong window = m_desk->waitForWindow(QStringLiteral("^Ostrelopsdesk@lan$"));
    QVERIFY2(window, "no LAN window");
    QTRY_VERIFY_WITH_TIMEOUT(Roads::lanRowShown(m_desk->grab(window), 1), StateWaitMs);

    // The first panel's screen, live.
    const World::LanPanel panel = world.lanPanel(first);
    press(window, kFirstScreens.x(), kFirstScreens.y());
    QVERIFY2(m_desk->waitForDialog(QStringLiteral("^云组态校验$")), "no password prompt");
    m_desk->type(QString::fromLatin1(World::ProjectPassword));
    m_desk->key(QStringLiteral("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(!panel.values->receivedActions(QStringLiteral("SetPage")).isEmpty(), StateWaitMs);
    const qulonglong screens = m_desk->waitForWindow(QStringLiteral("^远程监控$"));
    QVERIFY2(screens, "no screens window");
    world.setValues(first, world.shownPage(first), 1);
    world.push(first);
    QRect scene;
    QTRY_VERIFY_WITH_TIMEOUT((scene = sceneRect(m_desk->grab(screens))).isValid(), StateWaitMs);

    // The panel goes away: its connection is cut and it listens no more. No
    // box comes up, and the screen stays where it was.
    panel.values->close();
    QVERIFY2(noBoxFor(3000), "a box came up for the lost panel");
    QVERIFY(m_desk->windows(QStringLiteral("^远程监控$")).contains(screens));
    QVERIFY(sceneRect(m_desk->grab(screens)) == scene);

    // The other panel's screen still opens from the LAN window, and is live.
    const World::LanPanel other = world.lanPanel(second);
    m_desk->tool(QStringLiteral("xdotool"), {"windowraise", QString::number(window)});
    press(window, kFirstScreens.x(), kFirstScreens.y() + kRowStep);
    QTRY_COMPARE_WITH_TIMEOUT(other.fetch->requests().size(), 1, StateWaitMs);
    QVERIFY2(m_desk->waitForDialog(QStringLiteral("^云组态校验$")), "no password prompt for the other panel");
    m_desk->type(QString::fromLatin1(World::ProjectPassword));
    m_desk->key(QStringLiteral("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(!other.values->receivedActions(QStringLiteral("SetPage")).isEmpty(), StateWaitMs);
    const int page = world.shownPage(second);
    world.setValues(second, page, 1);
    world.push(second);
    QTest::qWait(1500);
    const QImage before = m_desk->grab(screens).copy(kSecondTile);
    world.setValues(second, page, 2);
    world.push(second);
    QTRY_VERIFY_WITH_TIMEOUT(m_desk->grab(screens).copy(kSecondTile) != before, StateWaitMs);
    QVERIFY(m_desk->windows(kAnyBox).isEmpty());
    QVERIFY2(logText().contains(QStringLiteral("TunnelSocket错误")), "the lost connection is not in the log");
}

void tst_FaultRoads::forcedLogoutWhileWindowsAreOpen()
{
    const QList<World::CloudDevice> devices{{QStringLiteral("FLT1"), QStringLiteral("一号机"), 1, 1},
                                            {QStringLiteral("FLT2"), QStringLiteral("二号机"), 0, 1}};
    World::serveAccount(m_cloud.get(), kUser, kPassword, QStringLiteral("王工"), devices, {{1, QStringLiteral("车间")}});
    QVERIFY(m_desk->run(prepareOstrel()));
    QVERIFY(signIn(false, kUser, kPassword));
    const QString windowName = QStringLiteral("^Ostrel%1$").arg(kUser);
    const qulonglong window = m_desk->waitForWindow(windowName);
    QVERIFY2(window, "no cloud window");
    QTRY_VERIFY_WITH_TIMEOUT(m_desk->windows(QStringLiteral("^加载中$")).isEmpty(), StateWaitMs);

    // The about window, from the menu, beside the cloud window.
    const QList<qulonglong> before = m_desk->popups();
    press(window, kMenuButton.x(), kMenuButton.y());
    QVERIFY2(m_desk->waitForPopup(before), "no menu");
    press(window, kAboutEntry.x(), kAboutEntry.y());
    QVERIFY2(m_desk->waitForWindow(QStringLiteral("^关于$")), "no about window");

    // The account is signed in elsewhere: the next poll of the cloud is answered with 20001.
    m_cloud->clearRequests();
    const CloudReply taken = CloudReply::logout();
    for (const char *path : {"inter/listDevice", "inter/alarmSummary", "inter/listGroup"})
        m_cloud->setReply(QString::fromLatin1(path), taken);
    const qulonglong box = m_desk->waitForWindow(QStringLiteral("^提醒$"));
    QVERIFY2(box, "no forced-logout box");
    // Every window has gone, and the sign-in dialog waits for the box.
    QVERIFY(m_desk->windows(windowName).isEmpty());
    QVERIFY(m_desk->windows(QStringLiteral("^关于$")).isEmpty());
    QVERIFY(m_desk->windows(QStringLiteral("^登录界面$")).isEmpty());
    QVERIFY(m_desk->windows(QStringLiteral("^错误$")).isEmpty());

    // Once it is read, the sign-in dialog is back, without signing in by itself ...
    World::serveAccount(m_cloud.get(), kUser, kPassword, QStringLiteral("王工"), devices, {{1, QStringLiteral("车间")}});
    m_cloud->setReply(QStringLiteral("inter/alarmSummary"), CloudReply::ok2());
    m_cloud->clearRequests();
    QVERIFY(m_desk->focus(box));
    m_desk->key(QStringLiteral("Return"));
    QVERIFY2(m_desk->waitForWindow(QStringLiteral("^登录界面$")), "no sign-in dialog after the box");
    QTRY_VERIFY_WITH_TIMEOUT(m_desk->windows(windowName).isEmpty(), StateWaitMs);
    // Time in which a sign-in by itself would have been sent.
    QTest::qWait(1500);
    for (const CloudRequest &r : m_cloud->requests())
        QVERIFY2(r.path != QLatin1String("inter/userLogin"), "signed in by itself");

    // ... and the account signs in again, its devices listed with the new sign-in.
    QVERIFY(signIn(false, kUser, kPassword));
    QVERIFY2(m_desk->waitForWindow(windowName), "no cloud window after signing in again");
    QTRY_VERIFY_WITH_TIMEOUT(!askedPages().isEmpty(), StateWaitMs);
    QVERIFY(m_desk->windows(kAnyBox).isEmpty());
}

QTEST_GUILESS_MAIN(tst_FaultRoads)
#include "tst_faultroads.moc"
