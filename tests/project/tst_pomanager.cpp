/*
 * Runs POManager, a registry of keyed stores that hold the rows of a project database as objects,
 * and DBTablePOMap, which loads and saves the objects of one table. A typical test writes a
 * project file with projectdb, loads it through updatePOMap() and compares the store with the file
 * or with what it held before. Changes are noticed by path and modification time, so the tests set
 * file times by hand. The registry outlives a single test; cleanup() empties it. Deletion of a
 * store waits for a DeferredDelete event, which the tests deliver themselves because no event loop
 * runs.
 */
#include "tests/support/guitest.h"
#include "tests/support/projectdbbuilder.h"

#include "core/color.h"
#include "project/database/database.h"
#include "project/database/databasetables.h"
#include "project/objects/dbtablepomap.h"
#include "project/objects/persistentobject.h"
#include "project/objects/persistentobjects.h"
#include "project/objects/pomanager.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Constructed during static initialisation, so before QTEST_GUILESS_MAIN creates the application
// object.
const TestSupport::Fixture fixture;

// SHA-256 over the whole content, used to show that a reload did not write to the file. A path
// that cannot be opened gives the hash of no data, so badFiles() calls this for regular files
// alone.
QByteArray digest(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Gives the file a modification time of its own, so a rewrite counts as a change.
void stamp(const QString &path, int secondsAgo)
{
    QFile file(path);
    // setFileTime() needs an open file, and ReadWrite opens it without truncating the content.
    file.open(QIODevice::ReadWrite);
    file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime);
}

QDateTime fileTime(const QString &path)
{
    return QFileInfo(path).lastModified();
}

int rowCount(const QString &path, const QString &table)
{
    // A table name cannot be a bound parameter, so it is put into the text. The two value(0) calls
    // turn an empty result into 0 instead of reading past its end.
    return projectdb::select(path, QStringLiteral("SELECT count(*) FROM %1").arg(table)).value(0).value(0).toInt();
}

} // namespace

// The tests share the static registry of stores, so each one works under its own key. Data-driven
// tests reuse their key from row to row, which works because cleanup() also runs after each row.
class tst_POManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void registryAndCurrentKey();
    void reloadReadsEveryTable();
    void unchangedFileIsNotReread();
    void touchedFileReloads();
    void badFiles_data();
    void badFiles();
    void damagedTables_data();
    void damagedTables();
    void hostileTables_data();
    void hostileTables();
    void filteredQueries();
    void filteredQuerySurvivesAReloadInItsEventPass();
    void workerReloadSwapsAtOnce();
    void destroyDuringAReloadWaits();
    void destroyAllAtSignOut();
    void nestedReloadIsRefused();
    void getPOWarnings();
    void loadAndSavePOs();
    void savePOsRollsBack();

private:
    QString freshProject(quint32 seed, const projectdb::Size &size = projectdb::Size());

    QTemporaryDir m_dir;
    // Number of the last folder made by freshProject(); counting up keeps the paths of all
    // projects distinct.
    int m_next = 0;
};

void tst_POManager::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// destroyAll() leaves the stores to deferred deletion, so the events are sent by hand before the
// registry can be checked for being empty.
void tst_POManager::cleanup()
{
    POManager::destroyAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(POManager::instances().isEmpty());
}

// Returns the path of a new project in its own folder: p1/remote.dat, then p2/remote.dat and so
// on. The time is set 100 seconds back, so a later stamp() of 50 or 10 seconds gives a clearly
// different one. In Size, the first number is the scenes, the second the controls in each scene
// and the fourth the variants.
QString tst_POManager::freshProject(quint32 seed, const projectdb::Size &size)
{
    const QString path = m_dir.filePath(QStringLiteral("p%1/remote.dat").arg(++m_next));
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QVERIFY contains a plain return and cannot be used in a function that returns a QString, so
    // a failure ends the run here.
    if (!projectdb::write(path, seed, size))
        qFatal("the builder failed");
    stamp(path, 100);
    return path;
}

void tst_POManager::registryAndCurrentKey()
{
    // The second argument says whether the lookup also makes this key the current one.
    POManager *a = POManager::instance(QStringLiteral("A"), true);
    QCOMPARE(POManager::instance(QStringLiteral("A"), true), a);
    QCOMPARE(POManager::currentKey(), QStringLiteral("A"));
    POManager *b = POManager::instance(QStringLiteral("B"), true);
    QCOMPARE(POManager::currentKey(), QStringLiteral("B"));
    // A worker's lookup leaves the current key alone.
    POManager::instance(QStringLiteral("C"), false);
    QCOMPARE(POManager::currentKey(), QStringLiteral("B"));
    QCOMPARE(POManager::keys(), (QStringList{"A", "B", "C"}));
    // Destroying the store of the current key leaves no current key at all; it does not fall back
    // to A, although A is still registered.
    b->destroy();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(POManager::currentKey().isNull());
    QCOMPARE(POManager::keys(), (QStringList{"A", "C"}));
    a->destroy();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(POManager::keys(), QStringList{"C"});
}

