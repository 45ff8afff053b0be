// The LAN main window over a GB2312 "LocalNet.ini" with Chinese names: rows in
// key order, reloads, the add dialog (names upper-cased, incomplete addresses
// refused, an address deleted from the tree listed again), the menu, the
// edition logo and the start address.

#include "core/ostrelconfiguremanager.h"
#include "devicetree/adddevicedialog.h"
#include "devicetree/devicetreeitem.h"
#include "devicetree/treewidget.h"
#include "mainwindow/aboutwidget.h"
#include "mainwindow/lanmainwindow.h"
#include "mainwindow/uimanager.h"

#include "tests/support/fixture.h"
#include "tests/support/guitest.h"
#include "tests/support/looks.h"
#include "tests/support/waits.h"

#include <QAction>

#include <algorithm>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextCodec>
#include <QTimer>
#include <QToolButton>
#include <QComboBox>
#include <QStackedWidget>

// Drives LANMainWindow through its form: a test prepares the ini files, constructs the window,
// acts on it, then compares the tree with the stored file. rows() reads what the window shows and
// fileEntries() what was saved, while add() fills in and confirms the add dialog. init() writes
// the same three devices again before each test, so a test may freely change or delete the file.
// Keys handed to the cloud configuration opener collect in m_opened through the callback set in
// initTestCase().
static const TestSupport::Fixture fixture("tst_lanmainwindow");

namespace {

QString iniPath()
{
    return fixture.programFolder() + "/LocalNet.ini";
}

// Replaces the whole file. QVERIFY returns from this helper only, so after a failed open the
// calling test still runs on, though it is already marked as failed.
void writeGb2312(const QString &text)
{
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The QFile goes out of scope right after this, which flushes and closes it before a window
    // reads the file.
    file.write(QTextCodec::codecForName("GB2312")->fromUnicode(text));
}

QMap<QString, QString> fileEntries()
{
    QSettings ini(iniPath(), QSettings::IniFormat);
    // The codec has to be set before the first key is read, or the Chinese names would be decoded
    // wrongly.
    ini.setIniCodec("GB2312");
    QMap<QString, QString> map;
    // childKeys() gives the top-level keys, which in an ini file are those under [General]. The
    // map sorts them, so comparing two snapshots ignores the order in the file.
    for (const QString &key : ini.childKeys())
        map.insert(key, ini.value(key).toString());
    return map;
}

QList<QPair<QString, QString>> rows(const LANMainWindow &window)
{
    // In display order.
    TreeWidget *tree = window.form().treeWidgetDeviceList;
    QList<TreeItem *> items = tree->getItems();
    // Sorted by position in the tree, so the result does not depend on the order in which
    // getItems() returns the items.
    std::sort(items.begin(), items.end(),
              [tree](TreeItem *a, TreeItem *b) { return tree->indexOfItem(a) < tree->indexOfItem(b); });
    QList<QPair<QString, QString>> list;
    for (TreeItem *row : items) {
        // Items of another type are skipped, so the sizes tested below count device rows only.
        auto *device = qobject_cast<DeviceTreeItem *>(row);
        if (device)
            list << qMakePair(device->key(), device->getDeviceInfo()->deviceName());
    }
    return list;
}

using Rows = QList<QPair<QString, QString>>;

} // namespace

class tst_LANMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listsTheFileInKeyOrder();
    void missingFileListsNothing();
    void reloadAddsAndRenames();
    void addWritesTheFile();
    void addRefuses_data();
    void addRefuses();
    void deletedAddressComesBack();
    void menuAndPages();
    void menuHighlightIsReadable();
    void logoByEdition_data();
    void logoByEdition();
    void startAddress_data();
    void startAddress();

private:
    // Runs the add dialog with these texts and confirms it.
    void add(LANMainWindow &window, const QString &name, const QString &address);
    // Appending a QStringList adds its elements one by one, so keys from several calls end up in
    // one flat list.
    QStringList m_opened;
};

void tst_LANMainWindow::initTestCase()
{
    OstrelConfigureManager::instance()->setOfflineMode(true);
    UIManager::instance()->setCloudConfigurationOpener([this](const QStringList &keys) { m_opened << keys; });
}

