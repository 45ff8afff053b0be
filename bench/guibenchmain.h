#pragma once
// The main() of a benchmark that needs a QApplication: offscreen, debug lines
// off (and more, through rules), then every benchmark the command line names.

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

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

// A home of the benchmark's own: "runtime" (owner only) and "config" under a
// temporary folder, named by XDG_RUNTIME_DIR and XDG_CONFIG_HOME. Before the
// QApplication; the caller keeps the folder.
inline QTemporaryDir *makePrivateHome()
{
    auto *home = new QTemporaryDir;
    QDir(home->path()).mkpath("runtime");
    QDir(home->path()).mkpath("config");
    ::chmod(QFile::encodeName(home->filePath("runtime")).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home->filePath("runtime")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home->filePath("config")));
    return home;
}
