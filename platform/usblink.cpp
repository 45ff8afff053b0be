/*
 * Shares one byte stream, a TCP socket or a character device, between the threads of the process.
 * The descriptor and the set of threads holding it sit in one state guarded by a mutex: the first
 * connect opens the stream, later ones only join it. Reads, writes and flushes look up the
 * descriptor for the calling thread and do nothing when it holds none. A failed read or write
 * closes the link for all holders at once, so each must connect again.
 */
#include "usblink.h"

#include <QByteArray>
#include <QFile>
#include <QHostAddress>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Bytes that follow within this gap belong to the same read.
constexpr int TailGapMs = 20;

struct Link
{
    std::mutex mutex;
    // Tells a transport set to the empty text, which means no panel, from one never set, which
    // falls back to the environment.
    bool transportSet = false;
    QString transport;
    int fd = -1;
    bool socket = false;
    // A set, so a thread that connects twice counts once and lets go with one disconnect.
    std::set<std::thread::id> holders;
    std::atomic<int> readTimeout{3000};
};

Link &link()
{
    static Link l;
    return l;
}

QString currentTransport(Link &l)
{
    if (l.transportSet)
        return l.transport;
    return QString::fromLocal8Bit(qgetenv("OSTREL_USB_LINK"));
}

// Takes a numeric IPv4 host only, split off at the last colon; a host name gives -1, since nothing
// is looked up.
int openTcp(const QString &spec)
{
    const int colon = spec.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return -1;
    QHostAddress host(spec.left(colon));
    bool ok = false;
    const uint port = spec.mid(colon + 1).toUInt(&ok, 10);
    if (host.protocol() != QAbstractSocket::IPv4Protocol || !ok || port == 0 || port > 65535)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(quint16(port));
    sa.sin_addr.s_addr = htonl(host.toIPv4Address());
    if (::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

int openDevice(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Raw mode keeps the terminal driver from echoing, translating line ends or holding input back
    // until a newline. A path that is no terminal fails tcgetattr and is used as it is.
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

void closeLocked(Link &l)
{
    if (l.fd >= 0)
        ::close(l.fd);
    l.fd = -1;
    l.holders.clear();
}

// The open descriptor when the calling thread holds the link, else -1.
int heldFd(bool *isSocket)
{
    Link &l = link();
    std::lock_guard<std::mutex> lock(l.mutex);
    if (l.fd < 0 || !l.holders.count(std::this_thread::get_id()))
        return -1;
    *isSocket = l.socket;
    return l.fd;
}

void dropBroken(int fd)
{
    Link &l = link();
    std::lock_guard<std::mutex> lock(l.mutex);
    if (l.fd == fd)
        closeLocked(l);
}

} // namespace


extern "C" {

void QuillonUsb_init() {}

int QuillonUsb_isconnected()
{
    bool s = false;
    return heldFd(&s) >= 0 ? 1 : 0;
}

// Reports no result; the caller asks QuillonUsb_isconnected afterwards. A link already open is
// joined as it is, so a transport set meanwhile counts only from the next open.
void QuillonUsb_connect()
{
    Link &l = link();
    std::lock_guard<std::mutex> lock(l.mutex);
    if (l.fd < 0) {
        const QString spec = currentTransport(l);
        if (spec.isEmpty())
            return;
        if (spec.startsWith(QLatin1String("tcp:"))) {
            l.fd = openTcp(spec.mid(4));
            l.socket = true;
        } else {
            l.fd = openDevice(spec);
            l.socket = false;
        }
        if (l.fd < 0)
            return;
    }
    l.holders.insert(std::this_thread::get_id());
}

void QuillonUsb_disconnect()
{
    Link &l = link();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.holders.erase(std::this_thread::get_id());
    if (l.holders.empty() && l.fd >= 0)
        closeLocked(l);
}

void QuillonUsb_clear_outbuffer()
{
    bool s = false;
    const int fd = heldFd(&s);
    if (fd >= 0 && !s)
        ::tcflush(fd, TCOFLUSH);
}

void QuillonUsb_writeRaw(const char *data, int count)
{
    bool s = false;
    const int fd = heldFd(&s);
    if (fd < 0 || !data || count <= 0)
        return;
    int done = 0;
    while (done < count) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error return; SIGPIPE would by
        // default end the process.
        const ssize_t n = s ? ::send(fd, data + done, size_t(count - done), MSG_NOSIGNAL)
                            : ::write(fd, data + done, size_t(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            dropBroken(fd);
            return;
        }
        done += int(n);
    }
}

// With count 64 and the default timeout, ten bytes followed by silence return 10 about 20 ms after
// the last one; no byte at all returns 0 after 3000 ms.
int QuillonUsb_readRaw(char *buffer, int count)
{
    bool s = false;
    const int fd = heldFd(&s);
    if (fd < 0 || !buffer || count <= 0)
        return 0;
    int got = 0;
    int wait = link().readTimeout.load();
    while (got < count) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, wait);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        const ssize_t n = ::read(fd, buffer + got, size_t(count - got));
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            // The far end went away (EOF, or EIO on a pty whose master closed).
            dropBroken(fd);
            break;
        }
        got += int(n);
        wait = TailGapMs;
    }
    return got;
}

} // extern "C"

namespace UsbLink {

void setTransport(const QString &transport)
{
    Link &l = link();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.transportSet = true;
    l.transport = transport;
}

QString transport()
{
    Link &l = link();
    std::lock_guard<std::mutex> lock(l.mutex);
    return currentTransport(l);
}

// poll takes a negative time as waiting forever, so it is clamped to 0, which gives up unless a
// byte is already there.
void setReadTimeout(int ms)
{
    link().readTimeout = ms < 0 ? 0 : ms;
}

int readTimeout()
{
    return link().readTimeout.load();
}

int holderCount()
{
    Link &l = link();
    std::lock_guard<std::mutex> lock(l.mutex);
    return int(l.holders.size());
}

} // namespace UsbLink
