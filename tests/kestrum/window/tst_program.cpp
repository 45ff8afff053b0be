// The Kestrum program: its start line, the language and link it takes from
// the command line or ".\language.ini", and its end by a log-out's or
// shutdown's signal.

#include "kestrum.h"
#include "kestrumglobals.h"

#include "tests/support/endsignals.h"
#include "tests/support/fixture.h"
#include "tests/support/guitest.h"
#include "tests/support/requiredtools.h"
#include "tests/support/waits.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <csignal>

namespace {

// Covers the program from two sides. The start line and the end by a signal are checked on the
// built program, run as a child process in a temporary folder of its own that also serves as its
// config home. The language choice is checked in this process by calling KestrumLanguage directly.
// Those calls work on shared state (appTranslator, currentLanguage, the address file name and
// language.ini in the working folder), so language() sets all of it anew for each row before it
// calls chooseAtStart().
const TestSupport::Fixture fixture("KestrumTest");

// A failed QVERIFY leaves only this helper: the test is marked failed, but its caller runs on. The
// file closes on return, so the bytes are on disk before anything reads them.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Whether the process catches the signal: its bit in SigCgt of its status.
bool catches(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    // A process that has ended and been collected has no status file, which counts as not
    // catching.
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The mask is hexadecimal with signal n at bit n - 1. SIGTERM is 15, so a mask of 4000
        // shifted right by 14 leaves 1.
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

} // namespace

class ProgramTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // language() deletes this object and makes a new one for each row; a deleted child leaves
        // its parent's list, so nothing is freed twice.
        appTranslator = new QTranslator(this);
    }

    // The real program, offscreen: its "argv: " line lists what it was given.
    void startLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("by hand") << QStringList();
        QTest::newRow("editor") << QStringList{"1", "VL-070RT (800*480)", "1#127.0.0.1#12345"};
        QTest::newRow("chinese only") << QStringList{"0"};
    }
    void startLine()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir wd;
        QProcess program;
        program.setWorkingDirectory(wd.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Makes Qt log to standard error even though that is a pipe here and not a terminal.
        env.insert("QT_LOGGING_TO_CONSOLE", "1");
        env.insert("XDG_CONFIG_HOME", wd.path());
        program.setProcessEnvironment(env);
        // readAll() reads standard output only, so the log has to be merged into it.
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(KESTRUM_PATH, arguments);
        QVERIFY(program.waitForStarted(10000));
        QByteArray out;
        // Waits up to about 20 seconds, 200 rounds of 100 ms. The output is gathered because it
        // may arrive in pieces; the rest of the line can still be missing when the loop stops and
        // is read after the end.
        for (int i = 0; i < 200 && !out.contains("argv: "); ++i) {
            program.waitForReadyRead(100);
            out += program.readAll();
        }
        // The window is up when the event loop runs: it stays until ended.
        QVERIFY(!program.waitForFinished(500));
        program.terminate();
        if (!program.waitForFinished(5000))
            program.kill();
        program.waitForFinished(2000);
        out += program.readAll();
        const int at = out.indexOf("argv: ");
        QVERIFY2(at >= 0, out.constData());
        const QByteArray line = out.mid(at, out.indexOf('\n', at) - at);
        QVERIFY2(line.contains(QByteArray(KESTRUM_PATH)) || line.contains("Kestrum"), line.constData());
        for (const QString &a : arguments)
            QVERIFY2(line.contains(a.toUtf8()), line.constData());
    }

    // Ended by a signal it leaves through its own exit: the event loop ends
    // with 0 and the teardown runs; a burst is one end.
    void endedBySignal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("burst"); // comes with the first, both pending at once; 0: none
        QTest::newRow("SIGTERM") << int(SIGTERM) << 0;
        QTest::newRow("SIGHUP") << int(SIGHUP) << 0;
        // Both signals must still give one ordinary exit with code 0.
        QTest::newRow("SIGTERM and SIGINT") << int(SIGTERM) << int(SIGINT);
    }
    void endedBySignal()
    {
        QFETCH(int, signal);
        QFETCH(int, burst);
        QTemporaryDir wd;
        QProcess program;
        program.setWorkingDirectory(wd.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", wd.path());
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        qRegisterMetaType<QProcess::ExitStatus>();
        QSignalSpy finished(&program, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
        program.start(KESTRUM_PATH, QStringList());
        QVERIFY(program.waitForStarted(10000));
        const pid_t pid = pid_t(program.processId());
        // A signal sent before the program has its handler would end it by the default action, so
        // wait for the handler first. An early end of the program also stops the wait, and the
        // next check then fails at once.
        QTRY_VERIFY_WITH_TIMEOUT(catches(pid, signal) || !finished.isEmpty(), TestSupport::StateWaitMs);
        QVERIFY(catches(pid, signal));
        QVERIFY(TestSupport::sendEndSignals(pid, signal, burst));
        QVERIFY(finished.wait(TestSupport::StateWaitMs));
        // Death by the signal itself would be reported as CrashExit.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    void language_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("link");
        // Element 0 stands for the program's name, so the choice begins at element 1. Here and in
        // the next row an argument is given along with an ini file.
        QTest::newRow("0 only") << QStringList{"K", "0"} << QByteArray("[language]\nl=english\n") << 0 << "" << "";
        QTest::newRow("1") << QStringList{"K", "1"} << QByteArray("[language]\nl=chinese\n") << 1 << "" << "";
        // An empty argument still counts as given and selects 1.
        QTest::newRow("empty first") << QStringList{"K", ""} << QByteArray() << 1 << "" << "";
        // Case matters: "Chinese" gives 1, while "chinese" in the next row gives 0. The key's name
        // does not, as both "language" and "l" work.
        QTest::newRow("ini Chinese capital") << QStringList{"K"} << QByteArray("[language]\nlanguage=Chinese\n") << 1 << "" << "";
        QTest::newRow("ini chinese") << QStringList{"K"} << QByteArray("[language]\nl=chinese\n") << 0 << "" << "";
        QTest::newRow("ini ChineseTrad") << QStringList{"K"} << QByteArray("[language]\nl=ChineseTrad\n") << 0 << "" << "";
        QTest::newRow("ini last key decides") << QStringList{"K"} << QByteArray("[language]\na=english\nb=chinese\n") << 0 << "" << "";
        QTest::newRow("no ini") << QStringList{"K"} << QByteArray() << 0 << "" << "";
        // The model is cut at its first parenthesis, trimmed, and its inner runs of spaces become
        // one. Without a parenthesis, as in the next row, it keeps even its outer spaces.
        QTest::newRow("model in parentheses") << QStringList{"K", "0", "  VL-070   RT (x(y))", "1#a#b"} << QByteArray() << 0
                                              << "VL-070 RT" << "1#a#b";
        QTest::newRow("model whole") << QStringList{"K", "0", " VL 070 "} << QByteArray() << 0 << " VL 070 " << "";
    }
    void language()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, ini);
        QFETCH(int, language);
        // Rows without ini text need the file absent. For the others the tag is appended as an ini
        // comment, because "0 only" and "1" would otherwise both be 21 bytes long.
        QFile::remove("language.ini");
        // QSettings keeps what it read of a file of the same size and time.
        if (!ini.isEmpty())
            writeFile("language.ini", ini + QByteArray(QTest::currentDataTag()).prepend("; "));
        // A fresh translator is empty, so the isEmpty() check below tells what this row loaded and
        // not an earlier one.
        delete appTranslator;
        appTranslator = new QTranslator(this);
        currentLanguage = 0;
        Kestrum::setAddressConfigFile("address.cfg");
        // Both must be overwritten even when the arguments hold neither: such rows expect empty
        // strings.
        QString model = "stale";
        QString link = "stale";
        KestrumLanguage::chooseAtStart(arguments, &model, &link);
        QCOMPARE(currentLanguage, language);
        QCOMPARE(Kestrum::addressConfigFile(), QString(language == 0 ? "address.cfg" : "address_en.cfg"));
        QTEST(model, "model");
        QTEST(link, "link");
        // Only a start with neither an ini file nor an argument leaves the translator empty.
        QCOMPARE(appTranslator->isEmpty(), ini.isEmpty() && arguments.size() < 2);
        QFile::remove("language.ini");
    }

    // Qt's own texts (a file dialog's, a standard button's) follow the
    // language: Chinese at a start without a setting, then each switch.
    void qtTextsFollowTheLanguage()
    {
        if (!TestSupport::QtTexts::chineseInstalled())
            OSTREL_MISSING_TOOL("Qt's translations (qttranslations5-l10n) are not installed");
        const TestSupport::QtTexts qt;
        QFile::remove("language.ini");
        QString model;
        QString link;
        KestrumLanguage::chooseAtStart({"K"}, &model, &link);
        // The QTRY forms run the event loop between looks, so that posted language change events
        // can be delivered.
        QTRY_VERIFY2(TestSupport::hasChinese(qt.cancel()), qPrintable(qt.cancel()));
        QTRY_VERIFY2(TestSupport::hasChinese(qt.save()), qPrintable(qt.save()));
        // 1 is English and 0 Chinese, in line with "address_en.cfg" above.
        KestrumLanguage::apply(1);
        QTRY_COMPARE(qt.cancel(), QStringLiteral("Cancel"));
        QTRY_COMPARE(qt.save(), QStringLiteral("Save"));
        KestrumLanguage::apply(0);
        QTRY_VERIFY2(TestSupport::hasChinese(qt.cancel()), qPrintable(qt.cancel()));
    }
};

QTEST_MAIN(ProgramTest)
#include "tst_program.moc"
