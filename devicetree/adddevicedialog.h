#pragma once

#include "ostrel_devicetree_export.h"

#include "core/deviceinfo.h"
#include "widgets/kit/widget.h"

#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;
class LineEdit;

// Small frameless dialog for a panel to add: serial number and
// identification code (cloud form) or device name and IP address (LAN form).
// Checks nothing: the add button emits confirmed(), the opener reads the fields.
class OSTREL_DEVICETREE_EXPORT AddDeviceDialog : public Widget
{
    Q_OBJECT

public:
    explicit AddDeviceDialog(QWidget *parent = nullptr);
    ~AddDeviceDialog() override;

    // Trimmed and upper-cased.
    QString getSerialNumber() const;
    void setSerialNumber(const QString &sn);
    // Trimmed, case kept.
    QString getPIN() const;
    void setPIN(const QString &pin);
    QString getDeviceName() const;
    void setDeviceName(const QString &name);
    void setGroups(const QStringList &groups, int index = -1);
    void setGroupEnabled(bool enabled);
    void setAddEnabled(bool enabled);
    void setLANMode();
    DeviceInfo deviceInfo();
    void setDeviceInfo(const DeviceInfo &info);

private:
    DeviceInfo m_info;
    QLabel *labelSerialNumber;
    LineEdit *lineEditSerialNumber;
    QLabel *labelPIN;
    LineEdit *lineEditPIN;
    QLabel *labelDeviceName;
    LineEdit *lineEditDeviceName;
    QLabel *labelGroup;
    QComboBox *comboBoxGroup;
    QPushButton *pushButtonAdd;
    QPushButton *pushButtonCancel;
};
