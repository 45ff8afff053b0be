/*
 * Drives two loaded driver libraries, reached through Driver, with hand-made serial frames and
 * compares the records they return byte by byte. The helpers text() and record() build valid
 * frames and expected records, and the data tables pair chunks with results that run() plays in
 * order after setting the type and, where a row has one, passing a test answer. Both Driver
 * objects live as long as the test object, so buffered bytes, the mode and the stored answer carry
 * over from one test to the next until setType() is called.
 */
#include "plcdriver.h"

using namespace plcdrv;

namespace {

// STX, body, ETX and the two hex digits of the sum after STX up to ETX.
QByteArray text(const QByteArray &body)
{
    QByteArray f(1, 0x02);
    f.append(body).append(char(0x03));
    int sum = 0;
    // Starting at 1 leaves STX out, while ETX is already in place and counts: for the body E00 the
    // sum is 0x45 + 0x30 + 0x30 + 0x03 = 0xA8, sent as "A8".
    for (int i = 1; i < f.size(); ++i)
        sum += quint8(f.at(i));
    // The mask holds the sum to two digits and the padding supplies a leading zero: an empty body
    // sums to 0x03 and gives "03", not "3".
    f.append(QByteArray::number(sum & 0xFF, 16).rightJustified(2, '0').toUpper());
    return f;
}

// The CRC covers the payload and not the header: ENQ under header 000002 is expected as 00 00 02
// 05 7F 43.
QByteArray record(const char *header, const QByteArray &payload)
{
    return hx(header) + withCrc(payload);
}

} // namespace

class TestInovanceDrivers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Must stay ahead of the other tests that use m_hxu. Qt Test runs the slots in the order of
    // declaration, and the first setType() would end the state this one looks at.
    void hxuTestedAtLoad();
    void frameCheck_data();
    void frameCheck();
    void testAnswer_data();
    void testAnswer();
    void h3u_data();
    void h3u();
    void hxu_data();
    void hxu();
    void setPlcTypeDropsPartialFrame();
    void bufferIsBounded();

private:
    void run(Driver &d, const QByteArray &type, const QByteArray &answer,
             const QList<QByteArray> &chunks, const QList<QByteArray> &results);
    Driver m_h3u{QStringLiteral("plcdrv_h3u")};
    Driver m_hxu{QStringLiteral("plcdrv_hxu")};
};

void TestInovanceDrivers::initTestCase()
{
    // A failure in initTestCase() makes Qt Test skip the remaining tests, so they can rely on both
    // libraries being loaded.
    QVERIFY2(m_h3u.load(), qPrintable(m_h3u.error()));
    QVERIFY2(m_hxu.load(), qPrintable(m_hxu.error()));
}

void TestInovanceDrivers::hxuTestedAtLoad()
{
    // Tested and in download mode before any SetPlcType.
    const QByteArray f = text("E00");
    // Leaving off the last two bytes removes the sum digits, so the payload is 02 45 30 30 03.
    QCOMPARE(m_hxu.recv(f), QList<QByteArray>{record("000002", f.left(f.size() - 2))});
    // No test answer is stored yet: a payload taken from it is empty.
    QCOMPARE(m_hxu.recv(text(QByteArray(1, 0x01) + "00")), QList<QByteArray>{record("000002", QByteArray())});
}

void TestInovanceDrivers::frameCheck_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("h3u");
    QTest::addColumn<int>("hxu");
    QTest::newRow("ENQ") << hx("05") << 0 << 0;
    QTest::newRow("ACK") << hx("06") << 0 << 0;
    // The one row on which the two drivers differ: a lone NAK is a frame for m_h3u (0) and is
    // refused by m_hxu (2).
    QTest::newRow("NAK") << hx("15") << 0 << 2;
    QTest::newRow("text frame") << hx("02453030034138") << 0 << 0;
    QTest::newRow("lower-case digits") << hx("02453030036138") << 0 << 0;
    QTest::newRow("wrong sum") << hx("02453030034139") << 2 << 2;
    QTest::newRow("no ETX") << hx("02453030044138") << 2 << 2;
    // The first sum digit is 0x47, the letter G.
    QTest::newRow("digits not hex") << hx("024530300347 38") << 2 << 2;
    // STX, ETX and the digits "03": four bytes are the least a text frame can have, which is why
    // the three bytes in the next row are refused.
    QTest::newRow("shortest text frame") << text("") << 0 << 0;
    QTest::newRow("three bytes") << hx("020303") << 2 << 2;
    QTest::newRow("ENQ twice") << hx("0505") << 2 << 2;
    QTest::newRow("empty") << QByteArray() << 2 << 2;
    QTest::newRow("other byte") << hx("30") << 2 << 2;
}

