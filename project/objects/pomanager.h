#pragma once

#include "ostrel_projectdb_export.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class PersistentObject;
class POManagerPrivate;

// The persistent objects of one device's project database, per table and
// row id. One manager per device key, kept in a process-wide registry; the
// current key picks the device that operators and view objects read.
// Managers live on the GUI thread; a reload may run on a worker thread.
class OSTREL_PROJECTDB_EXPORT POManager : public QObject
{
    Q_OBJECT

public:
    using POMap = QMap<int, PersistentObject *>;
    using TableMap = QMap<QString, POMap>;

    // What a manager holds after a load: its objects and the file they came
    // from. Moved out and back by takeContents()/restoreContents().
    struct Contents
    {
        TableMap poMap;
        QString dataSource;
        QDateTime lastModifyTime;
        bool isEmpty() const { return poMap.isEmpty() && dataSource.isEmpty(); }
    };

    // The key's manager, made and registered on first use. Reload workers
    // pass makeCurrent false.
    static POManager *instance(const QString &key, bool makeCurrent = true);
    // The manager of the current key.
    static POManager *instance();
    static QString currentKey();
    static void setCurrentKey(const QString &key);
    // Ascending by key.
    static QList<POManager *> instances();
    static QStringList keys();

    ~POManager() override;

    QString key() const;

    // Read-locked; null with a warning for an unknown table or id.
    virtual PersistentObject *getPO(const QString &poName, int poKey);
    // Ascending id; empty for a table the store lacks.
    virtual QList<PersistentObject *> getPOList(const QString &poName);
    // The objects whose property equals value; empty for a null value. The
    // walk lets pending events (socket notifiers excepted) run after every
    // entry, outside the lock.
    virtual QList<PersistentObject *> getPOList(const QString &poName, const QString &propertyName,
                                                const QVariant &value);
    // A copy of the table's id map, taken under the read lock.
    virtual POMap getPOMap(const QString &poName);
    virtual POMap getPOMap(const QString &poName, const QString &propertyName, const QVariant &value);
    // The objects whose property equals value, ascending id, without event
    // passes; integer columns are served by an index kept with the store.
    POMap findPOs(const QString &poName, const QString &propertyName, const QVariant &value);
    // The stored map itself, unlocked; valid until the next reload or clear.
    // A table the store lacks gives an empty map that belongs to no table.
    POMap &getPOMapRef(const QString &poName);

    // True when the store does not hold the file in its present state.
    bool needUpdate(const QString &dataSource) const;
    // Reads every known table of the file into new objects and swaps them in
    // at once. True when every table was read, or the file is unchanged;
    // false (with a warning naming file and cause) keeps the previous
    // objects and file pair.
    virtual bool updatePOMap(const QString &dataSource);

    QString getDataSource() const;
    QDateTime getLastModifyTime() const;
    void setDataSource(const QString &path);

    // Deletes every object; the file pair is kept.
    void clear();
    // Schedules the manager's deletion; during a reload, after it returned.
    void destroy();

    // Moves the objects and the file pair out, leaving the store empty and
    // unloaded; the caller owns the objects until restoreContents() or
    // deleteContents().
    Contents takeContents();
    // Deletes what the store holds now and puts the given contents back.
    void restoreContents(Contents &contents);
    static void deleteContents(Contents &contents);
    // destroy() on every manager; the program connects it to the sign-out.
    static void destroyAll();

signals:
    void progress(qulonglong done, qulonglong total);

private:
    explicit POManager(const QString &key);

    friend class POManagerPrivate;
    std::unique_ptr<POManagerPrivate> d;
};
