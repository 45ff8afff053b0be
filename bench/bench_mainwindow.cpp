#include "devicetree/deviceitemfactory.h"
#include "devicetree/devicetreeitem.h"
#include "devicetree/devicetreewidget.h"
#include "mainwindow/internetmainwindow.h"
#include "mainwindow/loadingprogress.h"

#include <QApplication>
#include <QCheckBox>
#include <QToolButton>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// Batch mode of the cloud main window over 10,000 compact rows in group mode:
// select all and invert, against a bare loop that sets the same number of
// plain check boxes. Target: each at most 2x the bare loop.
namespace {

constexpr int kRows = 10000;
constexpr int kGroups = 20;

struct Window
{
    std::unique_ptr<InternetMainWindow> window;

    Window()
    {
        window = std::make_unique<InternetMainWindow>();
        window->setExitOnClose(false);
        DeviceTreeWidget *tree = window->form().treeWidgetDeviceList;
        tree->enableGroup(true);
        for (int i = 0; i < kRows; ++i) {
            DeviceInfo info;
            info.setDeviceSn(QStringLiteral("SN%1").arg(i, 6, 10, QLatin1Char('0')));
            info.setDeviceName(QStringLiteral("Panel %1").arg(i));
            info.setGroupName(QStringLiteral("Group %1").arg(i % kGroups));
            info.setBindStatus(1);
            info.setDeviceStatus(1);
            tree->addItem(DeviceItemFactory::createDeviceItem(QStringLiteral("internet_lite"), info),
                          info.groupName(), -1);
        }
        window->form().buttonBatchOperator->click();
        tree->enableCheckMode(true);
    }
};

Window &window()
{
    static Window w;
    return w;
}

void BM_BareCheckBoxes(benchmark::State &state)
{
    QWidget parent;
    std::vector<QCheckBox *> boxes;
    boxes.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        boxes.push_back(new QCheckBox(&parent));
    bool on = false;
    for (auto _ : state) {
        on = !on;
        for (QCheckBox *box : boxes)
            box->setChecked(on);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Every row is a checked row after select all; else the figure means nothing.
bool allRowsChecked(InternetMainWindow *w, bool checked)
{
    const QList<TreeItem *> rows = w->form().treeWidgetDeviceList->getItems();
    if (rows.size() != kRows)
        return false;
    for (TreeItem *row : rows) {
        if (row->isChecked() != checked)
            return false;
    }
    return true;
}

void BM_SelectAll(benchmark::State &state)
{
    InternetMainWindow *w = window().window.get();
    w->on_actionSelectAll_triggered();
    if (!allRowsChecked(w, true)) {
        state.SkipWithError("select all did not check the 10,000 rows");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        w->on_actionDeSelectAll_triggered();
        state.ResumeTiming();
        w->on_actionSelectAll_triggered();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Invert(benchmark::State &state)
{
    InternetMainWindow *w = window().window.get();
    for (auto _ : state)
        w->on_actionToggleAll_triggered();
    state.SetItemsProcessed(state.iterations() * kRows);
}

} // namespace

BENCHMARK(BM_BareCheckBoxes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Invert)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LoadingProgress::setClock({});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    window().window.reset();
    return 0;
}
