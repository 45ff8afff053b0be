// The panel database reader and the export of history data and alarms to CSV.
#include "historyexport.h"
#include "quillonsql.h"

#include "core/untrusteddatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>

#include <sqlite3.h>

#include <limits>

namespace {

// Runs one or more statements and stops at the first that fails. The handle is closed in either
// case, since sqlite3_open can hand one out even when it fails.
bool run(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK
        && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// A missing file and an empty one both give an empty array, so a test that must tell them apart
// asks QFile::exists as well.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Inserts the rowids from..to, both included, with the rowid repeated in the text: rowid 7 holds
// 'r7'. One transaction around them saves a disk sync for each row.
QString rows(const QString &table, int from, int to)
{
    QString sql = QStringLiteral("begin;");
    for (int i = from; i <= to; ++i)
        sql += QStringLiteral("insert into \"%1\"(rowid, v) values (%2, 'r%2');").arg(table).arg(i);
    return sql + QStringLiteral("commit;");
}

} // namespace

// Each test builds its own database in a temporary folder, so the order of the tests does not
// matter. The codes they expect from convertDatabaseToCsv are 0 for success, 2 for a table name
// that cannot be part of a file name, -1 for a missing file, -2 for refused content, -4 for alarms
// without a readable alarm table and -5 for an alarm table without rows.
class TestHistoryExport : public QObject
{
    Q_OBJECT
private slots:
    void reader();
    void notSqlite_data();
    void notSqlite();
    void rowidGapsNeitherRepeatNorDrop();
    void quotingAndProgress();
    void tableNamesLeavingTheFolder_data();
    void tableNamesLeavingTheFolder();
    void alarms();
    void computedColumns_data();
    void computedColumns();
    void alarmsFromAView();
    void cells_data();
    void cells();
    void windowTextsAgreeWithRows();
    void extremeRowids_data();
    void extremeRowids();
    void refusedTables_data();
    void refusedTables();
    void columnsNamedRowid_data();
    void columnsNamedRowid();
    void outputIsBounded_data();
    void outputIsBounded();
    void alarmRefusalLeavesNoCsv_data();
    void alarmRefusalLeavesNoCsv();
    void walDatabaseLeavesNothingBeside();
};

void TestHistoryExport::reader()
{
    QTemporaryDir dir;
    // The table name holds a quote, a semicolon and a space, so a query that does not quote it
    // properly fails or runs as two statements.
    const QString path = dir.filePath(QStringLiteral("h.db"));
    QVERIFY(run(path, QStringLiteral("create table \"a\"\"b;c d\"(x, y); insert into \"a\"\"b;c d\" values (NULL, '温度');"
                                     "create table e(x);")));
    QuillonSQL db(path);
    QVERIFY(db.open());
    QCOMPARE(db.tableNames(), (QStringList{QStringLiteral("a\"b;c d"), QStringLiteral("e")}));
    QCOMPARE(db.rowCount(QStringLiteral("a\"b;c d")), 1);
    // An unknown table counts as -1, apart from an empty one, but firstRowid gives 0 for both.
    QCOMPARE(db.rowCount(QStringLiteral("missing")), -1);
    QCOMPARE(db.firstRowid(QStringLiteral("missing")), 0);
    QCOMPARE(db.firstRowid(QStringLiteral("e")), 0);
    QStringList names;
    // The table has a column x but no rows, and in that case no names are given.
    db.columnNames(QStringLiteral("e"), names);
    QVERIFY(names.isEmpty());
    QVector<QStringList> got;
    QCOMPARE(db.readRows(QStringLiteral("a\"b;c d"), 0, 10, got), 1);
    QCOMPARE(got.at(0), (QStringList{QString(), QStringLiteral("温度")}));
    // Reading past the end returns 0 and leaves the rows collected before in place, so the size
    // stays 1.
    QCOMPARE(db.readRows(QStringLiteral("a\"b;c d"), 5, 10, got), 0);
    QCOMPARE(got.size(), 1);
    db.close();
    // On a closed database the count is 0, not the -1 of an unknown table.
    QCOMPARE(db.rowCount(QStringLiteral("e")), 0);

    const QString text = dir.filePath(QStringLiteral("t.txt"));
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(200, 'x'));
    f.close();
    QuillonSQL bad(text);
    // SQLite reads the file only at the first query, so opening a text file succeeds and the
    // failure shows in the calls that follow.
    QVERIFY(bad.open());
    QVERIFY(bad.tableNames().isEmpty());
    QCOMPARE(bad.rowCount(QStringLiteral("x")), -1);
    bad.close();
}

