/*
 * The main window holds device views in an MDI area and switches them between two modes. Layout
 * mode gives the sub-windows frames and disables their contents, while control mode removes the
 * frames and enables the contents. The constructor builds the form, creates the area, restores the
 * stored settings and then connects the actions; the restore step needs the first two already in
 * place. Closing the window closes the sub-windows and stores geometry, toolbar state and mode.
 */
#include "screen/layout/layoutmainwindow.h"

#include "core/applicationconfigmanager.h"
#include "core/propertymanager.h"
#include "screen/layout/layoutwidget.h"
#include "screen/layout/mdiarea.h"
#include "tunnel/pgtunnelmanage.h"
#include "widgets/kit/filedialogs.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Remembers the last file chosen for saving while the program runs and offers it in the next
// dialog. Loading keeps a separate name, so the two do not affect each other.
QString &savedLayoutName()
{
    static QString name;
    return name;
}

QString &loadedLayoutName()
{
    static QString name;
    return name;
}

const char *const kStyle = "QToolBar{background-color: rgb(197, 222, 255);color: rgb(8, 45, 105);}"
                           "QMenuBar{background-color: rgb(197, 222, 255);border:1px solid rgb(111,156,207);"
                           "border-left:none;border-right:none;}"
                           "QMenuBar::item{border:1px solid transparent;padding: 5px 10px 5px 10px;"
                           "background:transparent;}"
                           "QMenuBar::item:enabled{color: rgb(9,132,202);}"
                           "QMenuBar::item:!enabled{color: rgb(155,155,155);}"
                           "QMenuBar::item:selected{border-top-color: rgb(111,156,207);"
                           "border-bottom-color: rgb(111,156,207);background: rgb(198,224,252);}";

} // namespace

class LayoutMainWindowPrivate
{
public:
    // A guarded pointer, since the area is a child widget with its own lifetime; the methods that
    // use it test it first.
    QPointer<MdiArea> area;
    QAction *actionLayoutMode = nullptr;
    QAction *actionLayoutFreedom = nullptr;
    QAction *actionLayoutByTemplate = nullptr;
    QAction *actionFullScreen = nullptr;
    QAction *actionExitFullScreen = nullptr;
    QAction *actionSaveLayout = nullptr;
    QAction *actionLoadLayout = nullptr;
    QAction *actionExit = nullptr;
    QAction *actionClose = nullptr;
    QAction *actionCloseAll = nullptr;
    QAction *actionControlMode = nullptr;
    QAction *actionAutoLayout = nullptr;
    QToolBar *toolBarFile = nullptr;
    QToolBar *toolBarView = nullptr;
};

