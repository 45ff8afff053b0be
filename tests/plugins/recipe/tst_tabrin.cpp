// The converter library, loaded by path and called through its two exports.
#include "recipefile.h"
#include "recipefilereader.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

using Convert = QString (*)(int, int, int, const QString &, const QString &, bool *);
using ConvertCpy = QString (*)(int, const QString &, const QString &, bool *);

// The path is spliced in by the build as a string literal, which QStringLiteral requires. Tests
// append file names with their own leading slash.
const QString kData = QStringLiteral(KESTRUM_TEST_DATA);

// A file that can't be opened reads as an empty array, the same as an empty file, so callers that
// need the file compare its contents or size.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds a CSV that holds two group sections and one discrete section, for tests that need counts
// of 2 and 1. The discrete part is encoded as UTF-8 because it joins a UTF-8 file. Its one data
// row fills the ten header columns in order: element e at D0, types 0 and 0, 5 digits, no
// decimals, no scaling, gain 1, offset 0, and the value 1 under recipe r.
QByteArray twoGroupsAndADiscrete()
{
    QByteArray g = fileBytes(kData + QStringLiteral("/recipe_golden_utf8bom.csv"));
    QByteArray d = QStringLiteral("离散配方:,LS,D\n配方总数:,1\n语言总数:,1\n"
                                  "元素,地址,数据类型(0~7),显示类别(0~2),总位数(1~10/64),小数位数(0~9),是否缩放(0~1),增益,偏移,r\n"
                                  "e,D0,0,0,5,0,0,1,0,1\n").toUtf8();
    // The second copy drops its first three bytes, the UTF-8 byte order mark, which may stand only
    // at the start of the file.
    return g + g.mid(3) + d;
}

// True only when the file opened and took the full length. The QFile closes on return, so the
// bytes are out of its buffer before a caller hands the path to the library.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// One context of a program's translation source, answered as its .qm would.
class TsTranslator : public QTranslator
{
public:
    // Walks the XML once and relies on document order: a context's name comes before its messages,
    // and each source before its translation. The last name and source seen therefore belong to
    // the translation at hand. A source that occurs twice keeps the later text. The result is
    // false for an unreadable file, broken XML or a context without texts.
    bool read(const QString &path, const QString &context)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        QXmlStreamReader xml(&f);
        QString name;
        QString source;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("name"))
                name = xml.readElementText();
            else if (xml.name() == QLatin1String("source"))
                source = xml.readElementText();
            else if (xml.name() == QLatin1String("translation") && name == context)
                m_texts.insert(source, xml.readElementText());
        }
        m_context = context;
        return !xml.hasError() && !m_texts.isEmpty();
    }
    // A null string tells Qt that this translator has no answer, so the source text stays. That
    // covers other contexts as well as sources missing from the chosen one. Disambiguation and
    // plural number are ignored.
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        return m_context == QLatin1String(context) ? m_texts.value(QString::fromUtf8(source)) : QString();
    }
    // The base class looks at loaded .qm data, which this translator never has. Without the
    // override installTranslator() would report failure and the English rows would stop there.
    bool isEmpty() const override { return m_texts.isEmpty(); }

private:
    QString m_context;
    QHash<QString, QString> m_texts;
};

// Fills a group whose values tell where they belong: recipe j, element i holds j * 10 + i, stored
// recipe after recipe. group(0, 2, 3, ...) gives 0, 1, 10, 11, 20, 21. Values stay distinct as
// long as length is at most 10.
RecipeGroup group(int type, int length, int count, bool write, bool read, bool same)
{
    RecipeGroup g;
    g.name = QStringLiteral("组%1").arg(type);
    g.description = QStringLiteral("说明 %1").arg(length);
    g.dataType = qint8(type);
    g.recipeLength = length;
    g.recipeCount = qint16(count);
    g.writeToPlc = write;
    g.readFromPlc = read;
    // Sharing the write address means something only for a group that is read, so same is dropped
    // when read is false.
    g.readSameAsWrite = read && same;
    if (write)
        g.writeAddress.addressText = QStringLiteral("D100");
    // The read address is filled only when it is separate. A group sharing its write address
    // leaves it empty.
    if (read && !same)
        g.readAddress.addressText = QStringLiteral("D200");
    QVector<QString> names;
    for (int j = 0; j < count; ++j) {
        names.append(QStringLiteral("配方%1").arg(j));
        for (int i = 0; i < length; ++i)
            g.values.append(QString::number(j * 10 + i));
    }
    // One inner list holds the names of all recipes here. discrete() nests the other way, with one
    // inner list for each recipe.
    g.recipeNames = {names};
    return g;
}

