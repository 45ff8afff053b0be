/*
 * Keeps the rows of one project database in memory, as objects by table name and row id, with one
 * manager per device key. updatePOMap() skips an unchanged file, otherwise empties the tables and
 * reads them again through loadTables(). The registry and the current key are shared by all
 * managers under one mutex, while each manager's tables have their own lock. takeContents() sets
 * the loaded state aside so that a caller can bring it back or delete it.
 */
#include "project/pomanager.h"

#include "core/propertymanager.h"
#include "project/persistentobject.h"
#include "project/pofactory.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

namespace {

// The registry and the current key are reached from the reload thread too.
QMutex &registryMutex()
{
    // A local static is built on first use, so it is ready even when code of another file runs
    // during static initialisation.
    static QMutex mutex;
    return mutex;
}

// Callers hold registryMutex() while they use the reference; the same goes for currentKeyRef().
QMap<QString, POManager *> &registry()
{
    static QMap<QString, POManager *> managers;
    return managers;
}

QString &currentKeyRef()
{
    static QString key;
    return key;
}

// The row id: the first valid of "Id", "ID", "id", "iD"; else the position.
int objectId(const PersistentObject *object, int position)
{
    static const char *const names[] = {"Id", "ID", "id", "iD"};
    for (const char *name : names) {
        const QVariant value = object->property(name);
        if (value.isValid()) {
            bool ok = false;
            const int id = value.toInt(&ok);
            // The first spelling present decides, even if its value is no number: the third row,
            // position 2, then gets id 2.
            return ok ? id : position;
        }
    }
    return position;
}

// Deletes the row objects too, so pointers handed out by getPO() dangle afterwards. The caller
// holds the lock or owns the map.
void deleteTables(POManager::TableMap &tables)
{
    for (auto table = tables.begin(); table != tables.end(); ++table) {
        for (PersistentObject *object : qAsConst(table.value()))
            delete object;
    }
    tables.clear();
}

} // namespace

POManager::POManager(const QString &key)
    : QObject(nullptr)
    , m_key(key)
{
}

POManager::~POManager()
{
    {
        // Leaves the registry before the rows go, so that instance() no longer hands this manager
        // out. The scope ends before clear(), which takes the other lock.
        QMutexLocker locker(&registryMutex());
        auto it = registry().find(m_key);
        if (it != registry().end() && it.value() == this)
            registry().erase(it);
        if (currentKeyRef() == m_key)
            currentKeyRef() = QString();
    }
    clear();
}

POManager *POManager::instance(const QString &key, bool makeCurrent)
{
    QMutexLocker locker(&registryMutex());
    POManager *&manager = registry()[key];
    if (!manager)
        manager = new POManager(key);
    if (makeCurrent)
        currentKeyRef() = key;
    return manager;
}

POManager *POManager::instance()
{
    return instance(currentKey(), true);
}

QString POManager::currentKey()
{
    QMutexLocker locker(&registryMutex());
    return currentKeyRef();
}

void POManager::setCurrentKey(const QString &key)
{
    QMutexLocker locker(&registryMutex());
    currentKeyRef() = key;
}

QList<POManager *> POManager::instances()
{
    QMutexLocker locker(&registryMutex());
    return registry().values();
}

QStringList POManager::keys()
{
    QMutexLocker locker(&registryMutex());
    return registry().keys();
}

QString POManager::key() const
{
    return m_key;
}

PersistentObject *POManager::getPO(const QString &poName, int poKey)
{
    // The lock covers only the lookup. The object stays the manager's and is deleted when the
    // tables are next cleared.
    QReadLocker locker(&m_lock);
    auto table = m_poMap.constFind(poName);
    if (table == m_poMap.constEnd()) {
        qWarning() << "POManager::getPO: The poMap not contains key" << poName;
        return nullptr;
    }
    auto object = table->constFind(poKey);
    if (object == table->constEnd()) {
        qWarning() << "POManager::getPO: The poMap not contains key"
                   << "poName: " << poName << "poKey: " << poKey;
        return nullptr;
    }
    return object.value();
}

QList<PersistentObject *> POManager::getPOList(const QString &poName)
{
    QReadLocker locker(&m_lock);
    return m_poMap.value(poName).values();
}

POManager::POMap POManager::getPOMap(const QString &poName)
{
    QReadLocker locker(&m_lock);
    // The map is copied but the row objects are shared with the manager; an unknown table gives an
    // empty map without a warning.
    return m_poMap.value(poName);
}

QDateTime POManager::fileTime(const QString &path, bool *exists)
{
    const QFileInfo info(path);
    *exists = info.exists() && info.isFile();
    return *exists ? info.lastModified() : QDateTime();
}

bool POManager::needUpdate(const QString &dataSource) const
{
    bool exists = false;
    const QDateTime modifyTime = fileTime(dataSource, &exists);
    if (!exists) {
        qWarning() << "POManager::needUpdate: The source file is not exist" << dataSource;
        return true;
    }
    if (dataSource == m_dataSource && modifyTime == m_lastModifyTime) {
        qDebug() << "POManager::needUpdate: The source has already inited and the source file has not change";
        return false;
    }
    qDebug() << "POManager::needUpdate: true, "
             << " ,this->lastModifyTime : " << m_lastModifyTime << " ,modifyTime :" << modifyTime
             << " ,this->dataSource : " << m_dataSource << " ,dataSource: " << dataSource;
    return true;
}

