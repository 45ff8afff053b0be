// The full and compact cloud rows against the local cloud server: their forms
// and menu entries, action states by binding and state, family icons by
// edition, and every action, either sent to the cloud or handed to the layer
// above through DeviceRowHooks.

#include "tests/devicetree/rowtest.h"
#include "tests/devicetree/treecloud.h"
#include "tests/support/fixture.h"
#include "tests/support/guitest.h"
#include "tests/widgets/kit/plaindrawing.h"

#include "cloud/businessoperator.h"
#include "core/ostrelconfiguremanager.h"
#include "devices/devicemanager.h"
#include "devicetree/alarmoperatordialog.h"
#include "devicetree/devicereplacewidget.h"
#include "devicetree/devicerowhooks.h"
#include "devicetree/deviceitemfactory.h"
#include "devicetree/devicetreeitem.h"
#include "devicetree/internetdevicetreeitem2.h"
#include "devicetree/internetdevicetreeitemlite.h"
#include "devicetree/rowforms.h"
#include "devicetree/treewidget.h"
#include "project/deviceobjectmanager.h"
#include "widgets/kit/widget.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>

#include <functional>
#include <memory>
#include <QCheckBox>
#include <QToolButton>

using RowTest::actionOf;

static const TestSupport::Fixture fixture;

using namespace TreeTest;

using Answer = std::function<void(TestSupport::ModalAnswerer &)>;
Q_DECLARE_METATYPE(Answer)

// What the hooks were asked, in order.
static QStringList g_hooks;
static bool g_checkPasses = true;

// The history page as the layer above makes it (only its class name matters here).
class HistoricalWidget : public Widget
{
    Q_OBJECT
public:
    using Widget::Widget;
};

namespace {

// The cloud project check: passes or fails on the next turn of the event loop.
class ProjectCheck : public BusinessOperator
{
public:
    using BusinessOperator::BusinessOperator;

protected:
    bool run() override
    {
        QTimer::singleShot(0, this, [this] {
            if (g_checkPasses) {
                successAct();
            } else {
                setFailedMessage("no project");
                failedAct();
            }
        });
        return true;
    }
};

QVariantMap sentFields(const CloudRequest &r)
{
    QVariantMap map;
    for (auto it = r.fields.constBegin(); it != r.fields.constEnd(); ++it)
        if (it.key() != QLatin1String("token"))
            map.insert(it.key(), it.value());
    return map;
}

// A shown window of that class (or object name) for the serial number: by
// its title tag, or by the serial number the replace window was opened for.
Widget *openWindow(const char *className, const QString &sn)
{
    if (Widget *w = Widget::findWidgetByTag(sn, className, true))
        return w;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<Widget *>(w);
        if (!window || !window->isVisible())
            continue;
        const bool kind = QLatin1String(w->metaObject()->className()) == QLatin1String(className) ||
                          w->objectName() == QLatin1String(className);
        if (!kind)
            continue;
        if (auto *replace = qobject_cast<DeviceReplaceWidget *>(w))
            if (replace->getOriginalSn() != sn)
                continue;
        return window;
    }
    return nullptr;
}

// The share of pixels in area that stand out from behind (more than 48 apart
// in a channel).
double inkShare(const QImage &picture, const QRect &area, const QColor &behind)
{
    int ink = 0;
    int all = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            ++all;
            if (qAbs(c.red() - behind.red()) > 48 || qAbs(c.green() - behind.green()) > 48 ||
                qAbs(c.blue() - behind.blue()) > 48)
                ++ink;
        }
    }
    return all ? double(ink) / all : 0;
}

// A row's widget by object name, or the action panel's button of that action.
QWidget *rowPart(QWidget *row, const QString &name)
{
    for (QToolButton *button : row->findChildren<QToolButton *>()) {
        if (button->defaultAction() && button->defaultAction()->objectName() == name)
            return button;
    }
    return row->findChild<QWidget *>(name);
}

} // namespace

class TestDeviceRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fullRowForm();
    void fullRowSheet_data();
    void fullRowSheet();
    void fullRowActionPanel();
    void rowToolTipsOpaque_data();
    void rowToolTipsOpaque();
    void rowCheckBoxHasABox_data();
    void rowCheckBoxHasABox();
    void serialWholeWithActionPanel_data();
    void serialWholeWithActionPanel();
    void compactRowLine_data();
    void compactRowLine();
    void compactRowMenu();
    void actionStates_data();
    void actionStates();
    void rowImages_data();
    void rowImages();
    void familyIcons_data();
    void familyIcons();
    void actions_data();
    void actions();
    void compactProjectCheck_data();
    void compactProjectCheck();
    void historyShownOnce();
    void hooksMissingWarnOnce();
    void replaceWindowBoundToSerial();
    void serverTextsShowAsWritten_data();
    void serverTextsShowAsWritten();

