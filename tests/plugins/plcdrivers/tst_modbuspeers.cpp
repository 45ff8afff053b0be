// A libmodbus RTU master on one end of a pty pair; behind the other end a small
// harness hands each read to the loaded library and writes back what it answers.
#include "modbusrtuslave.h"
#include "plcdriver.h"
#include "ptypair.h"

#include <QScopeGuard>

#include <modbus/modbus.h>

#include <atomic>
#include <cerrno>
#include <thread>

using namespace plcdrv;

namespace {

// Owns one RTU connection for its scope. ctx is null when creating or connecting failed, so users
// test it first. For a master, slave is the station it addresses; for PlcSlave it is the station
// it answers as.
struct ModbusContext
{
    modbus_t *ctx = nullptr;
    explicit ModbusContext(const QString &path, int slave)
    {
        ctx = modbus_new_rtu(QFile::encodeName(path).constData(), 115200, 'N', 8, 1);
        if (!ctx)
            return;
        modbus_set_slave(ctx, slave);
        if (modbus_connect(ctx) != 0) {
            // Freed without modbus_close(), as the connection was not opened; the null pointer
            // then keeps the destructor from freeing it again.
            modbus_free(ctx);
            ctx = nullptr;
        }
    }
    ~ModbusContext()
    {
        if (ctx) {
            modbus_close(ctx);
            modbus_free(ctx);
        }
    }
};

// Reads one Modbus RTU frame (its checksum holds) from the near end, or what came in time.
QByteArray readFrame(const PtyPair &pty, int timeoutMs)
{
    QByteArray b;
    // Time is counted in passes of 20, however long a read took: 2000 allows at most 100 reads.
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        b += pty.read(20);
        // The end of a frame is found by its checksum, not by a pause. Four bytes are the least
        // possible (station, function, CRC), and the size test also keeps the two index accesses
        // in range. The CRC travels low byte first: 0xFA90 arrives as 90 FA.
        if (b.size() >= 4 && crc16(b.left(b.size() - 2))
                == quint16(quint8(b.at(b.size() - 2)) | (quint8(b.at(b.size() - 1)) << 8)))
            return b;
    }
    return b;
}

// The PLC: a libmodbus RTU slave with every holding register; the status register holds 7.
class PlcSlave
{
public:
    PlcSlave(const QString &path, int status) : m_path(path)
    {
        // 0x10000 registers make addresses 0 to 0xFFFF valid, so a request fails only if it runs
        // past the end. The registers must be filled before the thread starts, since run() serves
        // them at once.
        m_map = modbus_mapping_new(0, 0, 0x10000, 0);
        m_map->tab_registers[status] = 7;
        for (int i = 0; i < 4; ++i)
            m_map->tab_registers[0x10 + i] = quint16(100 + i);
        m_thread = std::thread([this] { run(); });
    }
    // The order matters: the thread uses m_map until it has been joined, so the map is freed last.
    // Joining can take until the current modbus_receive() times out.
    ~PlcSlave()
    {
        m_stop = true;
        m_thread.join();
        modbus_mapping_free(m_map);
    }
    int requests() const { return m_requests; }
    quint16 reg(int a) const { return m_map->tab_registers[a]; }

private:
    void run()
    {
        ModbusContext c(m_path, 1);
        if (!c.ctx)
            return;
        // With a limit of 0.1 s modbus_receive() returns regularly and the loop sees m_stop;
        // without it the call could block for good and the destructor would hang in join().
        modbus_set_indication_timeout(c.ctx, 0, 100000);
        uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        while (!m_stop) {
            const int rc = modbus_receive(c.ctx, query);
            // A timeout or error gives -1 and a request for another station 0; neither is counted
            // or answered.
            if (rc > 0) {
                // Counted before the reply goes out, so a master that has its answer already finds
                // the request in requests().
                ++m_requests;
                modbus_reply(c.ctx, query, rc, m_map);
            }
        }
    }
    QString m_path;
    modbus_mapping_t *m_map = nullptr;
    // Written by one thread and read by another, hence atomic.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};

} // namespace

class TestModbusPeers : public QObject
{
    Q_OBJECT

private slots:
    void thingetPassThrough_data();
    void thingetPassThrough();
    void vetchelSlave();
};

void TestModbusPeers::thingetPassThrough_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("companion");
    // In both rows the companion register lies 0x28 above the status register.
    QTest::newRow("XC") << QStringLiteral("plcdrv_xc") << 0x4400 << 0x4428;
    QTest::newRow("XD") << QStringLiteral("plcdrv_xd") << 0xF5C0 << 0xF5E8;
}

