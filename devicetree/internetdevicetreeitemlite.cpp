/*
 * Shows a device as one light line and makes its menu actions only on demand. updateItem builds
 * the line if needed, writes the record into it and then sets the action states; buildActions,
 * reached through prepareActions, creates the actions once and uses the same state method.
 * takeOverWidgets moves a finished line from an old row to a new one, after which the old row no
 * longer refers to it. Work that waits for a project check or for the remote view captures the
 * serial number and not the row, because the row may be gone before it ends.
 */
#include "devicetree/internetdevicetreeitemlite.h"

#include "cloud/businessoperator.h"
#include "core/appexit.h"
#include "devices/devicemanager.h"
#include "devicetree/alarmoperatordialog.h"
#include "devicetree/devicereplacewidget.h"
#include "devicetree/devicerowhooks.h"
#include "devicetree/remoteview.h"
#include "devicetree/rowforms.h"
#include "plcchannel/plcassistantbackend.h"
#include "widgets/kit/messagebox.h"
#include "widgets/kit/plaintext.h"
#include "widgets/kit/progressdialog.h"
#include "widgets/kit/widget.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QThread>
#include <QTreeWidgetItem>

namespace {
QString trLite(const char *text)
{
    return QCoreApplication::translate("InternetDeviceTreeItemLite", text);
}

// A label's texts and style are set only when they change: a style sheet
// set again repolishes the label even when it is the same text.
void showText(QLabel *label, const QString &text, const QString &toolTip)
{
    if (label->text() != text)
        label->setText(text);
    // The converted tip is compared, because that is what the label holds; the raw text could
    // differ from it at every call and be set again each time.
    const QString tip = PlainText::toolTip(toolTip);
    if (label->toolTip() != tip)
        label->setToolTip(tip);
}

void showStyle(QLabel *label, const QString &style)
{
    if (label->styleSheet() != style)
        label->setStyleSheet(style);
}

// Indexes into m_actions. The order must match the entries table in buildActions, because
// updateActionStates picks actions by these numbers; moving an entry in one place alone would
// switch the wrong action. ActCount stays last: it sizes the table and marks a complete list.
enum ActionIndex {
    ActDeviceInfo,
    ActCloud,
    ActUpDownload,
    ActVnc,
    ActWarning,
    ActHistory,
    ActPlc,
    ActVideo,
    ActShare,
    ActTransfer,
    ActReplace,
    ActDelete,
    ActCount
};
} // namespace

InternetDeviceTreeItemLite::InternetDeviceTreeItemLite() = default;

// The listener holds this row's address, so it is removed before the row goes. After a hand-over
// m_widget is null here, and the line, now another row's, keeps its new listener.
InternetDeviceTreeItemLite::~InternetDeviceTreeItemLite()
{
    // The line outlives the row until the tree deletes it.
    if (m_widget)
        m_widget->checkBox->setListener(nullptr);
}

QStringList InternetDeviceTreeItemLite::headerLabels() const
{
    return {};
}

QString InternetDeviceTreeItemLite::itemType() const
{
    return QStringLiteral("internet_lite");
}

void InternetDeviceTreeItemLite::buildWidget()
{
    ensureItem();
    if (m_widget)
        return;
    auto *w = new RowForms::CompactDeviceLine;
    // Both values are set before followCheckBox attaches the listener, so the starting state is
    // not reported back to the row.
    w->checkBox->setVisible(isCheckable());
    w->checkBox->setChecked(isChecked());
    m_widget = w;
    followCheckBox();
    insertWidget(w, 0);
}

QWidget *InternetDeviceTreeItemLite::rowWidget() const
{
    return m_widget.data();
}

void InternetDeviceTreeItemLite::followCheckBox()
{
    // The box reports to this row by a call; the row shows its check state
    // and whether it can be checked in the box (showCheckState,
    // showCheckable): no connection either way.
    m_widget->checkBox->setListener([this](bool checked) {
        // A state the row already holds stops here, which keeps row and box from answering each
        // other in a circle.
        if (checked != isChecked())
            setChecked(checked);
    });
}

