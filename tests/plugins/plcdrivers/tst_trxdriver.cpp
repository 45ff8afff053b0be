#include "plcdriver.h"

using namespace plcdrv;

namespace {

const QByteArray kTestRequest = hx("F0F1F20800011B84");
const QByteArray kNegative = hx("F0F1F20800611BAC");
const QByteArray kIdentification = hx("F0F1F22F006001" "0002000300" "0A000107020000" "0001"
                                      "000000000000000000000000000000000000" "020002000E00" "442E");

// A PLC identification answer other than the built-in one.
QByteArray plcIdentification()
{
    QByteArray a = kIdentification.left(45);
    a[10] = char(0x55);
    return withCrc(a);
}

QByteArray request(quint8 command, const QByteArray &data = QByteArray())
{
    QByteArray f = hx("F0F1F2");
    const int len = 5 + 1 + data.size() + 2;
    f.append(char(len & 0xFF)).append(char(len >> 8)).append(char(command)).append(data);
    return withCrc(f);
}

} // namespace

class TestTrxDriver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void testedBeforeAnySetPlcType();
    void fileNameIsTheChannelDefault();
    void testRequest();
    void testAnswer_data();
    void testAnswer();
    void untestedAnswersNothing();
    void classCode_data();
    void classCode();
    void answerCheck_data();
    void answerCheck();
    void download_data();
    void download();
    void storedAnswerAnswersIdentification();

private:
    void setUpTested(const QByteArray &answer = QByteArray());
    Driver m_driver{QStringLiteral("VelTrx")};
};

void TestTrxDriver::initTestCase()
{
    QVERIFY2(m_driver.load(), qPrintable(m_driver.error()));
}

void TestTrxDriver::testedBeforeAnySetPlcType()
{
    const QList<QByteArray> r = m_driver.recv(kTestRequest);
    QCOMPARE(r, QList<QByteArray>{hx("010100") + kIdentification});
}

void TestTrxDriver::fileNameIsTheChannelDefault()
{
    QVERIFY(m_driver.fileName().endsWith(QLatin1String("/PlcDrivers/VelTrx.so")));
}

void TestTrxDriver::setUpTested(const QByteArray &answer)
{
    m_driver.setType("0_station-1");
    if (!answer.isEmpty())
        QCOMPARE(m_driver.passTest(answer), 0);
    else
        QCOMPARE(m_driver.passTest(plcIdentification()), 0);
}

void TestTrxDriver::testRequest()
{
    m_driver.setType("1_station3");
    QList<QByteArray> list;
    QByteArray kind;
    QCOMPARE(m_driver.getPlcTestRequre(list, kind), 0);
    QCOMPARE(list, QList<QByteArray>{kTestRequest});
    QVERIFY(kind.isEmpty());
}

void TestTrxDriver::testAnswer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("result");
    QTest::newRow("identification") << plcIdentification() << 0;
    QTest::newRow("short but checked") << withCrc(hx("F0F1F20800")) << 0;
    QTest::newRow("five bytes") << withCrc(hx("F0F1F2")) << 2;
    QTest::newRow("empty") << QByteArray() << 2;
    QTest::newRow("one byte") << hx("F0") << 2;
    QTest::newRow("wrong checksum") << kIdentification.left(46) + hx("00") << 2;
}

void TestTrxDriver::testAnswer()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, result);
    m_driver.setType("0_station1");
    QList<QByteArray> list;
    QByteArray kind;
    QCOMPARE(m_driver.getPlcTestRequre(list, kind), 0);
    QByteArray a = answer;
    QCOMPARE(m_driver.getPlcTestRequre(list, a), result);
    // A valid answer drops the request; an invalid one leaves list and state as they were.
    QCOMPARE(list.size(), result == 0 ? 0 : 1);
    QCOMPARE(m_driver.recv(request(0x03, hx("05"))).isEmpty(), result != 0);
}

void TestTrxDriver::untestedAnswersNothing()
{
    m_driver.setType("0_station1");
    QVERIFY(m_driver.recv(kTestRequest).isEmpty());
    QVERIFY(m_driver.recv(QByteArray()).isEmpty());
}

void TestTrxDriver::classCode_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("code");
    QTest::newRow("identification") << kTestRequest << 0;
    QTest::newRow("0x11") << request(0x11) << 1;
    QTest::newRow("0x18") << request(0x18) << 1;
    QTest::newRow("0x20") << request(0x20, hx("26")) << 3;
    QTest::newRow("0x02") << request(0x02) << 4;
    QTest::newRow("0x09") << request(0x09) << 5;
    QTest::newRow("0x90") << request(0x90) << 5;
    QTest::newRow("wrong checksum") << hx("F0F1F20800011B85") << 2;
    QTest::newRow("empty") << QByteArray() << 2;
    QTest::newRow("two bytes") << hx("FFFF") << 2;
    QTest::newRow("five bytes with checksum") << withCrc(hx("F0F1F2")) << 2;
}

void TestTrxDriver::classCode()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, code);
    QCOMPARE(m_driver.check(frame), code);
}

