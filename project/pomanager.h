#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>
#include <QVariant>

class PersistentObject;

// The persistent objects of one device's project database, per table and
// row id. One manager per device key, kept in a process-wide registry; the
// current key picks the device that operators and view objects read.
class POManager : public QObject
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

    // The key's manager, made and registered on first use.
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
    // A copy of the table's id map, taken under the read lock.
    virtual POMap getPOMap(const QString &poName);
    // True when the store does not hold the file in its present state.
    bool needUpdate(const QString &dataSource) const;
    // Empties the store and loads every known table of the file. False only
    // when the path is no existing file; an unchanged file is not reloaded.
    virtual bool updatePOMap(const QString &dataSource);

    QString getDataSource() const;
    QDateTime getLastModifyTime() const;
    void setDataSource(const QString &path);

    // Deletes every object; the file pair is kept.
    void clear();
    // Schedules the manager's deletion.
    void destroy();

    // Moves the objects and the file pair out, leaving the store empty and
    // unloaded; the caller owns the objects until restoreContents() or
    // deleteContents().
    Contents takeContents();
    // Deletes what the store holds now and puts the given contents back.
    void restoreContents(Contents &contents);
    static void deleteContents(Contents &contents);

signals:
    void progress(qulonglong done, qulonglong total);

private:
    explicit POManager(const QString &key);
    static QDateTime fileTime(const QString &path, bool *exists);
    bool loadTables(const QString &dataSource, TableMap *tables);

    const QString m_key;
    TableMap m_poMap;
    QString m_dataSource;
    QDateTime m_lastModifyTime;
    mutable QReadWriteLock m_lock;
};
