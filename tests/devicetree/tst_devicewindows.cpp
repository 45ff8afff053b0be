// The windows the rows open, against the local cloud server: the details view
// (its fields, rename, pin, and the carrier's SIM status over HTTP and HTTPS),
// the alarm rows, the alarm tree fed by the alarm service, and the alarm dialog.

#include "tests/devicetree/treecloud.h"
#include "tests/support/fixture.h"
#include "tests/support/guitest.h"

#include "core/applicationconfigmanager.h"
#include "core/ostrelconfiguremanager.h"
#include "devices/devicemanager.h"
#include "devicetree/alarmoperatordialog.h"
#include "devicetree/alarmtreeitem.h"
#include "devicetree/alarmtreewidget.h"
#include "devicetree/deviceinfowidget.h"
#include "devicetree/rowforms.h"
#include "platform/passwordstore.h"
#include "tests/support/requiredtools.h"
#include "widgets/kit/inputdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <QAction>

// Drives real widgets against two in-process servers, one playing the cloud API and the other the
// SIM carrier, and checks both what the widgets show and which requests reach the servers.
// initTestCase starts the servers once, init resets the carrier address, the alarm list and the
// request logs, and cleanup closes the windows and empties the device service. The managers are
// process-wide singletons, so state set in one test lasts into the next unless one of these steps
// puts it back. Alarm tests steer the alarm service by replacing m_alarms, which the list handler
// reads anew for each request.
static const TestSupport::Fixture fixture;

using namespace TreeTest;

namespace {

// Leaves out the token so that a test can compare the whole map: a missing field and an extra one
// both fail the comparison.
QVariantMap sentFields(const CloudRequest &r)
{
    QVariantMap map;
    for (auto it = r.fields.constBegin(); it != r.fields.constEnd(); ++it)
        if (it.key() != QLatin1String("token"))
            map.insert(it.key(), it.value());
    return map;
}

// The message carries the id, so id 7 reads "alarm 7". The alarm time is the same for each alarm
// made here, so rows built from it cannot be told apart by time.
AlarmInfo alarmInfo(int id, int level, const QString &sn = "AL1", bool confirmed = false)
{
    AlarmInfo a;
    a.setId(id);
    a.setWarningLevel(level);
    a.setDeviceSerialNumber(sn);
    a.setDeviceName("Boiler");
    a.setMsg(QStringLiteral("alarm %1").arg(id));
    a.setAlarmTime(1700000000);
    a.setIsConfirmed(confirmed);
    return a;
}

// One alarm as the list request returns it. The time is written as a double because the value is
// too large for a 32-bit int; adding the id gives each alarm its own time, for example
// 1700000000002 for id 2. The object holds neither serial number nor device name, so the client
// must supply these itself.
QJsonObject alarmJson(int id, const QString &msg)
{
    return QJsonObject{{"id", id}, {"msg", msg}, {"status", 0}, {"alarmTime", 1700000000000.0 + id},
                       {"name", QStringLiteral("var%1").arg(id)}, {"value", "12"}, {"varId", "3"}};
}

// Gives null when no child label has that object name. Callers use the result at once, so the
// names passed here must match the form.
QLabel *label(QWidget *w, const char *name)
{
    return w->findChild<QLabel *>(name);
}

} // namespace

// Qt Test runs the private slots in declaration order, with init and cleanup around each data row;
// a slot ending in _data fills the table for the test of the same name. loadDevice is a plain
// private function and so is not run as a test.
class TestDeviceWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void detailsFields_data();
    void detailsFields();
    void detailsShownOnce();
    void detailsRenameAndPin();
    void simQuery_data();
    void simQuery();
    void simQueryWithoutBaseSendsNothing();
    void simQueryOverHttps();

    void alarmRowLevels_data();
    void alarmRowLevels();
    void alarmRowLooks_data();
    void alarmRowLooks();
    void alarmConfirmFindsTheRowByKey();
    void alarmTreeFollowsTheService();
    void alarmTreeStaysAfterItsLastDevice();
    void alarmTreeLimit();
    void alarmDialog();

