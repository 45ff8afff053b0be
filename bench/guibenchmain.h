#pragma once
// The main() of a benchmark that needs a QApplication: offscreen, debug lines
// off (and more, through rules), then every benchmark the command line names.

#include <QApplication>
#include <QByteArray>

#include <benchmark/benchmark.h>

inline int runGuiBenchmarks(int argc, char **argv, const QByteArray &loggingRules = "*.debug=false")
{
    qputenv("QT_LOGGING_RULES", loggingRules);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
