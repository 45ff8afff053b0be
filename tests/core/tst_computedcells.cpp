// Which tables of an SQLite file compute their cells as they are read: real
// files made here, asked through a handle of their own.

#include "core/computedcells.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

class TestComputedCells : public QObject
{
    Q_OBJECT

private slots:
    void tables_data();
    void tables();
    void noHandle();
};

void TestComputedCells::tables_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("computes");
    // Yields a million characters from a few bytes of schema, so a cell can be far larger than
    // anything stored in the file.
    const QString big = QStringLiteral("printf('%.*c', 1000000, 'x')");
    QTest::newRow("stored columns") << "create table t(a integer, b text)" << "t" << false;
    QTest::newRow("virtual generated column") << "create table t(a, b as (" + big + "))" << "t" << true;
    // Computed when the row is written; reading it just fetches the stored result.
    QTest::newRow("stored generated column") << "create table t(a, b as (a * 2) stored)" << "t" << false;
    QTest::newRow("view") << "create view t as select " + big + " as b" << "t" << true;
    QTest::newRow("view, name in other case") << "create view Hisalarm as select 1 as b" << "HISALARM" << true;
    QTest::newRow("another table computes") << "create table t(a); create table u(a, b as (" + big + "))" << "t"
                                            << false;
    QTest::newRow("no such table") << "create table t(a)" << "missing" << false;
    // The table is called a'b"c. The schema doubles the double quote as SQL demands, while the
    // function gets the bare name.
    QTest::newRow("quotes in the name") << "create table \"a'b\"\"c\"(a, b as (a + 1))" << "a'b\"c" << true;
}

void TestComputedCells::tables()
{
    QFETCH(QString, schema);
    QFETCH(QString, table);
    QFETCH(bool, computes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("db"));
    {
        // Connection and query live in this block so that both are gone before removeDatabase(),
        // which warns about a connection still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // The statements are run one by one, so a schema may contain a semicolon followed by a
        // space just between two statements.
        for (const QString &s : schema.split(QStringLiteral("; ")))
            QVERIFY2(q.exec(s), qPrintable(q.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make"));

    sqlite3 *handle = nullptr;
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Kept in a variable so that the handle is closed before the comparison, which leaves the
    // function when it fails.
    const bool result = sqliteComputesCells(handle, table);
    sqlite3_close(handle);
    QCOMPARE(result, computes);
}

// Without a handle the answer is no, the same as for a missing table.
void TestComputedCells::noHandle()
{
    QVERIFY(!sqliteComputesCells(nullptr, QStringLiteral("t")));
}

QTEST_GUILESS_MAIN(TestComputedCells)
#include "tst_computedcells.moc"
