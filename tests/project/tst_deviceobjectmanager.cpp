// Device objects: reload, project check and build of a device's project
// database "remote.dat", with the password dialog answered like a user.

#include "core/applicationconfigmanager.h"
#include "core/ostrelconfiguremanager.h"
#include "core/userinfo.h"
#include "project/deviceobjectmanager.h"
#include "devices/variablemonitor.h"
#include "project/objects/persistentobject.h"
#include "project/objects/pomanager.h"
#include "project/view/projectvo.h"
#include "tests/support/requiredtools.h"
#include "widgets/kit/inputdialog.h"
#include "widgets/kit/messagebox.h"
#include "widgets/kit/stylesheet.h"
#include "platform/passwordstore.h"
#include "signin/usermanager.h"

#include "tests/support/projectdbbuilder.h"
#include "tests/signin/signintesthelpers.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Serves as the settings user, as part of the setting keys and as the phone number of the user who
// logs out.
const char *const kUser = "devobj-tester";

// Gives lower-case hex, the only digest form the password check accepts. toLatin1() fits because
// the test passwords are plain ASCII.
QString md5(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5).toHex());
}

// The defaults describe a project that opens with the password "secret". A test changes just the
// field it is about.
struct ProjectSpec
{
    // Decides how an up/download request is checked: with "1.0.0" or an empty version it passes
    // unasked, while "2.0.0" brings in allowUpload and uploadPassword.
    QString dbVersion = QStringLiteral("1.0.0");
    // May hold the password itself or its MD5 digest; passwordCheck() uses both.
    QString connectPassword = QStringLiteral("secret");
    bool allowUpload = true;
    QString uploadPassword = QStringLiteral("updown");
    QString deviceName = QStringLiteral("Panel A");
    int projectRows = 1;
    bool remoteOption = true;
};

// Writes a small project database with the tables the device check and
// the variable step read (an older project without the others), rows of
// the case set through the builder.
bool writeProject(const QString &path, const ProjectSpec &spec)
{
    // A new device has no folder yet, and the database can't be created without one.
    QDir().mkpath(QFileInfo(path).absolutePath());
    bool ok = projectdb::write(path, 1, projectdb::Size{1, 1, 2, 0, 0, 0});
    ok = ok && projectdb::keepOnlyTables(path, {QStringLiteral("Project"), QStringLiteral("RemoteOption"), QStringLiteral("Variant")});
    ok = ok && projectdb::setValue(path, QStringLiteral("Project"), 1, QStringLiteral("DbVersion"), spec.dbVersion);
    // The builder has already made row 1, so the loop starts at 2: projectRows 1 adds nothing, and
    // 2 adds one row with Id 2.
    for (int i = 2; i <= spec.projectRows; ++i)
        ok = ok && projectdb::insert(path, QStringLiteral("Project"), {{"Id", i}, {"Language", 2}, {"RemoteOption", 1}, {"DbVersion", spec.dbVersion}});
    if (spec.remoteOption) {
        const QVariantMap values{{"DeviceName", spec.deviceName}, {"ConnectPassword", spec.connectPassword},
                                 {"AllowUpload", spec.allowUpload ? 1 : 0}, {"UploadPassword", spec.uploadPassword},
                                 {"TransparentColor", "255+0+0"}, {"SceneIndex", 1}};
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            ok = ok && projectdb::setValue(path, QStringLiteral("RemoteOption"), 1, it.key(), it.value());
    } else {
        // The table stays and only its rows go, so the check finds a readable table without an
        // option in it.
        ok = ok && projectdb::removeRows(path, QStringLiteral("RemoteOption"));
    }
    // The Ids 7 and 9 are neither consecutive nor start at 1, so a test can tell that variables
    // are kept by Id and not by position.
    ok = ok && projectdb::insert(path, QStringLiteral("Variant"), {{"Id", 7}, {"ConType", 0}, {"PlcRegIndex", 0}, {"PlcStIndex", 0}, {"Type", 0}, {"Show", "D100"}, {"Value", "100"}, {"RegName", "D"}, {"DataType", 0}, {"DataLength", 1}});
    ok = ok && projectdb::insert(path, QStringLiteral("Variant"), {{"Id", 9}, {"ConType", 0}, {"PlcRegIndex", 0}, {"PlcStIndex", 0}, {"Type", 0}, {"Show", "M3"}, {"Value", "3"}, {"RegName", "M"}, {"DataType", 8}, {"DataLength", 1}});
    if (!ok)
        qWarning() << "fixture: the project could not be written" << path;
    return ok;
}

