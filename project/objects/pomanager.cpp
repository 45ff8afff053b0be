/*
 * Holds the project objects in memory, one store per key, each mapping table name to row id to
 * object. A reload reads the file into a private map without holding the store's lock, swaps it in
 * under the write lock, raises the generation and only then deletes the old objects. Queries take
 * the read lock for the lookup but return bare pointers that the store still owns, so a later
 * reload or clear makes them dangle. Queries that let events run compare generations to notice
 * such a swap.
 */
#include "project/objects/pomanager.h"

#include "project/database/database.h"
#include "project/database/databasetable.h"
#include "project/objects/dbtablepomap.h"
#include "project/objects/persistentobject.h"

#include "core/untrusteddatabase.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QMetaProperty>
#include <QMutex>
#include <QReadWriteLock>
#include <QThread>
#include <QVector>

#include <algorithm>

namespace {

// The registry and the current key are reached from the reload thread too.
QMutex &registryMutex()
{
    // Local statics are built on first use, so the registry also works for callers that run during
    // static initialisation.
    static QMutex mutex;
    return mutex;
}

// Callers hold registryMutex() for as long as they use the returned reference; the same goes for
// currentKeyRef().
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

// Qt keeps database connections by name for the whole process; a fresh number per load keeps two
// parallel reloads from sharing one.
QAtomicInt g_connectionSerial;

// The key property of a class: the first of "Id", "ID", "id", "iD" it has.
int keyProperty(const QMetaObject *meta)
{
    static const char *const names[] = {"Id", "ID", "id", "iD"};
    // The order decides when a class has several of them: with both "Id" and "id", "Id" is the
    // key.
    for (const char *name : names) {
        const int index = meta->indexOfProperty(name);
        if (index >= 0)
            return index;
    }
    return -1;
}

// The row id: the key property's value; else the position.
int objectId(const PersistentObject *object, int keyIndex, int position)
{
    if (keyIndex < 0)
        return position;
    const QVariant value = object->metaObject()->property(keyIndex).read(object);
    bool ok = false;
    const int id = value.toInt(&ok);
    // A key that doesn't convert, such as the text "abc", falls back to the row's position instead
    // of becoming 0.
    return value.isValid() && ok ? id : position;
}

QDateTime fileTime(const QString &path, bool *exists)
{
    const QFileInfo info(path);
    *exists = info.exists() && info.isFile();
    return *exists ? info.lastModified() : QDateTime();
}

// Deletes the objects in slices of 10 ms, letting pending events run
// between slices; no lock is held here.
void deleteSliced(POManager::TableMap &tables)
{
    // The pointers move to a local list and the map is emptied first, so code run by an event pass
    // can't reach a deleted object through the map.
    QList<PersistentObject *> objects;
    for (auto table = tables.cbegin(); table != tables.cend(); ++table) {
        for (PersistentObject *object : table.value())
            objects.append(object);
    }
    tables.clear();
    const bool events = QCoreApplication::instance() != nullptr;
    QElapsedTimer slice;
    slice.start();
    for (PersistentObject *object : qAsConst(objects)) {
        delete object;
        // The clock is read after each deletion, so a slice ends with the first object that takes
        // it past 10 ms.
        if (events && slice.elapsed() > 10) {
            QCoreApplication::processEvents();
            slice.restart();
        }
    }
}

void deleteNow(POManager::TableMap &tables)
{
    for (auto table = tables.cbegin(); table != tables.cend(); ++table)
        qDeleteAll(table.value());
    tables.clear();
}

} // namespace

class POManagerPrivate
{
public:
    explicit POManagerPrivate(POManager *owner, const QString &key)
        : q(owner)
        , key(key)
    {
    }

    // Reads the file's known tables into tables on a connection of its own,
    // removed afterwards. False with the cause when any table fails.
    bool load(const QString &dataSource, POManager::TableMap *tables, QString *cause);
    // The objects of the table whose property equals value, in ascending id.
    POManager::POMap filtered(const QString &poName, const QString &propertyName, const QVariant &value);
    // The same without event passes, under the read lock: through the column's index when the
    // value and the column are integers, else by a walk of the copy.
    POManager::POMap lookUp(const POManager::POMap &rows, quint64 seen, const QString &poName,
                            const QByteArray &name, const QVariant &value);

