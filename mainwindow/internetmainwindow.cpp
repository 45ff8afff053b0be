/*
 * Builds the main window for remote devices in code and ties it to the shared managers. The
 * constructor runs buildForm(), which makes the widgets and actions, then setUp(), which groups,
 * connects and starts them; setUp() needs what buildForm() made. Texts have methods of their own,
 * retranslate() and retranslateSetUp(), so a language change can run them again. The device tree
 * is the source of data: its checked rows feed the batch actions and its device signals feed the
 * alarm tree. Work on devices is handed to DeviceManager, UIManager or DeviceObjectManager.
 */
#include "mainwindow/internetmainwindow.h"

#include "devices/devicemanager.h"
#include "project/deviceobjectmanager.h"
#include "devicetree/alarmoperatordialog.h"
#include "devicetree/alarmtreewidget.h"
#include "devicetree/devicetreeitem.h"
#include "devicetree/devicetreewidget.h"
#include "mainwindow/aboutwidget.h"
#include "mainwindow/edition.h"
#include "mainwindow/loadingprogress.h"
#include "mainwindow/mainwindow_p.h"
#include "mainwindow/uimanager.h"
#include "mainwindow/wrappingrowlayout.h"
#include "platform/qrcode.h"
#include "widgets/kit/filedialogs.h"
#include "widgets/kit/lineedit.h"
#include "widgets/kit/lineeditfactory.h"
#include "widgets/kit/messagebox.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

// The base's private data plus what this window makes in setUp(). The pointers are null until
// then, and the menus are kept so that a language change can set their titles again.
class InternetMainWindowPrivate : public MainWindowPrivate
{
public:
    LoadingProgress *loading = nullptr;
    QMenu *selectMenu = nullptr;
    QMenu *batchMenu = nullptr;
    QMenu *addMenu = nullptr;
};

namespace {

// The object name is what connectSlotsByName() goes by: the button named toolButtonMap gets
// on_toolButtonMap_clicked(), and under another name it would lose that slot.
QToolButton *toolButton(QWidget *parent, const char *name, bool checkable = false)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setCheckable(checkable);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    return button;
}

// The name serves connectSlotsByName() as with the buttons. The parent owns the action but does
// not list it among its actions(); that takes an addAction() of its own.
QAction *formAction(QObject *parent, const char *name, const char *icon = nullptr)
{
    auto *action = new QAction(parent);
    action->setObjectName(QLatin1String(name));
    if (icon)
        action->setIcon(QIcon(QLatin1String(icon)));
    return action;
}

} // namespace

InternetMainWindow::InternetMainWindow(QWidget *parent)
    : InternetMainWindow(*new InternetMainWindowPrivate, parent)
{
}

// Taking the private object by reference lets a subclass pass a larger one to MainWindow; d_func()
// casts it back, so it has to be an InternetMainWindowPrivate or derived from it.
InternetMainWindow::InternetMainWindow(InternetMainWindowPrivate &d, QWidget *parent)
    : MainWindow(d, parent)
    , ui(new Form)
{
    // buildForm() first: setUp() uses the widgets and actions without testing them for null.
    buildForm();
    setUp();
}

InternetMainWindow::~InternetMainWindow()
{
    // stop() comes while the form and its widgets still exist. The widgets themselves go later,
    // with the window, as its children.
    DeviceManager::instance()->stop();
    delete ui;
}

InternetMainWindowPrivate *InternetMainWindow::d_func() const
{
    return static_cast<InternetMainWindowPrivate *>(MainWindow::d_func());
}

const InternetMainWindow::Form &InternetMainWindow::form() const
{
    return *ui;
}

LoadingProgress *InternetMainWindow::loadingProgress() const
{
    return d_func()->loading;
}

QString InternetMainWindow::qrCodeFolder()
{
    static const QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return folder;
}

