// Hostile input for every driver: results stay within the interface, nothing crashes,
// and a driver still works afterwards. Run under AddressSanitizer to catch over-reads.
#include "modbusrtuslave.h"
#include "plcdriver.h"

#include <QRandomGenerator>

using namespace plcdrv;

namespace {

// The seed fixes the sequence, so a failing input has the same bytes again in the next run.
QByteArray noise(int size, quint32 seed)
{
    QRandomGenerator g(seed);
    QByteArray b(size, 0);
    for (int i = 0; i < size; ++i)
        b[i] = char(g.bounded(256));
    return b;
}

// Frames each driver knows, to be cut, merged and corrupted.
QList<QByteArray> knownFrames()
{
    return {hx("F0F1F20800011B84"), hx("F0F1F20C0012AABBCCDD426A"), hx("F0F1F2FFFF0212"), hx("F0F1F2"),
            hx("100200494B16"), hx("6803036802006C6E16"), hx("68FFFF68"), hx("E5"),
            hx("05"), hx("06"), hx("15"), hx("02453030034138"), hx("026A033644"), hx("02"), hx("0203"),
            hx("01034400000190FA"), hx("0111C02C"), withCrc(hx("011044280001021234")), withCrc(hx("0110442800")),
            hx("0103F5C00001B7FA"), withCrc(hx("0110F5E8000102ABCD"))};
}

// Each known frame gives its prefixes and remainders, one copy with a changed last byte, and
// joined pairs, which include a frame followed by itself, as when two frames arrive in one read.
// Single bytes and noise add input that does not depend on how a known frame starts.
QList<QByteArray> hostileInputs()
{
    QList<QByteArray> in{QByteArray()};
    for (int i = 0; i < 256; ++i)
        in.append(QByteArray(1, char(i)));
    const QList<QByteArray> frames = knownFrames();
    for (const QByteArray &f : frames) {
        for (int n = 1; n <= f.size(); ++n) {
            in.append(f.left(n));
            in.append(f.mid(n));
        }
        QByteArray wrong = f;
        // The XOR with 5A always changes the byte: 0111C02C becomes 0111C076, whose CRC no longer
        // fits. The index needs a non-empty frame, which holds for each entry of knownFrames().
        wrong[wrong.size() - 1] = char(wrong.at(wrong.size() - 1) ^ 0x5A);
        in.append(wrong);
        for (const QByteArray &g : frames)
            in.append(f + g);
    }
    in.append(noise(64 * 1024, 1));
    in.append(noise(300, 2));
    return in;
}

// The well-formed text is a number, "_station" and a number, as in 1_station1. These miss parts of
// it, overflow or negate the numbers, add characters, or use bytes outside ASCII.
QList<QByteArray> oddTypes()
{
    return {"", "_", "__", "abc", "1_", "_station", "1_station", "1_stationX", "0_st9", "1-station1",
            "99999999999999999999_station1", "1_station99999999999", "-1_station-1", "1_station1_extra",
            QByteArray(10000, '1'), QByteArray("1_station") + QByteArray(5000, '9'), "\xE9\xFF_station\x80"};
}

bool validResult(const QList<QByteArray> &r)
{
    if (r.isEmpty())
        return true;
    // Must come before the range check below: the text starts with 'l', 6C, which is no valid
    // first lead byte.
    if (r.first() == lengthError())
        return r.size() == 1;
    // The channel reads bytes 0 to 2 of the lead and strips three bytes from the entries with
    // mid(3), so a shorter entry would break it.
    for (const QByteArray &e : r) {
        if (e.size() < 3 && !(e.size() == 8 && e.startsWith(hx("F0F1F2"))))
            return false;
    }
    const QByteArray &lead = r.first();
    if (lead.startsWith(hx("F0F1F2")) && lead.size() == 8)
        return r.size() == 1;   // the bare negative answer of the maker's series
    // The casts matter where char is signed: a byte such as 80 would otherwise compare as negative
    // and pass the upper limits.
    return quint8(lead.at(0)) <= 2 && quint8(lead.at(1)) <= 1 && quint8(lead.at(2)) <= 3;
}

} // namespace