    // Ids per integer value of one column of one table, for one generation
    // and table size; built on the first query of the column.
    struct ColumnIndex
    {
        quint64 generation = 0;
        // No map has the size -1, so a new entry fails the first comparison and is built.
        int size = -1;
        // False when some object has a non-integer value in the column; queries then walk the
        // rows.
        bool usable = false;
        QHash<qlonglong, QVector<int>> ids;
    };
    // Apart from lock, because several readers may hold the read lock at once and each may build
    // or replace an index.
    QMutex indexMutex;
    QHash<QString, ColumnIndex> indexes;

    POManager *q;
    const QString key;
    // Owns its objects. The pointers are replaced or freed together with a new generation.
    POManager::TableMap poMap;
    // Handed out by getPOMapRef() for a table the store doesn't have.
    POManager::POMap detached;
    // Together with lastModifyTime this says which state of which file is loaded; needUpdate()
    // compares both.
    QString dataSource;
    QDateTime lastModifyTime;
    mutable QReadWriteLock lock;
    // Counts every swap of the maps, so a walk outside the lock sees one.
    quint64 generation = 0;
    // Number of reloads running in this store; destroy() leaves the deletion to the last of them.
    QAtomicInt busy;
    QAtomicInt destroyPending;
    // The thread whose reload of this manager is running, against nesting.
    QAtomicPointer<QThread> loadingThread;
};

bool POManagerPrivate::load(const QString &dataSource, POManager::TableMap *tables, QString *cause)
{
    const QString connection = QStringLiteral("ostrel-project-%1").arg(g_connectionSerial.fetchAndAddOrdered(1));
    bool ok = true;
    {
        // On the GUI thread pending events run every few milliseconds of the
        // load; no lock is held and nested reloads of this store are refused.
        const bool events = QCoreApplication::instance()
            && QThread::currentThread() == QCoreApplication::instance()->thread();
        QElapsedTimer slice;
        slice.start();
        const auto pass = [&] {
            // Called after every table and every 256 rows, but lets events run only when more than
            // 5 ms have passed since the last pass.
            if (events && slice.elapsed() > 5) {
                QCoreApplication::processEvents();
                slice.restart();
            }
        };
        DataBaseQX database(dataSource);
        // The file comes from the cloud or a panel.
        database.setUntrusted(true);
        database.setTableLoadedHook(pass);
        if (!database.createConnection(connection, QStringLiteral("QSQLITE"))) {
            *cause = database.errorString();
            return false;
        }
        // Declared after database, so these handles are released before it when the block ends.
        QList<QSharedPointer<DataBaseTable>> accessors = database.tables();
        if (accessors.isEmpty()) {
            *cause = QStringLiteral("the file has no table of the project schema");
            return false;
        }
        // Sorting by name makes the load order, and with it the progress steps, independent of the
        // order in which the tables were listed.
        std::sort(accessors.begin(), accessors.end(),
                  [](const QSharedPointer<DataBaseTable> &a, const QSharedPointer<DataBaseTable> &b) {
                      return a->tableName() < b->tableName();
                  });
        const qulonglong total = qulonglong(accessors.size());
        DBTablePOMap *rows = DBTablePOMap::instance();
        for (int i = 0; i < accessors.size() && ok; ++i) {
            DataBaseTable *table = accessors.at(i).data();
            if (!table)
                continue;
            // Each object is keyed while it is fresh in the cache; rows come
            // mostly in ascending id, which a hint at the end inserts in
            // constant time.
            POManager::POMap map;
            int keyIndex = -1;
            const QMetaObject *keyClass = nullptr;
            int position = 0;
            int lastId = 0;
            const bool read = rows->readPOs(table, [&](PersistentObject *object) {
                // Counted for null objects too, so a fallback id remains the row's position in the
                // table.
                const int p = position++;
                // True for rows 255, 511, 767 and so on, which keeps the clock from being read for
                // every row.
                if ((p & 255) == 255)
                    pass();
                if (!object) {
                    qWarning() << "POManager::updatePOMap: empty po";
                    return;
                }
                int id = 0;
                if (!object->rowId(&id)) {
                    // The property search by name runs again only when the class changes, normally
                    // once per table.
                    if (object->metaObject() != keyClass) {
                        keyClass = object->metaObject();
                        keyIndex = keyProperty(keyClass);
                    }
                    id = objectId(object, keyIndex, p);
                }
                // lastId is the highest id so far, so a greater one is new and belongs at the end.
                // For ids 1, 2, 5, 3, 6 only the 3 takes the slower search below; lastId stays 5
                // and 6 is appended again.
                if (map.isEmpty() || id > lastId) {
                    map.insert(map.cend(), id, object);
                    lastId = id;
                    return;
                }
                auto existing = map.find(id);
                if (existing != map.end()) {
                    qWarning() << "POManager::updatePOMap: A later row replaces the row of the same id"
                               << table->tableName() << id << dataSource;
                    // The map is the sole owner of the earlier object, which would leak if it were
                    // just overwritten.
                    delete existing.value();
                    existing.value() = object;
                } else {
                    map.insert(id, object);
                }
            });
            if (!read) {
                const UntrustedDatabase *guard = database.guard();
                *cause = guard && guard->budgetSpent()
                             ? QStringLiteral("table %1: reading the file takes too long").arg(table->tableName())
                             : QStringLiteral("table %1: %2").arg(table->tableName(), table->lastError().text());
                // The failing table's rows are not in tables yet, so they are freed here; the
                // finished tables are freed after the block.
                qDeleteAll(map);
                ok = false;
                break;
            }
            tables->insert(table->tableName(), map);
            // No lock is held here, so a connected slot may query the store; it still sees the
            // previous objects. The third of 12 tables reports 3 of 12.
            emit q->progress(qulonglong(i + 1), total);
            pass();
        }
    }
    // All or nothing: a partly read file never reaches the store.
    if (!ok)
        deleteNow(*tables);
    return ok;
}

