#pragma once

#include "ostrel_core_export.h"

#include <functional>

class QObject;
class QThread;

// What has to end while the application object is whole. The application's
// destructor runs the post routines (qAddPostRoutine) first; only after them
// does it clear its instance pointer and delete its children. A thread still
// running then, or a child still handling events (an access manager's HTTP
// thread), reaches the cleared pointer.
//
// Both calls may be made from any thread, as often as needed; the first
// registers one post routine. Objects and threads that go before it are
// skipped. The routine first asks every thread still running to end, then
// waits for each, then deletes the objects, last given first.
namespace AppExit {

// The wait for work that is not cut short (an unpack, a project load, a
// conversion): it ends on its own.
constexpr int WorkWaitMs = 60000;

// Deletes the object from the post routine, unless it went before. Give it
// only from the object's own thread, which is the application's.
OSTREL_CORE_EXPORT void deleteObject(QObject *object);

// A thread still running at the post routine is asked to end there: its
// interruption is requested, its event loop told to quit and stop (when
// given) called, on the application's thread; then it is waited for, up to
// waitMs. One still running after that is logged and left.
OSTREL_CORE_EXPORT void endThread(QThread *thread, const std::function<void()> &stop = {}, int waitMs = 5000);

} // namespace AppExit
