// Recipe CSV to recipe file: the CSV reader, the label test, both section
// parsers and the HMI manager's entry with its results.
#include "downloadrecipeutil.h"
#include "recipefile.h"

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

using Rows = QVector<QStringList>;

// A file that can't be opened and an empty one both give an empty array, so a caller that must
// tell them apart needs another check, such as the size test in golden().
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE return from this helper only: a failed write is recorded as a test failure,
// but the calling test goes on. The file is closed when f goes out of scope, so the bytes are
// there for the next reader.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// The three mark bytes make the reader take the text as UTF-8; without them the Chinese labels
// would be read as GBK. Each string becomes one CSV line, and the last one is ended by a newline
// too.
QByteArray utf8Bom(const QStringList &lines)
{
    return QByteArray("\xEF\xBB\xBF") + lines.join(QLatin1Char('\n')).toUtf8() + '\n';
}

QStringList groupLines(const QString &name = QStringLiteral("名称:G1"))
{
    return {name, QStringLiteral("描述:D"), QStringLiteral("配方长度:2"), QStringLiteral("配方总数:3"),
            QStringLiteral("数据类别:32位整数"), QStringLiteral("是否写配方到PLC:是"), QStringLiteral("写出地址:D100"),
            QStringLiteral("是否从PLC读取地址:是"), QStringLiteral("读取地址和写入地址相同:否"),
            QStringLiteral("读取地址:D200"), QStringLiteral("R1,R2,R3,extra"), QStringLiteral("1,2,3,"),
            QStringLiteral("4,5,6")};
}

// The cells are joined without a trailing comma, so the row has exactly n cells.
QString repeat(const QString &cell, int n)
{
    QStringList cells;
    for (int i = 0; i < n; ++i)
        cells << cell;
    return cells.join(QLatin1Char(','));
}

// Nine fixed columns come first, so recipe names start at the tenth cell, and the values of an
// element row start at the same position.
QString header(const QString &recipes)
{
    return QStringLiteral("元素,地址,数据类型(0~7),显示类别(0~2),总位数(1~10/64),小数位数(0~9),是否缩放(0~1),增益,偏移,")
        + recipes;
}

QStringList discreteLines(const QString &name = QStringLiteral("DR1"), const QString &element = QString())
{
    return {QStringLiteral("离散配方:,LS,") + name, QStringLiteral("配方总数:,2"), QStringLiteral("语言总数:,2"),
            header(QStringLiteral("r1_/r/n_R1,r2")),
            element.isEmpty() ? QStringLiteral("温度_/r/n_temp,D100,0,0,5,1,0,1,0,10,20") : element,
            QStringLiteral("压力,D102,1,1,6,0,1,2,3,,40")};
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and each of its data rows, so no
// case sees a file written by another one. A function ending in _data supplies the rows for the
// test of the same name.
class TestRecipeConverter : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void golden_data();
    void golden();
    void readCsv_data();
    void readCsv();
    void containsLabel_data();
    void containsLabel();
    void results_data();
    void results();
    void groupFields();
    void discreteFields();
    void twoDiscreteRecipesAndAGroupAfterThem();
    void dataTypeNames();
    void failureWritesNothing();
    void unwritableOutputIsAFailure();
    void writeErrorKeepsTheOldFile();

private:
    // Writes the CSV and runs the converter on it; out receives the output path as the converter
    // left it.
    QString convert(const QByteArray &csv, int groups, int discrete, int withDiscrete = 1, QString *out = nullptr);
    RecipeFile::Contents output();

    // Owned from init() to cleanup(); deleting it removes the directory with its files.
    QTemporaryDir *m_dir = nullptr;
    QString m_oldCwd;
};

// The converter writes to the relative name Kestrum_recipe.bin, so the working directory has to be
// the temporary one, or the tests would leave files wherever they were started.
void TestRecipeConverter::init()
{
    m_dir = new QTemporaryDir;
    m_oldCwd = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
}

// The old working directory is restored first, so that the process isn't inside the directory
// while it is being removed.
void TestRecipeConverter::cleanup()
{
    QDir::setCurrent(m_oldCwd);
    delete m_dir;
    m_dir = nullptr;
}

