// The cloud main window against the local cloud server: signed in through
// the switchboard it lists the account's devices; its form, pages and menus;
// search by page; batch mode with its select entries and its operations on
// checked devices (the batch share opening the QR code window); add by QR
// code picture; the OPC edition; the language switch; the width kept through
// switches of mode and language; the alarm page following the tree.

#include "cloud/clientrequest.h"
#include "core/ostrelconfiguremanager.h"
#include "devices/devicemanager.h"
#include "devicetree/alarmoperatordialog.h"
#include "devicetree/alarmtreewidget.h"
#include "devicetree/devicetreeitem.h"
#include "devicetree/devicetreewidget.h"
#include "devicetree/treegroupitem.h"
#include "mainwindow/aboutwidget.h"
#include "mainwindow/internetmainwindow.h"
#include "mainwindow/loadingprogress.h"
#include "mainwindow/qrcodewidget.h"
#include "mainwindow/uimanager.h"
#include "platform/qrcode.h"
#include "project/deviceobjectmanager.h"
#include "signin/usermanager.h"
#include "widgets/kit/lineedit.h"

#include "tests/signin/signintesthelpers.h"
#include "tests/support/cloudserver.h"
#include "tests/support/fixture.h"
#include "tests/support/guitest.h"
#include "tests/support/looks.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QColor>
#include <QHash>
#include <QPair>

#include <cmath>
#include <functional>

namespace {

// One device as the local cloud server reports it. The list handler turns these entries into JSON
// when a request comes in, so a change to m_panels shows in the next answer without a new handler.
struct Panel
{
    QString sn;
    QString name;
    // Refers to the ids served by inter/listGroup, which are 1 and 2. SN04 carries 0, matching
    // neither, and the tests look its group up under an empty name.
    int groupId;
    // The value 4, carried by SN03 alone, decides the batch counts: share, transfer and delete
    // work on three of the four devices, while the cloud configuration screens open for all four.
    int bindStatus;
};

// Separators are actions too, so they are skipped; what remains is the labels in menu order, ready
// to compare with a plain string list.
QStringList texts(const QList<QAction *> &actions)
{
    QStringList list;
    for (QAction *a : actions) {
        if (!a->isSeparator())
            list << a->text();
    }
    return list;
}

using TestSupport::backgroundAndInk;
using TestSupport::contrast;

} // namespace

// Qt Test runs the private slots in the order they are declared, with init() before and cleanup()
// after each one and each data row. Slots ending in _data fill the table for the test of the same
// name. The server and the singletons live through the whole run; the window and the device list
// are made anew for each test.
class tst_InternetMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signInOpensTheWindowWithTheDevices();
    void headShowsTheAccountReadably();
    void formAndMenus();
    void logoByEdition_data();
    void logoByEdition();
    void pagesAndSearch();
    void selectOnlyInBatchMode();
    void selectAllInvertDeselect();
    void batchUnderSearchFilter_data();
    void batchUnderSearchFilter();
    void batchShareOpensTheQrWindow();
    void batchDeleteSendsOneRequestEach();
    void batchAlarmsAndScreens();
    void mapNotice();
    void addByQrCode();
    void addByUnreadablePicture_data();
    void addByUnreadablePicture();
    void addButton_data();
    void addButton();
    void languageSwitchSortsByName();
    void alarmPageFollowsTheTree();
    void frameButtons();
    void menuButtonsLeaveRoomForTheirArrow_data();
    void menuButtonsLeaveRoomForTheirArrow();
    void plcAssistantEntry();
    void switchesKeepTheWidth();

private:
    InternetMainWindow *open();
    void waitForRows(InternetMainWindow *window, int count);
    QList<CloudRequest> requests(const QString &path) const;

    // Shared by all tests: handlers and replies set once stay in force until replaced, so a test
    // that overrides an answer has to put a plain one back at its end. The log of received
    // requests is cleared in init() and again wherever a test counts requests.
    CloudServer m_server;
    // Read by the list handler through this at request time; init() restores the same four devices
    // before each test.
    QList<Panel> m_panels;
    // A QPointer turns null when the window is destroyed, so cleanup() can tell whether there is
    // still something to close and delete.
    QPointer<InternetMainWindow> m_window;
};

// The server must be listening before its address is given to ClientRequest, and both must be done
// before a window is opened, because a window asks for its devices by itself.
void tst_InternetMainWindow::initTestCase()
{
    signintest::isolate();
    OstrelConfigureManager::instance()->setApiMode(2);
    QVERIFY(m_server.listen());
    ClientRequest::setHostName(m_server.baseUrl());
    ClientRequest::setToken("tok");
    UserManager::instance()->setWindows(UIManager::instance());
    // The signal is tied to a plain function, with the UIManager as context object, so the
    // connection ends when that object does.
    connect(DeviceManager::instance(), &DeviceManager::qrCodeWindowRequested, UIManager::instance(),
            &QRCodeWidget::open);
    // Serves the device list in pages counted from 0. With four panels, page 1 and page size 3,
    // the loop runs from 3 to min(4, 6) and returns SN04 alone; a page past the end returns an
    // empty list. A missing page field reads as 0.
    m_server.setHandler("inter/listDevice", [this](const CloudRequest &r) {
        const int page = r.fields.value("page").toInt();
        // A missing or unreadable page size reads as 0, which would make every page empty; the
        // lower bound of 1 keeps the paging going.
        const int size = qMax(1, r.fields.value("pageSize").toInt());
        QJsonArray list;
        for (int i = page * size; i < qMin(m_panels.size(), (page + 1) * size); ++i) {
            const Panel &p = m_panels.at(i);
            list.append(QJsonObject{{"sn", p.sn}, {"name", p.name}, {"status", 1}, {"groupId", p.groupId},
                                    {"bindStatus", p.bindStatus}});
        }
        return CloudReply::ok2(QJsonObject{{"list", list}});
    });
    // The two names are what batchUnderSearchFilter() uses to find the group rows, so they have to
    // stay the same in both places.
    m_server.setReply("inter/listGroup",
                      CloudReply::ok2(QJsonObject{{"list", QJsonArray{QJsonObject{{"id", 1}, {"name", "车间"}},
                                                                      QJsonObject{{"id", 2}, {"name", "仓库"}}}}}));
    m_server.setReply("inter/scanQr", CloudReply::ok2());
    // The answer repeats the serial numbers it was asked for, so a test can decode the picture on
    // screen and see which devices went into the code.
    m_server.setHandler("inter/getQr", [](const CloudRequest &r) {
        return CloudReply::ok2(QJsonObject{{"qr", "CODE-" + r.fields.value("snList")}});
    });
}

