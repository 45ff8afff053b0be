#pragma once

#include <QString>

// The two readers of an uploaded panel recipe file: the template count before
// a recipe download and the recipe CSV after a recipe upload.
namespace RecipeFileReader {

// Counts the groups and discrete recipes of a template (each at most 10).
// A file that cannot be opened or read whole, or that stores a negative count,
// leaves both counts as they were;
// hasRecipes always follows the counts.
void readTemplate(const QString &path, qint32 *expectedGroups, qint32 *expectedDiscrete, bool *hasRecipes);

// toCsv's result for a file that is cut short, stores a negative count, or
// declares sizes beyond what it holds (the upload page's own message).
constexpr int DamagedResult = 16;

// Replaces the recipe file at path by its recipe CSV (GBK, LF line ends).
// 0 done; 2 the file cannot be opened or the CSV cannot be written;
// DamagedResult. Unless done, the recipe file is left as it was.
int toCsv(const QString &path);

} // namespace RecipeFileReader
