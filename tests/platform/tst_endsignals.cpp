#include "tests/support/endsignals.h"
#include "tests/support/fixture.h"
#include "tests/support/waits.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

// EndSignals in a real program (endsignals_program): the end signals that come
// before the loop has quit are one quit through the teardown, a burst too;
// once the loop has quit, a signal ends the program by its default action, so
// a teardown that hangs ends too.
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
        QTest::addColumn<bool>("slow");       // the program's quit leaves the loop running until told
        QTest::addColumn<int>("first");       // ends the loop; 0: the loop quits by itself
        QTest::addColumn<bool>("unread");     // raised as the loop quits, before it can read it
        QTest::addColumn<int>("burst");       // comes with the first, both pending at once; 0: none
        QTest::addColumn<int>("quitting");    // comes after the quit began, before the loop quit; 0: none
        QTest::addColumn<int>("second");      // comes in the teardown; 0: the teardown ends by itself
        QTest::addColumn<int>("code");        // the code the teardown is to exit with
        QTest::newRow("SIGTERM") << true << false << int(SIGTERM) << false << 0 << 0 << 0 << 128 + SIGTERM;
        QTest::newRow("SIGINT") << true << false << int(SIGINT) << false << 0 << 0 << 0 << 128 + SIGINT;
        QTest::newRow("SIGHUP, success code") << false << false << int(SIGHUP) << false << 0 << 0 << 0 << 0;
        QTest::newRow("SIGTERM unread as the loop quits")
            << true << false << int(SIGTERM) << true << 0 << 0 << 0 << 128 + SIGTERM;
        QTest::newRow("quit, then SIGTERM") << true << false << 0 << false << 0 << 0 << int(SIGTERM) << 0;
        QTest::newRow("SIGTERM, then SIGTERM")
            << true << false << int(SIGTERM) << false << 0 << 0 << int(SIGTERM) << 128 + SIGTERM;
        QTest::newRow("SIGHUP, then SIGINT, success code")
            << false << false << int(SIGHUP) << false << 0 << 0 << int(SIGINT) << 0;
        QTest::newRow("unread SIGINT, then SIGHUP")
            << true << false << int(SIGINT) << true << 0 << 0 << int(SIGHUP) << 128 + SIGINT;
        QTest::newRow("SIGTERM and SIGHUP in a burst")
            << true << false << int(SIGTERM) << false << int(SIGHUP) << 0 << 0 << 128 + SIGTERM;
        QTest::newRow("SIGHUP and SIGTERM in a burst, success code")
            << false << false << int(SIGHUP) << false << int(SIGTERM) << 0 << 0 << 0;
        QTest::newRow("SIGTERM and SIGHUP in a burst, then SIGINT")
            << true << false << int(SIGTERM) << false << int(SIGHUP) << 0 << int(SIGINT) << 128 + SIGTERM;
        QTest::newRow("slow quit") << true << true << int(SIGTERM) << false << 0 << 0 << 0 << 128 + SIGTERM;
        QTest::newRow("SIGINT, SIGINT while quitting")
            << true << true << int(SIGINT) << false << 0 << int(SIGINT) << 0 << 128 + SIGINT;
        QTest::newRow("SIGTERM, SIGHUP while quitting, then SIGTERM")
            << true << true << int(SIGTERM) << false << 0 << int(SIGHUP) << int(SIGTERM) << 128 + SIGTERM;
        QTest::newRow("SIGHUP, SIGTERM while quitting, success code")
            << false << true << int(SIGHUP) << false << 0 << int(SIGTERM) << 0 << 0;
    }
    void ending()
    {
        QFETCH(bool, signalCode);
        QFETCH(bool, slow);
        QFETCH(int, first);
        QFETCH(bool, unread);
        QFETCH(int, burst);
        QFETCH(int, quitting);
        QFETCH(int, second);
        QFETCH(int, code);
        QProcess program;
        QStringList arguments{signalCode ? "signal" : "success"};
        if (slow)
            arguments << "slow";
        program.start(ENDSIGNALS_PROGRAM, arguments);
        QVERIFY(program.waitForStarted(5000));
        const pid_t pid = pid_t(program.processId());
        QSignalSpy finished(&program, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
        QByteArray out;
        const auto said = [&](const QByteArray &line) {
            out += program.readAllStandardOutput();
            return out.contains(line + '\n');
        };
        QTRY_VERIFY_WITH_TIMEOUT(said("looping"), TestSupport::StateWaitMs);
        if (unread) {
            program.write("raise " + QByteArray::number(first) + '\n');
        } else if (first > 0) {
            // A burst is taken as one turn would take it: both pending together.
            QVERIFY(TestSupport::sendEndSignals(pid, first, burst));
        } else {
            program.write("quit\n");
        }
        if (slow) {
            QTRY_VERIFY_WITH_TIMEOUT(said("quitting") || !finished.isEmpty(), TestSupport::StateWaitMs);
            QVERIFY2(said("quitting"), out.constData());
            // The handler has run before the program reads what comes after.
            if (quitting > 0)
                QCOMPARE(::kill(pid, quitting), 0);
            program.write("quit\n");
        }
        const QByteArray teardown = "teardown " + QByteArray::number(code);
        QTRY_VERIFY_WITH_TIMEOUT(said(teardown) || !finished.isEmpty(), TestSupport::StateWaitMs);
        QVERIFY2(said(teardown), qPrintable(QStringLiteral("ended (%1, %2) before its teardown: %3")
                                                .arg(program.exitStatus() == QProcess::CrashExit ? "crash" : "exit")
                                                .arg(program.exitCode())
                                                .arg(QString::fromLatin1(out))));
        // The program's own quit ran once.
        QCOMPARE(out.count("quitting\n"), slow ? 1 : 0);

        if (second > 0) {
            QCOMPARE(::kill(pid, second), 0);
            QVERIFY2(finished.wait(TestSupport::StateWaitMs), "the signal in the teardown did not end the program");
            QCOMPARE(program.exitStatus(), QProcess::CrashExit);
            QCOMPARE(program.exitCode(), second);
        } else {
            program.closeWriteChannel();
            QVERIFY(finished.wait(TestSupport::StateWaitMs));
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), code);
        }
    }
};

QTEST_GUILESS_MAIN(TestEndSignals)
#include "tst_endsignals.moc"