// Works from top to bottom of the window, then makes the actions. The texts come after them
// because retranslate() touches nearly all of them, and the connecting by name comes last because
// it finds only children that exist.
void InternetMainWindow::buildForm()
{
    setObjectName(QStringLiteral("InternetMainWindow"));
    resize(382, 703);
    setStyleSheet(QStringLiteral("#InternetMainWindow{background-color: white;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *head = new QWidget(this);
    head->setObjectName(QStringLiteral("widgetHead"));
    auto *headLayout = new QHBoxLayout(head);
    ui->pushButtonHead = new QPushButton(head);
    ui->pushButtonHead->setObjectName(QStringLiteral("pushButtonHead"));
    ui->pushButtonHead->setFixedSize(56, 56);
    ui->pushButtonHead->setCursor(Qt::PointingHandCursor);
    // The default picture; setUp() puts another in its place when the edition is not the maker's.
    ui->pushButtonHead->setStyleSheet(QStringLiteral("image:url(:/image/appLogo3.png);"));
    auto *names = new QVBoxLayout;
    ui->lineEditNickName = new QLineEdit(head);
    ui->lineEditNickName->setObjectName(QStringLiteral("lineEditNickName"));
    ui->lineEditUserName = new QLineEdit(head);
    ui->lineEditUserName->setObjectName(QStringLiteral("lineEditUserName"));
    ui->lineEditUserName->setReadOnly(true);
    names->addWidget(ui->lineEditNickName);
    names->addWidget(ui->lineEditUserName);
    headLayout->addWidget(ui->pushButtonHead);
    headLayout->addLayout(names);
    // The white names need a dark strip behind them: the window itself is white.
    head->setAttribute(Qt::WA_StyledBackground, true);
    head->setStyleSheet(QStringLiteral(
        "#widgetHead{background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(20, 110, 230), "
        "stop:1 rgb(10, 80, 190));}"
        "QLineEdit{border: none; background: transparent; color: white;}"));
    layout->addWidget(head);

    ui->lineEditSearch = new LineEdit(this);
    ui->lineEditSearch->setObjectName(QStringLiteral("lineEditSearch"));
    ui->lineEditSearch->setClearButtonEnabled(true);
    ui->lineEditSearch->setMinimumHeight(30);
    layout->addWidget(ui->lineEditSearch);

    auto *pages = new QWidget(this);
    pages->setObjectName(QStringLiteral("widgetPageSwitch"));
    auto *pagesLayout = new QHBoxLayout(pages);
    ui->buttonHome = toolButton(pages, "buttonHome", true);
    ui->buttonBatchOperator = toolButton(pages, "buttonBatchOperator", true);
    ui->buttonView = toolButton(pages, "buttonView", true);
    ui->buttonSetting = toolButton(pages, "buttonSetting", true);
    for (QToolButton *b : {ui->buttonHome, ui->buttonBatchOperator, ui->buttonView, ui->buttonSetting})
        pagesLayout->addWidget(b);
    layout->addWidget(pages);

    ui->stackedWidget = new QStackedWidget(this);
    ui->stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    // The pages are made without a parent: addWidget() on the stacked widget further down takes
    // them over.
    ui->pageDeviceList = new QWidget;
    ui->pageDeviceList->setObjectName(QStringLiteral("pageDeviceList"));
    auto *listLayout = new QVBoxLayout(ui->pageDeviceList);
    listLayout->setContentsMargins(0, 0, 0, 0);
    ui->widgetDeviceListTool = new QWidget(ui->pageDeviceList);
    ui->widgetDeviceListTool->setObjectName(QStringLiteral("widgetDeviceListTool"));
    // Batch mode adds two buttons and English lengthens the texts: the row
    // goes on in a second line rather than widening the window.
    auto *toolLayout = new WrappingRowLayout(ui->widgetDeviceListTool);
    ui->buttonList = toolButton(ui->widgetDeviceListTool, "buttonList", true);
    ui->buttonGroup = toolButton(ui->widgetDeviceListTool, "buttonGroup", true);
    ui->toolButtonSelectActions = toolButton(ui->widgetDeviceListTool, "toolButtonSelectActions");
    ui->toolButtonBatchActions = toolButton(ui->widgetDeviceListTool, "toolButtonBatchActions");
    ui->comboBoxSortMode = new QComboBox(ui->widgetDeviceListTool);
    ui->comboBoxSortMode->setObjectName(QStringLiteral("comboBoxSortMode"));
    ui->comboBoxSortMode->setEditable(false);
    ui->comboBoxSortMode->setFrame(false);
    // Four blank entries hold the places: setItemText() in retranslate() changes existing items
    // and does nothing for an index that is not there.
    ui->comboBoxSortMode->addItems({QString(), QString(), QString(), QString()});
    ui->pushButtonAddDevice = toolButton(ui->widgetDeviceListTool, "pushButtonAddDevice");
    // The list type is written out because the row mixes QToolButton and QComboBox, from which a
    // plain braced list could not deduce one type.
    for (QWidget *w : std::initializer_list<QWidget *>{ui->buttonList, ui->buttonGroup, ui->toolButtonSelectActions,
                                                      ui->toolButtonBatchActions, ui->comboBoxSortMode,
                                                      ui->pushButtonAddDevice})
        toolLayout->addWidget(w);
    ui->treeWidgetDeviceList = new DeviceTreeWidget(ui->pageDeviceList);
    ui->treeWidgetDeviceList->setObjectName(QStringLiteral("treeWidgetDeviceList"));
    listLayout->addWidget(ui->widgetDeviceListTool);
    listLayout->addWidget(ui->treeWidgetDeviceList);

    ui->pageView = new QWidget;
    ui->pageView->setObjectName(QStringLiteral("pageView"));
    auto *viewLayout = new QVBoxLayout(ui->pageView);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    ui->widgetViewListTool = new QWidget(ui->pageView);
    ui->widgetViewListTool->setObjectName(QStringLiteral("widgetViewListTool"));
    auto *viewTool = new QHBoxLayout(ui->widgetViewListTool);
    ui->buttonListView = toolButton(ui->widgetViewListTool, "buttonListView", true);
    ui->buttonGroupView = toolButton(ui->widgetViewListTool, "buttonGroupView", true);
    viewTool->addWidget(ui->buttonListView);
    viewTool->addWidget(ui->buttonGroupView);
    ui->treeWidgetViewList = new AlarmTreeWidget(ui->pageView);
    ui->treeWidgetViewList->setObjectName(QStringLiteral("treeWidgetViewList"));
    viewLayout->addWidget(ui->widgetViewListTool);
    viewLayout->addWidget(ui->treeWidgetViewList);

    ui->pageView2 = new QWidget;
    ui->pageView2->setObjectName(QStringLiteral("pageView2"));
    ui->pageSetting = new QWidget;
    ui->pageSetting->setObjectName(QStringLiteral("pageSetting"));
    auto *radio = new QRadioButton(QStringLiteral("RadioButton"), ui->pageSetting);
    radio->setObjectName(QStringLiteral("radioButton"));
    // The order fixes the page numbers: device list 0, alarm view 1.
    // updateCurrentStackWidgetPage() counts on it, so a page put in before these would shift what
    // the buttons show.
    ui->stackedWidget->addWidget(ui->pageDeviceList);
    ui->stackedWidget->addWidget(ui->pageView);
    ui->stackedWidget->addWidget(ui->pageView2);
    ui->stackedWidget->addWidget(ui->pageSetting);
    layout->addWidget(ui->stackedWidget, 1);

    ui->widgetToolBar = new QWidget(this);
    ui->widgetToolBar->setObjectName(QStringLiteral("widgetToolBar"));
    auto *barLayout = new QHBoxLayout(ui->widgetToolBar);
    ui->toolButtonMenu = toolButton(ui->widgetToolBar, "toolButtonMenu");
    ui->toolButtonMap = toolButton(ui->widgetToolBar, "toolButtonMap");
    ui->toolButtonAddDevice = toolButton(ui->widgetToolBar, "toolButtonAddDevice");
    ui->toolButtonUpload = toolButton(ui->widgetToolBar, "toolButtonUpload");
    for (QToolButton *b : {ui->toolButtonMenu, ui->toolButtonMap, ui->toolButtonAddDevice, ui->toolButtonUpload})
        barLayout->addWidget(b);
    layout->addWidget(ui->widgetToolBar);

    ui->actionAddDevice = formAction(this, "actionAddDevice");
    ui->actionAddDeviceByQrcode = formAction(this, "actionAddDeviceByQrcode");
    ui->actionAddDeviceByFile = formAction(this, "actionAddDeviceByFile");
    ui->actionSelectAll = formAction(this, "actionSelectAll");
    ui->actionDeSelectAll = formAction(this, "actionDeSelectAll");
    ui->actionToggleAll = formAction(this, "actionToggleAll");
    ui->actionShowCloudConfigurationChecked =
        formAction(this, "actionShowCloudConfigurationChecked", ":/image/1-2-icon-YUN-_2X.png");
    ui->actionShowVNCChecked = formAction(this, "actionShowVNCChecked", ":/image/1-2-icon-VcN-_2X.png");
    ui->actionShowMapChecked = formAction(this, "actionShowMapChecked", ":/image/1-2-icon-site-_2X.png");
    ui->actionShowAlarmChecked = formAction(this, "actionShowAlarmChecked", ":/image/1-2-icon-Police-_2X.png");
    ui->actionShareChecked = formAction(this, "actionShareChecked", ":/image/1-2-icon-share-_2X.png");
    ui->actionTransferChecked = formAction(this, "actionTransferChecked", ":/image/1-2-icon-give-_2X.png");
    ui->actionDeleteChecked = formAction(this, "actionDeleteChecked", ":/image/1-2-icon-delete-_2X.png");
    ui->actionAbout = formAction(this, "actionAbout");
    ui->actionUploadToClound = formAction(this, "actionUploadToClound");
    ui->actionUploadConfiguration = formAction(this, "actionUploadConfiguration");
    ui->actiontest = formAction(this, "actiontest");
    // Shortcuts work while the window is active, as in a form.
    for (QAction *a : {ui->actionSelectAll, ui->actionDeSelectAll, ui->actionToggleAll, ui->actionAbout,
                       ui->actionUploadToClound})
        QWidget::addAction(a);

    retranslate();
    // The button has no slot of its own; it triggers the action, so button and Ctrl+U take one
    // path.
    connect(ui->toolButtonUpload, &QToolButton::pressed, ui->actionUploadToClound, &QAction::trigger);
    ui->stackedWidget->setCurrentIndex(1);
    ui->comboBoxSortMode->setCurrentIndex(0);
    // Connects slots such as on_actionAbout_triggered() to the child of that name. A slot
    // connected here must not be connected by hand as well, or it runs twice; an action made
    // later, such as actionPlcAssistant in setUp(), is not seen and needs its own connect().
    QMetaObject::connectSlotsByName(this);
}

// Runs once from buildForm() and again at each language change, so it sets texts and shortcuts and
// makes nothing.
void InternetMainWindow::retranslate()
{
    setWindowTitle(tr("远程主界面"));
    ui->lineEditNickName->setToolTip(tr("用户昵称"));
    ui->lineEditUserName->setToolTip(tr("手机号/邮箱"));
    ui->lineEditSearch->setToolTip(tr("搜索已有设备"));
    ui->buttonHome->setText(tr("主页"));
    ui->buttonHome->setToolTip(tr("显示主页面"));
    ui->buttonBatchOperator->setText(tr("批量"));
    ui->buttonBatchOperator->setToolTip(tr("显示批量操作页面"));
    ui->buttonView->setText(tr("查看"));
    ui->buttonView->setToolTip(tr("查看所有在线设备报警"));
    ui->buttonSetting->setText(tr("设置"));
    ui->buttonList->setText(tr("列表"));
    ui->buttonGroup->setText(tr("分组"));
    ui->toolButtonSelectActions->setText(tr("选取"));
    ui->toolButtonSelectActions->setToolTip(tr("进行选取操作"));
    ui->toolButtonBatchActions->setText(tr("操作"));
    ui->toolButtonBatchActions->setToolTip(tr("对已选项进行批量操作"));
    // The position is the sort method: setUp() connects the index straight to setSortMethod(), so
    // entry 2 has to stay the alarm count and new entries belong at the end.
    ui->comboBoxSortMode->setItemText(0, tr("按设备名"));
    ui->comboBoxSortMode->setItemText(1, tr("按序列号"));
    ui->comboBoxSortMode->setItemText(2, tr("按告警数"));
    ui->comboBoxSortMode->setItemText(3, tr("不排序"));
    ui->pushButtonAddDevice->setText(tr("添加设备"));
    ui->pushButtonAddDevice->setToolTip(tr("添加设备"));
    ui->buttonListView->setText(tr("列表"));
    ui->buttonGroupView->setText(tr("分组"));
    ui->toolButtonMenu->setText(tr("菜单"));
    ui->toolButtonMenu->setToolTip(tr("打开菜单"));
    ui->toolButtonMap->setText(tr("地图"));
    ui->toolButtonMap->setToolTip(tr("打开在线设备分布地图"));
    ui->toolButtonAddDevice->setText(tr("添加"));
    ui->toolButtonAddDevice->setToolTip(tr("添加设备/分组"));
    ui->toolButtonUpload->setText(tr("上传"));
    ui->toolButtonUpload->setToolTip(tr("上传文件到云端"));

    // Without a tip the text serves as the tool tip, as for actionShareChecked; without keys the
    // action gets an empty shortcut, which removes one it had.
    auto set = [](QAction *a, const QString &text, const QString &tip = QString(), const QString &keys = QString()) {
        a->setText(text);
        a->setToolTip(tip.isEmpty() ? text : tip);
        a->setShortcut(QKeySequence(keys));
    };
    set(ui->actionAddDevice, tr("手动输入"), tr("手动输入"));
    set(ui->actionAddDeviceByQrcode, tr("识别二维码"), tr("使用设备二维码图片进行设备添加"));
    set(ui->actionAddDeviceByFile, tr("从文件导入"), tr("从CSV文件导入设备列表"));
    set(ui->actionSelectAll, tr("全选"), tr("勾选列表中所有设备"), QStringLiteral("Ctrl+A"));
    set(ui->actionDeSelectAll, tr("全不选"), tr("取消列表中设备的勾选状态"), QStringLiteral("Ctrl+N"));
    set(ui->actionToggleAll, tr("反选"), tr("翻转列表中设备的勾选状态"), QStringLiteral("Ctrl+T"));
    set(ui->actionShowCloudConfigurationChecked, tr("云组态"));
    set(ui->actionShowVNCChecked, tr("VNC"));
    set(ui->actionShowMapChecked, tr("位置"), tr("在地图上显示设备位置"));
    set(ui->actionShowAlarmChecked, tr("报警"));
    set(ui->actionShareChecked, tr("共享"));
    set(ui->actionTransferChecked, tr("移交"));
    set(ui->actionDeleteChecked, tr("删除"));
    set(ui->actionAbout, tr("关于"), QString(), QStringLiteral("F12"));
    set(ui->actionUploadToClound, tr("上传到维墨云"), QString(), QStringLiteral("Ctrl+U"));
    set(ui->actionUploadConfiguration, tr("上传云组态"));
    set(ui->actiontest, QStringLiteral("test"));
}

// Connects what buildForm() made, in numbered steps. Several steps set a start state first and
// connect afterwards, so that setting it does not set off the slot.
void InternetMainWindow::setUp()
{
    MainWindowPrivate *d = d_func();
    // 2. Frame without a head.
    setupFrame(0, true, true, true, false);
    // 3. Close ends the program; minimise hides to the tray, or minimises
    // where there is no tray to bring the window back from.
    if (d->closeButton) {
        // All connections the button has so far are removed, or an earlier handler would run
        // besides exit().
        QObject::disconnect(d->closeButton, nullptr, nullptr, nullptr);
        connect(d->closeButton, &QPushButton::pressed, this, &Widget::exit);
    }
    if (d->minimizeButton) {
        QObject::disconnect(d->minimizeButton, nullptr, nullptr, nullptr);
        connect(d->minimizeButton, &QPushButton::pressed, this, [this] {
            // Asked at each press, since a tray can come and go while the program runs.
            if (QSystemTrayIcon::isSystemTrayAvailable())
                hide();
            else
                showMinimized();
        });
    }
    // 4. Edition logo.
    if (!Edition::isMaker())
        ui->pushButtonHead->setStyleSheet(QStringLiteral("image:url(:/Tesmira/appLogo3.png);"));
    // 5, 6. The user.
    connect(this, &MainWindow::userInfoChanged, this, &InternetMainWindow::showUser);
    // The signal reports later changes only, so the user known now is shown by hand.
    showUser(userInfo());
    // A read-only field still takes the cursor; without focus the account can be reached neither
    // by Tab nor by a click.
    ui->lineEditUserName->setFocusPolicy(Qt::NoFocus);
    // 7. Search.
    LineEditFactory::decorate(ui->lineEditSearch, QStringLiteral("search"), QString(), QString());
    connect(ui->lineEditSearch, &QLineEdit::textChanged, this, &InternetMainWindow::search);
    // 8, 9.
    connect(ui->pushButtonHead, &QPushButton::clicked, this, &InternetMainWindow::changeHeadPic);
    // Direct, so the texts are already changed when the emitter of the signal goes on.
    connect(this, &MainWindow::changeLanguageEvent, this, &InternetMainWindow::changeLanguage, Qt::DirectConnection);
    // 10, 11. Pages.
    auto *pages = new QButtonGroup(this);
    pages->setExclusive(true);
    // The ids are the argument of updateCurrentStackWidgetPage(). They are button numbers, not
    // page numbers: home and batch share the device list.
    pages->addButton(ui->buttonHome, 0);
    pages->addButton(ui->buttonBatchOperator, 1);
    pages->addButton(ui->buttonView, 2);
    pages->addButton(ui->buttonSetting, 3);
    ui->buttonHome->setChecked(true);
    // Checking a button in code emits no buttonClicked(), so the page is set separately.
    ui->stackedWidget->setCurrentIndex(0);
    ui->buttonSetting->setEnabled(false);
    connect(pages, QOverload<int>::of(&QButtonGroup::buttonClicked), this,
            &InternetMainWindow::updateCurrentStackWidgetPage);
    ui->buttonView->setToolTip(tr("查看所有在线设备报警信息"));
    // 12. Check mode with the page buttons (batch set-up step 1).
    DeviceTreeWidget *tree = ui->treeWidgetDeviceList;
    AlarmTreeWidget *alarms = ui->treeWidgetViewList;
    // pressed() comes before the click toggles the button, so the tree has left or entered check
    // mode by the time the select and batch buttons change with toggled().
    connect(ui->buttonHome, &QToolButton::pressed, tree, [tree] { tree->disableCheckMode(); });
    connect(ui->buttonBatchOperator, &QToolButton::pressed, tree, [tree] { tree->enableCheckMode(); });
    // 13, 14. Display buttons.
    auto *display = new QButtonGroup(this);
    display->setExclusive(true);
    display->addButton(ui->buttonGroup);
    display->addButton(ui->buttonList);
    ui->buttonList->setChecked(true);
    // One connection covers both buttons: in the exclusive group a click on the list button
    // unchecks this one, and toggled(false) turns grouping off.
    connect(ui->buttonGroup, &QToolButton::toggled, tree, [tree](bool on) { tree->enableGroup(on); });
    auto *viewDisplay = new QButtonGroup(this);
    viewDisplay->setExclusive(true);
    viewDisplay->addButton(ui->buttonGroupView);
    viewDisplay->addButton(ui->buttonListView);
    ui->buttonGroupView->setChecked(true);
    connect(ui->buttonGroupView, &QToolButton::toggled, alarms, [alarms](bool on) { alarms->enableGroup(on); });
    ui->widgetViewListTool->hide();
    // 15. Busy trees disable their display buttons.
    connect(tree, &TreeWidget::beBusy, ui->buttonGroup, &QWidget::setDisabled);
    connect(tree, &TreeWidget::beBusy, ui->buttonList, &QWidget::setDisabled);
    connect(alarms, &TreeWidget::beBusy, ui->buttonGroupView, &QWidget::setDisabled);
    connect(alarms, &TreeWidget::beBusy, ui->buttonListView, &QWidget::setDisabled);
    // 16. Loading progress.
    auto *loading = new LoadingProgress(
        this, [] { return DeviceManager::instance()->devices().size(); }, [tree] { return tree->isBusy(); });
    d_func()->loading = loading;
    loading->start();
    connect(DeviceManager::instance(), &DeviceManager::updated, loading, &LoadingProgress::listUpdated);
    connect(tree, &TreeWidget::beBusy, loading, &LoadingProgress::treeBusyChanged);
    // 17. The alarm overview follows the device list.
    connect(tree, &DeviceTreeWidget::deviceAdded, alarms, &AlarmTreeWidget::addDevice);
    connect(tree, &DeviceTreeWidget::deviceRemoved, alarms, &AlarmTreeWidget::removeDevice);
    // toggled() reports changes only, so the start value, false while home is checked, is passed
    // by hand.
    alarms->enableMonitor(ui->buttonView->isChecked());
    connect(ui->buttonView, &QToolButton::toggled, alarms, [alarms](bool on) { alarms->enableMonitor(on); });
    // 18. Select and batch menus (batch set-up steps 2 to 4).
    ui->toolButtonSelectActions->addActions({ui->actionSelectAll, ui->actionDeSelectAll, ui->actionToggleAll});
    ui->toolButtonSelectActions->setPopupMode(QToolButton::InstantPopup);
    ui->toolButtonSelectActions->hide();
    connect(ui->buttonBatchOperator, &QToolButton::toggled, ui->toolButtonSelectActions, &QWidget::setVisible);
    const QList<QAction *> batch{ui->actionShowCloudConfigurationChecked, ui->actionShowVNCChecked,
                                 ui->actionShowMapChecked, ui->actionShowAlarmChecked, ui->actionShareChecked,
                                 ui->actionTransferChecked, ui->actionDeleteChecked};
    ui->toolButtonBatchActions->hide();
    ui->toolButtonBatchActions->addActions(batch);
    ui->toolButtonBatchActions->setPopupMode(QToolButton::InstantPopup);
    // These slots are not named after their actions, so connectSlotsByName() leaves them alone and
    // they are connected by hand.
    connect(ui->actionShowCloudConfigurationChecked, &QAction::triggered, this,
            &InternetMainWindow::showCloudConfigurationChecked);
    connect(ui->actionShowVNCChecked, &QAction::triggered, this, &InternetMainWindow::showVNCChecked);
    connect(ui->actionShowMapChecked, &QAction::triggered, this, &InternetMainWindow::showMapChecked);
    connect(ui->actionShowAlarmChecked, &QAction::triggered, this, &InternetMainWindow::showAlarmChecked);
    connect(ui->actionShareChecked, &QAction::triggered, this, &InternetMainWindow::shareChecked);
    connect(ui->actionTransferChecked, &QAction::triggered, this, &InternetMainWindow::transferChecked);
    connect(ui->actionDeleteChecked, &QAction::triggered, this, &InternetMainWindow::deleteChecked);
    connect(ui->buttonBatchOperator, &QToolButton::toggled, ui->toolButtonBatchActions, &QWidget::setVisible);
    // 19. The tree's batch group becomes the two sub-menus.
    const QString batchGroup = TreeWidget::batchOperationsName();
    // The group is emptied first, so that what it held does not stand beside the two new menus.
    tree->removeActions(batchGroup);
    d_func()->selectMenu =
        tree->addMenu({ui->actionSelectAll, ui->actionDeSelectAll, ui->actionToggleAll}, QString(), batchGroup);
    d_func()->batchMenu = tree->addMenu(batch, QString(), batchGroup);
    // 20. Sorting.
    connect(ui->comboBoxSortMode, QOverload<int>::of(&QComboBox::currentIndexChanged), tree,
            &DeviceTreeWidget::setSortMethod);
    // 21. Add-device menu.
    const QList<QAction *> add{ui->actionAddDevice, ui->actionAddDeviceByQrcode, ui->actionAddDeviceByFile};
    ui->pushButtonAddDevice->addActions(add);
    // The tool button and the tree's menu get the same action, so this disables it in both.
    ui->actionAddDeviceByFile->setEnabled(false);
    ui->pushButtonAddDevice->setPopupMode(QToolButton::InstantPopup);
    connect(ui->actionAddDevice, &QAction::triggered, tree, [tree] { tree->actAddNewItem(); });
    d_func()->addMenu = tree->addMenu(add, QString(), TreeWidget::itemOperationsName(), -1);
    // 22 to 24. Settings menu.
    const QList<QAction *> windowActions = actions();
    ui->toolButtonMenu->addAction(ui->actionAbout);
    ui->actionPlcAssistant = new QAction(this);
    ui->actionPlcAssistant->setObjectName(QStringLiteral("actionPlcAssistant"));
    // Here the three menus and the PLC action have been made, so this call can give them their
    // first texts.
    retranslateSetUp();
    connect(ui->actionPlcAssistant, &QAction::triggered, this, &InternetMainWindow::launchOrbelnetPLCTool);
    ui->toolButtonMenu->addAction(ui->actionPlcAssistant);
    // Leaves out the five actions buildForm() gave the window: about already stands at the top and
    // the others have buttons of their own. What remains was added elsewhere.
    for (QAction *a : windowActions) {
        if (a != ui->actionSelectAll && a != ui->actionDeSelectAll && a != ui->actionToggleAll && a != ui->actionAbout
            && a != ui->actionUploadToClound)
            ui->toolButtonMenu->addAction(a);
    }
    ui->toolButtonMenu->setPopupMode(QToolButton::InstantPopup);
}

// Sets the placeholders and the texts of what setUp() makes, which retranslate() does not cover.
// The tests for null let it run with whichever of these exist.
void InternetMainWindow::retranslateSetUp()
{
    InternetMainWindowPrivate *d = d_func();
    ui->lineEditNickName->setPlaceholderText(tr("神秘用户"));
    ui->lineEditUserName->setPlaceholderText(tr("你绝对开挂了"));
    // The field's own text stays; its placeholder is the search field's.
    ui->lineEditSearch->setPlaceholderText(QCoreApplication::translate("LineEditFactory", "搜索"));
    // Copies the button's text, so retranslate() has to run first; otherwise the menu would keep
    // the former language.
    if (d->selectMenu)
        d->selectMenu->setTitle(ui->toolButtonSelectActions->text());
    if (d->batchMenu)
        d->batchMenu->setTitle(tr("批量操作"));
    if (d->addMenu)
        d->addMenu->setTitle(tr("添加设备"));
    if (ui->actionPlcAssistant) {
        ui->actionPlcAssistant->setText(tr("PLC下载助手（独立程序）"));
        ui->actionPlcAssistant->setToolTip(
            tr("启动 PLC 下载助手子程序；由程序目录下 Pelcast.ini 中 [Pelcast] 键 plcAssistantBackend 决定（orbelnet=OrbelnetPLCTool，zent=Pelcast，未配置时默认 Pelcast）。"));
    }
}

// An empty nickname or account leaves its field empty, and the placeholder from retranslateSetUp()
// shows instead.
void InternetMainWindow::showUser(const UserInfo &info)
{
    ui->lineEditNickName->setText(info.nickname());
    ui->lineEditUserName->setText(info.account());
}

void InternetMainWindow::changeLanguage()
{
    const int sort = ui->comboBoxSortMode->currentIndex();
    // retranslate() sets the form's own title; the one shown before is put back afterwards.
    const QString title = windowTitle();
    // Blocked until the function returns, so nothing done to the combo box here reaches
    // setSortMethod() through its signal.
    const QSignalBlocker blocker(ui->comboBoxSortMode);
    retranslate();
    retranslateSetUp();
    setWindowTitle(title);
    ui->comboBoxSortMode->setCurrentIndex(sort);
    ui->treeWidgetDeviceList->setSortMethod(0);
    ui->lineEditUserName->setText(userInfo().account());
}

void InternetMainWindow::updateCurrentStackWidgetPage(int id)
{
    // Button ids to pages: 0 and 1 both give page 0, as home and batch show the same device list;
    // 2 gives page 1. Without the test id 0 would become -1.
    ui->stackedWidget->setCurrentIndex(id == 0 ? 0 : id - 1);
}

void InternetMainWindow::test(int value)
{
    qDebug() << value;
}

// Collects the keys of the checked devices from one of two sources. Sharing, transfer and deletion
// pass true, cloud configuration passes false.
QStringList InternetMainWindow::checkedKeys(bool boundOnly) const
{
    QStringList keys;
    if (boundOnly) {
        for (DeviceTreeItem *device : ui->treeWidgetDeviceList->getCheckedDevice(true, false))
            keys << device->key();
        return keys;
    }
    for (TreeItem *row : ui->treeWidgetDeviceList->getCheckedItems(false, false)) {
        // A checked row that is no device casts to null and is left out.
        if (auto *device = qobject_cast<DeviceTreeItem *>(row))
            keys << device->key();
    }
    return keys;
}

void InternetMainWindow::showCloudConfigurationChecked()
{
    const QStringList keys = checkedKeys(false);
    if (!keys.isEmpty())
        UIManager::instance()->showCloudConfiguration(keys);
}

void InternetMainWindow::launchOrbelnetPLCTool()
{
    // The same road as a device row's PLC download, without a serial number.
    emit DeviceObjectManager::instance()->plcDownloadRequested(QString());
}

void InternetMainWindow::on_actionSelectAll_triggered()
{
    // The action's Ctrl+A works in the whole window, also while the menu button is hidden, so
    // hiding that button is not enough and the mode is tested here.
    if (!ui->buttonBatchOperator->isChecked()) {
        qWarning() << "InternetMainWindow::on_actionSelectAll_triggered: Only batch mode can select all";
        return;
    }
    ui->treeWidgetDeviceList->selectAll();
}

void InternetMainWindow::on_actionToggleAll_triggered()
{
    // Needed for Ctrl+T, which arrives outside batch mode too.
    if (!ui->buttonBatchOperator->isChecked()) {
        qWarning() << "InternetMainWindow::on_actionToggleAll_triggered: Only batch mode can toggle all";
        return;
    }
    ui->treeWidgetDeviceList->toggleAll();
}

void InternetMainWindow::on_actionDeSelectAll_triggered()
{
    // Ctrl+N arrives outside batch mode as well.
    if (!ui->buttonBatchOperator->isChecked()) {
        qWarning() << "InternetMainWindow::on_actionDeSelectAll_triggered: Only batch mode can de select all";
        return;
    }
    ui->treeWidgetDeviceList->deselectAll();
}

// The checked rows are not read: the menu entry and the map button both end in this message.
void InternetMainWindow::showMapChecked()
{
    MessageBox::warning(tr("该功能暂停使用，无法显示地图"), nullptr, QString());
}

void InternetMainWindow::on_toolButtonMap_clicked()
{
    showMapChecked();
}

void InternetMainWindow::showAlarmChecked()
{
    // Serial numbers here, not the keys that checkedKeys() collects, because the dialog is made
    // from serials.
    QStringList serials;
    for (TreeItem *row : ui->treeWidgetDeviceList->getCheckedItems(false, false)) {
        if (auto *device = qobject_cast<DeviceTreeItem *>(row))
            serials << device->getDeviceInfo()->deviceSn();
    }
    auto *dialog = new AlarmOperatorDialog(serials, nullptr);
    dialog->show(true, false, Plain);
}

void InternetMainWindow::on_actionAddDeviceByQrcode_triggered()
{
    const QString file = FileDialogs::openFileName(this, tr("选取二维码"), qrCodeFolder(),
                                                   QStringLiteral("Image(*.png *.jpg *.ico)"));
    if (file.isEmpty())
        return;
    QImageReader reader(file);
    const QImage image = reader.read();
    const QString text = QRCode::decodeImage(image, 4096);
    // A binding code: its length only.
    qDebug().noquote() << "InternetMainWindow::on_actionAddDeviceByQrcode_triggered: The content of qrcode is"
                       << text.size() << "characters long";
    DeviceManager::instance()->scanQr(text);
}

void InternetMainWindow::on_actionUploadToClound_triggered()
{
}

void InternetMainWindow::on_actionAbout_triggered()
{
    auto *about = new AboutWidget(this);
    // Set before show(): Qt applies the modality when the window is shown.
    about->setModal(true);
    about->show(true, false, Plain);
}

void InternetMainWindow::on_actionUploadConfiguration_triggered()
{
}

void InternetMainWindow::on_actiontest_triggered()
{
}

// One button, two uses. With opcMode set to true in version.ini it passes the enabled devices to
// showOPC() and returns; otherwise it adds a group or a device, depending on the current row.
void InternetMainWindow::on_toolButtonAddDevice_pressed()
{
    DeviceTreeWidget *tree = ui->treeWidgetDeviceList;
    // The key is asked for at each press and any letter case will do; a missing key gives an empty
    // text and so the normal path.
    if (Edition::value(QStringLiteral("opcMode")).toLower() == QLatin1String("true")) {
        QList<DeviceInfo> devices;
        for (TreeItem *row : tree->getItems()) {
            // Disabled rows are left out, so a list of disabled devices alone ends in the warning
            // below.
            if (!row->isEnable())
                continue;
            if (auto *device = qobject_cast<DeviceTreeItem *>(row))
                devices << *device->getDeviceInfo();
        }
        if (devices.isEmpty()) {
            MessageBox::warning(tr("没有在线设备，不能打开OPC插件"), nullptr, QString());
            return;
        }
        UIManager::instance()->showOPC(devices);
        return;
    }
    QTreeWidgetItem *current = tree->currentItem();
    // With no row selected as current currentItem() is null; that case and a row that is no group
    // both lead to a new device.
    if (current && tree->isGroup(current))
        tree->actAddNewGroup();
    else
        tree->actAddNewItem();
}

void InternetMainWindow::shareChecked()
{
    DeviceManager::instance()->share(checkedKeys(true), 1);
}

void InternetMainWindow::transferChecked()
{
    DeviceManager::instance()->transfer(checkedKeys(true));
}

void InternetMainWindow::deleteChecked()
{
    // The list is complete before the first remove(), so rows leaving the tree meanwhile do not
    // disturb the loop.
    for (const QString &key : checkedKeys(true))
        DeviceManager::instance()->remove(key, -1);
}

void InternetMainWindow::showVNCChecked()
{
}

void InternetMainWindow::changeHeadPic()
{
}

void InternetMainWindow::search(const QString &text)
{
    // Goes to the tree of the page shown; the other tree keeps its last search, and on the
    // remaining pages the text has no effect.
    if (ui->stackedWidget->currentWidget() == ui->pageDeviceList)
        ui->treeWidgetDeviceList->search(text);
    if (ui->stackedWidget->currentWidget() == ui->pageView)
        ui->treeWidgetViewList->search(text);
}
