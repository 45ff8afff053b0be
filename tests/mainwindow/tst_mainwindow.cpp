// The main window base: where a window docks against a screen edge and where
// it slides to, the window actions and the tray menu, the language switch and
// its setting, the help document by edition, the keys, logout and close.

#include "core/ostrelconfiguremanager.h"
#include "mainwindow/aboutwidget.h"
#include "mainwindow/lanmainwindow.h"
#include "mainwindow/loadingprogress.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/qrcodewidget.h"
#include "mainwindow/videoadddevicedlg.h"
#include "mainwindow/videooperatordialog.h"
#include "mainwindow/videotreeitem.h"
#include "mainwindow/uimanager.h"
#include "signin/logindialog.h"
#include "signin/usermanager.h"
#include "widgets/kit/debugview.h"

#include "tests/signin/signintesthelpers.h"
#include "tests/support/fixture.h"
#include "tests/support/guitest.h"
#include "tests/support/requiredtools.h"
#include "tests/support/waits.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QToolButton>

namespace {

// Keeps the order of the list, so comparing the result checks the order of the actions as well as
// their texts.
QStringList texts(const QList<QAction *> &actions)
{
    QStringList list;
    for (QAction *action : actions)
        list << action->text();
    return list;
}

// A QIcon can't be compared with a file directly, so both are drawn at 32 x 32 and compared pixel
// by pixel.
bool sameIcon(const QIcon &a, const QString &file)
{
    return a.pixmap(32, 32).toImage() == QIcon(file).pixmap(32, 32).toImage();
}

} // namespace

// Receives the URLs the desktop would open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Called by name through QDesktopServices::setUrlHandler(), so it has to remain a slot called
    // open that takes one QUrl.
    void open(const QUrl &url) { urls << url; }
};

// The static docking functions are checked from tables on an invented screen of 1600 x 1000; the
// sliding cases then use real windows on the primary screen and send the Enter and Leave events
// themselves. Outside closeEndsTheProgramUnlessLoggedOut() the main windows get
// setExitOnClose(false), because closing one with the flag set closes the other windows too.
// Language and edition are read from stored settings, which init() resets.
class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dockPosition_data();
    void dockPosition();
    void hiddenGeometry_data();
    void hiddenGeometry();
    void revealedGeometry_data();
    void revealedGeometry();
    void windowSlidesOffTheLeftEdgeAndBack();
    void windowKeptPartlyOnScreenComesBack_data();
    void windowKeptPartlyOnScreenComesBack();
    void revealPosition_data();
    void revealPosition();

    void factory();
    void userInfo();
    void actionsAndTrayMenu();
    void trayIconByEdition_data();
    void trayIconByEdition();
    void languageSwitchAndSetting();
    void qtTextsFollowTheSwitch();
    void windowsInEnglish_data();
    void windowsInEnglish();
    void helpOnlyInTheMakersEdition_data();
    void helpOnlyInTheMakersEdition();
    void escapeIsIgnoredAndCtrlAltDShowsTheLog();
    void closeEndsTheProgramUnlessLoggedOut();

private:
    // Registered once for file URLs in initTestCase() and emptied in init(), so a test sees only
    // what it opened itself.
    UrlCatcher m_urls;
};

// UserManager is given UIManager for its windows, the same object cleanup() asks for a sign-in
// dialog. File URLs go to m_urls, so the help test starts no document viewer.
void tst_MainWindow::initTestCase()
{
    signintest::isolate();
    UserManager::instance()->setWindows(UIManager::instance());
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_urls, "open");
}

// Runs before every data row. changeEnglish() stores its choice and a window made later starts
// from it, so the language is put back to Chinese here. The empty version.ini removes the edition
// a former row wrote.
void tst_MainWindow::init()
{
    OstrelConfigureManager::instance()->setData(QStringLiteral("appLanguage"), QStringLiteral("chinese"), false);
    TestSupport::Fixture::instance()->writeProgramIni(QStringLiteral("version.ini"), {});
    m_urls.urls.clear();
}

