/*
 * Drives a dialog base class and its helper widgets through real top-level windows: showing,
 * placing, saving geometry, framing, looking up, staying on top, dragging and resizing. Tests
 * build small subclasses, send them mouse events at global positions and compare the resulting
 * geometry, flags or visibility. The windows share process-wide state, namely the list of
 * top-level widgets and the current user of the configuration. Cleanup therefore runs after each
 * test, deleting windows left on the heap and clearing the user name, so that no test finds the
 * windows of an earlier one.
 */
#include "core/applicationconfigmanager.h"
#include "tests/support/guitest.h"
#include "widgets/kit/buttondecoration.h"
#include "widgets/kit/framehead.h"
#include "widgets/kit/logowidget.h"
#include "widgets/kit/widget.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTest>

#include <cmath>

namespace {
// Being a static object, it is constructed before main, and so before QTEST_MAIN creates the
// application.
const TestSupport::Fixture fixture;

// A window as the program's dialogs build it: a form with a layout, then the frame.
class FramedWidget : public Widget
{
    Q_OBJECT
public:
    // The layout must exist before the frame, because a shadow is refused on a window without one.
    // Passing false for the frame keeps the plain 400 x 300 window, which the tests with exact
    // sizes start from.
    explicit FramedWidget(const QString &title = QString(), bool frame = true)
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("body"), this));
        resize(400, 300);
        setWindowTitle(title);
        if (frame)
            setupFrame(38, true, true, true, false);
    }
};

// Adds nothing but a class name of its own, which Q_OBJECT supplies, so that windows with equal
// titles can still differ by class.
class OtherWidget : public Widget
{
    Q_OBJECT
};

// The local position is worked out when the event is sent, so it stays right after an earlier
// event has moved the window. A release reports no button as still held, and a move names no
// button as its cause but reports the left one as held. sendEvent delivers synchronously, so
// callers can check the result at once.
void sendMouse(QWidget *w, QEvent::Type type, const QPoint &global, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, w->mapFromGlobal(global), global, type == QEvent::MouseMove ? Qt::NoButton : button,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// One press, a single jump to the target and a release there; the window has to follow from the
// distance alone, without intermediate moves.
void drag(QWidget *w, const QPoint &from, const QPoint &to)
{
    sendMouse(w, QEvent::MouseButtonPress, from);
    sendMouse(w, QEvent::MouseMove, to);
    sendMouse(w, QEvent::MouseButtonRelease, to);
}

// Expected positions are computed from the real screen area, so the tests do not depend on one
// resolution.
QRect available()
{
    return QGuiApplication::screens().first()->availableGeometry();
}
} // namespace

class TestWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("OstrelTestOrg"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_widget"));
        // Otherwise closing the last window could end an event loop by itself, and the exit test
        // would not show that Widget::exit leaves it.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void cleanup()
    {
        // The list is a copy, so deleting windows does not disturb the loop. Windows created on a
        // test's stack are already gone here, and the cast spares top-level widgets of other
        // classes.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<Widget *>(w))
                delete w;
        }
        ApplicationConfigManager::instance()->setUserName(QString());
    }

    // ---- show modes ----

    void showModes_data()
    {
        QTest::addColumn<int>("mode");
        // Expected both as the return value of the second show() and as the second window's
        // visibility.
        QTest::addColumn<bool>("shownResult");
        QTest::addColumn<bool>("firstStays");
        QTest::newRow("plain shows both") << int(Widget::Plain) << true << true;
        QTest::newRow("keep existing") << int(Widget::KeepExisting) << false << true;
        QTest::newRow("replace existing") << int(Widget::ReplaceExisting) << true << false;
    }

    void showModes()
    {
        QFETCH(int, mode);
        QFETCH(bool, shownResult);
        QFETCH(bool, firstStays);
        // The pointers are guarded because a show mode may destroy either window; a raw pointer
        // could not tell that afterwards.
        QPointer<FramedWidget> first = new FramedWidget(QStringLiteral("设备信息(QX01)"));
        QVERIFY(first->show(false, false, Widget::Plain));
        QPointer<FramedWidget> second = new FramedWidget(QStringLiteral("设备信息(QX01)"));
        // Has to be registered before the call that warns. Qt Test also fails the test if the
        // announced message never comes, so it is limited to the one mode that warns.
        if (mode == Widget::KeepExisting)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Widget::show: The widget is already opened"));
        QCOMPARE(second->show(true, false, Widget::ShowMode(mode)), shownResult);
        QCOMPARE(second->isVisible(), shownResult);
        // No event loop runs here, so deletions requested with deleteLater() have to be carried
        // out by hand before the pointers are checked. In the replacing mode the first window is
        // expected to be gone although it was shown with false as its first argument.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(!first.isNull(), firstStays);
        if (firstStays)
            QVERIFY(first->isVisible());
        // A kept window's own newcomer is deleted when it asked for delete-on-close.
        QCOMPARE(second.isNull(), mode == Widget::KeepExisting);
    }

    // A window counts as already open only if title and class both agree. Each newcomer here
    // shares just one of the two with the first window, so it is shown even in the mode that keeps
    // an existing one.
    void twinsNeedSameTitleAndClass()
    {
        auto *first = new FramedWidget(QStringLiteral("A"));
        first->show();
        auto *otherTitle = new FramedWidget(QStringLiteral("B"));
        QVERIFY(otherTitle->show(false, false, Widget::KeepExisting));
        auto *otherClass = new OtherWidget;
        otherClass->setWindowTitle(QStringLiteral("A"));
        QVERIFY(otherClass->show(false, false, Widget::KeepExisting));
        QVERIFY(first->isVisible());
    }

    void keepExistingWarnsAboutSeveralTwins()
    {
        auto *a = new FramedWidget(QStringLiteral("T"));
        auto *b = new FramedWidget(QStringLiteral("T"));
        a->show();
        b->show();
        auto *c = new FramedWidget(QStringLiteral("T"));
        // One call gives two warnings, since two matching windows are open: one about the number
        // of matches and one about the refusal.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Widget::show: There are more than one widget"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Widget::show: The widget is already opened"));
        QVERIFY(!c->show(false, false, Widget::KeepExisting));
    }

    // ---- centring ----

    void centresOnFirstScreen()
    {
        FramedWidget w(QStringLiteral("c"), false);
        // The odd width makes rounding visible on a screen of even width: with 1920 available
        // pixels, (1920 - 401) / 2 = 759.5 gives x = 759.
        w.resize(401, 300);
        w.show();
        const QRect a = available();
        const int x = int(std::floor((a.width() - 401) / 2.0));
        const int y = int(std::floor((a.height() - 300 - 35) / 2.0));
        QCOMPARE(w.pos(), QPoint(x, y));
    }

    void placedWindowStays()
    {
        FramedWidget w(QStringLiteral("p"), false);
        // A position chosen before the first showing takes precedence over centring.
        w.move(37, 41);
        w.show();
        QCOMPARE(w.pos(), QPoint(37, 41));
    }

    void oversizedWindowGoesNegative()
    {
        FramedWidget w(QStringLiteral("big"), false);
        const QRect a = available();
        // The minimum size keeps the window from being shrunk to fit the screen, which would spoil
        // the expected offsets.
        w.setMinimumSize(a.width() + 3, a.height());
        w.resize(a.width() + 3, a.height());
        w.show();
        // The differences are -3 and -35, so the halves are -1.5 and -17.5. Plain integer division
        // would cut them to -1 and -17.
        QCOMPARE(w.pos(), QPoint(-2, -18)); // halves rounded toward minus infinity
    }

    // ---- saved geometry ----

    void geometryPerUser()
    {
        ApplicationConfigManager *config = ApplicationConfigManager::instance();
        config->setUserName(QStringLiteral("alice"));
        // Differs in size as well as position from a newly built window, so a default placement
        // cannot be mistaken for a restored one.
        const QRect placed(120, 90, 420, 310);
        {
            FramedWidget w(QStringLiteral("历史数据"));
            // The key is made of class name and title, which is why the windows built further down
            // with the same title find this entry again.
            QCOMPARE(w.geometryKey(), QStringLiteral("UI/FramedWidget/历史数据/geometry"));
            w.show();
            // Set after showing, so that the placement done by show() cannot overwrite it before
            // it is saved.
            w.setGeometry(placed);
            w.close(); // finishes the dialog, which saves
        }
        // With true the entry is looked up for the current user; the next line shows that the same
        // key without the user holds nothing.
        QVERIFY(config->getData(QStringLiteral("UI/FramedWidget/历史数据/geometry"), true).isValid());
        QVERIFY(!config->getData(QStringLiteral("UI/FramedWidget/历史数据/geometry"), false).isValid());

        {
            FramedWidget w(QStringLiteral("历史数据"));
            w.show(false, true);
            QCOMPARE(w.geometry(), placed);
        }
        {
            // Only the first showing restores.
            FramedWidget w(QStringLiteral("历史数据"));
            // With false as the second argument the stored entry is left unused, although it
            // exists for this user.
            w.show(false, false);
            QVERIFY(w.geometry() != placed);
        }

        config->setUserName(QStringLiteral("bob"));
        {
            FramedWidget w(QStringLiteral("历史数据"));
            // Nothing was saved for this user, so restoring reports false, and the showing below
            // falls back to the default placement.
            QVERIFY(!w.restoreGeometryBy(QString()));
            w.show(false, true);
            QVERIFY(w.geometry() != placed);
        }
    }

    void geometryOwnKeyAndAutoSaveOff()
    {
        ApplicationConfigManager *config = ApplicationConfigManager::instance();
        config->setUserName(QStringLiteral("carol"));
        FramedWidget w(QStringLiteral("x"));
        // Must come before close(), which is the moment the geometry is saved.
        w.setAutoSaveGeometry(false);
        w.show();
        w.close();
        QVERIFY(!config->getData(w.geometryKey(), true).isValid());

        w.setGeometry(10, 20, 300, 250);
        // Saving on request works even with automatic saving off. The key names neither class nor
        // title, so a window with another title can read it.
        w.saveGeometryBy(QStringLiteral("custom/key"));
        FramedWidget other(QStringLiteral("y"));
        QVERIFY(other.restoreGeometryBy(QStringLiteral("custom/key")));
        QCOMPARE(other.geometry(), QRect(10, 20, 300, 250));
    }

    // ---- exit ----

    void exitClosesAllAndLeavesLoop()
    {
        auto *a = new FramedWidget(QStringLiteral("a"));
        auto *b = new FramedWidget(QStringLiteral("b"));
        a->show();
        b->show();
        QEventLoop loop;
        // The zero timer fires only once the loop is running; called directly, exit() would have
        // no loop to leave. It is called on one window but must close both.
        QTimer::singleShot(0, a, &Widget::exit);
        QTimer guard;
        guard.setSingleShot(true);
        // If exit() fails to leave the loop, this ends it after 20 seconds with 99, so the test
        // reports a wrong code instead of hanging.
        QObject::connect(&guard, &QTimer::timeout, &loop, [&loop] { loop.exit(99); });
        guard.start(20000);
        QCOMPARE(loop.exec(), 0);
        QVERIFY(!a->isVisible());
        QVERIFY(!b->isVisible());
    }

    // ---- keys and buttons ----

    void escapeDoesNotClose()
    {
        FramedWidget w(QStringLiteral("esc"));
        QSignalSpy finished(&w, &QDialog::finished);
        w.show();
        // A plain QDialog answers Escape with reject(), which would hide the window and emit
        // finished; neither may happen here.
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(w.isVisible());
        QCOMPARE(finished.count(), 0);
    }

    void closeButtonRejects()
    {
        FramedWidget w(QStringLiteral("close"));
        QSignalSpy finished(&w, &QDialog::finished);
        w.show();
        auto *close = w.findChild<QPushButton *>(QStringLiteral("pushButtonClose"));
        QVERIFY(close);
        QCOMPARE(close->size(), QSize(39, 20));
        QCOMPARE(close->toolTip(), QStringLiteral("关闭"));
        QVERIFY(w.findChild<QPushButton *>(QStringLiteral("pushButtonMinimize")));
        // The standard frame brings only the close and minimise buttons; a maximise button has to
        // be installed separately.
        QVERIFY(!w.findChild<QPushButton *>(QStringLiteral("pushButtonMaximize")));
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        // 0 is QDialog::Rejected.
        QCOMPARE(finished.at(0).at(0).toInt(), 0);
    }

    // The window is never shown, so the buttons must get their places on installation.
    // QRect::right() is the last pixel inside, hence the + 1: in a window 412 wide the close
    // button ends at 407 and, being 39 wide, starts at 368, where the maximise button ends.
    void titleButtonsAtTopRight()
    {
        FramedWidget w(QStringLiteral("b"));
        w.installMaximizeButton();
        auto *close = w.findChild<QPushButton *>(QStringLiteral("pushButtonClose"));
        auto *max = w.findChild<QPushButton *>(QStringLiteral("pushButtonMaximize"));
        auto *min = w.findChild<QPushButton *>(QStringLiteral("pushButtonMinimize"));
        // Shadow padding 6: the row ends at width - 6 + 1, top at 6 - 2.
        QCOMPARE(close->geometry().right() + 1, w.width() - 6 + 1);
        QCOMPARE(close->y(), 4);
        QCOMPARE(max->geometry().right() + 1, close->x());
        QCOMPARE(min->geometry().right() + 1, max->x());
    }

    void maximiseToggle()
    {
        FramedWidget w(QStringLiteral("m"));
        w.installMaximizeButton();
        w.show();
        auto *max = w.findChild<QPushButton *>(QStringLiteral("pushButtonMaximize"));
        QCOMPARE(max->toolTip(), QStringLiteral("最大化"));
        // The button's tip has to follow the window state whichever way it changes, here through a
        // direct call and then through the title strip.
        w.changedMaxNormalSize();
        QVERIFY(w.isMaximized());
        QCOMPARE(max->toolTip(), QStringLiteral("还原"));
        // A double-click on the title strip restores.
        auto *head = w.findChild<FrameHead *>();
        QTest::mouseDClick(head, Qt::LeftButton);
        QVERIFY(!w.isMaximized());
        QCOMPARE(max->toolTip(), QStringLiteral("最大化"));
    }

    // ---- frame ----

    void frameHead()
    {
        FramedWidget w(QStringLiteral("标题"));
        auto *head = w.findChild<FrameHead *>();
        QVERIFY(head);
        QCOMPARE(head->title(), QStringLiteral("标题"));
        w.setWindowTitle(QStringLiteral("新标题"));
        QCOMPARE(head->title(), QStringLiteral("新标题"));
        // The head lies inside the shadow padding of 6, so it is 12 narrower than the window.
        QCOMPARE(head->geometry(), QRect(6, 6, w.width() - 12, 38));
        // Recorded before the refused second installation, which must not grow the window or its
        // margins again.
        const QSize size = w.size();
        const QMargins margins = w.layout()->contentsMargins();
        QTest::ignoreMessage(QtWarningMsg, "Widget::installFrameHead: The frame has already installed");
        QVERIFY(!w.installFrameHead(50, true));
        QCOMPARE(w.size(), size);
        QCOMPARE(w.layout()->contentsMargins(), margins);
        QCOMPARE(w.findChildren<FrameHead *>().size(), 1);
    }

    void frameGrowsWindowAndMargins()
    {
        FramedWidget w(QString(), false);
        const QMargins before = w.layout()->contentsMargins();
        // Padding counts on both sides: 400 + 12 = 412 and 300 + 12 = 312. The head then adds its
        // 38 to the height and to the top margin only.
        w.setShadowStyle(6, 5, Qt::white, QColor());
        QCOMPARE(w.size(), QSize(412, 312));
        QVERIFY(w.installFrameHead(38, true));
        QCOMPARE(w.size(), QSize(412, 350));
        const QMargins after = w.layout()->contentsMargins();
        QCOMPARE(after, QMargins(before.left() + 6, before.top() + 6 + 38, before.right() + 6, before.bottom() + 6));
        QVERIFY(w.testAttribute(Qt::WA_TranslucentBackground));

        // The same padding again only changes the radius.
        w.setShadowStyle(6, 1, Qt::white, QColor());
        QCOMPARE(w.size(), QSize(412, 350));
        QCOMPARE(w.layout()->contentsMargins(), after);
        // A larger padding grows by the difference only.
        w.setShadowStyle(8, 1, Qt::white, QColor());
        // Only the change from 6 to 8 is applied, 2 on each side: 412 + 4 = 416 and 350 + 4 = 354.
        QCOMPARE(w.size(), QSize(416, 354));
    }

    // Without a layout there are no margins to enlarge, so the children themselves make room: the
    // head of 35 moves the label from y = 10 to 45 and the height from 100 to 135.
    void frameHeadWithoutLayoutMovesChildren()
    {
        Widget w;
        w.resize(200, 100);
        auto *child = new QLabel(QStringLiteral("c"), &w);
        child->move(10, 10);
        QVERIFY(w.installFrameHead(35, true));
        QCOMPARE(w.height(), 135);
        QCOMPARE(child->pos(), QPoint(10, 45));
    }

    // Either missing condition is enough for a refusal, which warns and leaves the window as it
    // was: no translucent background in the first case, no growth in the second.
    void shadowNeedsLayoutAndPadding()
    {
        Widget noLayout;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Widget::setShadowStyle: failed"));
        noLayout.setShadowStyle(6, 5, Qt::white, QColor());
        QVERIFY(!noLayout.testAttribute(Qt::WA_TranslucentBackground));
        FramedWidget w(QString(), false);
        const QSize size = w.size();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Widget::setShadowStyle: failed"));
        w.setShadowStyle(0, 5, Qt::white, QColor());
        QCOMPARE(w.size(), size);
    }

    void paintsWithShadow()
    {
        FramedWidget w(QStringLiteral("paint"));
        w.show();
        // The point sampled below is 20 above the bottom edge, which is inside the padding of 6
        // and clear of the label's text.
        const QImage image = w.grab().toImage();
        QVERIFY(!image.isNull());
        // The content area is filled with the background colour.
        QCOMPARE(QColor(image.pixel(w.width() / 2, w.height() - 20)), QColor(Qt::white));
    }

    // ---- title tag and lookups ----

    void titleTag()
    {
        FramedWidget w(QStringLiteral("上传下载"));
        w.setTitleTag(QStringLiteral("QX01"), QStringLiteral("(%1)"));
        QCOMPARE(w.windowTitle(), QStringLiteral("上传下载(QX01)"));
        // A new tag takes the place of the old one instead of being appended, and setting the same
        // tag twice changes nothing.
        w.setTitleTag(QStringLiteral("QX02"), QStringLiteral("(%1)"));
        QCOMPARE(w.windowTitle(), QStringLiteral("上传下载(QX02)"));
        w.setTitleTag(QStringLiteral("QX02"), QStringLiteral("(%1)"));
        QCOMPARE(w.windowTitle(), QStringLiteral("上传下载(QX02)"));
        QCOMPARE(w.titleTag(), QStringLiteral("QX02"));
    }

    // None of these windows is ever shown, so the lookups must cover hidden ones too. The last
    // argument chooses between an exact match and a match on part of the text, and the class name
    // narrows the result further.
    void lookups()
    {
        auto *a = new FramedWidget(QStringLiteral("设备信息(QX01)"));
        a->setTitleTag(QStringLiteral("QX01"), QString());
        auto *b = new OtherWidget;
        b->setWindowTitle(QStringLiteral("设备信息(QX02)"));
        QCOMPARE(Widget::findTopLevelWidgets(QStringLiteral("设备信息(QX01)")), QList<Widget *>{a});
        QCOMPARE(Widget::findTopLevelWidgets(QStringLiteral("设备信息"), nullptr, false).size(), 2);
        QCOMPARE(Widget::findTopLevelWidgets(QStringLiteral("设备信息"), "OtherWidget", false),
                 QList<Widget *>{b});
        QCOMPARE(Widget::findTopLevelWidgets(QStringLiteral("设备信息"), nullptr, true).size(), 0);
        QCOMPARE(Widget::findWidget(QStringLiteral("设备信息(QX02)")), b);
        QCOMPARE(Widget::findWidgetByTag(QStringLiteral("QX01")), a);
        QCOMPARE(Widget::findWidgetsByTag(QStringLiteral("qx01"), nullptr, false).size(), 0); // case-sensitive
        QCOMPARE(QByteArray(a->className()), QByteArray("FramedWidget"));
    }

    // ---- stay on top ----

    void alwaysTopIsUnique()
    {
        FramedWidget a(QStringLiteral("a"));
        FramedWidget b(QStringLiteral("b"));
        a.setTopLevelStrategy(Widget::AlawysTop);
        b.setTopLevelStrategy(Widget::AlawysTop);
        // At most one window holds the unique top place. The former holder is lowered to the next
        // strategy but keeps its stay-on-top flag.
        QCOMPARE(a.topLevelStrategy(), Widget::TopMost);
        QCOMPARE(b.topLevelStrategy(), Widget::AlawysTop);
        QVERIFY(a.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(b.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // Repeating the request on the holder itself must not demote it.
        b.setTopLevelStrategy(Widget::AlawysTop);
        QCOMPARE(b.topLevelStrategy(), Widget::AlawysTop);
        b.setTopLevelStrategy(Widget::Normal);
        QVERIFY(!b.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    void alwaysTopHolderForgottenWhenDestroyed()
    {
        auto *a = new FramedWidget(QStringLiteral("a"));
        a->setTopLevelStrategy(Widget::AlawysTop);
        // Deleted in the middle of the test, while it still holds the unique place.
        delete a;
        FramedWidget b(QStringLiteral("b"));
        b.setTopLevelStrategy(Widget::AlawysTop); // must not touch the deleted holder
        QCOMPARE(b.topLevelStrategy(), Widget::AlawysTop);
    }

    void topWhenActiveFollowsActivation()
    {
        FramedWidget a(QStringLiteral("a"));
        FramedWidget b(QStringLiteral("b"));
        QCOMPARE(a.topLevelStrategy(), Widget::TopWhenActive); // set by setupFrame
        QVERIFY(!a.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        a.show();
        b.show();
        QApplication::setActiveWindow(&a);
        // Activation goes through the window system and may arrive late, so it is polled for
        // rather than checked once.
        QTRY_VERIFY(a.isActiveWindow());
        // QWidget::setWindowFlags() hides a visible window, which is why visibility is checked
        // right after the flag.
        QVERIFY(a.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(a.isVisible()); // the flag change does not hide the window
        QApplication::setActiveWindow(&b);
        QTRY_VERIFY(b.isActiveWindow());
        QVERIFY(!a.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(b.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    // ---- drag and resize ----

    void dragBodyMoves()
    {
        FramedWidget w(QStringLiteral("drag"));
        w.move(100, 100);
        w.show();
        const QPoint start = w.geometry().center();
        // Unequal distances would reveal swapped axes. The centre is far from the borders, where a
        // press would resize instead of move.
        drag(&w, start, start + QPoint(30, 17));
        QCOMPARE(w.pos(), QPoint(130, 117));
    }

    // The same gesture as in the test before; moving by the body comes with the frame.
    void notMovableWithoutFrame()
    {
        FramedWidget w(QStringLiteral("fixed"), false);
        w.move(100, 100);
        w.show();
        const QPoint start = w.geometry().center();
        drag(&w, start, start + QPoint(30, 17));
        QCOMPARE(w.pos(), QPoint(100, 100));
    }

    void resizeByBorder()
    {
        FramedWidget w(QStringLiteral("resize"));
        w.setGeometry(100, 100, 400, 300);
        w.show();
        const QRect g = w.geometry();
        // Right edge: the visible border sits at right - shadow padding.
        const QPoint edge(g.right() - 6, g.center().y());
        // The right edge of a window at 100 with width 400 is 499, so the press lands at 493. Only
        // the width may change.
        drag(&w, edge, edge + QPoint(50, 0));
        QCOMPARE(w.geometry(), QRect(100, 100, 450, 300));
        // Bottom-left corner.
        const QRect g2 = w.geometry();
        const QPoint corner(g2.left() + 6, g2.bottom() - 6);
        // Dragging the left side out by 20 moves x from 100 to 80 and widens 450 to 470, so the
        // right edge stays put; the height grows by 40.
        drag(&w, corner, corner + QPoint(-20, 40));
        QCOMPARE(w.geometry(), QRect(80, 100, 470, 340));
    }

    void resizeRespectsMinimumAndSwitch()
    {
        FramedWidget w(QStringLiteral("min"));
        w.setGeometry(100, 100, 400, 300);
        w.setMinimumSize(200, 200);
        w.show();
        const QRect g = w.geometry();
        const QPoint corner(g.right() - 6, g.bottom() - 6);
        // The pointer goes from x = 493 to 200, which would leave a width of 107, under the
        // minimum of 200. The height alone could grow by 50, but the whole step is refused.
        drag(&w, corner, QPoint(g.left() + 100, g.bottom() - 6 + 50)); // width below the minimum
        QCOMPARE(w.geometry(), g);

        w.enableResize(false);
        const QPoint edge(g.right() - 6, g.center().y());
        // Sent one by one rather than through drag(), so that the cursor can be checked while the
        // button is down. With resizing off, a press on the border must not move the window
        // either.
        sendMouse(&w, QEvent::MouseButtonPress, edge);
        sendMouse(&w, QEvent::MouseMove, edge + QPoint(60, 0));
        QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
        sendMouse(&w, QEvent::MouseButtonRelease, edge + QPoint(60, 0));
        QCOMPARE(w.geometry(), g);
    }

    void hoverCursor()
    {
        FramedWidget w(QStringLiteral("hover"));
        w.setGeometry(100, 100, 400, 300);
        w.show();
        const QRect g = w.geometry();
        // The sensitive line is the visible border, 6 inside the window's real edge. Opposite
        // corners share a diagonal cursor, and moving to the centre must bring the arrow back.
        sendMouse(&w, QEvent::MouseMove, QPoint(g.right() - 6, g.center().y()));
        QCOMPARE(w.cursor().shape(), Qt::SizeHorCursor);
        sendMouse(&w, QEvent::MouseMove, QPoint(g.left() + 6, g.top() + 6));
        QCOMPARE(w.cursor().shape(), Qt::SizeFDiagCursor);
        sendMouse(&w, QEvent::MouseMove, QPoint(g.right() - 6, g.top() + 6));
        QCOMPARE(w.cursor().shape(), Qt::SizeBDiagCursor);
        sendMouse(&w, QEvent::MouseMove, g.center());
        QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);
    }

    void dragMaximisedRestores()
    {
        FramedWidget w(QStringLiteral("max drag"));
        w.setGeometry(100, 100, 400, 300);
        w.show();
        w.showMaximized();
        QTRY_VERIFY(w.isMaximized());
        // The state may be reported before the new size arrives, so both are awaited before the
        // geometry is read.
        QTRY_VERIFY(w.width() > 400);
        const QRect maxGeometry = w.geometry();
        const QPoint press = maxGeometry.topLeft() + QPoint(maxGeometry.width() / 2, maxGeometry.height() / 2);
        sendMouse(&w, QEvent::MouseButtonPress, press);
        sendMouse(&w, QEvent::MouseMove, press + QPoint(10, 0));
        sendMouse(&w, QEvent::MouseButtonRelease, press + QPoint(10, 0));
        QVERIFY(!w.isMaximized());
        QCOMPARE(w.size(), QSize(400, 300));
        // The cursor keeps its proportional place: half way across and down.
        const QPoint cursor = press + QPoint(10, 0);
        // Half of the restored 400 x 300 is 200 and 150. With the pointer at x = 970, the window
        // should start near 770; one pixel is allowed for rounding.
        QVERIFY(qAbs(w.x() + 200 - cursor.x()) <= 1);
        QVERIFY(qAbs(w.y() + 150 - cursor.y()) <= 1);
    }

    // ---- button decoration ----

    void buttonDecoration()
    {
        QPixmap red(8, 8);
        red.fill(Qt::red);
        QPixmap blue(8, 8);
        blue.fill(Qt::blue);
        auto *button = new QToolButton;
        // The first icon is for the checked state and the second for the unchecked one, so the
        // fresh button shows blue.
        QPointer<ButtonDecoration> decoration = new ButtonDecoration(button, QIcon(red), QIcon(blue), QSize(24, 24));
        QVERIFY(button->isCheckable());
        QCOMPARE(button->size(), QSize(24, 24));
        QCOMPARE(button->iconSize(), QSize(24, 24));
        QCOMPARE(button->icon().pixmap(8).toImage().pixelColor(1, 1), QColor(Qt::blue));
        button->setChecked(true);
        QCOMPARE(button->icon().pixmap(8).toImage().pixelColor(1, 1), QColor(Qt::red));
        delete button;
        // Covers a decoration that is deleted later as well as one that goes together with its
        // button.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(decoration.isNull());
    }

    // ---- title button strip and close button ----

    // The three buttons sit in the strip's top right corner, 24 x 24, and act
    // on the topmost widget above the strip, not on the strip's own parent.
    void logoWidgetButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("state");
        QTest::newRow("minimise") << "pushButtonMinimized" << int(Qt::WindowMinimized);
        QTest::newRow("maximise") << "pushButtonMaximized" << int(Qt::WindowMaximized);
        // Closing has no window state to compare with, so -1 marks the row that checks visibility
        // instead.
        QTest::newRow("close") << "pushButtonClose" << -1;
    }

    void logoWidgetButtons()
    {
        QFETCH(QString, button);
        QFETCH(int, state);
        QWidget top;
        top.resize(600, 300);
        auto *middle = new QWidget(&top);
        middle->setGeometry(0, 0, 500, 200);
        auto *logo = new LogoWidget(middle);
        QCOMPARE(logo->objectName(), QStringLiteral("LogoWidget"));
        QCOMPARE(logo->size(), QSize(431, 128));
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        const QStringList names{"pushButtonMinimized", "pushButtonMaximized", "pushButtonClose"};
        // Starts below 0 so that a first button at x = 0 would pass; after the loop it holds the x
        // of the close button.
        int left = -1;
        for (const QString &name : names) {
            auto *b = logo->findChild<QPushButton *>(name);
            QVERIFY2(b, qPrintable(name));
            QCOMPARE(b->size(), QSize(24, 24));
            QVERIFY(b->x() > left); // in this order, left to right
            left = b->x();
            QVERIFY2(b->y() < logo->height() / 4, "the buttons sit at the top");
        }
        // With the strip 431 wide, less than one button's width may remain to the right of the
        // last button.
        const int rightGap = logo->width() - (left + 24);
        QVERIFY2(rightGap < 24, "the buttons sit at the right");

        QTest::mouseClick(logo->findChild<QPushButton *>(button), Qt::LeftButton);
        if (state < 0) {
            QTRY_VERIFY(!top.isVisible());
        } else {
            // The window state is a set of flags, so the expected bit is tested rather than the
            // whole value. A minimised window still counts as visible in Qt.
            QTRY_VERIFY(top.windowState() & Qt::WindowStates(state));
            QVERIFY(top.isVisible());
        }
        // Would differ if the click had closed only the widget in between.
        QVERIFY(middle->isVisible() == top.isVisible());
    }

    void closeButtonClosesTheTopmostAncestor()
    {
        QWidget top;
        auto *inner = new QWidget(&top);
        auto *close = new CloseButton(inner);
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(!top.isVisible());
        // Alone, it closes itself.
        CloseButton alone;
        alone.show();
        QVERIFY(QTest::qWaitForWindowExposed(&alone));
        // Called directly rather than by a click, and checked without waiting because the closing
        // is expected to be done on return.
        alone.closeAncestor();
        QVERIFY(!alone.isVisible());
    }
};

// Creates a full QApplication, which widgets need. The moc output is included below because the
// Q_OBJECT classes are defined in a source file.
QTEST_MAIN(TestWidget)
#include "tst_widget.moc"
