// AppExit at a real application's end: threads asked to end (interruption,
// event loop, stop on the application's thread) and waited for; one that does
// not end is left after its wait, with a warning; objects deleted last given
// first; all while the instance pointer is still set.

#include "core/appexit.h"
#include "tests/support/fixture.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>

static const TestSupport::Fixture fixture;

namespace {

// What the post routine did, read once the application is gone.
struct Seen
{
    QStringList deleted;
    bool appSetAtDeletes = true;
    std::atomic<bool> stopOnAppThread { false };
    std::atomic<bool> interrupted { false };
    std::atomic<bool> loopQuit { false };
};
Seen g_seen;
Qt::HANDLE g_appThread = nullptr;
// Held until after the application: the thread that does not end.
QSemaphore g_stuck;
QThread *g_stuckThread = nullptr;
std::unique_ptr<TestSupport::LogCapture> g_log;

class Named : public QObject
{
public:
    explicit Named(const QString &name) { setObjectName(name); }
    ~Named() override
    {
        g_seen.deleted << objectName();
        if (!QCoreApplication::instance())
            g_seen.appSetAtDeletes = false;
    }
};

} // namespace

class TestAppExit : public QObject
{
    Q_OBJECT

private slots:
    void giveWhatEndsAtExit();
};

void TestAppExit::giveWhatEndsAtExit()
{
    g_appThread = QThread::currentThreadId();
    // Objects, one of them gone before the end, one given twice.
    AppExit::deleteObject(new Named("first"));
    auto *gone = new Named("gone");
    AppExit::deleteObject(gone);
    delete gone;
    g_seen.deleted.clear();
    auto *second = new Named("second");
    AppExit::deleteObject(second);

    // An event loop thread, ended by its quit.
    auto *looping = new QThread;
    connect(looping, &QThread::finished, looping, [] { g_seen.loopQuit = true; }, Qt::DirectConnection);
    looping->start();
    AppExit::endThread(looping);

    // A thread that polls its interruption; its stop runs on the application's thread.
    QThread *polling = QThread::create([] {
        while (!QThread::currentThread()->isInterruptionRequested())
            QThread::msleep(5);
        g_seen.interrupted = true;
    });
    polling->start();
    AppExit::endThread(polling, [] { g_seen.stopOnAppThread = QThread::currentThreadId() == g_appThread; });

    // One that ends only when released, after the application.
    g_stuckThread = QThread::create([] { g_stuck.acquire(); });
    g_stuckThread->setObjectName("stuck");
    g_stuckThread->start();
    AppExit::endThread(g_stuckThread, {}, 200);
    QVERIFY(looping->isRunning() && polling->isRunning() && g_stuckThread->isRunning());
}

int main(int argc, char *argv[])
{
    int result = 0;
    g_log.reset(new TestSupport::LogCapture);
    {
        QCoreApplication app(argc, argv);
        TestAppExit test;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&test, argc, argv);
    }
    QStringList failures;
    if (g_seen.deleted != QStringList({"second", "first"}))
        failures << "objects deleted: " + g_seen.deleted.join(", ");
    if (!g_seen.appSetAtDeletes)
        failures << "objects deleted after the instance pointer was cleared";
    if (!g_seen.loopQuit)
        failures << "the event loop thread did not end";
    if (!g_seen.interrupted || !g_seen.stopOnAppThread)
        failures << "the polling thread was not interrupted, or its stop ran elsewhere";
    if (!g_log->contains("AppExit: a thread still runs after 200 ms: QThread \"stuck\""))
        failures << "no warning for the thread that did not end";
    g_stuck.release();
    g_stuckThread->wait();
    for (const QString &f : qAsConst(failures))
        std::fprintf(stderr, "FAIL!  : at the end: %s\n", qPrintable(f));
    return failures.isEmpty() ? result : 1;
}

#include "tst_appexit.moc"