// A sign-in dialog left open by a test is closed here. Deferred deletes normally wait for the
// event loop, so they are sent by hand; nullptr means for any receiver. Objects given to
// deleteLater() are thus gone before the next test starts.
void tst_MainWindow::cleanup()
{
    if (LoginDialog *dialog = UIManager::instance()->loginDialog())
        dialog->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A window counts as hidden when what is left of it reaches no further than the margin. At y -590
// and height 600 the last row is -590 + 600 - 1 = 9, equal to the margin, so it is hidden; at -589
// it is 10, so the window is only at the top. The last rows fix the order when two edges apply:
// top goes before left and before bottom.
void tst_MainWindow::dockPosition_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<int>("position");
    // Screen 0,0 .. 1599,999; margin 9.
    QTest::newRow("free in the middle") << QRect(400, 300, 300, 600) << int(MainWindow::Free);
    QTest::newRow("above the top") << QRect(100, -700, 300, 600) << int(MainWindow::HiddenTop);
    QTest::newRow("9 rows left at the top") << QRect(100, -591, 300, 600) << int(MainWindow::HiddenTop);
    QTest::newRow("10 rows: still hidden") << QRect(100, -590, 300, 600) << int(MainWindow::HiddenTop);
    QTest::newRow("11 rows at the top") << QRect(100, -589, 300, 600) << int(MainWindow::AtTop);
    QTest::newRow("9 columns left at the left") << QRect(-291, 200, 300, 600) << int(MainWindow::HiddenLeft);
    QTest::newRow("11 columns at the left") << QRect(-289, 200, 300, 600) << int(MainWindow::AtLeft);
    // The edge itself belongs to the docked state and there is no tolerance: x 0 is at the left, x
    // 1 is free.
    QTest::newRow("exactly at the left edge") << QRect(0, 200, 300, 600) << int(MainWindow::AtLeft);
    QTest::newRow("one pixel in from the left") << QRect(1, 200, 300, 600) << int(MainWindow::Free);
    // On the right the distance to the last column decides: 1599 - 1590 = 9 is within the margin
    // and hidden, while 1589 gives 10 and counts as at the edge.
    QTest::newRow("right of the right edge") << QRect(1590, 200, 300, 600) << int(MainWindow::HiddenRight);
    QTest::newRow("10 columns at the right") << QRect(1589, 200, 300, 600) << int(MainWindow::AtRight);
    QTest::newRow("across the right edge") << QRect(1500, 200, 300, 600) << int(MainWindow::AtRight);
    // The last column is 1300 + 300 - 1 = 1599, that of the screen, so touching is enough.
    QTest::newRow("touching the right edge") << QRect(1300, 200, 300, 600) << int(MainWindow::AtRight);
    QTest::newRow("below the bottom") << QRect(400, 990, 300, 600) << int(MainWindow::HiddenBottom);
    QTest::newRow("across the bottom") << QRect(400, 700, 300, 600) << int(MainWindow::AtBottom);
    QTest::newRow("top wins over left") << QRect(-100, -10, 300, 600) << int(MainWindow::AtTop);
    QTest::newRow("hidden top wins over hidden left") << QRect(-400, -700, 300, 600) << int(MainWindow::HiddenTop);
    // Rows -10 to 1189 cross both the top and the bottom; the top is chosen.
    QTest::newRow("taller than the screen") << QRect(400, -10, 300, 1200) << int(MainWindow::AtTop);
}

// Positions travel through the table as int, and a failed comparison prints the two numbers.
void tst_MainWindow::dockPosition()
{
    QFETCH(QRect, window);
    QFETCH(int, position);
    QCOMPARE(int(MainWindow::dockPosition(window, QRect(0, 0, 1600, 1000), 9)), position);
}

