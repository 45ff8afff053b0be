/*
 * Turns the numbered history tables of one panel database into CSV files, one file per table.
 * VLHistoryWriter::run() opens a PanelDatabase, has the table names checked, then steps a
 * PanelQuery through the tables it finds and passes the cells straight to a CsvFileWriter. A query
 * works on the handle of its database, so the database has to outlive it. Errors are kept as
 * state: after next() returns false failed() tells an error from the end, and a CsvFileWriter that
 * has failed ignores further text. One OutputBudget is shared by the files of a run.
 */
#include "history/vlhistorywriter.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QTextCodec>

#include <sqlite3.h>

#include <charconv>
#include <cstring>

// --- PanelDatabase ---------------------------------------------------------

PanelDatabase::PanelDatabase() = default;

PanelDatabase::~PanelDatabase()
{
    close();
}

bool PanelDatabase::open(const QString &path)
{
    return m_db.open(path);
}

void PanelDatabase::close()
{
    m_db.close();
}

QString PanelDatabase::quotedName(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// --- PanelQuery --------------------------------------------------------------

PanelQuery::PanelQuery(const PanelDatabase &db, const QString &sql, const QStringList &values)
{
    // Without a handle the statement stays null, so isValid() is false and next() ends at once;
    // the reason is in errorText().
    if (!db.handle()) {
        m_error = QStringLiteral("database is not open");
        return;
    }
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db.handle(), text.constData(), text.size(), &m_stmt, nullptr) != SQLITE_OK) {
        // The message is copied before sqlite3_finalize(), because a later call on the same handle
        // may replace it.
        m_error = QString::fromUtf8(sqlite3_errmsg(db.handle()));
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        return;
    }
    for (int i = 0; i < values.size(); ++i) {
        const QByteArray value = values.at(i).toUtf8();
        // Parameters count from 1: values[0] goes to the first "?". SQLITE_TRANSIENT has SQLite
        // copy the bytes, which is needed as value dies at the end of each turn.
        sqlite3_bind_text(m_stmt, i + 1, value.constData(), value.size(), SQLITE_TRANSIENT);
    }
    m_columns = sqlite3_column_count(m_stmt);
}

PanelQuery::~PanelQuery()
{
    sqlite3_finalize(m_stmt);
}

bool PanelQuery::next()
{
    if (!m_stmt)
        return false;
    // Stop at the first false: stepping a finished statement again would start it over from the
    // first row.
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        m_error = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_stmt)));
    return false;
}

QString PanelQuery::columnName(int i) const
{
    return m_stmt ? QString::fromUtf8(sqlite3_column_name(m_stmt, i)) : QString();
}

QByteArray PanelQuery::utf8(int i) const
{
    if (!m_stmt || i < 0 || i >= m_columns)
        return QByteArray();
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER:
        return QByteArray::number(qint64(sqlite3_column_int64(m_stmt, i)));
    case SQLITE_FLOAT:
        // As QVariant writes a double: the shortest text that reads back the same.
        return QString::number(sqlite3_column_double(m_stmt, i), 'g', QLocale::FloatingPointShortest).toLatin1();
    case SQLITE_NULL:
        return QByteArray();
    default: {
        // The text is asked for before its byte count, so the count is that of the UTF-8 form; the
        // QByteArray copies it, as SQLite's pointer ends with the next step.
        const char *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
        return QByteArray(data, sqlite3_column_bytes(m_stmt, i));
    }
    }
}

// Picks the form by type as utf8() does, so the two must change together. A NULL or a column out
// of range still adds an empty cell, which keeps the later columns in place.
void PanelQuery::addCellTo(CsvFileWriter &out, int i, bool quote) const
{
    if (!m_stmt || i < 0 || i >= m_columns) {
        out.addCell(nullptr, 0, quote);
        return;
    }
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER: {
        // The longest value, -9223372036854775808, takes 20 characters, so 24 are enough and
        // to_chars() cannot run out of room.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, qint64(sqlite3_column_int64(m_stmt, i))).ptr;
        out.addCell(digits, int(end - digits), quote);
        return;
    }
    case SQLITE_FLOAT:
        out.addCell(utf8(i), quote);
        return;
    case SQLITE_NULL:
        out.addCell(nullptr, 0, quote);
        return;
    default: {
        const char *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
        out.addCell(data, sqlite3_column_bytes(m_stmt, i), quote);
        return;
    }
    }
}

