// Unpacking project archives: good archives land whole, hostile and broken
// ones are refused and leave the folder as it was.

#include "tests/support/fixture.h"
#include "tests/transfer/ziptools.h"
#include "transfer/fileuncompressthread.h"
#include "transfer/zipdirectory.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

// Runs the unpacker over small archives built in temporary folders and compares what lands on
// disk, and the reason given, with what each row expects. The thread tests go the whole way:
// archive in a project folder, start, wait, one signal, then the state of the folder. The others
// call the static extract(), or split it in two: ZipDirectory::read() fills a directory from an
// open file, and extractChecked() unpacks from an open file against that directory. Functions
// ending in _data supply the rows that the function of the same name fetches by column name, so
// the column names must agree.
static const TestSupport::Fixture fixture;

using Entries = QList<ZipTools::Entry>;
// Test data columns keep their values by meta type, so both row types are declared before
// addColumn() and QFETCH use them. The declarations specialize a Qt template and have to stay at
// global scope, outside the namespace below.
Q_DECLARE_METATYPE(Entries)
Q_DECLARE_METATYPE(ZipTools::RawZip)

namespace {

// Every path under the folder with its bytes ("<dir>/" for folders).
QStringList listing(const QString &folder)
{
    // Two listings of an unchanged folder must be equal, so each line carries the path relative to
    // the folder and, for a file, its whole content. A folder that does not exist gives an empty
    // list, the same as an empty folder.
    QStringList list;
    // Hidden and System are asked for as well, so leftovers with a leading dot and dangling links
    // show up in the comparison.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString rel = QDir(folder).relativeFilePath(path);
        // Links are tested first because isDir() follows a link: a link to a folder would
        // otherwise be listed as a plain folder.
        if (info.isSymLink())
            list << rel + " -> link";
        else if (info.isDir())
            list << rel + "/";
        else {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            // Hex keeps any byte printable in a failure message: a file "a" holding "x" is listed
            // as "a=78".
            list << rel + "=" + QString::fromLatin1(f.readAll().toHex());
        }
    }
    // QDirIterator promises no order, so without the sort two equal folders could compare as
    // different.
    list.sort();
    return list;
}

} // namespace

class TestFileUnCompress : public QObject
{
    Q_OBJECT

private slots:
    void unpacksWhole();
    void refused_data();
    void refused();
    void bounds();
    void directoryInsideTheFile_data();
    void directoryInsideTheFile();
    void directoryQuaZipReads_data();
    void directoryQuaZipReads();
    void entryNames_data();
    void entryNames();
    void otherDirectory_data();
    void otherDirectory();
    void changedAfterTheCheck_data();
    void changedAfterTheCheck();

private:
    QTemporaryDir m_scratch;
};

// Runs the thread on an archive lying in its own project folder and checks four effects: an old
// file is replaced, subfolders are made, a backslash counts as a folder separator, and the archive
// is kept under a new name.
void TestFileUnCompress::unpacksWhole()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("VL0001");
    QVERIFY(QDir().mkpath(folder));
    // The folder already holds a remote.dat, so the later comparison with "new database" proves
    // that unpacking replaces an existing file.
    QFile old(folder + "/remote.dat");
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    const QString archive = folder + "/VL0001.qxz";
    QVERIFY(ZipTools::write(archive, {{"remote.dat", "new database"}, {"pic/", ""}, {"pic/a.png", QByteArray(100000, 'x')},
                                      {"pic\\b.png", "b"}}));
    FileUnCompressThread thread(archive, QString());
    // With an empty second argument the target is the folder the archive lies in.
    QCOMPARE(thread.targetDir(), folder);
    // QSignalSpy connects directly, so the signals are recorded in the emitting thread although
    // wait() blocks this thread's event loop. The counts are read after wait() has returned, when
    // the thread can no longer change them.
    QSignalSpy ok(&thread, &FileUnCompressThread::success);
    QSignalSpy bad(&thread, &FileUnCompressThread::failed);
    thread.start();
    QVERIFY(thread.wait(20000));
    QCOMPARE(ok.count(), 1);
    QCOMPARE(bad.count(), 0);
    QFile db(folder + "/remote.dat");
    QVERIFY(db.open(QIODevice::ReadOnly));
    QCOMPARE(db.readAll(), QByteArray("new database"));
    QCOMPARE(QFileInfo(folder + "/pic/a.png").size(), 100000);
    // The entry was written as "pic\b.png"; it has to arrive as b.png inside pic, not as one file
    // with a backslash in its name.
    QVERIFY(QFileInfo(folder + "/pic/b.png").isFile());
    // The backup copy of the unpacked archive; no staging folder left.
    QVERIFY(QFileInfo(archive + "_bk").isFile());
    // The staging name begins with a dot, so the search needs the Hidden filter to find a
    // leftover.
    QCOMPARE(QDir(folder).entryList({".unpack*"}, QDir::AllEntries | QDir::Hidden), QStringList());
}