// Each edge that docks leaves 9 pixels on the screen: y = 9 - 600 = -591 at the top, x = 9 - 300 =
// -291 at the left, x = 1600 - 9 = 1591 at the right. dockPosition() reads these places as hidden,
// so the two functions have to agree on the margin.
void tst_MainWindow::hiddenGeometry_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("target");
    const QRect w(100, 200, 300, 600);
    QTest::newRow("top keeps 9 rows") << int(MainWindow::AtTop) << QRect(100, -5, 300, 600) << QRect(100, -591, 300, 600);
    // A window hidden at the top is also moved sideways until it is wholly on the screen, so its
    // strip shows in full width: x -50 becomes 0, and 1450 becomes 1600 - 300 = 1300.
    QTest::newRow("top pulled in from the left") << int(MainWindow::AtTop) << QRect(-50, -5, 300, 600)
                                                 << QRect(0, -591, 300, 600);
    QTest::newRow("top pulled in from the right") << int(MainWindow::AtTop) << QRect(1450, -5, 300, 600)
                                                  << QRect(1300, -591, 300, 600);
    QTest::newRow("left keeps 9 columns") << int(MainWindow::AtLeft) << QRect(-20, 200, 300, 600)
                                          << QRect(-291, 200, 300, 600);
    QTest::newRow("right keeps 9 columns") << int(MainWindow::AtRight) << QRect(1400, 200, 300, 600)
                                           << QRect(1591, 200, 300, 600);
    // The position passed in decides, not the rectangle: for the bottom and for a free window the
    // target equals the window, which means no move.
    QTest::newRow("bottom never docks") << int(MainWindow::AtBottom) << w << w;
    QTest::newRow("free stays") << int(MainWindow::Free) << w << w;
}

void tst_MainWindow::hiddenGeometry()
{
    QFETCH(int, position);
    QFETCH(QRect, window);
    QFETCH(QRect, target);
    QCOMPARE(MainWindow::hiddenGeometry(MainWindow::DockPosition(position), window, QRect(0, 0, 1600, 1000), 9), target);
}

// No margin is needed here: the window goes flush with its edge, x 0, x 1600 - 300 = 1300 or y 0,
// and the other coordinate is kept. The bottom is left as it is, in line with hiddenGeometry(),
// which never hides a window there.
void tst_MainWindow::revealedGeometry_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("target");
    QTest::newRow("from the left") << int(MainWindow::HiddenLeft) << QRect(-291, 200, 300, 600) << QRect(0, 200, 300, 600);
    QTest::newRow("from the right") << int(MainWindow::HiddenRight) << QRect(1591, 200, 300, 600)
                                    << QRect(1300, 200, 300, 600);
    QTest::newRow("from the top") << int(MainWindow::HiddenTop) << QRect(100, -591, 300, 600) << QRect(100, 0, 300, 600);
    QTest::newRow("from the bottom: no move") << int(MainWindow::HiddenBottom) << QRect(100, 995, 300, 600)
                                              << QRect(100, 995, 300, 600);
}

void tst_MainWindow::revealedGeometry()
{
    QFETCH(int, position);
    QFETCH(QRect, window);
    QFETCH(QRect, target);
    QCOMPARE(MainWindow::revealedGeometry(MainWindow::DockPosition(position), window, QRect(0, 0, 1600, 1000)), target);
}

// Follows one full round on a real window: Leave hides it, Enter on the strip reveals it. The
// positions are awaited with QTRY because the move goes on while the event loop runs.
void tst_MainWindow::windowSlidesOffTheLeftEdgeAndBack()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    const QRect s = screen->availableGeometry();
    MainWindow window;
    window.setExitOnClose(false);
    // Frameless, as the main windows are.
    window.setupFrame(0, true, true, true, false);
    window.show(false, false, Widget::Plain);
    // Twenty columns beyond the left edge, so that dockPosition() gives AtLeft; a window a pixel
    // inside would be free and wouldn't slide.
    window.setGeometry(s.left() - 20, s.top() + 50, 200, 300);
    // The real cursor is put away from the window before the Leave event is sent, so that the two
    // agree.
    QCursor::setPos(s.center() + QPoint(150, 0));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&window, &leave);
    // Expects an available area that begins at column 0: 9 - 200 = -191 leaves columns 0 to 8 in
    // view.
    QTRY_COMPARE_WITH_TIMEOUT(window.geometry().left(), 9 - window.width(), 10000);
    QCOMPARE(MainWindow::dockPosition(window.geometry(), s, 9), MainWindow::HiddenLeft);

    // The mouse on the strip brings it back.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&window, &enter);
    QTRY_COMPARE_WITH_TIMEOUT(window.geometry().left(), 0, 10000);
    window.close();
}

