// Opening a LAN panel's screens through the cloud configuration manager: a
// builder-made project in the panel's folder, the real device object, the
// layout window and the panel peer on loopback.

#include "devices/memoryblockvariable.h"
#include "devices/variablemanager.h"
#include "devices/variablemonitor.h"
#include "platform/tunnelkit.h"
#include "screen/buttonitems.h"
#include "screen/lampitems.h"
#include "screen/layout/cloudconfigurationmanager.h"
#include "screen/layout/layoutmainwindow.h"
#include "screen/layout/mdiarea.h"
#include "screen/numberitems.h"
#include "screen/scene.h"
#include "screen/view.h"
#include "tests/screen/projecttest.h"
#include "tests/support/fixture.h"
#include "tests/support/panelvariablepeer.h"
#include "tunnel/pgtunnelmanage.h"
#include "tunnel/vnctunnelconnect.h"

#include <QApplication>
#include <QHostAddress>
#include <QJsonObject>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// One string serves as listening address, serial number, device key and database folder key, so
// the lookups by each of them lead to the same panel.
const char *const kPanel = "127.0.0.134";
// The tests need at least screen 3 and variable 13 to exist, and compare item counts with
// controlsPerScreen rather than with a repeated number.
const projectdb::Size kSize{3, 31, 2, 20, 3, 2};
// Variable ids on the panel. They must stay equal to the WordSceneExAddr and SceneIdAddr values
// that plainProject() writes as plain numbers.
enum Address { WordScreen = 11, ScreenIndex = 13 };

// Nothing locks, hides or offsets a control; the screen word and the shown
// screen's index go to fixed variables; screen codes are Id + 100.
bool plainProject(const QString &path)
{
    // The statements are joined with &&, so the first failure stops the rest and returns false.
    // The write and monitor ids set here (5 for the button, 6 for the lamp, 7 for the number
    // input) are the ones lanPanelRoad() checks.
    return projectdb::exec(path, QStringLiteral("UPDATE RemoteOption SET WordSceneExAddr = 11, SceneIdAddr = 13, "
                                                "AutoClear = 1, BitSceneExAddr = 0, PermissionLevelAddr = 0, "
                                                "UserLevelAddr = 0 WHERE Id = 1"))
        && projectdb::exec(path, QStringLiteral("UPDATE Advance SET BitCtrlId = 0, ValidLvCtrlId = 0, ReqPassword = 0, "
                                                "PressTime = 0, UseHotkey = 0, Inform = 0, InformReg = 0"))
        && projectdb::exec(path, QStringLiteral("UPDATE Show SET BitCtrlId = 0, ValidLvCtrlId = 0, WordCtrlId = 0"))
        && projectdb::exec(path, QStringLiteral("UPDATE ControlBitButton SET Function = 1, ExecEffect = 0, IsWriteAddrOffSet = 0, "
                                                "IsUseMacro = 0, WriteAddrID = 5"))
        && projectdb::exec(path, QStringLiteral("UPDATE ControlBitLamp SET IsMonitorOffset = 0, IsWordBit = 0, "
                                                "MonitorAddrID = 6"))
        && projectdb::exec(path, QStringLiteral("UPDATE ControlNumberInput SET IsWriteAddrOffSet = 0, IsCheckRange = 0, "
                                                "IsPassWord = 0, IsUseMacro = 0, WriteAddrID = 7, "
                                                "DataDisplayTypeIndex = 0, DecimalDigits = 0, ScaleTransformID = 0"))
        && projectdb::exec(path, QStringLiteral("UPDATE Scene SET Code = Id + 100"));
}

// Looks at top-level items only and also accepts classes derived from T; null when there is none,
// so callers verify the result before using it.
template <class T> T *firstOf(Scene *scene)
{
    for (AbstractItem *item : scene->topLevelItems()) {
        if (T *found = qobject_cast<T *>(item))
            return found;
    }
    return nullptr;
}

// Keeps the order and the repeats, so comparing with a one-element list proves that the value was
// written exactly once since clearReceived().
QStringList writes(const PanelVariablePeer &peer, int id)
{
    QStringList values;
    for (const QJsonObject &m : peer.receivedActions(QStringLiteral("setvalue"))) {
        if (m.value(QStringLiteral("id")).toInt() == id)
            values << m.value(QStringLiteral("value")).toString();
    }
    return values;
}