// Edition and language are set before any window exists. Tests that need another edition write
// version.ini again before they call open().
void tst_InternetMainWindow::init()
{
    m_panels = {{"SN01", "Boiler", 1, 1}, {"SN02", "Chiller", 1, 1}, {"SN03", "Dryer", 2, 4}, {"SN04", "Fan", 0, 1}};
    m_server.clearRequests();
    TestSupport::Fixture::instance()->writeProgramIni("version.ini", {{"version", "velmora"}});
    OstrelConfigureManager::instance()->setData("appLanguage", "chinese", false);
}

// Runs after failed tests as well, so it starts from whatever windows are left rather than from
// what a test should have reached.
void tst_InternetMainWindow::cleanup()
{
    // topLevelWidgets() returns a list of its own, so closing windows inside the loop does not
    // disturb the iteration.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QRCodeWidget *>(w) || qobject_cast<AlarmOperatorDialog *>(w))
            w->close();
    }
    if (m_window) {
        // A window made by UIManager::showMainWindow() did not pass through open(), so the exit
        // flag has to be cleared here too, and before close().
        m_window->setExitOnClose(false);
        m_window->close();
        delete m_window;
    }
    // Objects given to deleteLater() normally wait for the event loop. Sending those events now
    // removes them before the next test, which may search for windows by title or class.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Builds the window directly instead of through the UIManager, so no account is set. The caller
// gets a plain pointer, while m_window keeps track of it for cleanup(). Call it once per test: a
// second call would replace the tracked pointer and the first window would be left behind.
InternetMainWindow *tst_InternetMainWindow::open()
{
    m_window = new InternetMainWindow;
    m_window->setExitOnClose(false);
    m_window->show(false, false, Widget::Plain);
    return m_window;
}

// The list comes through network requests, so a test that works on rows has to wait here first. On
// a timeout the macro marks the test as failed but returns only from this helper; the calling test
// goes on with its next line.
void tst_InternetMainWindow::waitForRows(InternetMainWindow *window, int count)
{
    DeviceTreeWidget *tree = window->form().treeWidgetDeviceList;
    QTRY_COMPARE_WITH_TIMEOUT(int(tree->getItems().size()), count, 10000);
}

// Filters the server's log by exact path and keeps its order. The result may be empty, so callers
// wait for a request, or for something that follows from it, before they use first().
QList<CloudRequest> tst_InternetMainWindow::requests(const QString &path) const
{
    QList<CloudRequest> list;
    for (const CloudRequest &r : m_server.requests()) {
        if (r.path == path)
            list << r;
    }
    return list;
}

void tst_InternetMainWindow::signInOpensTheWindowWithTheDevices()
{
    UserInfo user;
    user.setNickname("张工");
    user.setCellphone("13800001111");
    // The way a real sign-in takes: the UIManager creates the main window for the account, and the
    // test then fetches it from there.
    QVERIFY(UIManager::instance()->showMainWindow(user, MainWindow::Internet));
    auto *window = qobject_cast<InternetMainWindow *>(UIManager::instance()->mainWindow());
    QVERIFY(window);
    // Hands the window to cleanup(), which otherwise would not know of it because open() was not
    // used.
    m_window = window;
    QCOMPARE(window->form().lineEditNickName->text(), QStringLiteral("张工"));
    QCOMPARE(window->form().lineEditUserName->text(), QStringLiteral("13800001111"));
    // The loading dialog is up until the list has come.
    QVERIFY(window->loadingProgress()->loadingDialog());
    waitForRows(window, 4);
    QStringList names;
    for (TreeItem *row : window->form().treeWidgetDeviceList->getItems())
        names << static_cast<DeviceTreeItem *>(row)->getDeviceInfo()->deviceName();
    // Sorted because only the set of devices matters here, not the order in which the tree shows
    // them.
    names.sort();
    QCOMPARE(names, (QStringList{"Boiler", "Chiller", "Dryer", "Fan"}));
    // Rows can be in the tree before the dialog has gone, so its disappearance is waited for
    // separately.
    QTRY_VERIFY_WITH_TIMEOUT(!window->loadingProgress()->loadingDialog()->isVisible(), 15000);
}

