/*
 * Runs the frame common to the main windows: tray icon, language switch, shutdown and docking at
 * the edges of the primary screen. The constructors lead to setUp(), which creates the actions and
 * the tray icon that later methods take from the private object. Docking is a cycle: leaveEvent()
 * arms a timer, hideToEdge() slides the window out and notes the side in hiddenTo, and
 * enterEvent() or show() brings it back through revealFromEdge(). The positions are computed by
 * functions that work on their arguments alone.
 */
#include "mainwindow/mainwindow.h"

#include "core/ostrelconfiguremanager.h"
#include "core/programfolder.h"
#include "core/qttranslations.h"
#include "mainwindow/edition.h"
#include "mainwindow/internetmainwindow.h"
#include "mainwindow/lanmainwindow.h"
#include "mainwindow/mainwindow_p.h"
#include "signin/usermanager.h"
#include "widgets/kit/debugview.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDebug>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

namespace {
// Initialising this constant registers the type at load time, so it can be used by name in queued
// connections.
const int mainWindowTypeId = qRegisterMetaType<MainWindow::Type>("MainWindow::Type");

const char *const kContext = "MainWindow";

// Returns the source text itself when no installed translator knows it.
QString trMain(const char *text)
{
    return QCoreApplication::translate(kContext, text);
}

// The available rectangle of the primary screen; null without a screen.
QRect screenRect()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return QRect();
    return screens.first()->availableGeometry();
}
} // namespace

MainWindow::MainWindow(QWidget *parent)
    : MainWindow(*new MainWindowPrivate, parent)
{
}

MainWindow::MainWindow(const UserInfo &user, QWidget *parent)
    : MainWindow(*new MainWindowPrivate, parent)
{
    // Stored without userInfoChanged, unlike setUserInfo(); nothing can be connected during
    // construction.
    d_func()->userInfo = user;
}

MainWindow::MainWindow(MainWindowPrivate &d, QWidget *parent, Qt::WindowFlags flags)
    : Widget(d, parent, flags)
{
    setUp();
}

MainWindow::~MainWindow()
{
    // The translator is created without a parent, so it has to be taken out of the application and
    // deleted by hand.
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator);
        delete m_translator;
    }
}

MainWindowPrivate *MainWindow::d_func() const
{
    // The cast holds because the constructors pass only a MainWindowPrivate, or a class derived
    // from it, to Widget.
    return static_cast<MainWindowPrivate *>(Widget::d_func());
}

// Returns a new window without a parent, or null for an unknown type, so callers must test the
// result.
MainWindow *MainWindow::create(int type)
{
    switch (type) {
    case Internet:
        return new InternetMainWindow;
    case LAN:
        return new LANMainWindow;
    default:
        qWarning() << "MainWindow::create: Unknown main window type" << type;
        return nullptr;
    }
}

void MainWindow::setUp()
{
    MainWindowPrivate *d = d_func();
    initShellResources();
    setAutoSaveGeometry(true);

    d->helpAction = new QAction(trMain("帮助"), this);
    addAction(d->helpAction, this, SLOT(documentHelp()));
    d->switchAccountAction = new QAction(trMain("切换账号"), this);
    addAction(d->switchAccountAction, this, SLOT(logout()));
    d->languageAction = new QAction(trMain("语言"), this);
    // This action only opens a submenu, so it is added without a slot.
    QWidget::addAction(d->languageAction);
    auto *languageMenu = new QMenu;
    // QAction::setMenu() does not take ownership, so the parentless menu is deleted with the
    // window. Using the menu as context drops the connection if the menu goes first, which
    // prevents a double delete.
    connect(this, &QObject::destroyed, languageMenu, [languageMenu] { delete languageMenu; });
    d->chineseAction = new QAction(trMain("中文"), this);
    d->englishAction = new QAction(trMain("英文"), this);
    languageMenu->addAction(d->chineseAction);
    languageMenu->addAction(d->englishAction);
    d->languageAction->setMenu(languageMenu);
    connect(d->chineseAction, &QAction::triggered, this, &MainWindow::changeChinese);
    connect(d->englishAction, &QAction::triggered, this, &MainWindow::changeEnglish);
    d->exitAction = new QAction(trMain("退出"), this);
    addAction(d->exitAction, this, SLOT(exit()));

    setMouseTracking(true);
    // Qt::Tool contains the Qt::Window bit, so clearing it clears that bit too; the next line must
    // come second to set it again.
    setWindowFlag(Qt::Tool, false);
    setWindowFlag(Qt::Window, true);

    const QString icon = Edition::isMaker() ? QStringLiteral(":/image/appIco.png") : QStringLiteral(":/Tesmira/appIco.png");
    d->trayIcon = new QSystemTrayIcon(QIcon(icon), this);
    d->trayIcon->setVisible(true);
    connect(d->trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::trayActivated);

    // Must stay below the creation of the actions, because changeLanguage() sets their texts. For
    // Chinese nothing is loaded: the actions already carry the Chinese source texts.
    const QString language =
        OstrelConfigureManager::instance()->getData(QStringLiteral("appLanguage"), false, QStringLiteral("chinese")).toString();
    if (language == QLatin1String("english"))
        changeLanguage(2);
}

