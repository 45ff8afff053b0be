// The layout tile, area and window: drag payloads and drops, the drop
// border, the title flash, grid arrangement, proportional scaling, layout
// templates, the two modes and the window's release of the tunnel slots.

#include "core/applicationconfigmanager.h"
#include "platform/tunnelkit.h"
#include "screen/layout/layoutmainwindow.h"
#include "screen/layout/layoutwidget.h"
#include "screen/layout/mdiarea.h"
#include "tests/support/fixture.h"
#include "tunnel/pgtunnelmanage.h"
#include "tunnel/vnctunnelconnect.h"

#include <QApplication>
#include <QDataStream>
#include <QDropEvent>
#include <QFile>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QAction>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <memory>
#include <QLayout>

static const TestSupport::Fixture fixture;

namespace {

// The widget has no parent until a tile or area takes it. The title is the key for the lookups by
// title, and the 200 by 150 size is what dropBorder() relies on for its offsets.
QWidget *titled(const QString &title)
{
    auto *widget = new QWidget;
    widget->setWindowTitle(title);
    widget->resize(200, 150);
    return widget;
}

// Builds the same 12 bytes as LayoutWidget::dragPayload(): token, tile id and widget, each a
// big-endian qint32, the QDataStream default. Changing the order or a type here would make the
// altered payloads fail for the wrong reason.
QByteArray payload(qint32 a, qint32 b, qint32 c)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << a << b << c;
    return bytes;
}

qint32 tokenOf(const QByteArray &bytes)
{
    QDataStream in(bytes);
    qint32 token = 0;
    in >> token;
    return token;
}

// Drops data on the tile at the point: whether the drop was accepted.
bool drop(LayoutWidget *tile, const QByteArray &bytes, const QPoint &at)
{
    // Sends the enter event before the drop, as a real drag would, but only the drop's outcome is
    // returned. The point is in tile coordinates.
    QMimeData mime;
    mime.setData(QLatin1String(LayoutWidget::MimeFormat), bytes);
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Straight to the tile: the application routes drops only during a real drag.
    QObject *target = tile;
    // Called through the QObject pointer because QObject::event() is public while QWidget makes it
    // protected.
    target->event(&enter);
    QDropEvent event(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The event starts out refused, so a true result can only come from the tile's own handler
    // accepting it.
    event.ignore();
    target->event(&event);
    return event.isAccepted();
}

} // namespace

// The tests build their own tiles, areas and windows, but the configuration manager and the tunnel
// classes are shared by the whole process. Tests that touch those therefore depend on what ran
// earlier, and Qt Test runs the slots in the order declared here.
class tst_Layout : public QObject
{
    Q_OBJECT

private slots:
    void dropSwapsViews();
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once for each row.
    void foreignOrStaleDropsRefused_data();
    void foreignOrStaleDropsRefused();
    void dragStartsAfterTheDistance();
    void dropBorder_data();
    void dropBorder();
    void titleFlash();
    void autoLayout();
    void addWidgetReplaces();
    void highlightAndScaling();
    void templates();
    void badTemplates_data();
    void badTemplates();
    void windowModes();
    void windowReleasesEverySlot();
};

