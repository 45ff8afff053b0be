#pragma once

#include <QString>

#include <functional>

// Converters the threads call and the program installs (recipe and database
// code lives elsewhere). A hook not installed logs one warning when needed.
struct TransferHooks
{
    // Recipe CSV -> recipe file. Fills *outPath on success; returns the
    // converter's text (its failure text when *outPath stays empty).
    std::function<QString(int expectedGroups, int expectedDiscrete, bool withDiscrete,
                          const QString &csvPath, QString *outPath)>
        convertRecipe;
    // Reads the panel's recipe file fetched as a template: false when it cannot be read.
    std::function<bool(const QString &path, int *groups, int *discrete, bool *hasRecipes)>
        readRecipeTemplate;
    // Uploaded recipe file at path -> recipe CSV at the same path; 0 or an error code.
    std::function<int(const QString &path)> recipeToCsv;
    // Uploaded database (type 0 history data, 3 history alarms) -> CSV files beside it.
    std::function<int(const QString &path, int uploadType)> convertDatabaseToCsv;
};

void setTransferHooks(const TransferHooks &hooks);
const TransferHooks &transferHooks();