private:
    TreeItem *place(const QString &kind, const DeviceInfo &info);

    CloudServer m_server;
    std::unique_ptr<Account> m_account;
    std::unique_ptr<TreeWidget> m_tree;
};

void TestDeviceRows::initTestCase()
{
    OstrelConfigureManager::instance()->setApiMode(2);
    QVERIFY(m_server.listen());
    ClientRequest::setHostName(m_server.baseUrl());
    ClientRequest::setToken("tok");
    m_account.reset(new Account(m_server));
    DeviceRowHooks::setCloudConfigurationOpener([](const QStringList &keys) { g_hooks << "opener:" + keys.join(','); });
    DeviceRowHooks::setHistoricalWidgetFactory([](const QString &sn, QWidget *parent) -> Widget * {
        g_hooks << "history:" + sn;
        return new HistoricalWidget(parent);
    });
    DeviceRowHooks::setProjectCheckFactory([](const QString &sn, int purpose, QObject *parent) -> BusinessOperator * {
        g_hooks << QStringLiteral("check:%1:%2:%3").arg(sn).arg(purpose).arg(parent ? "parent" : "no parent");
        return new ProjectCheck(parent);
    });
    DeviceRowHooks::setUpDownloadDialogFactory([](const QString &sn, QWidget *parent) -> Widget * {
        g_hooks << "updown:" + sn;
        auto *w = new Widget(parent);
        w->setObjectName("UpDownloadDialog");
        return w;
    });
}

void TestDeviceRows::init()
{
    g_hooks.clear();
    g_checkPasses = true;
    fixture.writeProgramIni("version.ini", {{"version", "velmora"}});
    m_tree.reset(new TreeWidget);
    m_tree->resize(500, 600);
    m_server.clearRequests();
}

void TestDeviceRows::cleanup()
{
    m_tree.reset();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<Widget *>(w) && w->isVisible())
            w->close();
    QTest::qWait(50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DeviceManager::instance()->stop();
    m_server.clearRequests();
}

TreeItem *TestDeviceRows::place(const QString &kind, const DeviceInfo &info)
{
    DeviceTreeItem *row = DeviceItemFactory::createDeviceItem(kind, info);
    if (!row)
        return nullptr;
    return m_tree->addItem(row);
}

void TestDeviceRows::fullRowForm()
{
    DeviceInfo info = record("VL0001", "Boiler", QString(), 1, false, 7);
    info.setNetStatus(3);
    auto *row = qobject_cast<InternetDeviceTreeItem2 *>(place("internet2", info));
    QVERIFY(row && row->form());
    RowForms::InternetDeviceItemWidget *form = row->form();
    QCOMPARE(form->labelDeviceName->text(), QString("Boiler"));
    QCOMPARE(form->labelSerialNumber->text(), QString("VL0001"));
    QCOMPARE(m_tree->itemWidget(row->treeWidgetItem(), 0), row->widget(0));
    // Thirteen actions, each a button of the panel and an entry of the row's menu.
    QCOMPARE(row->actions().size(), 13);
    QCOMPARE(form->gridLayoutActions->count(), 13);
    const QStringList names{"actionShowDeviceInfo", "actionShowCloundConfiguration", "actionShowVNC",
                            "actionShowLocation", "actionOperateWarning", "actionShowHistoricalData",
                            "actionShare", "actionTransfer", "actionReplace", "actionDeleteItem",
                            "actionUpDownload", "actionPLCDownload", "actionVideoShow"};
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(row->actions().at(i)->objectName(), names.at(i));
    // A changed record repaints the row.
    info.setDeviceName("Boiler 2");
    row->setDeviceInfo(info);
    QCOMPARE(form->labelDeviceName->text(), QString("Boiler 2"));
    QCOMPARE(row->getDeviceInfo()->deviceName(), QString("Boiler 2"));
    // The check box follows check mode and state.
    m_tree->enableCheckMode(true);
    row->setChecked(true);
    QVERIFY(form->checkBoxIsSelected->isChecked());
    form->checkBoxIsSelected->setChecked(false);
    QVERIFY(!row->isChecked());
}

void TestDeviceRows::fullRowSheet_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("column");
    QTest::newRow("full row") << "internet2" << 0;
    QTest::newRow("three-column row") << "internet" << 2;
}

