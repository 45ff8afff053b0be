#pragma once

#include <QByteArray>

// Bytes of a frame that came in pieces. Bounded by the family's longest frame:
// a chunk that would overflow it drops what was kept and starts afresh.
class ReceiveBuffer
{
public:
    explicit ReceiveBuffer(int maxFrame) : m_max(maxFrame) {}

    // Joins the chunk to the kept bytes and returns them.
    const QByteArray &append(const QByteArray &chunk);
    const QByteArray &bytes() const { return m_bytes; }
    void clear() { m_bytes.clear(); }
    int maxFrame() const { return m_max; }

private:
    QByteArray m_bytes;
    int m_max;
};
