/*
 * Formats Qt messages and appends them to a log file, and reads the serial-number list from disk.
 * writeLogMessage builds its line with logLine, which takes the level word from levelWord, and
 * writes it while holding one mutex. A per-thread flag is set during that time, so a message
 * raised by the file code itself is diverted before it reaches the lock. readSnList stands apart
 * and shares no state with the logging.
 */
#include "apps/pelcast/backendlog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

#include <cstdio>
#include <mutex>

namespace Pelcast {

namespace {
std::mutex &logMutex()
{
    // Never deleted, so a message logged while static objects are being destroyed still finds a
    // live mutex.
    static std::mutex *m = new std::mutex;
    return *m;
}

// Per thread, so it marks recursion alone: another thread sees false and waits for the mutex. It
// is tested before locking, because locking again on the same thread would deadlock.
thread_local bool inHandler = false;

void toStderr(const QString &line)
{
    const QByteArray bytes = line.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
}

const char *levelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "Debug:";
    case QtWarningMsg:
        return "Warning:";
    case QtCriticalMsg:
        return "Critical:";
    case QtFatalMsg:
        return "Fatal:";
    default:
        return "";
    }
}
} // namespace

QString logLine(QtMsgType type, const QString &message, const QDateTime &when)
{
    const QString time = QStringLiteral("(%1)").arg(when.toString(QStringLiteral("yy/MM/dd hh:mm:ss")));
    return QStringLiteral("%1 %2 %3").arg(time, QLatin1String(levelWord(type)), message);
}

void writeLogMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Nothing the handler calls may come back into it: such a message, and one
    // without an application (no program folder), goes to stderr.
    if (inHandler || !QCoreApplication::instance()) {
        toStderr(logLine(type, message, QDateTime::currentDateTime()));
        return;
    }
    std::lock_guard<std::mutex> guard(logMutex());
    inHandler = true;
    const QString line = logLine(type, message, QDateTime::currentDateTime());
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/log_forPcap.txt");
    // size() is 0 for a missing file, and a log of exactly 1000000 bytes is not yet copied.
    if (QFileInfo(path).size() > 1000000) {
        const QString backup = path + QStringLiteral(".backup");
        if (!QFile::exists(backup))
            QFile::copy(path, backup);
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        QByteArray bytes = QTextCodec::codecForLocale()->fromUnicode(line);
        bytes.append("\r\n");
        file.write(bytes);
        file.flush();
        file.close();
    }
    inHandler = false;
}

QStringList readSnList(const QString &path)
{
    QFile file(path);
    QStringList list;
    if (!file.open(QIODevice::ReadOnly))
        return list;
    QByteArray bytes = file.read(MaxSnListBytes);
    if (!file.atEnd())
        qWarning() << "snlist.dat is larger than" << MaxSnListBytes << "bytes; the rest is not read";
    QTextCodec *codec = QTextCodec::codecForUtfText(bytes, QTextCodec::codecForLocale());
    const QString text = codec->toUnicode(bytes);
    if (text.isEmpty())
        return list;
    list = text.split(QLatin1Char('\n'));
    // A, CR LF, B, CR LF splits into three parts: the empty last one goes here, and the loop below
    // takes the CR off the other two.
    if (text.endsWith(QLatin1Char('\n')))
        list.removeLast();
    for (QString &entry : list)
        if (entry.endsWith(QLatin1Char('\r')))
            entry.chop(1);
    // A byte-order mark that toUnicode kept.
    if (!list.isEmpty() && list.first().startsWith(QChar(0xfeff)))
        list.first().remove(0, 1);
    return list;
}

} // namespace Pelcast
