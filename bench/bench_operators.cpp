// Building one screen of 150 controls, and re-applying a language to its
// items, in the large project against a project that holds only that screen.
#include "project/objects/pomanager.h"
#include "screen/abstractitem.h"
#include "screen/operators/itemoperator.h"
#include "screen/operators/sceneoperator.h"
#include "screen/scene.h"
#include "tests/support/projectdbbuilder.h"

#include <QApplication>
#include <QTemporaryDir>

#include "bench/guibenchmain.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QTemporaryDir &dir()
{
    static QTemporaryDir d;
    return d;
}

// Drops Qt's messages, so that writing them does not count in the timings.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// The store of a builder project: 200 screens of 150 controls, or one.
const QString &store(bool large)
{
    static const QString keys[2] = {QStringLiteral("one-screen"), QStringLiteral("large")};
    static bool loaded[2] = {false, false};
    const QString &key = keys[large ? 1 : 0];
    // A project is written and loaded once per process, on the first call that asks for it; later
    // calls only return its key, so both benchmarks use the same loaded data.
    if (!loaded[large]) {
        const QString path = dir().filePath(key + QStringLiteral(".dat"));
        const projectdb::Size size = large ? projectdb::Size{200, 150, 3, 5000, 8, 1000}
                                           : projectdb::Size{1, 150, 3, 5000, 8, 1000};
        if (!projectdb::write(path, 42, size) || !POManager::instance(key)->updatePOMap(path))
            qFatal("the project could not be made");
        loaded[large] = true;
    }
    return key;
}

// Screen 1 of both projects is the same 150 controls.
std::unique_ptr<Scene> buildScreen(const QString &key)
{
    // The operator is given only a screen id, so the project must be selected before it builds.
    POManager::setCurrentKey(key);
    SceneOperator op;
    std::unique_ptr<Scene> scene(static_cast<Scene *>(op.createVo(0)));
    // The count ensures that both project sizes time the same amount of work.
    if (!op.updateVo(scene.get(), 1) || scene->topLevelItems().size() != 150)
        qFatal("the screen was not built");
    return scene;
}

void BM_BuildScreen(benchmark::State &state)
{
    // Called before the loop, so that making and loading the project is not timed.
    const QString &key = store(state.range(0) != 0);
    const QtMessageHandler previous = qInstallMessageHandler(quiet);
    for (auto _ : state) {
        std::unique_ptr<Scene> scene = buildScreen(key);
        benchmark::DoNotOptimize(scene.get());
        scene.reset();
        // Control does not return to an event loop between iterations, so objects released with
        // deleteLater() would pile up; deleting them here makes teardown part of the timed work.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    qInstallMessageHandler(previous);
}
BENCHMARK(BM_BuildScreen)->Arg(0)->Arg(1)->ArgName("large")->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ApplyLanguage(benchmark::State &state)
{
    const QString &key = store(state.range(0) != 0);
    const QtMessageHandler previous = qInstallMessageHandler(quiet);
    std::unique_ptr<Scene> scene = buildScreen(key);
    // The screen is built and its items are listed once, which leaves only the text updates in the
    // loop.
    const QList<AbstractItem *> items = scene->abstractItems();
    int language = 0;
    for (auto _ : state) {
        // Runs 1, 2, 0, 1 and so on, so no pass applies the language that the items already have
        // from the pass before.
        language = (language + 1) % 3;
        for (AbstractItem *item : items)
            ItemOperator::updateText(item, language);
    }
    qInstallMessageHandler(previous);
}
BENCHMARK(BM_ApplyLanguage)->Arg(0)->Arg(1)->ArgName("large")->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    return runGuiBenchmarks(argc, argv);
}
