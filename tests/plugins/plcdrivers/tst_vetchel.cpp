// The check library is loaded by file name; its declarations give only the types.
#include "modbusrtuslave.h"
#include "plcdriver.h"

#include <new>

using namespace plcdrv;

namespace {

struct Vetchel
{
    decltype(&::SetPlcType) setPlcType = nullptr;
    decltype(&::ComBaudCheck) comBaudCheck = nullptr;
    decltype(&::RecvDataCheck) recvDataCheck = nullptr;
    decltype(&::RecvDataDownload) recvDataDownload = nullptr;
    decltype(&::GetPLlcTestRequre) getTestRequests = nullptr;
    decltype(&::SetComInfo) setComInfo = nullptr;
    decltype(&::FlashLocalRegister) flashLocalRegister = nullptr;
    decltype(&::DataCom) dataCom = nullptr;
    decltype(&::ComCommunication) comCommunication = nullptr;
    decltype(&::RegistCallBackFuncIntf) registCallBack = nullptr;
    decltype(&::ReCreatReadVarList) reCreatReadVarList = nullptr;
    decltype(&::QueryFinishFlag) queryFinishFlag = nullptr;

    bool load()
    {
#define R(field, name) field = vetchelExport<decltype(field)>(#name); if (!field) return false
        R(setPlcType, SetPlcType);
        R(comBaudCheck, ComBaudCheck);
        R(recvDataCheck, RecvDataCheck);
        R(recvDataDownload, RecvDataDownload);
        R(getTestRequests, GetPLlcTestRequre);
        R(setComInfo, SetComInfo);
        R(flashLocalRegister, FlashLocalRegister);
        R(dataCom, DataCom);
        R(comCommunication, ComCommunication);
        R(registCallBack, RegistCallBackFuncIntf);
        R(reCreatReadVarList, ReCreatReadVarList);
        R(queryFinishFlag, QueryFinishFlag);
#undef R
        return true;
    }
};

// STX, characters, ETX, two upper-case digits of the sum after STX up to ETX.
QByteArray text(const QByteArray &chars)
{
    QByteArray f(1, 0x02);
    f.append(chars).append(char(0x03));
    int sum = 0;
    for (int i = 1; i < f.size(); ++i)
        sum += quint8(f.at(i));
    return f + QByteArray::number(sum & 0xFF, 16).rightJustified(2, '0').toUpper();
}

const QByteArray kNegative = hx("F0F1F20800611BAC");

QByteArray trxRequest(quint8 command, const QByteArray &data = QByteArray())
{
    QByteArray f = hx("F0F1F2");
    const int len = 8 + data.size();
    f.append(char(len)).append(char(0)).append(char(command)).append(data);
    return withCrc(f);
}

} // namespace

class TestVetchel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void plcType_data();
    void plcType();
    void textDownload_data();
    void textDownload();
    void textChecks_data();
    void textChecks();
    void trxDownload_data();
    void trxDownload();
    void trxChecks_data();
    void trxChecks();
    void otherTypes();

    void slaveExamples_data();
    void slaveExamples();
    void slaveLimits_data();
    void slaveLimits();
    void slaveWrites();
    void slaveFraming();
    void slaveWithoutMemories();
    void placeholders();
    void exportedClass();

private:
    void setType(const char *t) { m_v.setPlcType(t); }
    QByteArray reply(const QByteArray &request, int length = kWhole);
    static constexpr int kWhole = -1000;
    Vetchel m_v;
    ComInfo m_info;
    quint8 m_bits[64] = {};
    quint16 m_words[64] = {};
};

void TestVetchel::initTestCase()
{
    QVERIFY2(m_v.load(), "Vetchel exports");
    m_info.station = 1;
    QCOMPARE(m_v.setComInfo(&m_info), &m_info);
    QCOMPARE(m_info.portOpen, 1);
    QCOMPARE(m_info.portError, 0);
    QCOMPARE(m_info.slaveRole, 1);
    m_v.flashLocalRegister(m_bits, m_words, 64);
}

