#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Writes realistic project databases ("remote.dat") for tests and
// benchmarks, sets the rows of a case and damages files.
namespace projectdb {

struct Size
{
    int screens = 2;
    int controlsPerScreen = 31; // control types are cycled, so 31 gives every type
    int languages = 2;
    int variables = 20;
    int users = 3; // at most 8
    int hisItems = 4;
};

// The 72 statements of the checked-in schema, in schema order.
QStringList statements();
QStringList tableNames();
// "ID" or "Id".
QString keyColumn(const QString &table);
// The 31 control type codes and the table of each.
QList<int> controlTypes();
QString controlTable(int type);

// A complete file: every table with its exact statement, rows from the seed
// and the size, with the links readers rely on:
// - one Project row (Id 1, Language = languages); RemoteOption row 1 whose
//   address columns hold Variant Ids (or 0);
// - HmiUserPassword row 1 and up to 8 HmiUserPasswordSetting rows;
// - Scene Ids 1..screens (Code <= 256); SceneControl.Property = the key of
//   the control's row; style, text and picture runs (ControlId, CurState k);
//   TextLang Id = (T - 1) * L + i + 1; Point Orders 1..k;
// - HisDataCollectorItem.Addr = a Variant Id, one name row per language;
// - colours "R+G+B[+A]", "#RRGGBB" in ControlTable.
// False with a warning when the file cannot be written.
bool write(const QString &path, quint32 seed = 1, const Size &size = Size());
// Only the 72 empty tables.
bool writeEmptySchema(const QString &path);

// Statements on an existing file, values bound.
bool exec(const QString &path, const QString &sql, const QVariantList &values = QVariantList());
QList<QVariantList> select(const QString &path, const QString &sql, const QVariantList &values = QVariantList());
bool insert(const QString &path, const QString &table, const QVariantMap &columns);
bool setValue(const QString &path, const QString &table, int id, const QString &column, const QVariant &value);
bool removeRows(const QString &path, const QString &table);

// Damage.
bool truncate(const QString &path, qint64 size);
bool dropTable(const QString &path, const QString &table);
// Drops every table but these, in one transaction (an older project).
bool keepOnlyTables(const QString &path, const QStringList &tables);
// Rebuilds the table with the column declared as another type; rows kept.
bool changeColumnType(const QString &path, const QString &table, const QString &column, const QString &type);
bool addForeignTable(const QString &path, const QString &name);
// Rebuilds the table without its primary key; rows kept.
bool dropPrimaryKey(const QString &path, const QString &table);
// Drops the key and adds a copy of row id with one changed text or number,
// so two rows carry that key. Returns false when the row is missing.
bool repeatKey(const QString &path, const QString &table, int id);

} // namespace projectdb
