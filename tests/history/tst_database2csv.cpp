// Panel databases to CSV: real SQLite files made here, converted by
// DataBase2CSV as the file task does it, VL and QX families, good and bad input.

#include "history/database2csv.h"
#include "history/vlhistorywriter.h"
#include "tests/support/fixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

// Builds small SQLite databases in a fresh temporary folder, runs a DataBase2CSV slot on them and
// compares the reported code, the CSV bytes and the files left behind. makeDb writes the input
// under a .tmp name, convert runs the slot on the test thread and returns its report, and readAll
// and filesIn look at the folder afterwards. A report of 0 means converted, while -1 and -2 mean
// that the received database is expected to stay, under its name without .tmp. Two tests drive the
// CSV writer classes directly, and the last one runs the converter on a thread of its own.
static const TestSupport::Fixture fixture;

namespace {

// Runs the statements in order on a database at the path. A statement that fails is logged and
// turns the result to false, but the later ones still run and the transaction is still committed,
// so callers wrap the call in QVERIFY to stop before converting a half-built file.
bool makeDb(const QString &path, const QStringList &statements)
{
    // Qt keeps connections by name, and adding one under a name in use replaces it. The counter
    // gives each call its own name: make1, make2 and so on.
    static int serial = 0;
    const QString name = QStringLiteral("make%1").arg(++serial);
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        // One transaction for the whole list. Without it SQLite would commit after every insert,
        // which is slow for tests such as vlAlarmChunks with its 3,001 inserts. It also means that
        // statements which may not run inside a transaction cannot go through this helper;
        // walDatabase opens its own connection for that reason.
        db.transaction();
        for (const QString &s : statements) {
            if (!q.exec(s)) {
                qWarning() << s << q.lastError().text();
                ok = false;
            }
        }
        db.commit();
        db.close();
    }
    // Has to come after the inner block: db and q both refer to the connection, and Qt warns that
    // it is still in use if it is removed while either of them exists.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// A missing file reads as the text <missing>, not as empty bytes, so a comparison can tell a file
// that was not written from one written empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

// Runs one conversion slot on the test thread and returns its one report.
int convert(const QString &tmpPath, const char *slot, uint start = 0, uint end = 0)
{
    DataBase2CSV converter;
    converter.setOpeningWait(0);
    converter.setFileString(tmpPath);
    // With both values 0 the setter is not called and the converter keeps the range it starts
    // with. One value other than 0 is enough to pass both on, which lets vlHistoryRange test a
    // start without an end.
    if (start || end)
        converter.setHistoryTimeArea(start, end);
    QSignalSpy spy(&converter, SIGNAL(signalComplete(int)));
    // The slot is called by name and directly, so it has finished, and its signal is in the spy,
    // when this call returns. A misspelt slot name runs nothing and ends in the 99 below.
    QMetaObject::invokeMethod(&converter, slot, Qt::DirectConnection);
    // The conversion has to report exactly once. 99 is a code none of the tests expects, so a
    // missing report and a double report both fail the caller's comparison.
    if (spy.count() != 1)
        return 99;
    return spy.at(0).at(0).toInt();
}

const QString kHisAlarm = QStringLiteral("create table hisalarm(id integer, logtime text, msg text)");

// Rows 1 to rows of the table, every column NULL.
QString numbers(const QString &table, int rows)
{
    // Just the rowid is given, so the declared columns stay NULL and a row takes a few bytes in
    // the file. For rows = 200 the recursive query counts from 1 to 200 and inserts those rowids.
    return QStringLiteral("insert into %1(rowid) select x from (with recursive n(x) as (select 1 union all select x + 1 "
                          "from n where x < %2) select x from n)")
        .arg(table)
        .arg(rows);
}

// Columns added to a table after its rows: every older row reads them as
// NULL, though the file holds nothing of them.
QStringList addedColumns(const QString &table, int count)
{
    // The statements have to follow the inserts in a test's list, because the point is that the
    // rows are older than the columns. A count of 3 adds added0, added1 and added2.
    QStringList statements;
    for (int c = 0; c < count; ++c)
        statements << QStringLiteral("alter table %1 add column added%2").arg(table).arg(c);
    return statements;
}

// A column added after the rows, with a default of 100,000 bytes.
QString longDefault(const QString &table)
{
    // The default is stored once, in the schema, yet it is read again for each older row: with 200
    // rows, 100,000 bytes in the file become 20,000,000 bytes of cells.
    return QStringLiteral("alter table %1 add column big default '%2'").arg(table, QString(100000, QLatin1Char('x')));
}

// The files left in the folder, hidden ones too.
QStringList filesIn(const QString &dir)
{
    // Folders are not listed. The order by name lets callers compare with a fixed list, and a
    // leftover -wal, -shm or hidden temporary file shows up as an extra entry.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// Holds the test slots that Qt Test runs in the order of declaration. A slot ending in _data fills
// the table for the slot of the same name, which then runs once per row, with init before every
// run. The tests share no state beyond m_dir, so a new one can go anywhere in the list.
class TestDataBase2CSV : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void vlAlarm_data();
    void vlAlarm();
    void vlAlarmChunks();
    void vlAlarmFailures_data();
    void vlAlarmFailures();

    void vlHistoryTables();
    void vlHistoryRange();
    void vlHistoryWide();
    void vlHistoryNoTables();
    void vlHistoryUnwritable();

    void qxAlarm_data();
    void qxAlarm();
    void qxAlarmFailures_data();
    void qxAlarmFailures();

    void qxRecipe();
    void qxRecipeRaggedLists();
    void qxRecipeSharedNames_data();
    void qxRecipeSharedNames();
    void qxRecipeSharedIdReadOnce();
    void qxRecipeOutputBound();
    void qxRecipeFailures_data();
    void qxRecipeFailures();

    void qxHistory();
    void qxHistoryNone();

    void computedCells_data();
    void computedCells();
    void writerRefusesComputedCells();
    void storedGeneratedColumns();
    void outputBound_data();
    void outputBound();
    void qxHistoryTimes_data();
    void qxHistoryTimes();
    void walDatabase_data();
    void walDatabase();
    void writerFlushesByBytes();

    void onWorkerThread();

private:
    // Resolves against the folder that init made, so it may be used in test bodies but not in the
    // _data slots, which should not count on a folder of their own.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDataBase2CSV::init()
{
    // Assigning the new folder destroys the previous QTemporaryDir, which deletes its folder with
    // the contents. Every run thus starts empty, and rows can reuse names such as p.tmp without
    // seeing files of the row before.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestDataBase2CSV::vlAlarm_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QByteArray>("csv");
    // Shows the layout of the VL files: a comma follows every cell, the last one included, lines
    // end in a bare line feed, and NULL becomes an empty cell. The second row (2, NULL, 'cold')
    // therefore reads 2,,cold, with two commas in the middle.
    QTest::newRow("plain") << QStringList{"insert into hisalarm values(1,'2024-01-01 00:00:00','hot')",
                                          "insert into hisalarm values(2,NULL,'cold')"}
                           << QByteArray("id,logtime,msg,\n1,2024-01-01 00:00:00,hot,\n2,,cold,\n");
    // A table without rows still counts as converted and gives a file with the header line. VL
    // history differs: there an empty table gives no file, see vlHistoryTables.
    QTest::newRow("empty table") << QStringList() << QByteArray("id,logtime,msg,\n");
    // Quoting is per cell: a comma, a quote or a line break puts the cell in quotes, and a quote
    // inside is doubled. The CR LF inside a cell is kept as it is, while the line itself still
    // ends in a line feed. The value 2.5 stays a real number in the integer column, because SQLite
    // does not round it to fit.
    QTest::newRow("comma, quote, line break quoted")
        << QStringList{"insert into hisalarm values(1,'a,b','say \"hi\"')",
                       "insert into hisalarm values(2.5,'x' || char(13) || char(10) || 'y','ok')"}
        << QByteArray("id,logtime,msg,\n1,\"a,b\",\"say \"\"hi\"\"\",\n2.5,\"x\r\ny\",ok,\n");
    // The file is UTF-8 and starts directly with the header; a byte order mark in front would
    // break the comparison.
    QTest::newRow("Chinese text") << QStringList{QStringLiteral("insert into hisalarm values(3,'t','温度过高')")}
                                  << QStringLiteral("id,logtime,msg,\n3,t,温度过高,\n").toUtf8();
}

void TestDataBase2CSV::vlAlarm()
{
    QFETCH(QStringList, rows);
    QFETCH(QByteArray, csv);
    QVERIFY(makeDb(path("alarm.tmp"), QStringList{kHisAlarm} + rows));
    QCOMPARE(convert(path("alarm.tmp"), "saveVLAlarmdatatocsv"), 0);
    QCOMPARE(readAll(path("alarm.csv")), csv);
    // The converted database goes, the download name too.
    QVERIFY(!QFileInfo::exists(path("alarm")));
    QVERIFY(!QFileInfo::exists(path("alarm.tmp")));
}

void TestDataBase2CSV::vlAlarmChunks()
{
    QStringList rows;
    QByteArray expected("id,logtime,msg,\n");
    // 3,001 rows leave a lone last row after any chunk size that divides 3,000. Since the whole
    // file is compared, a row lost, repeated or swapped where two chunks meet changes the result.
    for (int i = 1; i <= 3001; ++i) {
        rows << QStringLiteral("insert into hisalarm values(%1,'t%1','m')").arg(i);
        expected += QStringLiteral("%1,t%1,m,\n").arg(i).toLatin1();
    }
    QVERIFY(makeDb(path("a.tmp"), QStringList{kHisAlarm} + rows));
    QCOMPARE(convert(path("a.tmp"), "saveVLAlarmdatatocsv"), 0);
    QCOMPARE(readAll(path("a.csv")), expected);
}

void TestDataBase2CSV::vlAlarmFailures_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("sqlite");
    // For rows marked sqlite the content is unused: the test builds a sound database that merely
    // lacks the table. The other kind of row writes the bytes as they are.
    QTest::newRow("no hisalarm table") << QByteArray() << true;
    QTest::newRow("not an SQLite file") << QByteArray("PK\x03\x04 this is a zip, not a database") << false;
}

void TestDataBase2CSV::vlAlarmFailures()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, sqlite);
    if (sqlite) {
        QVERIFY(makeDb(path("a.tmp"), {"create table other(x)"}));
    } else {
        // f lives in this block alone. Leaving the block closes it and flushes the bytes, so the
        // readAll that follows sees the full content.
        QFile f(path("a.tmp"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Read before the conversion, because the converter renames a.tmp to a. Comparing the two
    // proves both the rename and that not a byte of the received file changed.
    const QByteArray before = readAll(path("a.tmp"));
    QCOMPARE(convert(path("a.tmp"), "saveVLAlarmdatatocsv"), -1);
    // The received database stays (under the base path), and no CSV is left.
    QCOMPARE(readAll(path("a")), before);
    QVERIFY(!QFileInfo::exists(path("a.csv")));
}

void TestDataBase2CSV::vlHistoryTables()
{
    // The number at the end of the table name goes into the file name: hisdata3 in his.tmp gives
    // his3.csv. The numbers have a gap and reach two digits, so the tables cannot be found by
    // counting up from 0 until one is missing.
    QVERIFY(makeDb(path("his.tmp"), {"create table hisdata0(logtime text, v1 real, v2 integer)",
                                     "insert into hisdata0 values('2024-01-01 10:00:00', 1.5, 7)",
                                     "create table hisdata3(logtime text, t text)",
                                     "insert into hisdata3 values('2024-01-02 10:00:00', 'x')",
                                     "create table hisdata12(logtime text)"}));
    QCOMPARE(convert(path("his.tmp"), "saveVLHisdatatocsv"), 0);
    QCOMPARE(readAll(path("his0.csv")), QByteArray("logtime,v1,v2,\n2024-01-01 10:00:00,1.5,7,\n"));
    QCOMPARE(readAll(path("his3.csv")), QByteArray("logtime,t,\n2024-01-02 10:00:00,x,\n"));
    // hisdata12 exists but has no rows, so no his12.csv is expected. Listing the folder, instead
    // of testing for two names, is what catches such an extra file.
    const QStringList csvs = QDir(m_dir->path()).entryList({"*.csv"});
    QCOMPARE(csvs, (QStringList{"his0.csv", "his3.csv"}));
    // The history database stays beside its CSV files.
    QVERIFY(QFileInfo(path("his")).isFile());
}

void TestDataBase2CSV::vlHistoryRange()
{
    // The four rows lie one second outside and exactly on the two bounds. Rows 2 and 3 sit on the
    // start and the end and are expected in the file, so both bounds are inclusive; rows 1 and 4
    // miss by one second and are dropped.
    QVERIFY(makeDb(path("his.tmp"), {"create table hisdata1(logtime text, v integer)",
                                     "insert into hisdata1 values('2023-12-31 23:59:59', 1)",
                                     "insert into hisdata1 values('2024-01-01 00:00:00', 2)",
                                     "insert into hisdata1 values('2024-01-01 23:59:59', 3)",
                                     "insert into hisdata1 values('2024-01-02 00:00:00', 4)"}));
    // The text is read as local time, and the log times in the table are plain text without a
    // zone. The test holds in any time zone as long as the converter turns the seconds back into
    // local time before it compares them.
    const uint start = uint(QDateTime::fromString("2024-01-01 00:00:00", "yyyy-MM-dd hh:mm:ss").toSecsSinceEpoch());
    const uint end = uint(QDateTime::fromString("2024-01-01 23:59:59", "yyyy-MM-dd hh:mm:ss").toSecsSinceEpoch());
    QCOMPARE(convert(path("his.tmp"), "saveVLHisdatatocsv", start, end), 0);
    QCOMPARE(readAll(path("his1.csv")),
             QByteArray("logtime,v,\n2024-01-01 00:00:00,2,\n2024-01-01 23:59:59,3,\n"));

    // One value 0: no range, every row.
    QVERIFY(QFile::copy(path("his"), path("all.tmp")));
    QCOMPARE(convert(path("all.tmp"), "saveVLHisdatatocsv", start, 0), 0);
    // Five line feeds are the header and all four rows, the two outside the range included.
    QCOMPARE(readAll(path("all1.csv")).count('\n'), 5);
}

void TestDataBase2CSV::vlHistoryWide()
{
    // 25 columns (chunks of 500) and 2000 columns (chunks of 5).
    for (int columns : {25, 2000}) {
        QStringList names{"logtime"};
        QStringList values{"'2024-01-01 00:00:00'"};
        for (int c = 1; c < columns; ++c) {
            names << QStringLiteral("c%1").arg(c);
            values << QString::number(c);
        }
        // Neither count is a multiple of its chunk, so the last chunk is a partial one: 1,200 rows
        // in chunks of 500 are read as 500, 500 and 200, and 12 rows in chunks of 5 as 5, 5 and 2.
        // 2,000 is also SQLite's default limit for the columns of a table.
        const int rows = columns == 25 ? 1200 : 12;
        QStringList statements{QStringLiteral("create table hisdata0(%1)").arg(names.join(','))};
        for (int r = 0; r < rows; ++r)
            statements << QStringLiteral("insert into hisdata0 values(%1)").arg(values.join(','));
        const QString tmp = path(QStringLiteral("w%1.tmp").arg(columns));
        QVERIFY(makeDb(tmp, statements));
        QCOMPARE(convert(tmp, "saveVLHisdatatocsv"), 0);
        // The first value carries SQL quotes for the insert statement; they are removed here
        // because the CSV holds the bare time.
        const QByteArray line = (values.join(',') + ",\n").toLatin1().replace('\'', "");
        const QByteArray expected = (names.join(',') + ",\n").toLatin1() + line.repeated(rows);
        // The table number follows the base name directly, so base w25 with table 0 gives
        // w250.csv, and w2000 gives w20000.csv.
        QCOMPARE(readAll(path(QStringLiteral("w%1").arg(columns)) + "0.csv"), expected);
    }
    // The wider the table, the fewer rows are read at once, which bounds the cells held in memory:
    // 19 columns by 1,000 rows are 19,000 cells, 25 by 500 are 12,500 and 2,000 by 5 are 10,000.
    QCOMPARE(VLHistoryWriter::chunkRows(19), 1000);
    QCOMPARE(VLHistoryWriter::chunkRows(25), 500);
    QCOMPARE(VLHistoryWriter::chunkRows(2000), 5);
}

void TestDataBase2CSV::vlHistoryNoTables()
{
    QVERIFY(makeDb(path("his.tmp"), {"create table foo(x)"}));
    const QByteArray before = readAll(path("his.tmp"));
    // -2 stands for a database that opens well but has nothing to convert, apart from -1 for a
    // failure. The database is kept in both cases.
    QCOMPARE(convert(path("his.tmp"), "saveVLHisdatatocsv"), -2);
    QCOMPARE(readAll(path("his")), before);
    QVERIFY(QDir(m_dir->path()).entryList({"*.csv"}).isEmpty());

    // A download that is missing: the rename fails.
    QCOMPARE(convert(path("gone.tmp"), "saveVLHisdatatocsv"), -1);
}

void TestDataBase2CSV::vlHistoryUnwritable()
{
    QVERIFY(makeDb(path("his.tmp"), {"create table hisdata0(logtime text)", "insert into hisdata0 values('a')",
                                     "create table hisdata1(logtime text)", "insert into hisdata1 values('b')"}));
    // The second CSV cannot be made: a folder stands in its place.
    QVERIFY(QDir(m_dir->path()).mkdir("his1.csv"));
    QCOMPARE(convert(path("his.tmp"), "saveVLHisdatatocsv"), -1);
    // A conversion is all or nothing: his0.csv could be made without trouble, yet it may not stay
    // when a later table fails.
    QVERIFY(!QFileInfo::exists(path("his0.csv")));
    QVERIFY(QFileInfo(path("his")).isFile());
}

void TestDataBase2CSV::qxAlarm_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QByteArray>("csv");
    // Shared by the rows that need an alarmLan table. The rows that leave it out name their tables
    // themselves, to show that the table is optional.
    const QStringList tables{"create table alarmLan(id integer, lang integer)",
                             "create table dataAlarm(id integer, k1 integer, k2 integer, nDateTime integer, clear integer)",
                             "create table alarmText(id integer, k1 integer, k2 integer, lang integer, msg text)"};
    // The QX alarm file has a layout of its own: CR LF at the line end and no comma after the last
    // cell. Mind the order of the columns: the alarm has its time before its date, but the
    // clearing has its date before its time.
    const QByteArray header = QStringLiteral("id,时间,日期,清除报警日期,清除报警时间,消息\r\n").toUtf8();
    // The second column of alarmLan selects language 2, so the text with lang 2 is used and the
    // one with lang 0 is passed over. nDateTime counts milliseconds, so 1000 is 00:00:01 on
    // 1970-01-01; a clear value of 0 prints as two cells of ---.
    QTest::newRow("one alarm") << tables + QStringList{"insert into alarmLan values(1, 2)",
                                                       "insert into dataAlarm values(1, 1, 5, 1000, 0)",
                                                       "insert into alarmText values(1, 1, 5, 2, 'Overpressure')",
                                                       "insert into alarmText values(2, 1, 5, 0, 'other language')"}
                               << header + "1,00:00:01,1970-01-01,---,---,Overpressure\r\n";
    // 86,401,000 ms are one day and one second, hence 00:00:01 on 1970-01-02; 172,800,000 ms are
    // two full days, hence 1970-01-03 at 00:00:00. The text has k2 = 5 and the alarm 6, so nothing
    // matches: the line ends in the comma before an empty message, and the alarm is still written.
    QTest::newRow("no text, no alarmLan: language 0")
        << QStringList{tables.at(1), tables.at(2), "insert into dataAlarm values(1, 1, 6, 86401000, 172800000)",
                       "insert into alarmText values(1, 1, 5, 0, 'x')"}
        << header + "1,00:00:01,1970-01-02,1970-01-03,00:00:00,\r\n";
    QTest::newRow("first of two texts, quoted message, order by time")
        << tables + QStringList{"insert into dataAlarm values(1, 3, 4, 5000, 0)",
                                "insert into dataAlarm values(2, 3, 4, 2000, 999)",
                                "insert into alarmText values(1, 3, 4, 0, 'a,b')",
                                "insert into alarmText values(2, 3, 4, 0, 'second')"}
        << header + "1,00:00:02,1970-01-01,---,---,\"a,b\"\r\n2,00:00:05,1970-01-01,---,---,\"a,b\"\r\n";
    // A real key past the 64-bit range reads as its end, the same for the
    // alarm and its text; no other key's text is taken for it.
    QTest::newRow("key past the 64-bit range")
        << tables + QStringList{"insert into dataAlarm values(1, 1.5e20, 5, 1000, 0)",
                                "insert into alarmText values(1, 0, 5, 0, 'zero')",
                                "insert into alarmText values(2, 1.5e20, 5, 0, 'big')"}
        << header + "1,00:00:01,1970-01-01,---,---,big\r\n";
    // The columns have no type, so both times stay text. The first is past the 64-bit range; the
    // second, 253,402,300,800,000 ms, is the first moment of the year 10000. Both print as --- and
    // the alarm is not dropped. There is no alarmText table at all here, which merely leaves the
    // message empty.
    QTest::newRow("time past the year 9999")
        << QStringList{"create table dataAlarm(id, k1, k2, nDateTime, clear)",
                       "insert into dataAlarm values(1, 1, 5, '9000000000000000000000', '253402300800000')"}
        << header + "1,---,---,---,---,\r\n";
}

void TestDataBase2CSV::qxAlarm()
{
    QFETCH(QStringList, statements);
    QFETCH(QByteArray, csv);
    QVERIFY(makeDb(path("QXalarm.tmp"), statements));
    QCOMPARE(convert(path("QXalarm.tmp"), "saveQXAlarmtocsv"), 0);
    QCOMPARE(readAll(path("QXalarm.csv")), csv);
    // After a good conversion of QX alarms the database is removed, as with VL alarms.
    QVERIFY(!QFileInfo::exists(path("QXalarm")));
}

void TestDataBase2CSV::qxAlarmFailures_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::newRow("no dataAlarm") << QStringList{"create table alarmText(a,b,c,d,e)"};
    // The column nDateTime is there, so a query sorted by it runs; the row fails because it has
    // three columns where the other tests give five.
    QTest::newRow("too few columns") << QStringList{"create table dataAlarm(a, nDateTime, c)",
                                                    "insert into dataAlarm values(1, 2, 3)"};
}

