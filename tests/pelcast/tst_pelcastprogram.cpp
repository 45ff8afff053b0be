/*
 * Runs a copy of the program as a separate process and judges it from outside: by its log, by what
 * it leaves in "cursel.dat", by its exit status, and by the port links and the panel's records.
 * The tests share one temporary folder, which init() clears of the program's files before a test
 * function or data row. The command-line and list tests go through run(), which starts the
 * program, waits for its log and ends it. The signal and log tests hold a QProcess themselves,
 * because they need the program still running or an old log kept. The launcher test starts it
 * through startPlcAssistantBackend() instead.
 */
#include "plcchannel/plcassistantbackend.h"
#include "plcchannel/virtualportsmanager.h"
#include "platform/processes.h"
#include "tests/support/endsignals.h"
#include "tests/support/guitest.h"
#include "tests/support/passthroughpeer.h"
#include "tests/support/requiredtools.h"
#include "tests/support/waits.h"
#include "tests/widgets/kit/xserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>

#include <csignal>

// The real program, copied into a program folder of the test's own, run
// offscreen: command lines and locales, its log, the serial-number lists, and
// the main program's launcher starting and ending it. Ended by a signal with
// a serial channel open, it runs on an X server of its own, its panel's slot
// on 127.0.0.46:7540.
namespace {
// Constructed before main(), so before QTEST_MAIN creates the application object.
const TestSupport::Fixture fixture;

using TestSupport::readFile;
} // namespace

class TestPelcastProgram : public QObject
{
    Q_OBJECT
    QTemporaryDir folder;

    // The file name matters: launcher() and cleanupTestCase() look the process up as "Pelcast".
    QString program() const { return folder.filePath("Pelcast"); }
    QString logPath() const { return folder.filePath("log_forPcap.txt"); }

    // A failed QVERIFY returns from this helper only. The test is marked as failed, but the caller
    // carries on.
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(folder.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // Starts the program, waits until its window has been shown (it logs the
    // first change event), and ends it.
    QByteArray run(const QStringList &arguments, const QByteArray &locale = "C.UTF-8")
    {
        // A log left from an earlier run would satisfy the wait below at once.
        QFile::remove(logPath());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Only C.UTF-8 may be installed: other locales name the language alone.
        env.remove("LC_ALL");
        // LC_NUMERIC and LANGUAGE take precedence over LANG, so inherited values could hide the
        // locale under test.
        env.remove("LC_NUMERIC");
        env.remove("LANGUAGE");
        // "C.UTF-8" goes into LC_ALL, which overrides the rest; "zh_CN.UTF-8" does not start with
        // "C" and goes into LANG.
        if (locale.startsWith("C"))
            env.insert("LC_ALL", QString::fromLatin1(locale));
        else
            env.insert("LANG", QString::fromLatin1(locale));
        p.setProcessEnvironment(env);
        // Deliberately not the program folder: the log and "cursel.dat" are read from there, so a
        // program that wrote them to its current directory would fail.
        p.setWorkingDirectory(QDir::tempPath());
        p.start(program(), arguments);
        // This text holds no "argList", so the callers' log check fails and prints it as the
        // reason.
        if (!p.waitForStarted(5000))
            return "not started";
        QElapsedTimer t;
        t.start();
        // Either marker ends the wait. After 10 seconds it goes on without failing; the callers
        // judge the log.
        while (!readFile(logPath()).contains("firstStr->") && !readFile(logPath()).contains("argList")
               && t.elapsed() < 10000)
            QTest::qWait(20);
        // "argList" alone may have ended the loop, so this leaves time for the log lines and files
        // that follow it.
        QTest::qWait(300);
        // Asks with SIGTERM first and kills after 3 seconds. The log is read only after this, when
        // the program has stopped writing.
        p.terminate();
        if (!p.waitForFinished(3000)) {
            p.kill();
            p.waitForFinished(3000);
        }
        return readFile(logPath());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::copy(PELCAST_PROGRAM, program()));
        // Needed by launcher() alone; the other tests start program() by its path.
        setPlcAssistantProgramFolder(folder.path());
    }
    void init()
    {
        // QtTest calls init() before each data row too. Without this, the "cursel.dat" stored by
        // one row would be taken as the earlier choice by the next.
        for (const char *name : { "snlist.dat", "cursel.dat", "log_forPcap.txt", "log_forPcap.txt.backup", "demoTunnel.cfg" })
            QFile::remove(folder.filePath(name));
    }
    void cleanupTestCase()
    {
        // A failed check returns from launcher() before the kill at its end, which would leave a
        // program running.
        Processes::kill(QStringLiteral("Pelcast"), 3000);
    }

