// Tunnel forwarder against a direct loopback connection: bulk throughput and
// small-message round trip.
#include "platform/tunnelkit.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t BulkBytes = 64 * 1024 * 1024;

int listenOn(quint16 *port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(*port);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(fd, 8);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool readExactly(int fd, char *buf, size_t n)
{
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::recv(fd, buf + got, n - got, 0);
        if (r <= 0)
            return false;
        got += size_t(r);
    }
    return true;
}

// The panel side: a sink that acknowledges every BulkBytes with one byte, or
// an echo of every message.
struct Panel {
    quint16 port = 0;
    int listener = -1;
    std::thread thread;

    explicit Panel(bool echo)
    {
        listener = listenOn(&port);
        thread = std::thread([this, echo] {
            const int c = ::accept(listener, nullptr, nullptr);
            const int one = 1;
            setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::vector<char> buf(256 * 1024);
            size_t count = 0;
            for (;;) {
                const ssize_t r = ::recv(c, buf.data(), buf.size(), 0);
                if (r <= 0)
                    break;
                if (echo) {
                    ::send(c, buf.data(), size_t(r), MSG_NOSIGNAL);
                    continue;
                }
                count += size_t(r);
                while (count >= BulkBytes) {
                    count -= BulkBytes;
                    ::send(c, "k", 1, MSG_NOSIGNAL);
                }
            }
            ::close(c);
        });
    }
    ~Panel()
    {
        thread.join();
        ::close(listener);
    }
};

QTemporaryDir *configDir()
{
    static QTemporaryDir dir;
    return &dir;
}

// Returns the port to connect to: the panel's own, or a tunnel mapping of it.
quint16 entry(quint16 panelPort, bool tunnel)
{
    if (!tunnel)
        return panelPort;
    QFile f(configDir()->filePath("demoTunnel.cfg"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("[peers]\nBENCH=127.0.0.1\n");
    f.close();
    TunnelKit::setConfigDirectory(configDir()->path());
    TunnelKit::ClientStart("demoTunnel.cfg", "", 0, 0);
    quint16 local = 0;
    ::close(listenOn(&local));
    const QByteArray panel = "127.0.0.1:" + QByteArray::number(panelPort);
    const QByteArray localAddr = "127.0.0.1:" + QByteArray::number(local);
    char buf[64];
    if (TunnelKit::MappingAdd("", "BENCH", 0, 0, panel.constData(), localAddr.constData(), buf) != 0)
        return 0;
    return local;
}

void BM_Throughput(benchmark::State &state)
{
    const bool tunnel = state.range(0) != 0;
    Panel panel(false);
    const int fd = connectTo(entry(panel.port, tunnel));
    std::vector<char> chunk(256 * 1024, 'x');
    for (auto _ : state) {
        size_t sent = 0;
        while (sent < BulkBytes) {
            const ssize_t n = ::send(fd, chunk.data(), std::min(chunk.size(), BulkBytes - sent), MSG_NOSIGNAL);
            if (n <= 0) {
                state.SkipWithError("send failed");
                break;
            }
            sent += size_t(n);
        }
        char ack;
        if (!readExactly(fd, &ack, 1))
            state.SkipWithError("no acknowledgement");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BulkBytes));
    state.SetLabel(tunnel ? "tunnel" : "direct");
    ::close(fd);
    TunnelKit::ClientStop();
}
BENCHMARK(BM_Throughput)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RoundTrip(benchmark::State &state)
{
    const bool tunnel = state.range(0) != 0;
    Panel panel(true);
    const int fd = connectTo(entry(panel.port, tunnel));
    char msg[64] = "{\"SetPage\":1}";
    char back[64];
    for (auto _ : state) {
        ::send(fd, msg, sizeof msg, MSG_NOSIGNAL);
        if (!readExactly(fd, back, sizeof back)) {
            state.SkipWithError("no echo");
            break;
        }
    }
    state.SetLabel(tunnel ? "tunnel" : "direct");
    ::close(fd);
    TunnelKit::ClientStop();
}
BENCHMARK(BM_RoundTrip)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
