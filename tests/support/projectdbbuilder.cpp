/*
 * Writes SQLite project databases with repeatable made-up content, and changes or breaks such
 * files in single steps. The schema file is read once and yields the CREATE TABLE statements along
 * with the column lists used for inserts, key lookups and table edits. Apart from truncate, the
 * functions that take a path work through a short-lived connection of their own, so the file is
 * the state they share. write and writeEmptySchema replace the file; the other editing functions
 * expect one that was written before.
 */
#include "projectdbbuilder.h"

#include <QAtomicInt>
#include <QDebug>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <functional>
#include <memory>
#include <random>

namespace projectdb {

namespace {

// The name is held without square brackets and the type in lower case, which is how the
// comparisons below expect them.
struct Column
{
    QString name;
    QString type;
};

// Statements and names keep the order of the schema file; the two hashes are looked up by the
// exact table name.
struct Schema
{
    QStringList statements;
    QStringList names;
    QHash<QString, QList<Column>> columns;
    QHash<QString, QString> statementOf;
};

const Schema &schema()
{
    // Filled on the first call and kept for the life of the program, so later changes to the file
    // are not noticed.
    static const Schema s = [] {
        Schema result;
        // The macro must expand to a string literal, since it is joined to the literal path at
        // compile time.
        QFile file(QStringLiteral(OSTREL_SOURCE_DIR "/project/database/schema.sql"));
        // qFatal ends the program, so callers need not handle a schema that could not be read.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            qFatal("projectdb: the schema file cannot be read");
        // A statement must stand on one line, with single spaces as shown and no semicolon at the
        // end. Lines of another form are skipped without a warning.
        const QRegularExpression head(QStringLiteral("^CREATE TABLE ([A-Za-z0-9_]+) \\((.*)\\)$"));
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            const QRegularExpressionMatch m = head.match(line);
            if (!m.hasMatch())
                continue;
            const QString name = m.captured(1);
            result.statements.append(line);
            result.names.append(name);
            result.statementOf.insert(name, line);
            QList<Column> columns;
            // Every comma separates two columns here, so a type such as decimal(8,2) would be read
            // as two and must not appear in the schema.
            for (const QString &definition : m.captured(2).split(QLatin1Char(','))) {
                const QStringList words = definition.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                // "[Order] integer" gives the name Order and the type integer. A length stays with
                // its type, as in varchar(20), and words after the type are ignored.
                QString column = words.value(0);
                if (column.startsWith(QLatin1Char('[')))
                    column = column.mid(1, column.size() - 2);
                columns.append({column, words.value(1).toLower()});
            }
            result.columns.insert(name, columns);
        }
        return result;
    }();
    return s;
}

// Tells fill which rows go with a control: runs picks the style, text and picture rows written per
// state, and points asks for Point rows.
struct ControlKind
{
    int type;
    const char *table;
    enum Runs { None, Full, TextOnly, StyleOnly, PictureOnly, PictureByCount, FullByCount, Week } runs;
    bool points;
};

const QList<ControlKind> &kinds()
{
    // fill walks this list in order and starts over at the end, so 31 controls in a row cover each
    // entry once. Reordering it changes what a given seed produces.
    static const QList<ControlKind> list = {
        {65553, "ControlLine", ControlKind::None, true},
        {65555, "ControlFoldline", ControlKind::None, true},
        {65561, "ControlLineCircle", ControlKind::None, true},
        {65556, "ControlFreeLine", ControlKind::None, true},
        {65551, "ControlRect", ControlKind::None, false},
        {65562, "ControlRoundRect", ControlKind::None, false},
        {65552, "ControlEllipse", ControlKind::None, false},
        {65554, "ControlPolygon", ControlKind::None, true},
        {65563, "ControlArc", ControlKind::None, false},
        {147, "ControlRegularPolygon", ControlKind::None, false},
        {107, "ControlStaticText", ControlKind::TextOnly, false},
        {105, "ControlTable", ControlKind::None, false},
        {106, "ControlScale", ControlKind::None, false},
        {10, "ControlBitButton", ControlKind::Full, false},
        {11, "ControlWordButton", ControlKind::Full, false},
        {12, "ControlScreenButton", ControlKind::Full, false},
        {13, "ControlFunctionButton", ControlKind::Full, false},
        {14, "ControlBitLamp", ControlKind::Full, false},
        {15, "ControlMultiStateLamp", ControlKind::FullByCount, false},
        {16, "ControlMultiStateButton", ControlKind::FullByCount, false},
        {17, "ControlNumberDisplay", ControlKind::Full, false},
        {18, "ControlNumberInput", ControlKind::Full, false},
        {19, "ControlASCIIDisplay", ControlKind::Full, false},
        {20, "ControlASCIIInput", ControlKind::Full, false},
        {22, "ControlTimeDisplay", ControlKind::StyleOnly, false},
        {23, "ControlDateDisplay", ControlKind::StyleOnly, false},
        {24, "ControlWeekDisplay", ControlKind::Week, false},
        {21, "ControlBarGraphic", ControlKind::None, false},
        {101, "ControlGIFDisplay", ControlKind::None, false},
        {100, "ControlStaticPicture", ControlKind::PictureOnly, false},
        {26, "ControlPictureDisplay", ControlKind::PictureByCount, false},
    };
    return list;
}

int stateCount(int type)
{
    // This is the starting value; fill replaces it for the ByCount kinds and for Week.
    return (type == 10 || type == 14) ? 2 : 1;
}

QAtomicInt g_serial;

// Runs fn on a connection of its own to path, removed afterwards.
bool withDatabase(const QString &path, const std::function<bool(QSqlDatabase &)> &fn)
{
    // Qt looks connections up by name, so each call takes a fresh number. The counter is atomic,
    // which keeps the names apart when threads call at the same time.
    const QString name = QStringLiteral("projectdb-%1").arg(g_serial.fetchAndAddOrdered(1));
    bool ok = false;
    {
        // db lives in an inner block because removeDatabase needs every copy of the connection and
        // every query on it to be gone. For the same reason fn must not keep a query after it
        // returns.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            ok = fn(db);
            db.close();
        } else {
            qWarning() << "projectdb: cannot open" << path << db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool run(QSqlDatabase &db, const QString &sql, const QVariantList &values = QVariantList())
{
    QSqlQuery query(db);
    if (!query.prepare(sql)) {
        qWarning() << "projectdb:" << sql << query.lastError().text();
        return false;
    }
    // The values are bound by position, in the order of the question marks in sql.
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        qWarning() << "projectdb:" << sql << query.lastError().text();
        return false;
    }
    return true;
}

QString quoted(const QSqlDatabase &db, const QString &identifier, QSqlDriver::IdentifierType type)
{
    // Needed because names such as Order, Default and Update are SQL keywords and would not parse
    // unquoted.
    return db.driver()->escapeIdentifier(identifier, type);
}

// Fills rows of every table with prepared inserts, one per table.
class Writer
{
public:
    // The generator starts from the seed alone, so equal seeds and sizes lead to equal rows as
    // long as the sequence of draws stays the same.
    Writer(QSqlDatabase &db, quint32 seed)
        : m_db(db)
        , m_rng(seed)
    {
    }

    // A table not seen before starts at 0, so its first id is 1. Only this call moves the counter;
    // row() leaves it alone, also for rows written with a fixed id.
    int next(const QString &table) { return ++m_ids[table]; }
    // Gives the last id handed out, or 0 when there is none.
    int count(const QString &table) const { return m_ids.value(table); }
    // A plain remainder of the generator's output gives the same numbers with every standard
    // library, which a standard distribution does not promise. bound must be above zero.
    int random(int bound) { return int(m_rng() % quint32(bound)); }
    QString colour(bool alpha = false)
    {
        // Gives text such as "12+200+7", or "12+200+7+128" with alpha.
        QString text = QStringLiteral("%1+%2+%3").arg(random(256)).arg(random(256)).arg(random(256));
        if (alpha)
            text += QStringLiteral("+%1").arg(random(256));
        return text;
    }

    // Inserts one row: the given values, the others made up by column type.
    bool row(const QString &table, int id, const QVariantMap &values)
    {
        const QList<Column> &columns = schema().columns.value(table);
        // The prepared insert is kept per table and names all its columns, so one statement serves
        // every row whatever values are given.
        QSqlQuery *query = m_queries.value(table).get();
        if (!query) {
            QStringList names;
            QStringList marks;
            for (const Column &c : columns) {
                names.append(quoted(m_db, c.name, QSqlDriver::FieldName));
                marks.append(QStringLiteral("?"));
            }
            // Held by shared_ptr, so the query stays in place while the hash that keeps it grows.
            auto made = std::make_shared<QSqlQuery>(m_db);
            if (!made->prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(quoted(m_db, table, QSqlDriver::TableName), names.join(QLatin1Char(',')),
                                        marks.join(QLatin1Char(','))))) {
                qWarning() << "projectdb: prepare" << table << made->lastError().text();
                return false;
            }
            m_queries.insert(table, made);
            query = made.get();
        }
        for (int i = 0; i < columns.size(); ++i) {
            const Column &c = columns.at(i);
            QVariant value;
            // The first column is the key and takes id, even if values has an entry for it. Names
            // in values that the table does not have are ignored without a warning, and the match
            // is case-sensitive, so a misspelt name leaves its column with a made-up value.
            if (i == 0)
                value = id;
            else if (values.contains(c.name))
                value = values.value(c.name);
            else
                value = madeUp(table, c);
            query->bindValue(i, value);
        }
        if (!query->exec()) {
            qWarning() << "projectdb: insert" << table << query->lastError().text();
            return false;
        }
        return true;
    }

    QVariant madeUp(const QString &table, const Column &c)
    {
        // The name is tested before the type, so a colour column gets a colour whatever its
        // declared type. Both spellings are matched.
        if (c.name.endsWith(QLatin1String("Color")) || c.name.endsWith(QLatin1String("Clor"))) {
            // This table gets web notation: 255, 0 and 16 become "#FF0010", each part padded to
            // two digits.
            if (table == QLatin1String("ControlTable"))
                return QStringLiteral("#%1%2%3")
                    .arg(random(256), 2, 16, QLatin1Char('0'))
                    .arg(random(256), 2, 16, QLatin1Char('0'))
                    .arg(random(256), 2, 16, QLatin1Char('0'))
                    .toUpper();
            // About one colour in four carries a fourth part, so readers meet both forms.
            return colour(random(4) == 0);
        }
        if (c.type == QLatin1String("boolean"))
            return random(2);
        // Gives 0.0 to 999.9 in steps of a tenth.
        if (c.type == QLatin1String("float") || c.type == QLatin1String("double"))
            return random(10000) / 10.0;
        if (c.type == QLatin1String("integer") || c.type == QLatin1String("smallint")
            || c.type == QLatin1String("tinyint") || c.type == QLatin1String("integet"))
            return random(10);
        // The text starts with the column name, for example "Name 417", so a value read from the
        // wrong column can be recognised.
        return QStringLiteral("%1 %2").arg(c.name).arg(random(1000));
    }

private:
    QSqlDatabase &m_db;
    std::mt19937 m_rng;
    QHash<QString, int> m_ids;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_queries;
};

bool fill(QSqlDatabase &db, quint32 seed, const Size &size)
{
    // The writer and its prepared queries end with this function, before the caller commits or
    // closes the connection. Made-up columns draw random numbers, so passing one more value to
    // row() shifts the later draws and changes the content for a given seed.
    Writer w(db, seed);
    // At least one language is written, even for a size of zero or less.
    const int languages = qMax(1, size.languages);
    const int variables = qMax(0, size.variables);
    // Wraps any number from 0 up to an existing Variant id: with 10 variables, 0 gives 1, 9 gives
    // 10 and 10 gives 1 again. Without variables it gives 0.
    auto variant = [&](int k) { return variables > 0 ? (k % variables) + 1 : 0; };
    // From here on ok guards each insert: the first failure stops the later ones and is returned,
    // and write then rolls back.
    bool ok = w.row(QStringLiteral("Project"), 1,
                    {{"Language", languages}, {"RemoteOption", 1}, {"Version", "1.2"}, {"SoftVersion", "3.4.5"},
                     {"DbVersion", "1.0.0"}});
    // The rows get ids from 1, but the Language columns written further down hold the index i,
    // which starts at 0.
    for (int i = 0; i < languages && ok; ++i)
        ok = w.row(QStringLiteral("Language"), w.next("Language"), {{"ProId", 1}, {"Name", QStringLiteral("Lang%1").arg(i)}});
    for (int v = 1; v <= variables && ok; ++v) {
        static const int types[] = {0, 1, 2, 3, 6, 8};
        const int type = types[w.random(6)];
        // Variable 5 gets "D10" and the value "10". Types 1, 3 and 6 get a length of 2, the others
        // 1.
        ok = w.row(QStringLiteral("Variant"), w.next("Variant"),
                   {{"ConType", 0}, {"PlcRegIndex", 0}, {"PlcStIndex", 0}, {"Type", 0},
                    {"Show", QStringLiteral("D%1").arg(v * 2)}, {"Value", QString::number(v * 2)}, {"RegName", "D"},
                    {"DataType", type}, {"DataLength", type == 1 || type == 3 || type == 6 ? 2 : 1}});
    }
    // Limited to 8 because there are eight Level columns and user u has just Level u set.
    const int users = qBound(0, size.users, 8);
    ok = ok && w.row(QStringLiteral("HmiUserPassword"), 1,
                     {{"Default", users > 0 ? 1 : 0}, {"Highest", "8"}, {"AllowUpload", 1}, {"UploadPassword", "updown"},
                      {"Update", ""}, {"RmScnSaver", ""}});
    for (int u = 1; u <= users && ok; ++u) {
        QVariantMap values{{"Name", QStringLiteral("user%1").arg(u)}, {"Password", QStringLiteral("pw%1").arg(u)}};
        for (int l = 1; l <= 8; ++l)
            values.insert(QStringLiteral("Level%1").arg(l), l == u ? 1 : 0);
        ok = w.row(QStringLiteral("HmiUserPasswordSetting"), w.next("HmiUserPasswordSetting"), values);
    }
    // The three addresses are variables 1, 2 and 3 when there are that many; with a single
    // variable all three wrap to 1.
    ok = ok && w.row(QStringLiteral("RemoteOption"), 1,
                     {{"DeviceName", "Panel"}, {"ConnectPassword", "secret"}, {"ScreenWidth", 800}, {"ScreenHeight", 480},
                      {"CurLanguage", 0}, {"TransparentColor", "255+255+255"}, {"SceneIdAddr", variant(0)},
                      {"UserLevelAddr", variant(1)}, {"PermissionLevelAddr", variant(2)}, {"WordSceneExAddr", 0},
                      {"BitSceneExAddr", 0}, {"SceneIndex", 1}, {"AllowUpload", 1}, {"UploadPassword", "updown"}});
    ok = ok && w.row(QStringLiteral("HisDataCollector"), 1, {{"ProId", 1}, {"Name", "collector"}});
    for (int h = 1; h <= size.hisItems && ok; ++h) {
        // The counter moves once per turn, so the row id equals h and the name rows below can use
        // h as ItemId. With 10 variables the first two items point at variables 8 and 5.
        ok = w.row(QStringLiteral("HisDataCollectorItem"), w.next("HisDataCollectorItem"),
                   {{"CollectorId", 1}, {"Addr", variant(h * 7)}});
        for (int i = 0; i < languages && ok; ++i)
            ok = w.row(QStringLiteral("HisDataCollectorItemName"), w.next("HisDataCollectorItemName"),
                       {{"ItemId", h}, {"Language", i}, {"Name", QStringLiteral("item%1-%2").arg(h).arg(i)}});
    }
    // Tables the main program loads and does not read: a few rows each.
    for (const char *table : {"Alarm", "DigitAlarm", "DigitAlarmItem", "DigitAlarmItemMsg", "AnalogyAlarm",
                              "AnalogyAlarmItem", "AnalogyAlarmItemMsg", "DiscreteAlarm", "DiscreteAlarmItem",
                              "DiscreteAlarmItemMsg", "FontMap", "QXAddrConformity", "AddrLib", "SceneToVar",
                              "TitleLanguage"}) {
        // The empty map leaves every column but the key to madeUp, so these rows hold no valid
        // references.
        for (int r = 0; r < 2 && ok; ++r)
            ok = w.row(QLatin1String(table), w.next(QLatin1String(table)), {});
    }
    // Shared conditions and ranges.
    ok = ok && w.row(QStringLiteral("BitCtrl"), w.next("BitCtrl"), {{"IfUse", 1}, {"Addr", variant(3)}, {"ValidState", 1}});
    // This row, the BitCtrl row before it and the four after it are the first in their tables and
    // so get id 1. The Show rows and the reference columns further down use that 1 as a literal.
    ok = ok && w.row(QStringLiteral("ValidLevelCtrl"), w.next("ValidLevelCtrl"), {{"IfUse", 1}});
    ok = ok && w.row(QStringLiteral("VisibilityWordControl"), w.next("VisibilityWordControl"),
                     {{"DataType", 0}, {"Addr", variant(4)}, {"Condition", 1}, {"ConditionValue", "0"},
                      {"ValueMinLimit", "0"}, {"ValueMaxLimit", "10"}});
    ok = ok && w.row(QStringLiteral("RangeValue"), w.next("RangeValue"),
                     {{"IsVariableBound", 0}, {"LowerBound", "0"}, {"UperBound", "100"}, {"LowerBoundAddrID", variant(5)},
                      {"UperBoundAddrID", variant(6)}});
    ok = ok && w.row(QStringLiteral("RangeDisplay"), w.next("RangeDisplay"), {{"IsEnable", 1}, {"RangeValueID", 1}});
    ok = ok && w.row(QStringLiteral("ScaleTransform"), w.next("ScaleTransform"), {{"IsEnable", 0}, {"Gain", 1.0}, {"Offset", 0.0}});

    const QList<ControlKind> &list = kinds();
    // Counts controls across screens, so a new screen carries on in the list of kinds. With 10
    // controls per screen, the second one starts at entry 10, ControlStaticText.
    int global = 0;
    for (int s = 1; s <= size.screens && ok; ++s) {
        // Code runs from 1 to 256 and then repeats: screen 257 gets 1 again.
        ok = w.row(QStringLiteral("Scene"), w.next("Scene"),
                   {{"PrjId", 1}, {"Type", 0}, {"Name", QStringLiteral("画面%1").arg(s)}, {"Code", ((s - 1) % 256) + 1},
                    {"BcgMode", 1}, {"BcgStyle", 1}, {"PicPath", ""}, {"Width", 800}, {"Height", 480}, {"PublicOption", 0}});
        for (int c = 0; c < size.controlsPerScreen && ok; ++c, ++global) {
            const ControlKind &kind = list.at(global % list.size());
            const QString table = QLatin1String(kind.table);
            // The id is taken now because the style, text, picture and point rows store it; the
            // SceneControl row itself is written last, when the id of the kind's own row is known.
            const int controlId = w.next("SceneControl");
            // Gives 2 or 3. It is drawn for every control, also for kinds that do not use it.
            const int statusCount = 2 + w.random(2);
            int states = stateCount(kind.type);
            // For these kinds the number of rows must agree with the statuscount column, which
            // gets the same number below.
            if (kind.runs == ControlKind::FullByCount || kind.runs == ControlKind::PictureByCount)
                states = statusCount;
            if (kind.runs == ControlKind::Week)
                states = 7;
            // The three flags decide which rows each state gets and whether the matching id column
            // below is filled or set to 0.
            const bool styles = kind.runs == ControlKind::Full || kind.runs == ControlKind::FullByCount
                || kind.runs == ControlKind::StyleOnly || kind.runs == ControlKind::Week;
            const bool texts = kind.runs == ControlKind::Full || kind.runs == ControlKind::FullByCount
                || kind.runs == ControlKind::TextOnly || kind.runs == ControlKind::Week;
            const bool pictures = kind.runs == ControlKind::Full || kind.runs == ControlKind::FullByCount
                || kind.runs == ControlKind::PictureOnly || kind.runs == ControlKind::PictureByCount;
            // Read before any row of this control is added, so each is the id of its first row.
            // After 12 styles a control with two states gets rows 13 and 14 and stores 13; nothing
            // else may add to these tables in between.
            const int styleStart = w.count("ControlStyle") + 1;
            const int textStart = w.count("Text") + 1;
            const int pictureStart = w.count("Picture") + 1;
            for (int k = 0; k < states && ok; ++k) {
                if (styles)
                    ok = w.row(QStringLiteral("ControlStyle"), w.next("ControlStyle"),
                               {{"ControlId", controlId}, {"CurState", k}, {"Pattern", w.random(4)}});
                if (ok && texts) {
                    const int t = w.next("Text");
                    ok = w.row(QStringLiteral("Text"), t, {{"ControlId", controlId}, {"CurState", k}, {"Position", 1 + w.random(9)}});
                    for (int i = 0; i < languages && ok; ++i) {
                        // The id follows from the text and the language: with 2 languages, text 3
                        // gets 5 and 6. The call to next just keeps the counter in step.
                        const int id = (t - 1) * languages + i + 1;
                        w.next("TextLang");
                        ok = w.row(QStringLiteral("TextLang"), id,
                                   {{"TextId", t}, {"Language", i}, {"Text", QStringLiteral("text%1-%2").arg(t).arg(i)},
                                    {"Font", "Sans"}, {"FontSize", 12.5}});
                    }
                }
                if (ok && pictures)
                    ok = w.row(QStringLiteral("Picture"), w.next("Picture"),
                               {{"ControlId", controlId}, {"CurState", k}, {"Path", QStringLiteral("pic/p%1.png").arg(k)},
                                {"LibPath", "lib/a.png"}, {"Position", 5}});
            }
            const int show = w.next("Show");
            // Each of the three conditions is attached to about one control in three, pointing at
            // the shared row 1; 0 means none.
            ok = ok && w.row(QStringLiteral("Show"), show,
                             {{"BitCtrlId", w.random(3) == 0 ? 1 : 0}, {"ValidLvCtrlId", w.random(3) == 0 ? 1 : 0},
                              {"WordCtrlId", w.random(3) == 0 ? 1 : 0}});
            const int advance = w.next("Advance");
            // Advance, Line and Shape rows are written for every control, also when the kind's
            // table has no column that refers to them.
            ok = ok && w.row(QStringLiteral("Advance"), advance,
                             {{"BitCtrlId", 0}, {"ValidLvCtrlId", 0}, {"Inform", 0}, {"InformAddr", variant(global)},
                              {"InformRegAddr", 0}, {"HotKey", "A"}, {"PressTime", 0}});
            const int line = w.next("Line");
            ok = ok && w.row(QStringLiteral("Line"), line, {{"Type", 1}, {"Width", 1 + w.random(3)}});
            const int shape = w.next("Shape");
            ok = ok && w.row(QStringLiteral("Shape"), shape, {{"LineType", 1}, {"LineWidth", 1}, {"FillStyle", w.random(4)}});
            if (kind.points) {
                // Gives 2 to 5 points, at (10,5), (20,10) and so on. They refer to the
                // SceneControl id, not to the row in the kind's own table.
                const int points = 2 + w.random(4);
                for (int p = 1; p <= points && ok; ++p)
                    ok = w.row(QStringLiteral("Point"), w.next("Point"),
                               {{"ItemId", controlId}, {"PosX", QString::number(p * 10)}, {"PosY", QString::number(p * 5)},
                                {"Order", p}});
            }
            const int row = w.next(table);
            QVariantMap values;
            // Fills the columns that refer to rows written above. Columns without a rule here are
            // left to madeUp.
            for (const Column &column : schema().columns.value(table)) {
                // Compared in lower case, so the capitals used in the schema do not matter; the
                // value is stored under the original name, which row() looks up exactly.
                const QString n = column.name.toLower();
                // The first match wins. A Show column counts as a reference only if it is an
                // integer, a name ending in "addrid" gets a variable, and the group set to 1
                // points at the shared rows.
                if (n == QLatin1String("styleid"))
                    values.insert(column.name, styles ? styleStart : 0);
                else if (n == QLatin1String("textid"))
                    values.insert(column.name, texts ? textStart : 0);
                else if (n == QLatin1String("pictureid"))
                    values.insert(column.name, pictures ? pictureStart : 0);
                else if (n == QLatin1String("showid") || (n == QLatin1String("show") && column.type == QLatin1String("integer")))
                    values.insert(column.name, show);
                else if (n == QLatin1String("advancedid"))
                    values.insert(column.name, advance);
                else if (n == QLatin1String("lineid"))
                    values.insert(column.name, line);
                else if (n == QLatin1String("shapeid"))
                    values.insert(column.name, shape);
                else if (n.endsWith(QLatin1String("addrid")))
                    values.insert(column.name, variant(global + 1));
                else if (n == QLatin1String("rangevalueid") || n == QLatin1String("checkrangevalueid")
                         || n == QLatin1String("rangedisplayid") || n == QLatin1String("scaletransformid")
                         || n == QLatin1String("bitctrlid"))
                    values.insert(column.name, 1);
                else if (n == QLatin1String("statuscount"))
                    values.insert(column.name, statusCount);
                else if (n == QLatin1String("function"))
                    values.insert(column.name, 1 + w.random(4));
            }
            ok = ok && w.row(table, row, values);
            // Property links to the kind's row just written. Controls lie in rows of ten: c = 23
            // gives position 30, 20, and ZValue follows c.
            ok = ok && w.row(QStringLiteral("SceneControl"), controlId,
                             {{"ScreenId", s}, {"Type", kind.type}, {"ZValue", double(c)}, {"PosX", double(10 * (c % 10))},
                              {"PosY", double(10 * (c / 10))}, {"RectW", 40.0}, {"RectH", 20.0}, {"GroupId", 0},
                              {"Property", row}});
        }
    }
    return ok;
}

bool createSchema(QSqlDatabase &db)
{
    // Runs in schema file order and stops at the first statement that fails.
    for (const QString &statement : schema().statements) {
        if (!run(db, statement))
            return false;
    }
    return true;
}

// Rebuilds a table from its stored statement changed by edit; rows kept.
bool rebuild(const QString &path, const QString &table, const std::function<QString(const QString &)> &edit)
{
    // The edited statement must keep the table's name and the number and order of its columns,
    // because the rows are copied by position.
    return withDatabase(path, [&](QSqlDatabase &db) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"));
        query.addBindValue(table);
        // A table that is not in the file ends here, before anything is changed.
        if (!query.exec() || !query.next())
            return false;
        const QString statement = edit(query.value(0).toString());
        // Ends the SELECT, since SQLite refuses to drop a table while a read is still open on the
        // connection.
        query.finish();
        const QString name = quoted(db, table, QSqlDriver::TableName);
        const QString old = quoted(db, table + QStringLiteral("_old"), QSqlDriver::TableName);
        // The old table is moved aside so the new one can take its name. A failing step ends the
        // chain before the commit, and closing the connection then undoes the open transaction.
        return db.transaction() && run(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(name, old))
            && run(db, statement) && run(db, QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(name, old))
            && run(db, QStringLiteral("DROP TABLE %1").arg(old)) && db.commit();
    });
}

} // namespace

