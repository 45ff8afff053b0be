/*
 * Builds and runs the window that manages devices on the local network by their IP address. The
 * constructor lays out the form and then wires it, which also loads the saved devices into the
 * tree. Saved devices, the refresh button and the add dialog share one path: getNetInfo() looks
 * for a row with the address, creates one if there is none, and sends the data to the rows through
 * the updateItem signal. A device added by hand is also written to the local file, from which the
 * next load brings it back. Checked rows can be opened together as cloud configurations.
 */
#include "mainwindow/lanmainwindow.h"

#include "devices/devicemanager.h"
#include "devicetree/adddevicedialog.h"
#include "devicetree/deviceitemfactory.h"
#include "devicetree/devicetreeitem.h"
#include "devicetree/landevicetreeitem.h"
#include "devicetree/localnetfile.h"
#include "devicetree/treewidget.h"
#include "mainwindow/aboutwidget.h"
#include "mainwindow/edition.h"
#include "mainwindow/mainwindow_p.h"
#include "mainwindow/uimanager.h"
#include "widgets/kit/lineedit.h"
#include "widgets/kit/lineeditfactory.h"
#include "widgets/kit/messagebox.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

// Extends the base class's private data, so one object serves the whole class chain: the
// constructor hands it up to MainWindow, and d_func() casts it back.
class LANMainWindowPrivate : public MainWindowPrivate
{
public:
    // Addresses that have been given a row, each held once. getNetInfo() appends to the list, and
    // deleting a row from the tree takes nothing out of it here.
    QStringList knownAddresses;
};

namespace {
// The name becomes the object name, which style sheet selectors and the by-name slot connection
// rely on, so it must match the suffix used in the on_..._ slots.
QToolButton *toolButton(QWidget *parent, const char *name, const QString &text, bool checkable = false)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setCheckable(checkable);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    return button;
}

// The page starts without a parent; the stacked widget takes ownership when the page is added. The
// child gets no layout, so it keeps its own position and size within the page.
QWidget *placeholderPage(const char *name, QWidget *child)
{
    auto *page = new QWidget;
    page->setObjectName(QLatin1String(name));
    child->setParent(page);
    return page;
}
} // namespace

LANMainWindow::LANMainWindow(QWidget *parent)
    : LANMainWindow(*new LANMainWindowPrivate, parent)
{
}

// buildForm() must come first, because setUp() dereferences the pointers that it stores in the
// form.
LANMainWindow::LANMainWindow(LANMainWindowPrivate &d, QWidget *parent)
    : MainWindow(d, parent)
    , ui(new Form)
{
    buildForm();
    setUp();
}

// Device work is stopped while the form can still be reached. Deleting the form frees just the
// struct of pointers; the widgets and actions belong to their Qt parents.
LANMainWindow::~LANMainWindow()
{
    DeviceManager::instance()->stop();
    delete ui;
}

LANMainWindowPrivate *LANMainWindow::d_func() const
{
    // The cast holds because both constructors pass a LANMainWindowPrivate to the base. A subclass
    // must hand in a private object derived from that type.
    return static_cast<LANMainWindowPrivate *>(MainWindow::d_func());
}

const LANMainWindow::Form &LANMainWindow::form() const
{
    return *ui;
}

QStringList LANMainWindow::knownAddresses() const
{
    return d_func()->knownAddresses;
}

// Accepts four dot-separated groups of one to three digits, each at most 255. The pattern checks
// the shape and the loop the range: a group of 256 matches the pattern but is refused by the loop,
// while 007 reads as 7 and passes. Empty text and three groups fail at the pattern.
bool LANMainWindow::isIpv4Address(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    // Group 0 is the whole match, so the four numbers are groups 1 to 4.
    for (int i = 1; i <= 4; ++i) {
        if (match.captured(i).toInt() > 255)
            return false;
    }
    return true;
}

