/*
 * Checks the screen scene from its painted background to its routing of mouse input, mostly
 * without a window. Tests build a Scene, add Rect items through rectAt and feed it mouse events
 * made by hand; results are read from signal spies, item states or a rendered image. Items belong
 * to the scene they were made in and go with it. The tests about presses in Working mode use
 * ActiveScene, because there a press lasts until its release only in an active window.
 */
#include "project/objects/pomanager.h"
#include "screen/buttonitems.h"
#include "screen/passiveitems.h"
#include "screen/scene.h"
#include "screen/shapeitems.h"
#include "tests/screen/screentest.h"
#include "tests/support/fixture.h"

#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

static const TestSupport::Fixture fixture;

using namespace ScreenTest;

namespace {

ControlStyleVO style(const QColor &pen, const QColor &fill, double width = 1)
{
    ControlStyleVO s;
    s.setPen(QPen(QBrush(pen), width));
    s.setBrush(QBrush(fill));
    return s;
}

// The item stands at the rectangle's top left corner and its key points are relative to it: for
// 10, 10, 60 x 40 the position is (10, 10) and the points are (0, 0) and (60, 40), so it covers x
// 10 to 70 and y 10 to 50. The scene owns the item.
Rect *rectAt(Scene *scene, const QRectF &r, const QColor &fill)
{
    auto *item = new Rect(nullptr, scene);
    item->setStyle(style(Qt::black, fill));
    item->setPos(r.topLeft());
    item->setKeyPoints({QPointF(0, 0), QPointF(r.width(), r.height())});
    return item;
}

// Sends the event straight to the scene, so no view or real mouse is needed. Only the scene
// position is filled in, and button() is Left in each case; a right click is expressed through
// buttons alone. A release reports no button held, whatever the caller passes.
void press(Scene *scene, const QPointF &at, QEvent::Type type = QEvent::GraphicsSceneMousePress,
           Qt::MouseButtons buttons = Qt::LeftButton)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(at);
    event.setButton(Qt::LeftButton);
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : buttons);
    QApplication::sendEvent(scene, &event);
}

// A scene shown in an active window, so presses last until their release.
struct ActiveScene
{
    // Declared before the view: members are destroyed in reverse order, so the view goes while its
    // scene still exists.
    Scene scene;
    QGraphicsView view{&scene};
    bool show()
    {
        scene.setWidth(100);
        scene.setHeight(100);
        view.resize(120, 120);
        view.show();
        // Activation arrives as an event, so it is waited for; true means that the window is
        // active and the scene has been told as well.
        QApplication::setActiveWindow(&view);
        return QTest::qWaitForWindowActive(&view) && scene.isActive();
    }
};

} // namespace

// The screen scene: its background, modes, names and how it routes input.
class TestScene : public QObject
{
    Q_OBJECT

private slots:
    // The thin slice: a rectangle and a static text in a scene, as an image.
    void rendersRectAndText()
    {
        Scene scene;
        scene.setWidth(160);
        scene.setHeight(80);
        scene.setBcgStyle(1);
        scene.setBcgColor(Color("240+240+240"));
        Rect *rect = rectAt(&scene, QRectF(10, 10, 60, 40), QColor(0, 120, 215));
        auto *text = new StaticText(nullptr, &scene);
        text->setStyle(style(Qt::transparent, QColor(255, 255, 200)));
        text->setPos(80, 10);
        text->setKeyPoints({QPointF(0, 0), QPointF(70, 40)});
        text->setFlagDrawText(true);
        TextVO t;
        t.setText(QStringLiteral("画面 A1"));
        t.setFont(testFont(14));
        t.setColor(QColor(200, 0, 0));
        text->setText(t);
        // Set once both items are in the scene, since the mode is handed on to them.
        scene.setMode(Scene::Working);
        QCOMPARE(rect->itemState(), int(AbstractItem::Working));

        const QImage image = render(&scene, QSize(160, 80));
        QVERIFY(near(image.pixel(40, 30), QColor(0, 120, 215)));     // inside the rectangle
        QVERIFY(near(image.pixel(5, 70), QColor(240, 240, 240)));    // the background brush
        QVERIFY(near(image.pixel(82, 12), QColor(255, 255, 200)));   // the text's fill
        QString report;
        QVERIFY2(matchesReference(image, "scene_rect_text", &report), qPrintable(report));
    }

