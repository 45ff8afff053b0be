/*
 * Keeps a lock file per account name for as long as an object holds it. tryLock() gets the path
 * from lockFilePath(), makes the folder and keeps the QLockFile in m_lock only when the lock was
 * taken; unlock() and the destructor give it back. isHeld() answers for a name without such an
 * object, by trying the lock itself for a moment.
 */
#include "platform/accountlock.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

AccountLock::AccountLock(const QString &name)
    : m_name(name)
{
}

AccountLock::~AccountLock()
{
    unlock();
}

QString AccountLock::lockFilePath(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    return runtime + QStringLiteral("/Ostrel/account-") + name + QStringLiteral(".lock");
}

bool AccountLock::tryLock()
{
    // A second call keeps the lock; replacing the QLockFile would release it in between.
    if (m_lock && m_lock->isLocked())
        return true;
    const QString path = lockFilePath(m_name);
    if (path.isEmpty()) {
        qWarning() << "AccountLock::tryLock: The account name is not usable as a file name" << m_name;
        return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_lock = std::make_unique<QLockFile>(path);
    // Never stale by age: only a dead holder frees the lock.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return false;
    }
    return true;
}

void AccountLock::unlock()
{
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}

bool AccountLock::isLocked() const
{
    return m_lock && m_lock->isLocked();
}

QString AccountLock::name() const
{
    return m_name;
}

bool AccountLock::isHeld(const QString &name)
{
    const QString path = lockFilePath(name);
    // No file means no holder, and probing would create one.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    QLockFile probe(path);
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    // Other errors, such as a missing permission, do not count as held.
    return probe.error() == QLockFile::LockFailedError;
}
