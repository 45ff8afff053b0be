// The per-account lock that stands in for the search of another program
// window signed in with the same account.

#include "platform/accountlock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The cases share one runtime directory, so each uses account names of its own. The program also
// plays two parts: heldByAnotherProcess() starts it again as the child that holds the lock.
class tst_AccountLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void oneHolderAtATime();
    void unusableNames_data();
    void unusableNames();
    void heldByAnotherProcess();
    void deadHolderIsTakenOver();

private:
    QTemporaryDir m_dir;
    // The same path in parent and child, so that both see the same lock and "ready" files.
    QString m_runtime;
};

void tst_AccountLock::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A runtime directory is to be accessible by its owner alone (0700).
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The child keeps the directory its parent passed on; its own m_dir would give it a different
    // lock file.
    m_runtime = qEnvironmentVariableIsSet("ACCOUNTLOCK_CHILD") ? qEnvironmentVariable("XDG_RUNTIME_DIR") : m_dir.path();
    qputenv("XDG_RUNTIME_DIR", m_runtime.toLocal8Bit());
}

void tst_AccountLock::oneHolderAtATime()
{
    QCOMPARE(AccountLock::lockFilePath(QStringLiteral("u1")), m_runtime + QStringLiteral("/Ostrel/account-u1.lock"));
    QVERIFY(!AccountLock::isHeld(QStringLiteral("u1")));
    AccountLock first(QStringLiteral("u1"));
    QVERIFY(first.tryLock());
    // Asking again through the object that already holds the lock succeeds.
    QVERIFY(first.tryLock());
    QVERIFY(AccountLock::isHeld(QStringLiteral("u1")));
    {
        AccountLock second(QStringLiteral("u1"));
        // The lock belongs to the object, not the process: a second object here is refused too.
        QVERIFY(!second.tryLock());
        AccountLock other(QStringLiteral("u2"));
        QVERIFY(other.tryLock());
    }
    // Released explicitly while first still exists, so the lock does not wait for the destructor.
    first.unlock();
    QVERIFY(!AccountLock::isHeld(QStringLiteral("u1")));
    AccountLock third(QStringLiteral("u1"));
    QVERIFY(third.tryLock());
}

void tst_AccountLock::unusableNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    QTest::newRow("slash") << "../escape";
    QTest::newRow("dot dot") << "..";
}

void tst_AccountLock::unusableNames()
{
    QFETCH(QString, name);
    // An empty path marks a name that cannot be a file name; "../escape" would otherwise lead out
    // of the lock folder.
    QVERIFY(AccountLock::lockFilePath(name).isEmpty());
    AccountLock lock(name);
    QVERIFY(!lock.tryLock());
    QVERIFY(!AccountLock::isHeld(name));
}

void tst_AccountLock::heldByAnotherProcess()
{
    // A second process (this test program again) holds the lock.
    if (qEnvironmentVariableIsSet("ACCOUNTLOCK_CHILD")) {
        AccountLock lock(QStringLiteral("shared"));
        QVERIFY(lock.tryLock());
        // Created only once the lock is held, so the parent's checks cannot come too early.
        QFile ready(m_runtime + QStringLiteral("/ready"));
        QVERIFY(ready.open(QIODevice::WriteOnly));
        ready.close();
        // The parent removes the file when it has finished checking; returning then destroys the
        // lock object.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(m_runtime + QStringLiteral("/ready")), 20000);
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ACCOUNTLOCK_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    child.setProcessEnvironment(env);
    // Naming the function makes the child run only this test, after initTestCase().
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("heldByAnotherProcess")});
    QVERIFY(child.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_runtime + QStringLiteral("/ready")), 20000);
    QVERIFY(AccountLock::isHeld(QStringLiteral("shared")));
    AccountLock mine(QStringLiteral("shared"));
    QVERIFY(!mine.tryLock());
    QFile::remove(m_runtime + QStringLiteral("/ready"));
    QVERIFY(child.waitForFinished(20000));
    // QtTest exits with the number of failures, so 0 means the child's own checks passed.
    QCOMPARE(child.exitCode(), 0);
    QVERIFY(!AccountLock::isHeld(QStringLiteral("shared")));
    QVERIFY(mine.tryLock());
}

void tst_AccountLock::deadHolderIsTakenOver()
{
    // A lock file left by a process that no longer runs.
    const QString path = AccountLock::lockFilePath(QStringLiteral("crashed"));
    // When this test runs alone, nothing has created the folder yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The host name is this machine's, since a process id can be looked up only where it belongs.
    file.write(QByteArray("999999") + "\nOstrel\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    file.close();
    // The file still exists here: its presence alone does not count as a held lock.
    QVERIFY(!AccountLock::isHeld(QStringLiteral("crashed")));
    AccountLock lock(QStringLiteral("crashed"));
    QVERIFY(lock.tryLock());
}

// No widgets are used, but applicationFilePath() needs an application object.
QTEST_GUILESS_MAIN(tst_AccountLock)
#include "tst_accountlock.moc"