// The first two offsets count from the top left corner of the area, the third from its right edge:
// -180 leaves 180 of the 200 columns on the screen and 20 beyond it.
void tst_MainWindow::windowKeptPartlyOnScreenComesBack_data()
{
    QTest::addColumn<QPoint>("across");
    QTest::addColumn<int>("edge");
    // Window 200 x 300 placed across an edge of the available area (its
    // corner from the area's corner).
    QTest::newRow("left") << QPoint(-20, 50) << int(MainWindow::HiddenLeft);
    QTest::newRow("top") << QPoint(60, -20) << int(MainWindow::HiddenTop);
    QTest::newRow("right") << QPoint(-180, 50) << int(MainWindow::HiddenRight);
}

void tst_MainWindow::windowKeptPartlyOnScreenComesBack()
{
    // A window manager keeps part of a window on the screen (openbox a tenth
    // of it): the hide ends short of its target, and the mouse on what is
    // left of the window brings it back all the same.
    QFETCH(QPoint, across);
    QFETCH(int, edge);
    QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    const QRect s = screen->availableGeometry();
    MainWindow window;
    window.setExitOnClose(false);
    window.setupFrame(0, true, true, true, false);
    window.show(false, false, Widget::Plain);
    const QSize size(200, 300);
    // QRect::right() is the last column inside the area, so the edge itself is one further.
    const QPoint corner = edge == MainWindow::HiddenRight ? QPoint(s.right() + 1 + across.x(), s.top() + across.y())
                                                          : s.topLeft() + across;
    window.setGeometry(QRect(corner, size));
    QCursor::setPos(s.center() + QPoint(0, 150));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&window, &leave);
    // Worked out before the event loop runs again, while the window is still where it was put. The
    // check below makes sure a move is really due; otherwise the wait would pass at once and prove
    // nothing.
    const QRect hidden = MainWindow::hiddenGeometry(MainWindow::dockPosition(window.geometry(), s, 9),
                                                    window.geometry(), s, 9);
    QVERIFY(hidden != window.geometry());
    QTRY_COMPARE_WITH_TIMEOUT(window.geometry(), hidden, TestSupport::StateWaitMs);

    // Where the window manager left it: a tenth of it still on the screen.
    QRect kept = hidden;
    if (edge == MainWindow::HiddenLeft)
        kept.moveLeft(s.left() - size.width() + size.width() / 10);
    else if (edge == MainWindow::HiddenTop)
        kept.moveTop(s.top() - size.height() + size.height() / 10);
    else
        kept.moveLeft(s.right() + 1 - size.width() / 10);
    window.setGeometry(kept);
    // The place alone no longer reads as hidden, so the reveal below can only come from the window
    // remembering which edge it hid at.
    QCOMPARE(int(MainWindow::dockPosition(window.geometry(), s, 9)) == edge, false);

    // Only the part inside the screen can be under the mouse, so the cursor goes to the middle of
    // that part.
    QCursor::setPos(kept.intersected(s).center());
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&window, &enter);
    // Takes the edge from the table and not from dockPosition(), which doesn't report the kept
    // window as hidden.
    const QRect shown = MainWindow::revealedGeometry(MainWindow::DockPosition(edge), kept, s);
    QTRY_COMPARE_WITH_TIMEOUT(window.geometry(), shown, TestSupport::StateWaitMs);
    QVERIFY(s.contains(window.geometry()));

    // Revealed, it hides again when the mouse leaves.
    QCursor::setPos(s.center() + QPoint(0, 150));
    // sendEvent() doesn't take ownership, so the event made on the stack can be sent a second
    // time.
    QApplication::sendEvent(&window, &leave);
    QTRY_COMPARE_WITH_TIMEOUT(int(MainWindow::dockPosition(window.geometry(), s, 9)), edge, TestSupport::StateWaitMs);
    window.close();
}