void TestDeviceRows::fullRowSheet()
{
    // The row widget's own transparent background and the form's rules both
    // hold: the name 12 pt bold, the serial 9 pt, tool buttons without a frame.
    QFETCH(QString, kind);
    QFETCH(int, column);
    TreeItem *row = place(kind, record("VL0001", "Boiler"));
    QVERIFY(row);
    QWidget *widget = row->widget(column);
    QVERIFY(widget);
    m_tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tree.get()));
    // With its children, the hidden ones too.
    widget->ensurePolished();
    auto *name = widget->findChild<QLabel *>(QStringLiteral("labelDeviceName"));
    auto *serial = widget->findChild<QLabel *>(QStringLiteral("labelSerialNumber"));
    QVERIFY(name && serial);
    QCOMPARE(name->font().pointSize(), 12);
    QVERIFY(name->font().bold());
    QCOMPARE(serial->font().pointSize(), 9);
    QCOMPARE(name->palette().color(QPalette::Window).alpha(), 0);
    const QList<QToolButton *> buttons = widget->findChildren<QToolButton *>();
    QVERIFY(!buttons.isEmpty());
    for (QToolButton *button : buttons)
        QCOMPARE(button->palette().color(QPalette::Button).alpha(), 0);
}

void TestDeviceRows::fullRowActionPanel()
{
    auto *a = qobject_cast<InternetDeviceTreeItem2 *>(place("internet2", record("VL1", "a")));
    auto *b = qobject_cast<InternetDeviceTreeItem2 *>(place("internet2", record("VL2", "b")));
    QVERIFY(a && b);
    m_tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tree.get()));
    a->showActionWidget(true);
    QVERIFY(a->isActionWidgetShown());
    QVERIFY(a->form()->widgetActions->isVisible());
    // One panel at a time.
    b->showActionWidget(true);
    QVERIFY(b->isActionWidgetShown());
    QVERIFY(!a->isActionWidgetShown());
    QVERIFY(!a->form()->widgetActions->isVisible());
    b->collapse();
    QVERIFY(!b->isActionWidgetShown());
    // The "more" button opens it and makes the row current.
    QTest::mouseClick(a->form()->toolButtonAllActions, Qt::LeftButton);
    QVERIFY(a->isActionWidgetShown());
    QCOMPARE(m_tree->currentItem(), a->treeWidgetItem());
}

void TestDeviceRows::rowToolTipsOpaque_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("part");
    QTest::newRow("full row, action button") << "internet2" << "actionShowDeviceInfo";
    QTest::newRow("full row, 更多功能") << "internet2" << "toolButtonAllActions";
    QTest::newRow("full row, device name") << "internet2" << "labelDeviceName";
    QTest::newRow("LAN row, action button") << "lan" << "actionShowVNC";
}

void TestDeviceRows::rowToolTipsOpaque()
{
    // A tool tip takes the sheets of the widget that shows it: the row's
    // transparent background must not reach it, or it paints nothing behind
    // its text (black without a compositor, the desktop with one).
    QFETCH(QString, kind);
    QFETCH(QString, part);
    DeviceInfo info = record("VL0001", "Boiler");
    info.setIpAddress("10.0.0.2");
    TreeItem *row = place(kind, info);
    QVERIFY(row);
    m_tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tree.get()));
    if (auto *full = qobject_cast<InternetDeviceTreeItem2 *>(row))
        full->showActionWidget(true);
    QWidget *widget = rowPart(row->widget(0), part);
    QVERIFY2(widget, qPrintable(part));
    QTRY_VERIFY(widget->isVisible());
    QVERIFY(!widget->toolTip().isEmpty());
    QToolTip::showText(widget->mapToGlobal(widget->rect().center()), widget->toolTip(), widget);
    QWidget *tip = nullptr;
    QTRY_VERIFY((tip = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible())
                return w;
        return static_cast<QWidget *>(nullptr);
    }()));
    const QImage picture = tip->grab().toImage();
    QToolTip::hideText();
    // Every pixel opaque, and the text stands out from the background.
    const QColor behind = picture.pixelColor(picture.width() / 2, 2);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            QVERIFY2(picture.pixelColor(x, y).alpha() == 255, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    QVERIFY2(inkShare(picture, picture.rect().adjusted(2, 2, -2, -2), behind) > 0.03,
             qPrintable(behind.name()));
}

void TestDeviceRows::rowCheckBoxHasABox_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("checked");
    QTest::newRow("full row") << "internet2" << false;
    QTest::newRow("full row, checked") << "internet2" << true;
    QTest::newRow("LAN row") << "lan" << false;
    QTest::newRow("LAN row, checked") << "lan" << true;
}

