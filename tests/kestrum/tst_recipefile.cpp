// The recipe file layout, byte for byte, and its reader on damaged files.
#include "recipefile.h"
#include "recipefilereader.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>

namespace {

// Pins down the binary recipe format by comparing written bytes with a stored sample file and by
// reading back whole, cut and altered files. The helpers run RecipeFile::write and
// RecipeFile::read on memory buffers, so most tests need no disk; only the template counts go
// through a real file. Several tests patch or inspect fixed offsets in the stored sample, which
// holds exactly what sampleGroup() writes with an empty discrete part. A change to the format or
// to that group therefore moves these offsets, and the sample and the numbers must change
// together.
QByteArray golden()
{
    QFile f(QStringLiteral(KESTRUM_TEST_DATA "/recipe_golden.bin"));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// With withDiscrete false the discrete list is ignored and the bytes end after the last group.
QByteArray written(const QVector<RecipeGroup> &groups, const QVector<DiscreteRecipe> &discrete, bool withDiscrete)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    RecipeFile::write(&buffer, groups, discrete, withDiscrete);
    return buffer.data();
}

RecipeFile::ReadStatus readBytes(const QByteArray &bytes, RecipeFile::Contents *contents)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return RecipeFile::read(&buffer, contents);
}

// Written with an empty discrete part this gives 127 bytes: the group count at 0, the length of
// spareText1 at 73, the values count at 93, the length of the text "5" at 97 and the discrete
// count at 123. The fields not set here keep their defaults, which are part of the sample too.
RecipeGroup sampleGroup()
{
    RecipeGroup g;
    g.name = QStringLiteral("G1");
    g.description = QStringLiteral("D");
    g.recipeLength = 1;
    g.recipeCount = 1;
    g.dataType = 0;
    g.values = {QStringLiteral("5")};
    g.recipeNames = {{QStringLiteral("R1")}};
    return g;
}

DiscreteRecipe sampleDiscrete()
{
    DiscreteRecipe d;
    d.name = QStringLiteral("离散");
    d.recipeCount = 2;
    DiscreteRecipeElement e;
    e.dataType = 3;
    e.typeName = QStringLiteral("32-bit Unsigned Int");
    e.displayType = 1;
    e.address.addressText = QStringLiteral("D100");
    e.names = {QStringLiteral("温度"), QStringLiteral("temp")};
    e.totalDigits = 6;
    e.decimalDigits = 2;
    e.scaled = true;
    e.gain = QStringLiteral("1.5");
    e.offset = QStringLiteral("0");
    d.elements = {e};
    // One inner list per recipe, holding its name in each language.
    d.recipeNames = {{QStringLiteral("a"), QStringLiteral("A")}, {QStringLiteral("b"), QStringLiteral("B")}};
    // The second recipe's value is a null text, so that roundTrip() can tell whether null survives
    // the file.
    d.values = {{QStringLiteral("1")}, {QString()}};
    return d;
}

// Overwrites four bytes in the big-endian order of the file, leaving the size as it is. The offset
// must leave four bytes in the array. Calling data() detaches the array first, so a copy patched
// here does not change the one it was copied from.
void putInt32(QByteArray &bytes, int offset, quint32 value)
{
    qToBigEndian(value, bytes.data() + offset);
}

} // namespace

class TestRecipeFile : public QObject
{
    Q_OBJECT
private slots:
    void goldenGroupBytes();
    void emptyDiscreteVariantIsEightBytes();
    void nullAndEmptyTextsDiffer();
    void addressNumberNeverStreamed();
    void addressReset();
    void roundTrip();
    void truncatedFilesFail();
    void cleanEndAfterGroupsHasNoDiscretePart();
    void countsBeyondTheBytesLeftFail_data();
    void countsBeyondTheBytesLeftFail();
    void templateCounts_data();
    void templateCounts();
};

void TestRecipeFile::goldenGroupBytes()
{
    const QByteArray bytes = written({sampleGroup()}, {}, true);
    // 123 bytes up to the end of the group and 4 for the discrete count of zero.
    QCOMPARE(bytes.size(), 127);
    QCOMPARE(bytes.toHex(), golden().toHex());
}

