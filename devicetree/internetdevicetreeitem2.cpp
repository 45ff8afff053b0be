/*
 * Builds the row's form once, then repaints it from the device record at every update, while
 * device operations go out to DeviceManager, the row hooks and the dialogs. updateItem creates the
 * form, connects its buttons and actions and ends in refresh, which carries the record into
 * labels, icon, signal, badge and action states. Between updates a timer renews the alarm badge
 * from DeviceManager. showActionWidget opens and closes the action panel and closes those of the
 * other rows of this type. Slots that act on a device take its serial number or key from the row
 * when they are called.
 */
#include "devicetree/internetdevicetreeitem2.h"
#include "devicetree/devicetreeitem_p.h"

#include "core/appexit.h"
#include "devices/devicemanager.h"
#include "devicetree/alarmoperatordialog.h"
#include "devicetree/devicereplacewidget.h"
#include "devicetree/devicerowhooks.h"
#include "devicetree/programedition.h"
#include "devicetree/remoteview.h"
#include "devicetree/rowforms.h"
#include "devicetree/treewidget.h"
#include "project/deviceobjectmanager.h"
#include "widgets/kit/iconcache.h"
#include "widgets/kit/messagebox.h"
#include "widgets/kit/plaintext.h"
#include "widgets/kit/signalbutton.h"
#include "widgets/kit/warningmessagebutton.h"
#include "widgets/kit/widget.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidgetItem>

namespace {
// A free function has no tr() of the class, so the context is spelled out. When no translation
// exists for that context and text, the source text itself is returned.
QString trRow(const char *text)
{
    return QCoreApplication::translate("InternetDeviceTreeItem2", text);
}
} // namespace

InternetDeviceTreeItem2::InternetDeviceTreeItem2()
{
    // The empty qOverload picks the form of hidenActionWidget without an argument, which always
    // closes the panel.
    connect(this, &TreeItem::loseFocus, this, qOverload<>(&InternetDeviceTreeItem2::hidenActionWidget));
    m_warningTimer = new QTimer(this);
    connect(m_warningTimer, &QTimer::timeout, this, &InternetDeviceTreeItem2::updateWarningNumbers);
    // The timer runs from the start, every 3000 ms, although the form comes later;
    // updateWarningNumbers returns at once until there is one.
    m_warningTimer->start(3000);
}

InternetDeviceTreeItem2::~InternetDeviceTreeItem2()
{
    m_warningTimer->stop();
    delete m_warningTimer;
    m_warningTimer = nullptr;
    // quit asks a thread's event loop to end and does not wait for it. A thread that has finished
    // deletes itself and leaves a null pointer in the list, hence the test.
    for (const QPointer<QThread> &thread : qAsConst(m_vncThreads))
        if (thread)
            thread->quit();
    delete m_form;
    m_form = nullptr;
}

QStringList InternetDeviceTreeItem2::headerLabels() const
{
    return {};
}

QString InternetDeviceTreeItem2::itemType() const
{
    return QStringLiteral("internet2");
}

// Works in the opposite direction to refresh: the texts shown in the labels are written back into
// the record. Without an item, a form or a widget in column 0 the record stays as it is.
void InternetDeviceTreeItem2::updateDeviceInfo()
{
    QTreeWidgetItem *item = treeWidgetItem();
    if (!item || item->columnCount() < 1 || !m_form || !widget(0))
        return;
    record().setDeviceName(m_form->labelDeviceName->text());
    record().setDeviceSn(m_form->labelSerialNumber->text());
}

QString InternetDeviceTreeItem2::sn()
{
    return getDeviceInfo()->deviceSn();
}

