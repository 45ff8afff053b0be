/*
 * Replays download sessions against the drivers through ChannelReplay and checks what the tool and
 * the PLC would receive and what would be recorded. recordings() is the common table, and the test
 * rows carry only an index into it. wholeFrames() compares uncut sessions with exact expected
 * bytes; everySplit() and byteByByte() then take the uncut result as their reference and demand
 * the same from cut streams. The loaded drivers are shared between tests and keep state, so each
 * replay starts with setUp().
 */
#include "channelreplay.h"

using namespace plcdrv;

namespace {

// The length counts the whole frame, low byte first: three start bytes, two for the length, one
// command byte, the data and two CRC bytes. Four data bytes give 12, sent as 0C00.
QByteArray trx(quint8 command, const QByteArray &data = QByteArray())
{
    QByteArray f = hx("F0F1F2");
    const int len = 8 + data.size();
    f.append(char(len & 0xFF)).append(char(len >> 8)).append(char(command)).append(data);
    return withCrc(f);
}

// The checksum leaves out the leading 02 but includes the closing 03, and is sent as two uppercase
// hex digits. For "E00" it is 45 + 30 + 30 + 03 = A8, sent as the characters 41 38.
QByteArray text(const QByteArray &body)
{
    QByteArray f(1, 0x02);
    f.append(body).append(char(0x03));
    int sum = 0;
    for (int i = 1; i < f.size(); ++i)
        sum += quint8(f.at(i));
    return f + QByteArray::number(sum & 0xFF, 16).rightJustified(2, '0').toUpper();
}

QByteArray ppi(const QByteArray &dataAndFc)
{
    // 68 LE LE 68 DA SA FC data FCS 16
    QByteArray body = hx("0200") + dataAndFc;
    // Only the body is summed, not the 68 bytes and lengths before it. For 6C the body is 02 00
    // 6C, so the length is 3 and the sum 6E. The length is a single byte, which limits the body to
    // 255 bytes.
    int sum = 0;
    for (char c : body)
        sum += quint8(c);
    QByteArray f = hx("68");
    f.append(char(body.size())).append(char(body.size())).append(char(0x68)).append(body);
    return f.append(char(sum & 0xFF)).append(char(0x16));
}

QByteArray plcIdentification()
{
    QByteArray a = hx("F0F1F22F006001" "0002000300" "0A000107020000" "0001"
                      "000000000000000000000000000000000000" "020002000E00");
    // Has to happen before withCrc() so that the CRC covers it. The length field 2F00 is 47: the
    // 45 bytes built here plus the CRC.
    a[10] = char(0x55);
    return withCrc(a);
}

// Yields only the digits 0 to 9, so the filler never contains a control byte such as 02, 03 or 10
// that a driver could take for framing.
QByteArray counting(int n)
{
    QByteArray d;
    for (int i = 0; i < n; ++i)
        d.append(char('0' + i % 10));
    return d;
}

struct Recorded
{
    const char *driver;
    bool passThrough;
    Session session;
    bool splits;        // the driver reassembles frames cut across reads
};

// wholeFrames() refers to these frames by position, so inserting or moving one shifts its expected
// results. trxPieces() also relies on the VelTrx session being first.
QList<Recorded> recordings()
{
    QList<Recorded> all;
    all.append({"VelTrx", false,
                {"0_station-1", {plcIdentification()},
                 {trx(0x01), trx(0x11, hx("01")), trx(0x11, hx("01")), trx(0x03, hx("05")),
                  trx(0x12, hx("AABBCCDD")), trx(0x10, counting(200)), trx(0x10, counting(17)),
                  trx(0x20, hx("26")), trx(0x02)}},
                false});
    const QByteArray poll = hx("100200494B16");
    // The test answer has a foreign byte before and after 100002000216, and set-up must still
    // accept it.
    all.append({"plcdrv_s7200", true,
                {"1_station2", {hx("AA100002000216E5")},
                 {poll, hx("6803036802006C6E16"), hx("E5"), poll, ppi(hx("6C") + counting(20)), poll,
                  hx("100200 5C5E16")}},
                true});
    all.append({"plcdrv_s7200", false,
                {"0_station2", {hx("100002000216")}, {poll, ppi(hx("6C") + counting(40)), poll}},
                true});
    all.append({"plcdrv_h3u", false,
                {"0_station1", {hx("06")},
                 {hx("05"), text("E00"), text(QByteArray("j") + char(0x11)), text("h0123"),
                  text("E10" + counting(60)), text("E10" + counting(9)), text(QByteArray("j") + char(0x10)),
                  text(QByteArray("j") + char(0x03)), hx("05"), text("E00")}},
                true});
    all.append({"plcdrv_h3u", true,
                {"1_station1", {hx("06")}, {hx("05"), text("E00"), text("E10" + counting(30)), hx("15")}},
                true});
    all.append({"plcdrv_hxu", true,
                {"1_station1", {hx("06")}, {hx("05"), text("E00"), hx("06"), text("E10" + counting(30)), hx("05")}},
                true});
    all.append({"plcdrv_hxu", false,
                {"0_station1", {text("ABCD")},
                 {hx("05"), text(QByteArray(1, 0x01) + "00"), text(QByteArray(1, 0x0F) + counting(8)), text("E00")}},
                false});
    // The order matters: the write of 1234 to register 4428 lies between the two reads of 4400 and
    // changes what the second one is answered with.
    all.append({"plcdrv_xc", true,
                {"1_station1", {hx("0103020007F986")},
                 {hx("01034400000190FA"), hx("0111C02C"), withCrc(hx("010300100004")), withCrc(hx("011044280001021234")),
                  withCrc(hx("010300100004")), hx("01034400000190FA"), withCrc(hx("0110001000020400010002"))}},
                true});
    all.append({"plcdrv_xd", true,
                {"1_station1", {hx("0103020007F986")},
                 {withCrc(hx("0103F5C00001")), hx("0111C02C"), withCrc(hx("0110F5E8000102ABCD")),
                  withCrc(hx("0103F5C00001")), withCrc(hx("010300100004"))}},
                true});
    all.append({"plcdrv_xc", false,
                {"0_station1", {hx("0103020007F986")}, {hx("01034400000190FA"), withCrc(hx("010300100004"))}},
                false});
    return all;
}

// Each driver is loaded once and kept until the process ends. The reference points into the hash,
// so assigning d also stores the new entry. Callers share one driver state per name and must not
// interleave two replays of the same driver.
Driver &driver(const QString &name)
{
    static QHash<QString, Driver *> loaded;
    Driver *&d = loaded[name];
    if (!d) {
        d = new Driver(name);
        if (!d->load())
            qFatal("cannot load %s", qPrintable(name));
    }
    return *d;
}

} // namespace

