/*
 * Builds the request and answer frames of this PLC series and judges received ones. classCode
 * takes a frame whole, checks its CRC and sorts it by the code at byte 5. answerCheck reads the
 * command at byte 6 and picks a rule by it; the rule functions then work on a stretch of fixed
 * size that window() places at the start marker. positiveAnswer makes frames in the lengths those
 * rules expect, so a change to one side has to be matched on the other.
 */
#include "trxframes.h"

#include "plcdriverhelpers.h"

#include <QDebug>

namespace TrxFrames {

namespace {

const QByteArray &marker()
{
    static const QByteArray m = hexTextToBytes(QStringLiteral("f0f1f2"));
    return m;
}

quint8 at(const QByteArray &b, int i) { return quint8(b.at(i)); }

// First position holding the start marker (and, when asked, 0x60 five bytes after it).
int findStart(const QByteArray &f, bool positive)
{
    int from = 0;
    for (;;) {
        const int p = f.indexOf(marker(), from);
        if (p < 0)
            return -1;
        if (!positive)
            return p;
        if (p + 5 < f.size() && at(f, p + 5) == 0x60)
            return p;
        // A marker without 0x60 in its place may be chance data, so the search resumes one byte
        // further on.
        from = p + 1;
    }
}

// The casts keep bytes from 0x80 up positive where char is signed; 2F 00 reads as 47. w needs at
// least 5 bytes.
int lengthField(const char *w) { return quint8(w[3]) | (quint8(w[4]) << 8); }

// The window of n bytes from the first marker, or null when it does not fit.
const char *window(const QByteArray &f, int n, bool positive, bool wholeWhenExact)
{
    // A frame of exactly n bytes is taken whole, without looking for the marker. The pointer leads
    // into f and holds only as long as f lives unchanged.
    if (wholeWhenExact && f.size() == n)
        return f.constData();
    const int p = findStart(f, positive);
    if (p < 0 || p + n > f.size())
        return nullptr;
    return f.constData() + p;
}

int identificationRule(const QByteArray &f)
{
    if (f.size() <= 46)
        return 1;
    const char *w = window(f, 47, true, true);
    if (!w)
        return 2;
    const int len = lengthField(w);
    // The CRC is tested over len bytes, so len must leave room for the two CRC bytes and stay
    // within the 47-byte window.
    if (len < 2 || len > 47)
        return 2;
    return crc16TrailerHolds(w, len) ? 0 : 2;
}

int shortAckRule(const QByteArray &f, quint8 command)
{
    if (f.size() <= 8)
        return 1;
    const char *w = window(f, 9, false, false);
    if (!w)
        return 2;
    return quint8(w[6]) == command && crc16TrailerHolds(w, 9) ? 0 : 2;
}

int rule12(const QByteArray &f)
{
    if (f.size() <= 10)
        return 1;
    const char *w = window(f, 11, true, true);
    if (!w)
        return 2;
    return lengthField(w) == 0x000B && crc16TrailerHolds(w, 11) ? 0 : 2;
}

bool isSubCommand(quint8 b) { return b == 0x23 || (b >= 0x26 && b <= 0x2A); }

int rule20(const QByteArray &f, bool testCommand)
{
    if (f.size() <= 9)
        return 1;
    const char *w = window(f, 10, false, false);
    if (!w)
        return 2;
    // Byte 6 is compared only for 0x20; for 0x21 answerCheck passes testCommand as false.
    const bool ok = quint8(w[5]) == 0x60 && (!testCommand || quint8(w[6]) == 0x20)
        && isSubCommand(quint8(w[7])) && crc16TrailerHolds(w, 10);
    return ok ? 0 : 2;
}

int rule23(const QByteArray &f, quint8 command)
{
    if (f.size() <= 10)
        return 1;
    const char *w = window(f, 11, false, false);
    if (!w)
        return 2;
    const bool ok = quint8(w[5]) == 0x60 && quint8(w[6]) == command && lengthField(w) == 0x000B
        && crc16TrailerHolds(w, 11);
    return ok ? 0 : 2;
}

} // namespace

const QByteArray &testRequest()
{
    static const QByteArray f = hexTextToBytes(QStringLiteral("f0f1f20800011b84"));
    return f;
}

const QByteArray &negativeAnswer()
{
    static const QByteArray f = hexTextToBytes(QStringLiteral("f0f1f20800611bac"));
    return f;
}

const QByteArray &defaultIdentification()
{
    static const QByteArray f = hexTextToBytes(QStringLiteral(
        "f0f1f22f006001"
        "0002000300" "0a000107020000" "0001"
        "000000000000000000000000000000000000"
        "02000200" "0e00"
        "442e"));
    return f;
}

int classCode(const QByteArray &frame, Rules rules)
{
    if (frame.size() < 3 || !crc16TrailerHolds(frame))
        return 2;
    // Frames of 3 to 5 bytes can hold a matching CRC but have no byte 5 to classify.
    if (frame.size() <= 5)
        return 2;
    switch (at(frame, 5)) {
    case 0x11:
    case 0x18:
        return 1;
    case 0x20:
        return 3;
    case 0x02:
        return 4;
    case 0x09:
        return rules == Rules::Driver ? 5 : 0;
    case 0x90:
        return 5;
    default:
        return 0;
    }
}

int answerCheck(const QByteArray &f, Rules rules)
{
    // The size test comes first so that byte 5 exists when it is read; the last test does the same
    // for byte 6 below.
    if (f.size() <= 5 || at(f, 5) == 0x61 || f.size() <= 6)
        return 1;
    const quint8 c = at(f, 6);
    if (rules == Rules::CheckLibrary)
        qDebug() << "RecvDataCheck iSize" << f.size() << "funType" << c;
    switch (c) {
    case 0x01:
        return identificationRule(f);
    case 0x02: case 0x03: case 0x06: case 0x08: case 0x10: case 0x11:
    case 0x13: case 0x14: case 0x18: case 0x89:
        return shortAckRule(f, c);
    case 0x04:
        if (rules == Rules::CheckLibrary)
            return 2;
        return at(f, 5) == 0x60 || at(f, 5) == 0x64 ? 0 : 1;
    case 0x12:
        return rule12(f);
    case 0x20:
        return rule20(f, true);
    case 0x21:
        return rule20(f, false);
    case 0x23: case 0x26: case 0x27: case 0x28: case 0x29: case 0x2A:
        return rule23(f, c);
    case 0x2B:
        return f.size() <= 9 ? 1 : 0;
    default:
        return rules == Rules::CheckLibrary ? 2 : 0;
    }
}

QByteArray positiveAnswer(const QByteArray &request, quint8 c)
{
    QByteArray a;
    a.reserve(11);
    a.append(marker());
    switch (c) {
    case 0x12: case 0x16: case 0x17:
    case 0x23: case 0x24: case 0x25: case 0x26: case 0x27: case 0x28: case 0x29: case 0x2A:
        // The length byte is the final size including the CRC: 3 + 2 + 1 + 1 + 2 + 2 = 11 = 0x0B.
        // A 0x23 request with 01 02 at bytes 6 and 7 gives F0 F1 F2 0B 00 60 23 01 02 and the CRC.
        a.append(char(0x0B)).append(char(0)).append(char(0x60)).append(char(c));
        a.append(request.mid(6, 2));
        break;
    case 0x20: case 0x21: case 0x2B:
        a.append(char(0x0A)).append(char(0)).append(char(0x60)).append(char(c));
        a.append(request.mid(6, 1));
        break;
    default:
        a.append(char(0x09)).append(char(0)).append(char(0x60)).append(char(c));
        break;
    }
    appendCrc16(a);
    return a;
}

} // namespace TrxFrames
