#pragma once

#include "ostrel_core_export.h"

// Qt's own texts (its file dialogs, standard buttons, context menus) in the
// program's language, from Qt's translations (Debian's qttranslations5-l10n):
// Chinese, or none for English, the language Qt is written in. Each call
// replaces what the one before installed, beside the program's own
// translator; the windows then get a LanguageChange and Qt's widgets
// retranslate themselves.
namespace QtTranslations {

// False when Qt's Chinese translation is not installed (Qt's texts then stay English).
OSTREL_CORE_EXPORT bool use(bool chinese);

} // namespace QtTranslations