class TestDriverReplay : public QObject
{
    Q_OBJECT

private slots:
    void wholeFrames_data();
    void wholeFrames();
    void everySplit_data();
    void everySplit();
    void byteByByte_data();
    void byteByByte();
    void trxPieces();

private:
    // Not a slot, so Qt Test does not run it as a test of its own.
    void sessions(bool reassemblingOnly);
};

// Drivers and modes that take each read as one frame are replayed whole only.
void TestDriverReplay::sessions(bool reassemblingOnly)
{
    // The row keeps the position in the full list even when sessions are filtered out, because the
    // tests look it up with recordings().at(index).
    QTest::addColumn<int>("index");
    const QList<Recorded> all = recordings();
    for (int i = 0; i < all.size(); ++i)
        if (!reassemblingOnly || all.at(i).splits)
            QTest::addRow("%s %s %d", all.at(i).driver, all.at(i).passThrough ? "pass-through" : "download", i) << i;
}

void TestDriverReplay::wholeFrames_data()
{
    sessions(false);
}

// Each branch fixes the bytes for one driver and mode; the last one is left with plcdrv_xc in
// download mode, where the tool gets nothing and nothing is recorded.
void TestDriverReplay::wholeFrames()
{
    QFETCH(int, index);
    const Recorded rec = recordings().at(index);
    ChannelReplay channel(driver(QLatin1String(rec.driver)), rec.passThrough);
    const ChannelResult r = channel.replay(rec.session);
    QVERIFY(r.tested);
    // Counts results whose lead is under three bytes, which read() drops without any other trace.
    QCOMPARE(channel.shortLeads(), 0);
    const QList<QByteArray> &f = rec.session.frames;
    const QByteArray name(rec.driver);
    if (name == "VelTrx") {
        // One download, opened by the identification and sent at its end; the repeat is not recorded.
        QCOMPARE(r.sent.size(), 1);
        // f[2] repeats f[1] and is absent. f[8] is present although it ends the download, because
        // read() appends the chunk before it sends the recording.
        QCOMPARE(r.sent.first(), (QList<QByteArray>{f[0], f[1], f[3], f[4], f[5], f[6], f[7], f[8]}));
        QVERIFY(r.toTool.startsWith(plcIdentification()));
        QVERIFY(r.toTool.endsWith(hx("F0F1F2090060026DA6")));
    } else if (name == "plcdrv_s7200" && rec.passThrough) {
        // One answer for each of the three polls, f[0], f[3] and f[5]; the PLC sees only the other
        // frames.
        QCOMPARE(r.toTool, hx("100002000216100002000216100002000216"));
        QCOMPARE(r.toPlc, f[1] + f[2] + f[4] + f[6]);
    } else if (name == "plcdrv_s7200") {
        // In download mode the channel writes every payload back, the pass-on byte too.
        QCOMPARE(r.toTool, hx("100002000216 FF 100002000216"));
        // The locally answered polls carry disposition 0; nothing ends a download.
        QCOMPARE(r.recording, (QList<QByteArray>{f[0], f[2]}));
        QVERIFY(r.sent.isEmpty());
    } else if (name == "plcdrv_h3u" && !rec.passThrough) {
        QCOMPARE(r.sent.size(), 1);
        // The recording runs from f[2] to f[7]. The frames before and after it are answered to the
        // tool but not recorded.
        QCOMPARE(r.sent.first(), f.mid(2, 6));
        QVERIFY(r.toTool.startsWith(withCrc(hx("05"))));
        QVERIFY(r.toTool.endsWith(withCrc(f[9].left(f[9].size() - 2))));
    } else if (name == "plcdrv_h3u") {
        QVERIFY(r.toTool.isEmpty());
        QCOMPARE(r.toPlc, f[0] + f[1] + f[2] + f[3]);
    } else if (name == "plcdrv_hxu" && rec.passThrough) {
        // The two 05 frames, f[0] and f[4], are answered with 06 on the spot, while the tool's own
        // 06 in f[2] goes on to the PLC.
        QCOMPARE(r.toTool, hx("0606"));
        QCOMPARE(r.toPlc, f[1] + f[2] + f[3]);
    } else if (name == "plcdrv_hxu") {
        QVERIFY(r.sent.isEmpty() && r.recording.isEmpty());
        // The second frame is answered with ABCD, the PLC's answer from the test, so this result
        // depends on set-up as well as on the reads.
        QCOMPARE(r.toTool, withCrc(hx("05")) + withCrc(text("ABCD")) + withCrc(f[2].left(6)) + withCrc(f[3].left(5)));
    } else if (name == "plcdrv_xc" && rec.passThrough) {
        // The first read of 4400 returns the PLC's test answer, 0007. After f[3] wrote 1234 the
        // same read returns 0034, the low byte, although that write was also forwarded.
        QCOMPARE(r.toTool, hx("0103020007F986") + hx("01110110FF00BC") + withCrc(hx("0103020034")));
        QCOMPARE(r.toPlc, f[2] + f[3] + f[4] + f[6]);
    } else if (name == "plcdrv_xd") {
        // The same pattern at other registers: 0007 first, then 00CD after ABCD was written.
        // Unlike plcdrv_xc, this driver lets 0111C02C through to the PLC.
        QCOMPARE(r.toTool, hx("0103020007F986") + withCrc(hx("01030200CD")));
        QCOMPARE(r.toPlc, f[1] + f[2] + f[4]);
    } else {
        QVERIFY(r.toTool.isEmpty() && r.recording.isEmpty());
    }
}

