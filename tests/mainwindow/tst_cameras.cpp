// The cameras of a device against the local cloud server: the camera list
// text read and written whole, adds, changes and deletes, texts that cannot
// be read, the device service's window through the program's hook, the camera
// row (its copy, its menu, its players started through the process layer).

#include "cloud/clientrequest.h"
#include "core/ostrelconfiguremanager.h"
#include "devices/devicemanager.h"
#include "devicetree/deviceitemfactory.h"
#include "devicetree/treewidget.h"
#include "mainwindow/uimanager.h"
#include "mainwindow/videoadddevicedlg.h"
#include "mainwindow/videooperatordialog.h"
#include "mainwindow/videotreeitem.h"

#include "tests/support/cloudserver.h"
#include "tests/support/fixture.h"
#include "tests/support/guitest.h"
#include "tests/widgets/kit/plaindrawing.h"

#include <QAction>

#include <algorithm>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidgetItem>
#include <QToolButton>
#include <QToolTip>

// Drives the camera window and its rows by clicks, slots and actions, then compares the rows shown
// with the JSON that reaches a local server. The text enters through setCameraObj(), becomes one
// VideoTreeItem per array element, and an add, delete or change goes back as one
// inter/updateDevice request carrying the whole list. initTestCase() points the process-wide
// request settings at that server; init() and cleanup() reset the request log, the open windows
// and the player settings between tests. The player tests copy a program to the player's path and
// read the .record file it leaves.
static const TestSupport::Fixture fixture("tst_cameras");

namespace {

// Only row 0 has velmora true; Yard is row 1 and Hall row 2. The keys stand as name, data,
// velmora, so a text sent back, whose keys are sorted, differs from this one even when the cameras
// are the same.
const char *const kThree = "[{\"name\":\"门口\",\"data\":\"P2P-1\",\"velmora\":true},"
                           "{\"name\":\"Yard\",\"data\":\"rtmp://10.0.0.5/live\",\"velmora\":false},"
                           "{\"name\":\"Hall\",\"data\":\"rtmp://h\",\"velmora\":false}]";

// The rows in display order.
QList<TreeItem *> rows(const VideoOperatorDialog &dialog)
{
    // getItems() is not relied on for order, so the items are sorted by their index in the tree.
    // Tests can then address a row by its position in the JSON array.
    TreeWidget *tree = dialog.treeWidget();
    QList<TreeItem *> items = tree->getItems();
    std::sort(items.begin(), items.end(),
              [tree](TreeItem *a, TreeItem *b) { return tree->indexOfItem(a) < tree->indexOfItem(b); });
    return items;
}

QStringList names(const VideoOperatorDialog &dialog)
{
    QStringList list;
    for (TreeItem *row : rows(dialog))
        list << static_cast<VideoTreeItem *>(row)->videoInfo().name;
    return list;
}

VideoTreeItem *row(const VideoOperatorDialog &dialog, int index)
{
    // value() returns null for an index past the end, and the cast keeps it null. Callers use the
    // result at once, so the index must exist in the loaded text.
    return static_cast<VideoTreeItem *>(rows(dialog).value(index));
}

} // namespace

// init() and cleanup() run around each data row as well as each plain test, so a row does not see
// the requests or windows of the one before.
class tst_Cameras : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loading_data();
    void loading();
    void sameTextTwiceLoadsOnce();
    void unreadableTextIsReadOnly();
    void addSendsTheWholeList();
    void addingAStoredCameraIsRefused();
    void deleting_data();
    void deleting();
    void modifying_data();
    void modifying();
    void extraMembersAreKept();
    void deviceServiceOpensTheWindow();

    void factoryRowIsEmptyUntilUpdated();
    void copyKeepsTheCamera();
    void rowMenuHoldsOnlyItsOwnActions();
    void rowButtonsShowTheirActions();
    void rowModifyDialog();
    void openStartsThePlayer_data();
    void openStartsThePlayer();
    void missingPlayer();
    void optionLikeAddressIsRefused();

