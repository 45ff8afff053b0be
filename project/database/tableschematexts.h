#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QString>

// The CREATE statement texts of every table of a connection, read in one
// statement; while the object lives, the table accessors bound on that
// connection on this thread take their table's text from it instead of
// asking the schema table each. Only for a connection whose schema can't
// change meanwhile: a read-only connection inside its read transaction.
class TableSchemaTexts
{
public:
    explicit TableSchemaTexts(const QSqlDatabase &database);
    ~TableSchemaTexts();

    TableSchemaTexts(const TableSchemaTexts &) = delete;
    TableSchemaTexts &operator=(const TableSchemaTexts &) = delete;

    // The table's key (its name and statement texts, a temporary table's
    // first) from the texts of this thread for that connection: 1 when the
    // table is there, 0 when not, -1 when there are no texts to ask.
    static int find(const QSqlDatabase &database, const QString &table, QString *key);

private:
    QString m_connection;
    bool m_read = false;
    QHash<QString, QString> m_keys;
    TableSchemaTexts *m_previous;
};
