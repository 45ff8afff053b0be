/*
 * Copies, moves and removes files, links and folder trees by recursion over directory listings,
 * and creates folders. move is a full copy followed by remove, so the source goes only after the
 * whole copy succeeded. A tree operation stops at its first failure and leaves what it has already
 * done in place. Failures are recorded through fail, and errorString returns the last recorded
 * text, which a later success does not clear.
 */
#include "core/qfileoperator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("QFileOperator", text);
}

// The whole list is read before the caller acts on it, so remove can delete entries while it walks
// them.
QFileInfoList listEntries(const QString &dir)
{
    return QDir(dir).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
}

QString absoluteClean(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Something is at the path, a dangling link included.
bool occupied(const QFileInfo &info)
{
    // exists() follows links and is false for a dangling one, hence the second test.
    return info.exists() || info.isSymLink();
}

// Both paths name the same file, also through links or "..".
bool sameFile(const QString &a, const QString &b)
{
    if (absoluteClean(a) == absoluteClean(b))
        return true;
    // Both must exist: canonicalFilePath is empty for a missing file, so two missing paths would
    // otherwise compare equal.
    const QFileInfo ia(a), ib(b);
    return ia.exists() && ib.exists() && ia.canonicalFilePath() == ib.canonicalFilePath();
}

// The canonical form of a path that may not exist yet: its deepest existing
// ancestor resolved, the rest appended.
QString resolvedPath(const QString &path)
{
    QString rest;
    QString current = absoluteClean(path);
    // With /data a link to /mnt/d and "new" missing, /data/new/x moves "x" and then "new" into
    // rest, stops at /data and gives /mnt/d/new/x.
    while (true) {
        const QFileInfo info(current);
        if (info.exists()) {
            const QString canonical = info.canonicalFilePath();
            return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + QLatin1Char('/') + rest);
        }
        const int slash = current.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return absoluteClean(path);
        const QString name = current.mid(slash + 1);
        rest = rest.isEmpty() ? name : name + QLatin1Char('/') + rest;
        current = current.left(slash);
    }
}

QByteArray readLink(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlink(native.constData(), buffer.data(), size_t(buffer.size()));
    if (n < 0)
        return QByteArray();
    // readlink writes no terminating zero, so its count alone marks the end.
    buffer.truncate(int(n));
    return buffer;
}

} // namespace

QFileOperator::QFileOperator() = default;

QString QFileOperator::errorString() const
{
    return m_error;
}

void QFileOperator::fail(const char *method, const QString &text)
{
    m_error = text;
    qWarning().noquote() << QStringLiteral("QFileOperator::%1:").arg(QLatin1String(method)) << text;
}

bool QFileOperator::checkDir(const QString &path, bool create)
{
    if (path.isEmpty())
        return false;
    if (QDir(path).exists())
        return true;
    if (create && QDir().mkpath(path))
        return true;
    fail("checkDir", tr("文件不存在！\n") + path);
    return false;
}

bool QFileOperator::remove(const QString &path, bool removeSelf)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // isDir() is also true for a link to a folder, so the isSymLink test keeps the walk out of the
    // link's target.
    if (info.isDir() && !info.isSymLink()) {
        for (const QFileInfo &entry : listEntries(path)) {
            if (!remove(entry.absoluteFilePath(), removeSelf))
                return false;
        }
        if (removeSelf && QDir(path).exists() && !QDir().rmdir(path)) {
            fail("remove", tr("文件夹被其他程序占用，无法删除！\n") + info.absoluteFilePath());
            return false;
        }
        return true;
    }
    // A file, or a link of any kind: the link itself goes.
    if (!occupied(info)) {
        fail("remove", tr("文件不存在，无法删除！\n") + path);
        return false;
    }
    if (!QFile::remove(path)) {
        fail("remove", tr("文件被其他程序占用，无法删除！\n") + path);
        return false;
    }
    return true;
}

