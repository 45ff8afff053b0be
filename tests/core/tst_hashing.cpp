/*
 * Checks the SHA-256, HMAC, base64url and MD5 helpers against two kinds of reference: fixed known
 * answers, and Qt's own hash classes for inputs without one. patternBytes() supplies repeatable
 * data, so sizes can be chosen to hit block boundaries. The text helpers build on the same digests
 * but differ in how they treat empty input. md5FileHex() reports a file it cannot read as an empty
 * string, which no real digest equals, since even an empty file gives 32 characters. The last
 * tests read from /proc and so need Linux.
 */
#include "core/hashing.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray qtSha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Fills a buffer with a fixed sequence: 7, 138, then 269 & 0xff = 13. As 131 is odd, it repeats
// only after 256 bytes, so neighbouring 64-byte blocks differ. The loop has to write every byte
// because the buffer starts uninitialized. The largest size used, 3158073, keeps i * 131 near 414
// million, within int.
QByteArray patternBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 7) & 0xff);
    return bytes;
}

} // namespace

class TestHashing : public QObject
{
    Q_OBJECT
private slots:
    void sha256Vectors_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("hex");
        QTest::newRow("empty") << QByteArray()
            << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        QTest::newRow("abc") << QByteArray("abc")
            << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        // SHA-256 adds one marker byte and an 8-byte length: 56 + 9 = 65, one more than a 64-byte
        // block holds.
        QTest::newRow("448 bits, two blocks")
            << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
            << QByteArray("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    }
    void sha256Vectors()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, hex);
        QCOMPARE(sha256(message).toHex(), hex);
    }

    // Lengths around the padding boundaries: 55 bytes fit one block, 56 need two.
    void sha256Lengths_data()
    {
        QTest::addColumn<int>("size");
        // 119 and 120 repeat the boundary one block later: 119 + 9 = 128 fills two blocks, 120
        // needs a third.
        for (int size : {1, 55, 56, 57, 63, 64, 65, 119, 120, 1000, 100000})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }
    void sha256Lengths()
    {
        QFETCH(int, size);
        const QByteArray message = patternBytes(size);
        const QByteArray digest = sha256(message);
        // The digest is 32 raw bytes; callers that want text use toHex() or the hex helpers.
        QCOMPARE(digest.size(), 32);
        QCOMPARE(digest, qtSha256(message));
    }

    // The key lengths surround the 64-byte block of SHA-256: HMAC pads shorter keys with zeros,
    // uses 64 bytes as they are and hashes longer keys first. The expected value is not in the
    // table; the test gets it from Qt.
    void hmacSha256Vectors_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("rfc4231 case 1") << QByteArray(20, char(0x0b)) << QByteArray("Hi There");
        QTest::newRow("rfc4231 case 2") << QByteArray("Jefe") << QByteArray("what do ya want for nothing?");
        QTest::newRow("rfc4231 case 6") << QByteArray(131, char(0xaa))
            << QByteArray("Test Using Larger Than Block-Size Key - Hash Key First");
        QTest::newRow("empty key") << QByteArray() << QByteArray("message");
        QTest::newRow("64-byte key") << patternBytes(64) << QByteArray("message");
        QTest::newRow("65-byte key") << patternBytes(65) << QByteArray("message");
        QTest::newRow("empty both") << QByteArray() << QByteArray();
    }
    void hmacSha256Vectors()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, message);
        // Qt takes the message first and hmacSha256() the key first. Both are QByteArray, so a
        // swap would still compile.
        const QByteArray expected = QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
        QCOMPARE(hmacSha256(key, message), expected);
    }
    void hmacKnownAnswer()
    {
        QCOMPARE(hmacSha256(QByteArray(20, char(0x0b)), "Hi There").toHex(),
                 QByteArray("b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"));
        // A key over 64 bytes counts as its digest.
        const QByteArray longKey = patternBytes(65);
        // The 32-byte digest fits a block and is not hashed again, so both calls end up with the
        // same key.
        QCOMPARE(hmacSha256(longKey, "m"), hmacSha256(sha256(longKey), "m"));
    }

    void base64Url_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("one byte") << QByteArray("f") << QByteArray("Zg");
        QTest::newRow("two bytes") << QByteArray("fo") << QByteArray("Zm8");
        QTest::newRow("three bytes") << QByteArray("foo") << QByteArray("Zm9v");
        // The bits of fb ff split into 111110, 111111 and 1111 padded to 111100: values 62, 63 and
        // 60, giving "-", "_" and "8". Plain base64 would write "+/8=".
        QTest::newRow("plus and slash") << QByteArray::fromHex("fbff") << QByteArray("-_8");
        QTest::newRow("all high") << QByteArray::fromHex("ffffff") << QByteArray("____");
    }
    void base64Url()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, encoded);
        const QByteArray text = base64UrlEncode(bytes);
        QCOMPARE(text, encoded);
        QVERIFY(!text.contains('+') && !text.contains('/') && !text.contains('='));
        QCOMPARE(base64UrlDecode(text), bytes);
    }
    void base64UrlDecodePadding_data()
    {
        // Decoding has to work without "=" padding, which the encoder leaves out, and also with
        // it.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("two chars") << QByteArray("Zg") << QByteArray("f");
        QTest::newRow("three chars") << QByteArray("Zm8") << QByteArray("fo");
        QTest::newRow("four chars") << QByteArray("Zm9v") << QByteArray("foo");
        QTest::newRow("already padded") << QByteArray("Zg==") << QByteArray("f");
        QTest::newRow("url alphabet") << QByteArray("-_8") << QByteArray::fromHex("fbff");
    }
    void base64UrlDecodePadding()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(base64UrlDecode(text), bytes);
    }

    void hexDigests()
    {
        const QString emptyDigest = QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        // The two helpers part on empty input: sha256HexOrEmpty() returns an empty string,
        // sha256Hex() the digest of zero bytes.
        QCOMPARE(sha256HexOrEmpty(QByteArray()), QString());
        QCOMPARE(sha256HexOrEmpty(QString()), QString());
        QCOMPARE(sha256Hex(QString()), emptyDigest);

        // Characters outside ASCII show that text is hashed as UTF-8; another encoding would give
        // other bytes and another digest.
        const QString text = QString::fromUtf8("密码Abc");
        const QString expected = QString::fromLatin1(qtSha256(text.toUtf8()).toHex());
        QCOMPARE(sha256Hex(text), expected);
        QCOMPARE(sha256HexOrEmpty(text), expected);
        QCOMPARE(sha256HexOrEmpty(text.toUtf8()), expected);
        // Pins the hex digits to lower case for the helpers too, as they were just compared with
        // this text.
        QCOMPARE(expected, expected.toLower());
    }

    void md5File_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("small") << 3;
        // For a reader that works in 1 MiB pieces, these sizes end exactly on a boundary, one byte
        // past it, and in a partial piece after three full ones.
        QTest::newRow("one block") << 1024 * 1024;
        QTest::newRow("block and a byte") << 1024 * 1024 + 1;
        QTest::newRow("three blocks and some") << 3 * 1024 * 1024 + 12345;
    }
    void md5File()
    {
        QFETCH(int, size);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("archive.zip"));
        const QByteArray content = patternBytes(size);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), qint64(size));
        // QFile buffers writes; closing flushes them, so md5FileHex() finds the whole content on
        // disk.
        file.close();

        const QString digest = md5FileHex(path);
        QCOMPARE(digest.size(), 32);
        QCOMPARE(digest, QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex()));
        if (size == 0)
            QCOMPARE(digest, QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    }
    void md5FileUnreadable()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QCOMPARE(md5FileHex(dir.filePath(QStringLiteral("missing.zip"))), QString());
        // A directory cannot be read as a file and counts as unreadable, like a missing path.
        QCOMPARE(md5FileHex(dir.path()), QString());
        // Opens fine, but reading at offset 0 fails (EIO): no digest of
        // "nothing read" may come back, and the loop must end.
        QCOMPARE(md5FileHex(QStringLiteral("/proc/self/mem")), QString());
    }
    void md5FileWithoutReportedSize()
    {
        // /proc files report a size of zero but do have content.
        QFile file(QStringLiteral("/proc/self/cmdline"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        // Without content the comparison would hold even for a reader that trusts the reported
        // size and stops at once.
        QVERIFY(!content.isEmpty());
        QCOMPARE(md5FileHex(file.fileName()),
                 QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex()));
    }
};

QTEST_GUILESS_MAIN(TestHashing)
#include "tst_hashing.moc"
