// The screen viewer on builder-made projects: switching, fitting, the title
// fade, mouse handling, the screens it keeps and deletes, and the one device
// key it reads its rows and its language by.

#include "core/programfolder.h"
#include "screen/abstractitem.h"
#include "screen/scene.h"
#include "screen/view.h"
#include "tests/screen/projecttest.h"
#include "tests/support/fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// Every device in these tests is built with this one size, so a change here reaches all of them.
const projectdb::Size kSize{6, 8, 2, 20, 3, 2};

// The tests and the view have to meet in the same version.ini, so the path comes from
// ProgramFolder rather than being written out here.
QString iniPath()
{
    return ProgramFolder::filePath(QStringLiteral("version.ini"));
}

} // namespace

// Qt Test runs the private slots on one object, initTestCase first, so m_devices keeps counting
// from test to test. A failed QVERIFY or QCOMPARE returns from its slot at once, which is why most
// views sit in a unique_ptr: they are freed on that path too.
class tst_ScreenView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void previousIndexAndRepeats();
    void fittingStretchesAndZeroSizeStays();
    void titleFade();
    void activeViewOnlyForAncestors();
    void mouseModes();
    void replacedScenesGoUnlessShown();
    void deletedScenesKeepTheirEntry();
    void staggeredDeletion();
    void firstLanguage_data();
    void firstLanguage();
    void ownRowsWhateverIsCurrent();

private:
    // The process id keeps parallel or repeated runs apart and the counter keeps the tests apart,
    // so no test meets a device or ini entry left by another. The counter is raised first: the
    // first serial number ends in -1.
    QString newSn() { return QStringLiteral("SV%1-%2").arg(QCoreApplication::applicationPid()).arg(++m_devices); }
    int m_devices = 0;
};

void tst_ScreenView::initTestCase()
{
    ProjectTest::setUp(QStringLiteral("screenview-tester"));
}

// switchScene counts from 0 while scene IDs count from 1, so switchScene(1) shows ID 2. The
// previous index is -1 until a first switch; after going to 4 and then to 1 it is 4.
void tst_ScreenView::previousIndexAndRepeats()
{
    ProjectVO *device = ProjectTest::openDevice(newSn(), kSize, 3);
    QVERIFY(device);
    std::unique_ptr<View> view(device->getView());
    QCOMPARE(view->previousSceneIndex(), -1);
    QVERIFY(view->switchScene(4));
    QVERIFY(view->switchScene(1));
    QCOMPARE(view->currentScene()->getID(), 2);
    QCOMPARE(view->previousSceneIndex(), 4);
    // The spies start after the two real switches, so they see only the repeated one. That one
    // must still return true, but emit nothing and leave the previous index at 4.
    QSignalSpy changed(view.get(), &View::currentSceneChanged);
    QSignalSpy sceneId(view.get(), &View::sceneIdAddrSetValue);
    QVERIFY(view->switchScene(1));
    QVERIFY(changed.isEmpty());
    QVERIFY(sceneId.isEmpty());
    QCOMPARE(view->previousSceneIndex(), 4);
}

void tst_ScreenView::fittingStretchesAndZeroSizeStays()
{
    ProjectVO *device = ProjectTest::openDevice(newSn(), kSize, 3);
    QVERIFY(device);
    std::unique_ptr<View> view(device->getView());
    const QRectF rect = view->currentScene()->sceneRect();
    // The first screen sized the view: the scene plus 2 pixels.
    QCOMPARE(view->size(), QSize(qRound(rect.width()) + 2, qRound(rect.height()) + 2));
    view->show();
    // Qt holds back resize events for a hidden widget, so the scale is checked only once the
    // window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // Less the 2 extra pixels this leaves 400 by 150 for the scene. Width and height are scaled
    // separately, so the aspect ratio is not kept.
    view->resize(402, 152);
    QCOMPARE(view->transform().m11(), 400 / rect.width());
    QCOMPARE(view->transform().m22(), 150 / rect.height());
    // A screen without a size is shown unscaled.
    Scene *flat = new Scene;
    // The ID comes before addScene, because the view files its scenes under it.
    flat->setID(40);
    flat->setWidth(0);
    flat->setHeight(0);
    view->addScene(flat);
    view->setCurrentScene(flat);
    QCOMPARE(view->currentScene(), flat);
    QVERIFY(view->transform().isIdentity());
    view->resize(300, 300);
    QVERIFY(view->transform().isIdentity());
    // A size that is not positive must leave the view at the 300 by 300 it already has.
    view->resizeViewBySceneSize(QSizeF(0, -5));
    QCOMPARE(view->size(), QSize(300, 300));
}

