#pragma once

// A loopback HTTP/1.1 peer that answers every request at full speed with a
// body made on the fly from a fixed pattern, for memory and framing tests.
// It runs on a thread of its own with blocking sockets and a fixed 64 KiB
// block, so it holds no more memory however much it sends, and what it sends
// never waits for the test's event loop.
//
//   FloodPeer peer;
//   peer.listen();
//   FloodReply reply;
//   reply.framing = FloodReply::Chunked;
//   reply.bytes = -1;                                   // never ends
//   peer.setReply(reply);
//   ClientRequest::setHostName(peer.baseUrl());
//   ... FloodPeer::matches(file, 0, size) ...
//
// One connection at a time; each closes after its reply.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class QIODevice;

struct FloodReply
{
    enum Framing {
        Length,  // Content-Length, then the body
        Chunked, // Transfer-Encoding: chunked, chunks of chunkSize
        Close,   // no length; the body ends with the connection
    };
    enum Hostile {
        None,
        EndlessHeaders,   // a header line that never ends
        EndlessChunkLine, // a chunk-size line of "0" digits that never ends
        ManyHeaders,      // short header lines without end
    };
    int status = 200;
    Framing framing = Length;
    // Body bytes of the pattern; -1: without end (with Length, the
    // announced length is then 2^62).
    qint64 bytes = 0;
    // With Length: the announced length when it is to differ from bytes.
    qint64 announced = -1;
    int chunkSize = 40009;
    Hostile hostile = None;
    // Interim "100 Continue" replies before the real one.
    int interim = 0;
    // Sent as it stands in place of the status line and headers (with the
    // blank line, and whatever is to follow it); the body then follows the
    // framing, without headers of its own.
    QByteArray rawHead;
};

class FloodPeer
{
public:
    FloodPeer();
    ~FloodPeer();
    FloodPeer(const FloodPeer &) = delete;
    FloodPeer &operator=(const FloodPeer &) = delete;

    // Binds 127.0.0.1 on a free port and starts the thread.
    bool listen();
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>/"
    QString baseUrl() const;

    void setReply(const FloodReply &reply);
    // Bytes written to sockets so far (heads and bodies).
    qint64 sentBytes() const { return m_sent; }
    int requestCount() const { return m_requests; }
    // The head of the last request as it came.
    QByteArray lastRequestHead() const;

    // The byte at this offset of every body.
    static char byteAt(qint64 offset);
    // Whether the device holds the pattern from offset 0 to size, read in
    // bounded blocks.
    static bool matches(QIODevice *device, qint64 size);

private:
    void run();
    void serve(int socket);
    bool sendAll(int socket, const char *data, qint64 size);
    bool sendPattern(int socket, qint64 offset, qint64 size);

    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
    std::atomic<int> m_requests{0};
    mutable std::mutex m_mutex;
    FloodReply m_reply;
    QByteArray m_lastHead;
};
