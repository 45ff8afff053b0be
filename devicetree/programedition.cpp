/*
 * Answers lookups in "version.ini" from one parsed copy. values() compares path, existence, time
 * and size on every call and parses again when one differs; the other methods all go through it.
 * The copy is static and has no lock, so calls belong on one thread.
 */
#include "devicetree/programedition.h"

#include "core/programfolder.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSettings>

namespace {
struct Cache
{
    QString path;
    QDateTime modified;
    // No file has this size, so the first call finds a difference and loads.
    qint64 size = -1;
    bool exists = false;
    QHash<QString, QString> values;
};

const QHash<QString, QString> &values()
{
    static Cache cache;
    const QString path = ProgramFolder::filePath(QStringLiteral("version.ini"));
    const QFileInfo info(path);
    const bool exists = info.exists();
    if (path != cache.path || exists != cache.exists || info.lastModified() != cache.modified ||
        info.size() != cache.size) {
        cache.path = path;
        cache.exists = exists;
        cache.modified = info.lastModified();
        cache.size = info.size();
        // Emptied before the existence test, so values of a deleted file do not linger.
        cache.values.clear();
        if (exists) {
            QSettings settings(path, QSettings::IniFormat);
            const QStringList keys = settings.allKeys();
            for (const QString &key : keys)
                cache.values.insert(key, settings.value(key).toString());
        }
    }
    return cache.values;
}
} // namespace

QString ProgramEdition::value(const QString &key)
{
    QString k = key;
    // allKeys() lists keys without a leading slash: "/lan/costom" must become "lan/costom" to be
    // found.
    if (k.startsWith(QLatin1Char('/')))
        k.remove(0, 1);
    return values().value(k);
}

QString ProgramEdition::word()
{
    return value(QStringLiteral("version")).toLower();
}

bool ProgramEdition::isMaker()
{
    return word() == QLatin1String("velmora");
}