void TestRecipeFile::emptyDiscreteVariantIsEightBytes()
{
    // Two 32-bit counts of zero. Without the discrete part only the group count is left.
    QCOMPARE(written({}, {}, true), QByteArray(8, '\0'));
    QCOMPARE(written({}, {}, false), QByteArray(4, '\0'));
}

void TestRecipeFile::nullAndEmptyTextsDiffer()
{
    RecipeGroup g = sampleGroup();
    g.spareText1 = QLatin1String(""); // empty, not null
    RecipeFile::Contents c;
    QCOMPARE(readBytes(written({g}, {}, true), &c), RecipeFile::ReadStatus::Ok);
    // Both checks are needed: a null text also counts as empty, so isEmpty() alone could not tell
    // the two apart.
    QVERIFY(!c.groups.at(0).spareText1.isNull());
    QVERIFY(c.groups.at(0).spareText1.isEmpty());
    QVERIFY(c.groups.at(0).spareText2.isNull());
    QVERIFY(!c.groups.at(0).writeAddress.addressText.isNull());
    QCOMPARE(c.groups.at(0).writeAddress.thirdText, QStringLiteral("LB"));
    const QByteArray bytes = written({g}, {}, true);
    // A text starts with its length in bytes. Empty is stored as 0 and null as 0xFFFFFFFF; neither
    // is followed by characters, so the offsets behind it are equal in both files.
    QCOMPARE(bytes.mid(73, 4), QByteArray(4, '\0'));
    QCOMPARE(golden().mid(73, 4), QByteArray(4, '\xFF'));
}

void TestRecipeFile::addressNumberNeverStreamed()
{
    RecipeAddress a;
    a.number = 7;
    a.byte3 = -2;
    a.addressText = QStringLiteral("D0");
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << a;
    }
    // 24 bytes, of which the text D0 takes 8: a 4-byte length and two UTF-16 characters. The
    // number has no share in the sum.
    QCOMPARE(bytes.size(), 4 + 4 + 3 + 4 + 4 + 4 + 1);
    RecipeAddress b;
    QDataStream in(bytes);
    in >> b;
    // The reader leaves the field at its initial 0, although 7 was set on the address that was
    // written.
    QCOMPARE(b.number, 0);
    QCOMPARE(b.byte3, qint8(-2));
    QCOMPARE(b.addressText, QStringLiteral("D0"));
}

void TestRecipeFile::addressReset()
{
    RecipeAddress a;
    a.addressText = QStringLiteral("X");
    a.number = 3;
    // An argument of 1 keeps the address text, while 0 below puts the defaults back: an empty
    // text, number 0 and LB as third text.
    a.reset(1);
    QCOMPARE(a.addressText, QStringLiteral("X"));
    a.reset(0);
    QCOMPARE(a.addressText, QString(QLatin1String("")));
    QCOMPARE(a.number, 0);
    QCOMPARE(a.thirdText, QStringLiteral("LB"));
}

