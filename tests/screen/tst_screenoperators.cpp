// Screens built from builder-made projects: the screen operators, the
// device object's viewer with its PLC wiring and language, and the viewer's
// screen switching.

#include "core/programfolder.h"
#include "devices/memoryblockvariable.h"
#include "devices/variablemanager.h"
#include "devices/variablemonitor.h"
#include "project/view/hmiuserpasswordvo.h"
#include "screen/abstractitem.h"
#include "screen/itemfactory.h"
#include "screen/operators/sceneoperator.h"
#include "screen/scene.h"
#include "screen/view.h"
#include "tests/screen/projecttest.h"
#include "tests/support/panelvariablepeer.h"

#include <QApplication>
#include <QHostAddress>
#include <QJsonObject>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// The tests count on what this size yields: screens 1 to 3 but no screen 8, at least five
// SceneControl rows on screen 1, and a control of type 0x1000F. Change it only if these still
// hold.
const projectdb::Size kSize{3, 31, 2, 20, 3, 2};

// Creates a throwaway item with neither parent nor scene and asks it for its class, so the
// expectation follows ItemFactory instead of a second table in the test. If the factory makes no
// item, the name is empty.
QString className(int type)
{
    std::unique_ptr<AbstractItem> item(ItemFactory::instance()->create(type, nullptr, nullptr));
    return item ? QString::fromLatin1(item->metaObject()->className()) : QString();
}

// The SceneControl rows of a screen: Id to Type.
QMap<int, int> controlsOf(const QString &path, int screen)
{
    // QMap keeps its keys sorted, so firstKey(), begin() + 1 and so on pick controls by ascending
    // Id. The tests rely on it to find the same rows again after they have been edited.
    QMap<int, int> controls;
    for (const QVariantList &row :
         projectdb::select(path, QStringLiteral("SELECT Id, Type FROM SceneControl WHERE ScreenId = ?"), {screen}))
        controls.insert(row.at(0).toInt(), row.at(1).toInt());
    return controls;
}

// Returns an empty string when items and rows agree, otherwise the first difference as text for
// QVERIFY2. The check runs from items to rows only, so the count has to be compared first: a row
// without an item would otherwise go unnoticed. Only top-level items are looked at.
QString itemsMatch(Scene *scene, const QMap<int, int> &controls)
{
    const QList<AbstractItem *> items = scene->topLevelItems();
    if (items.size() != controls.size())
        return QStringLiteral("%1 items for %2 rows").arg(items.size()).arg(controls.size());
    for (AbstractItem *item : items) {
        if (!controls.contains(item->getID()))
            return QStringLiteral("item %1 has no row").arg(item->getID());
        const QString expected = className(controls.value(item->getID()));
        if (expected != QLatin1String(item->metaObject()->className()))
            return QStringLiteral("item %1 is a %2, not a %3")
                .arg(item->getID())
                .arg(QLatin1String(item->metaObject()->className()), expected);
    }
    return QString();
}

// An invalid QVariant stands for no entry and removes the key, which differs from storing 0. The
// QSettings object writes the file when it goes out of scope, so the device opened next reads the
// new value.
void setLanguage(const QString &sn, const QVariant &value)
{
    QSettings ini(ProgramFolder::filePath(QStringLiteral("version.ini")), QSettings::IniFormat);
    if (value.isValid())
        ini.setValue(QStringLiteral("/language/%1").arg(sn), value);
    else
        ini.remove(QStringLiteral("/language/%1").arg(sn));
}

int storedLanguage(const QString &sn)
{
    QSettings ini(ProgramFolder::filePath(QStringLiteral("version.ini")), QSettings::IniFormat);
    // No test uses -100 as a language, so a missing entry cannot pass for a stored one.
    return ini.value(QStringLiteral("/language/%1").arg(sn), -100).toInt();
}

} // namespace

// Each test opens a device of its own and in most cases takes over its viewer through a
// unique_ptr. Changes to the project file go in through the edit callback of openDevice, or
// through projectdb followed by reopen, which rebuilds the same device object and viewer.
class tst_ScreenOperators : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void deviceGetsItsViewer();
    void switchSceneBuildsTheOthers();
    void rebuildKeepsItemsAndFollowsRows();
    void badControls();
    void buildSurvivesDeletionAndKeyChanges();
    void plcSwitchingOncePerChange();
    void userLevelFromAndToThePlc();
    void language_data();
    void language();
    void withoutRemoteOptions();
    void staleScreensDropped();
    void panelPeerDrivesTheScreen();
    void shownScreenAgainSendsNoPage();

