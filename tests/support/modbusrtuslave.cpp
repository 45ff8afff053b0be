/*
 * Emulates a register device on a byte stream. feed() gathers bytes in pending, cuts whole frames
 * and checks their CRC; answer() then carries each one out on the registers and builds the reply.
 * Both pending and the registers last from call to call.
 */
#include "modbusrtuslave.h"

ModbusRtuSlave::ModbusRtuSlave(int unitId) : unit(unitId), registers(100, 0) {}

quint16 ModbusRtuSlave::crc(const QByteArray &bytes)
{
    // Modbus CRC-16, worked bit by bit from the low end.
    quint16 c = 0xffff;
    for (const char b : bytes) {
        c ^= quint8(b);
        for (int i = 0; i < 8; ++i)
            c = (c & 1) ? quint16((c >> 1) ^ 0xa001) : quint16(c >> 1);
    }
    return c;
}

QByteArray ModbusRtuSlave::withCrc(QByteArray frame)
{
    const quint16 c = crc(frame);
    // The CRC travels low byte first: 0x1234 goes out as 34 12.
    frame.append(char(c & 0xff));
    frame.append(char(c >> 8));
    return frame;
}

QByteArray ModbusRtuSlave::feed(const QByteArray &bytes)
{
    pending += bytes;
    QByteArray out;
    // No accepted request is shorter than 8 bytes.
    while (pending.size() >= 8) {
        const quint8 fn = quint8(pending.at(1));
        int length = 8;
        if (fn == 16) {
            if (pending.size() < 7)
                break;
            // Seven bytes of header, the data and two of CRC: two registers are 4 data bytes, so
            // 13 in all.
            length = 9 + quint8(pending.at(6));
        } else if (fn != 3 && fn != 6) {
            // The length of an unknown function cannot be told, so there is no next frame to find
            // and everything pending goes.
            ++bad;
            pending.clear();
            break;
        }
        if (pending.size() < length)
            break;
        const QByteArray frame = pending.left(length);
        pending.remove(0, length);
        if (crc(frame.left(length - 2)) != (quint8(frame.at(length - 2)) | quint8(frame.at(length - 1)) << 8)) {
            ++bad;
            pending.clear();
            break;
        }
        out += answer(frame);
    }
    return out;
}

QByteArray ModbusRtuSlave::answer(const QByteArray &frame)
{
    // Frames for other units are used up without an answer and not counted.
    if (quint8(frame.at(0)) != unit)
        return QByteArray();
    ++handled;
    const quint8 fn = quint8(frame.at(1));
    const int start = quint8(frame.at(2)) << 8 | quint8(frame.at(3));
    // The value for function 6, the number of registers for 3 and 16.
    const int value = quint8(frame.at(4)) << 8 | quint8(frame.at(5));
    QByteArray reply;
    reply.append(char(unit));
    if (fn == 3) {
        // Reading 3 registers from 98 would end at 101, past the 100 there are, and gets exception
        // 2.
        if (start + value > registers.size() || value < 1) {
            reply.append(char(0x83)).append(char(2));
            return withCrc(reply);
        }
        reply.append(char(3)).append(char(value * 2));
        for (int i = 0; i < value; ++i)
            reply.append(char(registers[start + i] >> 8)).append(char(registers[start + i] & 0xff));
    } else if (fn == 6) {
        if (start >= registers.size()) {
            reply.append(char(0x86)).append(char(2));
            return withCrc(reply);
        }
        registers[start] = quint16(value);
        // Writes are confirmed by echoing the first six bytes with a new CRC.
        reply = frame.left(6);
    } else {
        if (start + value > registers.size()) {
            reply.append(char(0x90)).append(char(2));
            return withCrc(reply);
        }
        for (int i = 0; i < value; ++i)
            registers[start + i] = quint16(quint8(frame.at(7 + 2 * i)) << 8 | quint8(frame.at(8 + 2 * i)));
        reply = frame.left(6);
    }
    return withCrc(reply);
}