// A row fills one of two columns. Entries are packed into a real archive; with an empty entry list
// the raw bytes become the archive file as they are.
void TestFileUnCompress::refused_data()
{
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QByteArray>("raw");
    QTest::newRow("parent part") << Entries{{"remote.dat", "x"}, {"../evil.txt", "x"}} << QByteArray();
    // The path first goes down and then up twice: from VL0002, "a/../.." ends in the folder above
    // it. A check of the first part alone would let it through.
    QTest::newRow("inner parent part") << Entries{{"a/../../evil.txt", "x"}} << QByteArray();
    QTest::newRow("backslash parent") << Entries{{"remote.dat", "x"}, {"..\\evil.txt", "x"}} << QByteArray();
    QTest::newRow("absolute") << Entries{{"/tmp/evil.txt", "x"}} << QByteArray();
    QTest::newRow("backslash absolute") << Entries{{"\\evil.txt", "x"}} << QByteArray();
    QTest::newRow("drive letter") << Entries{{"C:/evil.txt", "x"}} << QByteArray();
    // No slash follows the colon here, so the drive has to be recognised by the colon and not by
    // ":/".
    QTest::newRow("drive relative") << Entries{{"C:evil.txt", "x"}} << QByteArray();
    QTest::newRow("symbolic link") << Entries{{"remote.dat", "x"}, {"link", "/etc/passwd", true}} << QByteArray();
    // The archive is well formed but holds just a folder, and an archive without a file counts as
    // a failure.
    QTest::newRow("no files") << Entries{{"empty/", ""}} << QByteArray();
    // The explicit length is needed because the text has a zero byte after the "3"; without it the
    // array would stop at 15 bytes. The 32 bytes are 15 + 1 + 15 and the zero that ends the
    // literal.
    QTest::newRow("not a zip") << Entries() << QByteArray("SQLite format 3\0 not an archive", 32);
    QTest::newRow("empty file") << Entries() << QByteArray("");
}

