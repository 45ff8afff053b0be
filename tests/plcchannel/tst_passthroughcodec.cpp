/*
 * Pins down the byte formats of the pass-through protocol by comparing built messages with literal
 * bytes and by feeding the readers whole, merged and cut chunks. Most cases are table driven: a
 * _data() method fills the rows and the method of the same name runs once for each.
 * TunnelPlcReader and FrameAssembler keep bytes between calls, so in their tests the order of the
 * feeds is part of the case. The remaining functions are checked on one chunk at a time.
 */
#include "plcchannel/passthroughcodec.h"

#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>

using namespace PassThroughCodec;

// The pass-through messages, built and read without sockets.
class TestPassThroughCodec : public QObject
{
    Q_OBJECT

    static QByteArray frames(const QList<QByteArray> &list) { return list.join("|"); }

private slots:
    void openingLine_data()
    {
        // An empty expected line means the input is refused. A colon in the serial would shift the
        // fields that follow it, and a CR or LF would end the line early.
        QTest::addColumn<QString>("sn");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("plain") << "VL002" << "abc" << QByteArray("tcp:VL002:abc\r\n");
        QTest::newRow("utf8") << QString::fromUtf8("面板") << "t" << QString::fromUtf8("tcp:面板:t\r\n").toUtf8();
        QTest::newRow("colon in sn") << "VL:1" << "t" << QByteArray();
        QTest::newRow("cr in token") << "VL1" << "t\r" << QByteArray();
        QTest::newRow("lf in sn") << "VL1\n" << "t" << QByteArray();
    }
    void openingLine()
    {
        QFETCH(QString, sn);
        QFETCH(QString, token);
        QFETCH(QByteArray, line);
        QCOMPARE(PassThroughCodec::openingLine(sn, token), line);
    }

    void vl01()
    {
        // The length follows the tag as four hex digits, so 10 bytes give "000a". Empty data still
        // makes one message, with length 0000.
        QCOMPARE(plcVl01Messages(QByteArray(10, 'x')), QList<QByteArray>() << "PLC#VL01000a" + QByteArray(10, 'x'));
        QCOMPARE(plcVl01Messages(QByteArray()), QList<QByteArray>() << "PLC#VL010000");
        // Four hex digits reach 65535, so 131073 bytes need three messages with lengths ffff, ffff
        // and 0003.
        const QByteArray big(65535 * 2 + 3, 'y');
        const QList<QByteArray> parts = plcVl01Messages(big);
        QCOMPARE(parts.size(), 3);
        QVERIFY(parts.at(0).startsWith("PLC#VL01ffff"));
        QVERIFY(parts.at(2).startsWith("PLC#VL010003"));
        QByteArray joined;
        // Each header is 12 bytes: "PLC#VL01" takes 8 and the length 4.
        for (const QByteArray &p : parts)
            joined += p.mid(12);
        QCOMPARE(joined, big);
    }

    void headersAndFrames()
    {
        QCOMPARE(fileHeader(false, 42), QByteArray("startPLC&42#"));
        QCOMPARE(fileHeader(true, 0), QByteArray("startZDY&0#"));
        // The literal is split after \x02 because the E of "END#" would otherwise be read as
        // another hex digit. The length 11 is 4 tag bytes, 3 data bytes and 4 end bytes, and is
        // given because the data holds a zero.
        QCOMPARE(pcpFrame("\x01\x00\x02", 3), QByteArray("PCP#\x01\x00\x02" "END#", 11));
        QCOMPARE(plcMessage("ab"), QByteArray("PLC#ab"));
    }

