// A builder-made project opened into a device object, and the view objects
// and operators read from it.

#include "cloud/clientrequest.h"
#include "core/ostrelconfiguremanager.h"
#include "devices/memoryblockvariable.h"
#include "devices/variablemonitor.h"
#include "project/deviceobjectmanager.h"
#include "project/objects/persistentobjects.h"
#include "project/objects/pomanager.h"
#include "project/operators/appearanceoperators.h"
#include "project/operators/conditionoperators.h"
#include "project/operators/projectoperator.h"
#include "project/operators/tableoperators.h"
#include "project/objects/pofactory.h"
#include "project/view/appearancevos.h"
#include "project/view/conditionvos.h"
#include "project/view/hmiuserpasswordvo.h"
#include "project/view/plainviewobjects.h"
#include "project/view/projectvo.h"
#include "project/view/vofactory.h"
#include "widgets/kit/inputdialog.h"

#include "tests/support/cloudserver.h"
#include "tests/support/guitest.h"
#include "tests/support/projectdbbuilder.h"
#include "tests/signin/signintesthelpers.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The screens layer's viewer, as far as the device object sees it.
class View : public QObject
{
    Q_OBJECT
};

namespace {

// Hands the view straight back as the bound object, while the call count and the last device let
// viewBinder() tell a real binding from a repeated setView() that binds nothing.
class TestBinder : public ProjectViewBinder
{
public:
    // Returning the same view is what lets viewBinder() compare getView() with the pointer it
    // passed in.
    QObject *bind(View *view, ProjectVO *device) override
    {
        ++calls;
        last = device;
        return view;
    }
    int calls = 0;
    ProjectVO *last = nullptr;
};

// Sets the file's modification time to a moment in the past. Successive versions of one file are
// stamped with shrinking ages, such as 100, 20 and 10 seconds, so each looks newer than the one
// before without any waiting.
void stamp(const QString &path, int secondsAgo)
{
    QFile file(path);
    // setFileTime() works only on an open file, and ReadWrite opens it without cutting its
    // content.
    file.open(QIODevice::ReadWrite);
    file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime);
}

// Answers the next project-password prompt; keep it while the prompt may come.
std::unique_ptr<TestSupport::ModalAnswerer> answerPassword(const QString &password)
{
    auto answers = std::make_unique<TestSupport::ModalAnswerer>();
    // The second function picks the dialog and the first answers it. The qobject_cast in the
    // picker is what makes the static_cast in the answer valid, so the two must name the same
    // class.
    answers->expect(
        [password](QWidget *widget) {
            auto *input = static_cast<InputDialog *>(widget);
            input->setTextValue(password);
            // Leaves the password unremembered, so a test that opens the project again brings its
            // own answerer.
            input->setRememberPasswordChecked(false);
            input->accept();
        },
        [](QWidget *widget) { return qobject_cast<InputDialog *>(widget) != nullptr; });
    return answers;
}

} // namespace

// The slots run in the order of their declaration and share the device that initTestCase() opens.
// Some of them edit its rows or switch its current user, so a new slot must set the rows it relies
// on and put back the state that others read, as conditionsFollowValuesAndUsers() does with the
// user.
class tst_DeviceProject : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void deviceFromABuilderProject();
    void deviceFromTheCloudDownload();
    void usersFollowTheRebuild();
    void hmiUsers();
    void conditionsFollowValuesAndUsers();
    void conditionOperatorsRefillInPlace();
    void advanceInformsAfterAPress();
    void colourTexts_data();
    void colourTexts();
    void styleBrushes_data();
    void styleBrushes();
    void textsAndPictures();
    void viewObjectFactory();
    void viewBinder();
    void plainOperators();

private:
    QString databasePath(const QString &sn) const
    {
        return OstrelConfigureManager::instance()->configurationDatabasePath(sn);
    }
    // Writes a project database for the serial number and opens it. In the size, the third number
    // gives the languages, the fourth the variables, the fifth the panel users and the sixth the
    // historical-data items: {2, 31, 3, 20, 3, 4} yields 3 languages, 20 variables, 3 users and 4
    // items.
    ProjectVO *openDevice(const QString &sn, const projectdb::Size &size, quint32 seed = 7);

    // Holds the projects and the served files, and removes them when the test object goes.
    QTemporaryDir m_dir;
    QString m_sn;
    // Opened once and used by the later slots. It must stay registered with the manager for the
    // whole run, so only devices under other serial numbers are removed.
    ProjectVO *m_device = nullptr;
};

// Settings come before the device, since the database path is asked from the settings manager. A
// failure here keeps Qt Test from running the other slots, so they may use m_device without
// checking it.
void tst_DeviceProject::initTestCase()
{
    QVERIFY(m_dir.isValid());
    signintest::isolate(m_dir);
    OstrelConfigureManager *settings = OstrelConfigureManager::instance();
    settings->setUserName(QStringLiteral("deviceproject-tester"));
    settings->setData(QStringLiteral("projectPath"), m_dir.filePath(QStringLiteral("projects")));
    // deviceFromABuilderProject() sends passwords through this sink, so it has to be in place
    // before that slot runs.
    DeviceObjectManager::installPanelUserSink();
    // Kept well below the 30 ms waits in advanceInformsAfterAPress(), so that a wait outlasts the
    // delay and an absent write really means none was made.
    AdvanceVO::setInformDelay(5);
    // The process id keeps the serial numbers of two test runs at the same time apart.
    m_sn = QStringLiteral("DP%1").arg(QCoreApplication::applicationPid());
    m_device = openDevice(m_sn, projectdb::Size{2, 31, 3, 20, 3, 4});
    QVERIFY(m_device);
}