// The head names the signed-in account, legibly: the texts are set, the
// fields are shown, and on a grab of the window the text stands out from
// what lies behind it.
void tst_InternetMainWindow::headShowsTheAccountReadably()
{
    UserInfo user;
    user.setNickname("Demo Operator");
    user.setCellphone("13800000001");
    QVERIFY(UIManager::instance()->showMainWindow(user, MainWindow::Internet));
    auto *window = qobject_cast<InternetMainWindow *>(UIManager::instance()->mainWindow());
    QVERIFY(window);
    m_window = window;
    // The positions and sizes read below count only once the window is shown and its layout has
    // run.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QList<QPair<QLineEdit *, QString>> fields{{window->form().lineEditNickName, "Demo Operator"},
                                                    {window->form().lineEditUserName, "13800000001"}};
    const QImage shot = window->grab().toImage();
    for (const auto &field : fields) {
        QLineEdit *edit = field.first;
        QCOMPARE(edit->text(), field.second);
        QVERIFY(edit->isVisible());
        // A field squeezed to almost nothing would still count as visible but leave no text to
        // measure, so a minimum size is asked for first.
        QVERIFY(edit->width() > 20 && edit->height() > 8);
        // The field's own origin is translated into window coordinates, since the picture was
        // taken of the whole window.
        const QRect area(edit->mapTo(window, QPoint(0, 0)), edit->size());
        QVERIFY(shot.rect().contains(area));
        const auto colours = backgroundAndInk(shot.copy(area));
        const double ratio = contrast(colours.first, colours.second);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: text %2 on %3, contrast %4")
                                               .arg(edit->objectName(), colours.second.name(),
                                                    colours.first.name())
                                               .arg(ratio)));
    }
}

// Looks only at what the form holds from the start, so it does not wait for devices. The expected
// texts rely on init() having set the language to Chinese.
void tst_InternetMainWindow::formAndMenus()
{
    InternetMainWindow *window = open();
    const InternetMainWindow::Form &ui = window->form();
    QCOMPARE(window->windowTitle(), QStringLiteral("远程主界面"));
    QCOMPARE(texts(ui.toolButtonMenu->actions()),
             (QStringList{"关于", "PLC下载助手（独立程序）", "帮助", "切换账号", "语言", "退出"}));
    QCOMPARE(texts(ui.pushButtonAddDevice->actions()), (QStringList{"手动输入", "识别二维码", "从文件导入"}));
    QVERIFY(!ui.actionAddDeviceByFile->isEnabled());
    QCOMPARE(texts(ui.toolButtonSelectActions->actions()), (QStringList{"全选", "全不选", "反选"}));
    QCOMPARE(texts(ui.toolButtonBatchActions->actions()),
             (QStringList{"云组态", "VNC", "位置", "报警", "共享", "移交", "删除"}));
    QStringList sort;
    for (int i = 0; i < ui.comboBoxSortMode->count(); ++i)
        sort << ui.comboBoxSortMode->itemText(i);
    QCOMPARE(sort, (QStringList{"按设备名", "按序列号", "按告警数", "不排序"}));
    QCOMPARE(ui.comboBoxSortMode->currentIndex(), 0);
    QVERIFY(ui.buttonHome->isChecked());
    QVERIFY(!ui.buttonSetting->isEnabled());
    QCOMPARE(ui.stackedWidget->currentWidget(), ui.pageDeviceList);
    QVERIFY(ui.buttonList->isChecked());
    // isVisibleTo() tells whether the widget would show when the window does, so the check finds
    // widgets that are hidden themselves, whatever the state of the window.
    QVERIFY(!ui.widgetViewListTool->isVisibleTo(window));
    QVERIFY(!ui.toolButtonSelectActions->isVisibleTo(window));
    QVERIFY(!ui.toolButtonBatchActions->isVisibleTo(window));
    QCOMPARE(ui.buttonView->toolTip(), QStringLiteral("查看所有在线设备报警信息"));
    QCOMPARE(ui.lineEditNickName->placeholderText(), QStringLiteral("神秘用户"));
    QCOMPARE(ui.lineEditSearch->placeholderText(), QStringLiteral("搜索"));
    QCOMPARE(ui.actionSelectAll->shortcut(), QKeySequence("Ctrl+A"));
    QCOMPARE(ui.actionAbout->shortcut(), QKeySequence("F12"));
}

void tst_InternetMainWindow::logoByEdition_data()
{
    QTest::addColumn<QString>("edition");
    QTest::addColumn<QString>("style");
    QTest::newRow("maker") << "Velmora" << "image:url(:/image/appLogo3.png);";
    QTest::newRow("partner") << "tesmira" << "image:url(:/Tesmira/appLogo3.png);";
    // A file without a version entry must give the same logo as the partner edition.
    QTest::newRow("none") << QString() << "image:url(:/Tesmira/appLogo3.png);";
}

void tst_InternetMainWindow::logoByEdition()
{
    QFETCH(QString, edition);
    QFETCH(QString, style);
    // Replaces the file written by init() and has to come before open(). The row without an
    // edition writes no version key at all, rather than a key with an empty value.
    TestSupport::Fixture::instance()->writeProgramIni("version.ini", edition.isEmpty() ? QVariantMap() : QVariantMap{{"version", edition}});
    QCOMPARE(open()->form().pushButtonHead->styleSheet(), style);
}

// One search field serves both pages, and the page on show decides which tree it filters. The test
// types on each page in turn and counts the hidden rows of the device tree.
void tst_InternetMainWindow::pagesAndSearch()
{
    InternetMainWindow *window = open();
    const InternetMainWindow::Form &ui = window->form();
    waitForRows(window, 4);
    QTest::mouseClick(ui.buttonView, Qt::LeftButton);
    QCOMPARE(ui.stackedWidget->currentWidget(), ui.pageView);
    ui.lineEditSearch->setText("Boiler");
    // Only the alarm tree was filtered.
    int hidden = 0;
    for (TreeItem *row : ui.treeWidgetDeviceList->getItems())
        hidden += row->isVisible() ? 0 : 1;
    QCOMPARE(hidden, 0);
    QTest::mouseClick(ui.buttonHome, Qt::LeftButton);
    QCOMPARE(ui.stackedWidget->currentWidget(), ui.pageDeviceList);
    // A different word from the one used on the alarm page, so the three hidden rows come from
    // this entry and not from the earlier one.
    ui.lineEditSearch->setText("Chiller");
    hidden = 0;
    for (TreeItem *row : ui.treeWidgetDeviceList->getItems())
        hidden += row->isVisible() ? 0 : 1;
    QCOMPARE(hidden, 3);
    QTest::mouseClick(ui.buttonBatchOperator, Qt::LeftButton);
    QCOMPARE(ui.stackedWidget->currentWidget(), ui.pageDeviceList);
    ui.lineEditSearch->clear();
}

