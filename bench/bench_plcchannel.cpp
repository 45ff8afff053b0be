// The PLC channel against bare relays over the same loopback roads:
//  - a serial round trip in pass-through mode with logging on (tool's pty end,
//    channel, tunnel mapping, echo panel, back) against a bare pty<->socket
//    relay over the same mapping; p50/p99 in the counters;
//  - a 1 MB collected download sent to the relay peer against one plain
//    socket write of the same bytes; BM_FileChannelVsPlain takes the two in
//    turn in one run and gives the ratio with the serial part and the send
//    apart. Times end when the peer's thread has the whole file.
// Binds 127.0.0.1:7540 (run under the tunnel-ports lock).
#include "core/applicationconfigmanager.h"
#include "tunnel/vnctunnelconnect.h"
#include "platform/ptypair.h"
#include "platform/tunnelkit.h"
#include "plcchannel/plcdownloadpassthrough.h"
#include "tests/support/passthroughpeer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Measures the PLC channel in two ways, each beside a plain counterpart: small frames echoed over
// a tunnel mapping, and a collected 1 MB file sent to a relay peer. Roads serves the first and
// Download the second; each is built once, on first use, after main has laid out a private folder
// with driver, device list and tunnel configuration. The main thread drives the channels by
// pumping events, while the file benchmarks' peer receives on its own thread and reports through
// atomics. A mark taken in the log handler splits a download into its serial and sending parts.
QTemporaryDir *home;
QFile *logFile;
// Qt calls the message handler on whichever thread logs, and a QFile must not be written by two at
// once.
std::mutex logLock;
// When the channel logged the driver's answer to the last serial chunk: the
// point where the serial wake-up and the driver call are behind it.
std::atomic<qint64> answeredNs { 0 };

// The steady clock never steps back and is common to all threads, so a time taken on the relay's
// thread can be subtracted from one taken here.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Logging on: every line formatted and written, as a log handler would.
void fileHandler(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    // The serial and send figures depend on this message prefix. The time is taken before the
    // lock, so waiting for another writer does not count.
    if (msg.startsWith(QLatin1String("baPlcReturn")))
        answeredNs = nowNs();
    std::lock_guard<std::mutex> g(logLock);
    logFile->write(QStringLiteral("%1 %2\n").arg(QTime::currentTime().toString("hh:mm:ss.zzz"), msg).toUtf8());
}

QString folder(const char *sub)
{
    return home->filePath(QLatin1String(sub));
}

// Hands a setting to the test driver. The path is main's copy in the program folder, because a
// library loaded from another file would have its own state, and the channel would not see the
// setting.
void script(const char *key, const QByteArray &value)
{
    using Fn = void (*)(const char *, const char *);
    auto fn = reinterpret_cast<Fn>(QLibrary::resolve(folder("prog") + "/PlcDrivers/plcdrv_test.so", "TestDriverScript"));
    fn(key, value.constData());
}

// Gives the driver's running call count. Callers note it, write a byte, and wait for it to rise,
// which tells them the byte has been handled.
int driverCalls()
{
    using Fn = int (*)();
    auto fn = reinterpret_cast<Fn>(QLibrary::resolve(folder("prog") + "/PlcDrivers/plcdrv_test.so", "TestDriverCalls"));
    return fn();
}

// Runs the event loop until the condition holds. It gives false after msec, which the file
// benchmarks raise to 20 seconds. The condition runs on the calling thread, so values it shares
// with the relay's thread must be atomic.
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

