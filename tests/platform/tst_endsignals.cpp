#include "tests/support/fixture.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

// EndSignals in a real program (endsignals_program): the first end signal
// quits the loop through the teardown; once the loop has quit, a signal ends
// the program by its default action, so a teardown that hangs ends too.
namespace {
const TestSupport::Fixture fixture;
}

class TestEndSignals : public QObject
{
    Q_OBJECT
private slots:
    void ending_data()
    {
        QTest::addColumn<bool>("signalCode"); // ExitCode::Signal, else Success
        QTest::addColumn<int>("first");       // ends the loop; 0: the loop quits by itself
        QTest::addColumn<bool>("unread");     // raised as the loop quits, before it can read it
        QTest::addColumn<int>("second");      // comes in the teardown; 0: the teardown ends by itself
        QTest::addColumn<int>("code");        // the code the teardown is to exit with
        QTest::newRow("SIGTERM") << true << int(SIGTERM) << false << 0 << 128 + SIGTERM;
        QTest::newRow("SIGINT") << true << int(SIGINT) << false << 0 << 128 + SIGINT;
        QTest::newRow("SIGHUP, success code") << false << int(SIGHUP) << false << 0 << 0;
        QTest::newRow("SIGTERM unread as the loop quits") << true << int(SIGTERM) << true << 0 << 128 + SIGTERM;
        QTest::newRow("quit, then SIGTERM") << true << 0 << false << int(SIGTERM) << 0;
        QTest::newRow("SIGTERM, then SIGTERM") << true << int(SIGTERM) << false << int(SIGTERM) << 128 + SIGTERM;
        QTest::newRow("SIGHUP, then SIGINT, success code") << false << int(SIGHUP) << false << int(SIGINT) << 0;
        QTest::newRow("unread SIGINT, then SIGHUP") << true << int(SIGINT) << true << int(SIGHUP) << 128 + SIGINT;
    }
    void ending()
    {
        QFETCH(bool, signalCode);
        QFETCH(int, first);
        QFETCH(bool, unread);
        QFETCH(int, second);
        QFETCH(int, code);
        QProcess program;
        program.start(ENDSIGNALS_PROGRAM, { signalCode ? "signal" : "success" });
        QVERIFY(program.waitForStarted(5000));
        QSignalSpy finished(&program, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
        QByteArray out;
        const auto said = [&](const QByteArray &line) {
            out += program.readAllStandardOutput();
            return out.contains(line + '\n');
        };
        QTRY_VERIFY_WITH_TIMEOUT(said("looping"), 10000);
        if (unread)
            program.write("raise " + QByteArray::number(first) + '\n');
        else if (first > 0)
            QCOMPARE(::kill(pid_t(program.processId()), first), 0);
        else
            program.write("quit\n");
        QTRY_VERIFY2_WITH_TIMEOUT(said("teardown " + QByteArray::number(code)), out.constData(), 10000);

        if (second > 0) {
            QCOMPARE(::kill(pid_t(program.processId()), second), 0);
            QVERIFY2(finished.wait(10000), "the signal in the teardown did not end the program");
            QCOMPARE(program.exitStatus(), QProcess::CrashExit);
            QCOMPARE(program.exitCode(), second);
        } else {
            program.closeWriteChannel();
            QVERIFY(finished.wait(10000));
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), code);
        }
    }
};

QTEST_GUILESS_MAIN(TestEndSignals)
#include "tst_endsignals.moc"
