#pragma once

#include <QString>
#include <QStringList>

class QTranslator;

// Process-wide language state of the HMI manager.
extern QTranslator *appTranslator;
// 0 Chinese, 1 English.
extern int currentLanguage;
extern QString versionText;
// Registers the window's forms' icons and the translation files.
void initKestrumResources();

namespace KestrumLanguage {
const char ChineseFile[] = ":/Translation/Translations/Ch.qm";
const char EnglishFile[] = ":/Translation/Translations/En.qm";
// Loads the language's file into appTranslator, sets currentLanguage and the
// address configuration file name. Does not install the translator.
void apply(int language);
// The start's choice: by argument 1, or by ".\language.ini" when there is no
// argument; arguments 2 and 3 give the model and the link text.
void chooseAtStart(const QStringList &arguments, QString *model, QString *linkText);
} // namespace KestrumLanguage