// Returns null when the database can't be written, or whatever updateDevice() gives when it
// refuses the project. Callers therefore check the result before using it.
ProjectVO *tst_DeviceProject::openDevice(const QString &sn, const projectdb::Size &size, quint32 seed)
{
    const QString path = databasePath(sn);
    // The database is written into a folder that may not exist yet for a new serial number.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!projectdb::write(path, seed, size))
        return nullptr;
    // Far enough back to leave room for later stamps of the same file, each newer than this one
    // and still in the past.
    stamp(path, 100);
    // The prompt comes up inside updateDevice(), so the answerer must live in a named variable. As
    // a temporary it would be gone before the dialog appears.
    const auto answers = answerPassword(QStringLiteral("secret"));
    return DeviceObjectManager::instance()->updateDevice(sn, QString(), DeviceObjectManager::UpdateAddress);
}

void tst_DeviceProject::deviceFromABuilderProject()
{
    // Runs through the life of one file: opened, left unchanged, replaced by a damaged copy, then
    // restored. The same device object has to survive all four.
    DeviceObjectManager *manager = DeviceObjectManager::instance();
    ProjectVO *device = m_device;
    QCOMPARE(device->getDeviceSn(), m_sn);
    QCOMPARE(device->getId(), 1);
    QVERIFY(!device->getView());
    // Panel users: three, the first current (Default 1).
    HmiUserPasswordVO *users = device->getUserManager();
    QVERIFY(users);
    QCOMPARE(users->userCount(), 3);
    QCOMPARE(users->currentUserIndex(), 0);
    // Users are indexed from 0 while the rows count from 1, so index 1 is the user named user2.
    QCOMPARE(users->getHmiUserPasswordSettingVO(1)->getName(), QStringLiteral("user2"));
    // The level is a bit mask in which Level1 adds 1, Level2 adds 2 and Level3 adds 4. A value of
    // 2 thus means Level2 alone.
    QCOMPARE(users->getHmiUserPasswordSettingVO(1)->level(), 2u);
    // Live variables and named historical-data items.
    QCOMPARE(device->variables().size(), 20);
    const QHash<int, MemoryBlockVariable *> items = device->getHisDataItems();
    QCOMPARE(items.size(), 4);
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        QVERIFY(it.value());
        // The caption follows the key: the item under key 3 must read item3-0. A mix-up of
        // variables between keys would show here even with the right count.
        QCOMPARE(it.value()->caption(), QStringLiteral("item%1-0").arg(it.key()));
    }
    // Panel passwords reach the users.
    PanelUserSink *sink = VariableMonitor::panelUserSink();
    // Two passwords for three users: indexes 0 and 1 take a and b, and index 2 has no entry in the
    // list and keeps pw3.
    QCOMPARE(sink->passwordsReceived(m_sn, {QStringLiteral("a"), QStringLiteral("b")}), PanelUserSink::Applied);
    QCOMPARE(users->getHmiUserPasswordSettingVO(0)->getPassword(), QStringLiteral("a"));
    QCOMPARE(users->getHmiUserPasswordSettingVO(2)->getPassword(), QStringLiteral("pw3"));

    // An unchanged file is not reread.
    QSignalSpy progress(manager, &DeviceObjectManager::progress);
    // Must be announced before the call that logs it. Qt Test also fails the slot if the message
    // never comes, so this checks the early return as well as silencing it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no change happens")));
    QCOMPARE(manager->updateDevice(m_sn, QString(), 1), device);
    QCOMPARE(progress.count(), 0);

    // A damaged replacement leaves the device on its previous objects.
    PersistentObject *before = POManager::instance(m_sn, true)->getPO(QStringLiteral("Variant"), 1);
    const QString path = databasePath(m_sn);
    // Reads the whole file into memory before the truncation below, because these bytes are the
    // only copy used to restore it.
    const QByteArray good = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    QVERIFY(projectdb::truncate(path, QFileInfo(path).size() / 3));
    // 20 seconds ago is newer than the 100 from openDevice(). Without the newer time the file
    // could pass for unchanged, and the damage would never be looked at.
    stamp(path, 20);
    // Null reports the refused file, yet the manager still holds the old device, as the next check
    // shows. A caller must not take a null result to mean that the device is gone.
    QVERIFY(!manager->updateDevice(m_sn, QString(), 1));
    QCOMPARE(manager->getDeviceObject(m_sn), device);
    // Compares addresses, not values: the store must still hold the very same row object, not an
    // equal one read again.
    QCOMPARE(POManager::instance(m_sn, true)->getPO(QStringLiteral("Variant"), 1), before);
    QCOMPARE(device->variables().size(), 20);
    // The good file back: it counts as touched and reloads.
    QFile restore(path);
    // WriteOnly empties the truncated file first, so the good bytes replace it completely.
    QVERIFY(restore.open(QIODevice::WriteOnly));
    restore.write(good);
    // Closing flushes the data. A write flushed after the stamp would move the modification time
    // again.
    restore.close();
    // 10 seconds ago is newer than the damaged file's 20, so the restored file is taken as
    // changed.
    stamp(path, 10);
    const auto answers = answerPassword(QStringLiteral("secret"));
    QCOMPARE(manager->updateDevice(m_sn, QString(), 1), device);
    QVERIFY(progress.count() > 0);
}