private:
    // Process id plus counter: process 4711 makes SO4711-1, SO4711-2 and so on. Object stores and
    // entries in version.ini are kept under this name, so a repeat would mix one test's data into
    // another.
    QString newSn() { return QStringLiteral("SO%1-%2").arg(QCoreApplication::applicationPid()).arg(++m_devices); }
    int m_devices = 0;
    // Passed to each reopen and then lowered, 90, 89, 88, so no two rebuilds get the same stamp.
    int m_stamp = 90;
};

void tst_ScreenOperators::initTestCase()
{
    ProjectTest::setUp(QStringLiteral("screenoperators-tester"));
}

void tst_ScreenOperators::deviceGetsItsViewer()
{
    const QString sn = newSn();
    ProjectVO *device = ProjectTest::openDevice(sn, kSize, 3);
    QVERIFY(device);
    // QPointer turns null by itself when the viewer is deleted. The device must let go as well:
    // after the delete below getView() gives null, not a dangling pointer.
    QPointer<View> view = device->getView();
    QVERIFY(view);
    QCOMPARE(view->getProjectVO(), device);
    QVERIFY(view->testAttribute(Qt::WA_DeleteOnClose));
    Scene *scene = view->currentScene();
    QVERIFY(scene);
    QCOMPARE(scene->getID(), 1);
    QCOMPARE(scene->getMode(), int(Scene::Working));
    QCOMPARE(scene->getWidth(), 800.0);
    // Only the first screen is built on opening; the others wait until they are switched to.
    QCOMPARE(view->getScenes().keys(), QList<int>{1});
    const QString mismatch = itemsMatch(scene, controlsOf(ProjectTest::databasePath(sn), 1));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // Items are placed from their rows and filled by their operators.
    for (AbstractItem *item : scene->topLevelItems())
        QVERIFY(item->getFlagDrawText());
    delete view.data();
    QVERIFY(!device->getView());
}

void tst_ScreenOperators::switchSceneBuildsTheOthers()
{
    const QString sn = newSn();
    ProjectVO *device = ProjectTest::openDevice(sn, kSize, 3);
    QVERIFY(device);
    std::unique_ptr<View> view(device->getView());
    QVERIFY(view);
    QSignalSpy changed(view.get(), &View::currentSceneChanged);
    QSignalSpy sceneId(view.get(), &View::sceneIdAddrSetValue);
    // Another key is current during the switch, so screen 3 can only be built if the viewer uses
    // its device's own key.
    POManager::setCurrentKey(QStringLiteral("another-device"));
    // Indexes start at 0 and screen ids at 1: index 2 shows screen 3. Both signals and
    // previousSceneIndex() speak in indexes, 2 for the new screen and 0 for the one left.
    QVERIFY(view->switchScene(2));
    QCOMPARE(view->currentScene()->getID(), 3);
    QCOMPARE(view->previousSceneIndex(), 0);
    QCOMPARE(changed.takeFirst().at(0).toInt(), 2);
    QCOMPARE(sceneId.takeFirst().at(0).toString(), QStringLiteral("2"));
    const QString mismatch = itemsMatch(view->currentScene(), controlsOf(ProjectTest::databasePath(sn), 3));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // The shown screen again: nothing happens.
    QVERIFY(view->switchScene(2));
    QVERIFY(changed.isEmpty());
    // No Scene row 8: screen 1 is shown, nothing is stored under 0 or 8.
    TestSupport::LogCapture log;
    // Index 7 asks for id 8. The failed build must not enter the map, which keeps 1 and 3, but the
    // switch to screen 1 is a real one and makes 2 the previous index.
    view->switchScene(7);
    QCOMPARE(view->currentScene()->getID(), 1);
    QCOMPARE(view->getScenes().keys(), (QList<int>{1, 3}));
    QCOMPARE(view->previousSceneIndex(), 2);
    QVERIFY(log.contains(QStringLiteral("SceneOperator::updateVo: the persist object id is invalid ")));
}

