#include "tests/support/floodpeer.h"

#include <QIODevice>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The pattern repeats every kPeriod bytes, a prime: a lost, doubled or
// shifted block of any power-of-two size shows.
constexpr qint64 kPeriod = 65521;
// Also the length of the table's tail, so a read of up to kBlock bytes from any offset % kPeriod
// stays inside it. The second full block starts at 65536 % 65521 = 15.
constexpr qint64 kBlock = 64 * 1024;

const char *patternTable()
{
    // kPeriod bytes and then a block more, so any block starts anywhere.
    static const std::unique_ptr<char[]> table = []() {
        std::unique_ptr<char[]> bytes(new char[kPeriod + kBlock]);
        // A xorshift generator with a fixed seed gives the same bytes in every run. The seed must
        // not be zero, as the shifts and xors would then yield zeros for ever.
        quint32 state = 2463534242u;
        for (qint64 i = 0; i < kPeriod; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            bytes[i] = char(state >> 24);
        }
        // The block is longer than the period, so the tail repeats itself too.
        for (qint64 i = kPeriod; i < kPeriod + kBlock; ++i)
            bytes[i] = bytes[i - kPeriod];
        return bytes;
    }();
    return table.get();
}

// Waits up to 100 ms for the socket; false on a stop or an error.
bool waitFor(int socket, short events, const std::atomic<bool> &stop)
{
    while (!stop) {
        pollfd p{socket, events, 0};
        // The time-out bounds only how late a stop is noticed: a quiet socket is polled again,
        // without limit.
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR)
            return false;
        // An error flag does not hide the awaited event, so data still waiting on a broken
        // connection can be read. A hang-up counts as ready, and the caller learns of it from
        // recv() or send().
        if (ready > 0)
            return !(p.revents & (POLLERR | POLLNVAL)) || (p.revents & events);
    }
    return false;
}

} // namespace

FloodPeer::FloodPeer() = default;

FloodPeer::~FloodPeer()
{
    // The thread polls m_listener, so it is stopped and joined before the descriptor is closed. It
    // is not joinable if listen() was not called or failed.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

bool FloodPeer::listen()
{
    patternTable();
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname() then reads back the number that baseUrl()
    // needs. On a failure the socket stays in m_listener for the destructor to close.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listener, 8) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this]() { run(); });
    return true;
}

QString FloodPeer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
}

// Takes effect for requests that serve() has yet to finish reading; a reply under way goes on with
// its own copy.
void FloodPeer::setReply(const FloodReply &reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reply = reply;
}

QByteArray FloodPeer::lastRequestHead() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastHead;
}

char FloodPeer::byteAt(qint64 offset)
{
    return patternTable()[offset % kPeriod];
}

// Reads from the device's current position. Short reads are fine, as offset moves by what came,
// but an empty one before size fails. The last read makes surplus bytes fail too.
bool FloodPeer::matches(QIODevice *device, qint64 size)
{
    qint64 offset = 0;
    while (offset < size) {
        const QByteArray block = device->read(qMin(kBlock, size - offset));
        if (block.isEmpty())
            return false;
        if (std::memcmp(block.constData(), patternTable() + offset % kPeriod, size_t(block.size())) != 0)
            return false;
        offset += block.size();
    }
    return device->read(1).isEmpty();
}

void FloodPeer::run()
{
    while (!m_stop) {
        if (!waitFor(m_listener, POLLIN, m_stop))
            continue;
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        // serve() leaves the closing to its caller, so each of its returns ends the connection,
        // which is also what ends a body without a length.
        serve(socket);
        ::close(socket);
    }
}

bool FloodPeer::sendAll(int socket, const char *data, qint64 size)
{
    while (size > 0) {
        if (!waitFor(socket, POLLOUT, m_stop))
            return false;
        // MSG_NOSIGNAL turns a client's hang-up into an error instead of a signal that would end
        // the test program. MSG_DONTWAIT takes only what fits, so the thread blocks in waitFor()
        // alone, where a stop is seen.
        const ssize_t n = ::send(socket, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return false;
        }
        m_sent += n;
        data += n;
        size -= n;
    }
    return true;
}

bool FloodPeer::sendPattern(int socket, qint64 offset, qint64 size)
{
    // A negative size sends until the client goes or the peer stops; zero sends nothing.
    const qint64 end = size < 0 ? -1 : offset + size;
    while (end < 0 || offset < end) {
        const qint64 n = end < 0 ? kBlock : qMin(kBlock, end - offset);
        if (!sendAll(socket, patternTable() + offset % kPeriod, n))
            return false;
        offset += n;
    }
    return true;
}