// Makes two recipes over the given elements and cycles the element settings so that they combine
// differently. Element 5 gets data type 5, display type 2, address D10, 0 decimals and scaling on.
// Eight elements are needed to reach data types 0 to 7. Values are e in the first recipe and 100 +
// e in the second.
DiscreteRecipe discrete(const QString &name, int elements)
{
    DiscreteRecipe d;
    d.name = name;
    d.recipeCount = 2;
    d.recipeNames = {{QStringLiteral("甲")}, {QStringLiteral("乙")}};
    d.values.resize(2);
    for (int e = 0; e < elements; ++e) {
        DiscreteRecipeElement el;
        el.dataType = e % 8;
        el.displayType = e % 3;
        el.address.addressText = QStringLiteral("D%1").arg(e * 2);
        el.names = {QStringLiteral("元素%1").arg(e)};
        el.totalDigits = 5;
        el.decimalDigits = e % 5;
        el.scaled = e % 2;
        el.gain = QStringLiteral("1.5");
        el.offset = QStringLiteral("-2");
        d.elements.append(el);
        d.values[0].append(QString::number(e));
        d.values[1].append(QString::number(100 + e));
    }
    return d;
}

} // namespace

// The test table passes these vectors through QVariant, which needs the types declared. The macro
// specialises a Qt template and so has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(QVector<RecipeGroup>)
Q_DECLARE_METATYPE(QVector<DiscreteRecipe>)

class TestTabrin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void golden_data();
    void golden();
    void demoRecipeConverts();
    void results_data();
    void results();
    void cpyNeverComparesCounts();
    void unwritableOutput();
    void kestrumCsvConverts_data();
    void kestrumCsvConverts();
    void refusesWhatIsNoRecipe_data();
    void refusesWhatIsNoRecipe();

private:
    QLibrary m_lib;
    // Both pointers are set by initTestCase(). If that fails, Qt Test runs none of the test
    // functions, so they can call through the pointers without checking.
    Convert m_convert = nullptr;
    ConvertCpy m_cpy = nullptr;
    // Shared by all tests and rows, so a file left by an earlier row may still be there. Tests
    // that check whether output exists remove it first.
    QTemporaryDir m_dir;
};

void TestTabrin::initTestCase()
{
    m_lib.setFileName(QStringLiteral(TABRIN_PATH));
    QVERIFY2(m_lib.load(), qPrintable(m_lib.errorString()));
    // resolve() finds plain C names and returns an untyped function pointer. Nothing checks the
    // cast, so Convert and ConvertCpy must be kept equal to the library's signatures by hand.
    m_convert = reinterpret_cast<Convert>(m_lib.resolve("ConvertRecipeBinFromCSV"));
    m_cpy = reinterpret_cast<ConvertCpy>(m_lib.resolve("ConvertRecipeBinFromCSV_Cpy"));
    QVERIFY(m_convert);
    QVERIFY(m_cpy);
    // Nothing but the two exports leaves the library.
    QVERIFY(!m_lib.resolve("_ZN18DownLoadRecipeUtil7readCsvERK7QStringR7QVectorI11QStringListE"));
}

// Two encodings of the same recipe are held against one expected binary, so the text decoding must
// not show in the output.
void TestTabrin::golden_data()
{
    QTest::addColumn<QString>("csv");
    QTest::newRow("GBK") << QStringLiteral("recipe_golden_gbk.csv");
    QTest::newRow("UTF-8 with BOM") << QStringLiteral("recipe_golden_utf8bom.csv");
}

