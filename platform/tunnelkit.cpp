/*
 * Forwards local TCP connections to panels through one loop thread. ClientStart reads the peer
 * list and starts the loop; MappingAdd finds the peer's host, opens a listener and enters a
 * mapping in the table. The loop accepts connections, connects each to its mapping's target and
 * moves bytes both ways until both directions have ended. The public functions change the table
 * under a mutex and wake the loop through a pipe, while the connections belong to the loop alone.
 * Removed listeners and mapping ids are queued for the loop to close.
 */
#include "platform/tunnelkit.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QMap>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TunnelKit {
namespace {

constexpr size_t BufferSize = 1024 * 1024;  // asked pipe size; the system may give less

struct Endpoint {
    sockaddr_storage addr{};
    socklen_t len = 0;
};

// Splits at the last colon, so "[::1]:5900" gives host "::1" and port 5900. With `out` the host
// must be a numeric address, as no name is looked up here; without it the host is not checked.
// Port 0 passes, which for a bind means a free port of the system's choice. portOut and hostOut
// may be filled even when the result is false.
bool parseEndpoint(const QByteArray &text, Endpoint *out, quint16 *portOut = nullptr, QByteArray *hostOut = nullptr)
{
    const int colon = text.lastIndexOf(':');
    if (colon <= 0)
        return false;
    QByteArray host = text.left(colon);
    if (host.startsWith('[') && host.endsWith(']'))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port > 65535)
        return false;
    if (portOut)
        *portOut = quint16(port);
    if (hostOut)
        *hostOut = host;
    if (!out)
        return true;
    QHostAddress address;
    if (!address.setAddress(QString::fromLatin1(host)))
        return false;
    memset(&out->addr, 0, sizeof(out->addr));
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto *in = reinterpret_cast<sockaddr_in *>(&out->addr);
        in->sin_family = AF_INET;
        in->sin_port = htons(quint16(port));
        // toIPv4Address() gives host byte order and needs htonl; the IPv6 bytes below are in
        // network order already and are copied as they are.
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        out->len = sizeof(sockaddr_in);
    } else {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&out->addr);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(quint16(port));
        const Q_IPV6ADDR a = address.toIPv6Address();
        memcpy(&in6->sin6_addr, &a, 16);
        out->len = sizeof(sockaddr_in6);
    }
    return true;
}

bool isDigits(const QByteArray &text)
{
    // Stricter than toUInt(), which would also take a leading plus sign.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A host the panel can reach: a dotted-quad IPv4 address, an IPv6 address in
// brackets, or a host name whose labels are letters, digits and inner
// hyphens and whose last label is not a number.
bool isHost(const QByteArray &host)
{
    if (host.startsWith('[') && host.endsWith(']'))
        return QHostAddress(QString::fromLatin1(host.mid(1, host.size() - 2))).protocol()
            == QAbstractSocket::IPv6Protocol;
    if (host.isEmpty() || host.size() > 253)
        return false;
    const QList<QByteArray> labels = host.split('.');
    const bool numeric = std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
    if (numeric) {
        if (labels.size() != 4)
            return false;
        for (const QByteArray &part : labels) {
            if (!isDigits(part) || part.size() > 3 || part.toUInt() > 255)
                return false;
        }
        return true;
    }
    for (const QByteArray &label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith('-') || label.endsWith('-'))
            return false;
        for (char c : label) {
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
                return false;
        }
    }
    return !isDigits(labels.last());
}

// "host:port" with a port from 1 to 65535 in plain digits.
bool isHostAndPort(const QByteArray &text, quint16 *portOut)
{
    // The brackets of an IPv6 host stay on for isHost, which needs them: "[fe80::1]:5900" is
    // checked as "[fe80::1]" and "5900". portOut is written only on success.
    const int colon = text.lastIndexOf(':');
    if (colon <= 0)
        return false;
    const QByteArray portText = text.mid(colon + 1);
    if (!isDigits(portText) || portText.size() > 5)
        return false;
    const uint port = portText.toUInt();
    if (port == 0 || port > 65535 || !isHost(text.left(colon)))
        return false;
    *portOut = quint16(port);
    return true;
}