// A builder-made project served by the local cloud server, fetched through
// the request layer's download into the device's project folder, opened,
// kept while unchanged, reloaded when fetched anew, and kept on its previous
// objects when a damaged copy replaces it.
void tst_DeviceProject::deviceFromTheCloudDownload()
{
    CloudServer server;
    QVERIFY(server.listen());
    OstrelConfigureManager *settings = OstrelConfigureManager::instance();
    // The settings, host and token have to be set before the first request is posted, so that it
    // goes to the local server.
    settings->setApiMode(2);
    settings->setOfflineMode(false);
    ClientRequest::setHostName(server.baseUrl());
    ClientRequest::setToken(QStringLiteral("t"));

    // A serial number of its own leaves the shared device untouched and starts with an empty
    // project folder.
    const QString sn = QStringLiteral("DL%1").arg(QCoreApplication::applicationPid());
    const QString folder = settings->configurationProjectPath(sn);
    const QString path = databasePath(sn);
    // The request gets only a folder, while updateDevice() opens a path. If the two did not meet,
    // the download would succeed but the device would never see it.
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
    // No database may exist yet, so that what is opened later can only have come from the
    // download.
    QVERIFY(!QFileInfo::exists(path));
    // Gives an empty array for a file that can't be opened, which then fails the comparison with
    // the other file's bytes.
    const auto bytesOf = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // One download of the served file; true when it completed without error.
    const auto fetch = [&](const QString &served) {
        // The reply has to be set before the request is posted. Each call replaces the served file
        // under the same path, so one request path serves all the versions.
        server.setReply(QStringLiteral("inter/project"),
                        CloudReply::fileFromDisk("attachment; filename=remote.dat", served));
        auto *request = new ClientRequest;
        request->setPath(QStringLiteral("inter/project"));
        request->setDownloadDir(folder);
        // -1 stands for not finished, and the wait below ends once an error type is stored over
        // it. The value is shared with the handler because a reply may still arrive after the wait
        // has timed out and this function has returned.
        auto done = std::make_shared<int>(-1);
        connect(request, &ClientRequest::requestFinished, [done, request](const QJsonObject &) {
            *done = request->errorType();
        });
        if (!request->prePost(QByteArray("sn=") + sn.toUtf8(), 30000))
            return false;
        // qWaitFor() runs the event loop, which lets the server and the request, both in this
        // process, exchange their data.
        return QTest::qWaitFor([done] { return *done >= 0; }, 30000) && *done == ClientRequest::NoError;
    };

    const QString first = m_dir.filePath(QStringLiteral("served/first.dat"));
    QDir().mkpath(QFileInfo(first).absolutePath());
    QVERIFY(projectdb::write(first, 11, projectdb::Size{2, 12, 2, 30, 4, 6}));
    QVERIFY(fetch(first));
    QCOMPARE(bytesOf(path), bytesOf(first));

    DeviceObjectManager *manager = DeviceObjectManager::instance();
    QSignalSpy progress(manager, &DeviceObjectManager::progress);
    ProjectVO *device = nullptr;
    {
        // The inner block ends the answerer right after the update, so the check on the unchanged
        // file runs without one: no prompt is expected there.
        const auto answers = answerPassword(QStringLiteral("secret"));
        device = manager->updateDevice(sn, QString(), DeviceObjectManager::UpdateAddress);
    }
    QVERIFY(device);
    QCOMPARE(device->getDeviceSn(), sn);
    QCOMPARE(manager->getDeviceObject(sn), device);
    QVERIFY(device->getUserManager());
    QCOMPARE(device->getUserManager()->userCount(), 4);
    QCOMPARE(device->variables().size(), 30);
    QHash<int, MemoryBlockVariable *> items = device->getHisDataItems();
    QCOMPARE(items.size(), 6);
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        QVERIFY(it.value());
        QCOMPARE(it.value()->caption(), QStringLiteral("item%1-0").arg(it.key()));
    }
    QVERIFY(progress.count() > 0);

    // Unchanged: not reread.
    progress.clear();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no change happens")));
    QCOMPARE(manager->updateDevice(sn, QString(), 1), device);
    QCOMPARE(progress.count(), 0);

    // Fetched anew with other rows: the same object, refreshed.
    const QString second = m_dir.filePath(QStringLiteral("served/second.dat"));
    // The counts differ from the first file, with 40 variables for 30, 2 users for 4 and 3 items
    // for 6, so each check below can tell refreshed data from old. Users and items shrink, which
    // also shows that surplus entries are dropped.
    QVERIFY(projectdb::write(second, 12, projectdb::Size{2, 12, 2, 40, 2, 3}));
    QTest::qWait(20); // a later modification time than the first download's
    QVERIFY(fetch(second));
    QCOMPARE(bytesOf(path), bytesOf(second));
    {
        const auto answers = answerPassword(QStringLiteral("secret"));
        QCOMPARE(manager->updateDevice(sn, QString(), 1), device);
    }
    QVERIFY(progress.count() > 0);
    QCOMPARE(device->getUserManager()->userCount(), 2);
    QCOMPARE(device->variables().size(), 40);
    QCOMPARE(device->getHisDataItems().size(), 3);

    // A damaged copy fetched over it: refused, the device keeps its objects.
    PersistentObject *before = POManager::instance(sn, true)->getPO(QStringLiteral("Variant"), 1);
    // Without this check, two null pointers would compare equal below and the test would pass with
    // no row at all.
    QVERIFY(before);
    const QString damaged = m_dir.filePath(QStringLiteral("served/damaged.dat"));
    // Truncates a copy, so the intact second file stays as it is.
    QVERIFY(QFile::copy(second, damaged));
    QVERIFY(projectdb::truncate(damaged, QFileInfo(damaged).size() / 3));
    // Gives the damaged download a later modification time than the second one, so that it is read
    // and not skipped as unchanged.
    QTest::qWait(20);
    QVERIFY(fetch(damaged));
    QCOMPARE(bytesOf(path), bytesOf(damaged));
    QVERIFY(!manager->updateDevice(sn, QString(), 1));
    QCOMPARE(manager->getDeviceObject(sn), device);
    QCOMPARE(POManager::instance(sn, true)->getPO(QStringLiteral("Variant"), 1), before);
    QCOMPARE(device->variables().size(), 40);
    // A refusal leaves the file on disk alone: the damaged bytes are neither deleted nor replaced
    // by the earlier project.
    QCOMPARE(bytesOf(path), bytesOf(damaged));
    manager->removeDevice(sn, true);
}

