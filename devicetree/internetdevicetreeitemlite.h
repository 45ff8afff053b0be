#pragma once

#include "ostrel_devicetree_export.h"

#include "devicetree/devicetreeitem.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QAction;

namespace RowForms {
class CompactDeviceLine;
}

// The compact cloud row: one light line (check box, name coloured by state,
// alarm badge, serial number), no form, no timer; every action is an entry
// of the row's context menu.
class OSTREL_DEVICETREE_EXPORT InternetDeviceTreeItemLite : public DeviceTreeItem
{
    Q_OBJECT

public:
    InternetDeviceTreeItemLite();
    ~InternetDeviceTreeItemLite() override;

    QStringList headerLabels() const override;
    QString itemType() const override;
    QWidget *rowWidget() const;
    bool canHandOver() const override;

public slots:
    void updateItem() override;
    void setEnable(bool enable) override;
    void showDeviceInfo();
    void showCloundConfiguration();
    void upDownload();
    void showVNC();
    void operatorWarning();
    void showHistoricalData();
    void showPLCDownloadAssistant();
    void showVideo();
    void shareItem();
    void tranferItem();
    void replaceItem();
    void deleteItem();

protected:
    void showCheckState(bool checked) override;
    void showCheckable(bool checkable) override;
    void prepareActions() override;
    bool takeOverWidgets(TreeItem *old) override;

private:
    void buildWidget();
    void followCheckBox();
    void buildActions();
    void updateActionStates();
    // Checks the cloud project (purpose 3) and runs onSuccess when it passed.
    void verifyProject(const QString &sn, const std::function<void()> &onSuccess);

    // The line holds the layout, the check box and the three labels; they
    // live exactly as long as it does.
    QPointer<RowForms::CompactDeviceLine> m_widget;
    bool m_actionsBuilt = false;
    bool m_enabled = true;
    QList<QAction *> m_actions;
};