private:
    QList<QJsonArray> sent() const;
    QString installPlayer(const QString &relative);

    CloudServer m_server;
};

void tst_Cameras::initTestCase()
{
    OstrelConfigureManager::instance()->setApiMode(2);
    QVERIFY(m_server.listen());
    // Host name and token are static settings of ClientRequest, so they also hold for requests
    // made inside DeviceManager and the window. The address is read once the server is listening.
    ClientRequest::setHostName(m_server.baseUrl());
    ClientRequest::setToken("tok");
    // As the program installs and connects them.
    DeviceItemFactory::setVideoRowMaker([] { return new VideoTreeItem; });
    // Connected once here, so one request for the window calls open() once. Connecting in init()
    // would add a further connection per test and call it several times.
    connect(DeviceManager::instance(), &DeviceManager::cameraWindowRequested, UIManager::instance(),
            &VideoOperatorDialog::open);
}

void tst_Cameras::init()
{
    // Tests compare requestCount() and sent().size() with absolute numbers such as 0 and 1, so the
    // log must start empty.
    m_server.clearRequests();
    m_server.setDefaultHandler([](const CloudRequest &) { return CloudReply::ok2(); });
}

void tst_Cameras::cleanup()
{
    // A failing check returns from its test at once and can leave windows open. Without closing
    // them here, a later search through the top-level widgets could find a window of an earlier
    // test.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<VideoOperatorDialog *>(w) || qobject_cast<VideoAddDeviceDlg *>(w))
            w->close();
    }
    // Deletion asked for with deleteLater() normally waits for the event loop. Sending the
    // DeferredDelete events carries it out now, before the next test looks for windows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // missingPlayer() stores a path that leads nowhere; with the keys removed, the tests after it
    // use the default player paths again.
    OstrelConfigureManager::instance()->removeKey("videoPlayer");
    OstrelConfigureManager::instance()->removeKey("videoPlayerVelmora");
}

// Parses the camera field of each inter/updateDevice request, in order of arrival, and skips
// requests to other paths. The size of the result is therefore the number of saves, whatever else
// was asked of the server. A field that is not a JSON array gives an empty array but still counts
// as a save.
QList<QJsonArray> tst_Cameras::sent() const
{
    QList<QJsonArray> list;
    for (const CloudRequest &r : m_server.requests()) {
        if (r.path == "inter/updateDevice")
            list << QJsonDocument::fromJson(r.fields.value("camera").toUtf8()).array();
    }
    return list;
}

void tst_Cameras::loading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("data");
    QTest::addColumn<QList<bool>>("kinds");
    // An empty text counts as an empty list, not as an unreadable one: the window must stay
    // editable.
    QTest::newRow("empty text") << QString() << QStringList() << QStringList() << QList<bool>();
    QTest::newRow("empty array") << "[]" << QStringList() << QStringList() << QList<bool>();
    QTest::newRow("three") << kThree << QStringList{"门口", "Yard", "Hall"}
                           << QStringList{"P2P-1", "rtmp://10.0.0.5/live", "rtmp://h"} << QList<bool>{true, false, false};
    // Names from the server that would read as markup.
    QTest::newRow("markup names")
        << "[{\"name\":\"<b>门口</b>\",\"data\":\"P2P-1\",\"velmora\":true},"
           "{\"name\":\"<img src=\\\":/x.png\\\" width=40 height=40>\",\"data\":\"rtmp://h\",\"velmora\":false}]"
        << QStringList{"<b>门口</b>", "<img src=\":/x.png\" width=40 height=40>"} << QStringList{"P2P-1", "rtmp://h"}
        << QList<bool>{true, false};
    // Wrong types fall back instead of failing, as with QJsonValue: 5 and an array give an empty
    // string, the string "true" and the number 1 give false. The elements still count, so two rows
    // appear.
    QTest::newRow("mistyped members") << "[{\"name\":5,\"data\":[\"x\"],\"velmora\":\"true\"},{\"velmora\":1}]"
                                      << QStringList{"", ""} << QStringList{"", ""} << QList<bool>{false, false};
    QTest::newRow("no object") << "[\"a\",3,null]" << QStringList{"", "", ""} << QStringList{"", "", ""}
                               << QList<bool>{false, false, false};
    // Valid JSON without an array at the top gives no rows, yet the window stays editable, unlike
    // with text that cannot be parsed.
    QTest::newRow("top-level object") << "{\"name\":\"a\",\"data\":\"b\",\"velmora\":true}" << QStringList() << QStringList()
                                      << QList<bool>();
}

