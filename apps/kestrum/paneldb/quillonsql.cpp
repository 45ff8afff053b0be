/*
 * Wraps one SQLite connection and builds the statements that list, count, read, fill and trim its
 * tables. The connection comes from open, and is then closed here, or from openUntrusted, where
 * the gate owns it. Methods without a table argument work on the current table, set by setTable or
 * createTable. Windowed reads go by rowid, under whichever name rowidName finds for the table. The
 * text-row read keeps its prepared statement between calls, so that statement has to be finalized
 * before the connection closes.
 */
#include "quillonsql.h"

#include <sqlite3.h>

#include <cstdlib>
#include <limits>

namespace {

// Largest unit first and fixed width, so comparing these texts gives the order of the times. The
// "between" queries on logtime depend on that.
const char *const kTimeFormat = "yyyy-MM-dd hh:mm:ss";

} // namespace

QuillonSQL::QuillonSQL(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(toSqlText(path))
    , m_filePath(path)
{
}

QuillonSQL::~QuillonSQL()
{
    close();
}

QByteArray QuillonSQL::toSqlText(const QString &text)
{
    // SQLite takes the text as a C string that ends at the first zero. A statement with a zero
    // inside a quoted value is cut there with its quote left open, and SQLite rejects it.
    const int zero = text.indexOf(QChar(0));
    return (zero < 0 ? text : text.left(zero)).toUtf8();
}

QString QuillonSQL::fromSqlText(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

QString QuillonSQL::quoteName(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

QString QuillonSQL::quoteValue(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

bool QuillonSQL::open()
{
    close();
    sqlite3 *db = nullptr;
    if (sqlite3_open(m_path.constData(), &db) != SQLITE_OK) {
        // sqlite3_open can hand back a handle even when it fails, so it has to be closed here or
        // it would leak.
        sqlite3_close(db);
        return false;
    }
    m_db = db;
    return true;
}

bool QuillonSQL::openUntrusted(QString *error)
{
    close();
    if (!m_gate.open(m_filePath)) {
        if (error)
            *error = m_gate.errorText();
        return false;
    }
    // The handle is borrowed: the gate keeps ownership, and close() must not pass it to
    // sqlite3_close.
    m_db = m_gate.handle();
    return true;
}

QString QuillonSQL::errorText() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("not open");
}

QString QuillonSQL::rowidName(const QString &table)
{
    const auto known = m_rowidNames.constFind(table);
    if (known != m_rowidNames.constEnd())
        return known.value();
    if (!m_db)
        return QString();
    QStringList columns;
    sqlite3_stmt *st = nullptr;
    const QByteArray name = toSqlText(table);
    // The table name is bound as a value, so it needs no quoting. The xinfo form also lists hidden
    // and generated columns, which table_info leaves out.
    bool listed = sqlite3_prepare_v2(m_db, "select name from pragma_table_xinfo(?1);", -1, &st, nullptr) == SQLITE_OK
        && sqlite3_bind_text(st, 1, name.constData(), name.size(), SQLITE_TRANSIENT) == SQLITE_OK;
    int rc = SQLITE_DONE;
    // Lower case, because SQLite matches column names without regard to case: a column "ROWID"
    // hides rowid too.
    while (listed && (rc = sqlite3_step(st)) == SQLITE_ROW)
        columns.append(fromSqlText(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))).toLower());
    sqlite3_finalize(st);
    if (!listed || rc != SQLITE_DONE)
        return QString(); // not kept: the next call asks again
    // A column "RowId" rules out the first candidate, so "_rowid_" is chosen. A table that does
    // not exist lists no columns and gets "rowid".
    QString found;
    for (const char *candidate : {"rowid", "_rowid_", "oid"}) {
        if (!columns.contains(QLatin1String(candidate))) {
            found = QLatin1String(candidate);
            break;
        }
    }
    m_rowidNames.insert(table, found);
    return found;
}

void QuillonSQL::finalizeWindow()
{
    sqlite3_finalize(m_window);
    m_window = nullptr;
    m_windowTable.clear();
}

void QuillonSQL::close()
{
    // The statement goes first, because sqlite3_close refuses to close a connection that still has
    // an unfinalized one.
    finalizeWindow();
    m_rowidNames.clear();
    if (m_gate.isOpen()) {
        m_gate.close();
        m_db = nullptr;
    } else if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

bool QuillonSQL::query(const QString &sql, QVector<QString> *cells, int *rows, int *columns)
{
    *rows = 0;
    *columns = 0;
    if (!m_db)
        return false;
    char *error = nullptr;
    const int rc = sqlite3_get_table(m_db, toSqlText(sql).constData(), &m_result, rows, columns, &error);
    sqlite3_free(error);
    if (rc != SQLITE_OK) {
        sqlite3_free_table(m_result);
        m_result = nullptr;
        *rows = 0;
        *columns = 0;
        return false;
    }
    // The result is one flat array with the column names ahead of the rows. Two rows of three
    // columns make (2 + 1) * 3 = 9 cells, and row r, counted from 1, begins at r * columns.
    const int n = (*rows + 1) * *columns;
    cells->resize(n);
    for (int i = 0; i < n; ++i)
        (*cells)[i] = fromSqlText(m_result[i]);
    sqlite3_free_table(m_result);
    m_result = nullptr;
    return true;
}

bool QuillonSQL::queryNumbers(const QString &sql, QVector<qint64> *values)
{
    QVector<QString> cells;
    int rows = 0;
    int columns = 0;
    if (!query(sql, &cells, &rows, &columns))
        return false;
    values->clear();
    if (rows < 1)
        return true;
    // Only the first data row is read; it starts right behind the names. A NULL, as min() gives
    // over an empty table, becomes 0.
    for (int c = 0; c < columns; ++c)
        values->append(cells.at(columns + c).toLongLong());
    return true;
}

void QuillonSQL::exec(const QString &sql)
{
    if (!m_db)
        return;
    char *error = nullptr;
    // A failure is not reported to the caller; errorText() can still give its cause afterwards.
    sqlite3_exec(m_db, toSqlText(sql).constData(), nullptr, nullptr, &error);
    sqlite3_free(error);
}

QStringList QuillonSQL::tableNames()
{
    QVector<QString> cells;
    int rows = 0;
    int columns = 0;
    QStringList names;
    if (!query(QStringLiteral("select name from sqlite_master where type = 'table'  order by name;"), &cells, &rows,
               &columns) || columns < 1)
        return names;
    for (int r = 1; r <= rows; ++r)
        names.append(cells.at(r * columns));
    return names;
}

void QuillonSQL::setTable(const QString &name)
{
    m_table = name;
    m_firstRowid = firstRowid(name);
}

int QuillonSQL::rowCount()
{
    return rowCount(m_table);
}

int QuillonSQL::rowCount(const QString &table)
{
    if (!m_db)
        return 0;
    QVector<qint64> v;
    if (!queryNumbers(QStringLiteral("select count(*) from %1;").arg(quoteName(table)), &v))
        return -1;
    return v.isEmpty() ? 0 : int(v.first());
}

qint64 QuillonSQL::firstRowid()
{
    return firstRowid(m_table);
}

qint64 QuillonSQL::firstRowid(const QString &table)
{
    const QString rowid = rowidName(table);
    QVector<qint64> v;
    // A failure and an empty table both give 0, so the result alone does not show that a row
    // exists.
    if (rowid.isEmpty()
        || !queryNumbers(QStringLiteral("select min(%2) from %1;").arg(quoteName(table), rowid), &v) || v.isEmpty())
        return 0;
    return v.first();
}

qint64 QuillonSQL::lastRowid()
{
    return lastRowid(m_table);
}

qint64 QuillonSQL::lastRowid(const QString &table)
{
    const QString rowid = rowidName(table);
    QVector<qint64> v;
    if (rowid.isEmpty()
        || !queryNumbers(QStringLiteral("select max(%2) from %1;").arg(quoteName(table), rowid), &v) || v.isEmpty())
        return 0;
    return v.first();
}

void QuillonSQL::columnNames(QStringList &names)
{
    columnNames(m_table, names);
}

void QuillonSQL::columnNames(const QString &table, QStringList &names)
{
    const QString rowid = rowidName(table);
    QVector<QString> cells;
    int rows = 0;
    int columns = 0;
    // sqlite3_get_table gives no column names for a result without rows, so one row is fetched to
    // learn them. If no row has a rowid of 0 or more, names stays as it was.
    if (rowid.isEmpty()
        || !query(QStringLiteral("select * from %1 where %2 >= 0 limit 1;").arg(quoteName(table), rowid), &cells,
                  &rows, &columns)
        || rows < 1)
        return;
    for (int c = 0; c < columns; ++c)
        names.append(cells.at(c));
}

int QuillonSQL::readInto(const QString &sql, QVector<QStringList> &rows, bool leadingRowid, qint64 *lastRowid)
{
    if (!m_db)
        return -1;
    int n = 0;
    int columns = 0;
    char *error = nullptr;
    const int rc = sqlite3_get_table(m_db, toSqlText(sql).constData(), &m_result, &n, &columns, &error);
    sqlite3_free(error);
    if (rc != SQLITE_OK) {
        sqlite3_free_table(m_result);
        m_result = nullptr;
        return -1;
    }
    const int skip = leadingRowid ? 1 : 0;
    // New rows go behind those already in the list, so a caller reading window by window clears it
    // in between.
    rows.reserve(rows.size() + n);
    for (int r = 1; r <= n; ++r) {
        char **cell = m_result + r * columns;
        QStringList row;
        row.reserve(columns - skip);
        for (int c = skip; c < columns; ++c)
            row.append(fromSqlText(cell[c]));
        rows.append(row);
        if (leadingRowid && lastRowid)
            *lastRowid = cell[0] ? std::strtoll(cell[0], nullptr, 10) : *lastRowid;
    }
    sqlite3_free_table(m_result);
    m_result = nullptr;
    return n;
}

int QuillonSQL::readRows(int start, int limit, QVector<QStringList> &rows)
{
    // start is a distance in rowids, not in rows: with a first rowid of 5, a start of 200 reads
    // from rowid 205, whatever gaps lie before it.
    qint64 from = 0;
    if (__builtin_add_overflow(m_firstRowid, qint64(start), &from)) {
        // Past either end of the rowids: above the largest no row lies.
        if (start > 0)
            return m_db ? 0 : -1;
        // A sum below the smallest qint64 is raised to it, so the window begins at the table's
        // first row.
        from = std::numeric_limits<qint64>::min();
    }
    return readRows(m_table, from, limit, rows);
}

int QuillonSQL::readRows(const QString &table, qint64 start, int limit, QVector<QStringList> &rows)
{
    const QString rowid = rowidName(table);
    if (rowid.isEmpty())
        return -1;
    // One arg call fills the four places in a single pass, so a "%2" inside a table name is not
    // replaced in its turn.
    return readInto(QStringLiteral("select * from %1 where %4 >= %2 order by %4 limit %3;")
                        .arg(quoteName(table), QString::number(start), QString::number(limit), rowid),
                    rows, false, nullptr);
}

int QuillonSQL::readRowsFrom(const QString &table, qint64 start, int limit, QVector<QStringList> &rows,
                             qint64 *lastRowid)
{
    const QString rowid = rowidName(table);
    if (rowid.isEmpty())
        return -1;
    return readInto(QStringLiteral("select %4, * from %1 where %4 >= %2 order by %4 limit %3;")
                        .arg(quoteName(table), QString::number(start), QString::number(limit), rowid),
                    rows, true, lastRowid);
}

int QuillonSQL::readRowTextsFrom(const QString &table, qint64 start, int limit, const RowTexts &take,
                                 qint64 *lastRowid)
{
    if (!m_db)
        return -1;
    // Windows of one table differ only in the two bound numbers, so the statement is prepared
    // again just when the table changes.
    if (!m_window || m_windowTable != table) {
        finalizeWindow();
        const QString rowid = rowidName(table);
        if (rowid.isEmpty())
            return -1;
        const QByteArray sql = toSqlText(
            QStringLiteral("select %2, * from %1 where %2 >= ?1 order by %2 limit ?2;").arg(quoteName(table), rowid));
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &m_window, nullptr) != SQLITE_OK) {
            finalizeWindow();
            return -1;
        }
        m_windowTable = table;
    }
    sqlite3_stmt *st = m_window;
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, start);
    sqlite3_bind_int(st, 2, limit);
    const int columns = sqlite3_column_count(st);
    QVector<const char *> cells(qMax(columns - 1, 0));
    int n = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int c = 1; c < columns; ++c)
            cells[c - 1] = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
        take(cells.constData(), cells.size());
        if (lastRowid)
            *lastRowid = sqlite3_column_int64(st, 0);
        ++n;
    }
    sqlite3_reset(st);
    // Rows read before an error have already gone to take, so on -1 the caller has to discard what
    // it collected.
    return rc == SQLITE_DONE ? n : -1;
}

