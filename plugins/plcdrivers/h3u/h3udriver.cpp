// Inovance H3U driver: reassembles the tool's frames and records them with a CRC in download mode.
#include "inovanceframes.h"
#include "plcdrv_export.h"
#include "plcdriverhelpers.h"

#include <QByteArray>
#include <QList>

using namespace InovanceFrames;

namespace {

// The steps run Idle, Opening, Recording, Closing, Done. Opening is entered only from Idle and
// Done is left only through SetPlcType, so at most one download is opened for each selection of
// the PLC.
enum DownloadState { Idle = 0, Done = 1, Opening = 2, Recording = 3, Closing = 4 };

struct State
{
    int mode = 0;
    ReceiveBuffer buffers[2] = {ReceiveBuffer(kMaxFrame), ReceiveBuffer(kMaxFrame)};
    QList<QByteArray> answers;   // valid test answers
    int download = Idle;

    ReceiveBuffer &buffer() { return buffers[mode == 0 ? 0 : 1]; }
};

State &state()
{
    static State s;
    return s;
}

QByteArray storedAnswer(int i)
{
    const State &s = state();
    return i < s.answers.size() ? s.answers.at(i) : QByteArray();
}

// Changes the answer that a later 'j' 0x10 request gets from storedAnswer(0): byte 3 is 1 after
// 'j' 0x03 and 0 after 'j' 0x04. A stored single control character is left alone, as it has no
// byte 3.
void patchStoredByte3(char value)
{
    State &s = state();
    if (!s.answers.isEmpty() && s.answers.first().size() > 3)
        s.answers.first()[3] = value;
}

QByteArray payloadFor(const QByteArray &frame)
{
    State &s = state();
    if (frame.size() == 1)
        return frame;
    const char command = frame.at(1);
    if (command == 'j' && frame.size() > 2) {
        switch (quint8(frame.at(2))) {
        case 0x03:
            if (s.download == Recording)
                s.download = Closing;
            patchStoredByte3(1);
            return frame.left(3);
        case 0x04:
            patchStoredByte3(0);
            return frame.left(3);
        case 0x10:
            return storedAnswer(0);
        case 0x11:
            if (s.download == Idle)
                s.download = Opening;
            return storedAnswer(1);
        default:
            return frame.left(3);
        }
    }
    if (command == 'h')
        return frame.left(4);
    // Drops the two sum digits, since a CRC takes their place: 02 41 03 34 34 becomes 02 41 03.
    return frame.left(frame.size() - 2);
}

} // namespace

extern "C" {

PLCDRV_EXPORT int ComBaudCheck(QByteArray &frame)
{
    return frameCheck(frame, true);
}

PLCDRV_EXPORT int RecvDataCheck(QByteArray &frame)
{
    return frameCheck(frame, true);
}

PLCDRV_EXPORT void SetPlcType(const char *text)
{
    State &s = state();
    s.mode = 0;
    s.answers.clear();
    s.download = Idle;
    s.buffers[0].clear();
    s.buffers[1].clear();
    // split() returns at least one part even for an empty text, so first() has an element; a part
    // that is no number leaves mode at 0.
    const QList<QByteArray> parts = QByteArray(text ? text : "").split('_');
    readInt(parts.first(), s.mode);
}

PLCDRV_EXPORT int GetPlcTestRequre(QList<QByteArray> &requests, QByteArray &answer)
{
    if (requests.isEmpty()) {
        requests.append(QByteArray(1, ENQ));
        return 0;
    }
    if (frameCheck(answer, true) != 0)
        return 2;
    state().answers.append(answer);
    requests.removeFirst();
    return 0;
}

PLCDRV_EXPORT QList<QByteArray> RecvDataDownload(QByteArray &bytes)
{
    State &s = state();
    if (!assemble(bytes, s.buffer(), true))
        return {lengthErrorElement()};
    if (s.mode != 0)
        return {hexTextToBytes(QStringLiteral("000002FF"))};

    // Must come before the switch: payloadFor may move s.download, and the frame that moves it
    // already carries the new header. A 'j' 0x11 frame in Idle gets 01 00 00, and the 'j' 0x03
    // frame that ends recording gets 02 00 00.
    const QByteArray payload = withCrc(payloadFor(bytes));
    QByteArray element;
    switch (s.download) {
    case Opening:
        element = hexTextToBytes(QStringLiteral("010000"));
        s.download = Recording;
        break;
    case Recording:
        element = hexTextToBytes(QStringLiteral("000000"));
        break;
    case Closing:
        element = hexTextToBytes(QStringLiteral("020000"));
        s.download = Done;
        break;
    default:
        element = hexTextToBytes(QStringLiteral("000002"));
        break;
    }
    element.append(payload);
    return {element};
}

} // extern "C"
