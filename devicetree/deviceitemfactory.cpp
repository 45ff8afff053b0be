/*
 * Maps a type string to a new tree row and builds filled rows and copies on top of that one
 * mapping. createDeviceItem() and clone() both go through create(), so a kind unknown there cannot
 * be made or copied. The video row comes from an installed function kept in a static, which lets
 * this code make it without naming its class.
 */
#include "devicetree/deviceitemfactory.h"

#include "devicetree/alarmtreeitem.h"
#include "devicetree/devicetreeitem.h"
#include "devicetree/internetdevicetreeitem2.h"
#include "devicetree/internetdevicetreeitemlite.h"
#include "devicetree/landevicetreeitem.h"

#include <QDebug>

namespace {
// A function-local static is constructed on first use, so a maker can be installed even during
// static initialisation.
DeviceItemFactory::RowMaker &videoRowMaker()
{
    static DeviceItemFactory::RowMaker maker;
    return maker;
}
} // namespace

void DeviceItemFactory::setVideoRowMaker(const RowMaker &maker)
{
    videoRowMaker() = maker;
}

TreeItem *DeviceItemFactory::create(const QString &itemType)
{
    // The text is lowered once, so each literal below has to be lower case or it can never match.
    const QString type = itemType.toLower();
    if (type == QLatin1String("lan") || type == QLatin1String("landeviceitem"))
        return new LANDeviceTreeItem;
    if (type == QLatin1String("internet") || type == QLatin1String("internetdeviceitemwidget"))
        return new InternetDeviceTreeItem;
    if (type == QLatin1String("internet2") || type == QLatin1String("internetdeviceitemwidget2"))
        return new InternetDeviceTreeItem2;
    if (type == QLatin1String("internet_lite") || type == QLatin1String("internetlite") ||
        type == QLatin1String("internetdeviceitemwidget_lite"))
        return new InternetDeviceTreeItemLite;
    if (type == QLatin1String("warningtreeitem") || type == QLatin1String("alarmtreeitem"))
        return new AlarmTreeItem;
    if (type == QLatin1String("videotreeitem")) {
        // Limits the warning to one per run. The maker is still looked up on each call, so one
        // installed later takes effect.
        static bool warned = false;
        if (videoRowMaker())
            return videoRowMaker()();
        if (!warned) {
            warned = true;
            qWarning() << "DeviceItemFactory::create: no camera row maker is installed";
        }
        return nullptr;
    }
    qWarning().noquote() << QStringLiteral("DeviceItemFactory::create: The itemType %1 not match any exist itemType")
                                .arg(itemType);
    return nullptr;
}

DeviceTreeItem *DeviceItemFactory::createDeviceItem(const QString &itemType, const DeviceInfo &info)
{
    TreeItem *row = create(itemType);
    auto *device = qobject_cast<DeviceTreeItem *>(row);
    if (!device) {
        // Reached for a null row, where delete does nothing, and for a row that is no
        // DeviceTreeItem.
        delete row;
        return nullptr;
    }
    device->setDeviceInfo(info);
    return device;
}

// Relies on itemType() returning a string that create() knows, as "internet" is for
// InternetDeviceTreeItem. The caller owns the copy.
TreeItem *DeviceItemFactory::clone(const TreeItem *source, bool bind)
{
    if (!source)
        return nullptr;
    TreeItem *copy = create(source->itemType());
    if (!copy)
        return nullptr;
    *copy = *source;
    if (bind)
        copy->copyBindings(source);
    return copy;
}