int QuillonSQL::readRowsByTime(const QDateTime &from, const QDateTime &to, QVector<QStringList> &rows)
{
    if (!m_db)
        return 0;
    const QString rowid = rowidName(m_table);
    if (rowid.isEmpty())
        return -1;
    // Both ends of the range are included. The rows come in rowid order, not sorted by logtime.
    return readInto(QStringLiteral("select * from %1 where logtime between %2 and %3 order by %4;")
                        .arg(quoteName(m_table),
                             quoteValue(from.toString(QLatin1String(kTimeFormat))),
                             quoteValue(to.toString(QLatin1String(kTimeFormat))), rowid),
                    rows, false, nullptr);
}

bool QuillonSQL::rangeStats(const QDateTime &from, const QDateTime &to, int &count, int &last, int &first)
{
    return rangeStats(m_table, from, to, count, last, first);
}

bool QuillonSQL::rangeStats(const QString &table, const QDateTime &from, const QDateTime &to, int &count, int &last,
                            int &first)
{
    if (!m_db) {
        count = last = first = 0;
        return false;
    }
    const QString rowid = rowidName(table);
    QVector<qint64> v;
    if (rowid.isEmpty()
        || !queryNumbers(
            QStringLiteral("select count(*), max(%4), min(%4) from %1 where logtime between %2 and %3;")
                .arg(quoteName(table), quoteValue(from.toString(QLatin1String(kTimeFormat))),
                     quoteValue(to.toString(QLatin1String(kTimeFormat))), rowid),
            &v)
        || v.size() < 3)
        return true;
    count = int(v.at(0));
    // max and min over no rows are NULL, so they are taken as rowids only when something was
    // counted.
    if (count == 0) {
        last = first = 0;
    } else {
        last = int(v.at(1));
        first = int(v.at(2));
    }
    return true;
}

