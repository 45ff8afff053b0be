#pragma once

#include "ostrel_core_export.h"

#include <QString>
#include <QStringList>

struct sqlite3;

// An SQLite file from outside the program (a panel's alarm, history or recipe
// database, the cloud's project database), read so that no file can make the
// reading run away:
// - read-only and immutable: no journal, -wal or -shm file is read or made
//   beside it, and nothing in it changes;
// - defensive, the schema not trusted, views and triggers off, no attached
//   databases, texts and blobs of at most Limits::maxCellBytes;
// - a PRAGMA quick_check when it opens;
// - a budget of virtual-machine steps that follows the file's size, past
//   which every statement on the connection is interrupted;
// - temporary files (sorts, temporary tables) of at most a few times the
//   file's size, and SQLite's heap held to a hard limit for the process (set
//   once when nothing else set one).
// A reader then asks table() for each table it reads: only an ordinary rowid
// table whose rows store every cell a read gives is accepted.
class OSTREL_CORE_EXPORT UntrustedDatabase
{
public:
    struct Limits {
        int maxCellBytes = 1000000;
        // A longer column default is refused: every row older than the
        // column reads it, so a file of a few rows can read as gigabytes.
        int maxDefaultBytes = 64;
        // Steps allowed: stepsFloor + stepsPerByte * the file's size.
        qint64 stepsPerByte = 256;
        qint64 stepsFloor = 50000000;
        // Each temporary file: at most tempFloor + 2 * the file's size.
        qint64 tempFloor = qint64(64) << 20;
    };

    enum class Table {
        Missing,
        Ordinary,
        Refused, // a view, a virtual or WITHOUT ROWID table, a generated column, a long default
    };

    UntrustedDatabase();
    ~UntrustedDatabase();
    UntrustedDatabase(const UntrustedDatabase &) = delete;
    UntrustedDatabase &operator=(const UntrustedDatabase &) = delete;

    // Opens the file on a connection of its own. False, with errorText(), when
    // it is missing, is not an SQLite file, does not open or fails its check.
    bool open(const QString &path) { return open(path, Limits()); }
    bool open(const QString &path, const Limits &limits);

    // Guards a connection that another layer opened on uri(path) (Qt's driver
    // with QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI), for as long as this object
    // lives; the other layer closes it. False, with errorText(), as open().
    bool guard(sqlite3 *db, const QString &path) { return guard(db, path, Limits()); }
    bool guard(sqlite3 *db, const QString &path, const Limits &limits);

    // Closes an opened connection, or lets go of a guarded one.
    void close();

    bool isOpen() const { return m_db != nullptr; }
    sqlite3 *handle() const { return m_db; }
    QString errorText() const { return m_error; }
    qint64 fileBytes() const { return m_fileBytes; }
    // True once the step budget ran out; every statement since then ends within
    // a thousand steps.
    bool budgetSpent() const { return m_spent; }

    // What reading the named table would meet; why says what was refused.
    Table table(const QString &name, QString *why = nullptr) const;
    // The first refusal among the tables, as a text for the log; empty when
    // each is ordinary, or missing when missing ones may be.
    QString refusal(const QStringList &tables, bool missingRefused = true) const;

    // The URI under which a file is opened so (read-only, immutable, through
    // the bounded temporary store).
    static QString uri(const QString &path);

    // A conversion of a file of this many bytes writes at most this much:
    // OutputRatio times the file's size, and never less than OutputFloor.
    static constexpr qint64 OutputRatio = 16;
    static constexpr qint64 OutputFloor = 1024 * 1024;
    static qint64 outputLimit(qint64 fileBytes);

    // Removes a database file and any journal, -wal or -shm file beside it.
    static bool removeFiles(const QString &path);

    // SQLite's heap limit for the process, set once by the first open.
    static constexpr qint64 HeapLimit = qint64(1) << 30;

private:
    bool prepare(sqlite3 *db, const QString &path, const Limits &limits);
    static int onProgress(void *self);

    sqlite3 *m_db = nullptr;
    bool m_owned = false;
    bool m_spent = false;
    qint64 m_fileBytes = 0;
    qint64 m_calls = 0;
    qint64 m_callBudget = 0;
    int m_maxDefault = 64;
    QString m_error;
};

// What one conversion may still write, across all of its CSV files.
class OSTREL_CORE_EXPORT OutputBudget
{
public:
    explicit OutputBudget(qint64 bytes)
        : m_limit(bytes)
        , m_left(bytes)
    {
    }
    // UntrustedDatabase::outputLimit of a database of this size.
    static OutputBudget forDatabase(qint64 fileBytes) { return OutputBudget(UntrustedDatabase::outputLimit(fileBytes)); }

    // False, and spent() from then on, when the bytes are more than is left.
    bool take(qint64 bytes);
    bool spent() const { return m_spent; }
    qint64 limit() const { return m_limit; }
    // The refusal's text for the log.
    QString refusal() const;

private:
    qint64 m_limit;
    qint64 m_left;
    bool m_spent = false;
};