// A press reaches every control under it, and the builder's controls
// overlap: the others there are hidden for the press.
void click(View *view, AbstractItem *item)
{
    const QPointF centre = item->sceneBoundingRect().center();
    QList<QGraphicsItem *> hidden;
    for (QGraphicsItem *other : view->scene()->items(centre)) {
        // Ancestors stay visible, because hiding a parent would hide the item itself.
        if (other != item && !item->isAncestorOf(other)) {
            other->setVisible(false);
            hidden << other;
        }
    }
    const QPoint at = view->mapFromScene(centre);
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // items() returned visible items only, so showing them all restores the former state. It comes
    // after the release because QTest delivers both events before it returns.
    for (QGraphicsItem *other : hidden)
        other->setVisible(true);
}

// Counts the tunnel slots in use: MappingAt() returns 0 for a slot that holds a mapping and fills
// record for it.
int mappings()
{
    int n = 0;
    for (int i = 0; i < TunnelKit::MappingCount; ++i) {
        char record[TunnelKit::RecordSize];
        if (TunnelKit::MappingAt(i, record) == 0)
            ++n;
    }
    return n;
}

} // namespace

// The peer and the project are set up once and shared by all tests, so values set on the peer by
// one test remain for the next.
class tst_CloudConfiguration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void lanPanelRoad();
    void openAgainAndAfterClosing();
    void failures();

private:
    // Reads the type from the project itself, so the database must be written before the peer gets
    // its first value.
    int typeOf(int id) const
    {
        return projectdb::select(ProjectTest::databasePath(kPanel),
                                 QStringLiteral("SELECT DataType FROM Variant WHERE Id = ?"), {id})
            .value(0)
            .value(0)
            .toInt();
    }
    // Changes only what the peer holds; the tests call pushValues() afterwards where the open
    // screen should hear of it.
    void setPeer(int id, const QString &value) { m_peer.setVariable(id, typeOf(id), value); }

    PanelVariablePeer m_peer;
    QTemporaryDir m_tunnelDir;
};

void tst_CloudConfiguration::initTestCase()
{
    ProjectTest::setUp(QStringLiteral("cloud-tester"));
    // Applies to the whole process, so cleanupTestCase() switches it off again.
    OstrelConfigureManager::instance()->setOfflineMode(true);
    QVERIFY(m_peer.listen(QHostAddress(QLatin1String(kPanel)), 7600));
    m_peer.setSn(QLatin1String(kPanel));
    const QString path = ProjectTest::databasePath(kPanel);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The builder's project comes first, then the simplifying updates, and the stamp once the
    // content is final.
    QVERIFY(projectdb::write(path, 11, kSize));
    QVERIFY(plainProject(path));
    ProjectTest::stamp(path, 100);
    // Ids start at 1, and each variable gets a known "0", so that a later "1" or "103" is a real
    // change.
    for (int id = 1; id <= kSize.variables; ++id)
        setPeer(id, QStringLiteral("0"));
}

void tst_CloudConfiguration::cleanupTestCase()
{
    // A failing check leaves its test at once and may leave the window open; this removes what is
    // left.
    if (LayoutMainWindow *window = CloudConfigurationManager::instance()->layoutWindow())
        delete window;
    OstrelConfigureManager::instance()->setOfflineMode(false);
}