void TestRecipeFile::roundTrip()
{
    RecipeGroup g = sampleGroup();
    g.recipeLength = 2;
    g.recipeCount = 3;
    // Recipe after recipe, two values each, matching the length 2 and count 3 set above.
    g.values = {QStringLiteral("a0"), QStringLiteral("a1"), QStringLiteral("b0"), QStringLiteral("b1"),
                QStringLiteral("c0"), QStringLiteral("c1")};
    g.recipeNames = {{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}};
    g.typeRowFlags = {1};
    g.writeToPlc = true;
    g.writeAddress.addressText = QStringLiteral("D10");
    // Two groups and two discrete recipes, so a reader that takes a byte too many or too few in
    // the first loses its place in the second.
    const QByteArray bytes = written({g, sampleGroup()}, {sampleDiscrete(), sampleDiscrete()}, true);
    RecipeFile::Contents c;
    QCOMPARE(readBytes(bytes, &c), RecipeFile::ReadStatus::Ok);
    QCOMPARE(c.groupCount, 2);
    QCOMPARE(c.discreteCount, 2);
    // Recipe 2, element 1, with two elements per recipe: index 5, the last value.
    QCOMPARE(c.groups.at(0).values.at(2 * 2 + 1), QStringLiteral("c1"));
    QCOMPARE(c.groups.at(0).typeRowFlags, QVector<qint8>{1});
    QCOMPARE(c.groups.at(0).writeAddress.addressText, QStringLiteral("D10"));
    QCOMPARE(c.groups.at(0).writeToPlc, true);
    const DiscreteRecipe &d = c.discrete.at(1);
    QCOMPARE(d.name, QStringLiteral("离散"));
    QCOMPARE(d.elements.size(), 1);
    QCOMPARE(d.elements.at(0).typeName, QStringLiteral("32-bit Unsigned Int"));
    QCOMPARE(d.elements.at(0).totalDigits, 6);
    QCOMPARE(d.elements.at(0).decimalDigits, 2);
    QCOMPARE(d.elements.at(0).scaled, true);
    QCOMPARE(d.elements.at(0).names.at(0), QStringLiteral("温度"));
    QCOMPARE(d.values.at(1).at(0), QString());
    // QCOMPARE takes null and empty strings as equal, so the null needs a check of its own.
    QVERIFY(d.values.at(1).at(0).isNull());
    QCOMPARE(d.recipeNames.at(1).at(1), QStringLiteral("B"));
    // Rewriting what was read gives the same bytes.
    QCOMPARE(written(c.groups, c.discrete, true), bytes);
}

void TestRecipeFile::truncatedFilesFail()
{
    const QByteArray bytes = written({sampleGroup()}, {sampleDiscrete()}, true);
    // The one place where a cut file is still valid: it looks just like a file written without a
    // discrete part. Cutting at 0 must fail, since even the group count is missing then.
    const int groupsEnd = written({sampleGroup()}, {}, false).size();
    for (int cut = 0; cut < bytes.size(); ++cut) {
        // Fresh for each cut, so nothing read from a shorter piece is carried over.
        RecipeFile::Contents c;
        const RecipeFile::ReadStatus status = readBytes(bytes.left(cut), &c);
        if (cut == groupsEnd)
            QCOMPARE(status, RecipeFile::ReadStatus::Ok);
        else
            QVERIFY2(status == RecipeFile::ReadStatus::Corrupt, qPrintable(QString::number(cut)));
    }
}

void TestRecipeFile::cleanEndAfterGroupsHasNoDiscretePart()
{
    RecipeFile::Contents c;
    // The discrete recipe passed here is left out by the last argument. A clean end of data after
    // the groups is not an error, but counts as zero discrete recipes.
    QCOMPARE(readBytes(written({sampleGroup()}, {sampleDiscrete()}, false), &c), RecipeFile::ReadStatus::Ok);
    QCOMPARE(c.groupCount, 1);
    QCOMPARE(c.discreteCount, 0);
    QVERIFY(c.discrete.isEmpty());
}

