// Driver of the maker's own PLC series: plays the PLC towards the programming tool.
#include "plcdrv_export.h"
#include "plcdriverhelpers.h"
#include "trxframes.h"

#include <QByteArray>
#include <QList>

using TrxFrames::Rules;

namespace {

struct State
{
    bool tested = true;
    QList<QByteArray> answers;   // valid test answers, oldest first
    bool downloading = false;
    QByteArray previous;         // the previous request
};

State &state()
{
    static State s;
    return s;
}

// Turns the three numbers into one byte each, two digits apiece: (1, 1, 0) gives the text 010100
// and the bytes 01 01 00. Each combination is built once and then reused. phase must be 0 to 2,
// answerOnly 0 or 1 and disposition 0 to 3, as they index the cache.
const QByteArray &header(int phase, int answerOnly, int disposition)
{
    static QByteArray cache[3][2][4];
    QByteArray &h = cache[phase][answerOnly][disposition];
    if (h.isEmpty()) {
        const QString text = QStringLiteral("%1%2%3").arg(phase, 2, 10, QLatin1Char('0'))
            .arg(answerOnly, 2, 10, QLatin1Char('0')).arg(disposition, 2, 10, QLatin1Char('0'));
        hexTextToBytes(text, h);
    }
    return h;
}

} // namespace

extern "C" {

PLCDRV_EXPORT void SetPlcType(const char *)
{
    State &s = state();
    s.answers.clear();
    s.downloading = false;
    s.previous.clear();
    s.tested = false;
}

PLCDRV_EXPORT int ComBaudCheck(QByteArray &frame)
{
    return TrxFrames::classCode(frame, Rules::Driver);
}

PLCDRV_EXPORT int RecvDataCheck(QByteArray &frame)
{
    return TrxFrames::answerCheck(frame, Rules::Driver);
}

PLCDRV_EXPORT int GetPlcTestRequre(QList<QByteArray> &requests, QByteArray &answer)
{
    if (requests.isEmpty()) {
        requests.append(TrxFrames::testRequest());
        return 0;
    }
    if (answer.isEmpty() || answer.size() <= 5 || TrxFrames::classCode(answer, Rules::Driver) == 2)
        return 2;
    State &s = state();
    s.tested = true;
    s.answers.append(answer);
    requests.removeFirst();
    return 0;
}

PLCDRV_EXPORT QList<QByteArray> RecvDataDownload(QByteArray &bytes)
{
    State &s = state();
    if (!s.tested)
        return {};
    // The smallest frame is marker 3, length 2, code 1 and CRC 2, so 8 bytes; this also ensures
    // that byte 5 and the bytes positiveAnswer copies exist.
    if (bytes.size() < 8)
        return {TrxFrames::negativeAnswer()};

    const quint8 c = quint8(bytes.at(5));
    const QByteArray answer = c == 0x01
        ? (s.answers.isEmpty() ? TrxFrames::defaultIdentification() : s.answers.first())
        : TrxFrames::positiveAnswer(bytes, c);

    // phase 1 marks the 0x01 that starts a download and 2 the 0x02 that ends it; a second 0x01 in
    // between gets 0.
    int phase = 0;
    if (c == 0x01 && !s.downloading) {
        phase = 1;
        s.downloading = true;
    } else if (c == 0x02 && s.downloading) {
        phase = 2;
        s.downloading = false;
    }
    const int answerOnly = c == 0x01 ? 1 : 0;

    QByteArray element;
    // The answer must pass the driver's own check before it is used. A 0x20 request whose byte 6
    // is 0x24 fails it, as isSubCommand refuses 0x24, and gets disposition 1 with the negative
    // answer.
    if (TrxFrames::answerCheck(answer, Rules::Driver) == 0) {
        const bool repeat = c == 0x11 && bytes == s.previous;
        element.reserve(3 + answer.size());
        element.append(header(phase, answerOnly, repeat ? 2 : 0)).append(answer);
    } else {
        element.append(header(phase, answerOnly, 1)).append(TrxFrames::negativeAnswer());
    }
    // Set after the comparison above; set earlier, every 0x11 request would look like a repeat of
    // itself.
    s.previous = bytes;
    return {element};
}

} // extern "C"