// hiddenTo is the edge of the last hide, 0 for none. It counts only while the window still lies
// across that same edge; otherwise the result is what dockPosition() would give. At x -270 the
// last column is 29, past the margin of 9: AtLeft without a former hide, HiddenLeft with one.
void tst_MainWindow::revealPosition_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<int>("hiddenTo");
    QTest::addColumn<int>("position");
    // Screen 0,0 .. 1599,999; margin 9; window 300 x 600.
    QTest::newRow("hidden left, no hide before") << QRect(-291, 200, 300, 600) << 0 << int(MainWindow::HiddenLeft);
    QTest::newRow("across the left, no hide before") << QRect(-270, 200, 300, 600) << 0 << int(MainWindow::AtLeft);
    QTest::newRow("kept across the left") << QRect(-270, 200, 300, 600) << int(MainWindow::HiddenLeft)
                                          << int(MainWindow::HiddenLeft);
    QTest::newRow("kept across the top") << QRect(100, -540, 300, 600) << int(MainWindow::HiddenTop)
                                         << int(MainWindow::HiddenTop);
    // The window also crosses the left edge, but it comes back from the top, where it was hidden.
    QTest::newRow("kept across the top, also the left") << QRect(-20, -540, 300, 600) << int(MainWindow::HiddenTop)
                                                        << int(MainWindow::HiddenTop);
    QTest::newRow("kept across the right") << QRect(1570, 200, 300, 600) << int(MainWindow::HiddenRight)
                                           << int(MainWindow::HiddenRight);
    // Moved to x 400 it touches no edge, so the remembered left is dropped and the window is free.
    QTest::newRow("moved off its edge since") << QRect(400, 200, 300, 600) << int(MainWindow::HiddenLeft)
                                              << int(MainWindow::Free);
    // Its last column is 1500 + 299 = 1799, across the right edge; the remembered left must not
    // pull it to the other side.
    QTest::newRow("at another edge since") << QRect(1500, 200, 300, 600) << int(MainWindow::HiddenLeft)
                                           << int(MainWindow::AtRight);
}

void tst_MainWindow::revealPosition()
{
    QFETCH(QRect, window);
    QFETCH(int, hiddenTo);
    QFETCH(int, position);
    QCOMPARE(int(MainWindow::revealPosition(window, QRect(0, 0, 1600, 1000), 9, hiddenTo)), position);
}

// create() gives null for a number that is no known type, so callers have to test the result. The
// windows come without a parent and belong to the caller, here to the unique_ptr.
void tst_MainWindow::factory()
{
    std::unique_ptr<MainWindow> cloud(MainWindow::create(MainWindow::Internet));
    std::unique_ptr<MainWindow> lan(MainWindow::create(MainWindow::LAN));
    QVERIFY(cloud && lan);
    QCOMPARE(cloud->type(), MainWindow::Internet);
    QCOMPARE(lan->type(), MainWindow::LAN);
    QVERIFY(!cloud->parent() && !lan->parent());
    QVERIFY(!MainWindow::create(2));
    QVERIFY(!MainWindow::create(-1));
    cloud->setExitOnClose(false);
    lan->setExitOnClose(false);
}

