#pragma once

#include "ostrel_devicetree_export.h"

#include "core/deviceinfo.h"
#include "devicetree/treeitem_p.h"

class DeviceTreeItem;

class OSTREL_DEVICETREE_EXPORT DeviceTreeItemPrivate : public TreeItemPrivate
{
public:
    explicit DeviceTreeItemPrivate(DeviceTreeItem *q);
    ~DeviceTreeItemPrivate() override;

    DeviceInfo info;
    // Name, serial number and address for the search, one line each; made
    // again after any access that may have changed the record.
    mutable QString searchText;
    mutable bool searchTextValid = false;
};
