#pragma once

#include "ostrel_devicetree_export.h"

#include "devicetree/devicetreeitem.h"

#include <QList>
#include <QPointer>

class QAction;
class QThread;
class QTimer;
namespace RowForms {
class InternetDeviceItemWidget;
}

// The full cloud row: check box, family icon, name over serial number,
// signal, alarm badge and a "more" button opening a panel of the thirteen
// actions, which are also the row's context menu.
class OSTREL_DEVICETREE_EXPORT InternetDeviceTreeItem2 : public DeviceTreeItem
{
    Q_OBJECT

public:
    InternetDeviceTreeItem2();
    ~InternetDeviceTreeItem2() override;

    QStringList headerLabels() const override;
    QString itemType() const override;
    void updateDeviceInfo() override;
    bool isActionWidgetShown() const { return m_actionPanelOpen; }
    RowForms::InternetDeviceItemWidget *form() const { return m_form; }
    // The icon of the family button as last set.
    QString iconPath() const { return m_iconPath; }

signals:
    void completeShowVNC();

public slots:
    void updateItem() override;
    void updateWarningNumbers();
    void showActionWidget(bool show);
    void showActionWidget() { showActionWidget(true); }
    void hidenActionWidget(bool hide) { showActionWidget(!hide); }
    void hidenActionWidget() { showActionWidget(false); }
    void showDeviceInfo();
    void upDownload();
    void showCloundConfiguration();
    void showVNC();
    void showLocation();
    void deleteItem();
    void shareItem();
    void replaceItem();
    void tranferItem();
    void operatorWarning();
    void showHistoricalData();
    void showPLCDownloadAssistant();
    void showVNCThread();
    void showVideo();
    void setEnable(bool enable) override;
    void expand() override;
    void collapse() override;

private slots:
    void addActionButton(QAction *action);

private:
    void refresh();
    QString sn();

    RowForms::InternetDeviceItemWidget *m_form = nullptr;
    QTimer *m_warningTimer = nullptr;
    bool m_actionPanelOpen = false;
    QString m_iconPath;
    QList<QPointer<QThread>> m_vncThreads;
};
