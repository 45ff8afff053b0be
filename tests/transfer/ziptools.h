#pragma once

// Zip archives for the file transfer tests, made with QuaZip: any entry
// name (hostile ones too), symbolic links, stored or deflated.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace ZipTools {

struct Entry
{
    QString name;
    QByteArray data;
    bool symlink = false;
};

inline bool write(const QString &path, const QList<Entry> &entries, bool deflate = true)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const Entry &entry : entries) {
        QuaZipNewInfo info(entry.name);
        info.externalAttr = (entry.symlink ? 0120777u : 0100644u) << 16;
        QuaZipFile out(&zip);
        if (!out.open(QIODevice::WriteOnly, info, nullptr, 0, deflate ? 8 : 0, deflate ? 1 : 0))
            return false;
        if (out.write(entry.data) != entry.data.size())
            return false;
        out.close();
        if (out.getZipError() != 0)
            return false;
    }
    zip.close();
    return zip.getZipError() == 0;
}

inline QByteArray bytes(const QList<Entry> &entries, const QString &scratch)
{
    if (!write(scratch, entries))
        return QByteArray();
    QFile f(scratch);
    f.open(QIODevice::ReadOnly);
    const QByteArray all = f.readAll();
    f.close();
    QFile::remove(scratch);
    return all;
}

// A one-entry archive of stored data, written byte by byte so that a test
// can make any field lie: the directory entry's extra and comment lengths,
// its local header offset and sizes, the end record's entry count,
// directory size and comment length.
struct RawZip
{
    QByteArray name = "remote.dat";
    QByteArray data = "project database";
    QByteArray prefix;          // bytes in front of the archive
    int entryExtra = -1;        // claimed lengths; -1: the real ones (none)
    int entryComment = -1;
    qint64 localOffset = -1;    // -1: the real offset
    qint64 packedSize = -1;     // -1: the data's size
    int entries = 1;
    qint64 directorySize = -1;  // -1: the real size
    int archiveComment = -1;    // claimed length of the end record's comment

