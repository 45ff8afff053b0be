#include "transfer/fileuncompressthread.h"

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

namespace {

constexpr qint64 kBlock = 256 * 1024;

bool isSymlinkEntry(const QuaZipFileInfo64 &info)
{
    // A Unix mode in the upper half of the external attributes.
    const quint32 mode = info.externalAttr >> 16;
    return (mode & 0170000) == 0120000;
}

// Moves every file of from into to, making folders as needed.
bool moveTree(const QString &from, const QString &to, QString *error)
{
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

constexpr quint32 kLocalSignature = 0x04034b50u;
constexpr quint32 kEntrySignature = 0x02014b50u;
constexpr quint32 kEndSignature = 0x06054b50u;
constexpr quint32 kEnd64Signature = 0x06064b50u;
constexpr quint32 kLocator64Signature = 0x07064b50u;
constexpr int kEndSize = 22;
constexpr int kLocator64Size = 20;
constexpr int kEnd64Size = 56;
constexpr int kEntrySize = 46;
constexpr int kLocalSize = 30;
constexpr int kMaxArchiveComment = 0xffff;

quint16 le16(const char *p)
{
    return quint16(uchar(p[0]) | uchar(p[1]) << 8);
}

quint32 le32(const char *p)
{
    return quint32(le16(p)) | quint32(le16(p + 2)) << 16;
}

quint64 le64(const char *p)
{
    return quint64(le32(p)) | quint64(le32(p + 4)) << 32;
}

// Reads exactly n bytes at pos; false when they are not all in the file.
bool readAt(QFile &file, qint64 pos, qint64 n, QByteArray *out)
{
    if (pos < 0 || n < 0 || pos > file.size() || n > file.size() - pos || !file.seek(pos))
        return false;
    *out = file.read(n);
    return out->size() == n;
}

// The 64-bit sizes and offset of a directory entry whose 32-bit fields are
// all ones, from its zip64 extra field; false when the field is missing or cut.
bool readZip64Extra(const QByteArray &extra, quint64 *size, quint64 *packed, quint64 *offset)
{
    int pos = 0;
    while (pos + 4 <= extra.size()) {
        const quint16 id = le16(extra.constData() + pos);
        const int length = le16(extra.constData() + pos + 2);
        if (pos + 4 + length > extra.size())
            return false;
        if (id == 0x0001) {
            const char *p = extra.constData() + pos + 4;
            int left = length;
            for (quint64 *value : {size, packed, offset}) {
                if (*value != 0xffffffffu)
                    continue;
                if (left < 8)
                    return false;
                *value = le64(p);
                p += 8;
                left -= 8;
            }
            return true;
        }
        pos += 4 + length;
    }
    return *size != 0xffffffffu && *packed != 0xffffffffu && *offset != 0xffffffffu;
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
    const qint64 size = file.size();
    const auto broken = [error](const QString &why) {
        *error = QStringLiteral("broken central directory: ") + why;
        return false;
    };
    if (size < kEndSize)
        return broken(QStringLiteral("the file is too short"));

    // The end record: the last signature whose comment ends inside the file.
    const qint64 tailSize = qMin<qint64>(size, kEndSize + kMaxArchiveComment);
    QByteArray tail;
    if (!readAt(file, size - tailSize, tailSize, &tail))
        return broken(QStringLiteral("the end of the file cannot be read"));
    qint64 endPos = -1;
    for (int pos = tail.size() - kEndSize; pos >= 0; --pos) {
        if (le32(tail.constData() + pos) == kEndSignature
            && pos + kEndSize + le16(tail.constData() + pos + 20) <= tail.size()) {
            endPos = size - tailSize + pos;
            break;
        }
    }
    if (endPos < 0)
        return broken(QStringLiteral("no end record"));
    const char *end = tail.constData() + (endPos - (size - tailSize));
    quint64 entries = le16(end + 10);
    quint64 directorySize = le32(end + 12);
    quint64 directoryOffset = le32(end + 16);
    // The directory ends where the record that describes it begins.
    qint64 recordPos = endPos;
    if (entries == 0xffffu || directorySize == 0xffffffffu || directoryOffset == 0xffffffffu) {
        QByteArray locator;
        if (endPos >= kLocator64Size && readAt(file, endPos - kLocator64Size, kLocator64Size, &locator)
            && le32(locator.constData()) == kLocator64Signature) {
            const quint64 end64Pos = le64(locator.constData() + 8);
            QByteArray end64;
            if (end64Pos > quint64(endPos - kLocator64Size) || !readAt(file, qint64(end64Pos), kEnd64Size, &end64)
                || le32(end64.constData()) != kEnd64Signature)
                return broken(QStringLiteral("the zip64 end record lies outside the file"));
            entries = le64(end64.constData() + 32);
            directorySize = le64(end64.constData() + 40);
            directoryOffset = le64(end64.constData() + 48);
            recordPos = qint64(end64Pos);
        }
    }
    if (directoryOffset > quint64(recordPos) || directorySize > quint64(recordPos) - directoryOffset)
        return broken(QStringLiteral("the directory does not end before its end record"));
    // Bytes in front of the archive shift every offset by the same amount.
    const qint64 shift = recordPos - qint64(directoryOffset + directorySize);
    const qint64 directoryStart = shift + qint64(directoryOffset);
    if (entries > quint64(directorySize) / kEntrySize)
        return broken(QStringLiteral("%1 entries cannot fit in %2 bytes").arg(entries).arg(directorySize));

    qint64 pos = directoryStart;
    QByteArray header;
    QByteArray extra;
    QByteArray local;
    for (quint64 i = 0; i < entries; ++i) {
        if (pos + kEntrySize > recordPos || !readAt(file, pos, kEntrySize, &header)
            || le32(header.constData()) != kEntrySignature)
            return broken(QStringLiteral("entry %1 has no header").arg(i));
        const char *h = header.constData();
        const qint64 nameLength = le16(h + 28);
        const qint64 extraLength = le16(h + 30);
        const qint64 commentLength = le16(h + 32);
        const qint64 entryEnd = pos + kEntrySize + nameLength + extraLength + commentLength;
        if (entryEnd > recordPos)
            return broken(QStringLiteral("entry %1 reaches past the directory").arg(i));
        quint64 packed = le32(h + 20);
        quint64 unpacked = le32(h + 24);
        quint64 offset = le32(h + 42);
        if (packed == 0xffffffffu || unpacked == 0xffffffffu || offset == 0xffffffffu) {
            if (!readAt(file, pos + kEntrySize + nameLength, extraLength, &extra)
                || !readZip64Extra(extra, &unpacked, &packed, &offset))
                return broken(QStringLiteral("entry %1 has a broken zip64 field").arg(i));
        }
        // The entry's local header and data lie in front of the directory.
        if (offset > quint64(directoryStart - shift) || !readAt(file, shift + qint64(offset), kLocalSize, &local)
            || le32(local.constData()) != kLocalSignature)
            return broken(QStringLiteral("entry %1 has no local header").arg(i));
        const quint64 dataStart = shift + offset + kLocalSize + le16(local.constData() + 26)
                                  + le16(local.constData() + 28);
        if (dataStart > quint64(directoryStart) || packed > quint64(directoryStart) - dataStart)
            return broken(QStringLiteral("the data of entry %1 reaches into the directory").arg(i));
        pos = entryEnd;
    }
    return true;
}

FileUnCompressThread::FileUnCompressThread(const QString &compressFile, const QString &targetDir, QObject *parent)
    : QThread(parent)
    , m_compressFile(compressFile)
    , m_targetDir(targetDir)
{
    if (m_targetDir.isEmpty())
        m_targetDir = m_compressFile.left(m_compressFile.lastIndexOf(QLatin1Char('/')));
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
    // Every entry must lie inside the file before the archive is opened.
    if (!checkDirectory(archive, error))
        return false;
    if (!QDir().mkpath(targetDir)) {
        *error = QStringLiteral("cannot make the target folder");
        return false;
    }
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip)) {
        *error = QStringLiteral("not a zip archive (%1)").arg(zip.getZipError());
        return false;
    }
    if (zip.getEntriesCount() > maxEntries) {
        *error = QStringLiteral("too many entries: %1").arg(zip.getEntriesCount());
        return false;
    }

    // Unpacked beside the target, on the same file system, then moved in.
    QTemporaryDir staging(targetDir + QStringLiteral("/.unpack-XXXXXX"));
    if (!staging.isValid()) {
        *error = QStringLiteral("cannot make a temporary folder");
        return false;
    }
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
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
            *error = QStringLiteral("cannot make folder for \"%1\"").arg(name);
            return false;
        }
        QuaZipFile in(&zip);
        if (!in.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read \"%1\" (%2)").arg(name).arg(in.getZipError());
            return false;
        }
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
    if (zip.getZipError() != UNZ_OK) {
        *error = QStringLiteral("broken archive (%1)").arg(zip.getZipError());
        return false;
    }
    zip.close();
    if (files == 0) {
        *error = QStringLiteral("no file in the archive");
        return false;
    }
    return moveTree(root, targetDir, error);
}

void FileUnCompressThread::run()
{
    msleep(2);
    QString error;
    const bool ok = extract(m_compressFile, m_targetDir, &error);
    msleep(2);
    if (ok) {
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