void tst_Cameras::loading()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QFETCH(QStringList, data);
    QFETCH(QList<bool>, kinds);
    VideoOperatorDialog dialog;
    dialog.setDeviceSn("D1");
    dialog.setCameraObj(text);
    QCOMPARE(::names(dialog), names);
    for (int i = 0; i < names.size(); ++i) {
        const VideoInfo info = row(dialog, i)->videoInfo();
        QCOMPARE(info.data, data.at(i));
        QCOMPARE(info.isVelmora, kinds.at(i));
        QCOMPARE(info.deviceSn, QStringLiteral("D1"));
        QCOMPARE(row(dialog, i)->labelNickname()->text(), names.at(i));
        // A camera's name comes from the server: never read as markup.
        QCOMPARE(row(dialog, i)->labelNickname()->textFormat(), Qt::PlainText);
        QCOMPARE(PlainDrawing::differs(row(dialog, i)->labelNickname(), names.at(i)), QString());
        QCOMPARE(row(dialog, i)->labelVedio()->styleSheet(),
                 kinds.at(i) ? QStringLiteral("border-image: url(:/image/video_velmora.png);")
                             : QStringLiteral("border-image: url(:/image/video_default.png);"));
    }
    QVERIFY(!dialog.isReadOnly());
    QVERIFY(dialog.pushButtonAdd()->isEnabled());
    QCOMPARE(m_server.requestCount(), 0);
}

void tst_Cameras::sameTextTwiceLoadsOnce()
{
    VideoOperatorDialog dialog;
    TestSupport::LogCapture log;
    dialog.setCameraObj(kThree);
    VideoTreeItem *first = row(dialog, 0);
    dialog.setCameraObj(kThree);
    // The same pointer proves that the row was kept, not rebuilt with equal contents.
    QCOMPARE(row(dialog, 0), first);
    QVERIFY(!log.contains("jsonArray.size 3") || log.lines().filter("jsonArray.size").size() == 1);
    // Another text replaces the rows.
    dialog.setCameraObj("[{\"name\":\"Only\",\"data\":\"x\",\"velmora\":false}]");
    QCOMPARE(names(dialog), QStringList{"Only"});
}

void tst_Cameras::unreadableTextIsReadOnly()
{
    VideoOperatorDialog dialog;
    dialog.setDeviceSn("D1");
    dialog.setCameraObj(kThree);
    TestSupport::LogCapture log;
    dialog.setCameraObj("not [json");
    QVERIFY(log.contains("VideoOperatorDialog::setCameraObj is not a json string!"));
    QVERIFY(dialog.isReadOnly());
    QVERIFY(!dialog.pushButtonAdd()->isEnabled());
    QVERIFY(!dialog.labelMessage()->text().isEmpty());
    QVERIFY(dialog.treeWidget()->getItems().isEmpty());
    // Nothing reaches the cloud, whatever is tried.
    dialog.slotAddItem("New", "rtmp://n", false);
    // The slots are called directly, because the disabled button cannot lead to them. The first
    // VideoInfo equals Yard of the earlier text, so a list kept from before would still have
    // something to change.
    dialog.slotModifyItem(VideoInfo{"Yard", "rtmp://10.0.0.5/live", false, "D1"}, VideoInfo{"Y", "z", true, ""});
    // A request would go out asynchronously, so the event loop runs for a while before a count of
    // zero is believed.
    QTest::qWait(100);
    QCOMPARE(m_server.requestCount(), 0);
    QVERIFY(dialog.treeWidget()->getItems().isEmpty());
    // A readable text makes it editable again.
    dialog.setCameraObj("[]");
    QVERIFY(!dialog.isReadOnly());
    QVERIFY(dialog.pushButtonAdd()->isEnabled());
}