// Starts the thread on an archive it must refuse and compares the folder before and after. The
// previous project has to survive, exactly one failed signal has to come, and nothing may appear
// outside the folder.
void TestFileUnCompress::refused()
{
    QFETCH(Entries, entries);
    QFETCH(QByteArray, raw);
    QTemporaryDir dir;
    // The project folder lies two levels below the temporary one, so an entry that climbs out of
    // it still lands where the test can look: "../evil.txt" from VL0002 would be p/evil.txt.
    const QString folder = dir.filePath("p/VL0002");
    QVERIFY(QDir().mkpath(folder + "/pic"));
    QFile keep(folder + "/remote.dat");
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.write("previous project");
    keep.close();
    const QString archive = folder + "/VL0002.qxz";
    if (entries.isEmpty()) {
        QFile f(archive);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(raw);
    } else {
        QVERIFY(ZipTools::write(archive, entries));
    }
    // Taken after the archive is written, so the list contains the archive's own line, which is
    // filtered out of the expectation below.
    const QStringList before = listing(folder);
    FileUnCompressThread thread(archive, QString());
    QSignalSpy ok(&thread, &FileUnCompressThread::success);
    QSignalSpy bad(&thread, &FileUnCompressThread::failed);
    thread.start();
    QVERIFY(thread.wait(20000));
    QCOMPARE(ok.count(), 0);
    QCOMPARE(bad.count(), 1);
    // The archive goes (the next open fetches it again); nothing else changed.
    QVERIFY(!QFileInfo::exists(archive));
    // This list is compared unfiltered: a backup copy or a staging folder left behind would be an
    // extra line and fail the test.
    QStringList after = listing(folder);
    QStringList expected;
    for (const QString &line : before) {
        if (!line.startsWith("VL0002.qxz"))
            expected << line;
    }
    QCOMPARE(after, expected);
    QVERIFY(!QFileInfo::exists(dir.filePath("p/evil.txt")));
    QVERIFY(!QFileInfo::exists(dir.filePath("evil.txt")));
    QVERIFY(!QFileInfo::exists("/tmp/evil.txt"));
}

// Calls extract() directly with explicit limits, first on the number of entries and then on the
// unpacked bytes, and at the end feeds it half an archive.
void TestFileUnCompress::bounds()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("a.qxz");
    Entries many;
    for (int i = 0; i < 20; ++i)
        many << ZipTools::Entry{QStringLiteral("f%1").arg(i), "x"};
    QVERIFY(ZipTools::write(archive, many));
    QString error;
    // The limit is inclusive: 20 entries are refused at 19 and accepted at 20. Each call gets its
    // own output folder, so no result leans on an earlier one.
    QVERIFY(!FileUnCompressThread::extract(archive, dir.filePath("out"), &error, 19));
    QVERIFY2(error.contains("entries"), qPrintable(error));
    QVERIFY(FileUnCompressThread::extract(archive, dir.filePath("out2"), &error, 20));

    // A small archive that unpacks large: the bound counts the bytes that come out.
    QVERIFY(ZipTools::write(archive, {{"big", QByteArray(3 << 20, '\0')}}));
    // 3 << 20 is 3145728 zero bytes, which pack to under 100000. A limit of 1 << 20, or 1048576,
    // applied to the packed size would therefore not be reached; it has to count the output.
    QVERIFY(QFileInfo(archive).size() < 100000);
    QVERIFY(!FileUnCompressThread::extract(archive, dir.filePath("out3"), &error, 100, 1 << 20));
    QVERIFY2(error.contains("size"), qPrintable(error));
    // Crossing the limit may happen while the file is being written, so the test also asks that no
    // partial file stays at its final place.
    QVERIFY(!QFileInfo::exists(dir.filePath("out3/big")));

    // A cut archive.
    QVERIFY(ZipTools::write(archive, {{"remote.dat", QByteArray(200000, 'y')}}, false));
    QFile f(archive);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Halving the file takes away its tail, where a zip keeps its directory and end record.
    QVERIFY(f.resize(f.size() / 2));
    f.close();
    QVERIFY(!FileUnCompressThread::extract(archive, dir.filePath("out4"), &error));
    QVERIFY(!QFileInfo::exists(dir.filePath("out4/remote.dat")));
}

