/*
 * Keeps the group table in step with the cloud. Adding, deleting and renaming go to the cloud
 * first; a successful reply emits the matching signal and calls update(), whose own reply
 * _update() merges into the table. The merge changes one entry at a time, releases the lock to
 * emit, and looks the next entry up afresh, because a receiver may have changed the table
 * meanwhile. The manager can also be deleted by a receiver or before a reply, so a QPointer is
 * tested before its members are used again.
 */
#include "devices/groupmanager.h"

#include "cloud/groupapi.h"
#include "core/jsonparser.h"
#include "core/naturalorder.h"

#include <QDebug>
#include <QEventLoop>
#include <QJsonArray>
#include <QPointer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace {

// A group element the table can hold: an object whose "id" is an integer
// (as a number or as decimal text).
bool hasUsableId(const QJsonValue &element)
{
    if (!element.isObject())
        return false;
    const QJsonValue id = element.toObject().value(QLatin1String("id"));
    if (id.isDouble()) {
        // Range first: converting a double outside int's range is undefined.
        const double value = id.toDouble();
        // 3.0 passes; 3.5, 3000000000 and an infinite value do not.
        return std::isfinite(value) && std::floor(value) == value && value >= double(INT_MIN)
               && value <= double(INT_MAX);
    }
    if (id.isString()) {
        // "12" passes; "12a", an empty text and a number beyond int's range leave ok false.
        bool ok = false;
        id.toString().toInt(&ok);
        return ok;
    }
    return false;
}

} // namespace

GroupManager::GroupManager()
    : QObject(nullptr)
{
}

GroupManager::~GroupManager() = default;

GroupManager *GroupManager::instance()
{
    static GroupManager manager;
    return &manager;
}

void GroupManager::update(const FunSuccessAct &success, const FunFailedAct &failed)
{
    QPointer<GroupManager> self(this);
    // The reply can come after the manager's end, and success may itself delete the manager, so
    // the wrapper holds a QPointer and tests it only after success has run.
    const FunSuccessAct wrapper = [self, success](const QJsonObject &data) {
        if (success)
            success(data);
        if (self)
            self->_update(data);
    };
    if (ClientRequest *request = GroupAPI::listGroup(wrapper, failed))
        request->setShowErrorMessage(false);
}

void GroupManager::_update(QJsonObject obj)
{
    // An unreadable reply (an aborted request in LAN mode included) says
    // nothing about the groups: the table stays as it is.
    const QJsonValue listValue = obj.value(QLatin1String("list"));
    if (!listValue.isArray()) {
        qWarning() << "GroupManager::_update: The reply holds no group list, the groups are kept";
        return;
    }
    QJsonArray list = listValue.toArray();
    // An element without a usable id could be any of the stored groups, so absence from such a
    // list proves nothing. With 1 and 2 stored, a reply holding 1 and "x" updates 1 and keeps 2.
    bool complete = true;
    for (const QJsonValue &element : list) {
        if (!hasUsableId(element)) {
            complete = false;
            break;
        }
    }
    if (!complete) {
        QJsonArray usable;
        for (const QJsonValue &element : list) {
            if (hasUsableId(element))
                usable.append(element);
        }
        qWarning() << "GroupManager::_update: unreadable groups skipped, no group is removed:"
                   << list.size() - usable.size();
        list = usable;
    }
    QJsonObject readable;
    readable.insert(QStringLiteral("list"), list);

    QWriteLocker locker(&m_lock);
    QList<GroupInfo> records = JsonParser::toObjectList<GroupInfo>(readable, QStringLiteral("list"));
    // A result of 2 is taken as "a comes before b". The order shows in the log and also settles
    // repeated ids: the insert below replaces, so the last record in name order wins.
    std::stable_sort(records.begin(), records.end(), [](const GroupInfo &a, const GroupInfo &b) {
        return naturalCompare(a.name(), b.name()) == 2;
    });

    qDebug() << "------GroupManager::_update group--------";
    for (const GroupInfo &record : records)
        qDebug() << record.id() << record.name() << "\r\n";
    qDebug() << "---------------------------------------";

    QHash<int, GroupInfo> received;
    received.reserve(records.size());
    for (const GroupInfo &record : records) {
        if (received.contains(record.id()))
            qWarning() << "GroupManager::_update: The reviced data contains repeated group id" << record.name()
                       << record.id();
        received.insert(record.id(), record);
    }

    QPointer<GroupManager> self(this);
    bool changed = false;
    if (complete) {
        // Works on a copy of the keys, since the table may change whenever the lock is released.
        // An id that has gone by then is skipped and not reported a second time.
        const QList<int> former = m_groups.keys();
        for (int id : former) {
            if (received.contains(id))
                continue;
            const auto it = m_groups.constFind(id);
            if (it == m_groups.constEnd())
                continue;
            // Copied first, because erase ends the iterator and the record behind it.
            const QString name = it->name();
            m_groups.erase(it);
            changed = true;
            locker.unlock();
            emit groupRemoved(name);
            // Leaves with the locker unlocked: m_lock is gone together with the manager and must
            // not be locked again.
            if (!self)
                return;
            locker.relock();
        }
    }

    for (auto it = received.constBegin(); it != received.constEnd(); ++it) {
        // Must be searched again on each turn, as an iterator from before an emission may be
        // stale. An entry that a nested merge has already stored under the same name takes the
        // last branch and emits nothing.
        const auto stored = m_groups.find(it.key());
        if (stored == m_groups.end()) {
            m_groups.insert(it.key(), it.value());
            changed = true;
            const QString name = it->name();
            locker.unlock();
            emit groupAdded(name);
        } else if (stored->name() != it->name()) {
            const QString formerName = stored->name();
            const QString newName = it->name();
            stored->setName(newName);
            changed = true;
            locker.unlock();
            emit groupRenamed(formerName, newName);
        } else {
            continue;
        }
        if (!self)
            return;
        locker.relock();
    }
    // One groupChanged closes the merge, however many groups changed, and like the other signals
    // it is sent without the lock.
    locker.unlock();
    if (changed)
        emit groupChanged();
}