void tst_ScreenOperators::rebuildKeepsItemsAndFollowsRows()
{
    const QString sn = newSn();
    ProjectVO *device = ProjectTest::openDevice(sn, kSize, 3);
    QVERIFY(device);
    QPointer<View> view = device->getView();
    QPointer<Scene> scene = view->currentScene();
    const QString path = ProjectTest::databasePath(sn);
    QMap<int, int> controls = controlsOf(path, 1);
    // Guarded pointers serve two ends: comparing identities after a rebuild and seeing which items
    // were deleted.
    QMap<int, QPointer<AbstractItem>> before;
    for (AbstractItem *item : scene->topLevelItems())
        before.insert(item->getID(), item);

    // A rebuild of unchanged rows: the same items.
    QCOMPARE(ProjectTest::reopen(sn, 3, m_stamp--), device);
    QCOMPARE(device->getView(), view.data());
    QCOMPARE(view->currentScene(), scene.data());
    for (AbstractItem *item : scene->topLevelItems())
        QCOMPARE(before.value(item->getID()).data(), item);

    // One row removed, one added, one of another type now.
    const int removed = controls.firstKey();
    const int changed = (controls.begin() + 1).key();
    QVERIFY(projectdb::exec(path, QStringLiteral("DELETE FROM SceneControl WHERE Id = ?"), {removed}));
    // The changed row borrows the Property of an existing 0x1000F control, so it refers to data
    // that fits its new type.
    const QList<QVariantList> rect = projectdb::select(
        path, QStringLiteral("SELECT Id, Property FROM SceneControl WHERE Type = ? LIMIT 1"), {0x1000F});
    QVERIFY(!rect.isEmpty());
    // If the row already had this type, the item would rightly be kept and the wait for its
    // deletion would fail.
    QVERIFY(controls.value(changed) != 0x1000F);
    QVERIFY(projectdb::exec(path, QStringLiteral("UPDATE SceneControl SET Type = ?, Property = ? WHERE Id = ?"),
                            {0x1000F, rect.first().at(1), changed}));
    QVERIFY(projectdb::insert(path, QStringLiteral("SceneControl"),
                              {{"Id", 5000}, {"ScreenId", 1}, {"Type", 0x10010}, {"ZValue", 0.5}, {"PosX", 1.0},
                               {"PosY", 2.0}, {"RectW", 30.0}, {"RectH", 10.0}, {"GroupId", 0}, {"Property", 1}}));
    QCOMPARE(ProjectTest::reopen(sn, 3, m_stamp--), device);
    QCOMPARE(view->currentScene(), scene.data());
    // The wait lets the event loop run, so an item whose deletion is deferred until then counts as
    // deleted too.
    QTRY_VERIFY(!before.value(removed));
    QTRY_VERIFY(!before.value(changed));
    const QString mismatch = itemsMatch(scene, controlsOf(path, 1));
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // Changes to three rows must not cost the other items their identity: their pointers, taken
    // before the edits, are still alive.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it.key() != removed && it.key() != changed)
            QVERIFY(it.value());
    }
}

void tst_ScreenOperators::badControls()
{
    const QString sn = newSn();
    // One broken row per case on screen 1, by ascending Id: the first gets an unknown type, the
    // second joins the fourth as its group, the third names a group that does not exist, the fifth
    // points to a missing property row. Malformed colours and a text without its control come on
    // top. The && chain stops at the first failed statement and returns false.
    const auto edit = [](const QString &path) {
        const QMap<int, int> controls = controlsOf(path, 1);
        const int unknown = controls.firstKey();
        const int grouped = (controls.begin() + 1).key();
        const int lone = (controls.begin() + 2).key();
        const int group = (controls.begin() + 3).key();
        return projectdb::setValue(path, QStringLiteral("SceneControl"), unknown, QStringLiteral("Type"), 9999)
            && projectdb::setValue(path, QStringLiteral("SceneControl"), group, QStringLiteral("ZValue"), 7.5)
            && projectdb::exec(path, QStringLiteral("UPDATE SceneControl SET ZValue = 0, GroupId = ? WHERE Id = ?"),
                               {group, grouped})
            && projectdb::exec(path, QStringLiteral("UPDATE SceneControl SET ZValue = 0, GroupId = 77777 WHERE Id = ?"),
                               {lone})
            && projectdb::exec(path, QStringLiteral("UPDATE SceneControl SET Property = 999999 WHERE Id = ?"),
                               {(controls.begin() + 4).key()})
            && projectdb::exec(path, QStringLiteral("UPDATE ControlStyle SET FrameColor = 'red+x', TextColor = '1+2'"))
            && projectdb::exec(path, QStringLiteral("UPDATE Text SET ControlId = 424242 WHERE Id = 3"));
    };
    TestSupport::LogCapture log;
    ProjectVO *device = ProjectTest::openDevice(sn, kSize, 3, edit);
    QVERIFY(device);
    std::unique_ptr<View> view(device->getView());
    Scene *scene = view->currentScene();
    QVERIFY(scene);
    const QMap<int, int> controls = controlsOf(ProjectTest::databasePath(sn), 1);
    const int unknown = controls.firstKey();
    QVERIFY(log.contains(QStringLiteral("SceneControlOperator::createVo: Failed to create itemOper")));
    QVERIFY(log.contains(QStringLiteral("SceneOperator::updateVo:Failed to create item")));
    QVERIFY(log.contains(QStringLiteral("SceneControlOperator::updateVo: Failed get item group po, id: 77777")));
    // Only the row of unknown type is lost: out of 10 rows, 9 items would remain.
    QCOMPARE(scene->topLevelItems().size(), controls.size() - 1);
    for (AbstractItem *item : scene->topLevelItems()) {
        QVERIFY(item->getID() != unknown);
        // The grouped item was stored with z 0 and takes 7.5 from its group; the lone one finds no
        // group and keeps its own 0.
        if (item->getID() == (controls.begin() + 1).key())
            QCOMPARE(item->zValue(), 7.5);
        if (item->getID() == (controls.begin() + 2).key())
            QCOMPARE(item->zValue(), 0.0);
        // A control whose own row is missing is placed all the same.
        if (item->getID() == (controls.begin() + 4).key())
            QCOMPARE(item->getKeyPoints().size(), 2);
    }
}

