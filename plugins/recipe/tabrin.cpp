#include "tabrin.h"

#include "downloadrecipeutil.h"

QString ConvertRecipeBinFromCSV(int expectedGroups, int expectedDiscrete, int withDiscrete,
                                const QString &csvPath, const QString &binPath, bool *ok)
{
    DownLoadRecipeUtil util;
    return util.convertToFile(expectedGroups, expectedDiscrete, withDiscrete, csvPath, binPath, ok);
}

QString ConvertRecipeBinFromCSV_Cpy(int withDiscrete, const QString &csvPath, const QString &binPath, bool *ok)
{
    return ConvertRecipeBinFromCSV(-1, -1, withDiscrete, csvPath, binPath, ok);
}
