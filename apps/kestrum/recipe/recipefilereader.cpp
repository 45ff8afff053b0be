/*
 * Parses a panel recipe file with RecipeFile::read and either reports its counts or turns it into
 * CSV text. readTemplate takes just the two stored counts. toCsv passes the parsed contents
 * through consistent, lets writeGroup and writeDiscrete append to one string, encodes that and
 * puts it in place of the source file. The order matters: the writers loop and index by sizes
 * taken from the file, so they rely on the check having passed.
 */
#include "recipefilereader.h"

#include "recipefile.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextStream>

Q_DECLARE_LOGGING_CATEGORY(lcRecipe)

namespace {

constexpr int kMostRecords = 10;
// A discrete recipe holds 1 to 128 recipes.
constexpr int kMostDiscreteRecipes = 128;

// Texts are looked up under the context "UploadThread", so a translation has to be filed there to
// be found, although this code belongs to no such class.
QString tr(const char *text)
{
    return QCoreApplication::translate("UploadThread", text);
}

QString yesNo(bool flag)
{
    return flag ? tr("是") : tr("否");
}

// A code outside 0 to 4 gives an empty text: the CSV line then keeps its label with nothing after
// it.
QString typeText(int code)
{
    switch (code) {
    case 0: return tr("16位正整数");
    case 1: return tr("32位正整数");
    case 2: return tr("16位整数");
    case 3: return tr("32位整数");
    case 4: return tr("浮点数");
    default: return QString();
    }
}

// The result is a reference, so the fallback must outlive the call; hence the static empty value.
// Index 3 in a vector of 3 gives an empty cell instead of an access past the end.
template<typename V> const typename V::value_type &at(const V &v, int i)
{
    static const typename V::value_type empty{};
    return i >= 0 && i < v.size() ? v.at(i) : empty;
}

QString firstOf(const QVector<QString> &names)
{
    return names.isEmpty() ? QString() : names.first();
}

// A stored count is never negative; a file that says so is no recipe file.
bool countsValid(const RecipeFile::Contents &c)
{
    return c.groupCount >= 0 && c.discreteCount >= 0;
}

// Rows and cells of the CSV that nothing stored stands for (the value rows of
// a group without recipes, the name cells of a group without elements beyond
// its names) may together reach the file's size in bytes or this many,
// whichever is more; so a few bytes cannot ask for gigabytes of CSV.
constexpr qint64 kMostEmptyCells = 65536;

// The sizes a file's fields give must lie within what the file holds.
bool consistent(const RecipeFile::Contents &c, qint64 fileBytes)
{
    if (!countsValid(c))
        return false;
    qint64 empty = 0;
    for (const RecipeGroup &g : c.groups) {
        const qint64 length = g.recipeLength;
        // Read as unsigned, so -1 counts as 65535. writeGroup converts the same way; the two must
        // agree or this check no longer covers its loops.
        const qint64 count = quint16(g.recipeCount);
        // Length 3 and count 4 need 12 values, and the last index writeGroup uses is 3 * 3 + 2 =
        // 11. The product is taken in 64 bits so that it cannot wrap.
        if (length < 0 || length * count > g.values.size())
            return false;
        // With count 0, writeGroup still puts out one bare line for each element. With length 0, a
        // count of 50 and 2 names add 48 empty cells.
        if (count == 0)
            empty += length;
        else if (length == 0)
            empty += qMax<qint64>(0, count - (g.recipeNames.isEmpty() ? 0 : g.recipeNames.first().size()));
    }
    if (empty > qMax(fileBytes, kMostEmptyCells))
        return false;
    for (const DiscreteRecipe &d : c.discrete) {
        // The count may exceed one of the two lists but not both, as at() fills the shorter one: 5
        // names and 3 value lists allow 5 recipes, not 6.
        if (d.recipeCount < 0 || d.recipeCount > kMostDiscreteRecipes
            || d.recipeCount > qMax(d.recipeNames.size(), d.values.size()))
            return false;
    }
    return true;
}

void writeGroup(QTextStream &out, const RecipeGroup &g)
{
    const QLatin1Char comma(',');
    const QLatin1Char lf('\n');
    const int count = quint16(g.recipeCount);
    out << tr("名称:") << g.name << lf;
    out << tr("描述:") << g.description << lf;
    out << tr("配方长度:") << g.recipeLength << lf;
    out << tr("配方总数:") << count << lf;
    out << tr("数据类别:") << typeText(g.dataType) << lf;
    out << tr("是否写配方到PLC:") << yesNo(g.writeToPlc) << lf;
    if (g.writeToPlc)
        out << tr("写出地址:") << g.writeAddress.addressText << lf;
    out << tr("是否从PLC读取地址:") << yesNo(g.readFromPlc) << lf;
    if (g.readFromPlc) {
        out << tr("读取地址和写入地址相同:") << yesNo(g.readSameAsWrite) << lf;
        out << tr("读取地址:")
            << (g.readSameAsWrite ? g.writeAddress.addressText : g.readAddress.addressText) << lf;
    }
    // In a group the inner list runs over the recipes; in a discrete recipe the outer one does,
    // which is why writeDiscrete takes firstOf for each recipe.
    const QVector<QString> names = g.recipeNames.isEmpty() ? QVector<QString>() : g.recipeNames.first();
    for (int j = 0; j < count; ++j)
        out << at(names, j) << comma;
    out << lf;
    const int length = g.recipeLength;
    QString line;
    for (int i = 0; i < length; ++i) {
        line.clear();
        for (int j = 0; j < count; ++j) {
            line += g.values.at(length * j + i);
            line += comma;
        }
        line += lf;
        out << line;
    }
}

void writeDiscrete(QTextStream &out, const DiscreteRecipe &d)
{
    const QLatin1Char comma(',');
    const QLatin1Char lf('\n');
    out << tr("离散配方:") << comma << "LS" << comma << d.name << lf;
    out << tr("配方总数:") << comma << d.recipeCount << lf;
    out << tr("语言总数:") << comma << (d.recipeNames.isEmpty() ? 0 : d.recipeNames.first().size()) << lf;
    static const char *const headers[] = {"元素", "地址", "数据类型(0~7)", "显示类别(0~2)", "总位数(1~10/64)",
                                          "小数位数(0~9)", "是否缩放(0~1)", "增益", "偏移"};
    for (const char *h : headers)
        out << tr(h) << comma;
    for (int r = 0; r < d.recipeCount; ++r)
        out << firstOf(at(d.recipeNames, r)) << comma;
    out << lf;
    for (int e = 0; e < d.elements.size(); ++e) {
        const DiscreteRecipeElement &el = d.elements.at(e);
        out << firstOf(el.names) << comma << el.address.addressText << comma << el.dataType << comma
            << el.displayType << comma << el.totalDigits << comma << el.decimalDigits << comma
            << (el.scaled ? "1" : "0") << comma << el.gain << comma << el.offset << comma;
        // The outer at() covers a recipe without a value list, the inner one a list shorter than
        // the elements, so each line keeps the same number of cells.
        for (int r = 0; r < d.recipeCount; ++r)
            out << at(at(d.values, r), e) << comma;
        out << lf;
    }
}

} // namespace

