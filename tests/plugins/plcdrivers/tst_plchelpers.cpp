/*
 * Checks the small conversion, checksum, logging and buffering helpers against fixed values,
 * without a driver library. Most tests are table-driven and independent of each other. The log
 * test is the exception: it depends on the current directory and on being the first in the process
 * to call writeDebugLog().
 */
#include "plcdriverhelpers.h"
#include "receivebuffer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestPlcHelpers : public QObject
{
    Q_OBJECT

private slots:
    void hexText_data();
    void hexText();
    void crc16_data();
    void crc16();
    void sums_data();
    void sums();
    void hexDigits_data();
    void hexDigits();
    void debugLogTruncatesOnceThenAppends();
    void receiveBufferIsBounded();
};

void TestPlcHelpers::hexText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("test request") << "f0f1f20800011b84" << QByteArray::fromHex("F0F1F20800011B84");
    QTest::newRow("blanks around") << "  f0f1f2\t" << QByteArray::fromHex("F0F1F2");
    QTest::newRow("odd digit ignored") << "abc" << QByteArray::fromHex("AB");
    QTest::newRow("upper case") << "FFA0" << QByteArray::fromHex("FFA0");
    QTest::newRow("unparsable pair gives 0") << "zz11" << QByteArray::fromHex("0011");
    // Pairs are cut by position: "01", then a blank with 0, which gives 0; the last 2 has no
    // partner and is dropped.
    QTest::newRow("separators are not skipped") << "01 02" << QByteArray::fromHex("0100");
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("one digit") << "7" << QByteArray();
}

void TestPlcHelpers::hexText()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    // Old content shows that the result replaces what the array held, also when the text yields no
    // bytes.
    QByteArray out("stale");
    hexTextToBytes(text, out);
    QCOMPARE(out, bytes);
}

void TestPlcHelpers::crc16_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("crc");
    // The same request with its CRC, 1B 84 at the end, is the first row of hexText_data().
    QTest::newRow("trx test request") << QByteArray::fromHex("F0F1F2080001") << 0x841B;
    QTest::newRow("xc status read") << QByteArray::fromHex("010344000001") << 0xFA90;
    QTest::newRow("no bytes") << QByteArray() << 0xFFFF;
    QTest::newRow("check value") << QByteArray("123456789") << 0x4B37;
}

void TestPlcHelpers::crc16()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, crc);
    QCOMPARE(int(crc16Modbus(bytes)), crc);
    QByteArray framed = bytes;
    appendCrc16(framed);
    // The low byte comes first: 0x4B37 is appended as 37 4B.
    QCOMPARE(quint8(framed.at(framed.size() - 2)), quint8(crc & 0xFF));
    QCOMPARE(quint8(framed.at(framed.size() - 1)), quint8(crc >> 8));
    QVERIFY(crc16TrailerHolds(framed));
    // Flipping one bit of the trailer must be enough to make the check fail.
    framed[framed.size() - 1] = char(framed.at(framed.size() - 1) ^ 1);
    QVERIFY(!crc16TrailerHolds(framed));
}

void TestPlcHelpers::sums_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("sum");
    QTest::addColumn<int>("lrc");
    QTest::addColumn<int>("xorValue");
    // The LRC is 256 less the low byte of the sum, so a low byte of 0 gives 256, which does not
    // fit a byte.
    QTest::newRow("no bytes") << QByteArray() << 0 << 256 << 0;
    QTest::newRow("sum 0x100") << QByteArray::fromHex("80403F01") << 0x100 << 256 << (0x80 ^ 0x40 ^ 0x3F ^ 0x01);
    QTest::newRow("one byte") << QByteArray::fromHex("05") << 5 << 251 << 5;
    // byteSum() does not wrap at 256: 510 stays 510. Its low byte is 254, hence the LRC 2.
    QTest::newRow("high bytes") << QByteArray::fromHex("FFFF") << 510 << 2 << 0;
}

void TestPlcHelpers::sums()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, sum);
    QFETCH(int, lrc);
    QFETCH(int, xorValue);
    QCOMPARE(byteSum(bytes), sum);
    QCOMPARE(lrcChecksum(bytes.constData(), bytes.size()), lrc);
    QCOMPARE(xorChecksum(bytes.constData(), bytes.size()), xorValue);
}

void TestPlcHelpers::hexDigits_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<char>("digit");
    QTest::newRow("0") << 0 << '0';
    QTest::newRow("9") << 9 << '9';
    QTest::newRow("10") << 10 << 'A';
    QTest::newRow("15") << 15 << 'F';
}

void TestPlcHelpers::hexDigits()
{
    QFETCH(int, value);
    QFETCH(char, digit);
    QCOMPARE(toHexDigit(value), digit);
    QCOMPARE(fromHexDigit(digit), value);
    // Lower-case letters are not mapped; characters below '0' and '@' give 0.
    QCOMPARE(fromHexDigit('a'), 42);
    QCOMPARE(fromHexDigit(' '), 0);
    QCOMPARE(fromHexDigit('@'), 0);
    QCOMPARE(fromHexDigit('?'), 15);
}

void TestPlcHelpers::debugLogTruncatesOnceThenAppends()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString old = QDir::currentPath();
    // The log is opened by a relative name, so the test moves to a directory of its own.
    QDir::setCurrent(dir.path());
    {
        // The inner scope closes the file, so the old line is on disk before the first log call
        // has to remove it.
        QFile f(QStringLiteral("debug.log"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("left from an earlier run\n");
    }
    writeDebugLog(QStringLiteral("first"));
    writeDebugLog(QStringLiteral("second"));
    QFile f(QStringLiteral("debug.log"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Restored before the comparisons, as a failing one returns from the function at once.
    QDir::setCurrent(old);
    // Two lines, each ended by a newline, split into three parts, the last one empty.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).endsWith(":first"));
    QVERIFY(lines.at(1).endsWith(":second"));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}\\.\\d{2}\\.\\d{2}\\.\\d{2}:\\d{2}:\\d{2}\\.\\d+:first$"))
                .match(QString::fromLatin1(lines.at(0))).hasMatch());
}

void TestPlcHelpers::receiveBufferIsBounded()
{
    // With a limit of 8, 3 + 5 bytes just fit; two more would make 10.
    ReceiveBuffer b(8);
    QCOMPARE(b.append("abc"), QByteArray("abc"));
    QCOMPARE(b.append("defgh"), QByteArray("abcdefgh"));
    // Past the longest frame the kept bytes go and the new bytes start afresh.
    QCOMPARE(b.append("ij"), QByteArray("ij"));
    // A chunk longer than any frame keeps only its tail.
    QCOMPARE(b.append(QByteArray(20, 'x') + "12345678"), QByteArray("12345678"));
    b.clear();
    QVERIFY(b.bytes().isEmpty());
}

QTEST_APPLESS_MAIN(TestPlcHelpers)
#include "tst_plchelpers.moc"