void TestDeviceRows::rowCheckBoxHasABox()
{
    // In check mode the row's box is drawn, ticked or not, not only its tick.
    QFETCH(QString, kind);
    QFETCH(bool, checked);
    DeviceInfo info = record("VL0001", "Boiler");
    info.setIpAddress("10.0.0.2");
    TreeItem *row = place(kind, info);
    QVERIFY(row);
    m_tree->enableCheckMode(true);
    row->setChecked(checked);
    m_tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tree.get()));
    auto *box = row->widget(0)->findChild<QCheckBox *>(QStringLiteral("checkBoxIsSelected"));
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(box->isChecked(), checked);
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QVERIFY(indicator.width() >= 10 && indicator.height() >= 10);
    const QImage picture = m_tree->viewport()->grab().toImage();
    const QRect area(box->mapTo(m_tree->viewport(), indicator.topLeft()), indicator.size());
    const QColor behind = m_tree->viewport()->palette().color(QPalette::Base);
    // The box's outline alone is more than a fifth of its square.
    const double share = inkShare(picture, area, behind);
    QVERIFY2(share > 0.2, qPrintable(QString::number(share)));
    // Not ticked, its inside is the colour behind it: a box, not a blot.
    if (!checked)
        QVERIFY2(inkShare(picture, QRect(area.center(), QSize(1, 1)), behind) == 0,
                 qPrintable(picture.pixelColor(area.center()).name()));
}

void TestDeviceRows::serialWholeWithActionPanel_data()
{
    QTest::addColumn<bool>("checkMode");
    QTest::newRow("list") << false;
    QTest::newRow("check mode") << true;
}

void TestDeviceRows::serialWholeWithActionPanel()
{
    // At the cloud window's width the open action panel leaves the serial
    // number and the name their whole width, also with the check box shown.
    QFETCH(bool, checkMode);
    auto *row = qobject_cast<InternetDeviceTreeItem2 *>(place("internet2", record("DEMO0001", "一号泵站")));
    QVERIFY(row);
    m_tree->resize(380, 600);
    m_tree->enableCheckMode(checkMode);
    m_tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tree.get()));
    QLabel *serial = row->form()->labelSerialNumber;
    QLabel *name = row->form()->labelDeviceName;
    QTRY_COMPARE(row->form()->checkBoxIsSelected->isVisible(), checkMode);
    for (bool open : {false, true}) {
        row->showActionWidget(open);
        QTRY_COMPARE(row->form()->widgetActions->isVisible(), open);
        QCoreApplication::processEvents();
        const int needed = serial->fontMetrics().horizontalAdvance(serial->text());
        QVERIFY2(serial->contentsRect().width() >= needed,
                 qPrintable(QStringLiteral("panel %1: %2 of %3").arg(open).arg(serial->contentsRect().width()).arg(needed)));
        QVERIFY(name->contentsRect().width() >= name->fontMetrics().horizontalAdvance(name->text()));
        // The row's widget lies within the tree's viewport.
        QVERIFY2(row->widget(0)->geometry().right() < m_tree->viewport()->width(),
                 qPrintable(QStringLiteral("%1 of %2").arg(row->widget(0)->geometry().right()).arg(m_tree->viewport()->width())));
    }
    // Without the check box every button of the panel shows whole.
    if (!checkMode) {
        QWidget *panel = row->form()->widgetActions;
        for (QToolButton *button : panel->findChildren<QToolButton *>())
            QVERIFY2(panel->rect().contains(QRect(button->mapTo(panel, QPoint(0, 0)), button->size())),
                     qPrintable(button->defaultAction()->objectName()));
    }
}

void TestDeviceRows::compactRowLine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("warnings");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QString>("badge"); // empty: hidden
    QTest::addColumn<QString>("colour");
    QTest::newRow("online, alarms") << "Press" << 1 << 5 << "Press" << "5" << "rgb(39, 174, 96)";
    QTest::newRow("offline") << "Press" << 0 << 0 << "Press" << "" << "";
    QTest::newRow("no name") << "  " << 1 << 0 << "未命名设备（请命名）" << "" << "rgb(230, 126, 34)";
    QTest::newRow("many alarms") << "Oven" << 3 << 120 << "Oven" << "99+" << "rgb(39, 174, 96)";
}

void TestDeviceRows::compactRowLine()
{
    QFETCH(QString, name);
    QFETCH(int, status);
    QFETCH(int, warnings);
    QFETCH(QString, shownName);
    QFETCH(QString, badge);
    QFETCH(QString, colour);
    auto *row = qobject_cast<InternetDeviceTreeItemLite *>(
        place("internet_lite", record("QX77", name, QString(), status, false, warnings)));
    QVERIFY(row && row->rowWidget());
    auto *nameLabel = row->rowWidget()->findChild<QLabel *>("labelDeviceName");
    auto *badgeLabel = row->rowWidget()->findChild<QLabel *>("labelBadge");
    auto *serialLabel = row->rowWidget()->findChild<QLabel *>("labelSerialNumber");
    QVERIFY(nameLabel && badgeLabel && serialLabel);
    QCOMPARE(nameLabel->text(), shownName);
    QCOMPARE(serialLabel->text(), QString("QX77"));
    QCOMPARE(badgeLabel->isVisibleTo(row->rowWidget()), !badge.isEmpty());
    QCOMPARE(badgeLabel->text(), badge);
    if (colour.isEmpty())
        QVERIFY(!nameLabel->styleSheet().contains("color"));
    else
        QVERIFY(nameLabel->styleSheet().contains(colour));
    // No form and no timer.
    QVERIFY(row->findChildren<QTimer *>().isEmpty());
}