void TestHistoryExport::notSqlite_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("hello, this is not a database at all");
    // The first 11 bytes of the 16-byte SQLite header, so a check that compares only the bytes
    // present would let it through.
    QTest::newRow("short") << QByteArray("SQLite form");
}

void TestHistoryExport::notSqlite()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    QCOMPARE(HistoryExport::convertDatabaseToCsv(path, HistoryExport::HistoryData), -2);
    QCOMPARE(HistoryExport::convertDatabaseToCsv(path, HistoryExport::HistoryAlarm), -2);
    // Only the input is left: a refusal makes no CSV file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    QCOMPARE(HistoryExport::convertDatabaseToCsv(dir.filePath(QStringLiteral("missing")), 0), -1);
}

void TestHistoryExport::rowidGapsNeitherRepeatNorDrop()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h"));
    // 150 rows, a gap of 849 rowids, then 300 rows. The reader goes in windows of 200 rows, so the
    // first one spans the gap and ends at rowid 1049. The next has to start from the last rowid
    // read, not from a count of rows.
    QVERIFY(run(path, QStringLiteral("create table t(v);") + rows(QStringLiteral("t"), 1, 150)
                          + rows(QStringLiteral("t"), 1000, 1299)));
    QCOMPARE(HistoryExport::convertDatabaseToCsv(path, HistoryExport::HistoryData), 0);
    const QList<QByteArray> lines = fileBytes(path + QStringLiteral("_t.csv")).split('\n');
    // The header, 450 rows and the empty piece after the last line break.
    QCOMPARE(lines.size(), 1 + 450 + 1);
    QCOMPARE(lines.first(), QByteArray("v,"));
    QCOMPARE(lines.at(1), QByteArray("r1,"));
    QCOMPARE(lines.at(151), QByteArray("r1000,"));
    QCOMPARE(lines.at(450), QByteArray("r1299,"));
    QCOMPARE(lines.last(), QByteArray());
}

void TestHistoryExport::quotingAndProgress()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h"));
    // The names show how headers are shortened: "temp__1" loses everything from the double
    // underscore, "a__" stays whole as nothing follows it, and "__xy" becomes empty.
    QString sql = QStringLiteral("create table a(\"temp__1\", \"a__\", \"__xy\"); create table b(v); create table c(v);"
                                 "insert into a values ('x,y', 'q\"r', 'line\nend');"
                                 "insert into a values ('温度', NULL, 'plain');");
    // With the two rows above this makes 300 rows, which is more than one window.
    for (int i = 0; i < 298; ++i)
        sql += QStringLiteral("insert into a values (%1, 2, 3);").arg(i);
    sql += rows(QStringLiteral("b"), 1, 100);
    QVERIFY(run(path, sql));
    // Puts an old file where the export of the empty table c would go. Its content does not
    // matter.
    QFile::copy(QStringLiteral(KESTRUM_TEST_DATA "/recipe_golden.bin"), path + QStringLiteral("_c.csv"));
    QList<int> progress;
    QStringList messages;
    HistoryExport::Progress p;
    p.fileSize = [&](int v) { progress << v; };
    p.message = [&](const QString &m) { messages << m; };
    QCOMPARE(HistoryExport::convertDatabaseToCsv(path, HistoryExport::HistoryData, p), 0);
    // Of 400 rows in all, table a is read as 200 and 100 and table b as 100, which gives 200/400,
    // 300/400 and 400/400 after the starting 0. The empty table adds no step and no message.
    QCOMPARE(progress, (QList<int>{0, 50, 75, 100}));
    QCOMPARE(messages, (QStringList{QStringLiteral("正在生成csv文件..."), QStringLiteral("正在生成csv文件..."), QStringLiteral("正在生成csv文件...")}));
    const QByteArray a = fileBytes(path + QStringLiteral("_a.csv"));
    const QByteArray expected = QByteArray("temp,a__,,\n\"x,y\",\"q\"\"r\",\"line\nend\",\n")
        + QTextCodec::codecForName("GBK")->fromUnicode(QStringLiteral("温度,,plain,\n")) + "0,2,3,\n";
    // Only the start is compared, as the other rows follow one pattern. The bytes are shown in hex
    // on failure because GBK text is not readable as it is.
    QVERIFY2(a.startsWith(expected), a.left(80).toHex().constData());
    QVERIFY(!QFile::exists(path + QStringLiteral("_c.csv"))); // an empty table's old file goes
    // Table b is counted because its cells hold no line breaks; in table a a quoted break would
    // count as a line.
    QCOMPARE(fileBytes(path + QStringLiteral("_b.csv")).count('\n'), 101);
}