// Has to run before anything else in the constructor, because the mode functions and
// readSettings() depend on the actions created here.
void LayoutMainWindow::buildForm()
{
    setObjectName(QStringLiteral("LayoutMainWindow"));
    setWindowTitle(tr("远程监控"));
    resize(867, 480);
    setStyleSheet(QLatin1String(kStyle));
    // Empty strings leave tooltip, shortcut or icon unset. The window is the parent of each action
    // and deletes it.
    const auto action = [this](const char *name, const QString &text, const QString &tip, const QString &shortcut,
                               const QString &icon) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        if (!tip.isEmpty())
            a->setToolTip(tip);
        if (!shortcut.isEmpty())
            a->setShortcut(QKeySequence(shortcut));
        if (!icon.isEmpty())
            a->setIcon(QIcon(icon));
        return a;
    };
    d->actionLayoutMode = action("actionLayoutMode", tr("布局模式"), tr("切换至布局模式"), QStringLiteral("L"),
                                 QStringLiteral(":/resource/standardtool/arrow.ico"));
    d->actionLayoutMode->setCheckable(true);
    d->actionLayoutFreedom = action("actionLayoutFreedom", tr("自由布局"), QString(), QString(), QString());
    d->actionLayoutByTemplate = action("actionLayoutByTemplate", tr("模板布局"), QString(), QString(), QString());
    d->actionFullScreen = action("actionFullScreen", tr("全屏"), QString(), QStringLiteral("F5"), QString());
    d->actionExitFullScreen = action("actionExitFullScreen", tr("退出全屏"), QString(), QStringLiteral("Esc"), QString());
    d->actionSaveLayout = action("actionSaveLayout", tr("保存当前布局"), QString(), QStringLiteral("Ctrl+S"),
                                 QStringLiteral(":/resource/standardtool/save.ico"));
    d->actionLoadLayout = action("actionLoadLayout", tr("加载布局模板"), tr("加载布局模板"), QStringLiteral("Ctrl+O"),
                                 QStringLiteral(":/resource/standardtool/open.ico"));
    d->actionExit = action("actionExit", tr("退出"), QString(), QStringLiteral("Ctrl+Q"), QString());
    d->actionClose = action("actionClose", tr("关闭当前组态"), tr("关闭当前组态"), QString(), QString());
    d->actionCloseAll = action("actionCloseAll", tr("关闭所有组态"), tr("关闭所有组态"), QString(), QString());
    d->actionControlMode = action("actionControlMode", tr("监控模式"), tr("切换至监控模式"), QStringLiteral("M"),
                                  QStringLiteral(":/resource/standardtool/findalter.ico"));
    d->actionControlMode->setCheckable(true);
    // Control mode is the starting choice, so currentViewMode() gives 0 until layout mode is
    // checked.
    d->actionControlMode->setChecked(true);
    d->actionAutoLayout = action("actionAutoLayout", tr("智能布局"), QString(), QStringLiteral("Ctrl+L"), QString());
    connect(d->actionExit, &QAction::triggered, this, &QWidget::close);

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    auto *layout = new QVBoxLayout(central);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    setCentralWidget(central);

    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("menubar"));
    QMenu *file = bar->addMenu(tr("文件"));
    file->setObjectName(QStringLiteral("menu_3"));
    file->addAction(d->actionSaveLayout);
    file->addAction(d->actionLoadLayout);
    file->addSeparator();
    file->addAction(d->actionClose);
    file->addAction(d->actionCloseAll);
    file->addSeparator();
    file->addAction(d->actionExit);
    QMenu *view = bar->addMenu(tr("视图"));
    view->setObjectName(QStringLiteral("menu"));
    view->addAction(d->actionControlMode);
    view->addAction(d->actionLayoutMode);
    QMenu *show = bar->addMenu(tr("查看"));
    show->setObjectName(QStringLiteral("menu_2"));
    show->addAction(d->actionFullScreen);
    show->addAction(d->actionExitFullScreen);
    QMenu *tools = bar->addMenu(tr("工具"));
    tools->setObjectName(QStringLiteral("menu_4"));
    tools->addAction(d->actionAutoLayout);
    statusBar()->setObjectName(QStringLiteral("statusbar"));
    d->toolBarFile = new QToolBar(tr("基本"), this);
    // saveState() and restoreState() identify toolbars by object name; changing a name makes a
    // stored position unusable for that toolbar.
    d->toolBarFile->setObjectName(QStringLiteral("toolBarFile"));
    d->toolBarFile->addAction(d->actionSaveLayout);
    d->toolBarFile->addAction(d->actionLoadLayout);
    addToolBar(Qt::TopToolBarArea, d->toolBarFile);
    d->toolBarView = new QToolBar(tr("显示"), this);
    d->toolBarView->setObjectName(QStringLiteral("toolBarView"));
    d->toolBarView->addAction(d->actionControlMode);
    d->toolBarView->addAction(d->actionLayoutMode);
    addToolBar(Qt::TopToolBarArea, d->toolBarView);
}