void tst_POManager::reloadReadsEveryTable()
{
    const QString path = freshProject(11);
    POManager *store = POManager::instance(QStringLiteral("R"), true);
    // A store that has loaded nothing yet reports that it needs the file.
    QVERIFY(store->needUpdate(path));
    QSignalSpy progress(store, &POManager::progress);
    QVERIFY(store->updatePOMap(path));
    QCOMPARE(progress.count(), 72);
    // The arguments are the steps done and the total. The last signal carries 72 and 72, matching
    // the 72 signals counted, so the count starts at 1 and ends exactly at the total.
    QCOMPARE(progress.last().at(0).toULongLong(), 72ull);
    QCOMPARE(progress.last().at(1).toULongLong(), 72ull);
    QCOMPARE(store->getDataSource(), path);
    QCOMPARE(store->getLastModifyTime(), fileTime(path));
    // Compares the keys of each table with those in the file. The query sorts them because the two
    // lists are compared position by position and the map gives its keys in ascending order.
    for (const QString &table : projectdb::tableNames()) {
        const QList<QVariantList> keys = projectdb::select(
            path, QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(projectdb::keyColumn(table), table));
        QList<int> expected;
        for (const QVariantList &key : keys)
            expected.append(key.first().toInt());
        QCOMPARE(store->getPOMap(table).keys(), expected);
    }
    auto *scene = qobject_cast<ScenePO *>(store->getPO(QStringLiteral("Scene"), 2));
    QVERIFY(scene);
    QCOMPARE(scene->getName(), QStringLiteral("画面2"));
    QVERIFY(scene->getBcgColor().text().contains(QLatin1Char('+')));
    auto *button = store->getPO(QStringLiteral("ControlBitButton"), 1);
    QVERIFY(button);
    // Property names are case-sensitive. This class spells its key "ID", so asking for "Id" gives
    // an invalid variant instead of the number.
    QVERIFY(!button->property("Id").isValid());
    QCOMPARE(button->property("ID").toInt(), 1);
    QVERIFY(!store->needUpdate(path));
}

void tst_POManager::unchangedFileIsNotReread()
{
    const QString path = freshProject(12);
    POManager *store = POManager::instance(QStringLiteral("U"), true);
    QVERIFY(store->updatePOMap(path));
    // Kept to compare addresses: the same pointer after the second call means that the objects
    // were not built anew.
    PersistentObject *project = store->getPO(QStringLiteral("Project"), 1);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("has not change")));
    QSignalSpy progress(store, &POManager::progress);
    // Finding nothing to do counts as success: the call returns true, logs a warning and sends no
    // progress signal.
    QVERIFY(store->updatePOMap(path));
    QCOMPARE(progress.count(), 0);
    QCOMPARE(store->getPO(QStringLiteral("Project"), 1), project);
    // Another spelling of the same file counts as another file.
    QVERIFY(store->needUpdate(QFileInfo(path).absolutePath() + QStringLiteral("/./remote.dat")));
}

void tst_POManager::touchedFileReloads()
{
    const QString path = freshProject(13);
    POManager *store = POManager::instance(QStringLiteral("T"), true);
    QVERIFY(store->updatePOMap(path));
    // A QPointer becomes null when its object is deleted, so the check below needs no access to
    // freed memory.
    QPointer<PersistentObject> before = store->getPO(QStringLiteral("Variant"), 1);
    QVERIFY(projectdb::setValue(path, QStringLiteral("Variant"), 1, QStringLiteral("Show"), QStringLiteral("M77")));
    // Moves the time from 100 to 10 seconds ago. Without a fixed time the test would depend on the
    // clock and on the resolution of the file system.
    stamp(path, 10);
    QVERIFY(store->needUpdate(path));
    QVERIFY(store->updatePOMap(path));
    QVERIFY(!before); // the old objects are gone
    QCOMPARE(store->getPO(QStringLiteral("Variant"), 1)->property("Show").toString(), QStringLiteral("M77"));
}

