/*
 * Reads SQLite files under fixed bounds on steps, cell size, heap and temporary space. open()
 * makes its own connection and guard() takes over the caller's; both register a wrapping VFS once,
 * then let prepare() restrict the connection, start the step counter and run a quick check. After
 * that, table() and refusal() tell whether named tables are ordinary ones. The check and later
 * queries draw on the same step budget, and OutputBudget counts output bytes apart from it.
 */
#include "core/untrusteddatabase.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <cstring>
#include <limits>
#include <mutex>

namespace {

constexpr char kVfsName[] = "ostrel-untrusted";
// Every this many virtual-machine steps the budget is looked at.
constexpr int kStepsPerCall = 1000;
constexpr qint64 kTempPerByte = 2;

// The temporary-file ceiling of the connection guarded last on this thread:
// SQLite opens a connection's temporary files on the thread that steps it.
thread_local qint64 t_tempCeiling = qint64(64) << 20;

// --- the bounded temporary store ---------------------------------------------
// A VFS over the default one: the database file itself is the default VFS's
// own; a temporary file (sort runs, temporary tables and journals) is wrapped
// so that it cannot grow past its ceiling (SQLITE_FULL).

struct CappedFile {
    // Has to stay the first member: SQLite passes sqlite3_file pointers, which the callbacks cast
    // back to CappedFile.
    sqlite3_file base;
    qint64 ceiling;
    sqlite3_file *real; // follows this struct in the same allocation
};

sqlite3_vfs *realVfs(sqlite3_vfs *vfs)
{
    return static_cast<sqlite3_vfs *>(vfs->pAppData);
}

sqlite3_file *realFile(sqlite3_file *file)
{
    return reinterpret_cast<CappedFile *>(file)->real;
}

int cappedClose(sqlite3_file *file)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}

int cappedRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xRead(real, buffer, amount, offset);
}

int cappedWrite(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    // The end of the write is compared, not its start: with a ceiling of 8192, 4096 bytes at
    // offset 4096 still fit, while the same write at offset 4097 is refused before it reaches the
    // real file.
    if (offset + amount > reinterpret_cast<CappedFile *>(file)->ceiling)
        return SQLITE_FULL;
    sqlite3_file *real = realFile(file);
    return real->pMethods->xWrite(real, buffer, amount, offset);
}

int cappedTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xTruncate(real, size);
}

int cappedSync(sqlite3_file *file, int flags)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xSync(real, flags);
}

int cappedFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xFileSize(real, size);
}

int cappedLock(sqlite3_file *file, int level)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xLock(real, level);
}

int cappedUnlock(sqlite3_file *file, int level)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xUnlock(real, level);
}

int cappedCheckReservedLock(sqlite3_file *file, int *out)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xCheckReservedLock(real, out);
}

// Two opcodes are answered with SQLITE_NOTFOUND, the reply for an unknown opcode, so SQLite goes
// on without them; the others reach the real file.
int cappedFileControl(sqlite3_file *file, int op, void *arg)
{
    // Growth hints would let the file past its ceiling without a write.
    if (op == SQLITE_FCNTL_SIZE_HINT || op == SQLITE_FCNTL_CHUNK_SIZE)
        return SQLITE_NOTFOUND;
    sqlite3_file *real = realFile(file);
    return real->pMethods->xFileControl(real, op, arg);
}

int cappedSectorSize(sqlite3_file *file)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xSectorSize(real);
}

int cappedDeviceCharacteristics(sqlite3_file *file)
{
    sqlite3_file *real = realFile(file);
    return real->pMethods->xDeviceCharacteristics(real);
}