// Gives the file a modification time of its own, so a rewrite counts as a change.
void stamp(const QString &path, int secondsAgo)
{
    // ReadWrite opens the file without truncating it, and setFileTime() needs an open file. A
    // failed QVERIFY here leaves only this helper, not the test that called it.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
}

// Answers the modal dialogs of the check: each password dialog takes the
// next scripted answer (cancel when none is left); every message box is
// confirmed.
class Answerer : public QObject
{
public:
    struct Answer
    {
        QString text;
        bool remember = false;
        bool cancel = false;
    };

    // The timer fires inside the event loop that a modal dialog runs while updateDevice() is
    // blocked. An Answerer must therefore exist before the call that may open a dialog.
    explicit Answerer(const QList<Answer> &answers)
        : m_answers(answers)
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, &Answerer::poll);
        m_timer.start();
    }

    // These lists grow together, one entry for each password dialog, in the order the dialogs
    // appeared. Message boxes are kept apart in messages.
    QStringList titles;
    QStringList labels;
    QStringList prefills;
    QList<bool> prefillTicked;
    QStringList messages;
    // The dialogs' titles as their heads show them, and whether each
    // title's text had the room it is shown in.
    QStringList shownTitles;
    QList<bool> titleFits;

private:
    // Handles at most one dialog per tick. It records what the dialog shows, then answers, and the
    // answer ends the dialog's loop so that updateDevice() goes on and may open the next one.
    void poll()
    {
        QWidget *widget = QApplication::activeModalWidget();
        if (!widget) {
            // Between two dialogs the memory is cleared, so the next one counts as new.
            m_handled = nullptr;
            return;
        }
        // A dialog can still be the active one on the next tick. Without this test it would use up
        // a second answer.
        if (widget == m_handled)
            return;
        m_handled = widget;
        if (auto *input = qobject_cast<InputDialog *>(widget)) {
            titles.append(input->windowTitle());
            labels.append(input->labelText());
            // Has to be read before the answer is typed in, since it shows what the program itself
            // had filled in. The same holds for the tick.
            prefills.append(input->textValue());
            prefillTicked.append(input->isRememberPasswordChecked());
            if (auto *title = input->findChild<QLabel *>(QStringLiteral("labelTitle"))) {
                shownTitles.append(title->text());
                // Measures the full window title and not the label's own text, which could already
                // have been shortened to fit.
                titleFits.append(title->fontMetrics().horizontalAdvance(input->windowTitle())
                                 <= title->contentsRect().width());
            }
            // With no answers left the dialog is cancelled. An Answerer without answers thus also
            // keeps a test from hanging on a dialog that should not have come.
            const Answer answer = m_answers.isEmpty() ? Answer{QString(), false, true} : m_answers.takeFirst();
            if (answer.cancel) {
                input->reject();
                return;
            }
            input->setTextValue(answer.text);
            input->setRememberPasswordChecked(answer.remember);
            input->accept();
        } else if (auto *box = qobject_cast<MessageBox *>(widget)) {
            messages.append(box->text());
            box->done(1);
        }
    }

    QList<Answer> m_answers;
    QTimer m_timer;
    // Becomes null when the dialog is deleted, so a later dialog at the same address isn't taken
    // for the old one.
    QPointer<QWidget> m_handled;
};

} // namespace

// All tests use the one DeviceObjectManager instance. They stay apart because each makes devices
// with new serial numbers and init() forgets the verified ones.
class tst_DeviceObjectManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void unchangedDatabaseKeepsTheObject();
    void passwordCheck_data();
    void passwordCheck();
    void wrongPasswordAsksAgain();
    void passwordTitleShowsWhole_data();
    void passwordTitleShowsWhole();
    void emptyConnectPasswordRefused();
    void missingRemoteOptionRefused();
    void missingFileRefused();
    void twoProjectRowsRefused();
    void upDownloadCheck_data();
    void upDownloadCheck();
    void pendingRequestsArePerDevice();
    void failedCheckKeepsThePassedProject();
    void changedProjectRefreshesTheSameObject();
    void rememberedPasswordIsProtected();
    void plainRememberedPasswordIsStillRead();
    void logoutForgetsVerifiedDevices();

