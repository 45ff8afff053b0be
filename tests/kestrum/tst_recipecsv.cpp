// Uploaded recipe file to recipe CSV, and back through the converter.
#include "downloadrecipeutil.h"
#include "recipefile.h"
#include "recipefilereader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Checks the conversion of an uploaded binary recipe file into a CSV file. The helpers build
// groups and discrete recipes with predictable cell texts and store them as up.bin in a temporary
// folder; RecipeFileReader::toCsv then turns that file into GBK text under the same path, so a
// test that needs the binary bytes reads them before the call. The tests compare the text, convert
// it back to the same bytes, and check that damaged input, sizes beyond the bounds and a failing
// write leave the binary file as it was. The _data methods supply the rows on which their
// namesakes run.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// With withDiscrete false the file ends right after the groups; with true an empty list still adds
// a discrete count of zero.
bool writeRecipeFile(const QString &path, const QVector<RecipeGroup> &groups, const QVector<DiscreteRecipe> &discrete,
                     bool withDiscrete = true)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && RecipeFile::write(&f, groups, discrete, withDiscrete);
}

QString gbk(const QByteArray &bytes)
{
    return QTextCodec::codecForName("GBK")->toUnicode(bytes);
}

// Values are stored recipe after recipe, so element i of recipe j sits at j * length + i. For
// group(2, 3) the order is v0_0, v0_1, v1_0, v1_1, v2_0, v2_1, while the CSV puts one element on a
// line: v0_0,v1_0,v2_0. A count of 0 gives a group with rows but no cells.
RecipeGroup group(int length, int count)
{
    RecipeGroup g;
    g.name = QStringLiteral("配方组");
    g.description = QStringLiteral("说明");
    g.recipeLength = length;
    g.recipeCount = qint16(count);
    g.dataType = 3;
    for (int j = 0; j < count; ++j)
        for (int i = 0; i < length; ++i)
            g.values.append(QStringLiteral("v%1_%2").arg(j).arg(i));
    QVector<QString> names;
    for (int j = 0; j < count; ++j)
        names.append(QStringLiteral("R%1").arg(j));
    // The outer list of a group is one entry per name list and the inner one has a name per
    // recipe; DiscreteRecipe::recipeNames is nested the other way, recipe first.
    g.recipeNames = {names};
    return g;
}