// The form is built only while column 0 has no widget; later calls cost just the refresh. If the
// widget is missing again, the old form object is deleted first and the panel counts as closed.
void InternetDeviceTreeItem2::updateItem()
{
    QTreeWidgetItem *item = ensureItem();
    if (!widget(0)) {
        delete m_form;
        m_form = new RowForms::InternetDeviceItemWidget;
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("treeItemWidget"));
        w->setStyleSheet(QStringLiteral("background-color: transparent;"));
        m_form->setupUi(w);
        d_func()->widgets.insert(0, w);
        m_actionPanelOpen = false;
        // Must stand before the addAction calls below, because addActionButton makes a panel
        // button for each action as it is announced. UniqueConnection keeps a repeated build from
        // connecting twice, which would give two buttons per action.
        connect(this, &TreeItem::actionAdded, this, &InternetDeviceTreeItem2::addActionButton, Qt::UniqueConnection);
        // The order of these calls is the order in the panel, since an action's index decides its
        // cell. Counted from an empty list, the video action has index 12 and takes the extra cell
        // at the end of the first line.
        addAction(m_form->actionShowDeviceInfo, this, SLOT(showDeviceInfo()));
        addAction(m_form->actionShowCloundConfiguration, this, SLOT(showCloundConfiguration()));
        addAction(m_form->actionShowVNC, this, SLOT(showVNC()));
        addAction(m_form->actionShowLocation, this, SLOT(showLocation()));
        addAction(m_form->actionOperateWarning, this, SLOT(operatorWarning()));
        addAction(m_form->actionShowHistoricalData, this, SLOT(showHistoricalData()));
        addAction(m_form->actionShare, this, SLOT(shareItem()));
        addAction(m_form->actionTransfer, this, SLOT(tranferItem()));
        addAction(m_form->actionReplace, this, SLOT(replaceItem()));
        addAction(m_form->actionDeleteItem, this, SLOT(deleteItem()));
        addAction(m_form->actionUpDownload, this, SLOT(upDownload()));
        addAction(m_form->actionPLCDownload, this, SLOT(showPLCDownloadAssistant()));
        addAction(m_form->actionVideoShow, this, SLOT(showVideo()));
        m_form->checkBoxIsSelected->setChecked(isChecked());
        m_form->checkBoxIsSelected->setVisible(isCheckable());
        m_form->widgetActions->hide();
        connect(this, &TreeItem::checkAbleChanged, m_form->checkBoxIsSelected, &QWidget::setVisible);
        connect(this, &TreeItem::checkStateChanged, m_form->checkBoxIsSelected, &QCheckBox::setChecked);
        // Box and row now follow each other in both directions. The circle ends because QCheckBox
        // emits toggled only when its state really changes.
        connect(m_form->checkBoxIsSelected, &QCheckBox::toggled, this, &InternetDeviceTreeItem2::setChecked);
        connect(m_form->toolButtonAllActions, &QToolButton::clicked, this,
                qOverload<bool>(&InternetDeviceTreeItem2::showActionWidget));
        connect(m_form->toolButtonWarning, &QToolButton::pressed, m_form->actionOperateWarning, &QAction::trigger);
        TreeWidget::setRowWidget(item, 0, w);
    }
    refresh();
}

// Needs the form to exist; updateItem calls it after the build for that reason.
void InternetDeviceTreeItem2::refresh()
{
    const DeviceInfo &info = deviceInfo();
    m_form->labelDeviceName->setText(info.deviceName());
    m_form->labelDeviceName->setToolTip(PlainText::toolTip(info.deviceName()));
    m_form->labelDeviceName->setToolTipDuration(5000);
    m_form->labelSerialNumber->setText(info.deviceSn());
    const QString serial = info.deviceSn();
    const bool yb = serial.startsWith(QLatin1String("YB"));
    if (ProgramEdition::isMaker()) {
        QString icon;
        if (serial.startsWith(QLatin1String("VL")))
            icon = QStringLiteral(":/image/1-1-handShap_VL_2X.png");
        else if (serial.startsWith(QLatin1String("QX")))
            icon = QStringLiteral(":/image/1-1-handShap_QX_2X.png");
        else if (yb)
            icon = QStringLiteral(":/image/1-1-handShap_YB_2X.png");
        // A serial number with none of the three prefixes leaves the path empty, and the button
        // and m_iconPath then keep what they had.
        if (!icon.isEmpty()) {
            m_iconPath = icon;
            m_form->toolButtonShow->setIcon(IconCache::icon(icon));
        }
    } else {
        m_iconPath = QStringLiteral(":/Tesmira/1-1-handShap_TS_2X.png");
        m_form->toolButtonShow->setIcon(IconCache::icon(m_iconPath));
    }
    if (yb)
        m_form->actionShowVNC->setEnabled(false);
    const bool online = info.isOnline();
    // An offline device shows strength 0, whatever netStatus its record still holds.
    m_form->toolButtonSignal->setSignalStrength(online ? info.netStatus() : 0);
    m_form->toolButtonShow->setEnabled(online);
    setEnable(online);
    m_form->toolButtonWarning->setWarningNumber(info.warningNum());
    const int bind = info.bindStatus();
    // Bind status 1 allows transfer, replacement and sharing, 5 allows sharing alone, and other
    // values allow none of the three.
    m_form->actionTransfer->setEnabled(bind == 1);
    m_form->actionReplace->setEnabled(bind == 1);
    m_form->actionShare->setEnabled(bind == 1 || bind == 5);
    // Has to come after setEnable, which switches up/download and PLC download on when a device
    // comes online. A device coming online with status 4 therefore still ends with both off, and
    // VNC off too.
    if (bind == 4) {
        m_form->actionShowVNC->setEnabled(false);
        m_form->actionPLCDownload->setEnabled(false);
        m_form->actionUpDownload->setEnabled(false);
    }
}

