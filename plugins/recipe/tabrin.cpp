#include "tabrin.h"

#include "downloadrecipeutil.h"

#include <QFile>
#include <QTextCodec>
#include <QTextDecoder>

#include <memory>

namespace {

// Whether the file reads as text the way the converter reads it: a byte-order
// mark chooses the codec, else GBK. A byte sequence that is no character in
// it, or a control character other than tab, line feed and carriage return,
// is no text. Read in pieces, so a large binary file stops at its first piece.
bool isText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kPiece = 64 * 1024;
    std::unique_ptr<QTextDecoder> decoder;
    for (;;) {
        const QByteArray bytes = file.read(kPiece);
        if (bytes.isEmpty())
            break;
        if (!decoder) {
            QTextCodec *codec = QTextCodec::codecForUtfText(bytes, QTextCodec::codecForName("GBK"));
            decoder.reset(codec->makeDecoder());
        }
        const QString text = decoder->toUnicode(bytes);
        if (decoder->hasFailure())
            return false;
        for (const QChar c : text) {
            const ushort u = c.unicode();
            if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0x7F || u == QChar::ReplacementCharacter)
                return false;
        }
    }
    return file.error() == QFileDevice::NoError;
}

bool isBlank(const QStringList &row)
{
    for (const QString &cell : row) {
        if (!cell.trimmed().isEmpty())
            return false;
    }
    return true;
}

// The rows of a recipe group from its first label row: four label rows, the
// data type row, the write row and its address, the read row with its two
// rows, the recipe names and a value row per element.
int groupRows(const RecipeGroup &g)
{
    return 4 + 1 + 1 + (g.writeToPlc ? 1 : 0) + 1 + (g.readFromPlc ? 2 : 0) + 1 + g.recipeLength;
}

// Walks the rows section by section: every row that is not blank belongs to a
// group or a discrete recipe that parses. Counts them; false on the first row
// that belongs to none.
bool sectionsOnly(DownLoadRecipeUtil &util, const QVector<QStringList> &rows, int *groups, int *discrete)
{
    QVector<RecipeGroup> g;
    QVector<DiscreteRecipe> d;
    for (int i = 0; i < rows.size();) {
        if (isBlank(rows.at(i))) {
            ++i;
        } else if (util.parseRecipeGroup(g, rows, i)) {
            i += groupRows(g.last());
        } else if (util.parseDiscreteRecipe(d, rows, i)) {
            i += 4 + d.last().elements.size();
        } else {
            return false;
        }
    }
    *groups = g.size();
    *discrete = d.size();
    return g.size() + d.size() > 0;
}

} // namespace

QString ConvertRecipeBinFromCSV(int expectedGroups, int expectedDiscrete, int withDiscrete,
                                const QString &csvPath, const QString &binPath, bool *ok)
{
    if (ok)
        *ok = false;
    if (csvPath.isEmpty())
        return QStringLiteral("0");
    if (binPath.isEmpty())
        return QStringLiteral("3");
    // A file that is no recipe CSV as a whole is refused before anything is
    // written: binary bytes, text outside the sections, no section at all.
    const QString notRecipe = QStringLiteral("1");
    if (!isText(csvPath))
        return notRecipe;
    DownLoadRecipeUtil util;
    QVector<QStringList> rows;
    if (util.readCsv(csvPath, rows) != 0)
        return notRecipe;
    int groups = 0;
    int discrete = 0;
    if (!sectionsOnly(util, rows, &groups, &discrete))
        return notRecipe;
    if (expectedGroups >= 0 && expectedDiscrete >= 0 && (groups != expectedGroups || discrete != expectedDiscrete))
        return QStringLiteral("2");
    // The converter finds the sections by their labels: it must find the same.
    const QString result = util.convertToFile(groups, discrete, withDiscrete, csvPath, binPath, ok);
    return result == QLatin1String("2") ? notRecipe : result;
}

QString ConvertRecipeBinFromCSV_Cpy(int withDiscrete, const QString &csvPath, const QString &binPath, bool *ok)
{
    return ConvertRecipeBinFromCSV(-1, -1, withDiscrete, csvPath, binPath, ok);
}