void TestHistoryExport::tableNamesLeavingTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("slash") << QStringLiteral("x/y");
    QTest::newRow("backslash") << QStringLiteral("x\\y");
    QTest::newRow("parent") << QStringLiteral("..");
    // Two dots are refused anywhere in the name, even where they do not form a parent folder.
    QTest::newRow("dots inside") << QStringLiteral("a..b");
}

void TestHistoryExport::tableNamesLeavingTheFolder()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    // The file for table "x/y" would be h_x/y.csv. The folder has to exist, or the write would
    // fail by itself and the test would prove nothing.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("h_x")));
    const QString path = dir.filePath(QStringLiteral("h"));
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    QVERIFY(run(path, QStringLiteral("create table a(v); insert into a values (1); create table \"%1\"(v);"
                                     "insert into \"%1\" values (1);").arg(quoted)));
    QCOMPARE(HistoryExport::convertDatabaseToCsv(path, HistoryExport::HistoryData), 2);
    // The harmless table a gets no file either: one bad name refuses the whole database.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("h")});
    QVERIFY(QDir(dir.filePath(QStringLiteral("h_x"))).entryList(QDir::Files).isEmpty());
}

void TestHistoryExport::alarms()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("al"));
    QVERIFY(run(path, QStringLiteral("create table hisalarm(id, kind, text, t);"
                                     "insert into hisalarm values (1, '2', 'say \"hi\"', 't1');"
                                     "insert into hisalarm values (5, '1', 'a,b', NULL);")));
    QCOMPARE(HistoryExport::convertDatabaseToCsv(path, HistoryExport::HistoryAlarm), 0);
    // Alarms are written differently from history data: the first column is left out, the kind
    // becomes a word, and the other cells are quoted even when they need not be. A NULL therefore
    // reads as a pair of quotes. The file name has no table name in it.
    QCOMPARE(fileBytes(path + QStringLiteral(".csv")),
             QByteArray("kind,text,t,\nANALOG_ALARM,\"say \"\"hi\"\"\",\"t1\",\nDIGIT_ALARM,\"a,b\",\"\",\n"));
    const QString empty = dir.filePath(QStringLiteral("empty"));
    QVERIFY(run(empty, QStringLiteral("create table hisalarm(id, kind);")));
    QCOMPARE(HistoryExport::convertDatabaseToCsv(empty, HistoryExport::HistoryAlarm), -5);
    // An empty alarm table leaves a file of zero bytes, without a header. The check that it exists
    // is needed since fileBytes gives the same for a missing file.
    QVERIFY(QFile::exists(empty + QStringLiteral(".csv")));
    QCOMPARE(fileBytes(empty + QStringLiteral(".csv")), QByteArray());
}

// A column computed as it is read makes its cell from the schema, not from
// the file: a few bytes could ask for gigabytes. Stored columns export.
void TestHistoryExport::computedColumns_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("lastLine");
    // Each row would read as a cell of a million letters, although the file holds just this short
    // expression.
    const QString computed = QStringLiteral("big as (printf('%.*c', 1000000, 'x'))");
    const QString stored = QStringLiteral("twice as (v * 2) stored");
    QTest::newRow("history data, computed") << int(HistoryExport::HistoryData) << "group1" << computed << -2 << QByteArray();
    QTest::newRow("history alarms, computed") << int(HistoryExport::HistoryAlarm) << "hisalarm" << computed << -2 << QByteArray();
    // No panel writes a generated column: a stored one is refused as well.
    QTest::newRow("history data, stored") << int(HistoryExport::HistoryData) << "group1" << stored << -2 << QByteArray();
    QTest::newRow("history alarms, stored") << int(HistoryExport::HistoryAlarm) << "hisalarm" << stored << -2
                                              << QByteArray();
    // The same name as an ordinary column is accepted, so the refusals above come from the column
    // being generated. It stays NULL and leaves an empty cell between the last two commas.
    QTest::newRow("history data, plain") << int(HistoryExport::HistoryData) << "group1" << "twice" << 0
                                         << QByteArray("3,3,,\n");
    QTest::newRow("history alarms, plain") << int(HistoryExport::HistoryAlarm) << "hisalarm" << "twice" << 0
                                           << QByteArray("DISCRETE_ALARM,\"\",\n");
}

