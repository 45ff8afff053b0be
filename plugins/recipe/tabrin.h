#pragma once

#include "tabrin_export.h"

#include <QString>

// Converts a recipe CSV into the panel's recipe file at binPath. The empty
// text with *ok true when the file was written; otherwise *ok false and a
// code: "0" empty CSV path, "3" empty output path, "1" no recipe CSV (it
// cannot be read, holds bytes that are not text, a row outside a section that
// parses, or no section at all), "2" counts differ (only when both expected
// counts are 0 or more), "4" the output cannot be written. Nothing is written
// unless the result is the empty text.
extern "C" TABRIN_EXPORT QString ConvertRecipeBinFromCSV(int expectedGroups, int expectedDiscrete, int withDiscrete,
                                                         const QString &csvPath, const QString &binPath, bool *ok);

// The same without a count check.
extern "C" TABRIN_EXPORT QString ConvertRecipeBinFromCSV_Cpy(int withDiscrete, const QString &csvPath,
                                                             const QString &binPath, bool *ok);
