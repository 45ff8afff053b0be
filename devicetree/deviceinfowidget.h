#pragma once

#include "ostrel_devicetree_export.h"

#include "core/deviceinfo.h"
#include "widgets/kit/widget.h"

#include <QNetworkAccessManager>

class DeviceInfoWidgetPrivate;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// Frameless window with the details of one cloud panel; renames it, pins it
// to the top and asks the carrier for the state of its SIM card.
class OSTREL_DEVICETREE_EXPORT DeviceInfoWidget : public Widget
{
    Q_OBJECT

public:
    explicit DeviceInfoWidget(QWidget *parent = nullptr);
    DeviceInfoWidget(const DeviceInfo &info, QWidget *parent = nullptr);
    ~DeviceInfoWidget() override;

    void setDeviceInfo(const DeviceInfo &info);
    DeviceInfo deviceInfo() const;

    // The device service's answer: a view without parent, top-most while
    // active, tagged with the serial number, an open twin shown instead.
    static DeviceInfoWidget *showDetails(const DeviceInfo &info);

    // Settings of the SIM status query: the carrier API base address (empty:
    // nothing is sent) and the keyring entry of the HTTP Basic credential.
    static QString carrierBaseKey();
    static QString carrierCredentialKey();

public slots:
    void dealModify(const DeviceInfo &info);
    void on_checkBoxOnTop_clicked(bool checked);
    void on_pushButtonChangeName_pressed();
    void replyIccid();

protected:
    DeviceInfoWidget(DeviceInfoWidgetPrivate &dd, QWidget *parent);

private:
    DeviceInfoWidgetPrivate *d_func() const;
    void setUpForm();
    void applyLook(bool maker);
    void requestSimState(const QString &iccid);

    QNetworkAccessManager m_network;
    QLabel *labelDeviceName = nullptr;
    QLineEdit *lineEditSerialNumber = nullptr;
    QLabel *labelUserLevel = nullptr;
    QCheckBox *checkBoxOnTop = nullptr;
    QPushButton *pushButtonHead = nullptr;
    QPushButton *pushButtonChangeName = nullptr;
    QToolButton *buttonSim = nullptr;
    QLabel *labelSimState = nullptr;
    QLabel *labelSimNumber = nullptr;
    QLabel *labelSignal = nullptr;
    QLabel *labelWarningCount = nullptr;
    QLabel *labelAddress = nullptr;
    QLabel *labelActiveTime = nullptr;
    QLabel *labelEndTime = nullptr;
    QLabel *labelLogoutTime = nullptr;
    QLabel *labelOnlineTime = nullptr;
    QLabel *labelSerialNumber = nullptr;
    QLabel *labelShareCount = nullptr;
    QLabel *labelGroupName = nullptr;
    QLabel *labelFirmwareVersion = nullptr;
    QWidget *widgetLeftFrame = nullptr;
    QWidget *widgetLeftBottom = nullptr;
};