// Opened as the window switchboard opens it: the first screen in the layout
// window with live values, presses and entries written, the screen word
// followed and answered, and closing stops everything.
void tst_CloudConfiguration::lanPanelRoad()
{
    // A live tunnel slot of another device: the window's clean-up frees it.
    QFile config(m_tunnelDir.filePath(QStringLiteral("demoTunnel.cfg")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[client]\nserver=tunnel.invalid:7781\nsysinfo=(Type){0}(DevID){}(MaxPeer){32}\n[peers]\n"
                 "CL1=127.0.0.9\n");
    config.close();
    TunnelKit::setConfigDirectory(m_tunnelDir.path());
    QCOMPARE(VNCTunnelConnect::getInstance()->StarTunnel(), 0);
    QCOMPARE(PGTunnelManage::instance()->setTunnel(QStringLiteral("CL1")), 0);
    // The baseline for the check after closing: 0 slots there means something only because one was
    // in use here.
    QCOMPARE(mappings(), 1);

    const QString key = QLatin1String(kPanel);
    CloudConfigurationManager *manager = CloudConfigurationManager::instance();
    {
        // Must exist before addDevice() and live until it returns, since the password is asked for
        // during the call; the braces end it right after.
        const auto answers = ProjectTest::answerPassword();
        QVERIFY(manager->addDevice(key, QString()));
    }
    // QPointers turn null when their object is destroyed, which is how the closing checks below
    // notice that the window and the view are gone.
    QPointer<LayoutMainWindow> window = manager->layoutWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QPointer<View> view = qobject_cast<View *>(window->findWidget(key));
    QVERIFY(view);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(view->windowTitle(), key);
    QVERIFY(view->currentScene());
    QCOMPARE(view->currentScene()->getID(), 1);
    QCOMPARE(view->currentScene()->topLevelItems().size(), kSize.controlsPerScreen);
    QPointer<ProjectVO> device = view->getProjectVO();
    QVERIFY(device);
    QCOMPARE(device->getDeviceSn(), key);
    // The monitor may not exist yet on the first tries, so it is tested before its socket.
    QTRY_VERIFY_WITH_TIMEOUT(device->getVariableManager()->monitor()
                                 && device->getVariableManager()->monitor()->isSocketConnected(),
                             10000);

    // The panel's values show and follow.
    auto *lamp = firstOf<BitLamp>(view->currentScene());
    QVERIFY(lamp && lamp->monitorVar());
    QCOMPARE(lamp->monitorVar()->id(), 6);
    // Both directions are tried, so a lamp that is merely stuck in one state cannot pass.
    setPeer(6, QStringLiteral("1"));
    m_peer.pushValues({6});
    QTRY_COMPARE_WITH_TIMEOUT(lamp->state(), 1, 10000);
    setPeer(6, QStringLiteral("0"));
    m_peer.pushValues({6});
    QTRY_COMPARE_WITH_TIMEOUT(lamp->state(), 0, 10000);

    // A press and an entry reach the panel.
    m_peer.clearReceived();
    auto *button = firstOf<BitButton>(view->currentScene());
    QVERIFY(button);
    QCOMPARE(button->writeVar()->id(), 5);
    click(view, button);
    QTRY_VERIFY_WITH_TIMEOUT(!writes(m_peer, 5).isEmpty(), 10000);
    auto *input = firstOf<NumberInput>(view->currentScene());
    QVERIFY(input);
    QCOMPARE(input->writeVar()->id(), 7);
    {
        // Set up before the click, because the modal dialog blocks inside it. The second function
        // accepts nothing but an InputDialog, which is why a static_cast is enough in the first.
        TestSupport::ModalAnswerer answers;
        answers.expect([](QWidget *widget) {
            auto *dialog = static_cast<InputDialog *>(widget);
            dialog->setTextValue(QStringLiteral("7"));
            dialog->accept();
        }, [](QWidget *widget) { return qobject_cast<InputDialog *>(widget) != nullptr; });
        click(view, input);
        // Fails if no such dialog was ever answered, so an input that opens nothing is noticed
        // here.
        QVERIFY(answers.wait());
    }
    QTRY_COMPARE_WITH_TIMEOUT(writes(m_peer, 7), QStringList{QStringLiteral("7")}, 10000);

    // The screen word switches (by the screen's code); the index is written
    // back and the word cleared, once.
    m_peer.clearReceived();
    // Codes are Id + 100, so 103 selects screen 3. The index written back counts from 0 and is
    // therefore 2, and 65535 is the value that marks the word as cleared.
    setPeer(WordScreen, QStringLiteral("103"));
    m_peer.pushValues({WordScreen});
    QTRY_COMPARE_WITH_TIMEOUT(view->currentScene()->getID(), 3, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(writes(m_peer, ScreenIndex), QStringList{QStringLiteral("2")}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(writes(m_peer, WordScreen), QStringList{QStringLiteral("65535")}, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_peer.receivedActions(QStringLiteral("SetPage")).isEmpty(), 10000);
    QCOMPARE(m_peer.receivedActions(QStringLiteral("SetPage")).last().value(QStringLiteral("page")).toInt(), 2);
    QCOMPARE(view->currentScene()->topLevelItems().size(), kSize.controlsPerScreen);

    // Closing the window: the view goes, the live values stop, the slots are free.
    window->close();
    // Closing destroys the window and its view through the event loop, so both need a retrying
    // check rather than an immediate one.
    QTRY_VERIFY(!window);
    QTRY_VERIFY(!view);
    QVERIFY(!manager->layoutWindow());
    // The device object outlives its view, so its monitor has to be stopped explicitly and can
    // still be asked about it here.
    QVERIFY(device);
    QTRY_VERIFY(!device->getVariableManager()->monitor()->isRunning());
    // Nothing more is asked of the panel.
    m_peer.clearReceived();
    // Long enough for a repeated request to show up if polling were still going on.
    QTest::qWait(2500);
    QVERIFY(m_peer.received().isEmpty());
    QCOMPARE(mappings(), 0);
    QCOMPARE(PGTunnelManage::instance()->getSNPort(QStringLiteral("CL1")), -1);
    PGTunnelManage::instance()->removeAllTunnels();
    VNCTunnelConnect::getInstance()->StopTunnel();
}

// The same key again: unchanged, only brought to the front; after the view
// was closed, a new object and a new tile.
void tst_CloudConfiguration::openAgainAndAfterClosing()
{
    const QString key = QLatin1String(kPanel);
    CloudConfigurationManager *manager = CloudConfigurationManager::instance();
    {
        const auto answers = ProjectTest::answerPassword();
        QVERIFY(manager->addDevice(key, QString()));
    }
    QPointer<LayoutMainWindow> window = manager->layoutWindow();
    QVERIFY(window);
    QPointer<View> view = qobject_cast<View *>(window->findWidget(key));
    QVERIFY(view);
    QPointer<ProjectVO> device = view->getProjectVO();
    {
        TestSupport::LogCapture log;
        // Returns false although nothing failed: the key is already open. No password answer is
        // set up either, so this call must not ask for one.
        QVERIFY(!manager->addDevice(key, QString()));
        QVERIFY(log.contains(QStringLiteral("The device object is already exist and not change happen")));
    }
    // Still one tile holding the very same view, so the second call added nothing.
    QCOMPARE(window->mdiArea()->subWindowList().size(), 1);
    QCOMPARE(window->findWidget(key), view.data());
    QVERIFY(device);

    // The user closes the tile: the next call makes a new view in a new tile.
    window->closeAll();
    QTRY_VERIFY(!view);
    QTRY_COMPARE(window->mdiArea()->subWindowList().size(), 0);
    {
        const auto answers = ProjectTest::answerPassword();
        QVERIFY(manager->addDevice(key, QString()));
    }
    // Looked up afresh, because the first pointer turned null with the old view; the new one
    // starts at screen 1 again.
    QPointer<View> again = qobject_cast<View *>(window->findWidget(key));
    QVERIFY(again);
    QCOMPARE(window->mdiArea()->subWindowList().size(), 1);
    QCOMPARE(again->currentScene()->getID(), 1);
    QVERIFY(again->getProjectVO());
    window->close();
    QTRY_VERIFY(!window);
}

void tst_CloudConfiguration::failures()
{
    CloudConfigurationManager *manager = CloudConfigurationManager::instance();
    // No project for this key: logged, false, and the window made stays hidden.
    TestSupport::LogCapture log;
    QVERIFY(!manager->addDevice(QStringLiteral("CC-NO-PROJECT"), QString()));
    QVERIFY(log.contains(QStringLiteral("CloudConfigurationManager::addDevice: failed to get device device")));
    QVERIFY(manager->layoutWindow());
    QVERIFY(!manager->layoutWindow()->isVisible());
    // cleanupTestCase() asks for layoutWindow() once more, so the manager has to forget a window
    // that is deleted from outside.
    delete manager->layoutWindow();
}

QTEST_MAIN(tst_CloudConfiguration)
#include "tst_cloudconfiguration.moc"
