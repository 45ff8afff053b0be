// The real Ostrel program signed in to the local cloud server by itself (saved
// sign-in data, password in the keyring): the cloud main window comes up and
// its device tree holds the account's devices in their groups, as the
// program's log tells.

#include "core/safename.h"
#include "platform/passwordstore.h"

#include "tests/support/cloudserver.h"
#include "tests/support/fixture.h"
#include "tests/support/requiredtools.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The login reply, the keyring entry, the settings and the final checks all have to agree on these
// two; the account also names the log file.
const QString kAccount = QStringLiteral("13800000077");
const QString kPassword = QStringLiteral("cloud-pw-77");

using TestSupport::readFile;

} // namespace

// Prepares server, keyring and settings once, runs the program as a child process, and judges it
// from outside by two things only: its log file and the requests the server received.
class TestCloudProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void showsTheAccountsDevicesInTheirGroups();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString logFile() const
    {
        // Lies under wd because the program is started with that working directory; the account
        // goes through safePathComponent before it becomes part of the file name.
        return path(QStringLiteral("wd/log/log_") + safePathComponent(kAccount) + QStringLiteral(".txt"));
    }
    // Device name → group of its row, from the tree's add and regroup lines.
    QMap<QString, QString> rowsInLog() const;

    QTemporaryDir m_dir;
    CloudServer m_server;
    // A member and not a local, because a failed check returns from the test function at once and
    // cleanupTestCase must still be able to end the process.
    QProcess *m_ostrel = nullptr;
};