// The table owns each mapping through a raw pointer, and dropMapping deletes it. The struct does
// not close listenFd, so the loop can copy mappings freely; the copies share the descriptor.
struct Mapping {
    quint64 id = 0;
    QByteArray peer, panel, local;
    Endpoint target;
    int listenFd = -1;
};

// One forwarded connection: a = accepted local socket, b = socket to the panel.
struct Pair {
    // An id and not a pointer, because the mapping may be deleted while its connections are still
    // open. The loop closes both sockets itself, and a pair with both at -1 is erased at its next
    // turn.
    quint64 mapping = 0;
    int a = -1, b = -1;
    bool connecting = true;
    // A side that reported a hang-up or an error takes no more data; what it
    // still sends is read to its end and passed on, then the pair ends.
    bool goneA = false, goneB = false;
    // Bytes move through a pipe with splice(), so they never cross user space.
    struct Dir {
        int pipe[2] = {-1, -1};
        size_t capacity = 0;
        size_t inPipe = 0;
        bool eof = false;      // reader side sent its end (or failed)
        bool shut = false;     // end passed on to the writer side
        size_t pending() const { return inPipe; }
        size_t room() const { return capacity - inPipe; }
        // Nothing more moves this way: the end was passed on, or the
        // receiving side is gone.
        bool finished(bool toGone) const { return shut || toGone; }
        bool open()
        {
            if (::pipe2(pipe, O_NONBLOCK | O_CLOEXEC) != 0)
                return false;
            ::fcntl(pipe[1], F_SETPIPE_SZ, int(BufferSize));
            const int size = ::fcntl(pipe[1], F_GETPIPE_SZ);
            // The size really granted is what room() counts against; 65536 is the usual Linux pipe
            // size, used when the query fails.
            capacity = size > 0 ? size_t(size) : 65536;
            return true;
        }
        // A copied Dir would close the same descriptors twice, so pairs live behind unique_ptr and
        // are never copied.
        ~Dir()
        {
            if (pipe[0] >= 0)
                ::close(pipe[0]);
            if (pipe[1] >= 0)
                ::close(pipe[1]);
        }
    } ab, ba;

    // ab writes to b and so ends early when b is gone; ba writes to a and ends early when a is
    // gone.
    bool done() const { return ab.finished(goneB) && ba.finished(goneA); }
};

// State shared by the public functions and the loop thread. `mutex` guards the fields declared
// after it, except the atomic callback. Code that needs both locks takes startStop first; the
// other order could deadlock.
struct Client {
    // Held through a whole ClientStart or ClientStop, the wait for the old
    // loop thread included, so a new loop starts only after the old one ended.
    std::mutex startStop;
    std::mutex mutex;
    std::condition_variable changed;
    bool running = false;
    QByteArray devId;
    QMap<QByteArray, QByteArray> peers;
    Mapping *table[MappingCount] = {};
    std::vector<int> closing;          // listeners to close on the loop thread
    std::vector<quint64> dropped;      // mappings whose connections must go
    quint64 nextId = 1;
    // generation counts the changes asked for and seen the last one the loop has applied. A caller
    // that raised generation to 7 waits until seen is at least 7.
    quint64 generation = 0, seen = 0;
    // Written under both locks; the loop thread gets its read end when it
    // starts and never reads this field.
    int wake[2] = {-1, -1};
    std::thread loop;
    std::atomic<EventCallback> callback{nullptr};
    QString configDir;
    // The post routine that stops the client is added (under mutex).
    bool stopsAtExit = false;

    ~Client()
    {
        // A client left running at exit: end the loop before the thread object goes.
        std::lock_guard<std::mutex> serial(startStop);
        std::thread last;
        {
            std::lock_guard<std::mutex> lock(mutex);
            running = false;
            const char x = 1;
            if (wake[1] >= 0)
                (void)!::write(wake[1], &x, 1);
            // The thread is moved out so that the join runs without the mutex, which the loop
            // needs in order to see that running is false.
            last = std::move(loop);
        }
        if (last.joinable())
            last.join();
    }
};