// A rebuild refreshes the same user manager, cut to the new rows, and the
// captions from the name rows.
void tst_DeviceProject::usersFollowTheRebuild()
{
    // A separate device, because this test deletes users that later slots still need in the shared
    // one.
    const QString sn = m_sn + QStringLiteral("-r");
    ProjectVO *device = openDevice(sn, projectdb::Size{1, 5, 2, 10, 4, 2});
    QVERIFY(device);
    HmiUserPasswordVO *users = device->getUserManager();
    QCOMPARE(users->userCount(), 4);
    const QString path = databasePath(sn);
    // The builder wrote users 1 to 4. Deleting those above 2 leaves two rows, which is the count
    // expected after the rebuild.
    QVERIFY(projectdb::exec(path, QStringLiteral("DELETE FROM HmiUserPasswordSetting WHERE Id > 2")));
    QVERIFY(projectdb::setValue(path, QStringLiteral("HmiUserPasswordSetting"), 1, QStringLiteral("Name"), QStringLiteral("anna")));
    QVERIFY(projectdb::setValue(path, QStringLiteral("HisDataCollectorItemName"), 1, QStringLiteral("Name"), QStringLiteral("flow")));
    // 5 seconds ago is newer than the 100 from openDevice(), so the edited database is read again.
    stamp(path, 5);
    const auto answers = answerPassword(QStringLiteral("secret"));
    QCOMPARE(DeviceObjectManager::instance()->updateDevice(sn, QString(), 1), device);
    // The manager must be refilled, not replaced, since others may hold its pointer, as this test
    // itself does.
    QCOMPARE(device->getUserManager(), users);
    QCOMPARE(users->userCount(), 2);
    QCOMPARE(users->getHmiUserPasswordSettingVO(0)->getName(), QStringLiteral("anna"));
    QCOMPARE(device->getHisDataItems().value(1)->caption(), QStringLiteral("flow"));
    DeviceObjectManager::instance()->removeDevice(sn, true);
}

// Works on a manager that belongs to no device, so the indexes, signals and address values can be
// checked without a project.
void tst_DeviceProject::hmiUsers()
{
    HmiUserPasswordVO users;
    QTest::ignoreMessage(QtWarningMsg, "HmiUserPasswordVO::setHmiUserPasswordSettingVO: Out of bound");
    users.setHmiUserPasswordSettingVO(new HmiUser, -1);
    auto *a = new HmiUser;
    auto *b = new HmiUser;
    // An index past the end makes the list grow: 5 in an empty list gives 6 entries, with 0 to 4
    // left null. Code that walks the users has to allow for null entries.
    users.setHmiUserPasswordSettingVO(a, 5);
    QCOMPARE(users.userCount(), 6);
    QVERIFY(!users.getUsers().at(0));
    // The manager becomes the parent of the user it takes in, so the user is deleted along with
    // it.
    QCOMPARE(a->parent(), &users);
    users.setHmiUserPasswordSettingVO(b, 0);
    QSignalSpy level(&users, &HmiUserPasswordVO::userLevelChanged);
    QSignalSpy changed(&users, &HmiUserPasswordVO::currentUserChanged);
    QSignalSpy addr(&users, &HmiUserPasswordVO::userLevelAddrSetValue);
    // Two users without levels: the user changes, the level does not.
    users.setCurrentUser(0);
    // Both users have level 0 at this point, so going from one to the other changes the user but
    // not the level.
    users.setCurrentUser(5);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(level.count(), 0);
    // The address value is the index plus one: index 5 is sent as 6, and index -1, no user, as 0.
    QCOMPARE(addr.last().first().toString(), QStringLiteral("6"));
    a->setLevel1(true);
    a->setLevel3(true);
    // Level1 adds 1 and Level3 adds 4, which makes 5.
    QCOMPARE(a->level(), 5u);
    users.setCurrentUser(-1);
    // Without a current user the level reported is -1, which sets it apart from a user whose level
    // is 0.
    QCOMPARE(level.last().first().toInt(), -1);
    QCOMPARE(addr.last().first().toString(), QStringLiteral("0"));
    QTest::ignoreMessage(QtWarningMsg, "HmiUserPasswordVO::setCurrentUser: User index out of bound 6");
    // The valid indexes are 0 to 5, so 6 leaves no current user. The address value is still sent,
    // as 6 plus one.
    users.setCurrentUser(6);
    QVERIFY(!users.currentUser());
    QCOMPARE(addr.last().first().toString(), QStringLiteral("7"));
    // One password for six entries: only index 0, held by b, receives it, and the shorter list
    // must do no harm to the rest.
    users.updatePasswords({QStringLiteral("x")});
    QCOMPARE(b->getPassword(), QStringLiteral("x"));
}