QStringList statements()
{
    return schema().statements;
}

QStringList tableNames()
{
    return schema().names;
}

QString keyColumn(const QString &table)
{
    // The key is taken to be the first column, as in Writer::row. A table outside the schema gives
    // an empty string.
    return schema().columns.value(table).value(0).name;
}

QList<int> controlTypes()
{
    // In the order in which fill uses the kinds.
    QList<int> types;
    for (const ControlKind &kind : kinds())
        types.append(kind.type);
    return types;
}

QString controlTable(int type)
{
    for (const ControlKind &kind : kinds()) {
        if (kind.type == type)
            return QLatin1String(kind.table);
    }
    // An unknown type gives a null string.
    return QString();
}

bool write(const QString &path, quint32 seed, const Size &size)
{
    // An old file would make the CREATE statements fail. The result is ignored because there may
    // be no file yet.
    QFile::remove(path);
    return withDatabase(path, [&](QSqlDatabase &db) {
        // Has to run before the transaction, as SQLite does not change this setting inside one. It
        // skips waiting for the disk, which is acceptable for a file that can be written again.
        run(db, QStringLiteral("PRAGMA synchronous = OFF"));
        // One transaction around everything spares a commit per row; after a failure the rollback
        // leaves a file without tables.
        if (!db.transaction() || !createSchema(db) || !fill(db, seed, size)) {
            db.rollback();
            return false;
        }
        return db.commit();
    });
}