    void commandLines_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QString>("sn");
        // Text expected in the log: "useChineseUI" where the locale decides, "w.change" where an
        // argument names the language.
        QTest::addColumn<QString>("language");
        QTest::newRow("nothing, English locale") << QStringList() << QByteArray("en_US.UTF-8") << "" << "useChineseUI: false";
        QTest::newRow("nothing, Chinese locale") << QStringList() << QByteArray("zh_CN.UTF-8") << "" << "useChineseUI: true";
        QTest::newRow("serial number") << QStringList { "ABC123" } << QByteArray("de_DE.UTF-8") << "ABC123" << "useChineseUI: false";
        // Rows with a language argument use a locale of the other language, so the locale cannot
        // produce the expected result by chance.
        QTest::newRow("en") << QStringList { "ABC123", "en" } << QByteArray("zh_CN.UTF-8") << "ABC123" << "w.change  English";
        QTest::newRow("EN-us") << QStringList { "ABC123", "EN-us" } << QByteArray("zh_CN.UTF-8") << "ABC123" << "w.change  English";
        QTest::newRow("cn") << QStringList { "ABC123", "cn" } << QByteArray("en_US.UTF-8") << "ABC123" << "w.change  chinese";
        QTest::newRow("last decides") << QStringList { "ABC123", "x", "english" } << QByteArray("zh_CN.UTF-8") << "ABC123"
                                      << "w.change  English";
        QTest::newRow("empty") << QStringList { "" } << QByteArray("en_US.UTF-8") << "" << "useChineseUI: false";
        // Uses C.UTF-8 because the other locales may not be installed, and these characters need a
        // working UTF-8 locale.
        QTest::newRow("non-Latin") << QStringList { "设备ÄЖ" } << QByteArray("C.UTF-8") << "设备ÄЖ" << "useChineseUI: false";
        QTest::newRow("very long") << QStringList { QString(5000, 'S') } << QByteArray("en_US.UTF-8") << QString(5000, 'S')
                                   << "useChineseUI: false";
    }
    void commandLines()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, locale);
        QFETCH(QString, sn);
        QFETCH(QString, language);
        const QString log = QString::fromUtf8(run(arguments, locale));
        QVERIFY2(log.contains("argList === "), qPrintable(log.left(2000)));
        QVERIFY2(log.contains(language), qPrintable(log.left(2000)));
        // With MultilineOption "^" matches at any line start, so the stamped line need not be the
        // first in the log.
        QVERIFY(log.contains(QRegularExpression(R"(^\(\d\d/\d\d/\d\d \d\d:\d\d:\d\d\) Debug: argList)",
                                                QRegularExpression::MultilineOption)));
        QVERIFY(log.contains("\r\n"));
        QCOMPARE(QString::fromUtf8(readFile(folder.filePath("cursel.dat"))), sn);
    }

    // The first showing: the command line, else "cursel.dat", else the list.
    void serialNumberLists_data()
    {
        QTest::addColumn<QByteArray>("snlist");
        QTest::addColumn<QByteArray>("cursel");
        QTest::addColumn<QStringList>("arguments");
        // What "cursel.dat" must hold after the run.
        QTest::addColumn<QByteArray>("stored");
        // "B" is completed to the second entry, while "A" in the next row is stored as typed
        // although "A100" begins with it.
        QTest::newRow("list, B -> B200") << QByteArray("A100\nB200\n") << QByteArray() << QStringList { "B" } << QByteArray("B200");
        QTest::newRow("list, A stays A") << QByteArray("A100\nB200\n") << QByteArray() << QStringList { "A" } << QByteArray("A");
        // Matching ignores case, and the "\r" of the line ending must not reach the stored number.
        QTest::newRow("list, b2 -> B200") << QByteArray("A100\r\nB200\r\n") << QByteArray() << QStringList { "b2" } << QByteArray("B200");
        QTest::newRow("list only") << QByteArray("A100\nB200") << QByteArray() << QStringList() << QByteArray("A100");
        // The literal is split because a hex escape takes in all hex digits that follow:
        // "\xbfA100" would be one escape.
        QTest::newRow("UTF-8 BOM") << QByteArray("\xef\xbb\xbf" "A100\nB200\n") << QByteArray() << QStringList() << QByteArray("A100");
        // Two BOM bytes and five little-endian characters of two bytes make 12. The length is
        // given because the text holds NULs, and "\000" is written with three octal digits so that
        // the "1" or "0" after it stays a character.
        QTest::newRow("UTF-16 BOM") << QByteArray("\xff\xfe" "A\0001\0000\0000\0\n\0", 12) << QByteArray() << QStringList()
                                    << QByteArray("A100");
        // The first line counts even when it is empty: "A100" further down is not taken.
        QTest::newRow("empty lines") << QByteArray("\n\nA100\n") << QByteArray() << QStringList() << QByteArray("");
        QTest::newRow("stored from before") << QByteArray() << QByteArray("C300") << QStringList() << QByteArray("C300");
        // QByteArray("") is empty but not null, so an empty "cursel.dat" is written; QByteArray()
        // in the other rows means no file.
        QTest::newRow("stored empty") << QByteArray("A100\n") << QByteArray("") << QStringList() << QByteArray("A100");
        QTest::newRow("stored binary") << QByteArray("A100\n") << QByteArray("\x01\x02\xff\x00zz", 6) << QStringList()
                                       << QByteArray("A100");
        // The second line is 5 MiB long with no line end; the first entry must still be found
        // within run()'s wait.
        QTest::newRow("large list") << (QByteArray("L0001\n") + QByteArray(5 * 1024 * 1024, 'x')) << QByteArray()
                                    << QStringList() << QByteArray("L0001");
    }
    void serialNumberLists()
    {
        QFETCH(QByteArray, snlist);
        QFETCH(QByteArray, cursel);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, stored);
        if (!snlist.isEmpty())
            writeFile("snlist.dat", snlist);
        // isNull(), not isEmpty(), keeps the "stored empty" row apart from the rows without a
        // file.
        if (!cursel.isNull())
            writeFile("cursel.dat", cursel);
        const QByteArray log = run(arguments);
        // Checked first, so that a program that did not start is not reported as a wrong stored
        // number.
        QVERIFY2(log.contains("argList"), log.left(2000).constData());
        QCOMPARE(readFile(folder.filePath("cursel.dat")), stored);
    }

    // Ended by a signal, the program leaves the way its window does: its
    // event loop returns and the window, with its channel and port pair, is
    // taken down; it exits normally. With a serial channel open no link is
    // left under the pair's names and the panel is told.
    void endedBySignal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("burst"); // comes with the first, both pending at once; 0: none
        QTest::addColumn<bool>("serialChannel");
        QTest::newRow("SIGTERM") << int(SIGTERM) << 0 << false;
        QTest::newRow("SIGINT") << int(SIGINT) << 0 << false;
        QTest::newRow("SIGHUP") << int(SIGHUP) << 0 << false;
        QTest::newRow("SIGTERM, serial channel open") << int(SIGTERM) << 0 << true;
        QTest::newRow("SIGTERM and SIGHUP, serial channel open") << int(SIGTERM) << int(SIGHUP) << true;
    }
    void endedBySignal()
    {
        QFETCH(int, signal);
        QFETCH(int, burst);
        QFETCH(bool, serialChannel);
        QFile::remove(logPath());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Declared before the QProcess, as is the slot, and so destroyed after it: if a check
        // fails and returns early, the program is ended while its display and peer still exist.
        TestSupport::XServer xserver;
        PassThroughPeer slot(PassThroughPeer::TunnelSlot);
        if (serialChannel) {
            // The channel is chosen and made with real pointer events.
            if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
                OSTREL_MISSING_TOOL("xdotool is not installed");
            QByteArray display;
            QString error;
            if (!xserver.start(&display, &error))
                OSTREL_MISSING_TOOL(error.toUtf8());
            // xdotool needs a window on a real X display, which "offscreen" does not give.
            env.insert("QT_QPA_PLATFORM", "xcb");
            env.insert("DISPLAY", QString::fromLatin1(display));
            // The peer name is the serial number passed at the start below, and its address is the
            // one the slot listens on; together they lead the program to the slot.
            writeFile("demoTunnel.cfg", "[client]\nserver=cn.tunnel.velmora.net:7781\n"
                                        "sysinfo=(Type){0}(DevID){}(MaxPeer){32}\n[peers]\nSIG1=127.0.0.46\n");
            QVERIFY(slot.listen(QHostAddress("127.0.0.46"), 7540));
        }
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program(), { "SIG1" });
        QVERIFY(p.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(readFile(logPath()).contains("argList"), 10000);
        // The links of the port pair that the serial channel makes.
        const QStringList links { VirtualPortsManager::portPath("COM30"), VirtualPortsManager::portPath("COM31") };
        if (serialChannel) {
            // Waits for the tool to exit, so the pointer steps run one after the other. It uses
            // env for the DISPLAY set above.
            const auto xdotool = [&env](const QStringList &arguments) {
                QProcess tool;
                tool.setProcessEnvironment(env);
                tool.start(QStringLiteral("xdotool"), arguments);
                tool.waitForFinished(10000);
                return tool.readAllStandardOutput().trimmed();
            };
            QByteArray window;
            // The assignment is inside the condition, so xdotool runs again on each try and window
            // keeps the last answer.
            QTRY_VERIFY_WITH_TIMEOUT(!(window = xdotool({ "search", "--onlyvisible", "--name", "^OS-HMI" })).isEmpty(),
                                     20000);
            const QString id = QString::fromLatin1(window.split('\n').last());
            // One wheel step down the adapter list, from "eth0" to "COM1",
            // then the button that makes the channel.
            xdotool({ "mousemove", "--window", id, "--sync", "564", "230", "click", "5" });
            // Positions are pixels relative to the window and depend on its layout. Button 5 is a
            // wheel step down, button 1 the left button.
            xdotool({ "mousemove", "--window", id, "--sync", "390", "560", "click", "1" });
            QTRY_VERIFY2_WITH_TIMEOUT(slot.recordsOf("COM") == (QList<QByteArray>() << "COM1" << "PCAP#"),
                                      readFile(logPath()).right(3000).constData(), 20000);
            // Both links must be seen before the signal goes out, or their absence afterwards
            // would prove nothing.
            for (const QString &link : links)
                QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo(link).isSymLink(), qPrintable(link), 10000);
        }
        // Connected before the signal is sent, so a quick exit is not missed.
        QSignalSpy finished(&p, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
        // Read while the program runs: processId() is 0 once it has ended.
        const pid_t pid = pid_t(p.processId());
        QVERIFY(TestSupport::sendEndSignals(pid, signal, burst));
        QVERIFY(finished.wait(TestSupport::StateWaitMs));
        // A program killed by the signal's default action would show up as CrashExit.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        if (serialChannel) {
            // Checked once, without waiting: the links must be gone by the time the process has
            // ended.
            for (const QString &link : links)
                QVERIFY2(!QFileInfo(link).isSymLink(), qPrintable(link));
            // The record may reach the slot a little after the exit, so this one is waited for.
            QTRY_COMPARE(slot.recordsOf("disconnect").size(), 1);
        }
    }

    // Past 1,000,000 bytes the log is copied once to ".backup" and grows on.
    void logBackup()
    {
        // One byte past the limit.
        QByteArray big(1000001, 'x');
        writeFile("log_forPcap.txt", big);
        QFile::remove(folder.filePath("log_forPcap.txt.backup"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        // Not through run(), which would remove the prepared log first.
        p.start(program(), { "BK1" });
        QVERIFY(p.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(readFile(logPath()).contains("argList"), 10000);
        p.terminate();
        p.waitForFinished(3000);
        // Equality shows the copy was made before this run added lines; the next check shows the
        // old bytes also stayed in the log.
        QCOMPARE(readFile(folder.filePath("log_forPcap.txt.backup")), big);
        QVERIFY(readFile(logPath()).startsWith(big));
    }

    // The main program's launcher starts the real program with the serial
    // number, and ends it (after asking) before starting another.
    void launcher()
    {
        QVERIFY(startPlcAssistantBackend(QStringLiteral("LAUNCH1")));
        QTRY_VERIFY_WITH_TIMEOUT(readFile(logPath()).contains("LAUNCH1"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(folder.filePath("cursel.dat")), QByteArray("LAUNCH1"), 10000);
        const QList<qint64> first = Processes::find(QStringLiteral("Pelcast"));
        // Counts by process name, so another "Pelcast" running on the machine would fail this.
        QCOMPARE(first.size(), 1);

        TestSupport::ModalAnswerer answers;
        // Set up before the call, which does not return until its modal box is answered.
        auto box = answers.acceptBox();
        QVERIFY(startPlcAssistantBackend(QStringLiteral("LAUNCH2")));
        QVERIFY(answers.wait());
        QVERIFY(box->text.contains("LAUNCH2"));
        QTRY_COMPARE_WITH_TIMEOUT(readFile(folder.filePath("cursel.dat")), QByteArray("LAUNCH2"), 10000);
        const QList<qint64> second = Processes::find(QStringLiteral("Pelcast"));
        QCOMPARE(second.size(), 1);
        // A different process id shows that the first program was replaced, not reused.
        QVERIFY(second != first);

        // Declined: the running one stays.
        TestSupport::ModalAnswerer declined;
        declined.rejectBox();
        QVERIFY(!startPlcAssistantBackend(QStringLiteral("LAUNCH3")));
        QVERIFY(declined.wait());
        // The same id as before: declining neither ended the program nor started another.
        QCOMPARE(Processes::find(QStringLiteral("Pelcast")), second);
        QVERIFY(Processes::kill(QStringLiteral("Pelcast"), 3000));
    }
};

// The launcher's message boxes are widgets, so the test needs a full application object.
QTEST_MAIN(TestPelcastProgram)
#include "tst_pelcastprogram.moc"
