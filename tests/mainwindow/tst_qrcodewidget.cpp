// Sharing by QR code against the local cloud server: the device service's
// share and hand-over windows through the program's hook, the drawn code read
// back, the roles by permission and their code requests, saving the picture,
// the share list with its masking and withdrawals, and replies that come
// after their window closed.

#include "cloud/clientrequest.h"
#include "core/ostrelconfiguremanager.h"
#include "devices/devicemanager.h"
#include "mainwindow/qrcodewidget.h"
#include "mainwindow/sharedevicedelete.h"
#include "mainwindow/uimanager.h"
#include "platform/qrcode.h"
#include "widgets/kit/framehead.h"

#include "tests/support/cloudserver.h"
#include "tests/support/fixture.h"
#include "tests/support/guitest.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QStandardPaths>

// Runs the QR code window and the share list window against a local HTTP server that stands in for
// the cloud. Device service calls go out as requests, the replies open or update windows through
// the connected signal, and the tests decode the displayed picture to learn which reply produced
// it. All tests share one server, so init() clears its request log and sets the common replies
// again, and cleanup() closes and deletes leftover windows. The fixture is a static object, built
// before QTEST_MAIN creates the application. Delayed replies and guarded pointers cover windows
// that close while a request is still under way.
static const TestSupport::Fixture fixture("tst_qrcodewidget");

namespace {

// Decodes the pixmap the label holds, so a test checks what is displayed and not the text handed
// to drawQRCode(). ReturnByValue selects the pixmap() overload that returns an object instead of a
// pointer.
QString decoded(const QRCodeWidget *window)
{
    return QRCode::decodeImage(window->labelQRCodeImage()->pixmap(Qt::ReturnByValue).toImage(), 4096);
}

// Hidden windows are left out, since a closed window stays among the top-level widgets until it is
// deleted. The order of the list is not fixed, so callers check its size before taking the first.
QList<QRCodeWidget *> openWindows()
{
    QList<QRCodeWidget *> list;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *q = qobject_cast<QRCodeWidget *>(w); q && q->isVisible())
            list << q;
    }
    return list;
}

// Builds one entry of a share list reply. An empty text still puts its key into the object, which
// differs from an entry without the key; shareListTable() tries both.
QJsonObject user(int id, const QString &cellphone, const QString &email, const QString &nickname)
{
    return QJsonObject{{"id", id}, {"cellphone", cellphone}, {"email", email}, {"nickname", nickname}};
}

} // namespace

class tst_QRCodeWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void drawnCodeReadsBack();
    void permissions_data();
    void permissions();
    void shareOpensTheWindow_data();
    void shareOpensTheWindow();
    void secondShareShowsTheOpenWindow();
    void titleShowsWhole_data();
    void titleShowsWhole();
    void roleRequests_data();
    void roleRequests();
    void failedRoleRequest();
    void replyAfterCloseIsDropped();
    void escapeCloses();
    void saveProposesAndRemembersTheFolder();

    void maskCellphone_data();
    void maskCellphone();
    void shareListTable();
    void shareListWithoutUsers_data();
    void shareListWithoutUsers();
    void withdrawingAShareReloads();
    void shareListOpensFromTheCodeWindow();
    void shareListReplyAfterCloseIsDropped();
    void unbindReplyAfterCloseIsDropped();

private:
    CloudServer m_server;
    QMetaObject::Connection m_hook;
};

void tst_QRCodeWidget::initTestCase()
{
    OstrelConfigureManager::instance()->setApiMode(2);
    QVERIFY(m_server.listen());
    // Comes after listen(), so that requests are directed to a server that is already listening.
    ClientRequest::setHostName(m_server.baseUrl());
    ClientRequest::setToken("tok");
    ClientRequest::setErrorSlot(UIManager::instance(), SLOT(showError(QString)));
    // As the program connects it.
    m_hook = connect(DeviceManager::instance(), &DeviceManager::qrCodeWindowRequested, UIManager::instance(),
                     &QRCodeWidget::open);
}

// Runs before each test. Several tests replace the inter/getQr reply with a failing, late or
// codeless one, so the usual handler is installed again here.
void tst_QRCodeWidget::init()
{
    m_server.clearRequests();
    m_server.setDefaultHandler([](const CloudRequest &) { return CloudReply::ok2(); });
    // The code repeats what was asked: action "share" with serials "S1,S2" gives
    // "CODE-share-S1,S2". Decoding the picture therefore shows which request it came from.
    m_server.setHandler("inter/getQr", [](const CloudRequest &r) {
        return CloudReply::ok2(QJsonObject{{"qr", "CODE-" + r.fields.value("action") + "-" + r.fields.value("snList")}});
    });
}