void TestTabrin::demoRecipeConverts()
{
    const QString bin = m_dir.filePath(QStringLiteral("demo.csv.bin"));
    bool ok = false;
    QCOMPARE(m_cpy(1, QStringLiteral(KESTRUM_DEMO_RECIPE), bin, &ok), QString());
    QVERIFY(ok);
    // The file starts with the number of groups as four bytes, high byte first.
    QCOMPARE(fileBytes(bin).left(4), QByteArray::fromHex("00000001"));
}

// Compares the whole output as hex, which makes a mismatch readable, and then repeats the
// conversion through the export that also takes the counts.
void TestTabrin::golden()
{
    QFETCH(QString, csv);
    const QString bin = m_dir.filePath(csv + QStringLiteral(".bin"));
    bool ok = false;
    QCOMPARE(m_cpy(1, kData + QLatin1Char('/') + csv, bin, &ok), QString());
    QVERIFY(ok);
    QCOMPARE(fileBytes(bin).toHex(), fileBytes(kData + QStringLiteral("/recipe_golden.bin")).toHex());
    // Reset so that the second call has to set it by itself.
    ok = false;
    QCOMPARE(m_convert(1, 0, 1, kData + QLatin1Char('/') + csv, bin, &ok), QString());
    QVERIFY(ok);
    // Four bytes more than the 123 that the same recipe gives without the discrete part: the extra
    // bytes are a discrete count of 0.
    QCOMPARE(fileBytes(bin).size(), 127);
}

// The groups and discrete columns are the counts the caller claims. An empty result stands for
// success; otherwise the export returns a digit as text.
void TestTabrin::results_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<bool>("csvPath");
    QTest::addColumn<bool>("binPath");
    QTest::addColumn<int>("groups");
    QTest::addColumn<int>("discrete");
    QTest::addColumn<QString>("result");
    const QByteArray golden = fileBytes(kData + QStringLiteral("/recipe_golden_gbk.csv"));
    QTest::newRow("both paths empty") << golden << false << false << 1 << 0 << QStringLiteral("0");
    QTest::newRow("empty output path") << golden << true << false << 1 << 0 << QStringLiteral("3");
    // Both counts are -1 so that no count comparison can hide the parse failure.
    QTest::newRow("section does not parse")
        << fileBytes(kData + QStringLiteral("/recipe_golden_utf8bom.csv")).replace("配方长度:1", "配方长度:-1")
                                            << true << true << -1 << -1 << QStringLiteral("1");
    QTest::newRow("counts differ") << golden << true << true << 2 << 0 << QStringLiteral("2");
    // The recipe has one group and the caller claims 7, yet the conversion succeeds: a -1 in the
    // discrete count is enough to switch off the comparison of both.
    QTest::newRow("counts 1 and -1 not compared") << golden << true << true << 7 << -1 << QString();
    QTest::newRow("both counts match") << twoGroupsAndADiscrete() << true << true << 2 << 1 << QString();
}

void TestTabrin::results()
{
    QFETCH(QByteArray, csv);
    QFETCH(bool, csvPath);
    QFETCH(bool, binPath);
    QFETCH(int, groups);
    QFETCH(int, discrete);
    QFETCH(QString, result);
    const QString in = m_dir.filePath(QStringLiteral("in.csv"));
    const QString out = m_dir.filePath(QStringLiteral("out.bin"));
    // Output of an earlier row would make the existence check below pass or fail for the wrong
    // reason.
    QFile::remove(out);
    QFile f(in);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(csv);
    f.close();
    // Starts as the opposite of what is expected. For result "2" it is true and must become false;
    // for success it is false and must become true.
    bool ok = !result.isEmpty();
    QCOMPARE(m_convert(groups, discrete, 1, csvPath ? in : QString(), binPath ? out : QString(), &ok), result);
    QCOMPARE(ok, result.isEmpty());
    QCOMPARE(QFile::exists(out), result.isEmpty());
}

