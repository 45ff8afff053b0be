// PLC drivers, loaded by file name as the download channel loads them:
// - RecvDataDownload of VelTrx and plcdrv_xc over 100,000 frames of 8 to 256 bytes,
//   beside two bare crc16Modbus passes over the same frames;
// - reassembly of a stream fed in one-byte reads, at 100 KB and at 1 MB.
#include "plcdriverhelpers.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

using SetPlcTypeFn = void (*)(const char *);
using GetPlcTestRequreFn = int (*)(QList<QByteArray> &, QByteArray &);
using RecvDataDownloadFn = QList<QByteArray> (*)(QByteArray &);

// Loads PLC driver libraries and times their RecvDataDownload on generated traffic, either as
// whole frames or one byte per call. Each benchmark fetches its library through driver(), calls
// setUp() to choose the type and play the test exchange, then feeds frames or a stream to recv.
// The libraries stay loaded, so the function pointers hold until exit. Fixed seeds give the same
// traffic in each run, and two bare CRC passes over the same frames serve as the yardstick.
struct Driver
{
    SetPlcTypeFn setPlcType = nullptr;
    GetPlcTestRequreFn getPlcTestRequre = nullptr;
    RecvDataDownloadFn recv = nullptr;

    explicit Driver(const char *file)
    {
        const QByteArray path = QByteArray(PLCDRV_DIR "/") + file;
        // RTLD_NOW makes unresolved symbols fail here instead of in a timed call; RTLD_LOCAL keeps
        // the equal export names of several drivers apart.
        void *h = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            std::fprintf(stderr, "%s\n", dlerror());
            std::abort();
        }
        setPlcType = reinterpret_cast<SetPlcTypeFn>(dlsym(h, "SetPlcType"));
        getPlcTestRequre = reinterpret_cast<GetPlcTestRequreFn>(dlsym(h, "GetPlcTestRequre"));
        recv = reinterpret_cast<RecvDataDownloadFn>(dlsym(h, "RecvDataDownload"));
    }

    // Plays the test exchange in two calls: the first with an empty kind, the second with the
    // PLC's answer in the same parameter. That parameter is a non-const reference, so the answer
    // is passed as a copy.
    void setUp(const char *type, const QByteArray &answer)
    {
        setPlcType(type);
        QList<QByteArray> list;
        QByteArray kind;
        getPlcTestRequre(list, kind);
        QByteArray a = answer;
        getPlcTestRequre(list, a);
    }
};

Driver &driver(const char *file)
{
    static QHash<QByteArray, Driver *> loaded;
    // Looking up a new name inserts a null pointer, which is then filled through the reference.
    // The table holds pointers, so a Driver already handed out does not move when the table grows.
    Driver *&d = loaded[file];
    if (!d)
        d = new Driver(file);
    return *d;
}

QByteArray withCrc(QByteArray f)
{
    appendCrc16(f);
    return f;
}

// Both limits are included. They go through quint8 because a plain char may be signed: 0xFF would
// become -1 and the range would be empty, while this way it is 0 to 255.
QByteArray randomBytes(QRandomGenerator &g, int n, char lo = 0, char hi = char(0x7F))
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char(g.bounded(int(quint8(lo)), int(quint8(hi)) + 1));
    return b;
}

// Requests of the maker's series, 8 to 256 bytes.
const QList<QByteArray> &trxFrames()
{
    static const QList<QByteArray> frames = [] {
        QRandomGenerator g(7);
        // 0x10 stands three times in ten, so about 30 percent of the frames carry it.
        const quint8 commands[] = {0x10, 0x10, 0x10, 0x03, 0x12, 0x20, 0x11, 0x13, 0x06, 0x23};
        QList<QByteArray> out;
        for (int i = 0; i < 100000; ++i) {
            const int size = g.bounded(8, 257);
            QByteArray f = QByteArray::fromHex("F0F1F2");
            // The size goes low byte first: 256 becomes 00 01. It counts the whole frame, with 3
            // start bytes, 2 size bytes, 1 command and 2 CRC bytes, which is why the payload is
            // size - 8 and may be empty.
            f.append(char(size & 0xFF)).append(char(size >> 8)).append(char(commands[g.bounded(10)]));
            f.append(randomBytes(g, size - 8, 0, char(0xFF)));
            out.append(withCrc(f));
        }
        return out;
    }();
    return frames;
}