private:
    void loadDevice(const QString &sn);

    CloudServer m_server;
    CloudServer m_carrier;
    // Declared after the servers, so it is destroyed before the server it was built with.
    std::unique_ptr<Account> m_account;
    // The alarms the cloud reports at present. Assigning a new array changes what the next poll
    // sees, with no new handler needed.
    QJsonArray m_alarms;
};

void TestDeviceWindows::initTestCase()
{
    OstrelConfigureManager::instance()->setApiMode(2);
    QVERIFY(m_server.listen());
    QVERIFY(m_carrier.listen());
    // The address is read only after listen has succeeded, and before any test can send a request.
    ClientRequest::setHostName(m_server.baseUrl());
    ClientRequest::setToken("tok");
    m_account.reset(new Account(m_server));
    m_server.setHandler("inter/listAlarm",
                        [this](const CloudRequest &) { return CloudReply::ok2(QJsonObject{{"list", m_alarms}}); });
    m_carrier.setDefaultHandler([](const CloudRequest &r) {
        // Takes everything from the fifth path part on. For "rws/api/v1/devices/8986" that is
        // "8986"; an ICCID that itself holds a slash, such as "8986 01/23?x#y", also comes back
        // whole.
        const QString iccid = r.path.section('/', 4);
        return CloudReply::json(QJsonObject{{"iccid", iccid}, {"status", "ACTIVATED"}});
    });
}

void TestDeviceWindows::init()
{
    fixture.writeProgramIni("version.ini", {{"version", "velmora"}});
    // Set again before each test, because the tests without a base address and over HTTPS change
    // it.
    ApplicationConfigManager::instance()->setData(DeviceInfoWidget::carrierBaseKey(), m_carrier.baseUrl());
    m_alarms = QJsonArray();
    // Tests compare request counts with absolute numbers, so both logs must start empty.
    m_server.clearRequests();
    m_carrier.clearRequests();
}

void TestDeviceWindows::cleanup()
{
    // topLevelWidgets returns a list of its own, so closing windows inside the loop does not
    // disturb it. The cast limits this to the project's Widget class; plain QWidget windows belong
    // to the test that made them.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<Widget *>(w) && w->isVisible())
            w->close();
    QTest::qWait(50);
    // Deferred deletions are flushed explicitly, so closed windows are really gone before the
    // device service is stopped and cleared beneath them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DeviceManager::instance()->stop();
    DeviceManager::instance()->clearDevices();
}

// The device service learns the device from the cloud's list.
void TestDeviceWindows::loadDevice(const QString &sn)
{
    // The name "Boiler" together with the serial makes the group name "Boiler(AL1)" that the alarm
    // tree test expects.
    m_account->devices = {{sn, "Boiler"}};
    DeviceManager::instance()->startMonitor(15000);
    // On a timeout the macro returns from this helper only; the calling test is marked as failed
    // but runs on.
    QTRY_VERIFY(DeviceManager::instance()->devices().contains(sn));
}