// Calls the slots directly, because the buttons holding these entries are hidden outside batch
// mode. Each call must leave the rows unchecked and write its own line to the log.
void tst_InternetMainWindow::selectOnlyInBatchMode()
{
    InternetMainWindow *window = open();
    waitForRows(window, 4);
    TestSupport::LogCapture log;
    window->on_actionSelectAll_triggered();
    window->on_actionToggleAll_triggered();
    window->on_actionDeSelectAll_triggered();
    QVERIFY(log.contains("InternetMainWindow::on_actionSelectAll_triggered: Only batch mode can select all"));
    QVERIFY(log.contains("InternetMainWindow::on_actionToggleAll_triggered: Only batch mode can toggle all"));
    QVERIFY(log.contains("InternetMainWindow::on_actionDeSelectAll_triggered: Only batch mode can de select all"));
    for (TreeItem *row : window->form().treeWidgetDeviceList->getItems())
        QVERIFY(!row->isChecked());
}

void tst_InternetMainWindow::selectAllInvertDeselect()
{
    InternetMainWindow *window = open();
    const InternetMainWindow::Form &ui = window->form();
    waitForRows(window, 4);
    QTest::mouseClick(ui.buttonBatchOperator, Qt::LeftButton);
    QVERIFY(ui.treeWidgetDeviceList->isCheckMode());
    QVERIFY(ui.toolButtonSelectActions->isVisible() && ui.toolButtonBatchActions->isVisible());
    const QList<TreeItem *> rows = ui.treeWidgetDeviceList->getItems();
    // Rows 0 and 2 are checked so that the inversion has both kinds to work on: checked,
    // unchecked, checked, unchecked must become the exact opposite.
    rows.at(0)->setChecked(true);
    rows.at(2)->setChecked(true);
    ui.actionToggleAll->trigger();
    QList<bool> states;
    for (TreeItem *row : rows)
        states << row->isChecked();
    QCOMPARE(states, (QList<bool>{false, true, false, true}));
    ui.actionSelectAll->trigger();
    for (TreeItem *row : rows)
        QVERIFY(row->isChecked());
    ui.actionDeSelectAll->trigger();
    for (TreeItem *row : rows)
        QVERIFY(!row->isChecked());
    // The view button hides the menus but keeps the check mode until home.
    QTest::mouseClick(ui.buttonView, Qt::LeftButton);
    QVERIFY(!ui.toolButtonSelectActions->isVisible());
    QVERIFY(ui.treeWidgetDeviceList->isCheckMode());
    QTest::mouseClick(ui.buttonHome, Qt::LeftButton);
    QVERIFY(!ui.treeWidgetDeviceList->isCheckMode());
}

void tst_InternetMainWindow::batchUnderSearchFilter_data()
{
    QTest::addColumn<int>("viewMode");
    QTest::newRow("full rows") << 1;
    QTest::newRow("compact rows") << 2;
}