void tst_DeviceProject::conditionsFollowValuesAndUsers()
{
    // Makes the shared device's store the current one. The call without arguments and the
    // operators read from the current store, and earlier slots have opened other devices since.
    POManager::instance(m_sn, true);
    POManager *store = POManager::instance();
    store->getPO(QStringLiteral("Show"), 1)->setProperty("BitCtrlId", 1);
    // An id of 0 means that there is no such condition, so the operator creates no object for it.
    store->getPO(QStringLiteral("Show"), 1)->setProperty("WordCtrlId", 0);
    store->getPO(QStringLiteral("Show"), 1)->setProperty("ValidLvCtrlId", 1);
    auto *levels = store->getPO(QStringLiteral("ValidLevelCtrl"), 1);
    // Only Level2 is allowed, which shuts out user1 and lets user2 in.
    for (int l = 1; l <= 8; ++l)
        levels->setProperty(QStringLiteral("Level%1").arg(l).toLatin1().constData(), l == 2);
    ShowOperator op;
    std::unique_ptr<QObject> object(op.createVo(1));
    auto *show = qobject_cast<ShowVO *>(object.get());
    QVERIFY(show);
    QVERIFY(show->bitCtrlVO());
    QVERIFY(show->validLevelCtrlVO());
    QVERIFY(!show->visibilityWordControlVO());
    QCOMPARE(show->bitCtrlVO()->parent(), show);
    QSignalSpy visible(show, &ShowVO::visibleChanged);
    // The condition's Addr is the id under which the device finds the variable, so setting this
    // variable drives the condition.
    MemoryBlockVariable *bit = m_device->getVar(store->getPO(QStringLiteral("BitCtrl"), 1)->property("Addr").toInt());
    QVERIFY(bit);
    // Any number but 0 turns the bit condition on, so 2 does as well. The object still stays
    // hidden, because the level condition has to hold too.
    bit->setValue(QStringLiteral("2"));
    QCOMPARE(visible.count(), 1);
    // The current user (user1, Level1 only) may not; user2 (Level2) may.
    QCOMPARE(visible.last().first().toBool(), false);
    // Switching the user is enough to have visibility worked out again, with no change of the
    // variable.
    m_device->getUserManager()->setCurrentUser(1);
    QCOMPARE(visible.last().first().toBool(), true);
    QVERIFY(show->isVisible());
    bit->setValue(QStringLiteral("0"));
    QCOMPARE(visible.last().first().toBool(), false);
    QTest::ignoreMessage(QtWarningMsg, "BitCtrlVO::isValid: falied convert to bool \"abc\"");
    // Text that can't be read as a number logs a warning and counts as fulfilled, so the object is
    // shown, not hidden.
    bit->setValue(QStringLiteral("abc"));
    QCOMPARE(visible.last().first().toBool(), true);
    // Puts the first user back for the slots that follow.
    m_device->getUserManager()->setCurrentUser(0);
}

void tst_DeviceProject::conditionOperatorsRefillInPlace()
{
    POManager::instance(m_sn, true);
    POManager *store = POManager::instance();
    PersistentObject *row = store->getPO(QStringLiteral("Show"), 2);
    // Starts with the word condition alone, so that the updates below can add one part and take
    // another away.
    row->setProperty("BitCtrlId", 0);
    row->setProperty("ValidLvCtrlId", 0);
    row->setProperty("WordCtrlId", 1);
    ShowOperator op;
    std::unique_ptr<QObject> object(op.createVo(2));
    auto *show = qobject_cast<ShowVO *>(object.get());
    QVERIFY(show->visibilityWordControlVO());
    QVERIFY(!show->bitCtrlVO());
    row->setProperty("BitCtrlId", 1);
    QVERIFY(op.updateVo(show, 2));
    // The QPointer turns null if the object is deleted. Had the second update replaced the
    // condition with a new one, the comparison below would fail even if the new one got the same
    // address.
    QPointer<BitCtrlVO> bit = show->bitCtrlVO();
    QVERIFY(bit);
    QVERIFY(op.updateVo(show, 2));
    QCOMPARE(show->bitCtrlVO(), bit.data());
    // Setting the id back to 0 makes the next update remove the condition object from the existing
    // ShowVO.
    row->setProperty("WordCtrlId", 0);
    QVERIFY(op.updateVo(show, 2));
    QVERIFY(!show->visibilityWordControlVO());
    QTest::ignoreMessage(QtWarningMsg, "ShowOperator::updateVo: the value object pointer is null");
    QVERIFY(!op.updateVo(nullptr, 2));
}