void TestFileUnCompress::directoryInsideTheFile_data()
{
    using ZipTools::RawZip;
    // A row sets what the headers of a small archive claim, and the text its refusal must contain.
    // The variable is reset before each change, so a row differs from a well-formed archive just
    // in the fields it sets.
    QTest::addColumn<RawZip>("zip");
    QTest::addColumn<QString>("refusal"); // empty: the archive unpacks

    QTest::newRow("well formed") << RawZip() << QString();
    RawZip prefixed;
    prefixed.prefix = QByteArray(128, 'h');
    QTest::newRow("bytes in front") << prefixed << QString();
    RawZip zip;
    zip.entryExtra = 0xffff;
    zip.entryComment = 0xffff;
    QTest::newRow("extra and comment past the end") << zip << "reaches past the directory";
    zip = RawZip();
    zip.entryComment = 40;
    QTest::newRow("comment past the directory") << zip << "reaches past the directory";
    zip = RawZip();
    zip.localOffset = 0x7fffffff;
    QTest::newRow("local header past the end") << zip << "no local header";
    zip = RawZip();
    zip.localOffset = 20;
    QTest::newRow("local header offset into the data") << zip << "no local header";
    zip = RawZip();
    zip.packedSize = 0x7fffffff;
    QTest::newRow("data past the directory") << zip << "reaches into the directory";
    zip = RawZip();
    zip.entries = 0xfffe;
    QTest::newRow("more entries than the directory holds") << zip << "cannot fit";
    zip = RawZip();
    zip.directorySize = 0x7fffffff;
    QTest::newRow("directory larger than the file") << zip << "does not end before";
    zip = RawZip();
    // bytes() writes the claimed comment length but no comment, so the record announces 65535
    // bytes that the file does not have.
    zip.archiveComment = 0xffff;
    QTest::newRow("archive comment past the end") << zip << "no end record";
}

// The directory is checked against the file's size before anything is read:
// a hostile one is refused with its reason and nothing is written.
void TestFileUnCompress::directoryInsideTheFile()
{
    QFETCH(ZipTools::RawZip, zip);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString archive = dir.filePath("p.qxz");
    QFile f(archive);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const QByteArray bytes = zip.bytes();
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
    f.close();
    // Proves that the file is tiny against the claims: 0x7fffffff is about 2 GB, the file under
    // 400 bytes. A refusal thus comes from comparing numbers with the file size.
    QVERIFY(bytes.size() < 400);
    QString error;
    const QString out = dir.filePath("out");
    const bool ok = FileUnCompressThread::extract(archive, out, &error);
    if (refusal.isEmpty()) {
        QVERIFY2(ok, qPrintable(error));
        QFile db(out + "/remote.dat");
        QVERIFY(db.open(QIODevice::ReadOnly));
        QCOMPARE(db.readAll(), zip.data);
        return;
    }
    QVERIFY(!ok);
    QVERIFY2(error.startsWith("broken central directory: ") && error.contains(refusal), qPrintable(error));
    // The output folder itself must not exist, which shows that the refusal comes before the
    // folder is made.
    QVERIFY(!QFileInfo::exists(out));
}