// Acts only on a change, so enableChanged is emitted once per change. The new state is stored
// before the signal, so a receiver that asks the row already gets it; this part works without a
// form as well.
void InternetDeviceTreeItem2::setEnable(bool enable)
{
    TreeItemPrivate *d = d_func();
    if (enable == d->enabled)
        return;
    if (m_form) {
        m_form->actionShowCloundConfiguration->setEnabled(true);
        m_form->actionUpDownload->setEnabled(enable);
        m_form->actionPLCDownload->setEnabled(enable);
        if (deviceInfo().deviceSn().startsWith(QLatin1String("YB")))
            m_form->actionShowVNC->setEnabled(false);
    }
    d->enabled = enable;
    emit enableChanged(enable);
}

void InternetDeviceTreeItem2::addActionButton(QAction *action)
{
    if (!action || !m_form)
        return;
    auto *button = new QToolButton;
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(32, 32));
    // No wider than its picture: seven in a line fit the cloud window's row.
    button->setFixedSize(32, 32);
    const int i = actions().indexOf(action);
    if (i >= 0 && i <= 11)
        m_form->gridLayoutActions->addWidget(button, i / 6, i % 6, Qt::AlignCenter);
    else
        m_form->gridLayoutActions->addWidget(button, 0, 6, Qt::AlignCenter);
}

void InternetDeviceTreeItem2::showActionWidget(bool show)
{
    if (!m_form)
        return;
    // setChecked does not emit clicked, so bringing the button into line does not call this slot
    // again.
    if (m_form->toolButtonAllActions->isChecked() != show)
        m_form->toolButtonAllActions->setChecked(show);
    // isVisibleTo tells whether the panel itself is switched on, even while the tree or its window
    // is hidden; isVisible would report false then.
    if (m_form->widgetActions->isVisibleTo(m_form->widgetActions->parentWidget()) == show)
        return;
    QTreeWidgetItem *item = treeWidgetItem();
    if (!item) {
        qWarning() << "InternetDeviceTreeItem2::showActionWidget: d->item is null";
        return;
    }
    auto *tree = qobject_cast<TreeWidget *>(item->treeWidget());
    if (!tree) {
        qWarning() << "InternetDeviceTreeItem2::showActionWidget: treeWidget is null";
        return;
    }
    const bool fromButton = sender() == m_form->toolButtonAllActions;
    m_form->widgetActions->setVisible(show);
    m_form->toolButtonAllActions->setChecked(show);
    // Hiding the item and restoring it makes the tree lay the row out again at its new height. The
    // second call asks the row's own isVisible, so a row that reports itself hidden is not
    // revealed.
    item->setHidden(true);
    item->setHidden(!isVisible());
    if (show) {
        const QList<TreeItem *> rows = tree->getItems();
        // Opening one panel closes the others. These calls pass false and so never enter this
        // loop, which ends the recursion after one level.
        for (TreeItem *row : rows)
            if (auto *other = qobject_cast<InternetDeviceTreeItem2 *>(row))
                if (other != this)
                    other->showActionWidget(false);
    }
    // A click on the button also makes this row the current one; a direct call such as expand
    // leaves the current row alone.
    if (fromButton)
        tree->setCurrentItem(item);
    m_actionPanelOpen = show;
}

void InternetDeviceTreeItem2::expand()
{
    showActionWidget(true);
}

void InternetDeviceTreeItem2::collapse()
{
    showActionWidget(false);
}

// Changes the badge alone, not the row's record. A key that DeviceManager does not hold leaves the
// last number standing.
void InternetDeviceTreeItem2::updateWarningNumbers()
{
    if (!m_form)
        return;
    const QHash<QString, DeviceInfo> devices = DeviceManager::instance()->devices();
    const auto it = devices.constFind(key());
    if (it != devices.constEnd())
        m_form->toolButtonWarning->setWarningNumber(it.value().warningNum());
}