void tst_DeviceProject::advanceInformsAfterAPress()
{
    POManager::instance(m_sn, true);
    POManager *store = POManager::instance();
    PersistentObject *row = store->getPO(QStringLiteral("Advance"), 3);
    // The variables are keyed by id, and those ids are what the row's address fields expect.
    const QMap<int, MemoryBlockVariable *> vars = m_device->variables();
    int bitId = 0;
    int wordId = 0;
    for (auto it = vars.cbegin(); it != vars.cend(); ++it) {
        // Takes the first variable of type 8 as the bit target and the first of another type as
        // the word target. Choosing them by type keeps the test independent of the ids the builder
        // hands out.
        if (it.value()->dataType() == 8 && !bitId)
            bitId = it.key();
        else if (it.value()->dataType() != 8 && !wordId)
            wordId = it.key();
    }
    // Both ids start at 0, so 0 here means that no variable of that kind was found.
    QVERIFY(bitId && wordId);
    row->setProperty("InformAddr", bitId);
    row->setProperty("InformState", 1);
    row->setProperty("InformReg", true);
    row->setProperty("InformRegAddr", wordId);
    // Matches the word variable's real type, so a type warning could come only from the order in
    // which the operator sets the fields.
    row->setProperty("InformDatatype", vars.value(wordId)->dataType());
    row->setProperty("InformValue", QStringLiteral("42"));
    row->setProperty("Inform", false);
    AdvanceOperator op;
    // The data type is set before the register address: no type warning.
    auto capture = std::make_unique<TestSupport::LogCapture>();
    std::unique_ptr<QObject> object(op.createVo(3));
    // The lines have to be taken out before the capture is reset on the next line.
    const QString log = capture->lines().join(QLatin1Char('\n'));
    capture.reset();
    QVERIFY2(!log.contains(QStringLiteral("but the expect type is")), qPrintable(log));
    auto *advance = qobject_cast<AdvanceVO *>(object.get());
    QVERIFY(advance);
    QCOMPARE(advance->informVar(), vars.value(bitId));
    QSignalSpy bitWrite(vars.value(bitId), &MemoryBlockVariable::requestSetValue);
    QSignalSpy wordWrite(vars.value(wordId), &MemoryBlockVariable::requestSetValue);
    // Without Inform nothing is written.
    advance->inform();
    // Longer than the delay of 5, so a write that was wrongly scheduled would have shown up by
    // now.
    QTest::qWait(30);
    QCOMPARE(bitWrite.count(), 0);
    advance->setInform(true);
    advance->inform();
    // Waits for the timers by polling, so the test goes on as soon as the write arrives.
    QTRY_COMPARE(wordWrite.count(), 1);
    QCOMPARE(bitWrite.count(), 1);
    // The bit gets InformState and the word gets InformValue, both passed on as text.
    QCOMPARE(bitWrite.first().first().toString(), QStringLiteral("1"));
    QCOMPARE(wordWrite.first().first().toString(), QStringLiteral("42"));
    // An object deleted before its timers fire writes nothing.
    advance->inform();
    // The event loop has not run since inform(), so the timers are still pending when the object
    // goes.
    object.reset();
    QTest::qWait(30);
    QCOMPARE(bitWrite.count(), 1);
}

void tst_DeviceProject::colourTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("rgb") << "255+0+0" << true << QColor(255, 0, 0, 255);
    QTest::newRow("rgba") << "255+0+0+128" << true << QColor(255, 0, 0, 128);
    QTest::newRow("four") << "10+20+30+40" << true << QColor(10, 20, 30, 40);
    // Parts that aren't numbers are read as 0, and a missing fourth part gives full opacity, so
    // a+b+c becomes opaque black.
    QTest::newRow("not numbers") << "a+b+c" << true << QColor(0, 0, 0, 255);
    // Fully transparent is still a valid colour, unlike the texts below that can't be used.
    QTest::newRow("transparent") << "0+0+0+0" << true << QColor(0, 0, 0, 0);
    // 300 is above the limit of 255, and one such part makes the whole colour invalid. It is not
    // cut to 255.
    QTest::newRow("too big") << "300+0+0" << false << QColor();
    // Only three or four parts form a colour, so two and five are both refused.
    QTest::newRow("two parts") << "10+20" << false << QColor();
    QTest::newRow("five parts") << "10+20+30+40+50" << false << QColor();
    QTest::newRow("empty") << "" << false << QColor();
}

void tst_DeviceProject::colourTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QColor, colour);
    const QColor parsed = colorFromText(text);
    QCOMPARE(parsed.isValid(), valid);
    // An invalid colour has no meaningful components, so only its validity is checked.
    if (valid)
        QCOMPARE(parsed.rgba(), colour.rgba());
}

void tst_DeviceProject::styleBrushes_data()
{
    QTest::addColumn<int>("pattern");
    QTest::addColumn<int>("brushStyle");
    QTest::addColumn<QColor>("brushColour");
    QTest::addColumn<int>("backStyle");
    QTest::addColumn<QColor>("backColour");
    QTest::newRow("none") << 0 << int(Qt::NoBrush) << QColor(Qt::black) << int(Qt::NoBrush) << QColor(Qt::black);
    // A solid pattern uses BcgColor for both the brush and the background.
    QTest::newRow("solid") << 1 << int(Qt::SolidPattern) << QColor(0, 128, 255) << int(Qt::SolidPattern) << QColor(0, 128, 255);
    // The pattern number is the Qt::BrushStyle value, and 3 is Dense2Pattern. Here the brush takes
    // FhdColor and the background a solid FrameColor.
    QTest::newRow("dense2") << 3 << int(Qt::Dense2Pattern) << QColor(255, 0, 0) << int(Qt::SolidPattern) << QColor(0, 255, 0);
}

