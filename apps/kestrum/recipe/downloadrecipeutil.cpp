/*
 * Reads a recipe CSV into rows of cells, finds the recipe groups and discrete recipes in them by
 * their header labels, and writes both kinds as one binary file. The two public entries differ in
 * how they report and in when they compare counts; both go through convert, which runs readCsv,
 * then sectionAt and the two parsers, then RecipeFile::write. Each parser gets only a start row
 * and walks on from there. One bad section ends the conversion before the output file is opened,
 * so an existing one stays as it was.
 */
#include "downloadrecipeutil.h"

#include "recipefile.h"

#include <QBuffer>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextStream>

#include <climits>

Q_LOGGING_CATEGORY(lcRecipe, "kestrum.recipe")
// One line per label test; off unless asked for with QT_LOGGING_RULES.
Q_LOGGING_CATEGORY(lcRecipeLabels, "kestrum.recipe.labels", QtInfoMsg)

const char *const DownLoadRecipeUtil::EmptyPathText = "Empty File Path!";
const char *const DownLoadRecipeUtil::CsvErrorText = "CSV File Error!";
const char *const DownLoadRecipeUtil::IncompatibleText = "CSV Recipe NOT Compatible with HMI Recipe Data!";
const char *const DownLoadRecipeUtil::WriteErrorText = "Recipe File Write Error!";
const char *const DownLoadRecipeUtil::OutputName = "Kestrum_recipe.bin";

namespace {

// Parts the names inside one cell, one name per language. These are six ordinary characters,
// slashes included, not a line break: "Salt_/r/n_Salz" splits into "Salt" and "Salz".
const QString kNameSeparator = QStringLiteral("_/r/n_");

// A label list compiled once into one case-insensitive search.
class Labels
{
public:
    explicit Labels(const QStringList &labels)
    {
        QStringList parts;
        // Each label gets its own group, so an alternation inside one label cannot run into the
        // next.
        for (const QString &l : labels)
            parts << QStringLiteral("(?:%1)").arg(l);
        m_re.setPattern(parts.join(QLatin1Char('|')));
        m_re.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
        m_re.optimize();
    }
    bool matches(const QString &cell) const
    {
        if (cell.isEmpty())
            return false;
        // The search is not anchored, so a label counts wherever it stands in the cell: "Recipe
        // Name:Soup" passes for "Nam".
        const bool found = m_re.match(cell.trimmed()).hasMatch();
        qCDebug(lcRecipeLabels) << "strContainstr1: " << cell << " reuslt: " << (found ? "true" : "false");
        return found;
    }

private:
    QRegularExpression m_re;
};

const QString kCountLabel = QStringLiteral("[(len)|(num)|(vol)]");

// Each list is compiled on first use and then kept, since sectionAt tries them on row after row.
const Labels &groupName() { static const Labels l({QStringLiteral("Nam"), QStringLiteral("名称")}); return l; }
const Labels &groupDesc() { static const Labels l({QStringLiteral("desc"), QStringLiteral("描述")}); return l; }
const Labels &groupLength() { static const Labels l({kCountLabel, QStringLiteral("配方长度")}); return l; }
const Labels &groupCount() { static const Labels l({kCountLabel, QStringLiteral("配方总数")}); return l; }
const Labels &discreteName() { static const Labels l({QStringLiteral("disc"), QStringLiteral("离散配方")}); return l; }
const Labels &discreteCount() { static const Labels l({kCountLabel, QStringLiteral("配方总数")}); return l; }
const Labels &discreteLanguages() { static const Labels l({QStringLiteral("lan"), QStringLiteral("语言总数")}); return l; }
const Labels &yes() { static const Labels l({QStringLiteral("Yes"), QStringLiteral("是")}); return l; }

// Group data type labels in the order they are tried; the last match wins.
const QVector<Labels> &dataTypes()
{
    // The index is the code stored in RecipeGroup::dataType, so the order is part of the file
    // format. It is a separate numbering from dataTypeName: code 4 is Float here and 16-Bit BCD
    // there.
    static const QVector<Labels> l{
        Labels({QStringLiteral("16-bit Unsigned"), QStringLiteral("16位正整数")}),
        Labels({QStringLiteral("32-bit Unsigned"), QStringLiteral("32位正整数")}),
        Labels({QStringLiteral("16-bit Int"), QStringLiteral("16位整数")}),
        Labels({QStringLiteral("32-bit Int"), QStringLiteral("32位整数")}),
        Labels({QStringLiteral("Float"), QStringLiteral("浮点数")}),
    };
    return l;
}

bool firstCellPasses(const QVector<QStringList> &rows, int k, const Labels &labels)
{
    // A row outside the table simply fails, so sectionAt can ask for rows i + 1 to i + 3 near the
    // end without a bounds test of its own.
    return k >= 0 && k < rows.size() && !rows.at(k).isEmpty() && labels.matches(rows.at(k).first());
}

// The label row's value: the second colon-separated part of its first cell.
bool labelValue(const QVector<QStringList> &rows, int k, QString *value, int maxLength = -1)
{
    // On failure *value keeps what it had, so callers must test the result.
    if (k >= rows.size() || rows.at(k).isEmpty())
        return false;
    const QString &cell = rows.at(k).first();
    // The limit covers the whole cell, label and colon included: with 20, "Name:" leaves 15
    // characters for the value.
    if (maxLength >= 0 && cell.size() > maxLength)
        return false;
    // Empty parts are skipped, so "Name:" gives one part and fails, while "Name:A:B" yields "A"
    // and drops the rest.
    const QStringList parts = cell.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return false;
    *value = parts.at(1);
    return true;
}

bool integer(const QString &text, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok, 10);
    return ok;
}