// Setting the user announces it exactly once and keeps the value; a user passed to the constructor
// must arrive the same way.
void tst_MainWindow::userInfo()
{
    UserInfo user;
    user.setId(7);
    user.setNickname("Li");
    user.setCellphone("13800000000");
    user.setEmail("li@example.com");
    user.setToken("t");
    MainWindow window;
    window.setExitOnClose(false);
    QSignalSpy changed(&window, &MainWindow::userInfoChanged);
    window.setUserInfo(user);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(window.userInfo(), user);

    MainWindow given(user);
    given.setExitOnClose(false);
    QCOMPARE(given.userInfo(), user);
}

// The order of the actions matters as much as their texts: other tests reach help at 0, the
// account switch at 1 and the language menu at 2.
void tst_MainWindow::actionsAndTrayMenu()
{
    MainWindow window;
    window.setExitOnClose(false);
    QCOMPARE(texts(window.actions()), (QStringList{"帮助", "切换账号", "语言", "退出"}));
    QMenu *languages = window.actions().at(2)->menu();
    QVERIFY(languages);
    QCOMPARE(texts(languages->actions()), (QStringList{"中文", "英文"}));
    QVERIFY(window.trayIcon());
    QVERIFY(window.trayIcon()->toolTip().isEmpty());
    QCOMPARE(window.dockMargin(), 9);

    QStringList seen;
    // trayActivated(Context) doesn't return while its menu is open, so the timer is set
    // beforehand. It fires inside the menu's own event loop, notes the texts and closes the menu,
    // which lets the call return.
    QTimer::singleShot(100, &window, [&seen] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        seen = texts(menu->actions());
        menu->close();
    });
    window.trayActivated(QSystemTrayIcon::Context);
    // The tray menu holds the window's actions with one to open the main window in front of them.
    QCOMPARE(seen, (QStringList{"打开主界面", "帮助", "切换账号", "语言", "退出"}));

    // A single click shows the window.
    QVERIFY(!window.isVisible());
    window.trayActivated(QSystemTrayIcon::Trigger);
    QVERIFY(window.isVisible());
    window.close();
}

// Only the maker's edition has its own icon, and its name is matched without regard to case; any
// other name and a missing one share the second icon.
void tst_MainWindow::trayIconByEdition_data()
{
    QTest::addColumn<QString>("edition");
    QTest::addColumn<QString>("icon");
    QTest::newRow("none") << QString() << ":/Tesmira/appIco.png";
    QTest::newRow("partner") << "zent" << ":/Tesmira/appIco.png";
    QTest::newRow("maker") << "velmora" << ":/image/appIco.png";
    QTest::newRow("maker in capitals") << "VELMORA" << ":/image/appIco.png";
}

void tst_MainWindow::trayIconByEdition()
{
    QFETCH(QString, edition);
    QFETCH(QString, icon);
    // The row without an edition keeps the empty version.ini from init(). For the others the file
    // is written before the window is made, since the icon is checked straight after construction.
    if (!edition.isEmpty())
        TestSupport::Fixture::instance()->writeProgramIni("version.ini", {{"version", edition}});
    MainWindow window;
    window.setExitOnClose(false);
    QVERIFY(sameIcon(window.trayIcon()->icon(), icon));
}

void tst_MainWindow::qtTextsFollowTheSwitch()
{
    // Qt's own texts in windows already open (a file dialog's, a standard
    // button's) switch with the program's.
    if (!TestSupport::QtTexts::chineseInstalled())
        OSTREL_MISSING_TOOL("Qt's translations (qttranslations5-l10n) are not installed");
    const TestSupport::QtTexts qt;
    MainWindow window;
    window.setExitOnClose(false);
    // Switched explicitly, so the test doesn't depend on the language the window started in.
    window.changeChinese();
    QTRY_VERIFY2(TestSupport::hasChinese(qt.cancel()), qPrintable(qt.cancel()));
    QTRY_VERIFY2(TestSupport::hasChinese(qt.save()), qPrintable(qt.save()));
    window.changeEnglish();
    QTRY_COMPARE(qt.cancel(), QStringLiteral("Cancel"));
    QTRY_COMPARE(qt.save(), QStringLiteral("Save"));
    // The way back is checked too: the English switch mustn't leave Qt's Chinese texts
    // unreachable.
    window.changeChinese();
    QTRY_VERIFY2(TestSupport::hasChinese(qt.cancel()), qPrintable(qt.cancel()));
}