DiscreteRecipe discrete(const QString &name)
{
    DiscreteRecipe d;
    d.name = name;
    d.recipeCount = 2;
    d.recipeNames = {{QStringLiteral("甲")}, {QStringLiteral("乙")}};
    for (int e = 0; e < 3; ++e) {
        DiscreteRecipeElement el;
        el.dataType = e;
        // The CSV shows only the type's number, so roundTrip can get equal bytes only if the name
        // stored here is the one the converter's own class gives for that number.
        el.typeName = DownLoadRecipeUtil().dataTypeName(e);
        el.displayType = e % 3;
        el.address.addressText = QStringLiteral("D%1").arg(e * 2);
        el.names = {QStringLiteral("元%1").arg(e)};
        el.totalDigits = 5;
        el.decimalDigits = e;
        el.scaled = e == 1;
        el.gain = QStringLiteral("1");
        el.offset = QStringLiteral("0");
        d.elements.append(el);
    }
    // One inner list per recipe, one value per element: recipe 甲 holds 1, 2, 3 and 乙 holds 4, 5,
    // 6. The line of element 0 therefore ends in 1,4.
    d.values = {{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
                {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")}};
    return d;
}

} // namespace

// Vectors of these two types are test data columns below, and Qt can register such a vector only
// when its element type is declared as a metatype.
Q_DECLARE_METATYPE(RecipeGroup)
Q_DECLARE_METATYPE(DiscreteRecipe)

class TestRecipeCsv : public QObject
{
    Q_OBJECT
private slots:
    void groupLines_data();
    void groupLines();
    void discreteLines();
    void roundTrip();
    void unreadableFileIsLeftInPlace_data();
    void unreadableFileIsLeftInPlace();
    void sizesAtTheirBoundsConvert_data();
    void sizesAtTheirBoundsConvert();
    void writeErrorKeepsTheRecipeFile();
};

void TestRecipeCsv::groupLines_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("same");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");
    // The length 2 and total 3 here must agree with the group(2, 3) that groupLines() builds.
    const QString head = QStringLiteral("名称:配方组\n描述:说明\n配方长度:2\n配方总数:3\n");
    // The name line comes first, then one line per element. The last cell is followed by a comma
    // too.
    const QString tail = QStringLiteral("R0,R1,R2,\nv0_0,v1_0,v2_0,\nv0_1,v1_1,v2_1,\n");
    // With both flags off, the lines for the addresses and for their being the same are left out,
    // although the group does hold the addresses W and R.
    QTest::newRow("no addresses") << false << false << false << 3
        << head + QStringLiteral("数据类别:32位整数\n是否写配方到PLC:否\n是否从PLC读取地址:否\n") + tail;
    QTest::newRow("both addresses") << true << true << false << 0
        << head + QStringLiteral("数据类别:16位正整数\n是否写配方到PLC:是\n写出地址:W\n是否从PLC读取地址:是\n"
                                 "读取地址和写入地址相同:否\n读取地址:R\n") + tail;
    // The group's own read address is R, yet W is expected: the same-as-write flag decides, even
    // when writing is off and no write address line appears. Type -1 gives an empty type text.
    QTest::newRow("read same as write") << false << true << true << -1
        << head + QStringLiteral("数据类别:\n是否写配方到PLC:否\n是否从PLC读取地址:是\n"
                                 "读取地址和写入地址相同:是\n读取地址:W\n") + tail;
}

void TestRecipeCsv::groupLines()
{
    QFETCH(bool, write);
    QFETCH(bool, read);
    QFETCH(bool, same);
    QFETCH(int, type);
    QFETCH(QString, expected);
    RecipeGroup g = group(2, 3);
    g.writeToPlc = write;
    g.readFromPlc = read;
    g.readSameAsWrite = same;
    g.dataType = qint8(type);
    g.writeAddress.addressText = QStringLiteral("W");
    g.readAddress.addressText = QStringLiteral("R");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("up.bin"));
    QVERIFY(writeRecipeFile(path, {g}, {}, false));
    QCOMPARE(RecipeFileReader::toCsv(path), 0);
    const QByteArray bytes = fileBytes(path);
    // Looked for in the raw bytes, because a UTF-8 byte order mark has no place in GBK text and
    // would spoil the first label.
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(gbk(bytes), expected);
}

void TestRecipeCsv::discreteLines()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("up.bin"));
    DiscreteRecipe d = discrete(QStringLiteral("离散1"));
    // Only the first recipe gets a second name, which makes the language total 2. The column
    // titles still use the first name of each recipe, 甲 and 乙.
    d.recipeNames[0].append(QStringLiteral("A"));
    QVERIFY(writeRecipeFile(path, {}, {d}));
    QCOMPARE(RecipeFileReader::toCsv(path), 0);
    QCOMPARE(gbk(fileBytes(path)),
             QStringLiteral("离散配方:,LS,离散1\n配方总数:,2\n语言总数:,2\n"
                            "元素,地址,数据类型(0~7),显示类别(0~2),总位数(1~10/64),小数位数(0~9),是否缩放(0~1),增益,偏移,甲,乙,\n"
                            "元0,D0,0,0,5,0,0,1,0,1,4,\n元1,D2,1,1,5,1,1,1,0,2,5,\n元2,D4,2,2,5,2,0,1,0,3,6,\n"));
}