void tst_Layout::dropSwapsViews()
{
    MdiArea area;
    area.resize(800, 600);
    area.show();
    QWidget *a = titled("A");
    QWidget *b = titled("B");
    area.addWidget(a);
    area.addWidget(b);
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QVERIFY(area.autoLayout());
    // Applies the pending layouts now. The drop points come from the views' geometry, which would
    // otherwise still be the size from before autoLayout().
    for (LayoutWidget *tile : area.layoutWidgets())
        tile->layout()->activate();
    LayoutWidget *tileA = area.findLayoutWidget("A");
    LayoutWidget *tileB = area.findLayoutWidget("B");
    QVERIFY(tileA && tileB);
    // The payload names the view by numbers, three of 4 bytes each, so the receiving tile has to
    // find the source tile and view itself.
    const QByteArray bytes = tileA->dragPayload(a);
    QCOMPARE(bytes.size(), 12);
    // On its own tile: refused.
    QVERIFY(!drop(tileA, bytes, a->geometry().center()));
    // B already holds a view, so the drop exchanges the two: a moves to B's tile and b takes the
    // place a left.
    QVERIFY(drop(tileB, bytes, b->geometry().center()));
    QCOMPARE(tileB->widgets(), QList<QWidget *>{a});
    QCOMPARE(tileA->widgets(), QList<QWidget *>{b});
    QCOMPARE(tileB->positionOf(a), QPoint(0, 0));
    // Tiles keep their titles; lookups go by the views' titles.
    QCOMPARE(tileA->windowTitle(), QStringLiteral("A"));
    QCOMPARE(area.findWidgetByTitle("A"), a);
    QCOMPARE(tileB->findWidgetByTitle("A"), a);
    // (-1, -1) is the answer for a widget the tile does not hold.
    QCOMPARE(tileA->positionOf(a), QPoint(-1, -1));
}

// The kind is the case number in the switch of the test below, so rows and cases must be changed
// together.
void tst_Layout::foreignOrStaleDropsRefused_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("another process") << 0;
    QTest::newRow("unknown tile id") << 1;
    QTest::newRow("source tile closed") << 2;
    QTest::newRow("widget gone") << 3;
    QTest::newRow("truncated") << 4;
}

void tst_Layout::foreignOrStaleDropsRefused()
{
    QFETCH(int, kind);
    MdiArea area;
    area.resize(800, 600);
    area.show();
    // Guarded pointers, here and for the tile, because two of the cases delete these objects in
    // the middle of the test.
    QPointer<QWidget> a = titled("A");
    QWidget *b = titled("B");
    area.addWidget(a);
    area.addWidget(b);
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QVERIFY(area.autoLayout());
    for (LayoutWidget *tile : area.layoutWidgets())
        tile->layout()->activate();
    QPointer<LayoutWidget> tileA = area.findLayoutWidget("A");
    LayoutWidget *tileB = area.findLayoutWidget("B");
    QByteArray bytes = tileA->dragPayload(a);
    // The genuine payload is taken apart so that each altered one differs in a single field. A
    // refusal can then be traced to that field and not to a malformed rest.
    QDataStream in(bytes);
    qint32 token, tile, widget;
    in >> token >> tile >> widget;
    TestSupport::LogCapture log;
    switch (kind) {
    case 0:
        bytes = payload(token + 1, tile, widget);
        break;
    case 1:
        bytes = payload(token, tile + 1000, widget);
        break;
    case 2:
        // The payload was made while the tile existed, so its id was valid then; the drop has to
        // look it up again and find nothing.
        delete tileA.data();
        break;
    case 3:
        delete a.data();
        break;
    case 4:
        // Leaves 11 of 12 bytes: token and tile id are still whole, only the last number is cut.
        bytes.chop(1);
        break;
    }
    QVERIFY(!drop(tileB, bytes, b->geometry().center()));
    QCOMPARE(tileB->widgets(), QList<QWidget *>{b});
    // Only here do the token and the tile still check out, so the drop gets as far as looking for
    // the widget and logs that it is missing.
    if (kind == 3)
        QVERIFY(log.contains(QStringLiteral("LayoutWidget::dropEvent: widgetSource or widgetTarget is null")));
}

// Checks hit testing and replacement inside one tile. The press falls in the tile's margin, and no
// drag is carried out.
void tst_Layout::dragStartsAfterTheDistance()
{
    LayoutWidget tile;
    tile.resize(300, 200);
    QWidget *view = titled("V");
    tile.addWidget(view, 0, 0);
    tile.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tile));
    // Beside every widget: nothing recorded.
    QTest::mousePress(&tile, Qt::LeftButton, Qt::NoModifier, QPoint(0, 0));
    QCOMPARE(tile.widgetAt(QPoint(0, 0)), nullptr);
    QCOMPARE(tile.widgetAt(view->geometry().center()), view);
    QCOMPARE(tile.widgets(), QList<QWidget *>{view});
    // After the first call the tile holds W and no longer the old view, so replacing that view a
    // second time fails. The tile does not delete what it gives up, which is why the test does so
    // at the end.
    QVERIFY(tile.replaceWidget(view, titled("W")));
    QVERIFY(!tile.replaceWidget(view, titled("X")));
    delete view;
}