void tst_ScreenView::titleFade()
{
    ProjectVO *device = ProjectTest::openDevice(newSn(), kSize, 3);
    QVERIFY(device);
    std::unique_ptr<View> view(device->getView());
    view->setWindowTitle(QStringLiteral("127.0.0.9"));
    view->resize(402, 302);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // The reference colour has to be taken before the first showTitle, while this spot is still
    // free of the box.
    const QColor background = view->viewport()->grab().toImage().pixelColor(12, 12);

    view->showTitle(3500);
    QImage shown = view->viewport()->grab().toImage();
    // The box from (9, 9): its outline, then the opaque fill.
    QCOMPARE(shown.pixelColor(12, 14), QColor(140, 211, 239));
    // The fill has a red value of 140, so a clearly lower one at x = 9 is the darker outline,
    // while x = 7 lies outside the box.
    QVERIFY(shown.pixelColor(9, 14).red() < 130);
    QCOMPARE(shown.pixelColor(7, 14), background);
    QVERIFY(shown.pixelColor(4, 4) != QColor(140, 211, 239));

    // Half the time later the fill is about 71 percent opaque.
    view->showTitle(1000);
    QTest::qWait(500);
    // The repaint happens at once, so the grab shows the fade as it stands now and not as of the
    // last timer tick.
    view->repaint();
    const QColor half = view->viewport()->grab().toImage().pixelColor(12, 14);
    const double f = 0.5;
    // Opacity falls with the square root of the time left: sqrt(0.5) is about 0.71. Over a
    // background red of 240 that gives 99 + 70 = 169. The tolerance of 20 allows for a wait that
    // runs somewhat over 500 ms.
    const double expected = 140 * std::sqrt(f) + background.red() * (1 - std::sqrt(f));
    QVERIFY2(qAbs(half.red() - expected) < 20, qPrintable(QString::number(half.red())));

    // After the duration the timer stops and the box is gone.
    QTRY_VERIFY_WITH_TIMEOUT(view->viewport()->grab().toImage().pixelColor(12, 14) == background, 15000);

    // An untitled view shows no box.
    view->setWindowTitle(QString());
    view->showTitle(3500);
    QCOMPARE(view->viewport()->grab().toImage().pixelColor(12, 14), background);
}

// activeView reacts to who sent the signal. The same slot is connected to an unrelated widget, to
// a plain QObject and to the view's parent, and only the parent's signal may bring up the title
// box.
void tst_ScreenView::activeViewOnlyForAncestors()
{
    ProjectVO *device = ProjectTest::openDevice(newSn(), kSize, 3);
    QVERIFY(device);
    QWidget holder;
    // The holder becomes the parent and deletes the view, so a unique_ptr here would delete it a
    // second time.
    QPointer<View> view = device->getView();
    view->setParent(&holder);
    view->setWindowTitle(QStringLiteral("DEV"));
    holder.resize(500, 400);
    // setParent hides a widget; showing the holder afterwards shows the view along with it.
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    const QColor background = view->viewport()->grab().toImage().pixelColor(12, 14);
    QWidget stranger;
    QObject plain;
    connect(&stranger, &QWidget::windowTitleChanged, view, &View::activeView);
    connect(&plain, &QObject::objectNameChanged, view, &View::activeView);
    stranger.setWindowTitle(QStringLiteral("x"));
    plain.setObjectName(QStringLiteral("x"));
    QCOMPARE(view->viewport()->grab().toImage().pixelColor(12, 14), background);
    connect(&holder, &QWidget::windowTitleChanged, view, &View::activeView);
    holder.setWindowTitle(QStringLiteral("y"));
    QCOMPARE(view->viewport()->grab().toImage().pixelColor(12, 14), QColor(140, 211, 239));
}