// Runs after each test, also a failed one, so that no open window reaches the next test, where
// share() would find it and send no request.
void tst_QRCodeWidget::cleanup()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QRCodeWidget *>(w) || qobject_cast<shareDeviceDelete *>(w))
            w->close();
    }
    // Deletion on close is only posted as an event. Sending the deferred deletes here removes the
    // windows now, without waiting for an event loop to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_QRCodeWidget::drawnCodeReadsBack()
{
    QRCodeWidget window;
    window.drawQRCode("https://cloud.example/s?c=42");
    QCOMPARE(window.labelQRCodeImage()->size(), QSize(200, 200));
    // Label and pixmap are compared separately, because a label can have the right size while its
    // picture is smaller or larger.
    QCOMPARE(window.labelQRCodeImage()->pixmap(Qt::ReturnByValue).size(), QSize(200, 200));
    QCOMPARE(decoded(&window), QStringLiteral("https://cloud.example/s?c=42"));
    QVERIFY(window.radioButtonShare()->isChecked());
    // The share role is checked in a new window, and its code is 0.
    QCOMPARE(window.roleCode(), 0);
}

// Each row gives a permission and the expected visibility of the share, manager and observer
// buttons. 0 behaves like 1; 2 leaves just the observer, and 4 takes away just the manager.
void tst_QRCodeWidget::permissions_data()
{
    QTest::addColumn<int>("permission");
    QTest::addColumn<bool>("user");
    QTest::addColumn<bool>("manager");
    QTest::addColumn<bool>("observer");
    QTest::newRow("1: every role") << 1 << true << true << true;
    QTest::newRow("2: visitor only") << 2 << false << false << true;
    QTest::newRow("4: no administrator") << 4 << true << false << true;
    QTest::newRow("0: every role") << 0 << true << true << true;
}

void tst_QRCodeWidget::permissions()
{
    QFETCH(int, permission);
    QFETCH(bool, user);
    QFETCH(bool, manager);
    QFETCH(bool, observer);
    QRCodeWidget window;
    window.setPermission(permission);
    // Children of a hidden window report isVisible() as false whatever their own state, so the
    // window must be shown before the checks. Tests pass false first for windows on the stack and
    // true for heap windows they expect to be deleted on close.
    window.show(false, false, Widget::Plain);
    QCOMPARE(window.radioButtonShare()->isVisible(), user);
    QCOMPARE(window.radioButtonManager()->isVisible(), manager);
    QCOMPARE(window.radioButtonObserver()->isVisible(), observer);
    // Hiding does not change the checked role.
    QVERIFY(window.radioButtonShare()->isChecked());
    QCOMPARE(window.permission(), permission);
}

// An empty title means that no window may open. A share keeps the first serial as the window's
// device, while a hand-over leaves it empty; the permission of the transfer rows is not used.
void tst_QRCodeWidget::shareOpensTheWindow_data()
{
    QTest::addColumn<bool>("transfer");
    QTest::addColumn<QStringList>("serials");
    QTest::addColumn<int>("permission");
    QTest::addColumn<QString>("title"); // empty: no window
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("deviceSn");
    QTest::newRow("share one") << false << QStringList{"S1"} << 1 << "分享设备(S1)" << "CODE-share-S1" << "S1";
    QTest::newRow("share two") << false << QStringList{"S1", "S2"} << 4 << "分享设备(2个)" << "CODE-share-S1,S2" << "S1";
    // The request itself succeeds with this permission: the callback runs and the signal is sent,
    // yet no window opens.
    QTest::newRow("share, code 5") << false << QStringList{"S3"} << 5 << QString() << QString() << QString();
    QTest::newRow("transfer one") << true << QStringList{"S4"} << 0 << "移交设备(S4)" << "CODE-transfer-S4" << QString();
    QTest::newRow("transfer three") << true << QStringList{"S1", "S2", "S5"} << 0 << "移交设备(3个)"
                                    << "CODE-transfer-S1,S2,S5" << QString();
}