// Runs before each test function and before each data row. The three keys are deliberately not in
// sorted order here, so a window that merely kept the file's order would fail
// listsTheFileInKeyOrder().
void tst_LANMainWindow::init()
{
    m_opened.clear();
    // Written each time because logoByEdition() and startAddress() put other values into this
    // file.
    fixture.writeProgramIni("version.ini", {{"version", "velmora"}});
    writeGb2312("[General]\n192.168.1.9=泵房\n192.168.1.10=车间一号\n10.0.0.2=PANEL B\n");
}

// add() takes over any visible AddDeviceDialog it finds among the top-level widgets, so one left
// open by a test that failed half way must not reach the next test.
void tst_LANMainWindow::cleanup()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<AddDeviceDialog *>(w))
            w->close();
    }
    // Deferred deletes normally wait for the event loop to regain control. Sending them here
    // removes closed widgets before the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_LANMainWindow::listsTheFileInKeyOrder()
{
    LANMainWindow window;
    window.setExitOnClose(false);
    QCOMPARE(rows(window), (Rows{{"10.0.0.2", "PANEL B"}, {"192.168.1.10", "车间一号"}, {"192.168.1.9", "泵房"}}));
    // The registry is keyed by item address: find the row by its key.
    auto *row = qobject_cast<DeviceTreeItem *>(window.form().treeWidgetDeviceList->findItem(QStringLiteral("10.0.0.2")));
    QVERIFY(row);
    QCOMPARE(row->itemType(), QStringLiteral("lan"));
    QCOMPARE(row->getDeviceInfo()->ipAddress(), QStringLiteral("10.0.0.2"));
    QCOMPARE(row->getDeviceInfo()->deviceSn(), QStringLiteral("10.0.0.2"));
    QCOMPARE(window.knownAddresses(), (QStringList{"10.0.0.2", "192.168.1.10", "192.168.1.9"}));
}

void tst_LANMainWindow::missingFileListsNothing()
{
    QFile::remove(iniPath());
    LANMainWindow window;
    window.setExitOnClose(false);
    QVERIFY(rows(window).isEmpty());
}

void tst_LANMainWindow::reloadAddsAndRenames()
{
    LANMainWindow window;
    window.setExitOnClose(false);
    writeGb2312("[General]\n192.168.1.9=新泵房\n172.16.0.1=仓库\n");
    // This tool button reloads the file; the similarly named pushButtonAddDevice is the one that
    // opens the dialog.
    QTest::mouseClick(window.form().toolButtonAddDevice, Qt::LeftButton);
    QCOMPARE(rows(window), (Rows{{"10.0.0.2", "PANEL B"}, {"192.168.1.10", "车间一号"}, {"192.168.1.9", "新泵房"},
                                {"172.16.0.1", "仓库"}}));
    // Loading again makes no second row.
    window.updateDevice();
    QCOMPARE(rows(window).size(), 4);
}

// Reuses the dialog if it is still open from an earlier call and presses the button only when none
// is visible. The name goes in through setSerialNumber() and the address through setPIN().
void tst_LANMainWindow::add(LANMainWindow &window, const QString &name, const QString &address)
{
    AddDeviceDialog *dialog = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<AddDeviceDialog *>(w); d && d->isVisible())
            dialog = d;
    }
    if (!dialog) {
        QTest::mouseClick(window.form().pushButtonAddDevice, Qt::LeftButton);
        dialog = window.findChild<AddDeviceDialog *>();
    }
    // On failure this leaves add() only; the calling test carries on to its own checks.
    QVERIFY(dialog && dialog->isVisible());
    dialog->setSerialNumber(name);
    dialog->setPIN(address);
    // Emitting the signal stands in for the dialog's confirm button, so the window's handling is
    // tested without the dialog's own click path.
    emit dialog->confirmed();
}