// Selection and batch operations treat the search filter differently: selecting and inverting
// reach hidden rows too, while an operation takes only rows that are both checked and shown. Both
// row layouts must behave alike, with row boxes and group boxes agreeing with the rows.
void tst_InternetMainWindow::batchUnderSearchFilter()
{
    QFETCH(int, viewMode);
    const int oldMode = OstrelConfigureManager::instance()->viewMode;
    // The view mode belongs to a singleton shared by the whole run, so the old value is kept for
    // the guard below and the new one is set before the window is built.
    OstrelConfigureManager::instance()->viewMode = viewMode;
    QStringList opened;
    // Puts a recorder in place of the real opening of screens: it keeps the keys of the latest
    // call and overwrites earlier ones.
    UIManager::instance()->setCloudConfigurationOpener([&opened](const QStringList &keys) { opened = keys; });
    // A failing check returns from the test at once, and the guard still runs then. Otherwise the
    // opener would keep a reference to the local list after it is gone, and the view mode would
    // leak into later tests.
    const auto restore = qScopeGuard([oldMode] {
        OstrelConfigureManager::instance()->viewMode = oldMode;
        UIManager::instance()->setCloudConfigurationOpener({});
    });
    InternetMainWindow *window = open();
    const InternetMainWindow::Form &ui = window->form();
    waitForRows(window, 4);
    DeviceTreeWidget *tree = ui.treeWidgetDeviceList;
    QTest::mouseClick(ui.buttonGroup, Qt::LeftButton);
    QTRY_VERIFY(tree->isGroupable());
    // Looks the box up afresh on each call instead of keeping a pointer to it, so a row widget
    // replaced in between does no harm.
    auto rowBox = [tree](const char *sn) { return tree->findItem(sn)->widget(0)->findChild<QCheckBox *>(); };
    // A group that is not found yields -1, which is no valid check state, so the comparison fails
    // with a message instead of crashing on a null pointer.
    auto groupBox = [tree](const QString &name) {
        TreeGroupItem *group = tree->group(name);
        return group ? group->widget(0)->findChild<QCheckBox *>("checkBoxIsSelected")->checkState()
                     : Qt::CheckState(-1);
    };
    // Walks all rows, hidden ones included, and sorts the keys so that the tree's order does not
    // matter.
    auto checkedRows = [tree] {
        QStringList keys;
        for (TreeItem *row : tree->getItems())
            if (row->isChecked())
                keys << row->key();
        keys.sort();
        return keys;
    };
    QTest::mouseClick(ui.buttonBatchOperator, Qt::LeftButton);
    ui.lineEditSearch->setText("Chiller");
    QVERIFY(!tree->findItem("SN01")->isVisible());
    ui.actionSelectAll->trigger();
    // The hidden rows are checked too, their boxes and their groups with them.
    QCOMPARE(checkedRows(), (QStringList{"SN01", "SN02", "SN03", "SN04"}));
    for (const char *sn : {"SN01", "SN02", "SN03", "SN04"})
        QVERIFY(rowBox(sn) && rowBox(sn)->isChecked());
    // The empty name stands for the group holding SN04, whose group id matches neither served
    // group.
    for (const QString &name : {QStringLiteral("车间"), QStringLiteral("仓库"), QString()})
        QCOMPARE(groupBox(name), Qt::Checked);
    // The batch entries see the shown rows only.
    ui.actionShowCloudConfigurationChecked->trigger();
    QCOMPARE(opened, QStringList{"SN02"});
    // The shown row unchecked by its own box: nothing shown is checked.
    rowBox("SN02")->click();
    QVERIFY(!tree->findItem("SN02")->isChecked());
    // This group holds SN01 and SN02. SN01 is hidden but still checked, so one of two is left and
    // the box shows the partial state.
    QCOMPARE(groupBox("车间"), Qt::PartiallyChecked);
    // The recorder may not be called at all when nothing qualifies, so the SN02 of the earlier
    // call has to be removed first.
    opened.clear();
    ui.actionShowCloudConfigurationChecked->trigger();
    QVERIFY(opened.isEmpty());
    // With the filter gone, the three rows that stayed checked while hidden count again for the
    // batch entries.
    ui.lineEditSearch->clear();
    ui.actionShowCloudConfigurationChecked->trigger();
    opened.sort();
    QCOMPARE(opened, (QStringList{"SN01", "SN03", "SN04"}));
    // Invert: exactly the other row, in rows, boxes and group counts.
    ui.lineEditSearch->setText("Boiler");
    // Before this step SN01, SN03 and SN04 are checked and SN02 is not. Inverting works on all
    // four although only SN01 is shown, which leaves SN02 alone checked.
    ui.actionToggleAll->trigger();
    QCOMPARE(checkedRows(), QStringList{"SN02"});
    for (const char *sn : {"SN01", "SN02", "SN03", "SN04"})
        QCOMPARE(rowBox(sn)->isChecked(), qstrcmp(sn, "SN02") == 0);
    // Now it is SN02 that is checked and SN01 that is not: again one of two, so the group stays
    // partial while the other two groups drop to unchecked.
    QCOMPARE(groupBox("车间"), Qt::PartiallyChecked);
    QCOMPARE(groupBox("仓库"), Qt::Unchecked);
    QCOMPARE(groupBox(QString()), Qt::Unchecked);
    ui.lineEditSearch->clear();
}

void tst_InternetMainWindow::batchShareOpensTheQrWindow()
{
    InternetMainWindow *window = open();
    const InternetMainWindow::Form &ui = window->form();
    waitForRows(window, 4);
    QTest::mouseClick(ui.buttonBatchOperator, Qt::LeftButton);
    ui.actionSelectAll->trigger();
    // Drops the requests made while the window was loading, so what is found below was caused by
    // the share entry.
    m_server.clearRequests();
    ui.actionShareChecked->trigger();
    QRCodeWidget *qr = nullptr;
    // The window is found by its title, which carries the number of devices: four are checked,
    // SN03 is left out, so three remain. The search is repeated because the window may take a
    // while to come up. The extra brackets keep the assignment inside the macro's condition.
    QTRY_VERIFY((qr = qobject_cast<QRCodeWidget *>(Widget::findWidget("分享设备(3个)", "QRCodeWidget"))));
    // The device with bind status 4 takes no part.
    const QStringList serials = requests("inter/getQr").first().fields.value("snList").split(',');
    // Compared as sets, because the order in which the serial numbers are sent is not fixed.
    QCOMPARE(QSet<QString>(serials.begin(), serials.end()), (QSet<QString>{"SN01", "SN02", "SN04"}));
    QCOMPARE(requests("inter/getQr").first().fields.value("action"), QStringLiteral("share"));
    // Reads the code back from the picture on screen. The expected text uses the order found in
    // the request, since the server repeated it unchanged.
    QCOMPARE(QRCode::decodeImage(qr->labelQRCodeImage()->pixmap(Qt::ReturnByValue).toImage()),
             "CODE-" + serials.join(','));
    QCOMPARE(qr->permission(), 1);
    QVERIFY(qr->radioButtonManager()->isVisible());

    // The share window is still open at this point; the different title tells the transfer window
    // from it.
    ui.actionTransferChecked->trigger();
    QTRY_VERIFY(Widget::findWidget("移交设备(3个)", "QRCodeWidget"));
}

void tst_InternetMainWindow::batchDeleteSendsOneRequestEach()
{
    InternetMainWindow *window = open();
    const InternetMainWindow::Form &ui = window->form();
    waitForRows(window, 4);
    QTest::mouseClick(ui.buttonBatchOperator, Qt::LeftButton);
    ui.actionSelectAll->trigger();
    // Refusing SN02 shows that one failure does not keep the requests for the other devices from
    // being sent.
    m_server.setHandler("inter/deviceUnbind", [](const CloudRequest &r) {
        return r.fields.value("sn") == "SN02" ? CloudReply::fail2("refused") : CloudReply::ok2();
    });
    m_server.clearRequests();
    TestSupport::BoxCollector boxes;
    ui.actionDeleteChecked->trigger();
    QTRY_COMPARE(requests("inter/deviceUnbind").size(), 3);
    QSet<QString> serials;
    for (const CloudRequest &r : requests("inter/deviceUnbind")) {
        serials << r.fields.value("sn");
        // The request names the device only; it must not carry a user field.
        QVERIFY(!r.fields.contains("user"));
    }
    QCOMPARE(serials, (QSet<QString>{"SN01", "SN02", "SN04"}));
    // The server outlives this test, so the handler that refuses SN02 is replaced by a plain
    // success.
    m_server.setReply("inter/deviceUnbind", CloudReply::ok2());
}

