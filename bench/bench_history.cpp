#include "history/historicaldataexportoperator.h"
#include "history/historicaldatagraphview.h"
#include "history/historicaldatatableview.h"
#include "history/smarthistoricaldatamodel.h"

#include "core/csvcodec.h"
#include "cloud/listhistoricaldataoperator.h"
#include "devices/memoryblockvariable.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QValueAxis>
#include <QtCharts/QLineSeries>

#include "bench/guibenchmain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

// Historical data: the loaded-rows export of N rows x 20 variables with 90 %
// of the cells empty, against CSVCodec::coding plus the write of the same rows
// already filled; and a 200-row page appended to a chart of 10 series at the
// 10,001-point limit, with the next redraw and one offscreen paint, against a
// bare QLineSeries::replace of the same lists plus the same paint.
namespace {

constexpr int kVariables = 20;
constexpr int kSeries = 10;
constexpr int kLimit = 10001;
constexpr int kPage = 200;
const int kStart = 1700000000;

struct Variables
{
    explicit Variables(int count)
    {
        for (int i = 0; i < count; ++i) {
            int type = 3;
            owned.push_back(std::make_unique<MemoryBlockVariable>(0, type, 1));
            owned.back()->setId(i + 1);
            owned.back()->setName(QStringLiteral("v%1").arg(i + 1));
            owned.back()->setCaption(QStringLiteral("变量%1").arg(i + 1));
            list << owned.back().get();
        }
    }
    std::vector<std::unique_ptr<MemoryBlockVariable>> owned;
    QList<QPointer<MemoryBlockVariable>> list;
};

// One cell in ten holds a value; the pattern differs per column.
HistoricalDataModel::Batch sparseRows(int rows)
{
    HistoricalDataModel::Batch values;
    for (int r = 0; r < rows; ++r) {
        QHash<int, VariableInfo> &cells = values[kStart + r];
        for (int c = 0; c < kVariables; ++c) {
            if ((r + c * 3) % 10 != 0)
                continue;
            VariableInfo info;
            info.setSampleTime(kStart + r);
            info.setVarId(c + 1);
            info.setValue(QString::number((r * 7 + c) % 1000) + QStringLiteral(".5"));
            cells.insert(c + 1, info);
        }
    }
    return values;
}

void BM_ExportLoadedRows(benchmark::State &state)
{
    const int rows = int(state.range(0));
    Variables vars(kVariables);
    SmartHistoricalDataModel model;
    model.setVars(vars.list);
    model.append(sparseRows(rows));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.csv"));
    for (auto _ : state) {
        auto *op = new HistoricalDataExportOperator(path, &model, false, nullptr);
        if (!op->start() || !QFile::exists(path))
            state.SkipWithError("export failed");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.SetComplexityN(rows);
}
BENCHMARK(BM_ExportLoadedRows)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_CodingFilledRows(benchmark::State &state)
{
    const int rows = int(state.range(0));
    Variables vars(kVariables);
    SmartHistoricalDataModel model;
    model.setVars(vars.list);
    model.append(sparseRows(rows));
    // The same lines the export writes, already filled.
    QList<QStringList> lines;
    QStringList header = model.headerTexts(Qt::Horizontal);
    header.removeFirst();
    header.prepend(QString());
    lines << header;
    for (int r = 0; r < rows; ++r) {
        QStringList line{QString::number(r + 1)};
        for (int c = 1; c < model.columnCount(); ++c)
            line << model.data(r, c).toString();
        lines << line;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.csv"));
    for (auto _ : state) {
        CSVCodec codec;
        const QByteArray bytes = codec.coding(lines).toLocal8Bit();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            state.SkipWithError("write failed");
    }
    state.SetComplexityN(rows);
}
BENCHMARK(BM_CodingFilledRows)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

HistoricalDataModel::Batch densePage(int newest, int rows)
{
    HistoricalDataModel::Batch values;
    for (int r = 0; r < rows; ++r) {
        const int t = newest - r;
        QHash<int, VariableInfo> &cells = values[t];
        for (int c = 0; c < kSeries; ++c) {
            VariableInfo info;
            info.setSampleTime(t);
            info.setVarId(c + 1);
            info.setValue(QString::number((t + c * 13) % 97));
            cells.insert(c + 1, info);
        }
    }
    return values;
}

void paint(QWidget &view, QImage &image)
{
    QPainter painter(&image);
    view.render(&painter);
}

// Touches every value of the page, as its parse from the reply has just done.
qint64 touch(const HistoricalDataModel::Batch &page)
{
    qint64 sum = 0;
    for (auto it = page.cbegin(); it != page.cend(); ++it) {
        for (const VariableInfo &info : it.value())
            sum += info.value().size() + info.varId();
    }
    return sum;
}

// One 200-row page of 10 variables taken by the paged model while it holds
// 900, 9,000 or 90,000 rows, reached page by page as the program pages. The
// model is filled once; after each timed page the page's rows are taken off
// again untimed, so every page meets the same rows, and the page is read
// through first, so it comes warm for every size alike; fifteen short
// repetitions, taking turns, for a median that the machine's load moves
// little. With shown set, the page's table shows the model and paints after
// the page, as on screen.
void pageWithRowsHeld(benchmark::State &state, bool shown)
{
    const int held = int(state.range(0));
    Variables vars(kSeries);
    const int newest = kStart + 1000000;
    SmartHistoricalDataModel model;
    model.setVars(vars.list);
    int page = 0;
    for (int rows = 0; rows < held; rows += kPage, ++page) {
        model.listDataOperator()->setCurrentPage(page);
        model.append(densePage(newest - rows, qMin(kPage, held - rows)));
    }
    const HistoricalDataModel::Batch next = densePage(newest - held, kPage);
    std::unique_ptr<HistoricalDataTableView> table;
    QImage image;
    if (shown) {
        table.reset(new HistoricalDataTableView);
        table->resize(1000, 600);
        table->setModel(&model);
        table->setColumnHidden(0, true);
        table->show();
        image = QImage(table->size(), QImage::Format_ARGB32_Premultiplied);
        paint(*table, image);
    }
    model.listDataOperator()->setCurrentPage(page);
    for (auto _ : state) {
        state.PauseTiming();
        benchmark::DoNotOptimize(touch(next));
        state.ResumeTiming();
        model.append(next);
        if (shown) {
            QCoreApplication::sendPostedEvents();
            paint(*table, image);
        }
        state.PauseTiming();
        if (model.rowCount() != held + kPage)
            state.SkipWithError("the page was not taken");
        model.removeRows(held, kPage);
        if (shown)
            QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
    state.counters["rows_held"] = double(held);
}

void BM_PageWithRowsHeld(benchmark::State &state)
{
    pageWithRowsHeld(state, false);
}
BENCHMARK(BM_PageWithRowsHeld)->Arg(900)->Arg(9000)->Arg(90000)->Unit(benchmark::kMillisecond)->Iterations(1000)->Repetitions(15);

void BM_PageWithRowsHeldShown(benchmark::State &state)
{
    pageWithRowsHeld(state, true);
}
BENCHMARK(BM_PageWithRowsHeldShown)->Arg(900)->Arg(9000)->Arg(90000)->Unit(benchmark::kMillisecond)->Iterations(100)->Repetitions(7);

void BM_ChartAppendPage(benchmark::State &state)
{
    Variables vars(kSeries);
    HistoricalDataModel model;
    model.setVars(vars.list);
    HistoricalDataGraphView view;
    view.resize(1000, 600);
    view.setModel(&model);
    // 10 series at the limit: 10,001 rows, newest first.
    int newest = kStart + 1000000;
    model.append(densePage(newest, kLimit));
    newest -= kLimit;
    view.refreshGraph();
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        model.append(densePage(newest, kPage));
        newest -= kPage;
        view.refreshGraph();
        paint(view, image);
    }
}
BENCHMARK(BM_ChartAppendPage)->Unit(benchmark::kMillisecond);

void BM_ChartReplaceBare(benchmark::State &state)
{
    QtCharts::QChartView view;
    view.resize(1000, 600);
    QtCharts::QChart *chart = view.chart();
    chart->setAnimationOptions(QtCharts::QChart::NoAnimation);
    view.setRenderHint(QPainter::Antialiasing, true);
    QList<QtCharts::QLineSeries *> series;
    QList<QVector<QPointF>> lists;
    for (int s = 0; s < kSeries; ++s) {
        auto *line = new QtCharts::QLineSeries;
        chart->addSeries(line);
        line->setName(QStringLiteral("变量%1").arg(s + 1));
        series << line;
        QVector<QPointF> points;
        for (int i = 0; i < kLimit; ++i)
            points << QPointF(double(kStart + i) * 1000.0, double((i + s * 13) % 97));
        lists << points;
    }
    // The same axes as the history chart, over the whole of the data, so the
    // paint draws every line as the chart does.
    auto *x = new QtCharts::QDateTimeAxis;
    x->setTickCount(5);
    x->setFormat(QStringLiteral("MM/dd-HH:mm:ss"));
    x->setRange(QDateTime::fromMSecsSinceEpoch(qint64(kStart) * 1000),
                QDateTime::fromMSecsSinceEpoch(qint64(kStart + kLimit - 1) * 1000));
    auto *y = new QtCharts::QValueAxis;
    y->setRange(-12, 108);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QtCharts::QLineSeries *line : series) {
        line->attachAxis(x);
        line->attachAxis(y);
    }
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (int s = 0; s < kSeries; ++s)
            series.at(s)->replace(lists.at(s));
        paint(view, image);
    }
}
BENCHMARK(BM_ChartReplaceBare)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The repetitions take turns, so a change in the machine's load falls on
    // every size alike (unless the command line sets the flag itself).
    std::vector<char *> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(args.begin(), args.end(), [](const char *a) {
            return std::strncmp(a, "--benchmark_enable_random_interleaving", 38) == 0;
        }))
        args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    args.push_back(nullptr);
    return runGuiBenchmarks(count, args.data());
}
