// The LAN main window on a plain X server of the test's own (no compositing
// manager), in the program's own style sheets: the window is opaque, so a device row's icon corners and the
// window's shadow corner are not black on the screen.

#include "devicetree/treeitem.h"
#include "devicetree/treewidget.h"
#include "mainwindow/lanmainwindow.h"
#include "widgets/kit/compositing.h"

#include "tests/support/fixture.h"
#include "tests/support/guitest.h"
#include "tests/widgets/kit/xserver.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <QToolButton>
#include <QTreeWidgetItem>

static const TestSupport::Fixture fixture("tst_plainrows");

namespace {

using TestSupport::isBlack;
using TestSupport::screenPixel;

QString g_startError;

} // namespace

class tst_PlainRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rowIconCornersAreNotBlack();
};

void tst_PlainRows::initTestCase()
{
    QVERIFY2(g_startError.isEmpty(), qPrintable(g_startError));
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(!Compositing::isActive());
    fixture.writeProgramIni("version.ini", {{"version", "velmora"}});
    QFile ini(fixture.programFolder() + "/LocalNet.ini");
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
    QTRY_VERIFY2_WITH_TIMEOUT(!isBlack(screenPixel(&window, QPoint(1, 1))),
                              qPrintable(screenPixel(&window, QPoint(1, 1)).name()), 10000);
    for (const char *name : {"toolButtonShow", "toolButtonSignal", "toolButtonWarning"}) {
        auto *icon = row->findChild<QToolButton *>(name);
        QVERIFY2(icon, name);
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

int main(int argc, char **argv)
{
    TestSupport::XServer server;
    server.startForQt(&g_startError);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The program's own look: its style sheets as it applies them.
    QString style;
    for (const char *name : {"/resources/style/appstyle.qss", "/resources/style/widgetkit.qss"}) {
        QFile file(QStringLiteral(OSTREL_SOURCE_DIR) + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("no style sheet %s", name);
        style += QString::fromUtf8(file.readAll()) + QLatin1Char('\n');
    }
    app.setStyleSheet(style);
    tst_PlainRows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_plainrows.moc"
