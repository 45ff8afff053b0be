// The real programs as a user meets them: started from program folders of
// their own under a real X display, driven by pointer and key events through
// the X server, read back from window names, the screen and what the
// loopback peers recorded.

#include "tests/support/cloudserver.h"
#include "tests/support/fixture.h"
#include "tests/support/lanfetchpeer.h"
#include "tests/support/panelvariablepeer.h"
#include "tests/system/desktop.h"
#include "tests/system/world.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

static const TestSupport::Fixture fixture;

namespace {

// Where the sign-in dialog's parts lie, from its top-left corner.
const QPoint kLanChoice(233, 97);
const QPoint kUserField(183, 132);
const QPoint kPasswordField(183, 172);
const QPoint kSignInButton(203, 264);
// A LAN row's buttons (details, remote view, screens, up/download), from the
// LAN window's corner; rows are 64 pixels apart.
const int kFirstRowY = 146;
const int kRowStep = 64;
const int kDetailsX = 216;
const int kScreensX = 297;
const QRgb kDetailsOrange = qRgb(0xe6, 0x7e, 0x22);

// The screen inside its red frame, in the window's coordinates.
QRect sceneRect(const QImage &window)
{
    const QRgb red = qRgb(0xff, 0, 0);
    int left = -1;
    int top = -1;
    for (int x = 0; x < window.width() && left < 0; ++x) {
        if (countColour(window, QRect(x, 0, 1, window.height()), red, 40) > 200)
            left = x;
    }
    for (int y = 0; y < window.height() && top < 0; ++y) {
        if (countColour(window, QRect(0, y, window.width(), 1), red, 40) > 300)
            top = y;
    }
    if (left < 0 || top < 0)
        return QRect();
    // The frame is two pixels wide around the 800 x 480 screen.
    return QRect(left + 2, top + 2, 800, 480);
}

using TestSupport::readFile;

} // namespace

class tst_SystemRoads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void lanPanelScreenIsLive();
    void cloudSignInListsTheAccount();

private:
    // A prepared Ostrel whose cloud address is the loopback server.
    Desktop::Program *prepareOstrel();
    // Types the account into the sign-in dialog and signs in.
    bool signIn(bool lan, const QString &user, const QString &password);
    void saveScreen(const QString &name);

    std::unique_ptr<Desktop> m_desk;
    QTemporaryDir m_scratch;
    CloudServer m_cloud;
};

void tst_SystemRoads::initTestCase()
{
    m_desk = std::make_unique<Desktop>();
    if (!m_desk->start())
        QSKIP(qPrintable(m_desk->skipReason()));
    QVERIFY(m_scratch.isValid());
    QVERIFY(m_cloud.listen());
}

void tst_SystemRoads::cleanup()
{
    if (QTest::currentTestFailed())
        saveScreen(QString::fromLatin1(QTest::currentTestFunction()));
}

void tst_SystemRoads::saveScreen(const QString &name)
{
    // For the reader of a failure: the screen at that moment.
    const QString path = QDir::temp().filePath(QStringLiteral("ostrel-system-%1.png").arg(name));
    if (m_desk->screenshot().save(path))
        qWarning("the screen is in %s", qPrintable(path));
}

Desktop::Program *tst_SystemRoads::prepareOstrel()
{
    Desktop::Program *ostrel = m_desk->prepare(QStringLiteral("Ostrel"));
    World::writeIni(ostrel->folder + QStringLiteral("/version.ini"), {{"version", "velmora"}});
    World::writeIni(ostrel->settings + QStringLiteral("/Velmora/Ostrel.conf"),
                    {{"hostName", m_cloud.baseUrl()}, {"projectPath", ostrel->home + QStringLiteral("/projects")}});
    return ostrel;
}

bool tst_SystemRoads::signIn(bool lan, const QString &user, const QString &password)
{
    const qulonglong dialog = m_desk->waitForWindow(QStringLiteral("^登录界面$"));
    if (!dialog)
        return false;
    if (lan)
        m_desk->click(dialog, kLanChoice.x(), kLanChoice.y());
    m_desk->click(dialog, kUserField.x(), kUserField.y());
    m_desk->key(QStringLiteral("ctrl+a"));
    m_desk->type(user);
    m_desk->click(dialog, kPasswordField.x(), kPasswordField.y());
    m_desk->key(QStringLiteral("ctrl+a"));
    m_desk->type(password);
    m_desk->click(dialog, kSignInButton.x(), kSignInButton.y());
    return true;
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
    QTRY_VERIFY_WITH_TIMEOUT(
        (shot = m_desk->grab(window),
         countColour(shot, QRect(kDetailsX - 8, kFirstRowY + kRowStep - 8, 16, 16), kDetailsOrange) > 40),
        10000);
    QVERIFY(countColour(shot, QRect(kDetailsX - 8, kFirstRowY - 8, 16, 16), kDetailsOrange) > 40);
    QCOMPARE(countColour(shot, QRect(kDetailsX - 8, kFirstRowY + 2 * kRowStep - 8, 16, 16), kDetailsOrange), 0);

    // Its screens button fetches the project over port 12345 ...
    const World::LanPanel panel = world.lanPanel(address);
    m_desk->click(window, kScreensX, kFirstRowY);
    QTRY_COMPARE_WITH_TIMEOUT(panel.fetch->requests().size(), 1, 15000);
    QCOMPARE(panel.fetch->requests().first().size(), 128);
    // ... asks for the project's password ...
    const qulonglong check = m_desk->waitForWindow(QStringLiteral("^云组态校验$"));
    QVERIFY2(check, "no password prompt");
    m_desk->type(QString::fromLatin1(World::ProjectPassword));
    m_desk->key(QStringLiteral("Return"));

    // ... and shows the screen, which asks the panel for its page's values.
    QTRY_VERIFY_WITH_TIMEOUT(!panel.values->receivedActions(QStringLiteral("SetPage")).isEmpty(), 20000);
    const qulonglong screens = m_desk->waitForWindow(QStringLiteral("^远程监控$"));
    QVERIFY2(screens, "no screens window");
    const int page = world.shownPage(address);
    world.setValues(address, page, 1);
    world.push(address);
    QRect scene;
    QTRY_VERIFY_WITH_TIMEOUT((scene = sceneRect(m_desk->grab(screens))).isValid(), 10000);
    QTest::qWait(1000);
    const QImage before = m_desk->grab(screens).copy(scene);

    // A value the panel changes shows on the screen.
    world.setValues(address, page, 2);
    world.push(address);
    QTRY_VERIFY_WITH_TIMEOUT(m_desk->grab(screens).copy(scene) != before, 10000);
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
    const qulonglong error = m_desk->waitForWindow(QStringLiteral("^错误$"));
    QVERIFY2(error, "no error box");
    m_desk->focus(error);
    m_desk->key(QStringLiteral("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(m_desk->windows(QStringLiteral("^错误$")).isEmpty(), 10000);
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
    QTRY_VERIFY_WITH_TIMEOUT(asked(QStringLiteral("inter/listDevice")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(asked(QStringLiteral("inter/listGroup")), 10000);
    QVERIFY(m_desk->windows(QStringLiteral("^登录界面$")).isEmpty());
}

QTEST_GUILESS_MAIN(tst_SystemRoads)
#include "tst_systemroads.moc"