// Files that are no readable project: the reload says so, keeps the
// previous objects and pair, and leaves the file as it was.
void tst_POManager::badFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("empty") << "empty";
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("corrupt") << "corrupt";
    QTest::newRow("text") << "text";
    QTest::newRow("archive") << "archive";
    QTest::newRow("directory") << "directory";
}

// Loads a good project first, then offers the bad file to the same store. This way the test can
// tell a refused load that keeps the old state from one that clears it.
void tst_POManager::badFiles()
{
    QFETCH(QString, kind);
    const QString good = freshProject(14);
    POManager *store = POManager::instance(QStringLiteral("BAD"), true);
    QVERIFY(store->updatePOMap(good));
    PersistentObject *project = store->getPO(QStringLiteral("Project"), 1);
    const QDateTime goodTime = store->getLastModifyTime();

    QString bad = m_dir.filePath(QStringLiteral("bad-%1/remote.dat").arg(kind));
    QDir().mkpath(QFileInfo(bad).absolutePath());
    if (kind == QLatin1String("truncated") || kind == QLatin1String("corrupt")) {
        // Both kinds start from a complete database, which is then cut to half its size or
        // overwritten in place.
        QVERIFY(projectdb::write(bad, 15, projectdb::Size{4, 40, 2, 50, 3, 4}));
        if (kind == QLatin1String("truncated")) {
            QVERIFY(projectdb::truncate(bad, QFileInfo(bad).size() / 2));
        } else {
            QFile file(bad);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Overwrites 8192 bytes starting a third of the way in. The beginning of the file
            // stays as written, so it still starts like a database and the damage lies further
            // inside.
            file.seek(QFileInfo(bad).size() / 3);
            file.write(QByteArray(8192, '\x5a'));
        }
    } else if (kind == QLatin1String("directory")) {
        // Here the path of the project file is itself a directory.
        QDir().mkpath(bad);
    } else {
        // Opening with WriteOnly creates the file. The kind "empty" writes nothing afterwards and
        // stays at zero bytes. The archive bytes are given with their length, 10, because a
        // QByteArray made from the bare literal would end at the first zero byte, after five.
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("text"))
            file.write("this is not a project\n");
        else if (kind == QLatin1String("archive"))
            file.write(QByteArray("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + QByteArray(300, 'x'));
    }
    // A directory has no content to hash, so the comparisons at the end are limited to regular
    // files.
    const bool isFile = QFileInfo(bad).isFile();
    const QByteArray before = isFile ? digest(bad) : QByteArray();
    const QDateTime time = fileTime(bad);

    // Held by pointer so that the capture can be ended with reset() before the checks, once its
    // lines have been copied.
    auto capture = std::make_unique<TestSupport::LogCapture>();
    QVERIFY(!store->updatePOMap(bad));
    const QString log = capture->lines().join(QLatin1Char('\n'));
    capture.reset();
    QVERIFY2(log.contains(bad), qPrintable(log));
    // The previous project stays, whole.
    QCOMPARE(store->getPO(QStringLiteral("Project"), 1), project);
    // Path and time are replaced together or not at all. If the refused file were remembered here,
    // needUpdate() would take it for loaded and a later attempt would be skipped.
    QCOMPARE(store->getDataSource(), good);
    QCOMPARE(store->getLastModifyTime(), goodTime);
    QVERIFY(store->needUpdate(bad));
    if (isFile) {
        QCOMPARE(digest(bad), before);
        QCOMPARE(fileTime(bad), time);
    }
}

// Files that are a project with faults of their own: what can be read is
// read, with a warning, and the file stays unchanged.
void tst_POManager::damagedTables_data()
{
    QTest::addColumn<QString>("damage");
    // The result expected from updatePOMap(). A file without a single known table is refused; the
    // other faults still load.
    QTest::addColumn<bool>("loads");
    QTest::newRow("foreign tables only") << "foreign" << false;
    QTest::newRow("tables missing") << "missing" << true;
    QTest::newRow("column of another type") << "type" << true;
    QTest::newRow("text where a number belongs") << "text" << true;
    QTest::newRow("no single key") << "nokey" << true;
    QTest::newRow("repeated key") << "repeat" << true;
    QTest::newRow("two project rows") << "twoprojects" << true;
}

// Damages a fresh project in one way, loads it into a new store and then looks at what that kind
// of damage should leave behind. The chain of conditions before the load must match the one after
// it: a kind added to one needs its branch in the other.
void tst_POManager::damagedTables()
{
    QFETCH(QString, damage);
    QFETCH(bool, loads);
    QString path = freshProject(16);
    if (damage == QLatin1String("foreign")) {
        // Removes the project, so that the file created by the next call contains foreign tables
        // and nothing else.
        QFile::remove(path);
        QVERIFY(projectdb::addForeignTable(path, QStringLiteral("Orders")));
        QVERIFY(projectdb::addForeignTable(path, QStringLiteral("Customers")));
    } else if (damage == QLatin1String("missing")) {
        QVERIFY(projectdb::dropTable(path, QStringLiteral("HisDataCollectorItemName")));
        QVERIFY(projectdb::dropTable(path, QStringLiteral("SceneToVar")));
    } else if (damage == QLatin1String("type")) {
        QVERIFY(projectdb::changeColumnType(path, QStringLiteral("Scene"), QStringLiteral("Code"), QStringLiteral("blob")));
        QVERIFY(projectdb::setValue(path, QStringLiteral("Scene"), 1, QStringLiteral("Code"), QByteArray("\x01\x02", 2)));
    } else if (damage == QLatin1String("text")) {
        QVERIFY(projectdb::setValue(path, QStringLiteral("Scene"), 1, QStringLiteral("Width"), QStringLiteral("wide")));
    } else if (damage == QLatin1String("nokey")) {
        QVERIFY(projectdb::dropPrimaryKey(path, QStringLiteral("Line")));
    } else if (damage == QLatin1String("repeat")) {
        // Adds a second row with key 3, whose Show is expected below as "repeated".
        QVERIFY(projectdb::repeatKey(path, QStringLiteral("Variant"), 3));
    } else if (damage == QLatin1String("twoprojects")) {
        QVERIFY(projectdb::insert(path, QStringLiteral("Project"), {{"Id", 2}, {"Language", 1}, {"RemoteOption", 1}}));
    }
    // Time and digest are taken after the damage is done, so the comparison covers the reload and
    // not the edits above.
    stamp(path, 50);
    const QByteArray before = digest(path);
    const QDateTime time = fileTime(path);

    POManager *store = POManager::instance(QStringLiteral("DMG"), true);
    auto capture = std::make_unique<TestSupport::LogCapture>();
    QCOMPARE(store->updatePOMap(path), loads);
    const QStringList log = capture->lines();
    capture.reset();
    QCOMPARE(digest(path), before);
    QCOMPARE(fileTime(path), time);

    if (damage == QLatin1String("foreign")) {
        // Either wording is accepted: the message about missing tables, or another one that names
        // the file.
        QVERIFY(log.join(QLatin1Char('\n')).contains(QStringLiteral("has no tables")) || log.join(QLatin1Char('\n')).contains(path));
        // The store is new and the load was refused, so no path has been recorded.
        QVERIFY(store->getDataSource().isEmpty());
    } else if (damage == QLatin1String("missing")) {
        // A missing table reads as an empty map and does not keep the other tables from loading.
        QVERIFY(store->getPOMap(QStringLiteral("SceneToVar")).isEmpty());
        QVERIFY(!store->getPOMap(QStringLiteral("Scene")).isEmpty());
    } else if (damage == QLatin1String("type")) {
        // The row holding the blob and the untouched row next to it are both loaded.
        QVERIFY(store->getPO(QStringLiteral("Scene"), 1));
        QVERIFY(store->getPO(QStringLiteral("Scene"), 2));
    } else if (damage == QLatin1String("text")) {
        // "wide" is no number, so Width becomes 0. The row is kept, and the log names the column.
        QCOMPARE(store->getPO(QStringLiteral("Scene"), 1)->property("Width").toInt(), 0);
        QVERIFY(log.join(QLatin1Char('\n')).contains(QStringLiteral("Width")));
    } else if (damage == QLatin1String("nokey")) {
        QVERIFY(log.join(QLatin1Char('\n')).contains(QStringLiteral("has no or too many primary keys(0)")));
        // Without a primary key there is no id to take from the row, yet no row may get lost: the
        // map must be as large as the table in the file.
        QCOMPARE(store->getPOMap(QStringLiteral("Line")).size(), rowCount(path, QStringLiteral("Line")));
    } else if (damage == QLatin1String("repeat")) {
        // The later row wins; the displaced one is named in the log.
        QCOMPARE(store->getPO(QStringLiteral("Variant"), 3)->property("Show").toString(), QStringLiteral("repeated"));
        QVERIFY(log.join(QLatin1Char('\n')).contains(QStringLiteral("replaces the row of the same id")));
    } else if (damage == QLatin1String("twoprojects")) {
        QCOMPARE(store->getPOList(QStringLiteral("Project")).size(), 2);
    }
}

// Files whose known tables read as something other than the cells they
// store: the load is refused with a warning naming the table, the previous
// objects stay, and nothing is made beside the file.
void tst_POManager::hostileTables_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("named"); // the table the warning names; empty: the file loads
    // Counts from 1 to 20000: the step adds 1 while i is below 20000, so the last row is 20000
    // itself. Views built on it have many rows that are stored nowhere in the file.
    const QString counting = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)");
    // With content='rows' the FTS table takes its column values from the view. Reading Scene would
    // thus compute 20000 names of 1000 characters, about 20 million characters, out of a few lines
    // of schema.
    QTest::newRow("fts5 over a recursive view")
        << QStringList{QStringLiteral("DROP TABLE Scene"),
                       "CREATE VIEW rows AS " + counting + " SELECT i AS Id, printf('%.*c', 1000, 'x') AS Name FROM n",
                       QStringLiteral("CREATE VIRTUAL TABLE Scene USING fts5(Id, Name, content='rows', content_rowid='Id')")}
        << "Scene";
    // The same idea with FTS4, which finds its rows in the content source by docid; hence the view
    // supplies a column of that name.
    QTest::newRow("fts4 over a view")
        << QStringList{QStringLiteral("DROP TABLE Variant"),
                       "CREATE VIEW rows AS " + counting + " SELECT i AS docid, i AS ID, 'M' || i AS Show FROM n",
                       QStringLiteral("CREATE VIRTUAL TABLE Variant USING fts4(content='rows', ID, Show)")}
        << "Variant";
    // SQLite does not rewrite existing rows for an added column. The 100000 characters stand once
    // in the schema, but each older row reads back with all of them.
    QTest::newRow("long default")
        << QStringList{"ALTER TABLE TextLang ADD COLUMN Big DEFAULT '" + QString(100000, QLatin1Char('x')) + "'"}
        << "TextLang";
    // A generated column is virtual unless declared STORED, so its value is computed at each read
    // and is not in the file.
    QTest::newRow("computed column")
        << QStringList{QStringLiteral("ALTER TABLE Picture ADD COLUMN Big AS (printf('%.*c', 100000, 'x'))")}
        << "Picture";
    // Such a table keeps its rows in the tree of the primary key and has no rowid to read them by.
    QTest::newRow("without rowid")
        << QStringList{QStringLiteral("DROP TABLE Line"), QStringLiteral("CREATE TABLE Line (ID integer NOT NULL PRIMARY KEY, Code varchar) WITHOUT ROWID"),
                       QStringLiteral("INSERT INTO Line VALUES (1, 'L1')")}
        << "Line";
    // An r-tree is a virtual table as well; its content lies in helper tables of its own and not
    // in a table named Point.
    QTest::newRow("r-tree")
        << QStringList{QStringLiteral("DROP TABLE Point"), QStringLiteral("CREATE VIRTUAL TABLE Point USING rtree(ID, X0, X1)")}
        << "Point";
    // Read without a -wal or -shm file beside it.
    QTest::newRow("wal mode") << QStringList{QStringLiteral("PRAGMA journal_mode = WAL")} << QString();
    // A table the store does not know is not read, whatever it is.
    QTest::newRow("unknown fts table beside")
        << QStringList{"CREATE VIEW rows AS " + counting + " SELECT i AS Id, i AS Name FROM n",
                       QStringLiteral("CREATE VIRTUAL TABLE Notes USING fts5(Id, Name, content='rows', content_rowid='Id')")}
        << QString();
}