// Three threads take part: the master in this one, the harness that owns the driver's calls, and
// the PLC. A request goes from master to tool line to driver, and from there either straight back
// or over plcLine to the PLC.
void TestModbusPeers::thingetPassThrough()
{
    QFETCH(QString, driver);
    QFETCH(int, status);
    QFETCH(int, companion);
    Driver d(driver);
    QVERIFY2(d.load(), qPrintable(d.error()));
    PtyPair tool;
    PtyPair plcLine;
    QVERIFY(tool.isOpen() && plcLine.isOpen());
    PlcSlave plc(plcLine.farPath(), status);

    // The harness: the channel's test, then every read from the tool.
    std::atomic<bool> stop{false};
    // -1 means that the harness has not finished the channel's test yet.
    std::atomic<int> testResult{-1};
    std::atomic<int> forwarded{0};
    std::atomic<int> answeredLocally{0};
    std::thread harness([&] {
        d.setType("1_station1");
        QList<QByteArray> list;
        QByteArray kind;
        // The first call puts the test request into list; the second, with the PLC's answer,
        // judges it and leaves the driver with the answer it later serves status reads from.
        d.getPlcTestRequre(list, kind);
        plcLine.write(list.first());
        QByteArray answer = readFrame(plcLine, 2000);
        testResult = d.getPlcTestRequre(list, answer);
        while (!stop) {
            QByteArray chunk = tool.read(50);
            if (chunk.isEmpty())
                continue;
            const QList<QByteArray> r = d.recvDataDownload(chunk);
            // The frame is still incomplete. The driver keeps the piece, so nothing may be sent on
            // yet.
            if (!r.isEmpty() && r.first() == lengthError())
                continue;
            // A second header byte of 1 marks a local answer; the bytes behind the three header
            // bytes are the reply for the tool.
            if (!r.isEmpty() && r.first().size() >= 3 && r.first().at(1) == 1) {
                tool.write(r.first().mid(3));
                ++answeredLocally;
                continue;
            }
            // By now chunk holds the whole frame, even if it came in pieces, because the driver
            // writes it back.
            plcLine.write(chunk);
            ++forwarded;
            tool.write(readFrame(plcLine, 1000));
        }
    });
    // Declared after the thread and the objects it uses, so that it runs before they are
    // destroyed. A failed check returns early, and destroying a thread that was not joined would
    // end the program.
    auto finish = qScopeGuard([&] {
        stop = true;
        harness.join();
    });

    // Waits up to about 2 s for the harness; if it is still at -1 then, the comparison below
    // fails.
    for (int i = 0; i < 200 && testResult == -1; ++i)
        QTest::qWait(10);
    QCOMPARE(int(testResult), 0);
    // The channel's test is the one request the PLC has seen so far.
    QCOMPARE(plc.requests(), 1);

    ModbusContext master(tool.farPath(), 1);
    QVERIFY(master.ctx);
    modbus_set_response_timeout(master.ctx, 2, 0);
    uint16_t v = 0;
    // The status read is answered from the PLC's test answer, not by the PLC.
    QCOMPARE(modbus_read_registers(master.ctx, status, 1, &v), 1);
    QCOMPARE(v, uint16_t(7));
    QCOMPARE(plc.requests(), 1);
    // A write of the companion register reaches the PLC and changes the next status read.
    const uint16_t written = 0x1234;
    QCOMPARE(modbus_write_registers(master.ctx, companion, 1, &written), 1);
    QCOMPARE(plc.reg(companion), quint16(0x1234));
    QCOMPARE(modbus_read_registers(master.ctx, status, 1, &v), 1);
    // Of the written 0x1234 only the low byte 0x34 shows up in the status value.
    QCOMPARE(v, uint16_t(0x0034));
    // Any other frame reaches the PLC and its answer comes back.
    uint16_t regs[4] = {};
    QCOMPARE(modbus_read_registers(master.ctx, 0x10, 4, regs), 4);
    QCOMPARE(regs[0], uint16_t(100));
    QCOMPARE(regs[3], uint16_t(103));
    errno = 0;
    // Two registers from 0xFFFF end one past the last, so the PLC answers with an exception, and
    // that must come back through the harness too.
    QCOMPARE(modbus_read_registers(master.ctx, 0xFFFF, 2, regs), -1);
    QCOMPARE(errno, int(EMBXILADD));
    // Local are the two status reads; forwarded are the companion write, the read of four
    // registers and the failing read.
    QCOMPARE(int(answeredLocally), 2);
    QCOMPARE(int(forwarded), 3);
}