void TestInovanceDrivers::frameCheck()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, h3u);
    QFETCH(int, hxu);
    QCOMPARE(m_h3u.check(frame), h3u);
    QCOMPARE(m_h3u.answerCheck(frame), h3u);
    QCOMPARE(m_hxu.check(frame), hxu);
    QCOMPARE(m_hxu.answerCheck(frame), hxu);
}

void TestInovanceDrivers::testAnswer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("h3u");
    QTest::addColumn<int>("hxu");
    QTest::newRow("ACK") << hx("06") << 0 << 0;
    QTest::newRow("text") << text("01") << 0 << 0;
    QTest::newRow("NAK") << hx("15") << 0 << 2;
    QTest::newRow("empty") << QByteArray() << 2 << 2;
    QTest::newRow("noise") << QByteArray(64, 'z') << 2 << 2;
}

// Plays the two-step test on both drivers. The first getPlcTestRequre() call hands out ENQ as the
// request, the second judges the answer. In the "empty" row both calls get an empty array, yet the
// first returns 0 and the second 2, so emptiness alone does not mark the first call.
void TestInovanceDrivers::testAnswer()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, h3u);
    QFETCH(int, hxu);
    for (Driver *d : {&m_h3u, &m_hxu}) {
        d->setType("0_station1");
        QList<QByteArray> list;
        QByteArray kind;
        QCOMPARE(d->getPlcTestRequre(list, kind), 0);
        QCOMPARE(list, QList<QByteArray>{hx("05")});
        QVERIFY(kind.isEmpty());
        QByteArray a = answer;
        const int expected = d == &m_h3u ? h3u : hxu;
        QCOMPARE(d->getPlcTestRequre(list, a), expected);
        // An accepted answer empties the list; after a refused one it still has its one entry.
        QCOMPARE(list.size(), expected == 0 ? 0 : 1);
    }
    // The Hxu driver answers in download mode only once tested.
    const QByteArray f = text("E00");
    // Comparing three bytes checks the header alone: 000002 after a passed test, 000001 after a
    // failed one.
    QCOMPARE(m_hxu.recv(f).first().left(3), hxu == 0 ? hx("000002") : hx("000001"));
}

// Feeds the chunks one by one to the same driver, so a result may depend on the chunks before it.
// There must be a result for every chunk, since results is indexed in step with chunks.
void TestInovanceDrivers::run(Driver &d, const QByteArray &type, const QByteArray &answer,
                              const QList<QByteArray> &chunks, const QList<QByteArray> &results)
{
    d.setType(type);
    // A null answer means that the test step is left out and no answer gets stored, which the
    // untested rows rely on.
    if (!answer.isNull())
        QCOMPARE(d.passTest(answer), 0);
    for (int i = 0; i < chunks.size(); ++i) {
        // Needs a variable of its own, because recvDataDownload() may rewrite the chunk it is
        // given.
        QByteArray chunk = chunks.at(i);
        const QList<QByteArray> r = d.recvDataDownload(chunk);
        QCOMPARE(r.size(), 1);
        QCOMPARE(r.first().toHex(' '), results.at(i).toHex(' '));
    }
}

