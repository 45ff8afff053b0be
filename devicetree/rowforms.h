#pragma once

#include "ostrel_devicetree_export.h"

#include <QCheckBox>
#include <QLabel>
#include <QWidget>

#include <functional>

class QAction;
class QButtonGroup;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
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

// A one-line label drawn in its own point size and colour, on an optional
// rounded background with side padding, instead of by a style sheet: a sheet
// of its own gives every label its own style object and parsed rules, which
// for a long list of rows is most of a row's memory. The font family is the
// widget's own (the application's).
class OSTREL_DEVICETREE_EXPORT PaintedLabel : public QLabel
{
public:
    struct Look
    {
        qreal pointSize;
        QRgb text;
        QRgb background; // fully transparent: none
        int radius;
        int padding; // left and right
    };
    PaintedLabel(const Look &look, QWidget *parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QFont lineFont() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const Look &m_look;
};

// A row's check box that tells its one listener of every state set on it
// (by a click or by setChecked) through a call instead of a connection: a
// long list has thousands of them.
class OSTREL_DEVICETREE_EXPORT RowCheckBox : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;
    void setListener(std::function<void(bool)> listener);

protected:
    void checkStateSet() override;
    void nextCheckState() override;

private:
    void tell();

    std::function<void(bool)> m_listener;
};

// The compact cloud row's line: check box, name, alarm badge and serial
// number. The line draws its own bottom rule; only the name label has a
// style sheet (its colour and size).
class OSTREL_DEVICETREE_EXPORT CompactDeviceLine : public QWidget
{
public:
    explicit CompactDeviceLine(QWidget *parent = nullptr);

    QHBoxLayout *layout = nullptr;
    RowCheckBox *checkBox = nullptr;
    QButtonGroup *boxGroup = nullptr;
    QLabel *nameLabel = nullptr;
    QLabel *badgeLabel = nullptr;
    QLabel *serialLabel = nullptr;

    // The name label's sheets, one copy of each text for all rows.
    static const QString &unnamedStyle();
    static const QString &onlineStyle();
    static const QString &offlineStyle();
    // The looks of the badge and the serial number.
    static const PaintedLabel::Look &badgeLook();
    static const PaintedLabel::Look &serialLook();
    // The colour of the bottom rule.
    static QColor ruleColor();

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace RowForms