// Creates the widgets from top to bottom: head, page buttons, page stack, tool bar. Wiring and
// start states are left to setUp(), apart from the slots connected by name at the end.
void LANMainWindow::buildForm()
{
    setObjectName(QStringLiteral("LANMainWindow"));
    resize(360, 703);
    ui->actionAddDevice = new QAction(tr("添加项"), this);
    ui->actionAddDevice->setObjectName(QStringLiteral("actionAddDevice"));
    ui->actionShowCloudConfigurationChecked = new QAction(tr("显示已选项云组态"), this);
    ui->actionShowCloudConfigurationChecked->setObjectName(QStringLiteral("actionShowCloudConfigurationChecked"));
    ui->actionShowCloudConfigurationChecked->setToolTip(tr("显示已选项云组态"));
    ui->actionAbout = new QAction(tr("关于"), this);
    ui->actionAbout->setObjectName(QStringLiteral("actionAbout"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ui->widgetFrame = new QWidget(this);
    ui->widgetFrame->setObjectName(QStringLiteral("widgetFrame"));
    auto *head = new QHBoxLayout(ui->widgetFrame);
    // The frame's "-" and "x" stand in the head's top right: its row below them.
    head->setContentsMargins(9, 26, 9, 9);
    ui->pushButtonHead = new QPushButton(ui->widgetFrame);
    ui->pushButtonHead->setObjectName(QStringLiteral("pushButtonHead"));
    ui->lineEditSignature = new QLineEdit(tr("局域网管理"), ui->widgetFrame);
    ui->lineEditSignature->setObjectName(QStringLiteral("lineEditSignature"));
    ui->lineEditSearch = new LineEdit(ui->widgetFrame);
    ui->lineEditSearch->setObjectName(QStringLiteral("lineEditSearch"));
    ui->lineEditSearch->setPlaceholderText(tr("搜索"));
    ui->lineEditSearch->setToolTip(tr("搜索已有设备"));
    head->addWidget(ui->pushButtonHead);
    head->addWidget(ui->lineEditSignature);
    head->addWidget(ui->lineEditSearch);
    layout->addWidget(ui->widgetFrame);

    ui->widgetPageSwitch = new QWidget(this);
    ui->widgetPageSwitch->setObjectName(QStringLiteral("widgetPageSwitch"));
    auto *pages = new QHBoxLayout(ui->widgetPageSwitch);
    ui->buttonHome = toolButton(ui->widgetPageSwitch, "buttonHome", tr("主页"), true);
    ui->buttonBatchOperator = toolButton(ui->widgetPageSwitch, "buttonBatchOperator", tr("批量"), true);
    ui->buttonView = toolButton(ui->widgetPageSwitch, "buttonView", tr("查看"), true);
    ui->buttonSetting = toolButton(ui->widgetPageSwitch, "buttonSetting", tr("设置"), true);
    for (QToolButton *b : {ui->buttonHome, ui->buttonBatchOperator, ui->buttonView, ui->buttonSetting})
        pages->addWidget(b);
    layout->addWidget(ui->widgetPageSwitch);

    ui->stackedWidget = new QStackedWidget(this);
    ui->stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("pageDeviceList"));
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    ui->widgetDeviceListTool = new QWidget(list);
    ui->widgetDeviceListTool->setObjectName(QStringLiteral("widgetDeviceListTool"));
    auto *tools = new QHBoxLayout(ui->widgetDeviceListTool);
    ui->buttonList = toolButton(ui->widgetDeviceListTool, "buttonList", tr("列表"), true);
    ui->buttonGroup = toolButton(ui->widgetDeviceListTool, "buttonGroup", tr("分组"), true);
    ui->comboBoxSortMode = new QComboBox(ui->widgetDeviceListTool);
    ui->comboBoxSortMode->setObjectName(QStringLiteral("comboBoxSortMode"));
    ui->comboBoxSortMode->addItems({tr("按序列号"), tr("按告警数"), tr("不排序")});
    ui->pushButtonAddDevice = new QPushButton(ui->widgetDeviceListTool);
    ui->pushButtonAddDevice->setObjectName(QStringLiteral("pushButtonAddDevice"));
    tools->addWidget(ui->buttonList);
    tools->addWidget(ui->buttonGroup);
    tools->addWidget(ui->comboBoxSortMode);
    tools->addWidget(ui->pushButtonAddDevice);
    ui->treeWidgetDeviceList = new TreeWidget(list);
    ui->treeWidgetDeviceList->setObjectName(QStringLiteral("treeWidgetDeviceList"));
    ui->treeWidgetDeviceList->setHeaderLabels({QStringLiteral("1")});
    listLayout->addWidget(ui->widgetDeviceListTool);
    listLayout->addWidget(ui->treeWidgetDeviceList);
    // The order of the four addWidget() calls fixes the page indexes: device list 0, batch 1, view
    // 2, settings 3. The button ids in setUp() use the same numbers, so change both together.
    ui->stackedWidget->addWidget(list);
    ui->stackedWidget->addWidget(placeholderPage("pageBatchoperator", new QPushButton(QStringLiteral("PushButton"))));
    ui->stackedWidget->addWidget(placeholderPage("pageView", new QPushButton(QStringLiteral("PushButton"))));
    ui->stackedWidget->addWidget(placeholderPage("pageSetting", new QPushButton(QStringLiteral("RadioButton"))));
    // The stretch of 1 gives the stack the spare height, so the head and the tool bar keep theirs
    // when the window grows.
    layout->addWidget(ui->stackedWidget, 1);

    ui->widgetToolBar = new QWidget(this);
    ui->widgetToolBar->setObjectName(QStringLiteral("widgetToolBar"));
    auto *bar = new QHBoxLayout(ui->widgetToolBar);
    ui->toolButtonMenu = toolButton(ui->widgetToolBar, "toolButtonMenu", tr("菜单"));
    ui->toolButtonMap = toolButton(ui->widgetToolBar, "toolButtonMap", tr("地图"));
    ui->toolButtonAddDevice = toolButton(ui->widgetToolBar, "toolButtonAddDevice", tr("刷新"));
    ui->toolButtonUpload = toolButton(ui->widgetToolBar, "toolButtonUpload", tr("上传"));
    for (QToolButton *b : {ui->toolButtonMenu, ui->toolButtonMap, ui->toolButtonAddDevice, ui->toolButtonUpload})
        bar->addWidget(b);
    layout->addWidget(ui->widgetToolBar);
    // The selectors beginning with # match object names, so renaming the window or widgetFrame
    // without changing them here loses the background.
    setStyleSheet(QStringLiteral(
        "#LANMainWindow{background-color: white;}"
        "#widgetFrame{background: qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 rgba(22,182,255,255),"
        "stop:0.25 rgba(60,145,255,255),stop:0.5 rgba(95,110,255,255),stop:0.75 rgba(145,64,255,255),"
        "stop:1 rgba(176,35,255,255));border-top-left-radius: 5px;border-top-right-radius: 5px;}"
        "QTreeWidget{border: none;}"
        "QScrollBar:vertical{width: 8px;background: transparent;}"
        "QScrollBar::handle:vertical{background: rgba(0,0,0,16%);border-radius: 4px;min-height: 20px;}"
        "QScrollBar::handle:vertical:hover{background: rgba(0,0,0,30%);}"
        "QToolButton{border: none;background: transparent;color: grey;font-size: 10.5pt;}"
        "QToolButton:hover{color: black;}"
        "QToolButton:checked{color: rgb(9,132,202);font-size: 11pt;font-weight: bold;}"
        "QMenu{background: rgba(232,241,250,200);border: 1px solid rgb(111,156,207);}"
        "QMenu::item{height: 25px;}"
        // The highlighted entry: the light ground alone left white text on near white.
        "QMenu::item:selected{background: rgb(0,110,190);color: white;}"));
    // Connects slots named on_<object name>_<signal> to the children found at this moment. It must
    // therefore stay after the last child is created and named; one added later needs its own
    // connect().
    QMetaObject::connectSlotsByName(this);
}

void LANMainWindow::setUp()
{
    setupFrame(0, true, true, true, false);
    // An exclusive group keeps exactly one of the two display buttons checked once one has been
    // set; the list starts as the choice.
    auto *display = new QButtonGroup(this);
    display->setExclusive(true);
    display->addButton(ui->buttonGroup);
    display->addButton(ui->buttonList);
    ui->buttonList->setChecked(true);
    auto *pages = new QButtonGroup(this);
    pages->setExclusive(true);
    pages->addButton(ui->buttonHome, 0);
    pages->addButton(ui->buttonBatchOperator, 1);
    pages->addButton(ui->buttonView, 2);
    pages->addButton(ui->buttonSetting, 3);
    ui->buttonHome->setChecked(true);
    ui->stackedWidget->setCurrentIndex(0);
    // Sets the starting icons directly. Three of the buttons have not changed state, so they emit
    // no toggled signal that would do it.
    on_buttonHome_toggled(ui->buttonHome->isChecked());
    on_buttonBatchOperator_toggled(ui->buttonBatchOperator->isChecked());
    on_buttonView_toggled(ui->buttonView->isChecked());
    on_buttonSetting_toggled(ui->buttonSetting->isChecked());
    // The buttons are hidden but still exist, so their checked state, icons and connections keep
    // working while the stack shows page 0.
    for (QToolButton *b : {ui->buttonHome, ui->buttonBatchOperator, ui->buttonView, ui->buttonSetting})
        b->hide();
    LineEditFactory::decorate(ui->lineEditSearch, QStringLiteral("search"), ui->lineEditSearch->placeholderText(),
                              QString());
    connect(ui->lineEditSearch, &QLineEdit::textChanged, this, &LANMainWindow::search);
    updateDevice();
    TreeWidget *tree = ui->treeWidgetDeviceList;
    // The tree is the context object of both lambdas, so Qt drops the connections when the tree is
    // destroyed and the captured pointer is not used after that.
    connect(ui->buttonHome, &QToolButton::pressed, tree, [tree] { tree->disableCheckMode(); });
    connect(ui->buttonBatchOperator, &QToolButton::pressed, tree, [tree] { tree->enableCheckMode(); });
    connect(ui->toolButtonAddDevice, &QToolButton::clicked, this, &LANMainWindow::updateDevice);
    ui->comboBoxSortMode->hide();
    ui->toolButtonMenu->addAction(ui->actionAbout);
    // The about entry was added first and is skipped here, because adding an action a second time
    // would move it to the end of the menu.
    for (QAction *action : actions()) {
        if (action != ui->actionAbout)
            ui->toolButtonMenu->addAction(action);
    }
    ui->toolButtonMenu->setPopupMode(QToolButton::InstantPopup);
    if (!Edition::isMaker())
        ui->pushButtonHead->setStyleSheet(QStringLiteral("image:url(:/Tesmira/appLogo3.png);"));
    // A configured start address opens its cloud configuration at once, provided it contains a
    // dot. This is a looser test than isIpv4Address(), so a host name with a dot passes too, while
    // an empty value or a plain word opens nothing.
    const QString start = Edition::value(QStringLiteral("startaddress"));
    if (!start.isEmpty() && start.indexOf(QLatin1Char('.'), 0, Qt::CaseSensitive) >= 0)
        UIManager::instance()->showCloudConfiguration(QStringList{start});
}

void LANMainWindow::search(const QString &text)
{
    ui->treeWidgetDeviceList->search(text);
}

// Reads the saved pairs of address and name and passes each to getNetInfo(). Running it again adds
// no second row for an address that has one; a row whose address is gone from the file is not
// removed here.
void LANMainWindow::updateDevice()
{
    for (const auto &device : LocalNetFile::devices())
        getNetInfo(device.first, device.second);
}

// The address serves as both serial number and IP address of the record, which makes it the key
// that findItem() searches for. An address already in the tree has its data updated, for example
// with a new name; otherwise a row is created.
void LANMainWindow::getNetInfo(const QString &ip, const QString &name)
{
    DeviceInfo record;
    record.setDeviceSn(ip);
    record.setDeviceName(name);
    record.setIpAddress(ip);
    // Rows are found by their key, so a panel deleted from the tree gets a
    // row again when it is added again.
    if (ui->treeWidgetDeviceList->findItem(ip)) {
        emit updateItem(record, false);
        return;
    }
    if (!d_func()->knownAddresses.contains(ip))
        d_func()->knownAddresses.append(ip);
    // Set before the factory call, since the new row is created from this record.
    record.setDeviceStatus(1);
    // The cast gives null if the factory returns nothing or another kind of row; in that case the
    // address is logged and no row is added.
    auto *row = qobject_cast<LANDeviceTreeItem *>(DeviceItemFactory::createDeviceItem(QStringLiteral("lan"), record));
    if (!row) {
        qWarning() << "LANMainWindow::getNetInfo: Failed to create a LAN row for" << ip;
        return;
    }
    // Must precede the emit below, or the new row would miss its first update. The signal reaches
    // every row connected this way, not just the one for this address, and Qt ends the connection
    // when a row is destroyed.
    connect(this, QOverload<const DeviceInfo &, bool>::of(&LANMainWindow::updateItem), row,
            QOverload<const DeviceInfo &, bool>::of(&LANDeviceTreeItem::updateItemInfo));
    ui->treeWidgetDeviceList->addItem(row, QString(), -1);
    emit updateItem(record, false);
}

void LANMainWindow::receiveUdp()
{
}

// This slot and the next three swap a page button's icon to match its checked state; setUp() also
// calls them directly for the first icons.
void LANMainWindow::on_buttonHome_toggled(bool checked)
{
    ui->buttonHome->setIcon(QIcon(checked ? QStringLiteral(":/image/1-1-icon-clickl-home_2X.png")
                                          : QStringLiteral(":/image/1-1-icon-normal-home_2X.png")));
}

void LANMainWindow::on_buttonBatchOperator_toggled(bool checked)
{
    ui->buttonBatchOperator->setIcon(QIcon(checked ? QStringLiteral(":/image/1-1-icon-click-batch_2X.png")
                                                   : QStringLiteral(":/image/1-1-icon-normal-batch_2X.png")));
}

void LANMainWindow::on_buttonView_toggled(bool checked)
{
    ui->buttonView->setIcon(QIcon(checked ? QStringLiteral(":/image/1-1-icon-click-see_2X.png")
                                          : QStringLiteral(":/image/1-1-icon-normal-see_2X.png")));
}

void LANMainWindow::on_buttonSetting_toggled(bool checked)
{
    ui->buttonSetting->setIcon(QIcon(checked ? QStringLiteral(":/image/1-1-icon-clickl-me_2X.png")
                                             : QStringLiteral(":/image/1-1-icon-normal-me_2X.png")));
}

void LANMainWindow::on_actionAddDevice_triggered()
{
}

// Gathers the keys of the checked rows and opens them in one call. Rows that are not device items
// are passed over, and with no key left nothing is opened.
void LANMainWindow::on_actionShowCloudConfigurationChecked_triggered()
{
    QStringList keys;
    for (TreeItem *row : ui->treeWidgetDeviceList->getCheckedItems(false, false)) {
        if (auto *device = qobject_cast<DeviceTreeItem *>(row))
            keys << device->key();
    }
    if (!keys.isEmpty())
        UIManager::instance()->showCloudConfiguration(keys);
}

void LANMainWindow::on_actionAbout_triggered()
{
    auto *about = new AboutWidget(this);
    about->setModal(true);
    about->show(true, false, Plain);
}

void LANMainWindow::on_toolButtonAddDevice_clicked()
{
}

// Opens the add dialog in LAN mode and waits for its confirmed signal, which is connected only if
// show() returns true. The device itself is added in addLanDevice().
void LANMainWindow::on_pushButtonAddDevice_clicked()
{
    auto *dialog = new AddDeviceDialog(this);
    dialog->setLANMode();
    if (dialog->show(true, false, KeepExisting)) {
        // The guarded pointer turns null if the dialog is deleted, so the lambda never passes on a
        // dangling pointer. With the window as context, the connection also ends with the window.
        QPointer<AddDeviceDialog> guard(dialog);
        connect(dialog, &Widget::confirmed, this, [this, guard] {
            if (guard)
                addLanDevice(guard);
        });
    }
}

// Checks the dialog's input, then shows the device and saves it. A sender that is not an
// AddDeviceDialog is ignored; bad input brings a warning and changes neither the tree nor the
// file.
void LANMainWindow::addLanDevice(QObject *sender)
{
    auto *dialog = qobject_cast<AddDeviceDialog *>(sender);
    if (!dialog)
        return;
    // Here the dialog's serial number field carries the device name and its PIN field the IP
    // address. The name is stored in upper case, so "pump1" becomes "PUMP1".
    const QString name = dialog->getSerialNumber().trimmed().toUpper();
    const QString address = dialog->getPIN().trimmed();
    // The masked field reads "..." when left empty.
    if (name.isEmpty() || address.isEmpty() || !isIpv4Address(address)) {
        MessageBox::warning(tr("设备名称号或IP地址不正确，请重试"), nullptr, QString());
        return;
    }
    // The tree is updated first, then the file. Both get the same address and name, so a later
    // updateDevice() finds this row again by its address.
    getNetInfo(address, name);
    LocalNetFile::setDevice(address, name);
}