void TestRecipeFile::countsBeyondTheBytesLeftFail_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = golden();
    QByteArray b = good;
    putInt32(b, 0, 0x7FFFFFFF); // group count
    QTest::newRow("group count") << b;
    b = good;
    // As a signed number this count is -16; unsigned it is far more than the bytes left.
    putInt32(b, 93, 0xFFFFFFF0); // values count
    QTest::newRow("values count") << b;
    b = good;
    // An even length, and not the null mark 0xFFFFFFFF, so the text is refused for its size and
    // not for one of the other rules.
    putInt32(b, 97, 0x7FFFFFFE); // a value's text length
    QTest::newRow("text length") << b;
    b = good;
    // Characters are stored as UTF-16, two bytes each, so a length of 3 bytes cannot be a text.
    putInt32(b, 97, 3); // odd text length
    QTest::newRow("odd text length") << b;
    b = good;
    // These are the last four bytes of the file, so nothing is left for even one of the promised
    // recipes.
    putInt32(b, 123, 0x10000000); // discrete count
    QTest::newRow("discrete count") << b;
    b = written({}, {sampleDiscrete()}, true);
    // elements count: behind flag, count, address, two texts, flag, list
    const int elementsAt = 4 + 4 + 1 + 4 + 20 + 4 + 4 + 2 * 2 + 1 + 4;
    // The offset above adds up to 50 by hand. Finding the count 1 there proves that the patch
    // below hits the elements count and not some other field.
    QCOMPARE(qFromBigEndian<quint32>(b.constData() + elementsAt), 1u);
    putInt32(b, elementsAt, 0x40000000);
    QTest::newRow("element count") << b;
    // The groups end at 123. Three more bytes are neither a clean end nor a complete 32-bit count.
    QTest::newRow("three bytes after the groups") << good.left(123) + QByteArray(3, '\0');
    // The bytes "SQLi" read as a count of 1,397,836,905 groups. The explicit length keeps the
    // bytes behind the zero.
    QTest::newRow("not a recipe file") << QByteArray("SQLite format 3\0\x10\x00\x01\x01", 20);
}

void TestRecipeFile::countsBeyondTheBytesLeftFail()
{
    QFETCH(QByteArray, bytes);
    RecipeFile::Contents c;
    QCOMPARE(readBytes(bytes, &c), RecipeFile::ReadStatus::Corrupt);
}

void TestRecipeFile::templateCounts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("groups");
    QTest::addColumn<int>("discrete");
    QTest::addColumn<bool>("hasRecipes");
    const QVector<RecipeGroup> twelve(12, sampleGroup());
    // Twelve groups are stored but 10 are expected: the count handed to the caller is capped.
    QTest::newRow("twelve groups") << written(twelve, {sampleDiscrete()}, true) << true << 10 << 1 << true;
    QTest::newRow("groups only") << written({sampleGroup()}, {}, false) << true << 1 << 0 << true;
    QTest::newRow("empty") << written({}, {}, true) << true << 0 << 0 << false;
    // Unreadable templates leave the counts as they were (3 and 4 here).
    QTest::newRow("missing") << QByteArray() << false << 3 << 4 << true;
    // Byte 60 lies within the only group, so the file opens but cannot be read to its end.
    QTest::newRow("truncated") << golden().left(60) << true << 3 << 4 << true;
    // Negative stored counts are refused the same way.
    QByteArray negative = written({}, {}, true);
    // Both counts become -2147483648, and their 32-bit sum is 0, so a test of the sum alone would
    // not notice them.
    putInt32(negative, 0, 0x80000000);
    putInt32(negative, 4, 0x80000000);
    QTest::newRow("two negative counts") << negative << true << 3 << 4 << true;
    negative = written({}, {}, true);
    // Here the group count is a valid 0 and only the discrete count is bad, at -1.
    putInt32(negative, 4, 0xFFFFFFFF);
    QTest::newRow("negative discrete count") << negative << true << 3 << 4 << true;
}

void TestRecipeFile::templateCounts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    QFETCH(int, groups);
    QFETCH(int, discrete);
    QFETCH(bool, hasRecipes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kestrum_upLoadTmp.bin"));
    // The "missing" row creates no file at all, which differs from an empty one. The block ends
    // the life of the QFile, so the bytes are flushed before readTemplate opens the path.
    if (exists) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Start values that differ from the counts of the readable rows, so a count left untouched can
    // be told from one that was read. The flag starts as false, so the true expected for
    // unreadable templates has to come from the call.
    qint32 g = 3;
    qint32 d = 4;
    bool has = false;
    RecipeFileReader::readTemplate(path, &g, &d, &has);
    QCOMPARE(g, groups);
    QCOMPARE(d, discrete);
    QCOMPARE(has, hasRecipes);
}

QTEST_GUILESS_MAIN(TestRecipeFile)
#include "tst_recipefile.moc"