// False before the line is built, after it was handed over, and once the tree has deleted it.
bool InternetDeviceTreeItemLite::canHandOver() const
{
    return bool(m_widget);
}

// Refuses a row of another type, itself, an old row without a line, and the case where this row
// already has a line, which the assignment would lose track of.
bool InternetDeviceTreeItemLite::takeOverWidgets(TreeItem *old)
{
    auto *source = qobject_cast<InternetDeviceTreeItemLite *>(old);
    if (!source || source == this || m_widget || !source->canHandOver())
        return false;
    m_widget = source->m_widget;
    // Without this the old row's destructor would remove the listener that followCheckBox installs
    // for the new row on the next line.
    source->m_widget = nullptr;
    followCheckBox();
    return true;
}

void InternetDeviceTreeItemLite::showCheckState(bool checked)
{
    // The row already holds the state: the box need not report it back.
    if (m_widget) {
        const QSignalBlocker blocker(m_widget->checkBox);
        m_widget->checkBox->setChecked(checked);
    }
}

void InternetDeviceTreeItemLite::showCheckable(bool checkable)
{
    if (m_widget)
        m_widget->checkBox->setVisible(checkable);
}

void InternetDeviceTreeItemLite::buildActions()
{
    if (m_actionsBuilt)
        return;
    // Set before the loop, so a call arriving through prepareActions while actions are being added
    // returns at once instead of adding them twice.
    m_actionsBuilt = true;
    struct Entry
    {
        const char *text;
        const char *slot;
    };
    // SLOT names are resolved at run time: a slot renamed without its entry here still compiles,
    // but its menu action would do nothing.
    const Entry entries[ActCount] = {
        {"设备信息", SLOT(showDeviceInfo())},       {"云组态", SLOT(showCloundConfiguration())},
        {"上传/下载", SLOT(upDownload())},          {"VNC", SLOT(showVNC())},
        {"报警", SLOT(operatorWarning())},          {"历史数据", SLOT(showHistoricalData())},
        {"PLC下载助手", SLOT(showPLCDownloadAssistant())}, {"视频", SLOT(showVideo())},
        {"共享", SLOT(shareItem())},                {"移交", SLOT(tranferItem())},
        {"替换设备", SLOT(replaceItem())},          {"删除设备", SLOT(deleteItem())},
    };
    for (const Entry &entry : entries) {
        auto *action = new QAction(trLite(entry.text), this);
        m_actions.append(action);
        addAction(action, this, entry.slot);
    }
    // Needed at the end, because the state method does nothing until the list is complete; without
    // it a fresh menu would show every action enabled until the next update.
    updateActionStates();
}

void InternetDeviceTreeItemLite::prepareActions()
{
    // Most rows of a long list never open their menu: the actions are made
    // the first time anything asks for them.
    buildActions();
}

