#pragma once

#include "ostrel_core_export.h"

#include <QString>

struct sqlite3;

// Whether reading the named table of an SQLite file computes its cells
// instead of taking them from the file: the name is a view, or a column is
// a virtual generated one. Either can make cells of any size, or rows without
// end, from a few bytes of schema. False for a table that does not exist.
OSTREL_CORE_EXPORT bool sqliteComputesCells(sqlite3 *db, const QString &table);