namespace {

// Bool is left out, unlike in PersistentObject::isIntegerValue(), so a query for a bool value
// walks the rows.
bool isInteger(const QVariant &value)
{
    switch (int(value.type())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

} // namespace

// The caller holds the read lock, and rows and seen must come from the same locked section, or an
// index could be filed under the wrong generation.
POManager::POMap POManagerPrivate::lookUp(const POManager::POMap &rows, quint64 seen, const QString &poName,
                                          const QByteArray &name, const QVariant &value)
{
    POManager::POMap result;
    if (isInteger(value)) {
        QVector<int> ids;
        bool indexed = false;
        {
            QMutexLocker locker(&indexMutex);
            ColumnIndex &index = indexes[poName + QLatin1Char('/') + QLatin1String(name)];
            // The size is compared as well, because a caller of getPOMapRef() can add or remove
            // rows without raising the generation.
            if (index.generation != seen || index.size != rows.size()) {
                index = ColumnIndex();
                index.generation = seen;
                index.size = rows.size();
                index.usable = true;
                for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
                    const QVariant v = it.value() ? it.value()->property(name.constData()) : QVariant();
                    if (!it.value())
                        continue;
                    // One such value, a missing property included, rules the index out for the
                    // column. The entry stays with usable false, so later queries of this
                    // generation go straight to the walk.
                    if (!isInteger(v)) {
                        index.usable = false;
                        index.ids.clear();
                        break;
                    }
                    // Rows are visited in ascending id, so each list is ascending too. Rows 4 and
                    // 9 with the value 7 give ids[7] = {4, 9}.
                    index.ids[v.toLongLong()].append(it.key());
                }
            }
            if (index.usable) {
                // Copied, so the index mutex is free again before the objects are read.
                ids = index.ids.value(value.toLongLong());
                indexed = true;
            }
        }
        if (indexed) {
            for (int id : ids) {
                PersistentObject *object = rows.value(id);
                // The index records values as they were when it was built; comparing again drops
                // an object whose property has changed since.
                if (object && object->property(name.constData()) == value)
                    result.insert(id, object);
            }
            return result;
        }
    }
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        if (it.value() && it.value()->property(name.constData()) == value)
            result.insert(it.key(), it.value());
    }
    return result;
}

