/*
 * Checks the message handler that appends stamped, CRLF-ended lines to a file per account under
 * log/ in the working directory, and moves that file to .backup once it is over 1000000 bytes.
 * Each test starts in a fresh temporary folder made the working directory, with an empty account,
 * so relative paths such as log/log_.txt belong to that test alone. Tests log through log(), then
 * read the files back with readLines(), whose marker strings make a malformed file fail later
 * checks. Working directory and account are process-wide state, so cleanup() restores both. Some
 * tests need Linux, as they use /proc/self/fd and inotify.
 */
#include "core/loghandler.h"
#include "tests/support/requiredtools.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Capture 1 is the stamp, 2 the word with its colon, 3 the text. The empty last alternative in
// capture 2 lets an info line match: its word is empty, so two spaces follow the closing bracket.
const QRegularExpression kLine(
    QStringLiteral("^\\((\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d)\\) (Debug:|Warning:|Critical:|Fatal:|) (.*)$"));

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so readLines() gives no lines for a missing
    // file and the size checks of the callers fail.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// The lines of a log file; each must end with CRLF and hold no other line break.
QStringList readLines(const QString &path)
{
    const QByteArray data = readAll(path);
    QStringList lines;
    int from = 0;
    while (from < data.size()) {
        const int end = data.indexOf("\r\n", from);
        // The marker is added as an entry instead of dropping the tail: "a\r\nb" gives "a" and the
        // marker, so a cut-off line still shows in counts and contents.
        if (end < 0)
            return lines << QStringLiteral("<no CRLF at end>");
        const QByteArray l = data.mid(from, end - from);
        // The slice ends before the first CRLF, so a CR or LF still inside it stands alone:
        // "a\nb\r\n" gives the marker, not two lines.
        if (l.contains('\r') || l.contains('\n'))
            return lines << QStringLiteral("<stray line break>");
        // Decoded with the locale's encoding, so the Chinese row of lineFormat() passes only if
        // the handler wrote its bytes in that encoding.
        lines << QString::fromLocal8Bit(l);
        from = end + 2;
    }
    return lines;
}

// The folder must exist already, since QFile does not create it. A failed QVERIFY here marks the
// test as failed but returns only from this helper, not from the test that called it.
void writeSize(const QString &path, qint64 size, char fill)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(f.write(QByteArray(int(size), fill)) == size);
}

// This process's descriptors open on the file.
QList<int> descriptorsOn(const QString &path)
{
    // The links in /proc/self/fd hold absolute, resolved paths, so the relative log path has to be
    // made canonical before comparing. It comes out empty for a file that does not exist, and then
    // no descriptor can match.
    const QString target = QFileInfo(path).canonicalFilePath();
    QList<int> fds;
    if (target.isEmpty())
        return fds;
    const QDir dir(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo &fd : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        if (fd.symLinkTarget() == target)
            fds << fd.fileName().toInt();
    }
    // The folder lists its entries by name, where 10 comes before 9. Sorting by number gives lists
    // from two moments a fixed order for QCOMPARE.
    std::sort(fds.begin(), fds.end());
    return fds;
}

// Calls the handler directly instead of through Qt's logging functions, which abort the process
// after a fatal message. That lets the fatal row of lineFormat() run like the others.
void log(QtMsgType type, const QString &text)
{
    logMessageHandler(type, QMessageLogContext(), text);
}

} // namespace

