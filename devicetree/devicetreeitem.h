#pragma once

#include "ostrel_devicetree_export.h"

#include "core/deviceinfo.h"
#include "devicetree/treeitem.h"

#include <QPixmap>

class DeviceTreeItemPrivate;
class QRect;

// The row of one device: holds its own copy of the device's record. Its key
// is the serial number, or the IP address when the serial number is empty.
class OSTREL_DEVICETREE_EXPORT DeviceTreeItem : public TreeItem
{
    Q_OBJECT

public:
    DeviceTreeItem();
    ~DeviceTreeItem() override;

    // The record, after it took the texts the row shows; valid while the row lives.
    DeviceInfo *getDeviceInfo();
    // The record as held, without refreshing it from the shown texts.
    const DeviceInfo &deviceInfo() const;
    bool isTop() const;
    bool isOnline() const;
    bool isBound() const;
    QString warningNumber() const;

    bool bind(TreeItem *source, int mode = 1) override;
    QStringList headerLabels() const override;
    bool contains(const QString &text, Qt::CaseSensitivity cs = Qt::CaseSensitive) const override;
    QStringList sortKeys() const override;
    QString key() const override;
    QString itemType() const override;
    void setParentItem(TreeItem *parent) override;
    QString groupName() const override;
    void setGroupName(const QString &name) override;
    bool operator<<(QDataStream &stream) override;
    QDataStream &operator>>(QDataStream &stream) const override;
    TreeItem &operator=(const TreeItem &other) override;

    virtual void updateDeviceInfo();
    virtual QPixmap itemWidgetPixmap(QRect *geometry = nullptr);

signals:
    void deviceInfoChanged(const DeviceInfo &info);

public slots:
    void setDeviceInfo(const DeviceInfo &info);
    void updateItem() override;

protected:
    explicit DeviceTreeItem(DeviceTreeItemPrivate &dd);
    DeviceTreeItemPrivate *d_func() const;
    // The record as held (no refresh from the shown texts).
    DeviceInfo &record() const;
    // The row's item is in a tree view.
    bool inTree() const;
};

// The first cloud row kind: serial number and name in two columns and the
// full row's form, unconnected, in the third.
class OSTREL_DEVICETREE_EXPORT InternetDeviceTreeItem : public DeviceTreeItem
{
public:
    InternetDeviceTreeItem();
    ~InternetDeviceTreeItem() override;

    QString itemType() const override;
    QStringList headerLabels() const override;
    void updateItem() override;

private:
    QWidget *m_form = nullptr;
};
