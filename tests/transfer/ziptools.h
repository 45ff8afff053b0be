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

} // namespace ZipTools