// QtTest runs init() and cleanup() around every data row as well as every plain test, so no row
// sees files left by the one before.
class TestLogHandler : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        // Must be read before the switch below, as cleanup() needs the folder the process came
        // from.
        m_oldCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir->path()));
        setLogAccount(QString());
    }
    void cleanup()
    {
        setLogAccount(QString());
        // The process leaves the temporary folder before the reset below deletes it from disk.
        QDir::setCurrent(m_oldCwd);
        m_dir.reset();
    }

    void lineFormat_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("word");
        QTest::newRow("debug") << int(QtDebugMsg) << "hello" << "Debug:";
        QTest::newRow("warning") << int(QtWarningMsg) << "careful" << "Warning:";
        QTest::newRow("critical") << int(QtCriticalMsg) << "broken" << "Critical:";
        QTest::newRow("fatal") << int(QtFatalMsg) << "gone" << "Fatal:";
        QTest::newRow("info: empty word") << int(QtInfoMsg) << "note" << "";
        // The text holds the same place holders that a format built with QString::arg() would use;
        // they must reach the file untouched.
        QTest::newRow("place holders kept") << int(QtDebugMsg) << "a %1 b %2 c %3" << "Debug:";
        QTest::newRow("chinese") << int(QtDebugMsg) << QString::fromUtf8("登录成功") << "Debug:";
    }
    void lineFormat()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(QString, word);
        // The stamp has whole seconds, so it can lie up to a second before the moment of logging:
        // a line written at 12:00:05.9 reads 12:00:05. The margins keep such a line inside the
        // window.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        log(QtMsgType(type), text);
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);

        const QStringList lines = readLines(QStringLiteral("log/log_.txt"));
        QCOMPARE(lines.size(), 1);
        // The first 19 characters are the stamp with its brackets, 17 + 2, taken from the line
        // itself, so this compares only the rest. The stamp is checked below. The arg() call with
        // three texts fills all places in one pass, so a "%1" inside the logged text is not
        // replaced again.
        QCOMPARE(lines.first(), QStringLiteral("%1 %2 %3").arg(lines.first().left(19), word, text));
        const QRegularExpressionMatch m = kLine.match(lines.first());
        QVERIFY2(m.hasMatch(), qPrintable(lines.first()));
        // Qt reads a two-digit year as 19yy, so "25" becomes 1925 and the added 100 years make it
        // 2025.
        const QDateTime stamp = QDateTime::fromString(m.captured(1), QStringLiteral("yy/MM/dd hh:mm:ss")).addYears(100);
        QVERIFY2(stamp >= before.addSecs(-1) && stamp <= after, qPrintable(m.captured(1)));
    }

    void installedAsQtHandler()
    {
        QtMessageHandler old = qInstallMessageHandler(logMessageHandler);
        qWarning("through %s", "qWarning");
        qInfo() << "info";
        // The old handler goes back before the checks, because a failing check returns at once and
        // would leave the log handler installed for the tests that follow.
        qInstallMessageHandler(old);
        const QStringList lines = readLines(QStringLiteral("log/log_.txt"));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].endsWith(QStringLiteral(") Warning: through qWarning")));
        // Two spaces after the bracket: the info word between them is empty.
        QVERIFY(lines[1].endsWith(QStringLiteral(")  info")));
    }

    void fileOfAccount_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("file");
        QTest::newRow("none") << "" << "log_.txt";
        QTest::newRow("cellphone") << "13800138000" << "log_13800138000.txt";
        QTest::newRow("e-mail") << "someone@example.com" << "log_someone@example.com.txt";
        // Each slash turns into an underscore while the dots stay, so "../../outside" becomes
        // ".._.._outside". Without a separator the dots are plain characters of one file name and
        // cannot climb out of log/.
        QTest::newRow("traversal") << "../../outside" << "log_.._.._outside.txt";
        QTest::newRow("absolute") << "/tmp/x" << "log__tmp_x.txt";
        QTest::newRow("backslash") << "..\\..\\x" << "log_.._.._x.txt";
        QTest::newRow("newline") << "a\nb" << "log_a_b.txt";
    }
    void fileOfAccount()
    {
        QFETCH(QString, account);
        QFETCH(QString, file);
        setLogAccount(account);
        QCOMPARE(logFilePath(), QStringLiteral("log/") + file);
        log(QtDebugMsg, QStringLiteral("line"));
        // Exactly one file may exist: the account's own, with no log_.txt beside it.
        QCOMPARE(QDir(QStringLiteral("log")).entryList(QDir::Files), QStringList{file});
        // Nothing was written beside or above the log folder.
        QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("log")});
        QCOMPARE(readLines(QStringLiteral("log/") + file).size(), 1);
    }

    // A line goes to the file of the account set when it is logged. Going back to the empty
    // account appends to log_.txt instead of starting it anew, hence two lines there and one in
    // each of the others.
    void accountChangesBetweenLines()
    {
        log(QtDebugMsg, QStringLiteral("before"));
        setLogAccount(QStringLiteral("13800138000"));
        log(QtDebugMsg, QStringLiteral("signed in"));
        setLogAccount(QString());
        log(QtDebugMsg, QStringLiteral("after logout"));
        setLogAccount(QStringLiteral("mail@example.com"));
        log(QtDebugMsg, QStringLiteral("mail user"));

        const QStringList none = readLines(QStringLiteral("log/log_.txt"));
        QCOMPARE(none.size(), 2);
        QVERIFY(none[0].endsWith(QStringLiteral(" before")));
        QVERIFY(none[1].endsWith(QStringLiteral(" after logout")));
        const QStringList phone = readLines(QStringLiteral("log/log_13800138000.txt"));
        QCOMPARE(phone.size(), 1);
        QVERIFY(phone[0].endsWith(QStringLiteral(" signed in")));
        QCOMPARE(readLines(QStringLiteral("log/log_mail@example.com.txt")).size(), 1);
    }

    void missingFolderIsCreated()
    {
        log(QtDebugMsg, QStringLiteral("one"));
        // The handler still holds the file open here, and on Linux a deleted file can go on taking
        // writes without having a name. The next line must therefore notice that its path is gone
        // and make folder and file again, or it would be lost.
        QVERIFY(QDir(QStringLiteral("log")).removeRecursively());
        log(QtDebugMsg, QStringLiteral("two"));
        const QStringList lines = readLines(QStringLiteral("log/log_.txt"));
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].endsWith(QStringLiteral(" two")));
    }

    // Between two lines somebody else changes what the path names; the second
    // line goes where the path points then, and the first file keeps its line.
    void fileChangedBetweenLines_data()
    {
        // linesAtPath counts the lines where the path points after the second call. Apart from the
        // cwd row, elsewhere names the file that must still hold the first line, and is empty when
        // no such file is checked.
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("linesAtPath");
        QTest::addColumn<QString>("elsewhere");
        QTest::newRow("moved away") << "move" << 1 << "moved.txt";
        QTest::newRow("removed") << "remove" << 1 << "";
        // Two lines: the one placed in the new file by the test, then "second" appended after it.
        QTest::newRow("replaced by a new file") << "replace" << 2 << "";
        QTest::newRow("emptied in place") << "truncate" << 1 << "";
        QTest::newRow("working directory changed") << "cwd" << 1 << "other/log/log_.txt";
    }
    void fileChangedBetweenLines()
    {
        QFETCH(QString, change);
        QFETCH(int, linesAtPath);
        QFETCH(QString, elsewhere);
        const QString path = QStringLiteral("log/log_.txt");
        log(QtDebugMsg, QStringLiteral("first"));
        if (change == QLatin1String("move")) {
            QVERIFY(QFile::rename(path, QStringLiteral("moved.txt")));
        } else if (change == QLatin1String("remove")) {
            QVERIFY(QFile::remove(path));
        } else if (change == QLatin1String("replace")) {
            // An open descriptor follows the renamed file, so a handler that did not compare it
            // with the path would write "second" into old.txt.
            QVERIFY(QFile::rename(path, QStringLiteral("old.txt")));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write("(00/01/01 00:00:00) Debug: placed\r\n") > 0);
        } else if (change == QLatin1String("truncate")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        } else if (change == QLatin1String("cwd")) {
            QVERIFY(QDir().mkpath(QStringLiteral("other")));
            // The relative log path now resolves inside other/, where no log folder exists yet, so
            // the second line has to create one.
            QVERIFY(QDir::setCurrent(m_dir->filePath(QStringLiteral("other"))));
        }
        log(QtDebugMsg, QStringLiteral("second"));
        // The paths read below are relative to the temporary folder, so the cwd row must return
        // there first.
        QVERIFY(QDir::setCurrent(m_dir->path()));

        const QStringList here = readLines(change == QLatin1String("cwd") ? QStringLiteral("other/log/log_.txt") : path);
        QCOMPARE(here.size(), linesAtPath);
        QVERIFY2(here.last().endsWith(QStringLiteral(" Debug: second")), qPrintable(here.last()));
        // For the cwd row the first line lies at the original path instead, which the next block
        // checks.
        if (!elsewhere.isEmpty() && change != QLatin1String("cwd")) {
            const QStringList moved = readLines(elsewhere);
            QCOMPARE(moved.size(), 1);
            QVERIFY(moved.first().endsWith(QStringLiteral(" Debug: first")));
        }
        if (change == QLatin1String("cwd")) {
            const QStringList first = readLines(path);
            QCOMPARE(first.size(), 1);
            QVERIFY(first.first().endsWith(QStringLiteral(" Debug: first")));
        }
    }

    // A file grown past the limit by somebody else while it is open is moved
    // before the next line, as one found too big when opened.
    void grownWhileOpenIsRotated()
    {
        const QString path = QStringLiteral("log/log_.txt");
        log(QtDebugMsg, QStringLiteral("first"));
        {
            // The inner scope closes the file, so all bytes are on it before the next line is
            // logged. With the first line they make more than 1000001 bytes, over the limit.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
            QVERIFY(f.write(QByteArray(1000001, 'x')) == 1000001);
        }
        log(QtDebugMsg, QStringLiteral("second"));
        // The x bytes have no CRLF at their end, so the backup is compared as raw data and not
        // through readLines().
        QVERIFY(readAll(path + QStringLiteral(".backup")).endsWith(QByteArray(1000001, 'x')));
        const QStringList lines = readLines(path);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().endsWith(QStringLiteral(" Debug: second")));
    }

    // The log stays open between lines, and programs the process starts do
    // not get it.
    void notInheritedByChildren()
    {
        const QString ls = QStandardPaths::findExecutable(QStringLiteral("ls"));
        if (ls.isEmpty())
            OSTREL_MISSING_TOOL("ls is not installed");
        log(QtDebugMsg, QStringLiteral("open"));
        const QList<int> fds = descriptorsOn(QStringLiteral("log/log_.txt"));
        QCOMPARE(fds.size(), 1);
        // F_GETFD gives the descriptor's flags, or a negative value on failure, which would also
        // pass the bit test below. That is why the sign is checked first.
        const int flags = ::fcntl(fds.first(), F_GETFD);
        QVERIFY(flags >= 0);
        QVERIFY(flags & FD_CLOEXEC);

        // A descriptor open without the flag shows in the child's listing, so
        // the listing would show the log's.
        const QString probe = QDir::current().absoluteFilePath(QStringLiteral("probe.txt"));
        // Opened on purpose without O_CLOEXEC, so that ls inherits it.
        const int inherited = ::open(QFile::encodeName(probe).constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(inherited >= 0);
        QProcess child;
        // "self" is resolved inside the child, so ls lists the descriptors it got itself, not
        // those of the test.
        child.start(ls, {QStringLiteral("-l"), QStringLiteral("/proc/self/fd/")});
        // The result is kept and checked only after the probe is closed, as a failing check would
        // return and leave the descriptor open.
        const bool ended = child.waitForFinished(20000);
        ::close(inherited);
        QVERIFY(ended);
        QCOMPARE(child.exitCode(), 0);
        const QString listing = QString::fromLocal8Bit(child.readAllStandardOutput());
        QVERIFY2(listing.contains(QFileInfo(probe).canonicalFilePath()), qPrintable(listing));
        QVERIFY2(!listing.contains(QFileInfo(QStringLiteral("log/log_.txt")).canonicalFilePath()), qPrintable(listing));
    }

    // Lines after the first go to the file already open: no line opens it again.
    void staysOpenAcrossLines()
    {
        const QString path = QStringLiteral("log/log_.txt");
        log(QtDebugMsg, QStringLiteral("first"));
        const QList<int> before = descriptorsOn(path);
        QCOMPARE(before.size(), 1);
        // With IN_NONBLOCK a read on an empty queue fails at once with EAGAIN, which is the
        // expected outcome here; a blocking read would wait forever.
        const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watcher >= 0);
        // The watch is set after the first line, so the opening that line needed is not counted.
        // From here until the read below the test itself must not open the file, so readLines()
        // comes last.
        const int watch = ::inotify_add_watch(watcher, QFile::encodeName(path).constData(), IN_OPEN);
        QVERIFY(watch >= 0);
        for (int i = 0; i < 20; ++i)
            log(QtDebugMsg, QStringLiteral("line %1").arg(i));
        QByteArray events(64 * 1024, '\0');
        const ssize_t n = ::read(watcher, events.data(), size_t(events.size()));
        // Copied before close(), which may overwrite errno.
        const int error = errno;
        ::close(watcher);
        QVERIFY2(n < 0 && error == EAGAIN, "a line opened the log file again");
        QCOMPARE(descriptorsOn(path), before);
        // The first line plus the 20 from the loop.
        QCOMPARE(readLines(path).size(), 21);
    }

    // The size is taken before the new line is added and must be greater than the limit: at
    // exactly 1000000 bytes the line is still appended, and at 1000001 the file is moved first.
    void rotation_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("moved");
        QTest::newRow("empty") << qint64(0) << false;
        QTest::newRow("exactly the limit") << qint64(1000000) << false;
        QTest::newRow("one byte over") << qint64(1000001) << true;
        QTest::newRow("far over") << qint64(1500000) << true;
    }
    void rotation()
    {
        QFETCH(qint64, size);
        QFETCH(bool, moved);
        const QString path = QStringLiteral("log/log_.txt");
        const QString backup = path + QStringLiteral(".backup");
        QVERIFY(QDir().mkpath(QStringLiteral("log")));
        writeSize(path, size, 'x');
        // Ten 'o' bytes stand for an older backup, so the checks can tell a kept backup from a
        // replaced one.
        writeSize(backup, 10, 'o');

        log(QtDebugMsg, QStringLiteral("next"));

        const QByteArray data = readAll(path);
        const QByteArray old = readAll(backup);
        // When moved, the whole old file takes the place of the earlier backup and the log starts
        // anew with one line. Otherwise the line follows the x bytes and the backup keeps its ten
        // bytes.
        if (moved) {
            QCOMPARE(old, QByteArray(int(size), 'x'));
            QVERIFY(data.startsWith('('));
            QVERIFY(data.endsWith(" Debug: next\r\n"));
            QCOMPARE(readLines(path).size(), 1);
        } else {
            QCOMPARE(old, QByteArray(10, 'o'));
            QCOMPARE(data.left(int(size)), QByteArray(int(size), 'x'));
            QVERIFY(data.mid(int(size)).endsWith(" Debug: next\r\n"));
        }
        // The log and its backup, in both cases.
        QCOMPARE(QDir(QStringLiteral("log")).entryList(QDir::Files).size(), 2);
    }

    // Both files are over the limit, but only the one of the current account is moved. The other
    // keeps its size and gets no backup.
    void rotationPerAccount()
    {
        setLogAccount(QStringLiteral("13800138000"));
        const QString path = QStringLiteral("log/log_13800138000.txt");
        QVERIFY(QDir().mkpath(QStringLiteral("log")));
        writeSize(path, 1000001, 'x');
        writeSize(QStringLiteral("log/log_.txt"), 1000001, 'y');
        log(QtDebugMsg, QStringLiteral("next"));
        QVERIFY(QFile::exists(path + QStringLiteral(".backup")));
        QVERIFY(!QFile::exists(QStringLiteral("log/log_.txt.backup")));
        QCOMPARE(QFileInfo(QStringLiteral("log/log_.txt")).size(), qint64(1000001));
    }

    void failedRotationKeepsTheLine()
    {
        // A backup name that cannot be replaced (a folder with content).
        const QString path = QStringLiteral("log/log_.txt");
        // A file cannot be renamed over a folder that has content, so the move fails. The call
        // also creates log/, which writeSize() needs.
        QVERIFY(QDir().mkpath(path + QStringLiteral(".backup/keep")));
        writeSize(path, 1000001, 'x');

        log(QtDebugMsg, QStringLiteral("kept"));
        const QByteArray kept = readAll(path);
        // The line is appended to the oversized file: all 1000001 x bytes are still there,
        // followed by the bracket that opens the stamp.
        QVERIFY(kept.startsWith(QByteArray(1000001, 'x') + '('));
        QVERIFY(kept.endsWith(" Debug: kept\r\n"));

        // The next line tries again and succeeds once the way is clear.
        QVERIFY(QDir(path + QStringLiteral(".backup")).removeRecursively());
        log(QtDebugMsg, QStringLiteral("moved"));
        QVERIFY(readAll(path + QStringLiteral(".backup")).endsWith(" Debug: kept\r\n"));
        QCOMPARE(readLines(path).size(), 1);
    }

    // Lines from four threads must come out whole, once each and in each thread's own order, also
    // across the move to the backup.
    void severalThreads()
    {
        const int threads = 4;
        // A line has at most 27 characters up to the text, 209 of text and 2 for CRLF, so 238 in
        // all. Times 6000 that is about 1428000 bytes: past the limit once but short of twice. A
        // second move would replace the first backup and lose its lines, so keep the total under
        // two limits when changing these numbers.
        const int perThread = 1500;
        // Long enough texts that a torn write would show.
        const QString pad(200, QLatin1Char('p'));
        std::vector<std::unique_ptr<QThread>> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back(QThread::create([t, perThread, pad] {
                for (int i = 0; i < perThread; ++i)
                    log(QtDebugMsg, QStringLiteral("t%1 n%2 %3").arg(t).arg(i).arg(pad));
            }));
        }
        for (auto &w : workers)
            w->start();
        for (auto &w : workers)
            QVERIFY(w->wait(60000));

        // About 1.4 MB: the file was moved to the backup exactly once on the way.
        const QStringList lines = readLines(QStringLiteral("log/log_.txt.backup")) + readLines(QStringLiteral("log/log_.txt"));
        QVERIFY(QFileInfo(QStringLiteral("log/log_.txt.backup")).size() > 1000000);
        QCOMPARE(lines.size(), threads * perThread);
        // The number expected next from each thread. This works because the backup, which holds
        // the older lines, was read before the current file.
        QVector<int> next(threads, 0);
        const QRegularExpression text(QStringLiteral("^t(\\d+) n(\\d+) p{200}$"));
        for (const QString &line : lines) {
            const QRegularExpressionMatch m = kLine.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line.left(80)));
            QCOMPARE(m.captured(2), QStringLiteral("Debug:"));
            const QRegularExpressionMatch t = text.match(m.captured(3));
            QVERIFY2(t.hasMatch(), qPrintable(line.left(80)));
            const int thread = t.captured(1).toInt();
            // Each thread's lines come in its own order, none lost or doubled.
            QCOMPARE(t.captured(2).toInt(), next[thread]);
            ++next[thread];
        }
    }

    void accountChangesWhileThreadsLog()
    {
        const int threads = 3;
        const int perThread = 1000;
        // Counts the threads still logging. They hold it by reference, so it must outlive them.
        std::atomic<int> running(threads);
        std::vector<std::unique_ptr<QThread>> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back(QThread::create([t, perThread, &running] {
                for (int i = 0; i < perThread; ++i)
                    log(QtWarningMsg, QStringLiteral("t%1 n%2").arg(t).arg(i));
                --running;
            }));
        }
        for (auto &w : workers)
            w->start();
        const QStringList accounts{QStringLiteral("13800138000"), QString(), QStringLiteral("a@b.cn")};
        int k = 0;
        // Switches the account without pause until the last thread is done, so that changes and
        // lines overlap throughout the run.
        while (running.load() > 0)
            setLogAccount(accounts[k++ % accounts.size()]);
        for (auto &w : workers)
            QVERIFY(w->wait(60000));

        // Each text, such as "t1 n42", is logged once in the whole test. No repeats and 3000
        // entries together show that no line was lost or doubled. Order is not checked, as one
        // thread's lines spread over three files.
        QSet<QString> seen;
        for (const QString &file : {QStringLiteral("log/log_13800138000.txt"), QStringLiteral("log/log_.txt"),
                                    QStringLiteral("log/log_a@b.cn.txt")}) {
            for (const QString &line : readLines(file)) {
                const QRegularExpressionMatch m = kLine.match(line);
                QVERIFY2(m.hasMatch(), qPrintable(line));
                QVERIFY2(!seen.contains(m.captured(3)), qPrintable(line));
                seen.insert(m.captured(3));
            }
        }
        QCOMPARE(seen.size(), threads * perThread);
        // An account that was never current while a line was written has no file, so fewer than
        // three is fine. About 3000 lines of 38 bytes stay far below the limit, so no backup adds
        // to the count.
        QCOMPARE(QDir(QStringLiteral("log")).entryList(QDir::Files).size() <= 3, true);
    }

private:
    // Owns the temporary folder; resetting it removes the folder from disk.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCwd;
};

// Runs with a QCoreApplication, so no display is needed. The .moc include must stay, because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestLogHandler)
#include "tst_loghandler.moc"