QString TestRecipeConverter::convert(const QByteArray &csv, int groups, int discrete, int withDiscrete, QString *out)
{
    const QString path = m_dir->filePath(QStringLiteral("in.csv"));
    writeFile(path, csv);
    DownLoadRecipeUtil util;
    // A value that no result should leave in place: the tests can then see that the converter sets
    // the path on success and clears it on failure.
    QString outPath = QStringLiteral("not set");
    const QString result = util.ConvertRecipeBinFromCSV(groups, discrete, withDiscrete, path, outPath);
    if (out)
        *out = outPath;
    return result;
}

RecipeFile::Contents TestRecipeConverter::output()
{
    RecipeFile::Contents c;
    RecipeFile::read(QStringLiteral("Kestrum_recipe.bin"), &c);
    return c;
}

// Both encodings of the CSV are checked against the same reference file, so the encoding must not
// influence the output.
void TestRecipeConverter::golden_data()
{
    QTest::addColumn<QString>("csv");
    QTest::newRow("GBK") << QStringLiteral("recipe_golden_gbk.csv");
    QTest::newRow("UTF-8 with BOM") << QStringLiteral("recipe_golden_utf8bom.csv");
}

void TestRecipeConverter::golden()
{
    QFETCH(QString, csv);
    DownLoadRecipeUtil util;
    QString outPath;
    // KESTRUM_TEST_DATA has to be a string literal, as it is joined to "/" at compile time, and an
    // absolute path, as init() has changed the working directory.
    const QString result = util.ConvertRecipeBinFromCSV(1, 0, 1, QStringLiteral(KESTRUM_TEST_DATA "/") + csv, outPath);
    QCOMPARE(result, QString());
    QCOMPARE(outPath, QStringLiteral("Kestrum_recipe.bin"));
    const QByteArray bytes = fileBytes(QStringLiteral("Kestrum_recipe.bin"));
    // Checked before the content: if both files were missing, fileBytes() would give two empty
    // arrays and the next comparison would pass.
    QCOMPARE(bytes.size(), 127);
    QCOMPARE(bytes.toHex(), fileBytes(QStringLiteral(KESTRUM_TEST_DATA "/recipe_golden.bin")).toHex());
}

void TestRecipeConverter::readCsv_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");
    QTest::addColumn<Rows>("rows");
    // An empty file still gives one row with one null cell, just as an empty line does. A newline
    // at the very end, in contrast, adds no further row.
    QTest::newRow("empty file") << QByteArray() << 0 << Rows{{QString()}};
    QTest::newRow("empty line") << QByteArray("a\n\nb\n") << 0
                                << Rows{{"a"}, {QString()}, {"b"}};
    // A comma before a line end or the end of the file opens one more cell, which is null.
    QTest::newRow("trailing comma") << QByteArray("R1,\n5,") << 0 << Rows{{"R1", QString()}, {"5", QString()}};
    QTest::newRow("CRLF") << QByteArray("a,b\r\nc\r\n") << 0 << Rows{{"a", "b"}, {"c"}};
    // Inside quotes a comma is text and a doubled quote stands for one, so the first cell reads
    // x,"y" and the second z.
    QTest::newRow("quoted comma and quote") << QByteArray("\"x,\"\"y\"\"\",z\n") << 0 << Rows{{"x,\"y\"", "z"}};
    QTest::newRow("quote across lines") << QByteArray("\"a\nb\",c\nd\n") << 0 << Rows{{"a\nb", "c"}, {"d"}};
    // When the data ends inside a quote, the result is 1 and the unfinished row is dropped, while
    // the rows before it are kept.
    QTest::newRow("cut inside a quote") << QByteArray("a,b\n\"c,d\ne\n") << 1 << Rows{{"a", "b"}};
    // Without a byte order mark the bytes are decoded as GBK.
    QTest::newRow("GBK") << QTextCodec::codecForName("GBK")->fromUnicode(QStringLiteral("名称:甲,乙\n")) << 0
                         << Rows{{QStringLiteral("名称:甲"), QStringLiteral("乙")}};
    // The mark selects the encoding and must not end up in the first cell, where it would come
    // before the label.
    QTest::newRow("UTF-8 BOM wins") << QByteArray("\xEF\xBB\xBF") + QStringLiteral("名称:甲,乙").toUtf8() << 0
                                    << Rows{{QStringLiteral("名称:甲"), QStringLiteral("乙")}};
    // The UTF-16 text is put together by hand with the low byte first, to match the mark FF FE.
    // The comma, for example, becomes 2C 00.
    QByteArray utf16("\xFF\xFE");
    for (QChar c : QStringLiteral("配方,1"))
        utf16 += char(c.unicode() & 0xFF), utf16 += char(c.unicode() >> 8);
    QTest::newRow("UTF-16 BOM wins") << utf16 << 0 << Rows{{QStringLiteral("配方"), QStringLiteral("1")}};
}