void TestCloudProgram::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const char *sub : {"config", "runtime", "home", "wd"})
        QVERIFY(QDir().mkpath(path(QLatin1String(sub))));
    // A runtime directory is expected to be accessible to its owner alone, whatever the umask gave
    // it.
    QFile::setPermissions(path(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QVERIFY(m_server.listen());
    m_server.setDefaultHandler(
        [](const CloudRequest &) { return CloudReply::ok2(QJsonObject{{"list", QJsonArray()}}); });
    // The token handed out here is the one the list requests are later checked for.
    m_server.setReply(QStringLiteral("inter/userLogin"),
                      CloudReply::ok2(QJsonObject{{"id", 77}, {"nickname", "王工"}, {"cellphone", kAccount},
                                                  {"email", ""}, {"token", "tok-77"}}));
    QJsonArray devices;
    // Serial and group id. Group 0 is not in the group list below, so SN74 is expected in a row
    // without a group name.
    const QList<QPair<QString, int>> panels{{"SN71", 1}, {"SN72", 1}, {"SN73", 2}, {"SN74", 0}};
    for (const auto &p : panels)
        devices.append(QJsonObject{{"sn", p.first}, {"name", "Panel " + p.first}, {"status", 1},
                                   {"groupId", p.second}, {"bindStatus", 1}});
    // Captures the array by value, as the handler outlives this function. Pages after the first
    // are empty, so a client that goes on paging gets no device twice.
    m_server.setHandler(QStringLiteral("inter/listDevice"), [devices](const CloudRequest &r) {
        return CloudReply::ok2(QJsonObject{{"list", r.fields.value("page").toInt() == 0 ? devices : QJsonArray()}});
    });
    m_server.setReply(QStringLiteral("inter/listGroup"),
                      CloudReply::ok2(QJsonObject{{"list", QJsonArray{QJsonObject{{"id", 1}, {"name", "车间"}},
                                                                      QJsonObject{{"id", 2}, {"name", "仓库"}}}}}));

    // The program's keyring entries are under its own application name.
    qputenv("XDG_RUNTIME_DIR", path(QStringLiteral("runtime")).toLocal8Bit());
    QCoreApplication::setApplicationName(QStringLiteral("Ostrel"));
    // Serves both as the name of the keyring entry and as the prefix of the account's settings.
    const QString key = QStringLiteral("LoginInfo/") + kAccount;
    if (!PasswordStore::write(key, kPassword))
        OSTREL_MISSING_TOOL("no keyring on this session bus (run under dbus-run-session with gnome-keyring)");

    // Inside the directory the program later gets as XDG_CONFIG_HOME, so the user's own settings
    // are neither read nor changed.
    QSettings settings(path(QStringLiteral("config/Velmora/Ostrel.conf")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("hostName"), m_server.baseUrl());
    // No tunnel program of this machine is ended at start-up.
    settings.setValue(QStringLiteral("tunnelProgram"), path(QStringLiteral("no-tunnel")));
    settings.setValue(QStringLiteral("LoginInfo/userList"), QStringList{kAccount});
    settings.setValue(QStringLiteral("LoginInfo/userName"), kAccount);
    // Only the marker goes into the settings file; the password itself is written to the keyring
    // alone, which is what lets the login request show where it was read from.
    settings.setValue(key + QStringLiteral("/passWord"), PasswordStore::marker());
    settings.setValue(key + QStringLiteral("/isRememberPassword"), true);
    settings.setValue(key + QStringLiteral("/isAutoLogin"), true);
    settings.setValue(key + QStringLiteral("/loginType"), 0);
    // Writes the file out before the program starts and brings up write errors here, where they
    // are easier to understand than a later timeout waiting for the window.
    settings.sync();
    QCOMPARE(settings.status(), QSettings::NoError);
}

void TestCloudProgram::cleanupTestCase()
{
    // Null when the test function never got as far as creating the process.
    if (m_ostrel) {
        if (m_ostrel->state() != QProcess::NotRunning) {
            m_ostrel->kill();
            m_ostrel->waitForFinished(5000);
        }
        delete m_ostrel;
    }
    // The keyring entry is not removed along with the temporary directory, so it needs a step of
    // its own.
    PasswordStore::remove(QStringLiteral("LoginInfo/") + kAccount);
}

// Reads the whole log afresh and replays it in order, a later line for a device replacing the
// earlier one. An add with an empty group followed by a regroup to 车间 leaves 车间. Rows are keyed by
// device name, so the names have to be distinct.
QMap<QString, QString> TestCloudProgram::rowsInLog() const
{
    // Both patterns depend on the exact wording of the program's log lines. The group may be empty
    // between its quotes, which is how an ungrouped device still matches.
    static const QRegularExpression added(QStringLiteral("addDevice: add device\\s+\"([^\"]*)\"\\s+in group\\s+\"([^\"]*)\""));
    static const QRegularExpression moved(
        QStringLiteral("regroup device\\s+\"([^\"]*)\"\\s+from\\s+\"[^\"]*\"\\s+to\\s+\"([^\"]*)\""));
    QMap<QString, QString> rows;
    const QStringList lines = QString::fromUtf8(readFile(logFile())).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        QRegularExpressionMatch m = added.match(line);
        if (!m.hasMatch())
            m = moved.match(line);
        if (m.hasMatch())
            rows.insert(m.captured(1), m.captured(2));
    }
    return rows;
}

void TestCloudProgram::showsTheAccountsDevicesInTheirGroups()
{
    m_ostrel = new QProcess;
    // Starts from the test's own environment so that the session bus address, and with it the
    // keyring holding the password, stays reachable for the child.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
    env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    // Lets the windows come up without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Keeps a setting from the calling shell from steering where the program's log output goes.
    env.remove(QStringLiteral("QT_LOGGING_TO_CONSOLE"));
    m_ostrel->setProcessEnvironment(env);
    m_ostrel->setWorkingDirectory(path(QStringLiteral("wd")));
    m_ostrel->setProcessChannelMode(QProcess::ForwardedChannels);
    m_ostrel->start(QStringLiteral(OSTREL_BIN_DIR "/Ostrel"), QStringList());
    QVERIFY(m_ostrel->waitForStarted(10000));

    // The cloud main window of the account.
    const QByteArray shown = "UIManager::showMainWindow: Main window shown";
    // The log is read again on each try, until the line appears or 30 seconds have passed.
    QTRY_VERIFY_WITH_TIMEOUT(readFile(logFile()).contains(shown), 30000);
    // Catches a program that logged the line and then ended.
    QCOMPARE(m_ostrel->state(), QProcess::Running);

    // Its device tree: every device of the account, in its group.
    const QMap<QString, QString> expected{{"Panel SN71", "车间"}, {"Panel SN72", "车间"}, {"Panel SN73", "仓库"},
                                          {"Panel SN74", ""}};
    // Polled because rows may be added first and moved to their group later. The whole map is
    // compared, so an unexpected extra device fails as well as a missing or misplaced one.
    QTRY_COMPARE_WITH_TIMEOUT(rowsInLog(), expected, 30000);

    // Signed in with the password of the keyring; the lists asked with the account's token.
    bool signedIn = false;
    bool listed = false;
    bool grouped = false;
    // One matching request of each kind is enough; others to the same path may differ.
    for (const CloudRequest &r : m_server.requests()) {
        signedIn = signedIn || (r.path == QLatin1String("inter/userLogin") && r.fields.value("username") == kAccount &&
                                r.fields.value("password") == kPassword);
        listed = listed || (r.path == QLatin1String("inter/listDevice") && r.fields.value("token") == "tok-77");
        grouped = grouped || (r.path == QLatin1String("inter/listGroup") && r.fields.value("token") == "tok-77");
    }
    QVERIFY(signedIn);
    QVERIFY(listed);
    QVERIFY(grouped);
    // The password must not appear in the log as plain text.
    QVERIFY(!readFile(logFile()).contains(kPassword.toUtf8()));

    // Ends the program without a regular shutdown; cleanupTestCase then finds it not running and
    // only deletes the object.
    m_ostrel->kill();
    QVERIFY(m_ostrel->waitForFinished(5000));
}

// No GUI application is needed here, since the windows belong to the child process.
QTEST_GUILESS_MAIN(TestCloudProgram)
#include "tst_cloudprogram.moc"
