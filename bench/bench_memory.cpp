// Memory of the real Ostrel, signed in to a 10,000-device account with one
// live screen, taken step by step from /proc/<pid>/smaps_rollup and
// /proc/<pid>/smaps on an Xvfb display of the benchmark's own:
//   start      the sign-in dialog shown (the program, Qt, fonts, styles);
//   window     signed in, the cloud window up, its tree still empty;
//   tree       all 10,000 devices in the tree;
//   project    the panel's project downloaded and opened (its password asked);
//   screen     its screen shown and live (values from the cloud).
// Counters are in KiB: rss_/pss_/anon_ (anonymous memory: heap and other
// private allocations)/file_ (mapped files)/heap_ (the brk heap)/malloc_
// (bytes malloc holds, through gdb) at each step, and share_<step> as the
// malloc growth of that step.

#include "tests/support/cloudserver.h"
#include "tests/support/fixture.h"
#include "tests/support/projectdbbuilder.h"
#include "tests/system/desktop.h"
#include "tests/system/world.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace {

// BENCH_DEVICES sets another account size (for a quick look).
const int kDevices = qEnvironmentVariableIsSet("BENCH_DEVICES") ? qEnvironmentVariableIntValue("BENCH_DEVICES") : 10000;
const QString kUser = QStringLiteral("13800000077");
const QString kPassword = QStringLiteral("pw-77");
const QString kPanel = QStringLiteral("MEM00002");

// The sign-in dialog's parts and the cloud window's, from their corners; past
// 200 devices the tree shows compact rows, whose actions are in the row's
// context menu ("云组态" opens the screens).
const QPoint kUserField(183, 132);
const QPoint kPasswordField(183, 172);
const QPoint kSignInButton(203, 264);
const QPoint kSearchField(200, 88);
const QPoint kFirstRow(150, 218);
const QPoint kCloudScreens(189, 294);

struct Sample
{
    qint64 rss = 0;
    qint64 pss = 0;
    qint64 anon = 0;
    qint64 file = 0;
    qint64 heap = 0;
    qint64 inUse = -1;
};

// The bytes malloc has handed out and not had back, all arenas and mapped
// blocks: the process prints its malloc_stats() to its output when gdb calls
// it (freed memory stays resident, so the resident figures alone hide what a
// step allocates in memory an earlier step freed).
qint64 mallocInUse(qint64 pid, const QString &output)
{
    QProcess gdb;
    gdb.start(QStringLiteral("gdb"), {"-p", QString::number(pid), "-batch", "-nx", "-ex", "call (void)malloc_stats()"});
    if (!gdb.waitForFinished(60000)) {
        gdb.kill();
        gdb.waitForFinished(2000);
        return -1;
    }
    QTest::qWait(300);
    const QByteArray text = TestSupport::readFile(output);
    const int total = text.lastIndexOf("Total (incl. mmap):");
    if (total < 0)
        return -1;
    const QRegularExpression inUse(QStringLiteral("in use bytes\\s*=\\s*(\\d+)"));
    const QRegularExpressionMatch m = inUse.match(QString::fromLatin1(text.mid(total)));
    return m.hasMatch() ? m.captured(1).toLongLong() / 1024 : -1;
}

// KiB from the process's memory maps, and what malloc holds.
Sample sample(qint64 pid, const QString &output)
{
    Sample s;
    s.inUse = mallocInUse(pid, output);
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (rollup.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() < 2)
                continue;
            if (f[0] == "Rss:")
                s.rss = f[1].toLongLong();
            else if (f[0] == "Pss:")
                s.pss = f[1].toLongLong();
            else if (f[0] == "Anonymous:")
                s.anon = f[1].toLongLong();
        }
    }
    s.file = s.rss - s.anon;
    // The brk heap alone (the rest of the anonymous memory is malloc's other
    // arenas, mmap'd blocks, thread stacks and X shared images).
    QFile maps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (maps.open(QIODevice::ReadOnly)) {
        bool inHeap = false;
        for (const QByteArray &line : maps.readAll().split('\n')) {
            if (!line.isEmpty() && QByteArray("0123456789abcdef").contains(line.at(0)) && line.contains('-'))
                inHeap = line.endsWith("[heap]");
            else if (inHeap && line.startsWith("Rss:"))
                s.heap += line.simplified().split(' ').value(1).toLongLong();
        }
    }
    return s;
}