POManager::POMap POManagerPrivate::filtered(const QString &poName, const QString &propertyName,
                                            const QVariant &value)
{
    POManager::POMap result;
    // A null value matches nothing, not even rows whose column is null.
    if (value.isNull())
        return result;
    const QByteArray name = propertyName.toLocal8Bit();
    // Event passes are made only on the thread the manager lives in; other threads get the result
    // of the first lookup.
    const bool events = QCoreApplication::instance() && QThread::currentThread() == q->thread();
    for (int attempt = 0; attempt < 10; ++attempt) {
        POManager::POMap rows;
        quint64 seen = 0;
        {
            // The matching rows from the index; each is followed by an event pass.
            QReadLocker locker(&lock);
            // A shared copy of the map: cheap to take, but it names the same objects as the store
            // and doesn't keep them alive.
            rows = poMap.value(poName);
            seen = generation;
            result = lookUp(rows, seen, poName, name, value);
        }
        if (!events)
            return result;
        bool changed = false;
        for (auto it = result.cbegin(); it != result.cend(); ++it) {
            // Runs once per match, with the lock released so that a handler may reload or clear
            // the store. Socket events wait until later.
            QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
            QReadLocker locker(&lock);
            if (generation != seen) {
                // A reload or clear ran meanwhile: the copy may name deleted objects.
                changed = true;
                break;
            }
        }
        if (!changed)
            return result;
    }
    // After ten disturbed attempts an empty map is returned, since the last result may name
    // deleted objects.
    qWarning() << "POManager::getPOMap: The store kept changing during the query" << key << poName;
    return POManager::POMap();
}

POManager::POManager(const QString &key)
    : QObject(nullptr)
    , d(new POManagerPrivate(this, key))
{
}

POManager::~POManager()
{
    {
        QMutexLocker locker(&registryMutex());
        auto it = registry().find(d->key);
        // The entry goes only if it is this manager, so another one registered under the same key
        // stays.
        if (it != registry().end() && it.value() == this)
            registry().erase(it);
        if (currentKeyRef() == d->key)
            currentKeyRef() = QString();
    }
    // Waits for readers still inside a lookup before their objects are deleted.
    QWriteLocker locker(&d->lock);
    deleteNow(d->poMap);
}

POManager *POManager::instance(const QString &key, bool makeCurrent)
{
    QMutexLocker locker(&registryMutex());
    // The reference is to the map's own slot, so assigning to it registers the new manager. The
    // mutex is held throughout, so two threads asking for one key get the same manager.
    POManager *&manager = registry()[key];
    if (!manager) {
        manager = new POManager(key);
        // Managers belong to the GUI thread, whoever asks first.
        if (QCoreApplication *app = QCoreApplication::instance())
            manager->moveToThread(app->thread());
    }
    if (makeCurrent)
        currentKeyRef() = key;
    return manager;
}