bool integerIn(const QString &text, int low, int high, int *value)
{
    return !text.isEmpty() && integer(text, value) && *value >= low && *value <= high;
}

// The first `count` cells of a row exist and none is empty.
bool fullRow(const QVector<QStringList> &rows, int k, int count)
{
    if (k >= rows.size() || rows.at(k).size() < count)
        return false;
    const QStringList &row = rows.at(k);
    for (int j = 0; j < count; ++j) {
        if (row.at(j).isEmpty())
            return false;
    }
    return true;
}

int largestTotalDigits(int code)
{
    // The codes are those of dataTypeName, not of dataTypes. Type 0 falls to the default of 5,
    // enough for 65535; type 1 gets 10, enough for 4294967295; type 7, text, gets 64.
    switch (code) {
    case 1: case 3: case 5: case 6: return 10;
    case 7: return 64;
    default: return 5;
    }
}

// Closes one CSV cell: an outer quote at each end goes, doubled quotes become one.
void finishCell(QStringList &row, QString cell)
{
    if (cell.contains(QLatin1Char('"'))) {
        // The outer quotes must go before the inner pairs are halved: the raw cell "a ""b""" first
        // becomes a ""b"" and then a "b".
        if (cell.endsWith(QLatin1Char('"')))
            cell.chop(1);
        if (cell.startsWith(QLatin1Char('"')))
            cell.remove(0, 1);
        cell.replace(QLatin1String("\"\""), QLatin1String("\""));
    }
    // An empty cell is stored as a null string, which QDataStream writes with the length
    // 0xFFFFFFFF instead of 0.
    row.append(cell.isEmpty() ? QString() : cell);
}

} // namespace

DownLoadRecipeUtil::DownLoadRecipeUtil(QObject *parent) : QObject(parent) {}

DownLoadRecipeUtil::~DownLoadRecipeUtil() = default;

QString DownLoadRecipeUtil::ConvertRecipeBinFromCSV(int expectedGroups, int expectedDiscrete, int withDiscrete,
                                                    const QString &csvPath, QString &outPath)
{
    qCDebug(lcRecipe) << "ConvertRecipeBinFromCSV vType: " << withDiscrete;
    // Cleared first, so after a failure a caller cannot take an old name for a new result.
    outPath = QString();
    // Passing true makes the counts binding: a negative expected count, which convertToFile takes
    // as no check, can only fail here.
    switch (convert(expectedGroups, expectedDiscrete, withDiscrete, true, csvPath,
                    QString::fromLatin1(OutputName))) {
    case Outcome::Written:
        outPath = QString::fromLatin1(OutputName);
        return QLatin1String("");
    case Outcome::EmptyCsvPath:
        return QString::fromLatin1(EmptyPathText);
    case Outcome::CsvError:
        return QString::fromLatin1(CsvErrorText);
    case Outcome::Incompatible:
        return QString::fromLatin1(IncompatibleText);
    case Outcome::WriteError:
        break;
    }
    return QString::fromLatin1(WriteErrorText);
}

