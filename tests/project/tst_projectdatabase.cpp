/*
 * Tests the SQLite project layer with Qt Test: the generated object classes against the schema,
 * the single-table accessors, and the ways a whole project file can be opened. One file, written
 * in initTestCase, serves the cases that just read it; the others write a file of their own in the
 * same temporary directory and may change it freely. Accessor cases first open a
 * DefaultConnection, because an accessor built without a database works on Qt's default
 * connection. Extra braces in the test bodies end the life of database handles and accessors
 * before their connection is closed or removed, and that order must be kept.
 */
#include "tests/support/guitest.h"
#include "tests/support/projectdbbuilder.h"

#include "core/untrusteddatabase.h"

#include "core/color.h"
#include "project/database/database.h"
#include "project/database/databasetable.h"
#include "project/database/databasetablefactory.h"
#include "project/database/databasetables.h"
#include "project/objects/pofactory.h"
#include "project/objects/persistentobject.h"
#include "project/view/plainviewobjects.h"
#include "project/view/vofactory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaProperty>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A namespace-scope object, so it is constructed before main makes the application object and
// destroyed after main has returned.
const TestSupport::Fixture fixture;

// Returns the property names in declaration order, inherited ones included except the first.
QStringList ownProperties(const QObject *object)
{
    QStringList names;
    const QMetaObject *meta = object->metaObject();
    // Index 0 is objectName, which QObject itself declares, so the column at index i of a table
    // corresponds to the property at i + 1.
    for (int i = 1; i < meta->propertyCount(); ++i)
        names.append(QString::fromLatin1(meta->property(i).name()));
    return names;
}

// The column names and declared types of a table of the file, by PRAGMA.
QList<QPair<QString, QString>> tableInfo(const QString &path, const QString &table)
{
    QList<QPair<QString, QString>> columns;
    for (const QVariantList &row : projectdb::select(path, QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {table}))
        columns.append({row.at(0).toString(), row.at(1).toString()});
    return columns;
}

// Maps a declared column type to the C++ type name the matching property must have. The first word
// decides, in any letter case: "double precision" gives "double", and a word not listed falls
// through to QString.
QString typeFor(const QString &declared, const QString &column)
{
    const QString word = declared.section(QLatin1Char(' '), 0, 0).toLower();
    if (word == QLatin1String("integer"))
        return QStringLiteral("int");
    if (word == QLatin1String("boolean"))
        return QStringLiteral("bool");
    if (word == QLatin1String("smallint"))
        return QStringLiteral("short");
    if (word == QLatin1String("float") || word == QLatin1String("double"))
        return QStringLiteral("double");
    // Both spellings occur in the schema, so both must be accepted. The column name then separates
    // colours from plain text: a varchar BcgColor is a Color, while InadequateTextClor does not
    // end in "Color" and stays a QString.
    if ((word == QLatin1String("varchar") || word == QLatin1String("varhcar")) && column.endsWith(QLatin1String("Color")))
        return QStringLiteral("Color");
    return QStringLiteral("QString");
}

// Hashes the bytes of the one file, so two equal digests mean the content is unchanged. Side files
// next to it are not covered, and a test that cares about those has to list the directory.
QByteArray digest(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Every property of a field that the driver reads from the table's schema.
QString describe(const QSqlField &field)
{
    // The value itself is left out but its nullness is included, so a caller comparing schemas
    // must null the values on both sides first. Enums and flags are printed as numbers.
    return QStringLiteral("%1 %2 table=%3 required=%4 default=%5 auto=%6 generated=%7 null=%8")
        .arg(field.name())
        .arg(int(field.type()))
        .arg(field.tableName())
        .arg(int(field.requiredStatus()))
        .arg(field.defaultValue().toString())
        .arg(field.isAutoValue())
        .arg(field.isGenerated())
        .arg(field.isNull());
}

// The position in the list is the column position, so comparing two lists also catches columns in
// another order.
QStringList describe(const QSqlRecord &record)
{
    QStringList fields;
    for (int i = 0; i < record.count(); ++i)
        fields.append(describe(record.field(i)));
    return fields;
}

// A default connection of the test's own for the accessor cases.
struct DefaultConnection
{
    // Without a connection name this becomes Qt's default connection, so one object of this type
    // may exist at a time. Opening a path that has no file yet is fine with SQLite, and
    // tableClassCreatesItsTableOnce relies on that.
    explicit DefaultConnection(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(path);
        db.open();
    }
    ~DefaultConnection()
    {
        {
            // The handle lives in its own block because removeDatabase warns and breaks the
            // connection's queries while a QSqlDatabase copy is still around. For the same reason
            // accessors are declared after this object in the tests, so that they are destroyed
            // before it.
            QSqlDatabase db = QSqlDatabase::database();
            db.close();
        }
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    }
};

} // namespace

// Qt Test runs initTestCase first and then the slots in the order declared here. A slot ending in
// _data fills the rows for the slot of the same name without that ending, which then runs once per
// row.
class tst_ProjectDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void classesMatchTheFile();
    void builderKeepsItsInvariants();
    void schemaStatementsStandAsStored();
    void tableFactory();
    void setTableOnTheProjectKey();
    void setTableFailures_data();
    void setTableFailures();
    void setTableAgreesWithTheDriver();
    void setTableSeesAChangedTable_data();
    void setTableSeesAChangedTable();
    void tableClassCreatesItsTableOnce();
    void rowsAndStatements();
    void printRedactsSecrets();
    void emptyFileGetsTheSchema();
    void olderProjectKeepsItsTables();
    void readOnlyOpenRefusesAndLeavesTheFile_data();
    void readOnlyOpenRefusesAndLeavesTheFile();
    void readOnlyDatabaseReadsOneSnapshot();
    void untrustedFileIsGuardedWhileOpen();
    void unknownDriver();

