#pragma once

#include "ostrel_devicetree_export.h"

#include "core/deviceinfo.h"

#include <QString>

#include <functional>

class DeviceTreeItem;
class TreeItem;

// Turns a row type string (any letter case) into a new row of that kind.
class OSTREL_DEVICETREE_EXPORT DeviceItemFactory
{
public:
    using RowMaker = std::function<TreeItem *()>;

    // A new row (the caller owns it), or null with a warning.
    static TreeItem *create(const QString &itemType);
    // A new device row holding a copy of the record, or null.
    static DeviceTreeItem *createDeviceItem(const QString &itemType, const DeviceInfo &info);
    // A new row of the source's kind with its data (and, with bind, its bindings).
    static TreeItem *clone(const TreeItem *source, bool bind = true);

    // The camera row ("videotreeitem") is made by the main windows, which
    // install its maker at start-up.
    static void setVideoRowMaker(const RowMaker &maker);
};