void TestRecipeConverter::readCsv()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    QFETCH(Rows, rows);
    const QString path = m_dir->filePath(QStringLiteral("r.csv"));
    writeFile(path, bytes);
    DownLoadRecipeUtil util;
    Rows got;
    QCOMPARE(util.readCsv(path, got), result);
    QCOMPARE(got, rows);
    // QCOMPARE treats a null and an empty string as equal, so null is tested separately. The
    // indices are valid because the comparison above has already returned on any difference in
    // shape.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows.at(r).size(); ++c)
            QCOMPARE(got.at(r).at(c).isNull(), rows.at(r).at(c).isNull());
    // A file that can't be opened gives -1, distinct from the 1 for an open quote.
    QCOMPARE(util.readCsv(m_dir->filePath(QStringLiteral("missing.csv")), got), -1);
}

// Labels are regular expressions, searched anywhere in the cell without regard to case, and one
// match in the list is enough. An empty cell is refused even for .*, which would match it.
void TestRecipeConverter::containsLabel_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<bool>("matches");
    // The square brackets make the first label a set of single characters, not a choice of words.
    // The cell "e" matches because e occurs in "len", and "|" matches because it is in the set
    // itself; "123" shares no character with it.
    const QStringList count{QStringLiteral("[(len)|(num)|(vol)]"), QStringLiteral("配方总数")};
    QTest::newRow("empty never") << QString() << QStringList{QStringLiteral(".*")} << false;
    QTest::newRow("Chinese") << QStringLiteral("  名称:x ") << QStringList{QStringLiteral("Nam"), QStringLiteral("名称")} << true;
    QTest::newRow("any case") << QStringLiteral("NAME:x") << QStringList{QStringLiteral("Nam")} << true;
    QTest::newRow("bracket expression: an e") << QStringLiteral("e") << count << true;
    QTest::newRow("bracket expression: a bar") << QStringLiteral("|") << count << true;
    QTest::newRow("bracket expression: digits only") << QStringLiteral("123") << count << false;
    QTest::newRow("no match") << QStringLiteral("abc") << QStringList{QStringLiteral("desc")} << false;
}

void TestRecipeConverter::containsLabel()
{
    QFETCH(QString, cell);
    QFETCH(QStringList, labels);
    QFETCH(bool, matches);
    DownLoadRecipeUtil util;
    QCOMPARE(util.containsLabel(cell, labels), matches);
}