// Loads a small good project, then changes a second one with the statements of the row and tries
// to load that. An empty "named" means that the load must succeed; otherwise it must fail, and the
// first project must still be in place.
void tst_POManager::hostileTables()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, named);
    const QString good = freshProject(30, projectdb::Size{1, 3, 1, 3, 1, 1});
    POManager *store = POManager::instance(QStringLiteral("HOSTILE"), true);
    QVERIFY(store->updatePOMap(good));
    PersistentObject *project = store->getPO(QStringLiteral("Project"), 1);
    QVERIFY(project);

    const QString path = freshProject(31, projectdb::Size{2, 10, 2, 10, 2, 2});
    // qAsConst() keeps the range-for from detaching the shared list. The statements run in order,
    // since a view must exist before the table that reads from it.
    for (const QString &statement : qAsConst(statements))
        QVERIFY2(projectdb::exec(path, statement), qPrintable(statement));
    stamp(path, 50);
    const QByteArray before = digest(path);
    // The files in the folder are listed before and after the load, so a journal, -wal or -shm
    // file left behind would show up as a difference.
    const QStringList beside = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files);

    auto capture = std::make_unique<TestSupport::LogCapture>();
    const bool loaded = store->updatePOMap(path);
    const QString log = capture->lines().join(QLatin1Char('\n'));
    capture.reset();
    QCOMPARE(digest(path), before);
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), beside);
    if (named.isEmpty()) {
        QVERIFY2(loaded, qPrintable(log));
        QCOMPARE(store->getDataSource(), path);
        // Notes exists in one of these files, but the store does not know the table; asking for it
        // gives an empty map while Scene is filled.
        QVERIFY(store->getPOMap(QStringLiteral("Notes")).isEmpty());
        QVERIFY(!store->getPOMap(QStringLiteral("Scene")).isEmpty());
        return;
    }
    QVERIFY2(!loaded, qPrintable(log));
    // Exactly one line may report the failure. Path and table name are then looked for in that
    // same line, not somewhere in the whole log.
    const QStringList failed = log.split(QLatin1Char('\n')).filter(QStringLiteral("Failed to read the project database"));
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed.first().contains(path) && failed.first().contains(named), qPrintable(log));
    QCOMPARE(store->getPO(QStringLiteral("Project"), 1), project);
    QCOMPARE(store->getDataSource(), good);
    // The refused file was not recorded as loaded, so it still counts as needing an update.
    QVERIFY(store->needUpdate(path));
}

