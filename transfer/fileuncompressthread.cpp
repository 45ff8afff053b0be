/*
 * Unpacks a zip archive into a folder on a worker thread and reports the outcome with one signal.
 * run() calls extract(), which opens the file once, has ZipDirectory read its directory, and hands
 * both to extractChecked(). That walks QuaZip's listing in step with the checked one, writes the
 * files into a staging folder inside the target, and lets moveTree() bring them over after the
 * last entry has passed. Failures travel as false plus a text in *error.
 */
#include "transfer/fileuncompressthread.h"

#include "core/appexit.h"
#include "transfer/zipdirectory.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/unzip.h>

#include <limits>

namespace {

constexpr qint64 kBlock = 256 * 1024;

bool isSymlinkEntry(const QuaZipFileInfo64 &info)
{
    // A Unix mode in the upper half of the external attributes.
    const quint32 mode = info.externalAttr >> 16;
    // The mask 0170000 keeps the file type bits of the mode, and 0120000 is the type of a symbolic
    // link: 0120777 masks to 0120000 and matches, a plain file's 0100644 gives 0100000 and does
    // not.
    return (mode & 0170000) == 0120000;
}

// Moves every file of from into to, making folders as needed.
bool moveTree(const QString &from, const QString &to, QString *error)
{
    // Only files are listed, so folders are made when a file needs them, and an empty folder in
    // the source does not reach the target.
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    const QDir source(from);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = source.relativeFilePath(file);
        const QString target = to + QLatin1Char('/') + relative;
        const QFileInfo targetInfo(target);
        if (!QDir().mkpath(targetInfo.absolutePath())) {
            *error = QStringLiteral("cannot make folder ") + targetInfo.absolutePath();
            return false;
        }
        // QFile::rename() does not overwrite, so whatever holds the target name goes first.
        // isDir() and exists() follow links: a link to a folder is removed as a link, without
        // touching the folder's content, and a dangling link, for which exists() is false, is
        // still caught by isSymLink().
        if (targetInfo.isDir() && !targetInfo.isSymLink()) {
            if (!QDir(target).removeRecursively()) {
                *error = QStringLiteral("cannot replace folder ") + target;
                return false;
            }
        } else if (targetInfo.exists() || targetInfo.isSymLink()) {
            QFile::remove(target);
        }
        if (!QFile::rename(file, target)) {
            *error = QStringLiteral("cannot move ") + relative;
            return false;
        }
    }
    return true;
}

} // namespace

bool FileUnCompressThread::checkDirectory(const QString &archive, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the archive");
        return false;
    }
    return ZipDirectory::read(file, nullptr, false, std::numeric_limits<quint64>::max(), error);
}

FileUnCompressThread::FileUnCompressThread(const QString &compressFile, const QString &targetDir, QObject *parent)
    : QThread(parent)
    , m_compressFile(compressFile)
    , m_targetDir(targetDir)
{
    // An archive "/p/a/tmp.qxz" without a target folder is unpacked into "/p/a".
    if (m_targetDir.isEmpty())
        m_targetDir = m_compressFile.left(m_compressFile.lastIndexOf(QLatin1Char('/')));
    // An unpack is not cut short (a failed one removes the archive): the
    // program's end waits for it.
    AppExit::endThread(this, {}, AppExit::WorkWaitMs);
}

FileUnCompressThread::~FileUnCompressThread()
{
    wait();
}

