#pragma once

// Cloud rows in a tree, and their actions, for the row tests.

#include "core/deviceinfo.h"
#include "devicetree/deviceitemfactory.h"
#include "devicetree/devicetreeitem.h"
#include "devicetree/treeitem.h"
#include "devicetree/treewidget.h"

#include <QAction>
#include <QString>

namespace RowTest {

// An online, bound device's row of the given kind ("internet2",
// "internet_lite"), added to the tree.
inline TreeItem *addOnlineRow(TreeWidget &tree, const QString &kind, const QString &sn)
{
    DeviceInfo device;
    device.setDeviceSn(sn);
    device.setDeviceStatus(1);
    device.setBindStatus(1);
    return tree.addItem(DeviceItemFactory::createDeviceItem(kind, device));
}

// The row's action of this object name or text; null when it has none.
inline QAction *actionOf(TreeItem *row, const QString &name)
{
    for (QAction *a : row->actions())
        if (a->objectName() == name || a->text() == name)
            return a;
    return nullptr;
}

} // namespace RowTest