bool writeEmptySchema(const QString &path)
{
    QFile::remove(path);
    // The tables are created but get no rows, not even the fixed ones with id 1.
    return withDatabase(path, [](QSqlDatabase &db) { return db.transaction() && createSchema(db) && db.commit(); });
}

bool exec(const QString &path, const QString &sql, const QVariantList &values)
{
    return withDatabase(path, [&](QSqlDatabase &db) { return run(db, sql, values); });
}

QList<QVariantList> select(const QString &path, const QString &sql, const QVariantList &values)
{
    QList<QVariantList> rows;
    withDatabase(path, [&](QSqlDatabase &db) {
        QSqlQuery query(db);
        // A statement that fails gives an empty list, just like one that finds nothing, and no
        // warning is printed.
        if (!query.prepare(sql))
            return false;
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec())
            return false;
        while (query.next()) {
            QVariantList row;
            // The values keep the order of the columns in the SELECT.
            for (int i = 0; i < query.record().count(); ++i)
                row.append(query.value(i));
            rows.append(row);
        }
        return true;
    });
    return rows;
}

bool insert(const QString &path, const QString &table, const QVariantMap &columns)
{
    return withDatabase(path, [&](QSqlDatabase &db) {
        QStringList names;
        QStringList marks;
        QVariantList values;
        // Names, marks and values are collected in one pass, so their positions agree. Unlike
        // Writer::row, columns that are not given are left to the database, the key included.
        for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
            names.append(quoted(db, it.key(), QSqlDriver::FieldName));
            marks.append(QStringLiteral("?"));
            values.append(it.value());
        }
        return run(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(quoted(db, table, QSqlDriver::TableName), names.join(QLatin1Char(',')),
                                marks.join(QLatin1Char(','))),
                   values);
    });
}