bool QFileOperator::copyLink(const QString &source, const QString &target, bool overwrite)
{
    // The stored target is copied word for word, so a relative link resolves from its new folder
    // afterwards.
    const QByteArray linkTarget = readLink(source);
    if (overwrite && occupied(QFileInfo(target)))
        QFile::remove(target);
    if (linkTarget.isEmpty() || ::symlink(linkTarget.constData(), QFile::encodeName(target).constData()) != 0) {
        fail("copy", tr("文件复制失败！\n") + tr("源文件") + source + QLatin1Char('\n') + tr("目标文件") + target);
        return false;
    }
    return true;
}

bool QFileOperator::copy(const QString &source, const QString &target, bool overwrite)
{
    // Must come first: with overwrite, the code below would delete the target, which here is the
    // source itself.
    if (sameFile(source, target))
        return true;
    if (source.isEmpty())
        return false;
    const QFileInfo info(source);
    if (info.isSymLink())
        return copyLink(source, target, overwrite);
    if (info.isDir()) {
        // A backslash in the target counts as a separator, as on Windows.
        QString base = target;
        base.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Tested before checkDir creates anything. With source /a/src the target /a/src/new is
        // refused, while the added slash lets /a/src2 pass.
        if (resolvedPath(base).startsWith(info.canonicalFilePath() + QLatin1Char('/'))) {
            fail("copy", tr("不能把文件夹复制到它自己的子文件夹中！\n") + tr("源文件") + source + QLatin1Char('\n')
                             + tr("目标文件") + target);
            return false;
        }
        if (!checkDir(base, true))
            return false;
        if (!base.endsWith(QLatin1Char('/')))
            base += QLatin1Char('/');
        for (const QFileInfo &entry : listEntries(source)) {
            if (!copy(entry.absoluteFilePath(), base + entry.fileName(), overwrite))
                return false;
        }
        return true;
    }
    if (!info.exists()) {
        fail("copy", tr("源文件不存在，无法复制！\n") + tr("源文件") + source);
        return false;
    }
    // QFile::copy does not replace an existing file, so the target is removed first; without
    // overwrite an existing target ends in the failure below.
    if (overwrite && occupied(QFileInfo(target)))
        QFile::remove(target);
    if (!QFile::copy(source, target)) {
        fail("copy", tr("文件复制失败！\n") + tr("源文件") + source + QLatin1Char('\n') + tr("目标文件") + target);
        return false;
    }
    return true;
}

bool QFileOperator::move(const QString &source, const QString &target, bool overwrite)
{
    if (sameFile(source, target))
        return true;
    if (!copy(source, target, overwrite))
        return false;
    // Hidden entries are not listed and so not copied; they also make rmdir fail on their folder,
    // so they stay in the source and move returns false.
    return remove(source, true);
}

QString QFileOperator::createUniqueDir(const QString &path)
{
    if (path.isEmpty())
        return QString();
    QString candidate = path;
    // With "out" and "out1" taken, the result is "out2".
    for (qint64 n = 1; occupied(QFileInfo(candidate)); ++n)
        candidate = path + QString::number(n);
    if (!QDir().mkpath(candidate) || !QFileInfo(candidate).isDir()) {
        fail("createUniqueDir", tr("文件不存在！\n") + candidate);
        return QString();
    }
    return candidate;
}

bool QFileOperator::fileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool QFileOperator::isFileName(const QString &path)
{
    // Goes by spelling alone: "Makefile" has no dot and counts as a folder name, while "conf.d"
    // counts as a file name.
    return QFileInfo(path).fileName().contains(QLatin1Char('.'));
}

bool QFileOperator::isDirName(const QString &path)
{
    return !isFileName(path);
}

bool QFileOperator::dirExists(const QString &path, bool create)
{
    // Unlike checkDir, this records no error text.
    if (path.isEmpty())
        return false;
    if (QDir(path).exists())
        return true;
    return create && QDir().mkpath(path);
}