void TestHistoryExport::computedColumns()
{
    QFETCH(int, type);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(int, result);
    QFETCH(QByteArray, lastLine);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h"));
    // The insert names id and v because SQLite takes no value for a generated column.
    QVERIFY(run(path, QStringLiteral("create table %1(id, v, %2);").arg(table, column)
                          + QStringLiteral("insert into %1(id, v) values (1, 1), (2, 2), (3, 3);").arg(table)));
    QCOMPARE(HistoryExport::convertDatabaseToCsv(path, type), result);
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    if (result != 0) {
        QCOMPARE(files, QStringList{QStringLiteral("h")});
        return;
    }
    QCOMPARE(files.size(), 2);
    // The folder holds the database and one CSV file, whose name depends on the type, so the one
    // not called "h" is taken.
    const QByteArray csv = fileBytes(dir.filePath(files.at(files.at(0) == QLatin1String("h") ? 1 : 0)));
    QVERIFY2(csv.endsWith(lastLine), csv.constData());
}

// A view computes every cell as it is read, as a virtual column does.
void TestHistoryExport::alarmsFromAView()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h"));
    // The view has the name of the alarm table, and it is refused with -2 instead of being taken
    // for a missing table, which gives -4.
    QVERIFY(run(path, QStringLiteral("create table a(id, v); insert into a values (1, 1);"
                                     "create view hisalarm as select id, v, printf('%.*c', 1000000, 'x') as big from a;")));
    QCOMPARE(HistoryExport::convertDatabaseToCsv(path, HistoryExport::HistoryAlarm), -2);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("h")});
}

// One cell of every kind through the export: the CSV holds it as the
// decoded text, quoted where needed, in GBK.
void TestHistoryExport::cells_data()
{
    QTest::addColumn<QString>("literal");
    QTest::addColumn<QByteArray>("expected");
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    QTest::newRow("plain") << "'abc'" << QByteArray("abc");
    QTest::newRow("comma") << "'a,b'" << QByteArray("\"a,b\"");
    // The text is "a"" with three quotes. Each is doubled and a pair goes around the whole, which
    // makes three quotes before the letter and five after it.
    QTest::newRow("quotes") << "'\"a\"\"'" << QByteArray("\"\"\"a\"\"\"\"\"");
    QTest::newRow("cr") << "'a' || char(13) || 'b'" << QByteArray("\"a\rb\"");
    // NULL and an empty text both leave nothing between the commas, so the CSV does not tell them
    // apart.
    QTest::newRow("null") << "NULL" << QByteArray();
    QTest::newRow("empty") << "''" << QByteArray();
    QTest::newRow("integer") << "-42" << QByteArray("-42");
    QTest::newRow("real") << "0.5" << QByteArray("0.5");
    QTest::newRow("chinese") << "'温度'" << gbk->fromUnicode(QStringLiteral("温度"));
    QTest::newRow("chinese with a quote") << "'温\"度,'" << gbk->fromUnicode(QStringLiteral("\"温\"\"度,\""));
    // The bytes are a, zero, b, c. The text ends at the zero byte, so b and c are lost.
    QTest::newRow("cut at a zero byte") << "CAST(X'61006263' AS TEXT)" << QByteArray("a");
    // The byte FF is never valid in UTF-8. The expected cell goes through Qt's own decoder, so the
    // row asks for the same replacement as there and no failed export.
    QTest::newRow("bad UTF-8") << "CAST(X'FF41' AS TEXT)" << gbk->fromUnicode(QString::fromUtf8("\xff" "A"));
}

void TestHistoryExport::cells()
{
    QFETCH(QString, literal);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h"));
    // The cell stands between x and y, so one that spills over or swallows a comma changes its
    // neighbours.
    QVERIFY(run(path, QStringLiteral("create table t(a, v, z); insert into t values ('x', %1, 'y');").arg(literal)));
    QCOMPARE(HistoryExport::convertDatabaseToCsv(path, HistoryExport::HistoryData), 0);
    QCOMPARE(fileBytes(path + QStringLiteral("_t.csv")), QByteArray("a,v,z,\nx,") + expected + ",y,\n");
}

