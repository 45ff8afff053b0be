#pragma once

// Kestrum's transfer hooks, installed by its main.cpp (and by the page tests
// that download and upload through the real threads).

#include "downloadrecipeutil.h"
#include "historyexport.h"
#include "recipefilereader.h"
#include "transferhooks.h"
#include "uploadthread.h"

// The transfer threads reach the recipe converter, the recipe file readers and
// the database export through these hooks.
inline void installTransferHooks()
{
    TransferHooks hooks;
    hooks.convertRecipe = [](int expectedGroups, int expectedDiscrete, bool withDiscrete,
                             const QString &csvPath, QString *outPath) {
        DownLoadRecipeUtil util;
        QString out;
        const QString text = util.ConvertRecipeBinFromCSV(expectedGroups, expectedDiscrete, withDiscrete ? 1 : 0,
                                                          csvPath, out);
        *outPath = out;
        return text;
    };
    hooks.readRecipeTemplate = [](const QString &path, int *groups, int *discrete, bool *hasRecipes) {
        qint32 g = *groups;
        qint32 d = *discrete;
        RecipeFileReader::readTemplate(path, &g, &d, hasRecipes);
        *groups = g;
        *discrete = d;
        return true;
    };
    static_assert(RecipeFileReader::DamagedResult == UploadThread::DamagedRecipeResult,
                  "the upload page shows the reader's damaged-file result");
    hooks.recipeToCsv = [](const QString &path) { return RecipeFileReader::toCsv(path); };
    hooks.convertDatabaseToCsv = [](const QString &path, int uploadType) {
        return HistoryExport::convertDatabaseToCsv(path, uploadType);
    };
    setTransferHooks(hooks);
}
