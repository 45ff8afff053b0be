#pragma once

#include "ostrel_plcchannel_export.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

// The messages of the PLC pass-through protocol, without sockets: text tags
// glued to byte payloads. Both channel classes build and read them here.
namespace PassThroughCodec {

constexpr int RelayPort = 8102;
constexpr int MaxVl01Payload = 0xffff;
// A reassembly buffer above this is dropped (and logged once per overflow).
constexpr int MaxFrameBuffer = 1 << 20;

// A serial number or token with ":", CR or LF would change the opening line.
OSTREL_PLCCHANNEL_EXPORT bool isSafeLineField(const QString &text);
// "tcp:<sn>:<token>\r\n" in UTF-8; empty when a field is not safe.
OSTREL_PLCCHANNEL_EXPORT QByteArray openingLine(const QString &sn, const QString &token);

OSTREL_PLCCHANNEL_EXPORT QByteArray plcMessage(const QByteArray &payload);
// "PLC#VL01" + four lower-case hex digits of the length + payload. A payload
// above 65535 bytes goes out as several such messages, in order.
OSTREL_PLCCHANNEL_EXPORT QList<QByteArray> plcVl01Messages(const QByteArray &payload);
OSTREL_PLCCHANNEL_EXPORT QByteArray pcpFrame(const char *frame, int length);
// "startPLC&<size>#" or, for a user-chosen file, "startZDY&<size>#".
OSTREL_PLCCHANNEL_EXPORT QByteArray fileHeader(bool customFile, qint64 size);

// The PLC bytes of a chunk: the data behind every "PLC#", in order, each up
// to the next tag. Bytes before the first tag are left out; see
// untaggedPrefix for the tunnel, which carries untagged bytes as well.
OSTREL_PLCCHANNEL_EXPORT QList<QByteArray> plcPayloads(const QByteArray &chunk);
OSTREL_PLCCHANNEL_EXPORT QByteArray untaggedPrefix(const QByteArray &chunk);

// PLC data on the tunnel, read across reads: a tag cut between two reads is
// joined, and untagged bytes pass as they are. A chunk that ends in the start
// of a tag keeps those bytes until the next chunk, or until takeHeld().
class OSTREL_PLCCHANNEL_EXPORT TunnelPlcReader
{
public:
    QList<QByteArray> feed(const QByteArray &chunk);
    // The bytes held back at the end of the last chunk (they were data).
    QByteArray takeHeld();
    bool holding() const { return !held.isEmpty(); }
    void clear() { held.clear(); }

private:
    QByteArray held;
};

// Captured frames on the tunnel: "PCP#" + frame + "END#", reassembled across
// reads. Every complete frame is delivered; the buffer is bounded in size.
class OSTREL_PLCCHANNEL_EXPORT FrameAssembler
{
public:
    explicit FrameAssembler(int maxBuffer = MaxFrameBuffer) : limit(maxBuffer) {}
    QList<QByteArray> feed(const QByteArray &chunk);
    int buffered() const { return buffer.size(); }
    int overflows() const { return dropped; }
    void clear() { buffer.clear(); }

private:
    QByteArray buffer;
    int limit;
    int dropped = 0;
    bool overflowLogged = false;
};

// "PCPMACIP#<mac>#<ip>": the two texts as they stand; false with fewer parts.
OSTREL_PLCCHANNEL_EXPORT bool splitMacIp(const QByteArray &chunk, QString *mac, QString *ip);

// Strict forms: six two-digit hex parts split by ":"; four decimal parts
// 0-255 of a unicast host (not 0.x, 127.x, multicast, broadcast, .0 or .255
// of its /24).
OSTREL_PLCCHANNEL_EXPORT bool parseMac(const QString &text, std::array<quint8, 6> *mac);
OSTREL_PLCCHANNEL_EXPORT bool parseHostIPv4(const QString &text, std::array<quint8, 4> *ip);

// The text of a chunk up to its first zero byte.
OSTREL_PLCCHANNEL_EXPORT QByteArray textPart(const QByteArray &chunk);

// Progress reports. Each gives the values in order; 100 completes and ends
// the list. A piece that is not a number reads as 0 (as the panel's side
// expects), values above 99 but not "100" are left out.
struct Progress
{
    QList<int> values;
    bool completed = false;
};
// "RCV_process#": every piece, the one before the first tag included.
OSTREL_PLCCHANNEL_EXPORT Progress receiveProgress(const QByteArray &chunk);
// "PLC_process#": the pieces after the first tag.
OSTREL_PLCCHANNEL_EXPORT Progress plcProgress(const QByteArray &chunk);
// "PLC_result#": success when the chunk holds "success", else the text left
// after removing every tag.
OSTREL_PLCCHANNEL_EXPORT bool plcResult(const QByteArray &chunk, QString *text);

// Relay frames F0 F1 F2 ..: 1 download start, 2 download end, 0 neither.
OSTREL_PLCCHANNEL_EXPORT int downloadMarker(const QByteArray &buffer);

// "<<<hh:mm:ss.zzz>>>tag(nB)" and the bytes in hex, long runs cut in the middle.
OSTREL_PLCCHANNEL_EXPORT QString hexDump(const QString &tag, const QByteArray &bytes);

} // namespace PassThroughCodec