// Gives -1 on failure. The port must be non-blocking, because drain() reads until the port has
// nothing more to give.
int openPort(const QString &name)
{
    return ::open(QFile::encodeName(VirtualSerial::portPath(name)).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
}

// Both serial roads side by side: the channel with its tool port, and the bare relay with its own
// pty pair and socket. The handlers capture this, so the object must stay where it was built.
struct Roads
{
    PassThroughPeer relay { PassThroughPeer::RelayServer };
    PassThroughPeer slot { PassThroughPeer::TunnelSlot };
    std::unique_ptr<PLCDownloadPassThrough> channel;
    int tool = -1;
    QByteArray toolGot;
    std::unique_ptr<QSocketNotifier> toolNote;
    // The bare relay: its own pair and one socket through the same mapping.
    int bareTool = -1;
    int bareInner = -1;
    QByteArray bareGot;
    std::unique_ptr<QSocketNotifier> bareToolNote, bareInnerNote;
    std::unique_ptr<QTcpSocket> bareSocket;
    bool ok = false;

    Roads()
    {
        // No port is named here; the one in use is read back with relay.port() and stored in the
        // settings before the channel is made.
        relay.listen(QHostAddress::LocalHost);
        // This address has to match the BENCH1 entry that main writes to the tunnel configuration.
        slot.listen(QHostAddress("127.0.0.34"), 7540);
        slot.setGap(0);
        slot.setPlcResponder([](const QByteArray &b) { return b; });
        ApplicationConfigManager::instance()->setData("plcRelayHost", "127.0.0.1");
        ApplicationConfigManager::instance()->setData("plcRelayPort", relay.port());
        channel.reset(new PLCDownloadPassThrough("BENCH1", "tok"));
        PLCDownloadPassThrough::Waits w;
        w.tunnelStart = 100;
        channel->setWaits(w);
        channel->setBTunnelCheck(true);
        channel->setLowerPortNumber(1);
        if (!channel->connectDevice())
            return;
        // Waiting for the channel's own connection to the slot fixes the count at one, so the two
        // expected at the end can only mean that the bare socket has joined.
        if (!pumpUntil([this] { return channel->state() == PLCDownloadPassThrough::HmiReady && slot.clientCount() == 1; }))
            return;
        // The part before the dash also stands in the row main writes to device.bin, beside the
        // test driver's name.
        channel->setPlcType("FX3U-1");
        tool = openPort("COM30");
        toolNote.reset(new QSocketNotifier(tool, QSocketNotifier::Read));
        QObject::connect(toolNote.get(), &QSocketNotifier::activated, [this] { drain(tool, &toolGot); });

        VirtualSerial::createPair("COM40", "COM41");
        bareTool = openPort("COM40");
        bareInner = openPort("COM41");
        // The bare road enters at the mapping's local end, so the two roads differ in what handles
        // the bytes, not in the tunnel they cross.
        bareSocket.reset(new QTcpSocket);
        bareSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        bareSocket->connectToHost(QHostAddress::LocalHost, 7540);
        if (!bareSocket->waitForConnected(3000))
            return;
        bareToolNote.reset(new QSocketNotifier(bareTool, QSocketNotifier::Read));
        QObject::connect(bareToolNote.get(), &QSocketNotifier::activated, [this] { drain(bareTool, &bareGot); });
        bareInnerNote.reset(new QSocketNotifier(bareInner, QSocketNotifier::Read));
        QObject::connect(bareInnerNote.get(), &QSocketNotifier::activated, [this] {
            QByteArray b;
            drain(bareInner, &b);
            bareSocket->write(b);
        });
        // Return half of the bare relay: the echo goes into the inner pty end and comes out at
        // bareTool, where its notifier collects it.
        QObject::connect(bareSocket.get(), &QTcpSocket::readyRead, [this] {
            const QByteArray b = bareSocket->readAll();
            (void)!::write(bareInner, b.constData(), size_t(b.size()));
        });
        ok = pumpUntil([this] { return slot.clientCount() == 2; });
    }

    static void drain(int fd, QByteArray *into)
    {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            into->append(buf, int(n));
        }
    }
};

Roads *roads()
{
    // Both round-trip benchmarks use this one object, so its set-up cost falls before the timed
    // loop of whichever runs first.
    static Roads *r = new Roads;
    return r;
}