void TestDataBase2CSV::qxAlarmFailures()
{
    QFETCH(QStringList, statements);
    QVERIFY(makeDb(path("x.tmp"), statements));
    const QByteArray before = readAll(path("x.tmp"));
    QCOMPARE(convert(path("x.tmp"), "saveQXAlarmtocsv"), -1);
    QCOMPARE(readAll(path("x")), before);
    QVERIFY(!QFileInfo::exists(path("x.csv")));
}

void TestDataBase2CSV::qxRecipe()
{
    // Three tables are joined by gid, and the lists of recipegroup<gid> are turned on their side:
    // elements become lines, recipes become columns. For Line1 the lists in the order of nRecipeId
    // are 1,2 then 3,4 then 5, so E1 collects the first items 1,3,5 and E2 the second items 2,4.
    // Names in another language and elements with the flag '1' are left out.
    QVERIFY(makeDb(path("recipe.tmp"),
                   {"create table recipeCollectGroup(id, gid, name, extra)",
                    "insert into recipeCollectGroup values(1, '1', 'Line1', 0)",
                    "insert into recipeCollectGroup values(2, '2', 'a/b', 0)",
                    "insert into recipeCollectGroup values(3, '3\" ; drop table recipeNameML; --', 'odd', 0)",
                    "create table recipeNameML(id integer, gid text, c2 integer, nLanguageId integer, name text)",
                    "insert into recipeNameML values(1, '1', 0, 0, 'R1')",
                    "insert into recipeNameML values(2, '1', 0, 0, 'R2')",
                    "insert into recipeNameML values(3, '1', 0, 0, 'R3')",
                    "insert into recipeNameML values(4, '1', 0, 1, 'other language')",
                    "create table recipeElemML(id integer, gid text, c2 integer, nLanguageId integer, c4 integer, flag text, name text)",
                    "insert into recipeElemML values(1, '1', 0, 0, 0, '0', 'E1')",
                    "insert into recipeElemML values(2, '1', 0, 0, 0, '0', 'E2')",
                    "insert into recipeElemML values(3, '1', 0, 0, 0, '1', 'hidden')",
                    "insert into recipeElemML values(4, '2', 0, 0, 0, '0', 'X')",
                    "create table recipegroup1(id, nRecipeId, vals)",
                    "insert into recipegroup1 values(1, 3, '5')",
                    "insert into recipegroup1 values(2, 1, '1,2')",
                    "insert into recipegroup1 values(3, 2, '3,4')",
                    "create table recipegroup2(id, nRecipeId, vals)",
                    "insert into recipegroup2 values(1, 1, '7,,9')"}));
    QCOMPARE(convert(path("recipe.tmp"), "saveQXRecipetocsv"), 0);
    QCOMPARE(readAll(path("recipeLine1.csv")),
             QStringLiteral("元素名称,R1,R2,R3\r\nE1,1,3,5,\r\nE2,2,4,\r\n").toUtf8());
    // The slash in the group name becomes an underscore, so the name cannot point into another
    // folder. Without recipe names the header keeps its comma. The list 7,,9 has three items but
    // the group has one element, so 7 alone is used.
    QCOMPARE(readAll(path("recipea_b.csv")), QStringLiteral("元素名称,\r\nX,7,\r\n").toUtf8());
    // The third group's id contains a quote and SQL text. It has to be handled as plain data: it
    // matches no names, elements or values, so the file holds the header alone, and the other two
    // groups still come out in full.
    QCOMPARE(readAll(path("recipeodd.csv")), QStringLiteral("元素名称,\r\n").toUtf8());
    QVERIFY(!QFileInfo::exists(path("recipe")));
}