private:
    // Holds every file the tests make and is deleted with them when the test object goes, so each
    // case needs file names no other case uses.
    QTemporaryDir m_dir;
    // Path of the shared file. Cases treat it as read-only; one that needs to alter a project
    // writes its own.
    QString m_project;
};

void tst_ProjectDatabase::initTestCase()
{
    // A failure here or on the write below makes Qt Test skip the remaining cases, since they
    // would have no file to work on.
    QVERIFY(m_dir.isValid());
    m_project = m_dir.filePath(QStringLiteral("remote.dat"));
    QVERIFY(projectdb::write(m_project, 3));
}

// Every persistent object and every view object whose properties follow the
// table has one property per column of a builder-made file, in order, with
// the type the column's declared type gives.
void tst_ProjectDatabase::classesMatchTheFile()
{
    const QStringList names = projectdb::tableNames();
    QCOMPARE(names.size(), 72);
    QCOMPARE(POFactory::instance()->tableNames().size(), 72);
    // These eleven tables have view objects that do not mirror the columns, so they leave the loop
    // after the persistent object is checked; the other 61 are compared on both sides.
    static const QStringList ownVoShape = {"Project", "HmiUserPassword", "BitCtrl", "Show", "Advance",
                                           "VisibilityWordControl", "Picture", "ControlStyle", "Text",
                                           "ValidLevelCtrl", "HmiUserPasswordSetting"};
    int keysId = 0;
    int keysID = 0;
    int colours = 0;
    for (const QString &table : names) {
        const QList<QPair<QString, QString>> columns = tableInfo(m_project, table);
        // An empty list would mean the table is not in the file, and the comparisons below would
        // then have nothing to compare.
        QVERIFY2(!columns.isEmpty(), qPrintable(table));
        // The factory hands over a raw pointer that the caller owns, hence the unique_ptr.
        std::unique_ptr<PersistentObject> po(POFactory::instance()->create(table));
        QVERIFY2(po, qPrintable(table));
        QCOMPARE(po->tableName(), table);
        QCOMPARE(QString::fromLatin1(po->metaObject()->className()), table + QStringLiteral("PO"));
        QStringList expected;
        for (const auto &column : columns)
            expected.append(column.first);
        QCOMPARE(ownProperties(po.get()), expected);
        for (int i = 0; i < columns.size(); ++i) {
            // Shifted by one to step over objectName. The names were compared as a list just
            // before, so this index is known to be the property of column i.
            const QMetaProperty property = po->metaObject()->property(i + 1);
            QCOMPARE(QString::fromLatin1(property.typeName()), typeFor(columns.at(i).second, columns.at(i).first));
            QVERIFY(property.isWritable());
            if (QString::fromLatin1(property.typeName()) == QLatin1String("Color"))
                ++colours;
        }
        (expected.first() == QLatin1String("ID") ? keysID : keysId)++;
        // Placed after the key count, so tables with their own view shape still count towards the
        // totals checked below.
        if (ownVoShape.contains(table))
            continue;
        std::unique_ptr<ViewObject> vo(VOFactory::instance()->create(table));
        QVERIFY2(vo, qPrintable(table));
        QCOMPARE(vo->tableName(), table);
        QCOMPARE(ownProperties(vo.get()), expected);
        for (int i = 0; i < columns.size(); ++i)
            QCOMPARE(QString::fromLatin1(vo->metaObject()->property(i + 1).typeName()),
                     QString::fromLatin1(po->metaObject()->property(i + 1).typeName()));
    }
    // Each table adds one to exactly one of the two key counters, so they sum to 51 + 21 = 72. The
    // spelling matters because property names are case-sensitive although SQLite column names are
    // not.
    QCOMPARE(keysId, 51);
    QCOMPARE(keysID, 21);
    QCOMPARE(colours, 30);

    // The generated view objects: same properties, colours start as "0+0+0+0".
    SceneVO scene;
    QCOMPARE(scene.getBcgColor().text(), QStringLiteral("0+0+0+0"));
    std::unique_ptr<PersistentObject> scenePo(POFactory::instance()->create(QStringLiteral("Scene")));
    QCOMPARE(ownProperties(&scene), ownProperties(scenePo.get()));
    // The two kinds of object differ in their starting colour: a fresh persistent object has an
    // empty colour text where the view object has four zeros.
    QVERIFY(scenePo->property("BcgColor").value<Color>().text().isEmpty());
    RangeDisplayVO range;
    // The misspelt column name keeps this property out of the colour rule in typeFor, so it is
    // plain text and starts empty, unlike the properly named colour checked after it.
    QCOMPARE(QString::fromLatin1(range.metaObject()->property(range.metaObject()->indexOfProperty("InadequateTextClor")).typeName()),
             QStringLiteral("QString"));
    QVERIFY(range.getInadequateTextClor().isEmpty());
    QCOMPARE(range.getOverflowBackgroundColor().text(), QStringLiteral("0+0+0+0"));
}