void TestDeviceRows::compactRowMenu()
{
    TreeItem *row = place("internet_lite", record("QX1", "a"));
    QVERIFY(row);
    m_tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tree.get()));
    const QRect rect = m_tree->visualItemRect(row->treeWidgetItem());
    std::unique_ptr<QMenu> menu(m_tree->buildMenu(rect.center()));
    QVERIFY(menu);
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << a->text();
    for (const QString &entry : {"设备信息", "云组态", "上传/下载", "VNC", "报警", "历史数据", "PLC下载助手", "视频",
                                 "共享", "移交", "替换设备", "删除设备"})
        QVERIFY2(texts.contains(entry), qPrintable(entry));
}

void TestDeviceRows::actionStates_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("sn");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("bind");
    // Enabled: VNC, up/download, PLC, share, transfer, replace.
    QTest::addColumn<QList<bool>>("enabled");

    using L = QList<bool>;
    for (const QString &kind : {QString("internet2"), QString("internet_lite")}) {
        const QByteArray k = kind.toLatin1() + ": ";
        QTest::newRow((k + "owner online").constData()) << kind << "VL1" << 1 << 1 << L{true, true, true, true, true, true};
        QTest::newRow((k + "owner offline").constData()) << kind << "VL1" << 0 << 1 << L{kind == "internet2", false, false, true, true, true};
        QTest::newRow((k + "observer").constData()) << kind << "VL1" << 1 << 4 << L{false, false, false, false, false, false};
        QTest::newRow((k + "shared").constData()) << kind << "VL1" << 3 << 2 << L{true, true, true, false, false, false};
        QTest::newRow((k + "manager").constData()) << kind << "VL1" << 1 << 5 << L{true, true, true, true, false, false};
        QTest::newRow((k + "YB has no VNC").constData()) << kind << "YB1" << 1 << 1 << L{false, true, true, true, true, true};
    }
}

void TestDeviceRows::actionStates()
{
    QFETCH(QString, kind);
    QFETCH(QString, sn);
    QFETCH(int, status);
    QFETCH(int, bind);
    QFETCH(QList<bool>, enabled);
    TreeItem *row = place(kind, record(sn, "n", QString(), status, false, 0, bind));
    QVERIFY(row);
    const bool full = kind == "internet2";
    const QStringList names = full ? QStringList{"actionShowVNC", "actionUpDownload", "actionPLCDownload",
                                                 "actionShare", "actionTransfer", "actionReplace"}
                                   : QStringList{"VNC", "上传/下载", "PLC下载助手", "共享", "移交", "替换设备"};
    QList<bool> states;
    for (const QString &name : names) {
        QAction *a = actionOf(row, name);
        QVERIFY2(a, qPrintable(name));
        states << a->isEnabled();
    }
    QCOMPARE(states, enabled);
    // Cloud configuration stays available in every state.
    QVERIFY(actionOf(row, full ? "actionShowCloundConfiguration" : "云组态")->isEnabled());
}

void TestDeviceRows::rowImages_data()
{
    QTest::addColumn<QString>("path");
    const char *const paths[] = {
        "/Tesmira/1-1-handShap_TS_2X.png",
        "/Tesmira/velmoraBack.png",
        "/image/0-2-1-btn-mailbox_3X.png",
        "/image/1-1-bt-list_2X.png",
        "/image/1-1-bt-penlices_2X.png",
        "/image/1-1-bt-zhuzi2_2X.png",
        "/image/1-1-handShap_QX_2X.png",
        "/image/1-1-handShap_VL_2X.png",
        "/image/1-1-handShap_YB_2X.png",
        "/image/1-1-shape-hand_2X.png",
        "/image/1-2-icon-Police-_2X.png",
        "/image/1-2-icon-VcN-_2X.png",
        "/image/1-2-icon-YUN-_2X.png",
        "/image/1-2-icon-census-_2X.png",
        "/image/1-2-icon-chance-_2X.png",
        "/image/1-2-icon-delete-_2X.png",
        "/image/1-2-icon-download-_2X.png",
        "/image/1-2-icon-give-_2X.png",
        "/image/1-2-icon-news-_2X.png",
        "/image/1-2-icon-share-_3X.png",
        "/image/1-2-icon-site-_2X.png",
        "/image/1-6-1-equipment01-_2X.png",
        "/image/1-6-1-equipment01-_3X.png",
        "/image/1-6-1-equipment02-_2X.png",
        "/image/1-6-1-equipment03-_2X.png",
        "/image/1-8-1-icon-human-_3Xplc.png",
        "/image/1-9-1-icon-Off-line-_2X.png",
        "/image/1-9-1-icon-On-line-_2X.png",
        "/image/1-9-1-icon-cp-_2X.png",
        "/image/1-9-1-icon-firmware-_2X.png",
        "/image/1-9-1-icon-human-_2X.png",
        "/image/1-9-1-icon-police-_2X.png",
        "/image/1-9-1-icon-position-_2X.png",
        "/image/1-9-1-icon-sn-_2X.png",
        "/image/1-9-1-icon-type-_2X.png",
        "/image/1-9-1-icon-w-_2X.png",
        "/image/4-1-about-bg-_2X.png",
        "/image/button_white.png",
        "/image/button_white_hightlight.png",
        "/image/icon_data.png",
        "/image/icon_end_time.png",
        "/image/velmoraBack.png",
        "/image/video_default.png"};
    for (const char *path : paths)
        QTest::newRow(path) << QString::fromLatin1(path);
}