void tst_Cameras::addSendsTheWholeList()
{
    VideoOperatorDialog dialog;
    dialog.setDeviceSn("D2");
    dialog.setCameraObj(QString());
    dialog.show(false, false, Widget::Plain);
    QTest::mouseClick(dialog.pushButtonAdd(), Qt::LeftButton);
    // The dialog is found as a child of the window while it is still open, so the click on the add
    // button must return without waiting for the dialog to close.
    VideoAddDeviceDlg *add = dialog.findChild<VideoAddDeviceDlg *>();
    QVERIFY(add && add->isVisible());
    QCOMPARE(add->windowTitle(), QStringLiteral("新增摄像头"));
    QTest::mouseClick(add->toolButtonOther(), Qt::LeftButton);
    add->lineEdit()->setText("门口");
    add->lineEdit_2()->setText("rtmp://x");
    QTest::mouseClick(add->pushButtonOK(), Qt::LeftButton);
    QCOMPARE(names(dialog), QStringList{"门口"});
    QTRY_COMPARE(sent().size(), 1);
    const CloudRequest request = m_server.lastRequest();
    QCOMPARE(request.fields.value("sn"), QStringLiteral("D2"));
    // Compact, keys in order, UTF-8 unescaped.
    QCOMPARE(request.fields.value("camera"), QStringLiteral("[{\"data\":\"rtmp://x\",\"name\":\"门口\",\"velmora\":false}]"));
}

void tst_Cameras::addingAStoredCameraIsRefused()
{
    VideoOperatorDialog dialog;
    dialog.setDeviceSn("D2");
    dialog.setCameraObj(kThree);
    TestSupport::ModalAnswerer answers;
    TestSupport::BoxPtr box = answers.acceptBox();
    // Name, address and kind all equal row 1. The answer is prepared before this call, because a
    // modal box would keep the call from returning until it is closed.
    dialog.slotAddItem("Yard", "rtmp://10.0.0.5/live", false);
    QVERIFY(answers.wait());
    QVERIFY(!box->text.isEmpty());
    QCOMPARE(dialog.treeWidget()->getItems().size(), 3);
    QTest::qWait(100);
    QCOMPARE(m_server.requestCount(), 0);
    // The same name and address of the other kind is another camera.
    dialog.slotAddItem("Yard", "rtmp://10.0.0.5/live", true);
    QCOMPARE(dialog.treeWidget()->getItems().size(), 4);
    // Exactly one request also shows that the refused camera was not sent late.
    QTRY_COMPARE(sent().size(), 1);
    QCOMPARE(sent().first().size(), 4);
}

void tst_Cameras::deleting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the third of three") << QString(kThree) << 2
                                        << "[{\"data\":\"P2P-1\",\"name\":\"门口\",\"velmora\":true},{\"data\":\"rtmp://10.0.0.5/live\",\"name\":\"Yard\",\"velmora\":false}]";
    // The entry dropped from the text is found by name and address without the kind, first match
    // first: the action is triggered on row 1, velmora false, yet entry 0, velmora true, is the
    // one missing from the sent list.
    QTest::newRow("two alike: the first goes")
        << "[{\"name\":\"A\",\"data\":\"1\",\"velmora\":true},{\"name\":\"A\",\"data\":\"1\",\"velmora\":false},{\"name\":\"B\",\"data\":\"2\",\"velmora\":false}]"
        << 1 << "[{\"data\":\"1\",\"name\":\"A\",\"velmora\":false},{\"data\":\"2\",\"name\":\"B\",\"velmora\":false}]";
}