private:
    // The tests write the project here and then pass an empty path to updateDevice(), which opens
    // this same file.
    QString databasePath(const QString &sn) const
    {
        return OstrelConfigureManager::instance()->configurationDatabasePath(sn);
    }
    QString freshDevice(const ProjectSpec &spec = ProjectSpec());
    // The same key names the entry in QSettings and in PasswordStore. For YunPassword it reads
    // User/devobj-tester/<sn>/YunPassword.
    static QString settingKey(const QString &sn, const QString &key)
    {
        return QStringLiteral("User/%1/%2/%3").arg(QLatin1String(kUser), sn, key);
    }

    QTemporaryDir m_dir;
    int m_next = 0;
    QStringList m_devices;
};

void tst_DeviceObjectManager::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Comes before the settings manager is first asked for, so that the manager is created in the
    // isolated surroundings.
    signintest::isolate(m_dir);
    PasswordStore::setTimeout(5000);
    // The program's own settings manager, made first as at start-up.
    OstrelConfigureManager *settings = OstrelConfigureManager::instance();
    settings->setUserName(QLatin1String(kUser));
    settings->setData(QStringLiteral("projectPath"), m_dir.filePath(QStringLiteral("projects")));
    // As the program does at start.
    DeviceObjectManager::installPanelUserSink();
}

// Runs before each test function and each data row. A password accepted earlier in the run would
// otherwise let a check pass without a dialog.
void tst_DeviceObjectManager::init()
{
    DeviceObjectManager::instance()->clearVerifiedDevices();
}

// Removes both kinds of password for each device that freshDevice() made, whether or not its test
// stored one.
void tst_DeviceObjectManager::cleanupTestCase()
{
    for (const QString &sn : qAsConst(m_devices)) {
        PasswordStore::remove(settingKey(sn, QStringLiteral("YunPassword")));
        PasswordStore::remove(settingKey(sn, QStringLiteral("UpdownPassword")));
    }
}

// Makes a device no other test knows, with its project in place. The process id keeps runs at the
// same time apart, and the counter keeps devices within a run apart: process 4711 gives SN4711-1,
// then SN4711-2.
QString tst_DeviceObjectManager::freshDevice(const ProjectSpec &spec)
{
    const QString sn = QStringLiteral("SN%1-%2").arg(QCoreApplication::applicationPid()).arg(++m_next);
    m_devices.append(sn);
    writeProject(databasePath(sn), spec);
    // Puts the file 100 seconds into the past. Tests that replace it later use 10 or 5 seconds, so
    // the new time differs clearly even where a file system stores coarse times.
    stamp(databasePath(sn), 100);
    return sn;
}

// Loads a device once and then asks for it again with the file untouched. The second request must
// return the same object without a dialog, which the manager can tell from the stored modification
// time.
void tst_DeviceObjectManager::unchangedDatabaseKeepsTheObject()
{
    const QString sn = freshDevice();
    DeviceObjectManager *manager = DeviceObjectManager::instance();
    QVERIFY(manager->needUpdate(sn, QString(), 1));

    Answerer answerer({{QStringLiteral("secret"), false, false}});
    // Attached before the load, because the signals come while updateDevice() is running.
    QSignalSpy progress(manager, &DeviceObjectManager::progress);
    ProjectVO *object = manager->updateDevice(sn, QString(), 1);
    QVERIFY(object);
    QCOMPARE(answerer.titles, QStringList{QStringLiteral("云组态校验")});
    QCOMPARE(answerer.labels, QStringList{QStringLiteral("请输入组态密码：")});
    QCOMPARE(object->getDeviceSn(), sn);
    QCOMPARE(object->getId(), 1);
    QCOMPARE(object->getModifyTime(), QFileInfo(databasePath(sn)).lastModified());
    QCOMPARE(manager->getDeviceObject(sn), object);
    // Project, RemoteOption and Variant, once each.
    QCOMPARE(progress.count(), 3);
    // The last signal carries the steps done and the total, 3 of 3.
    QCOMPARE(progress.last().at(0).toULongLong(), 3ull);
    QCOMPARE(progress.last().at(1).toULongLong(), 3ull);
    // The variables of the project reached the device's live variables.
    QCOMPARE(object->variables().keys(), (QList<int>{7, 9}));
    QVERIFY(object->getVar(7));

    QVERIFY(!manager->needUpdate(sn, QString(), 1));
    // Has to be announced before the call that logs it. The test also fails if the warning never
    // comes.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("DeviceObjectManager::updateDevice: The device has already in map and no change happens"));
    QCOMPARE(manager->updateDevice(sn, QString(), 1), object);
    QCOMPARE(answerer.titles.size(), 1);
    // Asking with 0 instead of the loaded id 1 doesn't make the unchanged project count as
    // outdated either.
    QVERIFY(!manager->needUpdate(sn, QString(), 0));

    // Panel-user answers of the live values reach the device object.
    PanelUserSink *sink = VariableMonitor::panelUserSink();
    QVERIFY(sink);
    // The sink tells an unknown device from a known one that can't take the answer yet. This
    // device is loaded but has neither a view nor a user manager, which gives the two other
    // results below.
    QCOMPARE(sink->statusReceived(QStringLiteral("no-such-device"), "1"), PanelUserSink::NoDevice);
    QCOMPARE(sink->passwordsReceived(QStringLiteral("no-such-device"), {}), PanelUserSink::NoDevice);
    QCOMPARE(sink->statusReceived(sn, "1"), PanelUserSink::NoView);
    QCOMPARE(sink->passwordsReceived(sn, QStringList{"p1", "p2"}), PanelUserSink::NoUserManager);
}