QString PanelQuery::text(int i) const
{
    return QString::fromUtf8(utf8(i));
}

qint64 PanelQuery::integer(int i) const
{
    if (!m_stmt || i < 0 || i >= m_columns)
        return 0;
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(m_stmt, i);
    case SQLITE_FLOAT:
        // SQLite's own conversion: defined for every real, saturating at the ends.
        return sqlite3_column_int64(m_stmt, i);
    case SQLITE_NULL:
        return 0;
    default: {
        // A text that is not a whole number reads as 0.
        bool ok = false;
        // " 42 " reads as 42; "4.5" and a number beyond 64 bits fail and give 0.
        const qint64 value = text(i).trimmed().toLongLong(&ok);
        return ok ? value : 0;
    }
    }
}

// --- CsvFileWriter ---------------------------------------------------------

CsvFileWriter::CsvFileWriter(const QString &path, OutputBudget *budget)
    : m_path(path)
    , m_budget(budget)
{
    QTextCodec *codec = QTextCodec::codecForLocale();
    // MIB 106 is UTF-8: the buffer already holds it, so a null m_codec means that flush() writes
    // the bytes as they are.
    if (codec && codec->mibEnum() != 106)
        m_codec = codec;
}

CsvFileWriter::~CsvFileWriter()
{
    // A file not committed is dropped here and the target stays untouched; after commit() or
    // cancel() m_file is null.
    if (m_file)
        m_file->cancelWriting();
}

bool CsvFileWriter::open()
{
    // Kept across chunks: a flush empties it without giving the memory back.
    m_buffer.reserve(FlushBytes + 64 * 1024);
    m_file = std::make_unique<QSaveFile>(m_path);
    if (!m_file->open(QIODevice::WriteOnly)) {
        qWarning() << "CsvFileWriter::open: Failed to open" << m_path << m_file->errorString();
        m_file.reset();
        m_failed = true;
        return false;
    }
    return true;
}

namespace {

// True when the cell holds a comma, a double quote, CR or LF.
bool needsQuotes(const char *data, int size)
{
    for (int i = 0; i < size; ++i) {
        // Unsigned, the bytes of a multi-byte UTF-8 character are 128 or more and fail the first
        // comparison; signed, they would be negative and run through the others.
        const unsigned char c = static_cast<unsigned char>(data[i]);
        // The four all lie at or below ',': most bytes take one comparison.
        if (c <= ',' && (c == ',' || c == '"' || c == '\r' || c == '\n'))
            return true;
    }
    return false;
}

} // namespace