void tst_POManager::filteredQueries()
{
    const QString path = freshProject(17, projectdb::Size{3, 10, 1, 10, 2, 2});
    POManager *store = POManager::instance(QStringLiteral("F"), true);
    QVERIFY(store->updatePOMap(path));
    // Three scenes with 10 controls each are in the file; filtering on ScreenId 2 must return the
    // 10 of that scene and none of the other 20.
    const POManager::POMap controls = store->getPOMap(QStringLiteral("SceneControl"), QStringLiteral("ScreenId"), 2);
    QCOMPARE(controls.size(), 10);
    for (PersistentObject *object : controls)
        QCOMPARE(object->property("ScreenId").toInt(), 2);
    // The list form returns the same objects as the map form, in the order of the keys.
    QCOMPARE(store->getPOList(QStringLiteral("SceneControl"), QStringLiteral("ScreenId"), 2), controls.values());
    // An invalid variant matches no row, and neither does a property that the objects do not have;
    // both give an empty result.
    QVERIFY(store->getPOList(QStringLiteral("SceneControl"), QStringLiteral("ScreenId"), QVariant()).isEmpty());
    QVERIFY(store->getPOMap(QStringLiteral("SceneControl"), QStringLiteral("NoSuch"), 2).isEmpty());
    // The empty map of a missing table belongs to no table.
    store->getPOMapRef(QStringLiteral("Nothing")).insert(1, nullptr);
    // The entry inserted through the reference must not turn up here, otherwise one caller could
    // invent rows for a table that does not exist.
    QVERIFY(store->getPOList(QStringLiteral("Nothing")).isEmpty());
    QCOMPARE(store->getPOMapRef(QStringLiteral("Scene")).size(), 3);
}

