/*
 * Builds and takes apart the tagged messages of a relayed byte stream: PLC# payloads, PCP# to END#
 * frames, and progress, result and address texts. Most functions look at one chunk and keep
 * nothing. TunnelPlcReader and FrameAssembler carry unfinished bytes from one feed to the next, so
 * their chunks must come in arrival order and from a single stream. The address parsers write
 * their output only once the whole text has passed.
 */
#include "plcchannel/passthroughcodec.h"

#include <QDebug>
#include <QStringList>
#include <QTime>

namespace PassThroughCodec {

namespace {
const QByteArray PlcTag("PLC#");
const QByteArray PcpTag("PCP#");
const QByteArray EndTag("END#");

// Length of the longest tail of `data` that is a proper start of `tag`.
int partialTagTail(const QByteArray &data, const QByteArray &tag)
{
    // Starts one short of the full tag, since a whole tag is no partial one: for PLC#, "abPL"
    // gives 2 and "abPLC#" gives 0.
    for (int n = qMin(tag.size() - 1, data.size()); n > 0; --n) {
        if (data.endsWith(tag.left(n)))
            return n;
    }
    return 0;
}

// Reads the first two characters of each piece as a percentage, so "100" is tested first or it
// would count as 10. A piece that is no number counts as 0, and pieces after a 100 are ignored.
Progress readPieces(const QList<QByteArray> &pieces)
{
    Progress p;
    for (const QByteArray &piece : pieces) {
        if (piece.startsWith("100")) {
            p.values.append(100);
            p.completed = true;
            break;
        }
        bool ok = false;
        int v = piece.left(2).toInt(&ok);
        if (!ok)
            v = 0;
        if (v >= 0 && v <= 99)
            p.values.append(v);
    }
    return p;
}
} // namespace

// A colon separates the fields of the opening line and CR LF ends it, so either one inside a field
// would shift what follows.
bool isSafeLineField(const QString &text)
{
    return !text.contains(QLatin1Char(':')) && !text.contains(QLatin1Char('\r'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QChar(0));
}

QByteArray openingLine(const QString &sn, const QString &token)
{
    if (!isSafeLineField(sn) || !isSafeLineField(token))
        return QByteArray();
    // The two-argument arg fills both places in one pass, so a "%2" inside sn stays as text.
    return QStringLiteral("tcp:%1:%2\r\n").arg(sn, token).toUtf8();
}

QByteArray plcMessage(const QByteArray &payload)
{
    return PlcTag + payload;
}

// Puts a four-digit hex length before each part: ten bytes give "PLC#VL01000a" and then the bytes.
// MaxVl01Payload must not exceed 65535, or the length outgrows its four digits.
QList<QByteArray> plcVl01Messages(const QByteArray &payload)
{
    QList<QByteArray> out;
    int pos = 0;
    // The body runs before the test, so an empty payload still yields one message, with length
    // 0000.
    do {
        const QByteArray part = payload.mid(pos, MaxVl01Payload);
        QByteArray msg("PLC#VL01");
        msg += QByteArray::number(part.size(), 16).rightJustified(4, '0');
        msg += part;
        out.append(msg);
        pos += MaxVl01Payload;
    } while (pos < payload.size());
    return out;
}

QByteArray pcpFrame(const char *frame, int length)
{
    QByteArray msg;
    msg.reserve(length + 8);
    msg += PcpTag;
    msg.append(frame, length);
    msg += EndTag;
    return msg;
}

QByteArray fileHeader(bool customFile, qint64 size)
{
    return (customFile ? QStringLiteral("startZDY&%1#") : QStringLiteral("startPLC&%1#")).arg(size).toUtf8();
}

// Bytes before the first tag are left to untaggedPrefix: "xPLC#abPLC#c" gives "ab" and "c". Two
// tags in a row give an empty payload.
QList<QByteArray> plcPayloads(const QByteArray &chunk)
{
    QList<QByteArray> out;
    int at = chunk.indexOf(PlcTag);
    while (at >= 0) {
        const int start = at + PlcTag.size();
        const int next = chunk.indexOf(PlcTag, start);
        out.append(chunk.mid(start, next < 0 ? -1 : next - start));
        at = next;
    }
    return out;
}

QByteArray untaggedPrefix(const QByteArray &chunk)
{
    const int at = chunk.indexOf(PlcTag);
    return at < 0 ? chunk : chunk.left(at);
}

// Holds back a tail that may be the start of a tag cut in two: "abPL" returns "ab", and "C#de"
// after it returns "de". A payload that runs on into the next chunk comes out there as untagged
// prefix.
QList<QByteArray> TunnelPlcReader::feed(const QByteArray &chunk)
{
    QByteArray data = held + chunk;
    held.clear();
    const int tail = partialTagTail(data, PlcTag);
    if (tail > 0) {
        held = data.right(tail);
        data.chop(tail);
    }
    QList<QByteArray> out;
    const QByteArray prefix = untaggedPrefix(data);
    if (!prefix.isEmpty())
        out.append(prefix);
    for (const QByteArray &payload : plcPayloads(data)) {
        if (!payload.isEmpty())
            out.append(payload);
    }
    return out;
}

// Hands over the tail feed held back and forgets it; once no more chunks come, those bytes are
// plain data and would be lost otherwise.
QByteArray TunnelPlcReader::takeHeld()
{
    QByteArray h;
    h.swap(held);
    return h;
}

// A chunk that begins with PCP# starts afresh and discards an unfinished frame; others are
// appended. "PCP#ab" and then "cdEND#" return the frame "abcd".
QList<QByteArray> FrameAssembler::feed(const QByteArray &chunk)
{
    if (chunk.startsWith(PcpTag))
        buffer = chunk;
    else
        buffer += chunk;
    QList<QByteArray> frames;
    while (buffer.startsWith(PcpTag)) {
        const int e = buffer.indexOf(EndTag, PcpTag.size());
        if (e < 0)
            break;
        frames.append(buffer.mid(PcpTag.size(), e - PcpTag.size()));
        buffer.remove(0, e + EndTag.size());
    }
    // Bounds the memory used when END# does not come. The warning appears once and is armed again
    // only after a feed leaves the buffer empty.
    if (buffer.size() > limit) {
        ++dropped;
        if (!overflowLogged) {
            qWarning() << "PassThroughCodec: captured-frame buffer above" << limit << "bytes, dropped";
            overflowLogged = true;
        }
        buffer.clear();
    } else if (buffer.isEmpty()) {
        overflowLogged = false;
    }
    return frames;
}

// Takes the second and third fields, so two "#" are needed and text before the first is ignored.
// The fields are not checked here.
bool splitMacIp(const QByteArray &chunk, QString *mac, QString *ip)
{
    const QStringList parts = QString::fromLatin1(textPart(chunk)).split(QLatin1Char('#'));
    if (parts.size() <= 2)
        return false;
    *mac = parts.at(1);
    *ip = parts.at(2);
    return true;
}

bool parseMac(const QString &text, std::array<quint8, 6> *mac)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 6)
        return false;
    std::array<quint8, 6> out {};
    for (int i = 0; i < 6; ++i) {
        const QString &p = parts.at(i);
        // toUInt alone would accept a sign, as in "+5", so both characters must be letters or
        // digits first.
        if (p.size() != 2 || !p.at(0).isLetterOrNumber() || !p.at(1).isLetterOrNumber())
            return false;
        bool ok = false;
        const uint v = p.toUInt(&ok, 16);
        if (!ok || v > 0xff)
            return false;
        out[size_t(i)] = quint8(v);
    }
    *mac = out;
    return true;
}