void TestDataBase2CSV::qxRecipeRaggedLists()
{
    // Value lists shorter and longer than the elements, an empty list, a
    // group without values, a group listed twice, rows of groups interleaved.
    QVERIFY(makeDb(path("r.tmp"),
                   {"create table recipeCollectGroup(id, gid, name, extra)",
                    "insert into recipeCollectGroup values(1, '1', 'G', 0)",
                    "insert into recipeCollectGroup values(2, '2', 'H', 0)",
                    "insert into recipeCollectGroup values(3, '1', 'G2', 0)",
                    "create table recipeNameML(id integer, gid text, c2 integer, nLanguageId integer, name text)",
                    "insert into recipeNameML values(1, '1', 0, 0, 'N1')",
                    "insert into recipeNameML values(2, '2', 0, 0, 'M1')",
                    "insert into recipeNameML values(3, '1', 0, 1, 'other language')",
                    "insert into recipeNameML values(4, '1', 0, 0, 'N2')",
                    "create table recipeElemML(id integer, gid text, c2 integer, nLanguageId integer, c4 integer, flag text, name text)",
                    "insert into recipeElemML values(1, '1', 0, 0, 0, '0', 'E1')",
                    "insert into recipeElemML values(2, '2', 0, 0, 0, '0', 'Y1')",
                    "insert into recipeElemML values(3, '1', 0, 0, 0, '0', 'E2')",
                    "insert into recipeElemML values(4, '1', 0, 0, 0, '1', 'hidden')",
                    "insert into recipeElemML values(5, '2', 0, 0, 0, '0', 'Y2')",
                    "insert into recipeElemML values(6, '1', 0, 0, 0, '0', 'E3')",
                    "insert into recipeElemML values(7, '1', 0, 0, 0, '0', 'E4')",
                    "create table recipegroup1(id, nRecipeId, vals)",
                    "insert into recipegroup1 values(1, 5, 'e1,e2')",
                    "insert into recipegroup1 values(2, 1, 'a')",
                    "insert into recipegroup1 values(3, 3, '')",
                    "insert into recipegroup1 values(4, 2, 'b1,b2,b3,b4,b5,b6')",
                    "insert into recipegroup1 values(5, 4, 'd1,d2,d3')"}));
    QCOMPARE(convert(path("r.tmp"), "saveQXRecipetocsv"), 0);
    // In the order of nRecipeId the lists are a; b1 to b6; empty; d1 to d3; e1,e2. An empty list
    // counts as one empty item, hence the two commas in E1. A list that has run out adds no cell,
    // so the values after it move left: E2 is b2,d2,e2. b5 and b6 have no element and are dropped.
    const QByteArray g = QStringLiteral("元素名称,N1,N2\r\n"
                                        "E1,a,b1,,d1,e1,\r\n"
                                        "E2,b2,d2,e2,\r\n"
                                        "E3,b3,d3,\r\n"
                                        "E4,b4,\r\n")
                             .toUtf8();
    QCOMPARE(readAll(path("rG.csv")), g);
    // The third group row uses id 1 again under another name, and a full copy of the same content
    // is expected.
    QCOMPARE(readAll(path("rG2.csv")), g);
    // Group 2 has no recipegroup2 table. That is no failure: its elements are listed, each with an
    // empty rest of the line.
    QCOMPARE(readAll(path("rH.csv")), QStringLiteral("元素名称,M1\r\nY1,\r\nY2,\r\n").toUtf8());
}

