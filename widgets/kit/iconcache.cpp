/*
 * Keeps each requested icon under its path until the program ends, even when the path gives no
 * image.
 */
#include "widgets/kit/iconcache.h"

#include <QHash>
#include <QString>

namespace IconCache {

QIcon icon(const QString &path)
{
    static QHash<QString, QIcon> icons;
    auto it = icons.constFind(path);
    if (it == icons.constEnd())
        it = icons.insert(path, QIcon(path));
    return it.value();
}

} // namespace IconCache
