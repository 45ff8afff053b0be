#include "devicetree/devicetreewidget.h"
#include "devicetree/devicetreeitem.h"
#include "devicetree/rowforms.h"
#include "devicetree/treegroupitem.h"

#include "cloud/clientrequest.h"
#include "core/ostrelconfiguremanager.h"
#include "devices/devicemanager.h"
#include "tests/support/cloudserver.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QSpacerItem>
#include <QTreeWidget>
#include <QWindow>

#include "bench/guibenchmain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

// The device tree against bare QTreeWidgets holding the same row widgets
// (the same widgets, style sheets and button group, and a QObject per row as
// the row object; BM_BareFillActions also gives every row the row's twelve
// actions and their connections, as the rows once made them at once). Sizes
// 100, 1,000 and 10,000 rows; every tree shown:
// - paged fill: the records coming 20 a page with the event loop run after
//   each page, as the cloud list fills the tree, against a bare tree filled
//   the same way; the counter longest_page_ms is the longest time one page
//   held the event loop;
// - re-sort: one setSortMethod over the filled tree against a bare fill of
//   the same rows, and against a bare tree put in the same order by Qt's
//   sort of its items, which keeps their widgets (BM_BareSort); the counters
//   readd_ms and placement_ms split its CPU time between the re-add and the
//   layout and placement the event loop then runs;
// - the deferred re-sort at the end of the cloud list, from the event loop:
//   the longest turn it holds the GUI (BM_TreeDeferredSort);
// - memory: malloc in use and resident size a row, the tree against the bare
//   tree, each filled and shown;
// - search: one keystroke in group mode (filter and group recount) against a
//   bare loop hiding the same items by a case-insensitive match;
// - the paged fill of the 199 full rows shown before that switch;
// - the switch to compact rows at 200 full rows (clear, then the same 200
//   records as compact rows) against deleting the same full-row widgets and
//   filling the compact ones in a bare QTreeWidget.
namespace {

constexpr int kSwitchRows = 200;
constexpr int kGroups = 20;
constexpr int kPage = 20;
constexpr int kReps = 5;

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

// The bare row object: its record, as a row holds it, and (on request) the
// twelve context-menu actions, each connected to a slot of the row.
class BareRow : public QObject
{
    Q_OBJECT
public:
    explicit BareRow(const DeviceInfo &info, bool withActions, QObject *parent = nullptr) : QObject(parent), info(info)
    {
        if (!withActions)
            return;
        for (const char *text : {"设备信息", "云组态", "上传/下载", "VNC", "报警", "历史数据", "PLC下载助手", "视频", "共享",
                                 "移交", "替换设备", "删除设备"}) {
            auto *action = new QAction(QString::fromUtf8(text), this);
            connect(action, &QAction::triggered, this, &BareRow::act);
            actions.append(action);
        }
    }
    DeviceInfo info;
    QList<QAction *> actions;
public slots:
    void act() {}
};

// The compact row's widget as the row builds it: the row's own line (check
// box in its button group, name label with its style sheet, painted badge and
// serial label), filled as the row fills it.
QWidget *compactWidget(const DeviceInfo &info)
{
    auto *w = new RowForms::CompactDeviceLine;
    w->checkBox->setVisible(false);
    w->nameLabel->setText(info.deviceName());
    w->nameLabel->setToolTip(info.deviceName());
    w->nameLabel->setStyleSheet(info.isOnline() ? RowForms::CompactDeviceLine::onlineStyle()
                                                : RowForms::CompactDeviceLine::offlineStyle());
    if (info.warningNum() > 0) {
        w->badgeLabel->setText(QString::number(info.warningNum()));
        w->badgeLabel->setToolTip(QString::number(info.warningNum()));
        w->badgeLabel->show();
    }
    w->serialLabel->setText(info.deviceSn());
    w->serialLabel->setToolTip(info.deviceSn());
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

// A QTreeWidget that, when asked, places its row widgets itself with the
// least work: each top-level row's widget at its row's place, one after the
// other, the rows as high as their widgets ask.
class PlacingTree : public QTreeWidget
{
public:
    bool leastPlacement = false;

protected:
    void updateEditorGeometries() override
    {
        if (!leastPlacement) {
            QTreeWidget::updateEditorGeometries();
            return;
        }
        int y = -verticalOffset();
        const int width = viewport()->width();
        for (int i = 0; i < topLevelItemCount(); ++i) {
            QWidget *widget = itemWidget(topLevelItem(i), 0);
            if (!widget)
                continue;
            const int height = widget->sizeHint().height();
            widget->setGeometry(0, y, width, height);
            widget->show();
            y += height;
        }
    }
};

// A bare tree with its row objects.
struct BareTree
{
    BareTree()
    {
        tree.resize(400, 800);
        tree.setHeaderHidden(true);
    }
    void addRow(int i, bool withActions)
    {
        const DeviceInfo info = recordOf(i);
        auto *item = new QTreeWidgetItem(&tree);
        tree.setItemWidget(item, 0, compactWidget(info));
        new BareRow(info, withActions, &rows);
    }
    // A row whose item takes its place from a rank, as a re-sort orders
    // the tree's items.
    void addRankedRow(int i)
    {
        const DeviceInfo info = recordOf(i);
        auto *item = new RankedItem;
        item->row = i;
        tree.addTopLevelItem(item);
        tree.setItemWidget(item, 0, compactWidget(info));
        new BareRow(info, false, &rows);
    }
    struct RankedItem : QTreeWidgetItem
    {
        bool operator<(const QTreeWidgetItem &other) const override
        {
            return rank < static_cast<const RankedItem &>(other).rank;
        }
        int row = 0;
        int rank = 0;
    };
    PlacingTree tree;
    QObject rows;
};

void bareFill(BareTree &bare, int rows, bool withActions = false)
{
    for (int i = 0; i < rows; ++i)
        bare.addRow(i, withActions);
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
    // The rows a long re-sort replaced go a batch a turn.
    for (int turn = 0; turn < 32; ++turn)
        QCoreApplication::processEvents();
}

void fillFromService(int rows)
{
    DeviceManager *devices = DeviceManager::instance();
    for (int i = 0; i < rows; ++i)
        emit devices->added(recordOf(i));
}

// Pages of 20 with the event loop run after each; the longest page in ms.
template<typename AddRow>
double pagedFill(int rows, AddRow addRow, const std::function<void()> &afterPage)
{
    QElapsedTimer clock;
    double longest = 0;
    for (int first = 0; first < rows; first += kPage) {
        clock.start();
        for (int i = first; i < qMin(rows, first + kPage); ++i)
            addRow(i);
        if (afterPage)
            afterPage();
        QCoreApplication::processEvents();
        longest = qMax(longest, clock.nsecsElapsed() / 1e6);
    }
    return longest;
}

void perRow(benchmark::State &state)
{
    state.SetComplexityN(state.range(0));
    state.counters["rows"] = double(state.range(0));
}

// Each repetition: a shown tree made and dropped untimed around its timed
// paged fill; the longest page of all as a counter.
template<typename Make, typename Fill>
void timedFills(benchmark::State &state, Make make, Fill fill)
{
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = make();
        drain();
        state.ResumeTiming();
        longest = qMax(longest, fill(*tree));
        state.PauseTiming();
        tree.reset();
        drain();
        state.ResumeTiming();
    }
    perRow(state);
    state.counters["longest_page_ms"] = longest;
}

void BM_TreePagedFill(benchmark::State &state)
{
    const int rows = int(state.range(0));
    timedFills(
        state,
        [] {
            auto tree = makeTree(2);
            tree->show();
            return tree;
        },
        [rows](DeviceTreeWidget &tree) {
            DeviceManager *devices = DeviceManager::instance();
            const double longest = pagedFill(
                rows, [devices](int i) { emit devices->added(recordOf(i)); }, [devices] { emit devices->updated(); });
            benchmark::DoNotOptimize(tree.itemCount());
            return longest;
        });
}

void BM_BarePagedFill(benchmark::State &state)
{
    const int rows = int(state.range(0));
    timedFills(
        state,
        [] {
            auto bare = std::make_unique<BareTree>();
            bare->tree.show();
            return bare;
        },
        [rows](BareTree &bare) {
            const double longest = pagedFill(rows, [&bare](int i) { bare.addRow(i, false); }, nullptr);
            benchmark::DoNotOptimize(bare.tree.topLevelItemCount());
            return longest;
        });
}

// Until the shown window is on screen and active: a re-sort is timed in a
// window shown before, not with its first exposure and activation.
void settle(QWidget *window)
{
    QElapsedTimer clock;
    clock.start();
    QWindow *handle = window->windowHandle();
    while ((!handle || !handle->isExposed() || !window->isActiveWindow()) && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        handle = window->windowHandle();
    }
    drain();
}

// A tree of compact rows, shown, filled and on screen.
std::unique_ptr<DeviceTreeWidget> shownFilledTree(int rows)
{
    auto tree = makeTree(2);
    tree->show();
    fillFromService(rows);
    settle(tree.get());
    return tree;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void BM_TreeSort(benchmark::State &state)
{
    const int rows = int(state.range(0));
    auto tree = shownFilledTree(rows);
    int method = 0;
    // A re-sort after re-sorts, as the end of the cloud list brings two.
    if (state.range(1)) {
        for (int before : {1, 0}) {
            tree->setSortMethod(before);
            QCoreApplication::processEvents();
            drain();
        }
    }
    double readd = 0;
    double placement = 0;
    for (auto _ : state) {
        method = method == 0 ? 1 : 0;
        const double start = threadCpuMs();
        tree->setSortMethod(method);
        const double sorted = threadCpuMs();
        // The moved rows placed, as a shown tree does before it paints.
        QCoreApplication::processEvents();
        readd += sorted - start;
        placement += threadCpuMs() - sorted;
        state.PauseTiming();
        drain();
        state.ResumeTiming();
    }
    perRow(state);
    // The re-add's share and the layout's and placement's after it.
    state.counters["readd_ms"] = readd / double(state.iterations());
    state.counters["placement_ms"] = placement / double(state.iterations());
    // Nothing of this tree is left in the event queue for the next benchmark.
    tree.reset();
    drain();
}

// The re-sort the end of the cloud list asks for, as a long list of compact
// rows runs it: from the event loop, its blank copies, its order and its
// re-add each in turns of their own, then the layout and the old rows'
// deletion. Timed: all its turns; the counter longest_turn_ms is the longest
// CPU time one turn held the GUI.
void BM_TreeDeferredSort(benchmark::State &state)
{
    const int rows = int(state.range(0));
    auto tree = shownFilledTree(rows);
    DeviceManager *devices = DeviceManager::instance();
    double longest = 0;
    bool bySerial = false;
    for (auto _ : state) {
        bySerial = !bySerial;
        emit devices->firstSort(bySerial);
        for (int turn = 0; turn < 64; ++turn) {
            const double start = threadCpuMs();
            QCoreApplication::processEvents();
            longest = qMax(longest, threadCpuMs() - start);
        }
    }
    perRow(state);
    state.counters["longest_turn_ms"] = longest;
    tree.reset();
    drain();
}

// The floors of a re-sort that keeps a widget per row: a bare tree of the
// same rows in the same order by name or by serial (online rows first),
// its items put in that order by Qt's sort of the children, which keeps
// their widgets, and the event loop run as the view then lays the rows out
// and places every widget.
// With the flag "least", the bare tree places the widgets itself with the
// least work a placement can do (PlacingTree).
void BM_BareSort(benchmark::State &state)
{
    const int rows = int(state.range(0));
    BareTree bare;
    bare.tree.leastPlacement = state.range(1) != 0;
    // Filled before it is shown: filled shown, a long bare list takes
    // minutes.
    for (int i = 0; i < rows; ++i)
        bare.addRankedRow(i);
    bare.tree.show();
    settle(&bare.tree);
    // Each method's rank of every row.
    QVector<DeviceInfo> records;
    for (int i = 0; i < rows; ++i)
        records.append(recordOf(i));
    QVector<QVector<int>> ranks(2, QVector<int>(rows));
    for (int method : {0, 1}) {
        QVector<int> order(rows);
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&records, method](int a, int b) {
            const DeviceInfo &x = records.at(a);
            const DeviceInfo &y = records.at(b);
            if (x.isOnline() != y.isOnline())
                return x.isOnline();
            if (method == 1 || x.deviceName() == y.deviceName())
                return x.deviceSn() < y.deviceSn();
            return x.deviceName() < y.deviceName();
        });
        for (int r = 0; r < rows; ++r)
            ranks[method][order.at(r)] = r;
    }
    QTreeWidgetItem *root = bare.tree.invisibleRootItem();
    const auto sortBy = [&](int method) {
        for (int i = 0; i < root->childCount(); ++i) {
            auto *item = static_cast<BareTree::RankedItem *>(root->child(i));
            item->rank = ranks.at(method).at(item->row);
        }
        root->sortChildren(0, Qt::AscendingOrder);
        QCoreApplication::processEvents();
    };
    for (int before : {1, 0}) {
        sortBy(before);
        drain();
    }
    int method = 0;
    for (auto _ : state) {
        method = method == 0 ? 1 : 0;
        sortBy(method);
        state.PauseTiming();
        drain();
        state.ResumeTiming();
    }
    perRow(state);
}

