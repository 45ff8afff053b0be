/*
 * Keeps the tree row of one LAN panel: it builds the row widget, shows the record's name and
 * address in it and starts the row's tools. updateItem() creates the form on its first run, ties
 * the form's actions to the slots and copies the record into the labels; updateDeviceInfo() copies
 * the labels back. Each tool slot asks getDeviceInfo() for the address when it runs, so none of
 * them works on an address kept from earlier. The cloud configuration takes two slots, one that
 * starts a fetch thread and one that its success signal calls.
 */
#include "devicetree/landevicetreeitem.h"
#include "devicetree/devicetreeitem_p.h"

#include "core/applicationconfigmanager.h"
#include "core/ostrelconfiguremanager.h"
#include "core/programfolder.h"
#include "devicetree/devicerowhooks.h"
#include "devicetree/programedition.h"
#include "devicetree/rowforms.h"
#include "devicetree/treewidget.h"
#include "platform/processes.h"
#include "tunnel/vnctunnelconnect.h"
#include "widgets/kit/messagebox.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QTcpSocket>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <memory>

// The QPointer turns null when the tunnel client is deleted, which is why showVNC() tests it on
// each use.
LANDeviceTreeItem::LANDeviceTreeItem() : m_tunnel(VNCTunnelConnect::getInstance()) {}

LANDeviceTreeItem::~LANDeviceTreeItem()
{
    // Only the form object goes here. Its widgets were created as children of the row widget and
    // live as long as that does.
    delete m_form;
    m_form = nullptr;
}

QStringList LANDeviceTreeItem::headerLabels() const
{
    return {};
}

QString LANDeviceTreeItem::itemType() const
{
    return QStringLiteral("lan");
}

void LANDeviceTreeItem::updateDeviceInfo()
{
    QTreeWidgetItem *item = treeWidgetItem();
    // Without a built row there are no labels to read, so the record keeps its values.
    if (!item || item->columnCount() < 1 || !m_form || !widget(0))
        return;
    record().setDeviceName(m_form->labelDeviceName->text());
    record().setIpAddress(m_form->labelIPAddress->text());
}

void LANDeviceTreeItem::updateItem()
{
    QTreeWidgetItem *item = ensureItem();
    // The widget is built once; later calls skip to the two labels at the end. A form left from an
    // earlier widget is used again, and setupUi() points it at the new children.
    if (!widget(0)) {
        if (!m_form)
            m_form = new RowForms::LANDeviceItemWidget;
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("treeItemWidget"));
        // Name and sheet must both be set before setupUi(), which turns these bare declarations
        // into a rule that selects the row by its object name.
        w->setStyleSheet(QStringLiteral("background-color: transparent;"));
        m_form->setupUi(w);
        d_func()->widgets.insert(0, w);
        // The order here is the order of the buttons in the row. SLOT() passes the names as text,
        // so a renamed slot still compiles and fails only at run time.
        const std::pair<QAction *, const char *> entries[] = {
            {m_form->actionShowDeviceInfo, SLOT(showDeviceInfo())},
            {m_form->actionShowVNC, SLOT(showVNC())},
            {m_form->actionConfig, SLOT(showCloundConfiguration())},
            {m_form->actionUpDownload, SLOT(upDownload())},
        };
        for (const auto &entry : entries) {
            addAction(entry.first, this, entry.second);
            auto *button = new QToolButton;
            // The button takes icon, tool tip and enabled state from the action, and a click
            // triggers it.
            button->setDefaultAction(entry.first);
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
            button->setIconSize(QSize(32, 32));
            m_form->horizontalLayout->addWidget(button);
        }
        m_form->toolButtonWarning->hide();
        m_form->toolButtonSignal->hide();
        // The signal connected below reports later changes only, so the present state is set by
        // hand.
        m_form->checkBoxIsSelected->setVisible(isCheckable());
        connect(this, &TreeItem::checkAbleChanged, m_form->checkBoxIsSelected, &QWidget::setVisible);
        connect(this, &TreeItem::checkStateChanged, m_form->checkBoxIsSelected, &QCheckBox::setChecked);
        // Item and check box drive each other. The circle ends because the box emits toggled only
        // when its state really changes.
        connect(m_form->checkBoxIsSelected, &QCheckBox::toggled, this, &LANDeviceTreeItem::setChecked);
        TreeWidget::setRowWidget(item, 0, w);
    }
    m_form->labelDeviceName->setText(record().deviceName());
    m_form->labelIPAddress->setText(record().ipAddress());
}