// A file with groups and two discrete recipes comes back from its CSV the same.
void TestRecipeCsv::roundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("up.bin"));
    RecipeGroup g = group(2, 3);
    g.writeToPlc = true;
    g.writeAddress.addressText = QStringLiteral("D10");
    g.readFromPlc = true;
    g.readAddress.addressText = QStringLiteral("D20");
    const QVector<RecipeGroup> groups{g, group(1, 1)};
    const QVector<DiscreteRecipe> recipes{discrete(QStringLiteral("A")), discrete(QStringLiteral("B"))};
    QVERIFY(writeRecipeFile(path, groups, recipes));
    // Taken before the conversion, which replaces the binary file at this path with the CSV text.
    const QByteArray original = fileBytes(path);
    QCOMPARE(RecipeFileReader::toCsv(path), 0);

    // The converter returns the name of its output in out, and the test looks for it in the
    // temporary folder. The old working folder is put back before the first check, since a failing
    // QCOMPARE leaves the method at once and later tests would start in a deleted folder.
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    DownLoadRecipeUtil util;
    QString out;
    // The arguments are two groups, two discrete recipes and 1 for a file with a discrete part.
    // They must match what was written above.
    const QString result = util.ConvertRecipeBinFromCSV(2, 2, 1, path, out);
    QDir::setCurrent(cwd);
    QCOMPARE(result, QString());
    // Hex text makes a mismatch readable in the test log.
    QCOMPARE(fileBytes(dir.filePath(out)).toHex(), original.toHex());
}

void TestRecipeCsv::unreadableFileIsLeftInPlace_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");
    const int damaged = RecipeFileReader::DamagedResult;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.bin"));
    writeRecipeFile(path, {group(2, 3)}, {discrete(QStringLiteral("A"))});
    const QByteArray whole = fileBytes(path);
    // One group(2, 3) takes far more than 40 bytes, so the cut falls inside it.
    QTest::newRow("cut in a group") << whole.left(40) << damaged;
    QTest::newRow("cut in a discrete recipe") << whole.left(whole.size() - 5) << damaged;
    // The file begins with a big-endian group count. The first bytes of this text, E5 90 8D E7,
    // make a negative one.
    QTest::newRow("text file") << QByteArray("名称:G1\n描述:D\n") << damaged;
    // The length 8 is given because a plain C string would end at the first zero byte.
    QTest::newRow("negative group count") << QByteArray("\xff\xff\xff\xff\0\0\0\0", 8) << damaged;
    // Zero groups, which is valid, followed by the discrete count 0x80000000, the lowest negative
    // number.
    QTest::newRow("negative discrete count") << QByteArray("\0\0\0\0\x80\0\0\0", 8) << damaged;
    RecipeGroup bad = group(2, 3);
    // The header now promises 100,000,000 * 3 = 300,000,000 values, but only 6 follow.
    bad.recipeLength = 100000000; // more values than the file holds
    writeRecipeFile(path, {bad}, {});
    QTest::newRow("length beyond the values") << fileBytes(path) << damaged;

    // 127 bytes: one group of no recipes and 1,258,291,201 elements, whose
    // CSV would be as many empty lines.
    QTest::newRow("empty group of 1258291201 rows")
        << fileBytes(QStringLiteral(KESTRUM_TEST_DATA "/recipe_empty_group_long.bin")) << damaged;
    writeRecipeFile(path, {group(65537, 0)}, {});
    QTest::newRow("empty group one row beyond the bound") << fileBytes(path) << damaged;
    // Either group alone stays below 65,536 rows; together they have 70,000, so the bound must
    // hold for the sum over the file.
    writeRecipeFile(path, {group(40000, 0), group(30000, 0)}, {});
    QTest::newRow("two empty groups beyond the bound") << fileBytes(path) << damaged;
    RecipeGroup unnamed = group(0, 0);
    // The count is stored in 16 bits, where 65535 has the same bits as -1. Two such groups ask for
    // 131,070 name cells; a single one would ask for 65,535.
    unnamed.recipeCount = qint16(quint16(65535)); // a name line of 65535 cells, no name stored
    writeRecipeFile(path, {unnamed, unnamed}, {});
    QTest::newRow("recipes with neither names nor values") << fileBytes(path) << damaged;
    DiscreteRecipe many = discrete(QStringLiteral("A"));
    // One more than the 128 recipes that sizesAtTheirBoundsConvert_data() expects to convert.
    many.recipeCount = 129;
    many.recipeNames.resize(129);
    writeRecipeFile(path, {}, {many});
    QTest::newRow("discrete recipe of 129 recipes") << fileBytes(path) << damaged;
}

