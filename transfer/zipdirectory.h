#pragma once

#include "ostrel_transfer_export.h"

#include <QString>
#include <QVector>
#include <QtGlobal>

class QFile;

// The central directory of a zip archive as QuaZip's unzip reads it: the end
// record it takes (the last signature in the file's last 64 KiB, after the
// zip64 locator, which it always tries first), the bytes in front of the
// archive it derives from that record, and the entries its first/next walk
// visits, with the positions it reports for each.
struct OSTREL_TRANSFER_EXPORT ZipDirectory
{
    struct Entry
    {
        quint64 position = 0;  // in the directory, as unzGetOffset64 reports it
        quint64 packed = 0;
        quint64 unpacked = 0;
        quint64 dataStart = 0; // in the file, as unzGetCurrentFileZStreamPos64 reports it
    };

    quint64 entryCount = 0;  // as unzGetGlobalInfo64 reports it
    quint64 commentSize = 0; // likewise
    QVector<Entry> entries;  // filled when asked for

    // Reads the directory and checks it against the file: the end record's
    // comment ends at the end of the file, and every entry the walk visits
    // (its name, extra field and comment, its local header and data) lies
    // inside the part of the file the directory leaves for it. At most
    // maxEntries entries. False with the reason in *error.
    static bool read(QFile &file, ZipDirectory *directory, bool withEntries, quint64 maxEntries, QString *error);
};