void tst_ScreenOperators::buildSurvivesDeletionAndKeyChanges()
{
    const QString sn = newSn();
    QVERIFY(ProjectTest::openDevice(sn, kSize, 1));
    POManager::setCurrentKey(sn);

    // Another device made current by an event in the middle of the build.
    SceneOperator op;
    std::unique_ptr<Scene> scene(static_cast<Scene *>(op.createVo(0)));
    int fired = 0;
    QTimer other;
    // A zero timer fires only when events are processed. Nothing but updateVo runs between start
    // and stop, so fired > 0 proves that it handles events during the build and that the key did
    // change in the middle.
    QObject::connect(&other, &QTimer::timeout, &other, [&fired] {
        ++fired;
        POManager::setCurrentKey(QStringLiteral("someone-else"));
    });
    other.start(0);
    QVERIFY(op.updateVo(scene.get(), 2));
    other.stop();
    QVERIFY(fired > 0);
    QCOMPARE(scene->topLevelItems().size(), controlsOf(ProjectTest::databasePath(sn), 2).size());
    for (AbstractItem *item : scene->topLevelItems())
        QVERIFY(item->getID() > 0);

    // The scene deleted by an event in the middle of the build.
    POManager::setCurrentKey(sn);
    // No unique_ptr this time: the timer deletes the scene, and the guarded pointer is how the
    // deletion shows. The build must notice it, give up and return false rather than go on filling
    // a scene that is gone.
    QPointer<Scene> doomed = static_cast<Scene *>(op.createVo(0));
    QObject context;
    QTimer::singleShot(0, &context, [&doomed] { delete doomed.data(); });
    TestSupport::LogCapture log;
    QVERIFY(!op.updateVo(doomed, 3));
    QVERIFY(!doomed);
    QVERIFY(log.contains(QStringLiteral("SceneOperator::updateVo: The scene was deleted during the build")));

    QVERIFY(!op.updateVo(nullptr, 1));
    QVERIFY(log.contains(QStringLiteral("SceneOperator::updateVo: the value object pointer is null")));
}