// Pending events run during a filtered query; one of them reloads the store.
// The query notices and answers from the new objects, never from deleted ones.
void tst_POManager::filteredQuerySurvivesAReloadInItsEventPass()
{
    const QString path = freshProject(18, projectdb::Size{2, 20, 1, 5, 1, 1});
    POManager *store = POManager::instance(QStringLiteral("EV"), true);
    QVERIFY(store->updatePOMap(path));
    const QString other = freshProject(19, projectdb::Size{2, 20, 1, 5, 1, 1});
    bool reloaded = false;
    // The timer fires when events are next processed. Nothing here does so except the query
    // itself, so "reloaded" being true shows that the reload ran in the middle of it.
    QTimer::singleShot(0, store, [&] { reloaded = store->updatePOMap(other); });
    const POManager::POMap controls = store->getPOMap(QStringLiteral("SceneControl"), QStringLiteral("ScreenId"), 1);
    QVERIFY(reloaded);
    QCOMPARE(controls.size(), 20);
    const POManager::POMap now = store->getPOMap(QStringLiteral("SceneControl"));
    // Compares addresses, not just keys: both projects have the same sizes, so the number of
    // controls alone could not tell old objects from new ones.
    for (auto it = controls.cbegin(); it != controls.cend(); ++it)
        QCOMPARE(it.value(), now.value(it.key()));
}

