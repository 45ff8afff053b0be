// Screen views: switching a device's view to a built 300-control screen (its
// texts in the view's language, the page reported) up to the painted frame,
// against a bare QGraphicsView::setScene of the same scene and one paint; and
// resizing a layout window of four such views (scaled tiles, fitted views,
// one painted frame) against painting the same four views once at that size.
#include "screen/layout/layoutmainwindow.h"
#include "screen/scene.h"
#include "screen/view.h"
#include "tests/screen/projecttest.h"

#include <QApplication>
#include <QGraphicsView>

#include "bench/guibenchmain.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

const projectdb::Size kSize{2, 300, 2, 1000, 3, 2};

// A device object built from its own builder project, its view showing
// screen 1 with screen 2 built too.
View *device(const QString &key)
{
    ProjectVO *object = ProjectTest::openDevice(key, kSize, 3, {}, 17);
    if (!object || !object->getView())
        qFatal("the device could not be opened");
    View *view = object->getView();
    view->setWindowTitle(key);
    if (!view->switchScene(1) || !view->switchScene(0) || view->getScenes().size() != 2)
        qFatal("the screens were not built");
    return view;
}

void setUpOnce()
{
    static bool done = false;
    if (!done) {
        ProjectTest::setUp(QStringLiteral("screenview-bench"));
        done = true;
    }
}

void BM_SwitchScreen(benchmark::State &state)
{
    setUpOnce();
    const QtMessageHandler previous = qInstallMessageHandler(quiet);
    View *view = device(QStringLiteral("BENCH-SWITCH"));
    view->resize(802, 482);
    view->show();
    QCoreApplication::processEvents();
    int index = 0;
    for (auto _ : state) {
        index ^= 1;
        view->switchScene(index);
        view->viewport()->repaint();
    }
    delete view;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qInstallMessageHandler(previous);
}
BENCHMARK(BM_SwitchScreen)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BareSetScene(benchmark::State &state)
{
    setUpOnce();
    const QtMessageHandler previous = qInstallMessageHandler(quiet);
    View *view = device(QStringLiteral("BENCH-BARE"));
    const QMap<int, Scene *> scenes = view->getScenes();
    QGraphicsView bare;
    bare.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bare.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bare.resize(802, 482);
    bare.show();
    QCoreApplication::processEvents();
    int index = 0;
    for (auto _ : state) {
        index ^= 1;
        bare.setScene(scenes.value(index + 1));
        bare.viewport()->repaint();
    }
    bare.setScene(nullptr);
    delete view;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qInstallMessageHandler(previous);
}
BENCHMARK(BM_BareSetScene)->Unit(benchmark::kMillisecond)->MinTime(2.0);

struct Layout
{
    LayoutMainWindow window;
    std::vector<View *> views;
};

Layout &layout()
{
    static Layout *made = nullptr;
    if (!made) {
        setUpOnce();
        made = new Layout;
        for (int i = 0; i < 4; ++i) {
            View *view = device(QStringLiteral("BENCH-TILE%1").arg(i));
            made->views.push_back(view);
            made->window.addView(view);
        }
        made->window.resize(1200, 900);
        made->window.show();
        QCoreApplication::processEvents();
    }
    return *made;
}

const QSize kSizes[2] = {QSize(1200, 900), QSize(1000, 760)};

void BM_ResizeLayout(benchmark::State &state)
{
    const QtMessageHandler previous = qInstallMessageHandler(quiet);
    Layout &l = layout();
    int which = 0;
    for (auto _ : state) {
        which ^= 1;
        l.window.resize(kSizes[which]);
        QCoreApplication::processEvents();
        l.window.repaint();
    }
    qInstallMessageHandler(previous);
}
BENCHMARK(BM_ResizeLayout)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PaintFourViews(benchmark::State &state)
{
    const QtMessageHandler previous = qInstallMessageHandler(quiet);
    Layout &l = layout();
    l.window.resize(kSizes[1]);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        for (View *view : l.views)
            view->viewport()->repaint();
    }
    qInstallMessageHandler(previous);
}
BENCHMARK(BM_PaintFourViews)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    return runGuiBenchmarks(argc, argv);
}