void FloodPeer::serve(int socket)
{
    // The request head, then a body of its Content-Length.
    QByteArray head;
    char buffer[4096];
    while (!head.contains("\r\n\r\n")) {
        if (head.size() > 64 * 1024 || !waitFor(socket, POLLIN, m_stop))
            return;
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0)
            return;
        if (n > 0)
            head.append(buffer, int(n));
    }
    const int end = head.indexOf("\r\n\r\n") + 4;
    qint64 bodyLeft = 0;
    for (const QByteArray &line : head.left(end).split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            bodyLeft = line.mid(15).trimmed().toLongLong();
    }
    // Body bytes may have come along with the head: with a Content-Length of 10 and 4 bytes
    // already here, 6 are left. They are read to the end because closing a socket with unread data
    // can reset the connection and lose the reply.
    bodyLeft -= head.size() - end;
    while (bodyLeft > 0) {
        if (!waitFor(socket, POLLIN, m_stop))
            return;
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0)
            return;
        if (n > 0)
            bodyLeft -= n;
    }
    FloodReply reply;
    {
        // Held only for the copies, so setReply() never waits for a long reply to finish.
        std::lock_guard<std::mutex> lock(m_mutex);
        reply = m_reply;
        m_lastHead = head.left(end);
    }
    // Counted after the head is stored, so a test that sees the count rise finds that head.
    ++m_requests;

    QByteArray out;
    // After a raw head comes the bare pattern, without chunk sizes even for Chunked; interim and
    // hostile play no part.
    if (!reply.rawHead.isEmpty()) {
        if (sendAll(socket, reply.rawHead.constData(), reply.rawHead.size()))
            sendPattern(socket, 0, reply.bytes);
        return;
    }
    for (int i = 0; i < reply.interim; ++i)
        out += "HTTP/1.1 100 Continue\r\n\r\n";
    out += "HTTP/1.1 " + QByteArray::number(reply.status) + " Flood\r\nConnection: close\r\n"
        + "Content-Type: application/octet-stream\r\n";
    if (reply.hostile == FloodReply::EndlessHeaders) {
        out += "X-Filler: ";
        if (!sendAll(socket, out.constData(), out.size()))
            return;
        const QByteArray filler(int(kBlock), 'f');
        while (sendAll(socket, filler.constData(), filler.size())) {
        }
        return;
    }
    if (reply.hostile == FloodReply::ManyHeaders) {
        if (!sendAll(socket, out.constData(), out.size()))
            return;
        QByteArray lines;
        // Whole lines only, so that repeating the buffer keeps every header well formed: 5042
        // lines of 13 bytes make 65546 bytes.
        while (lines.size() < kBlock)
            lines += "X-Filler: f\r\n";
        while (sendAll(socket, lines.constData(), lines.size())) {
        }
        return;
    }
    if (reply.framing == FloodReply::Length) {
        // With bytes 100 and announced 500 the head promises 500 and the connection closes after
        // 100, a body cut short.
        const qint64 announced = reply.announced >= 0 ? reply.announced
            : reply.bytes < 0                         ? (qint64(1) << 62)
                                                      : reply.bytes;
        out += "Content-Length: " + QByteArray::number(announced) + "\r\n";
    } else if (reply.framing == FloodReply::Chunked) {
        out += "Transfer-Encoding: chunked\r\n";
    }
    out += "\r\n";
    if (!sendAll(socket, out.constData(), out.size()))
        return;

    if (reply.framing != FloodReply::Chunked) {
        sendPattern(socket, 0, reply.bytes);
        return;
    }
    if (reply.hostile == FloodReply::EndlessChunkLine) {
        const QByteArray zeros(int(kBlock), '0');
        while (sendAll(socket, zeros.constData(), zeros.size())) {
        }
        return;
    }
    qint64 offset = 0;
    while (reply.bytes < 0 || offset < reply.bytes) {
        const qint64 n = reply.bytes < 0 ? reply.chunkSize : qMin<qint64>(reply.chunkSize, reply.bytes - offset);
        const QByteArray line = QByteArray::number(n, 16) + "\r\n";
        if (!sendAll(socket, line.constData(), line.size()) || !sendPattern(socket, offset, n)
            || !sendAll(socket, "\r\n", 2))
            return;
        offset += n;
    }
    sendAll(socket, "0\r\n\r\n", 5);
}