void InternetDeviceTreeItem2::showDeviceInfo()
{
    const DeviceInfo info = *getDeviceInfo();
    DeviceManager::instance()->getDeviceInfo(info, info.deviceSn());
}

void InternetDeviceTreeItem2::showCloundConfiguration()
{
    DeviceRowHooks::openCloudConfiguration({sn()});
}

// The new thread does none of the work. The row belongs to the thread that created it, so
// showVNCThread is queued there once started is emitted, and the new thread only runs its event
// loop until it is told to quit.
void InternetDeviceTreeItem2::showVNC()
{
    auto *thread = new QThread;
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::started, this, &InternetDeviceTreeItem2::showVNCThread);
    connect(this, &InternetDeviceTreeItem2::completeShowVNC, thread, &QThread::quit);
    // Drops the null pointers left by finished threads, so the list does not grow with every call.
    m_vncThreads.removeAll(QPointer<QThread>());
    m_vncThreads.append(thread);
    thread->start(QThread::InheritPriority);
    // The row may live until the program ends.
    AppExit::endThread(thread);
}

void InternetDeviceTreeItem2::showVNCThread()
{
    // The steps wait and show boxes: the key is read first, the row checked after.
    const QString serial = key();
    // The callback may come after the row has been deleted; the weak pointer is then null and
    // nothing is emitted.
    QPointer<InternetDeviceTreeItem2> self(this);
    RemoteView::run(serial, RemoteView::FullRow, [self] {
        if (self)
            emit self->completeShowVNC();
    });
}

void InternetDeviceTreeItem2::showLocation()
{
    MessageBox::warning(trRow("暂停使用地图功能"));
}

// Only the answer 1 removes the device. The serial number is copied before the box opens, so
// nothing after the answer depends on the row still being there.
void InternetDeviceTreeItem2::deleteItem()
{
    const QString serial = sn();
    if (MessageBox::warning(trRow("请确认是否删除设备？")) != 1)
        return;
    DeviceManager::instance()->remove(serial, -1);
}

void InternetDeviceTreeItem2::shareItem()
{
    const DeviceInfo *info = getDeviceInfo();
    DeviceManager::instance()->share({info->deviceSn()}, info->bindStatus());
}

void InternetDeviceTreeItem2::replaceItem()
{
    DeviceReplaceWidget::openFor(sn());
}

void InternetDeviceTreeItem2::tranferItem()
{
    DeviceManager::instance()->transfer({sn()});
}

// Renews the badge now instead of at the next timer pass. For an unknown key, value returns a
// default DeviceInfo and the badge takes its number.
void InternetDeviceTreeItem2::operatorWarning()
{
    const QString k = key();
    const QHash<QString, DeviceInfo> devices = DeviceManager::instance()->devices();
    if (m_form)
        m_form->toolButtonWarning->setWarningNumber(devices.value(k).warningNum());
    AlarmOperatorDialog::openFor(k);
}

// An open window for this key is shown again instead of creating a second one. A new window is
// tagged with the same key that the lookup uses, and null from the hook ends the call quietly.
void InternetDeviceTreeItem2::showHistoricalData()
{
    const QString k = key();
    if (Widget *open = Widget::findWidgetByTag(k, "HistoricalWidget", true)) {
        qWarning() << "InternetDeviceTreeItem2::showHistoricalData:Widget has already exit";
        open->show(false, false, Widget::Plain);
        return;
    }
    Widget *window = DeviceRowHooks::createHistoricalWidget(k, nullptr);
    if (!window)
        return;
    window->setTitleTag(k, QStringLiteral("(%1)"));
    window->show(true, true, Widget::KeepExisting);
}

// The mode is set first, so it already stands for this serial number when the configuration is
// opened. showPLCDownloadAssistant keeps the same order with its own mode.
void InternetDeviceTreeItem2::upDownload()
{
    const QString serial = sn();
    DeviceObjectManager::instance()->setUpDownloadMode(serial, true);
    DeviceRowHooks::openCloudConfiguration({serial});
}

void InternetDeviceTreeItem2::showPLCDownloadAssistant()
{
    const QString serial = sn();
    DeviceObjectManager::instance()->setPlcDownloadMode(serial, true);
    DeviceRowHooks::openCloudConfiguration({serial});
}

void InternetDeviceTreeItem2::showVideo()
{
    DeviceManager::instance()->getCamera(sn());
}
