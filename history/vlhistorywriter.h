#pragma once

#include "ostrel_history_export.h"

#include "core/untrusteddatabase.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;
class CsvFileWriter;
class QSaveFile;
class QTextCodec;

// A panel database opened through UntrustedDatabase on a handle of its own
// (never a shared connection), for one conversion on one thread.
class OSTREL_HISTORY_EXPORT PanelDatabase
{
public:
    PanelDatabase();
    ~PanelDatabase();
    PanelDatabase(const PanelDatabase &) = delete;
    PanelDatabase &operator=(const PanelDatabase &) = delete;

    // False when the file is missing, is not an SQLite file, does not open or
    // fails its check.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_db.isOpen(); }
    QString errorText() const { return m_db.errorText(); }
    sqlite3 *handle() const { return m_db.handle(); }
    qint64 fileBytes() const { return m_db.fileBytes(); }
    // True once reading took more steps than the file's size allows.
    bool budgetSpent() const { return m_db.budgetSpent(); }
    UntrustedDatabase::Table table(const QString &name, QString *why = nullptr) const { return m_db.table(name, why); }
    QString refusal(const QStringList &tables, bool missingRefused = true) const
    {
        return m_db.refusal(tables, missingRefused);
    }

    // An identifier quoted for a statement (double quotes doubled).
    static QString quotedName(const QString &name);

private:
    UntrustedDatabase m_db;
};

// One statement on a panel database; values read as QVariant's text would
// give them (integers and reals as numbers, NULL as the empty text).
class OSTREL_HISTORY_EXPORT PanelQuery
{
public:
    PanelQuery(const PanelDatabase &db, const QString &sql, const QStringList &values = QStringList());
    ~PanelQuery();
    PanelQuery(const PanelQuery &) = delete;
    PanelQuery &operator=(const PanelQuery &) = delete;

    bool isValid() const { return m_stmt != nullptr; }
    QString errorText() const { return m_error; }
    // The next row; false at the end or on an error (then errorText() is set).
    bool next();
    bool failed() const { return !m_error.isEmpty(); }
    int columnCount() const { return m_columns; }
    QString columnName(int i) const;
    QString text(int i) const;
    // The value's UTF-8 text, without a QString in between.
    QByteArray utf8(int i) const;
    // Appends the value's UTF-8 text to the file as a cell, without a copy.
    void addCellTo(CsvFileWriter &out, int i, bool quote) const;
    // A real is rounded toward zero, held to the 64-bit range (as SQLite does).
    qint64 integer(int i) const;

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_columns = 0;
    QString m_error;
};

// Writes one CSV file through a temporary file that replaces the target only
// when every byte came out; the text goes in chunks, through one handle, and
// whenever the collected text passes FlushBytes. Texts are written in the
// local 8-bit encoding without a byte order mark. With a budget, a chunk that
// is more than the budget has left fails the file (overBudget()); nothing
// past the budget is written.
class OSTREL_HISTORY_EXPORT CsvFileWriter
{
public:
    explicit CsvFileWriter(const QString &path, OutputBudget *budget = nullptr);
    ~CsvFileWriter();
    CsvFileWriter(const CsvFileWriter &) = delete;
    CsvFileWriter &operator=(const CsvFileWriter &) = delete;

    bool open();
    // Appends a cell and the separator; quoted (quotes doubled) when asked
    // and the cell holds a comma, a double quote, CR or LF.
    void addCell(const char *utf8, int size, bool quote);
    void addCell(const QByteArray &utf8, bool quote) { addCell(utf8.constData(), utf8.size(), quote); }
    void addCell(const QString &text, bool quote) { addCell(text.toUtf8(), quote); }
    void addRaw(const QByteArray &utf8)
    {
        if (m_failed)
            return;
        m_buffer += utf8;
        if (m_buffer.size() >= FlushBytes)
            flush();
    }
    // Ends a chunk: the collected text goes to the file.
    bool flush();
    // Flushes and puts the file in place.
    bool commit();
    // Drops the temporary file; the target stays as it was.
    void cancel();
    bool failed() const { return m_failed; }
    bool overBudget() const { return m_overBudget; }
    QString path() const { return m_path; }

    static constexpr int FlushBytes = 1 << 20;

    // The cell as it goes into a file whose fields are quoted when needed.
    static QByteArray quotedCell(const QByteArray &utf8);

private:
    QString m_path;
    std::unique_ptr<QSaveFile> m_file;
    QByteArray m_buffer;
    QTextCodec *m_codec = nullptr;
    OutputBudget *m_budget = nullptr;
    bool m_failed = false;
    bool m_overBudget = false;
};

// The CSV files of a VL panel's history database: tables "hisdata0" to
// "hisdata11" (missing ones skipped), each with a header line and one line
// per row, every cell followed by "," and every line by "\n"; a chunk of
// 1000 / max(1, columns / 10) rows at a time. Used by the conversion of a
// received database and by the up/download dialog's local export. The
// database is opened through UntrustedDatabase; all the files together hold at
// most UntrustedDatabase::outputLimit of its size.
class OSTREL_HISTORY_EXPORT VLHistoryWriter
{
public:
    // Refused: a table of the expected names is no ordinary table (a view, a
    // virtual table, a computed column, a long default), reading broke off
    // (damaged, or past the step budget), or the files would hold more than
    // the output limit. On every result but Done no file of the run stays.
    enum Result { Done = 0, OpenFailed = 1, NoTables = 2, WriteFailed = 3, Refused = 4 };

    VLHistoryWriter(const QString &databasePath, std::function<QString(int table)> outputName);

    // Only rows whose "logtime" text lies between the two texts, both included.
    void setRange(const QString &start, const QString &end);
    // Cells holding ",", a double quote, CR or LF are quoted (on by default).
    void setQuoting(bool on) { m_quote = on; }

    Result run();
    QString errorText() const { return m_error; }
    QStringList writtenFiles() const { return m_written; }
    int tablesFound() const { return m_found; }

    static constexpr int TableCount = 12;
    // Rows per chunk of a table with this many columns.
    static int chunkRows(int columns);

private:
    QString m_path;
    std::function<QString(int)> m_outputName;
    bool m_range = false;
    QString m_start;
    QString m_end;
    bool m_quote = true;
    QString m_error;
    QStringList m_written;
    int m_found = 0;
};
