#pragma once

#include <signal.h>
#include <sys/types.h>

namespace TestSupport {

// Sends a program its end signal; with a second one (burst > 0) both at once:
// stopped, the program finds them both pending when it goes on. False when a
// signal could not be sent.
inline bool sendEndSignals(pid_t pid, int signal, int burst = 0)
{
    if (burst <= 0)
        return ::kill(pid, signal) == 0;
    return ::kill(pid, SIGSTOP) == 0 && ::kill(pid, signal) == 0 && ::kill(pid, burst) == 0
           && ::kill(pid, SIGCONT) == 0;
}

} // namespace TestSupport
