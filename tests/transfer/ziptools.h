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

} // namespace ZipTools
