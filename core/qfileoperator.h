#pragma once

#include "ostrel_core_export.h"

#include <QString>

// File and folder operations that take more than one file system call.
// Each failing operation keeps a readable text of the failure and logs it.
// Folder walks skip hidden and system entries and never follow symbolic
// links: a link is copied or removed as a link, its target is left alone.
class OSTREL_CORE_EXPORT QFileOperator
{
public:
    QFileOperator();

    QString errorString() const;

    // True when the folder exists or, with create, was made (with parents).
    bool checkDir(const QString &path, bool create);
    // Removes a file, a link or a folder tree; with removeSelf false the
    // folders of the tree stay (emptied of files).
    bool remove(const QString &path, bool removeSelf);
    bool copy(const QString &source, const QString &target, bool overwrite);
    // Copy, then remove the source.
    bool move(const QString &source, const QString &target, bool overwrite);
    // Makes the folder at path, or at path followed by 1, 2, ... when the name
    // is taken; returns the folder made, empty when none could be made.
    QString createUniqueDir(const QString &path);

    static bool fileExists(const QString &path);
    // Whether the last path component contains a "."; nothing on disk is read.
    static bool isFileName(const QString &path);
    static bool isDirName(const QString &path);
    static bool dirExists(const QString &path, bool create);

private:
    void fail(const char *method, const QString &text);
    bool copyLink(const QString &source, const QString &target, bool overwrite);

    QString m_error;
};