// Feeds the same hostile input to the six drivers, to the check library's driver functions and to
// its Modbus slave. Results are held to ranges and shapes, not to exact answers, because for most
// of this input only the interface is fixed.
class TestDriverBadInput : public QObject
{
    Q_OBJECT

private slots:
    void drivers_data();
    void drivers();
    void checkLibraryDriver_data();
    void checkLibraryDriver();
    void slaveNoise();
};

void TestDriverBadInput::drivers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("type");
    for (const QString &n : driverNames()) {
        QTest::newRow(qPrintable(n + QStringLiteral(" pass-through"))) << n << QByteArray("1_station1");
        QTest::newRow(qPrintable(n + QStringLiteral(" download"))) << n << QByteArray("0_station1");
    }
}

// Goes from set-up texts to test answers to reads on one loaded driver, so state left by an
// earlier stage is still there when the next begins; setType() is the only reset used between
// them.
void TestDriverBadInput::drivers()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, type);
    Driver d(name);
    QVERIFY2(d.load(), qPrintable(d.error()));

    for (const QByteArray &t : oddTypes()) {
        d.setType(t);
        QList<QByteArray> list;
        QByteArray kind;
        QCOMPARE(d.getPlcTestRequre(list, kind), 0);
        QVERIFY(!list.isEmpty());
    }
    // Calls the export directly because setType() passes constData(), which is never null.
    d.setPlcType(nullptr);

    const QList<QByteArray> inputs = hostileInputs();
    // Test answers of every kind: 0 or 2, and the request list keeps its shape.
    for (const QByteArray &in : inputs) {
        d.setType(type);
        QList<QByteArray> list;
        QByteArray kind;
        QCOMPARE(d.getPlcTestRequre(list, kind), 0);
        const int before = list.size();
        // With the list already filled, this second call hands in an answer instead of asking for
        // requests. Result 0 takes one request off the list, 2 leaves it as it was: a list of one
        // becomes empty or stays at one.
        QByteArray answer = in;
        const int r = d.getPlcTestRequre(list, answer);
        QVERIFY(r == 0 || r == 2);
        QCOMPARE(list.size(), r == 0 ? before - 1 : before);
    }
    // Reads of every kind, one after the other, tested and untested.
    for (bool tested : {false, true}) {
        d.setType(type);
        if (tested) {
            QList<QByteArray> list;
            QByteArray kind;
            d.getPlcTestRequre(list, kind);
            // An answer this driver accepts, so that the reads below also run in the tested state.
            // The match on plcdrv_x covers plcdrv_xc and plcdrv_xd but not plcdrv_hxu, which takes
            // 06 like plcdrv_h3u.
            QByteArray a = name == QLatin1String("VelTrx") ? withCrc(hx("F0F1F20A006001"))
                : name == QLatin1String("plcdrv_s7200") ? hx("100002000216")
                : name.contains(QLatin1String("plcdrv_x")) ? hx("0103020007F986") : hx("06");
            QCOMPARE(d.getPlcTestRequre(list, a), 0);
        }
        // No set-up happens between the inputs, so bytes a driver holds back from one read meet
        // the next one. The exports take a non-const reference and may rewrite it, hence a fresh
        // copy for each call.
        for (const QByteArray &in : inputs) {
            QByteArray chunk = in;
            const QList<QByteArray> r = d.recvDataDownload(chunk);
            QVERIFY2(validResult(r), qPrintable(in.left(32).toHex()));
            QByteArray f = in;
            const int c = d.comBaudCheck(f);
            QVERIFY(c >= 0 && c <= 5);
            f = in;
            const int rc = d.recvDataCheck(f);
            QVERIFY(rc >= 0 && rc <= 2);
        }
    }
    // After all of it a fresh set-up answers as before.
    d.setType("1_station1");
    const QByteArray probe = name == QLatin1String("VelTrx") ? hx("F0F1F20800011B84")
        : name == QLatin1String("plcdrv_s7200") ? hx("6803036802006C6E16")
        : name.contains(QLatin1String("plcdrv_x")) ? hx("0111C02C") : hx("02453030034138");
    if (name != QLatin1String("VelTrx"))
        QVERIFY(!d.recv(probe).isEmpty());
}

void TestDriverBadInput::checkLibraryDriver_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::newRow("type 0") << QByteArray("0");
    QTest::newRow("type 1") << QByteArray("1");
    QTest::newRow("type 42") << QByteArray("42");
}

