/*
 * Turns a SQLite database into CSV text, reading tables in rowid windows so that memory holds a
 * piece and not the whole. The entry point checks the first bytes of the file and picks the
 * history conversion, one CSV per table, or the alarm conversion of a single table. Both open the
 * database through the gate, check and count before writing, then read windows, encode to GBK,
 * charge an output budget and write into a QSaveFile that is committed at the end. A status
 * variable shared with the lambdas makes the first failure stop further output.
 */
#include "historyexport.h"

#include "quillonsql.h"

#include <QCoreApplication>
#include <QDebug>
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
    // The table name comes from the database and becomes part of a file name, so separators of
    // either style and a parent step are turned down. "a/b" gives true, "log.1" gives false.
    return table.contains(QLatin1Char('/')) || table.contains(QLatin1Char('\\'))
        || table.contains(QLatin1String("..")) || table.contains(QChar(0));
}

QString headerName(const QString &name)
{
    // Cuts at the first "__": "temp__3" becomes "temp", while "a__" has only three characters and
    // stays whole. A name such as "__ab" gives an empty heading.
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
    // The value is quoted whether it needs it or not, unlike in csvField: 5 becomes "5", and a
    // NULL cell becomes an empty pair of quotes.
    value.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

// Writes and flushes; a short write (a full disk) is a failure. expected
// tracks the size the file must have.
bool writeBytes(QFileDevice *file, const QByteArray &bytes, qint64 *expected)
{
    *expected += bytes.size();
    // Writes are buffered, so a full disk may show up only at the flush. The size check then
    // compares the file with the running sum of all pieces.
    return file->write(bytes) == bytes.size() && file->flush() && file->size() == *expected;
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
            // A byte from 0x80 up belongs to a non-ASCII character. The scan stops there with *end
            // non-zero, which sends the whole cell through the codec below.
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
    // A NULL cell arrives here with nothing added, so it becomes an empty field and later columns
    // keep their places.
    out += ',';
}

int windowsOf(int rows)
{
    // Rounds up: 401 rows give (401 + 199) / 200 = 3 windows, 400 rows give 2.
    return rows > 0 ? (rows + kWindow - 1) / kWindow : 0;
}

int windowLimit(int rows, int p)
{
    // The last window takes what is left: with 401 rows, window 2 asks for 401 - 400 = 1 row and
    // the two before it for 200 each.
    const int windows = windowsOf(rows);
    return p == windows - 1 ? rows - kWindow * (windows - 1) : kWindow;
}

// The next window starts above the last rowid read; when that was the largest
// rowid there is, no row can follow.
bool stepAbove(qint64 last, qint64 *start)
{
    // Adding one to the largest qint64 would overflow, so the caller is told to stop reading
    // instead.
    if (last == std::numeric_limits<qint64>::max())
        return false;
    *start = last + 1;
    return true;
}

constexpr int kRefused = -2;
// Text is handed to the file whenever this much is waiting.
constexpr int kFlushBytes = 1 << 16;

int refuse(const QString &path, const QString &why)
{
    qWarning().noquote() << "HistoryExport: the database is refused:" << path << "-" << why;
    return kRefused;
}

// Why a table that is to be exported cannot be: not an ordinary table that
// stores its cells, or its rowid hidden under all three names.
QString tableRefusal(QuillonSQL &db, const QString &table)
{
    QString why;
    if (db.gate()->table(table, &why) != UntrustedDatabase::Table::Ordinary)
        return why.isEmpty() ? QStringLiteral("no table \"%1\"").arg(table) : why;
    if (db.rowidName(table).isEmpty())
        return QStringLiteral("the columns of \"%1\" hide its rowid").arg(table);
    return QString();
}

// Why a read that failed did.
QString readFailure(const QuillonSQL &db, const QString &table)
{
    // Needs the database still open: the gate and SQLite's error text are both gone once the
    // connection is closed.
    if (db.gate()->budgetSpent())
        return QStringLiteral("reading \"%1\" takes too long").arg(table);
    return QStringLiteral("\"%1\" cannot be read: %2").arg(table, db.errorText());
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
    // Thirteen bytes are the length of "SQLite format". A shorter file, or a zero byte among them,
    // leaves a shorter text that does not match.
    QByteArray head = file.read(13);
    file.close();
    const int zero = head.indexOf('\0');
    if (zero >= 0)
        head.truncate(zero);
    if (head != "SQLite format")
        return -2;
    if (uploadType == HistoryData)
        return convertHisdataToCsv(path, progress);
    // Every type other than HistoryData ends up here, not just HistoryAlarm.
    return convertAlarmsToCsv(path);
}

int convertHisdataToCsv(const QString &path, const Progress &progress)
{
    QuillonSQL db(path);
    QString error;
    if (!db.openUntrusted(&error)) {
        qWarning().noquote() << "HistoryExport: the history database cannot be opened:" << path << "-" << error;
        return 9;
    }
    const QStringList tables = db.tableNames();
    // tableNames gives an empty list when its query fails too, so the budget is asked before an
    // empty list can pass for a database without tables.
    if (db.gate()->budgetSpent())
        return refuse(path, QStringLiteral("listing its tables takes too long"));
    // A name that would put its file into another folder stops the export
    // before any file is touched.
    for (const QString &t : tables) {
        if (leavesFolder(t)) {
            db.close();
            return 2;
        }
    }
    // Every table is exported, so every table must be one the file stores.
    for (const QString &t : tables) {
        const QString why = tableRefusal(db, t);
        if (!why.isEmpty())
            return refuse(path, why);
    }
    QVector<int> counts;
    qint64 total = 0;
    for (const QString &t : tables) {
        const int n = db.rowCount(t);
        if (n < 0)
            return refuse(path, readFailure(db, t));
        counts.append(n);
        total += n;
    }
    if (progress.fileSize)
        progress.fileSize(0);

    const QString message = QCoreApplication::translate("UploadThread", "正在生成csv文件...");
    const QString folder = QFileInfo(path).absolutePath();
    // All files of the conversion together stay within the limit; past it
    // none of them stays.
    OutputBudget budget = OutputBudget::forDatabase(db.gate()->fileBytes());
    QStringList written;
    // Callers work out the reason as the argument, so readFailure still sees an open database
    // before the body closes it. The returns of 2 do not pass through here and leave files already
    // committed in place.
    const auto refuseAll = [&](const QString &why) {
        db.close();
        for (const QString &file : qAsConst(written))
            QFile::remove(file);
        return refuse(path, why);
    };
    qint64 done = 0;
    QString buffer;
    for (int ti = 0; ti < tables.size(); ++ti) {
        const QString &table = tables.at(ti);
        const QString csvPath = path + QLatin1Char('_') + table + QLatin1String(".csv");
        if (QFileInfo(csvPath).absolutePath() != folder) {
            db.close();
            return 2;
        }
        // exists() follows a link and is false when the target is gone, so links are asked about
        // separately.
        if (QFileInfo::exists(csvPath) || QFileInfo(csvPath).isSymLink()) {
            QFile old(csvPath);
            // Append mode tests that the old file can be written without emptying it. This runs
            // before the row count is looked at, so a table that is now empty loses its earlier
            // CSV too.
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
        qint64 expected = 0;
        if (!out.open(QIODevice::WriteOnly)) {
            db.close();
            return 2;
        }
        QByteArray bytes;
        bytes.reserve(kFlushBytes + (1 << 12));
        bytes += csvCodec()->fromUnicode(buffer);
        buffer.clear();
        // 0, 2 when the file cannot be written, kRefused past the limit.
        int status = 0;
        // The budget is charged before the bytes are written, so text past the limit does not
        // reach the file. Once status is set, further calls do nothing.
        const auto flush = [&]() {
            if (status != 0)
                return;
            if (!budget.take(bytes.size()))
                status = kRefused;
            else if (!writeBytes(&out, bytes, &expected))
                status = 2;
            else
                bytes.resize(0);
        };
        const auto takeRow = [&](const char *const *cells, int count) {
            if (status != 0)
                return;
            // The size is checked after each cell, so a row of long cells leaves in parts and need
            // not fit in the buffer whole.
            for (int c = 0; c < count; ++c) {
                appendCsvCell(bytes, cells[c]);
                if (bytes.size() >= kFlushBytes)
                    flush();
            }
            bytes += '\n';
        };
        const int windows = windowsOf(n);
        bool more = true;
        for (int p = 0; p < windows && status == 0; ++p) {
            qint64 last = start;
            const int got = more ? db.readRowTextsFrom(table, start, windowLimit(n, p), takeRow, &last) : 0;
            if (got < 0) {
                // Rows that cannot be read would be missing from a file that looks whole.
                out.cancelWriting();
                return refuseAll(readFailure(db, table));
            }
            if (got > 0) {
                done += got;
                more = stepAbove(last, &start);
            }
            if (progress.message)
                progress.message(message);
            // total is above zero here, since tables without rows were skipped. With 500 rows in
            // all, the first full window reports 200 * 100 / 500 = 40.
            if (progress.fileSize)
                progress.fileSize(int(done * 100 / total));
            // Hands over the rest at each window end, so after the last window no text is left
            // waiting when the file is committed.
            flush();
        }
        if (status == kRefused) {
            out.cancelWriting();
            return refuseAll(budget.refusal());
        }
        // Until commit() the text sits in a temporary file, so a failure at this table leaves no
        // half-written CSV under the real name.
        if (status != 0 || !out.commit()) {
            out.cancelWriting();
            db.close();
            return 2;
        }
        written.append(csvPath);
    }
    db.close();
    return 0;
}

int convertAlarmsToCsv(const QString &path)
{
    const QString csvPath = path + QLatin1String(".csv");
    const QString table = QStringLiteral("hisalarm");
    // A refusal leaves no file of that name, not even one of an earlier upload.
    const auto noCsv = [&csvPath](int code) {
        if (QFileInfo::exists(csvPath) || QFileInfo(csvPath).isSymLink())
            QFile::remove(csvPath);
        return code;
    };
    QuillonSQL db(path);
    QString error;
    if (!db.openUntrusted(&error)) {
        qWarning().noquote() << "HistoryExport: the alarm database cannot be opened:" << path << "-" << error;
        return noCsv(-4);
    }
    QString why;
    // Asked ahead of tableRefusal because a missing table has its own code, -4, while tableRefusal
    // would make it a plain refusal.
    switch (db.gate()->table(table, &why)) {
    case UntrustedDatabase::Table::Missing:
        qWarning().noquote() << "HistoryExport: the alarm database has no table hisalarm:" << path;
        return noCsv(-4);
    case UntrustedDatabase::Table::Refused:
        return noCsv(refuse(path, why));
    case UntrustedDatabase::Table::Ordinary:
        break;
    }
    why = tableRefusal(db, table);
    if (!why.isEmpty())
        return noCsv(refuse(path, why));
    db.setTable(table);
    const int n = db.rowCount();
    if (n < 0)
        return noCsv(refuse(path, readFailure(db, table)));
    if (n == 0) {
        db.close();
        QFile empty(csvPath);
        return empty.open(QIODevice::WriteOnly | QIODevice::Truncate) ? -5 : 2;
    }

    QString buffer;
    QStringList names;
    db.columnNames(names);
    // Column 0 is left out here and in the rows below, which keeps headings and cells lined up.
    // The names are not cut at "__" as in the history export.
    for (int c = 1; c < names.size(); ++c)
        appendField(buffer, names.at(c));
    buffer += QLatin1Char('\n');

    // Written whole or not at all.
    QSaveFile out(csvPath);
    if (!out.open(QIODevice::WriteOnly))
        return 2;
    OutputBudget budget = OutputBudget::forDatabase(db.gate()->fileBytes());
    qint64 expected = 0;
    // 0, 2 when the file cannot be written, kRefused past the limit.
    int status = 0;
    const auto flush = [&]() {
        // The budget counts encoded bytes, so the text is converted first. The buffer is emptied
        // even after a failure, so it does not grow while the current window is worked off.
        const QByteArray bytes = status == 0 ? csvCodec()->fromUnicode(buffer) : QByteArray();
        buffer.clear();
        if (status != 0)
            return;
        if (!budget.take(bytes.size()))
            status = kRefused;
        else if (!writeBytes(&out, bytes, &expected))
            status = 2;
    };
    QVector<QStringList> rows;
    qint64 start = db.firstRowid();
    const int windows = windowsOf(n);
    bool more = true;
    for (int p = 0; p < windows && status == 0; ++p) {
        qint64 last = start;
        const int got = more ? db.readRowsFrom(table, start, windowLimit(n, p), rows, &last) : 0;
        if (got < 0) {
            out.cancelWriting();
            return noCsv(refuse(path, readFailure(db, table)));
        }
        if (got > 0)
            more = stepAbove(last, &start);
        for (const QStringList &row : qAsConst(rows)) {
            if (row.size() > 1) {
                buffer += alarmKind(row.at(1));
                buffer += QLatin1Char(',');
            }
            for (int c = 2; c < row.size(); ++c) {
                buffer += alarmValue(row.at(c));
                buffer += QLatin1Char(',');
                // This buffer counts characters, and a GBK character takes up to two bytes, so
                // 32768 of them are about kFlushBytes once encoded. The cut falls after a comma
                // and so splits no character.
                if (buffer.size() >= kFlushBytes / 2)
                    flush();
            }
            buffer += QLatin1Char('\n');
        }
        // readRowsFrom appends to the list, so without this the next window would write these rows
        // again.
        rows.clear();
    }
    if (status == 0)
        flush();
    db.close();
    if (status == kRefused) {
        out.cancelWriting();
        return noCsv(refuse(path, budget.refusal()));
    }
    if (status != 0 || !out.commit()) {
        out.cancelWriting();
        return 2;
    }
    return 0;
}

} // namespace HistoryExport
