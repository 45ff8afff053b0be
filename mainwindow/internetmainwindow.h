#pragma once

#include "mainwindow/mainwindow.h"

class AlarmTreeWidget;
class DeviceTreeWidget;
class InternetMainWindowPrivate;
class LoadingProgress;
class QAction;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QWidget;
class LineEdit;

// The main window of a user signed in to the cloud: the account at the top,
// the search field, four page buttons, the device list with its display,
// select, batch, sort and add menus, the alarm overview that follows the
// device list, and the tool bar with the settings menu.
class InternetMainWindow : public MainWindow
{
    Q_OBJECT

public:
    explicit InternetMainWindow(QWidget *parent = nullptr);
    ~InternetMainWindow() override;

    Type type() const override { return Internet; }

    // The start folder of the QR code picture dialog (the desktop, fixed per run).
    static QString qrCodeFolder();

    // The form's widgets and actions.
    struct Form
    {
        QPushButton *pushButtonHead = nullptr;
        QLineEdit *lineEditNickName = nullptr;
        QLineEdit *lineEditUserName = nullptr;
        LineEdit *lineEditSearch = nullptr;
        QToolButton *buttonHome = nullptr;
        QToolButton *buttonBatchOperator = nullptr;
        QToolButton *buttonView = nullptr;
        QToolButton *buttonSetting = nullptr;
        QStackedWidget *stackedWidget = nullptr;
        QWidget *pageDeviceList = nullptr;
        QWidget *pageView = nullptr;
        QWidget *pageView2 = nullptr;
        QWidget *pageSetting = nullptr;
        QWidget *widgetDeviceListTool = nullptr;
        QToolButton *buttonList = nullptr;
        QToolButton *buttonGroup = nullptr;
        QToolButton *toolButtonSelectActions = nullptr;
        QToolButton *toolButtonBatchActions = nullptr;
        QComboBox *comboBoxSortMode = nullptr;
        QToolButton *pushButtonAddDevice = nullptr;
        DeviceTreeWidget *treeWidgetDeviceList = nullptr;
        QWidget *widgetViewListTool = nullptr;
        QToolButton *buttonListView = nullptr;
        QToolButton *buttonGroupView = nullptr;
        AlarmTreeWidget *treeWidgetViewList = nullptr;
        QWidget *widgetToolBar = nullptr;
        QToolButton *toolButtonMenu = nullptr;
        QToolButton *toolButtonMap = nullptr;
        QToolButton *toolButtonAddDevice = nullptr;
        QToolButton *toolButtonUpload = nullptr;
        QAction *actionAddDevice = nullptr;
        QAction *actionAddDeviceByQrcode = nullptr;
        QAction *actionAddDeviceByFile = nullptr;
        QAction *actionSelectAll = nullptr;
        QAction *actionDeSelectAll = nullptr;
        QAction *actionToggleAll = nullptr;
        QAction *actionShowCloudConfigurationChecked = nullptr;
        QAction *actionShowVNCChecked = nullptr;
        QAction *actionShowMapChecked = nullptr;
        QAction *actionShowAlarmChecked = nullptr;
        QAction *actionShareChecked = nullptr;
        QAction *actionTransferChecked = nullptr;
        QAction *actionDeleteChecked = nullptr;
        QAction *actionAbout = nullptr;
        QAction *actionUploadToClound = nullptr;
        QAction *actionUploadConfiguration = nullptr;
        QAction *actiontest = nullptr;
        QAction *actionPlcAssistant = nullptr;
    };
    const Form &form() const;
    LoadingProgress *loadingProgress() const;

public slots:
    void updateCurrentStackWidgetPage(int id);
    void test(int value);
    void showCloudConfigurationChecked();
    void launchOrbelnetPLCTool();
    void on_actionSelectAll_triggered();
    void on_actionToggleAll_triggered();
    void on_actionDeSelectAll_triggered();
    void showMapChecked();
    void on_toolButtonMap_clicked();
    void showAlarmChecked();
    void on_actionAddDeviceByQrcode_triggered();
    void on_actionUploadToClound_triggered();
    void on_actionAbout_triggered();
    void on_actionUploadConfiguration_triggered();
    void on_actiontest_triggered();
    void on_toolButtonAddDevice_pressed();
    void shareChecked();
    void transferChecked();
    void deleteChecked();
    void showVNCChecked();
    void changeHeadPic();
    void search(const QString &text);

protected:
    InternetMainWindow(InternetMainWindowPrivate &d, QWidget *parent);

private:
    InternetMainWindowPrivate *d_func() const;
    void buildForm();
    void retranslate();
    // The texts set-up gives: the placeholders, the PLC assistant entry and the tree's sub-menus.
    void retranslateSetUp();
    void setUp();
    void showUser(const UserInfo &info);
    void changeLanguage();
    // Keys of the checked device rows (bind status 1 only with boundOnly).
    QStringList checkedKeys(bool boundOnly) const;

    Form *ui;
};
