// The older all-in-one driver: type 0 speaks the frames of the maker's own series,
// type 1 STX ... ETX text frames with a two-digit sum and a fixed table of answers.
#include "modbusrtuslave.h"
#include "plcdriverhelpers.h"
#include "trxframes.h"

#include <QDebug>
#include <QStringList>

using TrxFrames::Rules;

namespace {

constexpr char ENQ = 0x05;
constexpr char ACK = 0x06;

// One exchange as hex text with a space between bytes; table() turns both sides into raw bytes.
struct TextEntry
{
    const char *request;
    const char *answer;
};

// Type-1 requests and answers; entry 10 has a second answer, chosen by the flag.
const TextEntry kTextTable[] = {
    {"05",
     "06"},
    {"02 30 30 45 30 32 30 32 03 36 43",
     "02 46 36 35 45 03 46 39"},
    {"02 30 30 45 43 41 30 32 03 38 45",
     "02 46 36 35 45 03 46 39"},
    {"02 45 30 31 38 30 30 30 34 30 03 44 35",
     "02 30 38 30 30 44 30 45 30 30 30 30 30 30 30 30 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 46 34 30 39 46 46 30 42 46 34 30 31 45 37 30 33 36 34 30 45 43 37 30 45 44 43 30 45 46 46 30 45 03 45 41"},
    {"02 45 30 31 38 30 34 30 31 43 03 45 39",
     "02 39 30 30 31 46 45 30 33 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 03 42 42"},
    {"02 45 30 30 30 45 30 30 34 30 03 45 31",
     "02 43 38 30 30 46 36 35 45 30 38 30 30 31 30 30 30 30 30 30 30 32 36 30 30 31 45 30 30 30 30 30 30 30 41 30 30 30 30 30 30 30 37 30 30 30 37 30 30 31 36 30 30 31 33 30 30 30 38 30 30 31 36 30 30 31 42 30 30 30 36 30 30 31 38 30 30 30 30 30 30 30 41 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 37 46 30 30 33 44 30 30 03 31 42"},
    {"02 45 30 30 30 45 34 30 34 30 03 45 35",
     "02 30 30 30 30 30 30 30 30 31 34 30 30 46 46 30 30 44 37 30 33 30 30 30 30 30 30 30 30 30 30 30 30 46 46 46 46 46 46 46 46 46 46 46 46 46 46 46 46 46 46 46 46 46 46 46 46 46 46 46 46 46 46 46 46 30 30 30 30 46 46 46 46 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 33 39 31 38 30 30 30 30 03 37 46"},
    {"02 45 30 30 30 45 38 30 34 30 03 45 39",
     "02 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 46 34 30 31 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 03 31 45"},
    {"02 45 30 30 30 45 43 30 34 30 03 46 34",
     "02 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 36 34 30 30 46 36 35 45 30 38 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 43 30 37 46 37 44 35 43 31 35 42 39 38 36 33 31 38 32 34 38 30 30 30 30 30 30 30 30 30 30 30 30 30 32 30 30 30 33 30 30 30 30 30 30 30 30 30 30 03 46 43"},
    {"02 45 30 30 30 45 31 34 30 36 03 45 38",
     "02 30 38 30 30 30 37 30 30 30 38 30 30 03 35 41"},
    {"02 45 30 30 30 31 43 30 30 31 03 44 44",
     "02 30 39 03 36 43"},
    {"02 45 37 32 35 30 45 03 35 42",
     "06"},
    {"02 45 30 30 30 45 30 36 30 32 03 45 35",
     "02 31 30 30 30 03 43 34"},
    {"02 45 30 31 38 30 30 38 30 38 03 45 31",
     "02 32 30 32 30 32 30 32 30 32 30 32 30 32 30 32 30 03 31 33"},
    {"02 42 03 34 35",
     "06"},
    {"02 45 37 37 36 30 45 03 36 31",
     "06"},
    {"02 45 38 37 36 30 45 03 36 32",
     "06"},
    {"02 45 38 32 35 30 45 03 35 43",
     "06"},
    {"02 45 30 30 30 45 43 43 30 32 03 30 35",
     "02 30 38 30 30 03 43 42"},
};
// These are positions in kTextTable, so inserting or moving an entry means changing them, and the
// order of kTextCodes, as well.
constexpr int kAlternateEntry = 10;
constexpr const char *kAlternateAnswer = "02 30 41 03 37 34";
constexpr int kFlagSetEntry = 11;
constexpr int kFlagClearEntry = 17;
// One code per entry of kTextTable, in the same order. downloadType1 uses the code as an index
// into its list of headers, after raising the -1 of entry 0 to 0.
const int kTextCodes[] = {-1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 2, 2, 2, 3, 2};

// Empty parts are skipped, so doubled spaces do no harm. A part that is not hex becomes a zero
// byte.
QByteArray spacedHexToBytes(const char *text)
{
    QByteArray out;
    const QStringList parts = QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &p : parts)
        out.append(char(p.toInt(nullptr, 16)));
    return out;
}

