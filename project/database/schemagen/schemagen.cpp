// Writes the table accessor, persistent-object and plain view-object classes
// of the project schema from the checked-in CREATE TABLE statements.
//
// schemagen SCHEMA OUTDIR SPECIAL_VO_TABLES(comma-separated)
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

struct Column
{
    QString name;
    QString typeWord;
    QString cppType; // int, bool, short, double, QString, Color
};

struct Table
{
    QString name;
    QString statement;
    QList<Column> columns;
};

QString cppTypeOf(const QString &typeWord, const QString &column)
{
    const QString word = typeWord.toLower();
    if (word == QLatin1String("integer"))
        return QStringLiteral("int");
    if (word == QLatin1String("boolean"))
        return QStringLiteral("bool");
    if (word == QLatin1String("smallint"))
        return QStringLiteral("short");
    if (word == QLatin1String("float") || word == QLatin1String("double"))
        return QStringLiteral("double");
    if (word == QLatin1String("varchar") || word == QLatin1String("varhcar"))
        return column.endsWith(QLatin1String("Color")) ? QStringLiteral("Color") : QStringLiteral("QString");
    // vachar, tinyint, integet: text.
    return QStringLiteral("QString");
}

bool parse(const QString &path, QList<Table> *tables, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    const QRegularExpression head(QStringLiteral("^CREATE TABLE ([A-Za-z0-9_]+) \\((.*)\\)$"));
    int lineNo = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
        ++lineNo;
        if (line.trimmed().isEmpty())
            continue;
        const QRegularExpressionMatch m = head.match(line);
        if (!m.hasMatch()) {
            *error = QStringLiteral("%1:%2: not a CREATE TABLE statement").arg(path).arg(lineNo);
            return false;
        }
        Table table;
        table.name = m.captured(1);
        table.statement = line;
        for (const QString &definition : m.captured(2).split(QLatin1Char(','))) {
            const QStringList words = definition.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.size() < 2) {
                *error = QStringLiteral("%1:%2: bad column \"%3\"").arg(path).arg(lineNo).arg(definition);
                return false;
            }
            Column column;
            column.name = words.at(0);
            if (column.name.startsWith(QLatin1Char('[')) && column.name.endsWith(QLatin1Char(']')))
                column.name = column.name.mid(1, column.name.size() - 2);
            column.typeWord = words.at(1);
            column.cppType = cppTypeOf(column.typeWord, column.name);
            table.columns.append(column);
        }
        tables->append(table);
    }
    return true;
}