// Modbus RTU requests, 8 to 256 bytes: writes of many registers, reads, status polls.
const QList<QByteArray> &modbusFrames()
{
    static const QList<QByteArray> frames = [] {
        QRandomGenerator g(11);
        QList<QByteArray> out;
        for (int i = 0; i < 100000; ++i) {
            // Out of ten draws, 0 gives the fixed poll, which already holds its CRC, 1 and 2 give
            // reads, and the other seven give writes.
            const int kind = g.bounded(10);
            if (kind == 0) {
                out.append(QByteArray::fromHex("01034400000190FA"));
            } else if (kind < 3) {
                out.append(withCrc(QByteArray::fromHex("010300") + char(g.bounded(256)) + QByteArray::fromHex("0004")));
            } else {
                const int size = g.bounded(11, 257);
                // Nine bytes are not data: seven of header and two of CRC. Size 11 gives one
                // register; size 256 gives 123 registers and a 255-byte frame, so the byte count
                // of at most 246 fits in one byte.
                const int words = (size - 9) / 2;
                QByteArray f = QByteArray::fromHex("011000");
                f.append(char(g.bounded(256))).append(char(0)).append(char(words)).append(char(words * 2));
                f.append(randomBytes(g, words * 2, 0, char(0xFF)));
                out.append(withCrc(f));
            }
        }
        return out;
    }();
    return frames;
}

void runDriver(benchmark::State &state, Driver &d, const QList<QByteArray> &frames)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        for (const QByteArray &f : frames) {
            // The driver takes a non-const reference, so it gets a copy and the shared frames stay
            // unchanged for later passes.
            QByteArray chunk = f;
            benchmark::DoNotOptimize(d.recv(chunk));
        }
        for (const QByteArray &f : frames)
            bytes += f.size();
    }
    state.SetBytesProcessed(bytes);
}

// Same loops as runDriver(), with two checksum runs in place of the driver call, so the two times
// can be set side by side.
void runTwoCrcPasses(benchmark::State &state, const QList<QByteArray> &frames)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        for (const QByteArray &f : frames) {
            benchmark::DoNotOptimize(crc16Modbus(f));
            benchmark::DoNotOptimize(crc16Modbus(f));
        }
        for (const QByteArray &f : frames)
            bytes += f.size();
    }
    state.SetBytesProcessed(bytes);
}

void BM_TrxRecvDataDownload(benchmark::State &state)
{
    // Loading, set-up and building the frames all happen before the timed loop begins.
    Driver &d = driver("VelTrx.so");
    d.setUp("0_station1", withCrc(QByteArray::fromHex("F0F1F20A006001")));
    runDriver(state, d, trxFrames());
}
BENCHMARK(BM_TrxRecvDataDownload)->Unit(benchmark::kMillisecond);

void BM_TrxFramesTwoCrcPasses(benchmark::State &state) { runTwoCrcPasses(state, trxFrames()); }
BENCHMARK(BM_TrxFramesTwoCrcPasses)->Unit(benchmark::kMillisecond);

void BM_XcRecvDataDownload(benchmark::State &state)
{
    Driver &d = driver("plcdrv_xc.so");
    d.setUp("1_station1", QByteArray::fromHex("0103020007F986"));
    runDriver(state, d, modbusFrames());
}
BENCHMARK(BM_XcRecvDataDownload)->Unit(benchmark::kMillisecond);

void BM_XcFramesTwoCrcPasses(benchmark::State &state) { runTwoCrcPasses(state, modbusFrames()); }
BENCHMARK(BM_XcFramesTwoCrcPasses)->Unit(benchmark::kMillisecond);