// The level text depends on bind alone, the signal on status alone: the test always sets a net
// status of 4, which is shown as "4" for status 1 and 3 but as "0" for status 0.
void TestDeviceWindows::detailsFields_data()
{
    QTest::addColumn<int>("bind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("signal");
    QTest::newRow("owner online") << 1 << 1 << "等级：所有" << "4";
    QTest::newRow("shared offline") << 2 << 0 << "等级：共享" << "0";
    QTest::newRow("manager") << 5 << 3 << "等级：管理" << "4";
    QTest::newRow("observer") << 4 << 1 << "等级：观察" << "4";
}

// The view is built but never shown, so isVisible would be false for every child; isVisibleTo
// tells whether the SIM label itself was hidden.
void TestDeviceWindows::detailsFields()
{
    QFETCH(int, bind);
    QFETCH(int, status);
    QFETCH(QString, level);
    QFETCH(QString, signal);
    DeviceInfo info = record("QX100", "Press", "Hall", status, true, 12, bind);
    info.setNetStatus(4);
    info.setFirmwareVersion("2.1.0");
    info.setShareCount(3);
    // The end date is a decimal yyyymmdd number: 20261231 is shown as year 2026, month 12, day 31.
    info.setEndTime(20261231);
    info.setAddress("Dock 4");
    DeviceInfoWidget view(info);
    QCOMPARE(label(&view, "labelDeviceName")->text(), QString("Press"));
    QCOMPARE(label(&view, "labelSerialNumber")->text(), QString("QX100"));
    QCOMPARE(view.findChild<QLineEdit *>("lineEditSerialNumber")->text(), QString("QX100"));
    QCOMPARE(label(&view, "labelGroupName")->text(), QString("Hall"));
    QCOMPARE(label(&view, "labelFirmwareVersion")->text(), QString("2.1.0"));
    QCOMPARE(label(&view, "labelShareCount")->text(), QString("3"));
    QCOMPARE(label(&view, "labelWarningCount")->text(), QString("12"));
    QCOMPARE(label(&view, "labelAddress")->text(), QString("Dock 4"));
    QCOMPARE(label(&view, "labelEndTime")->text(), QString("2026年12月31日"));
    QCOMPARE(label(&view, "labelSignal")->text(), signal);
    QCOMPARE(label(&view, "labelUserLevel")->text(), level);
    QVERIFY(view.findChild<QCheckBox *>("checkBoxOnTop")->isChecked());
    // The picture is checked through the button's property, as its path cannot be read back from
    // an icon.
    QCOMPARE(view.findChild<QPushButton *>("pushButtonHead")->property("iconPath").toString(),
             QString(":/image/1-1-handShap_QX_2X.png"));
    // No ICCID: the SIM line is hidden and nothing is asked.
    QVERIFY(!label(&view, "labelSimNumber")->isVisibleTo(&view));
    // Gives a request sent by mistake time to arrive before the count is checked.
    QTest::qWait(50);
    QCOMPARE(m_carrier.requestCount(), 0);
}

void TestDeviceWindows::detailsShownOnce()
{
    // showDetails returns the view it opened, or null when the panel already has one. The QPointer
    // does not own the view; cleanup closes it.
    QPointer<DeviceInfoWidget> first = DeviceInfoWidget::showDetails(record("QX1", "one"));
    QVERIFY(first);
    QVERIFY(!first->parentWidget());
    QVERIFY(first->isVisible());
    // A second request for the same panel shows the open view.
    QVERIFY(!DeviceInfoWidget::showDetails(record("QX1", "one")));
    QTest::qWait(20);
    // Counts only visible views, so one that is closed but not yet deleted does not matter.
    int views = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        views += qobject_cast<DeviceInfoWidget *>(w) && w->isVisible();
    QCOMPARE(views, 1);
    // Through the device service's answer.
    QSignalSpy details(DeviceManager::instance(), &DeviceManager::detailsReceived);
    m_server.setReply("inter/getDeviceInfo", CloudReply::ok2(QJsonObject{{"info", QJsonObject{{"alarmCount", 3}}}}));
    // The spy is already connected at this point, so the signal cannot be missed however fast the
    // answer comes.
    DeviceManager::instance()->getDeviceInfo(record("QX2", "two"), "QX2");
    QVERIFY(details.wait(5000));
}

void TestDeviceWindows::detailsRenameAndPin()
{
    DeviceInfoWidget view(record("QX3", "Old"));
    {
        // The answer must be registered before the click, because the modal dialog runs its own
        // event loop and the click does not return until the dialog is closed.
        TestSupport::ModalAnswerer answers;
        answers.expect([](QWidget *w) {
            auto *d = static_cast<InputDialog *>(w);
            d->setTextValue("New");
            d->accept();
        });
        QTest::mouseClick(view.findChild<QPushButton *>("pushButtonChangeName"), Qt::LeftButton);
        QVERIFY(answers.wait());
    }
    QTRY_COMPARE(m_account->requestsTo("inter/updateDevice").size(), 1);
    // A rename sends the serial and the new name only; the pin state must not travel with it.
    QCOMPARE(sentFields(m_account->requestsTo("inter/updateDevice").first()),
             (QVariantMap{{"sn", "QX3"}, {"name", "New"}}));
    view.findChild<QCheckBox *>("checkBoxOnTop")->click();
    // The request log still holds the rename at index 0, so the pin request is the second one, at
    // index 1.
    QTRY_COMPARE(m_account->requestsTo("inter/updateDevice").size(), 2);
    QCOMPARE(m_account->requestsTo("inter/updateDevice").at(1).fields.value("isTop"), QString("true"));
}

void TestDeviceWindows::simQuery_data()
{
    QTest::addColumn<QString>("iccid");
    QTest::addColumn<QByteArray>("reply"); // empty: the carrier's own answer
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "89860012345678901234" << QByteArray() << "89860012345678901234 ACTIVATED";
    // Unencoded, the question mark would start a query and the hash a fragment, and the slash
    // would split the path.
    QTest::newRow("one path segment, encoded") << "8986 01/23?x#y" << QByteArray() << "8986 01/23?x#y ACTIVATED";
    // The page contains the words "status" and "iccid", so a reply that is merely searched for
    // them, not parsed, would change the label.
    QTest::newRow("not JSON: label unchanged") << "8986000" << QByteArray("<html>status iccid</html>") << "8986000";
    QTest::newRow("JSON without the fields") << "8986001" << QByteArray("{\"state\":1}") << "8986001";
}

void TestDeviceWindows::simQuery()
{
    QFETCH(QString, iccid);
    QFETCH(QByteArray, reply);
    QFETCH(QString, shown);
    // The view takes the credential from the password store, and the request must carry it
    // unchanged after "Basic ".
    const QString credential = "Y2Lrujyniyku6pu9h";
    if (!PasswordStore::write(DeviceInfoWidget::carrierCredentialKey(), credential))
        OSTREL_MISSING_TOOL("no keyring answers here");
    // Keyed by the decoded ICCID, the same form in which the server reports the path.
    if (!reply.isEmpty())
        m_carrier.setReply("rws/api/v1/devices/" + iccid, CloudReply::raw("application/json", reply));
    // Capture starts before the view exists, so whatever the query logs from its first step on is
    // included.
    TestSupport::LogCapture log;
    DeviceInfo info = record("QX4", "n");
    info.setIccid(iccid);
    DeviceInfoWidget view(info);
    // Nothing is clicked or shown: building a view for a device with an ICCID is enough to start
    // the query.
    QTRY_COMPARE(m_carrier.requestCount(), 1);
    const CloudRequest r = m_carrier.lastRequest();
    QCOMPARE(r.path, "rws/api/v1/devices/" + iccid);
    QVERIFY(r.rawQuery.isEmpty());
    QCOMPARE(r.header("authorization"), QByteArray("Basic " + credential.toLatin1()));
    QTRY_COMPARE(label(&view, "labelSimNumber")->text(), shown);
    // In the two rows with an unusable reply the label already has its final text before the reply
    // comes, so the first check passes at once. The second look, after a pause, catches a late
    // change.
    QTest::qWait(50);
    QCOMPARE(label(&view, "labelSimNumber")->text(), shown);
    // The credential never reaches the log.
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(credential), qPrintable(line));
    // The carrier server is shared with later tests, so the row's reply is replaced and the
    // default answer from initTestCase is set again.
    m_carrier.setReply("rws/api/v1/devices/" + iccid, CloudReply());
    m_carrier.setDefaultHandler([](const CloudRequest &r) {
        return CloudReply::json(QJsonObject{{"iccid", r.path.section('/', 4)}, {"status", "ACTIVATED"}});
    });
}

