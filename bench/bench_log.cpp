// Lines per second through the log handler, from one and from four threads,
// into a log folder under a temporary working directory.
#include "core/loghandler.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

static void BM_LogLine(benchmark::State &state)
{
    const QString text = QStringLiteral("ClientRequest::onFinished: request %1 finished with status 200")
                             .arg(state.thread_index());
    const QMessageLogContext context;
    for (auto _ : state)
        logMessageHandler(QtDebugMsg, context, text);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogLine)->Threads(1)->Threads(4)->UseRealTime();

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return 1;
    setLogAccount(QStringLiteral("13800138000"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QDir::setCurrent(QDir::tempPath());
    return 0;
}
