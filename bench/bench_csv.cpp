// CSV coding and decoding cost per field; run at several sizes to see that
// the cost grows linearly with the number of fields.
#include "core/csvcodec.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kFieldsPerRow = 10;

QList<QStringList> makeRows(int fields, bool awkward)
{
    QList<QStringList> rows;
    rows.reserve(fields / kFieldsPerRow);
    for (int r = 0; r < fields / kFieldsPerRow; ++r) {
        QStringList row;
        row.reserve(kFieldsPerRow);
        for (int c = 0; c < kFieldsPerRow; ++c) {
            if (awkward)
                row << QStringLiteral("v\"%1,\r\n%2\"").arg(r).arg(c);
            else
                row << QString::number(r * kFieldsPerRow + c);
        }
        rows << row;
    }
    return rows;
}

void BM_CsvCoding(benchmark::State &state)
{
    const int fields = int(state.range(0));
    const QList<QStringList> rows = makeRows(fields, state.range(1) != 0);
    CSVCodec codec;
    for (auto _ : state) {
        QString text = codec.coding(rows);
        benchmark::DoNotOptimize(text.constData());
    }
    state.SetItemsProcessed(state.iterations() * fields);
    state.counters["ns_per_field"] = benchmark::Counter(
        double(state.iterations()) * fields,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CsvDecoding(benchmark::State &state)
{
    const int fields = int(state.range(0));
    CSVCodec codec;
    const QString text = codec.coding(makeRows(fields, state.range(1) != 0));
    for (auto _ : state) {
        QList<QStringList> rows = codec.decoding(text);
        benchmark::DoNotOptimize(rows.size());
    }
    state.SetItemsProcessed(state.iterations() * fields);
    state.counters["ns_per_field"] = benchmark::Counter(
        double(state.iterations()) * fields,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Arguments: number of fields, quoted fields holding quotes, commas and line ends.
void sizes(benchmark::internal::Benchmark *b)
{
    for (int awkward : {0, 1})
        for (int fields : {100000, 1000000})
            b->Args({fields, awkward});
    b->ArgNames({"fields", "quoted"})->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_CsvCoding)->Apply(sizes);
BENCHMARK(BM_CsvDecoding)->Apply(sizes);

BENCHMARK_MAIN();