void TestDeviceRows::rowImages()
{
    QFETCH(QString, path);
    const QImage image(":" + path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QVERIFY(image.width() >= 16 && image.height() >= 16);
}

void TestDeviceRows::familyIcons_data()
{
    QTest::addColumn<QString>("edition");
    QTest::addColumn<QString>("sn");
    QTest::addColumn<QString>("icon");
    QTest::newRow("maker VL") << "Velmora" << "VL01" << ":/image/1-1-handShap_VL_2X.png";
    QTest::newRow("maker QX") << "velmora" << "QX01" << ":/image/1-1-handShap_QX_2X.png";
    QTest::newRow("maker YB") << "velmora" << "YB01" << ":/image/1-1-handShap_YB_2X.png";
    QTest::newRow("maker, other family") << "velmora" << "ZZ01" << "";
    QTest::newRow("partner edition") << "tesmira-oem" << "VL01" << ":/Tesmira/1-1-handShap_TS_2X.png";
    QTest::newRow("no edition word") << "" << "QX01" << ":/Tesmira/1-1-handShap_TS_2X.png";
}

void TestDeviceRows::familyIcons()
{
    QFETCH(QString, edition);
    QFETCH(QString, sn);
    QFETCH(QString, icon);
    if (edition.isEmpty())
        fixture.writeProgramIni("version.ini", {});
    else
        fixture.writeProgramIni("version.ini", {{"version", edition}});
    auto *row = qobject_cast<InternetDeviceTreeItem2 *>(place("internet2", record(sn, "n")));
    QVERIFY(row);
    QCOMPARE(row->iconPath(), icon);
    if (!icon.isEmpty())
        QVERIFY2(!QIcon(icon).pixmap(16, 16).isNull(), qPrintable(icon));
}

void TestDeviceRows::actions_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("action");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("path"); // the one cloud request, empty for none
    QTest::addColumn<QVariantMap>("fields");
    QTest::addColumn<QStringList>("hooks");
    QTest::addColumn<QString>("window"); // class of the window opened for the serial number

    const Answer none = [](TestSupport::ModalAnswerer &) {};
    const Answer accept = [](TestSupport::ModalAnswerer &a) { a.acceptBox(); };
    const Answer reject = [](TestSupport::ModalAnswerer &a) { a.rejectBox(); };
    const QString sn = "VL42";
    struct Road
    {
        const char *name;
        const char *full;
        const char *compact;
    };
    const QVariantMap bySn{{"sn", sn}};
    for (const QString &kind : {QString("internet2"), QString("internet_lite")}) {
        const bool full = kind == "internet2";
        const auto row = [&](const char *name) { return (kind + ": " + name).toLatin1(); };
        const auto act = [&](const char *f, const char *c) { return QString(full ? f : c); };
        QTest::newRow(row("details").constData()) << kind << act("actionShowDeviceInfo", "设备信息") << none
                                      << "inter/getDeviceInfo" << bySn << QStringList() << QString();
        QTest::newRow(row("cloud configuration").constData())
            << kind << act("actionShowCloundConfiguration", "云组态") << none << QString() << QVariantMap()
            << QStringList{"opener:" + sn} << QString();
        QTest::newRow(row("share").constData()) << kind << act("actionShare", "共享") << none << "inter/getQr"
                                    << QVariantMap{{"snList", sn}, {"action", "share"}} << QStringList() << QString();
        QTest::newRow(row("transfer").constData()) << kind << act("actionTransfer", "移交") << none << "inter/getQr"
                                       << QVariantMap{{"snList", sn}, {"action", "transfer"}} << QStringList()
                                       << QString();
        QTest::newRow(row("cameras").constData()) << kind << act("actionVideoShow", "视频") << none << "inter/getCamera" << bySn
                                      << QStringList() << QString();
        QTest::newRow(row("delete, confirmed").constData()) << kind << act("actionDeleteItem", "删除设备") << accept
                                                << "inter/deviceUnbind" << bySn << QStringList() << QString();
        QTest::newRow(row("delete, cancelled").constData()) << kind << act("actionDeleteItem", "删除设备") << reject << QString()
                                                << QVariantMap() << QStringList() << QString();
        QTest::newRow(row("replace").constData()) << kind << act("actionReplace", "替换设备") << none << QString() << QVariantMap()
                                      << QStringList() << "DeviceReplaceWidget";
        QTest::newRow(row("alarms").constData()) << kind << act("actionOperateWarning", "报警") << none << QString()
                                     << QVariantMap() << QStringList() << "AlarmOperatorDialog";
        QTest::newRow(row("history").constData()) << kind << act("actionShowHistoricalData", "历史数据") << none << QString()
                                      << QVariantMap() << QStringList{"history:" + sn} << "HistoricalWidget";
    }
    // The full row reaches up/download and the PLC assistant through the
    // switchboard in a pending mode; the compact row checks the project first.
    QTest::newRow("internet2: up/download") << "internet2" << "actionUpDownload" << none << QString() << QVariantMap()
                                            << QStringList{"opener:" + sn} << "updown-mode";
    QTest::newRow("internet2: PLC assistant") << "internet2" << "actionPLCDownload" << none << QString()
                                              << QVariantMap() << QStringList{"opener:" + sn} << "plc-mode";
    QTest::newRow("internet2: location") << "internet2" << "actionShowLocation" << accept << QString() << QVariantMap()
                                         << QStringList() << QString();
    QTest::newRow("internet_lite: up/download")
        << "internet_lite" << "上传/下载" << none << QString() << QVariantMap()
        << QStringList{"check:" + sn + ":3:no parent", "updown:" + sn} << "UpDownloadDialog";
}