const sqlite3_io_methods kCappedMethods = {
    1, // no shared memory or memory map for temporary files
    cappedClose, cappedRead, cappedWrite, cappedTruncate, cappedSync, cappedFileSize, cappedLock, cappedUnlock,
    cappedCheckReservedLock, cappedFileControl, cappedSectorSize, cappedDeviceCharacteristics,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// The main database, its journal and its write-ahead log are opened with none of these flags, so
// they are not capped.
constexpr int kTempFlags = SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB
                           | SQLITE_OPEN_SUBJOURNAL;

int vfsOpen(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    sqlite3_vfs *real = realVfs(vfs);
    // The default VFS fills in the file structure itself here, so later calls on this file go
    // straight to its methods.
    if (!(flags & kTempFlags))
        return real->xOpen(real, name, file, flags, outFlags);
    auto *capped = reinterpret_cast<CappedFile *>(file);
    // SQLite calls xClose even after a failed open when pMethods is set. Both pointers therefore
    // start as null, and the wrapper gets its methods once the real file has some to forward to.
    capped->base.pMethods = nullptr;
    capped->ceiling = t_tempCeiling;
    // The real file's structure lies right behind the wrapper; szOsFile in registerOnce() reserves
    // the room for it.
    capped->real = reinterpret_cast<sqlite3_file *>(capped + 1);
    capped->real->pMethods = nullptr;
    const int rc = real->xOpen(real, name, capped->real, flags, outFlags);
    if (capped->real->pMethods)
        capped->base.pMethods = &kCappedMethods;
    return rc;
}

// Like the other forwarding functions, this hands the default VFS itself as the first argument,
// since its functions expect their own structure and not the wrapper's.
int vfsDelete(sqlite3_vfs *vfs, const char *name, int syncDir)
{
    return realVfs(vfs)->xDelete(realVfs(vfs), name, syncDir);
}

int vfsAccess(sqlite3_vfs *vfs, const char *name, int flags, int *out)
{
    return realVfs(vfs)->xAccess(realVfs(vfs), name, flags, out);
}

int vfsFullPathname(sqlite3_vfs *vfs, const char *name, int size, char *out)
{
    return realVfs(vfs)->xFullPathname(realVfs(vfs), name, size, out);
}

void *vfsDlOpen(sqlite3_vfs *, const char *)
{
    return nullptr; // no extension is loaded through this VFS
}

void vfsDlError(sqlite3_vfs *, int size, char *out)
{
    // qstrncpy cuts the text to fit and ends it with a zero byte, which needs a size of at least
    // one.
    if (size > 0)
        qstrncpy(out, "extensions are not loaded", uint(size));
}

void (*vfsDlSym(sqlite3_vfs *, void *, const char *))(void)
{
    return nullptr;
}

void vfsDlClose(sqlite3_vfs *, void *)
{
}

int vfsRandomness(sqlite3_vfs *vfs, int size, char *out)
{
    return realVfs(vfs)->xRandomness(realVfs(vfs), size, out);
}

int vfsSleep(sqlite3_vfs *vfs, int micros)
{
    return realVfs(vfs)->xSleep(realVfs(vfs), micros);
}

int vfsCurrentTime(sqlite3_vfs *vfs, double *out)
{
    return realVfs(vfs)->xCurrentTime(realVfs(vfs), out);
}

int vfsGetLastError(sqlite3_vfs *vfs, int size, char *out)
{
    sqlite3_vfs *real = realVfs(vfs);
    return real->xGetLastError ? real->xGetLastError(real, size, out) : 0;
}

int vfsCurrentTimeInt64(sqlite3_vfs *vfs, sqlite3_int64 *out)
{
    sqlite3_vfs *real = realVfs(vfs);
    // The integer clock exists from VFS version 2 on. An older VFS gives days as a double, which
    // are turned into milliseconds below: 2.5 days become 216000000.
    if (real->iVersion >= 2 && real->xCurrentTimeInt64)
        return real->xCurrentTimeInt64(real, out);
    double days = 0;
    const int rc = real->xCurrentTime(real, &days);
    *out = sqlite3_int64(days * 86400000.0);
    return rc;
}

// Registers the VFS once (and SQLite's heap limit, when none is set).
bool registerOnce()
{
    static std::once_flag once;
    static bool registered = false;
    // Threads that arrive during the first call wait until it ends. A failed setup is not tried
    // again: later calls return the stored false.
    std::call_once(once, [] {
        if (sqlite3_initialize() != SQLITE_OK)
            return;
        // A negative argument reads the limit without changing it, and 0 means that none is set.
        // The limit holds for the whole process, so one chosen elsewhere is left as it is.
        if (sqlite3_hard_heap_limit64(-1) == 0)
            sqlite3_hard_heap_limit64(UntrustedDatabase::HeapLimit);
        sqlite3_vfs *real = sqlite3_vfs_find(nullptr);
        if (!real)
            return;
        // Static because SQLite keeps the pointer after registration.
        static sqlite3_vfs vfs;
        std::memset(&vfs, 0, sizeof vfs);
        vfs.iVersion = 2;
        // SQLite allocates this many bytes for each file it opens through the VFS. With a
        // CappedFile of 24 bytes and a real file structure of 120, that is 144, enough for both in
        // one block.
        vfs.szOsFile = qMax<int>(real->szOsFile, int(sizeof(CappedFile)) + real->szOsFile);
        vfs.mxPathname = real->mxPathname;
        vfs.zName = kVfsName;
        vfs.pAppData = real;
        vfs.xOpen = vfsOpen;
        vfs.xDelete = vfsDelete;
        vfs.xAccess = vfsAccess;
        vfs.xFullPathname = vfsFullPathname;
        vfs.xDlOpen = vfsDlOpen;
        vfs.xDlError = vfsDlError;
        vfs.xDlSym = vfsDlSym;
        vfs.xDlClose = vfsDlClose;
        vfs.xRandomness = vfsRandomness;
        vfs.xSleep = vfsSleep;
        vfs.xCurrentTime = vfsCurrentTime;
        vfs.xGetLastError = vfsGetLastError;
        vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
        // The 0 keeps this VFS from becoming the default, so connections that do not name it are
        // unaffected.
        registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    });
    return registered;
}

// The first column of the statement's first row as text, or a null QString
// when the statement fails or gives no row.
QString firstText(sqlite3 *db, const char *sql, const QByteArray &bound = QByteArray(), int *rc = nullptr)
{
    sqlite3_stmt *stmt = nullptr;
    int result = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    QString text;
    // A null array means that the statement has no parameter; an empty array that is not null is
    // still bound.
    if (result == SQLITE_OK && !bound.isNull())
        result = sqlite3_bind_text(stmt, 1, bound.constData(), bound.size(), SQLITE_TRANSIENT);
    if (result == SQLITE_OK) {
        result = sqlite3_step(stmt);
        if (result == SQLITE_ROW) {
            // The text is fetched before its length, because fetching may convert the value and so
            // change the byte count. An SQL NULL becomes an empty string rather than a null one,
            // which tells it from a missing row.
            const char *data = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
            text = QString::fromUtf8(data ? data : "", sqlite3_column_bytes(stmt, 0));
            result = SQLITE_OK;
        } else if (result == SQLITE_DONE) {
            result = SQLITE_OK;
        }
    }
    // After a failed prepare the statement is null, and finalizing null does nothing.
    sqlite3_finalize(stmt);
    if (rc)
        *rc = result;
    return text;
}

} // namespace