template<bool WithActions>
void BM_BareFillT(benchmark::State &state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto bare = std::make_unique<BareTree>();
        bare->tree.show();
        drain();
        state.ResumeTiming();
        bareFill(*bare, rows, WithActions);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(bare->tree.topLevelItemCount());
        state.PauseTiming();
        bare.reset();
        drain();
        state.ResumeTiming();
    }
    perRow(state);
}

void BM_BareFill(benchmark::State &state)
{
    BM_BareFillT<false>(state);
}

void BM_BareFillActions(benchmark::State &state)
{
    BM_BareFillT<true>(state);
}

// What malloc holds and the resident size, in bytes.
struct Memory
{
    double inUse = 0;
    double rss = 0;
};

Memory memoryNow()
{
    drain();
    malloc_trim(0);
    Memory m;
    const struct mallinfo2 info = mallinfo2();
    m.inUse = double(info.uordblks + info.hblkhd);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (statm.open(QIODevice::ReadOnly))
        m.rss = statm.readAll().split(' ').value(1).toDouble() * double(sysconf(_SC_PAGESIZE));
    return m;
}

void memoryCounters(benchmark::State &state, const Memory &before, const Memory &after, int rows)
{
    state.counters["malloc_row_bytes"] = (after.inUse - before.inUse) / rows;
    state.counters["rss_row_bytes"] = (after.rss - before.rss) / rows;
    state.counters["malloc_total_kb"] = (after.inUse - before.inUse) / 1024;
    state.counters["rss_total_kb"] = (after.rss - before.rss) / 1024;
}

