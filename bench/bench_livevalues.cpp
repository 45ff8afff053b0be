/*
 * Measures how fast a VariableMonitor turns panel text into variable changes, with a plain JSON
 * parse as the yardstick. Each monitor run builds a Fixture, which holds the variables, the
 * monitor and two prebuilt texts, then feeds those texts by turns in slices. The monitor's change
 * signal drives a counter, and after the loop it must equal iterations times variables, or the run
 * is reported as an error.
 */
#include "devices/memoryblockvariable.h"
#include "devices/variablemonitor.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// Live values: one panel message of 5,000 variables arriving in TCP-sized
// pieces, split, parsed and applied, against one QJsonDocument::fromJson of
// the whole text.
namespace {

constexpr int kVariables = 5000;
constexpr int kChunk = 1460;
const char *const kPanel = "127.0.0.50";

int typeOf(int id)
{
    static const int types[] = {0, 1, 2, 3, 6, 7, 8};
    // Id 5 picks index 5, type 7; id 7 wraps to index 0, type 0. The message and the fixture both
    // ask here, so a record's type matches its variable's.
    return types[id % 7];
}

// Every value differs between the two rounds, so each delivery changes all
// variables.
QByteArray message(int round, bool extraMember = false)
{
    QJsonArray data;
    for (int id = 1; id <= kVariables; ++id) {
        const int type = typeOf(id);
        QString value;
        switch (type) {
        case 6: value = QString::number(id * 0.25 + round, 'f', 2); break;
        case 7: value = QStringLiteral("text %1 round %2, 温度").arg(id).arg(round); break;
        case 8: value = round ? QStringLiteral("1,0,1,1") : QStringLiteral("0,1,0,0"); break;
        default: value = QString::number(id * 3 + round); break;
        }
        // QJsonObject keeps its keys sorted, so the text has dataType, value, varId whatever the
        // order here, and "data" comes before "sn".
        QJsonObject record{{"varId", id}, {"dataType", type}, {"value", value}};
        if (extraMember)
            record.insert("quality", 1);
        data.append(record);
    }
    return QJsonDocument(QJsonObject{{"sn", kPanel}, {"data", data}}).toJson(QJsonDocument::Compact);
}

struct Fixture
{
    // Declared before the monitor so that it is destroyed after it: the monitor is given raw
    // pointers to these variables.
    std::vector<std::unique_ptr<MemoryBlockVariable>> owned;
    std::unique_ptr<VariableMonitor> monitor;
    QByteArray messages[2];
    long changes = 0;

    explicit Fixture(bool extraMember = false)
    {
        QMap<int, MemoryBlockVariable *> map;
        for (int id = 1; id <= kVariables; ++id) {
            int type = typeOf(id);
            // Type 8 gets four elements to match its four-part values such as "0,1,0,0".
            auto v = std::make_unique<MemoryBlockVariable>(0, type, type == 8 ? 4 : 1);
            v->setId(id);
            map.insert(id, v.get());
            owned.push_back(std::move(v));
        }
        monitor = std::make_unique<VariableMonitor>(QString::fromLatin1(kPanel));
        monitor->setVariables(map);
        // The lambda holds this, so a Fixture must stay where it was built.
        QObject::connect(monitor.get(), &VariableMonitor::variableChanged, [this](const VariableInfo &) { ++changes; });
        messages[0] = message(0, extraMember);
        messages[1] = message(1, extraMember);
    }
};

void BM_FromJsonWhole(benchmark::State &state)
{
    const QByteArray text = message(0);
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
    state.counters["bytes"] = text.size();
}
BENCHMARK(BM_FromJsonWhole)->Unit(benchmark::kMillisecond);

void BM_LiveValuesChunked(benchmark::State &state)
{
    Fixture f;
    int round = 0;
    for (auto _ : state) {
        const QByteArray &text = f.messages[round];
        // Flips 0 and 1; sending one text twice running would bring no new values to count.
        round ^= 1;
        // The slices point into the fixture's text without a copy, and a cut may fall inside a
        // number or a multi-byte character. The last slice is whatever remains.
        for (int i = 0; i < text.size(); i += kChunk)
            f.monitor->receiveData(QByteArray::fromRawData(text.constData() + i, qMin(kChunk, text.size() - i)));
    }
    if (f.changes != long(state.iterations()) * kVariables)
        state.SkipWithError("not every variable changed");
    // Close rather than exact, as the texts differ slightly in length: id 39 is "9.75" in round 0
    // and "10.75" in round 1.
    state.SetBytesProcessed(int64_t(state.iterations()) * f.messages[0].size());
}
BENCHMARK(BM_LiveValuesChunked)->Unit(benchmark::kMillisecond);

// The same message with one member more per record, which the direct reader
// leaves to the JSON parser.
void BM_LiveValuesChunkedGeneralRoad(benchmark::State &state)
{
    Fixture f(true);
    int round = 0;
    for (auto _ : state) {
        const QByteArray &text = f.messages[round];
        round ^= 1;
        for (int i = 0; i < text.size(); i += kChunk)
            f.monitor->receiveData(QByteArray::fromRawData(text.constData() + i, qMin(kChunk, text.size() - i)));
    }
    if (f.changes != long(state.iterations()) * kVariables)
        state.SkipWithError("not every variable changed");
}
BENCHMARK(BM_LiveValuesChunkedGeneralRoad)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Keep the per-message debug lines out of the figures.
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