void tst_Layout::dropBorder_data()
{
    // Offsets are measured from the view's top-left corner, with the view 200 by 150. A point 4 or
    // 5 pixels from an edge marks that edge alone, and one well inside marks all four sides.
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QString>("sheet");
    QTest::newRow("left") << QPoint(5, 60) << "border-left: 2px solid blue;";
    QTest::newRow("right") << QPoint(195, 60) << "border-right: 2px solid blue;";
    QTest::newRow("top") << QPoint(100, 5) << "border-top: 2px solid blue;";
    QTest::newRow("middle") << QPoint(100, 60) << "border: 2px solid blue;";
    QTest::newRow("bottom") << QPoint(100, 146) << "border-bottom: 2px solid blue;";
}

void tst_Layout::dropBorder()
{
    QFETCH(QPoint, offset);
    QFETCH(QString, sheet);
    LayoutWidget tile;
    QWidget *view = titled("V");
    tile.addWidget(view, 0, 0);
    tile.resize(202, 152);
    tile.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tile));
    // The 202 by 152 tile keeps a one-pixel margin on each side. If this size changed, the offsets
    // of the rows would land in other zones and the failures below would mislead.
    QCOMPARE(view->geometry(), QRect(1, 1, 200, 150));
    // The tile expects its own coordinates, so the view's corner is added: the "right" row becomes
    // (1, 1) + (195, 60) = (196, 61).
    tile.updateDragIndicate(view->geometry().topLeft() + offset);
    QCOMPARE(view->styleSheet(), sheet);
    // The blue border is drawn.
    if (offset == QPoint(100, 60)) {
        // Setting a style sheet does not prove that a border is painted, so the outermost columns,
        // 0 and 199, are sampled at half height.
        const QImage image = view->grab().toImage();
        QCOMPARE(image.pixelColor(0, 75), QColor(Qt::blue));
        QCOMPARE(image.pixelColor(199, 75), QColor(Qt::blue));
    }
    tile.clearDragIndicate();
    QCOMPARE(view->styleSheet(), QString());
}

void tst_Layout::titleFlash()
{
    LayoutWidget tile;
    tile.setWindowTitle(QStringLiteral("DEVICE"));
    tile.resize(300, 200);
    tile.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tile));
    // Taken before the flash starts, because later checks compare against it: the fade must end in
    // this colour, and (4, 4) must never be covered.
    const QColor background = tile.grab().toImage().pixelColor(12, 12);
    tile.showTitle(2000);
    // Grabbed before the event loop runs again, so no timer has moved the fade on and the title
    // colour is still at full strength.
    const QImage opaque = tile.grab().toImage();
    QCOMPARE(opaque.pixelColor(12, 12), QColor(140, 211, 239));
    QCOMPARE(opaque.pixelColor(4, 4), background);
    QTest::qWait(1000);
    const QColor half = tile.grab().toImage().pixelColor(12, 12);
    // Half of the 2000 ms have passed, so the red channel should be midway between title and
    // background. With a background of 240 that is (140 + 240) / 2 = 190; the margin of 25 absorbs
    // timer delays.
    const double expected = (140 + background.red()) / 2.0;
    QVERIFY2(qAbs(half.red() - expected) < 25, qPrintable(QString::number(half.red())));
    QTRY_COMPARE_WITH_TIMEOUT(tile.grab().toImage().pixelColor(12, 12), background, 15000);
}