Client &client()
{
    static Client c;
    return c;
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void wakeLoop(Client &c)
{
    const char x = 1;
    // The pipe is non-blocking, and a write that fails because it is full loses nothing: the loop
    // has unread bytes to wake it already.
    if (c.wake[1] >= 0)
        (void)!::write(c.wake[1], &x, 1);
}

// Asks the loop to apply the latest change and waits until it has.
void syncLoop(Client &c, std::unique_lock<std::mutex> &lock)
{
    const quint64 gen = ++c.generation;
    wakeLoop(c);
    // The loop thread cannot wait for itself; it picks the change up at its next turn.
    if (std::this_thread::get_id() == c.loop.get_id())
        return;
    // Waiting releases the mutex, without which the loop could not apply the change. A stop ends
    // the wait too.
    c.changed.wait(lock, [&] { return c.seen >= gen || !c.running; });
}

void startConnect(Pair &p, const Endpoint &target)
{
    // The outcome is left in the pair: b below 0 means failed, and connecting still true means the
    // loop must wait for the socket to become writable.
    p.b = ::socket(target.addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (p.b < 0)
        return;
    const int one = 1;
    setsockopt(p.b, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(p.b, reinterpret_cast<const sockaddr *>(&target.addr), target.len) == 0) {
        p.connecting = false;
    } else if (errno != EINPROGRESS) {
        closeFd(p.b);
    }
}

// Moves bytes from `from` into the buffer and from the buffer to `to`. A
// failed read ends what `from` sends; a failed write marks `to` gone.
void pump(int from, int to, Pair::Dir &d, short fromEvents, bool &toGone)
{
    constexpr unsigned Flags = SPLICE_F_MOVE | SPLICE_F_NONBLOCK;
    if (d.finished(toGone))
        return;
    // Hang-ups and errors lead to a read as well, since data or the end may still be waiting. The
    // room() test matters because a splice of zero bytes returns 0, which would pass for the end
    // of the stream.
    if ((fromEvents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) && !d.eof && d.room() > 0) {
        const ssize_t n = ::splice(from, nullptr, d.pipe[1], nullptr, d.room(), Flags);
        if (n > 0)
            d.inPipe += size_t(n);
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            d.eof = true;
    }
    // The write is tried without waiting for POLLOUT. If 5000 bytes came in and `to` takes 3000,
    // the other 2000 stay in the pipe, and sideEvents then asks for POLLOUT.
    if (d.pending() > 0) {
        const ssize_t n = ::splice(d.pipe[0], nullptr, to, nullptr, d.pending(), Flags);
        if (n > 0)
            d.inPipe -= size_t(n);
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            toGone = true;
    }
    // The end is passed on only once the pipe is empty, or the last bytes would be lost. Just this
    // direction is shut; the other may go on.
    if (!toGone && d.eof && d.pending() == 0 && !d.shut) {
        ::shutdown(to, SHUT_WR);
        d.shut = true;
    }
}

// What the loop waits for on one side of a pair. A gone side is only polled
// while its remaining data is wanted, since it reports its hang-up at every
// poll; a live side is always polled, so that its hang-up is seen.
pollfd sideEvents(int fd, bool gone, const Pair::Dir &out, bool peerGone, const Pair::Dir &in)
{
    short events = 0;
    // With a full pipe no more input is asked for, so TCP slows the sender down until the other
    // side has caught up.
    if (!out.finished(peerGone) && !out.eof && out.room() > 0)
        events |= POLLIN;
    if (!gone && in.pending() > 0)
        events |= POLLOUT;
    // poll() ignores an entry with descriptor -1, but the entry stays in the list because the loop
    // finds pairs by position.
    return {gone && events == 0 ? -1 : fd, events, 0};
}

// Each turn applies queued changes under the lock, builds the poll list, waits without the lock,
// then accepts connections and serves the pairs. The function returns only when running is false.
void runLoop(Client *cp, int wakeFd)
{
    Client &c = *cp;
    std::vector<std::unique_ptr<Pair>> pairs;
    std::vector<pollfd> fds;
    std::vector<Mapping> listeners;   // snapshot of the table for this turn

    for (;;) {
        {
            std::unique_lock<std::mutex> lock(c.mutex);
            // Closed before the poll list is built, so a turn never polls a removed listener,
            // whose number the system may hand out again.
            for (int &fd : c.closing)
                closeFd(fd);
            c.closing.clear();
            if (!c.dropped.empty()) {
                for (auto &p : pairs) {
                    if (std::find(c.dropped.begin(), c.dropped.end(), p->mapping) != c.dropped.end()) {
                        closeFd(p->a);
                        closeFd(p->b);
                    }
                }
                c.dropped.clear();
            }
            if (!c.running) {
                for (auto &p : pairs) {
                    closeFd(p->a);
                    closeFd(p->b);
                }
                // Updated on the way out too, so callers waiting in syncLoop are released.
                c.seen = c.generation;
                c.changed.notify_all();
                return;
            }
            listeners.clear();
            // Copied by value, because a public function may delete the mapping once the lock is
            // released.
            for (Mapping *m : c.table) {
                if (m)
                    listeners.push_back(*m);
            }
            c.seen = c.generation;
            c.changed.notify_all();
        }
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                                   [](const std::unique_ptr<Pair> &p) { return p->a < 0 && p->b < 0; }),
                    pairs.end());

        // The order is fixed: the wake pipe at 0, then the listeners, then two entries per pair.
        // With two listeners the first pair has entries 3 and 4.
        fds.clear();
        fds.push_back({wakeFd, POLLIN, 0});
        for (const Mapping &m : listeners)
            fds.push_back({m.listenFd, POLLIN, 0});
        for (auto &p : pairs) {
            if (p->connecting) {
                // No events are asked for, but poll() still reports a hang-up or error. Data from
                // the PC side stays in its socket until the panel has answered.
                fds.push_back({p->a, 0, 0});
                fds.push_back({p->b, POLLOUT, 0});
            } else {
                fds.push_back(sideEvents(p->a, p->goneA, p->ab, p->goneB, p->ba));
                fds.push_back(sideEvents(p->b, p->goneB, p->ba, p->goneA, p->ab));
            }
        }

        // After an interruption the turn goes on with revents all zero, so nothing is served and
        // the next turn polls again.
        if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0 && errno != EINTR)
            continue;

        if (fds[0].revents & POLLIN) {
            char drain[64];
            // Reads until the pipe is empty, so several wake-ups cost one turn; the read end is
            // non-blocking, which ends the loop.
            while (::read(wakeFd, drain, sizeof drain) > 0) {
            }
        }
        size_t i = 1;
        for (const Mapping &m : listeners) {
            const short ev = fds[i++].revents;
            if (!(ev & POLLIN))
                continue;
            // Takes all waiting connections; the non-blocking listener ends the loop with an error
            // when none is left.
            for (;;) {
                const int fd = ::accept4(m.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd < 0)
                    break;
                const int one = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                auto p = std::make_unique<Pair>();
                p->mapping = m.id;
                p->a = fd;
                if (!p->ab.open() || !p->ba.open()) {
                    closeFd(p->a);
                    continue;
                }
                startConnect(*p, m.target);
                if (p->b < 0) {
                    qDebug() << "TunnelKit: cannot reach the panel of mapping" << m.local;
                    closeFd(p->a);
                    continue;
                }
                pairs.push_back(std::move(p));
            }
        }
        // Pairs accepted in this turn have no poll entries yet, so the count comes from the list.
        // With 7 entries and two listeners, i is 3 and (7 - 3) / 2 = 2 pairs are served.
        const size_t pairCount = (fds.size() - i) / 2;
        for (size_t k = 0; k < pairCount && k < pairs.size(); ++k) {
            Pair &p = *pairs[k];
            const short ra = fds[i + 2 * k].revents;
            const short rb = fds[i + 2 * k + 1].revents;
            if (p.a < 0 || p.b < 0)
                continue;
            bool ok = true;
            if (p.connecting) {
                // The PC side went away before the panel answered.
                if (ra & (POLLHUP | POLLERR | POLLNVAL)) {
                    closeFd(p.a);
                    closeFd(p.b);
                    continue;
                }
                if (!rb)
                    continue;
                int err = 0;
                socklen_t len = sizeof err;
                // Becoming writable only says that the connect has ended; SO_ERROR says whether it
                // worked.
                getsockopt(p.b, SOL_SOCKET, SO_ERROR, &err, &len);
                if (err != 0) {
                    qDebug() << "TunnelKit: connection to the panel failed:" << strerror(err);
                    ok = false;
                } else {
                    p.connecting = false;
                }
            } else {
                // Both flags are set before either pump call, so nothing is written towards a side
                // known to be gone, while its remaining data is still read.
                if (ra & (POLLHUP | POLLERR | POLLNVAL))
                    p.goneA = true;
                if (rb & (POLLHUP | POLLERR | POLLNVAL))
                    p.goneB = true;
                pump(p.a, p.b, p.ab, ra, p.goneB);
                pump(p.b, p.a, p.ba, rb, p.goneA);
            }
            if (!ok || p.done()) {
                closeFd(p.a);
                closeFd(p.b);
            }
        }
    }
}

