// Scripted PLC driver plug-in for the channel's tests: the three plain
// exports a driver has, plus TestDriverScript / TestDriverLastType with which
// a test sets what it answers and reads what it was told.
//
// Script keys (TestDriverScript(key, value)):
//   "reset"       - back to the defaults
//   "frameLength" - a chunk is a frame once this many bytes are joined
//                   (0: every chunk is a frame); shorter gives "lengthError"
//   "answers"     - answer lists for the next frames, one list per ";",
//                   elements split by " ", each element hex ("010000",
//                   "000100AABB"); the token "FRAME" in an element appends
//                   the frame itself
//   "testFrames"  - test frames, hex split by " "
//   "testAnswer"  - hex of the answer every test frame expects
//   "kind"        - the kind text GetPlcTestRequre gives ("plc200")
// Without scripted answers a frame gets {00 00 00} in pass-through mode and
// {00 00 02} otherwise.
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#define DRIVER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
QMutex lock;
int frameLength = 0;
QByteArray partial;
QList<QByteArray> testFrames;
QByteArray testAnswer;
QByteArray kindText;
QByteArray lastType;
bool passThrough = false;
int calls = 0;

#ifndef TEST_DRIVER_ONLY_TYPE
QList<QByteArray> parseList(const QString &text, const QByteArray &frame)
{
    QList<QByteArray> out;
    for (const QString &el : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QString hex = el;
        const bool withFrame = hex.contains(QLatin1String("FRAME"));
        hex.remove(QLatin1String("FRAME"));
        int zeros = 0;
        const int z = hex.indexOf(QLatin1String("ZEROS"));
        if (z >= 0) {
            zeros = hex.mid(z + 5).toInt();
            hex.truncate(z);
        }
        QByteArray b = QByteArray::fromHex(hex.toLatin1());
        if (withFrame)
            b += frame;
        b += QByteArray(zeros, '\0');
        out.append(b);
    }
    return out;
}
#endif
QStringList pendingAnswers;
} // namespace

DRIVER_EXPORT void TestDriverScript(const char *key, const char *value)
{
    QMutexLocker g(&lock);
    const QByteArray k(key);
    const QString v = QString::fromLatin1(value ? value : "");
    if (k == "reset") {
        frameLength = 0;
        partial.clear();
        pendingAnswers.clear();
        testFrames.clear();
        testAnswer.clear();
        kindText.clear();
        lastType.clear();
        calls = 0;
    } else if (k == "frameLength") {
        frameLength = v.toInt();
    } else if (k == "answers") {
        pendingAnswers = v.split(QLatin1Char(';'));
    } else if (k == "testFrames") {
        testFrames.clear();
        for (const QString &f : v.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            testFrames.append(QByteArray::fromHex(f.toLatin1()));
    } else if (k == "testAnswer") {
        testAnswer = QByteArray::fromHex(v.toLatin1());
    } else if (k == "kind") {
        kindText = v.toLatin1();
    }
}

DRIVER_EXPORT const char *TestDriverLastType()
{
    QMutexLocker g(&lock);
    return lastType.constData();
}

DRIVER_EXPORT int TestDriverCalls()
{
    QMutexLocker g(&lock);
    return calls;
}

DRIVER_EXPORT void SetPlcType(const char *type)
{
    QMutexLocker g(&lock);
    lastType = type;
    passThrough = lastType.startsWith("1_");
    partial.clear();
}

#ifndef TEST_DRIVER_ONLY_TYPE
DRIVER_EXPORT int GetPlcTestRequre(QList<QByteArray> &frames, QByteArray &answer)
{
    QMutexLocker g(&lock);
    if (frames.isEmpty()) {
        frames = testFrames;
        if (!kindText.isEmpty())
            answer = kindText;
        return 0;
    }
    if (answer.isEmpty() || answer != testAnswer)
        return 2;
    frames.removeFirst();
    return 0;
}

DRIVER_EXPORT QList<QByteArray> RecvDataDownload(QByteArray &chunk)
{
    QMutexLocker g(&lock);
    ++calls;
    partial += chunk;
    if (frameLength > 0 && partial.size() < frameLength)
        return { QByteArray("lengthError") };
    chunk = partial;
    partial.clear();
    if (!pendingAnswers.isEmpty())
        return parseList(pendingAnswers.takeFirst(), chunk);
    return { passThrough ? QByteArray("\x00\x00\x00", 3) : QByteArray("\x00\x00\x02", 3) };
}
#endif
