/*
 * Checks the behaviour that screen items share (key points, variables, pens, states, presses and
 * painting) through concrete items such as Rect, Polygon and StaticText. The simpler cases build
 * an item without a scene, drive it through its setters and read back getters and signal spies.
 * Press cases put the item in a scene, switch that scene to Working and hand made-up mouse events
 * straight to the item's handlers. Painting cases render the scene to an image and probe its
 * pixels. Where a step must log a warning, ignoreMessage() announces it just before that step.
 */
#include "devices/memoryblockvariable.h"
#include "screen/numberitems.h"
#include "screen/passiveitems.h"
#include "screen/scene.h"
#include "screen/shapeitems.h"
#include "tests/screen/screentest.h"
#include "tests/support/fixture.h"

#include <QApplication>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

// Constructed during static initialisation, before the main() of QTEST_MAIN creates the
// application, so nothing in its set-up may need a QApplication.
static const TestSupport::Fixture fixture;

using namespace ScreenTest;

namespace {

// The variable belongs to owner and dies with it. The tests declare owner ahead of the item or
// scene, so the items are destroyed first, while their variables still exist.
MemoryBlockVariable *newVariable(int type, const QString &value, QObject *owner)
{
    int t = type;
    auto *v = new MemoryBlockVariable(0, t, 1);
    v->setParent(owner);
    // Only a null string skips the first value; an empty but non-null one is still written.
    if (!value.isNull())
        v->setValue(value);
    return v;
}

// Calls the handler directly, past the scene's own hit test and mouse grabbing. Any type other
// than a press goes to the release handler.
void sendMouse(AbstractItem *item, QEvent::Type type, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QGraphicsSceneMouseEvent event(type);
    // The scene position is set first because the item position is derived from it; both name the
    // centre of the item.
    event.setScenePos(item->sceneBoundingRect().center());
    event.setPos(item->mapFromScene(event.scenePos()));
    // button() is the left one whatever the caller passes; only the set of held buttons varies.
    // Releases pass NoButton, since Qt reports the buttons still down after the event.
    event.setButton(Qt::LeftButton);
    event.setButtons(buttons);
    if (type == QEvent::GraphicsSceneMousePress)
        item->mousePressEvent(&event);
    else
        item->mouseReleaseEvent(&event);
}

// A scene shown in an active window, so presses last until their release.
struct ActiveScene
{
    // Declared before the view, so it is destroyed after it: the view keeps a pointer to the
    // scene.
    Scene scene;
    QGraphicsView view{&scene};
    // Returns false when the window does not become active in time, so callers must verify the
    // result before they rely on a lasting press.
    bool show()
    {
        scene.setWidth(200);
        scene.setHeight(200);
        view.resize(220, 220);
        view.show();
        QApplication::setActiveWindow(&view);
        // The scene turns active only when the view's activation event has been handled, so
        // isActive() is asked after the wait, which runs the event loop.
        return QTest::qWaitForWindowActive(&view) && scene.isActive();
    }
};

// The scene owns the rectangle and deletes it. Pen and fill make it visible when rendered: without
// them, the transparent pixels expected in insaneGeometry() would prove nothing.
Rect *makeRect(QGraphicsScene *scene, const QSizeF &size = QSizeF(100, 60))
{
    auto *rect = new Rect(nullptr, scene);
    ControlStyleVO s;
    s.setPen(QPen(Qt::black));
    s.setBrush(QBrush(Qt::white));
    rect->setStyle(s);
    rect->setKeyPoints({QPointF(0, 0), QPointF(size.width(), size.height())});
    return rect;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot named with the suffix
// _data is not a test itself: it supplies the rows for the slot of the same name, which runs once
// per row.
class TestAbstractItem : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        Rect item(nullptr, nullptr);
        QCOMPARE(item.getID(), 0);
        QCOMPARE(item.itemState(), 0);
        QCOMPARE(item.state(), 0);
        // 2 is the number of points a Rect needs to be complete, not the number it holds: the list
        // below is still empty.
        QCOMPARE(item.getKeyPointNumbers(), 2);
        QVERIFY(item.getKeyPoints().isEmpty());
        QCOMPARE(item.hotKey(), 0); // no hot key until the operating rules set one
        QVERIFY(item.painterPath().isEmpty());
        QCOMPARE(item.description(), QStringLiteral("(Rect \"0\")"));
    }