// An empty result text stands for success. The rows mostly come in pairs around a limit, or change
// one line of a valid section, so that a single rule decides the outcome.
void TestRecipeConverter::results_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<int>("groups");
    QTest::addColumn<int>("discrete");
    QTest::addColumn<QString>("result");
    const QString ok;
    const QString error = QString::fromLatin1(DownLoadRecipeUtil::CsvErrorText);
    const QString incompatible = QString::fromLatin1(DownLoadRecipeUtil::IncompatibleText);

    QTest::newRow("group") << utf8Bom(groupLines()) << 1 << 0 << ok;
    QTest::newRow("discrete") << utf8Bom(discreteLines()) << 0 << 1 << ok;
    QTest::newRow("no section") << utf8Bom({QStringLiteral("x,y")}) << 0 << 0 << ok;
    QTest::newRow("counts differ") << utf8Bom(groupLines() + discreteLines()) << 1 << 0 << incompatible;
    // Groups and discrete recipes are compared separately: the two groups fit the expected 2, but
    // the one discrete recipe doesn't fit 0.
    QTest::newRow("two groups, one discrete, expected 2 and 0")
        << utf8Bom(groupLines() + groupLines() + discreteLines()) << 2 << 0 << incompatible;
    // A negative count is no wildcard; -1 differs from the 0 discrete recipes found.
    QTest::newRow("negative expected count still compared") << utf8Bom(groupLines()) << 1 << -1 << incompatible;

    // The limit of 20 applies to the whole cell including its label. The Chinese label with colon
    // takes 3 characters and leaves 17 for the name; "Name:" takes 5 and leaves 15.
    QTest::newRow("name of 20 characters") << utf8Bom(groupLines(QStringLiteral("名称:") + QString(17, 'n'))) << 1 << 0 << ok;
    QTest::newRow("name of 21 characters") << utf8Bom(groupLines(QStringLiteral("名称:") + QString(18, 'n'))) << 1 << 0 << error;
    QTest::newRow("English name of 15") << utf8Bom(groupLines(QStringLiteral("Name:") + QString(15, 'n'))) << 1 << 0 << ok;
    QTest::newRow("English name of 16") << utf8Bom(groupLines(QStringLiteral("Name:") + QString(16, 'n'))) << 1 << 0 << error;
    QStringList g = groupLines();
    // The description cell may hold 45 characters, again with the label: 3 + 42 passes and 3 + 43
    // fails.
    g[1] = QStringLiteral("描述:") + QString(42, 'd');
    QTest::newRow("description of 45") << utf8Bom(g) << 1 << 0 << ok;
    g[1] = QStringLiteral("描述:") + QString(43, 'd');
    QTest::newRow("description of 46") << utf8Bom(g) << 1 << 0 << error;
    g = groupLines();
    // In a group the number has to follow the colon in the same cell. Discrete recipes differ:
    // their counts stand in the second cell.
    g[2] = QStringLiteral("配方长度:,2");
    QTest::newRow("length in two cells") << utf8Bom(g) << 1 << 0 << error;
    g[2] = QStringLiteral("配方长度:x");
    QTest::newRow("length not a number") << utf8Bom(g) << 1 << 0 << error;
    g[2] = QStringLiteral("配方长度:-2");
    QTest::newRow("negative length") << utf8Bom(g) << 1 << 0 << error;
    g = groupLines();
    // 65536 is the first value that needs a 17th bit; cut to 16 bits it would turn into 0.
    g[3] = QStringLiteral("配方总数:65536");
    QTest::newRow("count beyond 16 bits") << utf8Bom(g) << 1 << 0 << error;
    g[3] = QStringLiteral("配方总数:-1");
    QTest::newRow("negative count") << utf8Bom(g) << 1 << 0 << error;
    g[3] = QStringLiteral("配方总数:4");
    QTest::newRow("fewer names than recipes") << utf8Bom(g) << 1 << 0 << error;
    g = groupLines();
    g[2] = QStringLiteral("配方长度:3");
    QTest::newRow("fewer value rows than elements") << utf8Bom(g) << 1 << 0 << error;
    // The largest int. Multiplied by the three recipes it would overflow, and the expected outcome
    // is still the ordinary CSV error.
    g[2] = QStringLiteral("配方长度:2147483647");
    QTest::newRow("huge length") << utf8Bom(g) << 1 << 0 << error;
    g = groupLines();
    // An empty value is an error in a group, whereas a discrete recipe accepts one, as the second
    // element of discreteLines() shows.
    g[11] = QStringLiteral("1,,3");
    QTest::newRow("empty group value") << utf8Bom(g) << 1 << 0 << error;
    g = groupLines();
    // A further cell in the data type row has to contain a colon; groupFields() has the valid
    // form.
    g[4] = QStringLiteral("数据类别:16位正整数,flag");
    QTest::newRow("type flag cell without colon") << utf8Bom(g) << 1 << 0 << error;

    QTest::newRow("discrete count 0") << utf8Bom(QStringList(discreteLines()).replaceInStrings(QStringLiteral("配方总数:,2"), QStringLiteral("配方总数:,0"))) << 0 << 1 << error;
    QStringList d = discreteLines();
    d[1] = QStringLiteral("配方总数:,129");
    QTest::newRow("discrete count 129") << utf8Bom(d) << 0 << 1 << error;
    // A count of 128 is the highest accepted, and it needs lines of its own, because the header
    // and the element row must both provide 128 cells after the nine fixed ones.
    QStringList many{QStringLiteral("离散配方:,LS,M"), QStringLiteral("配方总数:,128"), QStringLiteral("语言总数:,1")};
    many << header(repeat(QStringLiteral("r"), 128))
         << QStringLiteral("e,D0,0,0,5,0,0,1,0,") + repeat(QStringLiteral("1"), 128);
    QTest::newRow("discrete count 128") << utf8Bom(many) << 0 << 1 << ok;
    // The fifth cell holds the total digits, and its limit depends on the data type in the third:
    // 6 fails for type 4 and 64 fails for type 5, but 64 passes for type 7.
    QTest::newRow("total digits 6 for 16 bits") << utf8Bom(discreteLines(QStringLiteral("DR1"), QStringLiteral("t,D0,4,0,6,1,0,1,0,1,2"))) << 0 << 1 << error;
    QTest::newRow("total digits 64 for 32 bits") << utf8Bom(discreteLines(QStringLiteral("DR1"), QStringLiteral("t,D0,5,0,64,1,0,1,0,1,2"))) << 0 << 1 << error;
    QTest::newRow("total digits 64 for text") << utf8Bom(discreteLines(QStringLiteral("DR1"), QStringLiteral("t,D0,7,0,64,1,0,1,0,1,2"))) << 0 << 1 << ok;
    // Decimal digits must stay below the total: 3 of 3 fails, while discreteFields() passes with 9
    // of 10.
    QTest::newRow("decimal digits equal to total") << utf8Bom(discreteLines(QStringLiteral("DR1"), QStringLiteral("t,D0,0,0,3,3,0,1,0,1,2"))) << 0 << 1 << error;
    QTest::newRow("data type 8") << utf8Bom(discreteLines(QStringLiteral("DR1"), QStringLiteral("t,D0,8,0,3,1,0,1,0,1,2"))) << 0 << 1 << error;
    QTest::newRow("display type 3") << utf8Bom(discreteLines(QStringLiteral("DR1"), QStringLiteral("t,D0,0,3,3,1,0,1,0,1,2"))) << 0 << 1 << error;
    QTest::newRow("empty gain") << utf8Bom(discreteLines(QStringLiteral("DR1"), QStringLiteral("t,D0,0,0,3,1,0,,0,1,2"))) << 0 << 1 << error;
    // Nine fixed cells and one value make ten, but two recipes need eleven.
    QTest::newRow("short element row") << utf8Bom(discreteLines(QStringLiteral("DR1"), QStringLiteral("t,D0,0,0,3,1,0,1,0,1"))) << 0 << 1 << error;
    d = discreteLines();
    // Missing language names are filled in with placeholders, so a count taken from the file
    // without a limit would create that many strings.
    d[2] = QStringLiteral("语言总数:,100000000");
    QTest::newRow("absurd language count") << utf8Bom(d) << 0 << 1 << error;

    // The reader reports 1 for the open quote, yet the group before it is complete, so the
    // conversion is expected to succeed with the rows that were read.
    QByteArray cut = utf8Bom(groupLines());
    cut += "\"open quote,";
    QTest::newRow("last line inside an open quote") << cut << 1 << 0 << ok;
}