void tst_LANMainWindow::addWritesTheFile()
{
    LANMainWindow window;
    window.setExitOnClose(false);
    window.show(false, false, Widget::Plain);
    add(window, "panel a", "192.168.1.20");
    QCOMPARE(rows(window).last(), qMakePair(QString("192.168.1.20"), QString("PANEL A")));
    QCOMPARE(fileEntries().value("192.168.1.20"), QStringLiteral("PANEL A"));
    // The other names are written back unchanged.
    QCOMPARE(fileEntries().value("192.168.1.10"), QStringLiteral("车间一号"));
    // The dialog stays for the next one; an address already listed is renamed.
    add(window, "新名", "192.168.1.9");
    QCOMPARE(rows(window).size(), 4);
    QVERIFY(rows(window).contains(qMakePair(QString("192.168.1.9"), QString("新名"))));
    QCOMPARE(fileEntries().value("192.168.1.9"), QStringLiteral("新名"));
    QCOMPARE(fileEntries().size(), 4);
    window.close();
}

// Each row spoils one input only: the first pairs a blank name with a good address, the others a
// good name with a bad address.
void tst_LANMainWindow::addRefuses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::newRow("empty name") << "  " << "192.168.1.30";
    // Three dots are what an address mask holds when nothing has been typed into it.
    QTest::newRow("empty mask") << "P" << "...";
    QTest::newRow("partial") << "P" << "192.168.1.";
    QTest::newRow("three parts") << "P" << "192.168.1";
    // 256 is one more than the largest value an address part can have.
    QTest::newRow("out of range") << "P" << "192.168.1.256";
    QTest::newRow("letters") << "P" << "a.b.c.d";
    QTest::newRow("empty") << "P" << "";
}

void tst_LANMainWindow::addRefuses()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    LANMainWindow window;
    window.setExitOnClose(false);
    window.show(false, false, Widget::Plain);
    const auto before = fileEntries();
    // The answer is arranged before add(), because the message box appears while the confirmed
    // signal is being handled, and a modal box would hold the test there.
    TestSupport::ModalAnswerer answers;
    TestSupport::BoxPtr box = answers.acceptBox();
    add(window, name, address);
    QVERIFY(answers.wait());
    QCOMPARE(box->text, QStringLiteral("设备名称号或IP地址不正确，请重试"));
    QCOMPARE(rows(window).size(), 3);
    // A refusal must leave the file as it was, not just the tree.
    QCOMPARE(fileEntries(), before);
    window.close();
}

// The row is removed through the tree itself. If the window still took the address for a listed
// one, add() would end as a rename with no row to show it, so the count must go from 2 back to 3.
void tst_LANMainWindow::deletedAddressComesBack()
{
    LANMainWindow window;
    window.setExitOnClose(false);
    window.show(false, false, Widget::Plain);
    TreeWidget *tree = window.form().treeWidgetDeviceList;
    TreeItem *row = tree->findItem("192.168.1.9");
    QVERIFY(row);
    QVERIFY(tree->removeItem(row, true));
    QCOMPARE(rows(window).size(), 2);
    add(window, "back", "192.168.1.9");
    QVERIFY(rows(window).contains(qMakePair(QString("192.168.1.9"), QString("BACK"))));
    QCOMPARE(rows(window).size(), 3);
    window.close();
}

void tst_LANMainWindow::menuHighlightIsReadable()
{
    // The menu under the pointer: each entry's text against its ground,
    // the highlighted one too.
    LANMainWindow window;
    window.setExitOnClose(false);
    window.show(false, false, Widget::Plain);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QToolButton *button = window.form().toolButtonMenu;
    QList<double> ratios;
    // Queued before the click because the button pops its menu up at once and the click does not
    // return while the menu is open; the timer fires inside the menu's own event loop. If no menu
    // appears, ratios stays empty and the size check after the click fails.
    QTimer::singleShot(0, &window, [&] {
        QMenu *menu = nullptr;
        if (!QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); },
                             TestSupport::StateWaitMs))
            return;
        QTest::qWaitForWindowExposed(menu);
        const QList<QAction *> actions = menu->actions();
        for (QAction *action : actions) {
            // Makes this entry the highlighted one, as if the pointer were on it.
            menu->setActiveAction(action);
            // Trims 4 pixels left and right and 2 above and below, so a 100 by 24 entry is sampled
            // as 92 by 20 and its edges do not count as ground or ink.
            const QRect area = menu->actionGeometry(action).adjusted(4, 2, -4, -2);
            const auto ground = TestSupport::backgroundAndInk(TestSupport::onPlainScreen(menu).copy(area));
            ratios << TestSupport::contrast(ground.first, ground.second);
        }
        // Closing the menu ends its event loop and lets the mouse click below return.
        menu->close();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(ratios.size(), button->actions().size(), TestSupport::StateWaitMs);
    for (int i = 0; i < ratios.size(); ++i)
        QVERIFY2(ratios.at(i) >= 4.5, qPrintable(QStringLiteral("entry %1: %2").arg(i).arg(ratios.at(i))));
    window.close();
}