// A stream of whole frames of the driver's family, at least `size` bytes long.
QByteArray stream(const char *family, int size)
{
    QRandomGenerator g(3);
    QByteArray s;
    // Room for the last frame, which may run past the size asked for.
    s.reserve(size + 512);
    while (s.size() < size) {
        if (qstrcmp(family, "ppi") == 0) {
            if (g.bounded(4) == 0) {
                s.append(QByteArray::fromHex("100200494B16"));
            } else {
                // The body is 4 to 202 bytes, so its length fits the single byte that is sent
                // twice. Payload bytes from 0x20 to 0x60 cannot be mistaken for the 0x68, 0x10 or
                // 0x16 of the framing.
                QByteArray body = QByteArray::fromHex("02006C") + randomBytes(g, g.bounded(1, 200), 0x20, 0x60);
                s.append(char(0x68)).append(char(body.size())).append(char(body.size())).append(char(0x68));
                s.append(body).append(char(byteSum(body) & 0xFF)).append(char(0x16));
            }
        } else if (qstrcmp(family, "text") == 0) {
            QByteArray f(1, 0x02);
            f.append('E').append(randomBytes(g, g.bounded(2, 200), '0', 'F')).append(char(0x03));
            // The sum leaves out the leading 0x02 but takes in the closing 0x03. Its low byte is
            // written as two capital hex digits, so 5 becomes "05".
            f.append(QByteArray::number(byteSum(f.constData() + 1, f.size() - 1) & 0xFF, 16)
                         .rightJustified(2, '0').toUpper());
            s.append(f);
        } else {
            // The last branch takes every other family name, "modbus" among them. At most 119
            // registers make a frame of 247 bytes.
            const int words = g.bounded(1, 120);
            QByteArray f = QByteArray::fromHex("01100010");
            f.append(char(0)).append(char(words)).append(char(words * 2));
            f.append(randomBytes(g, words * 2, 0, char(0xFF)));
            s.append(withCrc(f));
        }
    }
    return s;
}

void runBytewise(benchmark::State &state, const char *file, const char *family, const char *type,
                 const QByteArray &answer)
{
    Driver &d = driver(file);
    const QByteArray s = stream(family, int(state.range(0)));
    for (auto _ : state) {
        // Repeated for each pass, so the stream always follows the same set-up calls; its cost is
        // part of the measured time.
        d.setUp(type, answer);
        for (int i = 0; i < s.size(); ++i) {
            QByteArray chunk(1, s.at(i));
            benchmark::DoNotOptimize(d.recv(chunk));
        }
    }
    // Counts the real stream length, which can be a little over the argument.
    state.SetBytesProcessed(qint64(state.iterations()) * s.size());
}

void BM_S7200Bytewise(benchmark::State &state)
{
    runBytewise(state, "plcdrv_s7200.so", "ppi", "1_station2", QByteArray::fromHex("100002000216"));
}
// The larger stream is 10.24 times the smaller; a time that grows much faster than that means the
// cost per byte rises with the length.
BENCHMARK(BM_S7200Bytewise)->Arg(100 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

void BM_H3uBytewise(benchmark::State &state)
{
    runBytewise(state, "plcdrv_h3u.so", "text", "1_station1", QByteArray::fromHex("06"));
}
BENCHMARK(BM_H3uBytewise)->Arg(100 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

void BM_XcBytewise(benchmark::State &state)
{
    // driver() returns the library that BM_XcRecvDataDownload uses as well, so the set-up inside
    // the loop also follows whatever that benchmark fed it.
    runBytewise(state, "plcdrv_xc.so", "modbus", "1_station1", QByteArray::fromHex("0103020007F986"));
}
BENCHMARK(BM_XcBytewise)->Arg(100 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

} // namespace

// The library's own main is enough, since nothing here needs a Qt event loop.
BENCHMARK_MAIN();
