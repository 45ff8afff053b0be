/*
 * Serves Modbus RTU requests from a bit memory and a word memory that the host lends. The host
 * sets these with FlashLocalRegister and the station with SetComInfo, then passes received bytes
 * to DataCom, which finds a request, serves it and queues the reply for ComCommunication to hand
 * out. One slave and one set of memories exist per library, shared by these functions without a
 * lock. Each DataCom call drops the previous reply, so the host has to fetch it first.
 */
#include "modbusrtuslave.h"

#include "plcdriverhelpers.h"

namespace {

// Modbus limits on the quantity of one request.
constexpr int kMaxReadBits = 2000;
// The byte count of a request or reply is a single byte, and these limits keep within it: 125
// words are 250 bytes and 123 words are 246.
constexpr int kMaxReadWords = 125;
constexpr int kMaxWriteBits = 1968;
constexpr int kMaxWriteWords = 123;

enum Exception { IllegalFunction = 1, IllegalAddress = 2, IllegalValue = 3, Framing = 8 };

// Both arrays belong to the host and are never freed here. They share one address range, 0 to size
// - 1.
struct Memories
{
    quint8 *bits = nullptr;      // one byte per bit, value in bit 0
    quint16 *words = nullptr;
    int size = 0;                // entries of each memory
    void *callbacks[2] = {nullptr, nullptr};
};

Memories &memories()
{
    static Memories m;
    return m;
}

Modbus_RTU_Slave &slave()
{
    static Modbus_RTU_Slave instance;
    return instance;
}

// Constructed when the library loads.
[[maybe_unused]] const bool slaveConstructed = (slave(), true);

quint8 u8(const QByteArray &b, int i) { return quint8(b.at(i)); }
// Modbus sends the high byte first: 01 2C is 1 * 256 + 44 = 300. The caller makes sure that both
// bytes exist.
int u16(const QByteArray &b, int i) { return (u8(b, i) << 8) | u8(b, i + 1); }

// Five bytes: the station, the function with its top bit set (3 becomes 83 hex), the code and the
// CRC.
QByteArray exceptionReply(const QByteArray &req, int code)
{
    QByteArray r;
    r.append(req.at(0)).append(char(u8(req, 1) | 0x80)).append(char(code));
    appendCrc16(r);
    return r;
}

// With a size of 100, address 90 and quantity 10 pass but quantity 11 does not. A size of 0
// refuses every quantity from 1 up, which keeps null memories from being touched.
bool inRange(int address, int quantity)
{
    const Memories &m = memories();
    return address >= 0 && quantity >= 0 && address + quantity <= m.size;
}

QByteArray readBits(const QByteArray &req)
{
    const int address = u16(req, 2);
    const int quantity = u16(req, 4);
    // The quantity is checked before the range, so a request that breaks both rules is answered
    // with IllegalValue.
    if (quantity > kMaxReadBits)
        return exceptionReply(req, IllegalValue);
    if (!inRange(address, quantity))
        return exceptionReply(req, IllegalAddress);
    const quint8 *bits = memories().bits;
    // Rounds up to whole bytes: 10 bits take (10 + 7) / 8 = 2 bytes.
    const int count = (quantity + 7) / 8;
    QByteArray r = req.left(2);
    r.append(char(count));
    for (int byte = 0; byte < count; ++byte) {
        quint8 v = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const int i = byte * 8 + bit;
            // The lowest address goes into bit 0. The test of i leaves the spare bits of the last
            // byte zero and stops reads past the requested range.
            if (i < quantity && (bits[address + i] & 1))
                v |= quint8(1u << bit);
        }
        r.append(char(v));
    }
    appendCrc16(r);
    return r;
}

QByteArray readWords(const QByteArray &req)
{
    const int address = u16(req, 2);
    const int quantity = u16(req, 4);
    if (quantity > kMaxReadWords)
        return exceptionReply(req, IllegalValue);
    if (!inRange(address, quantity))
        return exceptionReply(req, IllegalAddress);
    const quint16 *words = memories().words;
    QByteArray r = req.left(2);
    r.append(char((2 * quantity) & 0xFF));
    for (int i = 0; i < quantity; ++i)
        r.append(char(words[address + i] >> 8)).append(char(words[address + i] & 0xFF));
    appendCrc16(r);
    return r;
}

