// A live switch to English: the windows, rows and pages made in Chinese
// before the user picks "英文" show English afterwards, and a device row's
// menu keeps its entries.

#include "cloud/clientrequest.h"
#include "core/alarminfo.h"
#include "core/applicationconfigmanager.h"
#include "core/ostrelconfiguremanager.h"
#include "devices/devicemanager.h"
#include "devicetree/alarmtreeitem.h"
#include "devicetree/alarmtreewidget.h"
#include "devicetree/devicetreewidget.h"
#include "devicetree/localnetfile.h"
#include "devicetree/rowforms.h"
#include "history/historicaldatagraphview.h"
#include "history/historicalwidget.h"
#include "history/smarthistoricaldatamodel.h"
#include "mainwindow/internetmainwindow.h"
#include "mainwindow/lanmainwindow.h"
#include "mainwindow/uimanager.h"
#include "signin/usermanager.h"
#include "widgets/kit/framehead.h"
#include "widgets/kit/inputdialog.h"
#include "widgets/kit/lineedit.h"
#include "widgets/kit/progressdialog.h"

#include "tests/signin/signintesthelpers.h"
#include "tests/support/cloudserver.h"
#include "tests/support/fixture.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStyle>
#include <QTest>
#include <QtCharts/QValueAxis>

#include <memory>

// Checks that widgets built in Chinese turn English when the language changes under them.
// initTestCase() builds the cloud window, an alarm row and two history pages against a local test
// server, records the row menu and then switches once; the tests share these objects and read
// their texts. A test that changes the language must therefore put English back before it ends.
// Others make windows of their own after the switch, or ask the translator directly.
static const TestSupport::Fixture fixture("tst_liveenglish");