void GroupManager::addGroup(const QString &name, const FunSuccessAct &success, const FunFailedAct &failed)
{
    QPointer<GroupManager> self(this);
    const FunSuccessAct wrapper = [self, success, name](const QJsonObject &data) {
        if (success)
            success(data);
        if (!self)
            return;
        // The table does not hold the new group yet; it enters with the merge that update()
        // starts, which reports an unknown id through groupAdded as well.
        emit self->groupAdded(name);
        if (self)
            self->update(FunSuccessAct(), FunFailedAct());
    };
    GroupAPI::addGroup(name, wrapper, failed);
}

void GroupManager::removeGroup(const QString &name, const FunSuccessAct &success, const FunFailedAct &failed)
{
    QPointer<GroupManager> self(this);
    const int id = groupID(name, true);
    // Comes before the test for -1, since groupID() also returns -1 when the manager was deleted
    // during the wait.
    if (!self)
        return;
    if (id == -1) {
        qWarning().noquote() << "GroupManager::removeGroup: The target group is not exist-" + QLatin1Char('"')
                                    + name + QLatin1Char('"');
        return;
    }
    const FunSuccessAct wrapper = [self, success, name](const QJsonObject &data) {
        if (success)
            success(data);
        if (!self)
            return;
        // As after adding, the table still holds the group here and drops it in the merge that
        // follows.
        emit self->groupRemoved(name);
        if (self)
            self->update(FunSuccessAct(), FunFailedAct());
    };
    GroupAPI::deleteGroup(id, wrapper, failed);
}

void GroupManager::renameGroup(const QString &formerName, const QString &newName, const FunSuccessAct &success,
                               const FunFailedAct &failed)
{
    if (formerName == newName)
        return;
    QPointer<GroupManager> self(this);
    // The new name is checked against a fresh list, so a group created elsewhere in the meantime
    // also counts as taken.
    const int taken = groupID(newName, true);
    if (!self)
        return;
    if (taken != -1) {
        qWarning() << "GroupManager::renameGroup: The target group is already exist";
        return;
    }
    const int id = groupID(formerName, true);
    if (!self)
        return;
    const FunSuccessAct wrapper = [self, success, formerName, newName](const QJsonObject &data) {
        if (success)
            success(data);
        if (!self)
            return;
        emit self->groupRenamed(formerName, newName);
        if (self)
            self->update(FunSuccessAct(), FunFailedAct());
    };
    GroupAPI::updateGroup(id, newName, wrapper, failed);
}

int GroupManager::groupID(const QString &name, bool refresh)
{
    if (refresh) {
        // The request may end after this call has returned (the manager was
        // destroyed meanwhile), so the wait state is shared with its callbacks.
        struct Wait
        {
            bool done = false;
            QPointer<QEventLoop> loop;
        };
        const auto wait = std::make_shared<Wait>();
        const auto end = [wait](const QJsonObject &) {
            wait->done = true;
            // The loop lives on the waiting call's stack; the QPointer turns null when it is
            // destroyed, so a late reply finds nothing to quit.
            if (wait->loop)
                wait->loop->quit();
        };
        QPointer<GroupManager> self(this);
        update(end, end);
        // If the callback has already run inside update(), a loop started now would have missed
        // its quit() and would go on waiting.
        if (self && !wait->done) {
            QEventLoop loop;
            wait->loop = &loop;
            // Deleting the manager ends the wait too; the reply may not come any more.
            connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
            // On success, quit() is called before the table is merged, but exec() returns only
            // when the whole reply callback has unwound, so the lookup below sees the merged
            // table.
            loop.exec();
        }
        if (!self) {
            qWarning() << "GroupManager::groupID: The manager was destroyed while the group list was fetched";
            return -1;
        }
    }
    // After a failed fetch the search runs on the table as it was.
    QReadLocker locker(&m_lock);
    for (auto it = m_groups.constBegin(); it != m_groups.constEnd(); ++it) {
        if (it->name() == name)
            return it.key();
    }
    return -1;
}

QHash<int, GroupInfo> GroupManager::groups() const
{
    QReadLocker locker(&m_lock);
    // The copy is implicitly shared, so callers can walk it without the lock and later merges do
    // not alter it.
    return m_groups;
}
