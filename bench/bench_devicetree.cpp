#include "devicetree/devicetreewidget.h"
#include "devicetree/devicetreeitem.h"
#include "devicetree/rowforms.h"
#include "devicetree/treegroupitem.h"

#include "cloud/clientrequest.h"
#include "core/ostrelconfiguremanager.h"
#include "devices/devicemanager.h"
#include "tests/support/cloudserver.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QTreeWidget>

#include "bench/guibenchmain.h"

#include <benchmark/benchmark.h>

#include <memory>

// The device tree against bare QTreeWidgets holding the same row widgets:
// - fill: 10,000 compact rows from DeviceManager::added records; re-sort: one
//   setSortMethod over them; both against a bare fill of 10,000 items;
// - search: one keystroke in group mode (filter and group recount) against a
//   bare loop hiding the same items by a case-insensitive match;
// - the switch to compact rows at 200 full rows (clear, then the same 200
//   records as compact rows) against deleting the same full-row widgets and
//   filling the compact ones in a bare QTreeWidget;
// - paged fill: the tree shown, the records coming 20 a page with the event
//   loop run after each page, as the cloud list fills it; the counters give
//   the cost of a page at the start and at the end (flat when a page's cost
//   does not grow with the rows already shown).
namespace {

// BENCH_TREE_ROWS overrides the 10,000 rows (quick looks at the scaling).
const int kRows = qEnvironmentVariableIsSet("BENCH_TREE_ROWS") ? qEnvironmentVariableIntValue("BENCH_TREE_ROWS") : 10000;
constexpr int kSwitchRows = 200;
constexpr int kGroups = 20;

DeviceInfo recordOf(int i)
{
    DeviceInfo d;
    d.setDeviceSn(QStringLiteral("SN%1").arg((i * 7919) % 100000, 6, 10, QLatin1Char('0')));
    d.setDeviceName(QStringLiteral("Panel %1").arg(i));
    d.setGroupName(QStringLiteral("Group %1").arg(i % kGroups));
    d.setDeviceStatus(i % 3 ? 1 : 0);
    d.setBindStatus(1);
    d.setWarningNum(i % 5);
    return d;
}

// The compact row's widget as the row builds it (same widgets and style sheets).
QWidget *compactWidget(const DeviceInfo &info)
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("treeItemWidgetLite"));
    w->setStyleSheet(QStringLiteral(
        "QWidget#treeItemWidgetLite{background-color: transparent;border-bottom: 1px solid rgba(0,0,0,8%);}"));
    w->setMinimumHeight(56);
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    auto *check = new QCheckBox(w);
    check->setVisible(false);
    layout->addWidget(check, 0, Qt::AlignVCenter);
    auto *name = new QLabel(info.deviceName(), w);
    name->setTextInteractionFlags(Qt::NoTextInteraction);
    name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    name->setStyleSheet(info.isOnline() ? QStringLiteral("color: rgb(39, 174, 96); font-size: 11.5pt;")
                                        : QStringLiteral("font-size: 11.5pt;"));
    layout->addWidget(name, 1, Qt::AlignVCenter);
    auto *badge = new QLabel(w);
    badge->setAlignment(Qt::AlignCenter);
    badge->setMinimumSize(22, 18);
    badge->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    badge->setStyleSheet(QStringLiteral("QLabel{color: white;background-color: rgb(220, 53, 69);border-radius: "
                                        "9px;padding-left: 6px;padding-right: 6px;font-size: 10pt;}"));
    if (info.warningNum() > 0)
        badge->setText(QString::number(info.warningNum()));
    else
        badge->hide();
    layout->addWidget(badge, 0, Qt::AlignVCenter);
    auto *serial = new QLabel(info.deviceSn(), w);
    serial->setTextInteractionFlags(Qt::NoTextInteraction);
    serial->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    serial->setStyleSheet(QStringLiteral("color: rgba(0,0,0,60%); font-size: 10.5pt;"));
    layout->addWidget(serial, 0, Qt::AlignVCenter);
    return w;
}

// The full row's widget as the row builds it.
QWidget *fullWidget(const DeviceInfo &info, RowForms::InternetDeviceItemWidget &form)
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("treeItemWidget"));
    w->setStyleSheet(QStringLiteral("background-color: transparent;"));
    form.setupUi(w);
    form.labelDeviceName->setText(info.deviceName());
    form.labelSerialNumber->setText(info.deviceSn());
    form.widgetActions->hide();
    return w;
}

void bareFill(QTreeWidget &tree, int rows)
{
    for (int i = 0; i < rows; ++i) {
        auto *item = new QTreeWidgetItem(&tree);
        tree.setItemWidget(item, 0, compactWidget(recordOf(i)));
    }
}

// The cloud the tree's pollers ask: empty lists.
struct Cloud
{
    Cloud()
    {
        server.listen();
        server.setDefaultHandler(
            [](const CloudRequest &) { return CloudReply::ok2(QJsonObject{{"list", QJsonArray()}}); });
        ClientRequest::setHostName(server.baseUrl());
        ClientRequest::setToken("bench");
        OstrelConfigureManager::instance()->setApiMode(2);
    }
    CloudServer server;
};

Cloud &cloud()
{
    static Cloud c;
    return c;
}