void TestFileUnCompress::directoryQuaZipReads_data()
{
    using namespace ZipTools;
    // Here a row is a finished byte string, since these cases append a second directory or
    // trailing bytes that a field of RawZip cannot express.
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("refusal"); // empty: the archive unpacks
    QTest::addColumn<int>("files");

    // A second directory behind a plain archive: its one entry claims 2 GB
    // of data at the archive's local header.
    const QByteArray plain = RawZip().bytes();
    // The appended directory starts where the plain archive ends, so that length is its file
    // offset.
    const quint32 hiddenAt = quint32(plain.size());
    const QByteArray hidden = directoryEntry(RawZip().name, 0x7fffffff, 0x7fffffff, 0);
    const QByteArray hiddenEnd = hidden + endRecord(1, quint32(hidden.size()), hiddenAt, 0x1000);
    RawZip zip;
    // The length covers the appended bytes exactly, so the outer end record is consistent with the
    // file. The next row appends the same bytes without announcing them.
    zip.archiveComment = hiddenEnd.size();
    QTest::newRow("end record inside the comment") << zip.bytes() + hiddenEnd << "no end record" << 0;
    QTest::newRow("two end records") << plain + hiddenEnd << "no end record" << 0;
    QTest::newRow("bytes after the end record") << plain + "trail" << "结束记录的注释没有在文件末尾结束" << 0;

    // The end record is looked for in the last 65535 bytes.
    zip = RawZip();
    // The fixed part of an end record is 22 bytes. With a comment of 65535 - 22 = 65513 bytes the
    // record starts exactly 65535 bytes before the end of the file and is still found; one byte
    // more puts it at 65536.
    zip.archiveComment = 0xffff - 22;
    QTest::newRow("longest comment") << zip.bytes() + QByteArray(zip.archiveComment, 'c') << QString() << 1;
    zip.archiveComment += 1;
    QTest::newRow("comment one byte longer") << zip.bytes() + QByteArray(zip.archiveComment, 'c') << "no end record"
                                             << 0;

    // A zip64 record and its locator in the comment of a plain end record
    // are taken all the same, with the directory they describe.
    const QByteArray hidden64 = hidden + zip64EndRecord(1, quint64(hidden.size()), hiddenAt)
                                + zip64Locator(hiddenAt + quint64(hidden.size()));
    // The offsets inside hidden64 were computed from the plain archive. They hold here too,
    // because the comment length changes a value in the end record and not the length of bytes().
    zip = RawZip();
    zip.archiveComment = hidden64.size();
    QTest::newRow("zip64 locator behind a plain end record")
        << zip.bytes() + hidden64 << "the data of entry 0 reaches into the directory" << 0;
    // A count of 0 lists the whole directory, up to the first entry that fails.
    zip = RawZip();
    zip.entries = 0;
    QTest::newRow("entry count of 0") << zip.bytes() << "条目数为 0" << 0;

    Zip64Zip zip64;
    zip64.allOnes = true;
    zip64.locatorDisks = 2;
    QTest::newRow("zip64 locator of another disk") << zip64.bytes() << "does not end before its end record" << 0;
    zip64 = Zip64Zip();
    zip64.locatorOffset = 0x7fffffff;
    QTest::newRow("zip64 locator past the end") << zip64.bytes() << "the zip64 end record lies outside the file" << 0;
    zip64 = Zip64Zip();
    zip64.prefix = QByteArray(128, 'h');
    zip64.adjusted = true;
    QTest::newRow("zip64 with bytes in front, offsets from the file's start") << zip64.bytes() << QString() << 1;
    zip64 = Zip64Zip();
    // 70000 does not fit the 16-bit count of a plain end record, whose largest value is 65535, so
    // the count has to come from the zip64 record. The expected 1 is the number of files on disk,
    // not of entries.
    zip64.entries = 70000;
    QTest::newRow("zip64 of 70000 entries") << zip64.bytes() << QString() << 1;
    // The locator's offset is taken as a file position: the zip64 record is
    // missed and the end record read instead, which QuaZip cannot list.
    zip64.prefix = QByteArray(128, 'h');
    // The variable is not reset before this row: it keeps the 70000 entries and gains the prefix.
    // Unlike the prefixed row further up, adjusted stays at its default.
    QTest::newRow("zip64 of 70000 entries, 128 bytes in front")
        << zip64.bytes() << "zip64 定位记录所指的位置没有 zip64 结束记录" << 0;
}

// The pre-check takes the end record, zip64 record and entries QuaZip takes:
// what it approves unpacks whole, what it refuses is refused before QuaZip
// reads the archive.
void TestFileUnCompress::directoryQuaZipReads()
{
    QFETCH(QByteArray, archive);
    QFETCH(QString, refusal);
    QFETCH(int, files);
    QTemporaryDir dir;
    const QString path = dir.filePath("p.qxz");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(archive), qint64(archive.size()));
    f.close();
    QString error;
    const QString out = dir.filePath("out");
    const bool ok = FileUnCompressThread::extract(path, out, &error);
    if (refusal.isEmpty()) {
        QVERIFY2(ok, qPrintable(error));
        int unpacked = 0;
        // Counts files in all subfolders but no folders, so an archive that also makes folders is
        // still measured by its files.
        for (QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
            ++unpacked;
        QCOMPARE(unpacked, files);
        return;
    }
    QVERIFY(!ok);
    QVERIFY2(error.startsWith("broken central directory: ") && error.contains(refusal), qPrintable(error));
    QVERIFY(!QFileInfo::exists(out));
}