void TestDataBase2CSV::qxRecipeSharedNames_data()
{
    // groups holds the first three values of each recipeCollectGroup row, to be pasted into an
    // insert statement. files holds pairs: the group part of a file name, then the text expected
    // in that file.
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QStringList>("files");
    const QString one = QStringLiteral("元素名称,P1\r\nE,1,\r\n");
    const QString two = QStringLiteral("元素名称,Q1\r\nF,3,\r\n");
    // A later row that names the same file replaces what an earlier one wrote.
    QTest::newRow("later id takes the name") << QStringList{"1, '1', 'X'", "2, '2', 'X'"} << QStringList{"X", two};
    // The order of writing is group 1, group 2, group 1, all to one file. A converter that skips
    // an id it has already handled would leave group 2's text there, so the content has to be
    // written anew for the third row.
    QTest::newRow("first id comes back")
        << QStringList{"1, '1', 'X'", "2, '2', 'X'", "3, '1', 'X'"} << QStringList{"X", one};
    // Slash and colon both become an underscore, so two names that differ in the database meet in
    // a_b, and the later row wins here too.
    QTest::newRow("names that make one file name") << QStringList{"1, '1', 'a/b'", "2, '2', 'a:b'"}
                                                   << QStringList{"a_b", two};
    // SQLite finds recipegroupa for both ids; names and elements follow the id as written.
    QTest::newRow("ids that differ in case")
        << QStringList{"1, 'a', 'X'", "2, 'A', 'Y'"}
        << QStringList{"X", QStringLiteral("元素名称,a1\r\ne,7,\r\n"), "Y", QStringLiteral("元素名称,A1\r\nE2,7,\r\n")};
}

