#include "platform/tunnelkit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <QDir>

#include <atomic>
#include <chrono>
#include <future>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace TunnelKit;

namespace {

// Plain blocking sockets, so the test can half-close as a real peer does.
int listenOn(const char *host, quint16 *port)
{
    // The port goes in and out: with 0 the kernel picks a free one, and the number is written back
    // after the bind. On failure the result is -1 and the caller's port stays as it was.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(*port);
    inet_pton(AF_INET, host, &a.sin_addr);
    const int one = 1;
    // Must be set before bind. It lets a port be bound again while old connections on it are still
    // in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    // Reads back the bound address, the only way to learn which port the kernel chose for 0.
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

int connectTo(const char *host, quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, host, &a.sin_addr);
    // A recv on this socket gives up after 5 s, so a peer that never closes makes a check fail
    // instead of hanging the run.
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        // Tests also use -1 as the sign that nothing listens at an address.
        return -1;
    }
    return fd;
}

// Binds port 0, notes the number and lets it go. Nothing reserves the port afterwards, so callers
// should use it soon. The number was free on the given host only.
quint16 freePort(const char *host = "127.0.0.1")
{
    quint16 port = 0;
    const int fd = listenOn(host, &port);
    ::close(fd);
    return port;
}

// Collects bytes until the peer ends its direction, an error occurs or the socket's receive
// timeout runs out. These look alike to the caller, which therefore compares the content.
QByteArray readAll(int fd)
{
    QByteArray out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        out.append(buf, int(n));
    }
    return out;
}

// send may take only part of the data, so the loop goes on from the offset reached. MSG_NOSIGNAL
// turns a vanished peer into a false result; without it SIGPIPE would end the test process.
bool sendAll(int fd, const QByteArray &data)
{
    qsizetype off = 0;
    while (off < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + off, size_t(data.size() - off), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        off += n;
    }
    return true;
}

// Repeatable pseudo-random bytes: equal seeds give equal data, so lost, doubled or swapped blocks
// show in a comparison. The unsigned arithmetic wraps at 32 bits by design, and the top byte is
// taken because the low bits of such a generator repeat quickly.
QByteArray pattern(int size, int seed)
{
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = char(x >> 24);
    }
    return b;
}

// The array is returned by value. Its constData() used directly in a call stays valid until that
// full expression ends, so the pointer must not be kept longer.
QByteArray addr(const char *host, quint16 port)
{
    return QByteArray(host) + ':' + QByteArray::number(port);
}