QByteArray writeBit(const QByteArray &req)
{
    const int address = u16(req, 2);
    const int value = u16(req, 4);
    // FF00 switches the bit on and 0000 switches it off; these are the only two values allowed.
    if (value != 0xFF00 && value != 0x0000)
        return exceptionReply(req, IllegalValue);
    if (!inRange(address, 1))
        return exceptionReply(req, IllegalAddress);
    memories().bits[address] = value == 0xFF00 ? 1 : 0;
    // The reply repeats the request with its CRC, which is still right because no byte changed.
    return req.left(8);
}

QByteArray writeWord(const QByteArray &req)
{
    const int address = u16(req, 2);
    if (!inRange(address, 1))
        return exceptionReply(req, IllegalAddress);
    memories().words[address] = quint16(u16(req, 4));
    return req.left(8);
}

QByteArray writeBits(const QByteArray &req)
{
    const int address = u16(req, 2);
    const int quantity = u16(req, 4);
    const int count = u8(req, 6);
    // The byte count must agree with the quantity. DataCom has made sure that this many data bytes
    // arrived, so the loop below cannot run past the request.
    if (quantity > kMaxWriteBits || count != (quantity + 7) / 8)
        return exceptionReply(req, IllegalValue);
    if (!inRange(address, quantity))
        return exceptionReply(req, IllegalAddress);
    quint8 *bits = memories().bits;
    // Data starts at byte 7, lowest bit first: i = 9 is bit 1 of byte 8.
    for (int i = 0; i < quantity; ++i)
        bits[address + i] = (u8(req, 7 + i / 8) >> (i % 8)) & 1;
    // The reply is only the first six bytes of the request, without count and data, so it needs a
    // CRC of its own.
    QByteArray r = req.left(6);
    appendCrc16(r);
    return r;
}

QByteArray writeWords(const QByteArray &req)
{
    const int address = u16(req, 2);
    const int quantity = u16(req, 4);
    const int count = u8(req, 6);
    if (quantity > kMaxWriteWords || count != 2 * quantity)
        return exceptionReply(req, IllegalValue);
    if (!inRange(address, quantity))
        return exceptionReply(req, IllegalAddress);
    quint16 *words = memories().words;
    for (int i = 0; i < quantity; ++i)
        words[address + i] = quint16(u16(req, 7 + 2 * i));
    QByteArray r = req.left(6);
    appendCrc16(r);
    return r;
}

// Functions 1 and 2 read the same bit memory, and 3 and 4 the same word memory. A new function
// also needs its frame length in DataCom, which otherwise discards the request as noise.
QByteArray serve(const QByteArray &req)
{
    switch (u8(req, 1)) {
    case 1: case 2: return readBits(req);
    case 3: case 4: return readWords(req);
    case 5: return writeBit(req);
    case 6: return writeWord(req);
    case 15: return writeBits(req);
    case 16: return writeWords(req);
    default: return exceptionReply(req, IllegalFunction);
    }
}

// Checks the CRC that follows the first `covered` bytes. The caller must already know that covered
// + 2 bytes are present.
bool crcAt(const QByteArray &b, int covered)
{
    return crc16TrailerHolds(b.constData(), covered + 2);
}

} // namespace

Modbus_RTU_Slave::Modbus_RTU_Slave() = default;

// The slave owns the variables in its three lists. The ComInfo stays with the host and is not
// deleted.
Modbus_RTU_Slave::~Modbus_RTU_Slave()
{
    qDeleteAll(readVars);
    qDeleteAll(writeVars);
    qDeleteAll(onceReadVars);
}