void TestDataBase2CSV::qxRecipeSharedNames()
{
    QFETCH(QStringList, groups);
    QFETCH(QStringList, files);
    QStringList statements{"create table recipeCollectGroup(id, gid, name, extra)",
                           "create table recipeNameML(id integer, gid text, c2 integer, nLanguageId integer, name text)",
                           "insert into recipeNameML values(1, '1', 0, 0, 'P1')",
                           "insert into recipeNameML values(2, '2', 0, 0, 'Q1')",
                           "insert into recipeNameML values(3, 'a', 0, 0, 'a1')",
                           "insert into recipeNameML values(4, 'A', 0, 0, 'A1')",
                           "create table recipeElemML(id integer, gid text, c2 integer, nLanguageId integer, c4 integer, flag text, name text)",
                           "insert into recipeElemML values(1, '1', 0, 0, 0, '0', 'E')",
                           "insert into recipeElemML values(2, '2', 0, 0, 0, '0', 'F')",
                           "insert into recipeElemML values(3, 'a', 0, 0, 0, '0', 'e')",
                           "insert into recipeElemML values(4, 'A', 0, 0, 0, '0', 'E2')",
                           "create table recipegroup1(id, nRecipeId, vals)",
                           "insert into recipegroup1 values(1, 1, '1,2')",
                           "create table recipegroup2(id, nRecipeId, vals)",
                           "insert into recipegroup2 values(1, 1, '3')",
                           "create table recipegroupa(id, nRecipeId, vals)",
                           "insert into recipegroupa values(1, 1, '7')"};
    // Adds the fourth column, which recipeCollectGroup must have: qxRecipeFailures shows that
    // three columns end in -1.
    for (const QString &group : groups)
        statements << "insert into recipeCollectGroup values(" + group + ", 0)";
    QVERIFY(makeDb(path("r.tmp"), statements));
    QCOMPARE(convert(path("r.tmp"), "saveQXRecipetocsv"), 0);
    QStringList expected;
    for (int i = 0; i < files.size(); i += 2) {
        expected << "r" + files.at(i) + ".csv";
        QCOMPARE(readAll(path(expected.last())), files.at(i + 1).toUtf8());
    }
    expected.sort();
    // Compares the whole folder, so a file left under another name fails the test as well. The
    // expected names are sorted first because the folder is listed by name.
    QCOMPARE(QDir(m_dir->path()).entryList({"*.csv"}, QDir::Files, QDir::Name), expected);
}

// Rows of one group under one name: the group's values are read and its
// file written once, not once per row (that would run far past the reading
// budget a file of this size gets).
void TestDataBase2CSV::qxRecipeSharedIdReadOnce()
{
    const QString rows = QStringLiteral("with recursive n(x) as (select 1 union all select x + 1 from n where x < %1) ");
    // 2,000 group rows all name id 1 and the file name G, while 20,000 value rows belong to that
    // id. nRecipeId is 20001 - x, so the order in the file is the reverse of the order of
    // insertion, which shows that the sort takes place.
    QVERIFY(makeDb(path("r.tmp"),
                   {"create table recipeCollectGroup(id, gid, name, extra)",
                    rows.arg(2000) + "insert into recipeCollectGroup select x, '1', 'G', 0 from n",
                    "create table recipeNameML(id integer, gid text, c2 integer, nLanguageId integer, name text)",
                    "insert into recipeNameML values(1, '1', 0, 0, 'R1')",
                    "create table recipeElemML(id integer, gid text, c2 integer, nLanguageId integer, c4 integer, flag text, name text)",
                    rows.arg(10) + "insert into recipeElemML select x, '1', 0, 0, 0, '0', 'E' || x from n",
                    "create table recipegroup1(id, nRecipeId, vals)",
                    rows.arg(20000) + "insert into recipegroup1 select x, 20001 - x, '1,2,3,4,5,6,7,8,9,' || x from n"}));
    QCOMPARE(convert(path("r.tmp"), "saveQXRecipetocsv"), 0);
    const QList<QByteArray> lines = readAll(path("rG.csv")).split('\n');
    // The header, ten elements and the empty piece after the last line feed make twelve.
    QCOMPARE(lines.size(), 12);
    QCOMPARE(lines.at(0), QStringLiteral("元素名称,R1\r").toUtf8());
    QCOMPARE(lines.at(1), "E1," + QByteArray("1,").repeated(20000) + "\r");
    // The tenth item of a list is its x. nRecipeId 1 belongs to x = 20,000, so this line counts
    // down from 20000 to 1.
    QVERIFY(lines.at(10).startsWith("E10,20000,19999,"));
    QVERIFY(lines.at(10).endsWith(",2,1,\r"));
    QCOMPARE(QDir(m_dir->path()).entryList({"*.csv"}), QStringList{"rG.csv"});
    QVERIFY(!QFileInfo::exists(path("r")));
}

// One group named by a thousand rows, each under a name of its own: the
// files together may hold no more than the conversion's output bound.
void TestDataBase2CSV::qxRecipeOutputBound()
{
    const QString rows = QStringLiteral("with recursive n(x) as (select 1 union all select x + 1 from n where x < %1) ");
    QVERIFY(makeDb(path("r.tmp"),
                   {"create table recipeCollectGroup(id, gid, name, extra)",
                    rows.arg(1000) + "insert into recipeCollectGroup select x, '1', 'G' || x, 0 from n",
                    "create table recipeElemML(id integer, gid text, c2 integer, nLanguageId integer, c4 integer, flag text, name text)",
                    rows.arg(10) + "insert into recipeElemML select x, '1', 0, 0, 0, '0', 'E' || x from n",
                    "create table recipegroup1(id, nRecipeId, vals)",
                    rows.arg(100) + "insert into recipegroup1 select x, x, '10,20,30,40,50,60,70,80,90,100' from n"}));
    const QByteArray before = readAll(path("r.tmp"));
    // Checks the premise that the input is small, below 64 KiB. The output is not: a file has nine
    // lines of 305 bytes, one of 406 and a header, roughly 3 KB, so the 1,000 files would come to
    // about 3 MB.
    QVERIFY(before.size() * 16 < 1024 * 1024);
    QCOMPARE(convert(path("r.tmp"), "saveQXRecipetocsv"), -1);
    // The received database stays, and no CSV is left.
    QCOMPARE(readAll(path("r")), before);
    QCOMPARE(QDir(m_dir->path()).entryList({"*.csv"}), QStringList());
}

void TestDataBase2CSV::qxRecipeFailures_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<int>("report");
    QTest::newRow("no recipeCollectGroup") << QStringList{"create table x(a)"} << -1;
    // The table is there but lists no group: nothing to convert, so -2. A missing table, in the
    // row above, is a failure and gives -1. VL history differs, since there a database without any
    // hisdata table already gives -2.
    QTest::newRow("no recipe group") << QStringList{"create table recipeCollectGroup(a,b,c,d)"} << -2;
    QTest::newRow("group row with too few columns")
        << QStringList{"create table recipeCollectGroup(a,b,c)", "insert into recipeCollectGroup values(1,'1','G')"} << -1;
}