void tst_Cameras::deleting()
{
    QFETCH(QString, text);
    QFETCH(int, row);
    QFETCH(QString, expected);
    VideoOperatorDialog dialog;
    dialog.setDeviceSn("D3");
    dialog.setCameraObj(text);
    const int before = dialog.treeWidget()->getItems().size();
    ::row(dialog, row)->actionDelete()->trigger();
    QCOMPARE(dialog.treeWidget()->getItems().size(), before - 1);
    QTRY_COMPARE(sent().size(), 1);
    QCOMPARE(m_server.lastRequest().fields.value("camera"), expected);
}

void tst_Cameras::modifying_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("velmora");
    QTest::addColumn<QString>("expected"); // empty: nothing sent
    QTest::newRow("unchanged") << QString(kThree) << 1 << "Yard" << "rtmp://10.0.0.5/live" << false << QString();
    // A change is a removal plus an append, even if name and address stay: the order 门口, Yard,
    // Hall becomes Yard, Hall, 门口.
    QTest::newRow("kind only: moves to the end")
        << QString(kThree) << 0 << "门口" << "P2P-1" << false
        << "[{\"data\":\"rtmp://10.0.0.5/live\",\"name\":\"Yard\",\"velmora\":false},{\"data\":\"rtmp://h\",\"name\":\"Hall\",\"velmora\":false},{\"data\":\"P2P-1\",\"name\":\"门口\",\"velmora\":false}]";
    // Entry 0 is taken out and the changed camera appended, so A, A, B becomes A, B, C. The second
    // A has the same three values and must survive: one change removes one entry, not all equal
    // ones.
    QTest::newRow("two alike in a row: only the first")
        << "[{\"name\":\"A\",\"data\":\"1\",\"velmora\":true},{\"name\":\"A\",\"data\":\"1\",\"velmora\":true},{\"name\":\"B\",\"data\":\"2\",\"velmora\":false}]"
        << 0 << "C" << "3" << false
        << "[{\"data\":\"1\",\"name\":\"A\",\"velmora\":true},{\"data\":\"2\",\"name\":\"B\",\"velmora\":false},{\"data\":\"3\",\"name\":\"C\",\"velmora\":false}]";
}

void tst_Cameras::modifying()
{
    QFETCH(QString, text);
    QFETCH(int, row);
    QFETCH(QString, name);
    QFETCH(QString, data);
    QFETCH(bool, velmora);
    QFETCH(QString, expected);
    VideoOperatorDialog dialog;
    dialog.setDeviceSn("D4");
    dialog.setCameraObj(text);
    VideoTreeItem *camera = ::row(dialog, row);
    QSignalSpy modified(camera, &VideoTreeItem::sndModifyItem);
    camera->slotModifyItem(name, data, velmora);
    // The row signals even in the unchanged case, so it is the receiving side that finds nothing
    // to send.
    QCOMPARE(modified.count(), 1);
    QCOMPARE(camera->videoInfo().name, name);
    QCOMPARE(camera->videoInfo().isVelmora, velmora);
    QCOMPARE(camera->videoInfo().deviceSn, QStringLiteral("D4"));
    QCOMPARE(camera->labelVedio()->styleSheet(), velmora ? QStringLiteral("border-image: url(:/image/video_velmora.png);")
                                                         : QStringLiteral("border-image: url(:/image/video_default.png);"));
    if (expected.isEmpty()) {
        QTest::qWait(100);
        QCOMPARE(m_server.requestCount(), 0);
        return;
    }
    QTRY_COMPARE(sent().size(), 1);
    QCOMPARE(m_server.lastRequest().fields.value("camera"), expected);
}

void tst_Cameras::extraMembersAreKept()
{
    VideoOperatorDialog dialog;
    dialog.setDeviceSn("D5");
    // Row 0 is not touched but holds a numeric name and an additional member. They come back as 7
    // and 2, so the deletion works on the stored JSON. A list rebuilt from the rows would have
    // lost both, since a numeric name is read as an empty string.
    dialog.setCameraObj("[{\"name\":7,\"data\":\"x\",\"velmora\":true,\"zoom\":2},{\"name\":\"B\",\"data\":\"2\",\"velmora\":false}]");
    row(dialog, 1)->actionDelete()->trigger();
    QTRY_COMPARE(sent().size(), 1);
    QCOMPARE(m_server.lastRequest().fields.value("camera"), QStringLiteral("[{\"data\":\"x\",\"name\":7,\"velmora\":true,\"zoom\":2}]"));
}

