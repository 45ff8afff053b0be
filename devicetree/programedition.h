#pragma once

#include "ostrel_devicetree_export.h"

#include <QString>

// The edition word of "version.ini" ("velmora" marks the maker's own
// edition), read again only when the file changed.
class OSTREL_DEVICETREE_EXPORT ProgramEdition
{
public:
    // The key "version", lower-cased; empty without file or key.
    static QString word();
    static bool isMaker();
    // Any key of "version.ini" as text (same cache).
    static QString value(const QString &key);
};
