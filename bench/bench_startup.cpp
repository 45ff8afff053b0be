// Start-up of the real Ostrel to its sign-in dialog on screen, against a bare
// Qt program showing the same sign-in form in the same kind of window (see
// bench_startup_bare/): each iteration is a fresh process, started the same
// way with the same kind of environment, timed from its start to the first
// drawing of the program into the dialog's window (found by its title) on an
// Xvfb display of the benchmark's own. The drawing is seen through the X
// damage extension; the map of the window is a counter.

#include "tests/system/desktop.h"
#include "tests/system/world.h"

#include <benchmark/benchmark.h>

#include "bench/interleave.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

Desktop *g_desk = nullptr;
xcb_connection_t *g_xcb = nullptr;
xcb_atom_t g_netWmName = XCB_NONE;
xcb_window_t g_root = XCB_NONE;
uint8_t g_damageEvent = 0;
// The damage object watching each top-level window.
std::map<xcb_window_t, xcb_damage_damage_t> g_damages;

xcb_atom_t atom(const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(g_xcb, xcb_intern_atom(g_xcb, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
    free(reply);
    return value;
}

QString windowName(xcb_window_t window)
{
    for (xcb_atom_t property : {g_netWmName, xcb_atom_t(XCB_ATOM_WM_NAME)}) {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            g_xcb, xcb_get_property(g_xcb, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        QString name;
        if (reply && xcb_get_property_value_length(reply) > 0)
            name = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                     xcb_get_property_value_length(reply));
        free(reply);
        if (!name.isEmpty())
            return name;
    }
    return QString();
}

// Waits for a top-level window of that name to be mapped and then drawn
// into by its program; the times from the clock's start, in seconds. The
// server fills the window's background as it maps it: that damage is taken
// away when the map is seen, and only damage the server reports after the
// subtraction counts (the sequence numbers of events tell).
bool waitForFirstPaint(const QString &name, int timeoutMs, const QElapsedTimer &clock, double *mapped,
                       double *painted)
{
    xcb_window_t shown = XCB_NONE;
    xcb_damage_damage_t damage = XCB_NONE;
    uint16_t cleared = 0;
    pollfd fd{xcb_get_file_descriptor(g_xcb), POLLIN, 0};
    while (clock.elapsed() < timeoutMs) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(g_xcb)) {
            const uint8_t type = event->response_type & ~0x80;
            if (type == XCB_CREATE_NOTIFY) {
                const auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
                if (created->parent == g_root) {
                    const xcb_damage_damage_t watch = xcb_generate_id(g_xcb);
                    xcb_damage_create(g_xcb, watch, created->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                    xcb_flush(g_xcb);
                    g_damages[created->window] = watch;
                }
            } else if (type == XCB_DESTROY_NOTIFY) {
                g_damages.erase(reinterpret_cast<xcb_destroy_notify_event_t *>(event)->window);
            } else if (type == XCB_MAP_NOTIFY && shown == XCB_NONE) {
                const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t *>(event)->window;
                const auto watch = g_damages.find(window);
                if (watch != g_damages.end() && windowName(window) == name) {
                    shown = window;
                    damage = watch->second;
                    *mapped = clock.nsecsElapsed() / 1e9;
                    cleared = uint16_t(xcb_damage_subtract(g_xcb, damage, XCB_NONE, XCB_NONE).sequence);
                    xcb_flush(g_xcb);
                }
            } else if (g_damageEvent && type == g_damageEvent + XCB_DAMAGE_NOTIFY && damage != XCB_NONE) {
                const auto *notify = reinterpret_cast<xcb_damage_notify_event_t *>(event);
                if (notify->damage == damage && uint16_t(notify->sequence - cleared) < 0x8000) {
                    *painted = clock.nsecsElapsed() / 1e9;
                    free(event);
                    return true;
                }
            }
            free(event);
        }
        poll(&fd, 1, 5);
    }
    return false;
}

void drain()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(g_xcb))
        free(event);
}

double childCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The time is the wall time to the first drawing into the window; the
// counter "map_ms" the wall time to its map, "child_cpu_ms" the CPU time the
// program used from its start until it was stopped.
void startUp(benchmark::State &state, Desktop::Program *program, const QString &windowTitle)
{
    double cpu = 0;
    double mapTotal = 0;
    for (auto _ : state) {
        drain();
        const double cpuBefore = childCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        if (!g_desk->run(program)) {
            state.SkipWithError("the program did not start");
            return;
        }
        double mapped = 0;
        double seconds = 0;
        const bool shown = waitForFirstPaint(windowTitle, 30000, clock, &mapped, &seconds);
        Desktop::stop(program);
        cpu += childCpuSeconds() - cpuBefore;
        if (!shown) {
            state.SkipWithError("the window was not drawn");
            return;
        }
        mapTotal += mapped;
        state.SetIterationTime(seconds);
    }
    state.counters["map_ms"] = benchmark::Counter(mapTotal * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["child_cpu_ms"] = benchmark::Counter(cpu * 1000.0, benchmark::Counter::kAvgIterations);
}

void BM_BareDialog(benchmark::State &state)
{
    static Desktop::Program *bare = [] {
        Desktop::Program *p = g_desk->prepare(QStringLiteral("bench_startup_bare"), QStringLiteral(BENCH_BARE));
        return p;
    }();
    startUp(state, bare, QStringLiteral("bare-dialog"));
}

void BM_OstrelSignInDialog(benchmark::State &state)
{
    static Desktop::Program *ostrel = [] {
        Desktop::Program *p = g_desk->prepare(QStringLiteral("Ostrel"), QStringLiteral(BENCH_BIN_DIR "/Ostrel"));
        World::writeIni(p->folder + QStringLiteral("/version.ini"), {{"version", "velmora"}});
        return p;
    }();
    startUp(state, ostrel, QStringLiteral("登录界面"));
}

// Five repetitions of a few starts each give the median and its spread.
BENCHMARK(BM_BareDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_OstrelSignInDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    initializeInterleaved(argc, argv);
    auto desk = std::make_unique<Desktop>();
    if (!desk->start()) {
        fprintf(stderr, "no desktop: %s\n", qPrintable(desk->skipReason()));
        return 1;
    }
    g_desk = desk.get();
    g_xcb = xcb_connect(qPrintable(desk->display()), nullptr);
    if (xcb_connection_has_error(g_xcb))
        return 1;
    g_netWmName = atom("_NET_WM_NAME");
    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(g_xcb, &xcb_damage_id);
    if (!damage || !damage->present) {
        fprintf(stderr, "the display has no damage extension\n");
        return 1;
    }
    g_damageEvent = damage->first_event;
    free(xcb_damage_query_version_reply(g_xcb, xcb_damage_query_version(g_xcb, 1, 1), nullptr));
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(g_xcb)).data;
    g_root = screen->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(g_xcb, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(g_xcb);
    benchmark::RunSpecifiedBenchmarks();
    xcb_disconnect(g_xcb);
    return 0;
}