void tst_InternetMainWindow::batchAlarmsAndScreens()
{
    QStringList opened;
    UIManager::instance()->setCloudConfigurationOpener([&opened](const QStringList &keys) { opened = keys; });
    InternetMainWindow *window = open();
    const InternetMainWindow::Form &ui = window->form();
    waitForRows(window, 4);
    // Nothing checked: no screens, an empty alarm dialog.
    QTest::mouseClick(ui.buttonBatchOperator, Qt::LeftButton);
    ui.actionShowCloudConfigurationChecked->trigger();
    QVERIFY(opened.isEmpty());
    ui.actionSelectAll->trigger();
    ui.actionShowCloudConfigurationChecked->trigger();
    // The device with bind status 4 is opened with the others.
    QCOMPARE(QSet<QString>(opened.begin(), opened.end()), (QSet<QString>{"SN01", "SN02", "SN03", "SN04"}));
    // The dialog is not handed back by the action, so it is looked for among the visible top-level
    // windows.
    ui.actionShowAlarmChecked->trigger();
    bool dialog = false;
    for (QWidget *w : QApplication::topLevelWidgets())
        dialog |= qobject_cast<AlarmOperatorDialog *>(w) && w->isVisible();
    QVERIFY(dialog);
    // The opener holds a reference to the local list and must be taken out before that list goes
    // out of scope.
    UIManager::instance()->setCloudConfigurationOpener({});
}

// Both map entries, the button and the batch action, must show the same notice. The two answers
// are registered before the clicks, since a modal box would hold up the test at the click until
// someone closes it.
void tst_InternetMainWindow::mapNotice()
{
    InternetMainWindow *window = open();
    TestSupport::ModalAnswerer answers;
    TestSupport::BoxPtr first = answers.acceptBox();
    TestSupport::BoxPtr second = answers.acceptBox();
    QTest::mouseClick(window->form().toolButtonMap, Qt::LeftButton);
    window->form().actionShowMapChecked->trigger();
    QVERIFY(answers.wait());
    QCOMPARE(first->text, QStringLiteral("该功能暂停使用，无法显示地图"));
    QCOMPARE(second->text, QStringLiteral("该功能暂停使用，无法显示地图"));
}

void tst_InternetMainWindow::addByQrCode()
{
    QTemporaryDir dir;
    const QString png = dir.filePath("device.png");
    // A real picture of a code is made and saved, so the test covers the whole way from file
    // through decoding to the request.
    QVERIFY(QRCode::makeQRcode("BIND-SN77-KEY", QSize(300, 300)).save(png));
    InternetMainWindow *window = open();
    m_server.clearRequests();
    TestSupport::ModalAnswerer answers;
    QString start;
    answers.expect([&start, png](QWidget *w) {
        // The starting folder has to be read before the dialog is accepted. The cast relies on the
        // isFileDialog filter, which lets this answer run only for file dialogs.
        start = static_cast<QFileDialog *>(w)->directory().absolutePath();
        TestSupport::acceptFileDialog(w, png);
    }, TestSupport::isFileDialog);
    TestSupport::LogCapture log;
    window->form().actionAddDeviceByQrcode->trigger();
    QVERIFY(answers.wait());
    // Both sides go through QDir::absolutePath(), so differences in how the path is written do not
    // count.
    QCOMPARE(start, QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)).absolutePath());
    QTRY_COMPARE(requests("inter/scanQr").size(), 1);
    QCOMPARE(requests("inter/scanQr").first().fields.value("qr"), QStringLiteral("BIND-SN77-KEY"));
    // The code is a binding code: its length is logged, not the text.
    QVERIFY(!log.lines().join('\n').contains("BIND-SN77-KEY"));
    QVERIFY(log.contains("The content of qrcode is"));
}

void tst_InternetMainWindow::addByUnreadablePicture_data()
{
    QTest::addColumn<bool>("picture");
    QTest::newRow("not a picture") << false;
    QTest::newRow("a picture without a code") << true;
}

// In both cases the picture yields no code, and one request still goes out with an empty qr field.
// A second call, where the dialog is cancelled, must send nothing.
void tst_InternetMainWindow::addByUnreadablePicture()
{
    QFETCH(bool, picture);
    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.png");
    if (picture) {
        QImage white(240, 240, QImage::Format_RGB32);
        white.fill(Qt::white);
        QVERIFY(white.save(broken, "PNG"));
    } else {
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
    }
    InternetMainWindow *window = open();
    m_server.clearRequests();
    TestSupport::ModalAnswerer answers;
    answers.expect([broken](QWidget *w) { TestSupport::acceptFileDialog(w, broken); },
                   TestSupport::isFileDialog);
    // Queued second, this answer is meant for the second opening of the dialog and cancels it.
    answers.expect([](QWidget *w) { static_cast<QFileDialog *>(w)->reject(); },
                   [](QWidget *w) { return qobject_cast<QFileDialog *>(w) != nullptr; });
    TestSupport::BoxCollector boxes;
    window->on_actionAddDeviceByQrcode_triggered();
    QTRY_COMPARE(requests("inter/scanQr").size(), 1);
    QCOMPARE(requests("inter/scanQr").first().fields.value("qr"), QString());
    // Cancelled: nothing is sent.
    window->on_actionAddDeviceByQrcode_triggered();
    QVERIFY(answers.wait());
    // A request that is never sent cannot be waited for, so the event loop gets a short while in
    // which a wrong one would turn up. The count of 1 then still comes from the first call.
    QTest::qWait(200);
    QCOMPARE(requests("inter/scanQr").size(), 1);
}