namespace RecipeFileReader {

void readTemplate(const QString &path, qint32 *expectedGroups, qint32 *expectedDiscrete, bool *hasRecipes)
{
    RecipeFile::Contents contents;
    const RecipeFile::ReadStatus status = RecipeFile::read(path, &contents);
    // A template with 12 groups and 3 discrete recipes reports 10 and 3.
    if (status == RecipeFile::ReadStatus::Ok && countsValid(contents)) {
        *expectedGroups = qMin(contents.groupCount, kMostRecords);
        *expectedDiscrete = qMin(contents.discreteCount, kMostRecords);
    } else {
        qCDebug(lcRecipe) << "readRecipeTemplate: cannot read" << path;
    }
    *hasRecipes = *expectedGroups + *expectedDiscrete > 0;
}

int toCsv(const QString &path)
{
    qCDebug(lcRecipe) << "m_path" << path;
    RecipeFile::Contents contents;
    {
        // Opened here rather than by path, so that a failed open gives 2 and bad contents give
        // DamagedResult. The block closes the file before the same path is replaced.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        if (RecipeFile::read(&file, &contents) != RecipeFile::ReadStatus::Ok
            || !consistent(contents, file.size())) {
            qCWarning(lcRecipe) << "recipeToCsv: not a recipe file a panel writes:" << path;
            return DamagedResult;
        }
    }

    // The recipe file is replaced only by a complete CSV.
    QString text;
    {
        QTextStream out(&text);
        for (const RecipeGroup &g : contents.groups)
            writeGroup(out, g);
        for (const DiscreteRecipe &d : contents.discrete)
            writeDiscrete(out, d);
    }
    // Encoded before writing because the size checks below compare bytes, and a Chinese character
    // takes two in GBK.
    const QByteArray bytes = QTextCodec::codecForName("GBK")->fromUnicode(text);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    // A short write (a full disk) is a failure.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.size() != bytes.size()) {
        // After cancelWriting, commit drops the temporary file and leaves the target untouched.
        file.cancelWriting();
        file.commit();
        return 2;
    }
    return file.commit() ? 0 : 2;
}

} // namespace RecipeFileReader
