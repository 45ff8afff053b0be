/*
 * Supplies the tree's right-click actions with a default new row and with modal prompts for group
 * names and target groups. Each prompt builds its dialog on the stack, runs it and turns anything
 * but acceptance into an empty string. The methods are virtual, so a tree can be given other
 * prompts.
 */
#include "devicetree/treewidgetoperator.h"

#include "core/deviceinfo.h"
#include "devicetree/deviceeditdialog.h"
#include "devicetree/deviceitemfactory.h"
#include "devicetree/devicetreeitem.h"

#include <QCoreApplication>

TreeWidgetOperator::TreeWidgetOperator(QWidget *widget) : m_widget(widget) {}

TreeWidgetOperator::~TreeWidgetOperator() = default;

TreeItem *TreeWidgetOperator::createItem()
{
    DeviceInfo info;
    info.setDeviceSn(QStringLiteral("0000000000"));
    info.setDeviceName(QCoreApplication::translate("DeviceTreeWidgetOperator", "新设备"));
    return DeviceItemFactory::createDeviceItem(QStringLiteral("lan"), info);
}

QString TreeWidgetOperator::askGroupName(const QString &currentName)
{
    // m_widget is a QPointer: once the widget is deleted it yields null, and the dialog opens
    // without a parent.
    GroupNameEditDialog dialog(m_widget.data());
    dialog.setWindowTitle(QCoreApplication::translate("DeviceTreeWidgetOperator", "分组名设置"));
    dialog.setGroupName(currentName);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.getGroupName();
}

QString TreeWidgetOperator::chooseGroup(const QStringList &groups)
{
    DeviceEditDialog dialog(m_widget.data());
    dialog.setGroups(groups);
    dialog.setWindowTitle(QCoreApplication::translate("DeviceTreeWidgetOperator", "移动分组"));
    // The device dialog is reused here just for its group choice.
    dialog.setSerialNumberEnabled(false);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.getGroup();
}