// What readers rely on in a builder-made file.
void tst_ProjectDatabase::builderKeepsItsInvariants()
{
    const QString path = m_dir.filePath(QStringLiteral("invariants.dat"));
    QVERIFY(projectdb::write(path, 9, projectdb::Size{3, 40, 3, 30, 8, 6}));
    // Returns the first column of the first row. QList::value gives a default for a missing index,
    // so a query without rows yields an invalid variant, which toInt turns into 0.
    auto one = [&](const QString &sql, const QVariantList &values = {}) {
        return projectdb::select(path, sql, values).value(0).value(0);
    };
    QCOMPARE(one(QStringLiteral("SELECT count(*) FROM Project")).toInt(), 1);
    QCOMPARE(one(QStringLiteral("SELECT Language FROM Project WHERE Id = 1")).toInt(), 3);
    for (const char *column : {"SceneIdAddr", "UserLevelAddr", "PermissionLevelAddr", "WordSceneExAddr", "BitSceneExAddr"}) {
        // The column name goes in by arg because SQL cannot bind identifiers. An id of 0 stands
        // for no variant; any other id must match exactly one row.
        const int id = one(QStringLiteral("SELECT %1 FROM RemoteOption WHERE Id = 1").arg(QLatin1String(column))).toInt();
        QVERIFY(id == 0 || one(QStringLiteral("SELECT count(*) FROM Variant WHERE Id = ?"), {id}).toInt() == 1);
    }
    QCOMPARE(one(QStringLiteral("SELECT count(*) FROM HmiUserPasswordSetting")).toInt(), 8);
    QCOMPARE(one(QStringLiteral("SELECT group_concat(Id) FROM (SELECT Id FROM Scene ORDER BY Id)")).toString(), QStringLiteral("1,2,3"));
    // The comparison is done in SQL and gives 1 when it holds. On an empty Scene table max is
    // NULL, which reads as 0 and fails the check.
    QCOMPARE(one(QStringLiteral("SELECT max(Code) <= 256 FROM Scene")).toInt(), 1);
    // Every control type, each SceneControl row's Property a row of its table.
    QSet<int> types;
    for (const QVariantList &row : projectdb::select(path, QStringLiteral("SELECT Id, Type, Property FROM SceneControl"))) {
        // The numeric type selects the table that holds the control's details, and Property is the
        // key value in that table. The key column is looked up per table since its name is not the
        // same in all of them.
        const QString table = projectdb::controlTable(row.at(1).toInt());
        QVERIFY2(!table.isEmpty(), qPrintable(row.at(1).toString()));
        types.insert(row.at(1).toInt());
        QCOMPARE(one(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(table, projectdb::keyColumn(table)), {row.at(2)}).toInt(), 1);
    }
    // The set drops repeats, so this counts distinct types and fails if the builder leaves one
    // out, however many controls it writes.
    QCOMPARE(types.size(), 31);
    // State runs: consecutive rows of one control, CurState 0..N-1.
    for (const char *table : {"ControlStyle", "Text", "Picture"}) {
        // Starts at a value that is no control's id, so the first row opens a new run.
        int lastControl = -1;
        int expected = 0;
        for (const QVariantList &row : projectdb::select(path, QStringLiteral("SELECT ControlId, CurState FROM %1 ORDER BY Id").arg(QLatin1String(table)))) {
            // A change of control restarts the count. Controls 5, 5, 5, 8, 8 must carry the states
            // 0, 1, 2, 0, 1; if a row of another control came in between, the continued state
            // would be compared with 0 and fail.
            if (row.at(0).toInt() != lastControl) {
                lastControl = row.at(0).toInt();
                expected = 0;
            }
            QCOMPARE(row.at(1).toInt(), expected++);
        }
    }
    // Ids in TextLang follow from the text and the language: text 2 with languages 0, 1 and 2 must
    // have the ids 4, 5 and 6, as (2 - 1) * 3 + 0 + 1 = 4. The query counts the rows that break
    // this.
    QCOMPARE(one(QStringLiteral("SELECT count(*) FROM TextLang t JOIN Text x ON t.TextId = x.Id "
                                "WHERE t.Id <> (x.Id - 1) * 3 + t.Language + 1")).toInt(), 0);
    // The join above ignores rows whose text does not exist and cannot notice absent ones, so the
    // total is checked too: three rows for each text.
    QCOMPARE(one(QStringLiteral("SELECT count(*) FROM TextLang")).toInt(), 3 * one(QStringLiteral("SELECT count(*) FROM Text")).toInt());
    // Point orders 1..k per control.
    QCOMPARE(one(QStringLiteral("SELECT count(*) FROM (SELECT ItemId, min([Order]) AS a, max([Order]) AS b, count(*) AS n "
                                "FROM Point GROUP BY ItemId) WHERE a <> 1 OR b <> n")).toInt(), 0);
    QCOMPARE(one(QStringLiteral("SELECT count(*) FROM HisDataCollectorItem WHERE Addr NOT IN (SELECT Id FROM Variant)")).toInt(), 0);
    QCOMPARE(one(QStringLiteral("SELECT count(*) FROM HisDataCollectorItemName")).toInt(), 6 * 3);
    // Colours.
    const QRegularExpression rgb(QStringLiteral("^\\d{1,3}\\+\\d{1,3}\\+\\d{1,3}(\\+\\d{1,3})?$"));
    // Two notations are in use and depend on the table: ControlTable stores a hash and six
    // upper-case hex digits, ControlStyle stores numbers joined by plus signs with an optional
    // fourth part.
    const QRegularExpression hex(QStringLiteral("^#[0-9A-F]{6}$"));
    for (const QVariantList &row : projectdb::select(path, QStringLiteral("SELECT BcgColor, FrameColor, LineColor FROM ControlTable")))
        for (const QVariant &value : row)
            QVERIFY2(hex.match(value.toString()).hasMatch(), qPrintable(value.toString()));
    for (const QVariantList &row : projectdb::select(path, QStringLiteral("SELECT FrameColor, FhdColor, BcgColor, TextColor FROM ControlStyle")))
        for (const QVariant &value : row)
            QVERIFY2(rgb.match(value.toString()).hasMatch(), qPrintable(value.toString()));
    // The same seed writes the same file content.
    const QString again = m_dir.filePath(QStringLiteral("invariants2.dat"));
    // Seed and sizes both equal those of the first file; the comparison is of column contents, not
    // of file bytes.
    QVERIFY(projectdb::write(again, 9, projectdb::Size{3, 40, 3, 30, 8, 6}));
    QCOMPARE(projectdb::select(again, QStringLiteral("SELECT group_concat(Name) FROM Scene")),
             projectdb::select(path, QStringLiteral("SELECT group_concat(Name) FROM Scene")));
    QCOMPARE(projectdb::select(again, QStringLiteral("SELECT group_concat(BcgColor) FROM ControlStyle")),
             projectdb::select(path, QStringLiteral("SELECT group_concat(BcgColor) FROM ControlStyle")));
}