void fillRecord(const Mapping &m, char *record)
{
    memset(record, 0, RecordSize);
    // Each field's width is the distance to the next offset. qstrncpy cuts longer text and always
    // ends it with a zero.
    qstrncpy(record + RecordPeerOffset, m.peer.constData(), RecordPanelOffset - RecordPeerOffset);
    qstrncpy(record + RecordPanelOffset, m.panel.constData(), RecordLocalOffset - RecordPanelOffset);
    qstrncpy(record + RecordLocalOffset, m.local.constData(), RecordSize - RecordLocalOffset);
}

struct Config {
    QByteArray sysInfo;
    QMap<QByteArray, QByteArray> peers;
};

bool readConfig(const char *cfgFile, Config *out)
{
    // resolveConfig takes the client mutex, so readConfig must be called without holding it.
    QFile file(resolveConfig(cfgFile));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QByteArray section;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        // The first "=" splits the line, so a value may contain more of them. For a repeated key
        // the last value wins.
        const int eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        if (section == "client" && key == "sysinfo")
            out->sysInfo = value;
        else if (section == "peers")
            out->peers.insert(key, value);
    }
    return true;
}

// Removes one mapping; the caller holds the lock.
void dropMapping(Client &c, int index)
{
    // The slot is free and the mapping deleted at once, but its listener and connections stay open
    // until the loop runs, so the caller must wake the loop afterwards.
    Mapping *m = c.table[index];
    c.table[index] = nullptr;
    c.closing.push_back(m->listenFd);
    c.dropped.push_back(m->id);
    delete m;
}