void TestDataBase2CSV::qxRecipeFailures()
{
    QFETCH(QStringList, statements);
    QFETCH(int, report);
    QVERIFY(makeDb(path("r.tmp"), statements));
    const QByteArray before = readAll(path("r.tmp"));
    QCOMPARE(convert(path("r.tmp"), "saveQXRecipetocsv"), report);
    // The received database stays, and no CSV is left.
    QCOMPARE(readAll(path("r")), before);
    QVERIFY(QDir(m_dir->path()).entryList({"*.csv"}).isEmpty());
}

void TestDataBase2CSV::qxHistory()
{
    QVERIFY(makeDb(path("qh.tmp"), {"create table dataCollect2(id, t, temp, level)",
                                    "insert into dataCollect2 values(7, 1000, 12.5, 3)",
                                    "insert into dataCollect2 values(8, 86400000, 'a,b', NULL)"}));
    // The second column is taken as milliseconds and written as a UTC time between two tabs:
    // 86,400,000 is exactly one day, so 1970/01/02 00:00:00. The other cells follow the VL layout,
    // with a comma after every cell, a bare line feed, quotes around a,b and an empty cell for
    // NULL.
    QCOMPARE(convert(path("qh.tmp"), "saveQXHisdatatocsv"), 0);
    QCOMPARE(readAll(path("qh2.csv")), QByteArray("id,t,temp,level,\n7,\t1970/01/01 00:00:01\t,12.5,3,\n"
                                                  "8,\t1970/01/02 00:00:00\t,\"a,b\",,\n"));
    QCOMPARE(QDir(m_dir->path()).entryList({"*.csv"}), QStringList{"qh2.csv"});
    // QX history does not keep its database after a good conversion, whereas VL history does.
    QVERIFY(!QFileInfo::exists(path("qh")));
}

void TestDataBase2CSV::qxHistoryNone()
{
    QVERIFY(makeDb(path("qh.tmp"), {"create table other(x)"}));
    const QByteArray before = readAll(path("qh.tmp"));
    QCOMPARE(convert(path("qh.tmp"), "saveQXHisdatatocsv"), -2);
    QCOMPARE(readAll(path("qh")), before);

    // A dataCollect table with a single column has no place for the sample time. That counts as a
    // failure, -1, and not as a database without tables, -2.
    QVERIFY(makeDb(path("one.tmp"), {"create table dataCollect0(only)", "insert into dataCollect0 values(1)"}));
    QCOMPARE(convert(path("one.tmp"), "saveQXHisdatatocsv"), -1);
    QVERIFY(QFileInfo(path("one")).isFile());
}

// A table read as a view or with a virtual generated column makes its cells
// from the schema, not from the file: a few bytes could ask for gigabytes or
// rows without end. Such a database is refused before any CSV is written.
void TestDataBase2CSV::computedCells_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<QStringList>("statements");
    // An expression of some thirty characters that yields a text of 1,000,000 characters each time
    // it is read.
    const QString big = QStringLiteral("printf('%.*c', 1000000, 'x')");
    QTest::newRow("VL alarms, computed column")
        << QByteArray("saveVLAlarmdatatocsv")
        << QStringList{"create table hisalarm(id, logtime, msg as (" + big + "))", "insert into hisalarm values(1, 't')"};
    QTest::newRow("VL alarms, view")
        << QByteArray("saveVLAlarmdatatocsv")
        << QStringList{"create table a(id)", "insert into a values(1)",
                       "create view hisalarm as select id, " + big + " as msg from a"};
    // The table at fault is not the first one. hisdata0 alone would convert, so the row shows that
    // the tables are checked before any of them is written.
    QTest::newRow("VL history, computed column in a later table")
        << QByteArray("saveVLHisdatatocsv")
        << QStringList{"create table hisdata0(logtime text)", "insert into hisdata0 values('a')",
                       "create table hisdata11(logtime text, v as (" + big + "))", "insert into hisdata11 values('b')"};
    QTest::newRow("VL history, rows made by a view")
        << QByteArray("saveVLHisdatatocsv")
        << QStringList{"create view hisdata0 as with recursive n(x) as (select 1 union all select x + 1 from n where x < 1000) "
                       "select x as logtime from n"};
    // dataAlarm is an ordinary table here; just the table of texts is computed. Tables that are
    // merely looked up have to pass the same check.
    QTest::newRow("QX alarms, computed text")
        << QByteArray("saveQXAlarmtocsv")
        << QStringList{"create table dataAlarm(id, k1, k2, nDateTime, clear)", "insert into dataAlarm values(1, 1, 5, 1000, 0)",
                       "create table alarmText(id, k1, k2, lang, msg as (" + big + "))",
                       "insert into alarmText values(1, 1, 5, 0)"};
    QTest::newRow("QX history, computed column in a later table")
        << QByteArray("saveQXHisdatatocsv")
        << QStringList{"create table dataCollect0(id, t)", "insert into dataCollect0 values(1, 1000)",
                       "create table dataCollect3(id, t, v as (" + big + "))", "insert into dataCollect3 values(1, 1000)"};
    // A sound start for the recipe rows: group 1 has its values, and the rows add what makes the
    // database unfit, in the element names or in group 2.
    const QStringList recipe{"create table recipeCollectGroup(id, gid, name, extra)",
                             "insert into recipeCollectGroup values(1, '1', 'A', 0)",
                             "insert into recipeCollectGroup values(2, '2', 'B', 0)",
                             "create table recipegroup1(id, nRecipeId, vals)", "insert into recipegroup1 values(1, 1, '1')"};
    QTest::newRow("QX recipe, element names from a view")
        << QByteArray("saveQXRecipetocsv")
        << recipe + QStringList{"create view recipeElemML as select 1, '1', 0, 0, 0, '0', " + big};
    QTest::newRow("QX recipe, a later group's values computed")
        << QByteArray("saveQXRecipetocsv")
        << recipe + QStringList{"create table recipegroup2(id, nRecipeId, vals as (" + big + "))",
                                "insert into recipegroup2 values(1, 1)"};

    // Full-text tables whose external content is a view of a small table:
    // 200 rows of 100 KB from a file of a few KB, or rows without end.
    const QStringList source{"create table a(id)", numbers("a", 200),
                             "create view v as select id as rowid, id, printf('%.*c', 100000, 'x') as msg from a"};
    // The recursion has no limit, so a query that reads this view to its end would not return. The
    // rows using it pass when the table is refused without being read through.
    const QString endless = "create view v as with recursive n(x) as (select 1 union all select x + 1 from n) "
                            "select x as rowid, x as id, '2024-01-01 00:00:00' as logtime, 'z' as msg from n";
    QTest::newRow("VL alarms, FTS4 over a view")
        << QByteArray("saveVLAlarmdatatocsv")
        << source + QStringList{"create virtual table hisalarm using fts4(id, msg, content='v')"};
    QTest::newRow("VL alarms, FTS5 over a view")
        << QByteArray("saveVLAlarmdatatocsv")
        << source + QStringList{"create virtual table hisalarm using fts5(id, msg, content='v')"};
    QTest::newRow("VL history, FTS5 over a view without end")
        << QByteArray("saveVLHisdatatocsv")
        << QStringList{endless, "create virtual table hisdata0 using fts5(logtime, msg, content='v')"};
    QTest::newRow("QX alarms, FTS4 texts over a view")
        << QByteArray("saveQXAlarmtocsv")
        << QStringList{"create table dataAlarm(id, k1, k2, nDateTime, clear)", "insert into dataAlarm values(1, 1, 5, 1000, 0)",
                       "create table a(id)", numbers("a", 200),
                       "create view v as select id as rowid, id, 1 as k1, 5 as k2, 0 as lang, printf('%.*c', 100000, 'x') as msg from a",
                       "create virtual table alarmText using fts4(id, k1, k2, lang, msg, content='v')"};
    QTest::newRow("QX history, FTS4 over a view without end")
        << QByteArray("saveQXHisdatatocsv")
        << QStringList{endless, "create virtual table dataCollect1 using fts4(id, msg, content='v')"};

    // A column added with a long default: every older row reads it.
    QTest::newRow("VL alarms, long default")
        << QByteArray("saveVLAlarmdatatocsv") << QStringList{kHisAlarm, numbers("hisalarm", 200), longDefault("hisalarm")};
    QTest::newRow("VL history, long default")
        << QByteArray("saveVLHisdatatocsv")
        << QStringList{"create table hisdata4(logtime text)", numbers("hisdata4", 200), longDefault("hisdata4")};
    // The 200 alarms made by numbers() have NULL keys, and so has the single text, whose msg comes
    // from the default. The long column sits in the table of texts and not in the table of alarms.
    QTest::newRow("QX alarms, long default of the texts")
        << QByteArray("saveQXAlarmtocsv")
        << QStringList{"create table dataAlarm(id, k1, k2, nDateTime, clear)", numbers("dataAlarm", 200),
                       "create table alarmText(id, k1, k2, lang)", "insert into alarmText values(1, NULL, NULL, 0)",
                       "alter table alarmText add column msg default '" + QString(100000, QLatin1Char('x')) + "'"};
    QTest::newRow("QX history, long default")
        << QByteArray("saveQXHisdatatocsv")
        << QStringList{"create table dataCollect0(id, t)", numbers("dataCollect0", 200), longDefault("dataCollect0")};
    QTest::newRow("QX recipe, long default of the values")
        << QByteArray("saveQXRecipetocsv")
        << recipe + QStringList{"create table recipegroup2(id, nRecipeId)", numbers("recipegroup2", 200),
                                longDefault("recipegroup2")};
    QTest::newRow("QX recipe, FTS4 element names over a view")
        << QByteArray("saveQXRecipetocsv")
        << recipe + source
               + QStringList{"create virtual table recipeElemML using fts4(id, msg, content='v')"};
}