void tst_ProjectDatabase::schemaStatementsStandAsStored()
{
    // SQLite keeps each statement's text: the file's schema table holds the
    // checked-in statements letter for letter.
    const QStringList statements = projectdb::statements();
    for (const QString &statement : statements) {
        // The third word is the table name: "CREATE TABLE Language (..." gives "Language". This
        // needs single spaces up to the name and one after it.
        const QString table = statement.section(QLatin1Char(' '), 2, 2);
        const QList<QVariantList> rows = projectdb::select(
            m_project, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"), {table});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().first().toString(), statement);
    }
    // The generated accessors carry the same text.
    QCOMPARE(DataBaseTableControlFunctionButton::createStatement(),
             statements.at(projectdb::tableNames().indexOf(QStringLiteral("ControlFunctionButton"))));
    // The misspelt type and the double space must survive in the accessor's text, as the stored
    // statement is compared character by character.
    QVERIFY(DataBaseTableControlRegularPolygon::createStatement().contains(QStringLiteral("LineColor  varhcar")));
}

void tst_ProjectDatabase::tableFactory()
{
    DatabaseTableFactory *factory = DatabaseTableFactory::instance();
    const QStringList names = factory->tableNames();
    QCOMPARE(names.size(), 72);
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    // The order is by character code, not alphabetical in the everyday sense: upper case comes
    // before lower case, so after "ControlA" the "S" of ASCII precedes the "r" of Arc, as the next
    // check shows.
    QCOMPARE(names, sorted);
    QVERIFY(names.indexOf(QStringLiteral("ControlASCIIDisplay")) < names.indexOf(QStringLiteral("ControlArc")));
    // A name that is already taken is refused and the first registration stays, which the cast to
    // DataBaseTableProject below confirms.
    QVERIFY(!factory->registerTable(QStringLiteral("Project"), &DataBaseTableScene::create));
    const QString path = m_dir.filePath(QStringLiteral("factory.dat"));
    QVERIFY(projectdb::writeEmptySchema(path));
    DefaultConnection connection(path);
    // A default-constructed QSqlDatabase asks for the default connection, as the connection name
    // checked below shows.
    std::unique_ptr<DataBaseTable> project(factory->create(QStringLiteral("Project"), QSqlDatabase()));
    QVERIFY(dynamic_cast<DataBaseTableProject *>(project.get()));
    QCOMPARE(project->tableName(), QStringLiteral("Project"));
    QCOMPARE(project->database().connectionName(), QLatin1String(QSqlDatabase::defaultConnection));
    // The factory matches names case-sensitively, although SQLite would accept "project" for the
    // same table.
    QVERIFY(!factory->create(QStringLiteral("project"), QSqlDatabase()));
    // SQLite keeps this table itself for AUTOINCREMENT, so it is in the file without being a
    // registered project table.
    QVERIFY(!factory->create(QStringLiteral("sqlite_sequence"), QSqlDatabase()));
}

// Binds the plain base class to a table by name, without a generated subclass.
void tst_ProjectDatabase::setTableOnTheProjectKey()
{
    const QString path = m_dir.filePath(QStringLiteral("key.dat"));
    QVERIFY(projectdb::writeEmptySchema(path));
    DefaultConnection connection(path);
    DataBaseTable table;
    QVERIFY(table.setTable(QStringLiteral("Scene"), false));
    QCOMPARE(table.primaryField().name(), QStringLiteral("Id"));
    QCOMPARE(int(table.primaryField().type()), int(QVariant::Int));
    QCOMPARE(table.record().count(), 21);
    QCOMPARE(table.record().fieldName(4), QStringLiteral("Code"));
    // After setTable the record describes the columns and carries no row data, so the values are
    // null.
    QVERIFY(table.record().value(4).isNull());
}

void tst_ProjectDatabase::setTableFailures_data()
{
    QTest::addColumn<QString>("create");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("error");
    // An empty create text means no table is made. The expected error is matched in full, down to
    // the trailing colon and space.
    QTest::newRow("missing") << QString() << "Nothing" << "Table \"Nothing\" is not exist: ";
    // The number in brackets is the count of key columns found, 2 here and 0 in the next row; an
    // accessor needs exactly one.
    QTest::newRow("two keys") << "CREATE TABLE Two (A integer, B integer, PRIMARY KEY (A, B))" << "Two"
                              << "Table \"Two\" has no or too many primary keys(2).";
    QTest::newRow("no key") << "CREATE TABLE NoKey (A integer, B varchar)" << "NoKey"
                            << "Table \"NoKey\" has no or too many primary keys(0).";
}

void tst_ProjectDatabase::setTableFailures()
{
    QFETCH(QString, create);
    QFETCH(QString, table);
    QFETCH(QString, error);
    // The row's tag becomes part of the name, so "two keys" uses fail-two-keys.dat and the rows do
    // not share a file.
    const QString path = m_dir.filePath(QStringLiteral("fail-%1.dat").arg(QTest::currentDataTag()).replace(' ', '-'));
    QVERIFY(projectdb::writeEmptySchema(path));
    if (!create.isEmpty()) {
        QVERIFY(projectdb::exec(path, create));
        QVERIFY(projectdb::exec(path, QStringLiteral("INSERT INTO %1 (A, B) VALUES (1, 2)").arg(table)));
    }
    DefaultConnection connection(path);
    DataBaseTable accessor;
    // Must be announced before the call that logs it. Qt Test also fails the case if the announced
    // message does not come, so this checks the warning as well as hiding it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("DataBaseTable::setTable:")));
    QVERIFY(!accessor.setTable(table, false));
    QCOMPARE(accessor.lastError().driverText(), error);
    QCOMPARE(accessor.lastError().databaseText(), QString());
    QCOMPARE(accessor.lastError().type(), QSqlError::StatementError);
    // Without a single key the rows are still readable.
    if (!create.isEmpty())
        QCOMPARE(accessor.selectAll(false).size(), 1);
    // The failed call must not have created the table it was asked for.
    QCOMPARE(QSqlDatabase::database().tables().contains(QStringLiteral("Nothing")), false);
}

// The accessor's columns and key are the driver's own reading of the table,
// the first time and again once the table is known, in this file and in
// another file of the same schema; odd tables included.
void tst_ProjectDatabase::setTableAgreesWithTheDriver()
{
    QStringList paths;
    for (const QString &name : {QStringLiteral("agree-1.dat"), QStringLiteral("agree-2.dat")}) {
        const QString path = m_dir.filePath(name);
        QVERIFY(projectdb::write(path, 4));
        QVERIFY(projectdb::exec(path, QStringLiteral("CREATE TABLE Two (A integer, B varchar, PRIMARY KEY (A, B))")));
        // Covers what a plain table lacks: a key declared "int" rather than "integer", which
        // SQLite does not treat as the rowid, a default containing a space, and a NOT NULL column.
        QVERIFY(projectdb::exec(path, QStringLiteral("CREATE TABLE Defaults (K int PRIMARY KEY, S varchar DEFAULT 'x y', "
                                                     "N integer NOT NULL DEFAULT 7, R real)")));
        paths << path;
    }
    for (const QString &path : paths) {
        DefaultConnection connection(path);
        QSqlDatabase db = QSqlDatabase::database();
        // A temporary table of the connection hides the file's table of its name.
        QSqlQuery temp(db);
        // SQLite resolves an unqualified name to the temporary table first, so within this
        // connection Language has the columns Id and Other, and the accessor has to agree.
        QVERIFY(temp.exec(QStringLiteral("CREATE TEMP TABLE Language (Id integer PRIMARY KEY, Other varchar)")));
        const QStringList names = db.tables(QSql::Tables);
        QVERIFY(names.contains(QStringLiteral("Two")));
        // Each round builds new accessor objects, so the second one exercises what is remembered
        // outside a single accessor.
        for (int round = 0; round < 2; ++round) {
            for (const QString &name : names) {
                QSqlRecord expected = db.record(name);
                // Nulls the values so that both descriptions say null and just the schema is
                // compared.
                for (int i = 0; i < expected.count(); ++i)
                    expected.setValue(i, QVariant());
                const QSqlIndex key = db.primaryIndex(name);
                DataBaseTable table;
                const bool single = key.count() == 1;
                // Announced just when a refusal is expected, since an announced message that fails
                // to appear is itself a failure.
                if (!single)
                    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("DataBaseTable::setTable:")));
                QCOMPARE(table.setTable(name, false), single);
                // Compared for refused tables too: setTable fills in the columns even when it
                // returns false for want of a single key.
                QCOMPARE(describe(table.record()), describe(expected));
                if (single) {
                    QSqlField field = key.field(0);
                    field.clear();
                    field.setValue(QVariant());
                    QCOMPARE(describe(table.primaryField()), describe(field));
                }
            }
        }
        DataBaseTable language;
        QVERIFY(language.setTable(QStringLiteral("Language"), false));
        QCOMPARE(language.record().fieldName(1), QStringLiteral("Other"));
    }
}