int findLocal(const Client &c, const QByteArray &local)
{
    for (int i = 0; i < MappingCount; ++i) {
        // Compares the text exactly, so an address must be spelled as it was when added. The
        // caller holds the mutex.
        if (c.table[i] && c.table[i]->local == local)
            return i;
    }
    return -1;
}

} // namespace

void setConfigDirectory(const QString &dir)
{
    Client &c = client();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.configDir = dir;
}

QString resolveConfig(const char *cfgFile)
{
    const QString name = QString::fromLocal8Bit(cfgFile ? cfgFile : "");
    if (name.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    QString dir;
    {
        Client &c = client();
        std::lock_guard<std::mutex> lock(c.mutex);
        dir = c.configDir;
    }
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    // For "a.ini" in /opt/x, /opt/x/VNCTunnel/a.ini is taken when it exists, otherwise
    // /opt/x/a.ini, whether or not that exists.
    const QString nested = QDir(dir).filePath(QStringLiteral("VNCTunnel/") + name);
    return QFile::exists(nested) ? nested : QDir(dir).filePath(name);
}

int SysInfoRead(const char *cfgFile, char *buffer, int size)
{
    if (!buffer || size <= 0)
        return ErrBadArgument;
    Config cfg;
    if (!readConfig(cfgFile, &cfg))
        return ErrNoConfig;
    // The terminating zero needs room as well: 10 characters take a buffer of at least 11.
    if (cfg.sysInfo.size() >= size)
        return ErrBufferTooSmall;
    memcpy(buffer, cfg.sysInfo.constData(), size_t(cfg.sysInfo.size()) + 1);
    return Ok;
}

namespace {
void stopAtExit()
{
    {
        // Released before ClientStop, which locks the same mutex again. Clearing the flag lets a
        // later start register the routine anew.
        std::lock_guard<std::mutex> lock(client().mutex);
        client().stopsAtExit = false;
    }
    ClientStop();
}
} // namespace

int ClientStart(const char *cfgFile, const char *sysInfo, int, int)
{
    Config cfg;
    if (!readConfig(cfgFile, &cfg))
        return ErrNoConfig;
    const QByteArray info(sysInfo ? sysInfo : "");
    QByteArray devId;
    const int open = info.indexOf("(DevID){");
    if (open >= 0) {
        // The marker is 8 characters long. In "(DevID){AB12}" from is 8 and close is 12, which
        // gives "AB12". Without a closing brace the id stays empty.
        const int from = open + 8;
        const int close = info.indexOf('}', from);
        if (close >= 0)
            devId = info.mid(from, close - from);
    }
    Client &c = client();
    std::lock_guard<std::mutex> serial(c.startStop);
    std::unique_lock<std::mutex> lock(c.mutex);
    c.peers = cfg.peers;
    c.devId = devId;
    // Starting a running client only replaces the peers and the device id; existing mappings keep
    // the targets they were made with.
    if (c.running)
        return Ok;
    // A stopped client has no loop thread and no wake pipe left (ClientStop
    // ends both before it lets go of startStop).
    int wake[2] = {-1, -1};
    if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0)
        return ErrBadArgument;
    c.wake[0] = wake[0];
    c.wake[1] = wake[1];
    c.running = true;
    // The mutex is still held, so the new thread's first turn waits until this function is done.
    c.loop = std::thread(runLoop, &c, wake[0]);
    // The loop ends while the application object is whole, not at the
    // process's static destruction.
    if (!c.stopsAtExit) {
        c.stopsAtExit = true;
        qAddPostRoutine(stopAtExit);
    }
    return Ok;
}

