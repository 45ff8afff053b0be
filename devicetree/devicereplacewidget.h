#pragma once

#include "ostrel_devicetree_export.h"

#include "widgets/kit/widget.h"

class QLineEdit;

// Frameless window replacing a bound panel by another: shows the old serial
// number, asks for the new one and its identification code. Checks nothing:
// the confirm button emits confirmed(), the opener sends the request.
class OSTREL_DEVICETREE_EXPORT DeviceReplaceWidget : public Widget
{
    Q_OBJECT

public:
    explicit DeviceReplaceWidget(QWidget *parent = nullptr);
    ~DeviceReplaceWidget() override;

    QString getOriginalSn() const;
    void setOriginalSn(const QString &sn);
    QString getNewSn() const;
    void setNewSn(const QString &sn);
    QString getPIN() const;
    void setPIN(const QString &pin);

    // Opens the window for a row's serial number and sends the replace
    // request on confirmed(); the request is bound to the window and the
    // serial number, not to the row.
    static DeviceReplaceWidget *openFor(const QString &sn);

private:
    QLineEdit *lineEditOri;
    QLineEdit *lineEditSerialNumber;
    QLineEdit *lineEditPIN;
};