bool parseHostIPv4(const QString &text, std::array<quint8, 4> *ip)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    std::array<quint8, 4> out {};
    for (int i = 0; i < 4; ++i) {
        const QString &p = parts.at(i);
        if (p.isEmpty() || p.size() > 3)
            return false;
        for (const QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        const int v = p.toInt();
        if (v > 255)
            return false;
        out[size_t(i)] = quint8(v);
    }
    // Leaves only addresses a single host can have: no 0 or 127 network, no multicast or above,
    // and no last octet of 0 or 255.
    if (out[0] == 0 || out[0] == 127 || out[0] >= 224 || out[3] == 0 || out[3] == 255)
        return false;
    *ip = out;
    return true;
}

QByteArray textPart(const QByteArray &chunk)
{
    const int z = chunk.indexOf('\0');
    return z < 0 ? chunk : chunk.left(z);
}

// Unlike plcProgress, this also reads the text before the first tag: "45RCV_process#46" gives 45
// and 46, and a chunk that opens with the tag gives a leading 0.
Progress receiveProgress(const QByteArray &chunk)
{
    const QByteArray text = textPart(chunk);
    const QByteArray tag("RCV_process#");
    QList<QByteArray> pieces;
    int from = 0;
    for (;;) {
        const int at = text.indexOf(tag, from);
        pieces.append(text.mid(from, at < 0 ? -1 : at - from));
        if (at < 0)
            break;
        from = at + tag.size();
    }
    return readPieces(pieces);
}

Progress plcProgress(const QByteArray &chunk)
{
    const QByteArray text = textPart(chunk);
    const QByteArray tag("PLC_process#");
    QList<QByteArray> pieces;
    int at = text.indexOf(tag);
    while (at >= 0) {
        const int from = at + tag.size();
        const int next = text.indexOf(tag, from);
        pieces.append(text.mid(from, next < 0 ? -1 : next - from));
        at = next;
    }
    return readPieces(pieces);
}

// Leaves text untouched on success; otherwise text receives the chunk without its tag, up to the
// first NUL.
bool plcResult(const QByteArray &chunk, QString *text)
{
    if (chunk.contains("success"))
        return true;
    QByteArray rest = chunk;
    rest.replace("PLC_result#", QByteArray());
    *text = QString::fromLocal8Bit(textPart(rest));
    return false;
}

int downloadMarker(const QByteArray &buffer)
{
    // Asks for at least eight bytes, though only the first seven are looked at.
    if (buffer.size() <= 7 || !buffer.startsWith("\xF0\xF1\xF2") || quint8(buffer.at(5)) != 0x60)
        return 0;
    if (buffer.at(6) == 0x03)
        return 1;
    if (buffer.at(6) == 0x02)
        return 2;
    return 0;
}

QString hexDump(const QString &tag, const QByteArray &bytes)
{
    QString line = QStringLiteral("<<<%1>>>%2(%3B)\n")
                       .arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")), tag)
                       .arg(bytes.size());
    // Every relayed chunk is logged: no formatting call per byte.
    auto hex = [](const QByteArray &b) {
        static const char digits[] = "0123456789abcdef";
        QString s(b.size() * 3, Qt::Uninitialized);
        QChar *out = s.data();
        for (const char c : b) {
            *out++ = QLatin1Char(digits[quint8(c) >> 4]);
            *out++ = QLatin1Char(digits[quint8(c) & 0x0f]);
            *out++ = QLatin1Char(' ');
        }
        return s;
    };
    // A 100-byte chunk shows its first and last 40 bytes; the size in the heading is still 100.
    if (bytes.size() > 80)
        line += hex(bytes.left(40)) + QStringLiteral("...\r\n") + hex(bytes.right(40));
    else
        line += hex(bytes);
    return line;
}

} // namespace PassThroughCodec