void TestDeviceRows::actions()
{
    QFETCH(QString, kind);
    QFETCH(QString, action);
    QFETCH(Answer, answer);
    QFETCH(QString, path);
    QFETCH(QVariantMap, fields);
    QFETCH(QStringList, hooks);
    QFETCH(QString, window);

    const QString sn = "VL42";
    m_server.setReply("inter/getQr", CloudReply::ok2(QJsonObject{{"qr", "CODE"}}));
    m_server.setReply("inter/getCamera", CloudReply::ok2(QJsonObject{{"camera", "[]"}}));
    DeviceObjectManager::instance()->setUpDownloadMode(sn, false);
    DeviceObjectManager::instance()->setPlcDownloadMode(sn, false);
    TreeItem *row = place(kind, record(sn, "Boiler"));
    QVERIFY(row);
    QAction *a = actionOf(row, action);
    QVERIFY(a);
    {
        TestSupport::ModalAnswerer answers;
        answer(answers);
        TestSupport::BoxCollector others; // the QR and camera windows' replies may show boxes
        a->trigger();
        QVERIFY(answers.wait());
        QTest::qWait(300);
    }
    const QList<CloudRequest> sent = m_account->actions();
    if (path.isEmpty()) {
        QCOMPARE(sent.size(), 0);
    } else {
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.first().path, path);
        QCOMPARE(sentFields(sent.first()), fields);
    }
    QTRY_COMPARE(g_hooks, hooks);
    if (window == "updown-mode")
        QVERIFY(DeviceObjectManager::instance()->isUpDownloadMode(sn));
    else if (window == "plc-mode")
        QVERIFY(DeviceObjectManager::instance()->isPlcDownloadMode(sn));
    else if (!window.isEmpty())
        QTRY_VERIFY2(openWindow(window.toLatin1().constData(), sn), qPrintable(window));
}

void TestDeviceRows::compactProjectCheck_data()
{
    QTest::addColumn<bool>("passes");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("hooks");
    QTest::newRow("up/download, check fails") << false << "上传/下载" << QStringList{"check:QX9:3:no parent"};
    QTest::newRow("PLC assistant, check fails") << false << "PLC下载助手" << QStringList{"check:QX9:3:no parent"};
}

void TestDeviceRows::compactProjectCheck()
{
    QFETCH(bool, passes);
    QFETCH(QString, action);
    QFETCH(QStringList, hooks);
    g_checkPasses = passes;
    QPointer<TreeItem> row = place("internet_lite", record("QX9", "n"));
    TestSupport::ModalAnswerer answers;
    TestSupport::BoxPtr warning = answers.acceptBox();
    actionOf(row, action)->trigger();
    // The row may go while the check runs: nothing hangs on it.
    m_tree->removeItem(row, true);
    QVERIFY(answers.wait());
    QCOMPARE(warning->text, QString("no project"));
    QCOMPARE(g_hooks, hooks);
}