void tst_QRCodeWidget::shareOpensTheWindow()
{
    QFETCH(bool, transfer);
    QFETCH(QStringList, serials);
    QFETCH(int, permission);
    QFETCH(QString, title);
    QFETCH(QString, code);
    QFETCH(QString, deviceSn);
    // One spy serves both cases, which works because the two signals have the same signature.
    QSignalSpy codes(DeviceManager::instance(), transfer ? &DeviceManager::transferd : &DeviceManager::shared);
    bool called = false;
    QObject context;
    const FunSuccessAct done = [&called](const QJsonObject &) { called = true; };
    if (transfer)
        DeviceManager::instance()->transfer(serials, done);
    else
        DeviceManager::instance()->share(serials, permission, done);
    // The request is answered through the event loop, so the test has to wait here. Nothing waits
    // afterwards: signal and window must both have come by then.
    QTRY_VERIFY(called);
    QCOMPARE(codes.count(), 1);
    const QList<QRCodeWidget *> windows = openWindows();
    if (title.isEmpty()) {
        QVERIFY(windows.isEmpty());
        return;
    }
    QCOMPARE(windows.size(), 1);
    QRCodeWidget *window = windows.first();
    QCOMPARE(window->windowTitle(), title);
    QCOMPARE(decoded(window), code);
    QCOMPARE(window->deviceSn(), deviceSn);
    // The window has no owner in the test, so it must delete itself when cleanup() closes it.
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
    // Several devices travel in one field, joined by commas: S1, S2 and S5 go out as "S1,S2,S5".
    QCOMPARE(m_server.lastRequest().fields.value("snList"), serials.join(','));
}

// The first share opens a window; the second must be turned away before a request is sent, not
// after its reply.
void tst_QRCodeWidget::secondShareShowsTheOpenWindow()
{
    bool called = false;
    DeviceManager::instance()->share({"S9"}, 1, [&called](const QJsonObject &) { called = true; });
    QTRY_VERIFY(called);
    QCOMPARE(openWindows().size(), 1);
    m_server.clearRequests();
    // Capturing starts after the first share, so the message found can only belong to the second.
    TestSupport::LogCapture log;
    DeviceManager::instance()->share({"S9"}, 1);
    QVERIFY(log.contains("DeviceManager::share: The shared widget is already exist"));
    // Gives a wrongly sent request time to reach the server before the count is read.
    QTest::qWait(100);
    QCOMPARE(m_server.requestCount(), 0);
    QCOMPARE(openWindows().size(), 1);
}

// An empty language is the Chinese case. For several devices the English title is followed
// directly by the count, without brackets.
void tst_QRCodeWidget::titleShowsWhole_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("serials");
    QTest::addColumn<bool>("transfer");
    QTest::addColumn<QString>("title");
    QTest::newRow("Chinese share") << QString() << QStringList{"DEMO0001"} << false << "分享设备(DEMO0001)";
    QTest::newRow("English share") << "English" << QStringList{"DEMO0001"} << false << "Share Device(DEMO0001)";
    QTest::newRow("English hand-over") << "English" << QStringList{"DEMO0001"} << true
                                       << "Transfer Device(DEMO0001)";
    QTest::newRow("English, three devices") << "English" << QStringList{"DEMO0001", "DEMO0002", "DEMO0003"} << false
                                            << "Share Device3";
}