std::unique_ptr<DeviceTreeWidget> makeTree(int mode)
{
    cloud();
    OstrelConfigureManager::instance()->viewMode = mode;
    auto tree = std::make_unique<DeviceTreeWidget>();
    DeviceManager::instance()->stop();
    tree->resize(400, 800);
    return tree;
}

void drain()
{
    // Twice: deleted rows leave their widgets to the next round.
    for (int round = 0; round < 2; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void fillFromService(int rows)
{
    DeviceManager *devices = DeviceManager::instance();
    for (int i = 0; i < rows; ++i)
        emit devices->added(recordOf(i));
}

void BM_TreeFill(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = makeTree(2);
        drain();
        state.ResumeTiming();
        fillFromService(kRows);
        benchmark::DoNotOptimize(tree->itemCount());
        state.PauseTiming();
        tree.reset();
        drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TreeFill)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TreePagedFill(benchmark::State &state)
{
    const int rows = int(state.range(0));
    constexpr int kPage = 20;
    constexpr int kSpan = 10; // pages averaged at each end
    double first = 0;
    double last = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = makeTree(2);
        tree->show();
        drain();
        state.ResumeTiming();
        DeviceManager *devices = DeviceManager::instance();
        const int pages = rows / kPage;
        QElapsedTimer clock;
        first = last = 0;
        for (int p = 0; p < pages; ++p) {
            clock.start();
            for (int i = p * kPage; i < (p + 1) * kPage; ++i)
                emit devices->added(recordOf(i));
            emit devices->updated();
            QCoreApplication::processEvents();
            const double ms = clock.nsecsElapsed() / 1e6;
            if (p < kSpan)
                first += ms / kSpan;
            else if (p >= pages - kSpan)
                last += ms / kSpan;
        }
        benchmark::DoNotOptimize(tree->itemCount());
        state.PauseTiming();
        tree.reset();
        drain();
        state.ResumeTiming();
    }
    state.counters["first_page_ms"] = first;
    state.counters["last_page_ms"] = last;
    state.counters["last_over_first"] = first > 0 ? last / first : 0;
}
BENCHMARK(BM_TreePagedFill)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TreeSort(benchmark::State &state)
{
    auto tree = makeTree(2);
    fillFromService(kRows);
    int method = 0;
    for (auto _ : state) {
        method = method == 0 ? 1 : 0;
        tree->setSortMethod(method);
        state.PauseTiming();
        drain();
        state.ResumeTiming();
    }
    // Nothing of this tree is left in the event queue for the next benchmark.
    tree.reset();
    drain();
}
BENCHMARK(BM_TreeSort)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BareFill(benchmark::State &state)
{
    for (auto _ : state) {
        QTreeWidget tree;
        tree.resize(400, 800);
        bareFill(tree, kRows);
        benchmark::DoNotOptimize(tree.topLevelItemCount());
        state.PauseTiming();
        tree.clear();
        drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareFill)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TreeSearch(benchmark::State &state)
{
    drain();
    auto tree = makeTree(2);
    fillFromService(kRows);
    tree->enableGroup(true);
    drain();
    const QString keys[] = {QStringLiteral("panel 12"), QStringLiteral("panel 1")};
    int k = 0;
    for (auto _ : state) {
        tree->search(keys[k]);
        k ^= 1;
    }
}
BENCHMARK(BM_TreeSearch)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BareSearch(benchmark::State &state)
{
    QTreeWidget tree;
    tree.resize(400, 800);
    drain();
    QList<QTreeWidgetItem *> items;
    QStringList texts;
    for (int i = 0; i < kRows; ++i) {
        const DeviceInfo d = recordOf(i);
        auto *item = new QTreeWidgetItem(&tree);
        tree.setItemWidget(item, 0, compactWidget(d));
        items << item;
        texts << d.deviceName() + QLatin1Char(' ') + d.deviceSn();
    }
    const QString keys[] = {QStringLiteral("panel 12"), QStringLiteral("panel 1")};
    int k = 0;
    for (auto _ : state) {
        for (int i = 0; i < items.size(); ++i)
            items.at(i)->setHidden(!texts.at(i).contains(keys[k], Qt::CaseInsensitive));
        k ^= 1;
    }
}
BENCHMARK(BM_BareSearch)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_TreeSwitchToCompact(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = makeTree(1);
        fillFromService(kSwitchRows);
        drain();
        state.ResumeTiming();
        tree->clear(true);
        drain();
        OstrelConfigureManager::instance()->viewMode = 2;
        fillFromService(kSwitchRows);
        benchmark::DoNotOptimize(tree->itemCount());
        state.PauseTiming();
        tree.reset();
        drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TreeSwitchToCompact)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BareSwitchToCompact(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTreeWidget tree;
        tree.resize(400, 800);
        std::vector<RowForms::InternetDeviceItemWidget> forms(kSwitchRows);
        for (int i = 0; i < kSwitchRows; ++i) {
            auto *item = new QTreeWidgetItem(&tree);
            tree.setItemWidget(item, 0, fullWidget(recordOf(i), forms[size_t(i)]));
        }
        drain();
        state.ResumeTiming();
        tree.clear();
        drain();
        bareFill(tree, kSwitchRows);
        benchmark::DoNotOptimize(tree.topLevelItemCount());
        state.PauseTiming();
        tree.clear();
        drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareSwitchToCompact)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    return runGuiBenchmarks(argc, argv, "*.debug=false;*.warning=false");
}