bool POManager::updatePOMap(const QString &dataSource)
{
    bool exists = false;
    const QDateTime modifyTime = fileTime(dataSource, &exists);
    if (!exists) {
        qWarning() << "POManager::updatePOMap: The source file is not exist" << dataSource
                   << QFileInfo(dataSource).absoluteFilePath();
        return false;
    }
    if (dataSource == m_dataSource && modifyTime == m_lastModifyTime) {
        qWarning() << "POManager::updatePOMap: The source has already inited and the source file has not change";
        return true;
    }

    // clear() takes the write lock itself, so it has to finish before the locker below is made.
    // The checks above return earlier, so a missing file leaves the loaded tables alone.
    clear();
    m_dataSource = dataSource;
    m_lastModifyTime = modifyTime;

    QElapsedTimer timer;
    timer.start();
    // The progress signal is emitted under this lock, so a directly connected slot must not read
    // this manager.
    QWriteLocker locker(&m_lock);
    loadTables(dataSource, &m_poMap);
    qDebug() << "POManager::updatePOMap: Finish update datasource " << dataSource
             << "elapsed time: " << timer.elapsed() << "ms";
    return true;
}

// Reads the file's tables that the factory knows on a connection of this
// thread's own. Progress is emitted once per table.
bool POManager::loadTables(const QString &dataSource, TableMap *tables)
{
    // Qt allows a connection only in the thread that made it, hence the thread id in the name.
    const QString connection = QStringLiteral("ostrel-project-%1")
                                   .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    bool opened = false;
    {
        // The inner scope destroys the database handle and the queries before removeDatabase(),
        // which needs the connection out of use.
        QSqlDatabase db = QSqlDatabase::contains(connection)
            ? QSqlDatabase::database(connection, false)
            : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(dataSource);
        opened = db.open();
        if (!opened) {
            qWarning() << "POManager::updatePOMap: Failed to open the database" << dataSource
                       << db.lastError().text();
        } else {
            POFactory *factory = POFactory::instance();
            const QStringList known = factory->tableNames();
            QStringList names;
            for (const QString &name : db.tables(QSql::Tables)) {
                if (known.contains(name))
                    names.append(name);
            }
            // Only tables both in the file and known to the factory count: with 3 known among 5,
            // progress runs from 1 to 3 of 3.
            const qulonglong total = qulonglong(names.size());
            qulonglong done = 0;
            for (const QString &name : qAsConst(names)) {
                POMap objects;
                QSqlQuery query(db);
                const QString sql = QStringLiteral("SELECT * FROM %1")
                                        .arg(db.driver()->escapeIdentifier(name, QSqlDriver::TableName));
                // After a failed query next() returns false, so the table is entered empty and
                // progress still goes on.
                if (!query.exec(sql)) {
                    qWarning() << "POManager::updatePOMap: Failed to read the table" << name
                               << query.lastError().text();
                }
                int position = 0;
                while (query.next()) {
                    PersistentObject *object = factory->create(name);
                    if (!object) {
                        qWarning() << "POManager::updatePOMap: empty po";
                        // The position counts skipped rows as well, so a fallback id is the row's
                        // place in the result.
                        ++position;
                        continue;
                    }
                    PropertyManager::setProperties(object, query.record(), false);
                    // Needs the columns already copied, since the id is read from the object's
                    // properties. Without an id property the rows get 0, 1, 2 and so on.
                    const int id = objectId(object, position);
                    // A later row with the same id replaces the earlier one.
                    delete objects.value(id, nullptr);
                    objects.insert(id, object);
                    ++position;
                }
                tables->insert(name, objects);
                emit progress(++done, total);
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return opened;
}

QString POManager::getDataSource() const
{
    return m_dataSource;
}

QDateTime POManager::getLastModifyTime() const
{
    return m_lastModifyTime;
}

void POManager::setDataSource(const QString &path)
{
    m_dataSource = path;
}

// Empties the tables but keeps the path and time; takeContents() resets those as well.
void POManager::clear()
{
    QWriteLocker locker(&m_lock);
    QElapsedTimer whole;
    whole.start();
    // No event processing while the write lock is held: a handler that reads
    // this manager would wait on the lock for ever.
    deleteTables(m_poMap);
    qDebug() << "POManager::clear: Finish clear pomanager" << m_key << whole.elapsed() << "ms";
}

// The deletion waits for the event loop; until then the manager stays registered and instance()
// still returns it.
void POManager::destroy()
{
    deleteLater();
}

POManager::Contents POManager::takeContents()
{
    QWriteLocker locker(&m_lock);
    Contents contents;
    // Swapped, not copied: the rows now belong to the caller, who passes them to restoreContents()
    // or deleteContents(). With the path and time reset below, needUpdate() answers true.
    contents.poMap.swap(m_poMap);
    contents.dataSource = m_dataSource;
    contents.lastModifyTime = m_lastModifyTime;
    m_dataSource.clear();
    m_lastModifyTime = QDateTime();
    return contents;
}

void POManager::restoreContents(Contents &contents)
{
    // Deletes whatever was loaded meanwhile, and does so before the locker, since clear() locks
    // too.
    clear();
    QWriteLocker locker(&m_lock);
    m_poMap.swap(contents.poMap);
    contents.poMap.clear();
    m_dataSource = contents.dataSource;
    m_lastModifyTime = contents.lastModifyTime;
}

void POManager::deleteContents(Contents &contents)
{
    // No lock is taken, as the contents belong to the caller and not to a manager.
    deleteTables(contents.poMap);
    contents.dataSource.clear();
    contents.lastModifyTime = QDateTime();
}
