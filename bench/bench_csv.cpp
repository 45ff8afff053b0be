// CSV coding and decoding cost per field; run at several sizes to see that
// the cost grows linearly with the number of fields.
#include "core/csvcodec.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <limits>

#include <malloc.h>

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

// The floor of coding at each size: the same fields copied into one text
// sized first, with no quoting; what grows here grows with the machine's
// caches and page faults, not with the codec.
void BM_BareConcat(benchmark::State &state)
{
    const int fields = int(state.range(0));
    const QList<QStringList> rows = makeRows(fields, state.range(1) != 0);
    for (auto _ : state) {
        int size = 0;
        for (const QStringList &row : rows) {
            for (const QString &field : row)
                size += field.size() + 3;
            size += 2;
        }
        QString text(size, Qt::Uninitialized);
        QChar *out = text.data();
        for (const QStringList &row : rows) {
            for (const QString &field : row) {
                *out++ = QLatin1Char('"');
                std::memcpy(out, field.constData(), size_t(field.size()) * sizeof(QChar));
                out += field.size();
                *out++ = QLatin1Char('"');
                *out++ = QLatin1Char(',');
            }
            *out++ = QLatin1Char('\r');
            *out++ = QLatin1Char('\n');
        }
        benchmark::DoNotOptimize(text.constData());
    }
    state.counters["ns_per_field"] = benchmark::Counter(
        double(state.iterations()) * fields,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The floor of decoding at each size: one new text per field and one list
// per row, copied from the rows, with no parsing.
void BM_BareDeepCopy(benchmark::State &state)
{
    const int fields = int(state.range(0));
    const QList<QStringList> rows = makeRows(fields, state.range(1) != 0);
    for (auto _ : state) {
        QList<QStringList> copy;
        for (const QStringList &row : rows) {
            QStringList r;
            r.reserve(row.size());
            for (const QString &field : row)
                r.append(QString(field.constData(), field.size()));
            copy.append(r);
        }
        benchmark::DoNotOptimize(copy.size());
    }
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
BENCHMARK(BM_BareConcat)->Apply(sizes);
BENCHMARK(BM_BareDeepCopy)->Apply(sizes);

// At a million quoted fields the text passes glibc's 32 MiB limit for reusing
// freed blocks, so each run would map fresh pages while the smaller sizes
// reuse theirs; with "fresh" as the first argument that is what is measured.
// Otherwise every size runs on reused memory, which is the codec's own cost.
int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "fresh") == 0) {
        --argc;
        ++argv;
    } else {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