void tst_ScreenOperators::plcSwitchingOncePerChange()
{
    const QString sn = newSn();
    // Variable 11 takes a screen number as a word, 12 is the bit and 13 reports the shown screen.
    // With Condition 1 the bit leads to SceneIndex 3; AutoClear and AutoReset make the viewer
    // write back 65535 and 0.
    const auto edit = [](const QString &path) {
        return projectdb::exec(path,
                               QStringLiteral("UPDATE RemoteOption SET WordSceneExAddr = 11, BitSceneExAddr = 12, "
                                              "SceneIdAddr = 13, AutoClear = 1, AutoReset = 1, Condition = 1, "
                                              "SceneIndex = 3 WHERE Id = 1"));
    };
    ProjectVO *device = ProjectTest::openDevice(sn, kSize, 3, edit);
    QVERIFY(device);
    std::unique_ptr<View> view(device->getView());
    MemoryBlockVariable *word = device->getVar(11);
    MemoryBlockVariable *bit = device->getVar(12);
    MemoryBlockVariable *sceneId = device->getVar(13);
    QVERIFY(word && bit && sceneId);
    // A rebuild makes no second connection.
    QCOMPARE(ProjectTest::reopen(sn, 3, m_stamp--), device);
    QCOMPARE(device->getView(), view.get());

    // setValue on a variable plays a value coming in and does not itself emit requestSetValue, so
    // each spy holds only the answers of the viewer.
    QSignalSpy wordWrites(word, &MemoryBlockVariable::requestSetValue);
    QSignalSpy bitWrites(bit, &MemoryBlockVariable::requestSetValue);
    QSignalSpy sceneWrites(sceneId, &MemoryBlockVariable::requestSetValue);

    // Word 2 means screen id 2, reported as index 1. One write each shows that the rebuild
    // connected nothing twice.
    QVERIFY(word->setValue(QStringLiteral("2")));
    QCOMPARE(view->currentScene()->getID(), 2);
    QCOMPARE(sceneWrites.size(), 1);
    QCOMPARE(sceneWrites.takeFirst().at(0).toString(), QStringLiteral("1"));
    QCOMPARE(wordWrites.size(), 1);
    QCOMPARE(wordWrites.takeFirst().at(0).toString(), QStringLiteral("65535"));

    TestSupport::LogCapture log;
    // The message gives 256 as the bound; 257 is the first number over it and leaves the screen
    // alone.
    QVERIFY(word->setValue(QStringLiteral("257")));
    QVERIFY(log.contains(QStringLiteral("View::wordScreenValueChange: screenID > 256 ")));
    QCOMPARE(view->currentScene()->getID(), 2);

    QVERIFY(bit->setValue(QStringLiteral("1")));
    QCOMPARE(view->currentScene()->getID(), 3);
    QCOMPARE(sceneWrites.size(), 1);
    QCOMPARE(bitWrites.size(), 1);
    QCOMPARE(bitWrites.takeFirst().at(0).toString(), QStringLiteral("0"));
    // Another bit value: no switch, but the bit is reset all the same.
    QVERIFY(bit->setValue(QStringLiteral("0")));
    QCOMPARE(view->currentScene()->getID(), 3);
    QCOMPARE(bitWrites.size(), 1);
    QCOMPARE(bitWrites.takeFirst().at(0).toString(), QStringLiteral("0"));
    // Still the one write from the switch to screen 3, which was counted above but not taken out;
    // the bit value 0 has added none.
    QCOMPARE(sceneWrites.size(), 1);

    // Word 0 with no Code 0: screen 1, no clearing.
    wordWrites.clear();
    QVERIFY(word->setValue(QStringLiteral("0")));
    QCOMPARE(view->currentScene()->getID(), 1);
    QVERIFY(wordWrites.isEmpty());
}

void tst_ScreenOperators::userLevelFromAndToThePlc()
{
    const QString sn = newSn();
    const auto edit = [](const QString &path) {
        // Level 2 is asked for below. User2 is set to level 3 here and index 2 answers; in
        // panelPeerDrivesTheScreen User2 has level 2 and index 1 answers to the same request.
        return projectdb::exec(path, QStringLiteral("UPDATE RemoteOption SET PermissionLevelAddr = 14, UserLevelAddr = 15 "
                                                    "WHERE Id = 1"))
            && projectdb::exec(path, QStringLiteral("UPDATE HmiUserPassword SET User1 = 1, User2 = 3 WHERE Id = 1"));
    };
    ProjectVO *device = ProjectTest::openDevice(sn, kSize, 3, edit);
    QVERIFY(device);
    std::unique_ptr<View> view(device->getView());
    QCOMPARE(ProjectTest::reopen(sn, 3, m_stamp--), device);
    MemoryBlockVariable *permission = device->getVar(14);
    MemoryBlockVariable *level = device->getVar(15);
    QVERIFY(permission && level);
    HmiUserPasswordVO *users = device->getUserManager();
    QVERIFY(users);
    QSignalSpy levelWrites(level, &MemoryBlockVariable::requestSetValue);
    QVERIFY(permission->setValue(QStringLiteral("2")));
    QCOMPARE(users->currentUserIndex(), 2);
    QCOMPARE(levelWrites.size(), 1);
    TestSupport::LogCapture log;
    view->setCurUsrLevelByPlcCtl(QStringLiteral("x"));
    QVERIFY(log.contains(QStringLiteral("View::setCurUserLevelByPlcCtrl QString convert to Int failed !")));
}

