#pragma once

// Shared pieces of the updater tests: the files of a program folder, the
// recording stand-in and a look at a folder's contents.

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace UpdaterTest {

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray versionXml(const QByteArray &version, const QByteArray &extra = QByteArray())
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n  <VersionInfo version=\"" + version
        + "\" updaterAbstract=\"fixes\"" + (extra.isEmpty() ? QByteArray() : " " + extra) + "/>\n</root>\n";
}

inline QByteArray sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// "updaterConfig.xml" for an install in "app" beside it.
inline QByteArray configXml(const QString &remoteHost, const QByteArray &extra = "mode=\"Update\"")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n  <Config appName=\"App\" localRoot=\"app\""
           " localVersionPath=\"version.xml\" appExcutePath=\"App\" remoteHost=\""
        + remoteHost.toUtf8() + "\" remoteVersionPath=\"version/App.xml\" remoteUpdater=\"package/App\" "
        + extra + "/>\n</root>\n";
}

inline bool copyProgram(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to)
        && QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Relative path -> SHA-256 of the content, for every file below folder.
inline QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(root.relativeFilePath(path), sha256Hex(readFile(path)));
    }
    return files;
}

struct Start
{
    qint64 at = 0; // ms since the epoch
    QString cwd;
    QStringList args;
};

// The starts the stand-in recorded in this record file.
inline QList<Start> starts(const QString &recordFile)
{
    QList<Start> list;
    const QList<QByteArray> lines = readFile(recordFile).split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("start "))
            list.append(Start{line.mid(6).toLongLong(), QString(), QStringList()});
        else if (line.startsWith("cwd ") && !list.isEmpty())
            list.last().cwd = QString::fromUtf8(line.mid(4));
        else if (line.startsWith("arg ") && !list.isEmpty())
            list.last().args.append(QString::fromUtf8(line.mid(4)));
    }
    return list;
}

} // namespace UpdaterTest
