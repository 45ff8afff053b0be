// Opening SQLite files from outside: hostile files made here with SQLite
// itself, read back through the guarded connection.

#include "core/untrusteddatabase.h"

#include "tests/support/fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

// Builds SQLite files with plain SQLite and checks what a guarded connection lets a reader do with
// them. A test writes its file in a temporary directory, mostly through make(), opens it through
// UntrustedDatabase and then reads with rowsOf() or asks for a verdict on a table. Writing goes
// over a separate, unguarded connection, so a file can hold schemas that the guarded one refuses.
// The remaining tests use up the step and temporary storage limits, look for files left beside the
// database, guard a connection opened by Qt and check the computed output limit.
static const TestSupport::Fixture fixture;

namespace {

// Runs the statements on a writable file of that path.
bool make(const QString &path, const QString &sql, QString *error = nullptr)
{
    sqlite3 *db = nullptr;
    // sqlite3_open usually hands out a connection even when it fails, so the failure path has to
    // close it too; closing a null pointer does nothing.
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    char *message = nullptr;
    // Statements run one after the other and stop at the first failure. The message is allocated
    // by SQLite, so it is copied into the QString before sqlite3_free releases it; freeing null is
    // harmless.
    const bool ok = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok && error)
        *error = QString::fromUtf8(message);
    sqlite3_free(message);
    sqlite3_close(db);
    return ok;
}

// The statement's rows on the guarded connection, or -1 when it fails.
qint64 rowsOf(sqlite3 *db, const char *sql, QString *error = nullptr)
{
    sqlite3_stmt *stmt = nullptr;
    // On a failed prepare the statement stays null and finalizing it does nothing. The error text
    // is copied first because later calls on the connection may replace it.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        return -1;
    }
    qint64 rows = 0;
    int rc;
    // The loop leaves with SQLITE_DONE after the last row or with an error code when a step fails,
    // so a limit that strikes in mid-statement shows up here and not in prepare.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        ++rows;
    if (rc != SQLITE_DONE && error)
        *error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    // Rows read before a failure are not reported: a statement interrupted after 500 rows gives
    // -1, which keeps it apart from an empty result of 0.
    return rc == SQLITE_DONE ? rows : -1;
}

} // namespace

// QTest finds the private slots through the meta-object. A slot with a _data partner runs once per
// row the partner adds, the others run once.
class TestUntrustedDatabase : public QObject
{
    Q_OBJECT

private slots:
    void tables_data();
    void tables();
    void refusalNamesTheFirst();
    void filesThatDoNotOpen_data();
    void filesThatDoNotOpen();
    void budgetEndsEveryStatement();
    void temporaryStoreIsBounded();
    void walFileLeavesNothingBeside();
    void namesThatLookLikeUriParts();
    void qtConnectionIsGuarded();
    void outputLimit_data();
    void outputLimit();
};