// A table changed under an open connection, or in a file put in the place of
// the one read before, is read as it is now, not as it was.
void tst_ProjectDatabase::setTableSeesAChangedTable_data()
{
    // The columns are: the SQL to apply, whether the file is swapped instead of changed in place,
    // what setTable must return afterwards, and the column names and key name it must then report.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("reopen");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("key");
    const QStringList language{QStringLiteral("Id"), QStringLiteral("ProId"), QStringLiteral("Name")};
    QTest::newRow("column added") << "ALTER TABLE Language ADD COLUMN Extra varchar" << false << true
                                  << (QStringList(language) << QStringLiteral("Extra")) << "Id";
    QTest::newRow("column renamed") << "ALTER TABLE Language RENAME COLUMN Name TO Tag" << false << true
                                    << QStringList{"Id", "ProId", "Tag"} << "Id";
    // The column names stay the same and just the key goes, so comparing names alone would not
    // reveal this change. The next row moves the key in the same way.
    QTest::newRow("key dropped") << "DROP TABLE Language; CREATE TABLE Language (Id integer, ProId integer, Name varchar)"
                                 << false << false << language << QString();
    QTest::newRow("key moved") << "DROP TABLE Language; CREATE TABLE Language (Id integer, ProId integer, "
                                  "Name varchar PRIMARY KEY)"
                               << false << true << language << "Name";
    // With the table gone, both the column list and the key name must be empty, with nothing left
    // over from the first reading.
    QTest::newRow("table dropped") << "DROP TABLE Language" << false << false << QStringList() << QString();
    QTest::newRow("file replaced") << "DROP TABLE Language; CREATE TABLE Language (Id integer PRIMARY KEY, Short varchar)"
                                   << true << true << QStringList{"Id", "Short"} << "Id";
}

