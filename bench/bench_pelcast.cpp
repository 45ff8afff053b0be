// The backend's serial channel against a bare relay over the same tunnel
// mapping: the tool's pty end, the backend's pass-through ("PLC#VL01" out,
// every "PLC#" back) with its per-chunk hex log lines going through the
// backend's own log handler, the echo panel, back. p50/p99 in the counters.
// Binds 127.0.0.1:7540 (run under the tunnel-ports lock).
#include "bench/guibenchmain.h"
#include "apps/pelcast/backendlog.h"
#include "apps/pelcast/backendpassthrough.h"
#include "apps/pelcast/backendtunnel.h"
#include "platform/ptypair.h"
#include "platform/tunnelkit.h"
#include "tests/support/passthroughpeer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Compares how long a frame takes to come back over two roads: the backend's serial channel and a
// plain pty-to-socket relay. main prepares the configuration and log handler, then the first
// benchmark to run builds both roads through roads(). roundTrip() writes to one road's pty and
// pumps the event loop until the notifier has collected an equal number of bytes. The forwarding
// handlers set up here run only while that loop is pumped.
QTemporaryDir *home;

// The condition is tested before the clock, so one already met succeeds at once. The limit is
// looked at between event passes, and a slow handler can overrun it.
template<typename Pred>
bool pumpUntil(Pred done, int msec = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > msec)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 10);
    }
    return true;
}

// O_NONBLOCK is what lets drain() stop at an empty port instead of hanging; O_NOCTTY keeps the pty
// from becoming the controlling terminal.
int openPort(const QString &name)
{
    return ::open(QFile::encodeName(VirtualSerial::portPath(name)).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
}

// Reads until nothing is left, when read() gives 0 or, on an empty non-blocking port, -1. A
// 5000-byte backlog takes at least two reads.
void drain(int fd, QByteArray *into)
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        into->append(buf, int(n));
    }
}

struct Roads
{
    PassThroughPeer slot { PassThroughPeer::TunnelSlot };
    std::unique_ptr<Pelcast::PLCDownloadPassThrough> channel;
    int tool = -1;
    QByteArray toolGot;
    std::unique_ptr<QSocketNotifier> toolNote;
    int bareTool = -1;
    int bareInner = -1;
    QByteArray bareGot;
    std::unique_ptr<QSocketNotifier> bareToolNote, bareInnerNote;
    std::unique_ptr<QTcpSocket> bareSocket;
    // Set only by the constructor's last step; each early return leaves it false, and roundTrip()
    // then skips.
    bool ok = false;

    Roads()
    {
        // Must be the address main writes beside BENCH5 in the tunnel configuration, the same name
        // given to setSn below.
        slot.listen(QHostAddress("127.0.0.45"), 7540);
        slot.setGap(0);
        slot.setPlcResponder([](const QByteArray &b) { return b; });
        channel.reset(new Pelcast::PLCDownloadPassThrough);
        Pelcast::PLCDownloadPassThrough::Waits w;
        w.tunnelStart = 100;
        channel->setWaits(w);
        channel->setSn("BENCH5");
        channel->setComName("COM1");
        if (!channel->connectDevice())
            return;
        if (!pumpUntil([this] { return channel->state() == Pelcast::PLCDownloadPassThrough::State::HmiReady; }))
            return;
        tool = openPort("COM30");
        toolNote.reset(new QSocketNotifier(tool, QSocketNotifier::Read));
        QObject::connect(toolNote.get(), &QSocketNotifier::activated, [this] { drain(tool, &toolGot); });

        VirtualSerial::createPair("COM40", "COM41");
        bareTool = openPort("COM40");
        bareInner = openPort("COM41");
        bareSocket.reset(new QTcpSocket);
        bareSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Connects to the local end of the mapping rather than to the slot's own address, so the
        // bare bytes cross the tunnel mapping too.
        bareSocket->connectToHost(QHostAddress::LocalHost, 7540);
        if (!bareSocket->waitForConnected(3000))
            return;
        bareToolNote.reset(new QSocketNotifier(bareTool, QSocketNotifier::Read));
        QObject::connect(bareToolNote.get(), &QSocketNotifier::activated, [this] { drain(bareTool, &bareGot); });
        bareInnerNote.reset(new QSocketNotifier(bareInner, QSocketNotifier::Read));
        // Outward half of the bare relay: what the tool end wrote appears here and goes to the
        // socket. The readyRead handler below is the way back.
        QObject::connect(bareInnerNote.get(), &QSocketNotifier::activated, [this] {
            QByteArray b;
            drain(bareInner, &b);
            bareSocket->write(b);
        });
        QObject::connect(bareSocket.get(), &QTcpSocket::readyRead, [this] {
            const QByteArray b = bareSocket->readAll();
            (void)!::write(bareInner, b.constData(), size_t(b.size()));
        });
        // Two clients means the channel and the bare socket have both reached the panel.
        ok = pumpUntil([this] { return slot.clientCount() == 2; });
    }
};

Roads *roads()
{
    // Built on first use and kept until exit, since the handlers hold its this pointer. A failed
    // set-up is not tried again.
    static Roads *r = new Roads;
    return r;
}

void roundTrip(benchmark::State &state, bool bare)
{
    Roads *r = roads();
    if (!r->ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    const QByteArray frame(int(state.range(0)), 'm');
    const int fd = bare ? r->bareTool : r->tool;
    QByteArray &got = bare ? r->bareGot : r->toolGot;
    std::vector<double> us;
    for (auto _ : state) {
        // Bytes left from an earlier frame would end this wait too soon.
        got.clear();
        const auto t0 = std::chrono::steady_clock::now();
        (void)!::write(fd, frame.constData(), size_t(frame.size()));
        // The echo may come in pieces, so only the collected length is compared.
        if (!pumpUntil([&] { return got.size() >= frame.size(); })) {
            state.SkipWithError("no echo");
            return;
        }
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    // With 2000 sorted samples, p50 is index 1000 and p99 index 1980.
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void BM_BackendRoundTripChannel(benchmark::State &state) { roundTrip(state, false); }
void BM_BackendRoundTripBareRelay(benchmark::State &state) { roundTrip(state, true); }

} // namespace

BENCHMARK(BM_BackendRoundTripBareRelay)->Arg(8)->Arg(64)->Arg(256)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BackendRoundTripChannel)->Arg(8)->Arg(64)->Arg(256)->Iterations(2000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // Qt reads the platform name while the application object is built, so it is set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    home = makePrivateHome();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("OstrelBench");
    QCoreApplication::setApplicationName("bench_pelcast");
    TunnelKit::setConfigDirectory(home->path());
    QFile cfg(home->filePath("demoTunnel.cfg"));
    cfg.open(QIODevice::WriteOnly);
    cfg.write("[client]\nserver=tunnel.invalid:7781\nsysinfo=(Type){0}(DevID){}(MaxPeer){32}\n[peers]\nBENCH5=127.0.0.45\n");
    // Closing flushes the text, so the configuration is complete on disk before the first
    // benchmark starts the channel.
    cfg.close();
    // The backend's log handler, with its file in the benchmark's folder.
    qInstallMessageHandler(Pelcast::writeLogMessage);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    QFile::remove(QCoreApplication::applicationDirPath() + "/log_forPcap.txt");
    QFile::remove(QCoreApplication::applicationDirPath() + "/log_forPcap.txt.backup");
    // The roads are never destroyed, so the tunnel and the virtual ports are taken down by hand.
    Pelcast::VNCTunnelConnect::getInstance()->StopTunnel();
    VirtualSerial::deleteAll();
    return 0;
}
