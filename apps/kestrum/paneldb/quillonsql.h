#pragma once

#include "core/untrusteddatabase.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVector>

#include <functional>

struct sqlite3;
struct sqlite3_stmt;

// A thin reader (and small writer) over one SQLite file of a panel: history
// data and history alarms. Every name is quoted as an identifier and every
// value as a string literal, so no name or value changes what a statement does.
class QuillonSQL : public QObject
{
    Q_OBJECT
public:
    explicit QuillonSQL(const QString &path, QObject *parent = nullptr);
    ~QuillonSQL() override; // closes a connection left open

    bool open();
    // Opens the file through the gate for files from outside (read-only,
    // immutable, bounded); false with the cause in error.
    bool openUntrusted(QString *error = nullptr);
    // The gate of an untrusted open, null otherwise.
    const UntrustedDatabase *gate() const { return m_gate.isOpen() ? &m_gate : nullptr; }
    void close();
    // SQLite's text for the last failure on the connection, for the log.
    QString errorText() const;
    QStringList tableNames();
    void setTable(const QString &name);

    int rowCount();
    int rowCount(const QString &table);
    qint64 firstRowid();
    qint64 firstRowid(const QString &table);
    qint64 lastRowid();
    qint64 lastRowid(const QString &table);
    void columnNames(QStringList &names);
    void columnNames(const QString &table, QStringList &names);
    // The name under which the table's own rowid is read: "rowid", or
    // "_rowid_" or "oid" when a column of that name hides it; empty when
    // columns hide all three.
    QString rowidName(const QString &table);
    // Rows whose rowid is at least the window start (the first rowid plus
    // start on the current table; start itself on a named table).
    int readRows(int start, int limit, QVector<QStringList> &rows);
    int readRows(const QString &table, qint64 start, int limit, QVector<QStringList> &rows);
    // As the named-table readRows, and hands back the rowid of the last row read
    // so the next window can start right above it.
    int readRowsFrom(const QString &table, qint64 start, int limit, QVector<QStringList> &rows, qint64 *lastRowid);
    // The same window handed row by row to take as the cells' UTF-8 texts
    // (null for NULL; each text ends at its first zero byte), valid during
    // the call only. The statement is prepared once per table. -1 on an error.
    using RowTexts = std::function<void(const char *const *cells, int count)>;
    int readRowTextsFrom(const QString &table, qint64 start, int limit, const RowTexts &take, qint64 *lastRowid);

    int readRowsByTime(const QDateTime &from, const QDateTime &to, QVector<QStringList> &rows);
    bool rangeStats(const QDateTime &from, const QDateTime &to, int &count, int &last, int &first);
    bool rangeStats(const QString &table, const QDateTime &from, const QDateTime &to, int &count, int &last,
                    int &first);
    void createTable(const QString &name, const QStringList &columns);
    void insertRow(const QStringList &values, const QDateTime &time);
    void clearTable();
    void deleteOldest();

    static QString quoteName(const QString &name);
    static QString quoteValue(const QString &value);

private:
    static QByteArray toSqlText(const QString &text);
    static QString fromSqlText(const char *text);
    // Runs a query; false when it fails. cells holds (rows + 1) * columns texts, names first.
    bool query(const QString &sql, QVector<QString> *cells, int *rows, int *columns);
    bool queryNumbers(const QString &sql, QVector<qint64> *values);
    int readInto(const QString &sql, QVector<QStringList> &rows, bool leadingRowid, qint64 *lastRowid);
    void exec(const QString &sql);

    qint64 m_firstRowid = 0;
    QByteArray m_path;
    QString m_insertTable;
    QString m_table;
    void finalizeWindow();

    UntrustedDatabase m_gate;
    QString m_filePath;
    QHash<QString, QString> m_rowidNames;
    sqlite3 *m_db = nullptr;
    char **m_result = nullptr;
    sqlite3_stmt *m_window = nullptr;
    QString m_windowTable;
};