QString cString(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString paramType(const QString &type)
{
    if (type == QLatin1String("QString") || type == QLatin1String("Color"))
        return QStringLiteral("const %1 &").arg(type);
    return type + QLatin1Char(' ');
}

QString startValue(const Column &c, bool viewObject)
{
    if (c.cppType == QLatin1String("int") || c.cppType == QLatin1String("short"))
        return QStringLiteral(" = 0");
    if (c.cppType == QLatin1String("double"))
        return QStringLiteral(" = 0.0");
    if (c.cppType == QLatin1String("bool"))
        return QStringLiteral(" = false");
    if (c.cppType == QLatin1String("Color") && viewObject)
        return QStringLiteral("{QStringLiteral(\"0+0+0+0\")}");
    return QString();
}

// Only rewrites a file whose text changed, so the build does not redo what is current.
bool writeFile(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray bytes = text.toUtf8();
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
        return true;
    existing.close();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

const char *const kBanner = "// Generated from project/database/schema.sql by schemagen; do not edit.\n";

// The property block, accessors and members of one row class.
void rowClassBody(QTextStream &h, const Table &t, bool viewObject)
{
    for (const Column &c : t.columns)
        h << "    Q_PROPERTY(" << c.cppType << ' ' << c.name << " READ get" << c.name << " WRITE set" << c.name << ")\n";
    return;
}

void rowAccessors(QTextStream &h, const Table &t)
{
    for (const Column &c : t.columns) {
        h << "    " << c.cppType << " get" << c.name << "() const { return m_" << c.name << "; }\n";
        h << "    void set" << c.name << '(' << paramType(c.cppType) << "value) { m_" << c.name << " = value; }\n";
    }
}

void rowMembers(QTextStream &h, const Table &t, bool viewObject)
{
    for (const Column &c : t.columns)
        h << "    " << c.cppType << " m_" << c.name << startValue(c, viewObject) << ";\n";
}

bool writePersistentObjects(const QString &out, const QList<Table> &tables)
{
    QString cpp;
    QTextStream s(&cpp);
    s << kBanner << "#include \"project/objects/persistentobjects.h\"\n\n#include \"core/propertymanager.h\"\n\n#include <QHash>\n\n";
    QString all;
    QTextStream a(&all);
    a << kBanner << "#pragma once\n\n";
    for (const Table &t : tables) {
        const QString cls = t.name + QStringLiteral("PO");
        const QString header = QStringLiteral("project/objects/%1.h").arg(cls.toLower());
        a << "#include \"" << header << "\"\n";
        QString text;
        QTextStream h(&text);
        h << kBanner << "#pragma once\n\n#include \"core/color.h\"\n#include \"project/objects/persistentobject.h\"\n\n#include <QString>\n\n";
        h << "// One row of table " << t.name << ".\n";
        h << "class OSTREL_PROJECTDB_EXPORT " << cls << " : public PersistentObject\n{\n    Q_OBJECT\n";
        rowClassBody(h, t, false);
        h << "public:\n    explicit " << cls << "(QObject *parent = nullptr);\n    ~" << cls << "() override;\n\n";
        h << "    static PersistentObject *create();\n    QString tableName() const override;\n";
        h << "    ColumnWriter columnWriter(const QString &column) const override;\n";
        // The key column, as the store picks it: the first of Id, ID, id, iD.
        const Column *key = nullptr;
        for (const char *name : {"Id", "ID", "id", "iD"}) {
            for (const Column &c : t.columns) {
                if (!key && c.name == QLatin1String(name))
                    key = &c;
            }
        }
        if (key && (key->cppType == QLatin1String("int") || key->cppType == QLatin1String("short")))
            h << "    bool rowId(int *id) const override { *id = int(m_" << key->name << "); return true; }\n";
        h << "\n";
        rowAccessors(h, t);
        h << "\nprivate:\n";
        rowMembers(h, t, false);
        h << "};\n";
        h.flush();
        if (!writeFile(out + QLatin1Char('/') + header, text))
            return false;
        s << cls << "::" << cls << "(QObject *parent)\n    : PersistentObject(parent)\n{\n}\n\n";
        s << cls << "::~" << cls << "() = default;\n\n";
        s << "PersistentObject *" << cls << "::create()\n{\n    return new " << cls << ";\n}\n\n";
        s << "QString " << cls << "::tableName() const\n{\n    return QStringLiteral(" << cString(t.name) << ");\n}\n\n";
        s << "namespace {\n";
        for (const Column &c : t.columns) {
            s << "void write_" << cls << '_' << c.name << "(PersistentObject *o, const QVariant &v)\n{\n";
            s << "    auto *p = static_cast<" << cls << " *>(o);\n";
            QString nullValue, fast, condition;
            if (c.cppType == QLatin1String("int") || c.cppType == QLatin1String("short")) {
                nullValue = QStringLiteral("0");
                condition = QStringLiteral("PersistentObject::isIntegerValue(v)");
                fast = QStringLiteral("%1(v.toLongLong())").arg(c.cppType);
            } else if (c.cppType == QLatin1String("double")) {
                nullValue = QStringLiteral("0.0");
                condition = QStringLiteral("PersistentObject::isNumberValue(v)");
                fast = QStringLiteral("v.toDouble()");
            } else if (c.cppType == QLatin1String("bool")) {
                nullValue = QStringLiteral("false");
                condition = QStringLiteral("PersistentObject::isIntegerValue(v)");
                fast = QStringLiteral("v.toLongLong() != 0");
            } else if (c.cppType == QLatin1String("Color")) {
                nullValue = QStringLiteral("Color()");
                condition = QStringLiteral("v.type() == QVariant::String");
                fast = QStringLiteral("Color(v.toString())");
            } else {
                nullValue = QStringLiteral("QString()");
                condition = QStringLiteral("v.type() == QVariant::String || PersistentObject::isNumberValue(v)");
                fast = QStringLiteral("v.toString()");
            }
            s << "    if (v.isNull())\n        p->set" << c.name << '(' << nullValue << ");\n";
            s << "    else if (" << condition << ")\n        p->set" << c.name << '(' << fast << ");\n";
            s << "    else\n        PropertyManager::setProperty(o, QStringLiteral(" << cString(c.name) << "), v, false);\n}\n\n";
        }
        s << "} // namespace\n\n";
        s << "PersistentObject::ColumnWriter " << cls << "::columnWriter(const QString &column) const\n{\n";
        s << "    static const QHash<QString, ColumnWriter> writers = {\n";
        for (const Column &c : t.columns)
            s << "        {QStringLiteral(" << cString(c.name) << "), &write_" << cls << '_' << c.name << "},\n";
        s << "    };\n    return writers.value(column, nullptr);\n}\n\n";
    }
    s.flush();
    a.flush();
    return writeFile(out + QStringLiteral("/project/objects/persistentobjects.h"), all)
        && writeFile(out + QStringLiteral("/project/objects/persistentobjects.cpp"), cpp);
}

bool writePlainViewObjects(const QString &out, const QList<Table> &tables, const QSet<QString> &special,
                           const QSet<QString> &pointerOnly)
{
    QString cpp;
    QTextStream s(&cpp);
    s << kBanner << "#include \"project/view/plainviewobjects.h\"\n\n#include \"core/propertymanager.h\"\n#include \"project/objects/persistentobjects.h\"\n\n";
    QString all;
    QTextStream a(&all);
    a << kBanner << "#pragma once\n\n";
    for (const Table &t : tables) {
        if (special.contains(t.name))
            continue;
        const bool value = !pointerOnly.contains(t.name);
        const QString cls = t.name + QStringLiteral("VO");
        const QString header = QStringLiteral("project/view/%1.h").arg(cls.toLower());
        a << "#include \"" << header << "\"\n";
        QString text;
        QTextStream h(&text);
        h << kBanner << "#pragma once\n\n#include \"core/color.h\"\n#include \"project/view/viewobject.h\"\n\n#include <QMetaType>\n#include <QString>\n\n";
        h << "// The view-side copy of one row of table " << t.name << ".\n";
        h << "class OSTREL_PROJECTDB_EXPORT " << cls << " : public ViewObject\n{\n    Q_OBJECT\n";
        rowClassBody(h, t, true);
        h << "public:\n    explicit " << cls << "(QObject *parent = nullptr);\n";
        if (value)
            h << "    // A parentless copy of every property.\n    " << cls << "(const " << cls << " &other);\n    "
              << cls << " &operator=(const " << cls << " &other);\n";
        h << "    ~" << cls << "() override;\n\n";
        h << "    static ViewObject *create();\n    QString tableName() const override;\n";
        h << "    bool copyRow(const PersistentObject *row) override;\n\n";
        rowAccessors(h, t);
        h << "\nprivate:\n";
        rowMembers(h, t, true);
        h << "};\n";
        if (value)
            h << "\nQ_DECLARE_METATYPE(" << cls << ")\n";
        h.flush();
        if (!writeFile(out + QLatin1Char('/') + header, text))
            return false;
        s << cls << "::" << cls << "(QObject *parent)\n    : ViewObject(parent)\n{\n}\n\n";
        if (value) {
            s << cls << "::" << cls << "(const " << cls << " &other)\n    : ViewObject(nullptr)\n{\n"
              << "    PropertyManager::copyProperties(this, &other);\n}\n\n";
            s << cls << " &" << cls << "::operator=(const " << cls << " &other)\n{\n"
              << "    if (this != &other)\n        PropertyManager::copyProperties(this, &other);\n    return *this;\n}\n\n";
        }
        s << cls << "::~" << cls << "() = default;\n\n";
        s << "ViewObject *" << cls << "::create()\n{\n    return new " << cls << ";\n}\n\n";
        s << "QString " << cls << "::tableName() const\n{\n    return QStringLiteral(" << cString(t.name) << ");\n}\n\n";
        const QString po = t.name + QStringLiteral("PO");
        s << "bool " << cls << "::copyRow(const PersistentObject *row)\n{\n";
        s << "    const auto *p = qobject_cast<const " << po << " *>(row);\n    if (!p)\n        return false;\n";
        s << "    setObjectName(p->objectName());\n";
        for (const Column &c : t.columns)
            s << "    m_" << c.name << " = p->get" << c.name << "();\n";
        s << "    return true;\n}\n\n";
    }
    s.flush();
    a.flush();
    QString list;
    QTextStream l(&list);
    l << kBanner << "// The generated view objects in schema order: OSTREL_PLAIN_VO(name).\n";
    for (const Table &t : tables) {
        if (!special.contains(t.name))
            l << "OSTREL_PLAIN_VO(" << t.name << ")\n";
    }
    l.flush();
    return writeFile(out + QStringLiteral("/project/view/plainvolist.inc"), list)
        && writeFile(out + QStringLiteral("/project/view/plainviewobjects.h"), all)
        && writeFile(out + QStringLiteral("/project/view/plainviewobjects.cpp"), cpp);
}

bool writeTables(const QString &out, const QList<Table> &tables)
{
    QString text;
    QTextStream h(&text);
    h << kBanner << "#pragma once\n\n#include \"project/database/databasetable.h\"\n\n";
    QString cpp;
    QTextStream s(&cpp);
    s << kBanner << "#include \"project/database/databasetables.h\"\n\n#include <QSqlQuery>\n\n";
    for (const Table &t : tables) {
        const QString cls = QStringLiteral("DataBaseTable") + t.name;
        h << "// Table " << t.name << ": its name and the statement that creates it.\n";
        h << "class OSTREL_PROJECTDB_EXPORT " << cls << " : public DataBaseTable\n{\npublic:\n";
        h << "    explicit " << cls << "(const QSqlDatabase &database = QSqlDatabase());\n";
        h << "    ~" << cls << "() override;\n\n    bool createTable() override;\n    bool clearTable() override;\n\n";
        h << "    static DataBaseTable *create(const QSqlDatabase &database);\n";
        h << "    static QString createStatement();\n};\n\n";
        s << cls << "::" << cls << "(const QSqlDatabase &database)\n    : DataBaseTable(database)\n{\n"
          << "    setTable(QStringLiteral(" << cString(t.name) << "), true);\n}\n\n";
        s << cls << "::~" << cls << "() = default;\n\n";
        s << "QString " << cls << "::createStatement()\n{\n    return QStringLiteral(" << cString(t.statement) << ");\n}\n\n";
        s << "bool " << cls << "::createTable()\n{\n    QSqlQuery query(database());\n"
          << "    query.exec(createStatement());\n    return true;\n}\n\n";
        s << "bool " << cls << "::clearTable()\n{\n    deleteAll();\n    const QSqlRecord columns = record();\n"
          << "    Q_UNUSED(columns)\n    return true;\n}\n\n";
        s << "DataBaseTable *" << cls << "::create(const QSqlDatabase &database)\n{\n    return new " << cls
          << "(database);\n}\n\n";
    }
    h.flush();
    s.flush();
    QString list;
    QTextStream l(&list);
    l << kBanner << "// The tables of the project schema in schema order: OSTREL_PROJECT_TABLE(name).\n";
    for (const Table &t : tables)
        l << "OSTREL_PROJECT_TABLE(" << t.name << ")\n";
    l.flush();
    return writeFile(out + QStringLiteral("/project/database/databasetables.h"), text)
        && writeFile(out + QStringLiteral("/project/database/databasetables.cpp"), cpp)
        && writeFile(out + QStringLiteral("/project/database/tablelist.inc"), list);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: schemagen SCHEMA OUTDIR [SPECIAL_VO,...] [POINTER_ONLY_VO,...]\n");
        return 2;
    }
    QList<Table> tables;
    QString error;
    if (!parse(args.at(1), &tables, &error)) {
        std::fprintf(stderr, "schemagen: %s\n", qPrintable(error));
        return 1;
    }
    auto nameSet = [&](int index) {
        QSet<QString> set;
        if (args.size() > index)
            for (const QString &name : args.at(index).split(QLatin1Char(','), Qt::SkipEmptyParts))
                set.insert(name);
        return set;
    };
    const QString out = args.at(2);
    if (!writeTables(out, tables) || !writePersistentObjects(out, tables)
        || !writePlainViewObjects(out, tables, nameSet(3), nameSet(4))) {
        std::fprintf(stderr, "schemagen: cannot write into %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