// The stored code is either plain text or a digest. A lower-case digest is matched against the
// digest of the typed text, and plain text is compared with regard to case.
void tst_DeviceObjectManager::passwordCheck_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("plain code typed") << "secret" << "secret" << true;
    QTest::newRow("plain code, other text") << "secret" << "Secret" << false;
    QTest::newRow("digest of the typed text") << md5(QStringLiteral("secret")) << "secret" << true;
    // Only the lower-case form works as a digest, so the right password is refused here.
    QTest::newRow("digest in upper case") << md5(QStringLiteral("secret")).toUpper() << "secret" << false;
    // Knowing the stored digest is not knowing the password.
    QTest::newRow("stored digest typed") << md5(QStringLiteral("secret")) << md5(QStringLiteral("secret")) << false;
    // Stored and typed text are identical here and still refused: an upper-case digest isn't
    // accepted as a plain code either.
    QTest::newRow("upper digest typed") << md5(QStringLiteral("secret")).toUpper()
                                        << md5(QStringLiteral("secret")).toUpper() << false;
}

void tst_DeviceObjectManager::passwordCheck()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);

    ProjectSpec spec;
    spec.connectPassword = stored;
    const QString sn = freshDevice(spec);
    // A refused password brings the error box and the dialog again, which
    // the answerer then cancels.
    Answerer answerer({{typed, false, false}});
    // An accepted row shows one dialog and no box. A refused row shows the dialog, the error box
    // and the dialog again, which makes two titles and one message.
    ProjectVO *object = DeviceObjectManager::instance()->updateDevice(sn, QString(), 1);
    QCOMPARE(object != nullptr, accepted);
    QCOMPARE(answerer.messages.isEmpty(), accepted);
    if (!accepted) {
        QCOMPARE(answerer.messages, QStringList{QStringLiteral("密码错误！！！")});
        QCOMPARE(answerer.titles.size(), 2);
        // The device was new, so a refused check must leave no object behind.
        QVERIFY(!DeviceObjectManager::instance()->getDeviceObject(sn));
    }
}

// Two wrong answers and a right one give three dialogs and two error boxes, and the object is
// still returned. The texts are checked in English here; the other tests see the Chinese ones.
void tst_DeviceObjectManager::wrongPasswordAsksAgain()
{
    const QString sn = freshDevice();
    ApplicationConfigManager::instance()->setData(QStringLiteral("appLanguage"), QStringLiteral("english"));
    Answerer answerer({{QStringLiteral("nope"), false, false},
                       {QStringLiteral("still nope"), false, false},
                       {QStringLiteral("secret"), false, false}});
    ProjectVO *object = DeviceObjectManager::instance()->updateDevice(sn, QString(), 1);
    // Taken back before the first check, since a failing QVERIFY returns at once and would leave
    // later tests in English.
    ApplicationConfigManager::instance()->removeKey(QStringLiteral("appLanguage"));
    QVERIFY(object);
    QCOMPARE(answerer.titles, (QStringList{QStringLiteral("Check CloudConfig"), QStringLiteral("Check CloudConfig"), QStringLiteral("Check CloudConfig")}));
    QCOMPARE(answerer.labels.first(), QStringLiteral("Please Input Password"));
    QCOMPARE(answerer.messages, (QStringList{QStringLiteral("Password uncorrect!"), QStringLiteral("Password uncorrect!")}));
}

void tst_DeviceObjectManager::passwordTitleShowsWhole_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("upDownload");
    QTest::addColumn<QString>("title");
    QTest::newRow("Chinese, project") << "chinese" << false << "云组态校验";
    QTest::newRow("Chinese, up/download") << "chinese" << true << "上下载校验";
    QTest::newRow("English, project") << "english" << false << "Check CloudConfig";
    QTest::newRow("English, up/download") << "english" << true << "Check Updownload";
}