// Times one frame at a time, from the write to the last echoed byte. A missing echo ends the
// benchmark before the percentiles, so they are never computed from an empty list.
void roundTrip(benchmark::State &state, bool bare)
{
    Roads *r = roads();
    if (!r->ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    const QByteArray frame(int(state.range(0)), 'm');
    const int fd = bare ? r->bareTool : r->tool;
    // A reference to the buffer the notifier fills, so the wait below sees each new chunk.
    QByteArray &got = bare ? r->bareGot : r->toolGot;
    std::vector<double> us;
    for (auto _ : state) {
        got.clear();
        const auto t0 = std::chrono::steady_clock::now();
        (void)!::write(fd, frame.constData(), size_t(frame.size()));
        if (!pumpUntil([&] { return got.size() >= frame.size(); })) {
            state.SkipWithError("no echo");
            return;
        }
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    // For 2000 samples this is index 2000 * 99 / 100 = 1980 in ascending order.
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void BM_RoundTripChannel(benchmark::State &state) { roundTrip(state, false); }
void BM_RoundTripBareRelay(benchmark::State &state) { roundTrip(state, true); }

constexpr int FileBytes = 1 << 20;

// The relay peer on a thread of its own, as a remote relay would be: the
// channel's event loop (the progress dialog's painting included) does not
// hold up its reading.
struct ThreadedRelay
{
    QThread thread;
    // Lives on the relay's thread once moved. After that it is reached only through invokeMethod,
    // as its sockets belong to that thread.
    PassThroughPeer *peer = nullptr;
    // Grows by one per whole file and is not set back by clear(), so users compare it with a value
    // noted beforehand.
    std::atomic<int> files { 0 };
    // When the last file was whole at the peer, taken on the peer's thread:
    // the sender's loop noticing it later adds nothing.
    std::atomic<qint64> fileNs { 0 };
    quint16 port = 0;

    ThreadedRelay()
    {
        peer = new PassThroughPeer(PassThroughPeer::RelayServer);
        peer->moveToThread(&thread);
        thread.start();
        // Listening has to happen on the peer's own thread. The blocking call also means that port
        // is filled in when the constructor returns; made from the relay's thread itself, it would
        // deadlock.
        QMetaObject::invokeMethod(peer, [this] {
            peer->setGap(0);
            peer->listen(QHostAddress::LocalHost);
            port = peer->port();
            QObject::connect(peer, &PassThroughPeer::recorded, peer, [this](const QByteArray &kind) {
                if (kind == "file") {
                    // The time is stored before the count rises, so a thread that sees the new
                    // count also finds that file's time and not the previous one.
                    fileNs = nowNs();
                    ++files;
                }
            });
        }, Qt::BlockingQueuedConnection);
    }
    // Waits until the peer has dropped its records, so that the clearing cannot run into the
    // transfer timed next.
    void clear()
    {
        QMetaObject::invokeMethod(peer, [this] { peer->clearRecords(); }, Qt::BlockingQueuedConnection);
    }
};

// A channel in download mode with a threaded relay. Its port names differ from those in Roads,
// because both objects, once built, stay alive to the end of the run.
struct Download
{
    ThreadedRelay relay;
    std::unique_ptr<PLCDownloadPassThrough> channel;
    int tool = -1;
    bool ok = false;

    Download()
    {
        ApplicationConfigManager::instance()->setData("plcRelayHost", "127.0.0.1");
        // Replaces the port Roads may have stored. The relay member is complete before this body
        // runs, so its port is already known.
        ApplicationConfigManager::instance()->setData("plcRelayPort", relay.port);
        channel.reset(new PLCDownloadPassThrough("BENCH2", "tok"));
        channel->setPcPortName("COM50");
        channel->setInnerPortName("COM51");
        channel->setBDownLoadCheck(true);
        if (!channel->connectDevice())
            return;
        if (!pumpUntil([this] { return channel->state() == PLCDownloadPassThrough::HmiReady; }))
            return;
        channel->setPlcType("FX3U-1");
        tool = openPort("COM50");
        ok = tool >= 0;
    }
};

Download *download()
{
    static Download *dl = new Download;
    return dl;
}

void BM_FileChannel(benchmark::State &state)
{
    Download *dl = download();
    if (!dl->ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        dl->relay.clear();
        // The channel stays connected between iterations, so its sent mark is taken back before
        // each new download.
        dl->channel->setFileSent(false);
        script("answers", "010002 000000ZEROS" + QByteArray::number(FileBytes - 8) + "; 020002");
        // Noted before the write; read afterwards, it might already include this call and the wait
        // would run out.
        const int calls = driverCalls();
        (void)!::write(dl->tool, "a", 1);
        // The second byte waits until the driver has seen the first. Written back to back, both
        // could be read as one chunk and make one driver call instead of two.
        pumpUntil([&] { return driverCalls() > calls; });
        const qint64 t0 = nowNs();
        const int before = dl->relay.files;
        (void)!::write(dl->tool, "b", 1);
        if (!pumpUntil([&] { return dl->relay.files > before; }, 20000)) {
            state.SkipWithError("file not received");
            return;
        }
        // Uses the arrival time taken on the relay's thread, turned from nanoseconds to the
        // seconds that manual timing expects.
        state.SetIterationTime((dl->relay.fileNs - t0) / 1e9);
    }
    state.SetBytesProcessed(state.iterations() * FileBytes);
}

void BM_FilePlainWrite(benchmark::State &state)
{
    // Static, as the library may call this function more than once; the socket is made anew each
    // time.
    static ThreadedRelay *relay = new ThreadedRelay;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, relay->port);
    socket.waitForConnected(3000);
    // The header is "startPLC&1048576#", 17 bytes ahead of the zeros. The byte rate below counts
    // the 1048576 payload bytes only.
    const QByteArray bytes = "startPLC&" + QByteArray::number(FileBytes) + "#" + QByteArray(FileBytes, '\0');
    for (auto _ : state) {
        relay->clear();
        const int before = relay->files;
        const qint64 t0 = nowNs();
        // The write only queues the bytes; they leave while pumpUntil() runs the event loop.
        socket.write(bytes);
        if (!pumpUntil([&] { return relay->files > before; }, 20000)) {
            state.SkipWithError("file not received");
            return;
        }
        state.SetIterationTime((relay->fileNs - t0) / 1e9);
    }
    state.SetBytesProcessed(state.iterations() * FileBytes);
}

// Sorts its own copy, so the caller's samples keep their order. An even count gives the upper
// middle, 3 for 1, 2, 3, 4; an empty list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The channel's send and the plain write, iteration by iteration in turn, to
// one relay peer: both see the same load. The channel's time runs from the
// tool's last byte to the whole file at the peer; it is split at the driver's
// answer into the serial part (pty bridge, serial wake-up, driver call) and
// the send (file, header, socket writes).
void BM_FileChannelVsPlain(benchmark::State &state)
{
    Download *dl = download();
    if (!dl->ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    QTcpSocket plain;
    plain.connectToHost(QHostAddress::LocalHost, dl->relay.port);
    if (!plain.waitForConnected(3000)) {
        state.SkipWithError("no plain connection");
        return;
    }
    const QByteArray bytes = "startPLC&" + QByteArray::number(FileBytes) + "#" + QByteArray(FileBytes, '\0');
    std::vector<double> plainMs, channelMs, serialMs, sendMs;
    // One plain transfer. False means it timed out, and then no sample is stored.
    auto plainOnce = [&] {
        dl->relay.clear();
        const int before = dl->relay.files;
        const qint64 t0 = nowNs();
        plain.write(bytes);
        if (!pumpUntil([&] { return dl->relay.files > before; }, 20000))
            return false;
        plainMs.push_back((dl->relay.fileNs - t0) / 1e6);
        return true;
    };
    // One download through the channel, started by two tool bytes. Only this half sets the
    // iteration time, so the time the library reports is the channel's; the plain write shows up
    // in the counters.
    auto channelOnce = [&] {
        dl->relay.clear();
        dl->channel->setFileSent(false);
        script("answers", "010002 000000ZEROS" + QByteArray::number(FileBytes - 8) + "; 020002");
        const int calls = driverCalls();
        (void)!::write(dl->tool, "a", 1);
        pumpUntil([&] { return driverCalls() > calls; });
        const int before = dl->relay.files;
        // Taken after the first byte has been dealt with, so only the second byte's way through
        // driver and send is timed.
        const qint64 t0 = nowNs();
        (void)!::write(dl->tool, "b", 1);
        if (!pumpUntil([&] { return dl->relay.files > before; }, 20000))
            return false;
        const qint64 t1 = dl->relay.fileNs;
        const qint64 answered = answeredNs;
        channelMs.push_back((t1 - t0) / 1e6);
        state.SetIterationTime((t1 - t0) / 1e9);
        // A mark outside this span belongs to some other answer and is left out, so these two
        // lists can be shorter than channelMs. Start 0, answer at 2 ms and file at 12 ms give 2 ms
        // serial and 10 ms send.
        if (answered > t0 && answered < t1) {
            serialMs.push_back((answered - t0) / 1e6);
            sendMs.push_back((t1 - answered) / 1e6);
        }
        return true;
    };
    bool plainFirst = true;
    for (auto _ : state) {
        // The order swaps each time, so neither side always profits from running second. The &&
        // stops at the first failure.
        const bool ok = plainFirst ? plainOnce() && channelOnce() : channelOnce() && plainOnce();
        if (!ok) {
            state.SkipWithError("file not received");
            return;
        }
        plainFirst = !plainFirst;
    }
    const double p = median(plainMs), c = median(channelMs), s = median(sendMs);
    state.counters["plain_p50_ms"] = p;
    state.counters["channel_p50_ms"] = c;
    state.counters["serial_p50_ms"] = median(serialMs);
    state.counters["send_p50_ms"] = s;
    // Rate against the plain write (at least 0.8): the whole road and the send alone.
    state.counters["ratio"] = c > 0 ? p / c : 0;
    // Plain time over channel time equals channel rate over plain rate: 8 ms against 10 ms gives
    // 0.8. With no sample the median is 0, and so is the ratio.
    state.counters["send_ratio"] = s > 0 ? p / s : 0;
    state.SetBytesProcessed(state.iterations() * FileBytes);
}

} // namespace

BENCHMARK(BM_RoundTripBareRelay)->Arg(8)->Arg(64)->Arg(256)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoundTripChannel)->Arg(8)->Arg(64)->Arg(256)->Iterations(2000)->Unit(benchmark::kMicrosecond);
// Manual time takes only what SetIterationTime was given, so clearing records and scripting the
// driver cost nothing in the result.
BENCHMARK(BM_FilePlainWrite)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileChannel)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileChannelVsPlain)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    home = new QTemporaryDir;
    QDir(home->path()).mkpath("prog/PlcDrivers");
    QDir(home->path()).mkpath("runtime");
    QDir(home->path()).mkpath("config");
    ::chmod(QFile::encodeName(folder("runtime")).constData(), 0700);
    // Both folders are set before the application object exists, so Qt and what it starts see the
    // private ones from the beginning. A runtime folder must be open to its owner alone, hence
    // mode 0700 above.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder("runtime")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder("config")));
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("OstrelBench");
    QCoreApplication::setApplicationName("bench_plcchannel");
    // The driver goes into the program folder under the name that device.bin gives, and script()
    // and driverCalls() load this same copy.
    QFile::copy(QStringLiteral(OSTREL_BIN_DIR "/../tests/plcchannel/PlcDrivers/plcdrv_test.so"),
                folder("prog") + "/PlcDrivers/plcdrv_test.so");
    QFile bin(folder("prog") + "/device.bin");
    bin.open(QIODevice::WriteOnly);
    bin.write("1,M,x,FX3U,5,6,7,8,9,10,plcdrv_test,12\n");
    bin.close();
    PLCDownloadPassThrough::setProgramFolder(folder("prog"));
    TunnelKit::setConfigDirectory(home->path());
    QFile cfg(home->filePath("demoTunnel.cfg"));
    cfg.open(QIODevice::WriteOnly);
    // Only BENCH1 has an entry; the download channel, BENCH2, goes to the relay port instead.
    cfg.write("[client]\nserver=tunnel.invalid:7781\nsysinfo=(Type){0}(DevID){}(MaxPeer){32}\n[peers]\nBENCH1=127.0.0.34\n");
    cfg.close();
    logFile = new QFile(home->filePath("log.txt"));
    logFile->open(QIODevice::WriteOnly);
    // Installed once the log file is open, because the handler writes to it without looking.
    qInstallMessageHandler(fileHandler);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    VNCTunnelConnect::getInstance()->StopTunnel();
    VirtualSerial::deleteAll();
    return 0;
}