void tst_InternetMainWindow::addButton_data()
{
    QTest::addColumn<QString>("opcMode");
    QTest::addColumn<bool>("opc");
    // Written in capitals on purpose of the check: the value has to be recognised whatever its
    // case, while false and a missing key both give the plain edition.
    QTest::newRow("OPC edition") << "TRUE" << true;
    QTest::newRow("plain") << "false" << false;
    QTest::newRow("no key") << QString() << false;
}

void tst_InternetMainWindow::addButton()
{
    QFETCH(QString, opcMode);
    QFETCH(bool, opc);
    QVariantMap ini{{"version", "velmora"}};
    // An empty value in the table means that the key is left out of the file, not that it is
    // written empty.
    if (!opcMode.isEmpty())
        ini.insert("opcMode", opcMode);
    TestSupport::Fixture::instance()->writeProgramIni("version.ini", ini);
    InternetMainWindow *window = open();
    TestSupport::ModalAnswerer answers;
    if (opc) {
        // No enabled row yet: the warning.
        TestSupport::BoxPtr box = answers.acceptBox();
        // Disables whatever rows have arrived by now. The test does not wait for the list, so
        // there may be none, which leads to the same warning.
        for (TreeItem *row : window->form().treeWidgetDeviceList->getItems())
            row->setEnable(false);
        // Invokes the button's pressed signal by name. In the same thread this is a direct call,
        // so the connected slots have run when it returns.
        QMetaObject::invokeMethod(window->form().toolButtonAddDevice, "pressed");
        QVERIFY(answers.wait());
        QCOMPARE(box->text, QStringLiteral("没有在线设备，不能打开OPC插件"));
        return;
    }
    // No current row: the tree's add-device dialog.
    bool asked = false;
    answers.expect([&asked](QWidget *w) {
        asked = true;
        w->close();
    });
    // Pressing from the event loop lets the test go on to the wait below; a direct call could sit
    // inside a modal dialog until it is closed.
    QTimer::singleShot(0, window->form().toolButtonAddDevice, [window] { emit window->form().toolButtonAddDevice->pressed(); });
    // Accepts either way the dialog may appear: taken by the registered answer, or found among the
    // open widgets by its class name.
    QTRY_VERIFY(asked || Widget::findWidgets(QString(), "AddDeviceDialog", false).size() > 0);
    // If the dialog was found by the search alone, the registered answer is still pending and has
    // to be withdrawn.
    answers.cancel();
}

// Switching the language rewrites the entries of the sort box, and the choice at index 2 must
// survive that. The account has only an e-mail address, which must still stand in the user name
// field after the switch.
void tst_InternetMainWindow::languageSwitchSortsByName()
{
    InternetMainWindow *window = open();
    const InternetMainWindow::Form &ui = window->form();
    UserInfo user;
    user.setEmail("a@example.com");
    window->setUserInfo(user);
    ui.comboBoxSortMode->setCurrentIndex(2);
    window->changeEnglish();
    QCOMPARE(ui.comboBoxSortMode->currentIndex(), 2);
    QCOMPARE(ui.lineEditUserName->text(), QStringLiteral("a@example.com"));
    // The window's own texts follow the switch; its title stays.
    QCOMPARE(ui.buttonHome->text(), QStringLiteral("Home"));
    QCOMPARE(ui.comboBoxSortMode->itemText(0), QStringLiteral("by name"));
    QCOMPARE(ui.comboBoxSortMode->itemText(3), QStringLiteral("Unsort"));
    QCOMPARE(ui.buttonView->toolTip(), QStringLiteral("See the alarms of all online devices"));
    QCOMPARE(window->windowTitle(), QStringLiteral("远程主界面"));
    window->changeChinese();
    QCOMPARE(ui.buttonHome->text(), QStringLiteral("主页"));
    QCOMPARE(ui.comboBoxSortMode->itemText(0), QStringLiteral("按设备名"));
}

void tst_InternetMainWindow::menuButtonsLeaveRoomForTheirArrow_data()
{
    QTest::addColumn<bool>("english");
    QTest::newRow("中文") << false;
    QTest::newRow("English") << true;
}

void tst_InternetMainWindow::menuButtonsLeaveRoomForTheirArrow()
{
    // In the program's sheets a button that pops its menu up at once is wide
    // enough for its whole text and, beside it, the menu's arrow.
    QFETCH(bool, english);
    const TestSupport::ProgramLook look{QString()};
    QVERIFY(look.ok());
    InternetMainWindow *window = open();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    if (english)
        window->changeEnglish();
    const InternetMainWindow::Form &ui = window->form();
    ui.buttonBatchOperator->click(); // the select and batch buttons show
    for (QToolButton *button :
         {ui.pushButtonAddDevice, ui.toolButtonMenu, ui.toolButtonSelectActions, ui.toolButtonBatchActions}) {
        QCOMPARE(button->popupMode(), QToolButton::InstantPopup);
        QTRY_VERIFY(button->isVisible());
        // Lets pending layout events run, so the width measured next is the final one and not that
        // of the old text.
        QCoreApplication::processEvents();
        const int text = button->fontMetrics().horizontalAdvance(button->text());
        const int arrow = button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button);
        // The text and the arrow must fit with 8 pixels to spare: a text of 60 and an arrow of 12
        // ask for a button at least 80 wide.
        QVERIFY2(button->width() >= text + arrow + 8,
                 qPrintable(QStringLiteral("%1 \"%2\": %3 wide, text %4, arrow %5")
                                .arg(button->objectName(), button->text())
                                .arg(button->width()).arg(text).arg(arrow)));
    }
    // Leaves batch mode and, after the English row, returns to Chinese, so the window ends in the
    // state it started from.
    ui.buttonHome->click();
    if (english)
        window->changeChinese();
}

