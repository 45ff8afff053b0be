#pragma once

// The transfer hooks Kestrum's main.cpp installs in connectLayers(), for the
// page tests that download and upload through the real threads.

#include "downloadrecipeutil.h"
#include "historyexport.h"
#include "recipefilereader.h"
#include "transferhooks.h"

inline void installProgramHooks()
{
    TransferHooks hooks;
    hooks.convertRecipe = [](int g, int d, bool withDiscrete, const QString &csv, QString *out) {
        DownLoadRecipeUtil util;
        QString path;
        const QString text = util.ConvertRecipeBinFromCSV(g, d, withDiscrete ? 1 : 0, csv, path);
        *out = path;
        return text;
    };
    hooks.readRecipeTemplate = [](const QString &path, int *g, int *d, bool *has) {
        qint32 a = *g, b = *d;
        RecipeFileReader::readTemplate(path, &a, &b, has);
        *g = a;
        *d = b;
        return true;
    };
    hooks.recipeToCsv = [](const QString &path) { return RecipeFileReader::toCsv(path); };
    hooks.convertDatabaseToCsv = [](const QString &path, int type) {
        return HistoryExport::convertDatabaseToCsv(path, type);
    };
    setTransferHooks(hooks);
}