QString DownLoadRecipeUtil::convertToFile(int expectedGroups, int expectedDiscrete, int withDiscrete,
                                          const QString &csvPath, const QString &binPath, bool *ok)
{
    if (ok)
        *ok = false;
    // The csvPath test comes first, so with both paths empty the code is "0", not "3". convert has
    // no outcome of its own for an empty output path.
    if (csvPath.isEmpty())
        return QStringLiteral("0");
    if (binPath.isEmpty())
        return QStringLiteral("3");
    switch (convert(expectedGroups, expectedDiscrete, withDiscrete, false, csvPath, binPath)) {
    case Outcome::Written:
        if (ok)
            *ok = true;
        return QLatin1String("");
    case Outcome::EmptyCsvPath:
        return QStringLiteral("0");
    case Outcome::CsvError:
        return QStringLiteral("1");
    case Outcome::Incompatible:
        return QStringLiteral("2");
    case Outcome::WriteError:
        break;
    }
    return QStringLiteral("4");
}

DownLoadRecipeUtil::Outcome DownLoadRecipeUtil::convert(int expectedGroups, int expectedDiscrete, int withDiscrete,
                                                        bool alwaysCompare, const QString &csvPath,
                                                        const QString &outPath)
{
    if (csvPath.isEmpty())
        return Outcome::EmptyCsvPath;
    QVector<QStringList> rows;
    // Only a file that cannot be opened ends here. A result of 1 goes on with the rows read before
    // the unfinished one.
    if (readCsv(csvPath, rows) < 0)
        return Outcome::CsvError;

    QVector<RecipeGroup> groups;
    QVector<DiscreteRecipe> discrete;
    for (int i = 0; i < rows.size();) {
        switch (sectionAt(rows, i)) {
        case 1:
            if (!parseRecipeGroup(groups, rows, i))
                return Outcome::CsvError;
            // Only the header rows are skipped, as the parser does not say how many rows it used.
            // The rest of the section passes through sectionAt row by row, and a run of rows that
            // looked like a header would start another section.
            i += 4;
            break;
        case 2:
            if (!parseDiscreteRecipe(discrete, rows, i))
                return Outcome::CsvError;
            i += 3;
            break;
        default:
            ++i;
            break;
        }
    }

    // When the comparison is not forced, one negative number drops both checks: with 2 groups and
    // -1 discrete recipes expected, a file with 5 groups is accepted. withDiscrete plays no part,
    // so discrete recipes are counted even when they are left out of the output.
    if ((alwaysCompare || (expectedGroups >= 0 && expectedDiscrete >= 0))
        && (groups.size() != expectedGroups || discrete.size() != expectedDiscrete))
        return Outcome::Incompatible;

    // Written whole or not at all; a short write (a full disk) is a failure.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        RecipeFile::write(&buffer, groups, discrete, withDiscrete != 0);
    }
    QSaveFile out(outPath);
    if (!out.open(QIODevice::WriteOnly))
        return Outcome::WriteError;
    // flush hands the buffered bytes to the system before the size is compared; without it a full
    // disk might show only at commit.
    if (out.write(bytes) != bytes.size() || !out.flush() || out.size() != bytes.size()) {
        // After cancelWriting, commit discards the temporary file and leaves an existing outPath
        // untouched.
        out.cancelWriting();
        out.commit();
        return Outcome::WriteError;
    }
    return out.commit() ? Outcome::Written : Outcome::WriteError;
}