void TestUntrustedDatabase::tables_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("expected");
    // The verdicts travel through the data table as int, which QTest can store and print without a
    // registered enum type.
    const int ordinary = int(UntrustedDatabase::Table::Ordinary);
    const int refused = int(UntrustedDatabase::Table::Refused);
    const int missing = int(UntrustedDatabase::Table::Missing);
    // A short expression that yields 100000 characters when evaluated. A file using it stays small
    // while a single cell read from it would be large.
    const QString big = QStringLiteral("printf('%.*c', 100000, 'x')");
    QTest::newRow("stored columns") << "create table t(a integer, b text); insert into t values(1, 'x')" << "t"
                                    << ordinary;
    QTest::newRow("short defaults") << "create table t(a integer default 0, b text default '', c default "
                                       "current_timestamp)"
                                    << "t" << ordinary;
    QTest::newRow("no such table") << "create table t(a)" << "missing" << missing;
    QTest::newRow("view") << "create view t as select " + big + " as b" << "t" << refused;
    // SQLite compares table names without regard to ASCII case, so the lookup has to find Hisalarm
    // under HISALARM; a lookup that respects case would answer Missing.
    QTest::newRow("view, name in other case") << "create view Hisalarm as select 1 as b" << "HISALARM" << refused;
    QTest::newRow("a view beside does not matter") << "create table t(a); create view v as select 1" << "t"
                                                   << ordinary;
    QTest::newRow("virtual generated column") << "create table t(a, b as (" + big + "))" << "t" << refused;
    QTest::newRow("stored generated column") << "create table t(a, b as (a * 2) stored)" << "t" << refused;
    // Adding a column does not rewrite stored rows. The row inserted before has no value for big,
    // so each read of it would supply the 1000 character default from the schema.
    QTest::newRow("long default") << "create table t(a); insert into t values(1); alter table t add column big "
                                     "default '"
                                         + QString(1000, QLatin1Char('x')) + "'"
                                  << "t" << refused;
    QTest::newRow("without rowid") << "create table t(a primary key, b) without rowid" << "t" << refused;
    // The content option makes the full-text table fetch its columns from v, so reading t would
    // run the view although t itself is no view.
    QTest::newRow("fts4 over a view") << "create view v as select 1 as docid, " + big
                                             + " as b; create virtual table t using fts4(content='v', b)"
                                      << "t" << refused;
    QTest::newRow("fts5 over a view") << "create view v as select 1 as rowid, " + big
                                             + " as b; create virtual table t using fts5(b, content='v')"
                                      << "t" << refused;
    // Creating f also creates ordinary-looking helper tables such as f_content. The row asks for
    // the helper by name, not for f.
    QTest::newRow("fts shadow table") << "create virtual table f using fts4(b)" << "f_content" << refused;
    QTest::newRow("rtree") << "create virtual table t using rtree(id, x0, x1)" << "t" << refused;
    // In SQL the inner double quote is doubled, so the real name is a'b"c. The generated column
    // makes the right answer Refused; a lookup that trips over either quote would not find the
    // table and could not give it.
    QTest::newRow("quotes in the name") << "create table \"a'b\"\"c\"(a, b as (a + 1))" << "a'b\"c" << refused;
}

void TestUntrustedDatabase::tables()
{
    QFETCH(QString, schema);
    QFETCH(QString, table);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db"));
    QString error;
    // Where SQLite is built without fts4, fts5 or rtree, the row stops here and shows SQLite's own
    // message.
    QVERIFY2(make(path, schema, &error), qPrintable(error));
    UntrustedDatabase db;
    QVERIFY2(db.open(path), qPrintable(db.errorText()));
    QString why;
    QCOMPARE(int(db.table(table, &why)), expected);
    // A reason is given for Refused and for nothing else: Ordinary and Missing both leave the text
    // empty.
    QCOMPARE(why.isEmpty(), expected != int(UntrustedDatabase::Table::Refused));
    // Nothing reads a view's cells on this connection.
    if (schema.startsWith(QLatin1String("create view")))
        QCOMPARE(rowsOf(db.handle(), ("select * from " + table).toUtf8().constData()), qint64(-1));
}

void TestUntrustedDatabase::refusalNamesTheFirst()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db"));
    QVERIFY(make(path, QStringLiteral("create table a(x); create view b as select 1; create table c(x)")));
    UntrustedDatabase db;
    QVERIFY(db.open(path));
    QVERIFY(db.refusal({QStringLiteral("a"), QStringLiteral("c")}).isEmpty());
    // An acceptable list gives an empty text, otherwise the text holds the offending name in
    // double quotes. Here a passes and the view b is the one named.
    QVERIFY(db.refusal({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}).contains(QLatin1String("\"b\"")));
    QVERIFY(db.refusal({QStringLiteral("a"), QStringLiteral("d")}).contains(QLatin1String("\"d\"")));
    // With false as second argument a table that does not exist is no reason to refuse; the line
    // before shows that by default it is.
    QVERIFY(db.refusal({QStringLiteral("a"), QStringLiteral("d")}, false).isEmpty());
}

void TestUntrustedDatabase::filesThatDoNotOpen_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("opens");
    // SQLite takes a file of zero bytes for a valid database without tables, so this one opens.
    QTest::newRow("empty file") << QByteArray() << true;
    QTest::newRow("text") << QByteArray("a,b\n1,2\n") << false;
    // The length is given because the header's sixteenth byte is a NUL, at which a plain
    // conversion from the literal would stop after 15 bytes.
    QTest::newRow("header only") << QByteArray("SQLite format 3\0", 16) << false;
    // A marker, not file content: filesThatDoNotOpen() builds a real database for it and then
    // overwrites one page.
    QTest::newRow("damaged page") << QByteArray("damage") << false;
}

