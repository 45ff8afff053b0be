/*
 * Adapts the shared MainWindow frame to LAN mode; MainWindow::create() builds this class for the
 * LAN type. State is kept in two places: the private object, which d_func() returns in its LAN
 * type, and the widgets and actions, which are gathered in Form and reached through ui. The slots
 * take in searches, network replies and button clicks, while the updateItem signals carry device
 * news outwards.
 */
#pragma once

#include "core/deviceinfo.h"
#include "mainwindow/mainwindow.h"

#include <QStringList>

class LANMainWindowPrivate;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class LineEdit;
class TreeWidget;

// The main window of LAN mode: the panels of "LocalNet.ini" as LAN device
// rows, a search field, an add dialog that writes the file and a reload.
class LANMainWindow : public MainWindow
{
    Q_OBJECT

public:
    explicit LANMainWindow(QWidget *parent = nullptr);
    ~LANMainWindow() override;

    // While the MainWindow constructor runs, the object is not yet a LANMainWindow, so a virtual
    // call made from there does not reach this override.
    Type type() const override { return LAN; }

    // A complete dotted IPv4 address (four numbers 0 to 255).
    static bool isIpv4Address(const QString &text);
    QStringList knownAddresses() const;

    // Each pointer starts as null, so a widget used before it is built reads as null and not as
    // garbage.
    struct Form
    {
        QAction *actionAddDevice = nullptr;
        QAction *actionShowCloudConfigurationChecked = nullptr;
        QAction *actionAbout = nullptr;
        QWidget *widgetFrame = nullptr;
        QPushButton *pushButtonHead = nullptr;
        QLineEdit *lineEditSignature = nullptr;
        LineEdit *lineEditSearch = nullptr;
        QWidget *widgetPageSwitch = nullptr;
        QToolButton *buttonHome = nullptr;
        QToolButton *buttonBatchOperator = nullptr;
        QToolButton *buttonView = nullptr;
        QToolButton *buttonSetting = nullptr;
        QStackedWidget *stackedWidget = nullptr;
        QWidget *widgetDeviceListTool = nullptr;
        QToolButton *buttonList = nullptr;
        QToolButton *buttonGroup = nullptr;
        QComboBox *comboBoxSortMode = nullptr;
        QPushButton *pushButtonAddDevice = nullptr;
        TreeWidget *treeWidgetDeviceList = nullptr;
        QWidget *widgetToolBar = nullptr;
        QToolButton *toolButtonMenu = nullptr;
        QToolButton *toolButtonMap = nullptr;
        QToolButton *toolButtonAddDevice = nullptr;
        QToolButton *toolButtonUpload = nullptr;
    };
    // The const applies to the pointers only: callers cannot replace a widget, but can still
    // change its state.
    const Form &form() const;

signals:
    // With two overloads, a pointer-to-member connect has to pick one, for example with qOverload.
    void updateItem(const DeviceInfo &info, bool redraw);
    void updateItem(const DeviceInfo &info);

public slots:
    void search(const QString &text);
    void updateDevice();
    void getNetInfo(const QString &ip, const QString &name);
    void receiveUdp();
    void on_buttonHome_toggled(bool checked);
    void on_buttonBatchOperator_toggled(bool checked);
    void on_buttonView_toggled(bool checked);
    void on_buttonSetting_toggled(bool checked);
    void on_actionAddDevice_triggered();
    void on_actionShowCloudConfigurationChecked_triggered();
    void on_actionAbout_triggered();
    void on_toolButtonAddDevice_clicked();
    void on_pushButtonAddDevice_clicked();

protected:
    LANMainWindow(LANMainWindowPrivate &d, QWidget *parent);

private:
    LANMainWindowPrivate *d_func() const;
    void buildForm();
    void setUp();
    void addLanDevice(QObject *dialog);

    // There is no default value here, so a constructor has to set it before it is dereferenced.
    Form *ui;
};