// The row-by-row reader gives the texts the list reader gives, window by
// window, across two tables read in turn.
void TestHistoryExport::windowTextsAgreeWithRows()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h"));
    QString sql = QStringLiteral("create table a(v, w); create table b(v);");
    // The first argument fills both %1: table a gets NULL for every third row and a number
    // otherwise, while table b gets the texts 温NULL, 温0.25 and so on.
    for (int i = 0; i < 30; ++i)
        sql += QStringLiteral("insert into a values (%1, %2); insert into b values ('温%1');")
                   .arg(i % 3 ? QString::number(i * 0.25) : QStringLiteral("NULL"))
                   .arg(i);
    // Table a keeps 25 of its 30 rows, so its windows of 8 have to cross a gap and the fourth
    // holds a single row.
    QVERIFY(run(path, sql + QStringLiteral("delete from a where rowid between 10 and 14;")));
    QuillonSQL db(path);
    QVERIFY(db.open());
    // Table a comes again after b, which shows that nothing kept from the table read before leaks
    // into the next.
    for (const QString &table : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")}) {
        qint64 start = 1;
        for (int window = 0; window < 4; ++window) {
            QVector<QStringList> expected;
            qint64 expectedLast = -1;
            const int n = db.readRowsFrom(table, start, 8, expected, &expectedLast);
            QVector<QStringList> got;
            qint64 last = -1;
            const int m = db.readRowTextsFrom(
                table, start, 8,
                [&got](const char *const *cells, int count) {
                    QStringList row;
                    // A NULL cell arrives as a null pointer and has to be tested before it is
                    // decoded.
                    for (int c = 0; c < count; ++c)
                        row << (cells[c] ? QString::fromUtf8(cells[c]) : QString());
                    got << row;
                },
                &last);
            QCOMPARE(m, n);
            QCOMPARE(got, expected);
            QCOMPARE(last, expectedLast);
            start = last + 1;
        }
    }
    // The last argument may be null when the caller does not need the last rowid. An unknown table
    // and a closed database both give -1 here.
    QCOMPARE(db.readRowTextsFrom(QStringLiteral("missing"), 1, 8, [](const char *const *, int) {}, nullptr), -1);
    db.close();
    QCOMPARE(db.readRowTextsFrom(QStringLiteral("a"), 1, 8, [](const char *const *, int) {}, nullptr), -1);
}

// Rowids at both ends of the 64-bit range: every row once, in order, in both
// exports (this program is built to stop at a signed overflow).
void TestHistoryExport::extremeRowids_data()
{
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    QTest::addColumn<QList<qint64>>("rowids");
    // After the largest rowid there is no next one, so adding 1 to find the next window would
    // overflow.
    QTest::newRow("largest") << QList<qint64>{max - 1, max};
    QTest::newRow("only the largest") << QList<qint64>{max};
    QTest::newRow("smallest") << QList<qint64>{min, min + 1, 7};
    // 252 rows in all: the first window of 200 holds the smallest rowid and 1 to 199, the second
    // holds 200 to 250 and the largest.
    QList<qint64> both{min};
    for (qint64 i = 1; i <= 250; ++i)
        both << i;
    both << max;
    QTest::newRow("both, across two windows") << both;
}

void TestHistoryExport::extremeRowids()
{
    QFETCH(QList<qint64>, rowids);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h"));
    const QString alarms = dir.filePath(QStringLiteral("al"));
    QString data = QStringLiteral("begin; create table t(v);");
    QString alarm = QStringLiteral("begin; create table hisalarm(id, kind, text);");
    QByteArray expectedData("v,\n");
    QByteArray expectedAlarms("kind,text,\n");
    // Each rowid is repeated in the text, so a row that is lost, doubled or out of order shows up
    // in the bytes.
    for (qint64 id : rowids) {
        data += QStringLiteral("insert into t(rowid, v) values (%1, 'r%1');").arg(id);
        alarm += QStringLiteral("insert into hisalarm(rowid, id, kind, text) values (%1, 0, '1', 'a%1');").arg(id);
        expectedData += "r" + QByteArray::number(id) + ",\n";
        expectedAlarms += "DIGIT_ALARM,\"a" + QByteArray::number(id) + "\",\n";
    }
    QVERIFY(run(path, data + QStringLiteral("commit;")));
    QVERIFY(run(alarms, alarm + QStringLiteral("commit;")));

    QCOMPARE(HistoryExport::convertDatabaseToCsv(path, HistoryExport::HistoryData), 0);
    QCOMPARE(fileBytes(path + QStringLiteral("_t.csv")), expectedData);
    QCOMPARE(HistoryExport::convertDatabaseToCsv(alarms, HistoryExport::HistoryAlarm), 0);
    QCOMPARE(fileBytes(alarms + QStringLiteral(".csv")), expectedAlarms);

    // Windows counted from the first rowid end at the largest rowid.
    QuillonSQL db(path);
    QVERIFY(db.open());
    // The calls below name no table and use the one set here.
    db.setTable(QStringLiteral("t"));
    QVector<QStringList> got;
    // The 1000 counts rows, not a span of rowids: in the last data row the rowids cover the whole
    // 64-bit range and all 252 still come back.
    QCOMPARE(db.readRows(0, 1000, got), rowids.size());
    QCOMPARE(got.last(), QStringList{QStringLiteral("r%1").arg(rowids.last())});
    // Starting 200 past a first rowid near the maximum would overflow and has to give no rows. The
    // rows that begin at the minimum are left out, since rowids such as 7 lie beyond that start
    // and would be found.
    if (rowids.first() > 0)
        QCOMPARE(db.readRows(200, 200, got), 0);
    db.close();
}

