/*
 * Computes the checksums the drivers use, converts between hex text and bytes, and writes a debug
 * log. The CRC functions share one table built on first use, and the three that handle a trailer
 * agree on low byte first, so a frame finished by one passes the check of another.
 */
#include "plcdriverhelpers.h"

#include <QDateTime>
#include <QFile>
#include <QTextStream>

namespace {

struct CrcTable
{
    quint16 v[256];
    CrcTable()
    {
        for (int i = 0; i < 256; ++i) {
            quint16 c = quint16(i);
            // Works from the lowest bit up with the reversed polynomial A001. For i = 80 hex,
            // seven shifts leave 1 and the eighth gives A001.
            for (int b = 0; b < 8; ++b)
                c = (c & 1) ? quint16((c >> 1) ^ 0xA001) : quint16(c >> 1);
            v[i] = c;
        }
    }
};

const CrcTable &crcTable()
{
    static const CrcTable table;
    return table;
}

int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

// The cast makes bytes from 80 hex up count as 128 to 255 instead of negative.
int byteSum(const char *data, int size)
{
    int sum = 0;
    for (int i = 0; i < size; ++i)
        sum += quint8(data[i]);
    return sum;
}

quint16 crc16Modbus(const char *data, int size)
{
    const quint16 *table = crcTable().v;
    // The Modbus start value, which is also the result for empty data.
    quint16 crc = 0xFFFF;
    for (int i = 0; i < size; ++i)
        crc = quint16((crc >> 8) ^ table[(crc ^ quint8(data[i])) & 0xFF]);
    return crc;
}

// The result runs from 1 to 256: a sum of 16 gives 240, and a multiple of 256 gives 256, whose low
// byte is 0.
int lrcChecksum(const char *data, int size)
{
    return 256 - (byteSum(data, size) % 256);
}

int xorChecksum(const char *data, int size)
{
    if (size <= 0)
        return 0;
    int x = quint8(data[0]);
    for (int i = 1; i < size; ++i)
        x ^= quint8(data[i]);
    return x;
}

// Expects 0 to 15 and gives upper-case letters: 10 + 55 is 65, 'A'.
char toHexDigit(int value)
{
    return value < 10 ? char('0' + value) : char(value + 55);
}

// Made for upper-case digits, 'A' being 65 - 55 = 10. There is no error result; characters below
// '0' count as 0.
int fromHexDigit(char c)
{
    const int code = quint8(c);
    if (code < 48)
        return 0;
    if (code < 64)
        return code - 48;
    if (code == 64)
        return 0;
    return code - 55;
}

void hexTextToBytes(const QString &text, QByteArray &out)
{
    out.clear();
    const QString t = text.trimmed();
    // An odd last digit is dropped, so "1A2" gives the single byte 1A.
    const int pairs = t.size() / 2;
    out.reserve(pairs);
    for (int i = 0; i < pairs; ++i) {
        const int hi = hexValue(t.at(2 * i));
        const int lo = hexValue(t.at(2 * i + 1));
        // A pair with a non-hex character becomes a zero byte, which keeps the later bytes in
        // position.
        out.append(char(hi < 0 || lo < 0 ? 0 : hi * 16 + lo));
    }
}

QByteArray hexTextToBytes(const QString &text)
{
    QByteArray out;
    hexTextToBytes(text, out);
    return out;
}

void writeDebugLog(const QString &text)
{
    static bool first = true;
    QFile file(QStringLiteral("debug.log"));
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Text
        | (first ? QIODevice::Truncate : QIODevice::Append);
    // The first call empties the log and later ones append. The flag changes before the open, so
    // this holds even if that first open fails.
    first = false;
    if (!file.open(mode))
        return;
    QTextStream out(&file);
    out << QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd.hh:mm:ss.z"))
        << ':' << text << '\n';
}

void appendCrc16(QByteArray &frame)
{
    const quint16 crc = crc16Modbus(frame);
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
}

// Data shorter than the trailer itself never passes.
bool crc16TrailerHolds(const char *data, int size)
{
    if (size < 2)
        return false;
    const quint16 crc = crc16Modbus(data, size - 2);
    return quint8(data[size - 2]) == (crc & 0xFF) && quint8(data[size - 1]) == (crc >> 8);
}

// Use this after changing bytes of a frame that already has a CRC; appendCrc16 would add a second
// one.
void rewriteCrc16Trailer(QByteArray &frame)
{
    if (frame.size() < 2)
        return;
    const quint16 crc = crc16Modbus(frame.constData(), frame.size() - 2);
    frame[frame.size() - 2] = char(crc & 0xFF);
    frame[frame.size() - 1] = char(crc >> 8);
}

const QByteArray &lengthErrorElement()
{
    static const QByteArray e("lengthError");
    return e;
}
