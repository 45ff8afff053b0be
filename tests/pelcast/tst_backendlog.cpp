/*
 * Exercises the backend's message handler through real qDebug() and qInfo() calls and reads the
 * resulting log file back, then checks the line format and the serial list reader on their own.
 * install() puts the handler in place only in the tests that write a log. init() and cleanup()
 * both delete the log and its backup, so no case sees another's lines.
 */
#include "apps/pelcast/backendlog.h"
#include "tests/support/fixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

// The backend's log handler and its lists, in-process. The handler writes
// into the test program's folder; each case starts from no log.
namespace {
const TestSupport::Fixture fixture;

using TestSupport::readFile;
} // namespace

class TestBackendLog : public QObject
{
    Q_OBJECT
    QString logPath() const { return QCoreApplication::applicationDirPath() + "/log_forPcap.txt"; }
    QString backupPath() const { return logPath() + ".backup"; }
    QTemporaryDir dir;
    // The handler to put back; null means that the current test never called install().
    QtMessageHandler previous = nullptr;
    void install() { previous = qInstallMessageHandler(Pelcast::writeLogMessage); }

    // Writes the bytes as a file and reads them with readSnList(). The file is closed first so
    // that buffered bytes are on disk, and truncated so that a longer earlier row leaves nothing
    // behind.
    QStringList list(const QByteArray &bytes)
    {
        QFile f(dir.filePath("snlist.dat"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        f.close();
        return Pelcast::readSnList(f.fileName());
    }

private slots:
    void init()
    {
        QFile::remove(logPath());
        QFile::remove(backupPath());
    }
    void cleanup()
    {
        // The old handler returns before the files are deleted; a message logged in between could
        // otherwise create the log again.
        if (previous)
            qInstallMessageHandler(previous);
        previous = nullptr;
        QFile::remove(logPath());
        QFile::remove(backupPath());
    }

    void lineForm_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("line");
        // The year has two digits and every part is padded: 3 April 2026, 9:05:07 becomes 26/04/03
        // 09:05:07.
        const QString t = QStringLiteral("(26/04/03 09:05:07)");
        QTest::newRow("debug") << int(QtDebugMsg) << t + " Debug: hello";
        // Info has no level word, which leaves two blanks before the text.
        QTest::newRow("info") << int(QtInfoMsg) << t + "  hello";
        QTest::newRow("warning") << int(QtWarningMsg) << t + " Warning: hello";
        QTest::newRow("critical") << int(QtCriticalMsg) << t + " Critical: hello";
        // Tested through logLine() only, because a real qFatal() would end the process.
        QTest::newRow("fatal") << int(QtFatalMsg) << t + " Fatal: hello";
    }
    void lineForm()
    {
        QFETCH(int, type);
        QFETCH(QString, line);
        const QDateTime when(QDate(2026, 4, 3), QTime(9, 5, 7));
        QCOMPARE(Pelcast::logLine(QtMsgType(type), QStringLiteral("hello"), when), line);
    }

    void writesLines()
    {
        install();
        qDebug("hello");
        qInfo("world");
        const QByteArray log = readFile(logPath());
        const QList<QByteArray> lines = log.split('\n');
        // Two lines ending in CR LF, split at LF, give two parts that keep their CR and an empty
        // third one.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(0).endsWith(") Debug: hello\r"));
        QVERIFY(lines.at(1).endsWith(")  world\r"));
        QVERIFY(lines.at(2).isEmpty());
    }

    void backupOnce_data()
    {
        QTest::addColumn<int>("size");
        // The limit itself is still allowed; one byte more makes a backup.
        QTest::addColumn<bool>("backup");
        QTest::newRow("exactly 1,000,000") << 1000000 << false;
        QTest::newRow("1,000,001") << 1000001 << true;
    }
    void backupOnce()
    {
        QFETCH(int, size);
        QFETCH(bool, backup);
        const QByteArray start(size, 'a');
        {
            QFile f(logPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(start);
        }
        install();
        qDebug("one");
        // The backup appears with the first message and equals the old content without "one", so
        // it is taken before that line is added.
        QCOMPARE(QFile::exists(backupPath()), backup);
        if (backup)
            QCOMPARE(readFile(backupPath()), start);
        qDebug("two");
        // The log is not cut after the backup: the old bytes stay in front and new lines follow
        // them.
        QVERIFY(readFile(logPath()).startsWith(start));
        QVERIFY(readFile(logPath()).endsWith("Debug: two\r\n"));
        if (backup)
            QCOMPARE(readFile(backupPath()), start); // the first snapshot stays
    }

    // Two threads log 200 lines each. 400 line ends give 401 parts, and each body must be one
    // letter repeated 100 times, so lines that ran into each other would be noticed.
    void twoThreads()
    {
        install();
        auto writer = [](char c) {
            for (int i = 0; i < 200; ++i)
                qDebug("%s", QByteArray(100, c).constData());
        };
        std::thread a(writer, 'a'), b(writer, 'b');
        a.join();
        b.join();
        const QList<QByteArray> lines = readFile(logPath()).split('\n');
        QCOMPARE(lines.size(), 401);
        for (int i = 0; i < 400; ++i) {
            // The 7 skips "Debug: " itself and leaves the message with its CR.
            const QByteArray body = lines.at(i).mid(lines.at(i).indexOf("Debug: ") + 7);
            QVERIFY(body == QByteArray(100, 'a') + '\r' || body == QByteArray(100, 'b') + '\r');
        }
    }

    void snList_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("entries");
        // An empty line in the middle is kept as an entry, but the final line end adds none.
        QTest::newRow("LF") << QByteArray("A\n\nB\n") << QStringList { "A", "", "B" };
        QTest::newRow("CRLF") << QByteArray("A\r\n\r\nB\r\n") << QStringList { "A", "", "B" };
        QTest::newRow("no final end") << QByteArray("A\nB") << QStringList { "A", "B" };
        QTest::newRow("blanks kept") << QByteArray(" A \nA\n") << QStringList { " A ", "A" };
        QTest::newRow("UTF-8 BOM") << QByteArray("\xef\xbb\xbfS1\nS2\n") << QStringList { "S1", "S2" };
        // The length is given because the data contains zero bytes. The literal is split before
        // each digit, since \0 followed by 1 would be read as a single octal escape.
        QTest::newRow("UTF-16LE BOM") << QByteArray("\xff\xfeS\0" "1\0\r\0\n\0S\0" "2\0", 14) << QStringList { "S1", "S2" };
        QTest::newRow("UTF-16BE BOM") << QByteArray("\xfe\xff\0S\0" "1\0\n\0S\0" "2", 12) << QStringList { "S1", "S2" };
        // This mark begins with the same two bytes as the UTF-16LE one, so the reader has to tell
        // the longer mark apart.
        QTest::newRow("UTF-32LE BOM") << QByteArray("\xff\xfe\0\0S\0\0\0\n\0\0\0", 12) << QStringList { "S" };
        QTest::newRow("empty") << QByteArray() << QStringList();
    }
    void snList()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, entries);
        QCOMPARE(list(bytes), entries);
    }

    // The file is larger than MaxSnListBytes. The reader keeps the beginning and returns fewer
    // entries than there are lines; a missing file gives an empty list.
    void snListLarge()
    {
        QByteArray bytes = "FIRST\n";
        while (bytes.size() < Pelcast::MaxSnListBytes + 1000)
            bytes += "SN0123456789\n";
        const QStringList l = list(bytes);
        QCOMPARE(l.first(), QString("FIRST"));
        QVERIFY(l.size() < bytes.count('\n'));
        QVERIFY(Pelcast::readSnList(dir.filePath("missing.dat")).isEmpty());
    }
};

// No widgets are used, but a core application is needed for applicationDirPath(), where the log is
// written.
QTEST_GUILESS_MAIN(TestBackendLog)
#include "tst_backendlog.moc"