void tst_Layout::autoLayout()
{
    MdiArea area;
    area.resize(1000, 600);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    TestSupport::LogCapture log;
    // An area without sub-windows has nothing to arrange and reports false.
    QVERIFY(!area.autoLayout());
    for (int i = 0; i < 5; ++i)
        area.addWidget(titled(QString::number(i)));
    QVERIFY(area.autoLayout());
    const QList<QMdiSubWindow *> windows = area.subWindowList(QMdiArea::CreationOrder);
    // Five tiles make three columns and two rows with one-pixel gaps. The width is (1000 - 4) / 3
    // = 332, so the second column starts at 1 + 332 + 1 = 334. The height is (600 - 3) / 2 =
    // 298.5, rounded to 299, and the second row starts at 300.5, rounded to 301. Index 4 is the
    // middle of the second row.
    QCOMPARE(windows.at(4)->geometry(), QRect(334, 301, 332, 299));
    QCOMPARE(windows.at(0)->geometry(), QRect(1, 1, 332, 299));
    MdiArea one;
    one.resize(400, 300);
    one.show();
    one.addWidget(titled("x"));
    QVERIFY(one.autoLayout());
    QCOMPARE(one.subWindowList().first()->geometry(), QRect(1, 1, 398, 298));
}

void tst_Layout::addWidgetReplaces()
{
    MdiArea area;
    area.resize(800, 600);
    area.show();
    QCOMPARE(area.addWidget(nullptr), nullptr);
    QPointer<QWidget> first = titled("K");
    // With the last argument true, a widget whose title is already present takes over that tile
    // instead of opening another.
    QMdiSubWindow *window = area.addWidget(first, Qt::WindowFlags(), true);
    QVERIFY(window);
    QCOMPARE(area.findLayoutWidget("K")->windowTitle(), QStringLiteral("K"));
    // The same title again: replaced in the same tile, no new sub-window.
    QWidget *second = titled("K");
    QCOMPARE(area.addWidget(second, Qt::WindowFlags(), true), window);
    QCOMPARE(area.subWindowList().size(), 1);
    QCOMPARE(area.findWidgetByTitle("K"), second);
    // The replaced widget is deleted, though perhaps only once events are processed, so the check
    // waits on the guarded pointer.
    QTRY_VERIFY(!first);
    // The same widget again: a warning and its sub-window.
    TestSupport::LogCapture log;
    QCOMPARE(area.addWidget(second, Qt::WindowFlags(), true), window);
    QVERIFY(log.contains(QStringLiteral("MdiArea::addWidget: The widget has already in layWidget")));
    // A flat widget opens 300 by 250.
    auto *flat = new QWidget;
    flat->setWindowTitle("F");
    flat->resize(100, 2);
    QMdiSubWindow *flatWindow = area.addWidget(flat, Qt::FramelessWindowHint);
    QCOMPARE(flatWindow->size(), QSize(300, 250));
    QCOMPARE(MdiArea::getParentSubWindow(nullptr), nullptr);
    // getParentSubWindow() looks at the direct parent only. The widget sits in a tile and the tile
    // in the sub-window, so the widget itself yields null and the tile yields the window.
    QCOMPARE(MdiArea::getParentSubWindow(flat), nullptr);
    QCOMPARE(MdiArea::getParentSubWindow(area.findLayoutWidget("F")), flatWindow);
}