bool setValue(const QString &path, const QString &table, int id, const QString &column, const QVariant &value)
{
    return withDatabase(path, [&](QSqlDatabase &db) {
        // The key column comes from the schema, so the table must be one of the schema's. An id
        // that matches no row still returns true, since the statement itself succeeds.
        return run(db, QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                           .arg(quoted(db, table, QSqlDriver::TableName), quoted(db, column, QSqlDriver::FieldName),
                                quoted(db, keyColumn(table), QSqlDriver::FieldName)),
                   {value, id});
    });
}

bool removeRows(const QString &path, const QString &table)
{
    return withDatabase(path, [&](QSqlDatabase &db) {
        // The table itself stays; just its rows go.
        return run(db, QStringLiteral("DELETE FROM %1").arg(quoted(db, table, QSqlDriver::TableName)));
    });
}

bool truncate(const QString &path, qint64 size)
{
    // Cuts the file itself without opening it as a database, so it can end in the middle of a
    // page. A size above the current one makes the file longer instead.
    QFile file(path);
    return file.resize(size);
}

bool dropTable(const QString &path, const QString &table)
{
    return withDatabase(path, [&](QSqlDatabase &db) {
        // Returns false with a warning when the table is not there.
        return run(db, QStringLiteral("DROP TABLE %1").arg(quoted(db, table, QSqlDriver::TableName)));
    });
}

