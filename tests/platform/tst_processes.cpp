/*
 * Exercises the Processes helpers against real processes. Copies of the system's sleep program
 * under names of the test's own are started through QProcess, so find and kill have known targets
 * beside bystanders that must survive. The detached start is checked through a file that a small
 * shell script writes. Each test makes its own temporary folder, so the tests need no order among
 * themselves.
 */
#include "platform/processes.h"
#include "tests/support/requiredtools.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

class TestProcesses : public QObject
{
    Q_OBJECT
private slots:
    void programName_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exe") << "C:/Windows/pgTunnelStatic.exe" << "pgTunnelStatic";
        // The ending is cut whatever its case: "map.EXE" gives "map". A path without that ending
        // only loses its folders.
        QTest::newRow("upper") << "map.EXE" << "map";
        QTest::newRow("plain") << "/usr/bin/sleep" << "sleep";
    }
    void programName()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(Processes::programName(input), expected);
    }

    // A program of an exact name is found and ended; another one is left alone.
    void findAndKillByExactName()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("ostrel-victim");
        // The target's name is a prefix of this one, so a prefix or substring match would find two
        // processes and fail the comparison below.
        const QString other = dir.filePath("ostrel-victim2");
        QVERIFY(QFile::copy("/bin/sleep", target));
        QVERIFY(QFile::copy("/bin/sleep", other));
        QProcess a, b;
        a.start(target, {"30"});
        b.start(other, {"30"});
        QVERIFY(a.waitForStarted());
        QVERIFY(b.waitForStarted());

        // The name is asked for with ".exe" although the running file has none; the later call
        // without it must mean the same program.
        QCOMPARE(Processes::find("ostrel-victim.exe"), QList<qint64>{a.processId()});
        QVERIFY(Processes::kill("ostrel-victim.exe", 2000));
        QVERIFY(a.waitForFinished(2000));
        // The bystander's state is read only after the victim's end was waited for, so a signal
        // sent to both has had time to act.
        QCOMPARE(b.state(), QProcess::Running);
        QVERIFY(Processes::find("ostrel-victim").isEmpty());
        b.kill();
        b.waitForFinished();
    }

    // As root: processes of the same name that belong to another user are
    // neither listed nor ended, also when their effective user is root (a
    // set-user-id program another user started).
    void otherUsersProcessesAreLeftAlone_data()
    {
        QTest::addColumn<bool>("setUid");
        QTest::newRow("plain program") << false;
        QTest::newRow("set-user-id root program") << true;
    }
    void otherUsersProcessesAreLeftAlone()
    {
        QFETCH(bool, setUid);
        if (getuid() != 0)
            QSKIP("needs root to start a process under another user (setpriv --reuid=65534)");
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        if (setpriv.isEmpty())
            OSTREL_MISSING_TOOL("setpriv is not installed");
        QTemporaryDir dir;
        // QTemporaryDir makes its folder for the owner alone. User 65534 must be able to enter it
        // and to read and run the copy inside.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                      | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup
                                                      | QFile::ExeGroup));
        const QString target = dir.filePath("ostrel-shared");
        QVERIFY(QFile::copy("/bin/sleep", target));
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                  | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup
                                                  | QFile::ExeGroup));
        // Qt's permission flags have no set-user-id bit, hence chmod, and it comes after
        // setPermissions, which would clear the bit again. The copy belongs to root, so the
        // process gets effective user 0 and keeps 65534 as its real user.
        if (setUid)
            QCOMPARE(::chmod(QFile::encodeName(target).constData(), 04755), 0);

        QProcess other, mine;
        other.start(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", target, "30"});
        QVERIFY(other.waitForStarted());
        mine.start(target, {"30"});
        QVERIFY(mine.waitForStarted());
        // setpriv has become the program once its name shows.
        QTRY_VERIFY(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(other.processId())) == target);

        // Both processes run the same file under the same name, so only the owner tells them
        // apart.
        QCOMPARE(Processes::find("ostrel-shared"), QList<qint64>{mine.processId()});
        QVERIFY(Processes::kill("ostrel-shared.exe", 2000));
        QVERIFY(mine.waitForFinished(2000));
        QCOMPARE(other.state(), QProcess::Running);
        // Waiting 100 ms lets a late end show; the state alone changes only when QProcess handles
        // the child's exit.
        QVERIFY(!other.waitForFinished(100));
        other.kill();
        other.waitForFinished();
    }

    void killOfAbsentProgramSucceeds()
    {
        // Having nothing to end counts as success, so callers need no find before it.
        QVERIFY(Processes::kill("no-such-program-here", 100));
    }

    void startDetachedWithArgumentList()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath("out.txt");
        const QString script = dir.filePath("rec.sh");
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // "$@" in quotes keeps each argument whole, and printf writes one line for each. An
        // argument split at its blank would give an extra line.
        f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$OUT\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The script learns its output file from the environment it inherits, which leaves the
        // argument list free for the test.
        qputenv("OUT", out.toLocal8Bit());
        // Shell metacharacters arrive as plain text.
        QVERIFY(Processes::startDetached(script, {"a b", "$(touch pwned)", ";ls"}, dir.path()));
        QTRY_VERIFY(QFile::exists(out));
        QFile r(out);
        // The shell creates the file before printf fills it, so its existence alone does not mean
        // that the text is there.
        QTRY_VERIFY(r.open(QIODevice::ReadOnly) && r.size() > 0 ? true : (r.close(), false));
        QCOMPARE(QString::fromLocal8Bit(r.readAll()), QString("a b\n$(touch pwned)\n;ls\n"));
        QVERIFY(!QFile::exists(dir.filePath("pwned")));
    }

    void missingProgramFails()
    {
        QVERIFY(!Processes::startDetached("no/such/program"));
        QVERIFY(Processes::locate("no-such-program-xyz").isEmpty());
        // The counterpart to the line above: an answer that is empty for every name would fail
        // here.
        QVERIFY(!Processes::locate("sh").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestProcesses)
#include "tst_processes.moc"