void TestVetchel::plcType_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<QByteArray>>("requests");
    const QList<QByteArray> trx{hx("F0F1F20800011B84")};
    const QList<QByteArray> textFrames{hx("05"), hx("02 30 30 45 43 41 30 32 03 38 45")};
    QTest::newRow("type 0") << QByteArray("1") << QByteArray("0") << trx;
    QTest::newRow("type 1") << QByteArray("0") << QByteArray("1") << textFrames;
    QTest::newRow("150 keeps the type") << QByteArray("1") << QByteArray("150") << textFrames;
    QTest::newRow("negative keeps the type") << QByteArray("1") << QByteArray("-1") << textFrames;
    QTest::newRow("no number is type 0") << QByteArray("1") << QByteArray("1_station1") << trx;
    QTest::newRow("empty is type 0") << QByteArray("1") << QByteArray("") << trx;
    QTest::newRow("type 99") << QByteArray("1") << QByteArray("99") << QList<QByteArray>{};
}

void TestVetchel::plcType()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, text);
    QFETCH(QList<QByteArray>, requests);
    m_v.setPlcType(before.constData());
    m_v.setPlcType(text.constData());
    QCOMPARE(m_v.getTestRequests(), requests);
}

void TestVetchel::textDownload_data()
{
    QTest::addColumn<QList<QByteArray>>("requests");
    QTest::addColumn<QList<QByteArray>>("results");
    const QByteArray e10 = text("E0001C001");
    const QByteArray a10clear = hx("02 30 39 03 36 43");
    const QByteArray a10set = hx("02 30 41 03 37 34");
    QTest::newRow("examples")
        << QList<QByteArray>{hx("05"), text("00E0202"), text("E00"), text("E00123456789"), hx("02453030034139"), hx("06"), QByteArray()}
        << QList<QByteArray>{hx("01000206"), hx("00010202463635450346 39"), hx("00000206"), hx("00000006"),
                             hx("000001"), hx("000001"), hx("000001")};
    QTest::newRow("frame choice of entry 10")
        << QList<QByteArray>{e10, text("E7250E"), e10, text("E8250E"), e10}
        << QList<QByteArray>{hx("000002") + a10clear, hx("01000006"), hx("000002") + a10set, hx("02000006"),
                             hx("000002") + a10clear};
    QTest::newRow("codes")
        << QList<QByteArray>{text("B"), text("E01800808"), text("E000ECC02")}
        << QList<QByteArray>{hx("00000006"), hx("000000") + text("2020202020202020"), hx("000000") + text("0800")};
    QTest::newRow("long answer")
        << QList<QByteArray>{text("E0180401C")}
        << QList<QByteArray>{hx("000002") + text("9001FE03" + QByteArray(48, '0'))};
    // A table request, a zero and digits that keep the sum: compared up to the zero;
    // fourteen bytes in all, so code 2.
    QTest::newRow("bytes after a zero are not compared")
        << QList<QByteArray>{text("00E0202") + QByteArray(1, 0) + "E5"}
        << QList<QByteArray>{hx("000000") + text("F65E")};
}

void TestVetchel::textDownload()
{
    QFETCH(QList<QByteArray>, requests);
    QFETCH(QList<QByteArray>, results);
    setType("1");
    for (int i = 0; i < requests.size(); ++i) {
        QByteArray r = requests.at(i);
        QCOMPARE(m_v.recvDataDownload(r).toHex(' '), results.at(i).toHex(' '));
    }
}

void TestVetchel::textChecks_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("check");
    QTest::newRow("ENQ") << hx("05") << 0 << 2;
    QTest::newRow("ACK") << hx("06") << 2 << 0;
    QTest::newRow("four bytes") << text("").left(4) << 2 << 0;
    QTest::newRow("valid frame") << text("00E0202") << 0 << 0;
    QTest::newRow("wrong sum") << hx("02453030034139") << 2 << 2;
    QTest::newRow("lower-case sum is not read") << hx("02453030036138") << 2 << 2;
    QTest::newRow("empty") << QByteArray() << 2 << 2;
    QTest::newRow("two bytes") << hx("0203") << 2 << 2;
}

void TestVetchel::textChecks()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, baud);
    QFETCH(int, check);
    setType("1");
    QByteArray f = frame;
    QCOMPARE(m_v.comBaudCheck(f), baud);
    QCOMPARE(m_v.recvDataCheck(f), check);
}

