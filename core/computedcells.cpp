/*
 * Answers from the schema alone, with two counting queries, whether reading a table would compute
 * its cells; the table's own rows are not read.
 */
#include "core/computedcells.h"

#include <sqlite3.h>

namespace {

// The first column of the statement's one row as a number; -1 when it fails.
qint64 countOf(sqlite3 *db, const char *sql, const QByteArray &name)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return -1;
    }
    qint64 n = -1;
    if (sqlite3_bind_text(stmt, 1, name.constData(), name.size(), SQLITE_TRANSIENT) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return n;
}

} // namespace

bool sqliteComputesCells(sqlite3 *db, const QString &table)
{
    if (!db)
        return false;
    const QByteArray name = table.toUtf8();
    // SQLite matches table names without regard to ASCII case, so a view "Log" must also be found
    // as "LOG".
    if (countOf(db, "select count(*) from sqlite_master where type = 'view' and name = ?1 collate nocase", name) > 0)
        return true;
    // SQLite reports 2 for virtual generated columns and 3 for stored ones, whose values lie in
    // the file.
    return countOf(db, "select count(*) from pragma_table_xinfo(?1) where hidden = 2", name) > 0;
}