void TestModbusPeers::vetchelSlave()
{
    auto setComInfo = vetchelExport<decltype(&::SetComInfo)>("SetComInfo");
    auto flash = vetchelExport<decltype(&::FlashLocalRegister)>("FlashLocalRegister");
    auto dataCom = vetchelExport<decltype(&::DataCom)>("DataCom");
    auto comCommunication = vetchelExport<decltype(&::ComCommunication)>("ComCommunication");
    QVERIFY(setComInfo && flash && dataCom && comCommunication);

    ComInfo info;
    info.station = 3;
    setComInfo(&info);
    // The library works on these arrays directly, as the checks of words[5] and bits[7] show. They
    // are declared before the harness and the guard, so they outlive the thread that uses them.
    quint8 bits[64] = {};
    quint16 words[64] = {};
    words[0] = 0x1000;
    words[1] = 0x1001;
    bits[2] = 1;
    flash(bits, words, 64);

    PtyPair port;
    QVERIFY(port.isOpen());
    std::atomic<bool> stop{false};
    std::thread harness([&] {
        QByteArray buffer;
        while (!stop) {
            const QByteArray chunk = port.read(50);
            if (chunk.isEmpty())
                continue;
            buffer += chunk;
            dataCom(buffer, buffer.size());
            // Null means that there is no reply yet: the bytes stay and the next chunk is added to
            // them. The limit of 512 keeps bytes that lead to no reply from piling up.
            if (ReplyRecord *r = comCommunication()) {
                port.write(r->reply.left(r->length));
                buffer.clear();
            } else if (buffer.size() > 512) {
                buffer.clear();
            }
        }
    });
    auto finish = qScopeGuard([&] {
        stop = true;
        harness.join();
    });

    ModbusContext master(port.farPath(), 3);
    QVERIFY(master.ctx);
    modbus_set_response_timeout(master.ctx, 2, 0);

    uint16_t regs[8] = {};
    QCOMPARE(modbus_read_registers(master.ctx, 0, 2, regs), 2);
    QCOMPARE(regs[0], uint16_t(0x1000));
    QCOMPARE(regs[1], uint16_t(0x1001));
    QCOMPARE(modbus_write_register(master.ctx, 5, 0xABCD), 1);
    QCOMPARE(words[5], quint16(0xABCD));
    const uint16_t many[3] = {1, 2, 3};
    QCOMPARE(modbus_write_registers(master.ctx, 10, 3, many), 3);
    // Input registers are read from the same memory as holding registers, so the values just
    // written must come back.
    QCOMPARE(modbus_read_input_registers(master.ctx, 10, 3, regs), 3);
    QCOMPARE(regs[2], uint16_t(3));

    uint8_t b[16] = {};
    QCOMPARE(modbus_read_bits(master.ctx, 0, 4, b), 4);
    QCOMPARE(b[2], uint8_t(1));
    QCOMPARE(modbus_write_bit(master.ctx, 7, 1), 1);
    QCOMPARE(bits[7], quint8(1));
    // Ten bits fill one byte and part of a second; packed lowest bit first they travel as 0x0D and
    // 0x03.
    const uint8_t pattern[10] = {1, 0, 1, 1, 0, 0, 0, 0, 1, 1};
    QCOMPARE(modbus_write_bits(master.ctx, 20, 10, pattern), 10);
    QCOMPARE(modbus_read_input_bits(master.ctx, 20, 10, b), 10);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(b[i], pattern[i]);

    // Standard exceptions: addresses past the lent memories, and values out of range.
    errno = 0;
    // 60 + 8 = 68 runs past the 64 lent words although the start address is valid; bit 64 below is
    // the first one past the end.
    QCOMPARE(modbus_read_registers(master.ctx, 60, 8, regs), -1);
    QCOMPARE(errno, int(EMBXILADD));
    errno = 0;
    QCOMPARE(modbus_write_bit(master.ctx, 64, 1), -1);
    QCOMPARE(errno, int(EMBXILADD));
    // Asks for 0x7E = 126 registers, one above the protocol's limit of 125.
    // modbus_read_registers() would refuse that itself, so the request is sent raw; libmodbus adds
    // the CRC. The range also passes the 64 words, so the count has to be judged before the
    // address.
    const uint8_t tooMany[6] = {0x03, 0x03, 0x00, 0x00, 0x00, 0x7E};
    QVERIFY(modbus_send_raw_request(master.ctx, tooMany, 6) > 0);
    uint8_t rsp[MODBUS_RTU_MAX_ADU_LENGTH];
    QCOMPARE(modbus_receive_confirmation(master.ctx, rsp), 5);
    QCOMPARE(rsp[1], uint8_t(0x83));
    QCOMPARE(rsp[2], uint8_t(MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE));
    // A single bit is written with 0xFF00 or 0x0000; 0x1200 is neither. The reply's function code
    // is 0x05 with the top bit set, 0x85.
    const uint8_t badBit[6] = {0x03, 0x05, 0x00, 0x02, 0x12, 0x00};
    QVERIFY(modbus_send_raw_request(master.ctx, badBit, 6) > 0);
    QCOMPARE(modbus_receive_confirmation(master.ctx, rsp), 5);
    QCOMPARE(rsp[1], uint8_t(0x85));
    QCOMPARE(rsp[2], uint8_t(MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE));
    // Another station's request gets no answer.
    modbus_set_slave(master.ctx, 4);
    // Silence is the expected result here, so 0.3 s replaces the 2 s wait.
    modbus_set_response_timeout(master.ctx, 0, 300000);
    errno = 0;
    QCOMPARE(modbus_read_registers(master.ctx, 0, 1, regs), -1);
    QCOMPARE(errno, int(ETIMEDOUT));
    modbus_set_slave(master.ctx, 3);
    modbus_set_response_timeout(master.ctx, 2, 0);
    // The harness clears nothing when there is no reply, so this also shows that a request for
    // another station does not block the next one for station 3.
    QCOMPARE(modbus_read_registers(master.ctx, 0, 1, regs), 1);
}

QTEST_GUILESS_MAIN(TestModbusPeers)
#include "tst_modbuspeers.moc"
