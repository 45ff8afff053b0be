/*
 * Sorts the same 10,000 names with QString's own order and with naturalLessThan, so the gap
 * between the two figures is the cost of the comparison. Each iteration sorts a fresh copy of one
 * shared list, made while the clock is paused.
 */
#include "core/naturalorder.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>

namespace {

// 10,000 device-like names: a few prefixes with running numbers, some without.
QStringList makeNames()
{
    static const char *prefixes[] = {"Line ", "Pump", "Station-", "Zone ", "area", "HMI_", "Tank "};
    // The fixed seed gives the same names in each run, so figures from separate runs can be
    // compared.
    QRandomGenerator rng(1234);
    QStringList names;
    names.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        QString name = QLatin1String(prefixes[rng.bounded(int(std::size(prefixes)))]);
        if (rng.bounded(10) != 0)
            name += QString::number(rng.bounded(5000));
        names << name;
    }
    return names;
}

const QStringList &names()
{
    static const QStringList list = makeNames();
    return list;
}

void BM_PlainSort(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QStringList copy = names();
        // The copy shares its data with the static list until it detaches; without this, begin()
        // would do the copying inside the timed part.
        copy.detach();
        state.ResumeTiming();
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.constFirst().constData());
    }
}
BENCHMARK(BM_PlainSort)->Unit(benchmark::kMillisecond);

void BM_NaturalSort(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QStringList copy = names();
        copy.detach();
        state.ResumeTiming();
        std::sort(copy.begin(), copy.end(), naturalLessThan);
        benchmark::DoNotOptimize(copy.constFirst().constData());
    }
}
BENCHMARK(BM_NaturalSort)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