// A reload on a worker thread: readers on the GUI thread see the old store
// or the new one, never a half-filled one, and are not held for the load.
void tst_POManager::workerReloadSwapsAtOnce()
{
    const QString path = freshProject(20, projectdb::Size{20, 60, 2, 300, 4, 10});
    POManager *store = POManager::instance(QStringLiteral("W"), true);
    const QString first = freshProject(21, projectdb::Size{1, 5, 1, 5, 1, 1});
    QVERIFY(store->updatePOMap(first));
    // The first project has 1 scene with 5 controls, the second 20 scenes with 60 each, so 5 and
    // 1200 controls tell clearly which one is being read.
    const int oldScenes = store->getPOList(QStringLiteral("Scene")).size();
    bool result = false;
    // The worker looks the store up with false, so the current key stays as it is; this is checked
    // after the thread has ended.
    std::unique_ptr<QThread> worker(QThread::create([&] { result = POManager::instance(QStringLiteral("W"), false)->updatePOMap(path); }));
    // A failing QVERIFY leaves the function early. Declared after the thread, this object is
    // destroyed before it and waits for it to end, because destroying a running QThread aborts the
    // program and the lambda still uses local variables.
    struct Join
    {
        QThread *thread;
        ~Join() { thread->wait(); }
    } join{worker.get()};
    worker->start();
    // Each table reads whole, old or new, and once new never old again.
    bool swapped = false;
    while (!worker->isFinished()) {
        const int controls = store->getPOList(QStringLiteral("SceneControl")).size();
        QVERIFY(controls == 5 || controls == 1200);
        QVERIFY(!swapped || controls == 1200);
        // Remembers that the new controls were seen. From then on Scene, which is read after them,
        // must show its 20 new rows too, so the tables may not change over one by one.
        swapped = controls == 1200;
        const int scenes = store->getPOList(QStringLiteral("Scene")).size();
        QVERIFY(scenes == oldScenes || scenes == 20);
        QVERIFY(!swapped || scenes == 20);
        QCoreApplication::processEvents();
    }
    // Waits for the thread to end completely before "result", which the worker writes, is read
    // here.
    worker->wait();
    QVERIFY(result);
    QCOMPARE(POManager::currentKey(), QStringLiteral("W"));
    // The store must still belong to the main thread although the load ran on another one.
    QCOMPARE(store->thread(), QCoreApplication::instance()->thread());
    QCOMPARE(store->getPOList(QStringLiteral("Scene")).size(), 20);
}

void tst_POManager::destroyDuringAReloadWaits()
{
    const QString path = freshProject(22, projectdb::Size{10, 40, 2, 100, 3, 5});
    POManager *store = POManager::instance(QStringLiteral("D"), true);
    QPointer<POManager> guard = store;
    bool result = false;
    // A progress receiver asks for the manager's end while it still reloads.
    connect(store, &POManager::progress, this, [&](qulonglong done, qulonglong) {
        // The receiver runs inside updatePOMap(), since sender and receiver live in the same
        // thread. Even with the deferred deletions forced at this point, the store must survive,
        // because the call further up the stack is still using it.
        if (done == 1) {
            store->destroy();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(guard);
        }
    });
    // The reload runs to its end and reports success despite the pending request.
    result = store->updatePOMap(path);
    QVERIFY(result);
    QVERIFY(guard);
    // Once the reload has returned, the next delivery of deferred deletions removes the store.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard);
}

// An event handler that runs during a GUI-thread reload asks the same store
// to reload: refused, the running reload goes on.
void tst_POManager::nestedReloadIsRefused()
{
    const QString path = freshProject(26, projectdb::Size{4, 20, 1, 20, 2, 2});
    const QString other = freshProject(27, projectdb::Size{1, 2, 1, 2, 1, 1});
    POManager *store = POManager::instance(QStringLiteral("N"), true);
    // Stays at -1 if the receiver is never reached, so that case cannot be mistaken for a refusal
    // (0) or a successful load (1).
    int nested = -1;
    connect(store, &POManager::progress, this, [&](qulonglong done, qulonglong) {
        if (done == 2) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("already running")));
            nested = store->updatePOMap(other) ? 1 : 0;
        }
    });
    QVERIFY(store->updatePOMap(path));
    QCOMPARE(nested, 0);
    // The outer reload must end with its own file and its 4 scenes; the other project has just 1.
    QCOMPARE(store->getDataSource(), path);
    QCOMPARE(store->getPOList(QStringLiteral("Scene")).size(), 4);
}

