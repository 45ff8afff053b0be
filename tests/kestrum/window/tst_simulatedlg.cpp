// The simulator page: compiled project packages unpacked beside the package,
// the simulator started with its arguments, the connection choice, and
// packages that do not open or are refused starting nothing.

#include "kestrum.h"
#include "pagetest.h"
#include "simulatedlg.h"

#include "core/programfolder.h"
#include "tests/support/fixture.h"

#include "ui_simulatedlg.h"

#include <QComboBox>
#include <QDataStream>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QtEndian>

#include <algorithm>

namespace {

// Drives the simulator page through its own slots, with packages built here byte by byte. A small
// recording program is copied into the program folder as Simulator.exe; its record file in the
// shared temporary folder shows whether it was started and with which arguments. Tests that read
// the record delete it first, since an old one would pass for a new start. Where the page opens a
// dialog or message box, a PageAnswerer made before the click answers it and collects the texts.
const TestSupport::Fixture fixture("KestrumTest");

// One resource of a package. An entry with an empty name is written without its data.
struct Entry
{
    QString name;
    QByteArray data;
};

// Writes the layout the page reads: project name, project data only if that name is not empty,
// resource folder, entry count, then the entries, all compressed as one block. A negative count
// stands for the real number of entries.
QByteArray package(const QString &project, const QByteArray &projectData, const QString &folder,
                   const QList<Entry> &entries, qint32 count = -1)
{
    QByteArray raw;
    QDataStream out(&raw, QIODevice::WriteOnly);
    // A fixed stream version keeps the bytes the same whichever Qt 5 or later library runs the
    // test.
    out.setVersion(QDataStream::Qt_5_14);
    out << project;
    if (!project.isEmpty())
        out << projectData;
    out << folder << (count < 0 ? qint32(entries.size()) : count);
    for (const Entry &e : entries) {
        out << e.name;
        if (!e.name.isEmpty())
            out << e.data;
    }
    // qCompress() puts the uncompressed size in front as four big-endian bytes, which
    // refusedPackage_data() alters.
    return qCompress(raw);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A missing or unreadable file gives empty bytes, so comparing with non-empty bytes also proves
// that the file exists.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The record has one argument to a line, so "arg /a/two words.vlm" stays a single argument.
QStringList recordedArguments(const QString &record)
{
    QStringList args;
    for (const QByteArray &line : readFile(record).split('\n')) {
        if (line.startsWith("arg "))
            args << QString::fromUtf8(line.mid(4));
    }
    return args;
}

// Starts the page offline on path: a later start that shows, once recorded,
// that no earlier one reached the simulator.
void checkOnlyStart(SimulateDlg &page, const QString &record, const QString &path)
{
    // The caller must have deleted the record before the starts it wants to rule out. Waiting for
    // a record that should not come would prove little; this start gives a definite moment to
    // look.
    page.projectPath = path;
    page.on_btnOffline_clicked();
    QTRY_VERIFY(QFile::exists(record));
    const QList<QByteArray> lines = readFile(record).split('\n');
    // An earlier start would have added a second "start " line. The expected value is a long
    // because QCOMPARE wants both sides of the same type.
    QCOMPARE(std::count_if(lines.begin(), lines.end(), [](const QByteArray &l) { return l.startsWith("start "); }),
             1L);
    QCOMPARE(recordedArguments(record), (QStringList{path, "1"}));
}

} // namespace

// The tests share one temporary folder and run in the order declared, so files such as x.vlm stay
// there for later tests.
class SimulateDlgTest : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // QFile::copy() carries over the permissions, so the copy can be executed.
        QFile::copy(STANDIN_PATH, ProgramFolder::filePath("Simulator.exe"));
        // Child processes inherit the environment, which is how the recording program learns where
        // to write.
        qputenv("STANDIN_RECORD_DIR", dir.path().toLocal8Bit());
    }

    void unpack()
    {
        const QString pkg = dir.filePath("proj.vlr");
        // The unnamed entry must be passed over without losing the place of those after it.
        // Folders inside an entry's name are dropped, with either slash: "dir\inner\b.bin" lands
        // as res/sub/b.bin.
        writeFile(pkg, package("P", "VLM-DATA", "res/sub",
                               {{"a.png", "A"}, {"", QByteArray()}, {"dir\\inner\\b.bin", "B"}, {"c/d.txt", "D"}}));
        Kestrum main(nullptr, QString());
        SimulateDlg page(&main);
        page.projectPath = pkg;
        page.prepareSimulationFile();
        QCOMPARE(page.projectPath, dir.filePath("proj.vlm"));
        QCOMPARE(readFile(dir.filePath("proj.vlm")), QByteArray("VLM-DATA"));
        QCOMPARE(readFile(dir.filePath("res/sub/a.png")), QByteArray("A"));
        QCOMPARE(readFile(dir.filePath("res/sub/b.bin")), QByteArray("B"));
        QCOMPARE(readFile(dir.filePath("res/sub/d.txt")), QByteArray("D"));
    }

    // No test has written x.vlm yet at this point, so the path is kept without the file being
    // there.
    void vlmIsNotUnpacked()
    {
        Kestrum main(nullptr, QString());
        SimulateDlg page(&main);
        page.projectPath = dir.filePath("x.vlm");
        page.prepareSimulationFile();
        QCOMPARE(page.projectPath, dir.filePath("x.vlm"));
    }

    // Entries past the first 5000 are dropped and the package is not refused: of f0 to f5999,
    // f4999 is the last one written. The package name has no suffix and its project name is empty,
    // yet the page moves on to many.vlm.
    void entryLimit()
    {
        QList<Entry> entries;
        for (int i = 0; i < 6000; ++i)
            entries.append({QString("f%1").arg(i), "x"});
        const QString pkg = dir.filePath("many");
        writeFile(pkg, package("", QByteArray(), "many_res", entries));
        Kestrum main(nullptr, QString());
        SimulateDlg page(&main);
        page.projectPath = pkg;
        page.prepareSimulationFile();
        QCOMPARE(page.projectPath, dir.filePath("many.vlm"));
        QCOMPARE(QDir(dir.filePath("many_res")).entryList(QDir::Files).size(), 5000);
        QVERIFY(QFile::exists(dir.filePath("many_res/f4999")));
        QVERIFY(!QFile::exists(dir.filePath("many_res/f5000")));
    }

    // Resources never leave the package's folder.
    void hostilePackages_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("escaped");
        // The third column is where the resource would land if folder and name were followed as
        // written.
        QTest::newRow("absolute folder") << dir.filePath("abs_out") << "a" << dir.filePath("abs_out/a");
        QTest::newRow("dot-dot folder") << "../up_out" << "a" << QDir(dir.path()).absoluteFilePath("../up_out/a");
        // With the back-slashes read as slashes, x/../../bs_out goes down one level and up two,
        // ending beside the package's folder.
        QTest::newRow("back-slash dot-dot") << "x\\..\\..\\bs_out" << "a" << QDir(dir.path()).absoluteFilePath("../bs_out/a");
        QTest::newRow("dot-dot entry") << "ok_res" << "..\\.." << dir.filePath("ok_res/..");
        QTest::newRow("dot entry") << "ok_res" << "." << dir.filePath("ok_res/.");
    }
    void hostilePackages()
    {
        QFETCH(QString, folder);
        QFETCH(QString, entry);
        QFETCH(QString, escaped);
        const QString pkg = dir.filePath("bad.vlr");
        writeFile(pkg, package("P", "V", folder, {{entry, "EVIL"}}));
        Kestrum main(nullptr, QString());
        SimulateDlg page(&main);
        page.projectPath = pkg;
        page.prepareSimulationFile();
        // Asks for a file and not for mere existence, because "ok_res/.." and "ok_res/." can name
        // folders that exist.
        QVERIFY(!QFileInfo(escaped).isFile());
        // Only the resource is held back; the project's own data is still unpacked.
        QCOMPARE(readFile(dir.filePath("bad.vlm")), QByteArray("V"));
    }

    void refusedPackage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // 5000 bytes of project data put the real size far above the 64 claimed in the understated
        // row.
        const QByteArray valid = package("P", QByteArray(5000, 'v'), "res", {{"a.png", "A"}});
        QByteArray understated = valid;
        // data() detaches the copy, so valid keeps its true header for the overstated row, which
        // claims just one byte too many.
        qToBigEndian(quint32(64), understated.data());
        QByteArray overstated = valid;
        qToBigEndian(qFromBigEndian<quint32>(valid.constData()) + 1, overstated.data());
        // The length 4 is needed, as the literal would otherwise end at its first zero byte.
        // Big-endian, the four bytes claim 1073741824 bytes.
        QTest::newRow("size claimed past the bound") << (QByteArray("\x40\x00\x00\x00", 4) + QByteArray(100, 'z'));
        QTest::newRow("garbage") << QByteArray("garbage");
        QTest::newRow("size header understated") << understated;
        QTest::newRow("size header overstated") << overstated;
    }

    // Calls the unpacking step directly to see its result. No other test writes huge.vlm, so its
    // absence shows that a refusal leaves no output behind.
    void refusedPackage()
    {
        QFETCH(QByteArray, bytes);
        const QString pkg = dir.filePath("huge.vlr");
        writeFile(pkg, bytes);
        Kestrum main(nullptr, QString());
        SimulateDlg page(&main);
        QVERIFY(!page.unpackCompiledProject(pkg, dir.filePath("huge.vlm")));
        QVERIFY(!QFile::exists(dir.filePath("huge.vlm")));
    }

    // The simulator gets the project's path as it is, a file it can open.
    void offlineStart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "x.vlm";
        QTest::newRow("with a space") << "two words.vlm";
    }
    void offlineStart()
    {
        QFETCH(QString, name);
        // A record left by the row before would end the wait below at once, with the wrong
        // arguments.
        QFile::remove(dir.filePath("Simulator.exe.record"));
        writeFile(dir.filePath(name), "VLM");
        Kestrum main(nullptr, QString());
        SimulateDlg page(&main);
        // No project is set yet. The tests call the slots directly, so a disabled button does not
        // hold them back.
        QVERIFY(!page.form()->btnOnline->isEnabled());
        page.projectPath = dir.filePath(name);
        page.on_btnOffline_clicked();
        QTRY_VERIFY(QFile::exists(dir.filePath("Simulator.exe.record")));
        const QStringList args = recordedArguments(dir.filePath("Simulator.exe.record"));
        QCOMPARE(args, (QStringList{dir.filePath(name), "1"}));
        // Opening the recorded path shows that it was passed without added quotes: with them, no
        // such file would be found.
        QCOMPARE(readFile(args.first()), QByteArray("VLM"));
    }

    void onlineStart()
    {
        QFile::remove(dir.filePath("Simulator.exe.record"));
        Kestrum main(nullptr, QString());
        SimulateDlg page(&main);
        page.projectPath = dir.filePath("x.vlm");
        PageAnswerer answers;
        // Picks out the connection dialog by its combo box and returns false for a widget without
        // one.
        answers.other = [](QWidget *w) {
            auto *combo = w->findChild<QComboBox *>("comboBox");
            if (!combo)
                return false;
            // The third choice, index 2, is COM3.
            combo->setCurrentIndex(2);
            w->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            return true;
        };
        page.on_btnOnline_clicked();
        QCOMPARE(page.connectionText, QString("COM3"));
        QTRY_VERIFY(QFile::exists(dir.filePath("Simulator.exe.record")));
        // An online start passes "2" and the port, where an offline start passes "1" alone.
        QCOMPARE(recordedArguments(dir.filePath("Simulator.exe.record")),
                 (QStringList{dir.filePath("x.vlm"), "2", "COM3"}));
    }

    // A package that does not open or is refused starts nothing, not even on
    // the ".vlm" beside it; the page says why and keeps the package chosen.
    void unusablePackageStartsNothing_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QString refused = QStringLiteral("组态编译文件已损坏或过大，无法解压，未启动模拟！");
        const QByteArray overBound = QByteArray("\x40\x00\x00\x00", 4) + QByteArray(100, 'z');
        QTest::newRow("refused, offline") << false << false << overBound << refused;
        QTest::newRow("refused, online") << true << false << overBound << refused;
        QTest::newRow("garbage, offline") << false << false << QByteArray("garbage") << refused;
        // A folder under the package's name cannot be opened as a file, which has its own message,
        // apart from the one for refused contents.
        QTest::newRow("a folder, offline") << false << true << QByteArray() << QStringLiteral("解压缩文件失败!");
    }
    void unusablePackageStartsNothing()
    {
        QFETCH(bool, online);
        QFETCH(bool, folder);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString record = dir.filePath("Simulator.exe.record");
        QFile::remove(record);
        const QString pkg = dir.filePath("stale.vlr");
        // The row before may have left a file or a folder here. Each of the two calls removes just
        // one kind, and a leftover file would make mkpath() fail.
        QFile::remove(pkg);
        QDir(pkg).removeRecursively();
        if (folder)
            QVERIFY(QDir().mkpath(pkg));
        else
            writeFile(pkg, bytes);
        // Looks like the result of an earlier unpacking. It must be neither started nor
        // overwritten.
        writeFile(dir.filePath("stale.vlm"), "STALE");
        writeFile(dir.filePath("x.vlm"), "VLM");
        Kestrum main(nullptr, QString());
        SimulateDlg page(&main);
        page.projectPath = pkg;
        PageAnswerer answers;
        answers.other = [](QWidget *w) {
            auto *combo = w->findChild<QComboBox *>("comboBox");
            if (!combo)
                return false;
            combo->setCurrentIndex(0);
            w->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            return true;
        };
        // The second click shows that the first left the package chosen: had projectPath moved to
        // stale.vlm, this click would start the simulator and give no second message.
        for (int i = 0; i < 2; ++i)
            online ? page.on_btnOnline_clicked() : page.on_btnOffline_clicked();
        QCOMPARE(answers.texts, (QStringList{message, message}));
        QCOMPARE(page.projectPath, pkg);
        QCOMPARE(readFile(dir.filePath("stale.vlm")), QByteArray("STALE"));
        checkOnlyStart(page, record, dir.filePath("x.vlm"));
    }

    void onlineCancelled()
    {
        QFile::remove(dir.filePath("Simulator.exe.record"));
        Kestrum main(nullptr, QString());
        SimulateDlg page(&main);
        page.projectPath = dir.filePath("x.vlm");
        // As if a port had been chosen before: cancelling must not start the simulator with the
        // old choice.
        page.connectionText = "COM1";
        PageAnswerer answers;
        answers.other = [](QWidget *w) {
            if (!w->findChild<QComboBox *>("comboBox"))
                return false;
            w->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
            return true;
        };
        page.on_btnOnline_clicked();
        writeFile(dir.filePath("x.vlm"), "VLM");
        checkOnlyStart(page, dir.filePath("Simulator.exe.record"), dir.filePath("x.vlm"));
    }

    void simulatorMissing()
    {
        // The page takes the simulator's file name from this setting, so a name that does not
        // exist makes the start fail.
        QSettings().setValue("simulatorProgram", "nothing-here.exe");
        Kestrum main(nullptr, QString());
        SimulateDlg page(&main);
        page.projectPath = dir.filePath("x.vlm");
        PageAnswerer answers;
        page.on_btnOffline_clicked();
        QCOMPARE(answers.texts, QStringList{"载入离线模拟文件失败，请重新安装文件！"});
        // QSettings stores the value beyond this object's life, so it has to be removed
        // explicitly.
        QSettings().remove("simulatorProgram");
    }
};

QTEST_MAIN(SimulateDlgTest)
#include "tst_simulatedlg.moc"
