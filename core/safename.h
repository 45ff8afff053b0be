#pragma once

#include "ostrel_core_export.h"

#include <QString>

// Turns outside text (an account, a serial number, an address) into one file
// name component that cannot leave its parent folder: path separators and
// control characters become "_", and "." or ".." become underscores.
// An empty text stays empty.
OSTREL_CORE_EXPORT QString safePathComponent(const QString &text);