void TestTabrin::cpyNeverComparesCounts()
{
    const QString in = m_dir.filePath(QStringLiteral("many.csv"));
    QFile f(in);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(twoGroupsAndADiscrete());
    f.close();
    const QString out = m_dir.filePath(QStringLiteral("many.bin"));
    bool ok = false;
    QCOMPARE(m_cpy(1, in, out, &ok), QString());
    QVERIFY(ok);
    const QByteArray bytes = fileBytes(out);
    QCOMPARE(bytes.left(4), QByteArray::fromHex("00000002"));
    // The group-only golden CSV with withDiscrete 1 ends with a discrete count of 0.
    QCOMPARE(m_cpy(1, kData + QStringLiteral("/recipe_golden_gbk.csv"), out, &ok), QString());
    QCOMPARE(fileBytes(out).right(4), QByteArray(4, '\0'));
    QCOMPARE(m_cpy(0, kData + QStringLiteral("/recipe_golden_gbk.csv"), out, &ok), QString());
    // Without the discrete part the four bytes of its count are absent, so 127 becomes 123.
    QCOMPARE(fileBytes(out).size(), 123);
    // A CSV that can't be read gives the same "1" as one that doesn't parse.
    QCOMPARE(m_cpy(1, m_dir.filePath(QStringLiteral("missing.csv")), out, &ok), QStringLiteral("1"));
    QVERIFY(!ok);
}

// Covers two ways in which the output can't be opened: the path is an existing directory, or its
// parent folder doesn't exist. Both give "4", and the directory must still be there afterwards.
void TestTabrin::unwritableOutput()
{
    const QString out = m_dir.filePath(QStringLiteral("adir"));
    QVERIFY(QDir().mkpath(out));
    bool ok = true;
    QCOMPARE(m_cpy(1, kData + QStringLiteral("/recipe_golden_gbk.csv"), out, &ok), QStringLiteral("4"));
    QVERIFY(!ok);
    ok = true;
    QCOMPARE(m_cpy(1, kData + QStringLiteral("/recipe_golden_gbk.csv"), m_dir.filePath(QStringLiteral("no/such/dir.bin")), &ok),
             QStringLiteral("4"));
    QVERIFY(!ok);
    QVERIFY(QFileInfo(out).isDir());
}

void TestTabrin::kestrumCsvConverts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QVector<RecipeGroup>>("groups");
    QTest::addColumn<QVector<DiscreteRecipe>>("discrete");
    // The five groups cover data types 0 to 4 and the address cases: none, write only, shared,
    // separate, and read only.
    const QVector<RecipeGroup> kinds{group(0, 2, 3, false, false, false), group(1, 1, 1, true, false, false),
                                     group(2, 3, 2, true, true, true), group(3, 2, 2, true, true, false),
                                     group(4, 1, 2, false, true, false)};
    // One group has elements but no recipes, the other has two recipes but no elements.
    const QVector<RecipeGroup> empty{group(0, 2, 0, false, false, false), group(1, 0, 2, true, true, true)};
    const QVector<DiscreteRecipe> discretes{discrete(QStringLiteral("离散一"), 3), discrete(QStringLiteral("D2"), 8)};
    for (const QString &language : {QStringLiteral("Chinese"), QStringLiteral("English")}) {
        const QByteArray l = language.toLatin1();
        QTest::newRow((l + ": groups of each kind").constData()) << language << kinds << QVector<DiscreteRecipe>();
        QTest::newRow((l + ": groups without recipes or elements").constData()) << language << empty << QVector<DiscreteRecipe>();
        QTest::newRow((l + ": discrete recipes").constData()) << language << QVector<RecipeGroup>() << discretes;
        QTest::newRow((l + ": both").constData()) << language << (kinds + empty) << discretes;
    }
}

