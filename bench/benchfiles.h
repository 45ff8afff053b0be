#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <unistd.h>

// Files of the conversion benchmarks: one source made once, a fresh name for
// it in each run, and the run's CSV files cleared before the next.
namespace BenchFiles {

// A new hard link to the source under that name in the folder, as a panel's
// upload would leave the file; empty when it cannot be made.
inline QString linkTo(const QString &folder, const QString &source, const QString &name)
{
    const QString target = QDir(folder).filePath(name);
    QFile::remove(target);
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0)
        return QString();
    return target;
}

inline void clearCsv(const QString &folder)
{
    const QDir dir(folder);
    for (const QString &file : dir.entryList({QStringLiteral("*.csv")}, QDir::Files))
        QFile::remove(dir.filePath(file));
}

} // namespace BenchFiles