namespace {

// One matching character is enough. The ranges take in the ideographs, such as 车 at U+8F66, and
// the full-width forms, so a leftover full-width colon counts as Chinese as well.
bool isChinese(const QString &text)
{
    static const QRegularExpression cjk(QStringLiteral("[\\x{3400}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return text.contains(cjk);
}

// The entries a user sees in the menu (sub-menus by their titles).
// The menu of the tree's first row.
QStringList rowMenuOf(TreeWidget *tree)
{
    // value(0) gives null for an empty tree, where at(0) would assert; the caller then sees an
    // empty list.
    TreeItem *row = tree->getItems().value(0);
    if (!row)
        return {};
    // The menu is asked for by position, so the row must be laid out: show the window before
    // calling this.
    const QRect rect = tree->visualItemRect(row->treeWidgetItem());
    // The caller owns the menu that buildMenu() returns. It may be null, which the loop below
    // treats as having no entries.
    std::unique_ptr<QMenu> menu(tree->buildMenu(rect.center()));
    QStringList list;
    for (QAction *a : menu ? menu->actions() : QList<QAction *>()) {
        if (!a->isSeparator() && a->isVisible())
            list << a->text();
    }
    return list;
}

// Separators and hidden actions are left out, so two counts differ only when a visible entry
// appears or disappears.
QStringList entries(const QMenu *menu)
{
    QStringList list;
    for (QAction *a : menu->actions()) {
        if (!a->isSeparator() && a->isVisible())
            list << a->text();
    }
    return list;
}

} // namespace

class tst_LiveEnglish : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void rowMenuKeepsItsEntries();
    void lanRowMenuKeepsItsEntries();
    void shownTexts_data();
    void shownTexts();
    void levelFitsItsBadge();
    void settingsEntryAfterRestart();
    void contextTexts_data();
    void contextTexts();
    void titlesHaveRoom_data();
    void titlesHaveRoom();

private:
    QStringList rowMenu() const;

    CloudServer m_server;
    std::unique_ptr<InternetMainWindow> m_window;
    std::unique_ptr<HistoricalWidget> m_firstPage;
    // Moved to the second page before the switch, because the first page and later pages are
    // labelled with different texts.
    std::unique_ptr<HistoricalWidget> m_secondPage;
    // The alarm list holds the item; the QPointer turns null should the item be deleted.
    QPointer<AlarmTreeItem> m_alarm;
    // The cloud row's menu as it was in Chinese, for comparing the number of entries after the
    // switch.
    QStringList m_menuBefore;
};

void tst_LiveEnglish::initTestCase()
{
    signintest::isolate();
    OstrelConfigureManager::instance()->setApiMode(2);
    // The language has to be set before the first window is made, so that everything below really
    // starts in Chinese.
    OstrelConfigureManager::instance()->setData(QStringLiteral("appLanguage"), QStringLiteral("chinese"), false);
    TestSupport::Fixture::instance()->writeProgramIni("version.ini", {{"version", "velmora"}});
    QVERIFY(m_server.listen());
    ClientRequest::setHostName(m_server.baseUrl());
    ClientRequest::setToken("tok");
    UserManager::instance()->setWindows(UIManager::instance());
    // The handlers are in place before the window is shown, as it fetches its list from this
    // server. Only page 0 holds the device and later pages are empty, so the tree ends up with one
    // row however many pages are requested.
    m_server.setHandler("inter/listDevice", [](const CloudRequest &r) {
        QJsonArray list;
        if (r.fields.value("page").toInt() == 0)
            list.append(QJsonObject{{"sn", "SN01"}, {"name", "Boiler"}, {"status", 1}, {"groupId", 1}, {"bindStatus", 1}});
        return CloudReply::ok2(QJsonObject{{"list", list}});
    });
    m_server.setReply("inter/listGroup",
                      CloudReply::ok2(QJsonObject{{"list", QJsonArray{QJsonObject{{"id", 1}, {"name", "车间"}}}}}));

    // Made in Chinese.
    m_window = std::make_unique<InternetMainWindow>();
    m_window->setExitOnClose(false);
    m_window->show(false, false, Widget::Plain);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    DeviceTreeWidget *tree = m_window->form().treeWidgetDeviceList;
    // The row arrives through a network reply, hence the wait of up to ten seconds.
    QTRY_COMPARE_WITH_TIMEOUT(int(tree->getItems().size()), 1, 10000);
    m_menuBefore = rowMenu();
    QVERIFY(!m_menuBefore.isEmpty());
    // Guards against an empty proof: had the menu been English from the start, finding no Chinese
    // in it later would mean nothing.
    QVERIFY(isChinese(m_menuBefore.join(QString())));

    AlarmInfo info;
    info.setId(7);
    // Levels count from 0 here and from 1 on screen: 0 reads "一级" now and "Level 1" after the
    // switch.
    info.setWarningLevel(0);
    info.setDeviceName("Boiler");
    info.setDeviceSerialNumber("SN01");
    info.setMsg("overheat");
    m_alarm = m_window->form().treeWidgetViewList->addAlarmItem(info);
    QVERIFY(m_alarm && m_alarm->form());
    QCOMPARE(m_alarm->form()->labelWarningLevel->text(), QStringLiteral("一级"));

    m_firstPage = std::make_unique<HistoricalWidget>();
    // The serial number fills the %1, so the tag is "(SN01)" and the English title must come out
    // as "History Data(SN01)".
    m_firstPage->setTitleTag("SN01", "(%1)");
    m_secondPage = std::make_unique<HistoricalWidget>();
    // Pages also count from 0, so page 1 is the one labelled "2 P".
    m_secondPage->updatePage(1);

    m_window->changeEnglish();
    // The windows hear of the new language from posted events.
    QCoreApplication::processEvents();
}

void tst_LiveEnglish::cleanupTestCase()
{
    m_firstPage.reset();
    m_secondPage.reset();
    m_window.reset();
    // Puts the stored setting back to the value initTestCase() began with.
    OstrelConfigureManager::instance()->setData(QStringLiteral("appLanguage"), QStringLiteral("chinese"), false);
}

// Builds a new menu at each call, so the result shows the language in force at that moment. The
// cloud window must be visible, since the row is found by its position.
QStringList tst_LiveEnglish::rowMenu() const
{
    DeviceTreeWidget *tree = m_window->form().treeWidgetDeviceList;
    TreeItem *row = tree->getItems().value(0);
    if (!row)
        return {};
    const QRect rect = tree->visualItemRect(row->treeWidgetItem());
    std::unique_ptr<QMenu> menu(tree->buildMenu(rect.center()));
    return menu ? entries(menu.get()) : QStringList();
}

// As many entries as before, none of them Chinese: the tree's own actions
// and the window's sub-menus are filed under the new language's group names.
void tst_LiveEnglish::rowMenuKeepsItsEntries()
{
    const QStringList after = rowMenu();
    // Without this, a menu that had lost its entries would pass the loop below, having nothing
    // Chinese left in it.
    QCOMPARE(after.size(), m_menuBefore.size());
    for (const QString &entry : after)
        QVERIFY2(!isChinese(entry), qPrintable(after.join(QStringLiteral(" | "))));
}

// The LAN window keeps its own texts on a switch, but its row menu keeps its entries.
void tst_LiveEnglish::lanRowMenuKeepsItsEntries()
{
    ApplicationConfigManager::instance()->setOfflineMode(true);
    // A scope guard restores the mode even when a failing check returns early; the later tests
    // need the online mode.
    const auto online = qScopeGuard([] { ApplicationConfigManager::instance()->setOfflineMode(false); });
    // Stored before the LAN window is made, since this device is the single row the test waits
    // for.
    LocalNetFile::setDevice(QStringLiteral("127.0.0.250"), QStringLiteral("Press"));
    // Made in Chinese; the cloud window is English again when the LAN window is gone.
    m_window->changeChinese();
    // Locals are destroyed in reverse order, so the LAN window declared below goes first, then
    // English is restored, and the offline mode ends last.
    const auto english = qScopeGuard([this] {
        m_window->changeEnglish();
        QCoreApplication::processEvents();
    });
    QCoreApplication::processEvents();
    LANMainWindow lan;
    lan.setExitOnClose(false);
    lan.show(false, false, Widget::Plain);
    QVERIFY(QTest::qWaitForWindowExposed(&lan));
    TreeWidget *tree = lan.form().treeWidgetDeviceList;
    QTRY_COMPARE(int(tree->getItems().size()), 1);
    const QStringList before = rowMenuOf(tree);
    QVERIFY(!before.isEmpty());
    lan.changeEnglish();
    QCoreApplication::processEvents();
    QStringList after = rowMenuOf(tree);
    QCOMPARE(after.size(), before.size());
    // removeDuplicates() returns how many entries it removed. Zero rules out a menu of the right
    // length in which one entry was lost and another listed twice.
    QCOMPARE(after.removeDuplicates(), 0);
}

void tst_LiveEnglish::shownTexts_data()
{
    // This key selects the widget to read in shownTexts(); a new row needs a matching branch
    // there.
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("english");
    QTest::newRow("search placeholder") << "search" << "Search";
    QTest::newRow("nickname placeholder") << "nickname" << "User";
    QTest::newRow("settings entry") << "settings" << "PLC Download Assistant (separate program)";
    QTest::newRow("alarm level") << "level" << "Level 1";
    QTest::newRow("alarm confirm button") << "confirm" << "confirm";
    QTest::newRow("chart value axis") << "axis" << "Value";
    QTest::newRow("history page 1") << "page 1" << "FirstPage";
    QTest::newRow("history page 2") << "page 2" << "2 P";
    QTest::newRow("history title") << "history title" << "History Data(SN01)";
    QTest::newRow("history date column") << "date column" << "Date";
}

// A key with no branch leaves the text empty, so its row fails instead of passing unnoticed. The
// page labels are looked up by object name, so renaming labelPage in the form means changing it
// here too.
void tst_LiveEnglish::shownTexts()
{
    QFETCH(QString, what);
    QFETCH(QString, english);
    QString shown;
    if (what == "search")
        shown = m_window->form().lineEditSearch->placeholderText();
    else if (what == "nickname")
        shown = m_window->form().lineEditNickName->placeholderText();
    else if (what == "settings")
        shown = m_window->form().actionPlcAssistant->text();
    else if (what == "level")
        shown = m_alarm->form()->labelWarningLevel->text();
    else if (what == "confirm")
        shown = m_alarm->form()->pushButtonWarningConfirm->text();
    else if (what == "axis")
        shown = m_firstPage->findChild<HistoricalDataGraphView *>()->axisY()->titleText();
    else if (what == "page 1")
        shown = m_firstPage->findChild<QLabel *>("labelPage")->text();
    else if (what == "page 2")
        shown = m_secondPage->findChild<QLabel *>("labelPage")->text();
    else if (what == "history title")
        shown = m_firstPage->windowTitle();
    else if (what == "date column")
        shown = m_firstPage->model()->headerData(1, Qt::Horizontal).toString();
    QCOMPARE(shown, english);
}

// "Level 1" is wider than its 48-pixel badge: it takes two lines on it.
void tst_LiveEnglish::levelFitsItsBadge()
{
    QLabel *badge = m_alarm->form()->labelWarningLevel;
    QCOMPARE(badge->text(), QStringLiteral("Level 1"));
    QCOMPARE(badge->size(), QSize(48, 48));
    // Gives the measurement the label's own alignment and wrapping. Without the wrap flag the text
    // would be measured as a single line, wider than the badge.
    const int flags = int(badge->alignment()) | (badge->wordWrap() ? int(Qt::TextWordWrap) : 0);
    const QRect needed = QFontMetrics(badge->font()).boundingRect(badge->contentsRect(), flags, badge->text());
    QVERIFY2(badge->contentsRect().contains(needed), qPrintable(QStringLiteral("%1 x %2").arg(needed.width()).arg(needed.height())));
}

// A window made once English is chosen (as after a restart) names the entry in English too.
void tst_LiveEnglish::settingsEntryAfterRestart()
{
    // changeEnglish() is not called on this window; it has to pick up the chosen language while it
    // is being built.
    InternetMainWindow window;
    window.setExitOnClose(false);
    QCOMPARE(window.form().actionPlcAssistant->text(), QStringLiteral("PLC Download Assistant (separate program)"));
}

// The same Chinese source may have a different English text in each context: "上载/下载" is "Up and
// Down" for LAN rows but "UpDownLoad" for cloud rows. Merging contexts or moving a string to
// another class would change what the user sees.
void tst_LiveEnglish::contextTexts_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("english");
    QTest::newRow("LAN row up/download") << "LANDeviceItemWidget" << "上载/下载" << "Up and Down";
    QTest::newRow("cloud row up/download") << "InternetDeviceItemWidget" << "上载/下载" << "UpDownLoad";
    QTest::newRow("details rename title") << "DeviceInfoWidget" << "修改设备名" << "Change DeviceName";
    QTest::newRow("details rename prompt") << "DeviceInfoWidget" << "请输入新的设备名" << "Please Input New Device Name";
    QTest::newRow("tree rename title") << "DeviceTreeWidget" << "修改设备名" << "Change Device Name";
    QTest::newRow("tree rename prompt") << "DeviceTreeWidget" << "请输入新的设备名" << "Please Input new Device Name";
    QTest::newRow("QR code file") << "InternetMainWindow" << "选取二维码" << "Choose QR-code";
    QTest::newRow("alarm dialog by SN") << "AlarmOperatorDialog" << "按序列号" << "sort by SN";
    QTest::newRow("alarm dialog by warnings") << "AlarmOperatorDialog" << "按告警数" << "sort by warnings";
    QTest::newRow("main window by SN") << "InternetMainWindow" << "按序列号" << "by SN";
    QTest::newRow("main window by warnings") << "InternetMainWindow" << "按告警数" << "by warnings";
}