// With an empty base address there is nowhere to send the query, so the label keeps the bare ICCID
// and the credential stays on the machine.
void TestDeviceWindows::simQueryWithoutBaseSendsNothing()
{
    ApplicationConfigManager::instance()->setData(DeviceInfoWidget::carrierBaseKey(), QString());
    DeviceInfo info = record("QX5", "n");
    info.setIccid("8986");
    DeviceInfoWidget view(info);
    QTest::qWait(300);
    QCOMPARE(m_carrier.requestCount(), 0);
    QCOMPARE(label(&view, "labelSimNumber")->text(), QString("8986"));
}

void TestDeviceWindows::simQueryOverHttps()
{
    QTemporaryDir dir;
    QSslCertificate certificate;
    QSslKey key;
    if (!CloudServer::makeCertificate(dir.path(), &certificate, &key))
        OSTREL_MISSING_TOOL("no openssl command");
    // A separate server for this test; the shared carrier goes on speaking plain HTTP.
    CloudServer carrier;
    QVERIFY(carrier.listenTls(certificate, key));
    carrier.setDefaultHandler([](const CloudRequest &r) {
        return CloudReply::json(QJsonObject{{"iccid", r.path.section('/', 4)}, {"status", "TEST_READY"}});
    });
    ApplicationConfigManager::instance()->setData(DeviceInfoWidget::carrierBaseKey(), carrier.baseUrl());
    DeviceInfo info = record("QX6", "n");
    info.setIccid("8986777");

    // An unknown certificate is refused: the label stays.
    {
        // This half must run before the certificate is added below. The wait has to be a fixed
        // one, since the expected result is that nothing changes. The block destroys the view, so
        // the second half starts with a new query.
        DeviceInfoWidget view(info);
        QTest::qWait(800);
        QCOMPARE(label(&view, "labelSimNumber")->text(), QString("8986777"));
    }
    // Trusted, the query goes through.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    // The default configuration applies to the whole process, so only a copy is extended, and the
    // earlier one is put back once the trusted query has succeeded.
    QSslConfiguration trusting = before;
    trusting.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    {
        DeviceInfoWidget view(info);
        QTRY_COMPARE_WITH_TIMEOUT(label(&view, "labelSimNumber")->text(), QString("8986777 TEST_READY"), 8000);
    }
    QSslConfiguration::setDefaultConfiguration(before);
}