void TestFileUnCompress::entryNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "remote.dat" << true;
    QTest::newRow("nested") << "a/b/c.png" << true;
    // Two dots are refused just as a whole path part; "a..b" is an ordinary name.
    QTest::newRow("dots in a name") << "a..b/c" << true;
    QTest::newRow("parent") << "../x" << false;
    QTest::newRow("backslash parent") << "a\\..\\..\\x" << false;
    QTest::newRow("absolute") << "/x" << false;
    QTest::newRow("drive") << "D:\\x" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("control character") << "a\nb" << false;
}

void TestFileUnCompress::entryNames()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    // The name check is a static function without an archive, so these rows pin its answer apart
    // from the unpacking.
    QCOMPARE(FileUnCompressThread::isSafeEntryName(name), safe);
}

void TestFileUnCompress::otherDirectory_data()
{
    QTest::addColumn<QByteArray>("checked");
    QTest::addColumn<QByteArray>("read");
    // A different number of entries or another archive comment is expected as 0, a difference
    // among the entries as 1, even in the last row, where it is the second entry that changed.
    QTest::addColumn<int>("entry"); // the entry the refusal names; -1: the archive unpacks
    const QString scratch = m_scratch.filePath("scratch.zip");
    const auto zip = [&scratch](const Entries &entries) { return ZipTools::bytes(entries, scratch); };
    const Entries two{{"remote.dat", "database"}, {"pic/a.png", QByteArray(300, 'a')}};
    QByteArray numbers;
    // The values run through 0, 138, 25, 163 and so on and do not repeat within 251 bytes, as 251
    // is prime. So these 300 bytes hardly pack, while 300 times "a" packs to a few: same unpacked
    // size, different packed size.
    for (int i = 0; i < 300; ++i)
        numbers.append(char(i * 7919 % 251));
    QTest::newRow("the same archive") << zip(two) << zip(two) << -1;
    QTest::newRow("an entry more") << zip(two) << zip(two + Entries{{"pic/b.png", "b"}}) << 0;
    QTest::newRow("an entry fewer") << zip(two) << zip(two.mid(0, 1)) << 0;
    ZipTools::RawZip plain;
    ZipTools::RawZip commented;
    commented.archiveComment = 5;
    QTest::newRow("another archive comment") << plain.bytes() << commented.bytes() + "ccccc" << 0;
    QTest::newRow("a longer first name") << zip(two) << zip({{"remote.dat2", "database"}, two.at(1)}) << 1;
    QTest::newRow("a longer first entry") << zip(two) << zip({{"remote.dat", "database2"}, two.at(1)}) << 1;
    // The first entry is the same, but the directory after the data moves.
    QTest::newRow("the last entry packed larger, same unpacked size")
        << zip(two) << zip({two.at(0), {"pic/a.png", numbers}}) << 1;
}

