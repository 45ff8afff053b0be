/*
 * Keeps one process-wide user record behind a mutex. Readers get a copy made under the lock, and
 * clearing stores a default-constructed record.
 */
#include "core/signedinaccount.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

struct Snapshot
{
    QMutex mutex;
    UserInfo user;
};

Snapshot &snapshot()
{
    static Snapshot s;
    return s;
}

} // namespace

UserInfo SignedInAccount::current()
{
    Snapshot &s = snapshot();
    QMutexLocker locker(&s.mutex);
    return s.user;
}

void SignedInAccount::set(const UserInfo &user)
{
    Snapshot &s = snapshot();
    QMutexLocker locker(&s.mutex);
    s.user = user;
}

void SignedInAccount::clear()
{
    set(UserInfo());
}