    // Uses a Polygon because its number of points is open: setKeyPoints() completes it, while
    // adding points one by one does not.
    void keyPointSignals()
    {
        Polygon item(nullptr, nullptr);
        QSignalSpy changed(&item, &AbstractItem::keyPointsChanged);
        QSignalSpy number(&item, &AbstractItem::keyPointsNumberChanged);
        QSignalSpy created(&item, &AbstractItem::finishedCreate);
        const QList<QPointF> points{QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)};
        item.setKeyPoints(points);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(number.count(), 1);
        QCOMPARE(created.count(), 1);
        // An equal list counts as no change, so the spy stays at 1.
        item.setKeyPoints(points);
        QCOMPARE(changed.count(), 1);
        // The same three points in reverse order: the content differs but the number does not, so
        // only keyPointsChanged fires.
        item.setKeyPoints({QPointF(10, 10), QPointF(10, 0), QPointF(0, 0)});
        QCOMPARE(changed.count(), 2);
        QCOMPARE(number.count(), 1);
        // With three points the valid indexes are 0 to 2, so -1 and 3 are both refused.
        QVERIFY(!item.deleteKeyPoint(-1));
        QVERIFY(!item.deleteKeyPoint(3));
        QVERIFY(!item.replaceKeyPoint(QPointF(1, 1), 3));
        QVERIFY(!item.replaceKeyPoint(QPointF(10, 0), 1)); // unchanged
        // Without an argument the first point goes: (10,10), (10,0), (0,0) becomes (10,0), (0,0).
        QVERIFY(item.deleteKeyPoint());
        QCOMPARE(item.getKeyPoints().first(), QPointF(10, 0));
        QVERIFY(item.clearKeyPoint());
        // Clearing an empty list still returns true but announces nothing, so the count taken here
        // must hold.
        const int before = changed.count();
        QVERIFY(item.clearKeyPoint());
        QCOMPARE(changed.count(), before);
        // Any number of points never finishes the creation by adding.
        for (int i = 0; i < 5; ++i)
            item.addKeyPoint(QPointF(i, i));
        QCOMPARE(item.getKeyPoints().size(), 5);
        // Still the 1 from the first setKeyPoints(): neither the reversed list, nor the clearing,
        // nor the five added points announced a finished creation again.
        QCOMPARE(created.count(), 1);
    }

    // Follows a two-point item through being drawn: one fixed point and a reserved one, then the
    // second fixed point that completes it, then a full item that takes no more.
    void creation()
    {
        Rect item(nullptr, nullptr);
        item.addKeyPoint(QPointF(0, 0));
        item.setReservedPoint(QPointF(5, 5));
        // The reserved point does not help to finish: one real point out of two is too few, even
        // when finishing is asked for explicitly.
        QVERIFY(!item.finishCreate(true, AbstractItem::Editing));
        QCOMPARE(item.allKeyPoints().size(), 2); // the reserved point counts while drawing
        // The spy starts after the first point, so its single signal comes from the second, which
        // completes the item without a call to finishCreate().
        QSignalSpy created(&item, &AbstractItem::finishedCreate);
        item.addKeyPoint(QPointF(10, 10));
        QCOMPARE(created.count(), 1);
        QCOMPARE(item.allKeyPoints().size(), 2); // the reserved point is gone
        item.addKeyPoint(QPointF(20, 20));       // full: nothing added
        QCOMPARE(item.getKeyPoints().size(), 2);
        item.setItemState(AbstractItem::Editing);
        // The item is already complete, so finishing it again is not announced a second time.
        item.finishCreate(false, AbstractItem::Editing);
        QCOMPARE(created.count(), 1);
        item.setLocked(true);
        QVERIFY(!(item.flags() & QGraphicsItem::ItemIsMovable));
        // A lock does not outlast a pass through Working: back in Editing the item is unlocked and
        // movable again.
        item.setItemState(AbstractItem::Working);
        item.setItemState(AbstractItem::Editing);
        QVERIFY(!item.getIsLocked());
        QVERIFY(item.flags() & QGraphicsItem::ItemIsMovable);
    }

    // Follows one item as its monitor variable is set, swapped, changed and taken away;
    // valueChanged must report changes of the value, not changes of the variable object.
    void monitorVariable()
    {
        QObject owner;
        MemoryBlockVariable *five = newVariable(0, "5", &owner);
        MemoryBlockVariable *alsoFive = newVariable(0, "5", &owner);
        Rect item(nullptr, nullptr);
        QSignalSpy values(&item, &AbstractItem::valueChanged);
        item.setMonitorVar(five);
        // Attaching a variable counts as a change from no value to "5".
        QCOMPARE(values.count(), 1);
        QCOMPARE(item.getValue(), QString("5"));
        // Another object but the same value "5", so nothing is announced; the steps below show
        // that the item now follows this one and has let go of the first.
        item.setMonitorVar(alsoFive);
        QCOMPARE(values.count(), 1);
        five->setValue("6"); // no longer watched
        QCOMPARE(values.count(), 1);
        alsoFive->setValue("7");
        QCOMPARE(values.count(), 2);
        QCOMPARE(values.last().first().toString(), QString("7"));
        // Detaching announces an empty value, and getValue() no longer returns the last "7".
        item.setMonitorVar(nullptr);
        QCOMPARE(values.last().first().toString(), QString());
        QCOMPARE(item.getValue(), QString());
        // Qt removes a deleted object from its parent's children, so owner will not delete it a
        // second time.
        delete alsoFive;
        QVERIFY(!item.monitorVar());
        // Writes go to the write variable only.
        item.setValue("1");
        MemoryBlockVariable *out = newVariable(0, "0", &owner);
        // Both spies are connected before setWriteVar(). The count of 1 below therefore also shows
        // that the earlier setValue(), made with no write variable, is not replayed once one is
        // set.
        QSignalSpy requests(out, &MemoryBlockVariable::requestSetValue);
        QSignalSpy adds(out, &MemoryBlockVariable::requestAddValue);
        item.setWriteVar(out);
        item.setValue("1");
        item.addValue(2.5);
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.first().first().toString(), QString("1"));
        QCOMPARE(adds.first().first().toDouble(), 2.5);
    }

    // Expected bounds for the key points (0,0) and (100,60). The pen width is cut to a whole
    // number first, so 0.9 gives the same margins as 0.
    void penMargins_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<QRectF>("bounding");
        QTest::newRow("0") << 0.0 << QRectF(-1, -1, 102, 62);
        QTest::newRow("0.9") << 0.9 << QRectF(-1, -1, 102, 62);
        // The margins are uneven here: the left edge lies at -2 and the right one at -2 + 103 =
        // 101, so two units are added at the left and top but one at the right and bottom.
        QTest::newRow("2") << 2.0 << QRectF(-2, -2, 103, 63);
        QTest::newRow("2.9 counts as 2") << 2.9 << QRectF(-2, -2, 103, 63);
        // Left edge -2, right edge -2 + 104 = 102: two units on every side.
        QTest::newRow("3") << 3.0 << QRectF(-2, -2, 104, 64);
    }
    void penMargins()
    {
        QFETCH(double, width);
        QFETCH(QRectF, bounding);
        StaticText item(nullptr, nullptr); // no painter path: the key-points rectangle rule
        ControlStyleVO s;
        s.setPen(QPen(QBrush(Qt::black), width));
        item.setStyle(s);
        item.setKeyPoints({QPointF(0, 0), QPointF(100, 60)});
        QCOMPARE(item.boundingRect(), bounding);
    }

    // The hit band around a stored path: pen width + 4, at least 6; filled shapes hit inside.
    void hitShape()
    {
        Foldline line(nullptr, nullptr);
        ControlStyleVO s;
        s.setPen(QPen(QBrush(Qt::black), 1));
        line.setStyle(s);
        line.setKeyPoints({QPointF(0, 50), QPointF(100, 50)});
        // Pen 1 gives 1 + 4 = 5, raised to the minimum of 6, so 3 on each side of y = 50: 52.9
        // hits and 53.5 misses.
        QVERIFY(line.contains(QPointF(50, 52.9)));
        QVERIFY(!line.contains(QPointF(50, 53.5)));
        // Pen 4 gives a band of 8, so 4 on each side: 53.9 now hits. Only the style changes, so a
        // new pen alone must rebuild the stored hit shape.
        s.setPen(QPen(QBrush(Qt::black), 4));
        line.setStyle(s);
        QVERIFY(line.contains(QPointF(50, 53.9)));
        QVERIFY(!line.contains(QPointF(50, 54.5)));
        Rect rect(nullptr, nullptr);
        rect.setKeyPoints({QPointF(0, 0), QPointF(100, 100)});
        // No brush has been set yet, so the middle of the rectangle is no hit; the red brush below
        // makes it one.
        QVERIFY(!rect.contains(QPointF(50, 50)));
        s.setPen(QPen(Qt::black));
        s.setBrush(QBrush(Qt::red));
        rect.setStyle(s);
        QVERIFY(rect.contains(QPointF(50, 50)));
    }

    void pensAndSignals()
    {
        Rect item(nullptr, nullptr);
        QSignalSpy self(&item, &AbstractItem::boundSelfChanged);
        item.setPen(QPen(QBrush(Qt::red), 1));
        // Taken as a baseline, because the number of signals from the first setPen() is not the
        // point here. A new colour leaves the bounds alone; going from width 1 to 3 must be
        // announced once.
        const int after = self.count();
        item.setPen(QPen(QBrush(Qt::blue), 1));
        QCOMPARE(self.count(), after);
        item.setPen(QPen(QBrush(Qt::blue), 3));
        QCOMPARE(self.count(), after + 1);
    }

    // Properties are stored per state and applied when the state is entered. A state without a
    // stored set is invalid: it empties the text and applies the invalid set.
    void states()
    {
        Rect item(nullptr, nullptr);
        // Valid states run from 0 to MaxStates - 1. A negative state is refused silently, one that
        // is too high with a warning, and neither adds a state.
        QVERIFY(!item.assignProperty("flagDrawText", true, -1));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("AbstractItem::assignProperty: The state is beyond"));
        QVERIFY(!item.assignProperty("flagDrawText", true, AbstractItem::MaxStates));
        QCOMPARE(item.stateCount(), 0);
        TextVO zero;
        zero.setText("zero");
        TextVO one;
        one.setText("one");
        QVERIFY(item.assignProperty("text", QVariant::fromValue(zero), 0));
        QCOMPARE(item.getText().getText(), QString("zero")); // state 0 is current: set at once
        QVERIFY(item.assignProperty("text", QVariant::fromValue(one), 1));
        // State 1 is not the current one, so its text is only stored and "zero" stays.
        QCOMPARE(item.getText().getText(), QString("zero"));
        TextVO invalid;
        invalid.setText("invalid");
        QVERIFY(item.assignInvalidStateProperty("flagDrawText", true)); // only stored
        QVERIFY(!item.getFlagDrawText());
        // Counts announcements for the moves 0 to 1, 1 to 2 and 2 to 3. The repeated setState(1)
        // adds none, which makes the 3 expected below.
        QSignalSpy changed(&item, &AbstractItem::stateChanged);
        item.setState(1);
        QCOMPARE(item.getText().getText(), QString("one"));
        item.setState(1);
        QCOMPARE(changed.count(), 1);
        item.setState(2); // invalid: the text emptied, the invalid set applied
        QCOMPARE(item.getText().getText(), QString());
        QVERIFY(item.getFlagDrawText());
        // Switched off by hand as a marker: if the move from 2 to 3 applied the invalid set again,
        // the flag would be true once more.
        item.setFlagDrawText(false);
        item.setState(3); // invalid to invalid: nothing applied, still announced
        QVERIFY(!item.getFlagDrawText());
        QCOMPARE(changed.count(), 3);
        item.setState(0);
        QCOMPARE(item.getText().getText(), QString("zero"));
        // The count is the highest assigned state plus one, so assigning state 5 gives 6 although
        // nothing was stored for 2 to 4.
        QVERIFY(item.assignProperty("text", QVariant::fromValue(one), 5));
        QCOMPARE(item.stateCount(), 6);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("AbstractItem::assignProperty: Failed"));
        QVERIFY(!item.assignProperty("noSuchProperty", 1, 0));
    }

    // Calls the twinkle step by hand. No event loop runs in between, so no timer can add steps of
    // its own and each check sees exactly one.
    void twinkle()
    {
        Rect item(nullptr, nullptr);
        TextVO t;
        t.setText("blink");
        t.setTwinkle(2);
        item.setText(t);
        // With twinkle 2 the steps alternate between an empty text and the full one.
        item.setTwinkleText();
        QCOMPARE(item.getText().getText(), QString());
        item.setTwinkleText();
        QCOMPARE(item.getText().getText(), QString("blink"));
        // Inverse video: black on white becomes white on a black fill and back.
        ControlStyleVO s;
        s.setBackGroundBrush(QBrush(Qt::white));
        item.setStyle(s);
        t.setTwinkle(1);
        t.setColor(Qt::black);
        item.setText(t);
        // With twinkle 1 the text stays and the colours swap. The second step must bring back both
        // original colours, so neither may be lost in the first.
        item.setTwinkleText();
        QCOMPARE(item.getText().getColor(), QColor(Qt::white));
        QCOMPARE(item.getBackGroundBrush().color(), QColor(Qt::black));
        item.setTwinkleText();
        QCOMPARE(item.getText().getColor(), QColor(Qt::black));
        QCOMPARE(item.getBackGroundBrush().color(), QColor(Qt::white));
    }

    // Each timeout of the twinkle timer is one step, also after a restart.
    void twinkleTimer()
    {
        Rect item(nullptr, nullptr);
        TextVO t;
        t.setText("blink");
        t.setTwinkle(2);
        item.setText(t);
        // The limit is generous for slow machines; QTRY keeps handling events, without which the
        // timer could not fire, and goes on as soon as the text matches.
        QTRY_COMPARE_WITH_TIMEOUT(item.getText().getText(), QString(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(item.getText().getText(), QString("blink"), 10000);
        t.setTwinkle(0);
        item.setText(t); // stops
        // Stopping a twinkle that is already stopped must do no harm to the restart that follows.
        item.setText(t);
        t.setTwinkle(2);
        item.setText(t); // starts again, one connection
        QTRY_COMPARE_WITH_TIMEOUT(item.getText().getText(), QString(), 10000);
        // Shorter than the one-second step, so the text must still be hidden. With the timer
        // connected twice, one timeout would hide the text and show it again.
        QTest::qWait(300);
        QCOMPARE(item.getText().getText(), QString()); // one step per second, not two
    }

    // The press chain by trigger mode and press time, in an active screen:
    // the press lasts until its release.
    void pressChain_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("pressTime");
        QTest::addColumn<int>("hold");
        QTest::addColumn<int>("atPress");   // chains run before the release
        QTest::addColumn<int>("atRelease"); // chains run in all
        QTest::newRow("mode 0, at once") << 0 << 0 << 50 << 1 << 1;
        QTest::newRow("mode 0, let go early") << 0 << 400 << 50 << 0 << 0;
        // The time is up after 100 ms of the 400 ms hold: the chain runs once during the press,
        // and the release does not run it again.
        QTest::newRow("mode 0, held") << 0 << 100 << 400 << 1 << 1;
        QTest::newRow("mode 1, let go early") << 1 << 400 << 50 << 0 << 0;
        // The press time is met here too, but mode 1 keeps the chain for the release: 0 before it,
        // 1 after it.
        QTest::newRow("mode 1, held") << 1 << 100 << 400 << 0 << 1;
        QTest::newRow("mode 2, never") << 2 << 0 << 50 << 0 << 0;
    }
    void pressChain()
    {
        QFETCH(int, mode);
        QFETCH(int, pressTime);
        QFETCH(int, hold);
        QFETCH(int, atPress);
        QFETCH(int, atRelease);
        ActiveScene screen;
        QVERIFY(screen.show());
        Rect *item = makeRect(&screen.scene);
        screen.scene.setMode(Scene::Working);
        item->setTriggerMode(mode);
        item->setPressTime(pressTime);
        QSignalSpy chain(item, &AbstractItem::pressEffected);
        QSignalSpy released(item, &AbstractItem::released);
        sendMouse(item, QEvent::GraphicsSceneMousePress);
        // True in each row, mode 2 included, so it does not tell whether the chain will run.
        QVERIFY(item->isPressDue());
        // qWait() runs the event loop, which the press timer needs to fire; a plain sleep would
        // block it.
        QTest::qWait(hold);
        QCOMPARE(chain.count(), atPress);
        QCOMPARE(released.count(), 0);
        sendMouse(item, QEvent::GraphicsSceneMouseRelease, Qt::NoButton);
        QCOMPARE(chain.count(), atRelease);
        QCOMPARE(released.count(), 1);
        // After an early release this waits for the whole press time plus 50 ms, for example 450
        // ms for a time of 400, so a timer left running would show up as an extra chain.
        QTest::qWait(pressTime > hold ? pressTime + 50 : 10);
        QCOMPARE(chain.count(), atRelease); // the timer stopped with the release
    }

    // On a screen that is not active the press ends at once, as a click.
    void inactiveScreenClick()
    {
        // No view shows this scene, so it cannot be active.
        Scene scene;
        Rect *item = makeRect(&scene);
        scene.setMode(Scene::Working);
        QSignalSpy chain(item, &AbstractItem::pressEffected);
        QSignalSpy released(item, &AbstractItem::released);
        sendMouse(item, QEvent::GraphicsSceneMousePress);
        // No event loop has run since the press, so the chain and the release both happened inside
        // the press handler.
        QCOMPARE(chain.count(), 1);
        QCOMPARE(released.count(), 1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("The item is not pressed"));
        // The press is already over, so this release finds nothing to end and only warns.
        sendMouse(item, QEvent::GraphicsSceneMouseRelease, Qt::NoButton);
    }

    void notOperable()
    {
        ActiveScene screen;
        QVERIFY(screen.show());
        Rect *item = makeRect(&screen.scene);
        screen.scene.setMode(Scene::Working);
        // Leaves 100 ms in which the item can be disabled while its timer is running; the wait of
        // 200 ms below goes well past the time-out.
        item->setPressTime(100);
        QSignalSpy pressed(item, &AbstractItem::pressed);
        QSignalSpy chain(item, &AbstractItem::pressEffected);
        QSignalSpy released(item, &AbstractItem::released);
        // The operable flag going off stops a running press timer.
        sendMouse(item, QEvent::GraphicsSceneMousePress);
        item->setEnable(false);
        QTest::qWait(200);
        QCOMPARE(chain.count(), 0);
        QTest::ignoreMessage(QtWarningMsg, "AbstractItem::mouseReleaseEvent: this isEnable false");
        // Although the item is disabled, the release still ends the press and is announced;
        // otherwise the item would stay pressed.
        sendMouse(item, QEvent::GraphicsSceneMouseRelease, Qt::NoButton);
        QCOMPARE(released.count(), 1);
        // Locked: the press is still seen (for the sign-in), nothing runs.
        sendMouse(item, QEvent::GraphicsSceneMousePress);
        // One from the press while enabled, one from this press while disabled.
        QCOMPARE(pressed.count(), 2);
        QTest::qWait(200);
        QCOMPARE(chain.count(), 0);
        item->setHotKey(Qt::Key_F2);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
        // Given straight to the item: even its own hot key must not run the chain while it is
        // disabled.
        item->keyPressEvent(&key);
        QCOMPARE(chain.count(), 0);
    }

    // The keys are sent to the scene and no item is given the focus, so the scene itself has to
    // find the item by its hot key.
    void hotKey()
    {
        Scene scene;
        Rect *item = makeRect(&scene);
        scene.setMode(Scene::Working);
        QSignalSpy chain(item, &AbstractItem::pressEffected);
        QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QKeyEvent aUp(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
        QApplication::sendEvent(&scene, &a);
        QApplication::sendEvent(&scene, &aUp);
        QCOMPARE(chain.count(), 0); // typing fires nothing by default
        item->setHotKey(Qt::Key_A);
        item->setTriggerMode(2); // the hot key runs whatever the trigger mode
        QApplication::sendEvent(&scene, &a);
        QCOMPARE(chain.count(), 1);
        QSignalSpy up(item, &AbstractItem::hotkeyReleased);
        QApplication::sendEvent(&scene, &aUp);
        QCOMPARE(up.count(), 1);
    }

    // A right press with only the left button allowed emits pressed() and nothing else.
    void buttons()
    {
        ActiveScene screen;
        QVERIFY(screen.show());
        Rect *item = makeRect(&screen.scene);
        screen.scene.setMode(Scene::Working);
        QSignalSpy pressed(item, &AbstractItem::pressed);
        QSignalSpy chain(item, &AbstractItem::pressEffected);
        // button() is still the left one here, so the refusal must come from the set of held
        // buttons.
        sendMouse(item, QEvent::GraphicsSceneMousePress, Qt::RightButton);
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(chain.count(), 0);
        // Ends the press that the right button began, so the next one starts from an item that is
        // not pressed.
        item->cancelPress();
        // The set does contain the left button, yet the chain stays at 0: a held button that is
        // not allowed is enough to refuse.
        sendMouse(item, QEvent::GraphicsSceneMousePress, Qt::LeftButton | Qt::RightButton);
        QCOMPARE(chain.count(), 0);
    }

    // Password items log no value in their press and release lines.
    void maskedValueNotLogged()
    {
        // The press line is written at debug level, so that level has to be on for the test to see
        // it.
        QLoggingCategory::setFilterRules("ostrel.screen.debug=true");
        QObject owner;
        Scene scene;
        auto *input = new NumberDisplay(nullptr, &scene);
        input->setKeyPoints({QPointF(0, 0), QPointF(50, 20)});
        input->setIsPassword(true);
        input->setMonitorVar(newVariable(0, "4711", &owner));
        scene.setMode(Scene::Working);
        // Starts after the set-up, so the capture covers the press alone.
        TestSupport::LogCapture log;
        sendMouse(input, QEvent::GraphicsSceneMousePress);
        // Filter rules hold for the whole process. They are put back before the checks because a
        // failing QVERIFY leaves the function at once.
        QLoggingCategory::setFilterRules("ostrel.screen.debug=false");
        // Makes sure the line was written at all; without it, the check for the missing value
        // would pass on an empty log.
        QVERIFY(log.contains("AbstractItem::mousePressEvent"));
        QVERIFY(!log.contains("4711"));
        QVERIFY(log.contains("<hidden>"));
        QCOMPARE(input->getText().getText(), QString("****"));
    }

    // The state picture at half size, placed by its alignment.
    void statePicture_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QRect>("target");
        QTest::newRow("centred") << int(Qt::AlignCenter) << QRect(25, 15, 50, 30);
        QTest::newRow("right bottom") << int(Qt::AlignRight | Qt::AlignBottom) << QRect(50, 30, 50, 30);
    }
    void statePicture()
    {
        QFETCH(int, alignment);
        QFETCH(QRect, target);
        QTemporaryDir dir;
        // The file is 8 x 8 but is expected at 50 x 30, so the drawn size comes from the item and
        // not from the picture.
        QImage green(8, 8, QImage::Format_ARGB32);
        green.fill(QColor(0, 180, 0));
        QVERIFY(green.save(dir.path() + "/g.png"));
        Scene scene;
        auto *item = new StaticText(nullptr, &scene);
        item->setKeyPoints({QPointF(0, 0), QPointF(98, 58)}); // bounding rectangle (-1, -1, 100, 60)
        // Moves the bounding rectangle from (-1, -1) to the origin, so pixels of the image and
        // points of the target rectangle use the same numbers.
        item->setPos(1, 1);
        PictureVO picture;
        picture.setPath(dir.path() + "/g.png");
        picture.setStreach(false);
        picture.setAlignment(Qt::Alignment(alignment));
        item->setPicture(picture);
        const QImage image = render(&scene, QSize(100, 60));
        QVERIFY(near(image.pixel(target.center()), QColor(0, 180, 0)));
        QVERIFY(near(image.pixel(target.left() + 2, target.top() + 2), QColor(0, 180, 0)));
        // Three pixels beyond the left and top edges nothing may be painted, which catches a
        // picture that is too large or wrongly placed.
        QCOMPARE(qAlpha(image.pixel(target.left() - 3, target.center().y())), 0);
        QCOMPARE(qAlpha(image.pixel(target.center().x(), target.top() - 3)), 0);
    }

    // The invalid mark of a 100 x 60 item: a 60 x 60 square centred horizontally; no highlight.
    void invalidMark()
    {
        Scene scene;
        auto *item = new StaticText(nullptr, &scene);
        item->setKeyPoints({QPointF(0, 0), QPointF(98, 58)});
        item->setPos(1, 1);
        item->setEnable(false);
        // Highlight and hover are both on, so only the disabled state can hold the frame back. If
        // it were drawn, it would touch pixel 0 and fail the check on the left edge.
        item->setFlagDrawHighlight(true);
        QGraphicsSceneHoverEvent hover(QEvent::GraphicsSceneHoverEnter);
        item->hoverEnterEvent(&hover);
        const QImage image = render(&scene, QSize(100, 60));
        // Starts beyond both ends, so an image with nothing painted gives right - left = -101 and
        // fails.
        int left = 100;
        int right = -1;
        for (int x = 0; x < 100; ++x) {
            for (int y = 0; y < 60; ++y) {
                if (qAlpha(image.pixel(x, y)) > 0) {
                    left = qMin(left, x);
                    right = qMax(right, x);
                }
            }
        }
        // The square spans (100 - 60) / 2 = 20 to 80; the painted part must lie within it and be
        // at least 40 wide.
        QVERIFY2(left >= 20 && right <= 80 && right - left >= 40, qPrintable(QString("%1..%2").arg(left).arg(right)));
        QString report;
        QVERIFY2(matchesReference(image, "item_invalid_mark", &report), qPrintable(report));
    }

    void highlight()
    {
        Scene scene;
        auto *item = new StaticText(nullptr, &scene);
        item->setKeyPoints({QPointF(0, 0), QPointF(38, 18)});
        item->setPos(1, 1);
        item->setFlagDrawHighlight(true);
        QGraphicsSceneHoverEvent hover(QEvent::GraphicsSceneHoverEnter);
        item->hoverEnterEvent(&hover);
        const QImage image = render(&scene, QSize(40, 20));
        // The highlight is a frame: coloured at the edge, within a tolerance of 40, and
        // transparent in the middle.
        QVERIFY(near(image.pixel(0, 10), QColor(0, 128, 200), 40));
        QCOMPARE(qAlpha(image.pixel(20, 10)), 0);
    }

    // Sizes and positions that are not finite or too large draw nothing.
    void insaneGeometry_data()
    {
        QTest::addColumn<QPointF>("corner");
        QTest::addColumn<QPointF>("pos");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("NaN size") << QPointF(nan, 20) << QPointF(0, 0);
        QTest::newRow("infinite size") << QPointF(inf, 20) << QPointF(0, 0);
        QTest::newRow("huge size") << QPointF(1e12, 20) << QPointF(0, 0);
        QTest::newRow("NaN position") << QPointF(20, 20) << QPointF(nan, 0);
    }
    void insaneGeometry()
    {
        QFETCH(QPointF, corner);
        QFETCH(QPointF, pos);
        Scene scene;
        scene.setWidth(40);
        scene.setHeight(40);
        // The item starts with sound key points, so the bad values must also override bounds that
        // were valid before.
        Rect *item = makeRect(&scene);
        item->setKeyPoints({QPointF(0, 0), corner});
        item->setPos(pos);
        QCOMPARE(item->boundingRect(), QRectF());
        const QImage image = render(&scene, QSize(40, 40));
        // Row 10 runs through the middle of a 20 x 20 rectangle, whose white fill would show at x
        // = 5, 10 and 15.
        for (int x = 0; x < 40; x += 5)
            QCOMPARE(qAlpha(image.pixel(x, 10)), 0);
    }

    // A missing picture is logged once per item, not at every paint.
    void missingPictureOnce()
    {
        Scene scene;
        auto *item = new StaticText(nullptr, &scene);
        item->setKeyPoints({QPointF(0, 0), QPointF(20, 20)});
        PictureVO picture;
        picture.setPath("/nonexistent/picture.png");
        item->setPicture(picture);
        TestSupport::LogCapture log;
        render(&scene, QSize(20, 20));
        render(&scene, QSize(20, 20));
        render(&scene, QSize(20, 20));
        // Three paints must leave a single line, so the item has to remember that it has already
        // reported the picture.
        QCOMPARE(log.lines().filter("no picture to draw").size(), 1);
    }

    void childAlignment()
    {
        Rect parent(nullptr, nullptr);
        parent.setKeyPoints({QPointF(0, 0), QPointF(100, 100)});
        // The child belongs to its parent item, which deletes it, so it is not deleted here.
        auto *child = new Rect(&parent, nullptr);
        child->setKeyPoints({QPointF(0, 0), QPointF(20, 20)});
        child->redrawItem();
        // Centred by default: the middle of the 20 x 20 child lands on (50, 50), the middle of the
        // parent.
        QCOMPARE(child->mapToParent(child->getKeyPointsBoundRect().center()), QPointF(50, 50));
        // The location names the point of the child that is placed, the alignment the spot in the
        // parent. The child's top left corner goes to the parent's top right, so the child ends up
        // beside the parent.
        child->setAlignLocation(AbstractItem::TopLeft);
        child->setAlignment(int(Qt::AlignRight | Qt::AlignTop));
        child->redrawItem();
        // Both rectangles are expanded with pen width 0, so the same margins apply on either side
        // of the comparison.
        const QRectF parentRect = AbstractItem::expandRectByPenWidth(parent.getKeyPointsBoundRect(), 0);
        const QRectF own = AbstractItem::expandRectByPenWidth(child->getBoundRect(), 0);
        QCOMPARE(child->mapToParent(own.topLeft()), parentRect.topRight());
    }

    void scaling()
    {
        Rect item(nullptr, nullptr);
        item.setKeyPoints({QPointF(0, 0), QPointF(100, 50)});
        QSignalSpy scaled(&item, &AbstractItem::scaled);
        // A change this small is accepted but neither applied nor announced; the exact 200 below
        // shows that no trace of the factor stayed in the points.
        QVERIFY(item.scale(1.00005, 1, QPointF(0, 0)));
        QCOMPARE(scaled.count(), 0);
        QVERIFY(item.scale(2, 1, QPointF(0, 0)));
        QCOMPARE(item.getKeyPoints().last(), QPointF(200, 50));
        // 200 * 0.001 would leave a width of 0.2. This is refused, and the points keep their old
        // values.
        QVERIFY(!item.scale(0.001, 1, QPointF(0, 0)));
        QCOMPARE(item.getKeyPoints().last(), QPointF(200, 50));
    }
};

// The test class is declared in a .cpp file, so its generated moc code has to be included below
// the class.
QTEST_MAIN(TestAbstractItem)
#include "tst_abstractitem.moc"
