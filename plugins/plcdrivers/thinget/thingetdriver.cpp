// Thinget Modbus RTU driver (XC and XD series, by the constants it is built with):
// in pass-through mode answers the status poll and the identity request from the
// PLC's test answer, tracks writes to the companion register, forwards the rest.
#include "plcdrv_export.h"
#include "plcdriverhelpers.h"
#include "receivebuffer.h"
#include "seriesconstants.h"

#include <QByteArray>
#include <QDebug>
#include <QList>

namespace {

// The longest Modbus RTU frame.
constexpr int kMaxFrame = 256;

// testRequest goes through fromHex because its text has spaces, which hexTextToBytes does not
// take.
struct Constants
{
    QByteArray testRequest = QByteArray::fromHex(Series::testRequest);
    QByteArray statusRead = hexTextToBytes(QLatin1String(Series::statusRead));
    QByteArray registerWrite = hexTextToBytes(QLatin1String(Series::registerWrite));
    QByteArray identityRequest = hexTextToBytes(QLatin1String(Series::identityRequest));
    QByteArray identityAnswer = hexTextToBytes(QLatin1String(Series::identityAnswer));
    QByteArray defaultStatus = hexTextToBytes(QLatin1String(Series::defaultStatus));
    QByteArray localAnswer = hexTextToBytes(QStringLiteral("000100"));
    QByteArray passOn = hexTextToBytes(QStringLiteral("000002FF"));
    QByteArray untested = hexTextToBytes(QStringLiteral("000001"));
};

const Constants &k()
{
    static const Constants c;
    return c;
}

struct State
{
    int mode = 0;
    int station = 1;
    bool tested = true;
    QList<QByteArray> answers;   // valid test answers
    ReceiveBuffer buffer{kMaxFrame};
};

State &state()
{
    static State s;
    return s;
}

int frameCheck(const QByteArray &frame)
{
    return frame.size() >= 2 && crc16TrailerHolds(frame) ? 0 : 2;
}

bool readInt(const QByteArray &text, int &value)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (ok)
        value = v;
    return ok;
}

// The written value's low byte becomes the stored status value's low byte.
void trackRegisterWrite(const QByteArray &frame, int at)
{
    State &s = state();
    // at is the position of the function byte. The pattern covers function, address, register
    // count and byte count, 6 bytes, then come the value's high and low byte: with at = 1 the low
    // byte is at 1 + 6 + 1 = 8.
    const int valueLow = at + k().registerWrite.size() + 1;
    if (s.answers.isEmpty() || valueLow >= frame.size() - 2)
        return;
    QByteArray &answer = s.answers.first();
    // A one-register answer has 7 bytes: station, function, byte count, high, low and two of CRC,
    // so index 4 is the low byte.
    if (answer.size() < 7)
        return;
    answer[4] = frame.at(valueLow);
    // The answer is sent as stored on the next status poll, so its CRC must follow the changed
    // byte.
    rewriteCrc16Trailer(answer);
}

} // namespace

extern "C" {

PLCDRV_EXPORT int ComBaudCheck(QByteArray &frame)
{
    return frameCheck(frame);
}

PLCDRV_EXPORT int RecvDataCheck(QByteArray &frame)
{
    return frameCheck(frame);
}

PLCDRV_EXPORT void SetPlcType(const char *text)
{
    State &s = state();
    s.tested = false;
    s.answers.clear();
    s.buffer.clear();
    s.station = 1;
    s.mode = 0;
    const QList<QByteArray> parts = QByteArray(text ? text : "").split('_');
    readInt(parts.first(), s.mode);
    if (parts.size() > 1)
        readInt(parts.at(1).mid(7), s.station);
    qDebug() << "******************  SetPlcType" << s.station << s.mode;
}

PLCDRV_EXPORT int GetPlcTestRequre(QList<QByteArray> &requests, QByteArray &answer)
{
    State &s = state();
    if (requests.isEmpty()) {
        requests.append(k().testRequest);
        return 0;
    }
    if (frameCheck(answer) != 0) {
        s.tested = false;
        return 2;
    }
    qDebug() << "--------" << answer.toHex().toUpper();
    s.answers.append(answer);
    requests.removeFirst();
    s.tested = true;
    return 0;
}

PLCDRV_EXPORT QList<QByteArray> RecvDataDownload(QByteArray &bytes)
{
    State &s = state();
    const Constants &c = k();
    // Outside mode 1 the bytes themselves are not looked at: the result is an empty list while
    // tested holds and 00 00 01 otherwise.
    if (s.mode != 1)
        return s.tested ? QList<QByteArray>() : QList<QByteArray>{c.untested};

    if (frameCheck(bytes) != 0) {
        const QByteArray &joined = s.buffer.append(bytes);
        if (frameCheck(joined) != 0)
            return {lengthErrorElement()};
        bytes = joined;
        s.buffer.clear();
    }

    // The pattern starts at the function byte, so the request matches whatever station address
    // precedes it. The status comes from the first stored answer, including a low byte patched by
    // trackRegisterWrite.
    if (bytes.indexOf(c.statusRead) >= 0) {
        QByteArray element;
        const QByteArray &answer = s.answers.isEmpty() ? c.defaultStatus : s.answers.first();
        element.reserve(c.localAnswer.size() + answer.size());
        element.append(c.localAnswer).append(answer);
        return {element};
    }
    // An empty pattern would be found at position 0 of every frame and claim them all, so it is
    // ruled out first.
    if (!c.identityRequest.isEmpty() && bytes.indexOf(c.identityRequest) >= 0)
        return {c.localAnswer + c.identityAnswer};
    const int write = bytes.indexOf(c.registerWrite);
    if (write >= 0)
        trackRegisterWrite(bytes, write);
    // A tracked write is forwarded too; tracking only keeps the locally given status in step with
    // what the tool wrote.
    return {c.passOn};
}

} // extern "C"
