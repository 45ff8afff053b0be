#pragma once

#include "tabrin_export.h"

#include <QString>

// Converts a recipe CSV into the panel's recipe file at binPath. The empty
// text with *ok true when the file was written; otherwise *ok false and a
// code: "0" empty CSV path, "3" empty output path, "1" unreadable CSV or a
// section that does not parse, "2" counts differ (only when both expected
// counts are 0 or more), "4" the output cannot be written.
extern "C" TABRIN_EXPORT QString ConvertRecipeBinFromCSV(int expectedGroups, int expectedDiscrete, int withDiscrete,
                                                         const QString &csvPath, const QString &binPath, bool *ok);

// The same without a count check.
extern "C" TABRIN_EXPORT QString ConvertRecipeBinFromCSV_Cpy(int withDiscrete, const QString &csvPath,
                                                             const QString &binPath, bool *ok);