void tst_DeviceObjectManager::passwordTitleShowsWhole()
{
    // The password dialog in the program's sheets, as its head shows it:
    // the whole title, in room that holds it.
    QFETCH(QString, language);
    QFETCH(bool, upDownload);
    QFETCH(QString, title);
    ProjectSpec spec;
    // An older version would pass the up/download check without a dialog, and there would be no
    // title to look at.
    spec.dbVersion = QStringLiteral("2.0.0");
    const QString sn = freshDevice(spec);
    DeviceObjectManager *manager = DeviceObjectManager::instance();
    manager->setUpDownloadMode(sn, upDownload);
    ApplicationConfigManager::instance()->setData(QStringLiteral("appLanguage"), language);
    QVERIFY(applyStyleSheet(qApp, QStringLiteral(":/style/appstyle.qss")));
    QVERIFY(applyStyleSheet(qApp, QStringLiteral(":/style/widgetkit.qss"), true));
    // Runs when the function ends, also when one of the comparisons below returns early, so sheets
    // and language don't reach the next row.
    const auto restore = qScopeGuard([] {
        qApp->setStyleSheet(QString());
        ApplicationConfigManager::instance()->removeKey(QStringLiteral("appLanguage"));
    });
    Answerer answerer({{upDownload ? QStringLiteral("updown") : QStringLiteral("secret"), false, false}});
    // The result isn't checked: an up/download request gives no object even when the password is
    // right, while the project check does.
    manager->updateDevice(sn, QString(), 1);
    QCOMPARE(answerer.titles, QStringList{title});
    // titles holds the window title and shownTitles the text of the label in the dialog's head.
    // Comparing both with the expected title reveals a shortened label.
    QCOMPARE(answerer.shownTitles, QStringList{title});
    QCOMPARE(answerer.titleFits, QList<bool>{true});
}

// An empty stored password doesn't mean free access. The project is refused with a warning before
// any dialog opens.
void tst_DeviceObjectManager::emptyConnectPasswordRefused()
{
    ProjectSpec spec;
    spec.connectPassword.clear();
    const QString sn = freshDevice(spec);
    Answerer answerer({});
    QTest::ignoreMessage(QtWarningMsg, "DeviceObjectManagerPrivate::verify code.isEmpty");
    QVERIFY(!DeviceObjectManager::instance()->updateDevice(sn, QString(), 1));
    QVERIFY(answerer.titles.isEmpty());
}

// Without the option row there is no password to check against, so the project is refused before
// the user is asked.
void tst_DeviceObjectManager::missingRemoteOptionRefused()
{
    ProjectSpec spec;
    spec.remoteOption = false;
    const QString sn = freshDevice(spec);
    Answerer answerer({});
    QTest::ignoreMessage(QtWarningMsg, "DeviceObjectManager::addDevice: Failed to get a remoteOption object.");
    QVERIFY(!DeviceObjectManager::instance()->updateDevice(sn, QString(), 1));
    QVERIFY(answerer.titles.isEmpty());
}

// An explicit path takes the place of the device's own database. needUpdate() still says yes for a
// file that doesn't exist; the load then fails and drops the pending up/download request, so it
// can't turn up in a later call.
void tst_DeviceObjectManager::missingFileRefused()
{
    const QString sn = freshDevice();
    DeviceObjectManager *manager = DeviceObjectManager::instance();
    manager->setUpDownloadMode(sn, true);
    const QString missing = m_dir.filePath(QStringLiteral("nowhere/remote.dat"));
    Answerer answerer({});
    QVERIFY(manager->needUpdate(sn, missing, 1));
    QVERIFY(!manager->updateDevice(sn, missing, 1));
    QVERIFY(answerer.titles.isEmpty());
    QVERIFY(!manager->isUpDownloadMode(sn));
}

// A project database must hold exactly one project row. The right password is at hand, so the
// refusal can't come from a wrong answer.
void tst_DeviceObjectManager::twoProjectRowsRefused()
{
    ProjectSpec spec;
    spec.projectRows = 2;
    const QString sn = freshDevice(spec);
    Answerer answerer({{QStringLiteral("secret"), false, false}});
    // The two spaces belong to the program's message and have to match.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not incompatible because it's contains  2 projects"));
    QVERIFY(!DeviceObjectManager::instance()->updateDevice(sn, QString(), 1));
    QVERIFY(!DeviceObjectManager::instance()->getDeviceObject(sn));
}