// 1 a recipe group starts at row i, 2 a discrete recipe, 0 neither.
int DownLoadRecipeUtil::sectionAt(const QVector<QStringList> &rows, int i)
{
    // The header rows must match one after the other, because a single label such as "Nam" can
    // also turn up in ordinary cells. The group test comes first and wins should both fit.
    if (firstCellPasses(rows, i, groupName()) && firstCellPasses(rows, i + 1, groupDesc())
        && firstCellPasses(rows, i + 2, groupLength()) && firstCellPasses(rows, i + 3, groupCount()))
        return 1;
    if (firstCellPasses(rows, i, discreteName()) && firstCellPasses(rows, i + 1, discreteCount())
        && firstCellPasses(rows, i + 2, discreteLanguages()))
        return 2;
    return 0;
}

int DownLoadRecipeUtil::readCsv(const QString &path, QVector<QStringList> &rows)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    QTextStream in(&file);
    in.setCodec(QTextCodec::codecForName("GBK"));
    in.setAutoDetectUnicode(true); // a byte-order mark wins

    QString line;
    QString pending; // the part of a quoted cell from earlier lines
    QStringList row;
    // Counted over the whole row, across lines: an odd count means the scan stands inside a quoted
    // cell. A doubled quote adds two and so changes nothing.
    int quotes = 0;
    for (;;) {
        // A blank line, or an empty file, still gives a row with one null cell.
        in.readLineInto(&line);
        const QChar *d = line.constData();
        const int n = line.size();
        int start = 0;
        for (int i = 0; i < n; ++i) {
            const ushort u = d[i].unicode();
            if (u == '"') {
                ++quotes;
            } else if (u == ',' && !(quotes & 1)) {
                // pending ends in a line feed whenever it is in use, so an empty one means that
                // the cell began on this line.
                if (pending.isEmpty()) {
                    finishCell(row, line.mid(start, i - start));
                } else {
                    // The two lines a,"x and y",b make one row of three cells: a, then x and y
                    // joined by a line feed, then b.
                    pending.append(d + start, i - start);
                    finishCell(row, pending);
                    pending.clear();
                }
                start = i + 1;
            }
        }
        if (!(quotes & 1)) {
            if (pending.isEmpty()) {
                finishCell(row, line.mid(start));
            } else {
                pending.append(d + start, n - start);
                finishCell(row, pending);
                pending.clear();
            }
            rows.append(row);
            row.clear();
            quotes = 0;
            if (in.atEnd())
                return 0;
        } else {
            if (in.atEnd())
                return 1; // the unfinished row is dropped
            pending.append(d + start, n - start);
            pending.append(QLatin1Char('\n'));
        }
    }
}

bool DownLoadRecipeUtil::containsLabel(const QString &cell, const QStringList &labels)
{
    return Labels(labels).matches(cell);
}