void TestRecipeConverter::results()
{
    QFETCH(QByteArray, csv);
    QFETCH(int, groups);
    QFETCH(int, discrete);
    QFETCH(QString, result);
    QString outPath;
    QCOMPARE(convert(csv, groups, discrete, 1, &outPath), result);
    QCOMPARE(outPath, result.isEmpty() ? QStringLiteral("Kestrum_recipe.bin") : QString());
    // The path must be null after a failure, not merely empty, which the QCOMPARE above can't tell
    // apart.
    QVERIFY(outPath.isEmpty() ? outPath.isNull() : true);
    // The output file exists exactly when the conversion succeeded, since each row starts in an
    // empty directory.
    QCOMPARE(QFile::exists(QStringLiteral("Kestrum_recipe.bin")), result.isEmpty());
    if (result.isEmpty()) {
        RecipeFile::Contents c = output();
        QCOMPARE(c.groups.size(), groups);
        QCOMPARE(c.discrete.size(), discrete);
    }
}

// In the CSV a value row belongs to an element and a column to a recipe, but the file stores the
// values recipe by recipe. The 4 is in the second value row and first column, so it is element 1
// of recipe 0 and lands at index 0 * 2 + 1 = 1.
void TestRecipeConverter::groupFields()
{
    QStringList lines = groupLines();
    // An unknown type name is no error: it is stored as -1. The second cell adds one flag, and its
    // answer "是" becomes 1.
    lines[4] = QStringLiteral("数据类别:没有这种,标志:是");
    QCOMPARE(convert(utf8Bom(lines), 1, 0), QString());
    const RecipeFile::Contents c = output();
    const RecipeGroup &g = c.groups.at(0);
    QCOMPARE(g.name, QStringLiteral("G1"));
    QCOMPARE(g.recipeLength, 2);
    QCOMPARE(g.recipeCount, qint16(3));
    QCOMPARE(g.dataType, qint8(-1));
    QCOMPARE(g.typeRowFlags, QVector<qint8>{1});
    QCOMPARE(g.writeToPlc, true);
    QCOMPARE(g.writeAddress.addressText, QStringLiteral("D100"));
    QCOMPARE(g.readFromPlc, true);
    QCOMPARE(g.readSameAsWrite, false);
    QCOMPARE(g.readAddress.addressText, QStringLiteral("D200"));
    QCOMPARE(g.recipeNames, (QVector<QVector<QString>>{{QStringLiteral("R1"), QStringLiteral("R2"), QStringLiteral("R3")}}));
    // Element e of recipe j at j * length + e.
    QCOMPARE(g.values, (QVector<QString>{QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("2"),
                                         QStringLiteral("5"), QStringLiteral("3"), QStringLiteral("6")}));
    QVERIFY(g.spareText1.isNull());

    // A name between colons, and the data type codes.
    lines = groupLines(QStringLiteral("名称::G2:x"));
    lines[4] = QStringLiteral("数据类别:16位整数");
    // With this answer the read address D200, which is still in lines[9], isn't stored.
    lines[8] = QStringLiteral("读取地址和写入地址相同:是");
    QCOMPARE(convert(utf8Bom(lines), 1, 0), QString());
    const RecipeGroup g2 = output().groups.at(0);
    QCOMPARE(g2.name, QStringLiteral("G2"));
    QCOMPARE(g2.dataType, qint8(2));
    QCOMPARE(g2.readSameAsWrite, true);
    QCOMPARE(g2.readAddress.addressText, QString(QLatin1String("")));

    // English labels, no addresses, description without value.
    lines = QStringList{QStringLiteral("Name:E"), QStringLiteral("Description:"), QStringLiteral("Recipe Length:1"),
                        QStringLiteral("Recipe Number:1"), QStringLiteral("Data Type:Float"),
                        QStringLiteral("If write Recipe to PLC:No"), QStringLiteral("If Read from PLC address:No"),
                        QStringLiteral("a"), QStringLiteral("1.5")};
    // The rows for both addresses and for "same address" are absent here, so the parser has to go
    // by labels and not by row positions. A missing answer reads as false.
    QCOMPARE(convert(utf8Bom(lines), 1, 0), QString());
    const RecipeGroup g3 = output().groups.at(0);
    QCOMPARE(g3.dataType, qint8(4));
    // A label without a value gives an empty string that isn't null, and this difference has to
    // survive writing and reading.
    QVERIFY(!g3.description.isNull());
    QVERIFY(g3.description.isEmpty());
    QCOMPARE(g3.writeToPlc, false);
    QCOMPARE(g3.readSameAsWrite, false);
}