    void sizeAndBackground()
    {
        Scene scene;
        scene.setWidth(800);
        scene.setHeight(480);
        QCOMPARE(scene.sceneRect(), QRectF(0, 0, 800, 480));
        scene.setBcgStyle(1);
        scene.setBcgColor(Color("255+0+0+128"));
        QCOMPARE(scene.backgroundBrush().color(), QColor(255, 0, 0, 128));
        // A marker: had the unchanged width refreshed the background, the colour brush would be
        // back in place of NoBrush.
        scene.setBackgroundBrush(Qt::NoBrush);
        scene.setWidth(800); // unchanged: no background update
        QCOMPARE(scene.backgroundBrush().style(), Qt::NoBrush);
        // Two parts are too few and give an invalid colour; three parts that are not numbers count
        // as 0 each and give black.
        scene.setBcgColor(Color("10+20"));
        QVERIFY(!scene.backgroundBrush().color().isValid());
        scene.setBcgColor(Color("a+b+c"));
        QCOMPARE(scene.backgroundBrush().color(), QColor(0, 0, 0));
    }

    // Sizes that cannot be drawn are refused; the rectangle stays.
    void badSize()
    {
        Scene scene;
        scene.setWidth(100);
        scene.setHeight(50);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Scene::updateSceneRect: a screen size"));
        scene.setWidth(std::numeric_limits<double>::quiet_NaN());
        QCOMPARE(scene.sceneRect(), QRectF(0, 0, 100, 50));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Scene::updateSceneRect: a screen size"));
        scene.setHeight(1e300);
        QCOMPARE(scene.sceneRect(), QRectF(0, 0, 100, 50));
    }

    void names()
    {
        Scene a;
        Scene b;
        // The number at the end of the name comes from a counter that other scenes in the process
        // also advance, so the step from one scene to the next is checked, not the value.
        const QRegularExpression number("(\\d+)$");
        const int first = number.match(a.objectName()).captured(1).toInt();
        QVERIFY(a.objectName().startsWith(QStringLiteral("画面")));
        QCOMPARE(number.match(b.objectName()).captured(1).toInt(), first + 1);
    }

