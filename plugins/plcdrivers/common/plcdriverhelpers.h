#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Checksums, hex conversion and the debug log shared by the PLC driver libraries.
// Every function reads only the bytes it is given.

int byteSum(const char *data, int size);
inline int byteSum(const QByteArray &bytes) { return byteSum(bytes.constData(), bytes.size()); }

// CRC-16/MODBUS: start 0xFFFF, reflected polynomial 0xA001, no final XOR.
quint16 crc16Modbus(const char *data, int size);
inline quint16 crc16Modbus(const QByteArray &bytes) { return crc16Modbus(bytes.constData(), bytes.size()); }

// 256 minus (byte sum modulo 256): 1..256.
int lrcChecksum(const char *data, int size);
// XOR of all bytes; 0 for no bytes.
int xorChecksum(const char *data, int size);

char toHexDigit(int value);
int fromHexDigit(char c);

// Pairs of hex digits from the start of the trimmed text; no separators.
void hexTextToBytes(const QString &text, QByteArray &out);
QByteArray hexTextToBytes(const QString &text);

// Appends "time:text" to debug.log in the working directory; the first call truncates it.
void writeDebugLog(const QString &text);

// Frame helpers built on the above.
void appendCrc16(QByteArray &frame);                       // low byte first
bool crc16TrailerHolds(const char *data, int size);        // last two bytes are the CRC of the rest
inline bool crc16TrailerHolds(const QByteArray &frame) { return crc16TrailerHolds(frame.constData(), frame.size()); }
void rewriteCrc16Trailer(QByteArray &frame);               // recomputes the last two bytes

// The element "lengthError": the bytes so far are not yet a whole frame.
const QByteArray &lengthErrorElement();