// The two blocks make sure the first window is gone before the second is made. The second can then
// have its English only from the stored setting, not from a translator still installed.
void tst_MainWindow::languageSwitchAndSetting()
{
    {
        MainWindow window;
        window.setExitOnClose(false);
        // The source texts are Chinese, so a window that starts in Chinese has no translator.
        QVERIFY(!window.translator());
        QSignalSpy changed(&window, &MainWindow::changeLanguageEvent);
        window.changeEnglish();
        QCOMPARE(changed.count(), 1);
        QVERIFY(window.translator());
        QCOMPARE(OstrelConfigureManager::instance()->getData("appLanguage", false).toString(), QStringLiteral("english"));
        QCOMPARE(texts(window.actions()), (QStringList{"Help", "Loginout", "Language", "Exit"}));
        QCOMPARE(texts(window.actions().at(2)->menu()->actions()), (QStringList{"Chinese", "English"}));
    }
    {
        // The next window starts in English.
        MainWindow window;
        window.setExitOnClose(false);
        QVERIFY(window.translator());
        QCOMPARE(window.actions().at(1)->text(), QStringLiteral("Loginout"));
        window.changeChinese();
        QCOMPARE(OstrelConfigureManager::instance()->getData("appLanguage", false).toString(), QStringLiteral("chinese"));
        QCOMPARE(texts(window.actions()), (QStringList{"帮助", "切换账号", "语言", "退出"}));
    }
    // The window's translator left the application with it.
    QCOMPARE(QCoreApplication::translate("MainWindow", "切换账号"), QStringLiteral("切换账号"));
}

// The first column picks the branch in windowsInEnglish(). A new row needs a branch there, or the
// text shown stays empty and the comparison fails.
void tst_MainWindow::windowsInEnglish_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("english");
    QTest::newRow("about: title") << "about" << "About";
    QTest::newRow("about: the rights notice only") << "statement" << "<p>Copyright Velmora Technology. All rights reserved.</p>";
    QTest::newRow("LAN window") << "lan" << "List";
    QTest::newRow("QR code window") << "qr" << "Operate";
    QTest::newRow("camera list") << "cameras" << "Add Device";
    QTest::newRow("add-camera dialog") << "addcamera" << "OK";
    QTest::newRow("camera row") << "camera" << "Modify";
    QTest::newRow("loading progress") << "loading" << "Loading";
}

// A window made after the switch to English shows its English texts.
void tst_MainWindow::windowsInEnglish()
{
    QFETCH(QString, window);
    QFETCH(QString, english);
    // Has to live to the end of the test: its translator leaves the application with it, and the
    // windows below would then be built in Chinese.
    MainWindow main;
    main.setExitOnClose(false);
    main.changeEnglish();
    QVERIFY(main.translator());
    QString shown;
    if (window == "about") {
        AboutWidget about;
        shown = about.windowTitle();
    } else if (window == "statement") {
        // The edition is written before the widget is made, so that it is there when the statement
        // is put together.
        TestSupport::Fixture::instance()->writeProgramIni(QStringLiteral("version.ini"), {{"version", "velmora"}});
        AboutWidget about;
        shown = about.labelStatement()->text();
    } else if (window == "lan") {
        LANMainWindow lan;
        lan.setExitOnClose(false);
        shown = lan.form().buttonList->text();
    } else if (window == "qr") {
        QRCodeWidget qr;
        shown = qr.shareControl()->text();
    } else if (window == "cameras") {
        VideoOperatorDialog cameras;
        shown = cameras.pushButtonAdd()->text();
    } else if (window == "addcamera") {
        VideoAddDeviceDlg dialog(nullptr);
        shown = dialog.pushButtonOK()->text();
    } else if (window == "camera") {
        VideoTreeItem row(VideoInfo{QStringLiteral("Gate"), QStringLiteral("P2P-1"), true, QStringLiteral("S1")});
        shown = row.actionModify()->text();
    } else if (window == "loading") {
        QWidget parent;
        LoadingProgress progress(&parent, [] { return 0; }, [] { return false; });
        progress.start();
        shown = progress.loadingDialog()->windowTitle();
    }
    QCOMPARE(shown, english);
    // Not reached when the comparison fails, because QCOMPARE returns from the test; init() resets
    // the language setting in that case.
    main.changeChinese();
}