    // The picture background: PicPath inside the device's own project folder.
    void pictureBackground()
    {
        QTemporaryDir folder;
        QDir().mkpath(folder.path() + "/pic");
        QImage picture(10, 10, QImage::Format_ARGB32);
        picture.fill(QColor(0, 200, 0));
        QVERIFY(picture.save(folder.path() + "/pic/Back.png"));
        // A device's project folder is the folder of its data source file. Device b points to a
        // different folder and is made current below, so the picture can only be found if the
        // scene goes by its own key.
        POManager::instance("scene-device-a", false)->setDataSource(folder.path() + "/remote.dat");
        POManager::instance("scene-device-b", false)->setDataSource(QDir::tempPath() + "/elsewhere/remote.dat");
        POManager::setCurrentKey("scene-device-b"); // another device is current

        Scene scene;
        scene.setDeviceKey("scene-device-a");
        scene.setWidth(40);
        scene.setHeight(20);
        scene.setBcgMode(true);
        // The path differs from pic/Back.png on disk in its backslashes, its leading separator and
        // its letter case, and must still lead to that file.
        scene.setPicPath("\\PIC\\back.png");
        const QImage image = render(&scene, QSize(40, 20));
        // The picture is only 10 x 10, so green at (35, 15) shows that the background reaches
        // beyond the picture's own size.
        QVERIFY(near(image.pixel(35, 15), QColor(0, 200, 0)));

        // Missing, outside the folder: a warning once, no background.
        Scene missing;
        missing.setDeviceKey("scene-device-a");
        missing.setWidth(40);
        missing.setHeight(20);
        missing.setBcgMode(true);
        missing.setPicPath("none.png");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Scene::drawBackground:"));
        QImage first = render(&missing, QSize(40, 20));
        QCOMPARE(qAlpha(first.pixel(20, 10)), 0);
        render(&missing, QSize(40, 20)); // no second warning
        Scene outside;
        outside.setDeviceKey("scene-device-a");
        outside.setBcgMode(true);
        outside.setWidth(40);
        outside.setHeight(20);
        // The .. steps out of the project folder. The resolver's refusal and the absent background
        // each give a warning, so two are announced.
        outside.setPicPath("../pic/Back.png");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("resolvePicturePath: .* refused"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Scene::drawBackground:"));
        QCOMPARE(qAlpha(render(&outside, QSize(40, 20)).pixel(20, 10)), 0);
        // The current key is shared by the whole process; left set, it would reach the tests that
        // follow.
        POManager::setCurrentKey(QString());
    }

    void modes()
    {
        Scene scene;
        Rect *rect = rectAt(&scene, QRectF(0, 0, 10, 10), Qt::red);
        QSignalSpy entered(&scene, &Scene::drawingModeEnterd);
        QSignalSpy left(&scene, &Scene::drawingModeExit);
        scene.setMode(Scene::Editing);
        QCOMPARE(rect->itemState(), int(AbstractItem::Editing));
        // Setting a constructor is enough to enter Drawing. Leaving it for IDEL emits the exit
        // signal once and takes the items through Editing.
        scene.setItemConstructor([](AbstractItem *p, QGraphicsScene *s) -> AbstractItem * { return new Rect(p, s); });
        QCOMPARE(scene.getMode(), int(Scene::Drawing));
        QCOMPARE(entered.count(), 1);
        scene.setMode(Scene::IDEL);
        QCOMPARE(left.count(), 1);
        QCOMPARE(rect->itemState(), int(AbstractItem::Editing)); // the pass through Editing
        QCOMPARE(scene.getMode(), int(Scene::IDEL));
    }

    void drawingByClicks()
    {
        Scene scene;
        scene.setWidth(100);
        scene.setHeight(100);
        QSignalSpy status(&scene, &Scene::statusUpdated);
        scene.setItemConstructor([](AbstractItem *p, QGraphicsScene *s) -> AbstractItem * { return new Rect(p, s); });
        // Each press adds a key point and a Rect takes two, so the two presses make one item, not
        // two.
        press(&scene, QPointF(10, 10));
        press(&scene, QPointF(50, 40));
        QCOMPARE(scene.abstractItems().size(), 1);
        AbstractItem *item = scene.abstractItems().first();
        QCOMPARE(item->getKeyPoints().size(), 2);
        QCOMPARE(item->itemState(), int(AbstractItem::Drawing));
        QVERIFY(status.count() >= 1);
        // A right click with nothing being drawn leaves for Editing.
        QSignalSpy left(&scene, &Scene::drawingModeExit);
        // press still reports Left as button(), so the scene has to tell a right click from
        // buttons().
        press(&scene, QPointF(90, 90), QEvent::GraphicsSceneMousePress, Qt::RightButton);
        QCOMPARE(scene.getMode(), int(Scene::Editing));
        QCOMPARE(left.count(), 1);
    }

    // Working: every item under the pointer gets the press, the top one first;
    // the release goes to the items that took the press.
    void workingPressRouting()
    {
        ActiveScene screen;
        QVERIFY(screen.show());
        Scene &scene = screen.scene;
        Rect *below = rectAt(&scene, QRectF(0, 0, 50, 50), Qt::red);
        // The squares overlap from 20 to 50: (30, 30) hits both and (95, 95) neither.
        Rect *above = rectAt(&scene, QRectF(20, 20, 50, 50), Qt::blue);
        above->setZValue(1);
        scene.setMode(Scene::Working);
        QStringList order;
        connect(below, &AbstractItem::pressed, this, [&] { order << "below"; });
        connect(above, &AbstractItem::pressed, this, [&] { order << "above"; });
        QSignalSpy belowReleased(below, &AbstractItem::released);
        QSignalSpy aboveReleased(above, &AbstractItem::released);
        press(&scene, QPointF(30, 30));
        QCOMPARE(order, QStringList({"above", "below"}));
        QCOMPARE(scene.pressedItems().size(), 2);
        press(&scene, QPointF(95, 95), QEvent::GraphicsSceneMouseRelease); // slid off both
        QCOMPARE(belowReleased.count(), 1);
        QCOMPARE(aboveReleased.count(), 1);
        QVERIFY(scene.pressedItems().isEmpty());
    }

    // A press still due ends as a release when the scene leaves Working or its window.
    void duePressEnds()
    {
        ActiveScene screen;
        QVERIFY(screen.show());
        Scene &scene = screen.scene;
        Rect *rect = rectAt(&scene, QRectF(0, 0, 50, 50), Qt::red);
        scene.setMode(Scene::Working);
        // One spy runs through all three endings, so the counts below add up: 1 for the lost
        // window, 2 for the change of mode, 3 for the change of scene.
        QSignalSpy released(rect, &AbstractItem::released);
        press(&scene, QPointF(10, 10));
        QVERIFY(rect->isPressDue());
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(&scene, &deactivate);
        QCOMPARE(released.count(), 1);
        QVERIFY(!rect->isPressDue());
        // The scene counts as inactive after the first part; without this it would not keep the
        // next press due.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&scene, &activate);
        QVERIFY(scene.isActive());
        press(&scene, QPointF(10, 10));
        QVERIFY(rect->isPressDue());
        scene.setMode(Scene::Editing);
        QCOMPARE(released.count(), 2);
        // The view switches to another screen.
        scene.setMode(Scene::Working);
        press(&scene, QPointF(10, 10));
        QVERIFY(rect->isPressDue());
        Scene other;
        screen.view.setScene(&other);
        QCOMPARE(released.count(), 3);
        // other is destroyed before screen at the end of the function, so the view is first put
        // back on its own scene.
        screen.view.setScene(&scene);
    }

    // Editing: Ctrl-drag of the one selected item copies it once past 3 units.
    void ctrlDragCopies()
    {
        Scene scene;
        scene.setWidth(200);
        scene.setHeight(200);
        Rect *rect = rectAt(&scene, QRectF(10, 10, 40, 40), Qt::red);
        rect->setID(7);
        scene.setMode(Scene::Editing);
        rect->setItemSelected(true);
        auto send = [&](QEvent::Type type, const QPointF &at) {
            QGraphicsSceneMouseEvent event(type);
            event.setScenePos(at);
            // A hand-made event has no press history: the start of the drag must be given in each
            // event for the distance to be measured from (20, 20).
            event.setButtonDownScenePos(Qt::LeftButton, QPointF(20, 20));
            event.setButton(Qt::LeftButton);
            event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
            event.setModifiers(Qt::ControlModifier);
            QApplication::sendEvent(&scene, &event);
        };
        send(QEvent::GraphicsSceneMousePress, QPointF(20, 20));
        // (21, 21) is about 1.4 units from the start and copies nothing; (23, 22) is about 3.6 and
        // makes the copy; (30, 30) is farther still, but the drag has had its copy.
        send(QEvent::GraphicsSceneMouseMove, QPointF(21, 21));
        QCOMPARE(scene.abstractItems().size(), 1);
        send(QEvent::GraphicsSceneMouseMove, QPointF(23, 22));
        QCOMPARE(scene.abstractItems().size(), 2);
        send(QEvent::GraphicsSceneMouseMove, QPointF(30, 30));
        QCOMPARE(scene.abstractItems().size(), 2);
        send(QEvent::GraphicsSceneMouseRelease, QPointF(30, 30));
        AbstractItem *other = scene.abstractItems().at(0) == rect ? scene.abstractItems().at(1) : scene.abstractItems().at(0);
        QCOMPARE(other->getID(), 7); // the copy stays in place with the original's id
        QVERIFY(other->resizeItems().isEmpty());
    }

    void deleting()
    {
        Scene scene;
        Rect *a = rectAt(&scene, QRectF(0, 0, 10, 10), Qt::red);
        rectAt(&scene, QRectF(20, 0, 10, 10), Qt::red);
        QSignalSpy status(&scene, &Scene::statusUpdated);
        // Null is ignored and sends no status. For a real deletion only the end of the status text
        // is compared, so the part before it is left open.
        scene.deletePItem(nullptr);
        QCOMPARE(status.count(), 0);
        scene.deletePItem(a);
        QCOMPARE(scene.abstractItems().size(), 1);
        QVERIFY(status.last().first().toString().endsWith(QStringLiteral("已删除")));
        scene.deleteAllItem();
        QVERIFY(scene.items().isEmpty());
        QCOMPARE(status.last().first().toString(), QStringLiteral("已移除所有图元"));
    }
};

QTEST_MAIN(TestScene)
#include "tst_scene.moc"