// Levels 0 to 2 are valid; -1 and 3 test the first value beyond each end.
void TestDeviceWindows::alarmRowLevels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("text"); // empty: out of range
    QTest::newRow("first") << 0 << "一级";
    QTest::newRow("second") << 1 << "二级";
    QTest::newRow("third") << 2 << "三级";
    QTest::newRow("negative") << -1 << "";
    QTest::newRow("too high") << 3 << "";
}

void TestDeviceWindows::alarmRowLevels()
{
    QFETCH(int, level);
    QFETCH(QString, text);
    // The row fills its form while being built, so the log must be captured before that to hold
    // the out-of-bound warning.
    TestSupport::LogCapture log;
    AlarmTreeItem row(alarmInfo(7, level));
    QVERIFY(row.form());
    QCOMPARE(row.key(), QString("7"));
    QCOMPARE(AlarmTreeItem::groupNameOf(row.info()), QString("Boiler(AL1)"));
    QCOMPARE(row.form()->labelWarningMessage->text(), QString("alarm 7"));
    // Out-of-range levels stop here, which also keeps the list lookup by level further down within
    // its three entries.
    if (text.isEmpty()) {
        QVERIFY(log.contains("WarningTreeItem::updateItem: The warning level is out of bound"));
        return;
    }
    QCOMPARE(row.form()->labelWarningLevel->text(), text);
    // The picture number is not simply level plus one: level 0 uses picture 01, level 1 uses 03
    // and level 2 uses 02.
    QVERIFY(row.form()->labelWarningLevel->styleSheet().contains(
        QStringLiteral("1-6-1-equipment0%1-_2X.png").arg(QStringList{"1", "3", "2"}.at(level))));
    QVERIFY(row.form()->pushButtonWarningConfirm->isEnabled());
    // A confirmed alarm's row is greyed out.
    row.setInfo(alarmInfo(7, level, "AL1", true));
    QVERIFY(!row.form()->pushButtonWarningConfirm->isEnabled());
    QVERIFY(!row.form()->actionConfirmWarning->isEnabled());
}

