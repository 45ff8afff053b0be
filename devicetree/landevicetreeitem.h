#pragma once

#include "ostrel_devicetree_export.h"

#include "devicetree/devicetreeitem.h"

#include <QPointer>

class VNCTunnelConnect;
namespace RowForms {
class LANDeviceItemWidget;
}

// The row of one panel of the local network, known by its IP address: a
// connection test, a direct remote view, the panel's screens after fetching
// its project over TCP, and the LAN tool program.
class OSTREL_DEVICETREE_EXPORT LANDeviceTreeItem : public DeviceTreeItem
{
    Q_OBJECT

public:
    LANDeviceTreeItem();
    ~LANDeviceTreeItem() override;

    QStringList headerLabels() const override;
    QString itemType() const override;
    void updateDeviceInfo() override;
    RowForms::LANDeviceItemWidget *form() const { return m_form; }

    // The arguments of the LAN tool for a panel address.
    static QStringList lanToolArguments(const QString &ipAddress);
    // The setting "lanToolProgram", default "Lanvix.exe" in the program folder.
    static QString lanToolProgram();

public slots:
    void updateItem() override;
    void updateItemInfo(const DeviceInfo &info, bool unused);
    void updateItemInfo(const DeviceInfo &info) { updateItemInfo(info, false); }
    void showDeviceInfo();
    void upDownload();
    void showCloundConfiguration();
    void openCloundConfiguration();
    void showVNC();
    void showVNCThread() {}

private:
    RowForms::LANDeviceItemWidget *m_form = nullptr;
    QPointer<VNCTunnelConnect> m_tunnel;
};