void tst_ScreenOperators::language_data()
{
    // An absent entry gives 0 even if CurLanguage is 1, a usable entry wins over CurLanguage, and
    // an entry out of range, 150 or -1, falls back to CurLanguage. In each row the source that
    // must not be used holds a different value, so a right result cannot come from the wrong one.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("curLanguage");
    QTest::addColumn<int>("expected");
    QTest::newRow("none: 0, not CurLanguage") << QVariant() << 1 << 0;
    QTest::newRow("stored 1") << QVariant(1) << 0 << 1;
    QTest::newRow("stored 150: CurLanguage") << QVariant(150) << 1 << 1;
    QTest::newRow("stored -1: CurLanguage") << QVariant(-1) << 1 << 1;
}

void tst_ScreenOperators::language()
{
    QFETCH(QVariant, stored);
    QFETCH(int, curLanguage);
    QFETCH(int, expected);
    const QString sn = newSn();
    // Stored before the device is opened, because the viewer has its language as soon as it is
    // built.
    setLanguage(sn, stored);
    const auto edit = [curLanguage](const QString &path) {
        return projectdb::setValue(path, QStringLiteral("RemoteOption"), 1, QStringLiteral("CurLanguage"), curLanguage);
    };
    ProjectVO *device = ProjectTest::openDevice(sn, kSize, 3, edit);
    QVERIFY(device);
    std::unique_ptr<View> view(device->getView());
    QCOMPARE(view->currentLanguage(), expected);
    // The texts of the shown items are in that language.
    bool found = false;
    for (AbstractItem *item : view->currentScene()->topLevelItems()) {
        const QString text = item->getText().getText();
        // The texts looked for start with "text" and end in a dash and the language number, so -1
        // is expected for language 1. Others are passed over, and found makes sure that at least
        // one was really checked.
        if (text.startsWith(QLatin1String("text"))) {
            QVERIFY2(text.endsWith(QStringLiteral("-%1").arg(expected)), qPrintable(text));
            found = true;
        }
    }
    QVERIFY(found);
    // A new language is applied and stored; the same one only logs.
    view->setCurrentLanguage(expected == 1 ? 0 : 1);
    QCOMPARE(storedLanguage(sn), expected == 1 ? 0 : 1);
    TestSupport::LogCapture log;
    view->setCurrentLanguage(view->currentLanguage());
    QVERIFY(log.contains(QStringLiteral("View::setCurrentLanguage != ")));
}

void tst_ScreenOperators::withoutRemoteOptions()
{
    // The device check needs the row: it leaves the store afterwards.
    const QString sn = newSn();
    // UpdateAddress opens the device without a viewer, which leaves room to take the row away
    // before updateProjectSettting builds one.
    ProjectVO *device = ProjectTest::openDevice(sn, kSize, DeviceObjectManager::UpdateAddress);
    QVERIFY(device);
    QVERIFY(!device->getView());
    POManager *store = POManager::instance(sn);
    // take() removes the row from the store itself, since the map is a reference, and hands over
    // the object, which the unique_ptr then frees.
    std::unique_ptr<PersistentObject> option(store->getPOMapRef(QStringLiteral("RemoteOption")).take(1));
    QVERIFY(option);
    TestSupport::LogCapture log;
    ProjectOperator projectOperator;
    QVERIFY(projectOperator.updateProjectSettting(device, device->getId()));
    std::unique_ptr<View> view(device->getView());
    QVERIFY(view && view->currentScene());
    QCOMPARE(view->currentScene()->getID(), 1);
    QVERIFY(log.contains(QStringLiteral("ProjectOperator::updateProjectSettting: The project has no RemoteOption row 1")));
    // With no row there are no addresses to connect, so the address checks must not run and
    // complain.
    QVERIFY(!log.contains(QStringLiteral("Attempt to visit a invalid WordScreenExAddr")));
}