void tst_DeviceProject::styleBrushes()
{
    QFETCH(int, pattern);
    QFETCH(int, brushStyle);
    QFETCH(QColor, brushColour);
    QFETCH(int, backStyle);
    QFETCH(QColor, backColour);
    POManager::instance(m_sn, true);
    PersistentObject *row = POManager::instance()->getPO(QStringLiteral("ControlStyle"), 1);
    QVERIFY(row);
    row->setProperty("Pattern", pattern);
    // The three colour fields get different values, so the colour of a brush tells which field it
    // came from.
    row->setProperty("BcgColor", QVariant::fromValue(Color(pattern == 1 ? QStringLiteral("0+128+255") : QStringLiteral("0+0+255"))));
    row->setProperty("FhdColor", QVariant::fromValue(Color(QStringLiteral("255+0+0"))));
    row->setProperty("FrameColor", QVariant::fromValue(Color(pattern == 1 ? QStringLiteral("1+2+3") : QStringLiteral("0+255+0"))));
    ControlStyleOperator op;
    std::unique_ptr<QObject> object(op.createVo(1));
    auto *style = qobject_cast<ControlStyleVO *>(object.get());
    QVERIFY(style);
    QCOMPARE(int(style->getBrush().style()), brushStyle);
    QCOMPARE(int(style->getBackGroundBrush().style()), backStyle);
    QCOMPARE(int(style->getForeGroundBrush().style()), int(Qt::NoBrush));
    // The colour is of no use when nothing is painted, so pattern 0 checks the styles alone.
    if (brushStyle != Qt::NoBrush) {
        QCOMPARE(style->getBrush().color().rgba(), brushColour.rgba());
        QCOMPARE(style->getBackGroundBrush().color().rgba(), backColour.rgba());
    }
    QCOMPARE(style->getControlId(), row->property("ControlId").toInt());
}

void tst_DeviceProject::textsAndPictures()
{
    POManager::instance(m_sn, true);
    POManager *store = POManager::instance();
    // Three languages: Text 5 in language 2 is TextLang 15; -1 reads 13.
    QCOMPARE(store->getPO(QStringLiteral("Project"), 1)->property("Language").toInt(), 3);
    // The pixel size is cut, not rounded: 12.9 becomes 12.
    store->getPO(QStringLiteral("TextLang"), 15)->setProperty("FontSize", 12.9);
    // The row id is (text - 1) * languages + language + 1, so text 5 in language 2 of 3 gives 4 *
    // 3 + 2 + 1 = 15. Language -1 is read as 0 and gives 13.
    TextOperator third(2);
    std::unique_ptr<QObject> object(third.createVo(5));
    auto *text = qobject_cast<TextVO *>(object.get());
    QCOMPARE(text->getText(), QStringLiteral("text5-2"));
    QCOMPARE(text->getFont().pixelSize(), 12);
    TextOperator first(-1);
    object.reset(first.createVo(5));
    QCOMPARE(qobject_cast<TextVO *>(object.get())->getText(), QStringLiteral("text5-0"));
    // Position codes.
    TextVO fresh;
    QCOMPARE(fresh.getAlignment(), Qt::Alignment(Qt::AlignCenter));
    QCOMPARE(fresh.getColor().rgba(), QColor(0, 0, 0).rgba());
    fresh.setAlignment(7);
    QCOMPARE(fresh.getAlignment(), Qt::AlignLeft | Qt::AlignBottom);
    // 10 is not a known position code, so the alignment set by 7 stays.
    fresh.setAlignment(10);
    QCOMPARE(fresh.getAlignment(), Qt::AlignLeft | Qt::AlignBottom);
    // A TextVO through a QVariant keeps its values.
    fresh.setText(QStringLiteral("hello"));
    const TextVO copy = QVariant::fromValue(fresh).value<TextVO>();
    QCOMPARE(copy.getText(), QStringLiteral("hello"));
    QCOMPARE(copy.getAlignment(), fresh.getAlignment());
    // An int can't be converted to a TextVO, so the result is a default one with empty text.
    QCOMPARE(QVariant(5).value<TextVO>().getText(), QString());
    // Pictures: Path, else LibPath.
    PersistentObject *picture = store->getPO(QStringLiteral("Picture"), 1);
    picture->setProperty("Path", QString());
    PictureOperator pictures;
    object.reset(pictures.createVo(1));
    QCOMPARE(qobject_cast<PictureVO *>(object.get())->getPath(), QStringLiteral("lib/a.png"));
    picture->setProperty("Path", QStringLiteral("p.png"));
    object.reset(pictures.createVo(1));
    QCOMPARE(qobject_cast<PictureVO *>(object.get())->getPath(), QStringLiteral("p.png"));
    // Wraps a copy of the object, so the variant does not depend on the picture held by the
    // unique_ptr.
    const QVariant wrapped = QVariant::fromValue(*qobject_cast<PictureVO *>(object.get()));
    QVERIFY(QMetaType::type("PictureVO") != 0);
    QCOMPARE(wrapped.value<PictureVO>().getPath(), QStringLiteral("p.png"));
}

