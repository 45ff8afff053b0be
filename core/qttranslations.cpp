/*
 * Swaps the application-wide translator that carries Qt's own Chinese texts. A call first takes
 * out and deletes the translator of the call before, then loads and installs a new one when
 * Chinese is asked for.
 */
#include "core/qttranslations.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace QtTranslations {

bool use(bool chinese)
{
    // Owned by the application, so that it never outlives it.
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    if (!chinese)
        return true;
    auto *translator = new QTranslator(QCoreApplication::instance());
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    // Loading comes before installing, so after a failure no translator of this function is in
    // place.
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
        qWarning().noquote() << "QtTranslations::use: Qt's Chinese translation is not in" << folder;
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

} // namespace QtTranslations