void TestTabrin::kestrumCsvConverts()
{
    // A recipe file Kestrum turns into CSV converts back into a recipe file
    // that gives the same CSV, in either of Kestrum's languages.
    QFETCH(QString, language);
    QFETCH(QVector<RecipeGroup>, groups);
    QFETCH(QVector<DiscreteRecipe>, discrete);
    // Lives until the end of the function. Its destructor takes it out of the application again,
    // so the next row starts without English texts.
    TsTranslator english;
    if (language == QLatin1String("English")) {
        QVERIFY(english.read(QStringLiteral(KESTRUM_EN_TS), QStringLiteral("UploadThread")));
        QVERIFY(QCoreApplication::installTranslator(&english));
    }
    const QString csv = m_dir.filePath(QStringLiteral("kestrum.csv"));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(RecipeFile::write(&f, groups, discrete, true));
    f.close();
    // Converts in place: the file holds the binary recipe before the call and CSV text after it.
    QCOMPARE(RecipeFileReader::toCsv(csv), 0);
    const QByteArray written = fileBytes(csv);
    // Makes sure the translation really took effect. A row with only discrete recipes has no
    // length label, hence the second label.
    QCOMPARE(written.contains("Recipe Length:") || written.contains("Language Number:"), language == "English");

    const QString bin = m_dir.filePath(QStringLiteral("kestrum.csv.bin"));
    QFile::remove(bin);
    bool ok = false;
    QCOMPARE(m_cpy(1, csv, bin, &ok), QString());
    QVERIFY(ok);
    // Must come before toCsv() below, which replaces the binary with text. The row with both kinds
    // passes 7 groups and 2 discrete recipes.
    QCOMPARE(m_convert(groups.size(), discrete.size(), 1, csv, bin, &ok), QString());
    QVERIFY(ok);
    QCOMPARE(RecipeFileReader::toCsv(bin), 0);
    QCOMPARE(fileBytes(bin), written);
}

void TestTabrin::refusesWhatIsNoRecipe_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("counted"); // the result with both counts 0
    const QByteArray golden = fileBytes(kData + QStringLiteral("/recipe_golden_gbk.csv"));
    const QByteArray utf8 = fileBytes(kData + QStringLiteral("/recipe_golden_utf8bom.csv"));
    QTest::newRow("a panel's recipe file") << fileBytes(kData + QStringLiteral("/recipe_golden.bin")) << QStringLiteral("1");
    QTest::newRow("a CSV of other data") << QByteArray("a,b\n1,2\n") << QStringLiteral("1");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("1");
    QTest::newRow("blank lines only") << QByteArray("\n\n,,\n \n") << QStringLiteral("1");
    QTest::newRow("text after the recipe") << golden + "note\n" << QStringLiteral("1");
    QTest::newRow("text before the recipe") << "note\n" + golden << QStringLiteral("1");
    QTest::newRow("text between sections") << golden + "\nnote\n" + golden << QStringLiteral("1");
    QTest::newRow("a quoted cell never closed") << golden + "\"open,\n" << QStringLiteral("1");
    // The explicit length 3 keeps the zero byte, where a plain literal would end. The copy of
    // golden is needed because replace() changes its object.
    QTest::newRow("a zero byte in a value") << QByteArray(golden).replace("5,", QByteArray("5\0,", 3)) << QStringLiteral("1");
    QTest::newRow("a control byte") << QByteArray(golden).replace("5,", "5\x02,") << QStringLiteral("1");
    // 0x81 opens a two-byte GBK character, but 0x20 is too low to be its second byte.
    QTest::newRow("no GBK character") << QByteArray(golden).replace("5,", "5\x81\x20,") << QStringLiteral("1");
    // 0xC3 opens a two-byte UTF-8 sequence, and 0x28 is not a continuation byte.
    QTest::newRow("no UTF-8 character after its mark") << QByteArray(utf8).replace("G1", "G\xc3\x28") << QStringLiteral("1");
    QTest::newRow("rows of a group without its labels") << QByteArray(utf8).replace("名称:", "甲:")
        << QStringLiteral("2"); // its rows parse: the counts are compared first
}

// Each input goes through both exports, and neither may leave an output file behind. The first
// export has no counts to compare, so it answers "1" for every row, while the second may stop at
// the counts.
void TestTabrin::refusesWhatIsNoRecipe()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, counted);
    const QString in = m_dir.filePath(QStringLiteral("not.csv"));
    const QString out = in + QStringLiteral(".bin");
    QVERIFY(writeFile(in, csv));
    QFile::remove(out);
    bool ok = true;
    QCOMPARE(m_cpy(1, in, out, &ok), QStringLiteral("1"));
    QVERIFY(!ok);
    QVERIFY(!QFile::exists(out));
    ok = true;
    QCOMPARE(m_convert(0, 0, 1, in, out, &ok), counted);
    QVERIFY(!ok);
    QVERIFY(!QFile::exists(out));
}

// A core application is enough here, and the translator needs one. No display is required.
QTEST_GUILESS_MAIN(TestTabrin)
#include "tst_tabrin.moc"
