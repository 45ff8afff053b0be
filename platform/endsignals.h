#pragma once

#include "ostrel_platform_export.h"

#include <functional>

// SIGTERM, SIGINT and SIGHUP end a program the way its own quit does: the
// event loop ends and the teardown after it runs, so nothing the program
// holds (a partial download, a port link, an account lock) outlives it. The
// signal handler only writes to a pipe; the event loop does the rest.
//
// Every signal that comes before the loop has quit is taken so, and all of
// them are one quit: a burst (SIGTERM then SIGHUP, a double Ctrl-C) still
// runs the teardown once. Once the loop has quit the actions the signals had
// before are back: a signal during a teardown that hangs ends the program by
// its default action.
namespace EndSignals {

enum class ExitCode {
    Success, // the loop ends with 0, as a quit from the window does
    Signal,  // 128 plus the signal's number, as for a program ended by it
};

// Call once, after the application object exists. quit is the program's own
// way out, run once at the first signal; it is to end the event loop (without
// it, QCoreApplication::exit).
OSTREL_PLATFORM_EXPORT void quitOnEndSignals(ExitCode code = ExitCode::Success,
                                             const std::function<void()> &quit = {});

// What the program returns for its loop's result: with ExitCode::Signal and a
// signal received before the loop quit (even one the loop had no turn to
// read), 128 plus the first one's number; else the result.
OSTREL_PLATFORM_EXPORT int exitCode(int loopResult);

} // namespace EndSignals
