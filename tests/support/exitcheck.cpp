/*
 * Gathers evidence about how a test program ends in one shared State and turns it into the exit
 * code. A snapshot of thread ids comes first, the post routine later compares the running threads
 * with it, and destroyed signals mark the watched objects. The final call has to come once the
 * application is gone, as it judges what these steps left behind.
 */
#include "tests/support/exitcheck.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <cstdio>

namespace TestSupport {
namespace {

struct State
{
    QSet<QString> threadsAtStart;
    // Set by the post routine, so finish() can tell a run without leftover threads from one where
    // the check never ran.
    bool checked = false;
    QStringList failures;
    // Watched objects: what each is, and whether it went (and with the
    // application's instance pointer set).
    QMap<QString, int> watched; // 0 alive, 1 gone in time, 2 gone late
};

State &state()
{
    static State s;
    return s;
}

// Qt's own process-wide threads, which its global objects end after main():
// the D-Bus connection manager (the access manager's bearer plug-in asks the
// network manager) and the bearer thread. Names as the system cuts them.
bool qtOwnThread(const QString &name)
{
    // Linux keeps 15 characters of a thread name; "QDBusConnection" is exactly that long, so it is
    // compared whole.
    return name == QLatin1String("QDBusConnection") || name.startsWith(QLatin1String("Qt bearer"));
}

QSet<QString> threadIds()
{
    const QStringList ids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return QSet<QString>(ids.cbegin(), ids.cend());
}

QString threadName(const QString &id)
{
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(id));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(comm.readAll()).trimmed();
}

// Lists the threads afresh every 10 ms for up to 2 seconds and records a failure for each one
// still there at the last look.
void lastRoutine()
{
    State &s = state();
    s.checked = true;
    QSet<QString> left;
    const QDeadlineTimer grace(2000);
    do {
        left = threadIds() - s.threadsAtStart;
        for (auto it = left.begin(); it != left.end();)
            it = qtOwnThread(threadName(*it)) ? left.erase(it) : it + 1;
        if (left.isEmpty())
            break;
        QThread::msleep(10);
    } while (!grace.hasExpired());
    for (const QString &id : qAsConst(left))
        s.failures << QStringLiteral("thread %1 (%2) still runs at the application's last post routine")
                          .arg(id, threadName(id));
}

} // namespace

void ExitCheck::start()
{
    state().threadsAtStart = threadIds();
    qAddPostRoutine(lastRoutine);
}

void ExitCheck::watch(QObject *object, const QString &what)
{
    // The text is the key, so each object needs its own: a second watch with the same text sets
    // the entry back to 0.
    state().watched.insert(what, 0);
    QObject::connect(object, &QObject::destroyed, object, [what] {
        state().watched.insert(what, QCoreApplication::instance() ? 1 : 2);
    });
}

int ExitCheck::finish(int testResult, const QStringList &failures)
{
    State &s = state();
    s.failures << failures;
    if (!s.checked)
        s.failures << QStringLiteral("the application's post routines did not run");
    for (auto it = s.watched.cbegin(); it != s.watched.cend(); ++it) {
        if (it.value() == 0)
            s.failures << QStringLiteral("%1 was not deleted").arg(it.key());
        else if (it.value() == 2)
            s.failures << QStringLiteral("%1 was deleted after the application cleared its instance pointer")
                              .arg(it.key());
    }
    for (const QString &f : qAsConst(s.failures))
        std::fprintf(stderr, "FAIL!  : at the end: %s\n", qPrintable(f));
    // A failure here replaces the test's own result: with testResult 3 and one late object the
    // program gives 1, not 3.
    if (!s.failures.isEmpty())
        return 1;
    std::fprintf(stdout, "PASS   : exit order: what the test started ended while the application was whole\n");
    return testResult;
}

} // namespace TestSupport
