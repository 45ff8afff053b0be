// The backend's capture road against a raw relay loop, in a network namespace
// the benchmark makes for itself (so it binds nothing outside it):
//  - program: a datagram from the namespace's stack goes out on the TAP
//    interface the backend re-addressed, its capture thread takes the frame,
//    the pass-through sends it as "PCP#..END#" through the tunnel mapping to
//    the echo panel, which turns it round; the answer is injected back and
//    reaches the socket;
//  - raw: a loop on one thread between a second TAP interface's descriptor
//    and a socket through the same mapping, to the same echo panel.
// The datagrams are sent and awaited by the benchmark's thread, an outside
// client of the stack, while the GUI thread runs the backend's event loop.
// Round trips (each on an idle road) alternate between the two roads; so do
// bursts for the rate, whose bound is the capture loop's own: one frame per
// cycle plus its 300 us pause, the cycle's work taken as the raw loop's time
// per frame.
// Needs root for the namespace; skipped with the reason otherwise.
#include "bench/guibenchmain.h"
#include "apps/pelcast/backendform.h"
#include "apps/pelcast/backendlog.h"
#include "apps/pelcast/backendtunnel.h"
#include "apps/pelcast/backendwindow.h"
#include "platform/tapadapter.h"
#include "platform/tunnelkit.h"
#include "plcchannel/pcapoperator.h"
#include "tests/pelcast/backendrig.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

QTemporaryDir *home;
QString namespaceProblem = QStringLiteral("not tried");

