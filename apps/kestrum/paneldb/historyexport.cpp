#include "historyexport.h"

#include "quillonsql.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextCodec>
#include <QVector>

#include <limits>

namespace {

constexpr int kWindow = 200;

QTextCodec *csvCodec()
{
    static QTextCodec *const codec = QTextCodec::codecForName("GBK");
    return codec;
}

bool leavesFolder(const QString &table)
{
    return table.contains(QLatin1Char('/')) || table.contains(QLatin1Char('\\'))
        || table.contains(QLatin1String("..")) || table.contains(QChar(0));
}

QString headerName(const QString &name)
{
    const int cut = name.indexOf(QLatin1String("__"));
    return (cut >= 0 && name.size() >= 4) ? name.left(cut) : name;
}

void appendField(QString &line, const QString &value)
{
    line += HistoryExport::csvField(value);
    line += QLatin1Char(',');
}

QString alarmKind(const QString &code)
{
    if (code == QLatin1String("1"))
        return QStringLiteral("DIGIT_ALARM");
    if (code == QLatin1String("2"))
        return QStringLiteral("ANALOG_ALARM");
    if (code == QLatin1String("3"))
        return QStringLiteral("DISCRETE_ALARM");
    return HistoryExport::csvField(code);
}

QString alarmValue(QString value)
{
    value.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

// Writes and flushes; a short write (a full disk) is a failure. expected
// tracks the size the file must have.
bool writeBytes(QFileDevice *file, const QByteArray &bytes, qint64 *expected)
{
    *expected += bytes.size();
    return file->write(bytes) == bytes.size() && file->flush() && file->size() == *expected;
}

bool writeText(QFileDevice *file, const QString &text, qint64 *expected)
{
    return writeBytes(file, csvCodec()->fromUnicode(text), expected);
}

// One cell of a database row (UTF-8, null for NULL) as csvField and the
// codec give it, then ",". ASCII is the same in GBK, so a plain ASCII cell
// is copied as it stands.
void appendCsvCell(QByteArray &out, const char *text)
{
    if (text) {
        bool quote = false;
        const char *end = text;
        for (; *end; ++end) {
            const unsigned char c = static_cast<unsigned char>(*end);
            if (c >= 0x80)
                break;
            quote = quote || c == ',' || c == '"' || c == '\r' || c == '\n';
        }
        if (*end) {
            out += csvCodec()->fromUnicode(HistoryExport::csvField(QString::fromUtf8(text)));
        } else if (!quote) {
            out.append(text, int(end - text));
        } else {
            out += '"';
            for (const char *c = text; c != end; ++c) {
                if (*c == '"')
                    out += '"';
                out += *c;
            }
            out += '"';
        }
    }
    out += ',';
}

int windowsOf(int rows)
{
    return rows > 0 ? (rows + kWindow - 1) / kWindow : 0;
}

int windowLimit(int rows, int p)
{
    const int windows = windowsOf(rows);
    return p == windows - 1 ? rows - kWindow * (windows - 1) : kWindow;
}

// The next window starts above the last rowid read; when that was the largest
// rowid there is, no row can follow.
bool stepAbove(qint64 last, qint64 *start)
{
    if (last == std::numeric_limits<qint64>::max())
        return false;
    *start = last + 1;
    return true;
}

// Every cell the export writes must be one the file stores: a column computed
// as it is read can make a cell of any size from a few bytes of schema.
bool computesCells(const QString &path, int uploadType)
{
    QuillonSQL db(path);
    if (!db.open())
        return false; // reported by the export's own open
    const QStringList tables = uploadType == HistoryExport::HistoryData ? db.tableNames()
                                                                         : QStringList{QStringLiteral("hisalarm")};
    for (const QString &t : tables) {
        if (db.computesColumns(t))
            return true;
    }
    return false;
}

} // namespace

namespace HistoryExport {

QString csvField(const QString &value)
{
    const QChar *d = value.constData();
    const int n = value.size();
    bool quote = false;
    for (int i = 0; i < n && !quote; ++i) {
        const ushort u = d[i].unicode();
        quote = u == ',' || u == '"' || u == '\r' || u == '\n';
    }
    if (!quote)
        return value;
    QString v = value;
    v.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

int convertDatabaseToCsv(const QString &path, int uploadType, const Progress &progress)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QByteArray head = file.read(13);
    file.close();
    const int zero = head.indexOf('\0');
    if (zero >= 0)
        head.truncate(zero);
    if (head != "SQLite format")
        return -2;
    if (computesCells(path, uploadType))
        return -2;
    if (uploadType == HistoryData)
        return convertHisdataToCsv(path, progress);
    return convertAlarmsToCsv(path);
}

int convertHisdataToCsv(const QString &path, const Progress &progress)
{
    QuillonSQL db(path);
    if (!db.open())
        return 9;
    const QStringList tables = db.tableNames();
    // A name that would put its file into another folder stops the export
    // before any file is touched.
    for (const QString &t : tables) {
        if (leavesFolder(t)) {
            db.close();
            return 2;
        }
    }
    QVector<int> counts;
    qint64 total = 0;
    for (const QString &t : tables) {
        const int n = db.rowCount(t);
        counts.append(n);
        if (n > 0)
            total += n;
    }
    if (progress.fileSize)
        progress.fileSize(0);

    const QString message = QCoreApplication::translate("UploadThread", "正在生成csv文件...");
    const QString folder = QFileInfo(path).absolutePath();
    qint64 done = 0;
    QString buffer;
    for (int ti = 0; ti < tables.size(); ++ti) {
        const QString &table = tables.at(ti);
        const QString csvPath = path + QLatin1Char('_') + table + QLatin1String(".csv");
        if (QFileInfo(csvPath).absolutePath() != folder) {
            db.close();
            return 2;
        }
        if (QFileInfo::exists(csvPath) || QFileInfo(csvPath).isSymLink()) {
            QFile old(csvPath);
            if (!old.open(QIODevice::WriteOnly | QIODevice::Append)) {
                db.close();
                return 2;
            }
            old.close();
            old.remove();
        }
        const int n = counts.at(ti);
        if (n <= 0)
            continue;
        qint64 start = db.firstRowid(table);

        QStringList names;
        db.columnNames(table, names);
        buffer.clear();
        for (const QString &name : names)
            appendField(buffer, headerName(name));
        buffer += QLatin1Char('\n');

        // Written whole or not at all.
        QSaveFile out(csvPath);
        qint64 written = 0;
        if (!out.open(QIODevice::WriteOnly)) {
            db.close();
            return 2;
        }
        // One window's text at a time; the reserve keeps the block between windows.
        QByteArray bytes;
        bytes.reserve(1 << 16);
        bytes += csvCodec()->fromUnicode(buffer);
        buffer.clear();
        const auto takeRow = [&bytes](const char *const *cells, int count) {
            for (int c = 0; c < count; ++c)
                appendCsvCell(bytes, cells[c]);
            bytes += '\n';
        };
        const int windows = windowsOf(n);
        bool more = true;
        for (int p = 0; p < windows; ++p) {
            qint64 last = start;
            const int before = bytes.size();
            const int got = more ? db.readRowTextsFrom(table, start, windowLimit(n, p), takeRow, &last) : 0;
            if (got > 0) {
                done += got;
                more = stepAbove(last, &start);
            } else {
                bytes.truncate(before); // a window that failed midway adds nothing
            }
            if (progress.message)
                progress.message(message);
            if (progress.fileSize)
                progress.fileSize(int(done * 100 / total));
            if (!writeBytes(&out, bytes, &written)) {
                out.cancelWriting();
                db.close();
                return 2;
            }
            bytes.resize(0);
        }
        if (!out.commit()) {
            db.close();
            return 2;
        }
    }
    db.close();
    return 0;
}

int convertAlarmsToCsv(const QString &path)
{
    const QString csvPath = path + QLatin1String(".csv");
    QFile out(csvPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 2;
    QuillonSQL db(path);
    if (!db.open())
        return -4;
    db.setTable(QStringLiteral("hisalarm"));
    const int n = db.rowCount();
    if (n <= 0) {
        db.close();
        return n == 0 ? -5 : -4;
    }

    QString buffer;
    QStringList names;
    db.columnNames(names);
    for (int c = 1; c < names.size(); ++c)
        appendField(buffer, names.at(c));
    buffer += QLatin1Char('\n');

    auto fail = [&]() {
        db.close();
        out.close();
        out.remove();
        return 2;
    };
    QVector<QStringList> rows;
    qint64 written = 0;
    qint64 start = db.firstRowid();
    const int windows = windowsOf(n);
    bool more = true;
    for (int p = 0; p < windows; ++p) {
        qint64 last = start;
        const int got =
            more ? db.readRowsFrom(QStringLiteral("hisalarm"), start, windowLimit(n, p), rows, &last) : 0;
        if (got > 0) {
            more = stepAbove(last, &start);
            for (const QStringList &row : qAsConst(rows)) {
                if (row.size() > 1) {
                    buffer += alarmKind(row.at(1));
                    buffer += QLatin1Char(',');
                }
                for (int c = 2; c < row.size(); ++c) {
                    buffer += alarmValue(row.at(c));
                    buffer += QLatin1Char(',');
                }
                buffer += QLatin1Char('\n');
            }
        }
        rows.clear();
        // At most three windows of text are held.
        if (p % 3 == 0) {
            if (!writeText(&out, buffer, &written))
                return fail();
            buffer.clear();
        }
    }
    if (!writeText(&out, buffer, &written))
        return fail();
    out.close();
    db.close();
    return 0;
}

} // namespace HistoryExport