void TestVetchel::trxDownload_data()
{
    QTest::addColumn<QList<QByteArray>>("requests");
    QTest::addColumn<QList<QByteArray>>("results");
    const QByteArray id = hx("F0F1F22F006001" "0002000300" "0A000107020000" "0001"
                             "000000000000000000000000000000000000" "020002000E00" "442E");
    const QByteArray ack11 = withCrc(hx("F0F1F209006011"));
    QTest::newRow("every identification opens, every end closes")
        << QList<QByteArray>{trxRequest(0x01), trxRequest(0x01), trxRequest(0x02), trxRequest(0x02)}
        << QList<QByteArray>{hx("010100") + id, hx("010100") + id, hx("020000F0F1F2090060026DA6"),
                             hx("020000F0F1F2090060026DA6")};
    QTest::newRow("commands this library rejects")
        << QList<QByteArray>{trxRequest(0x04), trxRequest(0x09), trxRequest(0x16), trxRequest(0x90)}
        << QList<QByteArray>{hx("000001") + kNegative, hx("000001") + kNegative, hx("000001") + kNegative,
                             hx("000001") + kNegative};
    QTest::newRow("repeated 0x11")
        << QList<QByteArray>{trxRequest(0x11), trxRequest(0x11)}
        << QList<QByteArray>{hx("000000") + ack11, hx("000002") + ack11};
    QTest::newRow("sub commands")
        << QList<QByteArray>{trxRequest(0x20, hx("26")), trxRequest(0x2B, hx("01")), trxRequest(0x27, hx("0102"))}
        << QList<QByteArray>{hx("000000F0F1F20A00602026BA97"), hx("000000") + withCrc(hx("F0F1F20A00602B01")),
                             hx("000000") + withCrc(hx("F0F1F20B0060270102"))};
    QTest::newRow("short requests")
        << QList<QByteArray>{QByteArray(), hx("F0F1F2080001 1B")} << QList<QByteArray>{kNegative, kNegative};
}

void TestVetchel::trxDownload()
{
    QFETCH(QList<QByteArray>, requests);
    QFETCH(QList<QByteArray>, results);
    setType("0");
    for (int i = 0; i < requests.size(); ++i) {
        QByteArray r = requests.at(i);
        QCOMPARE(m_v.recvDataDownload(r).toHex(' '), results.at(i).toHex(' '));
    }
}

void TestVetchel::trxChecks_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("check");
    QTest::newRow("0x09 is class 0") << trxRequest(0x09) << 0 << 2;
    QTest::newRow("0x90 is class 5") << trxRequest(0x90) << 5 << 2;
    QTest::newRow("0x04 answer rejected") << withCrc(hx("F0F1F2090060 04")) << 0 << 2;
    QTest::newRow("0x2B answer") << withCrc(hx("F0F1F20A00602B00")) << 0 << 0;
    QTest::newRow("wrong checksum") << hx("F0F1F20A00602B000000") << 2 << 0;
    QTest::newRow("empty") << QByteArray() << 2 << 1;
    QTest::newRow("negative answer") << kNegative << 0 << 1;
    // Windows that would reach past the frame are invalid.
    QTest::newRow("identification with a lying length")
        << withCrc(hx("F0F1F2FF006001") + QByteArray(38, 0)) << 0 << 2;
    QTest::newRow("reply with a wrong checksum") << hx("F0F1F2090060030000") + hx("F0F1F2") << 2 << 2;
}

void TestVetchel::trxChecks()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, baud);
    QFETCH(int, check);
    setType("0");
    QByteArray f = frame;
    QCOMPARE(m_v.comBaudCheck(f), baud);
    QCOMPARE(m_v.recvDataCheck(f), check);
}

void TestVetchel::otherTypes()
{
    setType("7");
    QByteArray f = text("00E0202");
    QVERIFY(m_v.recvDataDownload(f).isEmpty());
    QCOMPARE(m_v.comBaudCheck(f), 2);
    QVERIFY(m_v.getTestRequests().isEmpty());
    setType("0");
}

QByteArray TestVetchel::reply(const QByteArray &request, int length)
{
    QByteArray buffer = request;
    Modbus_RTU_Slave *state = m_v.dataCom(buffer, length == kWhole ? buffer.size() : length);
    ReplyRecord *r = m_v.comCommunication();
    if (!state || state->handled != (r ? 1 : 0))
        return "inconsistent";
    if (!r)
        return QByteArray();
    if (r->length != r->reply.size())
        return "bad length";
    return r->reply;
}