UntrustedDatabase::UntrustedDatabase() = default;

UntrustedDatabase::~UntrustedDatabase()
{
    close();
}

QString UntrustedDatabase::uri(const QString &path)
{
    // The VFS named in the URI has to be registered before SQLite can open it, also when the
    // caller opens the connection and hands it to guard().
    registerOnce();
    // A path may hold "?", "#" or "%", which a URI reads as its own.
    const QByteArray encoded = QFile::encodeName(QFileInfo(path).absoluteFilePath()).toPercentEncoding("/");
    // With immutable=1 SQLite takes no locks and does not look for changes, so the file must not
    // be modified while it is open. As an example, /tmp/a?b.db becomes file:/tmp/a%3Fb.db followed
    // by these parameters.
    return QStringLiteral("file:") + QString::fromLatin1(encoded)
           + QStringLiteral("?mode=ro&immutable=1&vfs=") + QLatin1String(kVfsName);
}

qint64 UntrustedDatabase::outputLimit(qint64 fileBytes)
{
    // Compared by division, since the product itself could overflow; beyond that point the limit
    // is the largest qint64.
    if (fileBytes > (std::numeric_limits<qint64>::max() / OutputRatio))
        return std::numeric_limits<qint64>::max();
    // A small or empty file still gets OutputFloor.
    return qMax(OutputFloor, fileBytes * OutputRatio);
}

