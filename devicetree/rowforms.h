#pragma once

#include "ostrel_devicetree_export.h"

class QAction;
class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;
class SignalButton;
class WarningMessageButton;

// The row widgets' forms, built in code the way uic builds a form: setupUi
// makes the widgets as children of the given widget.
namespace RowForms {

class OSTREL_DEVICETREE_EXPORT InternetDeviceItemWidget
{
public:
    void setupUi(QWidget *form);

    QGridLayout *gridLayout = nullptr;
    QCheckBox *checkBoxIsSelected = nullptr;
    QToolButton *toolButtonShow = nullptr;
    QLabel *labelDeviceName = nullptr;
    QLabel *labelSerialNumber = nullptr;
    SignalButton *toolButtonSignal = nullptr;
    WarningMessageButton *toolButtonWarning = nullptr;
    QToolButton *toolButtonAllActions = nullptr;
    QWidget *widgetActions = nullptr;
    QGridLayout *gridLayoutActions = nullptr;
    QAction *actionShowDeviceInfo = nullptr;
    QAction *actionUpDownload = nullptr;
    QAction *actionShowCloundConfiguration = nullptr;
    QAction *actionShowVNC = nullptr;
    QAction *actionShowLocation = nullptr;
    QAction *actionOperateWarning = nullptr;
    QAction *actionDeleteItem = nullptr;
    QAction *actionTransfer = nullptr;
    QAction *actionShare = nullptr;
    QAction *actionReplace = nullptr;
    QAction *actionShowHistoricalData = nullptr;
    QAction *actionPLCDownload = nullptr;
    QAction *actionVideoShow = nullptr;
};

class OSTREL_DEVICETREE_EXPORT LANDeviceItemWidget
{
public:
    void setupUi(QWidget *form);

    QHBoxLayout *horizontalLayout = nullptr;
    QCheckBox *checkBoxIsSelected = nullptr;
    QToolButton *toolButtonShow = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *labelDeviceName = nullptr;
    QLabel *labelIPAddress = nullptr;
    QToolButton *toolButtonSignal = nullptr;
    QToolButton *toolButtonWarning = nullptr;
    QAction *actionShowDeviceInfo = nullptr;
    QAction *actionUpDownload = nullptr;
    QAction *actionShowVNC = nullptr;
    QAction *actionConfig = nullptr;
};

class OSTREL_DEVICETREE_EXPORT AlarmItemWidget
{
public:
    void setupUi(QWidget *form);

    QGridLayout *gridLayout = nullptr;
    QAction *actionConfirmWarning = nullptr;
    QLabel *labelWarningLevel = nullptr;
    QVBoxLayout *verticalLayout_3 = nullptr;
    QLabel *labelWarningMessage = nullptr;
    QLabel *labelOccurTime = nullptr;
    QPushButton *pushButtonWarningConfirm = nullptr;
};

} // namespace RowForms