void TestUntrustedDatabase::filesThatDoNotOpen()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, opens);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db"));
    if (bytes == "damage") {
        QVERIFY(make(path, QStringLiteral("pragma page_size = 1024; create table t(a, b);"
                                          "with recursive c(x) as (select 1 union all select x + 1 from c limit 2000)"
                                          " insert into t select x, printf('%.*c', 50, 'y') from c")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // An interior page of the table's b-tree turned to noise.
        QVERIFY(file.seek(3 * 1024));
        // Writes bytes 3072 to 4095, exactly the fourth page, so the file header and the
        // neighbouring pages stay as SQLite wrote them.
        QVERIFY(file.write(QByteArray(1024, '\x7f')) == 1024);
    } else {
        // The file object ends with this block, which flushes and closes it before the database is
        // opened.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    UntrustedDatabase db;
    QCOMPARE(db.open(path), opens);
    QCOMPARE(db.errorText().isEmpty(), opens);
    QCOMPARE(db.isOpen(), opens);
}

void TestUntrustedDatabase::budgetEndsEveryStatement()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db"));
    QVERIFY(make(path, QStringLiteral("create table t(a)")));
    UntrustedDatabase::Limits limits;
    limits.stepsFloor = 2000000;
    UntrustedDatabase db;
    QVERIFY(db.open(path, limits));
    QVERIFY(!db.budgetSpent());
    // An ordinary read fits into the budget and yields 0 rows, not -1, so the failure that follows
    // comes from the work done and not from the connection.
    QVERIFY(rowsOf(db.handle(), "select * from t") == 0);
    QString error;
    // The recursion has no limit, so nothing but the budget can end this statement; without it the
    // test would hang.
    QCOMPARE(rowsOf(db.handle(), "with recursive c(x) as (select 1 union all select x + 1 from c) select x from c",
                    &error),
             qint64(-1));
    QVERIFY2(error.contains(QLatin1String("interrupt")), qPrintable(error));
    QVERIFY(db.budgetSpent());
    // Spent for good: the next statement ends too.
    QCOMPARE(rowsOf(db.handle(), "with recursive c(x) as (select 1 union all select x + 1 from c limit 5000) "
                                 "select x from c"),
             qint64(-1));
}

void TestUntrustedDatabase::temporaryStoreIsBounded()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db"));
    QVERIFY(make(path, QStringLiteral("create table t(a)")));
    UntrustedDatabase::Limits limits;
    // Two limits are set apart on purpose: 2 << 20 allows 2097152 bytes of temporary storage,
    // while 2^40 steps leave the step budget out of reach, so a failure must come from storage.
    limits.tempFloor = 2 << 20;
    limits.stepsFloor = qint64(1) << 40;
    UntrustedDatabase db;
    QVERIFY(db.open(path, limits));
    // Asks for temporary data in files and a cache of ten pages, so that a large sort spills to
    // disk instead of staying in memory.
    sqlite3_exec(db.handle(), "pragma temp_store = file; pragma cache_size = 10", nullptr, nullptr, nullptr);
    // Sorting by random blobs leaves no order to reuse, so all rows must be held before the first
    // comes out. 1000 rows carry 200000 bytes of blobs and fit into 2 MiB; 200000 rows carry
    // 40000000 and do not.
    const char *sort = "with recursive c(x) as (select 1 union all select x + 1 from c limit %1)"
                       " select x, randomblob(200) as r from c order by r";
    QString error;
    QCOMPARE(rowsOf(db.handle(), QString::fromLatin1(sort).arg(1000).toUtf8().constData(), &error), qint64(1000));
    QCOMPARE(rowsOf(db.handle(), QString::fromLatin1(sort).arg(200000).toUtf8().constData(), &error), qint64(-1));
    QVERIFY2(error.contains(QLatin1String("full")), qPrintable(error));
}