void ClientStop()
{
    Client &c = client();
    std::lock_guard<std::mutex> serial(c.startStop);
    std::thread loop;
    {
        std::unique_lock<std::mutex> lock(c.mutex);
        if (!c.running)
            return;
        for (int i = 0; i < MappingCount; ++i) {
            if (c.table[i])
                dropMapping(c, i);
        }
        c.running = false;
        c.devId.clear();
        wakeLoop(c);
        // Moved out so the join can run without the mutex, which the loop needs for its last turn.
        loop = std::move(c.loop);
    }
    if (loop.joinable())
        loop.join();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (int &fd : c.closing)
        closeFd(fd);
    c.closing.clear();
    c.dropped.clear();
    // Closed only after the join, since the loop polls and reads the pipe until it ends.
    closeFd(c.wake[0]);
    closeFd(c.wake[1]);
}

int PeerQuery(const char *peer, char *record)
{
    // Cleared before the checks, so a failed query leaves zeros and not an older answer.
    if (record)
        memset(record, 0, PeerRecordSize);
    Client &c = client();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.running)
        return ErrNotRunning;
    const QByteArray sn(peer ? peer : "");
    if (!c.peers.contains(sn))
        return ErrUnknownPeer;
    if (record)
        qstrncpy(record, sn.constData(), 128);
    return Ok;
}