void tst_ProjectDatabase::setTableSeesAChangedTable()
{
    QFETCH(QString, change);
    QFETCH(bool, reopen);
    QFETCH(bool, bound);
    QFETCH(QStringList, columns);
    QFETCH(QString, key);
    const QString path = m_dir.filePath(QStringLiteral("changed-%1.dat").arg(QTest::currentDataTag()).replace(' ', '-'));
    QVERIFY(projectdb::writeEmptySchema(path));
    // Held by pointer so that the connection can be closed and opened again in the middle of the
    // test.
    std::unique_ptr<DefaultConnection> connection(new DefaultConnection(path));
    {
        // This first reading makes the table known before it changes; without it the test would
        // prove nothing about stale data. The block ends the accessor before the connection may be
        // reset.
        DataBaseTable table;
        QVERIFY(table.setTable(QStringLiteral("Language"), false));
        QCOMPARE(table.record().count(), 3);
        QCOMPARE(table.primaryField().name(), QStringLiteral("Id"));
    }
    if (reopen) {
        // Another file of the same name, written while the first is closed.
        connection.reset();
        const QString other = path + QStringLiteral(".new");
        QVERIFY(projectdb::writeEmptySchema(other));
        // The row's text joins statements with "; ", so "DROP TABLE Language; CREATE TABLE ..."
        // becomes two separate calls.
        for (const QString &statement : change.split(QStringLiteral("; ")))
            QVERIFY(projectdb::exec(other, statement));
        // QFile::rename does not overwrite an existing file, so the old one has to go first.
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(other, path));
        connection.reset(new DefaultConnection(path));
    } else {
        // Another connection changes the file under the open one.
        for (const QString &statement : change.split(QStringLiteral("; ")))
            QVERIFY(projectdb::exec(path, statement));
    }
    DataBaseTable table;
    if (!bound)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("DataBaseTable::setTable:")));
    QCOMPARE(table.setTable(QStringLiteral("Language"), false), bound);
    QStringList names;
    for (int i = 0; i < table.record().count(); ++i)
        names.append(table.record().fieldName(i));
    QCOMPARE(names, columns);
    // For the rows without a key the expected name is empty, which is also what an unset field
    // reports.
    QCOMPARE(table.primaryField().name(), key);
}

void tst_ProjectDatabase::tableClassCreatesItsTableOnce()
{
    const QString path = m_dir.filePath(QStringLiteral("create.dat"));
    // The file does not exist yet. No schema is written for it, so the tables found later come
    // from the accessor constructors.
    DefaultConnection connection(path);
    {
        DataBaseTableProject project;
        QVERIFY(project.isValid());
        QCOMPARE(project.primaryField().name(), QStringLiteral("Id"));
    }
    // filter matches substrings, so this also shows that no other table with "Project" in its name
    // was created along the way.
    QCOMPARE(QSqlDatabase::database().tables(QSql::Tables).filter(QStringLiteral("Project")),
             QStringList{QStringLiteral("Project")});
    // Every statement, the misspelt type words included, runs on SQLite.
    for (const QString &name : DatabaseTableFactory::instance()->tableNames()) {
        // Project is constructed a second time in this loop, now with its table present, and must
        // accept the existing one.
        std::unique_ptr<DataBaseTable> table(DatabaseTableFactory::instance()->create(name, QSqlDatabase()));
        QVERIFY2(!table->record().isEmpty(), qPrintable(name));
        QVERIFY2(table->primaryField().isValid(), qPrintable(name));
    }
    QCOMPARE(QSqlDatabase::database().tables(QSql::Tables).size(), 72 + 1); // and sqlite_sequence
}

