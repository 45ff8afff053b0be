#pragma once

#include "recipedata.h"

class QIODevice;

// The panel's recipe file: the group count and the groups, then, in the
// discrete variant, the discrete count and the discrete recipes.
namespace RecipeFile {

// Streams the whole file to the device; false when the device refused a write.
bool write(QIODevice *device, const QVector<RecipeGroup> &groups,
           const QVector<DiscreteRecipe> &discrete, bool withDiscrete);

enum class ReadStatus {
    Ok,
    OpenFailed,
    Corrupt, // a count beyond the bytes left, a bad text or an early end
};

struct Contents
{
    qint32 groupCount = 0;    // as stored
    qint32 discreteCount = 0; // as stored; 0 when the file ends after the groups
    QVector<RecipeGroup> groups;
    QVector<DiscreteRecipe> discrete;
};

// Reads the whole file. Only a clean end right after the groups means "no
// discrete part"; any other early end, a count that cannot fit in the bytes
// left or a stream error is Corrupt.
ReadStatus read(QIODevice *device, Contents *contents);
ReadStatus read(const QString &path, Contents *contents);

} // namespace RecipeFile