LayoutMainWindow::LayoutMainWindow(QWidget *parent) : QMainWindow(parent), d(new LayoutMainWindowPrivate)
{
    buildForm();
    d->area = new MdiArea(this);
    // Replaces the placeholder widget set in buildForm(), which QMainWindow then disposes of.
    setCentralWidget(d->area);

    const QList<QScreen *> screens = QGuiApplication::screens();
    // Without a screen there is nothing to size the window by. The return also skips the
    // connections below, while Exit was already connected in buildForm().
    if (screens.isEmpty()) {
        qWarning() << "no screen detected";
        return;
    }
    // On a first run there is no stored geometry, so this is false and the default applies: 5%
    // offset and 90% size. An available area of 1920 x 1080 gives a window at 96, 54 measuring
    // 1728 x 972.
    if (!readSettings()) {
        const QRect available = screens.first()->availableGeometry();
        const int w = available.width();
        const int h = available.height();
        setGeometry(qRound(0.05 * w), qRound(0.05 * h), qRound(0.9 * w), qRound(0.9 * h));
        startLayoutMode(false);
    }
    statusBar()->hide();
    auto *modes = new QActionGroup(this);
    // Checking one mode action unchecks the other, which lets currentViewMode() look at a single
    // action.
    modes->setExclusive(true);
    modes->addAction(d->actionLayoutMode);
    modes->addAction(d->actionControlMode);

    // qOverload picks the bool version, as a version without arguments exists too. In an exclusive
    // group the triggered action ends up checked, so the slot receives true.
    connect(d->actionLayoutMode, &QAction::triggered, this, qOverload<bool>(&LayoutMainWindow::startLayoutMode));
    connect(d->actionControlMode, &QAction::triggered, this, qOverload<bool>(&LayoutMainWindow::startControlMode));
    connect(d->actionAutoLayout, &QAction::triggered, this, &LayoutMainWindow::autoLayout);
    connect(d->actionClose, &QAction::triggered, this, &LayoutMainWindow::closeCurrent);
    connect(d->actionCloseAll, &QAction::triggered, this, &LayoutMainWindow::closeAll);
    connect(d->actionSaveLayout, &QAction::triggered, this, &LayoutMainWindow::saveLayout);
    connect(d->actionLoadLayout, &QAction::triggered, this, &LayoutMainWindow::loadLayout);
    connect(d->actionExitFullScreen, &QAction::triggered, this, &LayoutMainWindow::exitFullScreen);
    connect(d->actionFullScreen, &QAction::triggered, this, &LayoutMainWindow::fullScreen);
    // Passes the area's signal on as the window's own, so that users of the window need not know
    // the area.
    connect(d->area, &QMdiArea::subWindowActivated, this, &LayoutMainWindow::subWindowActivated);
}

LayoutMainWindow::~LayoutMainWindow()
{
    // Runs on destruction rather than in closeEvent(), and covers every tunnel of the shared
    // manager, not just those of one view.
    removeLocalMappings();
}

void LayoutMainWindow::removeLocalMappings()
{
    PGTunnelManage::instance()->removeAllTunnels();
}

MdiArea *LayoutMainWindow::mdiArea() const
{
    return d->area.data();
}

bool LayoutMainWindow::addView(QWidget *view)
{
    if (!view || !d->area)
        return false;
    view->setWindowFlag(Qt::FramelessWindowHint, true);
    QMdiSubWindow *window = d->area->addWidget(view, Qt::WindowFlags(), true);
    // The mode is applied again to all sub-windows so that the newly added one gets the frame and
    // enabled state that match it.
    int mode = currentViewMode();
    applyViewMode(mode);
    return window != nullptr;
}

QWidget *LayoutMainWindow::findWidget(const QString &title) const
{
    return d->area ? d->area->findWidgetByTitle(title) : nullptr;
}

int LayoutMainWindow::currentViewMode() const
{
    // 1 stands for layout mode and 0 for control mode. The same numbers are stored under
    // "viewMode" and understood by applyViewMode(), so the three must change together.
    return d->actionLayoutMode->isChecked() ? 1 : 0;
}

void LayoutMainWindow::applyViewMode(const int &mode)
{
    // Any other number, such as one from a damaged settings entry, leaves the mode as it is.
    if (mode == 0)
        startLayoutMode(false);
    else if (mode == 1)
        startLayoutMode(true);
}