void tst_ProjectDatabase::rowsAndStatements()
{
    const QString path = m_dir.filePath(QStringLiteral("rows.dat"));
    QVERIFY(projectdb::writeEmptySchema(path));
    DefaultConnection connection(path);
    DataBaseTableLanguage table;
    // An empty table gives an empty list.
    QVERIFY(table.selectAll(true).isEmpty());
    QVERIFY(table.record(0).isEmpty());

    QVERIFY(table.insertRow({1, 1, QStringLiteral("zh")}));
    QVERIFY(table.insertRow({2, 1, QStringLiteral("en")}));
    // Language has three columns and two values are given, so the row is refused with the
    // accessor's own message.
    QVERIFY(!table.insertRow({3, 1}));
    QCOMPARE(table.lastError().driverText(),
             QStringLiteral("DataBaseTable::insertRow: the size of the input data must be same as the table's field count"));
    // A value without a type stops the binding: the statement lacks a value and fails.
    QSqlRecord partial = table.record(QVector<QVariant>{4, 1});
    QVERIFY(!table.insertRecord(partial));
    // Two rows, so neither refused insert left anything behind.
    QCOMPARE(table.selectAll(true).size(), 2);
    // Here 1 is a zero-based row position among the selected rows, while the 2 on the next line is
    // a key value. Both lead to the row with Id 2.
    QCOMPARE(table.value(1, QStringLiteral("Name")).toString(), QStringLiteral("en"));
    QCOMPARE(table.record(2).value(QStringLiteral("Name")).toString(), QStringLiteral("en"));
    QVERIFY(table.record(QVariant(QStringLiteral("2"))).isEmpty()); // key of another type

    QVERIFY(table.update(QStringLiteral("Name"), QStringLiteral("de"), QVariant(2)));
    QCOMPARE(table.record(2).value(QStringLiteral("Name")).toString(), QStringLiteral("de"));
    QSqlRecord changed = table.record(2);
    changed.setValue(QStringLiteral("Name"), QStringLiteral("fr"));
    // The first pass changes "de" to "fr" and the other two write what is already there; an update
    // that alters nothing still has to succeed.
    for (int i = 0; i < 3; ++i)
        QVERIFY(table.updateRecord(changed));
    QCOMPARE(table.record(2).value(QStringLiteral("Name")).toString(), QStringLiteral("fr"));

    // A value with quotes and a semicolon is bound, not spliced into the text.
    changed.setValue(QStringLiteral("Name"), QStringLiteral("x'); DROP TABLE Language; --"));
    // Spliced in, the quote would end the literal and the rest would run as SQL. Reading the same
    // text back shows both that it was stored whole and that the table still exists.
    QVERIFY(table.updateRecord(changed));
    QCOMPARE(table.record(2).value(QStringLiteral("Name")).toString(), QStringLiteral("x'); DROP TABLE Language; --"));

    // An empty record would give no condition to select rows by, so it is refused, and the count
    // of 2 below confirms that nothing went. Emptying a table on purpose is done with clearTable.
    QVERIFY(!table.deleteData(QSqlRecord()));
    QCOMPARE(table.lastError().driverText(), QStringLiteral("DataBaseTable::deleteData: whereRecord can't be empty"));
    QCOMPARE(table.selectAll(false).size(), 2);
    QVERIFY(table.deleteData(QVariant(1)));
    QCOMPARE(table.selectAll(false).size(), 1);
    QVERIFY(table.clearTable());
    QVERIFY(table.selectAll(false).isEmpty());
}

void tst_ProjectDatabase::printRedactsSecrets()
{
    const QString path = m_dir.filePath(QStringLiteral("print.dat"));
    QVERIFY(projectdb::write(path, 5));
    DefaultConnection connection(path);
    // Held by pointer so that capturing can be ended before the checks; the lines are copied into
    // one string first.
    auto capture = std::make_unique<TestSupport::LogCapture>();
    DataBaseTableHmiUserPasswordSetting users;
    QVERIFY(users.print());
    DataBaseTableRemoteOption options;
    QVERIFY(options.print());
    const QString log = capture->lines().join(QLatin1Char('\n'));
    capture.reset();
    // This positive check gives the ones after it their meaning: an empty log would contain no
    // secrets either.
    QVERIFY(log.contains(QStringLiteral("user1")));
    QVERIFY(!log.contains(QStringLiteral("pw1")));
    QVERIFY(!log.contains(QStringLiteral("secret")));
    QVERIFY(!log.contains(QStringLiteral("updown")));
}

void tst_ProjectDatabase::emptyFileGetsTheSchema()
{
    const QString path = m_dir.filePath(QStringLiteral("empty.dat"));
    // Creates a file of zero bytes, which SQLite accepts as a valid empty database.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    DataBaseQX database(path);
    QVERIFY(database.createConnection(QStringLiteral("empty"), QStringLiteral("QSQLITE")));
    // tables counts the known project tables, while tableNames lists what is in the file and so
    // has sqlite_sequence as well.
    QCOMPARE(database.tables().size(), 72);
    QCOMPARE(database.tableNames().size(), 72 + 1);
}

void tst_ProjectDatabase::olderProjectKeepsItsTables()
{
    const QString path = m_dir.filePath(QStringLiteral("older.dat"));
    QVERIFY(projectdb::write(path, 2));
    QVERIFY(projectdb::dropTable(path, QStringLiteral("TitleLanguage")));
    QVERIFY(projectdb::dropTable(path, QStringLiteral("AddrLib")));
    QVERIFY(projectdb::addForeignTable(path, QStringLiteral("Foreign")));
    DataBaseQX database(path);
    QVERIFY(database.createConnection(QStringLiteral("older"), QStringLiteral("QSQLITE")));
    // 72 known tables less the two dropped ones. The foreign table is in the file but is not
    // counted and has no accessor.
    QCOMPARE(database.tables().size(), 70);
    QVERIFY(!database.table(QStringLiteral("Foreign")));
    QVERIFY(!database.table(QStringLiteral("AddrLib")));
    // The schema is written into an empty file, but a project that already has tables is not
    // topped up with the ones it lacks.
    QVERIFY(!database.tableNames().contains(QStringLiteral("AddrLib")));
    QCOMPARE(database.record(QStringLiteral("Project"), 1).value(QStringLiteral("Language")).toInt(), 2);
}

void tst_ProjectDatabase::readOnlyOpenRefusesAndLeavesTheFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The same zero-byte file that a writable open fills with the schema must be refused here, as
    // a read-only open cannot write one.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("remote.dat is not a database\n");
    // The length 10 is given because the bytes contain zeros: without it the text would end at the
    // first zero, after five bytes. The whole row is 210 bytes.
    QTest::newRow("archive") << QByteArray("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + QByteArray(200, 'z');
}

void tst_ProjectDatabase::readOnlyOpenRefusesAndLeavesTheFile()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(QStringLiteral("ro-%1.dat").arg(QTest::currentDataTag()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // Taken after the file is closed, so all written bytes are on disk before they are hashed.
    const QByteArray before = digest(path);
    DataBaseQX database(path);
    // Set before createConnection, since the mode decides how the file is opened.
    database.setReadOnly(true);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("DataBase::updateDataBase:")));
    QVERIFY(!database.createConnection(QStringLiteral("ro"), QStringLiteral("QSQLITE")));
    QVERIFY(!database.errorString().isEmpty());
    QVERIFY(database.tables().isEmpty());
    QCOMPARE(digest(path), before);
}

