/*
 * Resolves the program folder and file names in it, using a redirected folder from a mutex-guarded
 * global when one is set.
 */
#include "core/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

namespace {

QMutex g_mutex;
QString g_path;

} // namespace

QString ProgramFolder::path()
{
    {
        QMutexLocker locker(&g_mutex);
        if (!g_path.isEmpty())
            return g_path;
    }
    return QCoreApplication::applicationDirPath();
}

void ProgramFolder::setPath(const QString &folder)
{
    QMutexLocker locker(&g_mutex);
    g_path = folder;
}

QString ProgramFolder::filePath(const QString &name)
{
    // An absolute name is returned as it is, without the program folder in front.
    return QDir(path()).filePath(name);
}

std::unique_ptr<QSettings> ProgramFolder::ini(const QString &name)
{
    return std::make_unique<QSettings>(filePath(name), QSettings::IniFormat);
}