void BM_TreeMemory(benchmark::State &state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        auto tree = makeTree(2);
        tree->show();
        const Memory before = memoryNow();
        pagedFill(
            rows, [](int i) { emit DeviceManager::instance()->added(recordOf(i)); }, nullptr);
        const Memory after = memoryNow();
        memoryCounters(state, before, after, rows);
        tree.reset();
        drain();
    }
}

// The anchor: a shown bare QTreeWidget whose items hold the row's own line
// (check box in its button group, name label with its sheet, painted badge
// and serial label) filled as the row fills it, and a QObject per row holding
// the record; no actions (a compact row makes them when first asked).
void BM_BareMemory(benchmark::State &state)
{
    const int rows = int(state.range(0));
    for (auto _ : state) {
        auto bare = std::make_unique<BareTree>();
        bare->tree.show();
        const Memory before = memoryNow();
        BareTree *b = bare.get();
        pagedFill(rows, [b](int i) { b->addRow(i, false); }, nullptr);
        const Memory after = memoryNow();
        memoryCounters(state, before, after, rows);
        bare.reset();
        drain();
    }
}

// TreeWidget::findItem over the whole list: one look-up per row.
void BM_TreeFindAll(benchmark::State &state)
{
    const int rows = int(state.range(0));
    auto tree = makeTree(2);
    fillFromService(rows);
    drain();
    QStringList keys;
    for (int i = 0; i < rows; ++i)
        keys << recordOf(i).deviceSn();
    for (auto _ : state)
        for (const QString &key : qAsConst(keys))
            benchmark::DoNotOptimize(tree->findItem(key));
    perRow(state);
    tree.reset();
    drain();
}