// While a read-only database is open every read sees the file as it was at
// the open: a writer's commit waits for the close.
void tst_ProjectDatabase::readOnlyDatabaseReadsOneSnapshot()
{
    const QString path = m_dir.filePath(QStringLiteral("snapshot.dat"));
    QVERIFY(projectdb::write(path, 6));
    const QString writerName = QStringLiteral("snapshot-writer");
    {
        QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), writerName);
        writer.setDatabaseName(path);
        // With no busy timeout a locked database is reported at once, instead of the insert
        // waiting while the reader in the same thread holds on.
        writer.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        QVERIFY(writer.open());
        {
            DataBaseQX database(path);
            database.setReadOnly(true);
            QVERIFY(database.createConnection(QStringLiteral("snapshot"), QStringLiteral("QSQLITE")));
            const int before = database.table(QStringLiteral("Language"))->selectAll(false).size();
            QSqlQuery insert(writer);
            // Outside a transaction the INSERT includes its own commit, so a blocked commit makes
            // the whole statement fail.
            QVERIFY(!insert.exec(QStringLiteral("INSERT INTO Language (ProId, Name) VALUES (1, 'xx')")));
            QCOMPARE(database.table(QStringLiteral("Language"))->selectAll(false).size(), before);
        }
        QSqlQuery insert(writer);
        // The same statement now succeeds, which shows that the open database was what stopped it,
        // not the statement. The reader was closed by the end of the block above.
        QVERIFY2(insert.exec(QStringLiteral("INSERT INTO Language (ProId, Name) VALUES (1, 'xx')")),
                 qPrintable(insert.lastError().text()));
        writer.close();
    }
    // Outside the block, because the writer handle has to be gone before its connection is
    // removed.
    QSqlDatabase::removeDatabase(writerName);

    // Each open reads the tables as they are then, as the driver reads them.
    QVERIFY(projectdb::exec(path, QStringLiteral("ALTER TABLE Language ADD COLUMN Extra varchar")));
    const QString plainName = QStringLiteral("snapshot-plain");
    {
        // A second, ordinary connection supplies the driver's own reading for the comparison.
        QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), plainName);
        plain.setDatabaseName(path);
        QVERIFY(plain.open());
        DataBaseQX database(path);
        database.setReadOnly(true);
        QVERIFY(database.createConnection(QStringLiteral("snapshot"), QStringLiteral("QSQLITE")));
        QCOMPARE(database.tables().size(), 72);
        for (const QSharedPointer<DataBaseTable> &table : database.tables()) {
            QSqlRecord expected = plain.record(table->tableName());
            for (int i = 0; i < expected.count(); ++i)
                expected.setValue(i, QVariant());
            QCOMPARE(describe(table->record()), describe(expected));
        }
        // The added column comes last, at index 3 after Id, ProId and Name.
        QCOMPARE(database.record(QStringLiteral("Language")).fieldName(3), QStringLiteral("Extra"));
        plain.close();
    }
    QSqlDatabase::removeDatabase(plainName);
}

void tst_ProjectDatabase::unknownDriver()
{
    DataBaseQX database(m_project);
    // Three warnings are expected for one call: two from Qt about the missing driver and its list
    // of available ones, then one from the project's own code.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("QSqlDatabase: QNOSUCH driver not loaded")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("QSqlDatabase: available drivers")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("驱动QNOSUCH不存在！")));
    QVERIFY(!database.createConnection(QStringLiteral("nodriver"), QStringLiteral("QNOSUCH")));
    QVERIFY(database.tables().isEmpty());
}

// Generates a main with a QCoreApplication, so the tests need no display. The slot defined after
// it still runs, since the class declares it above.
QTEST_GUILESS_MAIN(tst_ProjectDatabase)
// A file from outside is read on the gate's immutable read-only connection,
// guarded from the open to the close; every known table loads.
void tst_ProjectDatabase::untrustedFileIsGuardedWhileOpen()
{
    const QString path = m_dir.filePath(QStringLiteral("untrusted.dat"));
    QVERIFY(projectdb::write(path, 7));
    const QByteArray before = digest(path);
    {
        DataBaseQX database(path);
        database.setUntrusted(true);
        // Marking the file untrusted is enough to make it read-only; setReadOnly is not called.
        QVERIFY(database.isReadOnly());
        QVERIFY(database.createConnection(QStringLiteral("untrusted"), QStringLiteral("QSQLITE")));
        QCOMPARE(database.tables().size(), 72);
        const UntrustedDatabase *guard = database.guard();
        QVERIFY(guard);
        // The guard reports the size of the file it watches, here the file's real size on disk.
        QCOMPARE(guard->fileBytes(), QFileInfo(path).size());
        QVERIFY(!guard->budgetSpent());
        QCOMPARE(database.record(QStringLiteral("Project"), 1).value(QStringLiteral("Id")).toInt(), 1);
        // Closed explicitly instead of by the destructor, so that the missing guard can be checked
        // while the object still exists. The guard pointer taken above must not be used after
        // this.
        database.close();
        QVERIFY(!database.guard());
    }
    QCOMPARE(digest(path), before);
    // The wildcard would also match SQLite side files such as untrusted.dat-journal or
    // untrusted.dat-wal, so a single entry shows that reading left none behind.
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("untrusted.dat*")}, QDir::Files),
             QStringList{QStringLiteral("untrusted.dat")});
}

#include "tst_projectdatabase.moc"