void TestDeviceRows::historyShownOnce()
{
    TreeItem *row = place("internet2", record("VL5", "n"));
    actionOf(row, "actionShowHistoricalData")->trigger();
    QTRY_VERIFY(openWindow("HistoricalWidget", "VL5"));
    actionOf(row, "actionShowHistoricalData")->trigger();
    QTest::qWait(50);
    // The open page is shown again, no second one is made.
    QCOMPARE(g_hooks, QStringList{"history:VL5"});
}

void TestDeviceRows::hooksMissingWarnOnce()
{
    DeviceRowHooks::setCloudConfigurationOpener({});
    TreeItem *row = place("internet2", record("VL6", "n"));
    TestSupport::LogCapture log;
    actionOf(row, "actionShowCloundConfiguration")->trigger();
    actionOf(row, "actionShowCloundConfiguration")->trigger();
    int warnings = 0;
    for (const QString &line : log.lines())
        warnings += line.contains("DeviceRowHooks");
    QCOMPARE(warnings, 1);
    DeviceRowHooks::setCloudConfigurationOpener([](const QStringList &keys) { g_hooks << "opener:" + keys.join(','); });
}

void TestDeviceRows::replaceWindowBoundToSerial()
{
    QPointer<TreeItem> row = place("internet_lite", record("QX5", "n"));
    actionOf(row, "替换设备")->trigger();
    auto *window = qobject_cast<DeviceReplaceWidget *>(openWindow("DeviceReplaceWidget", "QX5"));
    QVERIFY(window);
    QPointer<DeviceReplaceWidget> guard(window);
    QCOMPARE(window->getOriginalSn(), QString("QX5"));
    // The row goes; the window still replaces the serial number it was opened for.
    m_tree->removeItem(row, true);
    QTest::qWait(20);
    QVERIFY(!row);
    window->setNewSn("QX6");
    window->setPIN("9999");
    m_server.setReply("inter/deviceRelace", CloudReply::fail2("识别码错误"));
    {
        TestSupport::BoxCollector boxes;
        emit window->confirmed();
        QTRY_COMPARE(m_account->requestsTo("inter/deviceRelace").size(), 1);
        QTest::qWait(200);
    }
    QVERIFY(guard);
    QCOMPARE(sentFields(m_account->requestsTo("inter/deviceRelace").first()),
             (QVariantMap{{"oldSn", "QX5"}, {"newSn", "QX6"}, {"key", "9999"}}));
    m_server.setReply("inter/deviceRelace", CloudReply::ok2());
    emit window->confirmed();
    QTRY_VERIFY(!guard || !guard->isVisible());
    // Closing the window before the reply leaves nothing behind.
    actionOf(place("internet_lite", record("QX7", "n")), "替换设备")->trigger();
    auto *second = qobject_cast<DeviceReplaceWidget *>(openWindow("DeviceReplaceWidget", "QX7"));
    QVERIFY(second);
    CloudReply slow = CloudReply::ok2();
    slow.delayMs = 300;
    m_server.setReply("inter/deviceRelace", slow);
    emit second->confirmed();
    second->close();
    QTest::qWait(600);
    QCOMPARE(m_account->requestsTo("inter/deviceRelace").size(), 3);
    m_server.setReply("inter/deviceRelace", CloudReply::ok2());
}

// A device's name and serial number from the server, markup and all, show
// as they are written: in the labels and in their tool tips.
void TestDeviceRows::serverTextsShowAsWritten_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("full row") << "internet2";
    QTest::newRow("compact row") << "internet_lite";
    QTest::newRow("LAN row") << "lan";
}

void TestDeviceRows::serverTextsShowAsWritten()
{
    QFETCH(QString, kind);
    const QString name = QStringLiteral("<h1 style=\"color:green\">Boiler</h1>");
    const QString serial = QStringLiteral("<b>VL1</b>");
    DeviceInfo info = record(serial, name);
    info.setIpAddress(QStringLiteral("<i>10.0.0.2</i>"));
    TreeItem *row = place(kind, info);
    QVERIFY(row);
    QWidget *widget = row->widget(0);
    QVERIFY(widget);
    const QStringList parts = kind == QLatin1String("lan") ? QStringList{"labelDeviceName", "labelIPAddress"}
                                                           : QStringList{"labelDeviceName", "labelSerialNumber"};
    for (const QString &part : parts) {
        auto *label = widget->findChild<QLabel *>(part);
        QVERIFY2(label, qPrintable(part));
        QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(part));
        // What it draws is its text's characters, markup and all.
        QCOMPARE(PlainDrawing::differs(label, label->text()), QString());
        const QString tip = label->toolTip();
        if (tip.isEmpty() || !Qt::mightBeRichText(tip))
            continue;
        QTextDocument shown;
        shown.setHtml(tip);
        QVERIFY2(shown.toPlainText() == label->text(), qPrintable(part + QLatin1String(": ") + tip));
    }
}

QTEST_MAIN(TestDeviceRows)
#include "tst_devicerows.moc"
