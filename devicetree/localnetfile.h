#pragma once

#include "ostrel_devicetree_export.h"

#include <QList>
#include <QPair>
#include <QString>

// "LocalNet.ini" of the program folder: the LAN panels, one key per panel in
// the general section (IPv4 address = device name), codec GB2312.
class OSTREL_DEVICETREE_EXPORT LocalNetFile
{
public:
    // (address, name) in ascending key order; keys that are no IPv4 address
    // are left out with a warning. A missing file gives an empty list.
    static QList<QPair<QString, QString>> devices();
    // Adds or renames the panel at that address.
    static void setDevice(const QString &ipAddress, const QString &name);
    // Removes the panel's key; the other names are written back unchanged.
    static void removeDevice(const QString &ipAddress);
    static QString filePath();
};