UserInfo MainWindow::userInfo() const
{
    return d_func()->userInfo;
}

void MainWindow::setUserInfo(const UserInfo &info)
{
    // Stored before the signal, so a slot that calls userInfo() gets the new value.
    d_func()->userInfo = info;
    emit userInfoChanged(info);
}

void MainWindow::setExitOnClose(bool on)
{
    d_func()->exitOnClose = on;
}

bool MainWindow::exitOnClose() const
{
    return d_func()->exitOnClose;
}

int MainWindow::dockMargin() const
{
    return d_func()->dockMargin;
}

QSystemTrayIcon *MainWindow::trayIcon() const
{
    return d_func()->trayIcon;
}

QTranslator *MainWindow::translator() const
{
    return m_translator;
}

void MainWindow::changeChinese()
{
    changeLanguage(1);
}

void MainWindow::changeEnglish()
{
    changeLanguage(2);
}

// Code 1 selects Chinese and any other value English. The old translator is removed first, so at
// most one from this window is installed at a time.
void MainWindow::changeLanguage(int code)
{
    MainWindowPrivate *d = d_func();
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator);
        delete m_translator;
        m_translator = nullptr;
    }
    m_translator = new QTranslator;
    QString file;
    if (code == 1) {
        file = QStringLiteral(":/lang_Chinese.qm");
        // Saved before the file is loaded, so the choice is kept for the next start even if
        // loading fails.
        OstrelConfigureManager::instance()->setData(QStringLiteral("appLanguage"), QStringLiteral("chinese"), false);
        d->helpAction->setText(trMain("帮助"));
        d->switchAccountAction->setText(trMain("切换账号"));
        d->languageAction->setText(trMain("语言"));
        d->chineseAction->setText(trMain("中文"));
        d->englishAction->setText(trMain("英文"));
        d->exitAction->setText(trMain("退出"));
    } else {
        file = QStringLiteral(":/lang_English.qm");
        OstrelConfigureManager::instance()->setData(QStringLiteral("appLanguage"), QStringLiteral("english"), false);
        // Set as plain literals, because the new translator is not installed yet and trMain()
        // could not find the English texts.
        d->helpAction->setText(QStringLiteral("Help"));
        d->switchAccountAction->setText(QStringLiteral("Loginout"));
        d->languageAction->setText(QStringLiteral("Language"));
        d->chineseAction->setText(QStringLiteral("Chinese"));
        d->englishAction->setText(QStringLiteral("English"));
        d->exitAction->setText(QStringLiteral("Exit"));
    }
    // After a failed load the translator stays in m_translator without being installed; the next
    // switch or the destructor frees it.
    if (m_translator->load(file))
        QCoreApplication::installTranslator(m_translator);
    else
        qWarning().noquote() << "MainWindow::changeLanguage: The translation file could not be loaded" << file;
    QtTranslations::use(code == 1);
    // Comes last, so listeners that fetch their texts again find the new translators in place.
    emit changeLanguageEvent();
}

void MainWindow::trayActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger) {
        show(false, false, Plain);
    } else if (reason == QSystemTrayIcon::Context) {
        // Built anew for each right click, so it shows the current action texts. exec() blocks
        // until the menu closes, which lets it live on the stack.
        QMenu menu;
        QAction *open = menu.addAction(trMain("打开主界面"));
        connect(open, &QAction::triggered, this, [this] { show(); });
        menu.addActions(actions());
        menu.exec(QCursor::pos());
    }
}

