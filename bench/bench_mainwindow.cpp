#include "devicetree/deviceitemfactory.h"
#include "devicetree/devicetreeitem.h"
#include "devicetree/devicetreewidget.h"
#include "devicetree/internetdevicetreeitemlite.h"
#include "mainwindow/internetmainwindow.h"
#include "mainwindow/loadingprogress.h"

#include <QApplication>
#include <QCheckBox>
#include <QSignalBlocker>
#include <QToolButton>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// Batch mode of the cloud main window over 10,000 compact rows in group mode:
// select all and invert, against bare loops that set 10,000 check boxes:
// plain ones, each in a widget of its own, and the rows' own ones with their
// signals blocked. Target: each at most 2x the bare loop.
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
    // Each box in a widget of its own, as in a row: unchecking a box looks
    // through its siblings, so 10,000 siblings would make the loop quadratic.
    std::vector<std::unique_ptr<QWidget>> rows;
    std::vector<QCheckBox *> boxes;
    rows.reserve(kRows);
    boxes.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        rows.push_back(std::make_unique<QWidget>());
        boxes.push_back(new QCheckBox(rows.back().get()));
    }
    bool on = false;
    for (auto _ : state) {
        on = !on;
        for (QCheckBox *box : boxes)
            box->setChecked(on);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The rows' own check boxes, set with their signals blocked: the same widgets
// as the window's loops set, without the rows and groups behind them.
void BM_RowCheckBoxesAlone(benchmark::State &state)
{
    InternetMainWindow *w = window().window.get();
    QList<QCheckBox *> boxes;
    for (QCheckBox *box : w->form().treeWidgetDeviceList->findChildren<QCheckBox *>()) {
        if (box->objectName() != QLatin1String("checkBoxIsSelected")) // not a group's
            boxes << box;
    }
    if (boxes.size() != kRows) {
        state.SkipWithError("the rows' check boxes were not found");
        return;
    }
    bool on = false;
    for (auto _ : state) {
        on = !on;
        for (QCheckBox *box : qAsConst(boxes)) {
            const QSignalBlocker blocker(box);
            box->setChecked(on);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The box a compact row shows, null for another row.
QCheckBox *rowBox(TreeItem *row)
{
    auto *lite = qobject_cast<InternetDeviceTreeItemLite *>(row);
    return lite && lite->rowWidget() ? lite->rowWidget()->findChild<QCheckBox *>() : nullptr;
}

// Every row and its box show the state (all the same unless mixed is
// allowed); else the figure means nothing.
bool rowsShow(InternetMainWindow *w, bool checked, bool mixed = false)
{
    const QList<TreeItem *> rows = w->form().treeWidgetDeviceList->getItems();
    if (rows.size() != kRows)
        return false;
    for (TreeItem *row : rows) {
        QCheckBox *box = rowBox(row);
        if (!box || box->isChecked() != row->isChecked() || (!mixed && row->isChecked() != checked))
            return false;
    }
    return true;
}

void BM_SelectAll(benchmark::State &state)
{
    InternetMainWindow *w = window().window.get();
    w->on_actionSelectAll_triggered();
    if (!rowsShow(w, true)) {
        state.SkipWithError("select all did not check the 10,000 rows and their boxes");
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
    if (!rowsShow(w, false, true))
        state.SkipWithError("a row's box does not show its row after invert");
    state.SetItemsProcessed(state.iterations() * kRows);
}

} // namespace

BENCHMARK(BM_BareCheckBoxes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowCheckBoxesAlone)->Unit(benchmark::kMillisecond);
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