void TestInovanceDrivers::h3u_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("results");

    const QByteArray e00 = hx("02453030034138");
    QTest::newRow("examples, mode 0")
        << QByteArray("0_station1") << QByteArray()
        << QList<QByteArray>{hx("05"), e00, hx("15")}
        << QList<QByteArray>{hx("000002057F43"), hx("00000202453030031CC2"), hx("000002157E8F")};
    // A whole frame gives 000002FF. The frame split after two bytes gives a length error first and
    // 000002FF once the other five have arrived.
    QTest::newRow("pass-through")
        << QByteArray("1_station1") << QByteArray()
        << QList<QByteArray>{e00, hx("05"), hx("0245"), hx("3030 034138")}
        << QList<QByteArray>{hx("000002FF"), hx("000002FF"), lengthError(), hx("000002FF")};
    // The digit before the underscore selects the mode; with a hyphen instead, the leading 1 has
    // no effect and e00 is answered as in mode 0.
    QTest::newRow("text without separator stays mode 0")
        << QByteArray("1-station1") << QByteArray()
        << QList<QByteArray>{e00} << QList<QByteArray>{hx("00000202453030031CC2")};
    const QByteArray open = text(QByteArray("j") + char(0x11));
    const QByteArray close = hx("026A03 3644");
    const QByteArray h = text("h123456");
    const QByteArray stored = text("0123");
    QByteArray patched = stored;
    // Byte 3 of the stored frame is the character 2 (0x32). The sum digits behind it stay as they
    // were; the CRC that record() adds covers the changed bytes.
    patched[3] = 1;
    QByteArray cleared = stored;
    cleared[3] = 0;
    // The header follows the download: 010000 on opening, 000000 while it runs, 020000 on closing.
    // After that the stored answer comes back with byte 3 set to 1, and a second opening gets
    // 000002 with no payload instead of 010000.
    QTest::newRow("one download per set-up")
        << QByteArray("0_station1") << stored
        << QList<QByteArray>{open, h, e00, close, text(QByteArray("j") + char(0x10)), open}
        << QList<QByteArray>{record("010000", QByteArray()), record("000000", h.left(4)),
                             record("000000", e00.left(5)), record("020000", close.left(3)),
                             record("000002", patched), record("000002", QByteArray())};
    // With no opening frame first, closing is answered under 000002 and byte 3 reads 0 instead of
    // 1. The 0x04 frame comes back as its first three bytes, so without its ETX.
    QTest::newRow("patches reset byte 3")
        << QByteArray("0_station1") << stored
        << QList<QByteArray>{close, text(QByteArray("j") + char(0x04)), text(QByteArray("j") + char(0x10))}
        << QList<QByteArray>{record("000002", close.left(3)), record("000002", text(QByteArray("j") + char(0x04)).left(3)),
                             record("000002", cleared)};
    // A stored ACK is one byte long and has no byte 3 to change, so it is returned as it is.
    QTest::newRow("short stored answer is not patched")
        << QByteArray("0_station1") << hx("06")
        << QList<QByteArray>{close, text(QByteArray("j") + char(0x10))}
        << QList<QByteArray>{record("000002", close.left(3)), record("000002", hx("06"))};
    QTest::newRow("no stored answer reads as empty")
        << QByteArray("0_station1") << QByteArray()
        << QList<QByteArray>{close, text(QByteArray("j") + char(0x10)), text(QByteArray("j") + char(0x7F))}
        << QList<QByteArray>{record("000002", close.left(3)), record("000002", QByteArray()),
                             record("000002", text(QByteArray("j") + char(0x7F)).left(3))};
}

void TestInovanceDrivers::h3u()
{
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, answer);
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, results);
    run(m_h3u, type, answer, chunks, results);
}