void tst_DeviceObjectManager::upDownloadCheck_data()
{
    QTest::addColumn<QString>("dbVersion");
    QTest::addColumn<bool>("allowUpload");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<int>("dialogs");
    QTest::addColumn<QString>("message");

    // allowUpload is false in the first two rows and they pass all the same: for an old or empty
    // version the permission isn't looked at.
    QTest::newRow("old project") << "1.0.0" << false << "" << true << 0 << "";
    QTest::newRow("no version") << "" << false << "" << true << 0 << "";
    // Refused by a message box alone; no password is asked for.
    QTest::newRow("not allowed") << "2.0.0" << false << "" << false << 0 << "该设备不允许上下载";
    QTest::newRow("right password") << "2.0.0" << true << "updown" << true << 1 << "";
    // An empty typed text means that no answer is scripted, so the Answerer cancels the dialog.
    QTest::newRow("cancelled") << "2.0.0" << true << "" << false << 1 << "";
}

// Sets both requests at once to show their order. One updateDevice() call serves one request: the
// up/download request first, the PLC request in the next call.
void tst_DeviceObjectManager::upDownloadCheck()
{
    QFETCH(QString, dbVersion);
    QFETCH(bool, allowUpload);
    QFETCH(QString, typed);
    QFETCH(bool, passes);
    QFETCH(int, dialogs);
    QFETCH(QString, message);

    ProjectSpec spec;
    spec.dbVersion = dbVersion;
    spec.allowUpload = allowUpload;
    const QString sn = freshDevice(spec);
    DeviceObjectManager *manager = DeviceObjectManager::instance();
    manager->setUpDownloadMode(sn, true);
    manager->setPlcDownloadMode(sn, true);
    QSignalSpy upDownload(manager, &DeviceObjectManager::upDownloadRequested);
    QSignalSpy plcDownload(manager, &DeviceObjectManager::plcDownloadRequested);

    QList<Answerer::Answer> answers;
    if (!typed.isEmpty())
        answers.append({typed, false, false});
    Answerer answerer(answers);
    // A served request gives no device object; the up/download request goes first.
    QVERIFY(!manager->updateDevice(sn, QString(), 1));
    QVERIFY(!manager->getDeviceObject(sn));
    QCOMPARE(answerer.titles.size(), dialogs);
    if (dialogs)
        QCOMPARE(answerer.titles.first(), QStringLiteral("上下载校验"));
    // No row brings more than one box, so joining gives either its text or an empty string.
    QCOMPARE(answerer.messages.join(QString()), message);
    // The up/download request is used up by the call whether the check passed or not.
    QVERIFY(!manager->isUpDownloadMode(sn));
    // After a pass the PLC request keeps waiting for its own call. A failed check drops both
    // requests of the device.
    QCOMPARE(manager->isPlcDownloadMode(sn), passes);
    // The request is handed on only after a passed check.
    QCOMPARE(upDownload.count(), passes ? 1 : 0);
    if (passes)
        QCOMPARE(upDownload.first().first().toString(), sn);
    QCOMPARE(plcDownload.count(), 0);

    if (passes && dialogs == 0) {
        // Remembered for the run: the PLC request passes without a dialog.
        QVERIFY(!manager->updateDevice(sn, QString(), 1));
        QVERIFY(!manager->isPlcDownloadMode(sn));
        QCOMPARE(answerer.titles.size(), 0);
        QCOMPARE(plcDownload.count(), 1);
        QCOMPARE(plcDownload.first().first().toString(), sn);
    }
    // The row with the right password leaves this request pending in the shared manager.
    manager->setPlcDownloadMode(sn, false);
}