POManager *POManager::instance()
{
    QMutexLocker locker(&registryMutex());
    POManager *&manager = registry()[currentKeyRef()];
    if (!manager) {
        manager = new POManager(currentKeyRef());
        if (QCoreApplication *app = QCoreApplication::instance())
            manager->moveToThread(app->thread());
    }
    return manager;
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

void POManager::destroyAll()
{
    // Works on a copy of the list, with the registry mutex already released: the destructor takes
    // that mutex, which is not recursive.
    for (POManager *manager : instances()) {
        if (manager)
            manager->destroy();
    }
}

QString POManager::key() const
{
    return d->key;
}

PersistentObject *POManager::getPO(const QString &poName, int poKey)
{
    // Covers the lookup, not the use of the result: the pointer is good until the next swap, clear
    // or takeContents().
    QReadLocker locker(&d->lock);
    auto table = d->poMap.constFind(poName);
    if (table == d->poMap.constEnd()) {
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
    QReadLocker locker(&d->lock);
    return d->poMap.value(poName).values();
}

QList<PersistentObject *> POManager::getPOList(const QString &poName, const QString &propertyName,
                                               const QVariant &value)
{
    // May run pending events on the manager's thread, so the caller has to expect re-entry;
    // findPOs() is the variant without event passes.
    return d->filtered(poName, propertyName, value).values();
}

POManager::POMap POManager::getPOMap(const QString &poName)
{
    QReadLocker locker(&d->lock);
    return d->poMap.value(poName);
}

POManager::POMap POManager::getPOMap(const QString &poName, const QString &propertyName, const QVariant &value)
{
    return d->filtered(poName, propertyName, value);
}

POManager::POMap POManager::findPOs(const QString &poName, const QString &propertyName, const QVariant &value)
{
    if (value.isNull())
        return POMap();
    // Held through the whole lookup, so no swap can come between reading the map and its
    // generation.
    QReadLocker locker(&d->lock);
    return d->lookUp(d->poMap.value(poName), d->generation, poName, propertyName.toLocal8Bit(), value);
}

POManager::POMap &POManager::getPOMapRef(const QString &poName)
{
    QReadLocker locker(&d->lock);
    // The reference outlives the lock and is valid only until the table is swapped out.
    auto table = d->poMap.find(poName);
    if (table != d->poMap.end())
        return table.value();
    // Emptied on each such call, so nothing a caller put there is seen by the next; it is never
    // part of the store.
    d->detached.clear();
    return d->detached;
}

bool POManager::needUpdate(const QString &dataSource) const
{
    bool exists = false;
    const QDateTime modifyTime = fileTime(dataSource, &exists);
    if (!exists) {
        qWarning() << "POManager::needUpdate: The source file is not exist" << dataSource;
        // A missing file counts as needing an update; updatePOMap() then fails on it and keeps the
        // old objects.
        return true;
    }
    QString storedSource;
    QDateTime storedTime;
    {
        QReadLocker locker(&d->lock);
        storedSource = d->dataSource;
        storedTime = d->lastModifyTime;
    }
    // Tests for equality, not for a newer time, so an older file put back in place is loaded as
    // well. Paths are compared as text, so another spelling of the same path also asks for a
    // reload.
    if (dataSource == storedSource && modifyTime == storedTime) {
        qDebug() << "POManager::needUpdate: The source has already inited and the source file has not change";
        return false;
    }
    qDebug() << "POManager::needUpdate: true, "
             << " ,this->lastModifyTime : " << storedTime << " ,modifyTime :" << modifyTime
             << " ,this->dataSource : " << storedSource << " ,dataSource: " << dataSource;
    return true;
}

bool POManager::updatePOMap(const QString &dataSource)
{
    bool exists = false;
    // Taken before the file is read: if it is written during the load, the stored time is the
    // earlier one and the next check sees a change.
    const QDateTime modifyTime = fileTime(dataSource, &exists);
    if (!exists) {
        qWarning() << "POManager::updatePOMap: The source file is not exist" << dataSource
                   << QFileInfo(dataSource).absoluteFilePath();
        return false;
    }
    {
        QReadLocker locker(&d->lock);
        if (dataSource == d->dataSource && modifyTime == d->lastModifyTime) {
            qWarning() << "POManager::updatePOMap: The source has already inited and the source file has not change";
            return true;
        }
    }

    // Claims the store for this thread. The event passes in load() can lead back here on the same
    // thread, and that nested call is refused.
    if (!d->loadingThread.testAndSetOrdered(nullptr, QThread::currentThread())) {
        if (d->loadingThread.loadAcquire() == QThread::currentThread()) {
            qWarning() << "POManager::updatePOMap: A reload of this store is already running on this thread"
                       << dataSource;
            return false;
        }
        // Another thread reloads this store: this reload runs beside it, and
        // the later swap wins.
    }
    // False for a second thread reloading alongside, which then must not clear the first one's
    // mark.
    const bool owner = d->loadingThread.loadAcquire() == QThread::currentThread();
    // Keeps destroy() from scheduling the deletion while load() lets events run.
    d->busy.ref();
    QElapsedTimer timer;
    timer.start();
    TableMap fresh;
    QString cause;
    const bool loaded = d->load(dataSource, &fresh, &cause);
    TableMap old;
    if (loaded) {
        // Held only for the swaps, so readers don't wait for the file to be read. Objects, source,
        // time and generation change together.
        QWriteLocker locker(&d->lock);
        old.swap(d->poMap);
        d->poMap.swap(fresh);
        d->dataSource = dataSource;
        d->lastModifyTime = modifyTime;
        ++d->generation;
    }
    if (loaded) {
        qDebug() << "POManager::updatePOMap: Finish update datasource " << dataSource
                 << "elapsed time: " << timer.elapsed() << "ms";
        // After the write lock is released, since the event passes in here may run code that takes
        // the lock.
        deleteSliced(old);
    } else {
        qWarning() << "POManager::updatePOMap: Failed to read the project database" << dataSource << cause
                   << "; the previous objects are kept";
    }
    // Cleared only after the old objects are gone, so a nested reload is refused during their
    // deletion as well.
    if (owner)
        d->loadingThread.storeRelease(nullptr);
    // The last reload to finish does the postponed deletion. With two running the count goes from
    // 2 to 1 to 0, and only the second gets here.
    if (!d->busy.deref() && d->destroyPending.loadAcquire())
        deleteLater();
    return loaded;
}

QString POManager::getDataSource() const
{
    QReadLocker locker(&d->lock);
    return d->dataSource;
}

QDateTime POManager::getLastModifyTime() const
{
    QReadLocker locker(&d->lock);
    return d->lastModifyTime;
}

void POManager::setDataSource(const QString &path)
{
    QWriteLocker locker(&d->lock);
    // The stored time stays, so needUpdate() next compares the new path together with the old
    // file's time.
    d->dataSource = path;
}

void POManager::clear()
{
    QElapsedTimer whole;
    whole.start();
    TableMap old;
    {
        QWriteLocker locker(&d->lock);
        old.swap(d->poMap);
        // Makes a running filtered query start over and outdates the column indexes.
        ++d->generation;
    }
    deleteSliced(old);
    qDebug() << "POManager::clear: Finish clear pomanager" << d->key << whole.elapsed() << "ms";
}

void POManager::destroy()
{
    // Set before busy is read: a reload that ends in between then sees the flag and schedules the
    // deletion itself.
    d->destroyPending.storeRelease(1);
    if (d->busy.loadAcquire() == 0)
        deleteLater();
}

POManager::Contents POManager::takeContents()
{
    QWriteLocker locker(&d->lock);
    Contents contents;
    // Ownership of the objects passes to the caller, who ends it with restoreContents() or
    // deleteContents().
    contents.poMap.swap(d->poMap);
    contents.dataSource = d->dataSource;
    contents.lastModifyTime = d->lastModifyTime;
    // With source and time gone, the next updatePOMap() reads the file again instead of taking the
    // store as current.
    d->dataSource.clear();
    d->lastModifyTime = QDateTime();
    ++d->generation;
    return contents;
}

void POManager::restoreContents(Contents &contents)
{
    TableMap old;
    {
        QWriteLocker locker(&d->lock);
        // The present objects move to old and are deleted after the lock is released; contents
        // gives up its map, so the objects have one owner again.
        old.swap(d->poMap);
        d->poMap.swap(contents.poMap);
        contents.poMap.clear();
        d->dataSource = contents.dataSource;
        d->lastModifyTime = contents.lastModifyTime;
        ++d->generation;
    }
    deleteSliced(old);
}

void POManager::deleteContents(Contents &contents)
{
    // Needs no lock, as taken contents are no longer part of a store. The map is empty afterwards,
    // so a second call deletes nothing.
    deleteSliced(contents.poMap);
    contents.dataSource.clear();
    contents.lastModifyTime = QDateTime();
}