// The name is written with a capital here and in lower case or capitals in the icon test, so the
// match must ignore case.
void tst_MainWindow::helpOnlyInTheMakersEdition_data()
{
    QTest::addColumn<QString>("edition");
    QTest::addColumn<bool>("opens");
    QTest::newRow("none") << QString() << false;
    QTest::newRow("partner") << "tesmira" << false;
    QTest::newRow("maker") << "Velmora" << true;
}

void tst_MainWindow::helpOnlyInTheMakersEdition()
{
    QFETCH(QString, edition);
    QFETCH(bool, opens);
    if (!edition.isEmpty())
        TestSupport::Fixture::instance()->writeProgramIni("version.ini", {{"version", edition}});
    MainWindow window;
    window.setExitOnClose(false);
    // Action 0 is help. The URL is in m_urls as soon as trigger() returns, so nothing is awaited.
    window.actions().at(0)->trigger();
    if (!opens) {
        QVERIFY(m_urls.urls.isEmpty());
        return;
    }
    QCOMPARE(m_urls.urls.size(), 1);
    // Under the program folder, not the working folder.
    QCOMPARE(m_urls.urls.first().toLocalFile(),
             TestSupport::Fixture::instance()->programFolder() + "/help/ostrel_help.pdf");
}

// Escape must leave the window on the screen, while Ctrl+Alt+D brings up the log view. The keys
// are sent straight to the window, without going through the keyboard focus of the desktop.
void tst_MainWindow::escapeIsIgnoredAndCtrlAltDShowsTheLog()
{
    MainWindow window;
    window.setExitOnClose(false);
    window.show(false, false, Widget::Plain);
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(window.isVisible());
    QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    // The view is asked for as an instance that may be null, so the pointer is tested before it is
    // used.
    QVERIFY(DebugView::instance() && DebugView::instance()->isVisible());
    // The log view is a window of its own and would stay open after this test.
    DebugView::instance()->close();
    window.close();
}

// Two runs on the same flag: logout() clears it, so the later close takes only its own window
// away; a window that still has it takes the others along.
void tst_MainWindow::closeEndsTheProgramUnlessLoggedOut()
{
    // After a logout closing the window ends nothing: other windows stay.
    Widget kept;
    kept.show();
    auto *window = new MainWindow;
    QPointer<MainWindow> guard(window);
    // Nothing here deletes this window, so it has to go by itself when closed, as the guard shows.
    // The window on the stack further down is shown with false, since its scope destroys it.
    window->show(true, false, Widget::Plain);
    QVERIFY(window->exitOnClose());
    window->logout();
    // logout() itself mustn't delete the window; it only clears the flag, and the close comes
    // afterwards.
    QVERIFY(guard);
    QVERIFY(!guard->exitOnClose());
    guard->close();
    // Awaited, because the deletion may take place only once the event loop runs.
    QTRY_VERIFY(!guard);
    QVERIFY(kept.isVisible());

    // With the flag set, closing ends the program: every window closes.
    Widget other;
    other.show();
    MainWindow closing;
    closing.show(false, false, Widget::Plain);
    // The tray icon must be seen before the close, or its absence afterwards would prove nothing.
    QVERIFY(closing.trayIcon()->isVisible());
    closing.close();
    QVERIFY(!other.isVisible());
    QVERIFY(!closing.trayIcon()->isVisible());
    // The close also clears the flag it acted on.
    QVERIFY(!closing.exitOnClose());
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