void TestVetchel::slaveExamples_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("read two words") << hx("010300000002C40B") << -1 << hx("01030410001001 32F3");
    QTest::newRow("bad write-bit value") << hx("0105000212 0060AA") << -1 << hx("0185030291");
    QTest::newRow("read no words") << hx("010300000000 45CA") << -1 << hx("010300 20F0");
    QTest::newRow("noise before") << hx("0501") + hx("010300000002C40B") << -1 << hx("0103041000100132F3");
    QTest::newRow("length 7") << hx("010300000002C40B") << 7 << QByteArray();
    QTest::newRow("length 8") << hx("010300000002C40B") << 8 << hx("0103041000100132F3");
    QTest::newRow("length past the buffer") << hx("010300000002C40B") << 4096 << hx("0103041000100132F3");
    QTest::newRow("length negative") << hx("010300000002C40B") << -5 << QByteArray();
    QTest::newRow("station 2") << withCrc(hx("020300000002")) << -1 << QByteArray();
    QTest::newRow("broadcast") << withCrc(hx("000300000002")) << -1 << QByteArray();
    QTest::newRow("extra bytes") << hx("010300000002C40B55") << -1 << withCrc(hx("018308"));
    QTest::newRow("wrong checksum") << hx("010300000002C40C") << -1 << QByteArray();
    QTest::newRow("unsupported function") << withCrc(hx("010700000002")) << -1 << QByteArray();
    QTest::newRow("empty") << QByteArray() << -1 << QByteArray();
    QTest::newRow("one byte") << hx("01") << -1 << QByteArray();
}

void TestVetchel::slaveExamples()
{
    QFETCH(QByteArray, request);
    QFETCH(int, length);
    QFETCH(QByteArray, answer);
    m_words[0] = 0x1000;
    m_words[1] = 0x1001;
    QCOMPARE(reply(request, length == -1 ? kWhole : length).toHex(' '), answer.toHex(' '));
}

void TestVetchel::slaveLimits_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("exception");
    QTest::newRow("read bits past the memory") << withCrc(hx("0101003C0005")) << 2;
    QTest::newRow("read bits last in range") << withCrc(hx("0101003C0004")) << 0;
    QTest::newRow("read inputs above 2000") << withCrc(hx("010200000 7D1")) << 3;
    QTest::newRow("read words past the memory") << withCrc(hx("0103003F0002")) << 2;
    QTest::newRow("read words above 125") << withCrc(hx("01040000007E")) << 3;
    QTest::newRow("write bit past the memory") << withCrc(hx("01050040FF00")) << 2;
    QTest::newRow("write word past the memory") << withCrc(hx("010600401234")) << 2;
    QTest::newRow("write bits past the memory") << withCrc(hx("010F003F00020103")) << 2;
    QTest::newRow("write bits above 1968") << withCrc(hx("010F000007B1F7") + QByteArray(0xF7, 0)) << 3;
    QTest::newRow("write bits count mismatch") << withCrc(hx("010F00000009 0103")) << 3;
    QTest::newRow("write words past the memory") << withCrc(hx("0110003F0002 04 00010002")) << 2;
    QTest::newRow("write words above 123") << withCrc(hx("01100000007CF8") + QByteArray(0xF8, 0)) << 3;
    QTest::newRow("write words count mismatch") << withCrc(hx("011000000002 02 0001")) << 3;
}

void TestVetchel::slaveLimits()
{
    QFETCH(QByteArray, request);
    QFETCH(int, exception);
    const QByteArray r = reply(request);
    QVERIFY(!r.isEmpty());
    if (exception == 0) {
        QCOMPARE(quint8(r.at(1)), quint8(request.at(1)));
    } else {
        QCOMPARE(r.toHex(' '), withCrc(request.left(1) + char(request.at(1) | 0x80) + char(exception)).toHex(' '));
    }
}

void TestVetchel::slaveWrites()
{
    std::fill(std::begin(m_bits), std::end(m_bits), 0);
    std::fill(std::begin(m_words), std::end(m_words), 0);
    QCOMPARE(reply(withCrc(hx("01050003FF00"))), withCrc(hx("01050003FF00")));
    QCOMPARE(m_bits[3], quint8(1));
    QCOMPARE(reply(withCrc(hx("010500030000"))), withCrc(hx("010500030000")));
    QCOMPARE(m_bits[3], quint8(0));
    QCOMPARE(reply(withCrc(hx("01060005ABCD"))), withCrc(hx("01060005ABCD")));
    QCOMPARE(m_words[5], quint16(0xABCD));
    // Ten bits from address 8: 1 0 1 1 0 0 0 0, 1 1.
    QCOMPARE(reply(withCrc(hx("010F0008000A020D03"))), withCrc(hx("010F0008000A")));
    const quint8 expected[10] = {1, 0, 1, 1, 0, 0, 0, 0, 1, 1};
    for (int i = 0; i < 10; ++i)
        QCOMPARE(m_bits[8 + i], expected[i]);
    QCOMPARE(reply(withCrc(hx("010100080 00A"))), withCrc(hx("0101020D03")));
    QCOMPARE(reply(withCrc(hx("0102000800 0A"))), withCrc(hx("0102020D03")));
    QCOMPARE(reply(withCrc(hx("01100010000204 1122 3344"))), withCrc(hx("011000100002")));
    QCOMPARE(m_words[16], quint16(0x1122));
    QCOMPARE(m_words[17], quint16(0x3344));
    QCOMPARE(reply(withCrc(hx("010400100002"))), withCrc(hx("01040411223344")));
}