void TestDataBase2CSV::computedCells()
{
    QFETCH(QByteArray, slot);
    QFETCH(QStringList, statements);
    QVERIFY(makeDb(path("p.tmp"), statements));
    const QByteArray before = readAll(path("p.tmp"));
    QCOMPARE(convert(path("p.tmp"), slot.constData()), -1);
    // The received database stays, and no CSV, -wal or -shm file is left.
    QCOMPARE(readAll(path("p")), before);
    // The folder may hold nothing but the renamed database. Hidden files are listed too, so a
    // temporary file of the writer would also fail the test.
    QCOMPARE(filesIn(m_dir->path()), QStringList{"p"});
}

// The writer the up/download dialog's local export uses too refuses such a
// database before it writes any CSV.
void TestDataBase2CSV::writerRefusesComputedCells()
{
    QVERIFY(makeDb(path("w.db"), {"create table hisdata0(logtime text)", "insert into hisdata0 values('a')",
                                  "create table hisdata11(logtime text, v as (printf('%.*c', 1000000, 'x')))",
                                  "insert into hisdata11 values('b')"}));
    // The writer gets the database path and a function that makes a file name from a table number,
    // so the caller decides on the names: here table 0 would go to w_0.csv. It opens the file in
    // place, with no .tmp name or rename involved.
    VLHistoryWriter writer(path("w.db"), [this](int n) { return path(QStringLiteral("w_%1.csv").arg(n)); });
    QCOMPARE(writer.run(), VLHistoryWriter::Refused);
    // The error text has to name the table at fault, so that the message tells which one stopped
    // the export.
    QVERIFY(writer.errorText().contains(QLatin1String("hisdata11")));
    QCOMPARE(writer.writtenFiles(), QStringList());
    QCOMPARE(QDir(m_dir->path()).entryList({"*.csv"}), QStringList());
}

void TestDataBase2CSV::storedGeneratedColumns()
{
    // No panel writes a generated column, stored or not: the table is no
    // ordinary table, and the database is kept unconverted.
    QVERIFY(makeDb(path("a.tmp"), {"create table hisalarm(id, msg, twice as (id * 2) stored)",
                                   "insert into hisalarm(id, msg) values(3, 'm')"}));
    const QByteArray before = readAll(path("a.tmp"));
    // A stored column costs its bytes in the file, so it could not blow up the output the way a
    // virtual one does. It is refused all the same, since the rule asks for ordinary tables.
    QCOMPARE(convert(path("a.tmp"), "saveVLAlarmdatatocsv"), -1);
    QCOMPARE(readAll(path("a")), before);
    QCOMPARE(filesIn(m_dir->path()), QStringList{"a"});
}

// Ordinary tables that the schema checks pass, whose CSV files would still be
// many times the file: the conversion stops at the output bound, nothing of
// it stays.
void TestDataBase2CSV::outputBound_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<QStringList>("statements");
    // 30,000 rows of a few bytes that read as 500 cells each.
    QTest::newRow("VL alarms, columns added after the rows")
        << QByteArray("saveVLAlarmdatatocsv")
        << QStringList{"create table hisalarm(id)", numbers("hisalarm", 30000)} + addedColumns("hisalarm", 500);
    // 30,000 rows of 501 cells need a comma per cell, about 15 MB of separators before any value.
    // hisdata0 is small and would convert, and its CSV has to go as well when hisdata2 reaches the
    // bound.
    QTest::newRow("VL history, columns added after the rows")
        << QByteArray("saveVLHisdatatocsv")
        << QStringList{"create table hisdata0(logtime text)", "insert into hisdata0 values('2024-01-01 00:00:00')",
                       "create table hisdata2(logtime)", numbers("hisdata2", 30000)}
               + addedColumns("hisdata2", 500);
    QTest::newRow("QX history, columns added after the rows")
        << QByteArray("saveQXHisdatatocsv")
        << QStringList{"create table dataCollect0(id, t)", numbers("dataCollect0", 30000)} + addedColumns("dataCollect0", 500);
    // One text of 1 MB that every one of 2,500 alarms names.
    QTest::newRow("QX alarms, one long text named by every alarm")
        << QByteArray("saveQXAlarmtocsv")
        << QStringList{"create table dataAlarm(id, k1, k2, nDateTime, clear)",
                       "insert into dataAlarm select x, 1, 5, x * 1000, 0 from (with recursive n(x) as "
                       "(select 1 union all select x + 1 from n where x < 2500) select x from n)",
                       "create table alarmText(id, k1, k2, lang, msg)",
                       "insert into alarmText values(1, 1, 5, 0, printf('%.*c', 1000000, 'x'))"};
}

void TestDataBase2CSV::outputBound()
{
    // The bound counts what is written, not what is stored. In the last row a file of about 1 MB
    // would become 2,500 copies of a text of 1,000,000 bytes, some 2.5 GB of CSV.
    QFETCH(QByteArray, slot);
    QFETCH(QStringList, statements);
    QVERIFY(makeDb(path("p.tmp"), statements));
    const QByteArray before = readAll(path("p.tmp"));
    QCOMPARE(convert(path("p.tmp"), slot.constData()), -1);
    QCOMPARE(readAll(path("p")), before);
    QCOMPARE(filesIn(m_dir->path()), QStringList{"p"});
}