void tst_QRCodeWidget::titleShowsWhole()
{
    // The code window's title in the program's sheets and in either language,
    // as the user sees it in the window's head: whole, not cut short.
    QFETCH(QString, language);
    QFETCH(QStringList, serials);
    QFETCH(bool, transfer);
    QFETCH(QString, title);
    // Sheets and language are set before the window is built, because both decide how wide its
    // title becomes.
    const TestSupport::ProgramLook look(language);
    QVERIFY(look.ok());
    bool called = false;
    if (transfer)
        DeviceManager::instance()->transfer(serials, [&called](const QJsonObject &) { called = true; });
    else
        DeviceManager::instance()->share(serials, 1, [&called](const QJsonObject &) { called = true; });
    QTRY_VERIFY(called);
    QCOMPARE(openWindows().size(), 1);
    QRCodeWidget *window = openWindows().first();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The title is looked up inside the head, so what is measured is the label the user sees and
    // not the window's title property.
    auto *head = window->findChild<FrameHead *>();
    QVERIFY(head);
    auto *label = head->findChild<QLabel *>("labelTitle");
    QVERIFY(label);
    QTRY_COMPARE(label->text(), title);
    // The full text in the label is not enough, as a label narrower than its text still clips it
    // when painting. The text's width in the label's font must fit the contents rectangle.
    QVERIFY2(label->fontMetrics().horizontalAdvance(title) <= label->contentsRect().width(),
             qPrintable(QStringLiteral("%1 wide in %2").arg(label->fontMetrics().horizontalAdvance(title))
                            .arg(label->contentsRect().width())));
    // A window grown for its title keeps the code in its middle and the
    // share button at its right.
    const QRect code = window->labelQRCodeImage()->geometry();
    // Allows 6 pixels for rounding and margins: in a window 329 wide the middle is 164, so a
    // centre from 158 to 170 passes.
    QVERIFY2(qAbs(code.center().x() - window->width() / 2) <= 6,
             qPrintable(QStringLiteral("code centred at %1 in %2").arg(code.center().x()).arg(window->width())));
    // The distance must stay 15 whatever the width: in a window 400 wide, right() has to be 385.
    // QRect::right() is the last column inside the rectangle, one less than left plus width.
    QCOMPARE(window->width() - window->shareControl()->geometry().right(), 329 - 314);
}

// Pairs a radio button's object name with the action its request must carry.
void tst_QRCodeWidget::roleRequests_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("action");
    QTest::newRow("user") << "radioButtonShare" << "share";
    QTest::newRow("administrator") << "radioButtonManager" << "admin";
    QTest::newRow("visitor") << "radioButtonObserver" << "observer";
}

// Checks a role click from the button to the picture, then repeats the click with a reply that
// holds no code.
void tst_QRCodeWidget::roleRequests()
{
    QFETCH(QString, button);
    QFETCH(QString, action);
    QRCodeWidget window;
    window.setDeviceSn("S7");
    // Another code is drawn first, so a match below can only come from the reply.
    window.drawQRCode("old");
    window.show(false, false, Widget::Plain);
    TestSupport::LogCapture log;
    auto *radio = window.findChild<QRadioButton *>(button);
    QVERIFY(radio);
    // In the first row this button is already checked, so the request must follow the click itself
    // and not a change of the checked state.
    QTest::mouseClick(radio, Qt::LeftButton);
    QTRY_COMPARE(decoded(&window), "CODE-" + action + "-S7");
    QVERIFY(log.contains("QRCodeWidget::slotGetQr()"));
    QCOMPARE(m_server.lastRequest().path, QStringLiteral("inter/getQr"));
    QCOMPARE(m_server.lastRequest().fields.value("snList"), QStringLiteral("S7"));

    // A reply without a code keeps the image.
    m_server.setReply("inter/getQr", CloudReply::ok2(QJsonObject{{"other", 1}}));
    const int before = m_server.requestCount();
    QTest::mouseClick(radio, Qt::LeftButton); // the checked role again: another request
    // The count rises when the request arrives, before its reply is handled. The wait after it
    // lets the reply get through, so that an unchanged picture means something.
    QTRY_COMPARE(m_server.requestCount(), before + 1);
    QTest::qWait(100);
    QCOMPARE(decoded(&window), "CODE-" + action + "-S7");
}

// A refused request must tell the user and leave the old picture in place.
void tst_QRCodeWidget::failedRoleRequest()
{
    m_server.setReply("inter/getQr", CloudReply::fail2("busy"));
    TestSupport::ModalAnswerer answers;
    // Both answers are prepared before the request, because a modal box runs its own event loop
    // and would hold up the test until something closed it.
    TestSupport::BoxPtr first = answers.acceptBox();
    TestSupport::BoxPtr second = answers.acceptBox();
    QRCodeWidget window;
    window.setDeviceSn("S7");
    window.drawQRCode("old");
    window.show(false, false, Widget::Plain);
    window.slotGetQr();
    QVERIFY(answers.wait());
    // The two boxes may come in either order, so the expected text is looked for in both.
    QStringList texts{first->text, second->text};
    QVERIFY(texts.contains(QStringLiteral("获取二维码失败！")));
    QCOMPARE(decoded(&window), QStringLiteral("old"));
}

