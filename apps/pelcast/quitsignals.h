#pragma once

namespace Pelcast {

// SIGTERM, SIGINT and SIGHUP end the program the way its window does: the
// event loop quits and the window and its channel are taken down, so no port
// link or pair outlives it. Call once, after the application object exists.
void quitOnTerminationSignals();

} // namespace Pelcast