int MappingAdd(const char *, const char *peer, int, int, const char *panelAddress,
               const char *localAddress, char *buffer)
{
    if (buffer)
        buffer[0] = '\0';
    const QByteArray sn(peer ? peer : ""), panel(panelAddress ? panelAddress : ""),
        local(localAddress ? localAddress : "");
    Endpoint bindTo;
    quint16 panelPort = 0;
    if (sn.isEmpty() || !parseEndpoint(local, &bindTo) || !isHostAndPort(panel, &panelPort))
        return ErrBadArgument;

    Client &c = client();
    QByteArray panelHost;
    {
        // The lock covers only these checks, because the name lookup below can block for long and
        // would hold up the loop and the other callers.
        std::lock_guard<std::mutex> lock(c.mutex);
        if (!c.running)
            return ErrNotRunning;
        if (!c.peers.contains(sn))
            return ErrUnknownPeer;
        if (findLocal(c, local) >= 0)
            return ErrAddressInUse;
        panelHost = c.peers.value(sn);
    }
    // The panel is reached at its configured host, on the port it was asked for.
    Endpoint target;
    QByteArray hostText = panelHost;
    if (QHostAddress(QString::fromLatin1(panelHost)).isNull()) {
        const QHostInfo info = QHostInfo::fromName(QString::fromLatin1(panelHost));
        if (info.addresses().isEmpty())
            return ErrUnknownPeer;
        hostText = info.addresses().first().toString().toLatin1();
    }
    // parseEndpoint expects an IPv6 host in brackets: fd00::5 with port 5900 becomes
    // "[fd00::5]:5900".
    if (hostText.contains(':'))
        hostText = '[' + hostText + ']';
    if (!parseEndpoint(hostText + ':' + QByteArray::number(panelPort), &target))
        return ErrUnknownPeer;

    const int fd = ::socket(bindTo.addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return ErrAddressInUse;
    const int one = 1;
    // Lets the address be bound again while old connections on it are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&bindTo.addr), bindTo.len) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return ErrAddressInUse;
    }

    std::unique_lock<std::mutex> lock(c.mutex);
    // Checked a second time, as the client may have stopped or another caller taken the address
    // while the lock was free.
    if (!c.running || findLocal(c, local) >= 0) {
        ::close(fd);
        return c.running ? ErrAddressInUse : ErrNotRunning;
    }
    const auto freeSlot = std::find(std::begin(c.table), std::end(c.table), nullptr);
    if (freeSlot == std::end(c.table)) {
        ::close(fd);
        return ErrTableFull;
    }
    auto *m = new Mapping;
    // Ids are not reused, so dropping an old mapping cannot cut connections of a newer one on the
    // same address.
    m->id = c.nextId++;
    m->peer = sn;
    m->panel = panel;
    m->local = local;
    m->target = target;
    m->listenFd = fd;
    *freeSlot = m;
    syncLoop(c, lock);
    return Ok;
}

int MappingRemove(const char *, const char *peer, int, int, const char *panelAddress, const char *localAddress)
{
    const QByteArray sn(peer ? peer : ""), panel(panelAddress ? panelAddress : ""),
        local(localAddress ? localAddress : "");
    Client &c = client();
    std::unique_lock<std::mutex> lock(c.mutex);
    if (!c.running)
        return ErrNotRunning;
    const int i = findLocal(c, local);
    // Peer, panel and local address must all match; otherwise the mapping stays as it is.
    if (i < 0 || c.table[i]->peer != sn || c.table[i]->panel != panel)
        return ErrNoMapping;
    dropMapping(c, i);
    // Once this returns to a caller outside the loop thread, the listener and its connections are
    // closed, so the address can be mapped again.
    syncLoop(c, lock);
    return Ok;
}

int pgTunnelConnectLocalDelete(const char *, const char *localAddress)
{
    Client &c = client();
    std::unique_lock<std::mutex> lock(c.mutex);
    if (!c.running)
        return ErrNotRunning;
    // The local address alone picks the mapping, since findLocal keeps it unique in the table.
    const int i = findLocal(c, QByteArray(localAddress ? localAddress : ""));
    if (i < 0)
        return ErrNoMapping;
    dropMapping(c, i);
    syncLoop(c, lock);
    return Ok;
}

int LocalMappingQuery(const char *localAddress, char *record)
{
    if (record)
        memset(record, 0, RecordSize);
    Client &c = client();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.running)
        return ErrNotRunning;
    const int i = findLocal(c, QByteArray(localAddress ? localAddress : ""));
    if (i < 0)
        return ErrNoMapping;
    if (record)
        fillRecord(*c.table[i], record);
    return Ok;
}

int MappingAt(int index, char *record)
{
    if (record)
        memset(record, 0, RecordSize);
    if (index < 0 || index >= MappingCount)
        return ErrBadArgument;
    Client &c = client();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.running)
        return ErrNotRunning;
    // Removals leave gaps, so a caller listing the table must go on past ErrNoMapping up to the
    // last index.
    if (!c.table[index])
        return ErrNoMapping;
    if (record)
        fillRecord(*c.table[index], record);
    return Ok;
}

int ClientStatus(int, int *status)
{
    Client &c = client();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (status)
        *status = c.running ? 1 : 0;
    return c.running ? Ok : ErrNotRunning;
}

int CallbackSet(EventCallback callback)
{
    client().callback = callback;
    return Ok;
}

QString clientDevId()
{
    Client &c = client();
    std::lock_guard<std::mutex> lock(c.mutex);
    // Empty while the client is stopped, because ClientStop clears the id.
    return QString::fromLatin1(c.devId);
}

} // namespace TunnelKit
