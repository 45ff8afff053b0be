// Inovance Hxu driver: acknowledges the tool's ENQ in pass-through mode and records
// the frames with a CRC in download mode once the PLC has answered the test.
#include "inovanceframes.h"
#include "plcdrv_export.h"
#include "plcdriverhelpers.h"

#include <QByteArray>
#include <QDebug>
#include <QList>

using namespace InovanceFrames;

namespace {

struct State
{
    int mode = 0;
    int station = 1;
    bool tested = true;
    ReceiveBuffer buffer{kMaxFrame};
    QList<QByteArray> answers;   // valid test answers
};

State &state()
{
    static State s;
    return s;
}

QByteArray payloadFor(const QByteArray &frame)
{
    const State &s = state();
    if (frame.size() == 1)
        return frame;
    switch (quint8(frame.at(1))) {
    case 0x01:
    case 0x03:
    case 0x14: {
        // A copy, so putting the request's first byte over byte 0 leaves the stored answer as the
        // PLC sent it. With no stored answer the payload is empty and withCrc yields only FF FF.
        QByteArray a = s.answers.isEmpty() ? QByteArray() : s.answers.first();
        if (!a.isEmpty())
            a[0] = frame.at(0);
        return a;
    }
    case 0x0F:
    case 0x10:
        return frame.left(6);
    default:
        return frame.left(frame.size() - 2);
    }
}

} // namespace

extern "C" {

PLCDRV_EXPORT int ComBaudCheck(QByteArray &frame)
{
    return frameCheck(frame, false);
}

PLCDRV_EXPORT int RecvDataCheck(QByteArray &frame)
{
    return frameCheck(frame, false);
}

PLCDRV_EXPORT void SetPlcType(const char *text)
{
    State &s = state();
    s.mode = 0;
    s.station = 1;
    s.tested = false;
    s.answers.clear();
    s.buffer.clear();
    const QList<QByteArray> parts = QByteArray(text ? text : "").split('_');
    readInt(parts.first(), s.mode);
    // The station number starts after the first seven characters of the second part; a part that
    // is shorter or not a number leaves station at 1.
    if (parts.size() > 1)
        readInt(parts.at(1).mid(7), s.station);
    qDebug() << "******************  SetPlcType" << s.station << s.mode;
}

// The first call, with an empty list, adds the ENQ; the second brings the answer. A valid answer
// removes the request and opens download mode through tested; an invalid one keeps the request and
// closes download mode until a valid answer comes.
PLCDRV_EXPORT int GetPlcTestRequre(QList<QByteArray> &requests, QByteArray &answer)
{
    State &s = state();
    if (requests.isEmpty()) {
        requests.append(QByteArray(1, ENQ));
        return 0;
    }
    if (frameCheck(answer, false) != 0) {
        s.tested = false;
        return 2;
    }
    s.answers.append(answer);
    requests.removeFirst();
    s.tested = true;
    return 0;
}

PLCDRV_EXPORT QList<QByteArray> RecvDataDownload(QByteArray &bytes)
{
    State &s = state();
    if (s.mode == 1) {
        if (!assemble(bytes, s.buffer, false))
            return {lengthErrorElement()};
        // A lone ENQ is answered by the driver itself: 00 01 00 is the header and 06 the ACK.
        if (bytes.size() == 1 && bytes.at(0) == ENQ)
            return {hexTextToBytes(QStringLiteral("00010006"))};
        return {hexTextToBytes(QStringLiteral("000002FF"))};
    }
    if (!s.tested)
        return {hexTextToBytes(QStringLiteral("000001"))};
    // Only mode 1 reassembles; here a piece that is no frame by itself gives 00 00 01, and nothing
    // goes into the buffer.
    if (frameCheck(bytes, false) != 0)
        return {hexTextToBytes(QStringLiteral("000001"))};
    QByteArray element = hexTextToBytes(QStringLiteral("000002"));
    element.append(withCrc(payloadFor(bytes)));
    return {element};
}

} // extern "C"
