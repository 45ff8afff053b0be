#include "platform/processes.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestProcesses : public QObject
{
    Q_OBJECT
private slots:
    void programName_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exe") << "C:/Windows/pgTunnelStatic.exe" << "pgTunnelStatic";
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
        const QString other = dir.filePath("ostrel-victim2");
        QVERIFY(QFile::copy("/bin/sleep", target));
        QVERIFY(QFile::copy("/bin/sleep", other));
        QProcess a, b;
        a.start(target, {"30"});
        b.start(other, {"30"});
        QVERIFY(a.waitForStarted());
        QVERIFY(b.waitForStarted());

        QCOMPARE(Processes::find("ostrel-victim.exe"), QList<qint64>{a.processId()});
        QVERIFY(Processes::kill("ostrel-victim.exe", 2000));
        QVERIFY(a.waitForFinished(2000));
        QCOMPARE(b.state(), QProcess::Running);
        QVERIFY(Processes::find("ostrel-victim").isEmpty());
        b.kill();
        b.waitForFinished();
    }

    void killOfAbsentProgramSucceeds()
    {
        QVERIFY(Processes::kill("no-such-program-here", 100));
    }

    void startDetachedWithArgumentList()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath("out.txt");
        const QString script = dir.filePath("rec.sh");
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$OUT\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("OUT", out.toLocal8Bit());
        // Shell metacharacters arrive as plain text.
        QVERIFY(Processes::startDetached(script, {"a b", "$(touch pwned)", ";ls"}, dir.path()));
        QTRY_VERIFY(QFile::exists(out));
        QFile r(out);
        QTRY_VERIFY(r.open(QIODevice::ReadOnly) && r.size() > 0 ? true : (r.close(), false));
        QCOMPARE(QString::fromLocal8Bit(r.readAll()), QString("a b\n$(touch pwned)\n;ls\n"));
        QVERIFY(!QFile::exists(dir.filePath("pwned")));
    }

    void missingProgramFails()
    {
        QVERIFY(!Processes::startDetached("no/such/program"));
        QVERIFY(Processes::locate("no-such-program-xyz").isEmpty());
        QVERIFY(!Processes::locate("sh").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestProcesses)
#include "tst_processes.moc"