void tst_ScreenOperators::staleScreensDropped()
{
    const QString sn = newSn();
    ProjectVO *device = ProjectTest::openDevice(sn, kSize, 3);
    QVERIFY(device);
    std::unique_ptr<View> view(device->getView());
    QVERIFY(view->switchScene(2));
    // Both screens are built by now and screen 3 is the one shown, so dropping it also takes the
    // shown screen from the viewer.
    QPointer<Scene> third = view->getScenes().value(3);
    QPointer<Scene> first = view->getScenes().value(1);
    QVERIFY(third && first);
    const QString path = ProjectTest::databasePath(sn);
    QVERIFY(projectdb::exec(path, QStringLiteral("DELETE FROM Scene WHERE Id = 3")));
    QCOMPARE(ProjectTest::reopen(sn, 3, m_stamp--), device);
    QCOMPARE(device->getView(), view.get());
    QCOMPARE(view->getScenes().keys(), QList<int>{1});
    QTRY_VERIFY(!third);
    QVERIFY(first);
}

void tst_ScreenOperators::panelPeerDrivesTheScreen()
{
    // A LAN panel: its address is the device key.
    OstrelConfigureManager::instance()->setOfflineMode(true);
    const QString sn = QStringLiteral("127.0.0.132");
    PanelVariablePeer peer;
    QVERIFY(peer.listen(QHostAddress(sn), 7600));
    peer.setSn(sn);
    const auto edit = [](const QString &path) {
        return projectdb::exec(path, QStringLiteral("UPDATE RemoteOption SET WordSceneExAddr = 11, SceneIdAddr = 13, "
                                                    "PermissionLevelAddr = 14, UserLevelAddr = 15, AutoClear = 0 "
                                                    "WHERE Id = 1"))
            && projectdb::exec(path, QStringLiteral("UPDATE HmiUserPassword SET User1 = 1, User2 = 2 WHERE Id = 1"));
    };
    ProjectVO *device = ProjectTest::openDevice(sn, kSize, 3, edit);
    QVERIFY(device);
    std::unique_ptr<View> view(device->getView());
    QCOMPARE(ProjectTest::reopen(sn, 3, m_stamp--), device);
    const QString path = ProjectTest::databasePath(sn);
    // The data type comes from the project, so the peer holds each variable in the type the device
    // expects. If the row is missing, the nested value(0) calls give 0 instead of reading past the
    // end.
    const auto typeOf = [&path](int id) {
        return projectdb::select(path, QStringLiteral("SELECT DataType FROM Variant WHERE Id = ?"), {id})
            .value(0)
            .value(0)
            .toInt();
    };
    for (int id : {11, 13, 14, 15})
        peer.setVariable(id, typeOf(id), QStringLiteral("0"));
    QVERIFY(device->startMonitor());
    // Collects the values the device has written to one variable. It reads the peer's log afresh
    // on each call, so the waiting macros below see writes that arrive in the meantime.
    const auto writes = [&peer](int id) {
        QStringList values;
        for (const QJsonObject &m : peer.receivedActions(QStringLiteral("setvalue"))) {
            if (m.value(QStringLiteral("id")).toInt() == id)
                values << m.value(QStringLiteral("value")).toString();
        }
        return values;
    };

    peer.setVariable(11, typeOf(11), QStringLiteral("2"));
    peer.pushValues({11});
    QTRY_COMPARE_WITH_TIMEOUT(view->currentScene()->getID(), 2, 10000);
    // Screen 2 is written back as index 1. Exactly one write is expected: the word 0 from the
    // start leads to screen 1, which is shown already.
    QTRY_COMPARE_WITH_TIMEOUT(writes(13), QStringList{QStringLiteral("1")}, 10000);
    // The user level the panel asks for reaches it back as the user level.
    // The first poll's level 0 may be written back before or after this.
    peer.setVariable(14, typeOf(14), QStringLiteral("2"));
    peer.pushValues({14});
    QTRY_COMPARE_WITH_TIMEOUT(device->getUserManager()->currentUserIndex(), 1, 10000);
    // The emptiness test comes first because constLast() must not be called on an empty list.
    QTRY_VERIFY_WITH_TIMEOUT(!writes(15).isEmpty() && writes(15).constLast() == QLatin1String("2"), 10000);
    const int levelWrites = writes(15).size();
    // Once per change: the same values again write nothing more.
    peer.pushValues({11, 14});
    // There is no event to wait for: the pause gives a wrong extra write time to arrive before the
    // counts are compared.
    QTest::qWait(300);
    QCOMPARE(writes(13).size(), 1);
    QCOMPARE(writes(15).size(), levelWrites);
    QCOMPARE(writes(15).count(QStringLiteral("2")), 1);
    device->stopMonitor();
    OstrelConfigureManager::instance()->setOfflineMode(false);
}