void tst_ScreenView::mouseModes()
{
    // A View made without a device has no current scene. Nothing is compared here: the handlers
    // pass if they return without touching a scene.
    View empty;
    empty.resize(100, 100);
    QTest::mousePress(empty.viewport(), Qt::LeftButton); // no scene: nothing at all
    QTest::mouseMove(empty.viewport(), QPoint(50, 50));

    ProjectVO *device = ProjectTest::openDevice(newSn(), kSize, 3);
    QVERIFY(device);
    std::unique_ptr<View> view(device->getView());
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // Neither kind of press ends in ScrollHandDrag, so the NoDrag found below must have been set
    // by the press itself.
    view->setDragMode(QGraphicsView::ScrollHandDrag);
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 2));
    QCOMPARE(view->dragMode(), QGraphicsView::NoDrag);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 2));
    // In Editing the left button starts a rubber band and the right button turns dragging off;
    // outside it the left button turned dragging off as well.
    view->currentScene()->setMode(Scene::Editing);
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 2));
    QCOMPARE(view->dragMode(), QGraphicsView::RubberBandDrag);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 2));
    QTest::mousePress(view->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(400, 2));
    QCOMPARE(view->dragMode(), QGraphicsView::NoDrag);
    QTest::mouseRelease(view->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(400, 2));
    // Drawing mode shows its cross only until the next mouse move, which brings the arrow back.
    view->enterDrawingMode();
    QCOMPARE(view->viewport()->cursor().shape(), Qt::CrossCursor);
    QTest::mouseMove(view->viewport(), QPoint(401, 3));
    QCOMPARE(view->viewport()->cursor().shape(), Qt::ArrowCursor);
    view->currentScene()->setMode(Scene::Working);
}

void tst_ScreenView::replacedScenesGoUnlessShown()
{
    ProjectVO *device = ProjectTest::openDevice(newSn(), kSize, 3);
    QVERIFY(device);
    std::unique_ptr<View> view(device->getView());
    QPointer<Scene> shown = view->currentScene();
    QVERIFY(view->switchScene(2));
    // The QPointer turns null when the scene is deleted, which is how the test notices it.
    QPointer<Scene> third = view->currentScene();
    QVERIFY(view->switchScene(0));
    // Screen 3 replaced while not shown: deleted later.
    auto *newThird = new Scene;
    newThird->setID(3);
    QVERIFY(view->addScene(newThird));
    QCOMPARE(view->getScenes().value(3), newThird);
    QTRY_VERIFY(!third);
    // Screen 1 replaced while shown: it stays.
    auto *newFirst = new Scene;
    newFirst->setID(1);
    QVERIFY(view->addScene(newFirst));
    // Running the event loop gives a wrongly scheduled deletion the chance to happen before the
    // check.
    QTest::qWait(50);
    QVERIFY(shown);
    QCOMPARE(view->currentScene(), shown.data());
    // The same scene again is no replacement.
    QVERIFY(view->addScene(newFirst));
    QTest::qWait(50);
    QCOMPARE(view->getScenes().value(1), newFirst);
    // Entry 1 now belongs to newFirst, so the test deletes the old scene itself.
    delete shown.data();
}

// Deleting a scene from outside empties its entry but keeps the key: the map still has 1 and 2,
// with null under 2. Callers of getScenes must therefore expect null values. removeScene takes the
// key away, so it succeeds once and then returns false.
void tst_ScreenView::deletedScenesKeepTheirEntry()
{
    ProjectVO *device = ProjectTest::openDevice(newSn(), kSize, 3);
    QVERIFY(device);
    std::unique_ptr<View> view(device->getView());
    QVERIFY(view->switchScene(1));
    // Screen 1 is shown again first, so that the scene deleted next is not the current one.
    QVERIFY(view->switchScene(0));
    delete view->getScenes().value(2);
    const QMap<int, Scene *> scenes = view->getScenes();
    QCOMPARE(scenes.keys(), (QList<int>{1, 2}));
    QVERIFY(!scenes.value(2));
    QVERIFY(view->removeScene(2));
    QVERIFY(!view->removeScene(2));
    // A deleted scene is built again on its next switch.
    QVERIFY(view->switchScene(1));
    QCOMPARE(view->currentScene()->getID(), 2);
}

void tst_ScreenView::staggeredDeletion()
{
    ProjectVO *device = ProjectTest::openDevice(newSn(), kSize, 3);
    QVERIFY(device);
    QPointer<View> view = device->getView();
    QVERIFY(view->switchScene(1));
    QPointer<Scene> first = view->getScenes().value(1);
    QPointer<Scene> second = view->getScenes().value(2);
    QElapsedTimer clock;
    // Started before the delete, so the measured time can't come out shorter than the real delay.
    clock.start();
    delete view.data();
    // The first goes after one to two seconds, the second after two to
    // three: neither earlier (a loaded machine only makes them later).
    QVERIFY(first && second);
    QTRY_VERIFY_WITH_TIMEOUT(!first, 15000);
    QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(!second, 15000);
    QVERIFY2(clock.elapsed() >= 2000, qPrintable(QString::number(clock.elapsed())));
}