// The request is under way when the window goes: the reply needs 300 ms, while close() follows at
// once.
void tst_QRCodeWidget::replyAfterCloseIsDropped()
{
    CloudReply slow = CloudReply::ok2(QJsonObject{{"qr", "late"}});
    slow.delayMs = 300;
    m_server.setReply("inter/getQr", slow);
    auto *window = new QRCodeWidget;
    // Becomes null when the window is deleted, which is how the test sees the deletion without
    // touching a dead object.
    QPointer<QRCodeWidget> guard(window);
    window->setDeviceSn("S7");
    window->show(true, false, Widget::Plain);
    window->slotGetQr();
    window->close();
    QTRY_VERIFY(!guard);
    QTRY_COMPARE(m_server.requestCount(), 1);
    // Outlasts the 300 ms delay. No check follows: a reply handler that still used the deleted
    // window would show itself by crashing the run.
    QTest::qWait(500); // the reply comes and finds no window
}

void tst_QRCodeWidget::escapeCloses()
{
    auto *window = new QRCodeWidget;
    QPointer<QRCodeWidget> guard(window);
    window->show(true, false, Widget::Plain);
    QApplication::setActiveWindow(window);
    // The key goes to the window itself, so no child has to have the focus. The deletion comes
    // later through the event loop, hence the wait.
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!guard);
}

void tst_QRCodeWidget::saveProposesAndRemembersTheFolder()
{
    QTemporaryDir dir;
    // The desktop folder may not exist in the test's environment, and the dialog can only start in
    // a folder that does.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    QRCodeWidget window;
    window.drawQRCode("saved");
    window.show(false, false, Widget::Plain);
    const QString jpg = dir.filePath("code.jpg");
    QString proposed;
    TestSupport::ModalAnswerer answers;
    auto isDialog = [](QWidget *w) { return qobject_cast<QFileDialog *>(w) != nullptr; };
    // The answer is set up before saveQRCode(), which does not return until the dialog is closed.
    // It notes the proposed path first, since accepting the dialog replaces the file name.
    answers.expect([&proposed, jpg](QWidget *w) {
        auto *dialog = static_cast<QFileDialog *>(w);
        // Keeps the first proposal should the handler be called again for the same dialog, when
        // the name field may already hold the chosen file.
        if (proposed.isEmpty())
            proposed = dialog->directory().absolutePath() + "/" + dialog->findChild<QLineEdit *>("fileNameEdit")->text();
        TestSupport::acceptFileDialog(w, jpg);
    }, isDialog);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    window.saveQRCode();
    QVERIFY(answers.wait());
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QVERIFY2(proposed.startsWith(QDir(desktop).absolutePath() + "/"), qPrintable(proposed));
    QVERIFY(proposed.endsWith(".png"));
    // The proposed name is the time in seconds since the epoch. If the clock read 1000 before the
    // call, "1000.png" to "1005.png" would pass.
    const qint64 seconds = QFileInfo(proposed).completeBaseName().toLongLong();
    QVERIFY(seconds >= before && seconds <= before + 5);
    QImageReader reader(jpg);
    // The proposal ended in .png but the chosen name in .jpg, so the format has to follow the
    // chosen name. The code must also survive the lossy compression.
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    QCOMPARE(QRCode::decodeImage(reader.read()), QStringLiteral("saved"));

    // The next save proposes the folder of that file; cancelling writes nothing.
    QString next;
    answers.expect([&next](QWidget *w) {
        auto *dialog = static_cast<QFileDialog *>(w);
        next = dialog->directory().absolutePath();
        dialog->reject();
    }, isDialog);
    window.saveQRCode();
    QVERIFY(answers.wait());
    QCOMPARE(next, QDir(dir.path()).absolutePath());
    // Only the file of the first save may be there; cancelling leaves no second one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"code.jpg"});
}

// From ten characters on, the first four stay, the next four become stars and the rest follows:
// 13812345678 gives 1381, the stars and 678. Shorter numbers are shown unchanged, and an empty one
// as "null".
void tst_QRCodeWidget::maskCellphone_data()
{
    QTest::addColumn<QString>("cellphone");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << QString() << "null";
    QTest::newRow("11 digits") << "13812345678" << "1381****678";
    QTest::newRow("10 characters") << "0123456789" << "0123****89";
    QTest::newRow("9 characters") << "012345678" << "012345678";
    QTest::newRow("1 character") << "7" << "7";
}