// r walks one row at a time, and the optional address rows shift what follows: with neither
// transfer on, the names stand at first + 7; with both on, at first + 10. The group is appended
// only after the last check, so a failure leaves groups as it was.
bool DownLoadRecipeUtil::parseRecipeGroup(QVector<RecipeGroup> &groups, const QVector<QStringList> &rows, int first)
{
    RecipeGroup g;
    QString value;
    int r = first;

    qCDebug(lcRecipe) << "before dbg1";
    if (!labelValue(rows, r++, &value, 20))
        return false;
    g.name = value;

    qCDebug(lcRecipe) << "before dbg2";
    // The row is required and its first cell may have 45 characters at most, label included, but
    // the text may be missing: "Description:" yields an empty description.
    if (r >= rows.size() || rows.at(r).isEmpty() || rows.at(r).first().size() > 45)
        return false;
    if (!labelValue(rows, r, &value))
        value = QLatin1String("");
    g.description = value;
    ++r;

    qCDebug(lcRecipe) << "before dbg3";
    int length = 0;
    if (!labelValue(rows, r++, &value) || !integer(value, &length) || length < 0)
        return false;
    g.recipeLength = length;

    qCDebug(lcRecipe) << "before dbg4";
    int count = 0;
    if (!labelValue(rows, r++, &value) || !integer(value, &count) || count < 0 || count > 0xFFFF)
        return false;
    // The field is a signed 16-bit one, so the count is kept as a bit pattern: 40000 is stored as
    // -25536, and a cast to quint16 brings it back. The checks below use count itself.
    g.recipeCount = qint16(quint16(count));

    qCDebug(lcRecipe) << "before dbg5";
    if (!labelValue(rows, r, &value))
        return false;
    // With no matching label the code stays -1 and the group is still accepted.
    g.dataType = -1;
    const QVector<Labels> &types = dataTypes();
    for (int code = 0; code < types.size(); ++code) {
        if (types.at(code).matches(value))
            g.dataType = qint8(code);
    }
    qCDebug(lcRecipe) << "before dbg6";
    // The second cell is optional, but one that is present needs a value after a colon; an empty
    // cell, as a trailing comma leaves, fails the group.
    if (rows.at(r).size() > 1) {
        const QStringList parts = rows.at(r).at(1).split(QLatin1Char(':'), Qt::SkipEmptyParts);
        if (parts.size() < 2)
            return false;
        g.typeRowFlags.append(yes().matches(parts.at(1)) ? 1 : 0);
    }
    ++r;

    qCDebug(lcRecipe) << "before dbg7";
    if (!labelValue(rows, r++, &value))
        return false;
    g.writeToPlc = yes().matches(value);
    if (g.writeToPlc) {
        qCDebug(lcRecipe) << "before dbg8";
        if (!labelValue(rows, r++, &value))
            return false;
        g.writeAddress.addressText = value;
    }

    qCDebug(lcRecipe) << "before dbg9";
    if (!labelValue(rows, r++, &value))
        return false;
    g.readFromPlc = yes().matches(value);
    if (g.readFromPlc) {
        qCDebug(lcRecipe) << "before dbg10";
        if (!labelValue(rows, r++, &value))
            return false;
        g.readSameAsWrite = yes().matches(value);
        qCDebug(lcRecipe) << "before dbg11";
        // This row must hold a value even when the read address equals the write address; the text
        // is then dropped and readAddress keeps its defaults.
        if (!labelValue(rows, r++, &value))
            return false;
        if (!g.readSameAsWrite)
            g.readAddress.addressText = value;
    }

    qCDebug(lcRecipe) << "before dbg12";
    if (!fullRow(rows, r, count))
        return false;
    // The whole row of names goes in as one entry. parseDiscreteRecipe differs: it adds one entry
    // per recipe.
    g.recipeNames.append(rows.at(r).mid(0, count).toVector());
    ++r;

    // Every value row is checked before the values are sized, so a large
    // length or count cannot ask for more than the file holds.
    qCDebug(lcRecipe) << "before dbg13";
    // The product is taken in 64 bits because the index below is an int: 70000 elements by 40000
    // recipes make 2800000000, above INT_MAX.
    if (rows.size() - r < length || qint64(length) * count > INT_MAX)
        return false;
    for (int e = 0; e < length; ++e) {
        if (!fullRow(rows, r + e, count))
            return false;
    }
    g.values.resize(length * count);
    for (int e = 0; e < length; ++e) {
        const QStringList &row = rows.at(r + e);
        // The CSV has a row per element and a column per recipe, while the values are stored
        // recipe by recipe. With length 3 and count 2, row 1 and column 1 go to index 1 * 3 + 1 =
        // 4.
        for (int j = 0; j < count; ++j)
            g.values[j * length + e] = row.at(j);
    }

    qCDebug(lcRecipe) << "before dbg14";
    g.spareFlag = false;
    if (!g.readFromPlc)
        g.readSameAsWrite = false;
    g.spareNumber = 0;
    groups.append(g);
    return true;
}