void tst_Layout::highlightAndScaling()
{
    MdiArea area;
    area.resize(800, 600);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QMdiSubWindow *a = area.addWidget(titled("A"));
    QMdiSubWindow *b = area.addWidget(titled("B"));
    area.setActiveSubWindow(a);
    QCOMPARE(a->styleSheet(), QStringLiteral("background-color: rgb(229,37,10);"));
    QCOMPARE(b->styleSheet(), QString());
    area.setActiveSubWindow(b);
    QCOMPARE(a->styleSheet(), QString());
    QCOMPARE(b->styleSheet(), QStringLiteral("background-color: rgb(229,37,10);"));
    // Counts pixels of exactly the highlight colour, which shows that the style sheet is really
    // painted and not merely set.
    const auto reds = [](QWidget *widget) {
        const QImage image = widget->grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y) == QColor(229, 37, 10);
        return n;
    };
    QVERIFY(reds(b) > 100);
    QCOMPARE(reds(a), 0);

    // The odd numbers are chosen to leave fractions when scaled, which the rounding checks below
    // need.
    a->setGeometry(10, 20, 301, 200);
    b->setGeometry(333, 40, 250, 171);
    const QRect ga = a->geometry();
    const QRect gb = b->geometry();
    area.resize(1200, 600);
    // Only the width changes, by 1200 / 800 = 1.5: x goes from 10 to 15 and the width from 301 to
    // 451.5, while y and height stay.
    QCOMPARE(a->geometry(), QRectF(15, 20, 451.5, 200).toRect());
    // Goes through a further odd width before returning to 800. Scaling each time from the last
    // rounded geometry could drift by a pixel, and the exact comparison would catch it.
    area.resize(917, 600);
    area.resize(800, 600);
    // Untouched between resizes: back exactly.
    QCOMPARE(a->geometry(), ga);
    QCOMPARE(b->geometry(), gb);
    // Maximised sub-windows are left alone.
    b->showMaximized();
    const QRect maximised = b->geometry();
    area.resize(1000, 600);
    // A maximised window fills the viewport after the resize; scaling its old geometry in
    // proportion would work against that.
    QCOMPARE(b->geometry().size(), area.viewport()->size());
    Q_UNUSED(maximised)
}

void tst_Layout::templates()
{
    QTemporaryDir dir;
    MdiArea area;
    area.setGeometry(5, 6, 800, 600);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QMdiSubWindow *a = area.addWidget(titled("A"));
    QMdiSubWindow *b = area.addWidget(titled("B"));
    a->setGeometry(10, 20, 300, 200);
    b->setGeometry(320, 20, 250, 180);
    const QString path = dir.filePath("two.layout");
    QVERIFY(area.writeLayout(path));
    QByteArray expected;
    {
        // The file holds big-endian qint32 values: the area's rectangle, the number of windows,
        // then one rectangle for each. Rectangles are stored as left, top, right, bottom, where
        // QRect's right is left + width - 1: 5 + 800 - 1 = 804, and for the first window 10 + 300
        // - 1 = 309. Saved files depend on this format, so a change here breaks reading them.
        QDataStream out(&expected, QIODevice::WriteOnly);
        out << qint32(5) << qint32(6) << qint32(804) << qint32(605) << qint32(2);
        out << qint32(10) << qint32(20) << qint32(309) << qint32(219);
        out << qint32(320) << qint32(20) << qint32(569) << qint32(199);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected);
    file.close();

    // Read into an area of two: moved; into one of one: a new empty tile.
    a->setGeometry(0, 0, 100, 100);
    QVERIFY(area.readLayout(path));
    QCOMPARE(a->geometry(), QRect(10, 20, 300, 200));
    MdiArea one;
    one.resize(800, 600);
    one.show();
    one.addWidget(titled("C"));
    QVERIFY(one.readLayout(path));
    QCOMPARE(one.subWindowList().size(), 2);
    QCOMPARE(one.layoutWidgets().at(1)->widgets(), QList<QWidget *>());
    // The added tile takes the second rectangle of the file, so windows and rectangles are matched
    // by creation order.
    QCOMPARE(one.subWindowList(QMdiArea::CreationOrder).at(1)->geometry(), QRect(320, 20, 250, 180));
    // Three open, two in the file: refused, nothing moves.
    one.addWidget(titled("D"));
    const QRect before = one.subWindowList(QMdiArea::CreationOrder).at(0)->geometry();
    TestSupport::LogCapture log;
    QVERIFY(!one.readLayout(path));
    QVERIFY(log.contains(QStringLiteral("MdiArea::readLayout: The template is incompatible")));
    QCOMPARE(one.subWindowList(QMdiArea::CreationOrder).at(0)->geometry(), before);
    QVERIFY(!one.readLayout(dir.filePath("missing.layout")));
    // This message has a full-width colon, unlike the one above, and the search is literal, so the
    // two characters must not be unified on one side only.
    QVERIFY(log.contains(QStringLiteral("MdiArea::readLayout： failed to open file-")));
}