bool FileUnCompressThread::isSafeEntryName(const QString &name)
{
    if (name.isEmpty())
        return false;
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.startsWith(QLatin1Char('/')))
        return false;
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':'))
        return false;
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char(':'))
            return false;
    }
    const QStringList parts = path.split(QLatin1Char('/'));
    // Whole parts are compared: "a..b/c" passes, while "a/../b" is refused even though it would
    // stay inside the folder.
    for (const QString &part : parts) {
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

bool FileUnCompressThread::extract(const QString &archive, const QString &targetDir, QString *error,
                                   int maxEntries, qint64 maxBytes)
{
    QString dummy;
    if (!error)
        error = &dummy;
    if (!QFileInfo(archive).isFile()) {
        *error = QStringLiteral("no archive");
        return false;
    }
    // Every entry must lie inside the file before QuaZip reads it; the
    // unpacker then takes only the entries checked, at the places checked,
    // from the same open file (a file put in its place meanwhile is not read).
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the archive");
        return false;
    }
    ZipDirectory directory;
    // A negative maxEntries would turn into a huge quint64 bound, so it is raised to 0 first.
    if (!ZipDirectory::read(file, &directory, true, quint64(qMax(maxEntries, 0)), error))
        return false;
    return extractChecked(file, directory, targetDir, error, maxEntries, maxBytes);
}

