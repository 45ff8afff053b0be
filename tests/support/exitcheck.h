#pragma once

// Checks the order of a test program's end: what must go while the
// application object is whole (before it clears its instance pointer).
//
//   int main(int argc, char *argv[])
//   {
//       int result = 0;
//       {
//           QApplication app(argc, argv);
//           TestSupport::ExitCheck::start();
//           ... result = QTest::qExec(&test, argc, argv);
//       }
//       return TestSupport::ExitCheck::finish(result);
//   }
//
// start() notes the threads running and adds a post routine; added first, it
// runs last of the application's post routines, its instance pointer still
// set. There every thread started since start() must have ended (waited for
// a little, as a thread just waited for may still be leaving), but Qt's own
// process-wide ones (D-Bus, bearer), which end after main(). An object
// given to watch() must have been deleted before the instance pointer was
// cleared. finish() prints what failed and gives 1, or the test's result.

#include <QString>

class QObject;

namespace TestSupport {
namespace ExitCheck {

void start();
void watch(QObject *object, const QString &what);
int finish(int testResult);

} // namespace ExitCheck
} // namespace TestSupport