bool UntrustedDatabase::removeFiles(const QString &path)
{
    // A file that does not exist counts as removed.
    bool removed = !QFileInfo::exists(path) || QFile::remove(path);
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QString beside = path + QLatin1String(suffix);
        // The removal stands before "&& removed", so it is tried even after an earlier one failed.
        if (QFileInfo::exists(beside))
            removed = QFile::remove(beside) && removed;
    }
    return removed;
}

bool UntrustedDatabase::open(const QString &path, const Limits &limits)
{
    // Lets go of an earlier connection, so one object can open several files in turn.
    close();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) {
        m_error = QStringLiteral("no such file");
        return false;
    }
    // An empty file is an empty database; anything else must carry the header.
    if (info.size() > 0) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            m_error = file.errorString();
            return false;
        }
        // The header's 16 bytes include the closing zero, hence the explicit length. A file
        // shorter than that fails the comparison too.
        if (file.read(16) != QByteArray("SQLite format 3\0", 16)) {
            m_error = QStringLiteral("file is not a database");
            return false;
        }
    }
    if (!registerOnce()) {
        m_error = QStringLiteral("SQLite could not be set up");
        return false;
    }
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(uri(path).toUtf8().constData(), &db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, and the message is read
        // from it before it is closed. A null one means that there was no memory for it.
        m_error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        return false;
    }
    // Set before prepare(), so that close() also closes the connection when the checks fail.
    m_owned = true;
    if (!prepare(db, path, limits)) {
        const QString error = m_error;
        close();
        m_error = error;
        return false;
    }
    return true;
}

bool UntrustedDatabase::guard(sqlite3 *db, const QString &path, const Limits &limits)
{
    close();
    if (!db) {
        m_error = QStringLiteral("database is not open");
        return false;
    }
    if (!registerOnce()) {
        m_error = QStringLiteral("SQLite could not be set up");
        return false;
    }
    // The connection stays the caller's: close() removes the step counter but neither closes it
    // nor undoes the settings made by prepare(). Its temporary files are capped if it was opened
    // through the VFS that uri() names.
    m_owned = false;
    if (!prepare(db, path, limits)) {
        const QString error = m_error;
        close();
        m_error = error;
        return false;
    }
    return true;
}

