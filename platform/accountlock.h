#pragma once

#include "ostrel_platform_export.h"

#include <QString>

#include <memory>

class QLockFile;

// Stand-in for the search of another program window signed in with the same
// account: a lock file per account in the user's runtime folder, held while
// that account's main window is open. A lock left by a program that died is
// taken over.
class OSTREL_PLATFORM_EXPORT AccountLock
{
public:
    // name: one file name component (already made safe by the caller).
    explicit AccountLock(const QString &name);
    ~AccountLock();

    AccountLock(const AccountLock &) = delete;
    AccountLock &operator=(const AccountLock &) = delete;

    // Takes the lock without waiting. False when another holder has it (in
    // this or another process) or the name is unusable.
    bool tryLock();
    void unlock();
    bool isLocked() const;
    QString name() const;

    // True when a living holder has the lock of this name.
    static bool isHeld(const QString &name);
    // "<runtime folder>/Ostrel/account-<name>.lock"; empty for a name that is
    // empty or holds a path separator.
    static QString lockFilePath(const QString &name);

private:
    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
};
