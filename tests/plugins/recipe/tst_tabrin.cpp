// The converter library, loaded by path and called through its two exports.
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>

namespace {

using Convert = QString (*)(int, int, int, const QString &, const QString &, bool *);
using ConvertCpy = QString (*)(int, const QString &, const QString &, bool *);

const QString kData = QStringLiteral(KESTRUM_TEST_DATA);

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray twoGroupsAndADiscrete()
{
    QByteArray g = fileBytes(kData + QStringLiteral("/recipe_golden_utf8bom.csv"));
    QByteArray d = QStringLiteral("离散配方:,LS,D\n配方总数:,1\n语言总数:,1\n"
                                  "元素,地址,数据类型(0~7),显示类别(0~2),总位数(1~10/64),小数位数(0~9),是否缩放(0~1),增益,偏移,r\n"
                                  "e,D0,0,0,5,0,0,1,0,1\n").toUtf8();
    return g + g.mid(3) + d;
}

} // namespace

class TestTabrin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void golden_data();
    void golden();
    void results_data();
    void results();
    void cpyNeverComparesCounts();
    void unwritableOutput();

private:
    QLibrary m_lib;
    Convert m_convert = nullptr;
    ConvertCpy m_cpy = nullptr;
    QTemporaryDir m_dir;
};

void TestTabrin::initTestCase()
{
    m_lib.setFileName(QStringLiteral(TABRIN_PATH));
    QVERIFY2(m_lib.load(), qPrintable(m_lib.errorString()));
    m_convert = reinterpret_cast<Convert>(m_lib.resolve("ConvertRecipeBinFromCSV"));
    m_cpy = reinterpret_cast<ConvertCpy>(m_lib.resolve("ConvertRecipeBinFromCSV_Cpy"));
    QVERIFY(m_convert);
    QVERIFY(m_cpy);
    // Nothing but the two exports leaves the library.
    QVERIFY(!m_lib.resolve("_ZN18DownLoadRecipeUtil7readCsvERK7QStringR7QVectorI11QStringListE"));
}

void TestTabrin::golden_data()
{
    QTest::addColumn<QString>("csv");
    QTest::newRow("GBK") << QStringLiteral("recipe_golden_gbk.csv");
    QTest::newRow("UTF-8 with BOM") << QStringLiteral("recipe_golden_utf8bom.csv");
}

void TestTabrin::golden()
{
    QFETCH(QString, csv);
    const QString bin = m_dir.filePath(csv + QStringLiteral(".bin"));
    bool ok = false;
    QCOMPARE(m_cpy(1, kData + QLatin1Char('/') + csv, bin, &ok), QString());
    QVERIFY(ok);
    QCOMPARE(fileBytes(bin).toHex(), fileBytes(kData + QStringLiteral("/recipe_golden.bin")).toHex());
    ok = false;
    QCOMPARE(m_convert(1, 0, 1, kData + QLatin1Char('/') + csv, bin, &ok), QString());
    QVERIFY(ok);
    QCOMPARE(fileBytes(bin).size(), 127);
}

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
    QTest::newRow("section does not parse")
        << fileBytes(kData + QStringLiteral("/recipe_golden_utf8bom.csv")).replace("配方长度:1", "配方长度:-1")
                                            << true << true << -1 << -1 << QStringLiteral("1");
    QTest::newRow("counts differ") << golden << true << true << 2 << 0 << QStringLiteral("2");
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
    QFile::remove(out);
    QFile f(in);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(csv);
    f.close();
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
    QCOMPARE(fileBytes(out).size(), 123);
    QCOMPARE(m_cpy(1, m_dir.filePath(QStringLiteral("missing.csv")), out, &ok), QStringLiteral("1"));
    QVERIFY(!ok);
}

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

QTEST_GUILESS_MAIN(TestTabrin)
#include "tst_tabrin.moc"