void TestRecipeConverter::discreteFields()
{
    QStringList lines = discreteLines();
    lines[2] = QStringLiteral("语言总数:,3");
    // The doubled separator leaves an empty part in the middle. For the element it is dropped, so
    // temp moves up to the second language and the third gets the placeholder Lang3. In the header
    // cell the empty part keeps its place as the second language.
    lines[4] = QStringLiteral("温度_/r/n__/r/n_temp,D100,6,2,10,9,5,0.5,-1,10,20");
    lines[3] = header(QStringLiteral("r1_/r/n__/r/n_R1,r2"));
    QCOMPARE(convert(utf8Bom(lines), 0, 1), QString());
    const DiscreteRecipe d = output().discrete.at(0);
    QCOMPARE(d.name, QStringLiteral("DR1"));
    QCOMPARE(d.recipeCount, 2);
    // Header cells keep empty parts; element names drop them.
    QCOMPARE(d.recipeNames, (QVector<QVector<QString>>{{QStringLiteral("r1"), QString(), QStringLiteral("R1")},
                                                       {QStringLiteral("r2"), QStringLiteral("lang2"), QStringLiteral("lang3")}}));
    QCOMPARE(d.elements.size(), 2);
    const DiscreteRecipeElement &e = d.elements.at(0);
    QCOMPARE(e.names, (QVector<QString>{QStringLiteral("温度"), QStringLiteral("temp"), QStringLiteral("Lang3")}));
    QCOMPARE(e.address.addressText, QStringLiteral("D100"));
    QCOMPARE(e.dataType, 6);
    QCOMPARE(e.typeName, QStringLiteral("32-Bit Float"));
    QCOMPARE(e.displayType, 2);
    QCOMPARE(e.totalDigits, 10);
    QCOMPARE(e.decimalDigits, 9);
    // The cell holds 5, not 1, and still counts as scaled.
    QCOMPARE(e.scaled, true);
    QCOMPARE(e.gain, QStringLiteral("0.5"));
    QCOMPARE(e.offset, QStringLiteral("-1"));
    QCOMPARE(d.elements.at(1).typeName, QStringLiteral("32-bit Unsigned Int"));
    // The outer index is the recipe and the inner one the element, so this list is the first value
    // column read downwards: 10, then the empty cell.
    QCOMPARE(d.values.at(0), (QVector<QString>{QStringLiteral("10"), QString()}));
    QCOMPARE(d.values.at(1), (QVector<QString>{QStringLiteral("20"), QStringLiteral("40")}));

    // withDiscrete 0 counts the discrete recipes but writes only the groups.
    QString out;
    // The expected discrete count is still 1: the section is counted and compared even though it
    // isn't written.
    QCOMPARE(convert(utf8Bom(groupLines() + discreteLines()), 1, 1, 0, &out), QString());
    RecipeFile::Contents c = output();
    QCOMPARE(c.groups.size(), 1);
    QCOMPARE(c.discreteCount, 0);
    QCOMPARE(convert(utf8Bom({QStringLiteral("nothing")}), 0, 0, 1), QString());
    // With no recipes at all the file is eight zero bytes, or four when withDiscrete is 0: the
    // discrete part is then left out altogether, not written as a zero count.
    QCOMPARE(fileBytes(QStringLiteral("Kestrum_recipe.bin")), QByteArray(8, '\0'));
    QCOMPARE(convert(utf8Bom({QStringLiteral("nothing")}), 0, 0, 0), QString());
    QCOMPARE(fileBytes(QStringLiteral("Kestrum_recipe.bin")), QByteArray(4, '\0'));
}

