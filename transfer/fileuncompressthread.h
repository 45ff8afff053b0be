#pragma once

#include "ostrel_transfer_export.h"

#include <QString>
#include <QThread>

class QFile;
struct ZipDirectory;

// Unpacks a project archive (zip) into a folder on a thread of its own.
//
// Entries are taken one by one and refused when their name is absolute,
// carries a drive letter or a ".." part ("\" counts as a separator), is a
// symbolic link or would land outside the folder; the entry count and the
// unpacked size are bounded. Everything goes into a temporary folder first
// and is moved in only when every entry came out, so a refused or broken
// archive leaves the folder as it was. On success the archive is copied to
// its backup ("<archive>_bk"); on failure the archive is deleted, so the next
// open fetches it again.
class OSTREL_TRANSFER_EXPORT FileUnCompressThread : public QThread
{
    Q_OBJECT

public:
    // An empty target folder stands for the archive's own folder.
    FileUnCompressThread(const QString &compressFile, const QString &targetDir, QObject *parent = nullptr);
    ~FileUnCompressThread() override;

    QString compressFile() const { return m_compressFile; }
    QString targetDir() const { return m_targetDir; }

    // The bounds of one archive.
    static constexpr int MaxEntries = 100000;
    static constexpr qint64 MaxUnpackedBytes = qint64(4) << 30;

    // Unpacks with the checks above; false with the reason in *error. The
    // archive is opened once: the check and the unpacker read the same file.
    static bool extract(const QString &archive, const QString &targetDir, QString *error,
                        int maxEntries = MaxEntries, qint64 maxBytes = MaxUnpackedBytes);
    // The unpacking step of extract(): QuaZip reads the archive open for
    // reading in file, and each entry it lists must be the one of the checked
    // directory (ZipDirectory::read with its entries) at the same place, with
    // the same sizes; anything else is refused before that entry is written.
    static bool extractChecked(QFile &archive, const ZipDirectory &checked, const QString &targetDir,
                               QString *error, int maxEntries = MaxEntries, qint64 maxBytes = MaxUnpackedBytes);
    // Whether the central directory QuaZip reads (the end record and zip64
    // record it takes) and every entry it lists lie inside the file (names,
    // extra fields, comments, local headers and data); false with the reason
    // in *error. The unpacker then takes only these entries, at these places.
    static bool checkDirectory(const QString &archive, QString *error);
    // Whether an entry name may be unpacked under a folder.
    static bool isSafeEntryName(const QString &name);

signals:
    void success();
    void failed();

protected:
    void run() override;

private:
    QString m_compressFile;
    QString m_targetDir;
};