void tst_LANMainWindow::menuAndPages()
{
    LANMainWindow window;
    window.setExitOnClose(false);
    QStringList texts;
    for (QAction *a : window.form().toolButtonMenu->actions())
        texts << a->text();
    QCOMPARE(texts, (QStringList{"关于", "帮助", "切换账号", "语言", "退出"}));
    QCOMPARE(window.form().toolButtonMenu->popupMode(), QToolButton::InstantPopup);
    // The window has not been shown yet, so isVisible() would be false for every child.
    // isVisibleTo() asks whether the button would appear once the window does.
    QVERIFY(!window.form().buttonHome->isVisibleTo(&window));
    QVERIFY(window.form().buttonHome->isChecked());
    QVERIFY(!window.form().comboBoxSortMode->isVisibleTo(&window));
    QVERIFY(window.form().buttonList->isChecked());
    QCOMPARE(window.form().stackedWidget->currentIndex(), 0);

    // The about box is modal and goes when closed.
    window.show(false, false, Widget::Plain);
    TestSupport::ModalAnswerer answers;
    bool about = false;
    // Registered before the action is triggered, since that call does not return until the box is
    // gone. Whatever widget turns up is closed, so a wrong one fails the check on about instead of
    // hanging the test.
    answers.expect([&about](QWidget *w) {
        about = qobject_cast<AboutWidget *>(w) != nullptr;
        w->close();
    });
    window.on_actionAbout_triggered();
    QVERIFY(answers.wait());
    QVERIFY(about);
    window.close();
}

void tst_LANMainWindow::logoByEdition_data()
{
    QTest::addColumn<QString>("edition");
    QTest::addColumn<bool>("partnerLogo");
    QTest::newRow("maker") << "Velmora" << false;
    QTest::newRow("partner") << "zent" << true;
    // With no edition set at all, the partner logo is expected.
    QTest::newRow("none") << QString() << true;
}

void tst_LANMainWindow::logoByEdition()
{
    QFETCH(QString, edition);
    QFETCH(bool, partnerLogo);
    // An empty map leaves the version key out altogether, which differs from writing it with an
    // empty value.
    fixture.writeProgramIni("version.ini", edition.isEmpty() ? QVariantMap() : QVariantMap{{"version", edition}});
    LANMainWindow window;
    window.setExitOnClose(false);
    // Compares the whole style sheet text, so even a change of spacing in the window's sheet makes
    // the partner rows fail.
    QCOMPARE(window.form().pushButtonHead->styleSheet() == QStringLiteral("image:url(:/Tesmira/appLogo3.png);"),
             partnerLogo);
}

void tst_LANMainWindow::startAddress_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("opened");
    QTest::newRow("address") << "192.168.1.9" << QStringList{"192.168.1.9"};
    // A start value without a dot is not taken for an address, so nothing is opened.
    QTest::newRow("no dot") << "panel" << QStringList();
    QTest::newRow("empty") << QString() << QStringList();
}

void tst_LANMainWindow::startAddress()
{
    QFETCH(QString, start);
    QFETCH(QStringList, opened);
    fixture.writeProgramIni("version.ini", {{"version", "velmora"}, {"startaddress", start}});
    LANMainWindow window;
    window.setExitOnClose(false);
    // No events are processed between construction and this check, so the opener has to be called
    // directly while the window is being set up.
    QCOMPARE(m_opened, opened);
}

QTEST_MAIN(tst_LANMainWindow)
#include "tst_lanmainwindow.moc"