void MainWindow::documentHelp()
{
    if (!Edition::isMaker())
        return;
    // Shipped beside the program, whatever the working folder is.
    const QString path = ProgramFolder::filePath(QStringLiteral("help/ostrel_help.pdf"));
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void MainWindow::logout()
{
    // Cleared before the logout, so that if the logout closes this window, closed() does not end
    // the program.
    setExitOnClose(false);
    UserManager::instance()->logout(true);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (d_func()->trayIcon)
        d_func()->trayIcon->hide();
    Widget::closeEvent(event);
    // A refused close leaves the window running, so only an accepted one may go on to the exit.
    if (event->isAccepted())
        closed();
}

void MainWindow::done(int result)
{
    Widget::done(result);
    closed();
}

// Reached from both closeEvent() and done(), so it has to tolerate running twice for one closing.
void MainWindow::closed()
{
    if (d_func()->trayIcon)
        d_func()->trayIcon->hide();
    if (d_func()->exitOnClose) {
        // Cleared before exit(), so a further closed() during the shutdown does not call it again.
        d_func()->exitOnClose = false;
        exit();
    }
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape stops here and does not reach the handling in Widget.
    if (event->matches(QKeySequence::Cancel)) {
        event->ignore();
        return;
    }
    // The keypad flag is masked out, but the rest must match exactly: with Shift held as well, the
    // shortcut does nothing.
    if (event->key() == Qt::Key_D
        && (event->modifiers() & ~Qt::KeypadModifier) == (Qt::ControlModifier | Qt::AltModifier)) {
        DebugView::showInstance();
        event->accept();
        return;
    }
    Widget::keyPressEvent(event);
}

bool MainWindow::show(bool deleteOnClose, bool restoreGeometry, ShowMode mode)
{
    const bool shown = Widget::show(deleteOnClose, restoreGeometry, mode);
    // Closing hides the tray icon, so a window shown again has to bring it back.
    if (d_func()->trayIcon && !d_func()->trayIcon->isVisible())
        d_func()->trayIcon->show();
    revealFromEdge();
    return shown;
}

// Docking

MainWindow::DockPosition MainWindow::dockPosition(const QRect &w, const QRect &s, int m)
{
    // The hidden cases must be tested first, since a window slid out to a strip also meets the
    // looser edge tests below. On a 1920 x 1080 screen at the origin with m = 5, a window 600 high
    // with its top at -595 has its bottom at 4, and 4 - 5 <= 0 gives HiddenTop.
    if (w.bottom() - m <= s.top())
        return HiddenTop;
    if (w.right() - m <= s.left())
        return HiddenLeft;
    if (w.left() + m >= s.right())
        return HiddenRight;
    if (w.top() + m >= s.bottom())
        return HiddenBottom;
    // Touching or crossing the edge is enough. In a corner the order decides: a window at (0, 0)
    // is AtTop, not AtLeft.
    if (w.top() <= s.top() && w.bottom() >= s.top())
        return AtTop;
    if (w.right() >= s.left() && w.left() <= s.left())
        return AtLeft;
    if (w.left() <= s.right() && w.right() >= s.right())
        return AtRight;
    if (w.top() <= s.bottom() && w.bottom() >= s.bottom())
        return AtBottom;
    return Free;
}

QRect MainWindow::hiddenGeometry(DockPosition p, const QRect &w, const QRect &s, int m)
{
    QRect target = w;
    switch (p) {
    case AtTop:
        // Leaves the lowest m rows in view: with m = 5 and a height of 600 the top becomes -595
        // and the bottom 4. The sideways limits below keep that strip within reach.
        target.moveTop(m - w.height());
        if (target.x() < 0)
            target.moveLeft(0);
        if (target.right() > s.right())
            target.moveRight(s.right());
        break;
    case AtLeft:
        target.moveLeft(m - w.width());
        break;
    case AtRight:
        // With a width of 1920 and m = 5 the left edge goes to 1915, which leaves columns 1915 to
        // 1919 in view.
        target.moveLeft(s.width() - m);
        break;
    default:
        break;
    }
    return target;
}

QRect MainWindow::revealedGeometry(DockPosition p, const QRect &w, const QRect &s)
{
    QRect target = w;
    switch (p) {
    case HiddenLeft:
        target.moveLeft(0);
        break;
    case HiddenRight:
        // On a 1920 wide screen, a window 800 wide gets its left edge at 1120 and ends at 1919.
        target.moveLeft(s.width() - w.width());
        break;
    case HiddenTop:
        target.moveTop(0);
        break;
    default:
        break;
    }
    return target;
}

// Lets the remembered side settle cases that the geometry alone cannot. A window caught halfway
// through sliding up, with top -300 and bottom 299, reads as AtTop, but with hiddenTo at HiddenTop
// it is still revealed. If it has since moved away from that edge, the plain position counts.
MainWindow::DockPosition MainWindow::revealPosition(const QRect &w, const QRect &s, int m, int hiddenTo)
{
    const DockPosition position = dockPosition(w, s, m);
    if (position == HiddenTop || position == HiddenLeft || position == HiddenRight)
        return position;
    switch (hiddenTo) {
    case HiddenTop:
        return w.top() <= s.top() ? HiddenTop : position;
    case HiddenLeft:
        return w.left() <= s.left() ? HiddenLeft : position;
    case HiddenRight:
        return w.right() >= s.right() ? HiddenRight : position;
    default:
        return position;
    }
}

MainWindow::DockPosition MainWindow::currentDockPosition() const
{
    const QRect s = screenRect();
    if (s.isNull())
        return NoScreen;
    return dockPosition(geometry(), s, d_func()->dockMargin);
}

// Returns at once and moves the window over 150 ms, so geometry() read just after the call still
// gives the old place. The animation deletes itself when it ends.
void MainWindow::slideTo(const QRect &target)
{
    auto *animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(150);
    animation->setStartValue(geometry());
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void MainWindow::startHideTimer(int ms)
{
    MainWindowPrivate *d = d_func();
    if (!d->hideTimer) {
        d->hideTimer = new QTimer(this);
        d->hideTimer->setSingleShot(true);
        connect(d->hideTimer, &QTimer::timeout, this, &MainWindow::hideToEdge);
    }
    // Starting again replaces a pending delay, so the latest call decides when the window hides.
    d->hideTimer->start(ms);
}

void MainWindow::hideToEdge()
{
    // The window stays only if it is active, not modal and under the pointer; an active window
    // with the pointer elsewhere still hides.
    if (QApplication::activeWindow() == this && !isModal() && geometry().contains(QCursor::pos()))
        return;
    const QRect s = screenRect();
    if (s.isNull())
        return;
    const DockPosition position = dockPosition(geometry(), s, d_func()->dockMargin);
    if (position != AtTop && position != AtLeft && position != AtRight)
        return;
    // Keeps the remaining strip above other windows so the pointer can reach it; revealFromEdge()
    // applies the usual strategy again.
    d_func()->setTopMost(true);
    // Noted before the slide begins, so a reveal during the animation knows which side to undo.
    d_func()->hiddenTo = position == AtTop ? HiddenTop : position == AtLeft ? HiddenLeft : HiddenRight;
    slideTo(hiddenGeometry(position, geometry(), s, d_func()->dockMargin));
}

void MainWindow::revealFromEdge()
{
    const QRect s = screenRect();
    if (s.isNull())
        return;
    MainWindowPrivate *d = d_func();
    const DockPosition position = revealPosition(geometry(), s, d->dockMargin, d->hiddenTo);
    // Read once and cleared, so an old side cannot affect a later reveal.
    d->hiddenTo = 0;
    if (position == HiddenLeft || position == HiddenRight || position == HiddenTop)
        slideTo(revealedGeometry(position, geometry(), s));
    if (d_func()->hideTimer)
        d_func()->hideTimer->stop();
    // A window revealed without the pointer on it, for example from the tray, gets no leave event,
    // so the timer is armed here. At a docking edge it slides out again after 5 seconds.
    if (!geometry().contains(QCursor::pos()))
        startHideTimer(5000);
    setTopLevelStrategy(topLevelStrategy());
}

void MainWindow::enterEvent(QEvent *event)
{
    Widget::enterEvent(event);
    revealFromEdge();
}

void MainWindow::leaveEvent(QEvent *event)
{
    Widget::leaveEvent(event);
    if (d_func()->mouseGrabbed)
        return;
    // An open popup takes the pointer away from the window, so hiding waits until 300 ms after the
    // popup is destroyed.
    if (QWidget *popup = QApplication::activePopupWidget()) {
        QPointer<MainWindow> self(this);
        connect(popup, &QObject::destroyed, this, [self] {
            if (self)
                self->startHideTimer(300);
        });
        return;
    }
    // A leave with the pointer still inside the rectangle, as when something covers the window,
    // gets the longer delay.
    startHideTimer(geometry().contains(QCursor::pos()) ? 3000 : 100);
}