// Tables a panel never writes, each read as something other than the cells
// the file stores: the conversion is refused, and no CSV file is made.
void TestHistoryExport::refusedTables_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("schema");
    const int data = HistoryExport::HistoryData;
    const int alarms = HistoryExport::HistoryAlarm;
    // Counts to 5000 as it is read, so a view of a few bytes yields 5000 rows.
    const QString counting = QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 5000)");
    QTest::newRow("fts4 over a view, history data")
        << data << "create table a(v); insert into a values (1);"
                   "create view src as " + counting + " select i as docid, printf('%.*c', 100, 'x') as v from n;"
                   "create virtual table t using fts4(content='src', v);";
    QTest::newRow("fts5 over a recursive view, alarms")
        << alarms << "create view src as " + counting + " select i as id, '1' as kind, printf('%.*c', 100, 'x') as text from n;"
                     "create virtual table hisalarm using fts5(id, kind, text, content='src', content_rowid='id');";
    // Refused for being a virtual table, even though this one stores its own rows.
    QTest::newRow("fts5 with its own content, alarms")
        << alarms << "create virtual table hisalarm using fts5(id, kind, text); insert into hisalarm values (1, '1', 'a');";
    // SQLite keeps the default of an added column in the schema, and rows written before read it
    // from there. The 200 rows here would read as 20 MB from a file that stores the 100000 letters
    // once.
    QString longDefault = QStringLiteral("create table TABLE(id, kind); begin;");
    for (int i = 1; i <= 200; ++i)
        longDefault += QStringLiteral("insert into TABLE values (%1, '1');").arg(i);
    longDefault += QStringLiteral("commit; alter table TABLE add column big default '") + QString(100000, QLatin1Char('x'))
                   + QStringLiteral("';");
    // The search is case-sensitive, so only the placeholder in capitals is replaced and the SQL
    // word "table" stays.
    QTest::newRow("long default, history data") << data << QString(longDefault).replace(QLatin1String("TABLE"), QLatin1String("t"));
    QTest::newRow("long default, alarms") << alarms << QString(longDefault).replace(QLatin1String("TABLE"), QLatin1String("hisalarm"));
    // Such a table has no rowid for the windows to go by.
    QTest::newRow("without rowid, history data")
        << data << "create table t(k primary key, v) without rowid; insert into t values (1, 'a'), (2, 'b');";
    QTest::newRow("without rowid, alarms")
        << alarms << "create table hisalarm(id primary key, kind, text) without rowid;"
                     "insert into hisalarm values (1, '1', 'a'), (2, '2', 'b');";
    QTest::newRow("r-tree, history data") << data << "create virtual table t using rtree(id, x0, x1);"
                                                     "insert into t values (1, 0, 1);";
    QTest::newRow("every rowid name taken, history data")
        << data << "create table t(rowid, _rowid_, oid, v); insert into t values (1, 1, 1, 'a');";
    // SQLite ignores case in names, so these three hide the rowid as well as the lower-case ones
    // do.
    QTest::newRow("every rowid name taken, alarms")
        << alarms << "create table hisalarm(OID, _ROWID_, RowId, text); insert into hisalarm values (1, 1, 1, 'a');";
}

void TestHistoryExport::refusedTables()
{
    QFETCH(int, type);
    QFETCH(QString, schema);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h"));
    // The SQLite in use needs FTS4, FTS5 and R-Tree built in, or the schema fails here before
    // anything is converted.
    QVERIFY(run(path, schema));
    const QByteArray before = fileBytes(path);
    QCOMPARE(HistoryExport::convertDatabaseToCsv(path, type), -2);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("h")});
    // Reading must not write to the database either, so its bytes are compared with those from
    // before.
    QCOMPARE(fileBytes(path), before);
}