// Linux keeps one folder for each thread of the process here.
int threadCount()
{
    return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// QDir::System is needed for sockets and pipes, whose links name no existing file. Only
// differences between two counts matter to the tests, not the number itself.
int openFds()
{
    return QDir("/proc/self/fd").entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size();
}

// CPU time of the whole process in microseconds.
qint64 cpuMicros()
{
    // Sums user and system time over all threads, so the client's loop thread is included. The
    // seconds are widened to 64 bits before the multiplication.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return qint64(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

// CPU the process uses while the test thread sleeps for half a second.
qint64 idleCpuMicros()
{
    // A thread that spins through the whole sleep would add about 500000 microseconds; a loop
    // blocked in a wait adds next to nothing.
    const qint64 before = cpuMicros();
    QThread::msleep(500);
    return cpuMicros() - before;
}

// Ends a socket with a reset instead of an orderly close.
void resetClose(int fd)
{
    // Lingering switched on with a time of 0 makes close send a reset and drop what is still
    // unsent. Call waitSent first where the data has to arrive.
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

// Waits until the peer has acknowledged every byte sent on fd.
bool waitSent(int fd)
{
    // Gives up after 500 rounds of 10 ms, about 5 s. A failing ioctl counts as not sent.
    for (int i = 0; i < 500; ++i) {
        int queued = 0;
        if (ioctl(fd, SIOCOUTQ, &queued) != 0)
            return false;
        if (queued == 0)
            return true;
        QThread::msleep(10);
    }
    return false;
}

} // namespace

class TestTunnelKit : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    // The file is flushed and closed when f goes out of scope, so it is complete on return. A
    // failed QVERIFY leaves only this helper, and the calling test goes on.
    void writeConfig(const QByteArray &text)
    {
        QFile f(dir.filePath("demoTunnel.cfg"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

private slots:
    void initTestCase()
    {
        // Must precede every call that names the config file, since the tests pass the bare file
        // name.
        setConfigDirectory(dir.path());
    }
    void cleanup()
    {
        // Also runs after a check that left its test early, and after tests that never started a
        // client, so stopping a stopped client has to be harmless.
        ClientStop();
    }

    void sysInfo_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("present") << QByteArray("[client]\nsysinfo=(Type){0}(DevID){}\n") << 256 << int(Ok)
                                 << QByteArray("(Type){0}(DevID){}");
        // 300 characters do not fit into 256 bytes, and the call reports that instead of cutting
        // the text. The expected text stays empty because it is compared only when the result is
        // Ok.
        QTest::newRow("too long") << QByteArray("[client]\nsysinfo=" + QByteArray(300, 'x') + "\n") << 256
                                  << int(ErrBufferTooSmall) << QByteArray();
        QTest::newRow("no file") << QByteArray() << 256 << int(ErrNoConfig) << QByteArray();
    }
    void sysInfo()
    {
        QFETCH(QByteArray, config);
        QFETCH(int, size);
        QFETCH(int, result);
        QFETCH(QByteArray, text);
        // The file outlives a data row. Without this removal the "no file" row would read the text
        // of the row before it.
        QFile::remove(dir.filePath("demoTunnel.cfg"));
        if (!config.isEmpty())
            writeConfig(config);
        QByteArray buf(size, '\0');
        QCOMPARE(SysInfoRead("demoTunnel.cfg", buf.data(), size), result);
        if (result == Ok)
            QCOMPARE(QByteArray(buf.constData()), text);
    }

    void nestedConfigFolderWins()
    {
        writeConfig("[client]\nsysinfo=outer\n");
        // Both files exist with different texts, so the answer tells which one was read.
        QVERIFY(QDir(dir.path()).mkpath("VNCTunnel"));
        QFile f(dir.filePath("VNCTunnel/demoTunnel.cfg"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[client]\nsysinfo=inner\n");
        f.close();
        char buf[256] = {};
        QCOMPARE(SysInfoRead("demoTunnel.cfg", buf, 256), int(Ok));
        QCOMPARE(QByteArray(buf), QByteArray("inner"));
        // Has to go: later tests write only the outer file, which this one would hide.
        QFile::remove(f.fileName());
    }

    void callsNeedRunningClient()
    {
        // cleanup has stopped any earlier client, so these first calls meet none. The mapping's
        // arguments are well formed, which leaves the missing client as the reason for the
        // refusal.
        int status = -1;
        QVERIFY(ClientStatus(0, &status) != Ok);
        char buf[64];
        QCOMPARE(MappingAdd("", "SN1", 0, 0, "127.0.0.1:7600", addr("127.0.0.1", freePort()).constData(), buf),
                 int(ErrNotRunning));
        writeConfig("[client]\nsysinfo=(DevID){}\n[peers]\nSN1=127.0.0.1\n");
        QCOMPARE(ClientStart("demoTunnel.cfg", "(Type){0}(DevID){ABC123}", 0, 0), int(Ok));
        QCOMPARE(ClientStatus(0, &status), int(Ok));
        // The config's DevID is empty, so the value can only come from the text passed to
        // ClientStart.
        QCOMPARE(clientDevId(), QString("ABC123"));
    }

    // Data crosses both ways intact, and an end sent by one side reaches the
    // other while the reverse direction keeps working.
    void forwardsBothWaysWithHalfClose()
    {
        quint16 panelPort = 0;
        const int panel = listenOn("127.0.0.1", &panelPort);
        QVERIFY(panel >= 0);
        writeConfig("[peers]\nSN-A=127.0.0.1\n");
        QCOMPARE(ClientStart("demoTunnel.cfg", "", 0, 0), int(Ok));
        // This port is closed again at once; the mapping is what listens on it from the next step
        // on.
        const quint16 local = freePort();
        char buf[64];
        QCOMPARE(MappingAdd("", "SN-A", 0, 0, addr("127.0.0.1", panelPort).constData(), addr("127.0.0.1", local).constData(), buf), int(Ok));

        // Both amounts are far larger than one read of 65536 bytes, and the extra 7 bytes make the
        // last block an odd one. Different seeds keep the two directions from being mistaken for
        // each other.
        const QByteArray up = pattern(3 * 1024 * 1024, 1);
        const QByteArray down = pattern(2 * 1024 * 1024 + 7, 2);
        QByteArray panelGot;
        // The panel answers only after its readAll has returned, so the PC's end of data must
        // travel through the tunnel first. If the forwarder closed both directions at that point,
        // the reply would be lost.
        std::thread panelSide([&] {
            const int c = ::accept(panel, nullptr, nullptr);
            panelGot = readAll(c);          // until the PC side's end
            sendAll(c, down);               // still allowed to answer
            ::close(c);
        });
        const int pc = connectTo("127.0.0.1", local);
        QVERIFY(pc >= 0);
        QVERIFY(sendAll(pc, up));
        ::shutdown(pc, SHUT_WR);
        const QByteArray pcGot = readAll(pc);
        // The thread writes panelGot; joining it first makes the reads below free of a race.
        panelSide.join();
        ::close(pc);
        ::close(panel);
        QCOMPARE(panelGot.size(), up.size());
        QVERIFY(panelGot == up);
        QCOMPARE(pcGot.size(), down.size());
        QVERIFY(pcGot == down);
    }

    // A side that hung up (here: the PC ends with a reset after its end of
    // data) ends the pair once the data buffered for the other side is
    // passed on, although the panel keeps its end open: the forwarder goes
    // idle and the pair's descriptors are closed.
    void hungUpSideEndsThePair_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::newRow("nothing buffered") << 0;
        QTest::newRow("600 KB still buffered for the panel") << 600 * 1024;
    }
    void hungUpSideEndsThePair()
    {
        // Zero still sends the three bytes of "end", so each row has something to pass on before
        // the pair goes.
        QFETCH(int, bytes);
        quint16 panelPort = 0;
        const int panel = listenOn("127.0.0.1", &panelPort);
        QVERIFY(panel >= 0);
        writeConfig("[peers]\nSN-H=127.0.0.1\n");
        QCOMPARE(ClientStart("demoTunnel.cfg", "", 0, 0), int(Ok));
        const quint16 local = freePort();
        char buf[64];
        QCOMPARE(MappingAdd("", "SN-H", 0, 0, addr("127.0.0.1", panelPort).constData(),
                            addr("127.0.0.1", local).constData(), buf), int(Ok));
        // Counted after the mapping exists, so its listening socket is part of the base and only
        // this connection's descriptors come on top.
        const int fdsBefore = openFds();

        const int pc = connectTo("127.0.0.1", local);
        QVERIFY(pc >= 0);
        // Taking this connection shows that the forwarder has reached the panel, so the pair
        // exists on both sides.
        const int panelConn = ::accept(panel, nullptr, nullptr);
        QVERIFY(panelConn >= 0);
        const QByteArray data = pattern(bytes, 3) + "end";
        QVERIFY(sendAll(pc, data));
        ::shutdown(pc, SHUT_WR);
        // The forwarder's side holds every byte before the PC side goes away.
        QVERIFY(waitSent(pc));
        resetClose(pc);

        // The panel, which has read nothing so far, still gets all of it.
        QCOMPARE(readAll(panelConn), data);
        // Measured while panelConn is still open, the state in which a loop that keeps waking for
        // the hung-up side would burn CPU.
        const qint64 idle = idleCpuMicros();
        // The limit is a fifth of one core: 100000 of 500000 microseconds.
        QVERIFY2(idle < 100000, qPrintable(QString("%1 us of CPU in 500 ms").arg(idle)));
        // Bounded: at most 5 s for the pair to go.
        for (int i = 0; i < 500 && openFds() != fdsBefore + 1; ++i)
            QThread::msleep(10);
        // The one descriptor more is panelConn. The PC's socket was closed by the test, and both
        // of the forwarder's must be gone.
        QCOMPARE(openFds(), fdsBefore + 1);
        ::close(panelConn);
        ::close(panel);
    }

    // The panel hangs up with a reset while the PC keeps its end open and
    // sends nothing: nothing is left polling.
    void panelResetLeavesNoSpin()
    {
        quint16 panelPort = 0;
        const int panel = listenOn("127.0.0.1", &panelPort);
        QVERIFY(panel >= 0);
        writeConfig("[peers]\nSN-R=127.0.0.1\n");
        QCOMPARE(ClientStart("demoTunnel.cfg", "", 0, 0), int(Ok));
        const quint16 local = freePort();
        char buf[64];
        QCOMPARE(MappingAdd("", "SN-R", 0, 0, addr("127.0.0.1", panelPort).constData(),
                            addr("127.0.0.1", local).constData(), buf), int(Ok));
        const int pc = connectTo("127.0.0.1", local);
        QVERIFY(pc >= 0);
        const int panelConn = ::accept(panel, nullptr, nullptr);
        QVERIFY(panelConn >= 0);
        // Passing five bytes first proves that the pair works, so the reset hits a live connection
        // and not one being set up.
        QVERIFY(sendAll(panelConn, "hello"));
        char got[5];
        QCOMPARE(::recv(pc, got, 5, MSG_WAITALL), ssize_t(5));
        resetClose(panelConn);
        // The PC sees the end of the pair.
        QCOMPARE(::recv(pc, got, 1, 0) <= 0, true);
        // pc is still open here, so the client could go on watching its own end of that
        // connection.
        const qint64 idle = idleCpuMicros();
        QVERIFY2(idle < 100000, qPrintable(QString("%1 us of CPU in 500 ms").arg(idle)));
        ::close(pc);
        ::close(panel);
    }

    // Start and stop from two threads at once (as the tunnel monitor does off
    // the GUI thread): every stop returns, no loop thread or descriptor is
    // left behind, and the client works afterwards. Also run under
    // ThreadSanitizer by scripts/tsan-tunnelkit.sh.
    void startAndStopFromTwoThreads()
    {
        writeConfig("[peers]\nSN-S=127.0.0.1\n");
        // The base counts must be taken without a loop thread or its descriptors.
        ClientStop();
        const int threadsBefore = threadCount();
        const int fdsBefore = openFds();
        const quint16 port = freePort();
        std::atomic<bool> go{false};
        const auto worker = [&](int thread) {
            // Both workers wait for the flag, so their first calls come as close together as
            // possible.
            while (!go)
                std::this_thread::yield();
            const QByteArray local = addr(QByteArray("127.0.2." + QByteArray::number(thread)).constData(), port);
            char buf[64];
            char rec[RecordSize];
            int status = 0;
            for (int i = 0; i < 200; ++i) {
                // Results are ignored on purpose: the other thread may stop the client between any
                // two calls, so each of them may fail. What counts is that all return and leave
                // nothing behind.
                ClientStart("demoTunnel.cfg", "", 0, 0);
                MappingAdd("", "SN-S", 0, 0, "127.0.0.1:7600", local.constData(), buf);
                ClientStatus(0, &status);
                MappingAt(0, rec);
                // Odd rounds remove the mapping themselves; even rounds leave that to ClientStop,
                // so both ways are run.
                if (i % 2)
                    pgTunnelConnectLocalDelete("", local.constData());
                ClientStop();
            }
        };
        auto first = std::async(std::launch::async, worker, 1);
        auto second = std::async(std::launch::async, worker, 2);
        go = true;
        // One deadline for both workers: the second gets what is left of the 30 s, not another 30.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // qFatal ends the process. An ordinary failure would return from the test, and the futures
        // from std::async would then wait in their destructors for workers that hang.
        if (first.wait_until(deadline) != std::future_status::ready
            || second.wait_until(deadline) != std::future_status::ready)
            qFatal("ClientStart/ClientStop from two threads did not end within 30 s");

        QCOMPARE(threadCount(), threadsBefore);
        QCOMPARE(openFds(), fdsBefore);
        QCOMPARE(ClientStart("demoTunnel.cfg", "", 0, 0), int(Ok));
        // A running client has exactly one thread of its own.
        QCOMPARE(threadCount(), threadsBefore + 1);
        char buf[64];
        QCOMPARE(MappingAdd("", "SN-S", 0, 0, "127.0.0.1:7600", addr("127.0.2.3", port).constData(), buf), int(Ok));
        const int pc = connectTo("127.0.2.3", port);
        QVERIFY(pc >= 0);
        ::close(pc);
        ClientStop();
        QCOMPARE(threadCount(), threadsBefore);
    }

    void unreachablePanelClosesLocalSide()
    {
        writeConfig("[peers]\nSN-B=127.0.0.1\n");
        QCOMPARE(ClientStart("demoTunnel.cfg", "", 0, 0), int(Ok));
        const quint16 local = freePort();
        char buf[64];
        // The panel's port was freed a moment ago, so nobody answers there. Adding the mapping
        // still succeeds, because the panel is not contacted until a PC connects.
        QCOMPARE(MappingAdd("", "SN-B", 0, 0, addr("127.0.0.1", freePort()).constData(), addr("127.0.0.1", local).constData(), buf), int(Ok));
        // The local side accepts before the panel is known to be unreachable, so the failure shows
        // as an end of the connection and not as a refused connect.
        const int pc = connectTo("127.0.0.1", local);
        QVERIFY(pc >= 0);
        char c;
        QVERIFY(::recv(pc, &c, 1, 0) <= 0);
        ::close(pc);
    }

    void table()
    {
        writeConfig("[peers]\nSN-T=127.0.0.1\n");
        QCOMPARE(ClientStart("demoTunnel.cfg", "", 0, 0), int(Ok));
        const quint16 port = freePort("127.0.0.1");
        char buf[64];
        auto local = [&](int i) { return addr(QByteArray("127.0.1." + QByteArray::number(i + 1)).constData(), port); };
        // Fills each index from 0 up. The addresses for 40 and 50 used below must stay outside
        // this range, so MappingCount may not grow past 40 without changing them.
        for (int i = 0; i < MappingCount; ++i)
            QCOMPARE(MappingAdd("", "SN-T", 0, 0, "127.0.0.1:7600", local(i).constData(), buf), int(Ok));
        QCOMPARE(MappingAdd("", "SN-T", 0, 0, "127.0.0.1:7600", local(40).constData(), buf), int(ErrTableFull));

        char rec[RecordSize];
        // The record holds zero-terminated texts at fixed offsets, which is why each can be read
        // as a plain C string.
        QCOMPARE(MappingAt(5, rec), int(Ok));
        QCOMPARE(QByteArray(rec + RecordPeerOffset), QByteArray("SN-T"));
        QCOMPARE(QByteArray(rec + RecordPanelOffset), QByteArray("127.0.0.1:7600"));
        QCOMPARE(QByteArray(rec + RecordLocalOffset), local(5));

        // Removal frees the index; the next mapping takes the lowest free one.
        QCOMPARE(pgTunnelConnectLocalDelete("", local(9).constData()), int(Ok));
        // This removal names the whole mapping, while the one above needs only the local address.
        // Indexes 3 and 9 are now free.
        QCOMPARE(MappingRemove("", "SN-T", 0, 0, "127.0.0.1:7600", local(3).constData()), int(Ok));
        QCOMPARE(MappingAt(3, rec), int(ErrNoMapping));
        // Only the panel's port differs, 7601 for 7600, and that is enough for no match: all parts
        // must agree.
        QCOMPARE(MappingRemove("", "SN-T", 0, 0, "127.0.0.1:7601", local(4).constData()), int(ErrNoMapping));
        QCOMPARE(MappingAdd("", "SN-T", 0, 0, "127.0.0.1:7600", local(50).constData(), buf), int(Ok));
        QCOMPARE(MappingAt(3, rec), int(Ok));
        QCOMPARE(QByteArray(rec + RecordLocalOffset), local(50));
        QCOMPARE(LocalMappingQuery(local(50).constData(), rec), int(Ok));
        // The peer is read from the start of the query's output here, while for MappingAt it is
        // read at RecordPeerOffset.
        QCOMPARE(QByteArray(rec), QByteArray("SN-T"));
        QCOMPARE(LocalMappingQuery(local(9).constData(), rec), int(ErrNoMapping));

        // A removed mapping no longer listens; stopping the client drops all.
        const int gone = connectTo("127.0.1.10", port);
        QCOMPARE(gone, -1);
        ClientStop();
        QCOMPARE(connectTo("127.0.1.1", port), -1);
        // With the client stopped, even an index that was in use reports the missing client, not a
        // missing mapping.
        QCOMPARE(MappingAt(0, rec), int(ErrNotRunning));
    }

    void errors_data()
    {
        QTest::addColumn<QByteArray>("peer");
        QTest::addColumn<QByteArray>("panel");
        QTest::addColumn<bool>("occupied");
        QTest::addColumn<int>("result");
        // The panel address is valid and the local one free, so only the serial can be at fault.
        // The other rows likewise spoil one thing each.
        QTest::newRow("unknown serial") << QByteArray("NOPE") << QByteArray("127.0.0.1:7600") << false
                                        << int(ErrUnknownPeer);
        QTest::newRow("address in use") << QByteArray("SN-E") << QByteArray("127.0.0.1:7600") << true
                                        << int(ErrAddressInUse);
        QTest::newRow("bad panel address") << QByteArray("SN-E") << QByteArray("7600") << false
                                           << int(ErrBadArgument);
    }
    void errors()
    {
        QFETCH(QByteArray, peer);
        QFETCH(QByteArray, panel);
        QFETCH(bool, occupied);
        QFETCH(int, result);
        writeConfig("[peers]\nSN-E=127.0.0.1\n");
        QCOMPARE(ClientStart("demoTunnel.cfg", "", 0, 0), int(Ok));
        quint16 port = 0;
        const int holder = listenOn("127.0.0.1", &port);
        // Closed here, the port is free for the mapping; otherwise the holder keeps it through the
        // call and is closed afterwards.
        if (!occupied)
            ::close(holder);
        char buf[64];
        QCOMPARE(MappingAdd("", peer.constData(), 0, 0, panel.constData(), addr("127.0.0.1", port).constData(), buf), result);
        if (occupied)
            ::close(holder);
    }

    // The panel side must be a host and a port; what a half-filled address
    // field gives is refused, and nothing listens for it.
    void panelAddress_data()
    {
        QTest::addColumn<QByteArray>("panel");
        QTest::addColumn<bool>("taken");
        // Accepted rows need no reachable panel: the address is judged by its form when the
        // mapping is added.
        QTest::newRow("IPv4") << QByteArray("192.168.1.10:502") << true;
        QTest::newRow("IPv4, leading zeros") << QByteArray("192.168.001.010:502") << true;
        QTest::newRow("host name") << QByteArray("plc-1.example.net:502") << true;
        QTest::newRow("localhost") << QByteArray("localhost:7540") << true;
        QTest::newRow("IPv6") << QByteArray("[fe80::1]:502") << true;
        QTest::newRow("highest port") << QByteArray("10.0.0.1:65535") << true;
        QTest::newRow("first part only") << QByteArray("192...:502") << false;
        QTest::newRow("three parts") << QByteArray("192.168.1.:502") << false;
        // Classic address parsers such as inet_aton accept this and "192" as short forms. Here
        // four numbers are required.
        QTest::newRow("three numbers") << QByteArray("192.168.1:502") << false;
        QTest::newRow("one number") << QByteArray("192:502") << false;
        QTest::newRow("five numbers") << QByteArray("1.2.3.4.5:502") << false;
        QTest::newRow("part over 255") << QByteArray("192.168.1.256:502") << false;
        QTest::newRow("only dots") << QByteArray("...:502") << false;
        QTest::newRow("mask blanks") << QByteArray("192.___.___.___:502") << false;
        QTest::newRow("blank inside") << QByteArray("192.168.1. 1:502") << false;
        QTest::newRow("empty label") << QByteArray("plc..example:502") << false;
        QTest::newRow("hyphen first") << QByteArray("-plc:502") << false;
        // A name whose last label is a number is refused, so a mistyped IPv4 address cannot pass
        // as a host name.
        QTest::newRow("numeric last label") << QByteArray("plc.1:502") << false;
        // Without brackets the port cannot be told from the address, as fe80::1:502 is itself a
        // valid IPv6 address.
        QTest::newRow("IPv6 without brackets") << QByteArray("fe80::1:502") << false;
        QTest::newRow("IPv4 in brackets") << QByteArray("[10.0.0.1]:502") << false;
        QTest::newRow("no host") << QByteArray(":502") << false;
        QTest::newRow("no port") << QByteArray("192.168.1.10:") << false;
        QTest::newRow("port 0") << QByteArray("192.168.1.10:0") << false;
        QTest::newRow("port too big") << QByteArray("192.168.1.10:70000") << false;
        // Many number parsers skip a leading sign or blank, so this row and the next make sure
        // that a port consists of digits alone.
        QTest::newRow("signed port") << QByteArray("192.168.1.10:+502") << false;
        QTest::newRow("blank before port") << QByteArray("192.168.1.10: 502") << false;
        QTest::newRow("no colon") << QByteArray("192.168.1.10") << false;
    }
    void panelAddress()
    {
        QFETCH(QByteArray, panel);
        QFETCH(bool, taken);
        writeConfig("[peers]\nSN-A=127.0.0.1\n");
        QCOMPARE(ClientStart("demoTunnel.cfg", "", 0, 0), int(Ok));
        const quint16 port = freePort();
        const QByteArray local = addr("127.0.0.1", port);
        char buf[64];
        QCOMPARE(MappingAdd("", "SN-A", 0, 0, panel.constData(), local.constData(), buf),
                 int(taken ? Ok : ErrBadArgument));
        char rec[RecordSize];
        // The refusal must leave no trace: neither an entry in the table nor, as the connect below
        // shows, a listener on the port.
        QCOMPARE(LocalMappingQuery(local.constData(), rec), int(taken ? Ok : ErrNoMapping));
        const int pc = connectTo("127.0.0.1", port);
        QCOMPARE(pc >= 0, taken);
        if (pc >= 0)
            ::close(pc);
    }

    void sameLocalAddressTwiceIsRefused()
    {
        writeConfig("[peers]\nSN-D=127.0.0.1\n");
        QCOMPARE(ClientStart("demoTunnel.cfg", "", 0, 0), int(Ok));
        const QByteArray local = addr("127.0.0.1", freePort());
        char buf[64];
        QCOMPARE(MappingAdd("", "SN-D", 0, 0, "127.0.0.1:7600", local.constData(), buf), int(Ok));
        // Only the panel side differs from the first mapping, so the local address alone decides
        // that it is taken.
        QCOMPARE(MappingAdd("", "SN-D", 0, 0, "127.0.0.1:7601", local.constData(), buf), int(ErrAddressInUse));
        // After removal the same address can be mapped again at once.
        QCOMPARE(pgTunnelConnectLocalDelete("", local.constData()), int(Ok));
        QCOMPARE(MappingAdd("", "SN-D", 0, 0, "127.0.0.1:7601", local.constData(), buf), int(Ok));
    }
};

QTEST_GUILESS_MAIN(TestTunnelKit)
#include "tst_tunnelkit.moc"
