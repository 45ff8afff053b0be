/*
 * Recognises complete Inovance frames and rebuilds those that arrive in pieces. assemble tries a
 * chunk alone through frameCheck and turns to the caller's buffer only when that fails; frameCheck
 * leaves whatever is longer than one byte to isTextFrame. Nothing is remembered here between
 * calls, so a caller must pass the same buffer for the pieces of one frame.
 */
#include "inovanceframes.h"

#include "plcdriverhelpers.h"

namespace InovanceFrames {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

bool isTextFrame(const QByteArray &f)
{
    const int n = f.size();
    if (n < 4 || f.at(0) != STX || f.at(n - 3) != ETX)
        return false;
    const int hi = hexDigit(f.at(n - 2));
    const int lo = hexDigit(f.at(n - 1));
    if (hi < 0 || lo < 0)
        return false;
    const int digits = hi * 16 + lo;
    // For 02 41 03 34 34 the sum runs over 41 and 03, giving 0x44, which the digits 4 and 4 spell.
    return (byteSum(f.constData() + 1, n - 3) & 0xFF) == digits;
}

int frameCheck(const QByteArray &f, bool acceptNak)
{
    if (f.isEmpty())
        return 2;
    if (f.size() == 1) {
        const char c = f.at(0);
        return c == ENQ || c == ACK || (acceptNak && c == NAK) ? 0 : 2;
    }
    return isTextFrame(f) ? 0 : 2;
}

bool assemble(QByteArray &chunk, ReceiveBuffer &buffer, bool acceptNak)
{
    if (frameCheck(chunk, acceptNak) == 0)
        return true;
    const QByteArray &joined = buffer.append(chunk);
    if (frameCheck(joined, acceptNak) != 0)
        return false;
    // joined refers to the buffer's own bytes, so they are copied out before clear() empties them.
    chunk = joined;
    buffer.clear();
    return true;
}

QByteArray withCrc(QByteArray payload)
{
    appendCrc16(payload);
    return payload;
}

bool readInt(const QByteArray &text, int &value)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (ok)
        value = v;
    return ok;
}

} // namespace InovanceFrames
