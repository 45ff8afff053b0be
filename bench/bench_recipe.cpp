// A 50 MB recipe CSV (10 groups x 5,000 elements x 100 recipes) converted to
// the recipe file, beside a bare read of the same file into cells.
#include "downloadrecipeutil.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextStream>

#include <benchmark/benchmark.h>

namespace {

// Writes the CSV when constructed and owns the directory holding it and the converted output.
struct Fixture
{
    QTemporaryDir dir;
    QString csv;
    Fixture()
    {
        csv = dir.filePath(QStringLiteral("big.csv"));
        QFile f(csv);
        f.open(QIODevice::WriteOnly);
        // Declared after f and so destroyed before it, which flushes the stream into a file that
        // is still open.
        QTextStream out(&f);
        // Set before the first write so that the Chinese headings are encoded as GBK, which the
        // bare read decodes.
        out.setCodec(QTextCodec::codecForName("GBK"));
        for (int g = 0; g < 10; ++g) {
            out << QStringLiteral("名称:G%1\n描述:D\n配方长度:5000\n配方总数:100\n数据类别:32位整数\n"
                                  "是否写配方到PLC:否\n是否从PLC读取地址:否\n").arg(g);
            for (int j = 0; j < 100; ++j)
                out << 'R' << j << ',';
            out << '\n';
            for (int e = 0; e < 5000; ++e) {
                // Values run from 0 in the first row to 35092 at the end of the last (4999 * 7 +
                // 99). Every cell is followed by a comma, so splitting a line gives 101 parts, the
                // last one empty.
                for (int j = 0; j < 100; ++j)
                    out << (e * 7 + j) % 100000 << ',';
                out << '\n';
            }
        }
    }
};

// The file is written at the first call, which both benchmarks make ahead of their timed loop.
Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_BareReadIntoCells(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        QFile file(f.csv);
        file.open(QIODevice::ReadOnly);
        const QString text = QTextCodec::codecForName("GBK")->toUnicode(file.readAll());
        QVector<QStringList> rows;
        for (const QStringRef &line : text.splitRef(QLatin1Char('\n')))
            rows.append(line.toString().split(QLatin1Char(',')));
        benchmark::DoNotOptimize(rows.size());
    }
}

void BM_ConvertRecipeCsv(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString out = f.dir.filePath(QStringLiteral("out.bin"));
    for (auto _ : state) {
        DownLoadRecipeUtil util;
        // Starts as false, so a conversion that never reports success counts as failed.
        bool ok = false;
        util.convertToFile(10, 0, 1, f.csv, out, &ok);
        if (!ok)
            state.SkipWithError("conversion failed");
    }
}

} // namespace

BENCHMARK(BM_BareReadIntoCells)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ConvertRecipeCsv)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