const QByteArray PlcMac = QByteArray::fromHex("020000000007");
constexpr int Burst = 200;           // below the TAP queue (500 frames)
constexpr double PauseUs = 300;      // the backend's capture pause
constexpr int PayloadBytes = 64;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double percentile99(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

bool ip(const QStringList &args)
{
    QString out;
    if (TapAdapter::runIp(args, &out))
        return true;
    qWarning("bench_capture: %s", qPrintable(out));
    return false;
}

void writeProc(const char *path, const char *value)
{
    QFile f(QString::fromLatin1(path));
    if (f.open(QIODevice::WriteOnly))
        f.write(value);
}

void makeNamespace()
{
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        namespaceProblem = QStringLiteral("no network namespace of its own (needs root): %1")
                               .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0) {
        namespaceProblem = QStringLiteral("cannot mount sysfs in the namespace: %1")
                               .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // No IPv6 chatter (router solicitations, DAD) on the TAP interfaces.
    writeProc("/proc/sys/net/ipv6/conf/all/disable_ipv6", "1");
    writeProc("/proc/sys/net/ipv6/conf/default/disable_ipv6", "1");
    namespaceProblem.clear();
}

// The panel turns a UDP frame for the PLC round: addresses and ports swapped
// (the checksums stay right). Anything else gets no answer.
bool reflect(QByteArray *frame)
{
    QByteArray &f = *frame;
    if (f.size() < 42 || f.left(6) != PlcMac || quint8(f.at(12)) != 0x08 || f.at(13) != 0 || f.at(23) != 17)
        return false;
    const int ihl = (f.at(14) & 0x0f) * 4;
    if (f.size() < 14 + ihl + 8)
        return false;
    auto swap = [&f](int a, int b, int n) {
        for (int i = 0; i < n; ++i)
            std::swap(f.data()[a + i], f.data()[b + i]);
    };
    swap(0, 6, 6);
    swap(26, 30, 4);
    swap(14 + ihl, 16 + ihl, 2);
    return true;
}

// The echo panel on a thread of its own, as a remote panel would be: answers
// "COM#PCAP#.." with the panel's addresses and each "PCP#..END#" frame at
// once, to the connection it came on.
class EchoPanel : public QObject
{
public:
    QTcpServer *server = nullptr;
    QByteArray captureReply;

    void start()
    {
        server = new QTcpServer(this);
        server->listen(QHostAddress("127.0.0.44"), 7540);
        connect(server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server->nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] { onRead(s, buffer.get()); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

    void onRead(QTcpSocket *s, QByteArray *b)
    {
        *b += s->readAll();
        QByteArray out;
        while (!b->isEmpty()) {
            if (b->startsWith("PCP#")) {
                const int end = b->indexOf("END#", 4);
                if (end < 0)
                    break;
                QByteArray frame = b->mid(4, end - 4);
                b->remove(0, end + 4);
                if (reflect(&frame))
                    out += "PCP#" + frame + "END#";
                continue;
            }
            if (b->startsWith("COM#PCAP#"))
                out += captureReply;
            const int next = b->indexOf("PCP#", 1);
            if (next < 0)
                b->clear();
            else
                b->remove(0, next);
        }
        if (!out.isEmpty()) {
            s->write(out);
            s->flush();
        }
    }
};

// The baseline: one thread between a TAP descriptor and a socket.
class RawRelay
{
public:
    int tap = -1;
    int sock = -1;
    int wake[2] = { -1, -1 };
    std::thread thread;

    bool open(const QString &name, QString *error)
    {
        tap = ::open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ifreq req {};
        req.ifr_flags = IFF_TAP | IFF_NO_PI;
        std::strncpy(req.ifr_name, name.toLatin1().constData(), IFNAMSIZ - 1);
        if (tap < 0 || ::ioctl(tap, TUNSETIFF, &req) != 0) {
            *error = QStringLiteral("raw TAP: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(7540);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (sock < 0 || ::connect(sock, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
            *error = QStringLiteral("raw socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        ::fcntl(sock, F_SETFL, O_NONBLOCK);
        if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        thread = std::thread([this] { run(); });
        return true;
    }

    ~RawRelay()
    {
        if (thread.joinable()) {
            (void)!::write(wake[1], "x", 1);
            thread.join();
        }
        for (int fd : { tap, sock, wake[0], wake[1] })
            if (fd >= 0)
                ::close(fd);
    }

    void run()
    {
        std::vector<char> frame(65536 + 64);
        QByteArray in;
        char block[65536];
        for (;;) {
            pollfd p[3] = { { tap, POLLIN, 0 }, { sock, POLLIN, 0 }, { wake[0], POLLIN, 0 } };
            if (::poll(p, 3, -1) < 0 && errno != EINTR)
                return;
            if (p[2].revents)
                return;
            if (p[0].revents & POLLIN) {
                const ssize_t n = ::read(tap, frame.data() + 4, frame.size() - 8);
                if (n > 0) {
                    std::memcpy(frame.data(), "PCP#", 4);
                    std::memcpy(frame.data() + 4 + n, "END#", 4);
                    (void)!::send(sock, frame.data(), size_t(n + 8), MSG_NOSIGNAL);
                }
            }
            if (p[1].revents & POLLIN) {
                const ssize_t n = ::recv(sock, block, sizeof block, 0);
                if (n <= 0)
                    return;
                in.append(block, int(n));
                for (;;) {
                    if (!in.startsWith("PCP#")) {
                        const int next = in.indexOf("PCP#");
                        in.remove(0, next < 0 ? in.size() : next);
                    }
                    const int end = in.indexOf("END#", 4);
                    if (end < 0)
                        break;
                    (void)!::write(tap, in.constData() + 4, size_t(end - 4));
                    in.remove(0, end + 4);
                }
            }
        }
    }
};

// One road's end in the namespace: a UDP socket on the PC's address, sending
// to the PLC's. It is used from the benchmark's thread, an outside client of
// the stack like the PC's tool, while the backend's GUI thread runs its own
// event loop.
struct Road
{
    int fd = -1;
    int got = 0;
    qint64 lastNs = 0;

    bool open(const char *pc, const char *plc)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, pc, &a.sin_addr);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            return false;
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(9999);
        ::inet_pton(AF_INET, plc, &to.sin_addr);
        return ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
    }

    int take()
    {
        char buf[2048];
        int n = 0;
        while (::recv(fd, buf, sizeof buf, 0) > 0)
            ++n;
        return n;
    }

    // Sends n datagrams and waits for their answers; false on time-out.
    bool exchange(int n, int timeoutMs, qint64 *startNs)
    {
        take();
        got = 0;
        const QByteArray payload(PayloadBytes, 'p');
        *startNs = nowNs();
        for (int i = 0; i < n; ++i)
            (void)!::send(fd, payload.constData(), size_t(payload.size()), 0);
        const qint64 deadline = *startNs + qint64(timeoutMs) * 1000000;
        while (got < n) {
            const qint64 left = deadline - nowNs();
            if (left <= 0)
                return false;
            pollfd p { fd, POLLIN, 0 };
            if (::poll(&p, 1, int(left / 1000000) + 1) > 0) {
                const int k = take();
                if (k > 0) {
                    got += k;
                    lastNs = nowNs();
                }
            }
        }
        return true;
    }
};

struct Rig
{
    QThread panelThread;
    EchoPanel *panel = nullptr;
    Pelcast::PLCDownloadAssistant *window = nullptr;
    RawRelay raw;
    Road program, bare;
    QString problem;

    // On the GUI thread, before its event loop runs.
    void setUp()
    {
        if (!namespaceProblem.isEmpty()) {
            problem = namespaceProblem;
            return;
        }
        if (!ip({ "link", "set", "dev", "lo", "up" })
            || !ip({ "tuntap", "add", "dev", "ostreltap0", "mode", "tap" })
            || !ip({ "tuntap", "add", "dev", "rawtap0", "mode", "tap" })) {
            problem = QStringLiteral("cannot make the TAP interfaces");
            return;
        }
        panel = new EchoPanel;
        panel->captureReply = "PCPMACIP#02:aa:bb:cc:dd:01#10.9.0.20";
        panel->moveToThread(&panelThread);
        panelThread.start();
        QMetaObject::invokeMethod(panel, [this] { panel->start(); }, Qt::BlockingQueuedConnection);

        // The backend's road, as its window builds it.
        PCapOperator::setVariant(PCapOperator::Backend);
        window = new Pelcast::PLCDownloadAssistant;
        window->setWaits(BackendRig::shortWindowWaits());
        window->setChannelWaits(BackendRig::shortChannelWaits());
        window->show();
        window->setSnText("BENCH9");
        window->form()->comboBox_pcap->setCurrentIndex(0);
        window->form()->pushButtonCreateChannel->click();
        if (!pumpUntil([] { return PCapOperator::instance()->getBRun(); }, 15000)) {
            problem = QStringLiteral("the capture channel did not come up");
            return;
        }
        const QString dev = PCapOperator::instance()->deviceName();
        if (!ip({ "neigh", "replace", "10.9.0.7", "lladdr", "02:00:00:00:00:07", "dev", dev, "nud", "permanent" })) {
            problem = QStringLiteral("no neighbour entry on %1").arg(dev);
            return;
        }

        // The raw loop's interface: its own address, the same panel behind.
        QString why;
        if (!ip({ "link", "set", "dev", "rawtap0", "address", "02:aa:bb:cc:dd:02" })
            || !ip({ "addr", "add", "10.9.1.20/24", "dev", "rawtap0" })
            || !raw.open(QStringLiteral("rawtap0"), &why) || !ip({ "link", "set", "dev", "rawtap0", "up" })
            || !ip({ "neigh", "replace", "10.9.1.7", "lladdr", "02:00:00:00:00:07", "dev", "rawtap0", "nud",
                     "permanent" })) {
            problem = why.isEmpty() ? QStringLiteral("cannot set up the raw loop's interface") : why;
            return;
        }
        if (!program.open("10.9.0.20", "10.9.0.7") || !bare.open("10.9.1.20", "10.9.1.7"))
            problem = QStringLiteral("cannot bind the road's sockets");
    }

    // On the benchmark's thread: both roads answer before anything is timed.
    void warmUp()
    {
        static bool done = false;
        if (done || !problem.isEmpty())
            return;
        done = true;
        qint64 t;
        for (Road *r : { &program, &bare }) {
            bool ok = false;
            for (int i = 0; i < 20 && !ok; ++i)
                ok = r->exchange(1, 300, &t);
            if (!ok) {
                problem = QStringLiteral("no answer through the %1 road").arg(r == &program ? "program's" : "raw");
                return;
            }
        }
    }

    template<typename Pred>
    static bool pumpUntil(Pred done, int msec)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > msec)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        return true;
    }

    void tearDown()
    {
        if (window) {
            window->form()->pushButtonDisConnectChannel->click();
            pumpUntil([] { return !PCapOperator::instance()->isRunning(); }, 3000);
        }
        panelThread.quit();
        panelThread.wait();
    }
};

Rig *theRig;

constexpr int IdleMs = 1;

void BM_CaptureRoundTrip(benchmark::State &state)
{
    Rig *r = theRig;
    r->warmUp();
    if (!r->problem.isEmpty()) {
        state.SkipWithError(qPrintable(r->problem));
        return;
    }
    std::vector<double> programUs, rawUs;
    bool programFirst = true;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const bool prog = (k == 0) == programFirst;
            Road &road = prog ? r->program : r->bare;
            // An idle road: the capture loop is back in its read, not in the
            // pause after the last frame (that pause is the rate's business).
            std::this_thread::sleep_for(std::chrono::milliseconds(IdleMs));
            qint64 t0;
            if (!road.exchange(1, 2000, &t0)) {
                state.SkipWithError(prog ? "no answer through the program's road" : "no answer through the raw road");
                return;
            }
            (prog ? programUs : rawUs).push_back((road.lastNs - t0) / 1e3);
        }
        programFirst = !programFirst;
        state.SetIterationTime(programUs.back() / 1e6);
    }
    const double p = median(programUs), b = median(rawUs);
    state.counters["program_p50_us"] = p;
    state.counters["program_p99_us"] = percentile99(programUs);
    state.counters["raw_p50_us"] = b;
    state.counters["raw_p99_us"] = percentile99(rawUs);
    // At most 2.
    state.counters["ratio_p50"] = b > 0 ? p / b : 0;
}

