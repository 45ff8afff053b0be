// Siemens S7-200 (PPI) driver: answers the tool's FDL status polls, passes the rest on.
#include "plcdrv_export.h"
#include "plcdriverhelpers.h"
#include "receivebuffer.h"

#include <QByteArray>
#include <QList>

namespace {

// The longest PPI frame: 68 LE LEr 68 ... FCS 16 with LE = 255.
constexpr int kMaxFrame = 255 + 6;

struct State
{
    int station = 1;
    QByteArray answer;           // the PLC's answer to the test request
    ReceiveBuffer buffer{kMaxFrame};
    QByteArray previousPcFrame;
};

State &state()
{
    static State s;
    return s;
}

struct Scan
{
    QList<QByteArray> frames;
    int end = 0;                 // position after the last frame found
};

// Cuts PPI frames out of the bytes; other bytes are skipped one at a time.
Scan scanFrames(const QByteArray &b)
{
    Scan scan;
    const int n = b.size();
    int i = 0;
    while (i < n) {
        const quint8 c = quint8(b.at(i));
        // E5 counts as a frame only as the very first byte; further on it is skipped like other
        // stray bytes, unless it lies inside a frame.
        if (c == 0xE5 && i == 0) {
            scan.frames.append(b.mid(0, 1));
            scan.end = i = 1;
            continue;
        }
        if (c == 0x10 && i + 6 <= n && quint8(b.at(i + 5)) == 0x16) {
            scan.frames.append(b.mid(i, 6));
            scan.end = i = i + 6;
            continue;
        }
        if (c == 0x68 && i + 1 < n) {
            // LE counts the bytes between the second 68 and the FCS; the 6 others are 68 LE LEr
            // 68, FCS and 16. With LE 0x1B the frame has 27 + 6 = 33 bytes and 16 must stand at i
            // + 32.
            const int len = quint8(b.at(i + 1)) + 6;
            if (i + len <= n && quint8(b.at(i + len - 1)) == 0x16) {
                scan.frames.append(b.mid(i, len));
                scan.end = i = i + len;
                continue;
            }
        }
        // A start byte without its end byte in the right place is stepped over singly, so a frame
        // behind it is still found.
        ++i;
    }
    return scan;
}

// Leaves only the bytes behind the last frame for the next call: 8 bytes that begin with a 6-byte
// frame shrink to 2. Without a frame the buffer is emptied.
void keepRest(QByteArray &buffer, const Scan &scan)
{
    if (scan.frames.isEmpty() || scan.end >= buffer.size())
        buffer.clear();
    else
        buffer = buffer.mid(scan.end);
}

const QByteArray &passOn()
{
    static const QByteArray h = hexTextToBytes(QStringLiteral("000002FF"));
    return h;
}

} // namespace

extern "C" {

PLCDRV_EXPORT void SetPlcType(const char *text)
{
    State &s = state();
    s.answer.clear();
    s.buffer.clear();
    s.previousPcFrame.clear();
    s.station = 1;
    const QList<QByteArray> parts = QByteArray(text ? text : "").split('_');
    if (parts.size() > 1) {
        bool ok = false;
        const int station = parts.at(1).mid(7).toInt(&ok);
        if (ok)
            s.station = station;
    }
}

PLCDRV_EXPORT int ComBaudCheck(QByteArray &bytes)
{
    const Scan scan = scanFrames(bytes);
    if (scan.frames.isEmpty())
        return 2;
    bytes = scan.frames.last();
    return 0;
}

PLCDRV_EXPORT int RecvDataCheck(QByteArray &)
{
    return 0;
}

PLCDRV_EXPORT int TestCmdCheck()
{
    return 0;
}

PLCDRV_EXPORT int GetPlcTestRequre(QList<QByteArray> &requests, QByteArray &answer)
{
    State &s = state();
    if (requests.isEmpty()) {
        QByteArray poll = QByteArray::fromHex("10 02 00 49 4b 16");
        poll[1] = char(s.station);
        // The FCS is the sum of bytes 1 to 3 cut to one byte, so it has to follow the station:
        // station 2 gives 02 + 00 + 49 = 4B as in the template, station 5 gives 4E.
        poll[4] = char(byteSum(poll.constData() + 1, 3));
        requests.append(poll);
        return 0;
    }
    const Scan scan = scanFrames(answer);
    if (scan.frames.isEmpty())
        return 2;
    s.answer = scan.frames.last();
    requests.removeFirst();
    return 0;
}

PLCDRV_EXPORT QList<QByteArray> RecvDataDownload(QByteArray &bytes)
{
    State &s = state();
    Scan scan = scanFrames(bytes);
    if (scan.frames.isEmpty()) {
        const QByteArray &joined = s.buffer.append(bytes);
        scan = scanFrames(joined);
        if (scan.frames.isEmpty())
            return {lengthErrorElement()};
        bytes = joined;
        s.buffer.clear();
    }
    const QByteArray &request = scan.frames.last();
    if (request.size() == 6 && quint8(request.at(0)) == 0x10 && quint8(request.at(3)) == 0x49) {
        QByteArray element = hexTextToBytes(QStringLiteral("000100"));
        // The range test keeps the cast from producing a false match: station 258 would be cut to
        // 2 and answer for address 2. On a mismatch or without a stored answer the element is the
        // three header bytes alone.
        if (quint8(request.at(1)) == quint8(s.station) && s.station >= 0 && s.station <= 255
            && !s.answer.isEmpty())
            element.append(s.answer);
        return {element};
    }
    return {passOn()};
}

PLCDRV_EXPORT void remote_download_of_plc_hmi_for_judgment(QByteArray &buffer, QList<QByteArray> &frames)
{
    const Scan scan = scanFrames(buffer);
    frames = scan.frames;
    keepRest(buffer, scan);
}

// Reports only the newest frame, and only when it differs from the one reported last. Calls ending
// in frames A, A, B, A therefore give A, nothing, B, A. SetPlcType forgets the last one, so the
// same frame is then reported again.
PLCDRV_EXPORT void remote_download_of_plc_pc_for_judgment(QByteArray &buffer, QList<QByteArray> &frames)
{
    State &s = state();
    const Scan scan = scanFrames(buffer);
    keepRest(buffer, scan);
    frames.clear();
    if (scan.frames.isEmpty())
        return;
    const QByteArray &last = scan.frames.last();
    if (last == s.previousPcFrame)
        return;
    s.previousPcFrame = last;
    frames.append(last);
}

} // extern "C"