void tst_QRCodeWidget::maskCellphone()
{
    QFETCH(QString, cellphone);
    QFETCH(QString, shown);
    QCOMPARE(shareDeviceDelete::maskCellphone(cellphone), shown);
}

// The three users are a complete one, one with empty texts and one with only an id; the last two
// must look the same in the table.
void tst_QRCodeWidget::shareListTable()
{
    shareDeviceDelete list;
    // A new table has five rows before any list is shown. The list then sets the count, here to
    // three, so no blank rows may remain.
    QCOMPARE(list.tableWidget()->rowCount(), 5);
    list.showShareList(QJsonObject{{"list", QJsonArray{user(11, "13812345678", "a@example.com", "Ann"),
                                                       user(12, "", "", ""), QJsonObject{{"id", 13}}}}});
    QTableWidget *table = list.tableWidget();
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->columnCount(), 5);
    QStringList headers;
    for (int c = 0; c < 5; ++c)
        headers << table->horizontalHeaderItem(c)->text();
    QCOMPARE(headers, (QStringList{"usr", "email", "ID", "nickName", "Operate"}));
    // Reads the four text columns. The fifth holds a button set as a cell widget, which item()
    // does not return, so it is checked through cellWidget().
    auto row = [table](int r) {
        return QStringList{table->item(r, 0)->text(), table->item(r, 1)->text(), table->item(r, 2)->text(),
                           table->item(r, 3)->text()};
    };
    QCOMPARE(row(0), (QStringList{"1381****678", "a@example.com", "11", "Ann"}));
    QCOMPARE(row(1), (QStringList{"null", "null", "12", "null"}));
    QCOMPARE(row(2), (QStringList{"null", "null", "13", "null"}));
    auto *button = qobject_cast<QPushButton *>(table->cellWidget(2, 4));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Delete"));
    QVERIFY(!(table->item(0, 0)->flags() & Qt::ItemIsEditable));
}

// Each reply lacks usable users in its own way. In the last row the array has two entries, but
// neither is an object, so neither may become a row.
void tst_QRCodeWidget::shareListWithoutUsers_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::newRow("empty list") << QJsonObject{{"list", QJsonArray()}};
    QTest::newRow("no list") << QJsonObject{{"users", QJsonArray{user(1, "1", "", "")}}};
    QTest::newRow("list is no array") << QJsonObject{{"list", "x"}};
    QTest::newRow("list of texts") << QJsonObject{{"list", QJsonArray{"a", "b"}}};
}

void tst_QRCodeWidget::shareListWithoutUsers()
{
    QFETCH(QJsonObject, reply);
    shareDeviceDelete list;
    // One user is shown first, so that 0 rows afterwards prove the table was cleared.
    list.showShareList(QJsonObject{{"list", QJsonArray{user(1, "", "", "")}}});
    QCOMPARE(list.tableWidget()->rowCount(), 1);
    list.showShareList(reply);
    QCOMPARE(list.tableWidget()->rowCount(), 0);
}

void tst_QRCodeWidget::withdrawingAShareReloads()
{
    // Both handlers work on this array, so a withdrawal changes what the next list request
    // returns, as on a real server.
    QJsonArray users{user(21, "13800000000", "", "A"), user(22, "", "b@example.com", "B")};
    m_server.setHandler("inter/shareList", [&users](const CloudRequest &) {
        return CloudReply::ok2(QJsonObject{{"list", users}});
    });
    m_server.setHandler("inter/deviceUnbind", [&users](const CloudRequest &r) {
        QJsonArray kept;
        for (const QJsonValue &u : users) {
            // The form field is text and the id a number, so the id is turned into text: 22
            // matches "22" and that user is dropped.
            if (QString::number(u.toObject().value("id").toInt()) != r.fields.value("user"))
                kept.append(u);
        }
        users = kept;
        return CloudReply::ok2();
    });
    shareDeviceDelete list;
    list.setDeviceSn("S8");
    list.show(false, false, Widget::Plain);
    list.loadShareList("S8");
    QTRY_COMPARE(list.tableWidget()->rowCount(), 2);
    QCOMPARE(m_server.lastRequest().fields.value("sn"), QStringLiteral("S8"));

    // Row 1 is user 22, and column 4 holds its Delete button. The remaining id 21 then shows that
    // the button acted on its own row.
    QTest::mouseClick(qobject_cast<QPushButton *>(list.tableWidget()->cellWidget(1, 4)), Qt::LeftButton);
    QTRY_COMPARE(list.tableWidget()->rowCount(), 1);
    QCOMPARE(list.tableWidget()->item(0, 2)->text(), QStringLiteral("21"));
    bool sawUnbind = false;
    // The reload came after the withdrawal, so lastRequest() would not give the unbind request;
    // the whole log is searched.
    for (const CloudRequest &r : m_server.requests()) {
        if (r.path == "inter/deviceUnbind") {
            sawUnbind = true;
            QCOMPARE(r.fields.value("sn"), QStringLiteral("S8"));
            QCOMPARE(r.fields.value("user"), QStringLiteral("22"));
        }
    }
    // Without this flag the checks inside the loop would pass unnoticed if no such request had
    // been sent.
    QVERIFY(sawUnbind);

    // The only user left: the reloaded table is empty.
    QTest::mouseClick(qobject_cast<QPushButton *>(list.tableWidget()->cellWidget(0, 4)), Qt::LeftButton);
    QTRY_COMPARE(list.tableWidget()->rowCount(), 0);
}

