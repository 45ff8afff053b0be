#pragma once

#include "ostrel_devices_export.h"

#include "cloud/clientrequest.h"
#include "core/groupinfo.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QReadWriteLock>
#include <QString>

// The signed-in user's device groups as the cloud lists them (group id to
// record). Refreshes the table from the cloud, adds, renames and deletes
// groups there, and reports every change of the table as a signal. The write
// lock is never held while a signal is emitted, so receivers may read the
// table. GUI thread only. groupID(name, true), and with it removeGroup and
// renameGroup, runs a nested event loop.
class OSTREL_DEVICES_EXPORT GroupManager : public QObject
{
    Q_OBJECT

public:
    GroupManager();
    ~GroupManager() override;

    static GroupManager *instance();

    // Fetches the group list; success runs before the table is merged.
    void update(const FunSuccessAct &success, const FunFailedAct &failed);
    void addGroup(const QString &name, const FunSuccessAct &success, const FunFailedAct &failed);
    // Refused (no request, no callback) when no group has that name. Waits
    // for a fresh group list first, see groupID.
    void removeGroup(const QString &name, const FunSuccessAct &success, const FunFailedAct &failed);
    // Refused when the names are equal or newName is taken. Waits for a
    // fresh group list twice first, see groupID.
    void renameGroup(const QString &formerName, const QString &newName, const FunSuccessAct &success,
                     const FunFailedAct &failed);
    // The id of the first group of that name, -1 when there is none (also
    // when the manager is deleted during the wait).
    //
    // With refresh the group list is fetched first, and the call waits for
    // it in a nested QEventLoop (up to the request time-out): other slots,
    // timers and replies run meanwhile, this manager's own merge included.
    // Call it only from a user's action (the device tree's group dialogs),
    // never from a slot of a network object (a reply, a socket) or from a
    // poller's timer, where the nested loop would re-enter that object.
    // The pollers read the table through groups() and never wait.
    int groupID(const QString &name, bool refresh);
    QHash<int, GroupInfo> groups() const;

signals:
    void groupAdded(const QString &name);
    void groupRemoved(const QString &name);
    void groupRenamed(const QString &formerName, const QString &newName);
    void groupChanged();

private slots:
    void _update(QJsonObject obj);

private:
    mutable QReadWriteLock m_lock;
    QHash<int, GroupInfo> m_groups;
};