    // Every tagged message of a merged chunk is delivered, in order.
    void plcPayloads_data()
    {
        // Bytes ahead of the first tag are dropped, and a chunk without a tag yields nothing. The
        // expected payloads are joined with "|", so "ab|cd" stands for two of them.
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<QByteArray>("payloads");
        QTest::newRow("one") << QByteArray("PLC#abc") << QByteArray("abc");
        QTest::newRow("two merged") << QByteArray("PLC#abPLC#cd") << QByteArray("ab|cd");
        QTest::newRow("tag not at start") << QByteArray("xxPLC#ab") << QByteArray("ab");
        QTest::newRow("binary") << QByteArray("PLC#\x00\x01", 6) << QByteArray("\x00\x01", 2);
        QTest::newRow("none") << QByteArray("abc") << QByteArray();
    }
    void plcPayloads()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(QByteArray, payloads);
        QCOMPARE(frames(PassThroughCodec::plcPayloads(chunk)), payloads);
    }

    // The reader holds back a tail that could be the start of "PLC#". Here "PL" is kept after "ab"
    // and completed by "C#cd" in the next chunk.
    void tunnelReaderJoinsCutTags()
    {
        TunnelPlcReader r;
        QCOMPARE(frames(r.feed("PLC#abPL")), QByteArray("ab"));
        QVERIFY(r.holding());
        QCOMPARE(frames(r.feed("C#cdPLC#ef")), QByteArray("cd|ef"));
        // Unlike plcPayloads(), the reader passes an untagged chunk on as data.
        QCOMPARE(frames(r.feed("raw")), QByteArray("raw"));
        QCOMPARE(frames(r.feed("xyP")), QByteArray("xy"));
        // A held tail that never becomes a tag was data.
        QCOMPARE(r.takeHeld(), QByteArray("P"));
        QVERIFY(!r.holding());
    }

    void frameAssembler_data()
    {
        // Each row feeds its chunks in turn to one assembler; left is the number of bytes still
        // buffered afterwards.
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QByteArray>("frames");
        QTest::addColumn<int>("left");
        QTest::newRow("two in one") << QList<QByteArray> { "PCP#aEND#PCP#bEND#" } << QByteArray("a|b") << 0;
        QTest::newRow("start tag cut")
            << QList<QByteArray> { "PCP#aEND#P", "CP#bEND#" } << QByteArray("a|b") << 0;
        QTest::newRow("end tag cut") << QList<QByteArray> { "PCP#ab", "cEN", "D#" } << QByteArray("abc") << 0;
        QTest::newRow("eight frames all delivered")
            << QList<QByteArray> { QByteArray("PCP#1END#PCP#2END#PCP#3END#PCP#4END#PCP#5END#PCP#6END#PCP#7END#PCP#8END#") }
            << QByteArray("1|2|3|4|5|6|7|8") << 0;
        // An end tag ahead of the start tag blocks delivery: the 10 and 4 bytes fed all stay
        // buffered, hence 14.
        QTest::newRow("END before PCP") << QList<QByteArray> { "END#xPCP#a", "END#" } << QByteArray() << 14;
        // Buffered bytes without a start tag give way to a chunk that begins with one, so "junk"
        // is gone and nothing is left over.
        QTest::newRow("new start replaces junk") << QList<QByteArray> { "junk", "PCP#aEND#" } << QByteArray("a") << 0;
    }
    void frameAssembler()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QByteArray, frames);
        QFETCH(int, left);
        FrameAssembler a;
        QList<QByteArray> got;
        for (const QByteArray &c : chunks)
            got += a.feed(c);
        QCOMPARE(TestPassThroughCodec::frames(got), frames);
        QCOMPARE(a.buffered(), left);
    }

    void frameAssemblerBounded()
    {
        // Has to stand before the feeds, and also makes the test fail if the warning does not
        // come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("buffer above"));
        FrameAssembler a(1000);
        // 604 bytes fit the limit of 1000, but 600 more make 1204. The whole buffer is then thrown
        // away and one overflow counted, and the next complete frame is read normally.
        a.feed("PCP#" + QByteArray(600, 'x'));
        QCOMPARE(a.feed(QByteArray(600, 'y')).size(), 0);
        QCOMPARE(a.buffered(), 0);
        QCOMPARE(a.overflows(), 1);
        QCOMPARE(frames(a.feed("PCP#okEND#")), QByteArray("ok"));
    }

    void macIp_data()
    {
        // split tells whether the chunk has its three "#" parts; valid tells whether both
        // addresses also parse. A row can therefore split well and still be refused, as with
        // "dashes".
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<bool>("split");
        QTest::addColumn<bool>("valid");
        QTest::newRow("good") << QByteArray("PCPMACIP#00:1a:2B:3c:4d:5e#192.168.10.20") << true << true;
        // The address ends at byte 35; the zero after it cuts off the rest, so "junk" does not
        // spoil the last number.
        QTest::newRow("zero byte ends") << QByteArray("PCPMACIP#00:1a:2b:3c:4d:5e#10.0.0.7\0junk", 41) << true << true;
        QTest::newRow("too few parts") << QByteArray("PCPMACIP#00:1a:2b:3c:4d:5e") << false << false;
        QTest::newRow("dashes") << QByteArray("PCPMACIP#00-1a-2b-3c-4d-5e#10.0.0.7") << true << false;
        QTest::newRow("long mac part") << QByteArray("PCPMACIP#100:1a:2b:3c:4d:5e#10.0.0.7") << true << false;
        QTest::newRow("three ip parts") << QByteArray("PCPMACIP#00:1a:2b:3c:4d:5e#10.0.7") << true << false;
        QTest::newRow("ip part 256") << QByteArray("PCPMACIP#00:1a:2b:3c:4d:5e#10.0.0.256") << true << false;
        // Well-formed addresses that cannot belong to a single remote host are refused as well:
        // this one, loopback and multicast.
        QTest::newRow("broadcast") << QByteArray("PCPMACIP#00:1a:2b:3c:4d:5e#10.0.0.255") << true << false;
        QTest::newRow("loopback") << QByteArray("PCPMACIP#00:1a:2b:3c:4d:5e#127.0.0.5") << true << false;
        QTest::newRow("multicast") << QByteArray("PCPMACIP#00:1a:2b:3c:4d:5e#224.0.0.5") << true << false;
        QTest::newRow("shell text") << QByteArray("PCPMACIP#00:1a:2b:3c:4d:5e#10.0.0.7;reboot") << true << false;
        QTest::newRow("signed part") << QByteArray("PCPMACIP#00:1a:2b:3c:4d:5e#10.+0.0.7") << true << false;
    }
    void macIp()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(bool, split);
        QFETCH(bool, valid);
        QString mac, ip;
        QCOMPARE(splitMacIp(chunk, &mac, &ip), split);
        std::array<quint8, 6> m {};
        std::array<quint8, 4> a {};
        // The parsers run only after a successful split, because mac and ip are not filled in
        // otherwise.
        QCOMPARE(split && parseMac(mac, &m) && parseHostIPv4(ip, &a), valid);
    }

    void progress_data()
    {
        // The two readers differ: receiveProgress() puts a 0 ahead of the values it finds,
        // plcProgress() does not. In both, reaching 100 sets completed.
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<bool>("plc");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<bool>("completed");
        QTest::newRow("rcv 45") << QByteArray("RCV_process#45") << false << QList<int> { 0, 45 } << false;
        QTest::newRow("rcv 100") << QByteArray("RCV_process#100") << false << QList<int> { 0, 100 } << true;
        QTest::newRow("rcv merged") << QByteArray("RCV_process#10RCV_process#20") << false << QList<int> { 0, 10, 20 } << false;
        QTest::newRow("rcv not a number") << QByteArray("RCV_process#ab") << false << QList<int> { 0, 0 } << false;
        QTest::newRow("plc 50") << QByteArray("PLC_process#50") << true << QList<int> { 50 } << false;
        // Reading stops at 100, so the 20 merged behind it is not reported.
        QTest::newRow("plc 100 ends") << QByteArray("PLC_process#100PLC_process#20") << true << QList<int> { 100 } << true;
        // The zero at byte 14 ends the text, so the 100 behind it is ignored and completed stays
        // false.
        QTest::newRow("plc zero byte") << QByteArray("PLC_process#3\0PLC_process#100", 29) << true << QList<int> { 3 } << false;
    }
    void progress()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(bool, plc);
        QFETCH(QList<int>, values);
        QFETCH(bool, completed);
        const Progress p = plc ? plcProgress(chunk) : receiveProgress(chunk);
        QCOMPARE(p.values, values);
        QCOMPARE(p.completed, completed);
    }

    void result()
    {
        // Starts non-empty so that the check after the second call proves text was overwritten. An
        // empty result counts as a failure with no reason given.
        QString text = "x";
        QVERIFY(plcResult("PLC_result#success", &text));
        QVERIFY(!plcResult("PLC_result#", &text));
        QCOMPARE(text, QString());
        QVERIFY(!plcResult("PLC_result#failed 3", &text));
        QCOMPARE(text, QString("failed 3"));
    }

    void markers()
    {
        // The seventh byte picks the answer: 3 gives 1 and 2 gives 2. All eight bytes are
        // required, so the same start cut to seven gives 0, as does a differing third byte.
        QCOMPARE(downloadMarker(QByteArray("\xF0\xF1\xF2\x00\x00\x60\x03\x00", 8)), 1);
        QCOMPARE(downloadMarker(QByteArray("\xF0\xF1\xF2\x00\x00\x60\x02\x00", 8)), 2);
        QCOMPARE(downloadMarker(QByteArray("\xF0\xF1\xF2\x00\x00\x60\x03", 7)), 0);
        QCOMPARE(downloadMarker(QByteArray("\xF0\xF1\xF3\x00\x00\x60\x03\x00", 8)), 0);
    }

    void dump()
    {
        const QString shortDump = hexDump("read socket", "\x01\xff");
        QVERIFY(shortDump.contains("read socket(2B)"));
        QVERIFY(shortDump.endsWith("01 ff "));
        // Checks two lower-case digits per byte with the leading zero kept, as in "0f", and a
        // space after each, the last included.
        QVERIFY(hexDump("x", QByteArray("\x00\x0f\x10\x9a\xab\xf0", 6)).endsWith("(6B)\n00 0f 10 9a ab f0 "));
        const QString longDump = hexDump("t", QByteArray(100, 'A'));
        QVERIFY(longDump.contains("...\r\n"));
        // A long block is cut after 80 bytes, so 20 of the 100 are left out and "..." marks the
        // gap.
        QCOMPARE(longDump.count("41 "), 80);
    }
};

QTEST_MAIN(TestPassThroughCodec)
#include "tst_passthroughcodec.moc"
