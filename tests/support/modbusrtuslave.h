#pragma once

// A small Modbus RTU slave: holding registers 0..99, functions 3 (read),
// 6 (write one) and 16 (write several). Bytes may come in any cuts; feed()
// gives the answers to the requests they complete.
//
//   ModbusRtuSlave plc(1);
//   QByteArray answer = plc.feed(bytesFromTheTool);

#include <QByteArray>
#include <QVector>

class ModbusRtuSlave
{
public:
    explicit ModbusRtuSlave(int unitId = 1);

    QByteArray feed(const QByteArray &bytes);
    quint16 reg(int index) const { return registers.value(index); }
    int requests() const { return handled; }
    int badFrames() const { return bad; }

    static quint16 crc(const QByteArray &bytes);
    static QByteArray withCrc(QByteArray frame);

private:
    QByteArray answer(const QByteArray &frame);

    int unit;
    QByteArray pending;
    QVector<quint16> registers;
    int handled = 0;
    int bad = 0;
};