// Values stand in cells of their own here, not after a colon. Columns 0 to 8 describe an element
// and the recipes start at column 9, so with 2 recipes a row needs 11 cells.
bool DownLoadRecipeUtil::parseDiscreteRecipe(QVector<DiscreteRecipe> &recipes, const QVector<QStringList> &rows,
                                             int first)
{
    // Languages beyond this are taken for a damaged file.
    constexpr int kMostLanguages = 255;
    DiscreteRecipe d;
    int r = first;
    if (r >= rows.size() || rows.at(r).size() <= 2)
        return false;
    d.name = rows.at(r).at(2);
    ++r;

    int count = 0;
    if (r >= rows.size() || rows.at(r).size() < 2 || !integerIn(rows.at(r).at(1), 1, 128, &count))
        return false;
    d.recipeCount = count;
    ++r;

    int languages = 0;
    // There is no lower limit: 0 or a negative number passes and leaves the name lists empty, as
    // the loops below start at 1.
    if (r >= rows.size() || rows.at(r).size() < 2
        || !integerIn(rows.at(r).at(1), INT_MIN, kMostLanguages, &languages))
        return false;
    ++r;

    if (r >= rows.size() || rows.at(r).size() < count + 9)
        return false;
    for (int rec = 0; rec < count; ++rec) {
        // Empty parts are kept, so a name left out still holds its language's place; only
        // languages past the last part get a made-up name such as "lang3".
        const QStringList parts = rows.at(r).at(9 + rec).split(kNameSeparator, Qt::KeepEmptyParts);
        QVector<QString> names;
        for (int k = 1; k <= languages; ++k)
            names.append(parts.size() >= k ? parts.at(k - 1) : QStringLiteral("lang%1").arg(k));
        d.recipeNames.append(names);
    }
    ++r;

    // The lists must exist before the element loop adds to them by index. Each element row appends
    // one value to every list, so values[rec][k] belongs to elements[k].
    d.values.resize(count);
    // Element rows run to the end of the rows or to the next row that starts a section.
    for (; r < rows.size() && sectionAt(rows, r) == 0; ++r) {
        const QStringList &row = rows.at(r);
        // A blank line arrives as a row with one cell, so it fails the recipe too.
        if (row.size() < count + 9)
            return false;
        DiscreteRecipeElement e;
        if (row.at(0).isEmpty() || row.at(1).isEmpty())
            return false;
        // Empty parts are skipped here, unlike in the recipe names, so names after a gap move up
        // one language.
        const QStringList names = row.at(0).split(kNameSeparator, Qt::SkipEmptyParts);
        for (int k = 1; k <= languages; ++k)
            e.names.append(names.size() >= k ? names.at(k - 1) : QStringLiteral("Lang%1").arg(k));
        e.address.addressText = row.at(1);
        int v = 0;
        // The data type is read first because it sets the limit for the total digits.
        if (!integerIn(row.at(2), 0, 7, &v))
            return false;
        e.dataType = v;
        e.typeName = dataTypeName(v);
        if (!integerIn(row.at(3), 0, 2, &v))
            return false;
        e.displayType = v;
        if (!integerIn(row.at(4), 0, largestTotalDigits(e.dataType), &v))
            return false;
        e.totalDigits = v;
        // Decimals must stay below the total: 5 digits allow 0 to 4, and a total of 0 leaves no
        // valid value, so it fails here.
        if (!integerIn(row.at(5), 0, e.totalDigits - 1, &v))
            return false;
        e.decimalDigits = v;
        if (row.at(6).isEmpty() || !integer(row.at(6), &v))
            return false;
        e.scaled = v != 0;
        // Gain and offset stay text; an empty cell is refused, but whether the text is a number is
        // not checked.
        if (row.at(7).isEmpty() || row.at(8).isEmpty())
            return false;
        e.gain = row.at(7);
        e.offset = row.at(8);
        for (int rec = 0; rec < count; ++rec)
            d.values[rec].append(row.at(9 + rec));
        d.elements.append(e);
    }
    recipes.append(d);
    return true;
}

// The text is stored in the file as the element's typeName, so a change of wording changes the
// output. parseDiscreteRecipe lets only 0 to 7 through, so the default serves other callers.
QString DownLoadRecipeUtil::dataTypeName(int code)
{
    switch (code) {
    case 0: return QStringLiteral("16-Bit Unsigned Int");
    case 1: return QStringLiteral("32-bit Unsigned Int");
    case 2: return QStringLiteral("16-bit Int");
    case 3: return QStringLiteral("32-bit Unsigned Int");
    case 4: return QStringLiteral("16-Bit BCD");
    case 5: return QStringLiteral("32-Bit BCD");
    case 6: return QStringLiteral("32-Bit Float");
    case 7: return QStringLiteral("ASCII String");
    default: return QStringLiteral("16-bit Unsigned Int");
    }
}
