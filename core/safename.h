#pragma once

#include <QString>

// Turns outside text (an account, a serial number, an address) into one file
// name component that cannot leave its parent folder: path separators and
// control characters become "_", and "." or ".." become underscores.
// An empty text stays empty.
QString safePathComponent(const QString &text);