QByteArray CsvFileWriter::quotedCell(const QByteArray &utf8)
{
    if (!needsQuotes(utf8.constData(), utf8.size()))
        return utf8;
    QByteArray quoted = utf8;
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

void CsvFileWriter::addCell(const char *utf8, int size, bool quote)
{
    if (m_failed)
        return;
    if (quote && needsQuotes(utf8, size)) {
        // Quoted, each double quote doubled.
        m_buffer += '"';
        const char *end = utf8 + size;
        // Each turn copies up to and including the next double quote, then adds the second one:
        // a"b goes out as a" and ", then b.
        for (const char *from = utf8; from < end;) {
            const char *mark = static_cast<const char *>(std::memchr(from, '"', size_t(end - from)));
            const char *stop = mark ? mark + 1 : end;
            m_buffer.append(from, int(stop - from));
            if (mark)
                m_buffer += '"';
            from = stop;
        }
        m_buffer += '"';
    } else if (size > 0) {
        m_buffer.append(utf8, size);
    }
    // The separator follows the last cell too, so two cells a and b give "a,b,".
    m_buffer += ',';
    if (m_buffer.size() >= FlushBytes)
        flush();
}

bool CsvFileWriter::flush()
{
    if (!m_file || m_failed)
        return false;
    if (m_buffer.isEmpty())
        return true;
    QByteArray converted;
    if (m_codec)
        converted = m_codec->fromUnicode(QString::fromUtf8(m_buffer));
    const QByteArray &bytes = m_codec ? converted : m_buffer;
    // Charged by the converted size and before the write, so a refused chunk puts no byte in the
    // file.
    if (m_budget && !m_budget->take(bytes.size())) {
        qWarning() << "CsvFileWriter::flush: Not written," << m_path << m_budget->refusal();
        m_buffer.clear();
        m_failed = true;
        m_overBudget = true;
        return false;
    }
    // Flushing the QSaveFile pushes its own buffer out as well, so a full disk can show at this
    // chunk and not only at commit().
    const bool written = m_file->write(bytes) == bytes.size() && m_file->flush();
    m_buffer.resize(0);
    if (!written) {
        qWarning() << "CsvFileWriter::flush: Failed to write" << m_path << m_file->errorString();
        m_failed = true;
        return false;
    }
    return true;
}

bool CsvFileWriter::commit()
{
    if (!flush())
        return false;
    // Only here does the temporary file take the target's place, so the rest of the buffer must be
    // out first.
    if (!m_file->commit()) {
        qWarning() << "CsvFileWriter::commit: Failed to write" << m_path << m_file->errorString();
        m_file.reset();
        m_failed = true;
        return false;
    }
    m_file.reset();
    return true;
}

void CsvFileWriter::cancel()
{
    if (m_file)
        m_file->cancelWriting();
    m_file.reset();
    m_buffer.clear();
}

// --- VLHistoryWriter -------------------------------------------------------

VLHistoryWriter::VLHistoryWriter(const QString &databasePath, std::function<QString(int)> outputName)
    : m_path(databasePath)
    , m_outputName(std::move(outputName))
{
}

void VLHistoryWriter::setRange(const QString &start, const QString &end)
{
    m_range = true;
    m_start = start;
    m_end = end;
}

int VLHistoryWriter::chunkRows(int columns)
{
    // Integer division: 9 columns give 1000 / 1 = 1000 rows, 25 columns 1000 / 2 = 500.
    return 1000 / qMax(1, columns / 10);
}

VLHistoryWriter::Result VLHistoryWriter::run()
{
    m_written.clear();
    m_found = 0;
    PanelDatabase db;
    if (!db.open(m_path)) {
        m_error = db.errorText();
        return OpenFailed;
    }
    QStringList tables;
    for (int n = 0; n < TableCount; ++n)
        tables << QStringLiteral("hisdata%1").arg(n);
    m_error = db.refusal(tables, false);
    if (!m_error.isEmpty())
        return Refused;
    auto fail = [this](Result result, const QString &why) {
        // Removes the files already committed in this run; the current one is not in the list yet
        // and is dropped by its own writer.
        for (const QString &file : qAsConst(m_written))
            QFile::remove(file);
        m_written.clear();
        m_error = why;
        return result;
    };
    // Outside the loop, so all tables draw on the same allowance.
    OutputBudget budget = OutputBudget::forDatabase(db.fileBytes());
    for (int n = 0; n < TableCount; ++n) {
        const QString &table = tables.at(n);
        if (db.table(table) != UntrustedDatabase::Table::Ordinary)
            continue;
        ++m_found;
        QString sql = QStringLiteral("select * from ") + table;
        QStringList values;
        if (m_range) {
            sql += QStringLiteral(" where logtime >= ? and logtime <= ?");
            values << m_start << m_end;
        }
        qDebug().noquote() << "saveVLHisdatatocsv sQuery === " << sql << values;
        PanelQuery query(db, sql, values);
        if (!query.isValid())
            continue;

        CsvFileWriter out(m_outputName(n), &budget);
        if (!out.open())
            return fail(WriteFailed, QStringLiteral("cannot write ") + out.path());
        const int columns = query.columnCount();
        for (int c = 0; c < columns; ++c)
            out.addCell(query.columnName(c).toUtf8(), m_quote);
        out.addRaw("\n");
        const int chunk = chunkRows(columns);
        int rows = 0;
        // A failed writer ends the loop before another row is read; commit() below then reports
        // the failure.
        while (!out.failed() && query.next()) {
            for (int c = 0; c < columns; ++c)
                query.addCellTo(out, c, m_quote);
            out.addRaw("\n");
            if (++rows % chunk == 0)
                out.flush();
        }
        if (query.failed()) {
            qWarning() << "VLHistoryWriter::run: Failed to read" << table << query.errorText();
            out.cancel();
            return fail(Refused, db.budgetSpent() ? QStringLiteral("reading it takes too long") : query.errorText());
        }
        if (!out.commit()) {
            out.cancel();
            return out.overBudget() ? fail(Refused, budget.refusal())
                                    : fail(WriteFailed, QStringLiteral("cannot write ") + out.path());
        }
        m_written << out.path();
    }
    // A table without rows counts as found and leaves a file with just the header line.
    return m_found > 0 ? Done : NoTables;
}