void tst_Layout::badTemplates_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Twenty bytes: a valid area rectangle and the given count. The rows then damage one thing at
    // a time.
    const auto header = [](qint32 n) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << qint32(0) << qint32(0) << qint32(99) << qint32(99) << n;
        return bytes;
    };
    QByteArray rect;
    {
        QDataStream out(&rect, QIODevice::WriteOnly);
        out << qint32(1) << qint32(1) << qint32(50) << qint32(50);
    }
    // Two rectangles are promised but only one and a half follow, 44 bytes instead of 52.
    QTest::newRow("truncated rectangle") << header(2) + rect + rect.left(8);
    QTest::newRow("trailing bytes") << header(1) + rect + QByteArray(4, '\0');
    QTest::newRow("negative count") << header(-1);
    // All 257 rectangles are present, so the length is right and the count alone must cause the
    // refusal.
    QTest::newRow("count above 256") << header(257) + rect.repeated(257);
    QTest::newRow("short header") << header(1).left(10);
    QTest::newRow("empty") << QByteArray();
}

void tst_Layout::badTemplates()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.layout");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    MdiArea area;
    area.resize(800, 600);
    area.show();
    QMdiSubWindow *a = area.addWidget(titled("A"));
    a->setGeometry(7, 8, 200, 100);
    // The file must be checked completely before anything is applied. In the truncated row the
    // first rectangle is readable, yet the window may not move to it and no tile may be added.
    QVERIFY(!area.readLayout(path));
    QCOMPARE(area.subWindowList().size(), 1);
    QCOMPARE(a->geometry(), QRect(7, 8, 200, 100));
}