void TestUntrustedDatabase::walFileLeavesNothingBeside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db"));
    QVERIFY(make(path, QStringLiteral("pragma journal_mode = wal; create table t(a); insert into t values(1), (2)")));
    // The last connection to close writes the log back and deletes it, yet the file's header still
    // says WAL. An ordinary reader would create the side files again.
    QVERIFY(!QFile::exists(path + "-wal"));
    {
        UntrustedDatabase db;
        QVERIFY2(db.open(path), qPrintable(db.errorText()));
        QCOMPARE(rowsOf(db.handle(), "select * from t"), qint64(2));
        QVERIFY(!QFile::exists(path + "-wal"));
        QVERIFY(!QFile::exists(path + "-shm"));
    }
    QVERIFY(!QFile::exists(path + "-wal"));
    QVERIFY(!QFile::exists(path + "-shm"));
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        QFile beside(path + suffix);
        QVERIFY(beside.open(QIODevice::WriteOnly));
    }
    // The side files are empty stand-alone files made above, and the listing includes hidden ones,
    // so an empty list proves that the database and all three companions are gone.
    QVERIFY(UntrustedDatabase::removeFiles(path));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestUntrustedDatabase::namesThatLookLikeUriParts()
{
    QTemporaryDir dir;
    // Question mark, ampersand, hash and percent sign have a meaning in a URI. Left unescaped, the
    // path would end at the question mark and %20 would turn into a space, naming another file.
    const QString path = dir.filePath(QStringLiteral("a?mode=rwc&b#c%20 d 温度"));
    QVERIFY(make(path, QStringLiteral("create table t(a); insert into t values(1)")));
    UntrustedDatabase db;
    QVERIFY2(db.open(path), qPrintable(db.errorText()));
    QCOMPARE(rowsOf(db.handle(), "select * from t"), qint64(1));
    // A misread name could also create a second file, so the directory must hold just the one that
    // was made.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
}

void TestUntrustedDatabase::qtConnectionIsGuarded()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("remote.dat"));
    QVERIFY(make(path, QStringLiteral("create table t(a); insert into t values(1); create view v as select "
                                      "printf('%.*c', 1000, 'x')")));
    {
        // The block destroys the connection object and the query before removeDatabase(), which
        // warns and leaves queries unusable while copies are still in use.
        QSqlDatabase qt = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("guarded"));
        qt.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        qt.setDatabaseName(UntrustedDatabase::uri(path));
        QVERIFY2(qt.open(), qPrintable(qt.lastError().text()));
        const QVariant handle = qt.driver()->handle();
        // The cast below goes through an untyped pointer, so the type held by the variant has to
        // be checked first.
        QCOMPARE(handle.typeName(), "sqlite3*");
        UntrustedDatabase guard;
        QVERIFY2(guard.guard(*static_cast<sqlite3 *const *>(handle.data()), path), qPrintable(guard.errorText()));
        QSqlQuery q(qt);
        QVERIFY(q.exec(QStringLiteral("select a from t")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QVERIFY(!q.exec(QStringLiteral("select * from v")));
        QVERIFY(!q.exec(QStringLiteral("insert into t values(2)")));
        // The guard lets go of the handle while it is still open; qt.close() then closes the
        // connection that the handle belongs to.
        guard.close();
        qt.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("guarded"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("remote.dat")});
}

void TestUntrustedDatabase::outputLimit_data()
{
    QTest::addColumn<qint64>("file");
    QTest::addColumn<qint64>("limit");
    QTest::newRow("empty") << qint64(0) << UntrustedDatabase::OutputFloor;
    QTest::newRow("small") << qint64(4096) << UntrustedDatabase::OutputFloor;
    // Here the limit is sixteen times the file: 10 MiB gives 160 MiB. For 4096 bytes that would be
    // 65536, and the floor applies instead.
    QTest::newRow("ten megabytes") << (qint64(10) << 20) << (qint64(160) << 20);
    // Sixteen times this size does not fit into qint64, so the expected result is the largest
    // value and not a wrapped one.
    QTest::newRow("past the range") << std::numeric_limits<qint64>::max() / 2 << std::numeric_limits<qint64>::max();
}

void TestUntrustedDatabase::outputLimit()
{
    QFETCH(qint64, file);
    QFETCH(qint64, limit);
    QCOMPARE(UntrustedDatabase::outputLimit(file), limit);
}

QTEST_GUILESS_MAIN(TestUntrustedDatabase)
#include "tst_untrusteddatabase.moc"