void TestTrxDriver::answerCheck_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("result");
    const QByteArray ack3 = withCrc(hx("F0F1F2090060") + hx("03"));
    QTest::newRow("identification") << kIdentification << 0;
    QTest::newRow("identification behind noise") << hx("AA") + kIdentification << 0;
    QTest::newRow("identification too short") << kIdentification.left(46) << 1;
    QTest::newRow("identification bad checksum") << kIdentification.left(45) + hx("0000") << 2;
    QByteArray lying = kIdentification;
    lying[3] = char(0xFF);   // length field beyond the frame
    QTest::newRow("identification lying length") << lying << 2;
    QByteArray zeroLen = kIdentification;
    zeroLen[3] = 0;
    QTest::newRow("identification zero length") << zeroLen << 2;
    QTest::newRow("identification marker near the end") << hx("00000000006401") + QByteArray(40, 0) + hx("F0F1F2000060") << 2;
    QTest::newRow("negative") << kNegative << 1;
    QTest::newRow("too short") << hx("F0F1F20800") << 1;
    QTest::newRow("six bytes") << hx("F0F1F2080060") << 1;
    QTest::newRow("ack 0x03") << ack3 << 0;
    QTest::newRow("ack 0x03 bad checksum") << ack3.left(7) + hx("0000") << 2;
    QTest::newRow("ack 0x03 marker past start") << hx("F0F1F2090060030000") + hx("F0F1F2") << 2;
    QTest::newRow("ack 0x03 eight bytes") << ack3.left(8) << 1;
    QTest::newRow("0x04 positive") << hx("F0F1F2090060040000") << 0;
    QTest::newRow("0x04 other") << hx("F0F1F2090062040000") << 1;
    QTest::newRow("0x12") << withCrc(hx("F0F1F20B006012AABB")) << 0;
    QTest::newRow("0x12 wrong length") << withCrc(hx("F0F1F20C006012AABB")) << 2;
    QTest::newRow("0x20 sub 0x26") << hx("F0F1F20A00602026BA97") << 0;
    QTest::newRow("0x20 sub 0x55") << withCrc(hx("F0F1F20A00602055")) << 2;
    QTest::newRow("0x21 sub 0x23") << withCrc(hx("F0F1F20A00602123")) << 0;
    QTest::newRow("0x23") << withCrc(hx("F0F1F20B006023AABB")) << 0;
    QTest::newRow("0x23 wrong length") << withCrc(hx("F0F1F20C006023AABB")) << 2;
    QTest::newRow("0x2B") << hx("F0F1F20A00602B000000") << 0;
    QTest::newRow("0x2B short") << hx("F0F1F20A00602B00") << 1;
    QTest::newRow("other command") << hx("F0F1F2090060550000") << 0;
    QTest::newRow("empty") << QByteArray() << 1;
}

void TestTrxDriver::answerCheck()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, result);
    QCOMPARE(m_driver.answerCheck(frame), result);
}

void TestTrxDriver::download_data()
{
    QTest::addColumn<QList<QByteArray>>("requests");
    QTest::addColumn<QList<QByteArray>>("elements");

    const QByteArray id = hx("010100") + plcIdentification();
    QTest::newRow("examples")
        << QList<QByteArray>{kTestRequest, hx("F0F1F209000305 0494"), hx("F0F1F20C0012AABBCCDD426A"),
                             hx("F0F1F20C0020AABBCCDD7BAE"), hx("F0F1F2080002 5B85")}
        << QList<QByteArray>{id, hx("000000F0F1F20900600 3AC66"), hx("000000F0F1F20B006012AABB921E"),
                             hx("000001") + kNegative, hx("020000F0F1F2090060026DA6")};
    QTest::newRow("second identification and end without download")
        << QList<QByteArray>{request(0x02), kTestRequest, kTestRequest}
        << QList<QByteArray>{hx("000000F0F1F2090060026DA6"), id, hx("000100") + plcIdentification()};
    const QByteArray r11 = request(0x11, hx("01"));
    const QByteArray a11 = hx("F0F1F2090060") + hx("11");
    QTest::newRow("repeated 0x11")
        << QList<QByteArray>{r11, r11, request(0x03), request(0x03)}
        << QList<QByteArray>{hx("000000") + withCrc(a11), hx("000002") + withCrc(a11),
                             hx("000000") + withCrc(hx("F0F1F209006003")),
                             hx("000000") + withCrc(hx("F0F1F209006003"))};
    QTest::newRow("0x20 sub commands")
        << QList<QByteArray>{request(0x20, hx("26")), request(0x20, hx("55"))}
        << QList<QByteArray>{hx("000000F0F1F20A00602026BA97"), hx("000001") + kNegative};
    QTest::newRow("wrong checksum still answered")
        << QList<QByteArray>{hx("F0F1F209000305 0000")}
        << QList<QByteArray>{hx("000000F0F1F209006003AC66")};
    QTest::newRow("short requests")
        << QList<QByteArray>{QByteArray(), hx("F0"), hx("F0F1F2080001 1B")}
        << QList<QByteArray>{kNegative, kNegative, kNegative};
}

void TestTrxDriver::download()
{
    QFETCH(QList<QByteArray>, requests);
    QFETCH(QList<QByteArray>, elements);
    setUpTested();
    for (int i = 0; i < requests.size(); ++i) {
        const QList<QByteArray> r = m_driver.recv(requests.at(i));
        QCOMPARE(r.size(), 1);
        QCOMPARE(r.first().toHex(' '), elements.at(i).toHex(' '));
    }
}

void TestTrxDriver::storedAnswerAnswersIdentification()
{
    // A stored answer that fails the identification check gives the negative answer.
    m_driver.setType("0_station1");
    QList<QByteArray> list;
    QByteArray kind;
    QCOMPARE(m_driver.getPlcTestRequre(list, kind), 0);
    QByteArray shortAnswer = withCrc(hx("F0F1F20A006001"));
    QCOMPARE(m_driver.getPlcTestRequre(list, shortAnswer), 0);
    QCOMPARE(m_driver.recv(kTestRequest), QList<QByteArray>{hx("010101") + kNegative});
}

QTEST_APPLESS_MAIN(TestTrxDriver)
#include "tst_trxdriver.moc"