    static void put16(QByteArray &b, quint32 v) { b.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); }
    static void put32(QByteArray &b, quint32 v)
    {
        put16(b, v & 0xffff);
        put16(b, v >> 16);
    }

    QByteArray bytes() const
    {
        quint32 crc = 0xffffffffu;
        for (const char c : data) {
            crc ^= uchar(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        crc = ~crc;
        const quint32 packed = quint32(packedSize < 0 ? data.size() : packedSize);
        QByteArray local;
        put32(local, 0x04034b50u);
        put16(local, 10);
        put16(local, 0);
        put16(local, 0); // stored
        put32(local, 0);
        put32(local, crc);
        put32(local, packed);
        put32(local, quint32(data.size()));
        put16(local, quint32(name.size()));
        put16(local, 0);
        local += name + data;

        QByteArray entry;
        put32(entry, 0x02014b50u);
        put16(entry, 0x031e);
        put16(entry, 10);
        put16(entry, 0);
        put16(entry, 0);
        put32(entry, 0);
        put32(entry, crc);
        put32(entry, packed);
        put32(entry, quint32(data.size()));
        put16(entry, quint32(name.size()));
        put16(entry, quint32(entryExtra < 0 ? 0 : entryExtra));
        put16(entry, quint32(entryComment < 0 ? 0 : entryComment));
        put16(entry, 0);
        put16(entry, 0);
        put32(entry, 0100644u << 16);
        put32(entry, quint32(localOffset < 0 ? 0 : localOffset));
        entry += name;

        QByteArray end;
        put32(end, 0x06054b50u);
        put16(end, 0);
        put16(end, 0);
        put16(end, quint32(entries));
        put16(end, quint32(entries));
        put32(end, quint32(directorySize < 0 ? entry.size() : directorySize));
        put32(end, quint32(local.size()));
        put16(end, quint32(archiveComment < 0 ? 0 : archiveComment));
        return prefix + local + entry + end;
    }
};

// Records written by hand, to put together archives whose records lie or
// hide in one another. Entries are of stored data at a local header offset.
inline void put64(QByteArray &b, quint64 v)
{
    RawZip::put32(b, quint32(v));
    RawZip::put32(b, quint32(v >> 32));
}

inline QByteArray localHeader(const QByteArray &name, quint32 crc = 0, quint32 size = 0)
{
    QByteArray b;
    RawZip::put32(b, 0x04034b50u);
    RawZip::put16(b, 10);
    RawZip::put16(b, 0);
    RawZip::put16(b, 0);
    RawZip::put32(b, 0);
    RawZip::put32(b, crc);
    RawZip::put32(b, size);
    RawZip::put32(b, size);
    RawZip::put16(b, quint32(name.size()));
    RawZip::put16(b, 0);
    return b + name;
}

inline QByteArray directoryEntry(const QByteArray &name, quint32 packed, quint32 unpacked, quint32 localOffset,
                                 quint32 crc = 0)
{
    QByteArray b;
    RawZip::put32(b, 0x02014b50u);
    RawZip::put16(b, 0x031e);
    RawZip::put16(b, 10);
    RawZip::put16(b, 0);
    RawZip::put16(b, 0);
    RawZip::put32(b, 0);
    RawZip::put32(b, crc);
    RawZip::put32(b, packed);
    RawZip::put32(b, unpacked);
    RawZip::put16(b, quint32(name.size()));
    RawZip::put16(b, 0);
    RawZip::put16(b, 0);
    RawZip::put16(b, 0);
    RawZip::put16(b, 0);
    RawZip::put32(b, 0100644u << 16);
    RawZip::put32(b, localOffset);
    return b + name;
}

inline QByteArray endRecord(quint32 entries, quint32 directorySize, quint32 directoryOffset, quint32 commentLength)
{
    QByteArray b;
    RawZip::put32(b, 0x06054b50u);
    RawZip::put16(b, 0);
    RawZip::put16(b, 0);
    RawZip::put16(b, entries);
    RawZip::put16(b, entries);
    RawZip::put32(b, directorySize);
    RawZip::put32(b, directoryOffset);
    RawZip::put16(b, commentLength);
    return b;
}

inline QByteArray zip64EndRecord(quint64 entries, quint64 directorySize, quint64 directoryOffset)
{
    QByteArray b;
    RawZip::put32(b, 0x06064b50u);
    put64(b, 44);
    RawZip::put16(b, 45);
    RawZip::put16(b, 45);
    RawZip::put32(b, 0);
    RawZip::put32(b, 0);
    put64(b, entries);
    put64(b, entries);
    put64(b, directorySize);
    put64(b, directoryOffset);
    return b;
}

inline QByteArray zip64Locator(quint64 recordOffset, quint32 disks = 1)
{
    QByteArray b;
    RawZip::put32(b, 0x07064b50u);
    RawZip::put32(b, 0);
    put64(b, recordOffset);
    RawZip::put32(b, disks);
    return b;
}

// A zip64 archive of stored empty entries, the folder "e/" again and again
// (cheap to unpack) and the file "e/<n>" last: the zip64 record and its
// locator, then an end record that leaves the count (and, if asked, the size
// and offset) to them.
struct Zip64Zip
{
    int entries = 1;
    QByteArray prefix;          // bytes in front of the archive
    bool adjusted = false;      // offsets counted from the file's start, not the archive's
    bool allOnes = false;       // the end record's size and offset all ones too
    quint32 locatorDisks = 1;
    qint64 locatorOffset = -1;  // -1: the zip64 record's real offset

    QByteArray bytes() const
    {
        const quint32 base = adjusted ? quint32(prefix.size()) : 0;
        QByteArray locals;
        QByteArray directory;
        locals.reserve(entries * 38);
        directory.reserve(entries * 54);
        for (int i = 0; i < entries; ++i) {
            const QByteArray name = i + 1 < entries ? QByteArray("e/") : "e/" + QByteArray::number(i);
            directory += directoryEntry(name, 0, 0, base + quint32(locals.size()));
            locals += localHeader(name);
        }
        const quint64 record = base + quint64(locals.size() + directory.size());
        QByteArray tail = zip64EndRecord(quint64(entries), quint64(directory.size()), base + quint64(locals.size()));
        tail += zip64Locator(locatorOffset < 0 ? record : quint64(locatorOffset), locatorDisks);
        tail += endRecord(0xffff, allOnes ? 0xffffffffu : quint32(directory.size()),
                          allOnes ? 0xffffffffu : base + quint32(locals.size()), 0);
        return prefix + locals + directory + tail;
    }
};

} // namespace ZipTools
