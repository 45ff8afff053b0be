/*
 * Finds the file that a picture path from a project names below the project folder. The text is
 * split into parts and checked, then walk() descends from the folder part by part through the
 * entries that matchingEntries() offers and accepts only a regular file whose canonical path still
 * lies inside. projectFolderOf() supplies the folder from the path of a device's store.
 */
#include "project/picturepath.h"

#include "project/objects/pomanager.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <sys/stat.h>

namespace {

bool isRegularFile(const QString &path)
{
    // stat() does not open the file, so a FIFO cannot block the check.
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// The entries of dir named part: the exact one first, then those that
// differ in letter case only.
QStringList matchingEntries(const QString &dir, const QString &part)
{
    QStringList found;
    const QString exact = dir + QLatin1Char('/') + part;
    if (QFileInfo::exists(exact))
        found << exact;
    const QStringList entries =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (entry != part && entry.compare(part, Qt::CaseInsensitive) == 0)
            found << dir + QLatin1Char('/') + entry;
    }
    return found;
}

// The first regular file inside root that the parts name from dir on.
QString walk(const QString &root, const QString &dir, const QStringList &parts, int index)
{
    if (index == parts.size()) {
        // Links are resolved before the comparison, so one that leads outside fails. The added
        // slash keeps /data/proj2 from passing for /data/proj.
        const QString canonical = QFileInfo(dir).canonicalFilePath();
        if (canonical.isEmpty() || !canonical.startsWith(root + QLatin1Char('/')) || !isRegularFile(canonical))
            return QString();
        return canonical;
    }
    // Backtracks: if the folder pics has no match for the next part, a sibling Pics is tried as
    // well.
    for (const QString &candidate : matchingEntries(dir, parts.at(index))) {
        const QString result = walk(root, candidate, parts, index + 1);
        if (!result.isEmpty())
            return result;
    }
    return QString();
}

} // namespace

QString resolvePicturePath(const QString &projectFolder, const QString &path)
{
    QString text = path;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (text.startsWith(QLatin1Char('/')))
        text.remove(0, 1);
    if (text.isEmpty())
        return QString();
    // Needed besides isAbsolutePath(), which on Unix does not take C:/ for absolute.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (QDir::isAbsolutePath(text) || drive.match(text).hasMatch()) {
        qWarning() << "resolvePicturePath: an absolute picture path is refused:" << path;
        return QString();
    }
    const QStringList parts = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.contains(QStringLiteral(".."))) {
        qWarning() << "resolvePicturePath: a picture path leaving the project folder is refused:" << path;
        return QString();
    }
    if (projectFolder.isEmpty())
        return QString();
    const QString root = QFileInfo(projectFolder).canonicalFilePath();
    if (root.isEmpty())
        return QString();
    QStringList names;
    for (const QString &part : parts) {
        if (part != QLatin1String("."))
            names << part;
    }
    if (names.isEmpty())
        return QString();
    return walk(root, root, names, 0);
}

QString projectFolderOf(const QString &deviceKey)
{
    // instance() makes a manager for an unknown key, so the key is checked first; the false below
    // leaves the current key as it is.
    if (!POManager::keys().contains(deviceKey))
        return QString();
    const QString source = POManager::instance(deviceKey, false)->getDataSource();
    if (source.isEmpty())
        return QString();
    return QFileInfo(source).absolutePath();
}
