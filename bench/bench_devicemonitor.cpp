// One DeviceMonitor turn on a 10,000-device account (500 pages of 20):
// reading a page and comparing it with the full table, against a bare JSON
// parse of the same page bytes.

#include "core/ostrelconfiguremanager.h"
#include "devices/devicemonitor.h"
#include "core/jsonparser.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kDevices = 10000;
constexpr int kPageSize = 20;

// The reply bodies of every page, as the cloud sends them in API mode 2.
const QList<QByteArray> &pages()
{
    static const QList<QByteArray> bodies = [] {
        QList<QByteArray> list;
        for (int page = 0; page < kDevices / kPageSize; ++page) {
            QJsonArray devices;
            for (int i = page * kPageSize; i < (page + 1) * kPageSize; ++i)
                devices.append(QJsonObject{{"sn", QStringLiteral("SN%1").arg(i, 6, 10, QLatin1Char('0'))},
                                           {"name", QStringLiteral("Panel %1").arg(i)},
                                           {"status", i % 3},
                                           {"groupId", i % 17},
                                           {"firmwareVersion", "7.0.3.61"},
                                           {"bindStatus", 1},
                                           {"activeTime", 1700000000 + i},
                                           {"sort", 0},
                                           {"netStatus", 4}});
            const QJsonObject envelope{{"status", 1}, {"data", QJsonObject{{"list", devices}}}};
            list.append(QJsonDocument(envelope).toJson(QJsonDocument::Compact));
        }
        return list;
    }();
    return bodies;
}

void BM_BareParse(benchmark::State &state)
{
    const QList<QByteArray> &bodies = pages();
    int i = 0;
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(bodies.at(i++ % bodies.size()));
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(BM_BareParse);

void BM_DeviceMonitorTurn(benchmark::State &state)
{
    const QList<QByteArray> &bodies = pages();
    DeviceMonitor monitor;
    monitor.setAutoDelete(false);
    // A first circle fills the table with every device.
    for (const QByteArray &body : bodies)
        monitor.successAct(QJsonDocument::fromJson(body).object().value("data").toObject());
    if (monitor.devices().size() != kDevices)
        state.SkipWithError("the table was not filled");
    int i = 0;
    for (auto _ : state) {
        const QJsonObject data =
            QJsonDocument::fromJson(bodies.at(i++ % bodies.size())).object().value("data").toObject();
        monitor.successAct(data);
    }
}
BENCHMARK(BM_DeviceMonitorTurn);

// For reference: the parse and the reading of the records alone.
void BM_ParseAndReadDevices(benchmark::State &state)
{
    const QList<QByteArray> &bodies = pages();
    int i = 0;
    for (auto _ : state) {
        const QJsonObject data =
            QJsonDocument::fromJson(bodies.at(i++ % bodies.size())).object().value("data").toObject();
        QHash<QString, DeviceInfo> devices = JsonParser::toDeviceHash(data, 2);
        benchmark::DoNotOptimize(devices);
    }
}
BENCHMARK(BM_ParseAndReadDevices);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QCoreApplication app(argc, argv);
    // The turn's log lines go nowhere here; they are not what is measured.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    OstrelConfigureManager::instance()->setApiMode(2);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
