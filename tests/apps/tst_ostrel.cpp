// The real Ostrel program: start-up banners, automatic LAN sign-in from saved
// sign-in data (password in the keyring), the main window with its account
// lock, the refusal of a second instance signed in with the same account, and
// the end by a log-out's or shutdown's signal through the program's own exit.

#include "core/safename.h"
#include "platform/accountlock.h"
#include "platform/passwordstore.h"
#include "tests/support/endsignals.h"
#include "tests/support/fixture.h"
#include "tests/support/requiredtools.h"
#include "tests/support/waits.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

const QString kAccount = QStringLiteral("opsdesk@lan");

using TestSupport::readFile;

} // namespace

class tst_Ostrel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void signsInToLanByItself();
    void secondInstanceOfTheAccountIsRefused();
    void endedBySignal_data();
    void endedBySignal();

private:
    QProcess *startOstrel();
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString logFile() const
    {
        return path(QStringLiteral("wd/log/log_") + safePathComponent(kAccount) + QStringLiteral(".txt"));
    }
    // Both logs, the one before the sign-in and the account's.
    QByteArray logs() const { return readFile(path(QStringLiteral("wd/log/log_.txt"))) + readFile(logFile()); }

    QTemporaryDir m_dir;
    QList<QProcess *> m_processes;
};

void tst_Ostrel::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qRegisterMetaType<QProcess::ExitStatus>();
    for (const char *sub : {"config", "runtime", "home", "wd"})
        QVERIFY(QDir().mkpath(path(QLatin1String(sub))));
    QFile::setPermissions(path(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", path(QStringLiteral("runtime")).toLocal8Bit());

    // The program's keyring entries are under its own application name.
    QCoreApplication::setApplicationName(QStringLiteral("Ostrel"));
    const QString key = QStringLiteral("LoginInfo/") + kAccount;
    if (!PasswordStore::write(key, QStringLiteral("7461")))
        OSTREL_MISSING_TOOL("no keyring on this session bus (run under dbus-run-session with gnome-keyring)");

    QSettings settings(path(QStringLiteral("config/Velmora/Ostrel.conf")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("LoginInfo/userList"), QStringList{kAccount});
    settings.setValue(QStringLiteral("LoginInfo/userName"), kAccount);
    settings.setValue(key + QStringLiteral("/passWord"), PasswordStore::marker());
    settings.setValue(key + QStringLiteral("/isRememberPassword"), true);
    settings.setValue(key + QStringLiteral("/isAutoLogin"), true);
    settings.setValue(key + QStringLiteral("/loginType"), 1);
    settings.sync();
    QCOMPARE(settings.status(), QSettings::NoError);
}

void tst_Ostrel::cleanupTestCase()
{
    for (QProcess *process : m_processes) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
        delete process;
    }
    PasswordStore::remove(QStringLiteral("LoginInfo/") + kAccount);
}

QProcess *tst_Ostrel::startOstrel()
{
    auto *process = new QProcess;
    m_processes.append(process);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
    env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("QT_LOGGING_TO_CONSOLE"));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(path(QStringLiteral("wd")));
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(QStringLiteral(OSTREL_BIN_DIR "/Ostrel"), QStringList());
    return process->waitForStarted(10000) ? process : nullptr;
}

void tst_Ostrel::signsInToLanByItself()
{
    QProcess *ostrel = startOstrel();
    QVERIFY(ostrel);
    const QByteArray shown = "UIManager::showMainWindow: Main window shown: Ostrel" + kAccount.toUtf8();
    QTRY_VERIFY_WITH_TIMEOUT(readFile(logFile()).contains(shown), 30000);
    QCOMPARE(ostrel->state(), QProcess::Running);

    // Before the sign-in the log has no account.
    const QByteArray startLog = readFile(path(QStringLiteral("wd/log/log_.txt")));
    QVERIFY(startLog.contains("Debug: ==================Application Start=================="));
    QVERIFY(startLog.contains("\r\n"));

    const QByteArray log = readFile(logFile());
    QVERIFY(log.contains("showMainWindow 0"));
    QVERIFY(!log.contains("7461"));
    QVERIFY(AccountLock::isHeld(safePathComponent(kAccount)));

    // Accepting the dialog saved the data again: still only the marker.
    const QByteArray conf = readFile(path(QStringLiteral("config/Velmora/Ostrel.conf")));
    QVERIFY(conf.contains(PasswordStore::marker().toUtf8()));
    QVERIFY(!conf.contains("7461"));
    QVERIFY(!conf.contains(QByteArray("7461").toBase64()));
}

void tst_Ostrel::secondInstanceOfTheAccountIsRefused()
{
    QVERIFY(AccountLock::isHeld(safePathComponent(kAccount)));
    QProcess *second = startOstrel();
    QVERIFY(second);
    // The second instance signs in by itself too, finds the account's lock
    // and refuses (its warning box then waits for the user).
    QTRY_VERIFY_WITH_TIMEOUT(readFile(logFile()).contains("showMainWindow 1"), 30000);
    QCOMPARE(m_processes.first()->state(), QProcess::Running);
    QCOMPARE(readFile(logFile()).count("UIManager::showMainWindow: Main window shown"), 1);

    second->kill();
    QVERIFY(second->waitForFinished(5000));
    m_processes.first()->kill();
    QVERIFY(m_processes.first()->waitForFinished(5000));
    // The lock of a program that ended is free again.
    QVERIFY(!AccountLock::isHeld(safePathComponent(kAccount)));
}

void tst_Ostrel::endedBySignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("burst"); // comes with the first, both pending at once; 0: none
    QTest::newRow("SIGTERM") << int(SIGTERM) << 0;
    QTest::newRow("SIGHUP and SIGTERM") << int(SIGHUP) << int(SIGTERM);
}

void tst_Ostrel::endedBySignal()
{
    QFETCH(int, signal);
    QFETCH(int, burst);
    const QString account = safePathComponent(kAccount);
    const QByteArray shown = "UIManager::showMainWindow: Main window shown";
    const QByteArray exitBanner = "==================Application Exit==================";
    const int shownBefore = readFile(logFile()).count(shown);
    const int exitsBefore = logs().count(exitBanner);
    QProcess *ostrel = startOstrel();
    QVERIFY(ostrel);
    QSignalSpy finished(ostrel, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    QTRY_VERIFY_WITH_TIMEOUT(readFile(logFile()).count(shown) > shownBefore || !finished.isEmpty(),
                             TestSupport::StateWaitMs);
    QCOMPARE(ostrel->state(), QProcess::Running);
    QVERIFY(AccountLock::isHeld(account));
    QVERIFY(QFile::exists(AccountLock::lockFilePath(account)));

    const pid_t pid = pid_t(ostrel->processId());
    QVERIFY(TestSupport::sendEndSignals(pid, signal, burst));
    QVERIFY(finished.wait(TestSupport::StateWaitMs));
    QCOMPARE(ostrel->exitStatus(), QProcess::NormalExit);
    QCOMPARE(ostrel->exitCode(), 0);
    // The main window went with the windows, and its account lock with it.
    QVERIFY2(!QFile::exists(AccountLock::lockFilePath(account)), qPrintable(AccountLock::lockFilePath(account)));
    QCOMPARE(logs().count(exitBanner), exitsBefore + 1);
}

QTEST_GUILESS_MAIN(tst_Ostrel)
#include "tst_ostrel.moc"