void tst_Cameras::deviceServiceOpensTheWindow()
{
    m_server.setReply("inter/getCamera", CloudReply::ok2(QJsonObject{{"camera", QString(kThree)}}));
    // No window is created by this call itself: the reply leads DeviceManager to emit
    // cameraWindowRequested, which initTestCase() connected to VideoOperatorDialog::open.
    DeviceManager::instance()->getCamera("D6");
    VideoOperatorDialog *window = nullptr;
    QTRY_VERIFY((window = qobject_cast<VideoOperatorDialog *>(Widget::findWidgetByTag("D6", "VideoOperatorDialog"))));
    QVERIFY(window->isVisible());
    QVERIFY(window->windowTitle().endsWith("(D6)"));
    QCOMPARE(window->deviceSn(), QStringLiteral("D6"));
    QCOMPARE(window->cameraObj(), QString(kThree));
    QCOMPARE(window->treeWidget()->getItems().size(), 3);
    // A second request shows the open window.
    bool done = false;
    DeviceManager::instance()->getCamera("D6", [&done](const QJsonObject &) { done = true; });
    QTRY_VERIFY(done);
    // A surplus window marked for deletion would still be found, so pending deletions are carried
    // out before counting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(Widget::findWidgetsByTag("D6", "VideoOperatorDialog").size(), 1);
    // A failure opens nothing.
    m_server.setReply("inter/getCamera", CloudReply::fail2("no"));
    DeviceManager::instance()->getCamera("D7");
    QTest::qWait(300);
    QVERIFY(!Widget::findWidgetByTag("D7", "VideoOperatorDialog"));
}

void tst_Cameras::factoryRowIsEmptyUntilUpdated()
{
    std::unique_ptr<TreeItem> made(DeviceItemFactory::create("VideoTreeItem"));
    auto *camera = qobject_cast<VideoTreeItem *>(made.get());
    QVERIFY(camera);
    QCOMPARE(camera->itemType(), QStringLiteral("VideoTreeItem"));
    // Creating a row builds no labels; labelNickname() is null until updateItem() has run, so code
    // that takes a row from the factory must not touch its labels before that.
    QVERIFY(!camera->labelNickname());
    camera->updateItem();
    QVERIFY(camera->labelNickname());
    QCOMPARE(camera->labelNickname()->text(), QString());
    QCOMPARE(camera->labelVedio()->styleSheet(), QStringLiteral("border-image: url(:/image/video_default.png);"));
    QVERIFY(!DeviceItemFactory::createDeviceItem("videotreeitem", DeviceInfo()));
}

void tst_Cameras::copyKeepsTheCamera()
{
    // The source lives on the stack, so only the clone may go into the tree, which deletes the
    // rows it owns.
    VideoTreeItem source(VideoInfo{"Gate", "P2P-9", true, "D8"});
    TreeWidget tree;
    // The tree owns the copy once it is added.
    auto *camera = qobject_cast<VideoTreeItem *>(DeviceItemFactory::clone(&source));
    QVERIFY(camera);
    QCOMPARE(camera->videoInfo(), source.videoInfo());
    tree.addItem(camera, QString(), -1);
    QVERIFY(camera->labelNickname());
    QCOMPARE(camera->labelNickname()->text(), QStringLiteral("Gate"));
    QCOMPARE(camera->labelData()->text(), QStringLiteral("P2P-9"));
    tree.clear(true);
}