// Five runs of each; their median, spread and extremes.
void repeated(benchmark::internal::Benchmark *b)
{
    b->Repetitions(kReps)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
    b->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); });
    b->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); });
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->Arg(100)->Arg(1000)->Arg(10000);
    repeated(b);
}

// Each size with a flag off, then on.
void sizesWith(benchmark::internal::Benchmark *b, const char *flag)
{
    b->ArgNames({"rows", flag});
    for (int on : {0, 1})
        for (int rows : {100, 1000, 10000})
            b->Args({rows, on});
    repeated(b);
}

BENCHMARK(BM_TreePagedFill)->Apply(sizes)->Iterations(1);
BENCHMARK(BM_BarePagedFill)->Apply(sizes)->Iterations(1);
BENCHMARK(BM_TreeSort)->Apply([](benchmark::internal::Benchmark *b) { sizesWith(b, "again"); })->Iterations(1);
BENCHMARK(BM_TreeDeferredSort)->Arg(1000)->Arg(10000)->Apply(repeated)->Iterations(1);
BENCHMARK(BM_BareSort)->Apply([](benchmark::internal::Benchmark *b) { sizesWith(b, "least"); })->Iterations(1);
BENCHMARK(BM_BareFill)->Apply(sizes)->Iterations(1);
BENCHMARK(BM_BareFillActions)->Apply(sizes)->Iterations(1);
BENCHMARK(BM_TreeFindAll)->Apply(sizes)->Iterations(3);
BENCHMARK(BM_TreeMemory)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareMemory)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TreeSearch(benchmark::State &state)
{
    const int rows = int(state.range(0));
    drain();
    auto tree = makeTree(2);
    fillFromService(rows);
    tree->enableGroup(true);
    drain();
    const QString keys[] = {QStringLiteral("panel 12"), QStringLiteral("panel 1")};
    int k = 0;
    for (auto _ : state) {
        tree->search(keys[k]);
        k ^= 1;
    }
}
BENCHMARK(BM_TreeSearch)->Arg(10000)->Apply(repeated)->Iterations(10);