void BM_CaptureRate(benchmark::State &state)
{
    Rig *r = theRig;
    r->warmUp();
    if (!r->problem.isEmpty()) {
        state.SkipWithError(qPrintable(r->problem));
        return;
    }
    std::vector<double> programFps, rawFps;
    bool programFirst = true;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const bool prog = (k == 0) == programFirst;
            Road &road = prog ? r->program : r->bare;
            std::this_thread::sleep_for(std::chrono::milliseconds(IdleMs));
            qint64 t0;
            if (!road.exchange(Burst, 5000, &t0)) {
                state.SkipWithError(prog ? "frames lost on the program's road" : "frames lost on the raw road");
                return;
            }
            (prog ? programFps : rawFps).push_back(Burst / ((road.lastNs - t0) / 1e9));
        }
        programFirst = !programFirst;
        state.SetIterationTime(Burst / programFps.back());
    }
    const double p = median(programFps), b = median(rawFps);
    // One frame per cycle plus the pause, the cycle's own work as long as
    // the raw loop's time per frame.
    const double bound = b > 0 ? 1e6 / (PauseUs + 1e6 / b) : 0;
    state.counters["program_fps"] = p;
    state.counters["raw_fps"] = b;
    state.counters["bound_fps"] = bound;
    // At least 0.9.
    state.counters["ratio_to_bound"] = bound > 0 ? p / bound : 0;
}

} // namespace

BENCHMARK(BM_CaptureRoundTrip)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaptureRate)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Before any thread starts: the namespace is the whole process's.
    makeNamespace();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    home = makePrivateHome();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("OstrelBench");
    QCoreApplication::setApplicationName("bench_capture");
    TunnelKit::setConfigDirectory(home->path());
    BackendRig::writeTunnelConfig(home->path(), "BENCH9=127.0.0.44\n");
    if (!namespaceProblem.isEmpty())
        fprintf(stderr, "bench_capture: skipped: %s\n", qPrintable(namespaceProblem));
    // The backend's log handler, with its file beside the benchmark.
    qInstallMessageHandler(Pelcast::writeLogMessage);

    benchmark::Initialize(&argc, argv);
    theRig = new Rig;
    theRig->setUp();
    // The benchmarks run beside the GUI thread, which runs the backend.
    std::thread runner([] {
        benchmark::RunSpecifiedBenchmarks();
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    runner.join();
    theRig->tearDown();
    QFile::remove(QCoreApplication::applicationDirPath() + "/log_forPcap.txt");
    QFile::remove(QCoreApplication::applicationDirPath() + "/log_forPcap.txt.backup");
    Pelcast::VNCTunnelConnect::getInstance()->StopTunnel();
    return 0;
}