bool UntrustedDatabase::prepare(sqlite3 *db, const QString &path, const Limits &limits)
{
    m_db = db;
    m_error.clear();
    m_spent = false;
    m_calls = 0;
    m_fileBytes = qMax<qint64>(0, QFileInfo(path).size());
    m_maxDefault = limits.maxDefaultBytes;
    // The division tests for overflow before multiplying; qMax keeps a zero stepsPerByte from
    // dividing by zero.
    const qint64 steps = limits.stepsFloor
                         + (m_fileBytes > (std::numeric_limits<qint64>::max() / 4) / qMax<qint64>(1, limits.stepsPerByte)
                                ? std::numeric_limits<qint64>::max() / 4
                                : m_fileBytes * limits.stepsPerByte);
    // The budget counts handler calls, not steps. With a floor of 1000000 steps, 10 steps per byte
    // and a file of 500000 bytes, there are 6000000 steps, or 6000 calls. At least one call is
    // allowed.
    m_callBudget = qMax<qint64>(1, steps / kStepsPerCall);
    // A file of 1 MiB gets the floor plus 2 MiB. Temporary files that are already open keep the
    // ceiling they were given in vfsOpen().
    t_tempCeiling = limits.tempFloor + qMin<qint64>(m_fileBytes, std::numeric_limits<qint64>::max() / 8) * kTempPerByte;

    int off = 0;
    // Defensive mode blocks SQL features that can damage the database file, and with the trusted
    // schema off, the schema cannot call functions that are not marked as innocuous. "&& set"
    // stands last in the lines below, so the remaining switches are still made after one fails.
    bool set = sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &off) == SQLITE_OK;
    set = sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &off) == SQLITE_OK && set;
    set = sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, &off) == SQLITE_OK && set;
    set = sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &off) == SQLITE_OK && set;
    set = sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &off) == SQLITE_OK && set;
    // A SQLite library that does not know one of the switches returns an error for it, and the
    // connection is then refused.
    if (!set) {
        m_error = QStringLiteral("the connection could not be guarded");
        return false;
    }
    // This bounds strings, blobs and whole table rows alike.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, limits.maxCellBytes);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 1000000);
    sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, 100);
    sqlite3_limit(db, SQLITE_LIMIT_COMPOUND_SELECT, 8);
    sqlite3_limit(db, SQLITE_LIMIT_FUNCTION_ARG, 16);
    // With no attached databases allowed, ATTACH fails, so a statement cannot bring in another
    // file that way.
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 100);
    sqlite3_limit(db, SQLITE_LIMIT_TRIGGER_DEPTH, 1);
    // Installed before the check below, so that the check itself can be stopped and its steps are
    // counted.
    sqlite3_progress_handler(db, kStepsPerCall, &UntrustedDatabase::onProgress, this);

    int rc = SQLITE_OK;
    // Malformed cells are caught as they are read, not only by the check.
    firstText(db, "pragma cell_size_check = on", QByteArray(), &rc);
    // The argument 1 ends the check at the first problem. Damage may come back as an error code or
    // as a row with a text other than "ok", so both are tested.
    const QString check = firstText(db, "pragma quick_check(1)", QByteArray(), &rc);
    if (rc != SQLITE_OK || check != QLatin1String("ok")) {
        // The spent budget is looked at first, because SQLite's own message would merely say that
        // the statement was interrupted.
        m_error = m_spent ? QStringLiteral("the database takes too long to check")
                          : rc != SQLITE_OK ? QString::fromUtf8(sqlite3_errmsg(db))
                                            : QStringLiteral("the database is damaged: ") + check.left(200);
        return false;
    }
    return true;
}