// The request of one device must not change how another is opened, neither the password asked for
// nor the object returned, and a failure must not clear requests across devices.
void tst_DeviceObjectManager::pendingRequestsArePerDevice()
{
    ProjectSpec spec;
    spec.dbVersion = QStringLiteral("2.0.0");
    const QString first = freshDevice(spec);
    const QString second = freshDevice(spec);
    DeviceObjectManager *manager = DeviceObjectManager::instance();
    manager->setUpDownloadMode(first, true);

    // The other device opens its screens with the remote-connection check.
    Answerer answerer({{QStringLiteral("secret"), false, false}, {QStringLiteral("updown"), false, false}});
    QVERIFY(manager->updateDevice(second, QString(), 1));
    QCOMPARE(answerer.titles, QStringList{QStringLiteral("云组态校验")});
    QVERIFY(manager->isUpDownloadMode(first));
    QVERIFY(!manager->isUpDownloadMode(second));

    QVERIFY(!manager->updateDevice(first, QString(), 1));
    QCOMPARE(answerer.titles.last(), QStringLiteral("上下载校验"));
    QVERIFY(!manager->isUpDownloadMode(first));

    // A failed check drops only that device's requests.
    manager->setUpDownloadMode(first, true);
    manager->setPlcDownloadMode(second, true);
    // The earlier answerer is still alive and polling, but its two answers are used up. Whichever
    // of the two sees the dialog first cancels it.
    Answerer cancelling({});
    QVERIFY(!manager->updateDevice(first, QString(), 1));
    QVERIFY(!manager->isUpDownloadMode(first));
    QVERIFY(manager->isPlcDownloadMode(second));
    manager->setPlcDownloadMode(second, false);
}

// The check of a new project must not touch what is already loaded until it has passed. Only one
// answer is scripted, so the second dialog is cancelled.
void tst_DeviceObjectManager::failedCheckKeepsThePassedProject()
{
    const QString sn = freshDevice();
    DeviceObjectManager *manager = DeviceObjectManager::instance();
    Answerer answerer({{QStringLiteral("secret"), false, false}});
    ProjectVO *object = manager->updateDevice(sn, QString(), 1);
    QVERIFY(object);
    const QDateTime passedTime = object->getModifyTime();

    // A new project with another password arrives and its check is cancelled.
    ProjectSpec other;
    other.connectPassword = QStringLiteral("other");
    other.deviceName = QStringLiteral("Panel B");
    // Overwrites the database at the same path, as an arriving project would.
    QVERIFY(writeProject(databasePath(sn), other));
    stamp(databasePath(sn), 10);
    QVERIFY(manager->needUpdate(sn, QString(), 1));
    // Returns null for the refused project, although the object of the earlier one stays
    // registered.
    QVERIFY(!manager->updateDevice(sn, QString(), 1));
    QCOMPARE(answerer.titles.size(), 2);

    QCOMPARE(manager->getDeviceObject(sn), object);
    QCOMPARE(object->getModifyTime(), passedTime);
    // The device's store still has to hold the rows of the old project. "Panel B" here would mean
    // that the new rows were loaded before the password was accepted.
    POManager *store = POManager::instance(sn, true);
    PersistentObject *option = store->getPO(QStringLiteral("RemoteOption"), 1);
    QVERIFY(option);
    QCOMPARE(option->property("DeviceName").toString(), QStringLiteral("Panel A"));
    QCOMPARE(store->getLastModifyTime(), passedTime);
    // The refused project is still waiting for its check.
    QVERIFY(manager->needUpdate(sn, QString(), 1));
}

// After a passed check the manager refills the existing object instead of making a new one, so
// pointers held elsewhere stay valid. Both the time and the rows in the store must be the new
// ones.
void tst_DeviceObjectManager::changedProjectRefreshesTheSameObject()
{
    const QString sn = freshDevice();
    DeviceObjectManager *manager = DeviceObjectManager::instance();
    Answerer answerer({{QStringLiteral("secret"), false, false}, {QStringLiteral("other"), false, false}});
    ProjectVO *object = manager->updateDevice(sn, QString(), 1);
    QVERIFY(object);

    ProjectSpec other;
    other.connectPassword = QStringLiteral("other");
    other.deviceName = QStringLiteral("Panel B");
    QVERIFY(writeProject(databasePath(sn), other));
    stamp(databasePath(sn), 5);
    QCOMPARE(manager->updateDevice(sn, QString(), 1), object);
    QCOMPARE(answerer.titles.size(), 2);
    QCOMPARE(object->getModifyTime(), QFileInfo(databasePath(sn)).lastModified());
    QCOMPARE(POManager::instance(sn, true)->getPO(QStringLiteral("RemoteOption"), 1)->property("DeviceName").toString(),
             QStringLiteral("Panel B"));
}