// A column named as the rowid hides it from a plain "rowid": the windows
// go by a name that still reaches it, so every row comes once, in order.
void TestHistoryExport::columnsNamedRowid_data()
{
    QTest::addColumn<QString>("columns");
    QTest::newRow("rowid") << "rowid";
    QTest::newRow("ROWID") << "ROWID";
    // Two of the three names are taken, which leaves only oid; in the next row _rowid_ is left.
    QTest::newRow("rowid and _rowid_") << "rowid, _rowid_";
    QTest::newRow("oid and rowid") << "oid, rowid";
}

void TestHistoryExport::columnsNamedRowid()
{
    QFETCH(QString, columns);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h"));
    const QString alarms = dir.filePath(QStringLiteral("al"));
    const int hiding = columns.count(QLatin1Char(',')) + 1;
    const QByteArray names = columns.toLatin1().replace(" ", "") + ",";
    QString data = QStringLiteral("begin; create table t(v, %1);").arg(columns);
    QString alarm = QStringLiteral("begin; create table hisalarm(id, kind, text, %1);").arg(columns);
    QByteArray expectedData = "v," + names + "\n";
    QByteArray expectedAlarms = "kind,text," + names + "\n";
    // 450 rows take three windows, so a wrong start for the second or third shows up.
    for (int i = 1; i <= 450; ++i) {
        // The hiding columns repeat a few values, out of the rows' order.
        QStringList values;
        QByteArray quoted;
        for (int c = 0; c < hiding; ++c) {
            // The values go round within 0 to 4: the first column has 2, 4, 1, 3, 0 for rows 1 to
            // 5. Windows that went by this column would repeat and drop rows.
            values << QString::number((i * 7 + c) % 5);
            // The alarm export quotes these cells and the history export does not, so the two
            // expected texts are built side by side.
            quoted += "\"" + values.last().toLatin1() + "\",";
        }
        const QString list = values.join(QLatin1Char(','));
        data += QStringLiteral("insert into t values ('r%1', %2);").arg(i).arg(list);
        alarm += QStringLiteral("insert into hisalarm values (%1, '1', 'a%1', %2);").arg(i).arg(list);
        expectedData += "r" + QByteArray::number(i) + "," + list.toLatin1() + ",\n";
        expectedAlarms += "DIGIT_ALARM,\"a" + QByteArray::number(i) + "\"," + quoted + "\n";
    }
    QVERIFY(run(path, data + QStringLiteral("commit;")));
    QVERIFY(run(alarms, alarm + QStringLiteral("commit;")));

    QCOMPARE(HistoryExport::convertDatabaseToCsv(path, HistoryExport::HistoryData), 0);
    QCOMPARE(fileBytes(path + QStringLiteral("_t.csv")), expectedData);
    QCOMPARE(HistoryExport::convertDatabaseToCsv(alarms, HistoryExport::HistoryAlarm), 0);
    QCOMPARE(fileBytes(alarms + QStringLiteral(".csv")), expectedAlarms);
}

// Short defaults pass the gate, yet each older row reads them: sixty columns
// of 64-byte defaults (62 letters quoted) over a few thousand rows read as megabytes from a
// file of a few dozen kilobytes. The CSV text of a conversion is bounded by
// the file's size (UntrustedDatabase::outputLimit); past it, no CSV stays.
void TestHistoryExport::outputIsBounded_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("tables");
    QTest::addColumn<int>("rows");
    QTest::newRow("history data, one table") << int(HistoryExport::HistoryData) << 1 << 3000;
    // The bound covers the whole conversion: three tables share it, and none of them may leave a
    // file.
    QTest::newRow("history data, over three tables") << int(HistoryExport::HistoryData) << 3 << 150;
    QTest::newRow("alarms") << int(HistoryExport::HistoryAlarm) << 1 << 3000;
}