void tst_POManager::destroyAllAtSignOut()
{
    POManager::instance(QStringLiteral("X"), true);
    POManager::instance(QStringLiteral("Y"), true);
    POManager::destroyAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(POManager::instances().isEmpty());
    // Destroying all stores also clears the current key, which was Y until then.
    QVERIFY(POManager::currentKey().isNull());
}

// Goes through the warnings in order: the table is unknown before the first load, then the table
// is there but has no row 5, then the file does not exist. Most messages are matched as exact
// text, double spaces included, so rewording one in POManager means changing it here.
void tst_POManager::getPOWarnings()
{
    POManager *store = POManager::instance(QStringLiteral("G"), true);
    QTest::ignoreMessage(QtWarningMsg, "POManager::getPO: The poMap not contains key \"Scene\"");
    QVERIFY(!store->getPO(QStringLiteral("Scene"), 5));
    QVERIFY(store->updatePOMap(freshProject(23, projectdb::Size{2, 2, 1, 2, 1, 1})));
    QTest::ignoreMessage(QtWarningMsg, "POManager::getPO: The poMap not contains key poName:  \"Scene\" poKey:  5");
    QVERIFY(!store->getPO(QStringLiteral("Scene"), 5));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("POManager::updatePOMap: The source file is not exist")));
    QVERIFY(!store->updatePOMap(m_dir.filePath(QStringLiteral("none/remote.dat"))));
    // The failed update before this line must not have cost the store its objects.
    QVERIFY(store->getPO(QStringLiteral("Scene"), 1));
}

void tst_POManager::loadAndSavePOs()
{
    const QString path = freshProject(24, projectdb::Size{1, 3, 1, 6, 2, 1});
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("save"));
    db.setDatabaseName(path);
    QVERIFY(db.open());
    {
        // The inner block ends the life of the table, which was built from the connection, before
        // the connection is closed and removed.
        DataBaseTableVariant table(db);
        DBTablePOMap *map = DBTablePOMap::instance();
        QCOMPARE(map->getPOName(QStringLiteral("Scene")), QStringLiteral("Scene"));
        // Table names are matched with their case: "scene" is not "Scene" and gives an empty name.
        QVERIFY(map->getPOName(QStringLiteral("scene")).isEmpty());
        bool ok = false;
        QList<PersistentObject *> objects = map->loadPOs(&table, &ok);
        QVERIFY(ok);
        QCOMPARE(objects.size(), 6);
        objects.at(0)->setProperty("Show", QStringLiteral("W1"));
        QVERIFY(map->savePOs(objects, &table));
        QCOMPARE(table.selectAll(false).size(), 6);
        QCOMPARE(table.record(objects.at(0)->property("Id").toInt()).value(QStringLiteral("Show")).toString(),
                 QStringLiteral("W1"));
        qDeleteAll(objects);
        // A save makes the list the whole content of the table, so saving an empty list removes
        // the six rows.
        QVERIFY(map->savePOs({}, &table));
        QVERIFY(table.selectAll(false).isEmpty());
        // After release() the next instance() call must again return a map that knows its tables.
        map->release();
        QCOMPARE(DBTablePOMap::instance()->getTableName(QStringLiteral("AddrLib")), QStringLiteral("AddrLib"));
    }
    db.close();
    // removeDatabase() warns about a connection that is still in use, so this handle has to let go
    // of it first.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("save"));
}

// A row the table refuses (Show is NOT NULL) rolls the whole save back.
void tst_POManager::savePOsRollsBack()
{
    // The fourth number gives the table its six variants, which the last count must find again.
    const QString path = freshProject(25, projectdb::Size{1, 3, 1, 6, 2, 1});
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rollback"));
    db.setDatabaseName(path);
    QVERIFY(db.open());
    {
        DataBaseTableVariant table(db);
        bool ok = false;
        QList<PersistentObject *> objects = DBTablePOMap::instance()->loadPOs(&table, &ok);
        // This object gets an id but no Show. It goes to the end of the list, behind six objects
        // that the table accepts.
        auto *refused = new VariantPO;
        refused->setId(99);
        objects.append(refused);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("DBTablePOMap::savePOs: Failed to write the table")));
        QVERIFY(!DBTablePOMap::instance()->savePOs(objects, &table));
        // A save replaces the content of the table, so six rows here mean that the old ones came
        // back and not just that row 99 was left out.
        QCOMPARE(table.selectAll(false).size(), 6);
        // Frees the refused object too, since it was appended to the list.
        qDeleteAll(objects);
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("rollback"));
}

// Creates a QCoreApplication, so events and timers work without a display. The moc include has to
// follow because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_POManager)
#include "tst_pomanager.moc"