bool keepOnlyTables(const QString &path, const QStringList &tables)
{
    return withDatabase(path, [&](QSqlDatabase &db) {
        if (!db.transaction())
            return false;
        // Goes through the schema's names, so a table made by addForeignTable stays even if it is
        // not listed. A schema table already missing from the file makes its DROP fail, and the
        // rollback then brings the others back.
        for (const QString &table : schema().names) {
            if (!tables.contains(table)
                && !run(db, QStringLiteral("DROP TABLE %1").arg(quoted(db, table, QSqlDriver::TableName)))) {
                db.rollback();
                return false;
            }
        }
        return db.commit();
    });
}

bool changeColumnType(const QString &path, const QString &table, const QString &column, const QString &type)
{
    return rebuild(path, table, [&](const QString &statement) {
        QString edited = statement;
        // The name must directly follow "(" or ",", so Value does not match inside ConditionValue.
        // Changing it to integer turns ",Value varchar(20)" into ",Value integer(20)": just the
        // letters of the type are replaced. Without a match the table is rebuilt as it was and the
        // result is still true.
        const QRegularExpression re(QStringLiteral("([(,]\\[?%1\\]?\\s+)[A-Za-z]+").arg(QRegularExpression::escape(column)));
        edited.replace(re, QStringLiteral("\\1") + type);
        return edited;
    });
}

