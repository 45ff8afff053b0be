/*
 * Turns rows of a project table into objects and objects back into rows. Both name maps are filled
 * once from the table list. Loading looks up the table's object name, asks the factory for its
 * creator and writes the columns through function pointers resolved once per table, while saving
 * reads each column through the Qt property of the same name. The single instance is made on first
 * use, under a mutex that guards its creation and release.
 */
#include "project/objects/dbtablepomap.h"

#include "core/color.h"
#include "core/propertymanager.h"
#include "project/database/databasetable.h"
#include "project/objects/persistentobject.h"
#include "project/objects/pofactory.h"

#include <QDebug>
#include <QMetaProperty>
#include <QAtomicPointer>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QVector>

#include <memory>

namespace {
QMutex g_mutex;
QAtomicPointer<DBTablePOMap> g_map;
} // namespace

DBTablePOMap::DBTablePOMap()
{
// One list entry gives both names, so an entry Foo pairs the object name "Foo" with the table name
// "Foo".
#define OSTREL_PROJECT_TABLE(name) registerPair(QStringLiteral(#name), QStringLiteral(#name));
#include "project/database/tablelist.inc"
#undef OSTREL_PROJECT_TABLE
}

DBTablePOMap::~DBTablePOMap() = default;

DBTablePOMap *DBTablePOMap::instance()
{
    // The acquire load pairs with the release store below: a thread that sees the pointer also
    // sees the filled maps and needs no mutex.
    if (DBTablePOMap *made = g_map.loadAcquire())
        return made;
    QMutexLocker locker(&g_mutex);
    // Checked again under the mutex, because another thread may have made the instance since the
    // first look.
    if (!g_map.loadRelaxed())
        g_map.storeRelease(new DBTablePOMap);
    return g_map.loadRelaxed();
}

void DBTablePOMap::release()
{
    QMutexLocker locker(&g_mutex);
    // The pointer is cleared before the deletion, so a later instance() builds a new map; pointers
    // obtained earlier dangle from here on.
    if (g_map.loadRelaxed() == this)
        g_map.storeRelease(nullptr);
    delete this;
}

void DBTablePOMap::registerPair(const QString &poName, const QString &tableName)
{
    m_tableByPO.insert(poName, tableName);
    m_poByTable.insert(tableName, poName);
}

QString DBTablePOMap::getPOName(const QString &tableName) const
{
    return m_poByTable.value(tableName);
}

QString DBTablePOMap::getTableName(const QString &poName) const
{
    return m_tableByPO.value(poName);
}

QList<PersistentObject *> DBTablePOMap::loadPOs(DataBaseTable *table, bool *ok,
                                                const std::function<void()> &betweenRows)
{
    QList<PersistentObject *> objects;
    // On a failed read the list still holds the rows read so far, and the caller owns those too.
    // It may contain nulls, which savePOs() skips.
    const bool read = readPOs(table, [&](PersistentObject *object) {
        objects.append(object);
        if (betweenRows)
            betweenRows();
    });
    if (ok)
        *ok = read;
    return objects;
}

bool DBTablePOMap::readPOs(DataBaseTable *table, const std::function<void(PersistentObject *object)> &take)
{
    if (!table)
        return true;
    const QString poName = getPOName(table->tableName());
    const POFactory::Creator create = POFactory::instance()->creator(poName);
    // A table without a registered creator counts as read, so it yields no objects but does not
    // fail a load.
    if (!create)
        return true;
    // Each column of the file goes to the property of its name; a column
    // without one is left out.
    const std::unique_ptr<PersistentObject> prototype(create());
    const QSqlRecord columns = table->record();
    // Two parallel lists: writers[k] takes the value of file column columnOf[k]. With columns Id,
    // Foo, Name and no property Foo, columnOf is {0, 2}.
    QVector<int> columnOf;
    QVector<PersistentObject::ColumnWriter> writers;
    for (int i = 0; i < columns.count(); ++i) {
        if (PersistentObject::ColumnWriter writer = prototype ? prototype->columnWriter(columns.fieldName(i)) : nullptr) {
            columnOf.append(i);
            writers.append(writer);
        }
    }
    const int count = writers.size();
    return table->selectRows([&](const QSqlQuery &row) {
        PersistentObject *object = create();
        if (object) {
            for (int i = 0; i < count; ++i)
                writers.at(i)(object, row.value(columnOf.at(i)));
        }
        take(object);
        return true;
    });
}

bool DBTablePOMap::savePOs(const QList<PersistentObject *> &objects, DataBaseTable *table)
{
    if (!table)
        return false;
    QSqlDatabase db = table->database();
    const QSqlRecord columns = table->record();
    // An unreadable column list is refused before the transaction starts, and so before any row is
    // deleted.
    if (columns.isEmpty() || !db.transaction()) {
        qWarning() << "DBTablePOMap::savePOs: The table can't be written" << table->tableName()
                   << db.lastError().text();
        return false;
    }
    // The deletion shares the transaction with the inserts, so a failed insert brings the old rows
    // back.
    bool ok = table->deleteAll();
    for (const PersistentObject *object : objects) {
        if (!ok)
            break;
        if (!object)
            continue;
        // Only the table's own columns, each from the property of its name.
        QSqlRecord row = columns;
        for (int i = 0; i < row.count(); ++i) {
            QVariant value = object->property(row.fieldName(i).toLatin1().constData());
            // Color is an application type that a database driver can't bind, so its text form is
            // stored.
            if (value.userType() == qMetaTypeId<Color>())
                value = value.value<Color>().text();
            // A typed null keeps the binding going for a missing property.
            row.setValue(i, value.isValid() ? value : QVariant(row.field(i).type()));
        }
        ok = table->insertRecord(row);
    }
    if (!ok) {
        qWarning() << "DBTablePOMap::savePOs: Failed to write the table" << table->tableName()
                   << table->lastError().text();
        db.rollback();
        return false;
    }
    // A failed commit can leave the transaction open; the rollback ends it so that the connection
    // can start another.
    if (!db.commit()) {
        qWarning() << "DBTablePOMap::savePOs: Failed to commit" << table->tableName() << db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}