void InternetDeviceTreeItemLite::updateItem()
{
    // The line handed over shows the record this copy takes with it.
    if (isTakingOver() && m_widget) {
        updateActionStates();
        // Kept in step here too, since this path leaves before the assignment at the end.
        m_enabled = deviceInfo().isOnline();
        return;
    }
    ensureItem();
    buildWidget();
    const DeviceInfo &info = deviceInfo();
    const bool online = info.isOnline();
    const QString name = info.deviceName().trimmed();
    const QString serial = info.deviceSn();
    const int n = info.warningNum();
    if (RowForms::CompactDeviceLine *line = m_widget.data()) {
        // The name was trimmed above, so one made of blanks counts as empty. It gets the
        // placeholder and its own style, whether the device is online or not.
        if (name.isEmpty()) {
            showText(line->nameLabel, trLite("未命名设备（请命名）"), trLite("该设备名称为空，请右键重命名"));
            showStyle(line->nameLabel, RowForms::CompactDeviceLine::unnamedStyle());
        } else {
            showText(line->nameLabel, name, name);
            showStyle(line->nameLabel, online ? RowForms::CompactDeviceLine::onlineStyle()
                                              : RowForms::CompactDeviceLine::offlineStyle());
        }
        showText(line->serialLabel, serial, serial);
        // With 120 alarms the badge reads 99+ and the tool tip gives 120; 99 is still written out.
        // At 0 the badge is emptied and hidden.
        if (n > 0) {
            showText(line->badgeLabel, n > 99 ? QStringLiteral("99+") : QString::number(n),
                     trLite("告警数：%1").arg(n));
            line->badgeLabel->show();
        } else {
            showText(line->badgeLabel, QString(), QString());
            line->badgeLabel->hide();
        }
    }
    updateActionStates();
    // Remembered so that a later setEnable with the same state has nothing to do.
    m_enabled = online;
}

// Works from the record alone, so earlier action states do not matter. While the menu has not been
// built the list is short and the method returns. Online with bind status 4, video stays on while
// up/download, VNC and PLC download are off; with status 1 these are on too, except VNC for a
// serial number starting with YB.
void InternetDeviceTreeItemLite::updateActionStates()
{
    if (m_actions.size() != ActCount)
        return;
    const DeviceInfo &info = deviceInfo();
    const bool online = info.isOnline();
    const int bind = info.bindStatus();
    const bool yb = info.deviceSn().startsWith(QLatin1String("YB"));
    m_actions.at(ActCloud)->setEnabled(true);
    m_actions.at(ActUpDownload)->setEnabled(online && bind != 4);
    m_actions.at(ActVnc)->setEnabled(online && bind != 4 && !yb);
    m_actions.at(ActWarning)->setEnabled(true);
    m_actions.at(ActPlc)->setEnabled(online && bind != 4);
    m_actions.at(ActVideo)->setEnabled(online);
    m_actions.at(ActShare)->setEnabled(bind == 1 || bind == 5);
    m_actions.at(ActTransfer)->setEnabled(bind == 1);
    m_actions.at(ActReplace)->setEnabled(bind == 1);
    m_actions.at(ActDelete)->setEnabled(true);
}

// The argument only decides whether there is a change to handle; the action states themselves come
// from the record's isOnline, not from enable.
void InternetDeviceTreeItemLite::setEnable(bool enable)
{
    if (enable == m_enabled)
        return;
    m_enabled = enable;
    updateActionStates();
}

void InternetDeviceTreeItemLite::showDeviceInfo()
{
    const DeviceInfo info = deviceInfo();
    DeviceManager::instance()->getDeviceInfo(info, info.deviceSn());
}

void InternetDeviceTreeItemLite::showCloundConfiguration()
{
    DeviceRowHooks::openCloudConfiguration({getDeviceInfo()->deviceSn()});
}

// Returns before the answer is there. The handlers use the check as their context and never touch
// the row, so onSuccess must likewise hold all it needs by value or by weak pointer. An empty
// serial number or a null check ends the call without running it.
void InternetDeviceTreeItemLite::verifyProject(const QString &sn, const std::function<void()> &onSuccess)
{
    if (sn.isEmpty())
        return;
    // No parent a re-sort could replace: the operator lives until finished().
    BusinessOperator *check = DeviceRowHooks::createProjectCheck(sn, 3, nullptr);
    if (!check)
        return;
    check->progressDialog(trLite("验证云组态") + QLatin1Char('(') + sn + QLatin1Char(')'));
    connect(check, &BusinessOperator::success, check, onSuccess);
    connect(check, &BusinessOperator::failed, check, [check] {
        const QString text = check->failedMessage();
        MessageBox::warning(text.isEmpty() ? trLite("云组态验证失败，请稍后重试") : text);
    });
    connect(check, &BusinessOperator::finished, check, &QObject::deleteLater);
    // Started last, so that a result arriving at once still finds its handlers connected.
    check->start();
}