// A bit value that names the screen already shown: no signal, and the panel
// is told no page again; the next real switch is the next page it hears of.
void tst_ScreenOperators::shownScreenAgainSendsNoPage()
{
    OstrelConfigureManager::instance()->setOfflineMode(true);
    const QString sn = QStringLiteral("127.0.0.134");
    PanelVariablePeer peer;
    QVERIFY(peer.listen(QHostAddress(sn), 7600));
    peer.setSn(sn);
    // Condition 1 with SceneIndex 2 makes the bit lead to screen 2, and AutoReset has the bit
    // written back, which the test later uses as its sign that the bit was handled.
    const auto edit = [](const QString &path) {
        return projectdb::exec(path, QStringLiteral("UPDATE RemoteOption SET WordSceneExAddr = 11, BitSceneExAddr = 12, "
                                                    "SceneIdAddr = 13, PermissionLevelAddr = 0, UserLevelAddr = 0, "
                                                    "AutoClear = 0, AutoReset = 1, Condition = 1, SceneIndex = 2 "
                                                    "WHERE Id = 1"));
    };
    ProjectVO *device = ProjectTest::openDevice(sn, kSize, 3, edit);
    QVERIFY(device);
    std::unique_ptr<View> view(device->getView());
    const QString path = ProjectTest::databasePath(sn);
    const auto typeOf = [&path](int id) {
        return projectdb::select(path, QStringLiteral("SELECT DataType FROM Variant WHERE Id = ?"), {id})
            .value(0)
            .value(0)
            .toInt();
    };
    for (int id : {11, 12, 13})
        peer.setVariable(id, typeOf(id), QStringLiteral("0"));
    // Pages are indexes: screen 1 is page 0. The whole list is compared, so a page sent twice or
    // out of turn shows up.
    const auto pages = [&peer] {
        QList<int> list;
        for (const QJsonObject &m : peer.receivedActions(QStringLiteral("SetPage")))
            list << m.value(QStringLiteral("page")).toInt();
        return list;
    };
    const auto writes = [&peer](int id) {
        QStringList values;
        for (const QJsonObject &m : peer.receivedActions(QStringLiteral("setvalue"))) {
            if (m.value(QStringLiteral("id")).toInt() == id)
                values << m.value(QStringLiteral("value")).toString();
        }
        return values;
    };
    QVERIFY(device->startMonitor());
    QTRY_COMPARE_WITH_TIMEOUT(pages(), QList<int>{0}, 10000);
    // Placed after the first page has arrived, so it counts only the switches made below.
    QSignalSpy switched(view.get(), &View::currentSceneChanged);
    peer.setVariable(12, typeOf(12), QStringLiteral("1"));
    peer.pushValues({12});
    QTRY_COMPARE_WITH_TIMEOUT(pages(), (QList<int>{0, 1}), 10000);
    QCOMPARE(view->currentScene()->getID(), 2);
    QCOMPARE(switched.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(writes(13), QStringList{QStringLiteral("1")}, 10000);

    // The bit again, naming screen 2 that is shown; its reset reaches the panel.
    const int resets = writes(12).size();
    peer.setVariable(12, typeOf(12), QStringLiteral("2"));
    peer.pushValues({12});
    QTRY_VERIFY_WITH_TIMEOUT(writes(12).size() > resets, 10000);
    QCOMPARE(switched.size(), 1);
    QCOMPARE(device->getVariableManager()->monitor()->page(), 1);
    // Then a real switch by the word: its page follows page 1 directly.
    peer.setVariable(11, typeOf(11), QStringLiteral("3"));
    peer.pushValues({11});
    QTRY_COMPARE_WITH_TIMEOUT(view->currentScene()->getID(), 3, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(pages().size() >= 3, 10000);
    // A page 1 sent again for the shown screen would make this 0, 1, 1, 2.
    QCOMPARE(pages(), (QList<int>{0, 1, 2}));
    QCOMPARE(writes(13), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    QCOMPARE(switched.size(), 2);
    device->stopMonitor();
    OstrelConfigureManager::instance()->setOfflineMode(false);
}

QTEST_MAIN(tst_ScreenOperators)
#include "tst_screenoperators.moc"