// A QX sample time far out of range gives an empty time, never a cast past
// the 64-bit range or a time the calendar does not hold.
void TestDataBase2CSV::qxHistoryTimes_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QByteArray>("cell");
    QTest::newRow("real 1e300") << "1e300" << QByteArray("\t\t");
    QTest::newRow("real -1e300") << "-1e300" << QByteArray("\t\t");
    QTest::newRow("largest integer") << "9223372036854775807" << QByteArray("\t\t");
    QTest::newRow("smallest integer") << "-9223372036854775808" << QByteArray("\t\t");
    // The last millisecond of the year 9999 is still a valid time; its 999 ms are cut off in the
    // text. The next row is one millisecond later, in the year 10000, and gives the empty cell.
    QTest::newRow("last second of 9999") << "253402300799999" << QByteArray("\t9999/12/31 23:59:59\t");
    QTest::newRow("past 9999") << "253402300800000" << QByteArray("\t\t");
}

void TestDataBase2CSV::qxHistoryTimes()
{
    QFETCH(QString, time);
    QFETCH(QByteArray, cell);
    QVERIFY(makeDb(path("qh.tmp"), {"create table dataCollect0(id, t)", "insert into dataCollect0 values(1, " + time + ")"}));
    // A time out of range is no reason to fail: the report is 0 and the row is kept, with two tabs
    // and nothing between them.
    QCOMPARE(convert(path("qh.tmp"), "saveQXHisdatatocsv"), 0);
    QCOMPARE(readAll(path("qh0.csv")), "id,t,\n1," + cell + ",\n");
}

// A database in WAL mode converts, and leaves no -wal or -shm file beside it.
void TestDataBase2CSV::walDatabase_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<QStringList>("statements");
    // The files expected after the conversion, sorted by name. VL history keeps its database, so w
    // stands beside w0.csv there; the other three leave the CSV alone.
    QTest::addColumn<QStringList>("files");
    QTest::newRow("VL alarms") << QByteArray("saveVLAlarmdatatocsv")
                               << QStringList{kHisAlarm, "insert into hisalarm values(1, 't', 'm')"} << QStringList{"w.csv"};
    QTest::newRow("VL history") << QByteArray("saveVLHisdatatocsv")
                                << QStringList{"create table hisdata0(logtime)", "insert into hisdata0 values('t')"}
                                << QStringList{"w", "w0.csv"};
    QTest::newRow("QX alarms") << QByteArray("saveQXAlarmtocsv")
                               << QStringList{"create table dataAlarm(id, k1, k2, nDateTime, clear)",
                                              "insert into dataAlarm values(1, 1, 5, 1000, 0)"}
                               << QStringList{"w.csv"};
    QTest::newRow("QX history") << QByteArray("saveQXHisdatatocsv")
                                << QStringList{"create table dataCollect0(id, t)", "insert into dataCollect0 values(1, 1000)"}
                                << QStringList{"w0.csv"};
}

void TestDataBase2CSV::walDatabase()
{
    QFETCH(QByteArray, slot);
    QFETCH(QStringList, statements);
    QFETCH(QStringList, files);
    {
        // Opened by hand instead of through makeDb, because SQLite does not switch to WAL inside a
        // transaction and makeDb runs its statements in one.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("wal"));
        db.setDatabaseName(path("w.tmp"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("pragma journal_mode = wal"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
        for (const QString &s : statements)
            QVERIFY2(q.exec(s), qPrintable(q.lastError().text()));
        // Ends the statement before the close. A statement still open would keep SQLite from
        // closing the connection fully, and the -wal and -shm files could stay.
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("wal"));
    // Closing the last connection moves the log into the database and removes both side files, so
    // the converter starts from one file. The WAL mode is recorded in that file, so opening it can
    // bring the side files back, and that is what the last check looks for.
    QCOMPARE(filesIn(m_dir->path()), QStringList{"w.tmp"});
    QCOMPARE(convert(path("w.tmp"), slot.constData()), 0);
    QCOMPARE(filesIn(m_dir->path()), files);
}

// The writer sends its text to the file once it passes a chunk of bytes, not
// only after a count of rows.
void TestDataBase2CSV::writerFlushesByBytes()
{
    CsvFileWriter out(path("big.csv"));
    QVERIFY(out.open());
    // Three cells of 512 KiB and no end of row: 1.5 MiB in an unfinished first row. A writer that
    // counts rows alone would still hold all of it in memory.
    const QByteArray cell(512 * 1024, 'x');
    for (int i = 0; i < 3; ++i)
        out.addCell(cell, false);
    // What the open files of the folder hold (the temporary file may have no name there).
    qint64 written = 0;
    // The links under /proc show real paths, so the folder is resolved first in case the temporary
    // path contains a link. The closing slash keeps a folder whose name merely starts the same
    // from matching.
    const QString folder = QFileInfo(m_dir->path()).canonicalFilePath() + QLatin1Char('/');
    // Goes through the descriptors this process has open, which works on Linux. The System filter
    // is needed because a link whose target has no name in the folder counts as broken and would
    // otherwise be left out.
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
        struct stat st;
        // stat is called on the link under /proc and not on its target text, so it reaches the
        // open file and its size even when that file has no name.
        if (fd.symLinkTarget().startsWith(folder) && ::stat(QFile::encodeName(fd.filePath()).constData(), &st) == 0)
            written += st.st_size;
    }
    // Measured before commit: of the 1.5 MiB added, at least 1 MiB has to be on its way to the
    // file already.
    QVERIFY2(written >= 1024 * 1024, qPrintable(QString::number(written)));
    QVERIFY(out.commit());
    // Each cell is followed by one comma: 3 times 524,289 makes 1,572,867 bytes.
    QCOMPARE(QFileInfo(path("big.csv")).size(), 3 * (cell.size() + 1));
}

void TestDataBase2CSV::onWorkerThread()
{
    // The road of the file task: a fresh thread, the converter moved onto it,
    // its report queued back, converter and thread deleting themselves.
    QVERIFY(makeDb(path("his.tmp"), {"create table hisdata0(logtime text)", "insert into hisdata0 values('x')"}));
    auto *thread = new QThread;
    auto *converter = new DataBase2CSV;
    converter->setOpeningWait(50);
    converter->setFileString(path("his.tmp"));
    // Belongs to the test thread. Named as the receiver of the lambda, it makes Qt queue the
    // report over to this thread, so reports and reportThread are changed here and need no lock.
    QObject context;
    QList<int> reports;
    Qt::HANDLE reportThread = nullptr;
    connect(converter, SIGNAL(signalComplete()), converter, SLOT(deleteLater()));
    connect(converter, &DataBase2CSV::signalComplete, &context, [&](int code) {
        reports << code;
        reportThread = QThread::currentThreadId();
    });
    // The end runs as a chain: the report has the converter deleted on its own thread, its
    // destruction asks the thread to quit, and the finished thread deletes itself. Without this
    // link the thread's event loop would go on running.
    connect(converter, SIGNAL(destroyed(QObject*)), thread, SLOT(quit()));
    connect(thread, SIGNAL(finished()), thread, SLOT(deleteLater()));
    // Becomes null when the thread object is deleted, which is how the test sees the end of the
    // chain without touching a dangling pointer.
    QPointer<QThread> guard(thread);
    connect(thread, SIGNAL(started()), converter, SLOT(saveVLHisdatatocsv()));
    // Comes before start, so that the slot connected to started runs on the new thread. An
    // automatic connection picks the thread when the signal is sent, so the connections made above
    // stay right after the move.
    converter->moveToThread(thread);
    thread->start();
    // Waits with the event loop running, which the queued report needs in order to arrive.
    // Comparing the whole list also fails if a second report has come in.
    QTRY_COMPARE(reports, QList<int>{0});
    QCOMPARE(reportThread, QThread::currentThreadId());
    // Has to keep the event loop running as well: the thread object lives on the test thread, so
    // its quit and its deletion are both carried out here.
    QTRY_VERIFY(guard.isNull());
    QCOMPARE(readAll(path("his0.csv")), QByteArray("logtime,\nx,\n"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDataBase2CSV)
#include "tst_database2csv.moc"
