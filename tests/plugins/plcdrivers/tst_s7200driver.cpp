#include "plcdriver.h"

using namespace plcdrv;

using SplitterFn = void (*)(QByteArray &, QList<QByteArray> &);
using TestCmdCheckFn = int (*)();

class TestS7200Driver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void station_data();
    void station();
    void testAnswer_data();
    void testAnswer();
    void comBaudCheckKeepsLastFrame();
    void download_data();
    void download();
    void setPlcTypeDropsPartialFrame();
    void bufferIsBounded();
    void hmiSplitter_data();
    void hmiSplitter();
    void pcSplitterDropsRepeats();

private:
    void setUp(const QByteArray &type, const QByteArray &answer);
    Driver m_driver{QStringLiteral("plcdrv_s7200")};
    SplitterFn m_hmi = nullptr;
    SplitterFn m_pc = nullptr;
};

void TestS7200Driver::initTestCase()
{
    QVERIFY2(m_driver.load(), qPrintable(m_driver.error()));
    m_hmi = m_driver.resolve<SplitterFn>("remote_download_of_plc_hmi_for_judgment");
    m_pc = m_driver.resolve<SplitterFn>("remote_download_of_plc_pc_for_judgment");
    auto testCmd = m_driver.resolve<TestCmdCheckFn>("TestCmdCheck");
    QVERIFY(m_hmi && m_pc && testCmd);
    QCOMPARE(testCmd(), 0);
    QCOMPARE(m_driver.answerCheck(hx("00")), 0);
}

void TestS7200Driver::station_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("poll");
    QTest::newRow("station 2") << QByteArray("1_station2") << hx("1002 00494B16");
    QTest::newRow("station 5") << QByteArray("0_station5") << hx("100500494E16");
    QTest::newRow("no station word") << QByteArray("3_st9") << hx("100100494A16");
    QTest::newRow("no separator") << QByteArray("station7") << hx("100100494A16");
    QTest::newRow("no number") << QByteArray("0_stationX") << hx("100100494A16");
    QTest::newRow("empty") << QByteArray("") << hx("100100494A16");
    QTest::newRow("unset station") << QByteArray("0_station-1") << hx("10FF00494816");
}

void TestS7200Driver::station()
{
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, poll);
    m_driver.setType(type);
    QList<QByteArray> list;
    QByteArray kind;
    QCOMPARE(m_driver.getPlcTestRequre(list, kind), 0);
    QCOMPARE(list, QList<QByteArray>{poll});
    QVERIFY(kind.isEmpty());
}

void TestS7200Driver::testAnswer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("frame behind noise, E5 after") << hx("AA10000200021 6E5") << 0 << hx("00010010000200 0216");
    QTest::newRow("variable frame") << hx("6803036802006C6E16") << 0 << hx("0001006803036802006C6E16");
    QTest::newRow("lone E5") << hx("E5") << 0 << hx("000100E5");
    QTest::newRow("no frame") << hx("100200") << 2 << hx("000100");
    QTest::newRow("empty") << QByteArray() << 2 << hx("000100");
    QTest::newRow("lying length") << hx("68FF FF6802006C6E16") << 2 << hx("000100");
}

void TestS7200Driver::testAnswer()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, result);
    QFETCH(QByteArray, reply);
    m_driver.setType("1_station2");
    QCOMPARE(m_driver.passTest(answer), result);
    QCOMPARE(m_driver.recv(hx("100200494B16")), QList<QByteArray>{reply});
}

void TestS7200Driver::comBaudCheckKeepsLastFrame()
{
    QByteArray two = hx("E5 100200494B16 6803036802006C6E16 77");
    QCOMPARE(m_driver.comBaudCheck(two), 0);
    QCOMPARE(two, hx("6803036802006C6E16"));
    QByteArray none = hx("1002");
    QCOMPARE(m_driver.comBaudCheck(none), 2);
    QCOMPARE(none, hx("1002"));
}

void TestS7200Driver::setUp(const QByteArray &type, const QByteArray &answer)
{
    m_driver.setType(type);
    QCOMPARE(m_driver.passTest(answer), 0);
}