void TestVetchel::slaveFraming()
{
    // Noise in front is removed from the buffer; the frame stays at its start.
    QByteArray buffer = hx("FF0501") + hx("010300000002C40B");
    m_v.dataCom(buffer, buffer.size());
    QCOMPARE(buffer, hx("010300000002C40B"));
    // A write-words frame whose byte count points past the bytes is waited for, not read past.
    QByteArray partial = withCrc(hx("01100000007BF6") + QByteArray(10, 0));
    Modbus_RTU_Slave *s = m_v.dataCom(partial, partial.size());
    QCOMPARE(s->handled, 0);
    QVERIFY(!m_v.comCommunication());
    QCOMPARE(partial.size(), 7 + 10 + 2);
    // The record stays valid until the next call.
    QByteArray ok = hx("010300000002C40B");
    m_v.dataCom(ok, ok.size());
    ReplyRecord *first = m_v.comCommunication();
    QVERIFY(first);
    QCOMPARE(first->length, 9);
    QByteArray bad = hx("0103");
    m_v.dataCom(bad, bad.size());
    QVERIFY(!m_v.comCommunication());
}

void TestVetchel::slaveWithoutMemories()
{
    m_v.flashLocalRegister(nullptr, nullptr, 64);
    QCOMPARE(reply(hx("010300000002C40B")), withCrc(hx("018302")));
    m_v.flashLocalRegister(m_bits, m_words, -3);
    QCOMPARE(reply(withCrc(hx("01050000FF00"))), withCrc(hx("018502")));
    m_v.flashLocalRegister(m_bits, m_words, 64);
}

void TestVetchel::placeholders()
{
    for (const char *name : {"PLCAddressChangeIntef", "AddListReadVar", "AddListWriteVar", "AddListOnceReadVar",
                             "GetRegisterData", "SetRegisterData"}) {
        auto f = vetchelExport<int (*)()>(name);
        QVERIFY2(f, name);
        QCOMPARE(f(), 0);
    }
    QCOMPARE(m_v.queryFinishFlag(), 1);
    int a = 0, b = 0;
    m_v.registCallBack(&a, &b);
    QList<PlcVariable *> list;
    QCOMPARE(m_v.reCreatReadVarList(list), 0);
    list << new PlcVariable << new PlcVariable;
    QCOMPARE(m_v.reCreatReadVarList(list), 1);
    QVERIFY(list.isEmpty());
}

void TestVetchel::exportedClass()
{
    using Ctor = void (*)(Modbus_RTU_Slave *);
    auto ctor = vetchelExport<Ctor>("_ZN16Modbus_RTU_SlaveC1Ev");
    auto dtor = vetchelExport<Ctor>("_ZN16Modbus_RTU_SlaveD1Ev");
    QVERIFY(ctor && dtor);
    alignas(Modbus_RTU_Slave) unsigned char storage[sizeof(Modbus_RTU_Slave)];
    auto *slave = reinterpret_cast<Modbus_RTU_Slave *>(storage);
    ctor(slave);
    QVERIFY(!slave->comInfo);
    QVERIFY(slave->readVars.isEmpty() && slave->writeVars.isEmpty() && slave->onceReadVars.isEmpty());
    QVERIFY(slave->pendingReplies.isEmpty());
    QCOMPARE(slave->handled, 0);
    slave->readVars << new PlcVariable;
    dtor(slave);
    // The library's own instance is the one DataCom answers with.
    QByteArray ok = hx("010300000002C40B");
    Modbus_RTU_Slave *own = m_v.dataCom(ok, ok.size());
    QCOMPARE(own->comInfo, &m_info);
    QCOMPARE(own->handled, 1);
    QCOMPARE(&own->pendingReplies.first(), m_v.comCommunication());
}

QTEST_APPLESS_MAIN(TestVetchel)
#include "tst_vetchel.moc"