void tst_LiveEnglish::contextTexts()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, english);
    // Relies on the switch made in initTestCase(). When a context has no entry for the source,
    // translate() hands the source back, so a missing translation shows up as Chinese in the
    // failure. The temporary byte arrays live until the call has finished.
    QCOMPARE(QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData()), english);
}

void tst_LiveEnglish::titlesHaveRoom_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    // True where the window may widen to show the full title, false where the title has to be
    // shortened.
    QTest::addColumn<bool>("whole");
    QTest::newRow("password dialog") << "input" << "Check CloudConfig" << true;
    QTest::newRow("project progress") << "progress" << "Open cloud configuration(DEMO0001)" << true;
    QTest::newRow("project progress, long serial") << "progress" << "Open cloud configuration(DEMO0001-2024-HALL-B)" << true;
    QTest::newRow("fixed width") << "fixed" << "Check CloudConfig and its project" << false;
}

// The frame's title stands clear of the frame buttons and inside the frame:
// a window that may grow is made wide enough for it; in one that may not,
// the title is cut short and its tool tip is the whole title.
void tst_LiveEnglish::titlesHaveRoom()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(bool, whole);
    std::unique_ptr<Widget> window;
    if (kind == "input") {
        // The dialog has no parent, so the unique_ptr is what deletes it.
        window.reset(InputDialog::createTextDialog(nullptr, title, "Please Input Password", QLineEdit::Password, QString()));
    } else if (kind == "progress") {
        window = std::make_unique<ProgressDialog>(title, 0, 100);
    } else {
        window = std::make_unique<Widget>();
        // Fixed before the title and frame are set, so this window cannot widen and its title must
        // be cut.
        window->setFixedSize(200, 120);
        window->setWindowTitle(title);
        window->setupFrame(30, true, true, true, false);
    }
    window->show(false, false, Widget::Plain);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto *head = window->findChild<FrameHead *>();
    auto *label = head ? head->findChild<QLabel *>("labelTitle") : nullptr;
    QVERIFY(label);
    // Measures the text as displayed, which for the fixed window is the shortened one.
    const QSize textSize(label->fontMetrics().horizontalAdvance(label->text()), label->fontMetrics().height());
    // Works out where the characters themselves stand: a box of the text's size is placed in the
    // label according to its alignment, then moved into window coordinates. The label's own
    // rectangle may be larger than its text and would say little about overlap.
    const QRect text(label->mapTo(window.get(), QStyle::alignedRect(label->layoutDirection(), label->alignment(), textSize,
                                                                    label->contentsRect()).topLeft()),
                     textSize);
    // Mapped to window coordinates as well, so that the two rectangles can be compared.
    const QRect frame(head->mapTo(window.get(), QPoint(0, 0)), head->size());
    QVERIFY2(frame.contains(text), qPrintable(QStringLiteral("%1 in %2").arg(text.width()).arg(frame.width())));
    // The anchored pattern picks exactly these three frame buttons by name. Hidden ones are passed
    // over below, since they cover nothing.
    for (auto *button : window->findChildren<QPushButton *>(QRegularExpression("^pushButton(Close|Minimize|Maximize)$"))) {
        if (button->isVisible())
            QVERIFY2(!button->geometry().intersects(text), qPrintable(button->objectName()));
    }
    if (whole) {
        QCOMPARE(label->text(), title);
    } else {
        // U+2026 is the ellipsis character, the mark of a title that was cut short.
        QVERIFY(label->text().endsWith(QChar(0x2026)));
        QCOMPARE(label->toolTip(), title);
    }
}

QTEST_MAIN(tst_LiveEnglish)
#include "tst_liveenglish.moc"