// No blank line separates the sections, so each parser has to stop at the first line of the next
// one. If it ran on, A would have more than two elements, or B and the group would be missed.
void TestRecipeConverter::twoDiscreteRecipesAndAGroupAfterThem()
{
    const QStringList lines = discreteLines(QStringLiteral("A")) + discreteLines(QStringLiteral("B")) + groupLines();
    QCOMPARE(convert(utf8Bom(lines), 1, 2), QString());
    const RecipeFile::Contents c = output();
    QCOMPARE(c.discrete.size(), 2);
    QCOMPARE(c.discrete.at(0).name, QStringLiteral("A"));
    QCOMPARE(c.discrete.at(0).elements.size(), 2);
    QCOMPARE(c.discrete.at(1).name, QStringLiteral("B"));
    QCOMPARE(c.discrete.at(1).elements.size(), 2);
    QCOMPARE(c.groups.size(), 1);
}

// Codes 3 and 1 share a name, and a code past 7 falls back to a default. That default is spelled
// "16-bit", unlike the "16-Bit" of code 0, and the comparison is case-sensitive.
void TestRecipeConverter::dataTypeNames()
{
    DownLoadRecipeUtil util;
    QCOMPARE(util.dataTypeName(0), QStringLiteral("16-Bit Unsigned Int"));
    QCOMPARE(util.dataTypeName(3), util.dataTypeName(1));
    QCOMPARE(util.dataTypeName(7), QStringLiteral("ASCII String"));
    QCOMPARE(util.dataTypeName(8), QStringLiteral("16-bit Unsigned Int"));
}

