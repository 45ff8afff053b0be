#pragma once

#include <QByteArray>
#include <QFile>

// This process's own figures from /proc, for the benchmarks' memory counters.
namespace ProcStatus {

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); 0 when missing.
inline qint64 kb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Starts the peak (VmHWM) again from what the process holds now.
inline void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

} // namespace ProcStatus