void TestRecipeCsv::unreadableFileIsLeftInPlace()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("up.bin"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Closing flushes the bytes to disk before toCsv opens the file by its path.
    f.close();
    QCOMPARE(RecipeFileReader::toCsv(path), result);
    QCOMPARE(fileBytes(path), bytes);
    // A refused file must not leave a half-made output file beside it either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("up.bin")});
    // A file that cannot be opened gives 2, the result a failed write gives as well.
    QCOMPARE(RecipeFileReader::toCsv(dir.filePath(QStringLiteral("missing.bin"))), 2);
}

// The bounds refuse only what no file holds: at them every file converts.
void TestRecipeCsv::sizesAtTheirBoundsConvert_data()
{
    QTest::addColumn<QVector<RecipeGroup>>("groups");
    QTest::addColumn<QVector<DiscreteRecipe>>("recipes");
    QTest::addColumn<int>("lines");

    // Labels, name line and value lines of a group without addresses.
    const auto groupLines = [](int length) { return 7 + 1 + length; };
    // The counterpart of the refused 65,537 rows. Each row without recipes is an empty line, so 7
    // labels, 1 name line and 65,536 rows give 65,544 lines.
    QTest::newRow("empty group of 65536 rows") << QVector<RecipeGroup>{group(65536, 0)} << QVector<DiscreteRecipe>{}
                                              << groupLines(65536);
    // A file of 1.8 MB may have as many empty rows as it has bytes.
    QTest::newRow("empty group beside a large one")
        << QVector<RecipeGroup>{group(300, 300), group(100000, 0)} << QVector<DiscreteRecipe>{}
        << groupLines(300) + groupLines(100000);
    RecipeGroup named = group(0, 0);
    named.recipeCount = qint16(quint16(65535));
    named.recipeNames = {QVector<QString>(65535, QStringLiteral("n"))};
    // Unlike the refused unnamed recipes, these names are stored in the file. Each group gives 8
    // lines whatever its name count, so 16 are expected.
    QTest::newRow("65535 named recipes without elements") << QVector<RecipeGroup>{named, named}
                                                         << QVector<DiscreteRecipe>{} << 2 * groupLines(0);
    // Four lines precede the elements: name, recipe total, language total and column titles. With
    // 3 elements that makes 7 lines, however many recipes there are.
    DiscreteRecipe most = discrete(QStringLiteral("A"));
    most.recipeCount = 128;
    most.recipeNames.resize(128);
    most.values.resize(128);
    QTest::newRow("discrete recipe of 128 recipes") << QVector<RecipeGroup>{} << QVector<DiscreteRecipe>{most}
                                                    << 4 + most.elements.size();
}

void TestRecipeCsv::sizesAtTheirBoundsConvert()
{
    QFETCH(QVector<RecipeGroup>, groups);
    QFETCH(QVector<DiscreteRecipe>, recipes);
    QFETCH(int, lines);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("up.bin"));
    QVERIFY(writeRecipeFile(path, groups, recipes));
    QCOMPARE(RecipeFileReader::toCsv(path), 0);
    // Counting raw bytes works because no two-byte GBK character contains the newline byte.
    QCOMPARE(fileBytes(path).count('\n'), lines);
}

void TestRecipeCsv::writeErrorKeepsTheRecipeFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("up.bin"));
    // 2,400 values of at least five characters with their commas make over 12,000 bytes of CSV, so
    // the output is sure to pass the 4,096 byte limit.
    QVERIFY(writeRecipeFile(path, {group(40, 60)}, {}));
    const QByteArray original = fileBytes(path);
    QVERIFY(original.size() > 4096);

    // A file size limit makes the disk "full" after 4 KB.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again. With SIGXFSZ ignored, a write beyond the limit returns an error instead of ending the
    // program.
    rlimit small = old;
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = RecipeFileReader::toCsv(path);
    // Restored before the result is checked, because a failing check returns early and would leave
    // the limit on for the rest of the run.
    setrlimit(RLIMIT_FSIZE, &old);

    QCOMPARE(result, 2);
    // The unchanged bytes show that the CSV is not written straight over the original.
    QCOMPARE(fileBytes(path), original);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("up.bin")});
}

// The conversion needs no windows, so the tests run without a display.
QTEST_GUILESS_MAIN(TestRecipeCsv)
#include "tst_recipecsv.moc"