void BM_BareSearch(benchmark::State &state)
{
    const int rows = int(state.range(0));
    BareTree bare;
    drain();
    QList<QTreeWidgetItem *> items;
    QStringList texts;
    for (int i = 0; i < rows; ++i) {
        const DeviceInfo d = recordOf(i);
        bare.addRow(i, false);
        items << bare.tree.topLevelItem(i);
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
BENCHMARK(BM_BareSearch)->Arg(10000)->Apply(repeated)->Iterations(10);

// The full rows a sign-in shows before the switch: 199 records coming 20 a
// page into a shown tree of full rows.
void BM_TreeFullPagedFill(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = makeTree(1);
        tree->show();
        drain();
        state.ResumeTiming();
        fillFromService(kSwitchRows - 1);
        state.PauseTiming();
        tree.reset();
        drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TreeFullPagedFill)->Apply(repeated)->Iterations(1);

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
BENCHMARK(BM_TreeSwitchToCompact)->Apply(repeated)->Iterations(10);

void BM_BareSwitchToCompact(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto bare = std::make_unique<BareTree>();
        std::vector<RowForms::InternetDeviceItemWidget> forms(kSwitchRows);
        for (int i = 0; i < kSwitchRows; ++i) {
            auto *item = new QTreeWidgetItem(&bare->tree);
            bare->tree.setItemWidget(item, 0, fullWidget(recordOf(i), forms[size_t(i)]));
        }
        drain();
        state.ResumeTiming();
        bare->tree.clear();
        drain();
        bareFill(*bare, kSwitchRows);
        benchmark::DoNotOptimize(bare->tree.topLevelItemCount());
        state.PauseTiming();
        bare.reset();
        drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareSwitchToCompact)->Apply(repeated)->Iterations(10);


// Group mode: the same paged fill into a shown tree whose group rows are
// expanded (each group once its first page has come), every row in one
// group or each row in a group of its own, against a bare tree with the same
// group header widget over the same compact row widgets, whose counts are
// written once a page for each group the page touched.
QString groupOf(int i, bool ownGroups)
{
    return ownGroups ? QStringLiteral("Group %1").arg(i, 5, 10, QLatin1Char('0')) : QStringLiteral("Group");
}

DeviceInfo groupedRecordOf(int i, bool ownGroups)
{
    DeviceInfo d = recordOf(i);
    d.setGroupName(groupOf(i, ownGroups));
    return d;
}

void groupSizes(benchmark::internal::Benchmark *b)
{
    sizesWith(b, "own_groups");
}

// The group row's header widget as the group row builds it.
QWidget *groupWidget(const QString &name, QLabel **statistics)
{
    auto *form = new QWidget;
    form->resize(163, 38);
    auto *grid = new QGridLayout(form);
    auto *box = new QCheckBox(form);
    box->setObjectName(QStringLiteral("checkBoxIsSelected"));
    box->setVisible(false);
    grid->addWidget(box, 0, 0);
    auto *label = new QLabel(name, form);
    label->setObjectName(QStringLiteral("labelGroupName"));
    QFont nameFont = label->font();
    nameFont.setPointSize(12);
    nameFont.setWeight(75);
    label->setFont(nameFont);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(label, 0, 1);
    auto *stats = new QLabel(form);
    stats->setObjectName(QStringLiteral("labelStatistics"));
    QFont statFont = stats->font();
    statFont.setPointSize(8);
    stats->setFont(statFont);
    QPalette palette = stats->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, QColor(100, 97, 98));
    palette.setColor(QPalette::Inactive, QPalette::WindowText, QColor(100, 97, 98));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    stats->setPalette(palette);
    stats->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    stats->setMargin(1);
    grid->addWidget(stats, 0, 2);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);
    form->setStyleSheet(QStringLiteral("QLabel#labelGroupName\n{\n\tfont-size: 12pt;\n\tfont-weight: bold;\n\tcolor: "
                                       "rgb(0,120,215);\n}\n\nQLabel#labelStatistics\n{\n\tfont-size: 8pt;\n}"
                                       "background-color: transparent;"));
    form->setObjectName(QStringLiteral("groupItemWidget"));
    *statistics = stats;
    return form;
}