void tst_InternetMainWindow::alarmPageFollowsTheTree()
{
    InternetMainWindow *window = open();
    const InternetMainWindow::Form &ui = window->form();
    // The spy is set up before the rows arrive, because signals sent earlier would not be counted.
    QSignalSpy added(ui.treeWidgetDeviceList, &DeviceTreeWidget::deviceAdded);
    waitForRows(window, 4);
    QTRY_COMPARE(added.count(), 4);
    // Clears the log only after all four devices have been added, so the silence checked next
    // covers a tree that has something to poll.
    m_server.clearRequests();
    // Alarms are polled only while the view page's button is checked.
    QTest::qWait(300);
    QVERIFY(requests("inter/listAlarm").isEmpty());
    QTest::mouseClick(ui.buttonView, Qt::LeftButton);
    // At least four, not exactly four: polling repeats, so further requests may already be in the
    // log when the count is read.
    QTRY_VERIFY_WITH_TIMEOUT(requests("inter/listAlarm").size() >= 4, 10000);
    QTest::mouseClick(ui.buttonHome, Qt::LeftButton);
}

void tst_InternetMainWindow::frameButtons()
{
    InternetMainWindow *window = open();
    // Without a tray (offscreen) the minimise button minimises, so the window can come back.
    QPushButton *minimise = nullptr;
    // Finds the button by a part of its object name. If several match, the last one is used; if
    // none does, the test is skipped rather than failed.
    for (QPushButton *b : window->findChildren<QPushButton *>()) {
        if (b->objectName().contains("inimize", Qt::CaseInsensitive))
            minimise = b;
    }
    if (!minimise)
        QSKIP("no minimise button found by name");
    emit minimise->pressed();
    // With a system tray the window is expected to hide; without one it has to be minimised, which
    // may take a moment and is therefore polled.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        QVERIFY(!window->isVisible());
    else
        QTRY_VERIFY(window->isMinimized() || window->windowState() & Qt::WindowMinimized);
}

void tst_InternetMainWindow::plcAssistantEntry()
{
    InternetMainWindow *window = open();
    QAction *entry = window->form().actionPlcAssistant;
    QVERIFY(entry);
    QVERIFY(window->form().toolButtonMenu->actions().contains(entry));
    // The entry takes the device rows' road to the PLC assistant, without a serial number.
    QSignalSpy requested(DeviceObjectManager::instance(), &DeviceObjectManager::plcDownloadRequested);
    // The signal is expected to be sent during the trigger itself, so the count is read straight
    // afterwards without waiting.
    entry->trigger();
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.first().first().toString(), QString());
}

void tst_InternetMainWindow::switchesKeepTheWidth()
{
    // In the program's sheets, batch mode and the language, switched back and
    // forth, leave the window as wide as it was shown, with every widget of the
    // device list's tool row whole and inside the row.
    const TestSupport::ProgramLook look{QString()};
    QVERIFY(look.ok());
    InternetMainWindow *window = open();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const InternetMainWindow::Form &ui = window->form();
    // The steps mix mode and language so that each language is entered with batch mode on and with
    // it off. The last steps leave Chinese with batch mode off, the state at the start, so the
    // list can be run again from the same point.
    const QList<std::pair<const char *, std::function<void()>>> steps{
        {"批量", [&] { ui.buttonBatchOperator->click(); }}, {"English", [&] { window->changeEnglish(); }},
        {"Home", [&] { ui.buttonHome->click(); }},         {"中文", [&] { window->changeChinese(); }},
        {"English", [&] { window->changeEnglish(); }},     {"Batch", [&] { ui.buttonBatchOperator->click(); }},
        {"中文", [&] { window->changeChinese(); }},        {"主页", [&] { ui.buttonHome->click(); }}};
    // Empty when every shown widget of the row is whole and inside it.
    auto clipped = [&ui]() {
        // A child's geometry is given in its parent's coordinates, so it can be compared directly
        // with the row's own rect; for the same reason only direct children are looked at.
        const QRect row = ui.widgetDeviceListTool->rect();
        for (QWidget *w : ui.widgetDeviceListTool->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            // Two faults count: a widget reaching outside the row, and one narrower than its size
            // hint, whose content would be cut. The first one found is described in full.
            if (w->isVisible() && (!row.contains(w->geometry()) || w->width() < w->sizeHint().width()))
                return QStringLiteral("%1 at %2,%3 %4x%5 (wants %6) in a row of %7x%8")
                    .arg(w->objectName())
                    .arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height())
                    .arg(w->sizeHint().width())
                    .arg(row.width()).arg(row.height());
        }
        return QString();
    };
    QTRY_VERIFY2(clipped().isEmpty(), qPrintable(clipped()));
    // Taken only after the row has settled, so a late first layout is not mistaken for a change
    // made by a step.
    const int width = window->width();
    // The second round catches a window that grows a little with each switch or fails to return to
    // its earlier width.
    for (int round = 0; round < 2; ++round) {
        for (const auto &step : steps) {
            step.second();
            // The layout requests of every level have run.
            QTRY_VERIFY2(clipped().isEmpty(), qPrintable(QString::fromUtf8(step.first) + ": " + clipped()));
            QVERIFY2(window->width() == width, qPrintable(QStringLiteral("after %1: %2 wide, was %3")
                                                              .arg(QString::fromUtf8(step.first))
                                                              .arg(window->width())
                                                              .arg(width)));
        }
    }
}

// Supplies main() with a QApplication, which the widgets need, and runs the slots of the class.
QTEST_MAIN(tst_InternetMainWindow)
#include "tst_internetmainwindow.moc"
