/*
 * Answers questions about the edition from version.ini and registers the picture resources.
 */
#include "mainwindow/edition.h"

#include "core/programfolder.h"

#include <QSettings>

namespace Edition {

QString value(const QString &key)
{
    return ProgramFolder::ini(QStringLiteral("version.ini"))->value(key).toString();
}

bool isMaker()
{
    return value(QStringLiteral("version")).toLower() == QLatin1String("velmora");
}

} // namespace Edition

void initShellResources()
{
    // The static runs the lambda at the first call only; Q_INIT_RESOURCE must stand outside a
    // namespace, hence not in Edition.
    static const bool done = [] {
        Q_INIT_RESOURCE(mainwindow);
        return true;
    }();
    Q_UNUSED(done)
}