// What QuaZip lists is compared with the checked directory entry by entry:
// a directory other than the checked one is refused, and nothing of it is
// unpacked.
void TestFileUnCompress::otherDirectory()
{
    QFETCH(QByteArray, checked);
    QFETCH(QByteArray, read);
    QFETCH(int, entry);
    // An empty array would mean that building the archive failed, and the row would then test
    // nothing.
    QVERIFY(!checked.isEmpty() && !read.isEmpty());
    QTemporaryDir dir;
    const QString checkedPath = dir.filePath("checked.qxz");
    const QString readPath = dir.filePath("read.qxz");
    // Each QFile is closed at the end of its turn, which flushes the bytes before the file is
    // opened again for reading.
    for (const auto &file : {qMakePair(checkedPath, checked), qMakePair(readPath, read)}) {
        QFile f(file.first);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(file.second), qint64(file.second.size()));
    }
    QString error;
    QFile checkedFile(checkedPath);
    QVERIFY(checkedFile.open(QIODevice::ReadOnly));
    ZipDirectory directory;
    QVERIFY2(ZipDirectory::read(checkedFile, &directory, true, 100, &error), qPrintable(error));
    QFile readFile(readPath);
    QVERIFY(readFile.open(QIODevice::ReadOnly));
    // The second archive has to pass the same check on its own. So a later refusal can come just
    // from the comparison with the first directory, not from a broken archive.
    QVERIFY2(ZipDirectory::read(readFile, nullptr, false, 100, &error), qPrintable(error));

    const QString out = dir.filePath("out");
    // The directory comes from one file and the data from another, which stands in for a file that
    // changed between the two steps.
    const bool ok = FileUnCompressThread::extractChecked(readFile, directory, out, &error);
    if (entry < 0) {
        QVERIFY2(ok, qPrintable(error));
        // Three lines for two files: remote.dat, pic/ and pic/a.png.
        QCOMPARE(listing(out).size(), 3);
        return;
    }
    QVERIFY(!ok);
    QCOMPARE(error, QString("解压库读到的目录与检查过的目录不同（条目 %1）").arg(entry));
    QCOMPARE(listing(out), QStringList());
}

void TestFileUnCompress::changedAfterTheCheck_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("another file put in its place") << false;
    QTest::newRow("rewritten in place") << true;
}

// The archive changes on disk between the check and the unpacking: a file
// renamed over it is not read (the unpacker reads the file the check read),
// and the checked file rewritten in place is refused by the comparison.
void TestFileUnCompress::changedAfterTheCheck()
{
    QFETCH(bool, inPlace);
    QTemporaryDir dir;
    const QString archive = dir.filePath("VL0003.qxz");
    QVERIFY(ZipTools::write(archive, {{"remote.dat", "checked database"}}));
    QFile file(archive);
    // This handle stays open from the check to the unpacking, and both rows depend on it: it goes
    // on naming the checked file even when the path leads to another.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString error;
    ZipDirectory directory;
    QVERIFY2(ZipDirectory::read(file, &directory, true, 100, &error), qPrintable(error));

    const Entries other{{"remote.dat", "another database"}, {"evil.txt", "x"}};
    if (inPlace) {
        const QString scratch = dir.filePath("scratch.zip");
        const QByteArray bytes = ZipTools::bytes(other, scratch);
        QFile rewrite(archive);
        // Truncating keeps the same file on disk, so the handle opened above now reads the new
        // bytes. The writer is closed at the end of the block, before the unpacking starts.
        QVERIFY(rewrite.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(rewrite.write(bytes), qint64(bytes.size()));
    } else {
        const QString replacement = dir.filePath("replacement.qxz");
        QVERIFY(ZipTools::write(replacement, other));
        // QFile::rename() does not overwrite an existing file, whereas the C function replaces it
        // on POSIX systems. The open handle keeps the old content.
        QVERIFY(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(archive).constData()) == 0);
    }

    const QString out = dir.filePath("out");
    const bool ok = FileUnCompressThread::extractChecked(file, directory, out, &error);
    if (inPlace) {
        QVERIFY(!ok);
        QCOMPARE(error, QString("解压库读到的目录与检查过的目录不同（条目 0）"));
        QCOMPARE(listing(out), QStringList());
        return;
    }
    QVERIFY2(ok, qPrintable(error));
    // One line in the listing proves both points: the content is the checked one, and evil.txt
    // from the replacement was not unpacked.
    QCOMPARE(listing(out), QStringList{"remote.dat=" + QString::fromLatin1(QByteArray("checked database").toHex())});
}

// Nothing here opens a window, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(TestFileUnCompress)
#include "tst_fileuncompress.moc"