// Here the type is a bare number and RecvDataDownload returns one byte array, not a list, so
// validResult() does not apply.
void TestDriverBadInput::checkLibraryDriver()
{
    QFETCH(QByteArray, type);
    // decltype takes only the function's type from its declaration; the address comes from the
    // loaded library.
    auto setType = vetchelExport<decltype(&::SetPlcType)>("SetPlcType");
    auto recv = vetchelExport<decltype(&::RecvDataDownload)>("RecvDataDownload");
    auto baud = vetchelExport<decltype(&::ComBaudCheck)>("ComBaudCheck");
    auto check = vetchelExport<decltype(&::RecvDataCheck)>("RecvDataCheck");
    QVERIFY(setType && recv && baud && check);
    for (const QByteArray &t : oddTypes())
        setType(t.constData());
    setType(type.constData());
    for (const QByteArray &in : hostileInputs()) {
        QByteArray b = in;
        const QByteArray r = recv(b);
        QVERIFY(r.isEmpty() || r.size() >= 3 || (r.size() == 8 && r.startsWith(hx("F0F1F2"))));
        b = in;
        const int c = baud(b);
        QVERIFY(c >= 0 && c <= 5);
        b = in;
        const int rc = check(b);
        QVERIFY(rc >= 0 && rc <= 2);
    }
    // The library stays loaded after this row, so the type is put back for the tests that follow.
    setType("0");
}

void TestDriverBadInput::slaveNoise()
{
    auto setComInfo = vetchelExport<decltype(&::SetComInfo)>("SetComInfo");
    auto flash = vetchelExport<decltype(&::FlashLocalRegister)>("FlashLocalRegister");
    auto dataCom = vetchelExport<decltype(&::DataCom)>("DataCom");
    auto next = vetchelExport<decltype(&::ComCommunication)>("ComCommunication");
    QVERIFY(setComInfo && flash && dataCom && next);
    ComInfo info;
    info.station = 1;
    setComInfo(&info);
    // Both memories start as zeros. The last loop expects only 0 or 1 in the bits, so a stray data
    // byte written there would show.
    QVector<quint8> bits(100);
    QVector<quint16> words(100);
    flash(bits.data(), words.data(), 100);

    QList<QByteArray> inputs = hostileInputs();
    // Requests with every function code and lying byte counts.
    for (int fc = 0; fc < 256; fc += 1) {
        // Address 0 and quantity 0064, 100, cover exactly the memories' size. The next request
        // asks for FFFF items and announces 255 data bytes but carries one.
        inputs.append(withCrc(QByteArray(1, 1) + char(fc) + hx("00000064")));
        inputs.append(withCrc(QByteArray(1, 1) + char(fc) + hx("0000FFFF FF 00")));
    }
    // The quantity of 100 registers would need 200 data bytes. The byte count disagrees with that
    // and also with the data, of which only half follows: 34 is announced and 17 bytes are sent.
    for (int count = 0; count < 256; count += 17)
        inputs.append(withCrc(hx("0110000000 64") + char(count) + QByteArray(count / 2, 0x11)));
    for (const QByteArray &in : inputs) {
        // The length argument is varied apart from the buffer: negative, zero, too short, exact,
        // and 100 bytes past the end.
        for (int length : {-1, 0, 3, int(in.size()), int(in.size()) + 100}) {
            QByteArray b = in;
            Modbus_RTU_Slave *s = dataCom(b, length);
            QVERIFY(s);
            QVERIFY(b.size() <= in.size());
            ReplyRecord *r = next();
            // The slave's handled flag and the reply record must tell the same story, so the
            // record is fetched right after each request.
            QCOMPARE(s->handled, r ? 1 : 0);
            if (r) {
                QCOMPARE(r->length, r->reply.size());
                // The CRC covers all but the last two reply bytes and is stored low byte first, as
                // withCrc() appends it.
                QCOMPARE(crc16(r->reply.left(r->length - 2)),
                         quint16(quint8(r->reply.at(r->length - 2)) | (quint8(r->reply.at(r->length - 1)) << 8)));
            }
        }
    }
    // Writes stayed inside the memories.
    for (quint8 b : bits)
        QVERIFY(b <= 1);
}

QTEST_APPLESS_MAIN(TestDriverBadInput)
#include "tst_driverbadinput.moc"