void UntrustedDatabase::close()
{
    if (m_db) {
        // The handler holds a pointer to this object, so it has to go first: a guarded connection
        // lives on, and sqlite3_close_v2 keeps an owned one alive while it has unfinished
        // statements.
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
        if (m_owned)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_owned = false;
}

int UntrustedDatabase::onProgress(void *self)
{
    auto *that = static_cast<UntrustedDatabase *>(self);
    // With a budget of 3, the first three calls return 0 and the fourth returns 1, which makes
    // SQLite end the statement with SQLITE_INTERRUPT. The count is not reset between statements,
    // so later ones that reach the handler are stopped too.
    if (++that->m_calls <= that->m_callBudget)
        return 0;
    that->m_spent = true;
    return 1;
}

// Runs two queries: the first finds the kind of the table, the second looks for a column that
// rules it out. The reason goes to why, which may be null and is cleared for an ordinary or
// missing table.
UntrustedDatabase::Table UntrustedDatabase::table(const QString &name, QString *why) const
{
    auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return Table::Refused;
    };
    if (!m_db)
        return refuse(QStringLiteral("database is not open"));
    const QByteArray bound = name.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    // With the name as its argument the pragma looks at that table alone
    // (matched as SQLite matches names, whatever their case).
    if (sqlite3_prepare_v2(m_db, "select type, wr from pragma_table_list(?1) where schema = 'main'", -1, &stmt, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return refuse(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    sqlite3_bind_text(stmt, 1, bound.constData(), bound.size(), SQLITE_TRANSIENT);
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) {
        sqlite3_finalize(stmt);
        if (why)
            why->clear();
        return Table::Missing;
    }
    if (rc != SQLITE_ROW) {
        sqlite3_finalize(stmt);
        return refuse(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    // Copied before the statement is finalized, which frees the column's text.
    const QString type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    const bool withoutRowid = sqlite3_column_int(stmt, 1) != 0;
    sqlite3_finalize(stmt);
    if (type != QLatin1String("table")) {
        const QString what = type == QLatin1String("view")      ? QStringLiteral("a view")
                             : type == QLatin1String("virtual") ? QStringLiteral("a virtual table")
                             : type == QLatin1String("shadow")  ? QStringLiteral("a virtual table's shadow table")
                                                                : QStringLiteral("of the kind \"%1\"").arg(type);
        return refuse(QStringLiteral("\"%1\" is %2, not an ordinary table").arg(name, what));
    }
    if (withoutRowid)
        return refuse(QStringLiteral("\"%1\" is a WITHOUT ROWID table").arg(name));

    // A row from this query is a reason to refuse. The cast to blob makes length() count bytes
    // instead of characters: in a UTF-8 database the default 'é', quotes included, counts 4 and
    // not 3. A column without a default has a null length and does not match.
    if (sqlite3_prepare_v2(m_db,
                           "select name, hidden, length(cast(dflt_value as blob)) from pragma_table_xinfo(?1)"
                           " where hidden <> 0 or length(cast(dflt_value as blob)) > ?2",
                           -1, &stmt, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return refuse(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    sqlite3_bind_text(stmt, 1, bound.constData(), bound.size(), SQLITE_TRANSIENT);
    sqlite3_bind_int(stmt, 2, m_maxDefault);
    rc = sqlite3_step(stmt);
    // Stays empty when the query ends without a row, which makes the table ordinary.
    QString reason;
    if (rc == SQLITE_ROW) {
        const QString column = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        reason = sqlite3_column_int(stmt, 1) != 0
                     ? QStringLiteral("column \"%1\" of \"%2\" is computed, not stored").arg(column, name)
                     : QStringLiteral("column \"%1\" of \"%2\" has a default of %3 bytes")
                           .arg(column, name)
                           .arg(sqlite3_column_int64(stmt, 2));
    } else if (rc != SQLITE_DONE) {
        reason = QString::fromUtf8(sqlite3_errmsg(m_db));
    }
    sqlite3_finalize(stmt);
    if (!reason.isEmpty())
        return refuse(reason);
    if (why)
        why->clear();
    return Table::Ordinary;
}

// Stops at the first table that is refused and returns its reason; a null string means that none
// was. Missing tables pass unless missingRefused is set.
QString UntrustedDatabase::refusal(const QStringList &tables, bool missingRefused) const
{
    for (const QString &name : tables) {
        QString why;
        switch (table(name, &why)) {
        case Table::Ordinary:
            break;
        case Table::Missing:
            if (missingRefused)
                return QStringLiteral("no table \"%1\"").arg(name);
            break;
        case Table::Refused:
            return why;
        }
    }
    return QString();
}

// --- OutputBudget ----------------------------------------------------------

bool OutputBudget::take(qint64 bytes)
{
    // A refusal is final: with 100 bytes left, taking 150 fails, and taking 10 afterwards fails as
    // well. Taking exactly 100 would succeed.
    if (m_spent || bytes > m_left) {
        m_spent = true;
        return false;
    }
    m_left -= bytes;
    return true;
}

// Names the whole limit, not what is left of it.
QString OutputBudget::refusal() const
{
    return QStringLiteral("its CSV files would hold more than %1 bytes").arg(m_limit);
}