extern "C" {

// Only the pointer is kept, so the structure has to outlive its use by DataCom. With null the
// slave answers as station 1.
ComInfo *SetComInfo(ComInfo *info)
{
    slave().comInfo = info;
    if (info) {
        info->portOpen = 1;
        info->portError = 0;
        info->slaveRole = 1;
    }
    return info;
}

void FlashLocalRegister(quint8 *bits, quint16 *words, int size)
{
    Memories &m = memories();
    m.bits = bits;
    m.words = words;
    // If either pointer is null or the size is not positive, the size becomes 0 and inRange
    // refuses the accesses.
    m.size = bits && words && size > 0 ? size : 0;
}

// Looks for one request at the front of the buffer and queues its reply. Noise is removed from the
// caller's buffer, but a served request stays in it for the caller to drop. The result is the
// shared slave, never null; `handled` tells whether a reply was queued.
Modbus_RTU_Slave *DataCom(QByteArray &buffer, int length)
{
    Modbus_RTU_Slave &s = slave();
    const quint8 station = s.comInfo ? s.comInfo->station : 1;
    // Only the first `length` bytes of the buffer are read; noise before a frame is removed.
    int n = qBound(0, length, buffer.size());
    bool found = false;
    while (n > 0) {
        if (u8(buffer, 0) == station && n >= 2) {
            const quint8 function = u8(buffer, 1);
            if (function >= 1 && function <= 6) {
                // Functions 1 to 6 have requests of 8 bytes. Leaving the loop here keeps an
                // incomplete frame in the buffer for a later call with more bytes.
                if (n < 8)
                    break;
                if (crcAt(buffer, 6)) {
                    found = true;
                    break;
                }
            } else if (function == 15 || function == 16) {
                if (n < 9)
                    break;
                const int count = u8(buffer, 6);
                // Seven bytes come before the data and two CRC bytes after it, so a count of 4
                // makes a frame of 13 bytes.
                if (n < count + 9)
                    break;
                if (crcAt(buffer, count + 7)) {
                    found = true;
                    break;
                }
            }
        } else if (u8(buffer, 0) == station) {
            break;
        }
        // Another station, an unknown function or a wrong CRC costs one byte, and the search goes
        // on at the next one.
        buffer.remove(0, 1);
        --n;
    }

    s.pendingReplies.clear();
    s.handled = 0;
    if (!found || n <= 7)
        return &s;
    const QByteArray request = buffer.left(n);
    QByteArray reply;
    // This check covers everything up to `length`, not just the frame found above, so bytes behind
    // that frame normally lead to the Framing exception. The host should pass one request at a
    // time.
    if (crc16TrailerHolds(request)) {
        const quint8 to = u8(request, 0);
        if (to != 0 && to != station)
            return &s;
        reply = serve(request);
    } else {
        reply = exceptionReply(request, Framing);
    }
    ReplyRecord record;
    record.reply = reply;
    record.length = reply.size();
    s.pendingReplies.append(record);
    s.handled = 1;
    return &s;
}

// Returns null when nothing is queued. The record stays in the list, so a second call returns it
// again, and the pointer is good only until the next DataCom call.
ReplyRecord *ComCommunication()
{
    Modbus_RTU_Slave &s = slave();
    return s.pendingReplies.isEmpty() ? nullptr : &s.pendingReplies.first();
}

void RegistCallBackFuncIntf(void *first, void *second)
{
    Memories &m = memories();
    m.callbacks[0] = first;
    m.callbacks[1] = second;
}

// Deletes the caller's variables, which must have been created with new, and empties the list
// because qDeleteAll leaves the dangling pointers in it. Returns 1 if there were entries,
// otherwise 0.
int ReCreatReadVarList(QList<PlcVariable *> &list)
{
    const int result = list.isEmpty() ? 0 : 1;
    qDeleteAll(list);
    list.clear();
    return result;
}

// These entry points return fixed values and touch neither the slave nor the memories.
int QueryFinishFlag() { return 1; }
int PLCAddressChangeIntef() { return 0; }
int AddListReadVar() { return 0; }
int AddListWriteVar() { return 0; }
int AddListOnceReadVar() { return 0; }
int GetRegisterData() { return 0; }
int SetRegisterData() { return 0; }

} // extern "C"