// The address is the key: news about another panel is dropped, and from a match only the name is
// taken over.
void LANDeviceTreeItem::updateItemInfo(const DeviceInfo &info, bool)
{
    if (info.ipAddress() != record().ipAddress())
        return;
    record().setDeviceName(info.deviceName());
    updateItem();
}

// Tries a TCP connection to the panel, waiting up to 3000 ms in the calling thread, and enables or
// disables toolButtonShow by the result.
void LANDeviceTreeItem::showDeviceInfo()
{
    const QString address = getDeviceInfo()->ipAddress();
    QPointer<LANDeviceTreeItem> self(this);
    auto socket = std::make_unique<QTcpSocket>();
    socket->abort();
    socket->connectToHost(address, 12345, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    // ProgramEdition::value() drops the leading slash, so the key looked up is "lan/costom",
    // spelled just so.
    const QString custom = ProgramEdition::value(QStringLiteral("/lan/costom"));
    const bool connected = socket->waitForConnected(3000);
    socket->close();
    socket.reset();
    // The row is checked again after the wait. self comes first, because m_form may not be read
    // once the row is gone.
    if (!self || !m_form)
        return;
    if (connected) {
        m_form->toolButtonShow->setEnabled(true);
        if (custom == QLatin1String("pilvo"))
            MessageBox::information(QCoreApplication::translate("LANDeviceTreeItem", "测试连接成功"));
    } else {
        m_form->toolButtonShow->setEnabled(false);
    }
}

QString LANDeviceTreeItem::lanToolProgram()
{
    return ApplicationConfigManager::instance()
        ->getData(QStringLiteral("lanToolProgram"), false, ProgramFolder::filePath(QStringLiteral("Lanvix.exe")))
        .toString();
}

QStringList LANDeviceTreeItem::lanToolArguments(const QString &ipAddress)
{
    const QString language =
        ApplicationConfigManager::instance()->getData(QStringLiteral("appLanguage"), false, QStringLiteral("chinese"))
            .toString();
    // The first argument is "1" for "english" and "0" for any other language. The last joins
    // address and port with "#".
    return {language == QLatin1String("english") ? QStringLiteral("1") : QStringLiteral("0"),
            QStringLiteral("Velmora"), QStringLiteral("1#"), ipAddress + QStringLiteral("#12345")};
}

void LANDeviceTreeItem::upDownload()
{
    // Not tied to the row: the tool keeps running after the row goes.
    Processes::startDetached(lanToolProgram(), lanToolArguments(getDeviceInfo()->ipAddress()));
}

// First half: fetches the panel's project into its folder on a thread. The screens open only when
// that thread reports success.
void LANDeviceTreeItem::showCloundConfiguration()
{
    const QString address = getDeviceInfo()->ipAddress();
    const QString folder = OstrelConfigureManager::instance()->configurationProjectPath(address);
    QThread *fetch = DeviceRowHooks::createLanProjectFetch(address, QStringLiteral("12345"), folder, nullptr);
    if (!fetch)
        return;
    // QThread declares no sendSuccess(), so the connection is made by name. With the row as
    // receiver it ends when the row is deleted, while the thread runs on and removes itself.
    connect(fetch, SIGNAL(sendSuccess()), this, SLOT(openCloundConfiguration()));
    // The thread goes when it has finished, not at its last signal.
    connect(fetch, &QThread::finished, fetch, &QObject::deleteLater);
    // Started after both connections, or a quick thread could finish unheard.
    fetch->start(QThread::InheritPriority);
}

void LANDeviceTreeItem::openCloundConfiguration()
{
    DeviceRowHooks::openCloudConfiguration({getDeviceInfo()->ipAddress()});
}

// Views the panel directly at its own address on port 7530, without setting up a tunnel mapping
// first.
void LANDeviceTreeItem::showVNC()
{
    if (!m_tunnel)
        return;
    if (!m_tunnel->startVNC(getDeviceInfo()->ipAddress() + QStringLiteral(":7530")))
        MessageBox::information(QCoreApplication::translate("LANDeviceTreeItem", "未找到VNC查看程序：%1")
                                    .arg(VNCTunnelConnect::viewerPrograms().join(QLatin1String(", "))));
}