struct Table
{
    QList<QByteArray> requests;
    QList<QByteArray> answers;
    QByteArray alternate;
};

// Converts the text table once, on the first call. Requests and answers keep the order of
// kTextTable, so one index fits both lists, kTextCodes and the entry constants.
const Table &table()
{
    static const Table t = [] {
        Table t;
        for (const TextEntry &e : kTextTable) {
            t.requests.append(spacedHexToBytes(e.request));
            t.answers.append(spacedHexToBytes(e.answer));
        }
        t.alternate = spacedHexToBytes(kAlternateAnswer);
        return t;
    }();
    return t;
}

// What the driver remembers between calls. There is one instance for the whole library, so all
// callers share the selected type, and a change of type leaves the other two fields as they are.
struct State
{
    int type = 0;
    QByteArray previous;          // the previous type-0 request
    bool alternate = false;       // type-1 frame choice of entry 10
};

State &state()
{
    static State s;
    return s;
}

// The sum of the bytes after the first and before the last two equals the last two digits.
bool sumRuleHolds(const QByteArray &f)
{
    // For the frame 02 41 03 34 34, n is 5 and the two bytes 41 and 03 are summed to 44 hex; the
    // last two characters "44" give 4 * 16 + 4, the same value, so the rule holds.
    const int n = f.size();
    if (n < 3)
        return false;
    const int sum = byteSum(f.constData() + 1, n - 3) & 0xFF;
    return sum == fromHexDigit(f.at(n - 2)) * 16 + fromHexDigit(f.at(n - 1));
}

// Reads hex text without spaces: "010002" becomes the three bytes 01 00 02.
QByteArray headerHex(const char *text) { return hexTextToBytes(QLatin1String(text)); }

// Answers a type-0 frame with three prefix bytes followed by the answer frame. Byte 5 of the
// request selects both, so frames under 8 bytes are turned away before it is read.
QByteArray downloadType0(const QByteArray &bytes)
{
    State &s = state();
    if (bytes.size() < 8)
        return TrxFrames::negativeAnswer();
    const quint8 c = quint8(bytes.at(5));
    const QByteArray answer = c == 0x01 ? TrxFrames::defaultIdentification()
                                        : TrxFrames::positiveAnswer(bytes, c);
    // The first two prefix bytes depend on byte 5 alone: 01 gives 1 and 1, 02 gives 2 and 0, and
    // other values give 0 and 0.
    QByteArray element(3, 0);
    element[0] = char(c == 0x01 ? 1 : c == 0x02 ? 2 : 0);
    element[1] = char(c == 0x01 ? 1 : 0);
    // The driver's own answer must pass the same check that RecvDataCheck applies to received
    // ones. If it fails, the negative answer is sent in its place and the third prefix byte is 1.
    if (TrxFrames::answerCheck(answer, Rules::CheckLibrary) == 0) {
        // A third byte of 2 marks an 11 hex frame that repeats the previous request byte for byte.
        element[2] = char(c == 0x11 && bytes == s.previous ? 2 : 0);
        element.append(answer);
    } else {
        element[2] = 1;
        element.append(TrxFrames::negativeAnswer());
    }
    // Stored only after the comparison above; earlier, every 11 hex frame would look like a repeat
    // of itself.
    s.previous = bytes;
    return element;
}

