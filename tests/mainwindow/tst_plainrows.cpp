// The LAN main window on a plain X server of the test's own (no compositing
// manager), in the program's own style sheets: the window is opaque, so a device row's icon corners and the
// window's shadow corner are not black on the screen; the head's controls and the add button's sign show.

#include "devicetree/treeitem.h"
#include "devicetree/treewidget.h"
#include "mainwindow/lanmainwindow.h"
#include "widgets/kit/lineedit.h"
#include "widgets/kit/compositing.h"

#include "tests/support/fixture.h"
#include "tests/support/guitest.h"
#include "tests/widgets/kit/xserver.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidgetItem>

// Drives LANMainWindow on a real X display and judges it by screen pixels, widget geometry and a
// grabbed button picture. The fixture is a static object, so it is built before main() runs.
// main() then starts the X server, creates the application, joins the style sheets and runs the
// tests, leaving any start error in a global string. initTestCase() turns that string into a
// failure and writes the ini files before the first window is built. Each test shows a window of
// its own and waits for its exposure before measuring.
static const TestSupport::Fixture fixture("tst_plainrows");

namespace {

using TestSupport::isBlack;
using TestSupport::screenPixel;

// Written by main() before the tests run and read in initTestCase(); an empty string counts as a
// successful start.
QString g_startError;

} // namespace

class tst_PlainRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rowIconCornersAreNotBlack();
    void headControlsClearOfEachOther();
    void addButtonShowsItsSign();
};

void tst_PlainRows::initTestCase()
{
    // main() runs outside any test function and cannot use QVERIFY, so its error is reported here.
    // A failure in initTestCase() makes QtTest skip the test functions.
    QVERIFY2(g_startError.isEmpty(), qPrintable(g_startError));
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(!Compositing::isActive());
    fixture.writeProgramIni("version.ini", {{"version", "velmora"}});
    QFile ini(fixture.programFolder() + "/LocalNet.ini");
    // Truncate drops older entries: rowIconCornersAreNotBlack() expects exactly one device.
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[General]\n10.0.0.2=PANEL\n");
}

void tst_PlainRows::rowIconCornersAreNotBlack()
{
    LANMainWindow window;
    window.setExitOnClose(false);
    QVERIFY(!window.testAttribute(Qt::WA_TranslucentBackground));
    window.show(false, false, Widget::Plain);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TreeWidget *tree = window.form().treeWidgetDeviceList;
    QTRY_COMPARE(int(tree->getItems().size()), 1);
    QWidget *row = tree->itemWidget(tree->getItems().first()->treeWidgetItem(), 0);
    QVERIFY(row);
    QTRY_VERIFY(row->isVisible());
    // Exposure does not promise that painting has finished, so the pixel is polled for up to 10
    // seconds.
    QTRY_VERIFY2_WITH_TIMEOUT(!isBlack(screenPixel(&window, QPoint(1, 1))),
                              qPrintable(screenPixel(&window, QPoint(1, 1)).name()), 10000);
    for (const char *name : {"toolButtonShow", "toolButtonSignal", "toolButtonWarning"}) {
        auto *icon = row->findChild<QToolButton *>(name);
        QVERIFY2(icon, name);
        // One pixel inside each corner: for an icon 20 wide, x is 1 and 18, while the last column
        // is 19.
        for (const QPoint &corner : {QPoint(1, 1), QPoint(icon->width() - 2, 1), QPoint(1, icon->height() - 2),
                                     QPoint(icon->width() - 2, icon->height() - 2)}) {
            QTRY_VERIFY2_WITH_TIMEOUT(!isBlack(screenPixel(icon, corner)),
                                      qPrintable(QStringLiteral("%1 at %2,%3: %4")
                                                     .arg(name)
                                                     .arg(corner.x())
                                                     .arg(corner.y())
                                                     .arg(screenPixel(icon, corner).name())),
                                      10000);
        }
    }
}

void tst_PlainRows::headControlsClearOfEachOther()
{
    // The frame's "-" and "x" stand beside the search box, not over its border.
    LANMainWindow window;
    window.setExitOnClose(false);
    window.show(false, false, Widget::Plain);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget *search = window.form().lineEditSearch;
    // The box's own position is relative to its parent, so its origin is mapped into window
    // coordinates.
    const QRect box(search->mapTo(&window, QPoint(0, 0)), search->size());
    for (const char *name : {"pushButtonClose", "pushButtonMinimize"}) {
        auto *button = window.findChild<QPushButton *>(QLatin1String(name));
        QVERIFY2(button && button->isVisible(), name);
        // Rectangles that merely touch do not intersect: ten pixels from x 0 and ten from x 10
        // share none.
        QVERIFY2(!button->geometry().intersects(box),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5, the search box at %6,%7 %8x%9")
                                .arg(name).arg(button->x()).arg(button->y()).arg(button->width()).arg(button->height())
                                .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
    }
}

void tst_PlainRows::addButtonShowsItsSign()
{
    // The add button shows its "+", not a plain rectangle.
    LANMainWindow window;
    window.setExitOnClose(false);
    window.show(false, false, Widget::Plain);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPushButton *add = window.form().pushButtonAddDevice;
    QTRY_VERIFY(add->isVisible());
    const QImage picture = add->grab().toImage();
    // The reference colour is taken at x 3, just left of the scanned area, which begins at x 4.
    const QColor face = picture.pixelColor(3, picture.height() / 2);
    int sign = 0;
    for (int y = 2; y < picture.height() - 2; ++y)
        for (int x = 4; x < picture.width() - 4; ++x) {
            const QColor c = picture.pixelColor(x, y);
            // The differences of the three channels are summed: 50 in each makes 150 and is not
            // counted, 51 in each makes 153 and is.
            if (qAbs(c.red() - face.red()) + qAbs(c.green() - face.green()) + qAbs(c.blue() - face.blue()) > 150)
                ++sign;
        }
    QVERIFY2(sign >= 20, qPrintable(QString::number(sign)));
}

int main(int argc, char **argv)
{
    // Declared before the application, so it is destroyed after it and the display outlives Qt's
    // connection.
    TestSupport::XServer server;
    // Has to come before QApplication, whose constructor connects to the display.
    server.startForQt(&g_startError);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The program's own look: its style sheets as it applies them.
    QString style;
    for (const char *name : {"/resources/style/appstyle.qss", "/resources/style/widgetkit.qss"}) {
        QFile file(QStringLiteral(OSTREL_SOURCE_DIR) + QLatin1String(name));
        // Without a sheet the tests would measure another look, so the run aborts.
        if (!file.open(QIODevice::ReadOnly))
            qFatal("no style sheet %s", name);
        // The newline keeps the end of one sheet apart from the start of the next.
        style += QString::fromUtf8(file.readAll()) + QLatin1Char('\n');
    }
    app.setStyleSheet(style);
    tst_PlainRows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_plainrows.moc"
