#pragma once

#include "ostrel_platform_export.h"

#include <QList>
#include <QString>

// The running processes of one program of the current user (found by name as
// Processes::find finds them), held from the moment they are found: a signal
// reaches only them, never a process that takes one of their ids later, and
// a process counts as ended only once it has exited as a whole, every thread
// gone and everything it held (files, sockets, locks) released.
class OSTREL_PLATFORM_EXPORT ProgramInstances
{
public:
    explicit ProgramInstances(const QString &name);
    ~ProgramInstances();
    ProgramInstances(const ProgramInstances &) = delete;
    ProgramInstances &operator=(const ProgramInstances &) = delete;

    bool isEmpty() const { return held.isEmpty(); }
    int count() const { return held.size(); }

    // Asks each one still running to end (SIGTERM), so it can take down
    // what it made; kill() ends them at once (SIGKILL).
    void terminate();
    void kill();

    // True when every one has ended; never waits.
    bool ended();

private:
    struct Held
    {
        qint64 pid = 0;
        int pidfd = -1;           // -1: the kernel has no process descriptors
        QByteArray startTime;     // then the start time tells a reused id
        bool gone = false;
    };
    bool hasEnded(Held &h) const;
    void send(int signal);
    QList<Held> held;
};