void InternetDeviceTreeItemLite::upDownload()
{
    const QString sn = getDeviceInfo()->deviceSn();
    verifyProject(sn, [sn] {
        Widget *dialog = DeviceRowHooks::createUpDownloadDialog(sn, nullptr);
        if (!dialog)
            return;
        dialog->setTopLevelStrategy(Widget::TopWhenActive);
        dialog->setTitleTag(sn, QStringLiteral("(%1)"));
        dialog->show(true, true, Widget::KeepExisting);
    });
}

void InternetDeviceTreeItemLite::showPLCDownloadAssistant()
{
    const QString sn = getDeviceInfo()->deviceSn();
    // The line may be deleted while the check runs; the weak pointer then passes null as the
    // parent instead of a dead address.
    QPointer<QWidget> parent = m_widget.data();
    verifyProject(sn, [sn, parent] { startPlcAssistantBackend(sn, parent.data()); });
}

// With qApp as context the steps run in the application's thread, and the connection survives the
// deletion of this row. The new thread itself only waits in its event loop.
void InternetDeviceTreeItemLite::showVNC()
{
    const QString sn = getDeviceInfo()->deviceSn();
    if (sn.isEmpty())
        return;
    auto *thread = new QThread;
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QPointer<QThread> guard(thread);
    // The steps hold the serial number and the thread, not the row.
    connect(thread, &QThread::started, qApp, [sn, guard] {
        RemoteView::run(sn, RemoteView::CompactRow, [guard] {
            // The quit is posted to the application's thread, whichever thread the callback comes
            // from. The thread object is deleted there as well, so it cannot vanish between the
            // test of guard and the call.
            QMetaObject::invokeMethod(
                qApp,
                [guard] {
                    if (guard)
                        guard->quit();
                },
                Qt::QueuedConnection);
        });
    });
    thread->start(QThread::InheritPriority);
    // A quit during the steps' wait leaves the thread to the program's end.
    AppExit::endThread(thread);
}

void InternetDeviceTreeItemLite::operatorWarning()
{
    AlarmOperatorDialog::openFor(key());
}

// Looks for an open window of this key first, so repeated calls do not pile up windows.
void InternetDeviceTreeItemLite::showHistoricalData()
{
    const QString k = key();
    if (Widget *open = Widget::findWidgetByTag(k, "HistoricalWidget", true)) {
        open->show(false, false, Widget::Plain);
        return;
    }
    Widget *window = DeviceRowHooks::createHistoricalWidget(k, nullptr);
    if (!window)
        return;
    window->setTitleTag(k, QStringLiteral("(%1)"));
    window->show(true, true, Widget::KeepExisting);
}

void InternetDeviceTreeItemLite::showVideo()
{
    DeviceManager::instance()->getCamera(getDeviceInfo()->deviceSn());
}

void InternetDeviceTreeItemLite::shareItem()
{
    // The bind status goes along with the serial number; the menu offers sharing only for status 1
    // or 5.
    const DeviceInfo *info = getDeviceInfo();
    DeviceManager::instance()->share({info->deviceSn()}, info->bindStatus());
}

void InternetDeviceTreeItemLite::tranferItem()
{
    DeviceManager::instance()->transfer({getDeviceInfo()->deviceSn()});
}

void InternetDeviceTreeItemLite::replaceItem()
{
    DeviceReplaceWidget::openFor(getDeviceInfo()->deviceSn());
}

void InternetDeviceTreeItemLite::deleteItem()
{
    // Copied before the box opens, since the row may be replaced while it waits for the answer.
    const QString sn = getDeviceInfo()->deviceSn();
    if (MessageBox::warning(trLite("请确认是否删除设备？")) != 1)
        return;
    DeviceManager::instance()->remove(sn, -1);
}
