#include "receivebuffer.h"

const QByteArray &ReceiveBuffer::append(const QByteArray &chunk)
{
    if (m_bytes.size() + chunk.size() > m_max) {
        // Past the longest frame the kept bytes are dropped; a longer chunk keeps its tail.
        m_bytes = chunk.size() > m_max ? chunk.right(m_max) : chunk;
    } else {
        m_bytes.append(chunk);
    }
    return m_bytes;
}