void QuillonSQL::createTable(const QString &name, const QStringList &columns)
{
    if (!m_db)
        return;
    QString sql = QStringLiteral("create table %1 (\"logtime\" datetime").arg(quoteName(name));
    for (const QString &c : columns)
        sql += QStringLiteral(", %1 varchar").arg(quoteName(c));
    sql += QLatin1String(");");
    exec(sql);
    // rowidName may have kept an answer from before the table existed, and a new column can hide
    // the name it chose.
    m_rowidNames.remove(name);
    m_table = name;
    // insertRow writes to this table. setTable leaves it alone, so reading another table does not
    // redirect the inserts.
    m_insertTable = name;
}

void QuillonSQL::insertRow(const QStringList &values, const QDateTime &time)
{
    if (!m_db)
        return;
    // The statement names no columns, so values go in by position: the time first, then one value
    // per column in the order createTable was given.
    QString sql = QStringLiteral("insert into %1 values (%2")
                      .arg(quoteName(m_insertTable), quoteValue(time.toString(QLatin1String(kTimeFormat))));
    for (const QString &v : values)
        sql += QLatin1String(", ") + quoteValue(v);
    sql += QLatin1String(");");
    exec(sql);
}

void QuillonSQL::clearTable()
{
    exec(QStringLiteral("delete from %1;").arg(quoteName(m_table)));
}

void QuillonSQL::deleteOldest()
{
    const QString rowid = rowidName(m_table);
    if (rowid.isEmpty())
        return;
    // The smallest rowid counts as the oldest, so one call removes one row. On an empty table
    // min() is NULL, the comparison is not true and nothing is deleted.
    exec(QStringLiteral("delete from %1 where %2 <= (select min(%2) from %1);").arg(quoteName(m_table), rowid));
}