void TestHistoryExport::outputIsBounded()
{
    QFETCH(int, type);
    QFETCH(int, tables);
    QFETCH(int, rows);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h"));
    QString sql = QStringLiteral("begin;");
    for (int t = 0; t < tables; ++t) {
        const QString name = type == HistoryExport::HistoryAlarm ? QStringLiteral("hisalarm") : QStringLiteral("t%1").arg(t);
        sql += QStringLiteral("create table %1(id, kind);").arg(name);
        for (int i = 1; i <= rows; ++i)
            sql += QStringLiteral("insert into %1 values (%2, 1);").arg(name).arg(i);
        // The columns are added after the rows, so each row stores two values and takes the other
        // sixty from the schema.
        for (int c = 0; c < 60; ++c)
            sql += QStringLiteral("alter table %1 add column c%2 default '%3';").arg(name).arg(c).arg(QString(62, QLatin1Char('x')));
    }
    QVERIFY(run(path, sql + QStringLiteral("commit;")));
    const qint64 size = QFileInfo(path).size();
    // What the rows read as, were they written.
    QVERIFY(qint64(tables) * rows * 60 * 63 > UntrustedDatabase::outputLimit(size));
    QCOMPARE(HistoryExport::convertDatabaseToCsv(path, type), -2);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("h")});

    // The same columns over fewer rows stay within the bound and convert.
    const QString few = dir.filePath(QStringLiteral("few"));
    // Removes the inserts whose first value has two or more digits, so rows 1 to 9 stay in each
    // table.
    QVERIFY(run(few, QString(sql).replace(QRegularExpression(QStringLiteral("insert into (\\w+) values \\((\\d{2,}), 1\\);")),
                                          QString())
                         + QStringLiteral("commit;")));
    QCOMPARE(HistoryExport::convertDatabaseToCsv(few, type), 0);
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("few*.csv")}, QDir::Files);
    // One file for each table; the alarm export makes its single one without a table name.
    QCOMPARE(files.size(), tables);
    const QByteArray csv = fileBytes(dir.filePath(files.first()));
    QCOMPARE(csv.count('\n'), 1 + 9);
    QVERIFY2(csv.contains(QByteArray(62, 'x')), csv.left(200).constData());
}

// A database that does not open, or has no alarm table, leaves no alarm CSV
// file, not even an empty one or one of an earlier upload.
void TestHistoryExport::alarmRefusalLeavesNoCsv_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("result");
    // The size is given so that the zero byte at the end of the header counts. With it the file
    // passes the header check that refuses notSqlite's files with -2, and fails later, when it is
    // read.
    QByteArray damaged("SQLite format 3\0", 16);
    damaged += QByteArray(4080, '\x5a');
    QTest::newRow("header, then no database") << damaged << -4;
    // Empty bytes tell the test to build a sound database that merely lacks the alarm table.
    QTest::newRow("no alarm table") << QByteArray() << -4;
}

void TestHistoryExport::alarmRefusalLeavesNoCsv()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("al"));
    if (bytes.isEmpty()) {
        QVERIFY(run(path, QStringLiteral("create table other(id, kind); insert into other values (1, '1');")));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), qint64(bytes.size()));
    }
    QCOMPARE(HistoryExport::convertDatabaseToCsv(path, HistoryExport::HistoryAlarm), result);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("al")});

    // The second round starts with a CSV file from an earlier conversion, which must be removed
    // and not be left looking like the result of this one.
    QFile old(path + QStringLiteral(".csv"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("kind,text,\nDIGIT_ALARM,\"earlier\",\n");
    old.close();
    QCOMPARE(HistoryExport::convertDatabaseToCsv(path, HistoryExport::HistoryAlarm), result);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("al")});
}

// A database in WAL mode is read without a -wal or -shm file beside it, so
// removing the database while it converts leaves nothing behind.
void TestHistoryExport::walDatabaseLeavesNothingBeside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h"));
    QVERIFY(run(path, QStringLiteral("pragma journal_mode = wal; create table t(v);") + rows(QStringLiteral("t"), 1, 450)));
    // Closing the last connection in run() folds the log into the database and removes both side
    // files. Any that shows up later was made by the conversion.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("h")});
    int windows = 0;
    int beside = 0;
    HistoryExport::Progress p;
    p.message = [&](const QString &) {
        ++windows;
        beside += int(QFile::exists(path + QStringLiteral("-wal"))) + int(QFile::exists(path + QStringLiteral("-shm")));
        // The first message already removes the database. The conversion goes on with the file it
        // holds open, and later calls find nothing to remove.
        QFile::remove(path);
    };
    QCOMPARE(HistoryExport::convertDatabaseToCsv(path, HistoryExport::HistoryData, p), 0);
    // 450 rows are read as 200, 200 and 50, with one message each.
    QCOMPARE(windows, 3);
    QCOMPARE(beside, 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("h_t.csv")});
    // The header and all 450 rows, although the database was gone from its folder since the first
    // message.
    QCOMPARE(fileBytes(dir.filePath(QStringLiteral("h_t.csv"))).count('\n'), 451);
}

// A QCoreApplication is enough for these tests, so they run without a display.
QTEST_GUILESS_MAIN(TestHistoryExport)
#include "tst_historyexport.moc"