// Answers a type-1 request with a three-byte header and the answer from the table. A lone byte
// other than ENQ, or a frame whose sum is wrong, gets the header 00 00 01 with no answer bytes
// after it.
QByteArray downloadType1(const QByteArray &bytes)
{
    State &s = state();
    if (bytes.size() == 1)
        return bytes.at(0) == ENQ ? headerHex("010002") + QByteArray(1, ACK) : headerHex("000001");
    if (!sumRuleHolds(bytes))
        return headerHex("000001");

    // Only the part before the first zero byte is looked up in the table.
    const int zero = bytes.indexOf('\0');
    const QByteArray request = zero < 0 ? bytes : bytes.left(zero);
    const Table &t = table();
    // These defaults serve a request with a correct sum that is not in the table: a plain ACK
    // under header 0, which is 00 00 02.
    QByteArray answer(1, ACK);
    int code = 0;
    for (int i = 0; i < t.requests.size(); ++i) {
        if (t.requests.at(i) != request)
            continue;
        code = kTextCodes[i];
        answer = t.answers.at(i);
        // The flag outlives the call. After entry 11 was requested, entry 10 is answered with the
        // alternate text until entry 17 is requested.
        if (i == kAlternateEntry && s.alternate)
            answer = t.alternate;
        if (i == kFlagSetEntry)
            s.alternate = true;
        else if (i == kFlagClearEntry)
            s.alternate = false;
        break;
    }
    // The length overrides the code from the table, so a frame of 14 bytes or more gets the header
    // 00 00 00. The requests in the table have at most 13 bytes.
    if (bytes.size() > 13)
        code = 2;
    static const char *const headers[] = {"000002", "000102", "000000", "020000", "010000"};
    // Entry 2, for example, has code 1 and yields 00 01 02 followed by its answer. The bound keeps
    // the index inside the five headers.
    return headerHex(headers[qBound(0, code, 4)]) + answer;
}

} // namespace

extern "C" {

// Selects the frame type for all later calls. Null or non-numeric text selects 0, while a number
// outside 0 to 99 keeps the current type. Types 2 to 99 are stored, but the functions below then
// return an empty result or 2.
void SetPlcType(const char *text)
{
    State &s = state();
    bool ok = false;
    int value = QByteArray(text ? text : "").toInt(&ok);
    if (!ok)
        value = 0;
    if (value >= 0 && value <= 99)
        s.type = value;
    qDebug() << "PLC_TYPE:" << s.type;
}

// Type 1 tests with two frames, ENQ and then the request of entry 2, so that entry has to keep its
// place in the table.
QList<QByteArray> GetPLlcTestRequre()
{
    switch (state().type) {
    case 0:
        return {TrxFrames::testRequest()};
    case 1:
        return {QByteArray(1, ENQ), table().requests.at(2)};
    default:
        return {};
    }
}

// Checks a frame coming from the tool; for type 1 the result is 0 when it is accepted and 2 when
// not.
int ComBaudCheck(QByteArray &frame)
{
    if (frame.isEmpty())
        return 2;
    switch (state().type) {
    case 0:
        return TrxFrames::classCode(frame, Rules::CheckLibrary);
    case 1:
        if (frame.size() == 1)
            return frame.at(0) == ENQ ? 0 : 2;
        // The sum rule alone would accept three bytes such as 02 30 30, where nothing is summed
        // and the digits are "00". Five bytes leave room for a start, one character, an end and
        // two digits.
        if (frame.size() < 5)
            return 2;
        return sumRuleHolds(frame) ? 0 : 2;
    default:
        return 2;
    }
}

// The counterpart of ComBaudCheck for answers: in type 1 the single byte accepted here is ACK, not
// ENQ. An empty frame fails the sum rule and gives 2.
int RecvDataCheck(QByteArray &frame)
{
    switch (state().type) {
    case 0:
        return TrxFrames::answerCheck(frame, Rules::CheckLibrary);
    case 1:
        if (frame.size() == 1 && frame.at(0) == ACK)
            return 0;
        return sumRuleHolds(frame) ? 0 : 2;
    default:
        return 2;
    }
}

QByteArray RecvDataDownload(QByteArray &bytes)
{
    switch (state().type) {
    case 0:
        return downloadType0(bytes);
    case 1:
        return downloadType1(bytes);
    default:
        return {};
    }
}

} // extern "C"