void tst_DeviceProject::viewObjectFactory()
{
    // Both factories must know the same tables, so a table added to one has to be added to the
    // other.
    QCOMPARE(VOFactory::instance()->tableNames(), POFactory::instance()->tableNames());
    for (const QString &name : VOFactory::instance()->tableNames()) {
        std::unique_ptr<ViewObject> vo(VOFactory::instance()->create(name));
        QVERIFY2(vo, qPrintable(name));
        QCOMPARE(vo->tableName(), name);
        // The class name must be the table name followed by VO, which ties each table to the right
        // class and catches two swapped entries.
        QCOMPARE(QString::fromLatin1(vo->metaObject()->className()), name + QStringLiteral("VO"));
        QVERIFY(!vo->parent());
    }
    // Names are matched exactly as table names: neither the class name nor a different case is
    // accepted, and the result is null.
    QVERIFY(!VOFactory::instance()->create(QStringLiteral("SceneVO")));
    QVERIFY(!VOFactory::instance()->create(QStringLiteral("scene")));
    // These classes must not be registered as value types. They are used through pointers, and a
    // type id of 0 shows that QMetaType doesn't know them by value.
    for (const char *pointerOnly : {"ProjectVO", "VariantVO", "BitCtrlVO", "ShowVO", "AdvanceVO", "VisibilityWordControlVO"})
        QCOMPARE(QMetaType::type(pointerOnly), 0);
    // A copy has no parent and no dynamic property.
    QObject parent;
    SceneVO scene(&parent);
    scene.setObjectName(QStringLiteral("s"));
    scene.setName(QStringLiteral("main"));
    scene.setProperty("extra", 1);
    SceneVO copy(scene);
    QVERIFY(!copy.parent());
    QCOMPARE(copy.objectName(), QStringLiteral("s"));
    QCOMPARE(copy.getName(), QStringLiteral("main"));
    QVERIFY(!copy.property("extra").isValid());
}

void tst_DeviceProject::viewBinder()
{
    ProjectVO device(QStringLiteral("binder"));
    auto *view = new View;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No view binder is installed")));
    // Without a binder the view is not kept, so getView() stays null after the warning.
    device.setView(view);
    QVERIFY(!device.getView());
    TestBinder binder;
    // The binder is shared by all ProjectVO objects and is passed as a plain pointer to a local
    // variable, so it has to be cleared before this function ends.
    ProjectVO::setViewBinder(&binder);
    QSignalSpy destroyed(&device, &ProjectVO::viewDestroyed);
    device.setView(view);
    // Setting the view it already has must not bind again, which is why one call is counted for
    // two settings.
    device.setView(view);
    QCOMPARE(binder.calls, 1);
    QCOMPARE(binder.last, &device);
    QCOMPARE(device.getView(), view);
    // The device notices that its view is gone, clears its pointer and reports it once.
    delete view;
    QVERIFY(!device.getView());
    QCOMPARE(destroyed.count(), 1);
    auto *other = new View;
    device.setView(other);
    // Detaching comes before the deletion, so the device no longer follows this view and the
    // signal count stays at 1.
    device.setView(nullptr);
    delete other;
    QCOMPARE(destroyed.count(), 1);
    ProjectVO::setViewBinder(nullptr);
    // Items keep their key when their variable goes.
    auto *var = m_device->variables().first();
    QHash<int, QPointer<MemoryBlockVariable>> items{{1, var}};
    ProjectVO holder(QStringLiteral("items"));
    holder.setHisDataItems(items);
    QCOMPARE(holder.getHisDataItems().value(1), var);
}

void tst_DeviceProject::plainOperators()
{
    POManager::instance(m_sn, true);
    VariantOperator variants;
    QCOMPARE(variants.count(), 20);
    // The returned objects belong to the caller, who deletes them below.
    const QList<QObject *> all = variants.createVos();
    QCOMPARE(all.size(), 20);
    QCOMPARE(qobject_cast<VariantVO *>(all.first())->getId(), 1);
    qDeleteAll(all);
    // An invalid QVariant as the value matches no row, so it must not be taken as no filter and
    // return all 20.
    QVERIFY(variants.createVos(QStringLiteral("Id"), QVariant()).isEmpty());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not contains key")));
    QTest::ignoreMessage(QtWarningMsg, "BusinessObject::updateVo: the persist object id is invalid  999");
    QTest::ignoreMessage(QtWarningMsg, "BusinessObject::createVo: falied to updateVo - poID =  999");
    // An unknown id still yields an object, not null, left with its default id of 0. Callers have
    // to check the id to learn that the row was missing.
    std::unique_ptr<QObject> missing(variants.createVo(999));
    QVERIFY(missing);
    QCOMPARE(qobject_cast<VariantVO *>(missing.get())->getId(), 0);
    RemoteOptionOperator options;
    std::unique_ptr<QObject> option(options.createVo(1));
    // The same password that answerPassword() enters when a builder project is opened.
    QCOMPARE(qobject_cast<RemoteOptionVO *>(option.get())->getConnectPassword(), QStringLiteral("secret"));
}

// With widgets in use this creates a QApplication, which the password dialog needs.
QTEST_MAIN(tst_DeviceProject)
#include "tst_deviceproject.moc"