void TestS7200Driver::download_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("results");
    QTest::addColumn<QList<QByteArray>>("written");

    const QByteArray answer = hx("100002000216");
    const QByteArray poll = hx("100200494B16");
    QTest::newRow("poll of the station")
        << QByteArray("1_station2") << QList<QByteArray>{poll}
        << QList<QByteArray>{hx("000100") + answer} << QList<QByteArray>{poll};
    QTest::newRow("poll of another station")
        << QByteArray("1_station3") << QList<QByteArray>{poll}
        << QList<QByteArray>{hx("000100")} << QList<QByteArray>{poll};
    QTest::newRow("variable frame passes")
        << QByteArray("1_station2") << QList<QByteArray>{hx("6803036802006C6E16")}
        << QList<QByteArray>{hx("000002FF")} << QList<QByteArray>{hx("6803036802006C6E16")};
    QTest::newRow("single E5 passes")
        << QByteArray("1_station2") << QList<QByteArray>{hx("E5")}
        << QList<QByteArray>{hx("000002FF")} << QList<QByteArray>{hx("E5")};
    QTest::newRow("poll in two reads, the whole poll written back")
        << QByteArray("1_station2") << QList<QByteArray>{hx("1002"), hx("00494B16")}
        << QList<QByteArray>{lengthError(), hx("000100") + answer}
        << QList<QByteArray>{hx("1002"), poll};
    QTest::newRow("noise, then a frame in pieces")
        << QByteArray("0_station2") << QList<QByteArray>{hx("0102"), hx("68 03"), hx("03 68 02 00"), hx("6C6E16")}
        << QList<QByteArray>{lengthError(), lengthError(), lengthError(), hx("000002FF")}
        << QList<QByteArray>{hx("0102"), hx("6803"), hx("03680200"), hx("0102 6803 03680200 6C6E16")};
    QTest::newRow("last of merged frames counts")
        << QByteArray("1_station2") << QList<QByteArray>{hx("6803036802006C6E16") + poll}
        << QList<QByteArray>{hx("000100") + answer} << QList<QByteArray>{hx("6803036802006C6E16") + poll};
}

void TestS7200Driver::download()
{
    QFETCH(QByteArray, type);
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, results);
    QFETCH(QList<QByteArray>, written);
    setUp(type, hx("100002000216"));
    for (int i = 0; i < chunks.size(); ++i) {
        QByteArray chunk = chunks.at(i);
        const QList<QByteArray> r = m_driver.recvDataDownload(chunk);
        QCOMPARE(r, QList<QByteArray>{results.at(i)});
        QCOMPARE(chunk.toHex(' '), written.at(i).toHex(' '));
    }
}

void TestS7200Driver::setPlcTypeDropsPartialFrame()
{
    setUp("1_station2", hx("100002000216"));
    QCOMPARE(m_driver.recv(hx("1002")), QList<QByteArray>{lengthError()});
    setUp("1_station2", hx("100002000216"));
    // The half poll of the earlier set-up is not glued to the rest.
    QCOMPARE(m_driver.recv(hx("00494B16")), QList<QByteArray>{lengthError()});
}

void TestS7200Driver::bufferIsBounded()
{
    setUp("1_station2", hx("100002000216"));
    for (int i = 0; i < 100; ++i)
        QCOMPARE(m_driver.recv(QByteArray(50, char(0x33))), QList<QByteArray>{lengthError()});
    QCOMPARE(m_driver.recv(hx("1002")), QList<QByteArray>{lengthError()});
    QByteArray rest = hx("00494B16");
    QCOMPARE(m_driver.recvDataDownload(rest), QList<QByteArray>{hx("000100100002000216")});
    QVERIFY(rest.size() <= 261);
    QVERIFY(rest.endsWith(hx("100200494B16")));
}

void TestS7200Driver::hmiSplitter_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::addColumn<QByteArray>("rest");
    QTest::newRow("half frame") << hx("1002") << QList<QByteArray>{} << QByteArray();
    QTest::newRow("frame then E5") << hx("100200494B16E5") << QList<QByteArray>{hx("100200494B16")} << hx("E5");
    QTest::newRow("E5 first") << hx("E5100200494B16")
                              << QList<QByteArray>{hx("E5"), hx("100200494B16")} << QByteArray();
    QTest::newRow("two frames and a half")
        << hx("100200494B16 6803036802006C6E16 1002")
        << QList<QByteArray>{hx("100200494B16"), hx("6803036802006C6E16")} << hx("1002");
    QTest::newRow("empty") << QByteArray() << QList<QByteArray>{} << QByteArray();
}

void TestS7200Driver::hmiSplitter()
{
    QFETCH(QByteArray, buffer);
    QFETCH(QList<QByteArray>, frames);
    QFETCH(QByteArray, rest);
    QList<QByteArray> out{hx("99")};
    m_hmi(buffer, out);
    QCOMPARE(out, frames);
    QCOMPARE(buffer, rest);
}

void TestS7200Driver::pcSplitterDropsRepeats()
{
    m_driver.setType("1_station2");
    QByteArray b = hx("E5 100200494B16 6803036802006C6E16");
    QList<QByteArray> out;
    m_pc(b, out);
    QCOMPARE(out, QList<QByteArray>{hx("6803036802006C6E16")});
    QVERIFY(b.isEmpty());
    b = hx("6803036802006C6E16");
    m_pc(b, out);
    QVERIFY(out.isEmpty());
    b = hx("100200494B16");
    m_pc(b, out);
    QCOMPARE(out, QList<QByteArray>{hx("100200494B16")});
}

QTEST_APPLESS_MAIN(TestS7200Driver)
#include "tst_s7200driver.moc"