// User and system CPU time of a process, in seconds.
double processCpuSeconds(qint64 pid)
{
    const QByteArray stat = TestSupport::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The fields after the command's closing parenthesis: state is field 3,
    // utime and stime fields 14 and 15.
    const QList<QByteArray> f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13)
        return 0;
    return double(f[11].toLongLong() + f[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// The mean CPU cost (ms) of the pages from index `from` to `to` (exclusive)
// of the list: each page's cost runs from its request to the next one's.
double meanPageCpuMs(const QList<QPair<int, double>> &at, int from, int to)
{
    from = qMax(from, 0);
    to = qMin(to, int(at.size()) - 1);
    if (to <= from)
        return 0;
    return (at[to].second - at[from].second) * 1000.0 / (to - from);
}

class Road
{
public:
    Desktop desk;
    QTemporaryDir scratch;
    CloudServer cloud;
    std::unique_ptr<World> world;
    Desktop::Program *ostrel = nullptr;
    QByteArray archive;
    QList<QPair<int, int>> variables; // id, data type
    bool holdList = true;
    int step = 0;
    // Ostrel's CPU time (s) at each page request of the list, once released.
    qint64 pid = 0;
    QList<QPair<int, double>> pageCpu;

    bool prepare(QString *why)
    {
        if (!desk.start()) {
            *why = desk.skipReason();
            return false;
        }
        if (!cloud.listen()) {
            *why = QStringLiteral("no cloud port");
            return false;
        }
        world = std::make_unique<World>(scratch.filePath(QStringLiteral("world")));
        archive = world->projectArchive(7);
        const QString db = scratch.filePath(QStringLiteral("world/project-7/remote.dat"));
        for (const QVariantList &row : projectdb::select(db, QStringLiteral("SELECT Id, DataType FROM Variant ORDER BY Id")))
            variables.append({row.value(0).toInt(), row.value(1).toInt()});
        if (archive.isEmpty() || variables.isEmpty()) {
            *why = QStringLiteral("no project");
            return false;
        }

        QList<World::CloudDevice> devices;
        QList<QPair<int, QString>> groups;
        for (int g = 1; g <= 20; ++g)
            groups.append({g, QStringLiteral("车间%1").arg(g)});
        for (int i = 0; i < kDevices; ++i)
            devices.append({QStringLiteral("MEM%1").arg(i, 5, 10, QLatin1Char('0')),
                            QStringLiteral("设备%1").arg(i, 5, 10, QLatin1Char('0')), i % 3 ? 1 : 0, 1 + i % 20});
        World::serveAccount(&cloud, kUser, kPassword, QStringLiteral("内存"), devices, groups);
        // The list waits until the empty window has been measured.
        cloud.setHandler(QStringLiteral("inter/listDevice"), [this, devices](const CloudRequest &r) {
            CloudReply reply = World::devicePage(devices, r);
            if (holdList)
                reply.delayMs = 6000;
            else if (pid > 0)
                pageCpu.append({r.fields.value(QStringLiteral("page")).toInt(), processCpuSeconds(pid)});
            return reply;
        });
        cloud.setReply(QStringLiteral("inter/alarmSummary"), CloudReply::ok2());
        cloud.setReply(QStringLiteral("inter/configRequest"),
                       CloudReply::ok2(QJsonObject{{"version", 1},
                                                   {"url", cloud.baseUrl() + QStringLiteral("files/project.zip")}}));
        cloud.setReply(QStringLiteral("files/project.zip"),
                       CloudReply::file("attachment; filename=project.zip", archive));
        cloud.setReply(QStringLiteral("inter/varSet"), CloudReply::ok2());
        // Live values through the cloud: every variable, changing at each request.
        cloud.setHandler(QStringLiteral("inter/varValue"), [this](const CloudRequest &r) {
            QJsonArray list;
            ++step;
            for (const auto &v : variables) {
                const QString value = v.second == 0 ? QString::number((v.first + step) % 2)
                                                    : QString::number(v.first * 7 + step * 13);
                list.append(QJsonObject{{"varId", v.first}, {"dataType", v.second}, {"value", value}});
            }
            return CloudReply::ok2(QJsonObject{{"sn", r.fields.value(QStringLiteral("sn"))}, {"list", list}});
        });

        ostrel = desk.prepare(QStringLiteral("Ostrel"), QStringLiteral(BENCH_BIN_DIR "/Ostrel"));
        World::writeIni(ostrel->folder + QStringLiteral("/version.ini"), {{"version", "velmora"}});
        World::writeIni(ostrel->settings + QStringLiteral("/Velmora/Ostrel.conf"),
                        {{"hostName", cloud.baseUrl()}, {"projectPath", ostrel->home + QStringLiteral("/projects")}});
        return true;
    }

    int lastPage() const
    {
        int page = -1;
        for (const CloudRequest &r : cloud.requests()) {
            if (r.path == QLatin1String("inter/listDevice"))
                page = qMax(page, r.fields.value(QStringLiteral("page")).toInt());
        }
        return page;
    }

    void press(qulonglong window, QPoint at) const
    {
        desk.tool(QStringLiteral("xdotool"), {"mousemove", "0", "0"});
        desk.click(window, at.x(), at.y());
    }
};

Road *g_road = nullptr;

void report(benchmark::State &state, const char *name, const Sample &s)
{
    state.counters[std::string("rss_") + name] = double(s.rss);
    state.counters[std::string("pss_") + name] = double(s.pss);
    state.counters[std::string("anon_") + name] = double(s.anon);
    state.counters[std::string("heap_") + name] = double(s.heap);
    state.counters[std::string("file_") + name] = double(s.file);
    state.counters[std::string("malloc_") + name] = double(s.inUse);
}

// A step that fails ends the run; what was measured before it is printed.
void fail(benchmark::State &state, const char *why)
{
    for (const auto &c : state.counters)
        fprintf(stderr, "%s=%.0f\n", c.first.c_str(), c.second.value);
    state.SkipWithError(why);
}

// The monotonic clock in ms, as Qt's QDeadlineTimer reads it.
double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// A thread's time on a CPU and waiting for one, sampled every 2 ms from its
// schedstat (ns), so a pause's own work is told apart from the wait a busy
// core adds to it.
class SchedSampler
{
public:
    struct Split
    {
        double cpu = 0;
        double wait = 0;
    };

    ~SchedSampler() { stop(); }

    void start(qint64 pid)
    {
        stop();
        m_points.clear();
        m_path = QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid).toLocal8Bit();
        m_run = true;
        m_thread = std::thread([this] {
            while (m_run) {
                sample();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }

    void stop()
    {
        m_run = false;
        if (m_thread.joinable())
            m_thread.join();
    }

    // The CPU and run-queue time (ms) between two monotonic times; after stop().
    Split between(double from, double to) const
    {
        const Point a = at(from);
        const Point b = at(to);
        return {(b.cpu - a.cpu) / 1e6, (b.wait - a.wait) / 1e6};
    }

    bool empty() const { return m_points.size() < 2; }

private:
    struct Point
    {
        double at;
        double cpu;
        double wait;
    };

    void sample()
    {
        char text[128] = {};
        const int fd = ::open(m_path.constData(), O_RDONLY);
        if (fd < 0)
            return;
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (n <= 0)
            return;
        const QList<QByteArray> f = QByteArray(text, int(n)).split(' ');
        if (f.size() >= 2)
            m_points.push_back({monotonicMs(), f[0].toDouble(), f[1].toDouble()});
    }

    // Linear between the samples either side of t.
    Point at(double t) const
    {
        if (m_points.empty())
            return {t, 0, 0};
        auto next = std::lower_bound(m_points.begin(), m_points.end(), t,
                                     [](const Point &p, double v) { return p.at < v; });
        if (next == m_points.begin())
            return m_points.front();
        if (next == m_points.end())
            return m_points.back();
        const Point &prev = *(next - 1);
        const double share = next->at > prev.at ? (t - prev.at) / (next->at - prev.at) : 0;
        return {t, prev.cpu + share * (next->cpu - prev.cpu), prev.wait + share * (next->wait - prev.wait)};
    }

    QByteArray m_path;
    std::vector<Point> m_points;
    std::thread m_thread;
    std::atomic<bool> m_run{false};
};

// The GUI thread's pauses between two monotonic times (ms), from the late
// ticks Ostrel writes with OSTREL_GUI_TICKS set: "<tick time> <gap>" a line.
// With the thread's samples, also the CPU time of the longest pause and the
// most CPU time any pause held (the program's longest turn of its own).
struct GuiPauses
{
    qint64 longest = 0;
    int over100 = 0;
    double longestCpu = 0;
    double longestWait = 0;
    qint64 longestEnd = 0;
    double turnCpu = 0;
};

GuiPauses guiPauses(const QString &ticks, qint64 from, qint64 to, const SchedSampler &sched)
{
    GuiPauses pauses;
    for (const QByteArray &line : TestSupport::readFile(ticks).split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 2)
            continue;
        const qint64 at = f[0].toLongLong();
        const qint64 gap = f[1].toLongLong();
        if (at <= from || at - gap >= to)
            continue;
        const SchedSampler::Split split = sched.between(double(at - gap), double(at));
        pauses.turnCpu = qMax(pauses.turnCpu, split.cpu);
        if (gap > pauses.longest) {
            pauses.longest = gap;
            pauses.longestCpu = split.cpu;
            pauses.longestWait = split.wait;
            pauses.longestEnd = at;
        }
        if (gap > 100) {
            ++pauses.over100;
            fprintf(stderr, "pause of %lld ms (%.0f ms on a CPU, %.0f ms waiting for one) ending %.3f s after the list began\n",
                    gap, split.cpu, split.wait, (at - from) / 1000.0);
        }
    }
    if (pauses.longest > 0)
        fprintf(stderr, "longest pause %lld ms (%.0f ms on a CPU, %.0f ms waiting for one) ending %.3f s after the list began\n",
                pauses.longest, pauses.longestCpu, pauses.longestWait, (pauses.longestEnd - from) / 1000.0);
    return pauses;
}

void BM_SignedInTenThousandDevicesOneScreen(benchmark::State &state)
{
    Road &road = *g_road;
    const QString ticks = road.scratch.filePath(QStringLiteral("gui-ticks.txt"));
    qputenv("OSTREL_GUI_TICKS", ticks.toLocal8Bit());
    for (auto _ : state) {
        if (!road.desk.run(road.ostrel)) {
            fail(state, "Ostrel did not start");
            return;
        }
        const qint64 pid = road.ostrel->process->processId();
        road.pid = pid;
        road.pageCpu.clear();
        const QString output = QFileInfo(road.ostrel->folder).absolutePath() + QStringLiteral("/output.txt");
        const qulonglong dialog = road.desk.waitForWindow(QStringLiteral("^登录界面$"), 30000);
        if (!dialog) {
            fail(state, "no sign-in dialog");
            return;
        }
        QTest::qWait(1500);
        const Sample start = sample(pid, output);
        report(state, "start", start);

        road.press(dialog, kUserField);
        road.desk.type(kUser);
        road.press(dialog, kPasswordField);
        road.desk.type(kPassword);
        road.press(dialog, kSignInButton);
        // BENCH_POINTER_AWAY leaves the pointer in the screen's corner instead
        // of over the cloud window (to tell the cost of the rows' enter and
        // leave events apart).
        if (qEnvironmentVariableIsSet("BENCH_POINTER_AWAY"))
            road.desk.tool(QStringLiteral("xdotool"), {"mousemove", "0", "0"});
        const qulonglong window = road.desk.waitForWindow(QStringLiteral("^Ostrel%1$").arg(kUser), 30000);
        if (!window) {
            fail(state, "no cloud window");
            return;
        }
        QTest::qWait(3000);
        const Sample empty = sample(pid, output);
        report(state, "window", empty);
        state.counters["share_window"] = double(empty.inUse - start.inUse);
        road.holdList = false;

        // 20 devices a page: the list ends with the empty page after the last
        // full one; the tree is full when the loading dialog has gone. The
        // floor is the pause of 200 ms before each page.
        QElapsedTimer clock;
        clock.start();
        SchedSampler sched;
        sched.start(pid);
        const qint64 listStart = QDeadlineTimer::current().deadline();
        while (road.lastPage() < kDevices / 20 && clock.elapsed() < 1200000)
            QTest::qWait(100);
        QTest::qWaitFor([&] { return road.desk.windows(QStringLiteral("^加载中$")).isEmpty(); }, 60000);
        const double listSeconds = clock.elapsed() / 1000.0;
        const qint64 listEnd = QDeadlineTimer::current().deadline();
        // The last ticks of the list are in the file shortly after.
        QTest::qWait(100);
        sched.stop();
        const GuiPauses pauses = guiPauses(ticks, listStart, listEnd, sched);
        fprintf(stderr, "list from %lld to %lld ms (monotonic), late ticks in %s\n", listStart, listEnd,
                qPrintable(ticks));
        const int pages = road.lastPage() + 1;
        state.counters["list_seconds"] = listSeconds;
        // A page's CPU cost, the first tenth of the pages against the last.
        const int tenth = qMax(1, (road.pageCpu.size() - 1) / 10);
        const double firstPages = meanPageCpuMs(road.pageCpu, 0, tenth);
        const double lastPages = meanPageCpuMs(road.pageCpu, road.pageCpu.size() - 1 - tenth, road.pageCpu.size() - 1);
        state.counters["page_cpu_first_ms"] = firstPages;
        state.counters["page_cpu_last_ms"] = lastPages;
        state.counters["page_cpu_growth"] = firstPages > 0 ? lastPages / firstPages : 0;
        state.counters["pages"] = pages;
        state.counters["list_floor_seconds"] = pages * 0.2;
        state.counters["list_floor_ratio"] = listSeconds / (pages * 0.2);
        state.counters["gui_longest_pause_ms"] = double(pauses.longest);
        state.counters["gui_pauses_over_100ms"] = pauses.over100;
        if (!sched.empty()) {
            state.counters["gui_longest_pause_cpu_ms"] = pauses.longestCpu;
            state.counters["gui_longest_pause_wait_ms"] = pauses.longestWait;
            state.counters["gui_longest_turn_cpu_ms"] = pauses.turnCpu;
        }
        QTest::qWait(3000);
        const Sample tree = sample(pid, output);
        report(state, "tree", tree);
        state.counters["share_tree_rows"] = double(tree.inUse - empty.inUse);
        state.counters["tree_row_bytes"] = double(tree.inUse - empty.inUse) * 1024 / kDevices;

        // One panel's screens: found by its serial number, opened from its row's menu.
        road.press(window, kSearchField);
        road.desk.type(kPanel);
        QTest::qWait(1500);
        road.desk.tool(QStringLiteral("xdotool"), {"mousemove", "0", "0"});
        road.desk.click(window, kFirstRow.x(), kFirstRow.y(), 3);
        QTest::qWait(1000);
        road.press(window, kCloudScreens);
        const qulonglong check = road.desk.waitForWindow(QStringLiteral("^云组态校验$"), 30000);
        if (!check) {
            road.desk.screenshot().save(QDir::temp().filePath(QStringLiteral("bench-memory-row.png")));
            fail(state, "no password prompt");
            return;
        }
        QTest::qWait(1500);
        const Sample project = sample(pid, output);
        report(state, "project", project);
        state.counters["share_project"] = double(project.inUse - tree.inUse);
        road.desk.type(QString::fromLatin1(World::ProjectPassword));
        road.desk.key(QStringLiteral("Return"));
        const qulonglong screens = road.desk.waitForWindow(QStringLiteral("^远程监控$"), 30000);
        if (!screens) {
            fail(state, "no screens window");
            return;
        }
        const int before = road.step;
        QTest::qWaitFor([&] { return road.step > before + 3; }, 30000);
        QTest::qWait(2000);
        const Sample screen = sample(pid, output);
        state.counters["value_requests"] = road.step - before;
        road.desk.screenshot().save(QDir::temp().filePath(QStringLiteral("bench-memory-screen.png")));

        report(state, "screen", screen);
        state.counters["share_screen_items"] = double(screen.inUse - project.inUse);
        Desktop::stop(road.ostrel);
    }
}

BENCHMARK(BM_SignedInTenThousandDevicesOneScreen)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto road = std::make_unique<Road>();
    QString why;
    if (!road->prepare(&why)) {
        fprintf(stderr, "cannot run: %s\n", qPrintable(why));
        return 1;
    }
    g_road = road.get();
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