void TestDriverReplay::everySplit_data()
{
    sessions(true);
}

// Cuts one frame at a time, at each inner position, and replays the full session for each cut. The
// channel records the chunk it passed in, so equal recordings also mean the driver put the
// reassembled frame back into that argument.
void TestDriverReplay::everySplit()
{
    QFETCH(int, index);
    const Recorded rec = recordings().at(index);
    ChannelReplay channel(driver(QLatin1String(rec.driver)), rec.passThrough);
    const ChannelResult whole = channel.replay(rec.session);
    int runs = 0;
    for (int i = 0; i < rec.session.frames.size(); ++i) {
        const QByteArray &f = rec.session.frames.at(i);
        // A frame of n bytes gives n - 1 cuts; a single byte such as 05 gives none.
        for (int at = 1; at < f.size(); ++at) {
            const ChannelResult split = channel.replay(rec.session, i, at);
            if (!(split == whole))
                QFAIL(qPrintable(QStringLiteral("frame %1 cut at %2: %3 instead of %4")
                                     .arg(i).arg(at).arg(QLatin1String(describe(split)), QLatin1String(describe(whole)))));
            ++runs;
        }
    }
    // Keeps the test from passing without having compared anything.
    QVERIFY(runs > 0);
}

void TestDriverReplay::byteByByte_data()
{
    sessions(true);
}

void TestDriverReplay::byteByByte()
{
    QFETCH(int, index);
    const Recorded rec = recordings().at(index);
    ChannelReplay channel(driver(QLatin1String(rec.driver)), rec.passThrough);
    const ChannelResult whole = channel.replay(rec.session);
    const ChannelResult bytewise = channel.replayBytewise(rec.session);
    // Compared first for a readable message. describe() gives only the number of recordings, so
    // the full comparison after it is still needed to check their contents.
    QCOMPARE(describe(bytewise), describe(whole));
    QVERIFY(bytewise == whole);
}

void TestDriverReplay::trxPieces()
{
    // The maker's series is read frame by frame: a piece shorter than a request
    // gets the negative answer and records nothing.
    Driver &d = driver(QStringLiteral("VelTrx"));
    // Used only for set-up. The pieces go straight to the driver, because the negative answer has
    // no three-byte lead for read() to interpret.
    ChannelReplay channel(d, false);
    const Recorded rec = recordings().first();
    QVERIFY(channel.setUp(rec.session));
    const QByteArray open = rec.session.frames.first();
    // The opening frame has 8 bytes, so the cuts run from 1 to 7. The second piece gets the
    // negative answer too, which shows that the first was not kept to complete it.
    for (int at = 1; at < open.size(); ++at) {
        QCOMPARE(d.recv(open.left(at)), QList<QByteArray>{hx("F0F1F20800611BAC")});
        QCOMPARE(d.recv(open.mid(at)), QList<QByteArray>{hx("F0F1F20800611BAC")});
    }
}

QTEST_APPLESS_MAIN(TestDriverReplay)
#include "tst_driverreplay.moc"
