/*
 * Keeps the process-wide language state and switches it. A switch registers the resources, loads
 * the translation, selects Qt's own texts and the address file name, and records the language. At
 * the start the choice comes from the arguments or from language.ini.
 */
#include "kestrumglobals.h"

#include "kestrum.h"

#include "core/qttranslations.h"

#include <QSettings>
#include <QTranslator>

// The window's resources live in a static library: registered here, since
// the linker would drop the resource objects nothing refers to.
void initKestrumResources()
{
    // The static local runs the registration once, however often apply is called.
    static const bool done = [] {
        Q_INIT_RESOURCE(kestrum);
        Q_INIT_RESOURCE(kestrum_translations);
        return true;
    }();
    Q_UNUSED(done);
}

QTranslator *appTranslator = nullptr;
int currentLanguage = 0;
QString versionText;

namespace KestrumLanguage {

void apply(int language)
{
    // The translation paths begin with ":/", so the resources must be registered before load.
    initKestrumResources();
    if (appTranslator)
        appTranslator->load(QLatin1String(language == 0 ? ChineseFile : EnglishFile));
    QtTranslations::use(language == 0);
    Kestrum::setAddressConfigFile(language == 0 ? QStringLiteral("address.cfg") : QStringLiteral("address_en.cfg"));
    // Any non-zero language is stored as 1.
    currentLanguage = language == 0 ? 0 : 1;
}

void chooseAtStart(const QStringList &arguments, QString *model, QString *linkText)
{
    model->clear();
    linkText->clear();
    if (arguments.size() < 2) {
        QSettings ini(QStringLiteral("language.ini"), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("language"));
        const QStringList keys = ini.childKeys();
        // Without a setting its texts stay Chinese, as written, and Qt's follow.
        if (keys.isEmpty())
            QtTranslations::use(true);
        // With several keys, the last one in childKeys order decides.
        for (const QString &key : keys) {
            const QString value = ini.value(key).toString();
            apply(value == QLatin1String("chinese") || value == QLatin1String("ChineseTrad") ? 0 : 1);
        }
        return;
    }
    apply(arguments.at(1) == QLatin1String("0") ? 0 : 1);
    if (arguments.size() > 2) {
        const QString argument = arguments.at(2);
        // "AB 12 (x)" gives the model "AB 12"; without a parenthesis the argument is taken
        // unchanged.
        const int paren = argument.indexOf(QLatin1Char('('));
        *model = paren < 0 ? argument : argument.left(paren).simplified();
    }
    if (arguments.size() > 3)
        *linkText = arguments.at(3);
}

} // namespace KestrumLanguage