struct BareGroupTree : BareTree
{
    struct Group
    {
        QTreeWidgetItem *item = nullptr;
        QLabel *statistics = nullptr;
        int shown = 0;
        int online = 0;
    };
    void addRow(int i, bool ownGroups)
    {
        const DeviceInfo info = groupedRecordOf(i, ownGroups);
        Group &g = groups[info.groupName()];
        if (!g.item) {
            g.item = new QTreeWidgetItem(&tree);
            tree.setItemWidget(g.item, 0, groupWidget(info.groupName(), &g.statistics));
        }
        auto *item = new QTreeWidgetItem(g.item);
        tree.setItemWidget(item, 0, compactWidget(info));
        new BareRow(info, false, &rows);
        ++g.shown;
        g.online += info.isOnline() ? 1 : 0;
        touched.append(&g);
    }
    void afterPage()
    {
        for (Group *g : qAsConst(touched)) {
            g->statistics->setText(QStringLiteral("%1/%2").arg(g->online).arg(g->shown));
            if (!g->item->isExpanded())
                g->item->setExpanded(true);
        }
        touched.clear();
    }
    QHash<QString, Group> groups;
    QVector<Group *> touched;
};

void BM_TreeGroupPagedFill(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const bool own = state.range(1) != 0;
    timedFills(
        state,
        [] {
            auto tree = makeTree(2);
            tree->enableGroup(true);
            tree->show();
            return tree;
        },
        [rows, own](DeviceTreeWidget &tree) {
            DeviceManager *devices = DeviceManager::instance();
            DeviceTreeWidget *t = &tree;
            int added = 0;
            int expanded = 0;
            const double longest = pagedFill(
                rows,
                [devices, own, &added](int i) {
                    emit devices->added(groupedRecordOf(i, own));
                    added = i + 1;
                },
                [devices, t, own, &added, &expanded] {
                    for (; expanded < added; ++expanded)
                        if (TreeGroupItem *g = t->group(groupOf(expanded, own)))
                            g->setExpanded(true);
                    emit devices->updated();
                });
            benchmark::DoNotOptimize(tree.itemCount());
            return longest;
        });
}
BENCHMARK(BM_TreeGroupPagedFill)->Apply(groupSizes)->Iterations(1);

void BM_BareGroupPagedFill(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const bool own = state.range(1) != 0;
    timedFills(
        state,
        [] {
            auto bare = std::make_unique<BareGroupTree>();
            bare->tree.show();
            return bare;
        },
        [rows, own](BareGroupTree &bare) {
            BareGroupTree *b = &bare;
            const double longest = pagedFill(rows, [b, own](int i) { b->addRow(i, own); }, [b] { b->afterPage(); });
            benchmark::DoNotOptimize(bare.tree.topLevelItemCount());
            return longest;
        });
}
BENCHMARK(BM_BareGroupPagedFill)->Apply(groupSizes)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return runGuiBenchmarks(argc, argv, "*.debug=false;*.warning=false");
}

#include "bench_devicetree.moc"