void TestDeviceWindows::alarmRowLooks_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QColor>("levelText");
    QTest::newRow("open alarm") << false << QColor(Qt::white);
    QTest::newRow("confirmed alarm") << true << QColor(120, 120, 120);
}

void TestDeviceWindows::alarmRowLooks()
{
    // The level name stands white on the level's picture (grey once the row
    // is disabled), and the confirm button shows its outline on the white
    // row without the pointer over it.
    QFETCH(bool, confirmed);
    QFETCH(QColor, levelText);
    // In the program's own style sheets, as it shows the row.
    QString sheets;
    // Both sheets are joined into one because the application holds a single style sheet; where
    // rules are equally specific, the later file wins.
    for (const char *name : {"/resources/style/appstyle.qss", "/resources/style/widgetkit.qss"}) {
        QFile file(QStringLiteral(OSTREL_SOURCE_DIR) + QLatin1String(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        sheets += QString::fromUtf8(file.readAll()) + QLatin1Char('\n');
    }
    qApp->setStyleSheet(sheets);
    // Clears the application's sheet when the test ends, also when a failed check returns early.
    // It is declared before the window, so the window is destroyed first.
    struct Plain
    {
        ~Plain() { qApp->setStyleSheet(QString()); }
    } plain;
    // In an alarm tree in a window with a sheet of its own, as the cloud
    // window shows it.
    QWidget window;
    window.setObjectName("window");
    window.setStyleSheet("#window{background-color: white;}");
    auto *tree = new AlarmTreeWidget(&window);
    // No polling, so the row under test stays as it was added.
    tree->enableMonitor(false);
    tree->resize(420, 300);
    AlarmTreeItem *item = tree->addAlarmItem(alarmInfo(7, 0, "AL1", confirmed));
    QVERIFY(item);
    window.resize(420, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget *widget = item->widget(0);
    QVERIFY(widget);
    QTRY_VERIFY(widget->isVisible());
    QLabel *level = item->form()->labelWarningLevel;
    // The image has one pixel per logical unit, so widget coordinates index it directly. Filling
    // it with white makes parts the row leaves transparent count as white.
    QImage picture(widget->size(), QImage::Format_ARGB32);
    picture.fill(Qt::white);
    widget->render(&picture);
    // The level name's strokes: pixels of its colour on the picture.
    const QRect name(level->mapTo(widget, QPoint(0, 0)), level->size());
    int strokes = 0;
    // QRect's right and bottom are the last pixels inside, hence the inclusive comparisons.
    for (int y = name.top(); y <= name.bottom(); ++y) {
        for (int x = name.left(); x <= name.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // The tolerance admits antialiased edges: for the grey text of 120, channel values
            // from 91 to 149 count.
            if (qAbs(c.red() - levelText.red()) < 30 && qAbs(c.green() - levelText.green()) < 30 &&
                qAbs(c.blue() - levelText.blue()) < 30)
                ++strokes;
        }
    }
    QVERIFY2(strokes > 20, qPrintable(QString::number(strokes)));
    QPushButton *button = item->form()->pushButtonWarningConfirm;
    QVERIFY(!button->underMouse());
    // The button's two long sides, 3 px in from its edges.
    const QRect box(button->mapTo(widget, QPoint(0, 0)), button->size());
    // Samples one row just inside the top edge and one just inside the bottom, leaving out the
    // corners. A button 100 px wide gives 79 columns, so 158 samples, of which more than 120 must
    // differ from white: about three quarters.
    int outline = 0;
    for (int x = box.left() + 10; x < box.right() - 10; ++x) {
        for (int y : {box.top() + 1, box.bottom() - 1}) {
            const QColor c = picture.pixelColor(x, y);
            if (qMax(255 - c.red(), qMax(255 - c.green(), 255 - c.blue())) > 40)
                ++outline;
        }
    }
    QVERIFY2(outline > (box.width() - 20) * 3 / 2, qPrintable(QString::number(outline)));
    // Its ground is plain, open or confirmed: no stripes, no coloured picture.
    int coloured = 0;
    // Starts 5 px inside the box to miss the outline. A grey pixel has equal channels and counts
    // as 0, whatever its brightness, so text and a grey ground pass while a tinted ground does
    // not.
    for (int y = box.top() + 5; y < box.bottom() - 5; ++y) {
        for (int x = box.left() + 5; x < box.right() - 5; ++x) {
            const QColor c = picture.pixelColor(x, y);
            coloured += qAbs(c.red() - c.blue()) > 40 || qAbs(c.green() - c.blue()) > 40;
        }
    }
    QCOMPARE(coloured, 0);
}

void TestDeviceWindows::alarmConfirmFindsTheRowByKey()
{
    AlarmTreeWidget tree;
    tree.enableMonitor(false);
    AlarmTreeItem *row = tree.addAlarmItem(alarmInfo(11, 0));
    QVERIFY(row);
    // The delay keeps the request open long enough for the row to be replaced, and later removed,
    // before the reply arrives.
    CloudReply slow = CloudReply::ok2();
    slow.delayMs = 300;
    m_server.setReply("inter/alarmHandle", slow);
    QPointer<AlarmTreeItem> before = row;
    row->form()->pushButtonWarningConfirm->click();
    QTRY_COMPARE(m_account->requestsTo("inter/alarmHandle").size(), 1);
    QCOMPARE(sentFields(m_account->requestsTo("inter/alarmHandle").first()), (QVariantMap{{"sn", "AL1"}, {"id", "11"}}));
    // Replaced by a copy while the request runs: the copy is confirmed.
    tree.addItem(row, AlarmTreeItem::groupNameOf(row->info()), -1);
    // Once the original is deleted the raw pointer row is dangling, so from here on the copy must
    // be looked up by its key.
    QTRY_VERIFY(!before);
    auto *copy = qobject_cast<AlarmTreeItem *>(tree.findItem("11"));
    QVERIFY(copy);
    QTRY_VERIFY(copy->info().isConfirmed());
    // A row gone before the reply is skipped.
    tree.addAlarmItem(alarmInfo(12, 1));
    static_cast<AlarmTreeItem *>(tree.findItem("12"))->confirmWarning();
    tree.removeAlarmItem(alarmInfo(12, 1));
    QTRY_COMPARE(m_account->requestsTo("inter/alarmHandle").size(), 2);
    // Longer than the 300 ms delay, so the reply for the removed row has been handled when the
    // check runs.
    QTest::qWait(500);
    QVERIFY(!tree.findItem("12"));
    // Takes the delay off again, as the server is shared with later tests.
    m_server.setReply("inter/alarmHandle", CloudReply::ok2());
}

void TestDeviceWindows::alarmTreeFollowsTheService()
{
    // The service must know the device before the tree asks for its alarms.
    loadDevice("AL1");
    m_alarms = QJsonArray{alarmJson(1, "over pressure"), alarmJson(2, "door open")};
    AlarmTreeWidget tree;
    tree.addDevice("AL1");
    QCOMPARE(tree.deviceSns(), QStringList{"AL1"});
    QTRY_COMPARE_WITH_TIMEOUT(tree.itemCount(), 2, 8000);
    QCOMPARE(tree.findItem("1")->groupName(), QString("Boiler(AL1)"));
    // A second add of the same panel is refused.
    TestSupport::LogCapture log;
    tree.addDevice("AL1");
    QVERIFY(log.contains("AlarmTreeWidget::addDevice: The device is already exist"));
    // A handled alarm leaves the list: its row is disabled, not removed.
    m_alarms = QJsonArray{alarmJson(2, "door open")};
    // The next poll returns alarm 2 only. Row 1 must then be disabled while the count stays at 2.
    QTRY_VERIFY_WITH_TIMEOUT(!tree.findItem("1")->isEnable(), 8000);
    QCOMPARE(tree.itemCount(), 2);
}

void TestDeviceWindows::alarmTreeStaysAfterItsLastDevice()
{
    QWidget window;
    auto *tree = new AlarmTreeWidget(&window);
    tree->enableMonitor(false);
    // The tree can only report itself visible inside a shown window, so this must precede the
    // visibility checks.
    window.show();
    tree->addDevice("AL1");
    tree->addAlarmItem(alarmInfo(21, 0));
    QCOMPARE(tree->itemCount(), 1);
    // Removing a device takes its alarm rows along, but must leave the empty tree on screen.
    tree->removeDevice("AL1");
    QCOMPARE(tree->itemCount(), 0);
    QVERIFY(tree->deviceSns().isEmpty());
    QVERIFY(tree->isVisible());
    // Devices added later are shown.
    tree->addDevice("AL2");
    tree->addAlarmItem(alarmInfo(22, 1, "AL2"));
    QVERIFY(tree->isVisible());
    QCOMPARE(tree->itemCount(), 1);
    // Removing an unknown device warns only.
    TestSupport::LogCapture log;
    tree->removeDevice("NOPE");
    QVERIFY(log.contains("AlarmTreeWidget::removeDevice: The device is not exist"));
}

// Five alarms against a limit of 3: the rows for 1 and 2 make way, and 3, 4 and 5 remain. An
// overflow drops earlier alarms and does not refuse new ones.
void TestDeviceWindows::alarmTreeLimit()
{
    AlarmTreeWidget tree;
    tree.enableMonitor(false);
    tree.setMaximumItemCount(3);
    for (int id = 1; id <= 5; ++id)
        tree.addAlarmItem(alarmInfo(id, 0));
    QCOMPARE(tree.itemCount(), 3);
    QVERIFY(tree.findItem("5"));
    QVERIFY(tree.findItem("4"));
    QVERIFY(tree.findItem("3"));
}

void TestDeviceWindows::alarmDialog()
{
    loadDevice("AL1");
    m_alarms = QJsonArray{alarmJson(31, "low level")};
    QPointer<AlarmOperatorDialog> dialog = AlarmOperatorDialog::openFor("AL1");
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle().contains("报警管理"), true);
    QCOMPARE(dialog->deviceSns(), QStringList{"AL1"});
    // The dialog can be found by the serial as its tag.
    QVERIFY(Widget::findWidgetByTag("AL1", "AlarmOperatorDialog", true));
    QTRY_COMPARE_WITH_TIMEOUT(dialog->treeWidget()->itemCount(), 1, 8000);
    // An open dialog for the panel is shown instead of a second one.
    QVERIFY(!AlarmOperatorDialog::openFor("AL1"));
    // Closing it ends the polling.
    dialog->close();
    // Closing must delete the dialog, not just hide it; the QPointer turns null when that has
    // happened.
    QTRY_VERIFY(!dialog);
    // Lets a request already under way arrive before the count is taken, so it is not mistaken for
    // a new poll.
    QTest::qWait(100);
    const int asked = m_account->requestsTo("inter/listAlarm").size();
    QTest::qWait(3500);
    QCOMPARE(m_account->requestsTo("inter/listAlarm").size(), asked);
}

// Supplies main with the QApplication these widgets need. The moc output is included below because
// the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(TestDeviceWindows)
#include "tst_devicewindows.moc"
