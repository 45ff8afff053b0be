#pragma once

#include "ostrel_core_export.h"

#include <QString>

// Turns outside text (an account, a serial number, an address) into one file
// name component that cannot leave its parent folder: unpaired surrogates,
// path separators and control characters become "_", and "." or ".." become
// underscores. An empty text stays empty.
OSTREL_CORE_EXPORT QString safePathComponent(const QString &text);

// The text with every unpaired UTF-16 surrogate replaced by "_". The file
// name encoder drops such a surrogate, so "..\uD800" would name "..".
OSTREL_CORE_EXPORT QString replaceLoneSurrogates(const QString &text);