void TestInovanceDrivers::hxu_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("results");

    const QByteArray e00 = hx("02453030034138");
    // ENQ is answered on the spot: second header byte 1, then ACK as payload. NAK is no frame for
    // this driver, so it stays in the buffer and the chunks after it cannot complete one either.
    QTest::newRow("pass-through")
        << QByteArray("1_station4") << QByteArray()
        << QList<QByteArray>{hx("05"), hx("06"), e00, hx("15"), hx("0230"), hx("45")}
        << QList<QByteArray>{hx("00010006"), hx("000002FF"), hx("000002FF"), lengthError(), lengthError(), lengthError()};
    QTest::newRow("pass-through reassembly")
        << QByteArray("1_station4") << QByteArray()
        << QList<QByteArray>{hx("0245"), hx("3030"), hx("034138")}
        << QList<QByteArray>{lengthError(), lengthError(), hx("000002FF")};
    // Setting a type ends the tested state that the library has on loading, so even valid frames
    // get 000001.
    QTest::newRow("download untested")
        << QByteArray("0_station1") << QByteArray()
        << QList<QByteArray>{e00, hx("05")} << QList<QByteArray>{hx("000001"), hx("000001")};
    const QByteArray stored = text("ABCD");
    QByteArray withFirst = stored;
    // Changes nothing here, as a text frame already starts with STX; the row with the stored ACK
    // shows the overwrite, where 06 comes back as 02.
    withFirst[0] = 0x02;
    const QByteArray c01 = text(QByteArray(1, 0x01) + "0000");
    const QByteArray c0f = text(QByteArray(1, 0x0F) + "123456");
    // Command 0x01 is answered from the stored answer, 0x0F with the first six bytes of its own
    // frame. An incomplete frame gives 000001 in this mode, not a length error.
    QTest::newRow("download tested")
        << QByteArray("0_station1") << stored
        << QList<QByteArray>{c01, c0f, e00, hx("05"), hx("0245"), hx("15")}
        << QList<QByteArray>{record("000002", withFirst), record("000002", c0f.left(6)),
                             record("000002", e00.left(5)), record("000002", hx("05")), hx("000001"), hx("000001")};
    // The frame has five bytes, 02 10 03 31 33, so a cut at six takes it whole, sum digits
    // included.
    QTest::newRow("command 0x10 shorter than six bytes")
        << QByteArray("0_station1") << hx("06")
        << QList<QByteArray>{text(QByteArray(1, 0x10))}
        << QList<QByteArray>{record("000002", text(QByteArray(1, 0x10)))};
    QTest::newRow("ACK as stored answer")
        << QByteArray("0_station1") << hx("06")
        << QList<QByteArray>{text(QByteArray(1, 0x03))} << QList<QByteArray>{record("000002", hx("02"))};
}

void TestInovanceDrivers::hxu()
{
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, answer);
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, results);
    run(m_hxu, type, answer, chunks, results);
}

void TestInovanceDrivers::setPlcTypeDropsPartialFrame()
{
    for (Driver *d : {&m_h3u, &m_hxu}) {
        d->setType("1_station1");
        QCOMPARE(d->recv(hx("0245")), QList<QByteArray>{lengthError()});
        // Setting the same type again is enough to drop the kept 02 45; the remaining five bytes
        // then cannot form a frame.
        d->setType("1_station1");
        QCOMPARE(d->recv(hx("3030034138")), QList<QByteArray>{lengthError()});

        // A frame completed from the buffer is written back whole.
        d->setType("1_station1");
        QCOMPARE(d->recv(hx("0245")), QList<QByteArray>{lengthError()});
        QByteArray rest = hx("3030034138");
        QCOMPARE(d->recvDataDownload(rest), QList<QByteArray>{hx("000002FF")});
        // A caller that forwards the chunk after 000002FF thus sends all seven bytes, not just the
        // five that came last.
        QCOMPARE(rest, hx("02453030034138"));
    }
}

void TestInovanceDrivers::bufferIsBounded()
{
    for (Driver *d : {&m_h3u, &m_hxu}) {
        d->setType("1_station1");
        // 4095 bytes of noise and the next two make 4097. If the noise were kept, the frame sent
        // after it would not start at its STX and could not be recognised.
        QCOMPARE(d->recv(QByteArray(4095, 'z')), QList<QByteArray>{lengthError()});
        // The kept noise would make the buffer longer than any frame: it is dropped.
        QCOMPARE(d->recv(hx("0245")), QList<QByteArray>{lengthError()});
        QByteArray rest = hx("3030034138");
        QCOMPARE(d->recvDataDownload(rest), QList<QByteArray>{hx("000002FF")});
        QCOMPARE(rest, hx("02453030034138"));
    }
}

QTEST_APPLESS_MAIN(TestInovanceDrivers)
#include "tst_inovancedrivers.moc"
