#pragma once

// Checks the order of a test program's end: what must go while the
// application object is whole (before it clears its instance pointer).
//
//   OSTREL_EXIT_CHECK_MAIN(QApplication, TestSomething)
//
// or, with checks of its own once the application is gone (the texts of what
// failed):
//
//   int main(int argc, char *argv[])
//   {
//       return TestSupport::ExitCheck::run<QApplication, TestSomething>(argc, argv, [] { return QStringList(); });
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
#include <QStringList>
#include <QTest>

#include <functional>

class QObject;

namespace TestSupport {
namespace ExitCheck {

void start();
void watch(QObject *object, const QString &what);
int finish(int testResult, const QStringList &failures = QStringList());

// The test program: the application, the check and the test object, then
// afterApp's own checks once the application is gone.
template <class Application, class Test>
int run(int argc, char *argv[], const std::function<QStringList()> &afterApp = {})
{
    int result = 0;
    {
        Application app(argc, argv);
        start();
        Test test;
        result = QTest::qExec(&test, argc, argv);
    }
    return finish(result, afterApp ? afterApp() : QStringList());
}

} // namespace ExitCheck
} // namespace TestSupport

#define OSTREL_EXIT_CHECK_MAIN(Application, Test) \
    int main(int argc, char *argv[]) { return TestSupport::ExitCheck::run<Application, Test>(argc, argv); }
