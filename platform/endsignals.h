#pragma once

#include "ostrel_platform_export.h"

// SIGTERM, SIGINT and SIGHUP end a program the way its own quit does: the
// event loop ends and the teardown after it runs, so nothing the program
// holds (a partial download, a port link) outlives it. The signal handler
// only writes to a pipe; the event loop does the rest.
//
// Only the first signal is taken so. Once the loop has quit (and for every
// signal after the first) the actions the signals had before are back: a
// signal during a teardown that hangs ends the program by its default action.
namespace EndSignals {

enum class ExitCode {
    Success, // the loop ends with 0, as a quit from the window does
    Signal,  // 128 plus the signal's number, as for a program ended by it
};

// Call once, after the application object exists.
OSTREL_PLATFORM_EXPORT void quitOnEndSignals(ExitCode code = ExitCode::Success);

// What the program returns for its loop's result: with ExitCode::Signal and a
// signal received before the loop quit (even one the loop had no turn to
// read), 128 plus its number; else the result.
OSTREL_PLATFORM_EXPORT int exitCode(int loopResult);

} // namespace EndSignals