bool addForeignTable(const QString &path, const QString &name)
{
    return withDatabase(path, [&](QSqlDatabase &db) {
        const QString table = quoted(db, name, QSqlDriver::TableName);
        // The table gets one row. It is not part of the schema, so keyColumn knows nothing of it.
        return run(db, QStringLiteral("CREATE TABLE %1 (Id integer PRIMARY KEY, Note varchar)").arg(table))
            && run(db, QStringLiteral("INSERT INTO %1 (Id, Note) VALUES (1, 'foreign')").arg(table));
    });
}

bool dropPrimaryKey(const QString &path, const QString &table)
{
    return rebuild(path, table, [](const QString &statement) {
        QString edited = statement;
        // "Id integer PRIMARY KEY AUTOINCREMENT" becomes "Id integer", a plain column that accepts
        // repeated values. The text has to match exactly, or the table keeps its key.
        edited.replace(QStringLiteral(" PRIMARY KEY AUTOINCREMENT"), QString());
        return edited;
    });
}

bool repeatKey(const QString &path, const QString &table, int id)
{
    // The key has to go first, or the copy would be refused. The table stays without it even if id
    // is then not found.
    if (!dropPrimaryKey(path, table))
        return false;
    return withDatabase(path, [&](QSqlDatabase &db) {
        const QString name = quoted(db, table, QSqlDriver::TableName);
        const QString key = quoted(db, keyColumn(table), QSqlDriver::FieldName);
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(name, key));
        query.addBindValue(id);
        // Checked beforehand because copying from an empty selection succeeds without adding a
        // row.
        if (!query.exec() || !query.next() || query.value(0).toInt() == 0)
            return false;
        query.finish();
        // Copies every row that has this id, so a second call for the same id adds two.
        if (!run(db, QStringLiteral("INSERT INTO %1 SELECT * FROM %1 WHERE %2 = ?").arg(name, key), {id}))
            return false;
        // The copy differs in its first text column, so a reader can tell which row won.
        for (const Column &c : schema().columns.value(table)) {
            // contains() also accepts types with a length, such as varchar(20). Without its key
            // the table has a rowid separate from the id column, so the update reaches just the
            // new row; last_insert_rowid() holds for this connection alone, so both statements
            // must share it.
            if (c.type.contains(QLatin1String("char")))
                return run(db, QStringLiteral("UPDATE %1 SET %2 = 'repeated' WHERE rowid = last_insert_rowid()")
                                   .arg(name, quoted(db, c.name, QSqlDriver::FieldName)));
        }
        // A table without a text column keeps an identical copy.
        return true;
    });
}

} // namespace projectdb