void LayoutMainWindow::startLayoutMode(bool on)
{
    if (!d->area)
        return;
    for (QMdiSubWindow *window : d->area->subWindowList(QMdiArea::CreationOrder)) {
        window->setWindowFlag(Qt::FramelessWindowHint, !on);
        // Called for every sub-window, so one that was hidden becomes visible again on a mode
        // change.
        window->show();
    }
    for (LayoutWidget *tile : d->area->layoutWidgets()) {
        // Disabled widgets take no mouse or keyboard input, so screens cannot be operated while
        // they are being arranged.
        for (QWidget *widget : tile->widgets())
            widget->setEnabled(!on);
    }
}

void LayoutMainWindow::startLayoutMode()
{
    startLayoutMode(true);
}

void LayoutMainWindow::startControlMode(bool on)
{
    // Control mode is the inverse of layout mode, so a single function carries out both.
    startLayoutMode(!on);
}

void LayoutMainWindow::startControlMode()
{
    startLayoutMode(false);
}

bool LayoutMainWindow::autoLayout()
{
    return d->area && d->area->autoLayout();
}

void LayoutMainWindow::saveLayout()
{
    const QString name = FileDialogs::saveFileName(this, tr("保存布局"), savedLayoutName(), tr("布局文件 (*.layout)"));
    // Tested after the dialog, since the area may have gone while it was open. A cancelled dialog
    // gives an empty name and leaves the remembered one unchanged.
    if (name.isEmpty() || !d->area)
        return;
    savedLayoutName() = name;
    d->area->writeLayout(name);
}

void LayoutMainWindow::loadLayout()
{
    const QString name = FileDialogs::openFileName(this, tr("加载布局"), loadedLayoutName(), tr("布局文件 (*.layout)"));
    if (name.isEmpty() || !d->area)
        return;
    loadedLayoutName() = name;
    d->area->readLayout(name);
}

void LayoutMainWindow::exitFullScreen()
{
    d->toolBarFile->show();
    d->toolBarView->show();
    showNormal();
}

void LayoutMainWindow::fullScreen()
{
    // The toolbars are hidden by hand here, and exitFullScreen() has to show them again.
    d->toolBarFile->hide();
    d->toolBarView->hide();
    showFullScreen();
}

void LayoutMainWindow::closeCurrent()
{
    if (d->area)
        d->area->closeActiveSubWindow();
}

void LayoutMainWindow::closeAll()
{
    if (d->area)
        d->area->closeAllSubWindows();
}

bool LayoutMainWindow::readSettings()
{
    ApplicationConfigManager *settings = ApplicationConfigManager::instance();
    const QString prefix = QStringLiteral("UI/%1/").arg(PropertyManager::className(this));
    // Geometry and state are restored in separate statements, so a failure of the first does not
    // skip the second, as a direct && would.
    const bool geometry = restoreGeometry(settings->getData(prefix + QLatin1String("geometry"), true).toByteArray());
    const bool state = restoreState(settings->getData(prefix + QLatin1String("states"), true).toByteArray(), 0);
    // A missing entry gives 0, which is control mode. The mode is applied whatever the two restore
    // results are, and does not count in the return value.
    int mode = settings->getData(prefix + QLatin1String("viewMode"), true, 0).toInt();
    applyViewMode(mode);
    return geometry && state;
}

void LayoutMainWindow::writeSettings()
{
    ApplicationConfigManager *settings = ApplicationConfigManager::instance();
    const QString prefix = QStringLiteral("UI/%1/").arg(PropertyManager::className(this));
    settings->setData(prefix + QLatin1String("geometry"), saveGeometry(), true);
    // The version 0 must match the one passed to restoreState(), which otherwise rejects the data.
    // Raising both discards stored layouts after an incompatible toolbar change.
    settings->setData(prefix + QLatin1String("states"), saveState(0), true);
    settings->setData(prefix + QLatin1String("viewMode"), currentViewMode(), true);
}

void LayoutMainWindow::closeEvent(QCloseEvent *event)
{
    // The views are asked to close first, and the window's own close is then accepted whatever
    // they answered. Settings are written while the window still exists, as its geometry is read
    // from it.
    closeAll();
    event->accept();
    writeSettings();
}