void tst_Cameras::rowMenuHoldsOnlyItsOwnActions()
{
    VideoOperatorDialog dialog;
    dialog.setCameraObj(kThree);
    dialog.show(false, false, Widget::Plain);
    TreeWidget *tree = dialog.treeWidget();
    VideoTreeItem *camera = row(dialog, 0);
    // The rectangle is in viewport coordinates and needs a tree that has been laid out, hence the
    // show() above.
    const QPoint onRow = tree->visualItemRect(camera->treeWidgetItem()).center();
    std::unique_ptr<QMenu> menu(tree->buildMenu(onRow));
    QStringList texts;
    if (menu) {
        for (QAction *a : menu->actions()) {
            if (!a->isSeparator())
                texts << a->text();
        }
    }
    QCOMPARE(texts, (QStringList{"修改信息", "删除设备", "打开设备"}));
    // Three pixels above the bottom edge lies below the three rows. No menu at all and a menu
    // without actions are both accepted.
    std::unique_ptr<QMenu> empty(tree->buildMenu(QPoint(5, tree->viewport()->height() - 3)));
    QVERIFY(!empty || empty->actions().isEmpty());
}

// Each row button shows its own picture (its white sign differs from the
// others') and its action's text as tool tip.
void tst_Cameras::rowButtonsShowTheirActions()
{
    VideoTreeItem camera(VideoInfo{"Yard", "rtmp://y", false, "D9"});
    QWidget *row = camera.widget(0);
    QVERIFY(row);
    const char *names[] = {"toolButtonEdit", "toolButtonDelete", "toolButtonOpen"};
    const QStringList texts = {"修改信息", "删除设备", "打开设备"};
    QList<QImage> signs;
    for (int i = 0; i < 3; ++i) {
        auto *button = row->findChild<QToolButton *>(QLatin1String(names[i]));
        QVERIFY(button);
        QCOMPARE(button->toolTip(), texts.at(i));
        const QImage picture = button->icon().pixmap(42, 42).toImage().convertToFormat(QImage::Format_ARGB32);
        // One bit per pixel: 1 where the picture is nearly opaque and nearly white. Opaque (255,
        // 255, 255) gives 1; opaque (40, 120, 220) gives 0, because its smallest channel is 40.
        // Two buttons with the same sign on different colours would thus be caught. A new QImage
        // has undefined contents, so the loops must set every pixel.
        QImage sign(picture.size(), QImage::Format_Mono);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                sign.setPixel(x, y, c.alpha() > 200 && qMin(c.red(), qMin(c.green(), c.blue())) > 200);
            }
        }
        signs << sign;
    }
    QVERIFY(signs.at(0) != signs.at(1));
    QVERIFY(signs.at(1) != signs.at(2));
    QVERIFY(signs.at(0) != signs.at(2));
    // The tool tip paints its own ground: the row's see-through rule does not
    // reach it.
    row->show();
    QVERIFY(QTest::qWaitForWindowExposed(row));
    auto *edit = row->findChild<QToolButton *>(QStringLiteral("toolButtonEdit"));
    QToolTip::showText(edit->mapToGlobal(QPoint(4, 4)), edit->toolTip(), edit);
    QWidget *tip = nullptr;
    // The tool tip's class is private to Qt, so it is found by class name among the top-level
    // widgets. It may appear after showText() has returned, hence the retries.
    QTRY_VERIFY((tip = [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->inherits("QTipLabel") && w->isVisible())
                return w;
        }
        return static_cast<QWidget *>(nullptr);
    }()));
    const QImage shown = tip->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Two pixels from the left edge at half height samples the ground rather than the text. Alpha
    // 255 means that nothing shows through.
    QVERIFY(qAlpha(shown.pixel(2, shown.height() / 2)) == 255);
    QToolTip::hideText();
}