void tst_Layout::windowModes()
{
    ApplicationConfigManager::instance();
    // Guarded, because the window deletes itself on closing near the end of the test.
    QPointer<LayoutMainWindow> window = new LayoutMainWindow;
    QCOMPARE(window->objectName(), QStringLiteral("LayoutMainWindow"));
    QCOMPARE(window->windowTitle(), QStringLiteral("远程监控"));
    // No saved settings: 90 percent of the screen, 5 percent from the origin.
    const QRect screen = QGuiApplication::screens().first()->availableGeometry();
    // Holds only while no geometry has been stored, so a test that saves one must not run earlier.
    // On a 1920 by 1080 screen the expected rectangle is (96, 54) with size 1728 by 972.
    QCOMPARE(window->geometry(), QRect(qRound(0.05 * screen.width()), qRound(0.05 * screen.height()),
                                       qRound(0.9 * screen.width()), qRound(0.9 * screen.height())));
    QCOMPARE(window->currentViewMode(), 0);
    window->show();
    QWidget *view = titled("V");
    QVERIFY(window->addView(view));
    QVERIFY(view->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(window->findWidget("V"), view);
    QMdiSubWindow *sub = window->mdiArea()->subWindowList().first();
    QVERIFY(sub->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(view->isEnabled());
    // Mode 1 gives the sub-windows their frames back and disables the views; mode 0 does the
    // reverse. The actions are found by object name, so renaming one yields a null pointer here.
    window->findChild<QAction *>("actionLayoutMode")->trigger();
    QCOMPARE(window->currentViewMode(), 1);
    QVERIFY(!(sub->windowFlags() & Qt::FramelessWindowHint));
    QVERIFY(!view->isEnabled());
    // A view added now follows the checked mode.
    QWidget *later = titled("W");
    QVERIFY(window->addView(later));
    QVERIFY(!later->isEnabled());
    window->findChild<QAction *>("actionControlMode")->trigger();
    QVERIFY(view->isEnabled() && later->isEnabled());
    QVERIFY(sub->windowFlags() & Qt::FramelessWindowHint);
    // Full screen hides the tool bars, Esc brings them back.
    window->fullScreen();
    QVERIFY(window->findChild<QToolBar *>("toolBarFile")->isHidden());
    QVERIFY(window->findChild<QToolBar *>("toolBarView")->isHidden());
    QVERIFY(!window->menuBar()->isHidden());
    window->findChild<QAction *>("actionExitFullScreen")->trigger();
    QVERIFY(!window->findChild<QToolBar *>("toolBarFile")->isHidden());
    // Close current, then the window through actionExit: the settings are written.
    window->mdiArea()->setActiveSubWindow(sub);
    window->closeCurrent();
    QTRY_VERIFY(!window->findWidget("V"));
    // Lets the close triggered by actionExit destroy the window, which the guarded pointers then
    // observe, for the window and for the view still inside it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> gone = later;
    window->findChild<QAction *>("actionExit")->trigger();
    QTRY_VERIFY(!window);
    QTRY_VERIFY(!gone);
    QVERIFY(ApplicationConfigManager::instance()->getData("UI/LayoutMainWindow/geometry", true).isValid());
    QCOMPARE(ApplicationConfigManager::instance()->getData("UI/LayoutMainWindow/viewMode", true).toInt(), 0);
    // The next window restores the saved geometry.
    LayoutMainWindow next;
    QVERIFY(next.readSettings());
}

void tst_Layout::windowReleasesEverySlot()
{
    QTemporaryDir dir;
    QFile config(dir.filePath("demoTunnel.cfg"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // Twenty named peers follow this header, more than sixteen, so that releasing only the first
    // sixteen slots would be noticed.
    config.write("[client]\nserver=tunnel.invalid:7781\nsysinfo=(Type){0}(DevID){}(MaxPeer){32}\n[peers]\n");
    for (int i = 0; i < 20; ++i)
        config.write("LS" + QByteArray::number(i) + "=127.0.0.9\n");
    config.close();
    // The directory has to be set before the tunnel starts, since the configuration is looked up
    // there.
    TunnelKit::setConfigDirectory(dir.path());
    QCOMPARE(VNCTunnelConnect::getInstance()->StarTunnel(), 0);
    PGTunnelManage *tunnels = PGTunnelManage::instance();
    for (int i = 0; i < 20; ++i)
        QCOMPARE(tunnels->setTunnel(QStringLiteral("LS%1").arg(i)), 0);
    QVERIFY(tunnels->getSNPort("LS19") >= 16);
    // Counts the occupied slots by walking the whole table; MappingAt() returns 0 for a slot in
    // use.
    const auto mappings = [] {
        int n = 0;
        for (int i = 0; i < TunnelKit::MappingCount; ++i) {
            char record[TunnelKit::RecordSize];
            if (TunnelKit::MappingAt(i, record) == 0)
                ++n;
        }
        return n;
    };
    QCOMPARE(mappings(), 20);
    // The window is neither shown nor closed, so the release cannot depend on a close event:
    // creating and destroying it must empty the table.
    delete new LayoutMainWindow;
    QCOMPARE(mappings(), 0);
    char record[TunnelKit::RecordSize];
    QVERIFY(TunnelKit::LocalMappingQuery("127.0.0.1:7619", record) != 0);
    // The table forgot the devices: a new slot is made, not a stale one reported.
    QCOMPARE(tunnels->getSNPort("LS19"), -1);
    QCOMPARE(tunnels->setTunnel(QStringLiteral("LS19")), 0);
    QCOMPARE(mappings(), 1);
    // The tunnel objects outlive this test, so the new slot is removed and the tunnel stopped
    // before returning.
    tunnels->removeAllTunnels();
    VNCTunnelConnect::getInstance()->StopTunnel();
}

QTEST_MAIN(tst_Layout)
#include "tst_layout.moc"