void TestRecipeConverter::failureWritesNothing()
{
    // An older output file has to survive a failed conversion unchanged, so the CSV must be fully
    // checked before the file is touched.
    writeFile(QStringLiteral("Kestrum_recipe.bin"), "old");
    QStringList lines = groupLines();
    lines[2] = QStringLiteral("配方长度:-1");
    QString out = QStringLiteral("x");
    QCOMPARE(convert(utf8Bom(lines), 1, 0, 1, &out), QString::fromLatin1(DownLoadRecipeUtil::CsvErrorText));
    QVERIFY(out.isNull());
    QCOMPARE(fileBytes(QStringLiteral("Kestrum_recipe.bin")), QByteArray("old"));

    DownLoadRecipeUtil util;
    QCOMPARE(util.ConvertRecipeBinFromCSV(0, 0, 1, QString(), out), QString::fromLatin1(DownLoadRecipeUtil::EmptyPathText));
    QCOMPARE(util.ConvertRecipeBinFromCSV(0, 0, 1, QStringLiteral("missing.csv"), out),
             QString::fromLatin1(DownLoadRecipeUtil::CsvErrorText));
    QVERIFY(out.isNull());
}

void TestRecipeConverter::unwritableOutputIsAFailure()
{
    // A directory under the output name blocks the write even for root, whom file permissions
    // wouldn't stop.
    QVERIFY(QDir().mkdir(QStringLiteral("Kestrum_recipe.bin")));
    QString out;
    QCOMPARE(convert(utf8Bom(groupLines()), 1, 0, 1, &out), QString::fromLatin1(DownLoadRecipeUtil::WriteErrorText));
    QVERIFY(out.isEmpty());
    QVERIFY(QFileInfo(QStringLiteral("Kestrum_recipe.bin")).isDir());
    // Directories aren't listed here, so in.csv alone means that no temporary file was left
    // behind.
    QCOMPARE(QDir().entryList(QDir::Files), QStringList{QStringLiteral("in.csv")});
}

void TestRecipeConverter::writeErrorKeepsTheOldFile()
{
    const QByteArray old(300, 'o');
    writeFile(QStringLiteral("Kestrum_recipe.bin"), old);
    QStringList lines = groupLines();
    // 300 names and 2 * 300 values make the output larger than the 4096 bytes allowed below.
    lines[3] = QStringLiteral("配方总数:300");
    lines[10] = repeat(QStringLiteral("name"), 300);
    lines[11] = repeat(QStringLiteral("1"), 300);
    lines[12] = lines[11];
    const QByteArray csv = utf8Bom(lines);
    // The CSV is written here and not through convert(), so that the converter alone runs under
    // the limit.
    writeFile(m_dir->filePath(QStringLiteral("in.csv")), csv);

    // A file size limit makes the disk "full" after 4 KB.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit returns an error; by default the signal would
    // end the whole test process.
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // Just the soft limit is lowered. The hard limit stays, which lets an ordinary user raise the
    // soft one again.
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    DownLoadRecipeUtil util;
    QString out;
    const QString result = util.ConvertRecipeBinFromCSV(1, 0, 1, m_dir->filePath(QStringLiteral("in.csv")), out);
    // Restored before any check, because a failing check returns at once and would leave the limit
    // in force for the rest of the process.
    setrlimit(RLIMIT_FSIZE, &old_limit);

    // On failure the message gives the size of the output file, which shows whether the limit was
    // reached at all.
    QVERIFY2(result == QString::fromLatin1(DownLoadRecipeUtil::WriteErrorText),
             qPrintable(QString::number(fileBytes(QStringLiteral("Kestrum_recipe.bin")).size())));
    QVERIFY(out.isEmpty());
    QCOMPARE(fileBytes(QStringLiteral("Kestrum_recipe.bin")), old);
    // The two files are in.csv and the old output; a third would be a leftover of the failed
    // write.
    QCOMPARE(QDir().entryList(QDir::Files).size(), 2);
}

// The converter needs no window system, so a core application is enough. As the class with
// Q_OBJECT is declared in this .cpp, its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestRecipeConverter)
#include "tst_recipeconverter.moc"