void tst_QRCodeWidget::shareListOpensFromTheCodeWindow()
{
    m_server.setReply("inter/shareList", CloudReply::ok2(QJsonObject{{"list", QJsonArray{user(5, "", "", "")}}}));
    QRCodeWidget window;
    window.setDeviceSn("S6");
    window.show(false, false, Widget::Plain);
    QTest::mouseClick(window.shareControl(), Qt::LeftButton);
    shareDeviceDelete *list = nullptr;
    // The code window gives no pointer to the list it opens, so the list is found among the
    // top-level widgets. It must be visible as soon as the click returns; only its rows are waited
    // for.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *s = qobject_cast<shareDeviceDelete *>(w); s && s->isVisible())
            list = s;
    }
    QVERIFY(list);
    QCOMPARE(list->windowTitle(), QStringLiteral("分享设备管理 S6"));
    QCOMPARE(list->deviceSn(), QStringLiteral("S6"));
    QTRY_COMPARE(list->tableWidget()->rowCount(), 1);
}

// As replyAfterCloseIsDropped(), for the list window: it is deleted before its delayed rows
// arrive, and the last wait lets the reply come.
void tst_QRCodeWidget::shareListReplyAfterCloseIsDropped()
{
    CloudReply slow = CloudReply::ok2(QJsonObject{{"list", QJsonArray{user(5, "", "", "")}}});
    slow.delayMs = 300;
    m_server.setReply("inter/shareList", slow);
    auto *list = new shareDeviceDelete;
    QPointer<shareDeviceDelete> guard(list);
    list->show(true, false, Widget::Plain);
    list->loadShareList("S6");
    list->close();
    QTRY_VERIFY(!guard);
    QTest::qWait(500);
}

// The window is on the stack and outlives its closing, so its deletion cannot be what stops the
// reload.
void tst_QRCodeWidget::unbindReplyAfterCloseIsDropped()
{
    m_server.setReply("inter/shareList", CloudReply::ok2(QJsonObject{{"list", QJsonArray{user(31, "", "", "")}}}));
    CloudReply slow = CloudReply::ok2();
    slow.delayMs = 300;
    m_server.setReply("inter/deviceUnbind", slow);
    // Closed but not deleted: the late reply must not reload its list.
    shareDeviceDelete list;
    list.setDeviceSn("S9");
    list.show(false, false, Widget::Plain);
    list.loadShareList("S9");
    QTRY_COMPARE(list.tableWidget()->rowCount(), 1);
    // Forgets the first list request, so that the counts below start with the withdrawal.
    m_server.clearRequests();
    QTest::mouseClick(qobject_cast<QPushButton *>(list.tableWidget()->cellWidget(0, 4)), Qt::LeftButton);
    list.close();
    // Closing the window does not take back a request already sent: the withdrawal must still
    // reach the server.
    QTRY_COMPARE(m_server.requestCount(), 1);
    // The reply takes 300 ms, which leaves as long again for a wrong reload to arrive. It would
    // raise the count to 2 and become the last request.
    QTest::qWait(600);
    QCOMPARE(m_server.requestCount(), 1);
    QCOMPARE(m_server.lastRequest().path, QStringLiteral("inter/deviceUnbind"));
}

QTEST_MAIN(tst_QRCodeWidget)
#include "tst_qrcodewidget.moc"
