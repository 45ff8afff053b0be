/*
 * Turns a path into a decoded pixmap, kept in one process-wide table together with the file time
 * and size it was decoded from. A request is answered from the table while its last check is under
 * two seconds old; after that the file is examined again, and decoded anew only when its time or
 * size differs. Failures are kept as null pixmaps by the same rule, so a broken file is not
 * decoded on every repaint.
 */
#include "screen/picturecache.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QSet>

#include <sys/stat.h>

namespace {

struct Entry
{
    QPixmap pixmap;
    qint64 mtime = 0;
    // No real file has size -1, so the entry of a missing file cannot match once the file appears,
    // and it is then decoded.
    qint64 size = -1;
    qint64 checkedAt = 0;
};

QHash<QString, Entry> &cache()
{
    static QHash<QString, Entry> entries;
    return entries;
}

QSet<QString> &loggedPaths()
{
    static QSet<QString> paths;
    return paths;
}

qint64 now()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed() + 1;
}

// Follows symbolic links and leaves both outputs untouched on failure. The time is in nanoseconds,
// so 3 s and 5 ns give 3000000005.
bool statFile(const QString &path, qint64 *mtime, qint64 *size)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    *mtime = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    *size = qint64(info.st_size);
    return true;
}

void logOnce(const QString &path, const QString &message)
{
    if (loggedPaths().contains(path))
        return;
    loggedPaths().insert(path);
    qWarning().noquote() << message << path;
}

} // namespace

namespace ScreenPictures {

bool isRegularFile(const QString &path)
{
    qint64 mtime = 0;
    qint64 size = 0;
    return !path.isEmpty() && statFile(path, &mtime, &size);
}

bool isAcceptable(const QString &path)
{
    if (!isRegularFile(path))
        return false;
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.width() > MaxSide || size.height() > MaxSide) {
        logOnce(path, QStringLiteral("ScreenPictures: a picture over %1 pixels a side is refused:").arg(MaxSide));
        return false;
    }
    return true;
}

QPixmap pixmap(const QString &path)
{
    if (path.isEmpty())
        return QPixmap();
    const qint64 t = now();
    auto it = cache().find(path);
    // Checked at 5000 ms, a path is served without a stat up to 6999; at 7000 the file is examined
    // again.
    if (it != cache().end() && t - it->checkedAt < 2000)
        return it->pixmap;
    qint64 mtime = 0;
    qint64 size = 0;
    if (!statFile(path, &mtime, &size)) {
        if (QFileInfo::exists(path))
            logOnce(path, QStringLiteral("ScreenPictures: not a regular file, not read:"));
        Entry &e = cache()[path];
        e = Entry();
        e.checkedAt = t;
        return QPixmap();
    }
    if (it != cache().end() && it->mtime == mtime && it->size == size) {
        it->checkedAt = t;
        return it->pixmap;
    }
    Entry e;
    e.mtime = mtime;
    e.size = size;
    e.checkedAt = t;
    QImageReader reader(path);
    const QSize header = reader.size();
    // A size the header does not give is (-1, -1) and passes here; read() then decides whether
    // there is a picture.
    if (header.width() > MaxSide || header.height() > MaxSide) {
        logOnce(path, QStringLiteral("ScreenPictures: a picture over %1 pixels a side is refused:").arg(MaxSide));
    } else {
        const QImage image = reader.read();
        if (image.isNull())
            logOnce(path, QStringLiteral("ScreenPictures: the picture cannot be read (%1):").arg(reader.errorString()));
        else
            e.pixmap = QPixmap::fromImage(image);
    }
    cache().insert(path, e);
    return e.pixmap;
}

void clear()
{
    cache().clear();
    loggedPaths().clear();
}

} // namespace ScreenPictures