// Follows one password through its life: accepted and remembered, accepted silently in the same
// run, offered again after a restart, and forgotten once the box is cleared.
void tst_DeviceObjectManager::rememberedPasswordIsProtected()
{
    if (!signintest::keyringAvailable())
        OSTREL_MISSING_TOOL("No keyring on this session bus");
    const QString sn = freshDevice();
    DeviceObjectManager *manager = DeviceObjectManager::instance();
    const QString password = QStringLiteral("secret");
    // The third answer clears the box; one answerer, so no two race for a dialog.
    Answerer answerer({{password, true, false}, {password, true, false}, {password, false, false}});
    QVERIFY(manager->updateDevice(sn, QString(), 1));

    // Passes again in this run without a dialog.
    manager->removeDevice(sn, true);
    QVERIFY(manager->updateDevice(sn, QString(), 1));
    QCOMPARE(answerer.titles.size(), 1);

    // Only the marker is in the settings; the password is in the keyring.
    QSettings().sync();
    QCOMPARE(QSettings().value(settingKey(sn, QStringLiteral("YunPassword"))).toString(), PasswordStore::marker());
    QVERIFY(!signintest::settingsText(m_dir).contains(sn.toUtf8() + "/YunPassword=secret"));
    QString kept;
    QVERIFY(PasswordStore::read(settingKey(sn, QStringLiteral("YunPassword")), &kept));
    QCOMPARE(kept, password);

    // As after a restart: the dialog comes again, filled and ticked.
    manager->clearVerifiedDevices();
    manager->removeDevice(sn, true);
    QVERIFY(manager->updateDevice(sn, QString(), 1));
    QCOMPARE(answerer.prefills.last(), password);
    QCOMPARE(answerer.prefillTicked.last(), true);

    // Accepted with the box clear: forgotten in both places.
    manager->clearVerifiedDevices();
    manager->removeDevice(sn, true);
    QVERIFY(manager->updateDevice(sn, QString(), 1));
    QVERIFY(!QSettings().contains(settingKey(sn, QStringLiteral("YunPassword"))));
    // A failed read and an empty password both count as forgotten.
    QVERIFY(!PasswordStore::read(settingKey(sn, QStringLiteral("YunPassword")), &kept) || kept.isEmpty());
}

void tst_DeviceObjectManager::plainRememberedPasswordIsStillRead()
{
    if (!signintest::keyringAvailable())
        OSTREL_MISSING_TOOL("No keyring on this session bus");
    ProjectSpec spec;
    spec.dbVersion = QStringLiteral("2.0.0");
    const QString sn = freshDevice(spec);
    // Writes the password straight into the settings, past PasswordStore, in the plain form this
    // test is about.
    QSettings().setValue(settingKey(sn, QStringLiteral("UpdownPassword")), QStringLiteral("updown"));
    QSettings().sync();

    DeviceObjectManager *manager = DeviceObjectManager::instance();
    manager->setUpDownloadMode(sn, true);
    Answerer answerer({{QStringLiteral("updown"), true, false}});
    // Null is the normal result of a served up/download request; the dialog's contents are what
    // counts here.
    QVERIFY(!manager->updateDevice(sn, QString(), 1));
    QCOMPARE(answerer.prefills, QStringList{QStringLiteral("updown")});
    QCOMPARE(answerer.prefillTicked, QList<bool>{true});
    // Accepting with the box ticked replaces the plain text by the marker, so the password no
    // longer stands in the settings.
    QCOMPARE(QSettings().value(settingKey(sn, QStringLiteral("UpdownPassword"))).toString(), PasswordStore::marker());
}

// The first password is accepted with the box ticked. Within the same login a second open would
// pass silently; after a logout it has to ask again, which makes two dialogs in all.
void tst_DeviceObjectManager::logoutForgetsVerifiedDevices()
{
    const QString sn = freshDevice();
    DeviceObjectManager *manager = DeviceObjectManager::instance();
    Answerer answerer({{QStringLiteral("secret"), true, false}, {QStringLiteral("secret"), false, false}});
    QVERIFY(manager->updateDevice(sn, QString(), 1));
    manager->removeDevice(sn, true);

    UserInfo user;
    user.setId(1);
    // The phone number equals the settings user name, so the logout concerns the same user the
    // devices were opened under.
    user.setCellphone(QLatin1String(kUser));
    UserManager::instance()->setCurrentUser(user);
    QVERIFY(UserManager::instance()->logout(false));
    // The stores go with the logout; the next open reloads and asks again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Sets the test user again for the next open, so its settings keep to the keys built by
    // settingKey().
    ApplicationConfigManager::instance()->setUserName(QLatin1String(kUser));

    QVERIFY(manager->updateDevice(sn, QString(), 1));
    QCOMPARE(answerer.titles.size(), 2);
}

// A full application with widgets is needed for the dialogs and style sheets.
QTEST_MAIN(tst_DeviceObjectManager)
#include "tst_deviceobjectmanager.moc"