void tst_ScreenView::firstLanguage_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("unkeyed");
    QTest::addColumn<int>("expected");
    // An invalid QVariant means the key is not written at all. A missing key counts as 0 and
    // replaces the project's own language, whereas 150 is not accepted and leaves the project's 1
    // in place.
    QTest::newRow("none: 0") << QVariant() << QVariant() << 0;
    QTest::newRow("2") << QVariant(2) << QVariant() << 2;
    QTest::newRow("150: unchanged") << QVariant(150) << QVariant() << 1;
    // The key is the device's, never "/language/".
    QTest::newRow("unkeyed ignored") << QVariant() << QVariant(1) << 0;
}

void tst_ScreenView::firstLanguage()
{
    QFETCH(QVariant, stored);
    QFETCH(QVariant, unkeyed);
    QFETCH(int, expected);
    const QString sn = newSn();
    {
        // The inner block destroys the QSettings, which writes the file out before the device is
        // opened.
        QSettings ini(iniPath(), QSettings::IniFormat);
        // Removes the key with everything below it, including what a failed earlier row left
        // behind.
        ini.remove(QStringLiteral("language"));
        if (stored.isValid())
            ini.setValue(QStringLiteral("/language/%1").arg(sn), stored);
        if (unkeyed.isValid())
            ini.setValue(QStringLiteral("/language/"), unkeyed);
    }
    // The project itself starts with language 1, so a result of 0 can be told from a value that
    // was never touched.
    const auto edit = [](const QString &path) {
        return projectdb::setValue(path, QStringLiteral("RemoteOption"), 1, QStringLiteral("CurLanguage"), 1);
    };
    ProjectVO *device = ProjectTest::openDevice(sn, kSize, 3, edit);
    QVERIFY(device);
    std::unique_ptr<View> view(device->getView());
    QCOMPARE(view->currentLanguage(), expected);
    QSettings(iniPath(), QSettings::IniFormat).remove(QStringLiteral("language"));
}

void tst_ScreenView::ownRowsWhateverIsCurrent()
{
    // Two devices whose word codes differ: each view switches by its own rows.
    const QString a = newSn();
    const QString b = newSn();
    const auto codes = [](int base) {
        // The inner lambda runs after codes has returned, so it holds its own copy of base.
        return [base](const QString &path) {
            return projectdb::exec(path, QStringLiteral("UPDATE Scene SET Code = Id + ?"), {base})
                && projectdb::exec(path, QStringLiteral("UPDATE RemoteOption SET AutoClear = 1 WHERE Id = 1"));
        };
    };
    ProjectVO *deviceA = ProjectTest::openDevice(a, kSize, 3, codes(10));
    ProjectVO *deviceB = ProjectTest::openDevice(b, kSize, 3, codes(20), 9);
    QVERIFY(deviceA && deviceB);
    std::unique_ptr<View> viewA(deviceA->getView());
    std::unique_ptr<View> viewB(deviceB->getView());
    viewA->setWindowTitle(a);
    // The current key names the other device on purpose. A's codes are Id + 10, so 13 is its
    // screen 3; B's are Id + 20, so looking in B's rows would not lead there.
    POManager::setCurrentKey(b);
    QSignalSpy clearA(viewA.get(), &View::screenAddrClear);
    viewA->wordScreenValueChange(QStringLiteral("13")); // A's Code of screen 3
    QCOMPARE(viewA->currentScene()->getID(), 3);
    QCOMPARE(clearA.size(), 1);
    // The untitled view goes by its device object's serial number.
    POManager::setCurrentKey(a);
    // 22 is 20 + 2, B's screen 2. Handling it also leaves B's key as the current one, although A's
    // was set just before.
    viewB->wordScreenValueChange(QStringLiteral("22"));
    QCOMPARE(viewB->currentScene()->getID(), 2);
    QCOMPARE(POManager::currentKey(), b);
    // The scene built for B holds B's rows.
    QCOMPARE(viewB->currentScene()->getID(), 2);
    QVERIFY(!viewB->currentScene()->topLevelItems().isEmpty());
}

// QTEST_MAIN creates the QApplication that widgets need. The class is declared in this .cpp, so
// its moc code is included below it.
QTEST_MAIN(tst_ScreenView)
#include "tst_screenview.moc"