bool FileUnCompressThread::extractChecked(QFile &archive, const ZipDirectory &directory, const QString &targetDir,
                                          QString *error, int maxEntries, qint64 maxBytes)
{
    QString dummy;
    if (!error)
        error = &dummy;
    // Fills *error and returns false, so that the result can be returned directly. The number is
    // the entry's place counted from 1; 0 stands for a mismatch of the totals.
    const auto otherDirectory = [error](int entry) {
        *error = tr("解压库读到的目录与检查过的目录不同（条目 %1）").arg(entry);
        return false;
    };
    if (!QDir().mkpath(targetDir)) {
        *error = QStringLiteral("cannot make the target folder");
        return false;
    }
    QuaZip zip(&archive);
    // The QFile belongs to the caller; without this, QuaZip would close it along with the archive.
    zip.setAutoClose(false);
    if (!zip.open(QuaZip::mdUnzip)) {
        *error = QStringLiteral("not a zip archive (%1)").arg(zip.getZipError());
        return false;
    }
    if (zip.getEntriesCount() > maxEntries) {
        *error = QStringLiteral("too many entries: %1").arg(zip.getEntriesCount());
        return false;
    }
    unz_global_info64 global;
    if (unzGetGlobalInfo64(zip.getUnzFile(), &global) != UNZ_OK || global.number_entry != directory.entryCount
        || global.size_comment != directory.commentSize)
        return otherDirectory(0);

    // Unpacked beside the target, on the same file system, then moved in.
    QTemporaryDir staging(targetDir + QStringLiteral("/.unpack-XXXXXX"));
    if (!staging.isValid()) {
        *error = QStringLiteral("cannot make a temporary folder");
        return false;
    }
    // The prefix test below works on a cleaned path. A canonical root is absolute and has no "."
    // or ".." part, so cleanPath() leaves it unchanged, even when targetDir was given as a
    // relative path.
    const QString root = QDir(staging.path()).canonicalPath();
    int entries = 0;
    int files = 0;
    qint64 total = 0;
    QByteArray buffer;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        if (++entries > maxEntries) {
            *error = QStringLiteral("too many entries");
            return false;
        }
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            *error = QStringLiteral("unreadable entry %1").arg(entries);
            return false;
        }
        if (entries > directory.entries.size())
            return otherDirectory(entries);
        const ZipDirectory::Entry &checked = directory.entries.at(entries - 1);
        // QuaZip must stand on the same directory record as the check did, with the same sizes,
        // before the entry's name is used.
        if (unzGetOffset64(zip.getUnzFile()) != checked.position || info.compressedSize != checked.packed
            || info.uncompressedSize != checked.unpacked)
            return otherDirectory(entries);
        const QString name = info.name;
        if (!isSafeEntryName(name)) {
            *error = QStringLiteral("refused entry name \"%1\"").arg(name);
            return false;
        }
        if (isSymlinkEntry(info)) {
            *error = QStringLiteral("refused symbolic link \"%1\"").arg(name);
            return false;
        }
        QString relative = name;
        relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString target = QDir::cleanPath(root + QLatin1Char('/') + relative);
        // An entry such as "./" cleans to the root itself, which exists already, so it is skipped.
        // The slash in the prefix matters: without it "/t/ab" would pass as lying under "/t/a".
        if (!target.startsWith(root + QLatin1Char('/'))) {
            if (target == root && relative.endsWith(QLatin1Char('/')))
                continue;
            *error = QStringLiteral("refused entry leaving the folder \"%1\"").arg(name);
            return false;
        }
        if (relative.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(target)) {
                *error = QStringLiteral("cannot make folder \"%1\"").arg(name);
                return false;
            }
            continue;
        }
        // A zip may list "a/b.txt" with no entry for "a/", so the parent folder is made here.
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
            *error = QStringLiteral("cannot make folder for \"%1\"").arg(name);
            return false;
        }
        QuaZipFile in(&zip);
        if (!in.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read \"%1\" (%2)").arg(name).arg(in.getZipError());
            return false;
        }
        // The data position is known only once the entry is open; it is compared before the output
        // file is created.
        if (unzGetCurrentFileZStreamPos64(zip.getUnzFile()) != checked.dataStart)
            return otherDirectory(entries);
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *error = QStringLiteral("cannot write \"%1\"").arg(name);
            return false;
        }
        buffer.resize(int(kBlock));
        for (;;) {
            const qint64 n = in.read(buffer.data(), kBlock);
            if (n < 0) {
                *error = QStringLiteral("broken entry \"%1\"").arg(name);
                return false;
            }
            if (n == 0)
                break;
            // The bytes that come out are counted, over the whole archive and before they are
            // written, so the bound does not rest on the sizes the entries declare. With maxBytes
            // 1000, blocks of 600 and 500 bytes stop at the second.
            total += n;
            if (total > maxBytes) {
                *error = QStringLiteral("unpacked size above %1 bytes").arg(maxBytes);
                return false;
            }
            if (out.write(buffer.constData(), n) != n) {
                *error = QStringLiteral("cannot write \"%1\"").arg(name);
                return false;
            }
        }
        in.close();
        // A bad CRC or a cut stream shows at the close.
        if (in.getZipError() != UNZ_OK) {
            *error = QStringLiteral("broken entry \"%1\" (%2)").arg(name).arg(in.getZipError());
            return false;
        }
        if (!out.flush()) {
            *error = QStringLiteral("cannot write \"%1\"").arg(name);
            return false;
        }
        out.close();
        ++files;
    }
    // goToNextFile() returns false both at the end of the list and on an error; only the error
    // code tells them apart.
    if (zip.getZipError() != UNZ_OK) {
        *error = QStringLiteral("broken archive (%1)").arg(zip.getZipError());
        return false;
    }
    // A longer listing was refused inside the loop; this catches one that stops early, and names
    // the first entry not reached.
    if (entries != directory.entries.size())
        return otherDirectory(entries + 1);
    zip.close();
    if (files == 0) {
        *error = QStringLiteral("no file in the archive");
        return false;
    }
    // The staging folder is removed when its QTemporaryDir goes out of scope, here and on the
    // early returns alike.
    return moveTree(root, targetDir, error);
}

void FileUnCompressThread::run()
{
    msleep(2);
    QString error;
    const bool ok = extract(m_compressFile, m_targetDir, &error);
    msleep(2);
    if (ok) {
        // QFile::copy() does not overwrite, so an old backup is removed first. A failed copy is
        // only logged: the files are in place and success() still goes out.
        const QString backup = m_compressFile + QStringLiteral("_bk");
        QFile::remove(backup);
        if (!QFile::copy(m_compressFile, backup))
            qWarning() << "FileUnCompressThread::run: Failed to copy the archive to" << backup;
        emit success();
        return;
    }
    qWarning() << "FileUnCompressThread::run:Failed to unCompress file" << m_compressFile << "to dir" << m_targetDir
               << error;
    if (QFileInfo::exists(m_compressFile))
        QFile::remove(m_compressFile);
    emit failed();
}