void tst_Cameras::rowModifyDialog()
{
    VideoTreeItem camera(VideoInfo{"Yard", "rtmp://y", false, "D9"});
    QSignalSpy modified(&camera, &VideoTreeItem::sndModifyItem);
    camera.actionModify()->trigger();
    VideoAddDeviceDlg *dialog = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<VideoAddDeviceDlg *>(w); d && d->isVisible())
            dialog = d;
    }
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("修改摄像头"));
    QCOMPARE(dialog->lineEdit()->text(), QStringLiteral("Yard"));
    dialog->lineEdit()->setText("Yard 2");
    QTest::mouseClick(dialog->pushButtonOK(), Qt::LeftButton);
    QCOMPARE(modified.count(), 1);
    // Argument 0 is the camera before the change, argument 1 the one after it. The second carries
    // no serial, so a receiver has to take the serial from the first or from the row, which keeps
    // D9.
    const VideoInfo before = modified.first().at(0).value<VideoInfo>();
    const VideoInfo after = modified.first().at(1).value<VideoInfo>();
    QCOMPARE(before.name, QStringLiteral("Yard"));
    QCOMPARE(after.name, QStringLiteral("Yard 2"));
    QVERIFY(!after.isVelmora);
    QVERIFY(after.deviceSn.isEmpty());
    QCOMPARE(camera.videoInfo().deviceSn, QStringLiteral("D9"));
    QCOMPARE(camera.labelNickname()->text(), QStringLiteral("Yard 2"));
}

QString tst_Cameras::installPlayer(const QString &relative)
{
    const QString path = fixture.programFolder() + "/" + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QFile::copy() does not overwrite, so an old copy must go first. The old .record must go too,
    // or a test would take the previous run's record for its own.
    QFile::remove(path);
    QFile::remove(path + ".record");
    if (!QFile::copy(STANDIN_PROGRAM, path))
        return QString();
    return path;
}

void tst_Cameras::openStartsThePlayer_data()
{
    QTest::addColumn<bool>("velmora");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("player");
    QTest::newRow("maker's camera") << true << "P2P-CAM-1" << "videoplayer/doVuveVirozOradez.exe";
    // The address holds two spaces. Split like a command line it would arrive as three arguments;
    // the record must show it as one.
    QTest::newRow("other camera, spaces") << false << "rtmp://10.0.0.5/live stream 1" << "videoplayer/video-player.exe";
}

void tst_Cameras::openStartsThePlayer()
{
    QFETCH(bool, velmora);
    QFETCH(QString, data);
    QFETCH(QString, player);
    const QString path = installPlayer(player);
    QVERIFY(!path.isEmpty());
    // Run from another working folder: the players are found beside the program.
    QTemporaryDir elsewhere;
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());
    VideoTreeItem camera(VideoInfo{"Cam", data, velmora, "D1"});
    camera.actionOpenVideo()->trigger();
    // Restored before the next check, since a failing check returns at once and would leave the
    // process in a folder that QTemporaryDir deletes.
    QDir::setCurrent(cwd);
    QFile record(path + ".record");
    QTRY_VERIFY(record.exists());
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(record.readAll()).split('\n');
    QCOMPARE(lines.filter(QRegularExpression("^arg ")), QStringList{"arg " + data});
}

void tst_Cameras::missingPlayer()
{
    OstrelConfigureManager::instance()->setData("videoPlayer", "videoplayer/none.exe");
    TestSupport::ModalAnswerer answers;
    TestSupport::BoxPtr box = answers.acceptBox();
    VideoTreeItem camera(VideoInfo{"Cam", "rtmp://a", false, "D1"});
    camera.openVideo();
    QVERIFY(answers.wait());
    QCOMPARE(box->text, QStringLiteral("摄像头插件缺失，若需使用，请重新安装程序"));
}

void tst_Cameras::optionLikeAddressIsRefused()
{
    // With the player in place, the box that follows is not about a missing player, and a start
    // would leave a .record file.
    const QString path = installPlayer("videoplayer/video-player.exe");
    TestSupport::ModalAnswerer answers;
    TestSupport::BoxPtr box = answers.acceptBox();
    VideoTreeItem camera(VideoInfo{"Cam", "--config=/etc/passwd", false, "D1"});
    camera.openVideo();
    QVERIFY(answers.wait());
    QVERIFY(box->text.contains("-"));
    QTest::qWait(300);
    QVERIFY(!QFile::exists(path + ".record"));
}

QTEST_MAIN(tst_Cameras)
#include "tst_cameras.moc"
