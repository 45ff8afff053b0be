#pragma once

#include "recipedata.h"

#include <QObject>

// Turns a recipe CSV into the panel's recipe file. Holds no state: make one,
// call one entry, drop it.
class DownLoadRecipeUtil : public QObject
{
    Q_OBJECT
public:
    explicit DownLoadRecipeUtil(QObject *parent = nullptr);
    ~DownLoadRecipeUtil() override;

    // The HMI manager's entry: writes "Kestrum_recipe.bin" in the working
    // folder and hands that name back in outPath; the empty result on success.
    QString ConvertRecipeBinFromCSV(int expectedGroups, int expectedDiscrete, int withDiscrete,
                                    const QString &csvPath, QString &outPath);

    // The converter library's entry: writes binPath; "" with *ok true on
    // success, else a result code ("0" to "4") with *ok false.
    QString convertToFile(int expectedGroups, int expectedDiscrete, int withDiscrete,
                          const QString &csvPath, const QString &binPath, bool *ok);

    // -1 cannot open, 0 read to the end, 1 the file ended inside a quoted cell.
    int readCsv(const QString &path, QVector<QStringList> &rows);
    bool containsLabel(const QString &cell, const QStringList &labels);
    bool parseRecipeGroup(QVector<RecipeGroup> &groups, const QVector<QStringList> &rows, int first);
    bool parseDiscreteRecipe(QVector<DiscreteRecipe> &recipes, const QVector<QStringList> &rows, int first);
    QString dataTypeName(int code);

    // The texts of the HMI manager's entry.
    static const char *const EmptyPathText;
    static const char *const CsvErrorText;
    static const char *const IncompatibleText;
    static const char *const WriteErrorText;
    static const char *const OutputName;

private:
    enum class Outcome { Written, EmptyCsvPath, CsvError, Incompatible, WriteError };
    Outcome convert(int expectedGroups, int expectedDiscrete, int withDiscrete, bool alwaysCompare,
                    const QString &csvPath, const QString &outPath);
    int sectionAt(const QVector<QStringList> &rows, int i);
};
