/*
 * Feeds boundedUncompress() whole, damaged and falsely labelled packed data, and checks that it
 * gives either all the data with an empty error or no data with an error. The inputs come from
 * qCompress(), which puts the unpacked size as four big-endian bytes before a zlib stream. The
 * helpers make the data and overwrite that size, and one table drives one test body.
 */
#include "core/boundeduncompress.h"

#include <QTest>
#include <QtEndian>

namespace {

// Needs at least four bytes, which it overwrites. The array is a copy that detaches on data(), so
// the caller's packed bytes stay intact for the next row.
QByteArray withHeader(QByteArray packed, quint32 size)
{
    qToBigEndian(size, packed.data());
    return packed;
}

QByteArray sample(int n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    // The second term shifts the pattern every 251 bytes, so blocks of 256 are not alike: index 0
    // gives 0, index 256 gives 1793, cut to 1.
    for (int i = 0; i < n; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

} // namespace

class TestBoundedUncompress : public QObject
{
    Q_OBJECT
private slots:
    void unpack_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<qint64>("bound");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("expected");
        const qint64 bound = 64 * 1024;
        const QByteArray data = sample(40000);
        const QByteArray packed = qCompress(data);
        QTest::newRow("valid") << packed << bound << true << data;
        // The bound is inclusive: 65536 bytes pass here, and 65537 are refused below.
        QTest::newRow("exactly the bound") << qCompress(sample(int(bound))) << bound << true << sample(int(bound));
        QTest::newRow("trailing bytes ignored") << (packed + "xyz") << bound << true << data;
        QTest::newRow("packed empty") << qCompress(QByteArray()) << bound << true << QByteArray();
        QTest::newRow("empty") << QByteArray() << bound << false << QByteArray();
        QTest::newRow("shorter than the header") << QByteArray("\0\0\1", 3) << bound << false << QByteArray();
        QTest::newRow("real size over the bound") << qCompress(sample(int(bound) + 1)) << bound << false << QByteArray();
        QTest::newRow("header over the bound") << withHeader(packed, 0x7fffffff) << bound << false << QByteArray();
        // The stated size must be exact: 100, 0 and 40001 are each refused for 40000 bytes of
        // data.
        QTest::newRow("header smaller than the data") << withHeader(packed, 100) << bound << false << QByteArray();
        QTest::newRow("header zero, data follows") << withHeader(packed, 0) << bound << false << QByteArray();
        QTest::newRow("header larger than the data") << withHeader(packed, quint32(data.size() + 1)) << bound << false
                                                     << QByteArray();
        QTest::newRow("truncated") << packed.left(packed.size() - 10) << bound << false << QByteArray();
        QTest::newRow("header only") << packed.left(4) << bound << false << QByteArray();
        QTest::newRow("not a zlib stream") << withHeader(QByteArray(64, 'j'), 10) << bound << false << QByteArray();
    }

    void unpack()
    {
        QFETCH(QByteArray, input);
        QFETCH(qint64, bound);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, expected);
        // Filled beforehand, so a success must clear the text and not just leave it alone.
        QString error = QStringLiteral("stale");
        const QByteArray out = boundedUncompress(input, bound, &error);
        QCOMPARE(error.isEmpty(), accepted);
        QCOMPARE(out, expected);
    }

};

QTEST_GUILESS_MAIN(TestBoundedUncompress)
#include "tst_boundeduncompress.moc"
